// The telephone box with the simulated box on SQLite and PostgreSQL: the call log of scripted calls,
// the waiting and talking times, recording on and off into the day folder, the folder rules, the
// file prefix, the settings dialog and the reopening after backup and restore.
#include "core/base/KpCoreServices.h"
#include "core/base/KpFrameMessages.h"
#include "core/base/KpHookerServices.h"
#include "core/data/KpConfig.h"
#include "core/data/KpCoreFuncs.h"
#include "core/data/KpRs.h"
#include "core/devices/PhoneCall.h"
#include "platform/devices/DeviceHub.h"
#include "platform/devices/PhoneBox.h"
#include "platform/sys/AppPaths.h"
#include "platform/sys/Gbk.h"
#include "platform/sys/IniFile.h"
#include "platform/win/FrameMessage.h"
#include "tests/common/EventPump.h"
#include "tests/common/MessageBoxScript.h"
#include "tests/common/TemplateAgentTest.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QWidget>

namespace phonecall_test {

using kp::sys::AppPaths;
using kp::test::MessageBoxScript;

class PhoneCallTest : public TemplateAgentTest
{
protected:
    void SetUp() override
    {
        SetUpTemplateAgent(QStringLiteral("phonecall"), {QStringLiteral("delete from phoneCalledRec"),
                                                          QStringLiteral("delete from _tq_phoneCalledCfg")});
        if (IsSkipped() || HasFatalFailure())
            return;
        QDir(app.path()).mkpath(QStringLiteral("temp"));
        QDir(app.path()).mkpath(QStringLiteral("config/sys/inter"));
        AppPaths::setAppFolder(app.path());
        g_strCurrUserName = QStringLiteral("张三");
        frame = std::make_unique<QWidget>();
        KP_SetMainWnd(frame.get());
        kp::win::FrameMessageMap::of(frame.get())->on(WM_PHONE_CALLED, [this](quintptr w, qintptr) {
            std::unique_ptr<QString> text(reinterpret_cast<QString *>(w));
            posted << *text;
            return qintptr(0);
        });
        kp::dev::ConfigureDevicesText(QStringLiteral("[phoneBox]\nchannels=2\n"), app.path());
    }
    void TearDown() override
    {
        ClosePhoneBox();
        kp::dev::ShutdownDevices();
        KP_SetMainWnd(nullptr);
        frame.reset();
        g_strCurrUserName.clear();
        TemplateAgentTest::TearDown();
    }
    kp::dev::SimPhoneBox *box() { return kp::dev::PhoneBoxSimulator(); }
    void settings(const char *isRec, const char *oneDay, const char *format)
    {
        run(QStringLiteral("delete from [_tq_phoneCalledCfg];insert into [_tq_phoneCalledCfg] (isRec,oneFolderOneDay,audioFormat) "
                           "values ('%1','%2','%3')")
                .arg(QString::fromUtf8(isRec), QString::fromUtf8(oneDay), QString::fromUtf8(format)));
    }
    void interMain(const QString &key, const QString &value)
    {
        CKpConfig::EnsureFile(KP_InterMainPath(), 1);
        CKpConfig::SetConfigString(KP_InterMainPath(), QStringLiteral("main"), key, value);
    }
    void loadAndOpen()
    {
        ASSERT_EQ(LoadPhoneCallCfg(), 1) << qPrintable(runLogText());
        ASSERT_EQ(OpenPhoneBox(), 1) << qPrintable(runLogText());
        ASSERT_TRUE(KP_PhoneCallState().open);
    }
    // Events on the box's thread, waited for; the posted numbers delivered.
    void events(const QList<QPair<int, QString>> &list, int channel = 0)
    {
        for (const auto &[kind, text] : list)
            box()->Event(channel, kind, text);
        box()->WaitIdle();
        QCoreApplication::sendPostedEvents(frame.get());
    }
    QList<QStringList> rows(const QString &cols = QStringLiteral("telNO,selfCode,userName,callTime,beginTalkTime,endTalkTime"))
    {
        CKpRs rs;
        QList<QStringList> out;
        EXPECT_TRUE(rs.GetRs(QStringLiteral("select %1 from phoneCalledRec order by callTime, telNO").arg(cols)));
        for (; !rs.IsEOF(); rs.MoveNext()) {
            QStringList r;
            for (int c = 0; c < rs.GetFldCount(); ++c) {
                QString v;
                rs.GetFldVal(short(c), v);
                r << v;
            }
            out << r;
        }
        return out;
    }
    QString runLogText()
    {
        QFile f(log->GetPath());
        return f.open(QIODevice::ReadOnly) ? kp::sys::fromGbk(f.readAll()) : QString();
    }
    QString native(const QString &system) { return AppPaths::nativePath(system); }

    std::unique_ptr<QWidget> frame;
    QStringList posted;
};

// Ringing, number, pick-up and hang-up: what each writes, two calls two rows, the number first.
TEST_P(PhoneCallTest, CallLog)
{
    interMain(QStringLiteral("selfPhoneCode"), QStringLiteral("8001"));
    loadAndOpen();
    // A ringing text not beginning with "0" writes nothing until the number.
    events({{3, QStringLiteral("1234")}});
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_TRUE(KP_PhoneCallState().callId.isEmpty());
    events({{4, QStringLiteral("13912345678")}});
    ASSERT_EQ(rows().size(), 1);
    EXPECT_EQ(rows()[0].mid(0, 4).join(u'|'), QStringLiteral("13912345678|8001|张三|")) << qPrintable(rows()[0].join(u'|'));
    EXPECT_EQ(posted, QStringList{QStringLiteral("13912345678")});
    const QString first = KP_PhoneCallState().callId;
    EXPECT_EQ(first.size(), 36);
    // A ringing now dates the call that the number began.
    events({{3, QStringLiteral("0571")}, {1, QString()}, {2, QString()}});
    QList<QStringList> r = rows();
    ASSERT_EQ(r.size(), 1);
    EXPECT_FALSE(r[0][3].isEmpty());
    EXPECT_FALSE(r[0][4].isEmpty());
    EXPECT_FALSE(r[0][5].isEmpty());
    EXPECT_TRUE(KP_PhoneCallState().callId.isEmpty()); // the hang-up ends the call
    // A second call is a second row; a quote in the number is written as it is.
    events({{3, QStringLiteral("0")}, {4, QStringLiteral("0571-8888'6666")}, {5, QString()}});
    EXPECT_TRUE(KP_PhoneCallState().callId.isEmpty());
    events({{4, QStringLiteral("87654321")}, {199, QString()}});
    r = rows(QStringLiteral("telNO"));
    EXPECT_EQ(r.size(), 3);
    EXPECT_TRUE(r.contains(QStringList{QStringLiteral("0571-8888'6666")}));
    EXPECT_EQ(posted.size(), 3);
    // The waiting and talking times in seconds, from the engine's clock.
    run(QStringLiteral("delete from phoneCalledRec"));
    events({{3, QStringLiteral("0571")}, {4, QStringLiteral("66668888")}});
    const QString ago = QDateTime::currentDateTime().addSecs(-30).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    run(QStringLiteral("update phoneCalledRec set callTime='%1'").arg(ago));
    events({{1, QString()}});
    run(QStringLiteral("update phoneCalledRec set beginTalkTime='%1'").arg(ago));
    events({{2, QString()}});
    r = rows(QStringLiteral("waitTime,talkTime"));
    ASSERT_EQ(r.size(), 1);
    for (const QString &secs : r[0]) {
        EXPECT_GE(secs.toInt(), 29) << qPrintable(secs);
        EXPECT_LE(secs.toInt(), 32) << qPrintable(secs);
    }
}

// Recording on and off, the day folder, the file name, the formats, the prefix of a user name with
// separators; the settings row decides (none: no recording).
TEST_P(PhoneCallTest, Recording)
{
    const QString folder = app.path() + QStringLiteral("/rec");
    interMain(QStringLiteral("phoneRecFolder"), folder + QStringLiteral("/"));
    const struct
    {
        const char *label;
        bool row;
        const char *isRec, *oneDay, *format, *user;
        bool recorded, dayFolder;
        const char *prefix;
    } cases[] = {
        {"no settings row", false, "", "", "", "张三", false, false, ""},
        {"recording off", true, "否", "是", "wav", "张三", false, false, ""},
        {"one folder per day", true, "是", "是", "wav", "张三", true, true, "张三"},
        {"one folder", true, "是", "否", "", "张三", true, false, "张三"},
        {"a user name with separators", true, "是", "是", "wav", "../王/五", true, true, "五"},
        {"a format the box does not take", true, "是", "否", "mp3", "张三", false, false, "张三"},
        {"a format that names a path", true, "是", "否", "../x", "张三", true, false, "张三"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        run(QStringLiteral("delete from phoneCalledRec;delete from [_tq_phoneCalledCfg]"));
        if (c.row)
            settings(c.isRec, c.oneDay, c.format);
        g_strCurrUserName = QString::fromUtf8(c.user);
        loadAndOpen();
        const int before = int(box()->Recordings().size());
        const QDate today = QDate::currentDate();
        events({{3, QStringLiteral("0")}, {4, QStringLiteral("13800000000")}, {1, QString()}}, 1);
        const QStringList made = box()->Recordings().mid(before);
        ASSERT_EQ(made.size(), c.recorded ? 1 : 0);
        EXPECT_EQ(box()->ActiveRecordings(), c.recorded ? 1 : 0);
        if (c.recorded) {
            const QFileInfo file(made[0]);
            EXPECT_TRUE(file.exists());
            const QString dir = folder + (c.dayFolder ? u'/' + today.toString(QStringLiteral("yyyy-MM-dd")) : QString());
            EXPECT_EQ(file.absolutePath(), dir) << qPrintable(file.absolutePath() + u' ' + dir);
            EXPECT_TRUE(file.fileName().startsWith(QString::fromUtf8(c.prefix) + u'_' + today.toString(QStringLiteral("yyyy-MM-dd_"))))
                << qPrintable(file.fileName());
            EXPECT_TRUE(file.fileName().endsWith(QStringLiteral(".wav")));
        }
        events({{2, QString()}}, 1);
        EXPECT_EQ(box()->ActiveRecordings(), 0);
        EXPECT_EQ(rows().size(), 1);
        ClosePhoneBox();
    }
    EXPECT_TRUE(runLogText().contains(QStringLiteral("由于系统不支持指定的语音格式，电话录音失败！")));
    // Nothing was written outside the folder.
    EXPECT_FALSE(QFileInfo::exists(app.path() + QStringLiteral("/王")));
    EXPECT_FALSE(QFileInfo::exists(app.path() + QStringLiteral("/x")));
    // The saved settings row applies its format and flags at once (the settings hooker's call).
    const KpCoreServices savedCore = KP_Services();
    const KpHookerServices savedHooker = KP_HookerServices();
    KP_HookerServices() = KpHookerServices();
    KP_Services() = KpCoreServices();
    KP_InstallPhoneServices();
    KP_HookerServices().setPhoneRecFolder(QStringLiteral("ulaw"), true, false);
    const KpPhoneCallState s = KP_PhoneCallState();
    EXPECT_EQ(s.formatCode, 2);
    EXPECT_EQ(s.extension, QStringLiteral("ulaw"));
    EXPECT_TRUE(s.record);
    EXPECT_FALSE(s.oneFolderOneDay);
    KP_Services() = savedCore;
    KP_HookerServices() = savedHooker;
}

// The folder text: the default, relative, rooted at the application folder, absolute with a trailing
// separator; a folder that cannot be made: a run-log line, no recording.
TEST_P(PhoneCallTest, FolderRules)
{
    const QString appSys = g_strAppPath;
    QFile blocker(app.path() + QStringLiteral("/blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString abs = QDir::cleanPath(app.path() + QStringLiteral("/../") + QFileInfo(app.path()).fileName() + QStringLiteral("_abs"));
    const struct
    {
        const char *label;
        QString text, stored;
    } cases[] = {
        {"empty", QString(), appSys + QStringLiteral("\\电话录音文件")},
        {"relative", QStringLiteral("rec"), appSys + QStringLiteral("\\rec")},
        {"rooted", QStringLiteral("\\rec2\\"), appSys + QStringLiteral("\\rec2")},
        {"absolute", abs + QStringLiteral("/"), abs},
        {"unusable", QStringLiteral("blocker\\sub"), QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        SetPhoneRecFolder(nullptr, &c.text);
        EXPECT_EQ(KP_PhoneCallState().folder, c.stored);
        if (!c.stored.isEmpty()) {
            EXPECT_TRUE(QFileInfo(native(c.stored)).isDir());
            EXPECT_FALSE(QFileInfo::exists(native(c.stored) + QStringLiteral("/testphonecallrecfile")));
        }
    }
    QDir(abs).removeRecursively();
    EXPECT_TRUE(runLogText().contains(QStringLiteral("由于无法打开和创建电话录音文件所在的文件夹“%1\\blocker\\sub”，所以将不进行电话录音。").arg(appSys)));
    // With the folder unusable a pick-up records nothing.
    settings("是", "否", "wav");
    interMain(QStringLiteral("phoneRecFolder"), QStringLiteral("blocker\\sub"));
    loadAndOpen();
    events({{3, QStringLiteral("0")}, {4, QStringLiteral("1")}, {1, QString()}, {2, QString()}});
    EXPECT_TRUE(box()->Recordings().isEmpty());
}

// The settings dialog: the keys read, saved in both, the own number and folder taken at once.
TEST_P(PhoneCallTest, SettingsDialog)
{
    {
        CDlgPhoneCallCfg dlg;
        EXPECT_EQ(dlg.Folder()->text(), app.path() + QStringLiteral("/电话录音文件"));
        EXPECT_TRUE(dlg.OwnNumber()->text().isEmpty());
        dlg.OwnNumber()->setText(QStringLiteral("025-8001"));
        dlg.Folder()->setText(QStringLiteral("录音"));
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        EXPECT_EQ(dlg.OnSave(), 1);
        EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("保存成功")});
    }
    const QString ini = native(KP_InterMainPath());
    EXPECT_EQ(kp::sys::iniReadString(ini, QStringLiteral("main"), QStringLiteral("selfPhoneCode"), QString()), QStringLiteral("025-8001"));
    EXPECT_EQ(kp::sys::iniReadString(ini, QStringLiteral("main"), QStringLiteral("phoneRecFolder"), QString()), QStringLiteral("录音"));
    EXPECT_EQ(KP_PhoneCallState().ownNumber, QStringLiteral("025-8001"));
    EXPECT_EQ(KP_PhoneCallState().folder, g_strAppPath + QStringLiteral("\\录音"));
    CDlgPhoneCallCfg again;
    EXPECT_EQ(again.OwnNumber()->text(), QStringLiteral("025-8001"));
    EXPECT_EQ(again.Folder()->text(), QStringLiteral("录音"));
    for (int id : {1148, 1011, 520, 2})
        EXPECT_TRUE(again.Button(id)) << id;
}

// The box through the service slots: opened after the login's load, closed by logout; backup and
// restore reopen it only when it was open.
TEST_P(PhoneCallTest, OpenAndClose)
{
    const KpCoreServices savedCore = KP_Services();
    const KpHookerServices savedHooker = KP_HookerServices();
    KP_Services() = KpCoreServices();
    KP_HookerServices() = KpHookerServices();
    KP_InstallPhoneServices();
    KpCoreServices &s = KP_Services();
    // Closed and never loaded: the backup's open does nothing.
    s.closePhoneBox();
    s.openPhoneBox();
    EXPECT_FALSE(KP_PhoneCallState().open);
    // After the login's load the box opens; a backup closes and reopens it.
    ASSERT_EQ(s.loadPhoneCallCfg(), 1);
    s.openPhoneBox();
    EXPECT_TRUE(KP_PhoneCallState().open);
    s.closePhoneBox();
    EXPECT_FALSE(KP_PhoneCallState().open);
    events({{4, QStringLiteral("1")}});
    EXPECT_TRUE(rows().isEmpty()); // no callback while closed
    s.openPhoneBox();
    EXPECT_TRUE(KP_PhoneCallState().open);
    events({{4, QStringLiteral("2")}});
    EXPECT_EQ(rows().size(), 1);
    // Logout closes it; a later backup leaves it closed.
    s.closePhoneBox();
    s.closePhoneBox();
    s.openPhoneBox();
    EXPECT_FALSE(KP_PhoneCallState().open);
    // Without the box configured: nothing to open, and success.
    kp::dev::ShutdownDevices();
    ASSERT_EQ(LoadPhoneCallCfg(), 1);
    EXPECT_EQ(OpenPhoneBox(), 1);
    EXPECT_FALSE(KP_PhoneCallState().open);
    KP_Services() = savedCore;
    KP_HookerServices() = savedHooker;
}

// A call scripted in the box's configuration: rung, answered and hung up on its own.
TEST_P(PhoneCallTest, ScriptedCall)
{
    kp::dev::ConfigureDevicesText(QStringLiteral("[phoneBox]\ncall=200,0571,13800000000,300,400\n"), app.path());
    loadAndOpen();
    ASSERT_TRUE(pumpUntil([&] { return rows(QStringLiteral("endTalkTime")).value(0).value(0) != QString(); }, 30000));
    QCoreApplication::sendPostedEvents(frame.get());
    EXPECT_EQ(rows(QStringLiteral("telNO,userName")), (QList<QStringList>{{QStringLiteral("13800000000"), QStringLiteral("张三")}}));
    EXPECT_EQ(posted, QStringList{QStringLiteral("13800000000")});
    EXPECT_TRUE(KP_PhoneCallState().callId.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Engines, PhoneCallTest, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         [](const ::testing::TestParamInfo<DbEngine> &i) {
                             return std::string(i.param == DbEngine::Postgres ? "Postgres" : "Sqlite");
                         });

} // namespace phonecall_test
