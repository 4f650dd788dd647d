// The approval table of the consultation bill (45) in the real browser engine: an approver fills the
// editable row, the link's command runs through the view's command list, and the rebuilt modify page
// shows the new record with its withdraw link; withdrawing brings the editable row back.
#include "app/Catalogue.h"
#include "core/base/KpCatalog.h"
#include "core/shell/KpCoreApp.h"
#include "core/base/KpCoreServices.h"
#include "core/base/KpDOHooker.h"
#include "core/data/DataAgent.h"
#include "core/data/Diagnose.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpRs.h"
#include "core/base/DataDefine.h"
#include "core/forms/FormRows.h"
#include "core/forms/PageText.h"
#include "core/views/BillAudit.h"
#include "platform/html/WebDocument.h"
#include "tests/common/MessageBoxScript.h"
#include "tests/common/PageTest.h"
#include "tests/common/PageTestDb.h"
#include "tests/common/TestDb.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace billaudit_pagetest {

using kp::test::PageEnv;

// SetUp loads all three: the bill, the system information object that carries the hooker, and the
// approval records, whose number also appears in the input name maxRowIdx_424.
enum : quint32 { DO_CONSUL = 45, DO_SYSINFO = 417, DO_BILLAUDIT = 424 };

// The system's rules: withdrawing is allowed.
class SysHooker : public CKpDOHooker
{
public:
    // Each command gets 0, whatever its name, and both lists stay as they came.
    int CommonProc(const QString &, QStringList &, QStringList &) override { return 0; }
};

// Lets the approval code work on the real browser page. The document is borrowed, not owned, and
// stays null until SetUp sets it.
class BrowserView : public CCtrlAndWBView
{
public:
    kp::html::HtmlDocument *GetHtmlDocument() const override { return doc; }
    kp::html::HtmlDocument *doc = nullptr;
};

// Each test goes through the same cycle: showModifyPage() builds the page from the database, a
// click on a link yields a command, and the command runs against the view and the page. The page
// does not follow the database by itself, so showModifyPage() has to be called again after a
// successful command.
class AuditPage : public kp::test::FormPageTest
{
protected:
    void SetUp() override
    {
        kp::test::PageTest::SetUp();
        ASSERT_TRUE(app.isValid());
        // The values go in by position, so their order has to match the members of Saved: path,
        // user, approval switch, system object.
        saved = {g_strAppPath, g_strCurrUserName, g_bAuditFunc, g_nSysInfoDOID};
        ASSERT_EQ(kp::test::OpenPageTestDb(app.path(), QStringLiteral("auditpage"), log, agent), QString());
        KP_SetCatalog(KP_DO_COUNT, KP_MODULE_COUNT, g_arrViewAttr, g_arrViewSpecialAttr, g_arrKpModule);
        KP_AllocDODefines(KP_DO_COUNT);
        CKpRs rs;
        for (quint32 d : {DO_CONSUL, DO_SYSINFO, DO_BILLAUDIT})
            ASSERT_TRUE(EnsureDOLoaded(int(d), rs)) << d;
        // Two steps are set up with one approver each: 张三 for step 1 and 王五 for step 2. The bill
        // ZX0001 starts unapproved and without approval records, so step 1 is the one that is due.
        for (const char *sql : {
                 "create table custConsul_auditRec (auditRecId COUNTER NOT NULL PRIMARY KEY, billId TEXT(60), auditStep LONG, "
                 "auditDate DATETIME, auditor TEXT(60), auditResult TEXT(20), mem1 TEXT(200), mem2 TEXT(200))",
                 "insert into _tq_auditCfg (doName, auditStep, auditorType, auditor) values ('custConsul', 1, '指定人员之一', '张三')",
                 "insert into _tq_auditCfg (doName, auditStep, auditorType, auditor) values ('custConsul', 2, '指定人员之一', '王五')",
                 "insert into custConsul (custConsulId, consulDate, custName, consulWay, isAudited, operator) "
                 "values ('ZX0001', '2026-12-01', '蓝湾装饰', '电话', 0, '录入员')",
             })
            ASSERT_TRUE(agent->Execute(QString::fromUtf8(sql))) << sql;
        g_bAuditFunc = 1;
        g_nSysInfoDOID = DO_SYSINFO;
        // Possible only after KP_SetCatalog, since the attributes are looked up in the catalogue.
        // The pointer leads to a member of the fixture, so TearDown clears it.
        KP_GetViewAttr(DO_SYSINFO)->hooker = &sys;
        // The name has to equal the approver of step 1 in the configuration above. That gives this
        // user the editable row at step 1 and none at step 2.
        g_strCurrUserName = QStringLiteral("张三");
        view.m_nDOID = DO_CONSUL;
        // The view's key names the bill inserted above; showModifyPage() selects the same record
        // with a literal, so the two have to be kept alike.
        view.m_strRecordKey = QStringLiteral("ZX0001");
        view.doc = &doc();
        KP_AppendAuditPageCommands(cmds);
        g_strAppPath = QDir::toNativeSeparators(PageEnv::appFolder());
        PageEnv::addBuiltImages();
    }
    void TearDown() override
    {
        // TearDown also runs after a SetUp that failed before the catalogue was set, so the
        // attributes may be missing here.
        if (KP_GetViewAttr(DO_SYSINFO))
            KP_GetViewAttr(DO_SYSINFO)->hooker = nullptr;
        KP_FreeDODefines();
        KP_SetCatalog(0, 0, nullptr, nullptr, nullptr);
        kp::test::ClosePageTestDb(log, agent);
        g_strAppPath = saved.appPath;
        g_strCurrUserName = saved.user;
        g_bAuditFunc = saved.audit;
        g_nSysInfoDOID = saved.sys;
        kp::test::PageTest::TearDown();
    }

    // The bill's modify page with its approval table, as the bill view writes it.
    void showModifyPage()
    {
        CKpRs rs;
        // Read afresh on each call, which is how a second call shows what a command has written in
        // the meantime.
        ASSERT_TRUE(rs.GetRs(QStringLiteral("select * from custConsul where custConsulId='ZX0001'")));
        QString script;
        QString rows = GetModifyFieldRowsHtml(rs, script, DO_CONSUL, 0);
        QString audit;
        int finished = 0, begun = 0;
        // The approval table is built from the same open record set as the field rows, so rs has
        // to stay on the bill's record between the two calls.
        ASSERT_EQ(GetAuditRecTableHtml(&view, rs, audit, finished, begun), 1);
        const KpPageTexts t = KP_PageTexts(KpPageKind::Form);
        const QString html = QStringLiteral("<html><head><meta charset='utf-8'>") + t.style + t.script
                             + QStringLiteral("</head><body><form name=frmMain><input type=hidden name=currMode value='modify'>"
                                              "<input type=hidden name=popFlag value='0'>"
                                              "<table width=760 border=1 borderColor=#555555 cellPadding=2 style='border-collapse:collapse'>")
                             + rows + audit + QStringLiteral("</table></form><script language=javascript>") + script
                             + QStringLiteral("</script></body></html>");
        ASSERT_EQ(doc().writePage(html), 1);
        kp::test::SettlePage();
        EXPECT_TRUE(doc().scriptErrors().isEmpty()) << doc().scriptErrors().join(u'\n').toStdString();
        // Emptied after the check, so errors of this load are not blamed on the clicks that
        // follow.
        doc().clearScriptErrors();
    }
    QString js(const QString &expr) { return doc().evaluate(expr).toString(); }
    // Runs the command of a cell's link while the page leaves its value reads unanswered (a short
    // guard): the boxes it showed. The calls left unanswered are not counted against the case.
    QStringList dispatchUnanswered(const QString &cellId, int row)
    {
        // Commands of earlier clicks are dropped, so value(0) below is the command of this click.
        commands.clear();
        // Row 0 of the table holds the titles, hence row + 1. The approve link sits in cell 7 and
        // the withdraw link in cell 8: "audit" with row 0 clicks rows[1].cells[7]. Any cell name
        // other than "audit" leads to cell 8.
        js(QStringLiteral("document.getElementById('custConsul_auditRecTbl').rows[%1].cells[%2].getElementsByTagName('a')[0].click()")
               .arg(row + 1)
               .arg(cellId == QLatin1String("audit") ? 7 : 8));
        if (!waitCommands(1))
            return {QStringLiteral("no command")};
        kp::test::MessageBoxScript box;
        // However many boxes appear, each is answered, so an unexpected one ends up in the
        // returned texts instead of stopping the run.
        box.answerRest(IDOK);
        const int before = kp::html::WebDocument::unansweredCalls();
        // Only calls that start with this text are left unanswered; other calls to the page work
        // as usual. The switch is static and holds for all documents, not just this one.
        kp::html::WebDocument::setSilentCallsForTest(
            [](const QString &script) { return script.startsWith(QLatin1String("__kp.column('value'")); }, 100);
        KP_DispatchPageCommand(cmds, &view, &doc(), commands.value(0));
        // Switched off straight after the command, because later reads in this test and in other
        // tests need their answers.
        kp::html::WebDocument::setSilentCallsForTest(nullptr);
        // Proves that the case took place: if the program came to read values by another call,
        // nothing would be silenced and the test would no longer check what it is meant to.
        EXPECT_GT(kp::html::WebDocument::unansweredCalls(), before) << "no page call was left unanswered";
        unansweredBefore += kp::html::WebDocument::unansweredCalls() - before;
        return box.texts();
    }
    QString count(const char *sql)
    {
        CKpRs rs;
        QString n;
        // EXPECT is used because ASSERT cannot stand in a function that returns a value. After a
        // failure n stays empty, so the caller's comparison with a number fails as well.
        EXPECT_TRUE(rs.GetRs(QString::fromUtf8(sql)) && !rs.IsEOF()) << sql;
        rs.GetFldVal(short(0), n);
        return n;
    }
    QString val(const QString &name) { return js(QStringLiteral("document.getElementsByName('%1')[0].value").arg(name)); }
    // Clicks the link of a cell and runs its command as the view would; true when the page is rebuilt.
    bool clickAndDispatch(const QString &cellId, int row, const QString &boxText)
    {
        commands.clear();
        js(QStringLiteral("document.getElementById('%1_auditRecTbl').rows[%2].cells[%3].getElementsByTagName('a')[0].click()")
               .arg(QStringLiteral("custConsul"))
               .arg(row + 1)
               .arg(cellId == QLatin1String("audit") ? 7 : 8));
        if (!waitCommands(1))
            return false;
        kp::test::MessageBoxScript box;
        // One answer for the one box expected; the comparison below also fails when no box or more
        // than one was shown.
        box.answer(IDOK);
        // A true result means that the navigation was cancelled and the page stays. The helper
        // returns the opposite, so its true tells the test to build the page again.
        const bool cancelled = KP_DispatchPageCommand(cmds, &view, &doc(), commands.value(0));
        EXPECT_EQ(box.texts(), QStringList{boxText});
        return !cancelled;
    }

    // The globals that SetUp overwrites, kept for TearDown. SetUp fills the struct by position, so
    // a new member belongs at the end of both lists.
    struct Saved {
        QString appPath, user;
        int audit = 0;
        quint32 sys = 0;
    } saved;
    // Stands before log and agent so that the folder is removed only after both have been
    // destroyed.
    QTemporaryDir app;
    std::unique_ptr<CDiagnose> log;
    std::unique_ptr<CDataAgent> agent;
    SysHooker sys;
    BrowserView view;
    KpPageCommandList cmds;
};

// Follows one step through its whole life: the editable row with its default values, the stored
// record with its fields locked, and the editable row again after the withdrawal.
TEST_F(AuditPage, ApproverSubmitsTheEditableRowAndWithdrawsIt)
{
    showModifyPage();
    EXPECT_EQ(val(QStringLiteral("AuditRecAuditStep_0")), QStringLiteral("1"));
    EXPECT_EQ(val(QStringLiteral("AuditRecAuditDate_0")), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    EXPECT_EQ(val(QStringLiteral("AuditRecAuditResult_0")), QStringLiteral("通过"));
    EXPECT_EQ(js(QStringLiteral("document.getElementsByName('AuditRecAuditAuditor_0')[0].readOnly")), QStringLiteral("true"));
    kp::test::SaveScreenshot(PageEnv::window(), QStringLiteral("audit_editable_row"));

    // The value is set by script, so no key events take place; the command reads it from the page
    // when it runs.
    js(QStringLiteral("document.getElementsByName('AuditRecMem1_0')[0].value='同意，按报价执行'"));
    ASSERT_TRUE(clickAndDispatch(QStringLiteral("audit"), 0, QStringLiteral("审批成功！")));
    // The link's relative address is joined to that of the written page, about:blank, so the
    // command arrives with this prefix. The 0 after the question mark is the row.
    EXPECT_EQ(commands.value(0), QStringLiteral("about:blankaudit?0"));

    // The navigation completes: the view rebuilds the page, now with the record.
    showModifyPage();
    // Row 0 is now filled from the database, so these values show that the command stored both the
    // approver and the remark.
    EXPECT_EQ(val(QStringLiteral("AuditRecAuditAuditor_0")), QStringLiteral("张三"));
    EXPECT_EQ(val(QStringLiteral("AuditRecMem1_0")), QStringLiteral("同意，按报价执行"));
    EXPECT_EQ(js(QStringLiteral("document.getElementsByName('AuditRecMem1_0')[0].readOnly")), QStringLiteral("true"));
    EXPECT_EQ(val(QStringLiteral("maxRowIdx_424")), QStringLiteral("2"));   // 张三 does not approve step 2
    // The length is asked for instead of the first element, since reading a property of a missing
    // element would throw.
    EXPECT_EQ(js(QStringLiteral("document.getElementsByName('AuditRecAuditStep_1').length")), QStringLiteral("0"));
    kp::test::SaveScreenshot(PageEnv::window(), QStringLiteral("audit_after_submit"));

    ASSERT_TRUE(clickAndDispatch(QStringLiteral("cancel"), 0, QStringLiteral("取消审批成功！")));
    showModifyPage();
    EXPECT_EQ(val(QStringLiteral("maxRowIdx_424")), QStringLiteral("2"));
    // The result is a selection list again, so row 0 can be edited and is not just an emptied
    // record.
    EXPECT_EQ(js(QStringLiteral("document.getElementsByName('AuditRecAuditResult_0')[0].tagName")), QStringLiteral("SELECT"));
    // Without a hidden record id, row 0 no longer stands for a stored approval.
    EXPECT_EQ(js(QStringLiteral("document.getElementsByName('auditRecId_0').length")), QStringLiteral("0"));
}

// A page that does not answer its reads (a busy or ended renderer) reads as empty: neither the step
// nor its withdrawal is written, and the message says that the page did not answer (not that the
// date the approver filled in is wrong).
TEST_F(AuditPage, NeitherStepNorWithdrawalWhenThePageDoesNotAnswer)
{
    // A list with one entry, so the comparison also requires that exactly one box was shown.
    const QStringList noAnswer{QString::fromUtf16(kAuditNoAnswerText)};
    showModifyPage();
    js(QStringLiteral("document.getElementsByName('AuditRecMem1_0')[0].value='同意'"));
    EXPECT_EQ(dispatchUnanswered(QStringLiteral("audit"), 0), noAnswer);
    // Both places an approval writes to are checked, the record table and the bill's state, so a
    // half-written step would be noticed too.
    EXPECT_EQ(count("select count(*) from custConsul_auditRec"), QStringLiteral("0"));
    EXPECT_EQ(count("select count(*) from billAuditState"), QStringLiteral("0"));
    // the same page, once it answers, submits the step
    ASSERT_TRUE(clickAndDispatch(QStringLiteral("audit"), 0, QStringLiteral("审批成功！")));

    // The page has to be rebuilt first, because the withdraw link appears only with the stored
    // record.
    showModifyPage();
    EXPECT_EQ(dispatchUnanswered(QStringLiteral("cancel"), 0), noAnswer);
    EXPECT_EQ(count("select count(*) from custConsul_auditRec"), QStringLiteral("1"));
    // Approving step 1 moved the bill on to step 2. The unanswered withdrawal must leave the
    // number at 2 and the single record in place.
    EXPECT_EQ(count("select currAuditStep from billAuditState"), QStringLiteral("2"));
    ASSERT_TRUE(clickAndDispatch(QStringLiteral("cancel"), 0, QStringLiteral("取消审批成功！")));
    EXPECT_EQ(count("select count(*) from custConsul_auditRec"), QStringLiteral("0"));
}

} // namespace billaudit_pagetest
