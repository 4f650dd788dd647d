// Hookers: base data: material types and records, accounts, business units, providers, quotas, work groups, system information.
#pragma once

#include "core/base/KpDOHooker.h"
#include "core/shell/KpCoreHookers.h"

#include <QList>

struct _stNoticeRegInfo;

// Material types: equal name paths get equal level codes, new levels are numbered, the record is
// written here; the codes of a type with materials stay as stored; a changed type reaches the
// records that copy its code and name path.
class CDHMaterialType : public CKpDOHooker
{
public:
    int GetFVTdHtml(QString &html, _st_adbdd_field_ *field, QString &value, QString &span1, QString &span2, int input,
                    int readOnly) override;
    int TrgInsteadIns(int *ok) override;
    int TrgInsteadUpd(int *ok) override;
    int SetBillInpFoot(_st_dhAddInfoParam *param) override;
    int SetBillUpdFoot(_st_dhAddInfoParam *param) override { return SetBillInpFoot(param); }
    int CommonProc(const QString &cmd, QStringList &in, QStringList &out) override;

    // Codes the levels (levels of width characters each) and writes the record: mode 0 inserts,
    // 1 updates the record RowID. 1 when written, code the type code.
    int CodeMaterialType(QString &code, int levels, int width, int mode);
    // The name path "MT1/MT2/MT3" up to the first empty level.
    static QString NamePath(const QString &mt1, const QString &mt2, const QString &mt3);

    QString m_strUpdMTId;   // the code of the last instead-update
};

// Materials: the number is the type code and four digits, reserved inside the save; rent data of
// a new rent material; the name of a material the rent ledger holds; the type's name path.
class CDHMtrlInfo : public CKpDOHooker
{
public:
    int GetFormalIDForJet(QString &id, const QString &arg, QStringList *args, int *result) override;
    int VerifyUpd() override;
    int TrgInsteadIns(int *ok) override;
    int TrgForIns() override;
    int TrgForUpd() override { return TrgForIns(); }
};

// Rent materials as a linked-record source: the text when a rent bill names a material not there.
class CDHRentMtrlInfo : public CKpDOHooker
{
public:
    int CommonProc(const QString &cmd, QStringList &in, QStringList &out) override;
};

class CDHDmRentMtrlInfo : public CKpDOHooker
{
public:
    int CommonProc(const QString &cmd, QStringList &in, QStringList &out) override;
};

class CDHAcnTitleType : public CKpDOHooker
{
public:
    int IsUpdRO() override;
    int VerifyIns() override;
    int VerifyUpd() override;
    int VerifyDel() override;
    int CtmInit() override;
};

class CDHBusOrg : public CKpDOHooker
{
public:
    int CommonProc(const QString &cmd, QStringList &in, QStringList &out) override;
};

class CDHProvider : public CKpDOHooker
{
public:
    int CommonProc(const QString &cmd, QStringList &in, QStringList &out) override;
};

class CDHQuotaInfo : public CKpDOHooker
{
public:
    int TrgInsteadDel(int *ok) override;
};

class CDHWorkGroup : public CKpDOHooker
{
public:
    int VerifyDel() override;
};

class CDHSysInfo : public CSysInfoHooker
{
public:
    int CtmInit() override;
    int CommonProc(const QString &cmd, QStringList &in, QStringList &out) override;
    // The card-swipe notices of this run: the staff registration only (after every login).
    int RegSCNotice();
    // The incoming-call notices: customers, staff, suppliers, subcontractors, work groups and business
    // partners, found by their mobile and phone numbers.
    int RegPhoneNotice();
};

// The kinds of person incoming calls find, in search order.
const QList<_stNoticeRegInfo> &KP_PhoneNoticeInfos();
