// The bill view's pages in the real browser engine: the input pages of the consultation bill (45
// with 46) and of staff (3 with 4 and 5), a row added by the page's own script and read back at once,
// captions shown as text; the modify page of a stored bill with its approval records.
#include "app/Catalogue.h"
#include "core/base/KpCatalog.h"
#include "core/shell/KpCoreApp.h"
#include "core/base/KpCoreAuditApi.h"
#include "core/base/KpCoreServices.h"
#include "core/data/DataAgent.h"
#include "core/data/Diagnose.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpRs.h"
#include "core/base/DataDefine.h"
#include "core/data/DataDefineFile.h"
#include "core/base/DetailNames.h"
#include "core/forms/PageText.h"
#include "core/views/BillSave.h"
#include "core/views/MainDetailView.h"
#include "tests/common/MessageBoxScript.h"
#include "tests/common/PageTest.h"
#include "tests/common/PageTestDb.h"
#include "tests/common/TestDb.h"

#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace billview_pagetest {

using kp::test::PageEnv;
using namespace Qt::StringLiterals;

// The numbers index the catalogue array, and the page uses them in names such as DataTable46 and
// onAddRow_46.
enum : quint32 { DO_STAFF = 3, DO_CONSUL = 45, DO_CONSUL_DET = 46, DO_SYSINFO = 417, DO_BILLAUDIT = 424 };

// The real bill view with one change: it works on the document the test hands it. The pointer is
// borrowed and must be set before a page is shown.
class WebBillView : public CMainDetailView
{
public:
    kp::html::HtmlDocument *GetHtmlDocument() const override { return doc; }
    kp::html::HtmlDocument *doc = nullptr;
};

// Runs the real view against the browser document and a database in a temporary folder. The
// catalogue, the rights and several globals are replaced for each test and put back in TearDown.
class BillPage : public kp::test::FormPageTest
{
protected:
    void SetUp() override
    {
        kp::test::PageTest::SetUp();
        ASSERT_TRUE(app.isValid());
        // Taken before anything is changed. The approval flag is included because the modify test
        // switches it on and may end early at an assertion.
        saved = {g_strAppPath, g_strCurrUserName, g_bAuditFunc};
        ASSERT_EQ(kp::test::OpenPageTestDb(app.path(), u"billpage"_s, log, agent), QString());
        // A copy of the shipped catalogue, so granting full rights below leaves g_arrViewAttr as
        // it was.
        cat.assign(g_arrViewAttr, g_arrViewAttr + KP_DO_COUNT);
        for (_VIEW_ATTR_ &va : cat)
            va.granted = KP_RIGHT_MASK;
        // The catalogue keeps pointing into cat, so the vector must not grow or shrink until
        // TearDown detaches it.
        KP_SetCatalog(KP_DO_COUNT, KP_MODULE_COUNT, cat.data(), g_arrViewSpecialAttr, g_arrKpModule);
        // The table of definitions is sized by the catalogue's count and has to exist before
        // EnsureDOLoaded fills entries in it.
        KP_AllocDODefines(KP_DO_COUNT);
        CKpRs rs;
        for (quint32 d : {DO_CONSUL, DO_STAFF, DO_SYSINFO, DO_BILLAUDIT})
            ASSERT_TRUE(EnsureDOLoaded(int(d), rs)) << d;
        g_strCurrUserName = u"张三"_s;
        // Set after the definitions above are loaded: from here on the path serves the page's
        // files. A test that needs further definitions points it back to the temporary folder, as
        // ABillTypedOnItsPageIsSaved does.
        g_strAppPath = QDir::toNativeSeparators(PageEnv::appFolder());
        PageEnv::addBuiltImages();
        view.doc = &doc();
    }
    void TearDown() override
    {
        KP_FreeDODefines();
        // Detaches the catalogue before cat is destroyed with the fixture; the definitions are
        // freed first, while the catalogue is still set.
        KP_SetCatalog(0, 0, nullptr, nullptr, nullptr);
        kp::test::ClosePageTestDb(log, agent);
        g_strAppPath = saved.appPath;
        g_strCurrUserName = saved.user;
        g_bAuditFunc = saved.audit;
        kp::test::PageTest::TearDown();
    }
    // Shows an input page and waits for it to settle before checking the mode and the script
    // errors. The errors are cleared afterwards, so a later check sees new ones alone.
    void show(quint32 doid)
    {
        view.m_nDOID = doid;
        view.m_nDOFlags = cat[doid].flags & 0xFF;
        view.ShowInputPage();
        kp::test::SettlePage();
        EXPECT_EQ(view.m_nCurrMode, KP_PM_INPUT);
        EXPECT_TRUE(doc().scriptErrors().isEmpty()) << doc().scriptErrors().join(u'\n').toStdString();
        doc().clearScriptErrors();
    }
    // Script results come back as text, so a row count is compared with "6" and not with a number.
    QString js(const QString &expr) { return doc().evaluate(expr).toString(); }
    QString value(const QString &name) { return doc().attribute(doc().element(name), u"value"_s); }

    struct Saved {
        QString appPath, user;
        int audit = 0;
    } saved;
    // Declared before log and agent, so it is destroyed after them and the folder outlives what
    // was opened in it.
    QTemporaryDir app;
    std::unique_ptr<CDiagnose> log;
    std::unique_ptr<CDataAgent> agent;
    std::vector<_VIEW_ATTR_> cat;
    WebBillView view;
};

// The page script and the view must agree on rows: one adds the row, the other finds its inputs
// and the raised counters at once, without a reload.
TEST_F(BillPage, AddRowScriptAddsARowThatTheViewReadsAtOnce)
{
    show(DO_CONSUL);
    EXPECT_EQ(value(kpdt::RowCount(DO_CONSUL_DET)), u"5"_s);
    EXPECT_EQ(js(u"document.getElementById('DataTable46').rows.length"_s), u"6"_s);   // title and 5 rows, no sum row
    // The five blank rows are numbered 0 to 4, so index 5 is the first free one and belongs to the
    // row added next.
    ASSERT_FALSE(doc().element(u"visitor_5"_s));
    ASSERT_EQ(doc().callScript(u"onAddRow_46"_s, {}), 1);
    // the new row's inputs are there right after the call
    ASSERT_TRUE(doc().element(u"visitor_5"_s));
    EXPECT_TRUE(doc().element(u"visitDate_5"_s));
    EXPECT_EQ(value(kpdt::RowCount(DO_CONSUL_DET)), u"6"_s);
    EXPECT_EQ(value(kpdt::MaxRowIdx(DO_CONSUL_DET)), u"6"_s);
    doc().setAttribute(doc().element(u"visitor_5"_s), u"value"_s, u"李四"_s);
    EXPECT_EQ(value(u"visitor_5"_s), u"李四"_s);
    EXPECT_EQ(js(u"frmMain.beInited.value"_s), u"1"_s);
}

TEST_F(BillPage, CaptionsAndPresetsShowAsText)
{
    _st_adbdd_field_ *f = FindField(GetDOFields(DO_CONSUL), u"custName"_s);
    ASSERT_TRUE(f);
    const QString caption = f->fldCNName;
    // The caption is changed in the definition that the page is built from. It is put back right
    // after show(), when the page already has its text.
    f->fldCNName = u"客户'\"<b>&名"_s;
    // Presets are written as field, bar, value, bar. The value holds both kinds of quotes, a tag
    // and a closing script tag, which would end the page's script early if it were copied in
    // unescaped.
    view.m_stOpenParam.SetNavCondition(u"receiver|O'Brien \"<i>\"</script>&|"_s);
    show(DO_CONSUL);
    f->fldCNName = caption;
    const QString text = js(u"document.body.innerText"_s);
    EXPECT_TRUE(text.contains(u"客户'\"<b>&名"_s)) << text.left(400).toStdString();
    EXPECT_EQ(value(u"receiver"_s), u"O'Brien \"<i>\"</script>&"_s);
    // The tag in the preset must not have become an element, so the page has none of that name.
    EXPECT_EQ(js(u"document.getElementsByTagName('i').length"_s), u"0"_s);
}

TEST_F(BillPage, StaffBillWithTwoDetailTables)
{
    PageEnv::window()->resize(1000, 760);
    show(DO_STAFF);
    EXPECT_EQ(value(kpdt::RowCount(4)), u"3"_s);
    EXPECT_EQ(value(kpdt::RowCount(5)), u"3"_s);
    // each table's frame row adds to its own table
    js(u"document.getElementsByName('a_addRow').length"_s);
    // Adds to the second table alone: with rows 0 to 2 present it creates company_3 and raises
    // that counter to 4, while school_3 does not appear and the first table stays at 3.
    ASSERT_EQ(doc().callScript(u"onAddRow_5"_s, {}), 1);
    EXPECT_TRUE(doc().element(u"company_3"_s));
    EXPECT_FALSE(doc().element(u"school_3"_s));
    EXPECT_EQ(value(kpdt::MaxRowIdx(5)), u"4"_s);
    EXPECT_EQ(value(kpdt::MaxRowIdx(4)), u"3"_s);
    kp::test::SettlePage();
    EXPECT_TRUE(kp::test::SaveScreenshot(PageEnv::window(), u"bill_input_staff"_s));
    // The window is shared by the page tests, so the size chosen for the screenshot is undone.
    PageEnv::window()->resize(800, 600);
}

TEST_F(BillPage, ABillTypedOnItsPageIsSaved)
{
    ASSERT_TRUE(agent->Execute(u"insert into customer (custId,custName) values ('C1','甲公司')"_s));
    show(DO_CONSUL);
    // An ASSERT inside the lambda leaves just the lambda. A field that is not found is reported,
    // and the test goes on with the next one.
    const auto type = [this](const QString &name, const QString &v) {
        ASSERT_TRUE(doc().element(name)) << name.toStdString();
        doc().setAttribute(doc().element(name), u"value"_s, v);
    };
    type(u"custName"_s, u"甲公司"_s);
    type(u"custId"_s, u"C1"_s);
    type(u"consulCtnt"_s, u"问价 '\"<>&</script>"_s);
    type(u"visitor_0"_s, u"李四"_s);
    type(u"visitCtnt_0"_s, u"电话回访"_s);
    ASSERT_EQ(doc().callScript(u"onAddRow_46"_s, {}), 1);
    type(u"visitor_5"_s, u"王五"_s);
    type(u"visitDate_5"_s, u"2024-03-05"_s);
    kp::test::MessageBoxScript mb;
    mb.answer(IDNO);
    // what the view's "save" command hands to the save
    KpBillSaveHost host;
    // The host gets the addresses of the view's own members, so what the save changes, such as the
    // print kind, lands in the view.
    host.mainDO = DO_CONSUL;
    host.doc = view.GetHtmlDocument();
    host.view = &view;
    host.util = &view.m_mdUtil;
    host.printKind = &view.m_nPrintKind;
    host.printFromSave = &view.m_bPrintAfterSave;
    // the linked objects' definitions are read from the test's application folder
    const QString pageFolder = g_strAppPath;
    g_strAppPath = QDir::toNativeSeparators(app.path());
    const int saved = KP_SaveNewBill(host, 0);
    // Put back before the result is checked, so the page keeps finding its files whatever the
    // outcome.
    g_strAppPath = pageFolder;
    ASSERT_EQ(saved, 1) << mb.texts().join(u'\n').toStdString();
    EXPECT_EQ(mb.texts(), QStringList{u"保存成功！\n\n是否清空当前内容并继续录入下条数据？"_s});
    const QString no = value(u"custConsulId"_s);
    EXPECT_TRUE(no.startsWith(u"KHZX-"_s)) << no.toStdString();
    CKpRs rs;
    ASSERT_TRUE(rs.GetRs(u"select custName,consulCtnt,operator from custConsul where custConsulId='%1'"_s.arg(no)));
    ASSERT_FALSE(rs.IsEOF());
    QString v;
    rs.GetFldVal(u"consulCtnt"_s, v);
    EXPECT_EQ(v, u"问价 '\"<>&</script>"_s);
    rs.GetFldVal(u"operator"_s, v);
    EXPECT_EQ(v, u"张三"_s);
    // the typed row and the added one; the rows left with their defaults are not saved
    ASSERT_TRUE(rs.GetRs(u"select visitor,visitDate from custConsulDet where custConsulId='%1' order by custConsulDetId"_s.arg(no)));
    QStringList rows;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        QString who;
        rs.GetFldVal(u"visitor"_s, who);
        rows << who;
    }
    // Of six rows on the page two were typed in, at index 0 and 5. The blank ones between them are
    // skipped, not stored as empty visits.
    EXPECT_EQ(rows, (QStringList{u"李四"_s, u"王五"_s}));
    kp::test::SettlePage();
    EXPECT_TRUE(kp::test::SaveScreenshot(PageEnv::window(), u"bill_saved_consultation"_s));
}

TEST_F(BillPage, ModifyPageWithApprovalRecords)
{
    // Two approval steps are configured, and the first belongs to the current user. That is why
    // the page offers an approval row he can fill in.
    for (const char *sql : {
             "create table custConsul_auditRec (auditRecId COUNTER NOT NULL PRIMARY KEY, billId TEXT(60), auditStep LONG, "
             "auditDate DATETIME, auditor TEXT(60), auditResult TEXT(20), mem1 TEXT(200), mem2 TEXT(200))",
             "insert into _tq_auditCfg (doName, auditStep, auditorType, auditor) values ('custConsul', 1, '指定人员之一', '张三')",
             "insert into _tq_auditCfg (doName, auditStep, auditorType, auditor) values ('custConsul', 2, '指定人员之一', '王五')",
             "insert into custConsul (custConsulId, consulDate, custName, consulWay, receiver, isAudited, operator) "
             "values ('ZX0001', '2026-12-01', '蓝湾装饰', '电话', '接待&<i>', 0, '张三')",
             "insert into custConsulDet (custConsulId, visitDate, visitWay, visitor) values ('ZX0001', '2026-12-02', '电话', '李四')",
             "insert into custConsulDet (custConsulId, visitDate, visitWay, visitor) values ('ZX0001', '2026-12-05', '上门', '王五')",
         })
        ASSERT_TRUE(agent->Execute(QString::fromUtf8(sql))) << sql;
    CKpCoreAuditApi audit;
    g_bAuditFunc = 1;
    // Has to follow the inserts above: it starts the approval for the stored bill from the
    // configured steps.
    ASSERT_EQ(audit.CreateAuditInfoForNewRec(DO_CONSUL, u"ZX0001"_s, nullptr, nullptr, QString(), 0), 1);
    PageEnv::window()->resize(1000, 760);
    view.m_nDOID = DO_CONSUL;
    view.m_nDOFlags = 0x11;
    // The record is named three times: as plain key, as SQL condition and in the open parameters.
    // They must agree on the same bill.
    view.m_strRecordKey = u"ZX0001"_s;
    view.m_strKeyCdtn = u" custConsulId='ZX0001' "_s;
    view.m_stOpenParam.SetRecordKey(u"ZX0001"_s);
    view.ShowModifyPage();
    kp::test::SettlePage();
    EXPECT_TRUE(doc().scriptErrors().isEmpty()) << doc().scriptErrors().join(u'\n').toStdString();
    EXPECT_EQ(view.m_nCurrMode, KP_PM_MODIFY);
    EXPECT_EQ(value(u"visitor_1"_s), u"王五"_s);
    EXPECT_EQ(value(u"receiver"_s), u"接待&<i>"_s);
    // Two stored visits are filled up with three blank rows to five.
    EXPECT_EQ(value(kpdt::RowCount(DO_CONSUL_DET)), u"5"_s);
    EXPECT_TRUE(doc().element(u"AuditRecAuditStep_0"_s));   // the approver's editable row
    EXPECT_EQ(js(u"frmMain.beInited.value"_s), u"1"_s);
    // Scrolls to the end of the page before the screenshot, so the picture shows its lower part.
    js(u"window.scrollTo(0, document.body.scrollHeight)"_s);
    kp::test::SettlePage();
    EXPECT_TRUE(kp::test::SaveScreenshot(PageEnv::window(), u"bill_modify_approval"_s));
    PageEnv::window()->resize(800, 600);
}

} // namespace billview_pagetest
