// Transaction reminders: the due rule, the condition query on the watched data object, the check
// after a login and the timed check that timer 2 of the main window drives.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class CKpRs;

// One reminder as _tq_remindTrans holds it.
struct _stRemindRec
{
    QString transId;
    int transType = 0;     // 0 condition on a data object, 1 text only
    int transStatus = 0;   // 0 active, 1 disabled
    QString tipCtnt;
    QString title;         // caption of the watched data object
    QString field;         // caption of the tested field
    QString matchWay;      // caption of the match way
    QString matchObj;
    int dateType = 0;      // 0 every day, 1 once, 2 a date, 3 weekly, 4 monthly
    QString remDate;       // "YYYY-MM-DD" for date type 2
    QString remDay;
    QString remMonth;
    int timeType = 0;      // 0 first login of the day, 1 every login, 2 listed times
    QString remTime;
};

// The captions of the codes, in code order.
const QStringList &RemindTypeCaptions();
const QStringList &RemindStatusCaptions();
const QStringList &RemindDateCaptions();
const QStringList &RemindTimeCaptions();

// The record of the current row of rs (a "select *" of _tq_remindTrans).
void FillRemindRec(CKpRs &rs, _stRemindRec &rec);
// The first data object in catalogue order with that caption and a view; 0 when none.
quint32 FindDOByCaption(const QString &caption);
// True when the user holds none of the rights delete, modify, query, statistics print and export.
bool HasNoRemindAccess(quint32 doid);
// 1 when the reminder is due now.
int IsRemindDue(const _stRemindRec &rec);
// The condition query on the watched data object; 0 when none can be built.
int BuildRemindSql(const _stRemindRec &rec, QString &sql);
// After a login: shows the due login reminders one after another.
void CheckRemindAtLogin();
// Timer 2 and the settings dialog: shows the pending reminder when due, arms timer 2 for the next.
void CheckTimedRemind();
// Empties the pending reminder and sets the last check time to now.
void ResetTimedRemind();
// The delay timer 2 was last armed with (ms), -1 while it is off.
int RemindTimerDelay();
// Shows a due reminder (by default the reminder dialog, modally over the main window).
void SetRemindShower(std::function<void(const _stRemindRec &)> shower);
// Puts the reminder checks and the settings dialog on the core's service table.
void KP_InstallRemindServices();
