// Hookers: staff records and attendance.
#pragma once

#include "core/base/KpDOHooker.h"

struct _st_FPRegParam;

// Staff: card and fingerprint numbers unique over staff and suppliers; card registration and
// group short messages on the list.
class CDHStaff : public CKpDOHooker
{
public:
    int VerifyIns() override;
    int VerifyUpd() override;
    int AddBtnBeforeDefBtn(const QString &button, const QString &page, quint32 &id, QString &image, QString &text) override;
    void CallCtmID(QWidget *view, quint32 id) override;
    int CommonProc(const QString &cmd, QStringList &in, QStringList &out) override;

    // The recipients of the list's rows (name, number pairs); 0 when nothing is to be sent.
    int CollectRecipients(QStringList &recipients);
    // The card-registration parameter of the staff list.
    static void FillRegParam(_st_FPRegParam *param);
};

// Attendance types: "HH:MM" windows kept ordered and, unless accepted, free of overlaps.
class CDHStaffAttCfg : public CKpDOHooker
{
public:
    int VerifyIns() override;
    int VerifyUpd() override;
    // Rewrites the page's begin and end times as "HH:MM"; 0 on a malformed one.
    virtual int FormatTimes();
    // The window check of a new (inserting 1) or modified row.
    virtual int CheckWindow(int inserting);
};

// Attendance records: a second record of a person, day, type and project is asked about.
class CDHStaffAtt : public CKpDOHooker
{
public:
    int VerifyIns() override;
    int VerifyUpd() override;

private:
    int CheckDuplicate();
    QString m_strUpdId;     // the record being modified
    int m_bVerifyingUpd = 0;
};
