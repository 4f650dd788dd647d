// The short-message client and the background sender against a gateway on loopback.
#include "core/shell/KpCoreHookers.h"
#include "core/base/KpCoreServices.h"
#include "core/base/KpFrameMessages.h"
#include "core/shell/SOInfo.h"
#include "core/data/DataAgent.h"
#include "core/data/Diagnose.h"
#include "core/data/KpConfig.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpRs.h"
#include "core/devices/SmsClient.h"
#include "core/devices/SmsSender.h"
#include "platform/net/Http.h"
#include "platform/sys/AppPaths.h"
#include "platform/sys/Gbk.h"
#include "tests/common/HttpTestServer.h"
#include "tests/common/SmsGateway.h"
#include "tests/common/Loopback.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <mutex>

namespace {

using kp::test::HttpTestServer;
using Gateway = kp::test::SmsGateway;

// BuildSmsRequest delivers the body scrambled, and scrambling it a second time gives the plain
// bytes back. The check is an EXPECT because an ASSERT cannot be used in a function that returns a
// value.
QByteArray plainBody(const QStringList &fields)
{
    QByteArray b;
    EXPECT_EQ(BuildSmsRequest(fields, b), 1);
    ScrambleSmsBody(b);
    return b;
}

// Builds the surroundings of the sender in a temporary folder: database, settings, log, gateway
// and a window with a top bar. Messages go from EnqueueSms through g_smsQueue to the sender
// thread, which checks the account at acctCheck.asp and then posts each one to sendSMsg.asp. Its
// state arrives in barMsgs and its error texts in texts, both only while the test processes
// events.
class SmsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        QDir app(tmp.path());
        app.mkpath(QStringLiteral("data"));
        app.mkpath(QStringLiteral("config/sys/inter"));
        const QString db = app.filePath(QStringLiteral("data/decoration.db"));
        ASSERT_TRUE(QFile::copy(qEnvironmentVariable("KP_BINARY_DIR") + QStringLiteral("/appdata/data/template/decoration.db"), db));
        QFile(db).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        // The global path and data agent are kept, since TearDown has to put them back before the
        // fixture's own objects disappear.
        savedPath = g_strAppPath;
        savedAgent = g_pDataAgent;
        g_strAppPath = tmp.path();
        kp::sys::AppPaths::setAppFolder(tmp.path());
        log = std::make_unique<CDiagnose>(tmp.path());
        g_pDiagnose = log.get();
        agent = std::make_unique<CDataAgent>();
        ASSERT_EQ(agent->SetDbFile(db, 1), 1);
        g_pDataAgent = agent.get();
        ASSERT_TRUE(gw.start());
        setServer(gw.server.baseUrl());
        setAccount(QStringLiteral("acct01"), QStringLiteral("pw密1"));
        {
            // The queue is global and outlives a test, so it starts empty and in the idle state.
            // With stopped at 1, StopSmsSenderAndWait has no sender to wait for. The block
            // releases the lock before the services are installed.
            QMutexLocker lock(&g_smsQueue.lock);
            g_smsQueue.items.clear();
            g_smsQueue.stopRequest = 0;
            g_smsQueue.stopped = 1;
        }
        KP_Services() = KpCoreServices();
        KP_InstallSmsServices();
        frame.resize(200, 100);
        // The sender is given only the bar, while its texts are received by the frame, so the bar
        // has to be a child of the frame. The frame also deletes it.
        auto *barWidget = new QWidget(&frame);
        bar = barWidget;
        // The recorded strings read as follows in the tests: 1008(1) when the account check has
        // passed and sending begins, 1008(0) when the sender ends, 1007(1) when there is no
        // account to send with.
        kp::win::FrameMessageMap::of(bar)->on(WM_CHG_EQUIP_STATE, [this](quintptr w, qintptr) {
            barMsgs << QStringLiteral("1008(%1)").arg(w);
            return 0;
        });
        kp::win::FrameMessageMap::of(bar)->on(WM_DIS_EQUIP_STATE, [this](quintptr w, qintptr) {
            barMsgs << QStringLiteral("1007(%1)").arg(w);
            return 0;
        });
        kp::win::FrameMessageMap::of(&frame)->on(WM_BG_SMS, [this](quintptr w, qintptr) {
            // The parameter carries a pointer to the text; the text itself is copied, so texts
            // does not depend on how long the sender keeps it.
            texts << *reinterpret_cast<const QString *>(w);
            return 0;
        });
    }

    void TearDown() override
    {
        // The sender threads must be finished before the data agent and the log they use are
        // destroyed. The events are processed after that, while the handlers and the lists they
        // write to still exist.
        StopSmsSenderAndWait();
        JoinSmsSenders();
        QCoreApplication::processEvents();
        KP_Services() = KpCoreServices();
        g_pDataAgent = savedAgent;
        agent.reset();
        g_pDiagnose = nullptr;
        log.reset();
        g_strAppPath = savedPath;
        QMutexLocker lock(&g_smsQueue.lock);
        g_smsQueue.items.clear();
        g_smsQueue.stopRequest = 0;
        g_smsQueue.stopped = 1;
    }

    void setServer(const QString &url)
    {
        ASSERT_EQ(CKpConfig::SetConfigString(KP_InterMainPath(), QStringLiteral("main"), QStringLiteral("smsServer"), url), 1);
    }
    // The password is written to the table as given, without the protection the hooker adds, so a
    // test can store clear, protected or damaged values. Neither value may contain a quote.
    void setAccount(const QString &acct, const QString &storedPwd)
    {
        ASSERT_EQ(g_pDataAgent->Execute(QStringLiteral("update sysInfo set smsAcctId='%1', smsPwd='%2'").arg(acct, storedPwd)), 1);
    }
    // Runs the event loop while waiting, because the sender's messages reach the handlers only
    // that way. A condition that is already true returns without processing any event, so the
    // tests call processEvents themselves after joining the sender.
    static bool waitFor(const std::function<bool()> &done, int ms = 10000)
    {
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
    // Stops the sender and waits until it and its messages are through.
    void stopAndSettle()
    {
        StopSmsSender();
        // The stopped state can be seen before the thread has ended and before its last message is
        // delivered. Hence the order: wait for the state, join the thread, then process the events
        // that are left.
        ASSERT_TRUE(waitFor([] { return IsSmsSenderStopped() == 1; }));
        JoinSmsSenders();
        QCoreApplication::processEvents();
    }
    // One item is one message: the three strings text, name and number count as 1.
    int queued()
    {
        QMutexLocker lock(&g_smsQueue.lock);
        return int(g_smsQueue.items.size());
    }
    QString runLog() const
    {
        // The log is written in GBK and has to be converted before Chinese text can be searched
        // for in it.
        QFile f(log->GetPath());
        return f.open(QIODevice::ReadOnly) ? kp::sys::fromGbk(f.readAll()) : QString();
    }

    QTemporaryDir tmp;
    QString savedPath;
    CDataAgent *savedAgent = nullptr;
    std::unique_ptr<CDiagnose> log;
    std::unique_ptr<CDataAgent> agent;
    Gateway gw;
    QWidget frame;
    QWidget *bar = nullptr;
    QStringList barMsgs;
    QStringList texts;
};

TEST(SmsRequest, BodyBytesAndLimits)
{
    // acctCheck: six fields, three of them empty.
    const QByteArray check = plainBody({"acct01", "pw1", "", "tmpSendId", "", ""});
    // One byte for the number of fields, six lengths of two bytes, then the texts without
    // separators: 1 + 12 + 6 + 3 + 9 = 31 bytes.
    ASSERT_EQ(check.size(), 1 + 12 + 6 + 3 + 9);
    EXPECT_EQ(quint8(check[0]), 6);
    // The lengths are 6, 3, 0, 9, 0 and 0, each with the low byte first. An empty field keeps its
    // length entry, so the later fields stay in their places.
    EXPECT_EQ(check.mid(1, 12), QByteArray("\x06\x00\x03\x00\x00\x00\x09\x00\x00\x00\x00\x00", 12));
    EXPECT_EQ(check.mid(13), QByteArray("acct01pw1tmpSendId"));
    // updPwd: three fields; Chinese counts two bytes a character.
    const QByteArray upd = plainBody({"a", "旧密码", "新"});
    EXPECT_EQ(quint8(upd[0]), 3);
    EXPECT_EQ(upd.mid(1, 6), QByteArray("\x01\x00\x06\x00\x02\x00", 6));
    // With three fields the texts begin at 1 + 3 * 2 = 7.
    EXPECT_EQ(upd.mid(7), QByteArray("a") + kp::sys::toGbk("旧密码新"));
    QStringList back;
    ASSERT_TRUE(ParseSmsRequest(upd, back));
    EXPECT_EQ(back, QStringList({"a", "旧密码", "新"}));
    // A length above 255 goes into the high byte.
    const QByteArray longer = plainBody({QString(300, u'x')});
    // 300 is 0x012C, stored as 2C 01.
    EXPECT_EQ(longer.mid(1, 2), QByteArray("\x2C\x01", 2));

    // The scrambling keeps the length and changes the bytes; done twice it gives them back.
    QByteArray s("\x06\x00\x00\x00", 4);
    QByteArray once = s;
    ScrambleSmsBody(once);
    EXPECT_EQ(once.size(), s.size());
    EXPECT_NE(once, s);
    ScrambleSmsBody(once);
    EXPECT_EQ(once, s);

    // The largest body fits; one byte more, 256 fields or a field over 65,535 bytes is refused.
    QByteArray body;
    // One count byte, two length bytes and 4093 of text make exactly 4096.
    EXPECT_EQ(BuildSmsRequest({QString(4093, u'a')}, body), 1);
    EXPECT_EQ(body.size(), 4096);
    EXPECT_EQ(BuildSmsRequest({QString(4094, u'a')}, body), 0);
    // A refused request also empties the body, so the result of the successful call before it
    // cannot be posted by mistake.
    EXPECT_TRUE(body.isEmpty());
    QStringList many;
    for (int i = 0; i < 256; ++i)
        many << QString();
    // The fields are empty and would take only 1 + 256 * 2 = 513 bytes, so it is the count that is
    // refused: one byte holds 255 at most.
    EXPECT_EQ(BuildSmsRequest(many, body), 0);
    many.removeLast();
    EXPECT_EQ(BuildSmsRequest(many, body), 1);
    EXPECT_EQ(BuildSmsRequest({QString(65536, u'a')}, body), 0);
}

TEST(SmsRequest, Replies)
{
    struct Case
    {
        const char *reply;
        const char *page;
        int code;
        double balance = -1, price = -1;
    };
    // Only the account check needs two numbers after a 0, the balance and then the price, and its
    // page name is matched without regard to case. For the other page a bare 0 is a success. A
    // code such as 3 stands without numbers. An incomplete reply gives -1 and hands out neither
    // number, not even the one that could be read.
    const Case cases[] = {
        {"0|100|5", "acctCheck.asp", 0, 100, 5},
        {"0|5|100\r\n", "ACCTCHECK.ASP", 0, 5, 100},
        {"  0|2.5|0.1", "acctCheck.asp", 0, 2.5, 0.1},
        {"3", "acctCheck.asp", 3},
        {"0|100", "acctCheck.asp", -1},       // one number only
        {"0|", "acctCheck.asp", -1},          // a bar with nothing behind
        {"0|100|", "acctCheck.asp", -1},
        {"0", "acctCheck.asp", -1},
        {"0", "sendSMsg.asp", 0},
        {"  -2", "sendSMsg.asp", -2},         // leading blanks and a sign
        {"+5 text", "sendSMsg.asp", 5},
        {"12", "sendSMsg.asp", 12},
        {"<html>error</html>", "sendSMsg.asp", -1},  // no number
        {"", "sendSMsg.asp", -1},
    };
    for (const Case &c : cases) {
        double balance = -1, price = -1;
        // The price pointer comes before the balance pointer, the reverse of their order in the
        // reply and in Case.
        EXPECT_EQ(ParseSmsReply(c.reply, QString::fromLatin1(c.page), &price, &balance), c.code) << c.reply;
        EXPECT_DOUBLE_EQ(balance, c.balance) << c.reply;
        EXPECT_DOUBLE_EQ(price, c.price) << c.reply;
    }
    // Only the first 256 bytes are read.
    EXPECT_EQ(ParseSmsReply(QByteArray(256, ' ') + "7", "sendSMsg.asp"), -1);
}

TEST_F(SmsTest, ExchangeAndAccountCheck)
{
    // Posted with the headers, to /kpm/ + page.
    EXPECT_EQ(PostSmsRequest({"a", "b", "c"}, QStringLiteral("updPwd.asp")), 0);
    ASSERT_EQ(gw.server.requests().size(), 1);
    EXPECT_EQ(gw.server.requests().at(0).target, "/kpm/updPwd.asp");
    EXPECT_EQ(gw.server.requests().at(0).contentType, "application/x-www-form-urlencoded");

    struct Case
    {
        const char *reply;
        int result;
        const char16_t *message;
    };
    // The balance must cover at least one message: 100 against a price of 5 passes, 5 against 100
    // is refused, and 5 against 5 is just enough. The reply "0|5" is incomplete, counts as -1 and
    // gives the text about the connection.
    const Case cases[] = {
        {"0|100|5", 1, u""},
        {"0|5|100", 0, u"您的短信账户余额不足，请与Veltra科技联系充值！"},
        {"0|5|5", 1, u""},
        {"0|5", 0, u"验证短信账户失败，请确定本机能够正常连接互联网！"},
        {"3", 0, u"短信账户错误，软件将无法发送后台短信！"},
        {"4", 0, u"您的短信账户余额不足，请与Veltra科技联系充值！"},
        {"1", 0, u"服务器处理失败！"},
        {"9", 0, u"未知"},
    };
    for (const Case &c : cases) {
        gw.setCheckReply(c.reply);
        QStringList fields;
        // The old text shows that the message is replaced in every case, and emptied when the
        // check succeeds.
        QString message = QStringLiteral("old");
        EXPECT_EQ(CheckSmsAccount(fields, message), c.result) << c.reply;
        EXPECT_EQ(message, QString::fromUtf16(c.message)) << c.reply;
        // The fields are filled in whether the check passes or not. The empty places 2, 4 and 5
        // are those that hold the text, the name and the number when a message is sent.
        EXPECT_EQ(fields, QStringList({"acct01", "pw密1", "", "tmpSendId", "", ""}));
    }
    EXPECT_EQ(gw.calls(QStringLiteral("acctCheck.asp")).last().fields.value(1), QStringLiteral("pw密1"));

    // Status 500, a refused connection, no gateway set and another scheme: -1.
    gw.status = 500;
    EXPECT_EQ(PostSmsRequest({"a"}, QStringLiteral("sendSMsg.asp")), -1);
    gw.status = 200;
    std::uint16_t port = 0;
    // Listening and closing again yields a port on which nobody listens, so the connection is
    // refused.
    const int fd = kp::test::ListenLoopback(1, port);
    ::close(fd);
    setServer(QStringLiteral("127.0.0.1:%1").arg(port));
    EXPECT_EQ(PostSmsRequest({"a"}, QStringLiteral("sendSMsg.asp")), -1);
    setServer(QString());
    EXPECT_EQ(PostSmsRequest({"a"}, QStringLiteral("sendSMsg.asp")), -1);
    setServer(QStringLiteral("ftp://127.0.0.1:%1").arg(port));
    EXPECT_EQ(SmsPageUrl(QStringLiteral("x.asp")), QString());
    setServer(QStringLiteral("sms.example.com/"));
    EXPECT_EQ(SmsPageUrl(QStringLiteral("x.asp")), QStringLiteral("http://sms.example.com/kpm/x.asp"));
    // An oversized body is not posted.
    const int before = int(gw.server.requests().size());
    setServer(gw.server.baseUrl());
    // 5000 bytes of text exceed the 4096 of a body, so BuildSmsRequest refuses it and the gateway
    // sees no further request.
    EXPECT_EQ(PostSmsRequest({QString(5000, u'a')}, QStringLiteral("sendSMsg.asp")), -1);
    EXPECT_EQ(gw.server.requests().size(), before);
}

TEST_F(SmsTest, StoredPasswordProtection)
{
    // The hooker protects a typed value and keeps a protected one.
    CSysInfoHooker hooker;
    QString v = QStringLiteral("pw密1");
    hooker.AdjustFldVal(QStringLiteral("smsPwd"), v);
    EXPECT_TRUE(IsProtectedSmsPwd(v));
    EXPECT_FALSE(v.contains(QStringLiteral("pw")));
    EXPECT_LE(v.size(), 255);
    const QString kept = v;
    // Saving the value again must not protect it a second time, or the clear text could no longer
    // be recovered in one step.
    hooker.AdjustFldVal(QStringLiteral("smsPwd"), v);
    EXPECT_EQ(v, kept);
    QString other = QStringLiteral("x");
    hooker.AdjustFldVal(QStringLiteral("smsAcctId"), other);
    EXPECT_EQ(other, QStringLiteral("x"));
    QString empty;
    hooker.AdjustFldVal(QStringLiteral("smsPwd"), empty);
    EXPECT_TRUE(empty.isEmpty());
    // A 20-character password fits the old width of the column.
    QString twenty(20, u'p');
    hooker.AdjustFldVal(QStringLiteral("SMSPWD"), twenty);
    EXPECT_LE(twenty.size(), 50);

    // Another connection's account check posts the clear text.
    setAccount(QStringLiteral("acct01"), v);
    int result = -2;
    QStringList fields;
    QString message;
    // The data agent is used from a second thread here, which closes its connection itself before
    // it ends. The thread object belongs to the caller and is deleted after the wait.
    QThread *t = QThread::create([&] {
        result = CheckSmsAccount(fields, message);
        g_pDataAgent->CloseConn();
    });
    t->start();
    ASSERT_TRUE(t->wait(20000));
    delete t;
    EXPECT_EQ(result, 1);
    EXPECT_EQ(fields.value(1), QStringLiteral("pw密1"));
    EXPECT_EQ(gw.calls().last().fields.value(1), QStringLiteral("pw密1"));

    // A damaged protected value is no account: nothing is posted, no message.
    const int posted = int(gw.server.requests().size());
    QString flipped = v;
    // An A becomes a B and anything else an A, so the character changes whatever it was.
    flipped[8] = flipped[8] == u'A' ? u'B' : u'A';
    // One value has a changed character, one is cut to 7 characters and one has a character added.
    // All three must still be recognized as protected; taken for clear text they would be posted,
    // as "plain" is further down.
    for (const QString &bad : QStringList{flipped, v.left(7), v + QStringLiteral("*")}) {
        setAccount(QStringLiteral("acct01"), bad);
        fields.clear();
        message = QStringLiteral("old");
        EXPECT_EQ(CheckSmsAccount(fields, message), 0) << qPrintable(bad);
        EXPECT_TRUE(message.isEmpty());
        EXPECT_TRUE(fields.isEmpty());
    }
    EXPECT_EQ(gw.server.requests().size(), posted);
    // A key of its own setting does not unprotect another key's value.
    ASSERT_EQ(CKpConfig::SetConfigString(KP_InterMainPath(), QStringLiteral("main"), QStringLiteral("smsPwdKey"), QStringLiteral("other")), 1);
    QString clear;
    EXPECT_FALSE(UnprotectSmsPwd(kept, clear));
    EXPECT_TRUE(UnprotectSmsPwd(ProtectSmsPwd(QStringLiteral("abc")), clear));
    EXPECT_EQ(clear, QStringLiteral("abc"));
    // An unprotected stored value is used as it stands; an empty one is no account.
    setAccount(QStringLiteral("acct01"), QStringLiteral("plain"));
    fields.clear();
    EXPECT_EQ(CheckSmsAccount(fields, message), 1);
    EXPECT_EQ(fields.value(1), QStringLiteral("plain"));
    setAccount(QStringLiteral("acct01"), QString());
    fields.clear();
    EXPECT_EQ(CheckSmsAccount(fields, message), 0);
    EXPECT_TRUE(message.isEmpty());
}

TEST_F(SmsTest, SenderSendsQueuedMessagesAndPassesCodeThree)
{
    // The codes answer the sends in order: the second message gets the 3. As a reply to a send it
    // does not end the sender, and the third message still goes out without an error text; as a
    // reply to the account check the same code does end it.
    gw.queueSendCodes({"0", "3", "0"});
    EnqueueSms({"第一条", "张三", "13800000001", "second", "李四", "13800000002"});
    KP_Services().startSmsSender(bar);
    // The state changes within the start call, not when the thread gets going, so a caller can
    // rely on it at once.
    EXPECT_EQ(KP_Services().smsSenderStopped(), 0);
    // This message is queued while the sender runs and must be picked up without a new start.
    EnqueueSms({"third", "王五", "13800000003"});
    ASSERT_TRUE(waitFor([&] { return gw.calls(QStringLiteral("sendSMsg.asp")).size() == 3; }));
    KP_Services().stopSmsSender();
    ASSERT_TRUE(waitFor([] { return IsSmsSenderStopped() == 1; }));
    JoinSmsSenders();
    QCoreApplication::processEvents();
    const auto sent = gw.calls(QStringLiteral("sendSMsg.asp"));
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(sent[0].fields, QStringList({"acct01", "pw密1", "第一条", "tmpSendId", "张三", "13800000001"}));
    EXPECT_EQ(sent[1].fields.value(2), QStringLiteral("second"));
    EXPECT_EQ(sent[2].fields.value(4), QStringLiteral("王五"));
    EXPECT_EQ(barMsgs, QStringList({"1008(1)", "1008(0)"}));
    EXPECT_TRUE(texts.isEmpty());
    EXPECT_EQ(queued(), 0);
    // The run log never holds the password.
    EXPECT_FALSE(runLog().contains(QStringLiteral("pw密1")));
}

TEST_F(SmsTest, FailingCodeEndsTheSenderAndRequeuesTheRest)
{
    // The 5 answers the second message, whose text is empty. The sender ends there, so c and d are
    // never posted and go back to the queue.
    gw.queueSendCodes({"0", "5"});
    EnqueueSms({"a", "张三", "1", "", "李四", "2", "c", "王五", "3", "d", "赵六", "4"});
    StartSmsSender(bar);
    ASSERT_TRUE(waitFor([&] { return texts.size() == 1; }));
    EXPECT_EQ(texts.at(0), QStringLiteral("向 李四 （手机号：2）发送后台短信失败！短信内容不能为空。"));
    // By the time the text is shown the sender already counts as stopped, so the user can start it
    // again from there.
    EXPECT_EQ(IsSmsSenderStopped(), 1);
    JoinSmsSenders();
    QCoreApplication::processEvents();
    EXPECT_EQ(gw.calls(QStringLiteral("sendSMsg.asp")).size(), 2);
    EXPECT_EQ(barMsgs, QStringList({"1008(1)", "1008(0)"}));
    // The later triples wait for the sender restarted from the top bar, before newer ones.
    EnqueueSms({"e", "钱七", "5"});
    QStringList rest;
    DrainSmsQueue(rest);
    EXPECT_EQ(rest, QStringList({"c", "王五", "3", "d", "赵六", "4", "e", "钱七", "5"}));
}

TEST_F(SmsTest, FailureTextsByCode)
{
    struct Case
    {
        const char *code;
        const char16_t *text;
    };
    // The reply "oops" has no number, is read as -1 and gives the same text as -1 itself.
    const Case cases[] = {
        {"-1", u"向 张三 （手机号：1）发送后台短信失败！后台短信服务将停止运行。"},
        {"1", u"向 张三 （手机号：1）发送后台短信失败！服务器处理失败，请与Veltra科技联系。"},
        {"4", u"向 张三 （手机号：1）发送后台短信失败！您的短信账户余额不足，请与Veltra科技联系充值。"},
        {"6", u"向 张三 （手机号：1）发送后台短信失败！短信内容过长。"},
        {"oops", u"向 张三 （手机号：1）发送后台短信失败！后台短信服务将停止运行。"},
    };
    for (const Case &c : cases) {
        // Emptied for each case, so that a size of 1 means the text of this sender. Every code in
        // this list ends the sender, hence a new start each time.
        texts.clear();
        gw.queueSendCodes({c.code});
        EnqueueSms({"a", "张三", "1"});
        StartSmsSender(bar);
        ASSERT_TRUE(waitFor([&] { return texts.size() == 1; })) << c.code;
        EXPECT_EQ(texts.at(0), QString::fromUtf16(c.text));
        JoinSmsSenders();
    }
    // Codes 0, 2, 7, 8 and unlisted ones go on.
    texts.clear();
    gw.queueSendCodes({"2", "7", "8", "12"});
    EnqueueSms({"a", "n", "1", "b", "n", "2", "c", "n", "3", "d", "n", "4"});
    // The messages of the earlier senders are dropped, so the 1008(1) awaited below comes from the
    // sender just started.
    barMsgs.clear();
    StartSmsSender(bar);
    ASSERT_TRUE(waitFor([&] { return barMsgs.contains(QStringLiteral("1008(1)")); }));
    stopAndSettle();
    EXPECT_TRUE(texts.isEmpty());
    EXPECT_EQ(queued(), 0);
}

TEST_F(SmsTest, StopSendsWhatIsQueuedFirst)
{
    StartSmsSender(bar);
    // Waiting for 1008(1) makes sure the account check is over, because a stop during the check
    // ends the sender without sending.
    ASSERT_TRUE(waitFor([&] { return barMsgs.contains(QStringLiteral("1008(1)")); }));
    EnqueueSms({"a", "n1", "1", "b", "n2", "2", "c", "n3", "3"});
    StopSmsSender();
    ASSERT_TRUE(waitFor([] { return IsSmsSenderStopped() == 1; }));
    JoinSmsSenders();
    QCoreApplication::processEvents();
    EXPECT_EQ(gw.calls(QStringLiteral("sendSMsg.asp")).size(), 3);
    EXPECT_EQ(barMsgs, QStringList({"1008(1)", "1008(0)"}));
}

TEST_F(SmsTest, NoAccountOrFailedCheck)
{
    setAccount(QString(), QString());
    EnqueueSms({"a", "n", "1"});
    StartSmsSender(bar);
    ASSERT_TRUE(waitFor([&] { return !barMsgs.isEmpty(); }));
    JoinSmsSenders();
    EXPECT_EQ(barMsgs, QStringList({"1007(1)"}));
    EXPECT_TRUE(texts.isEmpty());
    EXPECT_EQ(IsSmsSenderStopped(), 1);
    // The message was taken from nobody: without an account the queue is left untouched. It is
    // still there in the second half, where the failed check sends nothing either.
    EXPECT_EQ(queued(), 1);   // kept for a sender that can send

    barMsgs.clear();
    setAccount(QStringLiteral("acct01"), QStringLiteral("pw"));
    gw.setCheckReply("3");
    StartSmsSender(bar);
    ASSERT_TRUE(waitFor([&] { return texts.size() == 1; }));
    JoinSmsSenders();
    QCoreApplication::processEvents();
    EXPECT_EQ(texts.at(0), QStringLiteral("短信账户错误，软件将无法发送后台短信！"));
    // There is no 1008(1) before the 1008(0), since the check failed and sending never began.
    EXPECT_EQ(barMsgs, QStringList({"1008(0)"}));
    EXPECT_EQ(gw.calls(QStringLiteral("sendSMsg.asp")).size(), 0);
}

TEST_F(SmsTest, RestartDuringTheCheckLeavesOneSender)
{
    // The delayed reply holds the first sender in its account check while the stop arrives.
    gw.setCheckReply("0|100|5", 600);
    StartSmsSender(bar);
    // The restart of the top bar: stop, wait, start.
    QElapsedTimer t;
    t.start();
    StopSmsSenderAndWait();
    // The limit lies below the delay of 600 because part of it may have passed before the clock
    // was started.
    EXPECT_GE(t.elapsed(), 400);   // it waited for the sender in its check
    StartSmsSender(bar);
    StartSmsSender(bar);           // a second start while one runs starts nothing
    gw.setCheckReply("0|100|5");
    ASSERT_TRUE(waitFor([&] { return barMsgs.contains(QStringLiteral("1008(1)")); }));
    EnqueueSms({"a", "n1", "1", "b", "n2", "2"});
    stopAndSettle();
    // One check for each sender that ran. A third would mean that the second StartSmsSender had
    // started another one.
    EXPECT_EQ(gw.calls(QStringLiteral("acctCheck.asp")).size(), 2);
    EXPECT_EQ(gw.calls(QStringLiteral("sendSMsg.asp")).size(), 2);
    // The first sender ended at its check without sending; the second ran and stopped.
    EXPECT_EQ(barMsgs, QStringList({"1008(0)", "1008(1)", "1008(0)"}));
}

TEST_F(SmsTest, StopBeforeAnySenderReturnsAtOnce)
{
    QElapsedTimer t;
    t.start();
    // No sender has run, so the stopped state set in SetUp ends the wait immediately.
    StopSmsSenderAndWait();
    JoinSmsSenders();
    EXPECT_LT(t.elapsed(), 400);
    EXPECT_EQ(IsSmsSenderStopped(), 1);
}

TEST_F(SmsTest, SelfSignedTlsGatewayIsRefused)
{
    const QString dir = tmp.path();
    QProcess gen;
    gen.start(QStringLiteral("openssl"), {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1",
                                          "-addext", "subjectAltName=IP:127.0.0.1", "-days", "2", "-keyout",
                                          dir + "/k.pem", "-out", dir + "/c.pem"});
    ASSERT_TRUE(gen.waitForFinished(30000));
    ASSERT_EQ(gen.exitCode(), 0) << gen.readAllStandardError().constData();
    std::uint16_t port = 0;
    const int fd = kp::test::ListenLoopback(1, port);
    ::close(fd);
    QProcess tls;
    tls.start(QStringLiteral("openssl"), {"s_server", "-accept", QStringLiteral("127.0.0.1:%1").arg(port), "-cert",
                                          dir + "/c.pem", "-key", dir + "/k.pem", "-www", "-quiet"});
    ASSERT_TRUE(tls.waitForStarted());
    // waitForStarted only tells that the process runs, not that it listens yet, so the port is
    // tried until a connection succeeds.
    ASSERT_TRUE(waitFor([port] {
        QTcpSocket s;
        s.connectToHost(QStringLiteral("127.0.0.1"), port);
        return s.waitForConnected(100);
    }));
    const QString base = QStringLiteral("https://127.0.0.1:%1").arg(port);
    setServer(base);
    EXPECT_EQ(PostSmsRequest({"a"}, QStringLiteral("sendSMsg.asp")), -1);
    // PostSmsRequest returns -1 for any failure. The plain GET to the same server gives the error
    // text, which shows that the certificate was the reason and not a refused connection.
    const kp::net::HttpResult r = kp::net::HttpGet(base + "/");
    EXPECT_EQ(r.ok, 0);
    EXPECT_TRUE(r.error.contains(QStringLiteral("certificate"), Qt::CaseInsensitive)) << qPrintable(r.error);
    // The server runs until it is ended, and waiting for it keeps the QProcess from being
    // destroyed while its process still runs.
    tls.kill();
    tls.waitForFinished();
}

} // namespace
