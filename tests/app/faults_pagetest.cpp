// What a user meets in the customer and consultation views inside the main frame, on SQLite and
// PostgreSQL: the list's import from workbooks, formal numbers kept by refused saves.
#include "core/query/DlgImportData.h"
#include "core/shell/KpCoreApp.h"
#include "core/views/MainDetailView.h"
#include "core/views/SingleTableView.h"
#include "platform/office/Workbook.h"
#include "tests/app/FramePageTest.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QScreen>
#include <QTest>
#include <QTranslator>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <memory>

namespace faults_pagetest {

using kp::test::MessageBoxScript;
using kp::test::SettlePage;

enum : quint32 { DO_STAFF = 3, DO_CUSTOMER = 43, DO_CONSUL = 45, DO_CONSUL_DET = 46 };

class FaultsPage : public kp::test::FramePageTest
{
protected:
    void SetUp() override
    {
        QStringList reset;
        for (const char *t : {"customer", "custConsul", "custConsulDet", "staff", "_tq_oplog", "_tq_sysmodcfg", "_tq_billIdSeq"})
            reset << QStringLiteral("delete from %1").arg(QLatin1String(t));
        SetUpFrame(QStringLiteral("faultspage"), reset, {DO_STAFF, DO_CUSTOMER, DO_CONSUL, DO_CONSUL_DET});
    }

    // Acts on the first visible top-level widget of class D once it shows (a modal dialog's own loop
    // runs the act).
    template <class D>
    static std::unique_ptr<QTimer> onDialog(std::function<void(D *)> act)
    {
        auto t = std::make_unique<QTimer>();
        t->setInterval(20);
        QObject::connect(t.get(), &QTimer::timeout, t.get(), [act, timer = t.get()] {
            for (QWidget *top : QApplication::topLevelWidgets())
                if (auto *d = dynamic_cast<D *>(top); d && d->isVisible()) {
                    timer->stop();
                    act(d);
                    return;
                }
        });
        t->start();
        return t;
    }

    // The list's 导入 with the workbook: the dialog's status and log once the import ended.
    struct ImportRun
    {
        bool opened = false;
        QString status, log;
    };
    ImportRun importFromList(CCtrlAndWBView *v, const QString &file, bool keepNumbers, const QString &shotName)
    {
        ImportRun run;
        const auto watch = onDialog<CDlgImportData>([&](CDlgImportData *d) {
            run.opened = true;
            static_cast<QLineEdit *>(d->Ctrl(CDlgImportData::IDC_FILE))->setText(file);
            if (d->Ctrl(CDlgImportData::IDC_RESBILLID)->isEnabled())
                static_cast<QCheckBox *>(d->Ctrl(CDlgImportData::IDC_RESBILLID))->setChecked(keepNumbers);
            static_cast<QPushButton *>(d->Ctrl(CDlgImportData::IDC_BEGIN))->click();
            d->WaitForIdle();
            EXPECT_TRUE(pumpUntil([&] { return d->Ctrl(CDlgImportData::IDC_BEGIN)->isEnabled(); }, kp::test::kPageIdleCapMs)) << "the import did not end";
            SettlePage();
            run.status = static_cast<QLabel *>(d->Ctrl(CDlgImportData::IDC_STATUS))->text();
            run.log = static_cast<QPlainTextEdit *>(d->Ctrl(CDlgImportData::IDC_LOG))->toPlainText();
            kp::test::SaveScreenshot(d, shot(shotName));
            d->OnQuit();
        });
        js(v, QStringLiteral("setTimeout(function(){onImport();}, 0); 1"));
        EXPECT_TRUE(pumpUntil([&] { return run.opened && !QApplication::activeModalWidget(); }, 60000)) << "the import dialog did not close";
        SettlePage();
        return run;
    }
};

QString writeCustomers(const QString &path)
{
    kp::office::WorkbookWriter w;
    if (!w.open(path))
        return w.error();
    const int s = w.addSheet(QStringLiteral("客户信息"));
    const QStringList head{QStringLiteral("客户名称"), QStringLiteral("手机"), QStringLiteral("登记日期")};
    for (int c = 0; c < head.size(); ++c)
        w.writeText(s, 0, c, head[c]);
    const QStringList names{QStringLiteral("甲"), QStringLiteral("乙")};
    for (int r = 0; r < names.size(); ++r) {
        w.writeText(s, r + 1, 0, names[r]);
        w.writeText(s, r + 1, 1, QStringLiteral("1390000000%1").arg(r));
        w.writeText(s, r + 1, 2, QStringLiteral("2026-12-0%1").arg(r + 1));
    }
    return w.close() ? QString() : w.error();
}

// 导入 of the customer list (a single table, .xlsx, numbers made by the system) and of the
// consultation list (a bill with its visits, .xls, the workbook's numbers kept).
TEST_P(FaultsPage, ListImportsWorkbooks)
{
    auto *v = openDO<CSingleTableView>(DO_CUSTOMER, "custName");
    ASSERT_TRUE(v);
    queryAll(v);
    const QString book = app.filePath(QStringLiteral("customers.xlsx"));
    ASSERT_EQ(writeCustomers(book), QString());
    const ImportRun c = importFromList(v, book, false, QStringLiteral("faults_import_customers"));
    ASSERT_TRUE(c.opened);
    EXPECT_EQ(c.status, QStringLiteral("导入成功！详细信息请查看日志")) << qPrintable(c.log);
    EXPECT_EQ(rows(QStringLiteral("select custId || ':' || custName || ':' || mobile from customer order by custId")),
              (QStringList{QStringLiteral("KHXX-0001:甲:13900000000"), QStringLiteral("KHXX-0002:乙:13900000001")}));
    // the list shows them once refreshed
    js(v, QStringLiteral("onRefresh()"));
    EXPECT_TRUE(pumpUntil([&] { return v->GetList()->GetItemCount() == 2; }, kp::test::kPageIdleCapMs));

    auto *b = openDO<CMainDetailView>(DO_CONSUL, "custName");
    ASSERT_TRUE(b);
    queryAll(b);
    const QString xls = qEnvironmentVariable("KP_SOURCE_DIR") + QStringLiteral("/tests/core/query/fixtures/import.xls");
    const ImportRun r = importFromList(b, xls, true, QStringLiteral("faults_import_bills"));
    ASSERT_TRUE(r.opened);
    EXPECT_EQ(r.status, QStringLiteral("导入成功！详细信息请查看日志")) << qPrintable(r.log);
    EXPECT_EQ(rows(QStringLiteral("select custConsulId || ':' || custName from custConsul order by custConsulId")),
              (QStringList{QStringLiteral("X1:甲"), QStringLiteral("X2:乙")}));
    EXPECT_EQ(rows(QStringLiteral("select custConsulId || ':' || visitor from custConsulDet")), QStringList{QStringLiteral("X2:张")});
}

// Saves refused by the page's checks take no formal number: the next saved record gets the number the
// refused one would have had, and the reservation stands where the saved records left it.
TEST_P(FaultsPage, RefusedSavesKeepTheirNumbers)
{
    auto *v = openDO<CSingleTableView>(DO_CUSTOMER, "custName");
    ASSERT_TRUE(v);
    typeInto(v, "custName", QStringLiteral("甲"));
    saveAndContinue(v);
    // the same name again: refused by the unique name
    typeInto(v, "custName", QStringLiteral("甲"));
    {
        MessageBoxScript boxes;
        boxes.answerRest(IDOK);
        click(v, "a_save");
        ASSERT_TRUE(pumpUntil([&] { return boxes.count() >= 1; }, kp::test::kPageIdleCapMs));
        SettlePage();
        EXPECT_TRUE(boxes.texts().join(u'|').contains(QStringLiteral("已经存在"))) << qPrintable(boxes.texts().join(u'|'));
    }
    typeInto(v, "custName", QStringLiteral("乙"));
    saveAndContinue(v);
    EXPECT_EQ(rows(QStringLiteral("select custId from customer order by custId")),
              (QStringList{QStringLiteral("KHXX-0001"), QStringLiteral("KHXX-0002")}));
    EXPECT_EQ(rows(QStringLiteral("select lastNo from _tq_billIdSeq where seqKey='customer|KHXX-'")), QStringList{QStringLiteral("2")});

    // A bill refused for its empty customer name, then saved.
    auto *b = openDO<CMainDetailView>(DO_CONSUL, "custName");
    ASSERT_TRUE(b);
    {
        MessageBoxScript boxes;
        boxes.answerRest(IDOK);
        click(b, "a_save");
        ASSERT_TRUE(pumpUntil([&] { return boxes.count() >= 1; }, kp::test::kPageIdleCapMs));
        SettlePage();
        ASSERT_EQ(boxes.count(), 1);
        EXPECT_EQ(QString(boxes.last().text).remove(u' '), QStringLiteral("“客户名称”不能为空！"));
    }
    EXPECT_TRUE(rows(QStringLiteral("select lastNo from _tq_billIdSeq where seqKey like 'custConsul|%'")).isEmpty());
    typeInto(b, "custName", QStringLiteral("乙"));
    saveAndContinue(b);
    const QStringList bills = rows(QStringLiteral("select custConsulId from custConsul"));
    ASSERT_EQ(bills.size(), 1);
    EXPECT_TRUE(bills[0].endsWith(QLatin1String("1"))) << qPrintable(bills[0]);
    EXPECT_EQ(rows(QStringLiteral("select lastNo from _tq_billIdSeq where seqKey like 'custConsul|%'")), QStringList{QStringLiteral("1")});
}

// A typed customer or staff name gives the record its help code (the initials of its pinyin), which the
// pickers search.
TEST_P(FaultsPage, NamesGiveTheirHelpCodes)
{
    auto *c = openDO<CSingleTableView>(DO_CUSTOMER, "custName");
    ASSERT_TRUE(c);
    typeInto(c, "custName", QStringLiteral("李建国"));
    EXPECT_EQ(js(c, QStringLiteral("frmMain.pyHelperCode.value")), QStringLiteral("ljg"));
    saveAndContinue(c);
    EXPECT_EQ(rows(QStringLiteral("select pyHelperCode from customer")), QStringList{QStringLiteral("ljg")});
    closeTabs();
    auto *s = openDO<CMainDetailView>(DO_STAFF, "staffName");
    ASSERT_TRUE(s);
    typeInto(s, "staffName", QStringLiteral("李小明"));
    saveAndContinue(s);
    EXPECT_EQ(rows(QStringLiteral("select pyHelperCode from staff")), QStringList{QStringLiteral("lxm")});
}

// The 查询 menu opened by the pointer stays open when the user clicks 查询 itself, and closes on a
// click elsewhere.
TEST_P(FaultsPage, QueryMenuStaysOpenOnAClickOnItsLink)
{
    for (const quint32 doid : {quint32(DO_CUSTOMER), quint32(DO_CONSUL)}) {
        SCOPED_TRACE(doid);
        auto *v = openDO<CCtrlAndWBView>(doid, "custName");
        ASSERT_TRUE(v);
        const auto fire = [&](const char *id, const char *type) {
            js(v, QStringLiteral("document.getElementById('%1').dispatchEvent(new MouseEvent('%2',{bubbles:true,cancelable:true,view:window})); 1")
                      .arg(QLatin1String(id), QLatin1String(type)));
        };
        const auto menu = [&] { return js(v, QStringLiteral("document.getElementById('idQuery').style.visibility")); };
        // the first hover has the view fill the page's menus, which then shows this one
        fire("query", "mouseover");
        EXPECT_TRUE(pumpUntil([&] { return menu() == QLatin1String("visible"); }, 10000)) << qPrintable(menu());
        fire("query", "click");
        EXPECT_EQ(menu(), QStringLiteral("visible"));
        js(v, QStringLiteral("document.body.click(); 1"));
        EXPECT_EQ(menu(), QStringLiteral("hidden"));
        closeTabs();
    }
}

// 清空 and the next input page after a save bring back the page's defaults (the registration date).
TEST_P(FaultsPage, ClearKeepsTheDefaults)
{
    auto *v = openDO<CSingleTableView>(DO_CUSTOMER, "custName");
    ASSERT_TRUE(v);
    const QString today = js(v, QStringLiteral("frmMain.createDate.value"));
    ASSERT_FALSE(today.isEmpty());
    typeInto(v, "custName", QStringLiteral("甲"));
    typeInto(v, "createDate", QStringLiteral("2020-01-02"));
    click(v, "a_clear");
    SettlePage();
    EXPECT_EQ(js(v, QStringLiteral("frmMain.custName.value")), QString());
    EXPECT_EQ(js(v, QStringLiteral("frmMain.createDate.value")), today);
    EXPECT_TRUE(kp::test::SaveScreenshot(frame, shot(QStringLiteral("faults_cleared"))));
    // saved after 清空, then the next input page
    typeInto(v, "custName", QStringLiteral("甲"));
    saveAndContinue(v);
    EXPECT_EQ(js(v, QStringLiteral("frmMain.createDate.value")), today);
    typeInto(v, "custName", QStringLiteral("乙"));
    saveAndContinue(v);
    EXPECT_EQ(rows(QStringLiteral("select custName from customer order by custName")),
              (QStringList{QStringLiteral("乙"), QStringLiteral("甲")}));
    for (const QString &d : rows(QStringLiteral("select createDate from customer")))
        EXPECT_EQ(d.left(10), today);
    expectNoScriptErrors(v);
}

// Leaving a page with input not saved asks first: the exit of an input page, the next record and
// the way back to the list of a modify page, the tab's close; nothing is asked when nothing changed.
TEST_P(FaultsPage, UnsavedInputIsNotLostWithoutAsking)
{
    const QString ask = QStringLiteral("是否保存对当前记录的修改？");
    auto *v = openDO<CSingleTableView>(DO_CUSTOMER, "custName");
    ASSERT_TRUE(v);
    CKpChildFrame *child = frame->ActiveChildFrame();
    // nothing typed: the tab closes without a question
    {
        MessageBoxScript boxes;
        child->close();
        ASSERT_TRUE(pumpUntil([&] { return frame->ChildFrames().isEmpty(); }, kp::test::kPageIdleCapMs));
        EXPECT_EQ(boxes.count(), 0);
    }
    v = openDO<CSingleTableView>(DO_CUSTOMER, "custName");
    ASSERT_TRUE(v);
    child = frame->ActiveChildFrame();
    typeInto(v, "custName", QStringLiteral("甲"));
    EXPECT_TRUE(kp::test::SaveScreenshot(frame, shot(QStringLiteral("faults_unsaved_input"))));
    // the tab's close and the page's exit: Cancel keeps the page with its input
    {
        MessageBoxScript boxes;
        boxes.answer(IDCANCEL).answer(IDCANCEL);
        child->close();
        js(v, QStringLiteral("onExit()"));
        ASSERT_TRUE(pumpUntil([&] { return boxes.count() == 2; }, kp::test::kPageIdleCapMs));
        SettlePage();
        EXPECT_EQ(boxes.texts(), (QStringList{ask, ask}));
        EXPECT_EQ(frame->ChildFrames().size(), 1);
        EXPECT_EQ(js(v, QStringLiteral("frmMain.custName.value")), QStringLiteral("甲"));
    }
    // Yes saves the page and stays
    {
        MessageBoxScript boxes;
        boxes.answer(IDYES).answer(IDNO);
        js(v, QStringLiteral("onExit()"));
        ASSERT_TRUE(pumpUntil([&] { return boxes.count() == 2; }, kp::test::kPageIdleCapMs));
        EXPECT_EQ(boxes.texts(), (QStringList{ask, QStringLiteral("保存成功！\n\n是否清空当前内容并继续录入下条数据？")}));
    }
    EXPECT_EQ(rows(QStringLiteral("select custName from customer")), QStringList{QStringLiteral("甲")});
    SettlePage();
    // saved: the exit asks nothing more
    {
        MessageBoxScript boxes;
        js(v, QStringLiteral("onExit()"));
        ASSERT_TRUE(pumpUntil([&] { return frame->ChildFrames().isEmpty(); }, kp::test::kPageIdleCapMs));
        EXPECT_EQ(boxes.count(), 0);
    }
    v = openDO<CSingleTableView>(DO_CUSTOMER, "custName");
    ASSERT_TRUE(v);
    typeInto(v, "custName", QStringLiteral("乙"));
    saveAndContinue(v);
    ASSERT_EQ(queryAll(v), 2);
    openRow(v, 0);
    // the modify page: the next record and the way back ask, No leaves and drops the change
    typeInto(v, "mobile", QStringLiteral("13900000009"));
    {
        MessageBoxScript boxes;
        boxes.answer(IDNO);
        js(v, QStringLiteral("onTraverse('next')"));
        ASSERT_TRUE(pumpUntil([&] { return boxes.count() == 1; }, kp::test::kPageIdleCapMs));
        EXPECT_EQ(boxes.last().text, ask);
        SettlePage();
    }
    ASSERT_TRUE(pumpUntil([&] { return js(v, QStringLiteral("frmMain.beInited.value")) == QLatin1String("1"); }, kp::test::kPageIdleCapMs));
    typeInto(v, "mobile", QStringLiteral("13900000008"));
    {
        MessageBoxScript boxes;
        boxes.answer(IDCANCEL);
        js(v, QStringLiteral("onBack()"));
        ASSERT_TRUE(pumpUntil([&] { return boxes.count() == 1; }, kp::test::kPageIdleCapMs));
        SettlePage();
        EXPECT_EQ(v->m_nCurrMode, KP_PM_MODIFY);
    }
    // put back as it was: nothing to ask
    typeInto(v, "mobile", QString());
    {
        MessageBoxScript boxes;
        js(v, QStringLiteral("onBack()"));
        ASSERT_TRUE(pumpUntil([&] { return v->m_nCurrMode == KP_PM_QUERY; }, kp::test::kPageIdleCapMs));
        EXPECT_EQ(boxes.count(), 0);
    }
    EXPECT_TRUE(rows(QStringLiteral("select mobile from customer where mobile is not null and mobile<>''")).isEmpty());
    // 查询全部 from a modify page empties the conditions first: an unchanged page asks nothing
    openRow(v, 0);
    const QString name = js(v, QStringLiteral("frmMain.custName.value"));
    {
        MessageBoxScript boxes;
        EXPECT_EQ(queryAll(v), 2);
        EXPECT_EQ(boxes.count(), 0);
    }
    // a changed one asks; Cancel keeps the page as the user left it, No lists
    openRow(v, 0);
    typeInto(v, "mobile", QStringLiteral("13900000007"));
    {
        MessageBoxScript boxes;
        boxes.answer(IDCANCEL);
        js(v, QStringLiteral("onClear(true);onQuery(1,1)"));
        ASSERT_TRUE(pumpUntil([&] { return boxes.count() == 1; }, kp::test::kPageIdleCapMs));
        SettlePage();
        EXPECT_EQ(boxes.last().text, ask);
        EXPECT_EQ(v->m_nCurrMode, KP_PM_MODIFY);
        EXPECT_EQ(js(v, QStringLiteral("frmMain.mobile.value")), QStringLiteral("13900000007"));
        EXPECT_EQ(js(v, QStringLiteral("frmMain.custName.value")), name);
    }
    {
        MessageBoxScript boxes;
        boxes.answer(IDNO);
        EXPECT_EQ(queryAll(v), 2);
        EXPECT_EQ(boxes.texts(), QStringList{ask});
    }
    EXPECT_TRUE(rows(QStringLiteral("select mobile from customer where mobile is not null and mobile<>''")).isEmpty());
}

// The dialogs of the list: Escape closes the import and export dialogs; the advanced query, import
// and export dialogs open centred on the main window and inside the screen.
TEST_P(FaultsPage, DialogsOpenCentredAndEscapeCloses)
{
    auto *v = openDO<CMainDetailView>(DO_CONSUL, "custName");
    ASSERT_TRUE(v);
    queryAll(v);
    const QRect avail = frame->screen()->availableGeometry();
    struct Case { const char *name; const char *script; bool escapeCloses; };
    const Case cases[] = {
        {"faults_dialog_query", "onQuery(1,0)", true},
        {"faults_dialog_import", "onImport()", true},
        {"faults_dialog_export", "onExpQryData()", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString cls;
        QRect at;
        bool closed = false;
        const auto watch = onDialog<QDialog>([&](QDialog *d) {
            cls = QString::fromLatin1(d->metaObject()->className());
            SettlePage();
            at = d->frameGeometry();
            kp::test::SaveScreenshot(d, shot(QString::fromLatin1(c.name)));
            d->activateWindow();
            QTest::qWaitForWindowActive(d);
            QTest::keyClick(d, Qt::Key_Escape);
            closed = pumpUntil([&] { return !d->isVisible(); }, kp::test::kPageIdleCapMs);
            if (!closed)
                d->reject();
        });
        js(v, QStringLiteral("setTimeout(function(){%1;}, 0); 1").arg(QLatin1String(c.script)));
        ASSERT_TRUE(pumpUntil([&] { return !cls.isEmpty() && !QApplication::activeModalWidget(); }, kp::test::kPageIdleCapMs));
        SettlePage();
        EXPECT_TRUE(avail.contains(at)) << qPrintable(cls) << " " << at.x() << "," << at.y() << " " << at.width() << "x" << at.height();
        const QPoint off = at.center() - frame->frameGeometry().center();
        EXPECT_LE(off.manhattanLength(), 4) << qPrintable(cls) << " " << off.x() << "," << off.y();
        EXPECT_EQ(closed, c.escapeCloses) << qPrintable(cls);
    }
}

// Qt's own dialogs speak Chinese once the translations are installed, as the program does at start.
TEST(QtTranslations, StandardDialogsSpeakChinese)
{
    QTranslator *t = KP_InstallQtTranslations();
    ASSERT_TRUE(t) << "qtbase_zh_CN missing (scripts/setup installs qt6-translations-l10n)";
    QFileDialog d(nullptr, QString(), QDir::tempPath());
    d.setOption(QFileDialog::DontUseNativeDialog);
    d.setFileMode(QFileDialog::ExistingFile);
    d.show();
    SettlePage();
    QStringList texts;
    for (QAbstractButton *b : d.findChildren<QAbstractButton *>())
        texts << b->text();
    for (QLabel *l : d.findChildren<QLabel *>())
        texts << l->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("取消"))) << qPrintable(texts.join(u'|'));
    EXPECT_FALSE(texts.contains(QStringLiteral("Cancel")) || texts.contains(QStringLiteral("&Open"))) << qPrintable(texts.join(u'|'));
    EXPECT_TRUE(kp::test::SaveScreenshot(&d, QStringLiteral("faults_file_dialog")));
    d.close();
    QCoreApplication::removeTranslator(t);
    delete t;
}

INSTANTIATE_TEST_SUITE_P(Engines, FaultsPage, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         [](const ::testing::TestParamInfo<DbEngine> &i) { return TestDb::engineName(i.param); });

} // namespace faults_pagetest
