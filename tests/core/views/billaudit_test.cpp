// Approval of the consultation bill on its modify page: the record table per state, the steps as a
// table of events, the refusals (stale pages, concurrent submissions, forged results and rows) and the
// notices, on both engines.
#include "tests/core/views/ViewFixture.h"

#include "core/shell/KpCoreApp.h"
#include "core/base/KpDOHooker.h"
#include "core/devices/SmsSender.h"
#include "core/forms/HtmlUtil.h"
#include "core/views/BillAudit.h"
#include "platform/html/DomDocument.h"

#include <QDate>
#include <functional>

namespace billaudit_test {

using kp::html::DomDocument;
using kp::test::MessageBoxScript;
using namespace kpvt;

// Records its approval calls with the keys and the in-approval flag it saw.
class RecHooker : public CKpDOHooker
{
public:
    // The log is held by reference and shared by the three hookers of the fixture, so one list
    // keeps the order of calls across them; the name given here becomes the prefix of each entry.
    RecHooker(const char *name, QStringList &log) : who(QString::fromUtf8(name)), calls(log) {}
    int TrgForBeginAudit() override { return note("Begin"); }
    int TrgForFinishAudit() override { return note("Finish"); }
    int TrgForAbortAudit() override { return note("Abort"); }
    int TrgCancelFinishAudit() override { return note("CancelFinish"); }
    // Answers three commands and returns 0 for the rest. These queries are not written to the log,
    // so a test can expect an empty log even though the program has asked for the next approver.
    int CommonProc(const QString &cmd, QStringList &in, QStringList &out) override
    {
        if (cmd == KpHookCmd::getNextAuditor) {
            // The callback is moved out and the member cleared before it runs, so it fires once
            // per assignment, and a test can tell from the empty member that it did fire.
            if (during) {
                auto f = std::move(during);
                during = nullptr;
                f();
            }
            out = {nextAuditor};
            return 1;
        }
        if (cmd == KpHookCmd::getMobileOfUser) {
            out = {QStringLiteral("139-") + in.value(0)};
            return 1;
        }
        return cmd == KpHookCmd::cannotCancelAudit ? forbidCancel : 0;
    }
    // The call is logged before the answer is chosen, so a refused call still appears in the list.
    // An entry such as "bill.Begin(K1||1)" reads: own row key K1, no main row key, in-approval
    // flag 1. For a detail object the keys change places, as in "det.CancelFinish(|K1|1)".
    int note(const char *what)
    {
        calls << QStringLiteral("%1.%2(%3|%4|%5)").arg(who, QString::fromUtf8(what), m_strRowID, m_strMainDORowID)
                     .arg(m_bInAudit);
        return refuse == QLatin1String(what) ? 0 : 1;
    }
    QString who;
    QStringList &calls;
    // Compared with the bare call name, for example "Begin" without the "bill." prefix. Empty
    // matches no call, so every approval call is accepted.
    QString refuse;
    // Handed back as the answer to cannotCancelAudit; 1 makes the page leave out the withdraw
    // link.
    int forbidCancel = 0;
    // Comma-separated approvers, used when the step's auditorType leaves the choice to the hooker
    // instead of a configured list of people.
    QString nextAuditor;
    // Runs inside the getNextAuditor query, that is, in the middle of a submission. It lets a test
    // commit another workstation's step at that point.
    std::function<void()> during;
};

class PageOfView : public CCtrlAndWBView
{
public:
    // The method is const, which makes the member const here too, while the code under test has to
    // write into the page; hence the cast.
    kp::html::HtmlDocument *GetHtmlDocument() const override { return const_cast<DomDocument *>(&dom); }
    DomDocument dom;
};

struct Rec
{
    QString step, auditor, result;
};

// One bill, K1, with three approval steps and a recording hooker on the system, bill and detail
// objects. The helpers act as a named user on a freshly loaded page, then read the outcome back
// from the database, the call log and the message queue.
class BillAudit : public ViewDbTest
{
protected:
    void SetUp() override
    {
        ViewDbTest::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be checked here before the agent is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        DbError err;
        // An earlier test may have left the table behind, and the create statement below would
        // then fail.
        ASSERT_TRUE(agent->GetConn()->execute(QStringLiteral("DROP TABLE IF EXISTS custconsul_auditrec"), &err, {}, true))
            << qPrintable(err.message);
        // The bill's operator is not an approver of any step. That keeps the two kinds of
        // withdrawal apart: by the approver of the last record, and by the operator when there are
        // no records.
        run(QStringLiteral(
            "create table custConsul_auditRec (auditRecId COUNTER NOT NULL PRIMARY KEY, billId TEXT(60), auditStep LONG, "
            "auditDate DATETIME, auditor TEXT(60), auditResult TEXT(20), mem1 TEXT(200), mem2 TEXT(200));"
            "delete from billAuditState; delete from _tq_sysModCfg;"
            "insert into _tq_sysModCfg (doName, autoSMSToNextAuditor) values ('custConsul', 1);"
            "insert into custConsul (custConsulId, consulDate, custName, isAudited, operator) values ('K1', '2026-12-01', 'a', 0, '录入员')"));
        steps(3);
        // Taken before the globals are overwritten below; TearDown puts these values back.
        saved = {g_bAuditFunc, g_nSysInfoDOID, g_strCurrUserName};
        g_bAuditFunc = 1;
        g_nSysInfoDOID = DO_SYSINFO;
        // The catalogue keeps plain pointers to members of this fixture, so TearDown has to clear
        // them before the fixture is destroyed.
        KP_GetViewAttr(DO_SYSINFO)->hooker = &sys;
        KP_GetViewAttr(DO_CONSUL)->hooker = &bill;
        KP_GetViewAttr(DO_CONSUL_DET)->hooker = &det;
        g_strCurrUserName = QStringLiteral("张三");
        view.m_nDOID = DO_CONSUL;
        view.m_strRecordKey = QStringLiteral("K1");
        KP_InstallSmsServices(); // the approval notices go to the short-message queue
        // Empties the queue, so that messages left by an earlier test are not counted in this one.
        QStringList drop;
        DrainSmsQueue(drop);
    }
    void TearDown() override
    {
        // Without an agent nothing was installed and the saved values are only their defaults, so
        // there is nothing to put back.
        if (agent) {
            for (quint32 d : {DO_SYSINFO, DO_CONSUL, DO_CONSUL_DET})
                KP_GetViewAttr(d)->hooker = nullptr;
            g_bAuditFunc = saved.audit;
            g_nSysInfoDOID = saved.sys;
            g_strCurrUserName = saved.user;
        }
        ViewDbTest::TearDown();
    }

    // n steps: step 1 张三 or 李四, step 2 王五, step 3 赵六.
    void steps(int n)
    {
        // Clearing first lets a test call this again with another number, as the one-step test
        // does after SetUp has made three. The list below holds three entries, so n may be 0 to 3.
        run(QStringLiteral("delete from _tq_auditCfg"));
        const char *who[] = {"张三,李四", "王五", "赵六"};
        for (int i = 0; i < n; ++i)
            ASSERT_TRUE(agent->Execute(QStringLiteral("insert into _tq_auditCfg (doName, auditStep, auditorType, auditor) "
                                                      "values ('custConsul', %1, '指定人员之一', '%2')")
                                           .arg(i + 1)
                                           .arg(QString::fromUtf8(who[i]))));
    }

    // Builds the bill's table as the modify page shows it and loads the page.
    QString page(int *finished = nullptr, int *begun = nullptr)
    {
        CKpRs rs;
        EXPECT_TRUE(rs.GetRs(QStringLiteral("select * from custConsul where custConsulId='K1'")));
        QString html;
        // -1 is neither of the expected results, so a 0 seen by a test was really written by the
        // call, also when the table comes back empty.
        int f = -1, b = -1;
        EXPECT_EQ(GetAuditRecTableHtml(&view, rs, html, f, b), 1);
        if (finished)
            *finished = f;
        if (begun)
            *begun = b;
        // The fragment holds table rows only, so it needs a table and the form around it before
        // the controls can be looked up. Loading replaces the whole document, which also discards
        // values a test has forged with set().
        view.dom.writePage(QStringLiteral("<html><body><form name=frmMain><input type=hidden name=currMode value='modify'>"
                                          "<input name=custConsulId value='K1'><table>")
                           + html + QStringLiteral("</table></form></body></html>"));
        return html;
    }
    QString val(const QString &name) { return GetHtmlElemAttr(name, &view.dom, QStringLiteral("value")); }
    bool has(const QString &name) { return HtmlElemExists(name, &view.dom); }
    void set(const QString &name, const QString &v) { SetHtmlElemAttr(name, &view.dom, QStringLiteral("value"), v); }

    // The user opens the page and submits its editable row.
    int submitAs(const char *user, const char *result = "通过", const char *note = "")
    {
        g_strCurrUserName = QString::fromUtf8(user);
        page();
        // The counter is two more than the index of the last row. With one editable row it is 2,
        // giving row 0; with one record and an editable row it is 3, giving row 1. With the header
        // alone it is 1, giving -1, for which no control exists, and the -1 returned below differs
        // from both results of OnAudit.
        const QString e = QString::number(val(QStringLiteral("maxRowIdx_424")).toInt() - 2);
        if (!has(QStringLiteral("AuditRecAuditResult_") + e))
            return -1;
        set(QStringLiteral("AuditRecAuditResult_") + e, QString::fromUtf8(result));
        set(QStringLiteral("AuditRecMem1_") + e, QString::fromUtf8(note));
        MessageBoxScript boxes;
        // Every message box is answered with OK, so none waits for a user; the last text is copied
        // out because the script ends with this function.
        boxes.answerRest(1);
        const int r = OnAudit(&view, QStringLiteral("audit?") + e);
        lastBox = boxes.last().text;
        return r;
    }
    // The row comes from the caller and need not be one the page offers, so a forged request can
    // be sent too. "-1" is the special row of a bill approved without records.
    int cancelAs(const char *user, const QString &row)
    {
        g_strCurrUserName = QString::fromUtf8(user);
        page();
        MessageBoxScript boxes;
        boxes.answerRest(1);
        const int r = OnCancelAudit(&view, QStringLiteral("cancelAudit?") + row);
        lastBox = boxes.last().text;
        return r;
    }

    // currAuditStep and currAuditor, "-" without a state row.
    QString state()
    {
        CKpRs rs;
        EXPECT_TRUE(rs.GetRs(QStringLiteral("select currAuditStep, currAuditor from billAuditState where doName='custConsul' and billId='K1'")));
        if (rs.IsEOF())
            return QStringLiteral("-");
        QString s, a;
        rs.GetFldVal(short(0), s);
        rs.GetFldVal(short(1), a);
        return s + u'/' + a;
    }
    // The flag as text, "0" or "1", so that it compares directly with the event table.
    QString audited()
    {
        CKpRs rs;
        EXPECT_TRUE(rs.GetRs(QStringLiteral("select isAudited from custConsul where custConsulId='K1'")));
        QString v;
        rs.GetFldVal(short(0), v);
        return v;
    }
    // Entries read "step:approver:result". The counter column gives the order of insertion, which
    // matters because the same step can occur again after a rejection.
    QStringList records()
    {
        CKpRs rs;
        EXPECT_TRUE(rs.GetRs(QStringLiteral("select auditStep, auditor, auditResult from custConsul_auditRec order by auditRecId")));
        QStringList out;
        for (; !rs.IsEOF(); rs.MoveNext()) {
            QString s, a, r;
            rs.GetFldVal(short(0), s);
            rs.GetFldVal(short(1), a);
            rs.GetFldVal(short(2), r);
            out << s + u':' + a + u':' + r;
        }
        return out;
    }
    QStringList notices()
    {
        // Draining empties the queue, so each call reports only the messages since the last one. A
        // message takes three entries with the receiver's name second: from six entries, those at
        // 1 and 4 are taken.
        QStringList q;
        DrainSmsQueue(q);
        QStringList who;
        for (int i = 1; i < q.size(); i += 3)
            who << q.at(i);
        return who;
    }

    struct Saved {
        int audit = 0;
        quint32 sys = 0;
        QString user;
    } saved;
    QStringList calls;
    RecHooker sys{"sys", calls}, bill{"bill", calls}, det{"det", calls};
    // One view serves the whole test and keeps its last page until page() is called again, which
    // is how the stale-page checks get their page.
    PageOfView view;
    // Set by submitAs and cancelAs. It keeps its earlier text when submitAs finds no editable row
    // and returns -1.
    QString lastBox;
};

// Shows the same bill with no steps configured, with step 1 open, with step 1 done and as approved
// without records, changing the user in between. The begun output turns 1 with the first approval,
// finished only when the bill itself is marked approved.
TEST_P(BillAudit, TableFollowsTheBillsState)
{
    // Not under approval: nothing, both outputs 0.
    run(QStringLiteral("delete from _tq_auditCfg"));
    int finished = -1, begun = -1;
    EXPECT_TRUE(page(&finished, &begun).isEmpty());
    EXPECT_EQ(finished, 0);
    EXPECT_EQ(begun, 0);
    steps(3);

    // An approver of step 1 sees one editable row.
    const QString html = page(&finished, &begun);
    EXPECT_EQ(finished, 0);
    EXPECT_EQ(begun, 0);
    EXPECT_TRUE(html.contains(QStringLiteral(">审批记录</td>")));
    EXPECT_TRUE(html.contains(QStringLiteral("id='custConsul_auditRecTbl'")));
    EXPECT_TRUE(has(QStringLiteral("tdfn_AR_revAudit")));
    EXPECT_EQ(val(QStringLiteral("maxRowIdx_424")), QStringLiteral("2"));
    EXPECT_EQ(val(QStringLiteral("AuditRecAuditStep_0")), QStringLiteral("1"));
    EXPECT_EQ(val(QStringLiteral("AuditRecAuditDate_0")), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    EXPECT_EQ(val(QStringLiteral("AuditRecAuditAuditor_0")), QStringLiteral("张三"));
    EXPECT_EQ(val(QStringLiteral("AuditRecAuditResult_0")), QStringLiteral("通过"));
    // Only a saved record carries an ID control; its absence marks the row as the one still to be
    // submitted.
    EXPECT_FALSE(has(QStringLiteral("auditRecId_0")));
    // The number after the question mark is the row index, the same text OnAudit receives in
    // submitAs.
    EXPECT_TRUE(html.contains(QStringLiteral("href='about:blankaudit?0'")));
    EXPECT_TRUE(html.contains(QStringLiteral("pickdate?AuditRecAuditDate_0;onlyOne")));

    // Someone else: the header only.
    g_strCurrUserName = QStringLiteral("王五");
    page();
    EXPECT_EQ(val(QStringLiteral("maxRowIdx_424")), QStringLiteral("1"));
    EXPECT_FALSE(has(QStringLiteral("AuditRecAuditStep_0")));

    // After step 1 the next approver sees the record and the row of step 2; the withdraw link is
    // only on the last record of its approver, and not while the system's rules forbid it.
    ASSERT_EQ(submitAs("张三"), 1);
    g_strCurrUserName = QStringLiteral("王五");
    EXPECT_FALSE(page(&finished, &begun).contains(QStringLiteral("cancelAudit?")));
    EXPECT_EQ(begun, 1);
    // Two rows now: row 0 is the saved record of step 1 and row 1 the open step 2, so the index in
    // a control name is one less than the step here.
    EXPECT_EQ(val(QStringLiteral("maxRowIdx_424")), QStringLiteral("3"));
    EXPECT_EQ(val(QStringLiteral("AuditRecAuditStep_1")), QStringLiteral("2"));
    EXPECT_EQ(val(QStringLiteral("AuditRecAuditAuditor_0")), QStringLiteral("张三"));
    EXPECT_FALSE(val(QStringLiteral("auditRecId_0")).isEmpty());
    g_strCurrUserName = QStringLiteral("张三");
    EXPECT_TRUE(page().contains(QStringLiteral("href='about:blankcancelAudit?0'")));
    sys.forbidCancel = 1;
    EXPECT_FALSE(page().contains(QStringLiteral("cancelAudit?")));

    // Approved without records: only its operator may withdraw, by the special row.
    run(QStringLiteral("delete from custConsul_auditRec; delete from billAuditState; update custConsul set isAudited=1"));
    sys.forbidCancel = 0;
    EXPECT_FALSE(page(&finished, &begun).contains(QStringLiteral("cancelAudit?")));
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(begun, 1);
    // There is no record to show, so the row is made up from the bill: ID 0 and the operator in
    // the approver's place.
    EXPECT_EQ(val(QStringLiteral("auditRecId_0")), QStringLiteral("0"));
    EXPECT_EQ(val(QStringLiteral("AuditRecAuditAuditor_0")), QStringLiteral("录入员"));
    EXPECT_EQ(val(QStringLiteral("maxRowIdx_424")), QStringLiteral("2"));
    g_strCurrUserName = QStringLiteral("录入员");
    // The link carries -1 instead of the row's index 0, which tells the withdrawal that there is
    // no record behind the row.
    EXPECT_TRUE(page().contains(QStringLiteral("href='about:blankcancelAudit?-1'")));
}

// With the bill approved and no records, the operator's name goes from the database into the value
// attribute of the approver control. Written raw, its quote would end the attribute early; after
// parsing, the control has to give back exactly the stored text.
TEST_P(BillAudit, DatabaseValuesAreEscapedOnThePage)
{
    run(QStringLiteral("update custConsul set isAudited=1, operator='<b>x</b>\"'"));
    page();
    EXPECT_EQ(val(QStringLiteral("AuditRecAuditAuditor_0")), QStringLiteral("<b>x</b>\""));
    EXPECT_FALSE(has(QStringLiteral("b")));
}

// Each event: who acts, what, and the state, isAudited, records, hooker calls and notices after it.
struct Event
{
    const char *user;
    const char *what;   // "通过", "不通过" (with a note) or "cancel"
    // The expected return value. For a withdrawal it also says whether the page must offer the
    // link.
    int ok;
    const char *state;
    const char *isAudited;
    // The number of records after the event. For a refused withdrawal it is unchanged, so one less
    // is the row of the last record.
    int records;
    const char *calls;  // joined with " "
    const char *notices;
};

// The events run in order on one bill, each starting from the state the one before left, so a row
// cannot be moved or removed alone. A rejection sends the bill back to step 1 but keeps all
// records, so the next approval calls Begin again; a withdrawal deletes one record. After the last
// of three steps the state reads "4/": one past the end, with no approver.
TEST_P(BillAudit, StepsMoveTheBillThroughItsStates)
{
    const Event events[] = {
        {"张三", "通过", 1, "2/王五", "0", 1, "bill.Begin(K1||1)", "王五"},
        {"王五", "通过", 1, "3/赵六", "0", 2, "", "赵六"},
        {"赵六", "不通过", 1, "1/张三,李四", "0", 3, "bill.Abort(K1||1)", "张三 李四"},
        {"李四", "通过", 1, "2/王五", "0", 4, "bill.Begin(K1||1)", "王五"},
        {"王五", "cancel", 0, "2/王五", "0", 4, "", ""},           // not the last record's approver
        {"李四", "cancel", 1, "1/张三,李四", "0", 3, "", ""},      // an intermediate step
        {"张三", "通过", 1, "2/王五", "0", 4, "bill.Begin(K1||1)", "王五"},
        {"王五", "通过", 1, "3/赵六", "0", 5, "", "赵六"},
        {"赵六", "通过", 1, "4/", "1", 6, "bill.Finish(K1||1)", ""},
        {"赵六", "cancel", 1, "3/赵六", "0", 5, "det.CancelFinish(|K1|1) bill.CancelFinish(K1||1)", ""},
    };
    int n = 0;
    for (const Event &e : events) {
        SCOPED_TRACE(n++);
        // Together with notices(), which drains the queue, this limits the expected calls and
        // messages to the current event.
        calls.clear();
        int r;
        if (QByteArray(e.what) == "cancel") {
            // The link when the page offers one, else the last row forged.
            g_strCurrUserName = QString::fromUtf8(e.user);
            const QString html = page();
            const int at = html.indexOf(QStringLiteral("cancelAudit?"));
            EXPECT_EQ(at >= 0, e.ok == 1);
            // "cancelAudit?" is 12 characters long, and the row number runs from there to the
            // closing quote of the link. Without a link the last record is used: four records give
            // row 3.
            r = cancelAs(e.user, at >= 0 ? html.mid(at + 12).section(u'\'', 0, 0) : QString::number(e.records - 1));
            EXPECT_EQ(lastBox, e.ok ? QStringLiteral("取消审批成功！") : QStringLiteral("提交取消审批失败！"));
        } else {
            // A rejection without a note is refused before anything is written, so this one has to
            // carry a note.
            r = submitAs(e.user, e.what, QByteArray(e.what) == "不通过" ? "金额不符" : "");
            EXPECT_EQ(lastBox, QStringLiteral("审批成功！"));
        }
        EXPECT_EQ(r, e.ok);
        EXPECT_EQ(state(), QString::fromUtf8(e.state));
        EXPECT_EQ(audited(), QString::fromUtf8(e.isAudited));
        EXPECT_EQ(records().size(), e.records);
        EXPECT_EQ(calls.join(u' '), QString::fromUtf8(e.calls));
        EXPECT_EQ(notices().join(u' '), QString::fromUtf8(e.notices));
    }
    // The rejection of the first round is still the third record, although the bill has since gone
    // through a second round.
    EXPECT_EQ(records().value(2), QStringLiteral("3:赵六:不通过"));
}

// With a single step the first approval is also the last, so one submission calls both Begin and
// Finish, in that order. No approver follows, hence no notice, and the state is "2/".
TEST_P(BillAudit, OneStepAndTheSpecialWithdrawal)
{
    steps(1);
    ASSERT_EQ(submitAs("李四"), 1);
    EXPECT_EQ(calls, QStringList({QStringLiteral("bill.Begin(K1||1)"), QStringLiteral("bill.Finish(K1||1)")}));
    EXPECT_EQ(state(), QStringLiteral("2/"));
    EXPECT_EQ(audited(), QStringLiteral("1"));
    EXPECT_TRUE(notices().isEmpty());

    // Marked approved without records: the operator withdraws; the state row stays.
    run(QStringLiteral("delete from custConsul_auditRec"));
    calls.clear();
    // This user approved the bill, but with the records gone only the operator may withdraw.
    EXPECT_EQ(cancelAs("李四", QStringLiteral("-1")), 0);
    EXPECT_EQ(lastBox, QStringLiteral("提交取消审批失败！"));
    EXPECT_EQ(cancelAs("录入员", QStringLiteral("-1")), 1);
    EXPECT_EQ(lastBox, QStringLiteral("取消审批成功！"));
    EXPECT_EQ(calls.join(u' '), QStringLiteral("det.CancelFinish(|K1|1) bill.CancelFinish(K1||1)"));
    EXPECT_EQ(audited(), QStringLiteral("0"));
    EXPECT_EQ(state(), QStringLiteral("2/"));
    EXPECT_EQ(cancelAs("录入员", QStringLiteral("-1")), 0);   // no longer approved
}

// Each wrong value is submitted from a fresh page and must give exactly one message, no record, no
// state row and no hooker call. The later parts refuse by hooker, by a stale page and by forged
// rows.
TEST_P(BillAudit, RefusedSubmissionsWriteNothing)
{
    page();
    struct Case
    {
        // The focus is the control the user is sent to, null where none is checked. For a
        // rejection without a note that is the note, not the result that was changed.
        const char *name, *value, *message, *focus;
    } cases[] = {
        {"AuditRecAuditDate_0", "2026-13-01", "审批日期格式或值不正确，请重新填写！", "AuditRecAuditDate_0"},
        {"AuditRecAuditDate_0", "2026-12-40", "审批日期格式或值不正确，请重新填写！", "AuditRecAuditDate_0"},
        {"AuditRecAuditResult_0", "不通过", "您选择了不通过，此时需填写审批说明！", "AuditRecMem1_0"},
        {"AuditRecAuditResult_0", "同意", "提交审批失败！", nullptr},
        {"AuditRecAuditStep_0", "2", "提交审批失败！", nullptr},
        {"AuditRecAuditStep_0", "1 or 1=1", "提交审批失败！", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        // Reloading undoes the change of the case before, so that each submission has just one
        // wrong value.
        page();
        set(QString::fromUtf8(c.name), QString::fromUtf8(c.value));
        MessageBoxScript boxes;
        boxes.answerRest(1);
        EXPECT_EQ(OnAudit(&view, QStringLiteral("audit?0")), 0);
        EXPECT_EQ(boxes.texts(), QStringList{QString::fromUtf8(c.message)});
        if (c.focus)
            EXPECT_EQ(view.dom.focusedElement(), view.dom.element(QString::fromUtf8(c.focus)));
        // A transaction left open by a refusal would take in the work of the next case.
        EXPECT_EQ(agent->GetTransDepth(), 0);
        EXPECT_EQ(state(), QStringLiteral("-"));
        EXPECT_TRUE(records().isEmpty());
    }
    EXPECT_TRUE(calls.isEmpty());

    // A hooker refusing rolls everything back, the notice included.
    bill.refuse = QStringLiteral("Begin");
    // Begin is called after the submission has started its work, so this checks the rollback and
    // not the input checks above.
    EXPECT_EQ(submitAs("张三"), 0);
    EXPECT_EQ(lastBox, QStringLiteral("提交审批失败！"));
    EXPECT_EQ(state(), QStringLiteral("-"));
    EXPECT_TRUE(records().isEmpty());
    EXPECT_TRUE(notices().isEmpty());
    // The in-approval flag is 1 during the calls, as the log shows, and has to be reset on the
    // failing path too.
    EXPECT_EQ(bill.m_bInAudit, 0);
    bill.refuse.clear();

    // Two approvers of step 1 on pages loaded before either submitted.
    g_strCurrUserName = QStringLiteral("张三");
    page();
    // submitAs loads its own page and does not reload it afterwards, so the view still holds the
    // page from before this submission. That is the stale page submitted next.
    ASSERT_EQ(submitAs("李四"), 1);
    g_strCurrUserName = QStringLiteral("张三");
    {
        MessageBoxScript boxes;
        boxes.answerRest(1);
        EXPECT_EQ(OnAudit(&view, QStringLiteral("audit?0")), 0);   // the page still says step 1 for 张三
    }
    EXPECT_EQ(records().size(), 1);
    EXPECT_EQ(state(), QStringLiteral("2/王五"));
    notices();

    // A withdrawal of a record that is not the last, and one by a forged row.
    ASSERT_EQ(submitAs("王五"), 1);
    // Row 0 is this user's own record and row 1 the later one of step 2. Copying ID and step from
    // row 0 to row 1 makes the last row claim to be theirs.
    g_strCurrUserName = QStringLiteral("李四");
    page();
    set(QStringLiteral("auditRecId_1"), val(QStringLiteral("auditRecId_0")));
    set(QStringLiteral("AuditRecAuditStep_1"), QStringLiteral("1"));
    {
        MessageBoxScript boxes;
        boxes.answerRest(1);
        // Row 1 now names a record that is not the last, and row 0 is genuine but has a later
        // record after it; both are refused, each with its own message.
        EXPECT_EQ(OnCancelAudit(&view, QStringLiteral("cancelAudit?1")), 0);
        EXPECT_EQ(OnCancelAudit(&view, QStringLiteral("cancelAudit?0")), 0);
        EXPECT_EQ(boxes.texts(), QStringList(2, QStringLiteral("提交取消审批失败！")));
    }
    EXPECT_EQ(records().size(), 2);
    EXPECT_EQ(state(), QStringLiteral("3/赵六"));
}

// Two workstations submit the same step: the one whose page went stale fails, also when the other
// commits after this submission read the bill's state (the state change is conditional), and the
// state row of a bill exists once.
TEST_P(BillAudit, SameStepFromTwoWorkstationsCommitsOnce)
{
    // This auditor type takes the approvers from the hooker's answer instead of the configured
    // list, which also gives the point inside the submission where the callback can run.
    run(QStringLiteral("update _tq_auditCfg set auditorType='项目经理'"));
    sys.nextAuditor = QStringLiteral("张三,王五");
    // Writes through a second connection with its own transaction what a successful submission
    // leaves: the state one step on and the record. The first step inserts the state row because
    // none exists yet; the later one updates it.
    auto otherStep = [this](int step) {
        CDataAgent other;
        ASSERT_TRUE(other.Connect());
        ASSERT_TRUE(other.BeginTrans());
        ASSERT_TRUE(other.Execute(
            step == 1 ? QStringLiteral("insert into billAuditState (doName, billId, auditStepCfged, currAuditStep, currAuditorType, currAuditor) "
                                       "values ('custConsul', 'K1', 3, 2, '项目经理', '张三,王五')")
                      : QStringLiteral("update billAuditState set currAuditStep=3 where doName='custConsul' and billId='K1'")));
        ASSERT_TRUE(other.Execute(QStringLiteral("insert into custConsul_auditRec (billId, auditStep, auditor, auditResult) "
                                                 "values ('K1', %1, '王五', '通过')").arg(step)));
        ASSERT_TRUE(other.CommitTrans());
        other.CloseConn();
    };
    MessageBoxScript boxes;
    boxes.answerRest(1);
    g_strCurrUserName = QStringLiteral("张三");
    page();
    // Committed after the page was loaded and before it is submitted, so the page still shows step
    // 1.
    otherStep(1);
    EXPECT_EQ(OnAudit(&view, QStringLiteral("audit?0")), 0);
    EXPECT_EQ(boxes.last().text, QStringLiteral("提交审批失败！"));
    EXPECT_EQ(records().size(), 1);
    // The list includes the current user, so the reloaded page offers the row of step 2 that the
    // next part submits.
    EXPECT_EQ(state(), QStringLiteral("2/张三,王五"));

    if (pg()) {
        // Under read committed the other's step can land between the state read and the write.
        page();
        // Set only after the page has loaded, so the query that fires it comes from the submission
        // itself.
        sys.during = [&] { otherStep(2); };
        EXPECT_EQ(OnAudit(&view, QStringLiteral("audit?1")), 0);
        // An empty member shows that the other step really was committed in between; otherwise the
        // refusal would prove nothing about the race.
        EXPECT_FALSE(sys.during);
        EXPECT_EQ(boxes.last().text, QStringLiteral("提交审批失败！"));
        // One record from each of the other workstation's steps, and none from this one.
        EXPECT_EQ(records().size(), 2);
        EXPECT_EQ(state(), QStringLiteral("3/张三,王五"));
    }
    // K1 has its state row already, so the database itself must refuse a second one.
    EXPECT_FALSE(agent->Execute(QStringLiteral("insert into billAuditState (doName, billId, currAuditStep) values ('custConsul', 'K1', 1)")));
    EXPECT_TRUE(notices().isEmpty());
    EXPECT_TRUE(calls.isEmpty());
}

KPVT_ENGINES(BillAudit);

} // namespace billaudit_test
