// The feedback dialog against a loopback HTTP server, the tip of the day on a page document, and
// the desktop settings offscreen on SQLite and PostgreSQL.
#include "core/base/KpCatalog.h"
#include "core/base/KpCoreServices.h"
#include "core/base/KpProduct.h"
#include "core/data/KpConfig.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpRs.h"
#include "core/lists/AdvListBox.h"
#include "core/lists/AdvStatic.h"
#include "core/maint/DlgDayTips.h"
#include "core/maint/DlgFeedback.h"
#include "core/maint/DlgPsnlCfg.h"
#include "kpCtrl/AdvComboBox.h"
#include "platform/db/DbConnection.h"
#include "platform/html/DomDocument.h"
#include "platform/sys/AppPaths.h"
#include "platform/sys/Gbk.h"
#include "platform/win/Process.h"
#include "tests/common/HttpTestServer.h"
#include "tests/common/MessageBoxScript.h"
#include "tests/common/TemplateAgentTest.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTcpServer>
#include <QUrl>
#include <gtest/gtest.h>

namespace settings_test {

using kp::test::HttpTestServer;
using kp::test::MessageBoxScript;

// Returns void because ASSERT_TRUE can only be used in such a function. A failure ends this
// helper, not the calling test. Missing folders are created and an existing file is replaced
// whole.
void writeText(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

// The log is decoded from GBK. A file that cannot be opened gives an empty string, so a check for
// a line in it fails with an empty text.
QString readLog(const CDiagnose *log)
{
    QFile f(log->GetPath());
    return f.open(QIODevice::ReadOnly) ? kp::sys::fromGbk(f.readAll()) : QString();
}

// ---- feedback ----

class Feedback : public TemplateAgentTest
{
protected:
    // Sets a known product, a running loopback server and an ini that points at it. The title
    // field of the form is later checked against exactly this title, edition and version.
    void SetUp() override
    {
        SetUpTemplateAgent(QStringLiteral("feedback"), {});
        if (IsSkipped() || HasFatalFailure())
            return;
        kp::sys::AppPaths::setAppFolder(app.path());
        _stProduct p;
        p.title = QStringLiteral("Lumarin");
        p.edition = QStringLiteral("专业版");
        p.version = QStringLiteral("2.5.0.0");
        // The previous product must be read before KP_SetProduct replaces it, since TearDown puts
        // this copy back.
        savedProduct = KP_GetProduct();
        KP_SetProduct(p);
        ASSERT_TRUE(server.start());
        configure(server.baseUrl().mid(7), QStringLiteral("/fb/post.asp"));
        // With an empty company name the first form's body is the text alone. The test sets a name
        // later to see it put in front.
        run(QStringLiteral("update sysInfo set corpName=''"));
    }
    void TearDown() override
    {
        KP_SetProduct(savedProduct);
        TemplateAgentTest::TearDown();
    }
    // A null url leaves the key out altogether, which is how a test gets an incomplete
    // configuration. The otherFld value "a|1&b|2" is what arrives in the form as "a=1&b=2".
    void configure(const QString &host, const QString &url)
    {
        QByteArray ini = "[main]\nserver=" + host.toUtf8() + "\ntitleFld=title\nuserFld=user\ncontentFld=body\notherFld=a|1&b|2\n";
        if (!url.isNull())
            ini += "url=" + url.toUtf8() + "\n";
        writeText(kp::sys::AppPaths::nativePath(KP_FeedbackIniPath()), kp::sys::toGbk(QString::fromUtf8(ini)));
    }
    // Submits the text and contact; the boxes shown.
    QStringList submit(const QString &text, const QString &contact = QString())
    {
        MessageBoxScript boxes;
        // The answers are set up before the dialog acts, so that no box waits for a user.
        boxes.answerRest(IDOK);
        CDlgFeedback dlg;
        dlg.TextEdit()->setPlainText(text);
        dlg.ContactEdit()->setText(contact);
        // The texts are read right after this call, so the helper relies on the submission,
        // including its final message, being over when command() returns.
        dlg.Static(CDlgFeedback::IDC_SUBMIT)->command(CDlgFeedback::IDC_SUBMIT);
        return boxes.texts();
    }
    // The last body the server received, decoded as the server reads it.
    QString lastForm()
    {
        const auto reqs = server.requests();
        if (reqs.isEmpty())
            return QString();
        // The escapes are undone on the bytes first and the result is then decoded from GBK. No
        // request at all gives an empty string.
        return kp::sys::fromGbk(QByteArray::fromPercentEncoding(reqs.last().body));
    }

    // The handler reads this at each request, so a test changes the next reply just by assigning
    // it.
    int status = 200;
    HttpTestServer server{[this](const HttpTestServer::Request &) {
        HttpTestServer::Response r;
        r.status = status;
        r.body = "ok";
        return r;
    }};
    _stProduct savedProduct;
};

TEST_P(Feedback, TheFormAsTheServerReceivesIt)
{
    // Shared by the two submissions that the server answers with 200.
    const QString ok = QStringLiteral("提交成功！\n\n谢谢您的宝贵意见，我们将在最短的时间内做出处理。");
    // an empty contact, the fixed fields, "&" and "=" inside the text
    EXPECT_EQ(submit(QStringLiteral("价格&数量=0 有误")), QStringList{ok});
    // A fatal check, because last() on an empty list is not allowed.
    ASSERT_EQ(server.requests().size(), 1);
    const HttpTestServer::Request req = server.requests().last();
    EXPECT_EQ(req.method, "POST");
    EXPECT_EQ(req.target, "/fb/post.asp");
    EXPECT_TRUE(req.contentType.contains("application/x-www-form-urlencoded")) << req.contentType.constData();
    // every separator is encoded: the body is one field to a form reader
    EXPECT_FALSE(req.body.contains('&'));
    EXPECT_FALSE(req.body.contains('='));
    // The empty contact arrives as "无 " with its trailing space. The "&" and "=" typed by the user
    // stand in the decoded text just like the separators, so the form is compared as one string.
    EXPECT_EQ(lastForm(), QStringLiteral("title=Lumarin_专业版_2.5.0.0_%1&user=无 &body=价格&数量=0 有误&a=1&b=2")
                              .arg(pg() ? QStringLiteral("网络") : QStringLiteral("单机")));
    // the company name comes before the text
    run(QStringLiteral("update sysInfo set corpName='蓝湾装饰'"));
    EXPECT_EQ(submit(QStringLiteral("好用"), QStringLiteral("13800000000")), QStringList{ok});
    // Only the end is compared, as the title was checked above. The company name and the text are
    // joined by a carriage return and line feed within the same body field.
    EXPECT_TRUE(lastForm().endsWith(QStringLiteral("&user=13800000000&body=蓝湾装饰\r\n好用&a=1&b=2"))) << qPrintable(lastForm());
    // another status
    status = 500;
    EXPECT_EQ(submit(QStringLiteral("好用")), QStringList{QStringLiteral("提交失败，请随后再试。")});
    // The count includes the submission answered with 500: it did reach the server, and it was
    // sent only once.
    EXPECT_EQ(server.requests().size(), 3);
}

TEST_P(Feedback, NothingIsSentWithoutTextOrServer)
{
    EXPECT_EQ(submit(QString()), QStringList{QStringLiteral("请填写反馈内容")});
    // The server key is still valid here, so the missing path alone has to stop the submission.
    configure(server.baseUrl().mid(7), QString());   // no url
    EXPECT_EQ(submit(QStringLiteral("好用")), QStringList{QStringLiteral("无法获取接收服务器相关信息，反馈失败")});
    // Checked before the server is changed below, so it covers both the empty text and the missing
    // url.
    EXPECT_TRUE(server.requests().isEmpty());
    // a server nobody listens on: the run-log line
    QTcpServer closed;
    // Listening without a port number lets the system choose a free one. Closing the socket again
    // leaves a port where a connection is refused.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    configure(QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("/fb/post.asp"));
    EXPECT_EQ(submit(QStringLiteral("好用")), QStringList{QStringLiteral("提交反馈内容失败，请确定本计算机能够连接 Internet ")});
    EXPECT_TRUE(readLog(log.get()).contains(QStringLiteral("问题反馈：InternetException occur!"))) << qPrintable(readLog(log.get()));
}

// The body is cut at 2047 bytes, never inside a character or an escape.
TEST_P(Feedback, ALongBodyIsCutWhole)
{
    // The tails shift the point where the limit falls. "t=" takes 4 bytes because "=" becomes %3D.
    // At two bytes per Chinese character 1021 of them fit into the other 2043, which gives 2046
    // bytes; with the tail "x" it is 2047, and "%" itself becomes the three bytes %25.
    for (const char *tail : {"", "x", "xx", "%"}) {
        SCOPED_TRACE(tail);
        const QString form = QStringLiteral("t=") + QString::fromLatin1(tail) + QString(1100, QChar(0x4E2D)) + QStringLiteral("=");
        const QByteArray wire = KP_FeedbackWire(form);
        EXPECT_LE(wire.size(), 2047);
        // The lower bound keeps a cut from being too generous: at most two bytes may stay unused.
        EXPECT_GE(wire.size(), 2045);
        // it decodes back to the start of the form
        const QString back = kp::sys::fromGbk(QByteArray::fromPercentEncoding(wire));
        // Being a prefix of the form shows that nothing was altered or dropped before the cut.
        EXPECT_TRUE(form.startsWith(back)) << wire.right(8).toHex().constData();
        // Half a character at the end would decode to the replacement character U+FFFD.
        EXPECT_FALSE(back.contains(QChar(0xFFFD)));
    }
    // an escape at the limit is left out whole
    const QString escapes = QString(681, QChar(u'a')) + QString(700, QChar(u'&'));
    const QByteArray wire = KP_FeedbackWire(escapes);
    EXPECT_TRUE(wire.endsWith("%26")) << wire.right(6).constData();
    EXPECT_EQ(wire.size(), 681 + 455 * 3);
}

INSTANTIATE_TEST_SUITE_P(Engines, Feedback, ::testing::Values(DbEngine::Sqlite),
                         [](const auto &i) { return TestDb::engineName(i.param); });

// ---- tip of the day ----

class DayTips : public ::testing::Test
{
protected:
    // Builds a whole program folder in a temporary directory: help pages, a tips database, the ini
    // and the two page parts around a tip. Globals are saved first where TearDown has to bring
    // them back.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        savedApp = g_strAppPath;
        g_strAppPath = dir.path();
        kp::sys::AppPaths::setAppFolder(dir.path());
        g_nRunMode = 0;
        _stProduct p;
        p.edition = QStringLiteral("专业版");
        savedProduct = KP_GetProduct();
        KP_SetProduct(p);
        // Collects the local file of each opened address instead of starting a browser. The lambda
        // holds this fixture's pointer, so TearDown must remove it.
        kp::win::SetUrlOpener([this](const QUrl &u) {
            opened << u.toLocalFile();
            return true;
        });
        // Exactly the topics the link test expects to be opened; 10000 is the one used when a link
        // names no known topic.
        for (int topic : {10000, 10013, 3})
            writeText(dir.filePath(QStringLiteral("help/%1.html").arg(topic)), "<html></html>");
        // tips 3, 5 and 9 for everyone; 7 only on the network edition, 8 only in another edition
        makeTips({{3, -1, "全部"}, {5, -1, "全部"}, {7, 2, "全部"}, {8, -1, "标准版"}, {9, 0, "专业版"}});
        // currTipIdx is the tip shown last, not the one to show next. The path is relative and
        // uses a backslash, so the dialog has to resolve it against the program folder.
        writeIni("[main]\ndbFile=tips\\t.db\ncurrTipIdx=5\n");
        // The Chinese id in the head is written as GBK, so comparing PageText later also proves
        // that the file is decoded properly.
        writeText(dir.filePath(QStringLiteral("config/sys/dayTips/head")), kp::sys::toGbk(QStringLiteral("<html><body><div id='头'>")));
        writeText(dir.filePath(QStringLiteral("config/sys/dayTips/root")), "</div></body></html>");
    }
    void TearDown() override
    {
        // The opener is removed first, as it refers to this object.
        kp::win::SetUrlOpener(nullptr);
        KP_SetProduct(savedProduct);
        g_nRunMode = 0;
        g_strAppPath = savedApp;
    }
    struct Tip
    {
        // An env of -1 suits any run mode used here, while another value must equal g_nRunMode.
        // The feature is either 全部 or the name of the product's edition.
        int id, env;
        const char *feature;
    };
    // Writes the database through a connection of its own. Each tip's paragraph has the id "tip"
    // plus its number, which is what shown() looks for in the page.
    void makeTips(const QList<Tip> &tips)
    {
        QDir().mkpath(dir.filePath(QStringLiteral("tips")));
        DbConnectParams p;
        p.engine = DbEngine::Sqlite;
        p.path = dir.filePath(QStringLiteral("tips/t.db"));
        p.create = true;
        DbError err;
        std::unique_ptr<DbConnection> db = DbConnection::open(p, &err);
        ASSERT_TRUE(db) << qPrintable(err.message);
        ASSERT_TRUE(db->execute(QStringLiteral("create table tips (tipId integer, content text, useEnv integer, feature text)"), &err));
        for (const Tip &t : tips)
            ASSERT_TRUE(db->execute(QStringLiteral("insert into tips values (%1, '<p id=\"tip%1\">第%1条 <a href=\"about:blankid=3\">帮助</a></p>', %2, '%3')")
                                        .arg(t.id)
                                        .arg(t.env)
                                        .arg(QString::fromUtf8(t.feature)),
                                    &err))
                << qPrintable(err.message);
        // Closed here so that the dialog opens the finished file itself.
        db->close();
    }
    void writeIni(const QByteArray &text)
    {
        writeText(kp::sys::AppPaths::nativePath(KP_DayTipsIniPath()), text);
    }
    // Reads the ini itself rather than the dialog's state. The default -1 tells a key that was
    // never written from one holding 0.
    int iniInt(const char *key)
    {
        return CKpConfig::GetConfigInt(KP_DayTipsIniPath(), QStringLiteral("main"), QString::fromLatin1(key), -1);
    }
    // The tip the page shows.
    static int shown(kp::html::DomDocument &page)
    {
        // The tips that should be left out are looked for too, so a wrong choice is reported by
        // its number; 0 means that no known tip is on the page.
        for (int id : {3, 5, 7, 8, 9})
            if (page.element(QStringLiteral("tip%1").arg(id)))
                return id;
        return 0;
    }

    QTemporaryDir dir;
    QString savedApp;
    _stProduct savedProduct;
    QStringList opened;
};

TEST_F(DayTips, NextAndPreviousWrapOverTheSuitableTips)
{
    // The page is handed to each dialog by pointer and inspected from outside, so it is declared
    // before them and outlives them.
    kp::html::DomDocument page;
    {
        CDlgDayTips dlg(nullptr, &page);
        ASSERT_TRUE(dlg.IsConnected());
        // currTipIdx 5: the dialog starts on 9
        EXPECT_EQ(shown(page), 9);
        EXPECT_TRUE(dlg.PageText().startsWith(QStringLiteral("<html><body><div id='头'>")));
        EXPECT_TRUE(dlg.PageText().endsWith(QStringLiteral("</div></body></html>")));
        // The suitable tips are 3, 5 and 9. From 9, next wraps to 3 and goes on to 5; previous
        // goes back to 3, wraps to 9 and ends on 5. Tips 7 and 8 must never turn up on the way.
        const struct
        {
            int id;
            int expect;
        } steps[] = {{CDlgDayTips::IDC_NEXT, 3}, {CDlgDayTips::IDC_NEXT, 5}, {CDlgDayTips::IDC_PREV, 3},
                     {CDlgDayTips::IDC_PREV, 9}, {CDlgDayTips::IDC_PREV, 5}};
        for (const auto &s : steps) {
            dlg.Static(s.id)->command(s.id);
            EXPECT_EQ(shown(page), s.expect) << s.id;
            // Every move has to be stored at once, not only when the dialog closes; the reopening
            // below depends on it.
            EXPECT_EQ(iniInt("currTipIdx"), s.expect);
        }
    }
    // a reopening continues after the tip shown last (5)
    {
        CDlgDayTips dlg(nullptr, &page);
        EXPECT_EQ(shown(page), 9);
    }
    // on the network edition tip 7 suits too; tip 9 is for the single workstation only
    g_nRunMode = 2;
    // The index is set to 5 again so that this part does not depend on what the reopening stored.
    // With run mode 2 the suitable tips are 3, 5 and 7: the dialog opens on 7, and next wraps to
    // 3.
    writeIni("[main]\ndbFile=tips\\t.db\ncurrTipIdx=5\n");
    CDlgDayTips dlg(nullptr, &page);
    EXPECT_EQ(shown(page), 7);
    dlg.OnNextTip();
    EXPECT_EQ(shown(page), 3);
}

TEST_F(DayTips, ShowSwitchAndLinks)
{
    kp::html::DomDocument page;
    CDlgDayTips dlg(nullptr, &page);
    // The ini has no showDayTips key yet, and a missing key has to count as off.
    EXPECT_EQ(CDlgDayTips::IsShowDayTips(), 0);
    CAdvStatic *sw = dlg.Static(CDlgDayTips::IDC_SHOW);
    EXPECT_EQ(sw->GetBmpID(), 0u);
    {
        // No answer is prepared for switching on. The one for switching off is added later, and
        // the final list of exactly one text shows that the first switch was silent.
        MessageBoxScript boxes;
        dlg.OnShowSwitch();   // on: no message
        EXPECT_EQ(iniInt("showDayTips"), 1);
        EXPECT_EQ(sw->GetBmpID(), 208u);
        // Asked through the static function as well, since it must give the stored state without
        // using this dialog's picture.
        EXPECT_EQ(CDlgDayTips::IsShowDayTips(), 1);
        boxes.answer(IDOK);
        dlg.OnShowSwitch();
        EXPECT_EQ(boxes.texts(),
                  QStringList{QStringLiteral("您现在关闭了每日一帖功能，如果以后需要重新打开\n\n该功能，请点击【帮助】菜单的【每日一帖】子菜单")});
        EXPECT_EQ(iniInt("showDayTips"), 0);
        EXPECT_EQ(sw->GetBmpID(), 0u);
    }
    // links: the blank page passes; help topics by number, by table name, the main topic otherwise
    const struct
    {
        // A cancelled value of 1 means that the dialog deals with the link itself, 0 that the page
        // may follow it. The topic is the help page to be opened, or null if nothing may open.
        const char *url;
        int cancelled;
        const char *topic;
    } links[] = {{"about:blank", 0, nullptr},
                 {"about:", 0, nullptr},
                 {"about:blankid=10013", 1, "10013"},
                 {"about:id=3", 1, "3"},
                 {"about:blankdoName=nosuch", 1, "10000"},
                 {"http://example.com/", 1, "10000"}};
    for (const auto &l : links) {
        // Emptied for every link, so that a page opened for an earlier one cannot satisfy the
        // check.
        opened.clear();
        EXPECT_EQ(dlg.OnTipLink(QString::fromLatin1(l.url)), l.cancelled) << l.url;
        if (l.topic)
            EXPECT_EQ(opened, QStringList{dir.filePath(QStringLiteral("help/%1.html").arg(QLatin1String(l.topic)))}) << l.url;
        else
            EXPECT_TRUE(opened.isEmpty()) << l.url;
    }
}

TEST_F(DayTips, WithoutATipsDatabaseNothingMoves)
{
    // Two ways to have no database: the ini names none, or it names a file that does not exist.
    for (const QByteArray &ini : {QByteArray("[main]\ncurrTipIdx=5\n"), QByteArray("[main]\ndbFile=tips\\none.db\ncurrTipIdx=5\n")}) {
        SCOPED_TRACE(ini.constData());
        writeIni(ini);
        kp::html::DomDocument page;
        CDlgDayTips dlg(nullptr, &page);
        EXPECT_FALSE(dlg.IsConnected());
        dlg.OnNextTip();
        dlg.OnPrevTip();
        EXPECT_TRUE(dlg.PageText().isEmpty());
        // Neither constructing the dialog nor the two moves may touch the stored index, so the
        // place is kept for when the tips are available.
        EXPECT_EQ(iniInt("currTipIdx"), 5);
        // SQLite creates a missing file when it is opened for writing and creation, so a mere
        // attempt could leave an empty database behind.
        EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("tips/none.db"))));
    }
}

// ---- desktop settings ----

enum : quint32 { DO_A = 1, DO_B = 2, DO_C = 3, DO_HIDDEN = 4, DO_NOVIEW = 5, DO_OTHER = 6, DO_COUNT = 7 };

// The catalog gets these arrays by pointer, so they must live as long as it is set. Entries are
// found by the DO_ number, which starts at 1; DO_COUNT is 7 so that index 6 still fits.
_VIEW_ATTR_ g_va[DO_COUNT];
_VIEW_SPECIAL_ATTR_ g_spec[1];
_st_kpModule_ g_mods[2];

class Desktop : public TemplateAgentTest
{
protected:
    // Installs a small catalog for the user u01 in which each object stands for one rule:
    // viewable, controlled and granted, controlled but not granted, or without a view.
    void SetUp() override
    {
        SetUpTemplateAgent(QStringLiteral("desktop"), {QStringLiteral("delete from mydesktop")});
        if (IsSkipped() || HasFatalFailure())
            return;
        QDir(app.path()).mkpath(QStringLiteral("config/sys/inter"));
        kp::sys::AppPaths::setAppFolder(app.path());
        const struct
        {
            quint32 id;
            const char *name, *caption;
            int viewKind;
            // A right matters only if it is controlled. DO_B controls adding and grants it, so it
            // stays in the list; DO_HIDDEN controls querying without granting it and must not
            // appear.
            quint32 controlled, granted;
        } rows[] = {{DO_A, "staff", "员工档案", KP_VK_BILL, 0, 0},
                    {DO_B, "customer", "客户信息", KP_VK_SINGLE, KP_RIGHT_ADD, KP_RIGHT_ADD},
                    {DO_C, "project", "工程项目", KP_VK_SINGLE, 0, 0},
                    {DO_HIDDEN, "salary", "工资", KP_VK_SINGLE, KP_RIGHT_QRY, 0},
                    {DO_NOVIEW, "staffEdu", "教育经历", KP_VK_NONE, 0, 0},
                    {DO_OTHER, "materialInfo", "材料", KP_VK_SINGLE, 0, 0}};
        for (const auto &r : rows) {
            // The arrays are global, so each entry is reset before it is filled; otherwise values
            // from an earlier test could stay.
            g_va[r.id] = _VIEW_ATTR_();
            g_va[r.id].doName = QString::fromLatin1(r.name);
            g_va[r.id].caption = QString::fromUtf8(r.caption);
            g_va[r.id].viewKind = r.viewKind;
            g_va[r.id].controlled = r.controlled;
            g_va[r.id].granted = r.granted;
        }
        // The two numbers after the module's index are its first and last object, both included.
        // The first module spans five objects, of which only three may be offered; the second
        // holds just DO_OTHER.
        g_mods[0] = {0, DO_A, DO_NOVIEW, QStringLiteral("人事管理"), 1};
        g_mods[1] = {1, DO_OTHER, DO_OTHER, QStringLiteral("材料管理"), 1};
        KP_SetCatalog(DO_COUNT, 2, g_va, g_spec, g_mods);
        g_strCurrUserID = QStringLiteral("u01");
        // Both options start at 1, so a 0 found after saving can only come from the dialog.
        g_nWinForMod = 1;
        g_nExpandWhenOpenMod = 1;
        // Receives the object names that the dialog passes on after a save. It writes into this
        // fixture, so TearDown takes it away again.
        CDlgPsnlCfg::SetDesktopSink([this](const QStringList &l) { sunk = l; });
    }
    void TearDown() override
    {
        CDlgPsnlCfg::SetDesktopSink(nullptr);
        // Drops the catalog's pointers, so later tests start without these modules and objects.
        KP_SetCatalog(0, 0, nullptr, nullptr, nullptr);
        g_strCurrUserID.clear();
        TemplateAgentTest::TearDown();
    }
    static QStringList items(QListWidget *lb)
    {
        QStringList out;
        for (int i = 0; i < lb->count(); ++i)
            out << lb->item(i)->text();
        return out;
    }
    // Clears the old selection first, then makes the matching row both current and selected. If no
    // entry has the text, nothing is selected and a following button press has nothing to work on.
    static void select(QListWidget *lb, const QString &text)
    {
        lb->clearSelection();
        for (int i = 0; i < lb->count(); ++i)
            if (lb->item(i)->text() == text) {
                lb->setCurrentRow(i);
                lb->item(i)->setSelected(true);
            }
    }
    // Reads the table directly and gives "name:position" for one user in stored order, so both the
    // order and the numbering are checked.
    QStringList stored(const QString &user = QStringLiteral("u01"))
    {
        QStringList out;
        CKpRs rs;
        EXPECT_TRUE(rs.GetRs(QStringLiteral("select doName, disOrder from mydesktop where userId='%1' order by disOrder").arg(user)));
        for (; !rs.IsEOF(); rs.MoveNext()) {
            QString a, b;
            rs.GetFldVal(short(0), a);
            rs.GetFldVal(short(1), b);
            out << a + u':' + b;
        }
        return out;
    }
    // Presses the real save button with one prepared answer and returns the texts, so an
    // additional message would show up in the comparison.
    QStringList save(CDlgPsnlCfg &dlg)
    {
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        dlg.Button(CDlgPsnlCfg::IDC_SAVE)->click();
        return boxes.texts();
    }
    int interInt(const char *key)
    {
        return CKpConfig::GetConfigInt(KP_InterMainPath(), QStringLiteral("main"), QString::fromLatin1(key), -1);
    }
    // Starts with a marker so that a sink that was never called differs from one called with an
    // empty list.
    QStringList sunk{QStringLiteral("untouched")};
};

TEST_P(Desktop, ListsChosenReorderedAndSaved)
{
    // the table's columns in the order the positional insert relies on
    {
        CKpRs rs;
        ASSERT_TRUE(rs.GetRs(QStringLiteral("select * from mydesktop")));
        // The rows below are inserted without column names, so an added or moved column would put
        // values in the wrong place. The names are lowered as the engines may report them in
        // different case.
        ASSERT_EQ(rs.GetFldCount(), 3);
        EXPECT_EQ(rs.GetFldName(0).toLower(), u"userid");
        EXPECT_EQ(rs.GetFldName(1).toLower(), u"doname");
        EXPECT_EQ(rs.GetFldName(2).toLower(), u"disorder");
    }
    // stored rows: one of an unknown object and one the user may not use are passed over
    run(QStringLiteral("insert into mydesktop values ('u01','PROJECT',0);insert into mydesktop values ('u01','nosuch',1);"
                       "insert into mydesktop values ('u01','salary',2);insert into mydesktop values ('u02','staff',0)"));
    CDlgPsnlCfg dlg;
    EXPECT_EQ(items(dlg.Desktop()), QStringList{QStringLiteral("工程项目")});
    ASSERT_EQ(dlg.Modules()->count(), 2);
    EXPECT_EQ(dlg.Modules()->currentText(), QStringLiteral("人事管理"));
    EXPECT_EQ(items(dlg.Objects()), (QStringList{QStringLiteral("员工档案"), QStringLiteral("客户信息"), QStringLiteral("工程项目")}));
    // Both options have to show the global values set to 1 in SetUp.
    EXPECT_TRUE(dlg.Radio(CDlgPsnlCfg::IDC_ANY_WINDOWS)->isChecked());
    EXPECT_TRUE(dlg.ExpandCheck()->isChecked());

    // adding one twice leaves one entry; all adds only the missing ones
    select(dlg.Objects(), QStringLiteral("员工档案"));
    dlg.Button(CDlgPsnlCfg::IDC_ADD)->click();
    dlg.Button(CDlgPsnlCfg::IDC_ADD)->click();
    EXPECT_EQ(items(dlg.Desktop()), (QStringList{QStringLiteral("工程项目"), QStringLiteral("员工档案")}));
    // 员工档案 and 工程项目 are already there, so only 客户信息 is appended, at the end and without disturbing
    // the order.
    dlg.Button(CDlgPsnlCfg::IDC_ADD_ALL)->click();
    EXPECT_EQ(items(dlg.Desktop()), (QStringList{QStringLiteral("工程项目"), QStringLiteral("员工档案"), QStringLiteral("客户信息")}));
    // the first up and the last down change nothing; then the last up
    select(dlg.Desktop(), QStringLiteral("工程项目"));
    dlg.Button(CDlgPsnlCfg::IDC_UP)->click();
    select(dlg.Desktop(), QStringLiteral("客户信息"));
    dlg.Button(CDlgPsnlCfg::IDC_DOWN)->click();
    EXPECT_EQ(items(dlg.Desktop()), (QStringList{QStringLiteral("工程项目"), QStringLiteral("员工档案"), QStringLiteral("客户信息")}));
    dlg.Button(CDlgPsnlCfg::IDC_UP)->click();
    EXPECT_EQ(items(dlg.Desktop()), (QStringList{QStringLiteral("工程项目"), QStringLiteral("客户信息"), QStringLiteral("员工档案")}));
    // the other module, and removing one
    dlg.Modules()->setCurrentIndex(1);
    EXPECT_EQ(items(dlg.Objects()), QStringList{QStringLiteral("材料")});
    select(dlg.Desktop(), QStringLiteral("工程项目"));
    dlg.Button(CDlgPsnlCfg::IDC_DEL)->click();
    dlg.Radio(CDlgPsnlCfg::IDC_ONE_WINDOW)->setChecked(true);
    dlg.ExpandCheck()->setChecked(false);

    EXPECT_EQ(save(dlg), QStringList{QStringLiteral("保存成功！")});
    // With 工程项目 removed, the positions are counted anew from 0: customer was second and becomes 0,
    // staff becomes 1. The rows for nosuch and salary are gone too, since the user's list is
    // written as a whole.
    EXPECT_EQ(stored(), (QStringList{QStringLiteral("customer:0"), QStringLiteral("staff:1")}));
    // Replacing the list of u01 must not reach the rows of anyone else.
    EXPECT_EQ(stored(QStringLiteral("u02")), QStringList{QStringLiteral("staff:0")});
    EXPECT_EQ(sunk, (QStringList{QStringLiteral("customer"), QStringLiteral("staff")}));
    // The options have to take effect in the running program and also be stored in the ini for the
    // next start.
    EXPECT_EQ(g_nWinForMod, 0);
    EXPECT_EQ(g_nExpandWhenOpenMod, 0);
    EXPECT_EQ(interInt("winForMod"), 0);
    EXPECT_EQ(interInt("expandWhenOpenMod"), 0);
}

TEST_P(Desktop, SavingAnUntouchedListWritesOnlyTheOptions)
{
    // The only stored row is one the dialog cannot show. Writing back the empty list would delete
    // it, so its survival proves that an unedited list is left alone.
    run(QStringLiteral("insert into mydesktop values ('u01','nosuch',0)"));
    CDlgPsnlCfg dlg;
    EXPECT_TRUE(items(dlg.Desktop()).isEmpty());
    dlg.Radio(CDlgPsnlCfg::IDC_ONE_WINDOW)->setChecked(true);
    EXPECT_EQ(save(dlg), QStringList{QStringLiteral("保存成功！")});
    EXPECT_EQ(stored(), QStringList{QStringLiteral("nosuch:0")});
    EXPECT_EQ(sunk, QStringList{QStringLiteral("untouched")});
    EXPECT_EQ(interInt("winForMod"), 0);
    // The untouched option is stored as well, with the value 1 it had in the program.
    EXPECT_EQ(interInt("expandWhenOpenMod"), 1);
}

TEST_P(Desktop, AUserWithoutModulesAndAFailedInsert)
{
    // The catalog points at this array, so the change takes effect for the next dialog without
    // setting the catalog again.
    g_mods[0].permitted = g_mods[1].permitted = 0;
    {
        CDlgPsnlCfg dlg;
        EXPECT_EQ(dlg.Modules()->count(), 0);
        EXPECT_EQ(dlg.Objects()->count(), 0);
    }
    // Only the first module is allowed again; it holds both objects chosen below.
    g_mods[0].permitted = 1;
    // another user's row makes the second insert fail on a unique index
    run(QStringLiteral("insert into mydesktop values ('u01','project',0);insert into mydesktop values ('u02','customer',0);"
                       "create unique index ux_desk_test on mydesktop (doName)"));
    // The list begins with project from the stored row and gets staff and customer added. The name
    // customer is already taken by u02, so it cannot be stored while the index exists.
    CDlgPsnlCfg dlg;
    select(dlg.Objects(), QStringLiteral("员工档案"));
    dlg.Button(CDlgPsnlCfg::IDC_ADD)->click();
    select(dlg.Objects(), QStringLiteral("客户信息"));
    dlg.Button(CDlgPsnlCfg::IDC_ADD)->click();
    dlg.Radio(CDlgPsnlCfg::IDC_ONE_WINDOW)->setChecked(true);
    {
        // the data layer reports the failed statement, then the dialog its save
        MessageBoxScript boxes;
        boxes.answer(IDOK).answer(IDOK);
        dlg.Button(CDlgPsnlCfg::IDC_SAVE)->click();
        // Fatal, because the two texts are read by position next.
        ASSERT_EQ(boxes.count(), 2);
        EXPECT_TRUE(boxes.texts().at(0).startsWith(QStringLiteral("发生了数据库错误！")));
        EXPECT_EQ(boxes.texts().at(1), QStringLiteral("保存失败！"));
    }
    // The index was only needed to force the error and is removed before the result is checked.
    run(QStringLiteral("drop index ux_desk_test"));
    // The old row is back with its position and no staff row remains, so the deletion and the
    // inserts made before the error were undone together.
    EXPECT_EQ(stored(), QStringList{QStringLiteral("project:0")});
    EXPECT_EQ(sunk, QStringList{QStringLiteral("untouched")});
    // the options were not written
    EXPECT_EQ(interInt("winForMod"), -1);
}

// Both engines are used because the insert without column names and the undoing of a failed save
// depend on the database.
INSTANTIATE_TEST_SUITE_P(Engines, Desktop, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         [](const auto &i) { return TestDb::engineName(i.param); });

} // namespace settings_test
