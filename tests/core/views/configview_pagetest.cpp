// The configuration view on the system information (417) in the real browser engine: the page from an
// empty and a filled table (the logo shown), saving by replacing the row, the kept password, a failed
// delete, the read-only cases, and printing on a named PDF printer with the setup's copy count.
#include "app/Catalogue.h"
#include "core/base/KpCatalog.h"
#include "core/base/KpCoreServices.h"
#include "core/data/DataAgent.h"
#include "core/data/Diagnose.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpRs.h"
#include "core/base/DataDefine.h"
#include "core/forms/PageText.h"
#include "core/query/DlgAdvPrintSetup.h"
#include "core/shell/KpCoreHookers.h"
#include "core/views/ConfigView.h"
#include "platform/print/KpPrinters.h"
#include "platform/sys/AppPaths.h"
#include "platform/sys/IniFile.h"
#include "tests/common/MessageBoxScript.h"
#include "tests/common/PageTest.h"
#include "tests/common/PageTestDb.h"
#include "tests/common/TestDb.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMainWindow>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace configview_pagetest {

using kp::test::MessageBoxScript;
using kp::test::PageEnv;

enum : quint32 { DO_SYSINFO = 417 };

// Hands the view the fixture's page in place of one it would host itself. The pointer is borrowed
// and stays null until SetUp sets it, so nothing may be dispatched to the view before then.
class PageConfigView : public CConfigView
{
public:
    kp::html::HtmlDocument *GetHtmlDocument() const override { return doc; }
    kp::html::HtmlDocument *doc = nullptr;
};

class ConfigPage : public kp::test::FormPageTest
{
protected:
    // The order matters: the globals are saved before the test changes them, the database is open
    // before the definition of 417 is loaded, and the catalogue is set before its definitions are
    // allocated and looked up.
    void SetUp() override
    {
        // The qualified call goes straight to PageTest, so an override in FormPageTest would not
        // run. TearDown does the same, which keeps the two paired.
        kp::test::PageTest::SetUp();
        ASSERT_TRUE(app.isValid());
        saved = {g_strAppPath, g_strCurrUserName, g_stDbEnv};
        ASSERT_EQ(kp::test::OpenPageTestDb(app.path(), QStringLiteral("configpage"), log, agent), QString());
        KP_SetCatalog(KP_DO_COUNT, KP_MODULE_COUNT, g_arrViewAttr, g_arrViewSpecialAttr, g_arrKpModule);
        KP_AllocDODefines(KP_DO_COUNT);
        CKpRs rs;
        ASSERT_TRUE(EnsureDOLoaded(int(DO_SYSINFO), rs));
        // This points at the shared attribute entry, not a copy. Both rights fields are therefore
        // saved before the first write and put back in TearDown, or a test's rights would leak
        // into the next one.
        va = KP_GetViewAttr(DO_SYSINFO);
        savedRights[0] = va->granted;
        savedRights[1] = va->controlled;
        va->granted = KP_RIGHT_MASK;
        g_strCurrUserName = QStringLiteral("管理员");
        view.m_nDOID = DO_SYSINFO;
        // Keeps only the low eight bits of the catalogue flags; 0x1234, for instance, would become
        // 0x34. Tests that need other flags overwrite the field before show().
        view.m_nDOFlags = va->flags & 0xFF;
        view.doc = &doc();
        view.resize(800, 600);
        started = 0;
        // Counts the calls instead of starting a sender. The lambda captures this fixture, so
        // TearDown has to clear the hook before the fixture is destroyed.
        KP_Services().startSmsSender = [this](QWidget *) { ++started; };
        g_strAppPath = QDir::toNativeSeparators(PageEnv::appFolder());
        PageEnv::addBuiltImages();
    }
    void TearDown() override
    {
        KP_Services().startSmsSender = {};
        // Null when SetUp stopped before the lookup, in which case there are no saved rights to
        // write back.
        if (va) {
            va->granted = savedRights[0];
            va->controlled = savedRights[1];
        }
        // The definitions are freed while the catalogue is still set, in the reverse order of
        // SetUp.
        KP_FreeDODefines();
        KP_SetCatalog(0, 0, nullptr, nullptr, nullptr);
        kp::test::ClosePageTestDb(log, agent);
        g_strAppPath = saved.appPath;
        g_strCurrUserName = saved.user;
        g_stDbEnv = saved.env;
        // The print test points this at a file in its own temporary folder, which is already
        // deleted when TearDown runs, so the setting must not outlast the test.
        KpPrinters::SetConfigFile(QString());
        kp::test::PageTest::TearDown();
    }

    // The view completes "about:blank": the page of the table's row.
    void show()
    {
        view.DispatchNow(QStringLiteral("about:blank"));
        kp::test::SettlePage();
        EXPECT_TRUE(doc().scriptErrors().isEmpty()) << doc().scriptErrors().join(u'\n').toStdString();
        // Cleared so that a later show() in the same test reports only its own script errors.
        doc().clearScriptErrors();
    }
    QString js(const QString &expr) { return doc().evaluate(expr).toString(); }
    QString val(const QString &name) { return js(QStringLiteral("document.getElementsByName('%1')[0].value").arg(name)); }
    // The value is pasted unescaped between single quotes, so callers must pass text without
    // quotes, backslashes or line breaks.
    void type(const QString &name, const QString &value)
    {
        js(QStringLiteral("document.getElementsByName('%1')[0].value='%2'").arg(name, value));
    }
    // The double negation turns an element or null into a boolean, which arrives here as the text
    // "true" or "false".
    bool has(const char *id) { return js(QStringLiteral("!!document.getElementById('%1')").arg(QLatin1String(id))) == QLatin1String("true"); }
    // Clicks the link and runs the command it sends through the view; the boxes shown.
    QStringList clickAndDispatch(const char *id)
    {
        // Drops commands left from earlier clicks, so that waitCommands(1) and value(0) refer to
        // this click.
        commands.clear();
        click(QString::fromLatin1(id));
        // The returned text equals no expected box text, so a dead link fails the caller's
        // comparison instead of passing as "no boxes shown".
        if (!waitCommands(1))
            return {QStringLiteral("no command")};
        // Set up after the click and before the dispatch: the click only records the command, and
        // the boxes come up while the view runs it. Each is answered with OK.
        MessageBoxScript box;
        box.answerRest(IDOK);
        view.DispatchNow(commands.value(0));
        return box.texts();
    }
    int rows() { return scalar(QStringLiteral("select count(*) from sysInfo")).toInt(); }
    // Gives the first column of the first row, or an invalid QVariant when there is no row. That
    // converts to 0 or an empty string, so callers need no check of their own.
    QVariant scalar(const QString &sql)
    {
        DbRows r;
        EXPECT_TRUE(agent->ExecuteQuery(sql, r)) << qPrintable(sql);
        return r.isEOF() ? QVariant() : r.value(0);
    }
    // Draws a 200 by 30 bar on a 240 by 80 background. The drawing is fixed, so a second call can
    // be compared with the stored bytes, and the 3:1 shape is what the logo test measures on the
    // page.
    static QByteArray logoPng()
    {
        QImage img(QSize(240, 80), QImage::Format_RGB32);
        img.fill(QColor(20, 110, 180));
        for (int x = 20; x < 220; ++x)
            for (int y = 25; y < 55; ++y)
                img.setPixelColor(x, y, QColor(250, 200, 40));
        QByteArray b;
        QBuffer buf(&b);
        buf.open(QIODevice::WriteOnly);
        img.save(&buf, "PNG");
        return b;
    }

    // SetUp fills this from a braced list, so the order of the members matters.
    struct Saved {
        QString appPath, user;
        _stDbEnv env;
    } saved;
    QTemporaryDir app;
    std::unique_ptr<CDiagnose> log;
    std::unique_ptr<CDataAgent> agent;
    _VIEW_ATTR_ *va = nullptr;
    // Index 0 holds granted, index 1 holds controlled.
    quint32 savedRights[2] = {};
    PageConfigView view;
    int started = 0;
};

TEST_F(ConfigPage, EmptyTableShowsTheInputFormAndSavingTwiceKeepsOneRow)
{
    // The test database starts with a row in this table, which the other tests update, so the
    // empty case has to be made first.
    ASSERT_TRUE(agent->Execute(QStringLiteral("delete from sysInfo")));
    show();
    EXPECT_TRUE(view.m_strRecordKey.isEmpty());
    EXPECT_EQ(val(QStringLiteral("currMode")), QStringLiteral("input"));
    EXPECT_TRUE(val(QStringLiteral("corpName")).isEmpty());
    for (const char *id : {"a_clear", "a_save", "a_print", "a_exit"})
        EXPECT_TRUE(has(id)) << id;
    EXPECT_EQ(js(QStringLiteral("document.getElementById('logoImg').style.visibility")), QStringLiteral("hidden"));
    kp::test::SaveScreenshot(PageEnv::window(), QStringLiteral("configview_empty"));

    // The first pass saves into an empty table, the second over the row just written. The page is
    // not shown again in between, so the second save must cope with what the first one left
    // behind.
    for (const char *name : {"蓝湾装饰工程有限公司", "蓝湾装饰"}) {
        type(QStringLiteral("corpName"), QString::fromUtf8(name));
        EXPECT_EQ(clickAndDispatch("a_save"), QStringList{QStringLiteral("保存成功！")});
        EXPECT_EQ(commands.value(0), QStringLiteral("about:save"));
        EXPECT_EQ(rows(), 1);
        EXPECT_EQ(scalar(QStringLiteral("select corpName from sysInfo")).toString(), QString::fromUtf8(name));
    }
    EXPECT_EQ(started, 2);   // the background services take the new settings
}

TEST_F(ConfigPage, FilledTableShowsTheRowAndItsLogo)
{
    // The expected result 1 also checks that the table starts with exactly one row.
    ASSERT_EQ(agent->ExecuteParams(QStringLiteral("update sysInfo set corpName=?, logoImg=?, logoImgFExt='png', smsAcctId='kp01'"),
                                   {QStringLiteral("蓝湾装饰工程有限公司"), logoPng()}),
              1);
    show();
    EXPECT_FALSE(view.m_strRecordKey.isEmpty());
    EXPECT_EQ(val(QStringLiteral("corpName")), QStringLiteral("蓝湾装饰工程有限公司"));
    EXPECT_EQ(val(QStringLiteral("smsAcctId")), QStringLiteral("kp01"));
    EXPECT_EQ(js(QStringLiteral("document.getElementById('logoImg').style.visibility")), QStringLiteral("visible"));
    // The image loads on its own time, so its natural width is polled for up to three seconds. 240
    // is the width drawn by logoPng, which shows that the real picture was decoded.
    EXPECT_TRUE(QTest::qWaitFor([&] { return js(QStringLiteral("document.getElementById('logoImg').naturalWidth")) == QLatin1String("240"); },
                                3000));
    const int w = js(QStringLiteral("document.getElementById('logoImg').width")).toInt();
    const int h = js(QStringLiteral("document.getElementById('logoImg').height")).toInt();
    EXPECT_GT(w, 1);
    // 240 / 80 is 3. The tolerance absorbs rounding to whole pixels: 100 by 33 gives 3.03.
    EXPECT_NEAR(double(w) / double(h), 3.0, 0.1);
    // the logo's caption stands left of it, and the row after it lines up with the grid
    EXPECT_EQ(js(QStringLiteral("document.getElementById('tdfn_logoImg').innerText.trim()")), QStringLiteral("公司标志"));
    EXPECT_LT(js(QStringLiteral("document.getElementById('tdfn_logoImg').getBoundingClientRect().right")).toDouble(),
              js(QStringLiteral("document.getElementById('td_logoImg').getBoundingClientRect().left")).toDouble() + 1);
    EXPECT_EQ(js(QStringLiteral("document.getElementById('td_logoImg').parentNode.cells.length")),
              js(QStringLiteral("document.getElementById('tdfn_corpName').parentNode.cells.length")));
    kp::test::SaveScreenshot(PageEnv::window(), QStringLiteral("configview_sysinfo"));

    // saved again: the logo goes back in from the file the page shows
    EXPECT_EQ(clickAndDispatch("a_save"), QStringList{QStringLiteral("保存成功！")});
    EXPECT_EQ(rows(), 1);
    // Compared byte for byte, so a save that encoded the picture anew would fail here.
    EXPECT_EQ(scalar(QStringLiteral("select logoImg from sysInfo")).toByteArray(), logoPng());
}

TEST_F(ConfigPage, AnUntouchedPasswordIsKeptATypedOneStored)
{
    ASSERT_TRUE(agent->Execute(QStringLiteral("update sysInfo set corpName='蓝湾', smsPwd='old-secret'")));
    show();
    // The stored password is not sent to the page, so an empty field at saving has to mean
    // "unchanged", not "delete it".
    EXPECT_TRUE(val(QStringLiteral("smsPwd")).isEmpty());
    EXPECT_EQ(clickAndDispatch("a_save"), QStringList{QStringLiteral("保存成功！")});
    EXPECT_EQ(scalar(QStringLiteral("select smsPwd from sysInfo")).toString(), QStringLiteral("old-secret"));
    show();
    type(QStringLiteral("smsPwd"), QStringLiteral("new-secret"));
    EXPECT_EQ(clickAndDispatch("a_save"), QStringList{QStringLiteral("保存成功！")});
    EXPECT_EQ(scalar(QStringLiteral("select smsPwd from sysInfo")).toString(), QStringLiteral("new-secret"));
    EXPECT_EQ(rows(), 1);
}

TEST_F(ConfigPage, AFailedDeleteLeavesTheTableAsItWas)
{
    ASSERT_TRUE(agent->Execute(QStringLiteral("update sysInfo set corpName='蓝湾'")));
    // An SQLite trigger that aborts each delete on the table, which makes the replacing save fail
    // at its first step.
    ASSERT_TRUE(agent->Execute(QStringLiteral("create trigger sysInfoKeep before delete on sysInfo begin select raise(abort, 'kept'); end")));
    show();
    type(QStringLiteral("corpName"), QStringLiteral("新名称"));
    // the data layer reports the statement's error, then the save fails
    const QStringList boxes = clickAndDispatch("a_save");
    // An assertion, because last() on an empty list is not allowed.
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes.last(), QStringLiteral("保存失败！"));
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(scalar(QStringLiteral("select corpName from sysInfo")).toString(), QStringLiteral("蓝湾"));
    // The services are started only after a successful save.
    EXPECT_EQ(started, 0);
}

TEST_F(ConfigPage, ReadOnlyCasesHaveNoSaveButtonAndNoEffect)
{
    ASSERT_TRUE(agent->Execute(QStringLiteral("update sysInfo set corpName='蓝湾'")));
    // Each case removes one thing only: the first keeps all rights and changes the flags, the
    // second has plain record flags and lacks the add right.
    struct Case {
        const char *what;
        int flags;
        quint32 granted;
    } cases[] = {
        {"read-only view", KP_DOF_RECORD | KP_DOF_LOG, KP_RIGHT_MASK},
        {"no add right", KP_DOF_RECORD, KP_RIGHT_MASK & ~quint32(KP_RIGHT_ADD)},
    };
    for (const Case &c : cases) {
        view.m_nDOFlags = c.flags;
        va->controlled = KP_RIGHT_MASK;
        va->granted = c.granted;
        show();
        EXPECT_FALSE(has("a_save")) << c.what;
        EXPECT_TRUE(has("a_print")) << c.what;
        type(QStringLiteral("corpName"), QStringLiteral("改了"));
        MessageBoxScript none;
        // Called directly, past the missing button, so the refusal has to come from the method
        // itself. The text typed above differs from the stored one, so a write would show.
        EXPECT_EQ(view.SaveConfigRecord(), 0) << c.what;
        EXPECT_EQ(scalar(QStringLiteral("select corpName from sysInfo")).toString(), QStringLiteral("蓝湾")) << c.what;
    }
}

TEST_F(ConfigPage, PrintsOnANamedPdfPrinterWithTheSetupsCopies)
{
    ASSERT_TRUE(agent->Execute(QStringLiteral("update sysInfo set corpName='蓝湾装饰工程有限公司', smsAcctId='kp01'")));
    QTemporaryDir pdf;
    const QString ini = pdf.filePath(QStringLiteral("printers.ini"));
    {
        // The inner block closes the file, and so flushes it, before KpPrinters is pointed at it.
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("[配置PDF]\nfolder=%1\npaper=A4\n").arg(pdf.filePath(QStringLiteral("out"))).toUtf8());
    }
    KpPrinters::SetConfigFile(ini);
    _stAdvPrintSetup s;
    s.forBill = 1;
    s.doIndex = int(DO_SYSINFO);
    const QString setupFile = kp::sys::AppPaths::nativePath(CDlgAdvPrintSetup::SettingsFile(s));
    // The settings file's folder may not exist yet, and it has to before the values are written.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(setupFile).path()));
    // The first entry spells out std::pair so that the list's type can be deduced; the rest take
    // it over. The defCount of 2 is what leads to the two files expected below.
    for (const auto &[k, v] : {std::pair{"defPrinter", "配置PDF"}, {"defCount", "2"}, {"autoLoadTemplate", "1"}, {"paperType", "A4"},
                                  {"topMargin", "1.5"}, {"bottomMargin", "1.5"}, {"leftMargin", "1.8"}, {"rightMargin", "1.8"}})
        ASSERT_TRUE(kp::sys::iniWriteString(setupFile, QStringLiteral("main"), QLatin1String(k), QString::fromUtf8(v)));
    // This file is found by the table name, while the setup above is found by the view's number.
    const QString choice = kp::sys::AppPaths::nativePath(CBillPrintCfgHooker::CfgFile(QStringLiteral("sysInfo")));
    ASSERT_TRUE(kp::sys::iniWriteString(choice, QStringLiteral("main"), QStringLiteral("notPrompt"), QStringLiteral("1")));
    ASSERT_TRUE(kp::sys::iniWriteString(choice, QStringLiteral("main"), QStringLiteral("printFlag"), QStringLiteral("1")));

    // Reads the folder afresh at each call. A folder that does not exist yet gives an empty list,
    // so it also works before the first print.
    auto printed = [&] { return QDir(pdf.filePath(QStringLiteral("out"))).entryList({QStringLiteral("*.pdf")}, QDir::Files); };
    // without the print-bill right: no button, and the command prints nothing
    va->controlled = KP_RIGHT_MASK;
    va->granted = KP_RIGHT_MASK & ~quint32(KP_RIGHT_PRN_BILL);
    show();
    EXPECT_FALSE(has("a_print"));
    // There is no link to click, so the command goes straight to the view, which has to refuse it
    // by itself.
    view.DispatchNow(QStringLiteral("about:blankprint?1"));
    EXPECT_TRUE(printed().isEmpty());

    va->granted = KP_RIGHT_MASK;
    show();
    ASSERT_TRUE(has("a_print"));
    const QStringList told = clickAndDispatch("a_print");
    EXPECT_EQ(commands.value(0), QStringLiteral("about:print?1"));
    QStringList files = printed();
    ASSERT_EQ(files.size(), 2) << qPrintable(files.join(u' '));
    // both copies' files named to the user in one box
    files.sort();
    ASSERT_EQ(told.size(), 1) << qPrintable(told.join(u'|'));
    EXPECT_TRUE(told.first().startsWith(QStringLiteral("已打印到文件：\n"))) << qPrintable(told.first());
    QStringList toldFiles = told.first().section(u'\n', 1, 2).split(u'\n');
    for (QString &f : toldFiles)
        f = QFileInfo(f).fileName();
    toldFiles.sort();
    EXPECT_EQ(toldFiles, files) << qPrintable(told.first());
    const QString first = pdf.filePath(QStringLiteral("out/")) + files.first();
    EXPECT_GT(QFileInfo(first).size(), 1000);
    const QString shots = kp::test::ScreenshotDir();
    // QFile::copy does not overwrite, so a copy from an earlier run has to go first.
    QFile::remove(shots + QStringLiteral("/configview_print.pdf"));
    EXPECT_TRUE(QFile::copy(first, shots + QStringLiteral("/configview_print.pdf")));
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    // The text check runs only where the tool is installed; without it the test ends with the file
    // checks.
    if (!pdftotext.isEmpty()) {
        QProcess p;
        p.start(pdftotext, {first, QStringLiteral("-")});
        p.waitForFinished(30000);
        // Text taken from a PDF can hold compatibility characters that look the same but compare
        // as different, such as U+2F00 for U+4E00. Form KC folds them together before the search.
        const QString text = QString::fromUtf8(p.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
        EXPECT_TRUE(text.contains(QStringLiteral("蓝湾装饰工程有限公司"))) << qPrintable(text);
    }
}

} // namespace configview_pagetest
