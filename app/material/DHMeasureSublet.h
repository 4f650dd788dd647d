// Hookers: measure-item subcontracts (contracts, progress and settlement), on the subcontract
// bills' rules.
#pragma once

#include "app/material/DHSublet.h"

// Contract head. Both update hooks forward to the insert ones, so a rule added to VerifyIns or
// TrgForIns applies to changed contracts too.
class CDHMsuSubletCont : public CKpDOHooker
{
public:
    int IsUpdRO() override;
    int VerifyIns() override;
    int VerifyUpd() override { return VerifyIns(); }
    int TrgForIns() override;
    int TrgForUpd() override { return TrgForIns(); }
    int SetBillUpdHead(_st_dhAddInfoParam *param) override;
    int SetBillInpFoot(_st_dhAddInfoParam *param) override;
    int CommonProc(const QString &cmd, QStringList &in, QStringList &out) override;
};

// Contract rows; an insert and an update both go through lineConsSite with the row table's name.
class CDHMsuSubletContDet : public CKpDOHooker
{
public:
    int TrgForIns() override { return kpbill::lineConsSite(this, QStringLiteral("msuSbltCntSubProjDet")); }
    int TrgForUpd() override { return TrgForIns(); }
};

// Progress head on the shared subcontract rules. Its constructor hands over the table names, and
// only the date check and the posting trigger are overridden here.
class CDHMsuSubletPrg : public CKpSubletPrgHead
{
public:
    CDHMsuSubletPrg();
    int VerifyIns() override;
    int TrgForIns() override;
};

// Progress rows: the ratio is checked before storing, and TrgCancelFinishAudit agrees without
// doing any work.
class CDHMsuSubletPrgDet : public CKpPostingLine
{
public:
    int VerifyIns() override { return kpbill::progressRowRatio(this); }
    int TrgForIns() override { return kpbill::lineConsSite(this, QStringLiteral("measureSubletPrgDet")); }
    int TrgCancelFinishAudit() override { return 1; }
    int SetAutoLoadSql(QString &sql) override;
    int CommonProc(const QString &cmd, QStringList &in, QStringList &out) override;
};

class CDHMesuSbltSettle : public CKpSubletSettleHead
{
public:
    CDHMesuSbltSettle();
};

// Settlement rows, with no ratio check or load statement of their own, unlike the progress rows.
class CDHMesuSbltSettleDet : public CKpPostingLine
{
public:
    int TrgForIns() override { return kpbill::lineConsSite(this, QStringLiteral("mesuSbltSettleDet")); }
    int TrgCancelFinishAudit() override { return 1; }
    int CommonProc(const QString &cmd, QStringList &in, QStringList &out) override;
};
