// Auto-load and its assistant on the quota bill (397 with 398) in the real browser engine: the rows
// of the typed unit's materials written into the page, and the rows' formulas run again.
#include "app/Catalogue.h"
#include "core/base/KpCatalog.h"
#include "core/shell/KpCoreApp.h"
#include "core/base/KpCoreServices.h"
#include "core/data/DataAgent.h"
#include "core/data/Diagnose.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpRs.h"
#include "core/base/DataDefine.h"
#include "core/data/DataDefineFile.h"
#include "core/base/DetailNames.h"
#include "core/forms/PageText.h"
#include "core/views/BillDetailOps.h"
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

namespace billdetailops_pagetest {

using kp::test::PageEnv;
using namespace Qt::StringLiterals;

enum : quint32 { DO_STAFF = 3, DO_CONSUL = 45, DO_SYSINFO = 417, DO_QUOTA = 397, DO_QUOTA_DET = 398, DO_MATERIAL = 402, DO_BILLAUDIT = 424 };

// Hands the browser engine's document to the view. The view does not own it: the pointer is null
// until SetUp fills it in.
class WebBillView : public CMainDetailView
{
public:
    kp::html::HtmlDocument *GetHtmlDocument() const override { return doc; }
    kp::html::HtmlDocument *doc = nullptr;
};

// Opens its own database in a temporary folder and installs a private catalogue, so the view runs
// with full rights in the real engine. js() reads through the page's script and value() through
// the program's interface; the test uses both to see that the two agree.
class BillDetailPage : public kp::test::FormPageTest
{
protected:
    void SetUp() override
    {
        kp::test::PageTest::SetUp();
        ASSERT_TRUE(app.isValid());
        saved = {g_strAppPath, g_strCurrUserName, g_bAuditFunc};
        ASSERT_EQ(kp::test::OpenPageTestDb(app.path(), u"billpage"_s, log, agent), QString());
        // A copy, so that granting all rights does not change the global table. The installed
        // catalogue points into this vector, which therefore has to stay unchanged in size until
        // TearDown removes it.
        cat.assign(g_arrViewAttr, g_arrViewAttr + KP_DO_COUNT);
        for (_VIEW_ATTR_ &va : cat)
            va.granted = KP_RIGHT_MASK;
        KP_SetCatalog(KP_DO_COUNT, KP_MODULE_COUNT, cat.data(), g_arrViewSpecialAttr, g_arrKpModule);
        KP_AllocDODefines(KP_DO_COUNT);
        CKpRs rs;
        for (quint32 d : {DO_CONSUL, DO_STAFF, DO_SYSINFO, DO_BILLAUDIT, DO_QUOTA, DO_MATERIAL})
            ASSERT_TRUE(EnsureDOLoaded(int(d), rs)) << d;
        // the unit's linked source, checked by the auto-load
        ASSERT_TRUE(EnsureDOLoaded(int(KP_FindDO(u"_tq_unit"_s)), rs));
        g_strCurrUserName = u"张三"_s;
        g_strAppPath = QDir::toNativeSeparators(PageEnv::appFolder());
        PageEnv::addBuiltImages();
        view.doc = &doc();
        KP_InstallBillDetailOps();
    }
    void TearDown() override
    {
        KP_BillViewOps() = KpBillViewOps();
        // The definitions are freed while the catalogue is still installed, and the catalogue is
        // removed before the vector it points into is destroyed.
        KP_FreeDODefines();
        KP_SetCatalog(0, 0, nullptr, nullptr, nullptr);
        kp::test::ClosePageTestDb(log, agent);
        g_strAppPath = saved.appPath;
        g_strCurrUserName = saved.user;
        g_bAuditFunc = saved.audit;
        kp::test::PageTest::TearDown();
    }
    void show(quint32 doid)
    {
        view.m_nDOID = doid;
        // Only the low byte of the catalogue flags goes to the view.
        view.m_nDOFlags = cat[doid].flags & 0xFF;
        view.ShowInputPage();
        kp::test::SettlePage();
        EXPECT_EQ(view.m_nCurrMode, KP_PM_INPUT);
        EXPECT_TRUE(doc().scriptErrors().isEmpty()) << doc().scriptErrors().join(u'\n').toStdString();
        // Cleared so that a later check reports only errors raised after the page was opened.
        doc().clearScriptErrors();
    }
    QString js(const QString &expr) { return doc().evaluate(expr).toString(); }
    QString value(const QString &name) { return doc().attribute(doc().element(name), u"value"_s); }

    struct Saved {
        QString appPath, user;
        int audit = 0;
    } saved;
    QTemporaryDir app;
    std::unique_ptr<CDiagnose> log;
    std::unique_ptr<CDataAgent> agent;
    std::vector<_VIEW_ATTR_> cat;
    WebBillView view;
};

TEST_F(BillDetailPage, AutoLoadWritesTheMaterialsOfTheTypedUnit)
{
    // M00 to M11 are in the first unit and M12 and M13 in the second. The price is the index plus
    // one, so the two of the second unit cost 13 and 14.
    for (int i = 0; i < 14; ++i) {
        const QString id = QStringLiteral("%1").arg(i, 2, 10, QChar(u'0'));
        ASSERT_TRUE(agent->Execute(u"insert into materialInfo (materialInfoId,materialName,spec,unit,price) values ('M"_s + id
                                   + u"','材料"_s + id + u"','规格"_s + id + u"','"_s + (i < 12 ? u"米"_s : u"平方米"_s)
                                   + u"',"_s + QString::number(i + 1) + u")"_s));
    }
    PageEnv::window()->resize(1000, 760);
    show(DO_QUOTA);
    const QString rowsJs = u"document.getElementById('DataTable398').rows.length"_s;
    const int before = js(rowsJs).toInt();
    const int def = value(kpdt::RowCount(DO_QUOTA_DET)).toInt();
    // The second load brings two materials, so the table needs more than two default rows for the
    // padding to show.
    ASSERT_GT(def, 2);
    // typed into the unit control, then the formula's command
    js(u"frmMain.unit.value='米'"_s);
    view.OnAutoLoad(u"autoload|quotaInfoDet|materialInfo|unit|=|unit"_s);
    // The default rows are replaced, while the header and any other rows stay. With five default
    // rows, 12 materials make the table seven rows longer.
    EXPECT_EQ(js(rowsJs).toInt(), before - def + 12);
    EXPECT_EQ(value(kpdt::RowCount(DO_QUOTA_DET)), u"12"_s);
    EXPECT_EQ(value(kpdt::MaxRowIdx(DO_QUOTA_DET)), u"12"_s);
    // the new rows are read at once, by the program and by the page
    EXPECT_EQ(value(u"materialInfoId_11"_s), u"M11"_s);
    EXPECT_EQ(js(u"frmMain.materialName_0.value"_s), u"材料00"_s);
    // The typed value has become the old value, so the same unit no longer counts as a change.
    EXPECT_EQ(js(u"frmMain.unit.oldValue"_s), u"米"_s);

    // two materials and empty rows up to the table's row count
    js(u"frmMain.unit.value='平方米'"_s);
    view.OnAutoLoad(u"autoload|quotaInfoDet|materialInfo|unit|=|unit"_s);
    // Two materials are fewer than the default count, so the table is filled up to it: rows 0 and
    // 1 hold M12 and M13, and row 2 is the first empty one.
    EXPECT_EQ(value(kpdt::RowCount(DO_QUOTA_DET)), QString::number(def));
    EXPECT_EQ(value(u"materialInfoId_1"_s), u"M13"_s);
    EXPECT_EQ(value(u"materialInfoId_2"_s), QString());
    EXPECT_TRUE(doc().scriptErrors().isEmpty()) << doc().scriptErrors().join(u'\n').toStdString();

    // the assistant runs the rows' formulas again: amount = price * quantity
    js(u"frmMain.quantity_0.value='3';frmMain.quantity_1.value='2'"_s);
    // The command carries the detail object's number and the count of rows to run, here rows 0 and
    // 1.
    view.OnAutoLoadAssist(u"ALAss?%1,2"_s.arg(DO_QUOTA_DET));
    kp::test::SettlePage();
    // Row 0 holds M12 at price 13 with quantity 3, giving 39; row 1 holds M13 at 14 with quantity
    // 2, giving 28.
    EXPECT_DOUBLE_EQ(js(u"frmMain.mtrlAmount_0.value"_s).toDouble(), 13 * 3);
    EXPECT_DOUBLE_EQ(js(u"frmMain.mtrlAmount_1.value"_s).toDouble(), 14 * 2);
    EXPECT_TRUE(doc().scriptErrors().isEmpty()) << doc().scriptErrors().join(u'\n').toStdString();
    kp::test::SettlePage();
    EXPECT_TRUE(kp::test::SaveScreenshot(PageEnv::window(), u"bill_autoload_quota"_s));
    PageEnv::window()->resize(800, 600);
}

} // namespace billdetailops_pagetest
