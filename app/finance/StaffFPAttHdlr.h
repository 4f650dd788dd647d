// The program's attendance punch handler: the attendance types in use, the staff a number belongs
// to, and one attendance record per person, day and type.
#pragma once

#include "core/devices/FPRegParam.h"
#include "core/devices/ObjNotice.h"

#include <QList>
#include <QString>

// One attendance type in use.
struct _stStaffAttType
{
    QString type;       // 31
    QString enrolWay;   // 31; "记第一次" keeps the day's first booked punch, else the last one
    QString beginTime;  // 7, "HH:MM"
    QString endTime;    // 7
    QString attDays;    // days per punch, as the configuration holds them
};

// A staff member as a card or fingerprint number finds it.
struct _stStaffPerson
{
    QString staffId;
    QString staffName;
    QString deptName;
    QString sex;
    QString postName;
};

// The staff member whose card (fingerprint 0) or fingerprint number it is; by the key when `staffId`
// is given instead (number ignored). 1 found, 0 none, -1 the query failed.
int KP_FindStaff(int fingerprint, quint32 number, _stStaffPerson *person, const QString &staffId = QString());

// A registration or attendance parameter made afresh for the staff table: its person kind, key and
// name fields.
void KP_StaffRegParam(_st_FPRegParam *param);

class CStaffFPAttHdlr : public CAttendanceHandler
{
public:
    CStaffFPAttHdlr() = default;
    ~CStaffFPAttHdlr() = default;

    // Loads the types in use (in key order); fingerprint only picks the word of the messages.
    bool LoadAttCfg(int fingerprint);
    // The card-mode (0) or fingerprint-mode parameter of the staff after a successful load.
    static void FillParam(int fingerprint, _st_FPRegParam *param);

    int SetAttCfg(int mode, _st_FPRegParam *param) override;
    int OnAttendance(QString &message, QString &staffId, QString &staffName, unsigned number, const QString &projectId,
                     const QDateTime &time, int byFingerprint, QStringList &extra, QString &voiceFile,
                     QStringList &sms) override;

    int TypeCount() const { return int(m_types.size()); }
    const QList<_stStaffAttType> &Types() const { return m_types; }

private:
    QList<_stStaffAttType> m_types;
};

// The handler of the whole run (card-swipe notices), made before the application object.
CStaffFPAttHdlr *KP_StaffAttHandler();
// The staff registration of the card-swipe notices (its "刷卡考勤" action books through the global handler).
const _stNoticeRegInfo &KP_StaffNoticeInfo();
// Command 12: card attendance with a handler of its own, through the main frame's on-line dialog.
void KP_RunCardAttendance(QWidget *frame);
