// The program update against an update server on loopback: version check, verified download,
// unpacking and the hand-over to the update program.
#include "core/lists/AdvStatic.h"
#include "core/maint/ProgUpdate.h"
#include "tests/common/CabWriter.h"
#include "tests/common/HttpTestServer.h"
#include "tests/common/QtPrint.h"
#include "tests/core/shell/frame_fixture.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <QThread>

using namespace kpft;
using kp::test::CabFile;
using kp::test::HttpTestServer;
using kp::test::MessageBoxScript;

namespace {

// Drives the update dialog against a loopback HTTP server, with a temporary folder in the role of
// the program folder. Each case decides what the server hands out through serve() and the promised
// lengths, status and delay, queues the answers to message boxes, then runs the dialog with the
// event loop turning. Afterwards it checks the operation text, the boxes shown and the files left
// under update/. The served bodies are shared with the server's handler, so both sides take mx
// around them.
const char *kIniPath = "/update/decoration/workstation/release/update.ini";
const char *kCabPath = "/update/decoration/workstation/release/2.6.0.0/decoration.cab";

class UpdateTest : public FrameTest
{
protected:
    void SetUp() override
    {
        // The base set-up has to come first, since the lines below already use dir, app and
        // product.
        FrameTest::SetUp();
        g_strAppPath = dir.path();
        g_nRunMode = 0;
        product.productCode = QStringLiteral("decoration");
        app->SetProductAttr(&product);
        KP_InstallUpdateServices();
        ASSERT_TRUE(server.start());
        QDir(dir.path()).mkpath(QStringLiteral("update"));
        // Known old contents let the failing cases prove that the update program was not replaced.
        writeFile(dir.filePath(QStringLiteral("update/Skelder")), "old skelder");
        setLocal(QStringLiteral("[main]\nupdServer=%1\n").arg(server.baseUrl().mid(7)));
        package = gcabPackage();
        serve(package);
    }
    void TearDown() override
    {
        g_nRunMode = 0;
        FrameTest::TearDown();
    }

    static void writeFile(const QString &path, const QByteArray &data)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    static QByteArray readFile(const QString &path)
    {
        QFile f(path);
        // The marker tells an absent file from an empty one in comparisons.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    QString iniPath() const { return dir.filePath(QStringLiteral("config/sys/upd/update.ini")); }
    void setLocal(const QString &text) { writeFile(iniPath(), text.toUtf8()); }
    QString local(const char *key) const
    {
        QString v;
        CKpConfig::GetConfigStr(iniPath(), QStringLiteral("main"), QString::fromLatin1(key), v, 512);
        return v;
    }
    // The server's description of the package.
    static QByteArray describe(const QByteArray &cab, const QByteArray &lastVer = "2.6.0.0", const QByteArray &extra = "")
    {
        // The floor of 0.01 keeps a small package from being described as 0.00, a size the dialog
        // refuses. A cabinet of 3000 bytes is about 0.003 MB and would round to zero; it is
        // described as 0.01.
        const QByteArray mb = QByteArray::number(qMax(0.01, cab.size() / 1048576.0), 'f', 2);
        // Byte count and digest are computed from the bytes passed in. Describing one package
        // while serving another therefore gives a mismatch. Whatever is in extra follows as
        // further lines of [main].
        return "[main]\nlastVer=" + lastVer + "\ncabFileSize=" + mb + "\nfullFileSize=1.5\ncabBytes=" + QByteArray::number(cab.size())
               + "\ncabSha256=" + QCryptographicHash::hash(cab, QCryptographicHash::Sha256).toHex() + "\n" + extra;
    }
    void serve(const QByteArray &cab, const QByteArray &ini = QByteArray())
    {
        std::lock_guard<std::mutex> lk(mx);
        cabBody = cab;
        // With no description given, one that matches the cabinet is made.
        iniBody = ini.isEmpty() ? describe(cab) : ini;
    }
    // A compressed package made by gcab: the program files and the new update program.
    QByteArray gcabPackage()
    {
        const QString src = dir.filePath(QStringLiteral("pkgsrc"));
        writeFile(src + "/kp", "new program");
        // Larger than the 32768 bytes one cabinet data block can hold, so unpacking has to join
        // several blocks.
        writeFile(src + "/interface/style/main.css", QByteArray(200000, 'c'));
        // The script leaves skelder.ran behind when run, which shows that the hand-over really
        // started it.
        writeFile(src + "/Skelder", QStringLiteral("#!/bin/sh\necho started > '%1'\n").arg(dir.filePath("skelder.ran")).toUtf8());
        QProcess gcab;
        gcab.setWorkingDirectory(src);
        // The names are relative to the working directory set above, so the entries are stored as
        // "interface/style/main.css" and not with the temporary folder's path.
        gcab.start(QStringLiteral("gcab"), {"-cz", dir.filePath("pkg.cab"), "kp", "interface/style/main.css", "Skelder"});
        EXPECT_TRUE(gcab.waitForFinished(30000));
        EXPECT_EQ(gcab.exitCode(), 0) << gcab.readAllStandardError().constData();
        return readFile(dir.filePath("pkg.cab"));
    }
    static bool waitFor(const std::function<bool()> &done, int ms = 15000)
    {
        // Polls the condition while turning the event loop, because the dialog lives on this
        // thread and could not move on if the wait simply blocked. Returns false once ms has
        // passed, so callers must assert the result.
        QElapsedTimer t;
        t.start();
        while (!done()) {
            if (t.elapsed() > ms)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(5);
        }
        return true;
    }
    // Runs the upgrade until the dialog is idle again (or has ended).
    void upgrade(CProgUpdate &dlg)
    {
        dlg.OnUpgrade();
        // Both conditions are needed: a text that begins with "正在" marks a step under way, so a
        // moment between two steps is not taken for the end.
        ASSERT_TRUE(waitFor([&] { return !dlg.IsBusy() && !dlg.CurrentOperation().startsWith(QStringLiteral("正在")); }));
        // Delivers what was queued while the last step finished, before the caller looks at the
        // dialog.
        QCoreApplication::processEvents();
    }
    int requests(const char *path) const
    {
        int n = 0;
        for (const auto &r : server.requests())
            n += r.target == path;
        return n;
    }
    // Without a file name this gives the unpacking folder itself, which the failing cases expect
    // not to exist.
    QString unpacked(const char *file = "") const { return dir.filePath(QStringLiteral("update/2.6.0.0/tmp/")) + file; }

    std::mutex mx;
    QByteArray iniBody, cabBody;
    // -1 leaves the announced length alone. A number larger than the body makes the transfer look
    // cut short.
    qint64 iniPromised = -1, cabPromised = -1;
    int cabStatus = 200, cabDelayMs = 0;
    QByteArray package;
    // Declared last, so it is constructed after the members its handler reads and destroyed before
    // them.
    HttpTestServer server{[this](const HttpTestServer::Request &r) {
        std::lock_guard<std::mutex> lk(mx);
        HttpTestServer::Response res;
        if (r.target == kIniPath) {
            res.body = iniBody;
            res.promised = iniPromised;
        } else if (r.target == kCabPath) {
            res.body = cabBody;
            res.promised = cabPromised;
            res.status = cabStatus;
            res.chunkDelayMs = cabDelayMs;
        } else {
            // Any path other than the two constants is not found, so a wrongly built address shows
            // up as a failed transfer.
            res.status = 404;
        }
        return res;
    }};
};

} // namespace

TEST_F(UpdateTest, NewerVersionDownloadsVerifiesAndUnpacks)
{
    MessageBoxScript boxes;
    boxes.answer(IDNO);   // not now
    CProgUpdate dlg(frame, 0);
    EXPECT_EQ(dlg.Static(1153)->GetText(), QStringLiteral("Lumarin装饰装修管理软件"));
    EXPECT_EQ(dlg.Static(1155)->GetText(), QStringLiteral("单机版"));
    EXPECT_EQ(dlg.Static(1156)->GetText(), QStringLiteral("2.5"));
    EXPECT_EQ(dlg.LatestShown(), QStringLiteral("未知"));
    upgrade(dlg);
    EXPECT_EQ(dlg.CurrentOperation(), QStringLiteral("升级操作成功完成"));
    EXPECT_EQ(dlg.LatestShown(), QStringLiteral("2.6"));
    // The restart question is the only box of a successful run. IDNO leaves m_bExitForUpdate at 0
    // further down.
    ASSERT_EQ(boxes.shown().size(), 1);
    EXPECT_EQ(boxes.shown().at(0).text, QStringLiteral("升级操作已成功完成，升级内容在本软件\n\n重新启动后才有效，现在重新启动吗？"));
    EXPECT_EQ(readFile(unpacked("kp")), "new program");
    EXPECT_EQ(readFile(unpacked("interface/style/main.css")), QByteArray(200000, 'c'));
    EXPECT_EQ(readFile(dir.filePath("update/decoration.cab").replace("update/", "update/2.6.0.0/")), package);
    // The new update program took the old one's place and can run.
    EXPECT_TRUE(readFile(dir.filePath("update/Skelder")).startsWith("#!/bin/sh"));
    EXPECT_TRUE(QFileInfo(dir.filePath("update/Skelder")).isExecutable());
    // The update program is moved out of the unpacked files, not copied.
    EXPECT_FALSE(QFile::exists(unpacked("Skelder")));
    // "false" records that files are unpacked but still wait to be copied into place. A run that
    // finds nothing newer writes "true" instead, as VersionTable checks.
    EXPECT_EQ(local("copyFinished"), QStringLiteral("false"));
    EXPECT_EQ(app->m_bExitForUpdate, 0);
    EXPECT_TRUE(dlg.Static(1011)->isEnabled());
}

TEST_F(UpdateTest, VersionTable)
{
    struct Case
    {
        const char *lastVer;
        const char16_t *operation;
    };
    const Case cases[] = {
        {"2.5.0.0", u"当前版本已是最新版本，请以后再升级 "},
        {"2.4.9.9", u"当前版本已是最新版本，请以后再升级 "},
        {"2.6", u"获取的最新版本信息不正确，请与我们联系"},
        {"2.6.0.256", u"获取的最新版本信息不正确，请与我们联系"},
        {"2.x.0.0", u"获取的最新版本信息不正确，请与我们联系"},
        {"2.6.0.0/..", u"获取的最新版本信息不正确，请与我们联系"},
    };
    for (const Case &c : cases) {
        serve(package, describe(package, c.lastVer));
        // Planting "false" makes the change visible: it must become "true" for an up-to-date
        // program and stay as it is for a refused version.
        setLocal(QStringLiteral("[main]\nupdServer=%1\ncopyFinished=false\n").arg(server.baseUrl()));
        CProgUpdate dlg(frame, 0);
        upgrade(dlg);
        EXPECT_EQ(dlg.CurrentOperation(), QString::fromUtf16(c.operation)) << c.lastVer;
        // "当" begins only the up-to-date message, so the first character tells which outcome the
        // row expects.
        EXPECT_EQ(local("copyFinished") == QStringLiteral("true"), c.operation[0] == u'当') << c.lastVer;
        EXPECT_TRUE(dlg.Static(1011)->isEnabled());
    }
    EXPECT_EQ(requests(kCabPath), 0);
    // The folder named by the last row resolves to update/ itself, so a tmp there would mean the
    // bad version had been used as a path.
    EXPECT_FALSE(QDir(dir.filePath("update/2.6.0.0/..")).exists(QStringLiteral("tmp")));
}

TEST_F(UpdateTest, BrokenDescriptionsAndNoServer)
{
    const QByteArray sha = QCryptographicHash::hash(package, QCryptographicHash::Sha256).toHex();
    const QByteArray size = QByteArray::number(package.size());
    // Each row spoils one thing: a size of zero, a missing key or a digest that is not
    // hexadecimal. All must be refused before the package is requested.
    const QByteArray descriptions[] = {
        "[main]\nlastVer=2.6.0.0\ncabFileSize=0\nfullFileSize=1\ncabBytes=" + size + "\ncabSha256=" + sha,
        "[main]\nlastVer=2.6.0.0\nfullFileSize=1\ncabBytes=" + size + "\ncabSha256=" + sha,
        "[main]\nlastVer=2.6.0.0\ncabFileSize=1\nfullFileSize=0\ncabBytes=" + size + "\ncabSha256=" + sha,
        "[main]\nlastVer=2.6.0.0\ncabFileSize=1\nfullFileSize=1\ncabSha256=" + sha,   // no cabBytes
        "[main]\nlastVer=2.6.0.0\ncabFileSize=1\nfullFileSize=1\ncabBytes=" + size,   // no cabSha256
        "[main]\nlastVer=2.6.0.0\ncabFileSize=1\nfullFileSize=1\ncabBytes=" + size + "\ncabSha256=xyz",
    };
    for (const QByteArray &d : descriptions) {
        serve(package, d);
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        CProgUpdate dlg(frame, 0);
        upgrade(dlg);
        EXPECT_EQ(boxes.shown().value(0).text, QStringLiteral("无法取得升级信息，升级配置文件可能被破坏")) << d.constData();
        EXPECT_EQ(dlg.CurrentOperation(), QStringLiteral("无法获取最新版本信息，请稍候再试"));
    }
    EXPECT_EQ(requests(kCabPath), 0);

    // With no updServer there is nowhere to ask, and the user sees the same box as for a broken
    // description.
    setLocal(QStringLiteral("[main]\nlastVer=2.5.0.0\n"));
    MessageBoxScript boxes;
    boxes.answer(IDOK);
    CProgUpdate dlg(frame, 0);
    upgrade(dlg);
    EXPECT_EQ(boxes.shown().value(0).text, QStringLiteral("无法取得升级信息，升级配置文件可能被破坏"));
}

TEST_F(UpdateTest, CutShortOrMissingTransfersFailAndLeaveNoFile)
{
    {
        // A description cut short keeps the local settings.
        iniPromised = 5000;
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        CProgUpdate dlg(frame, 0);
        upgrade(dlg);
        EXPECT_EQ(boxes.shown().value(0).text, QStringLiteral("无法取得升级信息，请确定本计算机能够连接 Internet "));
        EXPECT_EQ(local("updServer"), server.baseUrl().mid(7));
        // No partial description may stay beside the settings.
        EXPECT_FALSE(QFile::exists(iniPath() + ".tmp"));
        // The package cases below need a complete description again.
        iniPromised = -1;
    }
    const QString cab = dir.filePath("update/2.6.0.0/decoration.cab");
    for (int status : {200, 404}) {
        // The first round ends 1000 bytes early under a good status, the second is refused with
        // 404. Both must end in the same message and leave nothing on disk.
        cabPromised = status == 200 ? package.size() + 1000 : -1;
        cabStatus = status;
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        CProgUpdate dlg(frame, 0);
        upgrade(dlg);
        EXPECT_EQ(dlg.CurrentOperation(), QStringLiteral("下载升级软件包失败")) << status;
        EXPECT_EQ(boxes.shown().value(0).text, QStringLiteral("下载升级软件包时发生异常，请检查 Internet 连接或稍后再试"));
        EXPECT_FALSE(QFile::exists(cab));
        EXPECT_FALSE(QFile::exists(unpacked()));
        EXPECT_EQ(dlg.ProgressValue(), 0);
    }
}

TEST_F(UpdateTest, WrongSizeOrDigestUnpacksNothing)
{
    QByteArray other = package;
    // XOR with a nonzero value is certain to change the byte while the length stays the same, so
    // only the digest can notice it.
    other[other.size() / 2] = char(other[other.size() / 2] ^ 0x55);
    const QByteArray sha = QCryptographicHash::hash(package, QCryptographicHash::Sha256).toHex();
    // Each pair is the served bytes and their description. In the second the digest is right and
    // the count is one too high, so only the size check can refuse it.
    const QByteArray cases[][2] = {
        {other, describe(package)},                                                       // damaged bytes
        {package, "[main]\nlastVer=2.6.0.0\ncabFileSize=1\nfullFileSize=1\ncabBytes="
                      + QByteArray::number(package.size() + 1) + "\ncabSha256=" + sha},   // another size
    };
    for (const auto &c : cases) {
        serve(c[0], c[1]);
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        CProgUpdate dlg(frame, 0);
        upgrade(dlg);
        EXPECT_EQ(boxes.shown().value(0).text, QStringLiteral("升级软件包校验失败，请稍后再试"));
        EXPECT_EQ(dlg.CurrentOperation(), QStringLiteral("下载升级软件包失败"));
        EXPECT_FALSE(QFile::exists(dir.filePath("update/2.6.0.0/decoration.cab")));
        EXPECT_FALSE(QFile::exists(unpacked()));
        EXPECT_EQ(readFile(dir.filePath("update/Skelder")), "old skelder");
        EXPECT_NE(local("copyFinished"), QStringLiteral("false"));
    }
}

TEST_F(UpdateTest, ALinkAtThePackagesPlaceIsNeverWrittenThrough)
{
    // a link where the package goes, pointing at a file outside the update folder
    const QString victim = dir.filePath(QStringLiteral("victim.txt"));
    writeFile(victim, "precious");
    QDir().mkpath(dir.filePath(QStringLiteral("update/2.6.0.0")));
    const QString target = dir.filePath(QStringLiteral("update/2.6.0.0/decoration.cab"));
    QByteArray other = package;
    other[other.size() / 2] = char(other[other.size() / 2] ^ 0x55);
    for (const bool damaged : {true, false}) {
        SCOPED_TRACE(damaged ? "damaged" : "sound");
        // Clears what the round before left, as link() fails when the name is taken. Removing a
        // link does not touch its target.
        QFile::remove(target);
        ASSERT_TRUE(QFile::link(victim, target));
        serve(damaged ? other : package, describe(package));
        MessageBoxScript boxes;
        // The damaged round ends with an error box, the sound one with the restart question.
        boxes.answerRest(damaged ? IDOK : IDNO);
        CProgUpdate dlg(frame, 0);
        upgrade(dlg);
        EXPECT_EQ(readFile(victim), "precious");
        if (damaged) {
            EXPECT_EQ(boxes.shown().value(0).text, QStringLiteral("升级软件包校验失败，请稍后再试"));
            // exists() follows links and the victim is still there, so false means that the link
            // itself is gone.
            EXPECT_FALSE(QFileInfo::exists(target));
        } else {
            EXPECT_EQ(dlg.CurrentOperation(), QStringLiteral("升级操作成功完成"));
            // The finished download replaces the link with a regular file, which is why the victim
            // keeps its contents.
            EXPECT_FALSE(QFileInfo(target).isSymLink());
            EXPECT_EQ(readFile(target), package);
        }
        // no half-written download stays beside it
        EXPECT_EQ(QDir(dir.filePath(QStringLiteral("update/2.6.0.0"))).entryList(QStringList{QStringLiteral(".download-*")},
                                                                                 QDir::Files | QDir::Hidden),
                  QStringList());
    }
}

TEST_F(UpdateTest, TheServerCannotMoveTheUpdateServer)
{
    // The description carries settings of its own. Only what describes the version may reach the
    // local file: lastVer is taken over, updServer and updRelease are not.
    serve(package, describe(package, "2.6.0.0", "updServer=evil.example.com\nupdRelease=beta\n"));
    MessageBoxScript boxes;
    boxes.answer(IDNO);
    CProgUpdate dlg(frame, 0);
    upgrade(dlg);
    EXPECT_EQ(dlg.CurrentOperation(), QStringLiteral("升级操作成功完成"));
    EXPECT_EQ(local("updServer"), server.baseUrl().mid(7));
    EXPECT_TRUE(local("updRelease").isEmpty());
    EXPECT_EQ(requests(kCabPath), 1);
    EXPECT_EQ(local("lastVer"), QStringLiteral("2.6.0.0"));
}

TEST_F(UpdateTest, CancelDuringTheDownload)
{
    const QByteArray big = kp::test::makeCab({{"big.bin", QByteArray(3 << 20, 'b')}});
    serve(big);
    // Slows down each chunk so that the transfer is still running when the cancel arrives.
    cabDelayMs = 40;
    MessageBoxScript boxes;
    boxes.answer(IDOK);
    CProgUpdate dlg(frame, 0);
    dlg.show();
    dlg.OnUpgrade();
    // Waiting for progress above 0 makes sure that the cancel hits a transfer which has already
    // received data.
    ASSERT_TRUE(waitFor([&] { return dlg.CurrentOperation().startsWith(QStringLiteral("下载升级包（已下载")) && dlg.ProgressValue() > 0; }));
    // During the transfer 1011 is off and 1012 is on. The other cases see 1011 enabled again once
    // a run has ended.
    EXPECT_FALSE(dlg.Static(1011)->isEnabled());
    EXPECT_FALSE(dlg.Static(1159)->isEnabled());
    EXPECT_TRUE(dlg.Static(1012)->isEnabled());
    const QString shots = qEnvironmentVariable("KP_BINARY_DIR", QDir::tempPath()) + "/screenshots";
    QDir().mkpath(shots);
    EXPECT_TRUE(dlg.grab().save(shots + "/update_download.png"));
    QTest::keyClick(&dlg, Qt::Key_Escape);   // Esc does nothing while downloading
    EXPECT_TRUE(dlg.isVisible());
    dlg.OnCancelTransfer();
    ASSERT_TRUE(waitFor([&] { return !dlg.IsBusy(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(boxes.shown().value(0).text, QStringLiteral("软件包下载操作被取消 "));
    EXPECT_EQ(dlg.CurrentOperation(), QStringLiteral("下载升级软件包失败"));
    EXPECT_FALSE(QFile::exists(dir.filePath("update/2.6.0.0/decoration.cab")));
}

TEST_F(UpdateTest, EscapingEntryFailsTheWholeUnpacking)
{
    serve(kp::test::makeCab({{"kp", "new"}, {"..\\..\\..\\evil.txt", "evil"}}));
    MessageBoxScript boxes;
    boxes.answer(IDOK);
    CProgUpdate dlg(frame, 0);
    upgrade(dlg);
    EXPECT_EQ(dlg.CurrentOperation(), QStringLiteral("解压升级软件包失败"));
    EXPECT_EQ(boxes.shown().value(0).text, QStringLiteral("升级软件包已损坏或不完整，无法解压，请稍后再试"));
    EXPECT_FALSE(QFile::exists(unpacked("kp")));
    EXPECT_FALSE(QFile::exists(dir.filePath("evil.txt")));
    EXPECT_FALSE(QFile::exists(QFileInfo(dir.path()).absolutePath() + "/evil.txt"));
    EXPECT_EQ(readFile(dir.filePath("update/Skelder")), "old skelder");
}

TEST_F(UpdateTest, CabinetSetUnpacksInOneRun)
{
    const QString folder = dir.filePath("update/2.7.0.0");
    QDir().mkpath(folder);
    kp::test::writeCab(folder, "decoration.cab", {{"a.txt", "first"}}, {"", "decoration2.cab", 0});
    kp::test::writeCab(folder, "decoration2.cab", {{"sub\\b.txt", "second"}}, {"decoration.cab", "", 1});
    // ExtractWorker takes its input from this shared record, so old values are cleared first. Here
    // it runs directly on the test's thread, without a dialog.
    g_stUpdTransfer.clear();
    g_stUpdTransfer.source = folder + "/decoration.cab";
    g_stUpdTransfer.target = folder + "/tmp";
    g_stUpdTransfer.unpack = &g_stUnpackState;
    ExtractWorker();
    EXPECT_EQ(g_stUpdTransfer.success.load(), 1);
    EXPECT_EQ(g_stUnpackState.entries.load(), 2);
    // Five bytes of "first" and six of "second". Only the first cabinet is named as the source;
    // the second is found through the link stored in it.
    EXPECT_EQ(g_stUnpackState.bytes.load(), 11u);
    EXPECT_EQ(readFile(folder + "/tmp/a.txt"), "first");
    EXPECT_EQ(readFile(folder + "/tmp/sub/b.txt"), "second");
}

TEST_F(UpdateTest, ForcedUpdateExitsWithoutTheQuestion)
{
    login();
    MessageBoxScript boxes;   // no box at all
    CProgUpdate dlg(nullptr, 1);
    dlg.show();
    dlg.OnUpgrade();
    // A forced run closes the dialog by itself, so the wait is for the exit flag and not for an
    // idle dialog.
    ASSERT_TRUE(waitFor([&] { return app->m_bExitForUpdate == 1; }));
    EXPECT_TRUE(boxes.shown().isEmpty());
    EXPECT_EQ(dlg.result(), int(QDialog::Accepted));
    EXPECT_EQ(app->GetMainWnd(), nullptr);
    EXPECT_EQ(app->quits, 1);
    EXPECT_EQ(local("copyFinished"), QStringLiteral("false"));
    // The exit started the new update program.
    EXPECT_TRUE(waitFor([&] { return QFile::exists(dir.filePath("skelder.ran")); }, 5000));
}

TEST_F(UpdateTest, ServiceSlotsAreRegistered)
{
    // SetUp has already installed the services. Emptying all slots first proves that the next call
    // fills these two.
    KP_Services() = KpCoreServices();
    KP_InstallUpdateServices();
    EXPECT_TRUE(bool(KP_Services().updateDialog));
    EXPECT_TRUE(bool(KP_Services().forcedUpdate));
}
