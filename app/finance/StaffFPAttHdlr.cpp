#include "app/finance/StaffFPAttHdlr.h"

#include "app/MainFrame.h"
#include "app/PostingCommon.h"
#include "core/base/KpCoreApi.h"
#include "core/base/KpDOHooker.h"
#include "core/base/KpFrame.h"
#include "core/base/KpViewOpenParam.h"
#include "core/data/KpCoreFuncs.h"
#include "core/data/KpRs.h"
#include "core/shell/KpMainFrame.h"
#include "platform/win/MessageBoxService.h"

#include <QRegularExpression>

using kppost::q;

namespace {

constexpr quint32 kAttTypesDO = 11;
const QString kAttFirstWay = QStringLiteral("记第一次");

bool attIsNumber(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("^\\s*[+-]?([0-9]+(\\.[0-9]*)?|\\.[0-9]+)\\s*$"));
    return re.match(text).hasMatch();
}

QString attCut(const QString &text, int width) { return text.left(width - 1); }

// The global handler, made while the program's statics are built (before the application object).
CStaffFPAttHdlr *const s_staffAttHandler = new CStaffFPAttHdlr;

_stNoticeRegInfo makeStaffNotice()
{
    _stNoticeRegInfo r;
    r.personKind = QStringLiteral("员工");
    r.numberCols = QStringLiteral("cardNO");
    r.nameCol = QStringLiteral("staffName");
    r.photoCol = QStringLiteral("photo");  // the staff table's picture column (with photoFExt)
    r.personDO = 3;
    const struct
    {
        quint32 doid;
        const char16_t *caption;
        bool attendance;
    } actions[] = {{3, u"员工信息", false}, {12, u"刷卡考勤", true}, {14, u"考勤统计", false},
                   {17, u"工资调整", false}, {18, u"奖罚单", false}, {29, u"员工信息汇总", false}};
    int i = 0;
    for (const auto &a : actions) {
        r.actions[i].doid = a.doid;
        r.actions[i].caption = QString::fromUtf16(a.caption);
        r.actions[i].attHandler = a.attendance ? s_staffAttHandler : nullptr;
        ++i;
    }
    return r;
}

// Made after the handler it names, with the program's statics.
const _stNoticeRegInfo s_staffNotice = makeStaffNotice();

} // namespace

CStaffFPAttHdlr *KP_StaffAttHandler() { return s_staffAttHandler; }

const _stNoticeRegInfo &KP_StaffNoticeInfo() { return s_staffNotice; }

bool CStaffFPAttHdlr::LoadAttCfg(int fingerprint)
{
    CKpRs rs;
    if (!rs.GetRs(QStringLiteral("select staffAttType,enrolWay,beginTime,endTime,attDays from staffAttCfg where isInUse='是' order by staffAttCfgId")))
        return false;
    if (rs.IsEOF()) {
        const QString word = fingerprint ? QStringLiteral("指纹") : QStringLiteral("刷卡");
        CKpDOHooker rights;
        if (rights.HasRight(kAttTypesDO, QStringLiteral("add"))) {
            if (KP_AfxMessageBox(QStringLiteral("进行员工%1考勤之前需要首先完成考勤配置\n\n是否现在进行员工考勤配置？").arg(word),
                                 MB_YESNO | MB_ICONQUESTION) == IDYES) {
                const _stViewOpenParam none{};
                if (CKpFrame *frame = CKpFrame::instance())
                    frame->ProcDOCmdEx(kAttTypesDO, &none);
            }
        } else {
            KP_AfxMessageBox(QStringLiteral("进行员工%1考勤之前需要首先完成员工考勤配置！").arg(word), MB_ICONINFORMATION);
        }
        return false;
    }
    QList<_stStaffAttType> types;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        _stStaffAttType t;
        QString v;
        rs.GetFldVal(short(0), v);
        t.type = attCut(v, 32);
        rs.GetFldVal(short(1), v);
        t.enrolWay = attCut(v, 32);
        rs.GetFldVal(short(2), v);
        t.beginTime = attCut(v, 8);
        rs.GetFldVal(short(3), v);
        t.endTime = attCut(v, 8);
        rs.GetFldVal(short(4), t.attDays);
        types << t;
    }
    m_types = types;
    return true;
}

int KP_FindStaff(int fingerprint, quint32 number, _stStaffPerson *person, const QString &staffId)
{
    // the device's number is unsigned: numbers from 2^31 are written as they are
    const QString where = staffId.isEmpty() ? QStringLiteral("[%1]=%2").arg(fingerprint ? QStringLiteral("fpNO") : QStringLiteral("cardNO")).arg(number)
                                            : QStringLiteral("staffId='%1'").arg(q(staffId));
    CKpRs rs;
    if (!rs.GetRs(QStringLiteral("select staffId,staffName,deptName,sex,postName from staff where ") + where))
        return -1;
    if (rs.IsEOF())
        return 0;
    QString *fields[] = {&person->staffId, &person->staffName, &person->deptName, &person->sex, &person->postName};
    for (short i = 0; i < 5; ++i)
        rs.GetFldVal(i, *fields[i]);
    return 1;
}

void KP_StaffRegParam(_st_FPRegParam *param)
{
    *param = _st_FPRegParam();
    param->tableName = QStringLiteral("staff");
    param->personKind = QStringLiteral("员工");
    param->idField = QStringLiteral("staffId");
    param->nameField = QStringLiteral("staffName");
}

void CStaffFPAttHdlr::FillParam(int fingerprint, _st_FPRegParam *param)
{
    KP_StaffRegParam(param);
    param->enabled = 1;
    param->idCaption = QStringLiteral("编号");
    param->nameCaption = QStringLiteral("姓名");
    param->caption1 = QStringLiteral("部门");
    param->caption2 = QStringLiteral("性别");
    if (fingerprint)
        param->fpField = QStringLiteral("fpNO");
    else
        param->cardField = QStringLiteral("cardNO");
}

int CStaffFPAttHdlr::SetAttCfg(int mode, _st_FPRegParam *param)
{
    if (!LoadAttCfg(mode))
        return 0;
    if (param)
        FillParam(mode, param);
    return 1;
}

int CStaffFPAttHdlr::OnAttendance(QString &message, QString &staffId, QString &staffName, unsigned number,
                                  const QString &projectId, const QDateTime &time, int byFingerprint, QStringList &extra,
                                  QString &, QStringList &)
{
    _stStaffPerson person;
    const int found = KP_FindStaff(byFingerprint, number, &person);
    if (found < 0)
        return 1;
    if (!found)
        return 2;
    staffId = person.staffId;
    staffName = person.staffName;
    extra << person.deptName << person.sex;
    CKpDOHooker h;
    CKpRs rs;

    const QString dateText = time.toString(QStringLiteral("yyyy-MM-dd"));
    const QString timeText = time.toString(QStringLiteral("HH:mm"));
    const _stStaffAttType *type = nullptr;
    for (const _stStaffAttType &t : m_types)
        if (t.beginTime <= timeText && timeText <= t.endTime) {
            type = &t;
            break;
        }
    if (!type) {
        message = QStringLiteral("本时段无对应考勤类型！");
        return 3;
    }

    if (!rs.GetRs(QStringLiteral("select projectId,projectName,isIncumbency from staff where staffId='%1'").arg(q(staffId))) || rs.IsEOF())
        return 1;
    QString psnProject, incumbency;
    rs.GetFldVal(short(0), psnProject);
    rs.GetFldVal(short(2), incumbency);
    if (psnProject.isEmpty())
        psnProject = QStringLiteral("00");
    if (incumbency.compare(QStringLiteral("否"), Qt::CaseInsensitive) == 0) {
        message = QStringLiteral("本员工已离职");
        return 1;
    }
    if (psnProject.compare(projectId, Qt::CaseInsensitive) != 0) {
        message = QStringLiteral("本员工不属于考勤工程：%1！").arg(projectId);
        return 1;
    }

    const QString cdtn = QStringLiteral(" staffId='%1' and CStr(format(attDateTime,'yyyy-mm-dd'))='%2' and staffAttType='%3' ")
                             .arg(q(staffId), q(dateText), q(type->type));
    if (!rs.GetRs(QStringLiteral("select staffAttId,attDateTime from staffAtt where %1").arg(cdtn)))
        return 1;
    if (!rs.IsEOF()) {
        QString id, stored;
        rs.GetFldVal(short(0), id);
        rs.GetFldVal(short(1), stored);
        QDate day;
        if (!kppost::parseDate(stored, &day)) {
            message = QStringLiteral("考勤时间无效，处理失败！");
            return 1;
        }
        const QDateTime booked(day, QTime(0, 0));
        const bool first = type->enrolWay.compare(kAttFirstWay, Qt::CaseInsensitive) == 0;
        if (first ? booked < time : booked > time) {
            message = QStringLiteral("重复考勤！");
            return 0;
        }
        if (!kppost::isIntText(id) || !h.Execute(QStringLiteral("delete from staffAtt where staffAttId=%1").arg(id.trimmed()), 1))
            return 1;
    }

    if (!rs.GetRs(QStringLiteral("select projectName from project where projectId='%1'").arg(q(projectId))) || rs.IsEOF())
        return 1;
    QString projectName;
    rs.GetFldVal(short(0), projectName);
    // the days are written unquoted: only a number goes in
    if (!attIsNumber(type->attDays))
        return 1;
    const QString sql = QStringLiteral("insert into staffAtt (staffId,staffName,staffAttType,attDateTime,attDays,projectId,projectName,operator) values "
                                       "\t\t\t\t\t\t\t\t\t('%1','%2','%3','%4',%5,'%6','%7','%8')")
                            .arg(q(staffId), q(staffName), q(type->type), q(time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))),
                                 type->attDays.trimmed(), q(projectId), q(projectName), q(CKpCoreApi().GetCurrUserName()));
    return h.Execute(sql, 1) ? 0 : 1;
}

void KP_RunCardAttendance(QWidget *frame)
{
    auto *mainFrame = qobject_cast<CKpMainFrame *>(frame);
    if (!mainFrame)
        return;
    // a handler of its own, as long as the dialog runs
    CStaffFPAttHdlr handler;
    if (!handler.LoadAttCfg(0))
        return;
    _st_FPRegParam param;
    CStaffFPAttHdlr::FillParam(0, &param);
    mainFrame->OnlineAtt(&param, &handler);
}

namespace {
const bool s_cardAttRegistered = [] {
    KP_RegisterAppDialog(12, KP_RunCardAttendance);
    return true;
}();
} // namespace
