// The IC-card reader with the simulated reader on a pseudo-terminal: the card-key checks, reading
// cards, refusing foreign ones, the failures, the hand-over to the main frame and the stop.
#include "core/shell/DlgLogin.h"
#include "core/data/DataAgent.h"
#include "core/devices/DeviceServices.h"
#include "core/devices/ScReader.h"
#include "core/devices/SmsClient.h"
#include "platform/devices/CardReader.h"
#include "platform/devices/DeviceHub.h"
#include "platform/win/FrameMessage.h"
#include "tests/common/FieldList.h"
#include "tests/core/shell/frame_fixture.h"

#include <QFile>
#include <QTest>
#include <QTimer>

using namespace kpft;
using kp::test::MessageBoxScript;

namespace {

// This is one key in two spellings: the card lines of the simulator take bare hex digits, the
// stored setting takes the braced form of 38 characters. kOtherHex has the same bytes in reverse
// order, so a card laid with it carries a well-formed key that does not match.
const char *const kKeyHex = "00112233445566778899AABBCCDDEEFF";
const char *const kKeyText = "{00112233-4455-6677-8899-AABBCCDDEEFF}";
const char *const kOtherHex = "FFEEDDCCBBAA99887766554433221100";
constexpr quint32 DO_SYSINFO = DO_FREE;

// Takes the place of the main frame's card handling. reader() sets up the simulator, start() loads
// the key and starts the polling thread, and each number read ends in readCard, which adds it to
// cards. A number arrives only while the test lets the event loop run, so the tests wait with
// qWaitFor instead of sleeping.
class ScReaderTest : public FrameTest
{
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        g_viewAttr[DO_SYSINFO].doName = QStringLiteral("sysInfo");
        KP_AllocDODefines(DO_COUNT);
        _st_adbdd_field_ f;
        f.fldName = QStringLiteral("scKey");
        KP_SetDOFields(DO_SYSINFO, KP_TestFieldList({f}));
        const QString db = dir.filePath(QStringLiteral("sys.db"));
        ASSERT_TRUE(QFile::copy(qEnvironmentVariable("KP_BINARY_DIR") + QStringLiteral("/appdata/data/template/decoration.db"), db));
        // QFile::copy takes over the permissions of the template, which may be read-only, and
        // setKey has to write to this copy.
        QFile(db).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        ASSERT_EQ(g_pDataAgent->SetDbFile(db, 1), 1);
        setKey(QString::fromLatin1(kKeyText));
        KP_Services().readCard = [this](quint32 card) {
            // The flag stays set during the sleep below, so a second number delivered before the
            // first is finished would be caught here. A larger handleMs gives such an overlap more
            // time to show.
            EXPECT_FALSE(handling); // one at a time
            handling = true;
            cards << card;
            if (handleMs)
                QTest::qSleep(handleMs);
            handling = false;
        };
    }
    void TearDown() override
    {
        // The polling thread is stopped before the key, the target and the simulated device it
        // works with are taken away.
        CloseScReader();
        g_stICCard.keyText.clear();
        g_stICCard.target = nullptr;
        kp::dev::ShutdownDevices();
        KP_FreeDODefines();
        FrameTest::TearDown();
    }
    // Deleting first leaves one row in sysInfo, so the key read back is certainly this one. The
    // key goes into the SQL text as it is and must not contain a quote.
    void setKey(const QString &key)
    {
        g_pDataAgent->Execute(QStringLiteral("delete from sysInfo"));
        g_pDataAgent->Execute(QStringLiteral("insert into sysInfo (scKey) values ('%1')").arg(key));
    }
    // The reader with the given cards ("number,key,lay[,lift]" lines).
    kp::dev::SimCardReader *reader(const QStringList &cardLines = {})
    {
        QString text = QStringLiteral("[cardReader]\nline=temp/reader.tty\n");
        for (const QString &c : cardLines)
            text += QStringLiteral("card=%1\n").arg(c);
        kp::dev::ConfigureDevicesText(text, dir.path());
        return kp::dev::CardReaderSimulator();
    }
    // Starts the reader for the main frame, polling fast.
    void start(int beep = 1)
    {
        ASSERT_EQ(StartScReader(frame, beep), 1);
        g_stICCard.interval = 20;
        ASSERT_EQ(LoadScKeyAndStart(1), 1);
        ASSERT_EQ(ScReaderPolling(), 1);
    }
    // A negative lift is written as a dash and leaves the card on the reader until the test lifts
    // it: card(4660, kKeyHex, 0) gives "4660,00112233445566778899AABBCCDDEEFF,0,-".
    static QString card(quint32 n, const char *key, int lay, int lift = -1)
    {
        return QStringLiteral("%1,%2,%3,%4").arg(n).arg(QLatin1String(key)).arg(lay).arg(lift < 0 ? QStringLiteral("-") : QString::number(lift));
    }

    QList<quint32> cards;
    bool handling = false;
    int handleMs = 0;
};

TEST_F(ScReaderTest, CardKeyChecks)
{
    reader();
    struct Case
    {
        QString key;
        int silent;
        int result;
        QString message;
    };
    // The 38 zeros have the right length but no braces or dashes; the next key lacks three dashes
    // and has only 35 characters. Both are refused for their form, with a box. The key ending in G
    // has the right form and fails later, without a box. Lower-case digits are accepted.
    const Case cases[] = {
        {QString(), 0, 0, QStringLiteral("请首先在【系统信息】中配置一卡通密钥！")},
        {QString(), 1, 0, QString()},
        {QString(38, QLatin1Char('0')), 0, 0, QStringLiteral("一卡通密钥不正确！")},
        {QStringLiteral("{0011223344556677-8899AABBCCDDEEFF}"), 0, 0, QStringLiteral("一卡通密钥不正确！")},
        {QStringLiteral("{00112233-4455-6677-8899-AABBCCDDEEFG}"), 0, 0, QString()}, // fails at derivation
        {QString::fromLatin1(kKeyText), 0, 1, QString()},
        {QStringLiteral("{00112233-4455-6677-8899-aabbccddeeff}"), 0, 1, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        // Each case has its own script, with an answer only where a box is expected, so texts()
        // holds the boxes of this case alone.
        MessageBoxScript boxes;
        if (!c.message.isEmpty())
            boxes.answer(IDOK);
        // Key and target are set by hand instead of through StartScReader, so the key stored in
        // the database plays no part here.
        g_stICCard.keyText = c.key;
        g_stICCard.target = frame;
        EXPECT_EQ(LoadScKeyAndStart(c.silent), c.result);
        EXPECT_EQ(boxes.texts(), c.message.isEmpty() ? QStringList() : QStringList{c.message});
        EXPECT_EQ(ScReaderPolling(), c.result);
        CloseScReader();
        // The handle must be 0 after closing, also in the cases where the key was refused.
        EXPECT_EQ(g_stICCard.handle.load(), 0);
    }
}

TEST_F(ScReaderTest, StartReadsTheKeyOfTheSystemInformation)
{
    reader();
    EXPECT_EQ(StartScReader(frame, 1), 1);
    EXPECT_EQ(g_stICCard.keyText, QString::fromLatin1(kKeyText));
    EXPECT_EQ(g_stICCard.interval.load(), 1000);
    EXPECT_EQ(g_stICCard.target, frame.data());
    EXPECT_EQ(g_stICCard.beepOnRead, 1);
    // the key as the system information page stores it (protected)
    setKey(ProtectSmsPwd(QString::fromLatin1(kKeyText)));
    EXPECT_EQ(StartScReader(frame, 1), 1);
    EXPECT_EQ(g_stICCard.keyText, QString::fromLatin1(kKeyText));
    // This key is two digits short, 36 characters instead of 38, and is refused when the reader is
    // started, before any device is opened by LoadScKeyAndStart.
    setKey(QStringLiteral("{00112233-4455-6677-8899-AABBCCDDEE}"));
    EXPECT_EQ(StartScReader(frame, 1), 0);
    g_viewAttr[DO_SYSINFO].doName = QStringLiteral("sysInfo2");
    EXPECT_EQ(StartScReader(frame, 1), 0);
}

TEST_F(ScReaderTest, ACardIsReadOnceAndAgainOnlyAfterALift)
{
    kp::dev::SimCardReader *sim = reader({card(4660, kKeyHex, 0)});
    ASSERT_NE(sim, nullptr);
    start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return cards.size() == 1; }, 30000));
    // it stays on the reader, asleep, for a few polls
    int polls = sim->CardRequests();
    // Three more card requests without a second number show that a card left lying is not reported
    // again at each poll.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim->CardRequests() >= polls + 3; }, 30000));
    EXPECT_EQ(cards, QList<quint32>{4660});
    // lifted for two polls (one that began after the lift)
    sim->Lift(4660);
    polls = sim->CardRequests();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim->CardRequests() >= polls + 2; }, 30000));
    sim->Lay(4660, QByteArray());
    ASSERT_TRUE(QTest::qWaitFor([&] { return cards.size() == 2; }, 30000));
    EXPECT_EQ(cards, (QList<quint32>{4660, 4660}));
    EXPECT_EQ(sim->Beeps().count(10), 3); // the opening and a beep for each card
}

TEST_F(ScReaderTest, AForeignCardBeepsThreeTimesAndSendsNothing)
{
    kp::dev::SimCardReader *sim = reader({card(1, kOtherHex, 0, 60), card(2, "-", 100)});
    start();
    // Six beeps of 5 are three for each of the two cards. The first is lifted at 60 and the second
    // laid at 100, so they never lie on the reader together.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim->Beeps().count(5) >= 6; }, 30000));
    EXPECT_TRUE(cards.isEmpty());
    // The list begins with the opening's beep of 10, which mid(1, 3) skips.
    EXPECT_EQ(sim->Beeps().mid(1, 3), (QList<int>{5, 5, 5}));
}

TEST_F(ScReaderTest, WithoutTheBeepFlagAGoodCardIsSilent)
{
    kp::dev::SimCardReader *sim = reader({card(77, kKeyHex, 50)});
    start(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return cards.size() == 1; }, 30000));
    EXPECT_EQ(sim->Beeps(), QList<int>{10}); // only the opening's
}

TEST_F(ScReaderTest, NoReaderAndAKeyThatDoesNotLoad)
{
    kp::dev::ConfigureDevicesText(QString(), dir.path());
    {
        // The inner block ends this script before the second one below is set up.
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        g_stICCard.keyText = QString::fromLatin1(kKeyText);
        EXPECT_EQ(LoadScKeyAndStart(0), 0);
        EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("连接设备失败！")});
        EXPECT_EQ(g_stICCard.handle.load(), 0);
    }
    kp::dev::SimCardReader *sim = reader();
    sim->SetFailLoadKey(true);
    MessageBoxScript boxes;
    boxes.answer(IDOK);
    EXPECT_EQ(LoadScKeyAndStart(0), 0);
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("装载区0的密钥B失败！")});
    // A failed key load keeps the reader open, unlike the failed connection above, which leaves
    // the handle at 0. TearDown closes it.
    EXPECT_NE(g_stICCard.handle.load(), 0); // open, without a thread
    EXPECT_EQ(ScReaderPolling(), 0);
    EXPECT_EQ(LoadScKeyAndStart(1), 0); // silent: no box
}

TEST_F(ScReaderTest, ALineClosedWhilePollingEndsInNoCard)
{
    kp::dev::SimCardReader *sim = reader({card(5, kKeyHex, 300)});
    start();
    QTest::qWait(60);
    // The line goes down after about 60, well before the card is due at 300. The wait of 400 that
    // follows passes that moment, so a card that could still be read would have shown up.
    sim->CloseLine();
    QTest::qWait(400);
    EXPECT_TRUE(cards.isEmpty());
    // A lost line does not end the thread; the polling goes on until CloseScReader.
    EXPECT_EQ(ScReaderPolling(), 1);
    EXPECT_EQ(CloseScReader(), 1);
    EXPECT_EQ(ScReaderPolling(), 0);
    EXPECT_EQ(g_stICCard.handle.load(), 0);
}

TEST_F(ScReaderTest, NumbersReachTheMainFrameOneAtATimeInOrder)
{
    reader({card(11, kKeyHex, 0), card(12, kKeyHex, 0), card(13, kKeyHex, 30)});
    // Handling takes 40 against a poll interval of 20, so the next card is due while the last
    // number is still being handled. The check of the handling flag in readCard fails if the
    // numbers overlap.
    handleMs = 40;
    start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return cards.size() == 3; }, 30000));
    EXPECT_EQ(cards, (QList<quint32>{11, 12, 13}));
}

TEST_F(ScReaderTest, ALogoutDuringAHandOverReturnsWithTheLoopAlive)
{
    reader({card(99, kKeyHex, 0)});
    start();
    // The user-interface thread is busy while the thread hands the number over.
    QTest::qSleep(200);
    EXPECT_TRUE(cards.isEmpty());
    // The slot is emptied so that the installation fills in the device's own close function, which
    // OnLogout then reaches.
    KP_Services().closeCardReader = nullptr;
    KP_InstallDeviceServices();
    // The number held back by the sleep is delivered within this call, and the thread is gone when
    // it returns. The closing therefore has to let the hand-over through while it waits; if the
    // two threads simply waited for each other, neither would go on.
    frame->OnLogout(); // the login dialog: the fixture's recorder
    EXPECT_EQ(cards, QList<quint32>{99});
    EXPECT_EQ(ScReaderPolling(), 0);
    EXPECT_EQ(g_stICCard.handle.load(), 0);
    bool fired = false;
    // A timer that still fires shows that the event loop survived the logout.
    QTimer::singleShot(0, [&] { fired = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return fired; }, 30000));
}

TEST_F(ScReaderTest, ALoginStartsTheReaderAndTheExitStopsIt)
{
    reader({card(321, kKeyHex, 0)});
    KpCoreServices &s = KP_Services();
    s.closeCardReader = nullptr;
    KP_InstallDeviceServices();
    ASSERT_TRUE(s.startScReader && s.loadScKeyAndStart && s.closeCardReader);
    QList<int> shown;
    s.topBarSCReaderState = [&](QWidget *, int connected) { shown << connected; };
    login();
    EXPECT_EQ(CDlgLogin::StartBgServices(), 1);
    EXPECT_EQ(shown, QList<int>{1});
    EXPECT_EQ(ScReaderPolling(), 1);
    EXPECT_EQ(g_stICCard.target, frame.data());
    // The thread already runs with the interval of 1000 here. The value is atomic and can be
    // changed under it, but the first wait may still be the long one.
    g_stICCard.interval = 20;
    ASSERT_TRUE(QTest::qWaitFor([&] { return cards.size() == 1; }, 30000));
    g_strCurrUserID.clear(); // no question at the exit
    app->Exit(0);
    EXPECT_EQ(ScReaderPolling(), 0);
    EXPECT_EQ(g_stICCard.handle.load(), 0);
}

} // namespace
