// Hookers: salaries, salary allocation, adjustments, rewards and punishments.
#pragma once

#include "core/base/KpDOHooker.h"

class CDHStaffSlryDq : public CKpDOHooker
{
public:
    int CommonProc(const QString &cmd, QStringList &in, QStringList &out) override;
};

class CDHProjStaffDq : public CKpDOHooker
{
public:
    int CommonProc(const QString &cmd, QStringList &in, QStringList &out) override;
};

// What tells a head-office salary bill from a project one.
struct KpSalaryBillNames
{
    quint32 doid;
    QString table;       // the bill table, also the ledgers' tblName
    QString billType;    // the cost ledger's bill type
    bool project;        // the bill names a project (and may name a construction site)
};

// A salary bill: its cost goes to the daily project cost ledger (a head-office bill spread over
// its allocation rows, the rest to "00"), a paid one out of the cash or deposit day book.
class CDHStaffSalary : public CKpDOHooker
{
public:
    CDHStaffSalary();
    QString GetInpExtJs() override;
    QString GetMdfyExtJs() override { return GetInpExtJs(); }
    int SetBillInpFoot(_st_dhAddInfoParam *param) override;
    int SetBillUpdFoot(_st_dhAddInfoParam *param) override { return SetBillInpFoot(param); }
    int TrgInsteadUpd(int *ok) override;
    int TrgInsteadDel(int *ok) override;
    int TrgForIns() override;
    int TrgForUpd() override { return TrgForIns(); }
    int TrgForFinishAudit() override { return TrgForIns(); }
    int TrgCancelFinishAudit() override
    {
        int ok = 1;
        TrgInsteadDel(&ok);
        return ok;
    }

protected:
    explicit CDHStaffSalary(KpSalaryBillNames names) : m_names(std::move(names)) {}
    // Staff of this bill whose month is paid by the other kind of bill: asked; 0 when not saved.
    int CheckPaidTwice(const QString &month);
    // The bill's salary rows (its first detail object).
    quint32 salaryRowsDO() const;
    // The cost rows of the bill's amount; 0 when refused or failed.
    virtual int PostCost(const QString &date, const QString &amount, const QString &projectId, const QString &projDetId);

    KpSalaryBillNames m_names;
};

// The salary rows of both bills: loaded from the staff's salaries, attendance and rewards.
class CDHStaffSalaryDet : public CKpDOHooker
{
public:
    int SetAutoLoadSql(QString &sql) override;
    int CommonProc(const QString &cmd, QStringList &in, QStringList &out) override;
};

class CDHSlryAllocatDet : public CKpDOHooker
{
public:
    int SetAutoLoadSql(QString &sql) override;
};

class CDHProjStaffSlryDet : public CDHStaffSalaryDet
{
public:
    int SetAutoLoadSql(QString &sql) override;
};

// An adjustment sets the staff member's basic salary; only the latest one of a person may change.
class CDHSlryAdjust : public CKpDOHooker
{
public:
    int IsUpdRO() override;
    int VerifyDel() override;
    int TrgForIns() override;
    int TrgForUpd() override { return TrgForIns(); }

private:
    // 1 when an adjustment of the same person is dated after this one.
    int HasLaterAdjust();
};

// A reward or punishment, frozen once the person's salary of its month is drawn up.
class CDHRewarAndPunish : public CKpDOHooker
{
public:
    int IsUpdRO() override;
    int VerifyDel() override;
    int TrgForIns() override;

private:
    // 1 when the month is in a salary bill of the person (or when that cannot be read).
    int MonthPaid();
};

// The project salary bill shares the rules of the head-office salary bill.
class CDHProjStaffSlry : public CDHStaffSalary
{
public:
    CDHProjStaffSlry();
    int SetBillInpFoot(_st_dhAddInfoParam *param) override { return m_dhStaffSalary.SetBillInpFoot(param); }
    int TrgInsteadIns(int *ok) override;
    int TrgInsteadUpd(int *ok) override;

    CDHStaffSalary m_dhStaffSalary;

protected:
    int PostCost(const QString &date, const QString &amount, const QString &projectId, const QString &projDetId) override;

private:
    int CheckMonth(int *ok);
};
