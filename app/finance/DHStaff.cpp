// Staff records and the attendance records' rules.
#include "app/finance/DHStaff.h"

#include "app/PostingCommon.h"
#include "app/PostingHelpers.h"
#include "app/finance/StaffFPAttHdlr.h"
#include "core/base/KpCoreApi.h"
#include "core/data/KpCoreFuncs.h"
#include "core/data/KpRs.h"
#include "core/devices/FPRegParam.h"
#include "core/lists/AdvListCtrl.h"
#include "platform/win/MessageBoxService.h"

#include <QRegularExpression>

using namespace kppost;

namespace {

// Rights are asked by these object numbers: "upd" on the staff object opens card registration,
// "add" on the message object opens group messages.
constexpr quint32 kStaffRecDO = 3;
constexpr quint32 kStaffSmsDO = 10;
// Both button ids are handed out by AddBtnBeforeDefBtn and come back in CallCtmID, so the two
// methods must agree on them.
constexpr quint32 kStaffBtnSms = 11;
constexpr quint32 kStaffBtnCard = 13;
const QString kAttNoText = QStringLiteral("用户选择不保存！");

// Page, button and column names are matched without regard to case.
bool staffIs(const QString &a, const char *b) { return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0; }

// The leading whole number of a page value (0 without one), as the device numbers are read.
qint64 staffLeadingNumber(const QString &text)
{
    // At most 18 digits are captured, so toLongLong cannot overflow. "12ab" gives 12, "ab" and an
    // empty text give 0.
    static const QRegularExpression re(QStringLiteral("^\\s*([+-]?[0-9]{1,18})"));
    const QRegularExpressionMatch m = re.match(text);
    return m.hasMatch() ? m.captured(1).toLongLong() : 0;
}

bool staffIsNumber(const QString &text)
{
    // Accepts a sign and a decimal point on either side of the digits ("3", "0.5", ".5", "2."),
    // but no exponent and no empty text.
    static const QRegularExpression re(QStringLiteral("^\\s*[+-]?([0-9]+(\\.[0-9]*)?|\\.[0-9]+)\\s*$"));
    return re.match(text).hasMatch();
}

// The first holder of a number: 1 found (kind and name set), 0 none, -1 the query failed.
int staffHolder(const QString &sql, QString *kind, QString *name)
{
    // Only the first row is read, even when several people hold the number; its kind and name are
    // enough for the message.
    CKpRs rs;
    if (!rs.GetRs(sql))
        return -1;
    if (rs.IsEOF())
        return 0;
    rs.GetFldVal(short(0), *kind);
    rs.GetFldVal(short(1), *name);
    return 1;
}

// Both statements give the same three columns in the same order, as the union needs. %1 is the
// column name and %2 the number, which goes in unquoted and so must come from an integer.
const char kStaffNoHolders[] = "select 'staff' as doname,staffName as psnName,staffId as psnId from staff where %1=%2";
const char kProviderNoHolders[] = "select 'provider' as doname,provider as psnName,providerId as psnId from provider where %1=%2 ";

// Refuses the page's fingerprint or card number when another staff member (the condition `exclude`
// leaves out the record itself) or a supplier holds it; a card text "0" is looked up when zeroCard.
int staffNumbersFree(CKpDOHooker *h, const QString &exclude, const QString &supplierCaption, bool zeroCard)
{
    // The card text is kept beside its number because an empty text and "0" both read as 0, and
    // only a written "0" is looked up when zeroCard is set.
    const QString cardText = h->GetCtrlAttr(QStringLiteral("cardNO"));
    const qint64 fp = staffLeadingNumber(h->GetCtrlAttr(QStringLiteral("fpNO")));
    const qint64 card = staffLeadingNumber(cardText);
    struct Check
    {
        bool applies;
        qint64 value;
        const char *column;
        const char *text;
    };
    // Fingerprint first, then card: the first conflict found ends the check, so only one message
    // appears. A number of 0 or less is not looked up, except the card text "0" on request.
    const Check checks[] = {{fp > 0, fp, "fpNO", "指纹编号与【%1】中“%2”的指纹编号重复！"},
                            {card > 0 || (zeroCard && cardText == QLatin1String("0")), card, "cardNO", "卡号与【%1】中“%2”的卡号重复！"}};
    for (const Check &c : checks) {
        if (!c.applies)
            continue;
        const QString col = QLatin1String(c.column);
        const QString n = QString::number(c.value);
        // The exclusion is appended before the union and so narrows the staff half only; suppliers
        // are searched in full, as the edited record cannot be among them.
        const QString sql = QLatin1String(kStaffNoHolders).arg(col, n) + exclude + QStringLiteral(" \t\t\t\t    union ") +
                            QLatin1String(kProviderNoHolders).arg(col, n);
        QString kind, name;
        const int found = staffHolder(sql, &kind, &name);
        // A failed query blocks the save, since the number could not be proved free.
        if (found < 0)
            return 0;
        if (found)
            return refuse(h, QString::fromUtf8(c.text).arg(kind == QLatin1String("staff") ? QStringLiteral("员工信息") : supplierCaption, name));
    }
    return 1;
}

} // namespace

// ---- staff ----

int CDHStaff::VerifyIns() { return staffNumbersFree(this, QString(), QStringLiteral("供应商信息"), false); }

// the fingerprint numbers of suppliers count as on insert; a card text "0" is looked up too
int CDHStaff::VerifyUpd()
{
    // On an update the stored record would find its own numbers, so it is left out by its key.
    // With staffId "A1" the staff half ends in "and staffId<>'A1'".
    const QString self = q(GetCtrlAttr(QStringLiteral("staffId")));
    return staffNumbersFree(this, QStringLiteral(" and staffId<>'%1'").arg(self), QStringLiteral("往来单位"), true);
}

// Returns 1 with id, image and text filled when an extra button belongs before the default button
// named, otherwise 0. Both extra buttons appear on the query page only: the card button before
// "help", the message button before "delete".
int CDHStaff::AddBtnBeforeDefBtn(const QString &button, const QString &page, quint32 &id, QString &image, QString &text)
{
    if (!staffIs(page, "query"))
        return 0;
    // card numbers are written by the registration: only for users who may change staff records
    if (staffIs(button, "help") && HasRight(kStaffRecDO, QStringLiteral("upd"))) {
        id = kStaffBtnCard;
        image = QStringLiteral("interface\\image\\uploadFP.gif");
        text = QStringLiteral("设置卡号");
        return 1;
    }
    if (staffIs(button, "delete") && HasRight(kStaffSmsDO, QStringLiteral("add"))) {
        id = kStaffBtnSms;
        image = QStringLiteral("interface\\image\\sendSMS.gif");
        text = QStringLiteral("群发短信");
        return 1;
    }
    return 0;
}

void CDHStaff::FillRegParam(_st_FPRegParam *param)
{
    // The common staff settings are filled in first, so that the assignments below have the last
    // word.
    KP_StaffRegParam(param);
    param->idCaption = QStringLiteral("员工编号");
    param->nameCaption = QStringLiteral("员工姓名");
    param->cardField = QStringLiteral("cardNO");
    param->enabled = 0;
    // The list reads in groups of four: table, key column, name column, number column. It names
    // the same two tables that staffNumbersFree searches, so registration and the edit page look
    // for duplicates in the same places.
    param->uniqueList = QStringLiteral("staff|staffId|staffName|cardNO|provider|providerId|provider|cardNO");
}

int CDHStaff::CollectRecipients(QStringList &recipients)
{
    // Columns are found by field name because the numbers are taken from what the list shows, not
    // from a query. Without a list the column count stays 0 and the method ends at the message
    // below.
    CAdvListCtrl *list = m_stDOHook.pListCtrl;
    int mobileCol = -1, nameCol = -1;
    const int cols = list ? list->GetColumnCount() : 0;
    for (int c = 0; c < cols; ++c)
        if (const _st_AdvLCColsInfo *info = list->GetColInfo(c)) {
            if (mobileCol < 0 && staffIs(info->name, "mobile"))
                mobileCol = c;
            if (nameCol < 0 && staffIs(info->name, "staffName"))
                nameCol = c;
        }
    if (cols < 2 || mobileCol < 0) {
        KP_AfxMessageBox(QStringLiteral("当前查询结果中没有手机号字段，请把手机号字段显示出来"), MB_ICONINFORMATION);
        return 0;
    }
    // A missing name column is no obstacle by itself: the user may go on, and the names are then
    // sent empty. The default button is "no".
    if (nameCol < 0 &&
        KP_AfxMessageBox(QStringLiteral("当前查询结果中没有显示员工姓名字段，这样在群发时将无法记录接收者姓名，是否继续？"),
                         MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return 0;
    // The sum row is the last item and no person, so it is left out of the count.
    const int rows = list->GetItemCount() - (list->HasSumRow() ? 1 : 0);
    for (int r = 0; r < rows; ++r) {
        const QString mobile = list->GetItemText(r, mobileCol).trimmed();
        if (mobile.isEmpty())
            continue;
        // Name and number are added as a pair even when the name is unknown; leaving the empty
        // name out would shift every pair after it.
        recipients << (nameCol < 0 ? QString() : list->GetItemText(r, nameCol)) << mobile;
    }
    return 1;
}

void CDHStaff::CallCtmID(QWidget *view, quint32 id)
{
    if (id == kStaffBtnCard) {
        // The right is asked again here, so the command does not depend on the button having been
        // hidden.
        if (!HasRight(kStaffRecDO, QStringLiteral("upd")))
            return;
        _st_FPRegParam param;
        FillRegParam(&param);
        RegFP(view, &param);
    } else if (id == kStaffBtnSms) {
        if (!HasRight(kStaffSmsDO, QStringLiteral("add")))
            return;
        QStringList recipients;
        // A 0 means the number column is missing or the user declined, and no message dialog is
        // opened then.
        if (CollectRecipients(recipients))
            CKpCoreApi().SendMsg(&recipients, nullptr);
    }
}

int CDHStaff::CommonProc(const QString &cmd, QStringList &in, QStringList &out)
{
    if (cmd == KpHookCmd::readCard || cmd == KpHookCmd::phoneCalled) {
        // the card's unsigned number as it is; the notice dialogs hand over the person's key found
        const QString value = in.value(0).trimmed();
        // toUInt fails on text that is no number or exceeds 4294967295; the value is then tried
        // only as a person's key.
        bool ok = false;
        const quint32 card = value.toUInt(&ok);
        _stStaffPerson p;
        // The card number is looked up for a card reading only. A phone call, or a card that finds
        // nobody, falls through to the lookup by key; when that finds nobody either, the result is
        // 0 and out stays untouched.
        const bool byCard = ok && cmd == KpHookCmd::readCard && KP_FindStaff(0, card, &p) > 0;
        if (!byCard && (value.isEmpty() || KP_FindStaff(0, 0, &p, value) <= 0))
            return 0;
        out << QStringLiteral("性别：%1\r\n\r\n部门：%2\r\n\r\n职位：%3\r\n\r\n").arg(p.sex, p.deptName, p.postName);
        return 1;
    }
    if (cmd == KpHookCmd::OnFKUpdForFld) {
        // The field's name is the second argument; only the two project fields answer 1.
        const QString field = in.value(1);
        return staffIs(field, "projectId") || staffIs(field, "projectName") ? 1 : 0;
    }
    return 0;
}

// ---- attendance types ----

int CDHStaffAttCfg::FormatTimes()
{
    struct Field
    {
        const char *name;
        const char *text;
        const char *rowText;
    };
    // Each field has two messages: one for a single page and one for batch input, where the row
    // number tells the user which row to correct.
    const Field fields[] = {{"beginTime", "开始时间格式不正确！", "第 %1 行的开始时间格式不正确！"},
                            {"endTime", "结束时间格式不正确！", "第 %1 行的结束时间格式不正确！"}};
    for (const Field &f : fields) {
        const QString name = QLatin1String(f.name);
        QString value = GetCtrlAttr(name).trimmed();
        if (value.isEmpty())
            continue;
        // the whole text is the time: "8:5x" is no time of day
        static const QRegularExpression whole(QStringLiteral("^[0-9]{1,2}\\s*[:\uFF1A]\\s*[0-9]{1,2}$"));
        // The colon may be the ASCII or the full-width one. The pattern only fixes the shape;
        // NormalizeTimeText decides on the value and rewrites it in place.
        if (!whole.match(value).hasMatch() || !NormalizeTimeText(value)) {
            focus(this, name);
            return refuse(this, m_bForBatInp ? QString::fromUtf8(f.rowText).arg(m_strRealRowIdx) : QString::fromUtf8(f.text));
        }
        // The rewritten time goes back to the page because CheckWindow compares the two as text:
        // "08:05" sorts before "10:00", while "8:05" would sort after it.
        SetCtrlAttr(name, QStringLiteral("value"), value);
    }
    // the days are written unquoted into the records
    const QString days = GetCtrlAttr(QStringLiteral("attDays")).trimmed();
    if (!days.isEmpty() && !staffIsNumber(days)) {
        focus(this, QStringLiteral("attDays"));
        return refuse(this, QStringLiteral("考勤天数必须是数字！"));
    }
    return 1;
}

int CDHStaffAttCfg::CheckWindow(int inserting)
{
    const QString begin = GetCtrlAttr(QStringLiteral("beginTime"));
    const QString end = GetCtrlAttr(QStringLiteral("endTime"));
    // Text order equals time order for "HH:MM". Equal times are refused too, so a window has a
    // length and cannot run past midnight.
    if (begin >= end) {
        focus(this, QStringLiteral("endTime"));
        return refuse(this, QStringLiteral("结束时间应大于开始时间！"));
    }
    QString exclude;
    if (!inserting) {
        // The row being modified must not conflict with itself. Its key comes from the page or,
        // when that is empty, from the row id, and has to be a whole number because it is written
        // unquoted.
        QString id = GetCtrlAttr(QStringLiteral("staffAttCfgId")).trimmed();
        if (id.isEmpty())
            id = m_strRowID.trimmed();
        if (!isIntText(id))
            return 0;
        exclude = QStringLiteral(" staffAttCfgId<>%1 and ").arg(id.toLongLong());
    }
    const QString b = q(begin), e = q(end);
    CKpRs rs;
    // Two windows are apart only when the stored one lies wholly before or wholly after the new
    // one. The comparisons are strict, so touching ends conflict: a stored 08:00-12:00 clashes
    // with 12:00-13:00 but not with 12:01-13:00.
    if (!rs.GetRs(QStringLiteral("select top 1 beginTime,endTime from staffAttCfg where %1 ( not ( (beginTime<'%2' and endTime<'%2') or (beginTime>'%3' and endTime>'%3') ) )")
                      .arg(exclude, b, e)))
        return 0;
    if (rs.IsEOF())
        return 1;
    QString ob, oe;
    rs.GetFldVal(short(0), ob);
    rs.GetFldVal(short(1), oe);
    // An overlap is a question, not a ban: "yes" lets the record through, "no" puts the cursor on
    // the begin time and stops the save.
    if (ask(this, QStringLiteral("已录入过 开始时间=") + ob + QStringLiteral("，结束时间=") + oe +
                      QStringLiteral(" 的记录，\n\n当前要录入的信息与该记录冲突，请问还要继续保存吗？"),
            kAttNoText))
        return 1;
    focus(this, QStringLiteral("beginTime"));
    return 0;
}

// FormatTimes has to run first, as CheckWindow reads the padded times it writes back; a malformed
// time skips the window check.
int CDHStaffAttCfg::VerifyIns() { return FormatTimes() && CheckWindow(1); }

int CDHStaffAttCfg::VerifyUpd() { return FormatTimes() && CheckWindow(0); }

// ---- attendance records ----

int CDHStaffAtt::CheckDuplicate()
{
    const QString staffId = GetCtrlAttr(QStringLiteral("staffId"));
    const QString staffName = GetCtrlAttr(QStringLiteral("staffName"));
    const QString type = GetCtrlAttr(QStringLiteral("staffAttType"));
    const QString projectId = GetCtrlAttr(QStringLiteral("projectId"));
    QDate day;
    // Only the day counts for a duplicate; two records at 08:00 and 17:00 of one day with the same
    // type and project are asked about.
    if (!parseDate(GetCtrlAttr(QStringLiteral("attDateTime")).trimmed(), &day)) {
        focus(this, QStringLiteral("attDateTime"));
        return refuse(this, QStringLiteral("考勤时间格式不正确！"));
    }
    QString exclude;
    // While modifying, the record itself is left out by its numeric key; without a valid key the
    // save stops.
    if (m_bVerifyingUpd) {
        if (!isIntText(m_strUpdId))
            return 0;
        exclude = QStringLiteral(" and staffAttId<>%1").arg(m_strUpdId.trimmed().toLongLong());
    }
    // The stored date and time is cut down to its day as text before comparing. Months are "mm" in
    // the database's format function but "MM" in Qt, and both sides must give the same form, such
    // as 2024-03-05.
    const QString cdtn = QStringLiteral(" staffId='%1' and CStr(format(attDateTime,'yyyy-mm-dd'))='%2' and staffAttType='%3' ")
                             .arg(q(staffId), day.toString(QStringLiteral("yyyy-MM-dd")), q(type));
    CKpRs rs;
    if (!rs.GetRs(QStringLiteral("select top 1 * from staffAtt where %1 and projectId='%2'%3").arg(cdtn, q(projectId), exclude)))
        return 0;
    if (rs.IsEOF())
        return 1;
    if (ask(this, QStringLiteral("该员工（") + staffName + QStringLiteral("）的考勤重复，\n\n请问还要继续保存吗？"), kAttNoText))
        return 1;
    focus(this, QStringLiteral("attDateTime"));
    return 0;
}

int CDHStaffAtt::VerifyIns() { return CheckDuplicate(); }

int CDHStaffAtt::VerifyUpd()
{
    // CheckDuplicate learns through these two members that it runs for an update. The flag is
    // reset right after the call, otherwise a later insert on this object would leave a record out
    // of its search.
    m_strUpdId = m_strRowID;
    m_bVerifyingUpd = 1;
    const int ok = CheckDuplicate();
    m_bVerifyingUpd = 0;
    if (!ok)
        m_strUpdId.clear();
    return ok ? 1 : 0;
}
