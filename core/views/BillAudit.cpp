/*
 * Builds the approval table of a bill and carries out the two commands its links send back.
 * GetAuditRecTableHtml names each control with its row index, and OnAudit and OnCancelAudit read
 * the same names, so both sides must change together. The waiting step is kept in billAuditState,
 * the decisions in the bill table's _auditRec, the outcome in the isAudited flag. Each command
 * opens a transaction, does its database checks and writes in one lambda and leaves commit or
 * rollback to baEndTrans. Hookers run inside that transaction with m_bInAudit raised, and it is
 * lowered before the transaction ends.
 */
#include "core/views/BillAudit.h"

#include "core/base/KpCatalog.h"
#include "core/base/KpProduct.h"
#include "core/base/KpCoreAuditApi.h"
#include "core/data/KpCoreFuncs.h"
#include "core/base/KpDOHooker.h"
#include "core/data/PageAnswer.h"
#include "core/data/DataAgent.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpRs.h"
#include "core/data/KpString.h"
#include "core/forms/DOHelpers.h"
#include "core/base/DataDefine.h"
#include "core/forms/HtmlUtil.h"
#include "core/views/UsedBy.h"
#include "platform/html/HtmlDocument.h"

#include <QDate>

using kp::html::escapeHtmlAttr;
using kp::html::escapeHtmlText;

namespace {

// These two texts are data as well as labels: they are stored in auditResult, compared on
// withdrawal and repeated as option values in baEditRow. Changing one of them would cut off the
// records already stored.
const QString kPass = QStringLiteral("通过");
const QString kRefuse = QStringLiteral("不通过");
const QString kAuditFailed = QStringLiteral("提交审批失败！");
const QString kCancelFailed = QStringLiteral("提交取消审批失败！");
const QString kNoTrans = QStringLiteral("由于未能启动事务，提交审批失败！");

// For texts that the statements put between single quotes; the quotes themselves stand in the
// statement, not in the result.
QString baQ(const QString &v) { return CKpString::QuoteValue(v); }

QString baTable(quint32 doid) { return KP_GetDOName(doid); }

// Null when the data object has no view attributes or no hooker, so callers test it before use.
CKpDOHooker *baHooker(quint32 doid)
{
    const _VIEW_ATTR_ *va = KP_GetViewAttr(doid);
    return va ? va->hooker : nullptr;
}

QString baImage(const char *name)
{
    return g_strAppPath + QStringLiteral("\\interface\\image\\") + QLatin1String(name);
}

// A whole number, or nothing.
bool baWhole(const QString &text, int &out)
{
    bool ok = false;
    // toInt writes 0 to out on failure, so callers must go by the return value: " 3 " gives 3,
    // while "3.0" and an empty text give false.
    out = text.trimmed().toInt(&ok);
    return ok;
}

// The date part of a text as a date ("2026-12-16", "2026/12/16", with or without a time).
QDate baDate(const QString &text)
{
    // "2026/12/16 08:30" is cut at the first space to "2026/12/16", then becomes "2026-12-16" and
    // splits into three numbers.
    QString d = text.trimmed().section(u' ', 0, 0);
    d.replace(u'/', u'-');
    const QStringList p = d.split(u'-');
    if (p.size() != 3)
        return QDate();
    int y = 0, m = 0, day = 0;
    if (!baWhole(p.at(0), y) || !baWhole(p.at(1), m) || !baWhole(p.at(2), day))
        return QDate();
    // A day that does not exist, such as 2026-02-30, gives an invalid QDate here, so callers test
    // isValid() and not just the format.
    return QDate(y, m, day);
}

// The largest configured step; 0 when there is none or the query fails.
int baStepCount(const QString &table)
{
    CKpRs rs;
    if (!rs.GetRs(QStringLiteral("select max(auditStep) from [_tq_auditCfg] where [doname]='%1' ").arg(baQ(table)))
        || rs.IsEOF())
        return 0;
    // max() returns one row even when no step matches, so IsEOF alone does not reveal a missing
    // configuration; the value must also read as a whole number above 0.
    QString v;
    rs.GetFldVal(short(0), v);
    int m = 0;
    return baWhole(v, m) && m > 0 ? m : 0;
}

// Kind, department and approver names of a configured step.
bool baStepApprovers(quint32 doid, const QString &key, int step, QString &type, QString &dept, QString &auditor)
{
    CKpRs rs;
    if (!rs.GetRs(QStringLiteral("select * from [_tq_auditCfg] where [doname]='%1' and [auditStep]=%2")
                      .arg(baQ(baTable(doid)))
                      .arg(step))
        || rs.IsEOF())
        return false;
    // The configured values pass through GetNextAuditor before use. The result is false both when
    // the step has no row and when that call returns 0.
    rs.GetFldVal(QStringLiteral("auditorType"), type);
    rs.GetFldVal(QStringLiteral("dept"), dept);
    rs.GetFldVal(QStringLiteral("auditor"), auditor);
    return CKpCoreAuditApi().GetNextAuditor(doid, key, type, dept, 0, auditor) != 0;
}

// The bill is free to be withdrawn: nothing refers to it and the system's rules do not forbid it.
bool baMayWithdraw(quint32 doid, const QString &key)
{
    QString msg;
    // The usage check comes first; a bill in use is refused without asking the hooker.
    if (CheckIfInfoUsed(doid, key, msg))
        return false;
    CKpDOHooker *sys = baHooker(g_nSysInfoDOID);
    // Without the system data object or its hooker the rules cannot be asked, and the answer is
    // then no.
    if (!g_nSysInfoDOID || !sys)
        return false;
    QStringList in{key}, out;
    // The hook answers 0 when the withdrawal is allowed; any other value forbids it.
    return sys->CommonProc(KpHookCmd::cannotCancelAudit, in, out) == 0;
}

// GetAuditRecTableHtml fills one of these by position, so a new or moved member changes what lands
// in which column there.
struct BaRec
{
    QString id, step, date, auditor, result, mem1, mem2;
};

bool baRecords(const QString &table, const QString &key, QList<BaRec> &recs)
{
    CKpRs rs;
    // The order by auditRecId matters: callers take the last element of the list as the latest
    // decision, the only one that can be withdrawn.
    if (!rs.GetRs(QStringLiteral("select * from [%1_auditRec] where [billId]='%2' order by [auditRecId]")
                      .arg(table, baQ(key))))
        return false;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        BaRec r;
        rs.GetFldVal(QStringLiteral("auditRecId"), r.id);
        rs.GetFldVal(QStringLiteral("auditStep"), r.step);
        rs.GetFldVal(QStringLiteral("auditDate"), r.date);
        rs.GetFldVal(QStringLiteral("auditor"), r.auditor);
        rs.GetFldVal(QStringLiteral("auditResult"), r.result);
        rs.GetFldVal(QStringLiteral("mem1"), r.mem1);
        rs.GetFldVal(QStringLiteral("mem2"), r.mem2);
        // Stored dates are brought to one form, so "2026/3/5 10:00" shows as "2026-03-05". A text
        // that is no date is shown as it is.
        const QDate d = baDate(r.date);
        if (d.isValid())
            r.date = d.toString(QStringLiteral("yyyy-MM-dd"));
        recs.append(r);
    }
    return true;
}

// The leading and trailing spaces separate these attributes from the ones written before and after
// them. The handlers expect the page's form to be named frmMain.
const char *const kFocus = " onFocus='onInputFocus(this)' onblur=onInputBlur(this) onKeyUp='onEnter(frmMain,this,event)' ";

// One input of a record row.
QString baInput(const char *name, int row, int col, const QString &value, int maxLen, bool readOnly, bool left,
                const QString &extra = QString())
{
    QString style = QStringLiteral("width:100%;text-align:") + (left ? QStringLiteral("left") : QStringLiteral("center"));
    if (readOnly)
        style += QStringLiteral(";color:#686868");
    // Value and style go in by one arg call, which replaces both markers at once; a remark that
    // contains "%6" is therefore kept as text and not filled with the style.
    return QStringLiteral("<td><input type=text name='%1_%2' colIdx=%3 rowIdx=%2 doid='' maxLength=%4 value=\"%5\" style='%6'")
               .arg(QLatin1String(name))
               .arg(row)
               .arg(col)
               .arg(maxLen)
               .arg(escapeHtmlAttr(value), style)
           + QLatin1String(kFocus) + (readOnly ? QStringLiteral(" readonly") : QString()) + extra + QStringLiteral("></td>");
}

// The command is glued to "about:blank", so "audit?2" becomes the address "about:blankaudit?2".
// The tip serves as both alt and title.
QString baLinkCell(const QString &command, const char *image, const QString &tip)
{
    return QStringLiteral("<td align=center><a href='about:blank%1'><img src='%2' border=0 alt='%3' title='%3'></a></td>")
        .arg(command, baImage(image), tip);
}

// A row of a stored decision, read-only throughout. withdraw is a complete cell, and when it is
// empty a blank cell takes its place so that the row keeps its nine columns.
QString baRecordRow(int i, const BaRec &r, const QString &withdraw)
{
    // The hidden auditRecId_ field lets OnCancelAudit compare the row on the page with the last
    // record in the database. The visible number counts from 1, the name from 0.
    QString out = QStringLiteral("<tr><td class=tdDTFieldName align=center>%1<input type=hidden name='auditRecId_%2' value=\"%3\"></td>")
                      .arg(i + 1)
                      .arg(i)
                      .arg(escapeHtmlAttr(r.id));
    out += baInput("AuditRecAuditStep", i, 0, r.step, 5, true, false);
    out += baInput("AuditRecAuditDate", i, 1, r.date, 10, true, false);
    out += baInput("AuditRecAuditAuditor", i, 2, r.auditor, 20, true, false);
    out += baInput("AuditRecAuditResult", i, 3, r.result, 20, true, false);
    out += baInput("AuditRecMem1", i, 4, r.mem1, 200, true, true);
    out += baInput("AuditRecMem2", i, 5, r.mem2, 200, true, true);
    out += QStringLiteral("<td></td>") + (withdraw.isEmpty() ? QStringLiteral("<td></td>") : withdraw);
    return out + QStringLiteral("</tr>");
}

// The row for a new decision. e is the zero-based index after the stored records: with two records
// it is 2, shown as 3, and the link sends "audit?2".
QString baEditRow(int e, int step)
{
    const QString dateName = QStringLiteral("AuditRecAuditDate_%1").arg(e);
    QString out = QStringLiteral("<tr><td class=tdDTFieldName align=center>%1</td>").arg(e + 1);
    out += baInput("AuditRecAuditStep", e, 0, QString::number(step), 10, true, false);
    // The date can be typed, or picked by a double click, which navigates to a pickdate command
    // carrying this control's name.
    out += baInput("AuditRecAuditDate", e, 1, QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")), 10, false,
                   false,
                   QStringLiteral(" onDblClick='javascript:window.navigate(\"pickdate?%1;onlyOne\")'").arg(dateName));
    // The approver's name is for display only; OnAudit takes the user from g_strCurrUserName and
    // does not read this control.
    out += baInput("AuditRecAuditAuditor", e, 2, g_strCurrUserName, 20, true, false);
    // The option values must equal kPass and kRefuse exactly, since OnAudit refuses other texts.
    out += QStringLiteral("<td><select name='AuditRecAuditResult_%1' colIdx=3 rowIdx=%1 doid='' style='width:100%'>"
                          "<option value='通过' selected>通过</option><option value='不通过'>不通过</option></select></td>")
               .arg(e);
    out += baInput("AuditRecMem1", e, 4, QString(), 200, false, true);
    out += baInput("AuditRecMem2", e, 5, QString(), 200, false, true);
    out += baLinkCell(QStringLiteral("audit?%1").arg(e), "audit.gif", QStringLiteral("提交审批"));
    return out + QStringLiteral("<td></td></tr>");
}

QString baHeader()
{
    // The date column is wide enough for a whole date at the form's width.
    static const char *const cols[][3] = {
        {"4%", "", "序号"},
        {"7%", "tdfn_AR_auditStep", "审批步骤"},
        {"11%", "tdfn_AR_auditDate", "审批日期"},
        {"8%", "tdfn_AR_auditor", "审批人"},
        {"8%", "tdfn_AR_auditRes", "审批结果"},
        {"28%", "tdfn_AR_auditMem1", "审批说明"},
        {"18%", "tdfn_AR_auditMem2", "备注"},
        {"8%", "tdfn_AR_audit", "提交审批"},
        {"8%", "tdfn_AR_revAudit", "取消审批"},
    };
    // The order of these columns is the order in which baRecordRow and baEditRow write their
    // cells. The widths add up to 100%, so widening one column means narrowing another.
    QString out = QStringLiteral("<tr>");
    for (const auto &c : cols) {
        out += QStringLiteral("<td class=tdDTFieldName align=center width='%1'").arg(QLatin1String(c[0]));
        // The first column has no id, so the attribute is left out rather than written empty.
        if (*c[1])
            out += QStringLiteral(" id='%1'").arg(QLatin1String(c[1]));
        out += u'>' + QString::fromUtf8(c[2]) + QStringLiteral("</td>");
    }
    return out + QStringLiteral("</tr>");
}

// The hooker's binding to the view's page.
void baBind(CKpDOHooker *h, CCtrlAndWBView *view, kp::html::HtmlDocument *doc)
{
    // The page kind is read from the document before Init receives the hook. Callers bind a hooker
    // first and set its row id and run its triggers afterwards.
    _st_kpDOHook hook;
    CPubViewInfo::GetCurrPageKind(doc, hook.nPageKind);
    hook.pDocInter = doc;
    hook.pView = view;
    h->Init(&hook);
}

// The update of the bill's approved flag.
bool baSetAudited(quint32 doid, const QString &key, int value)
{
    // KeyCdtn builds the condition that picks the bill, so the same update works whatever the key
    // column of the table is called.
    return g_pDataAgent->Execute(QStringLiteral("update [%1] set [isAudited]=%2 where %3")
                                     .arg(baTable(doid))
                                     .arg(value)
                                     .arg(CKpCoreAuditApi::KeyCdtn(doid, key)),
                                 1)
        != 0;
}

// The step text after the command's "?".
bool baRowArg(const QString &command, int &row)
{
    const int q = command.indexOf(u'?');
    // "audit?2" gives 2 and "cancelAudit?-1" gives -1. A command without "?" returns false and
    // leaves row untouched.
    return q >= 0 && baWhole(command.mid(q + 1), row);
}

// Commits a command's transaction when it went well, else rolls it back; each failure has its message.
bool baEndTrans(bool ok, const QString &failed, const QString &commitFailed)
{
    // This test stands before the commit, because values read from a page that did not answer
    // cannot be relied on, even when every check passed. No failure message is shown from here in
    // that case.
    if (!KP_PageCommandAnswered()) {
        g_pDataAgent->RollbackTrans();
        return false;
    }
    // CommitTrans is tried only when the work succeeded. A failed commit falls through to the
    // rollback as well.
    if (ok && g_pDataAgent->CommitTrans())
        return true;
    g_pDataAgent->RollbackTrans();
    // If ok is still true at this point it was the commit that failed, which selects the other
    // message.
    KP_AfxMessageBox(ok ? commitFailed : failed, 0x40);
    return false;
}

} // namespace

int GetAuditRecTableHtml(CCtrlAndWBView *view, CKpRs &rs, QString &html, int &finished, int &begun)
{
    html.clear();
    // Both flags are cleared before the approval test, so a data object without approval returns 1
    // with empty html and zeros.
    finished = begun = 0;
    const quint32 doid = view->m_nDOID;
    CKpCoreAuditApi audit;
    if (!audit.IsDOSupportAudit(doid))
        return 1;
    const QString key = view->m_strRecordKey;
    const QString table = baTable(doid);
    QString isAudited, billOperator;
    rs.GetFldVal(QStringLiteral("isAudited"), isAudited);
    rs.GetFldVal(QStringLiteral("operator"), billOperator);
    // The flag on the bill sets both results first; GetBillCurrAuditState may set them again below
    // when the table is built from records.
    if (isAudited.trimmed() == QLatin1String("1"))
        finished = begun = 1;

    const _VIEW_ATTR_ *va = KP_GetViewAttr(doid);
    const int span = GetFormColsPerRow(doid);
    // The separator draws its own top border only when the bill has no first detail table.
    QString out = QStringLiteral("<tr><td colspan=%1 class=tdSeparater").arg(span)
                  + (va && va->detailDO[0] ? QString() : QStringLiteral(" style='BORDER-top:1px solid; ' "))
                  + QStringLiteral(">审批记录</td></tr>");
    out += QStringLiteral("<tr><td colspan=%1><table id='%2_auditRecTbl' border=1 width='100%' borderColor='#555555' "
                          "cellPadding=5 cellSpacing=0 align=center style='border-collapse:collapse;table-layout:fixed'>")
               .arg(span)
               .arg(escapeHtmlAttr(table));
    out += baHeader();

    QList<BaRec> recs;
    // html is assigned only at the very end, so a failed query returns 0 with html empty and never
    // with half a table.
    if (!baRecords(table, key, recs))
        return 0;
    const QString user = g_strCurrUserName;
    int rows = 0;
    // The bill is approved but has no records, so one row is made up: step 1, passed by the bill's
    // operator. Its link sends -1 instead of a row index, which tells OnCancelAudit that there is
    // no record to delete.
    if (recs.isEmpty() && finished) {
        const QString withdraw = billOperator == user && baMayWithdraw(doid, key)
            ? baLinkCell(QStringLiteral("cancelAudit?-1"), "cancelAudit.gif", QStringLiteral("取消审批"))
            : QString();
        out += baRecordRow(0, {QStringLiteral("0"), QStringLiteral("1"), QString(), billOperator, kPass, QString(), QString()},
                           withdraw);
        rows = 1;
    } else {
        for (int i = 0; i < recs.size(); ++i) {
            const BaRec &r = recs.at(i);
            QString withdraw;
            // A withdraw link appears only on the last record, when the current user made it and
            // it was a pass. baMayWithdraw stands last so that its lookups run for that one row at
            // most.
            if (i == recs.size() - 1 && r.auditor == user && r.result == kPass && baMayWithdraw(doid, key))
                withdraw = baLinkCell(QStringLiteral("cancelAudit?%1").arg(i), "cancelAudit.gif", QStringLiteral("取消审批"));
            out += baRecordRow(i, r, withdraw);
        }
        rows = int(recs.size());
        int step = 0;
        QString type, dept, auditors;
        if (!audit.GetBillCurrAuditState(doid, key, step, type, dept, auditors, &finished, &begun))
            return 0;
        // The name is searched with commas on both sides, so user "ab" is found in ",ab,cd," but
        // not in ",abc,cd,". The test for an empty user keeps ",," from counting as a match.
        if (!finished && audit.GetNextAuditor(doid, key, type, dept, 1, auditors)
            && auditors.contains(u',' + user + u',') && !user.isEmpty()) {
            out += baEditRow(rows, step);
            ++rows;
        }
    }
    // The hidden value is one more than the number of rows: two records and the editable row give
    // rows = 3 and a value of 4.
    out += QStringLiteral("<input type=hidden name='maxRowIdx_%1' value='%2'></table></td></tr>")
               .arg(KP_FindDO(QStringLiteral("billAudit")))
               .arg(rows + 1);
    html = out;
    return 1;
}

int OnAudit(CCtrlAndWBView *view, const QString &command)
{
    // Set before the first page call, so that an unanswered call already has the text that belongs
    // to approvals.
    KP_SetPageNoAnswerText(QString::fromUtf16(kAuditNoAnswerText));
    kp::html::HtmlDocument *doc = view->GetHtmlDocument();
    int k = -1;
    // Row indexes start at 0 here; the -1 that OnCancelAudit accepts has no meaning for a
    // submission.
    if (!doc || !g_pDataAgent || !baRowArg(command, k) || k < 0) {
        KP_AfxMessageBox(kAuditFailed, 0x40);
        return 0;
    }
    // Reads one control of the submitted row; for k = 2, "AuditRecMem1" becomes "AuditRecMem1_2".
    auto val = [doc, k](const char *name) {
        return GetHtmlElemAttr(QStringLiteral("%1_%2").arg(QLatin1String(name)).arg(k), doc, QStringLiteral("value"));
    };
    const QString stepText = val("AuditRecAuditStep");
    const QDate date = baDate(val("AuditRecAuditDate"));
    // Mistakes the user can correct are reported before the transaction starts, with the focus put
    // on the control concerned.
    if (!date.isValid()) {
        KP_AfxMessageBox(QStringLiteral("审批日期格式或值不正确，请重新填写！"), 0x40);
        FocusHtmlElem(QStringLiteral("AuditRecAuditDate_%1").arg(k), doc);
        return 0;
    }
    const QString result = val("AuditRecAuditResult").trimmed();
    const QString mem1 = val("AuditRecMem1"), mem2 = val("AuditRecMem2");
    // A refusal needs a reason, and blanks alone do not count as one.
    if (result == kRefuse && mem1.trimmed().isEmpty()) {
        KP_AfxMessageBox(QStringLiteral("您选择了不通过，此时需填写审批说明！"), 0x40);
        FocusHtmlElem(QStringLiteral("AuditRecMem1_%1").arg(k), doc);
        return 0;
    }
    if (!g_pDataAgent->BeginTrans()) {
        KP_AfxMessageBox(kNoTrans, 0x40);
        return 0;
    }

    const quint32 doid = view->m_nDOID;
    const QString key = view->m_strRecordKey;
    const QString table = baTable(doid);
    const QString user = g_strCurrUserName;
    CKpCoreAuditApi audit;
    // Declared outside the lambda so that m_bInAudit can be lowered after it, whichever return the
    // lambda took.
    CKpDOHooker *hooker = nullptr;
    bool notify = false;
    QString noticeTo;

    // Runs inside the open transaction. Every return of false leads to a rollback in baEndTrans,
    // so a later failure also undoes the writes before it.
    auto submit = [&]() -> bool {
        int s = 0;
        if ((result != kPass && result != kRefuse) || !baWhole(stepText, s) || s < 1 || user.isEmpty())
            return false;
        // The page may be stale: the step must still wait, and for this user.
        int cur = 0, isAudited = 0;
        QString type, dept, auditors;
        if (!audit.GetBillCurrAuditState(doid, key, cur, type, dept, auditors, &isAudited) || isAudited || cur != s
            || !audit.GetNextAuditor(doid, key, type, dept, 1, auditors) || !auditors.contains(u',' + user + u','))
            return false;
        // The number of steps is read afresh, so a changed configuration applies from the next
        // decision on.
        const int m = baStepCount(table);
        if (m < 1)
            return false;
        // With m = 3, passing step 2 gives u = 3, passing step 3 is the last decision and gives u
        // = 4, and a refusal at step 3 gives u = 1, so approval starts over.
        const bool last = result == kPass && s >= m;
        const int u = result == kRefuse ? 1 : s + 1;
        // These stay empty after the last step, so the state row then names no approver.
        QString nType, nDept, nAuditors;
        if (!last && !baStepApprovers(doid, key, u, nType, nDept, nAuditors))
            return false;

        // The state row is inserted for the first decision and updated later. The update also asks
        // for currAuditStep = s and must change exactly one row, so a step that another submission
        // has already moved on is not decided twice.
        CKpRs st;
        if (!st.GetRs(QStringLiteral("select [currAuditStep] from [billAuditState] where [doName]='%1' and [billId]='%2' ")
                          .arg(baQ(table), baQ(key))))
            return false;
        if (st.IsEOF()) {
            // A second submission of the same first step meets the unique key.
            if (!g_pDataAgent->Execute(
                    QStringLiteral("insert into [billAuditState] ([doName],[billId],[auditStepCfged],[currAuditStep],"
                                   "[currAuditorType],[currDept],[currAuditor]) values ('%1','%2',%3,%4,'%5','%6','%7')")
                        .arg(baQ(table), baQ(key))
                        .arg(m)
                        .arg(u)
                        .arg(baQ(nType), baQ(nDept), baQ(nAuditors)),
                    1))
                return false;
        } else if (!g_pDataAgent->Execute(
                       QStringLiteral("update [billAuditState] set [auditStepCfged]=%1,[currAuditStep]=%2,"
                                      "[currAuditorType]='%3',[currDept]='%4',[currAuditor]='%5' "
                                      "where [doName]='%6' and [billId]='%7' and [currAuditStep]=%8")
                           .arg(m)
                           .arg(u)
                           .arg(baQ(nType), baQ(nDept), baQ(nAuditors), baQ(table), baQ(key))
                           .arg(s),
                       1)
                   || g_pDataAgent->GetLastChanges() != 1) {
            return false;
        }
        // The date, user, result and remarks go in by one arg call, so a "%7" typed in a remark is
        // not taken for a place marker.
        if (!g_pDataAgent->Execute(
                QStringLiteral("insert into [%1_auditRec] ([billId],[auditStep],[auditDate],[auditor],[auditResult],"
                               "[mem1],[mem2]) values ('%2',%3,'%4','%5','%6','%7','%8')")
                    .arg(table, baQ(key))
                    .arg(s)
                    .arg(date.toString(QStringLiteral("yyyy-MM-dd")), baQ(user), baQ(result), baQ(mem1), baQ(mem2)),
                1))
            return false;

        // The hooker is bound after the state and the record are written, so its triggers run with
        // both already in place.
        hooker = baHooker(doid);
        if (hooker) {
            baBind(hooker, view, doc);
            hooker->SetRowID(key);
            hooker->m_bInAudit = 1;
        }
        // A refusal sets notify but leaves noticeTo empty, so the notice goes out without a list
        // of approvers.
        if (result == kRefuse) {
            if (hooker && !hooker->TrgForAbortAudit())
                return false;
            notify = true;
        } else {
            // The begin trigger belongs to step 1 even if it is the only one: with m = 1 a pass
            // runs the begin trigger, sets the flag and then runs the finish trigger.
            if (s == 1 && hooker && !hooker->TrgForBeginAudit())
                return false;
            if (!last) {
                notify = true;
                noticeTo = nAuditors;
            } else if (!baSetAudited(doid, key, 1) || (hooker && !hooker->TrgForFinishAudit())) {
                return false;
            }
        }
        return true;
    };

    // The flag is lowered before the transaction ends, after success and failure alike, so the
    // hooker is not left in audit mode.
    const bool ok = submit();
    if (hooker)
        hooker->m_bInAudit = 0;
    if (!baEndTrans(ok, kAuditFailed, QStringLiteral("由于未能提交事务，提交审批失败！")))
        return 0;
    // Only a committed step tells its next approvers.
    if (notify)
        audit.SendAuditNoticeSM(doid, key, noticeTo);
    KP_AfxMessageBox(QStringLiteral("审批成功！"), 0x40);
    return 1;
}

int OnCancelAudit(CCtrlAndWBView *view, const QString &command)
{
    KP_SetPageNoAnswerText(QString::fromUtf16(kAuditNoAnswerText));
    kp::html::HtmlDocument *doc = view->GetHtmlDocument();
    // -1 is a real argument here, for a bill approved without records, so the starting value and
    // the limit lie one lower than in OnAudit.
    int k = -2;
    if (!doc || !g_pDataAgent || !baRowArg(command, k) || k < -1) {
        KP_AfxMessageBox(kCancelFailed, 0x40);
        return 0;
    }
    if (!g_pDataAgent->BeginTrans()) {
        KP_AfxMessageBox(kNoTrans, 0x40);
        return 0;
    }
    const quint32 doid = view->m_nDOID;
    const QString key = view->m_strRecordKey;
    const QString table = baTable(doid);
    const QString user = g_strCurrUserName;
    CKpDOHooker *hooker = nullptr;
    // Collects the detail hookers whose flag was raised, because a failing trigger leaves the loop
    // before it is lowered.
    QList<CKpDOHooker *> details;

    auto withdraw = [&]() -> bool {
        if (user.isEmpty())
            return false;
        // The records are read again inside the transaction; those on the page serve only for
        // comparison.
        QList<BaRec> recs;
        if (!baRecords(table, key, recs))
            return false;
        // Both stay 0 when there are no records, so s >= m holds below and the cancel triggers
        // run, as they must for a bill that was fully approved.
        int s = 0, m = 0;
        if (k != -1) {
            int recId = 0, pageStep = 0;
            const QString n = QString::number(k);
            if (!baWhole(GetHtmlElemAttr(QStringLiteral("auditRecId_") + n, doc, QStringLiteral("value")), recId)
                || !baWhole(GetHtmlElemAttr(QStringLiteral("AuditRecAuditStep_") + n, doc, QStringLiteral("value")), pageStep))
                return false;
            // Only the last decision, an approval by this user, can be taken back.
            if (recs.isEmpty())
                return false;
            const BaRec &last = recs.last();
            int lastId = 0;
            // The record id and step on the page must match the last stored record. If someone
            // decided a further step after the page was built, the ids differ and nothing is
            // withdrawn.
            if (!baWhole(last.id, lastId) || lastId != recId || !baWhole(last.step, s) || s != pageStep
                || last.auditor != user || last.result != kPass || !baMayWithdraw(doid, key))
                return false;
            m = baStepCount(table);
            QString type, dept, auditors;
            // The approvers of step s are worked out anew, since that step will be waiting for
            // them again.
            if (m < 1 || !baStepApprovers(doid, key, s, type, dept, auditors))
                return false;
            // Passing step 2 left currAuditStep at 3, so withdrawing it looks for s + 1 = 3 and
            // sets 2. If no such row is changed, the state has moved and the command fails.
            if (!g_pDataAgent->Execute(QStringLiteral("update [billAuditState] set [currAuditStep]=%1,[currAuditorType]='%2',"
                                                      "[currDept]='%3',[currAuditor]='%4' where [doName]='%5' and "
                                                      "[billId]='%6' and [currAuditStep]=%7")
                                           .arg(s)
                                           .arg(baQ(type), baQ(dept), baQ(auditors), baQ(table), baQ(key))
                                           .arg(s + 1),
                                       1)
                || g_pDataAgent->GetLastChanges() != 1)
                return false;
            // Exactly one record must go; zero changes mean that it is already gone.
            if (!g_pDataAgent->Execute(QStringLiteral("delete from [%1_auditRec] where [auditRecId]=%2").arg(table).arg(recId), 1)
                || g_pDataAgent->GetLastChanges() != 1)
                return false;
        } else {
            // This branch holds only while there are no records. The bill must be flagged as
            // approved and entered by the current user, and billAuditState is left alone.
            CKpRs bill;
            if (!recs.isEmpty()
                || !bill.GetRs(QStringLiteral("select [isAudited],[operator] from [%1] where %2")
                                   .arg(table, CKpCoreAuditApi::KeyCdtn(doid, key)))
                || bill.IsEOF())
                return false;
            QString isAudited, op;
            bill.GetFldVal(short(0), isAudited);
            bill.GetFldVal(short(1), op);
            if (isAudited.trimmed() != QLatin1String("1") || op != user || !baMayWithdraw(doid, key))
                return false;
        }

        hooker = baHooker(doid);
        if (hooker) {
            baBind(hooker, view, doc);
            hooker->SetRowID(key);
            hooker->m_bInAudit = 1;
            // The cancel triggers run only if the bill was finished: with m = 3, withdrawing step
            // 3 runs them and withdrawing step 2 does not.
            if (s >= m) {
                const _VIEW_ATTR_ *va = KP_GetViewAttr(doid);
                // The detail list has at most five entries and ends at the first 0.
                for (int i = 0; va && i < 5 && va->detailDO[i]; ++i) {
                    CKpDOHooker *dh = baHooker(va->detailDO[i]);
                    if (!dh)
                        continue;
                    baBind(dh, view, doc);
                    // A detail hooker gets the bill's key as the id of the main row, not as its
                    // own row id.
                    dh->SetMainDORowID(key);
                    dh->m_bInAudit = 1;
                    details << dh;
                    if (!dh->TrgCancelFinishAudit())
                        return false;
                    dh->m_bInAudit = 0;
                }
                // The bill's own trigger comes after those of its details, and a failure in either
                // undoes the whole withdrawal.
                if (!hooker->TrgCancelFinishAudit())
                    return false;
            }
            hooker->m_bInAudit = 0;
        }
        // The flag is cleared last, so the triggers still run with the bill marked as approved.
        // For a middle step it is simply written as 0 again.
        return baSetAudited(doid, key, 0);
    };

    const bool ok = withdraw();
    // Needed after an early return from the lambda; on the normal path the flags are already down.
    for (CKpDOHooker *dh : details)
        dh->m_bInAudit = 0;
    if (hooker)
        hooker->m_bInAudit = 0;
    if (!baEndTrans(ok, kCancelFailed, QStringLiteral("由于未能提交事务，提交取消审批失败！")))
        return 0;
    KP_AfxMessageBox(QStringLiteral("取消审批成功！"), 0x40);
    return 1;
}

// The handlers ignore the document they are given, because both commands fetch it from the view
// themselves, and they pass the result of the command on as the gate's answer.
void KP_AppendAuditPageCommands(KpPageCommandList &list)
{
    list.append({QStringLiteral("audit"), KpPageCommand::Gate,
                 [](CCtrlAndWBView *v, kp::html::HtmlDocument *, const QString &c) { return OnAudit(v, c); }});
    list.append({QStringLiteral("cancelAudit"), KpPageCommand::Gate,
                 [](CCtrlAndWBView *v, kp::html::HtmlDocument *, const QString &c) { return OnCancelAudit(v, c); }});
}
