// Hookers: opening balances.
#pragma once

#include "app/FinancePosting.h"

// The opening material stock of a project and store: inbound stock-ledger rows.
class CDHMtrlInitStock : public CKpDOHooker
{
public:
    int TrgForIns() override;
    int TrgForUpd() override;
    int TrgInsteadUpd(int *ok) override;
    int TrgInsteadDel(int *ok) override;
    int TrgForFinishAudit() override { return TrgForIns(); }
    int TrgCancelFinishAudit() override
    {
        int ok = 1;
        TrgInsteadDel(&ok);
        return ok;
    }
};

// An opening receivable (bReceivable) or payable of a party and project.
class CKpInitLedger : public CKpFinanceFormBill
{
public:
    CKpInitLedger(quint32 doid, bool receivable);
    int TrgForIns() override;
    int TrgInsteadDel(int *ok) override;

protected:
    int Repost() override;

private:
    int Post(const kpfin::Record &r);
    QString SelectSql() const;

    bool m_bReceivable;
    QString m_table, m_amountCol, m_caption;
};

class CDHInitSPI : public CKpInitLedger
{
public:
    CDHInitSPI() : CKpInitLedger(427, true) {}
};

class CDHInitSPO : public CKpInitLedger
{
public:
    CDHInitSPO() : CKpInitLedger(428, false) {}
};

// The opening cash of a project: a cash-book row dated 1900-01-01.
class CDHInitCash : public CKpDayBookBill
{
public:
    CDHInitCash();
    int SetBillInpFoot(_st_dhAddInfoParam *param) override;
    int SetBillUpdFoot(_st_dhAddInfoParam *param) override { return SetBillInpFoot(param); }

protected:
    bool Rows(const kpfin::Record &r, QString *date, QList<kpfin::DayRow> *rows) override;
    QString EntryTime(const kpfin::Record &, const QString &) override { return QStringLiteral("1900-01-01"); }
};

// The opening bank deposit of an account and project: a deposit-book row dated 1900-01-01.
class CDHInitDeposit : public CKpDayBookBill
{
public:
    CDHInitDeposit();
    int SetBillInpFoot(_st_dhAddInfoParam *param) override;
    int SetBillUpdFoot(_st_dhAddInfoParam *param) override { return SetBillInpFoot(param); }

protected:
    bool Rows(const kpfin::Record &r, QString *date, QList<kpfin::DayRow> *rows) override;
    QString EntryTime(const kpfin::Record &, const QString &) override { return QStringLiteral("1900-01-01"); }
};
