// The simulated devices answer the calls the system relies on: the card reader over a
// pseudo-terminal, the terminals over a pseudo-terminal, TCP and in-process, the telephone box on
// its own thread and the simulated camera offscreen.
#include "platform/devices/AttTerminal.h"
#include "platform/devices/Camera.h"
#include "platform/devices/CardReader.h"
#include "platform/devices/DeviceHub.h"
#include "platform/devices/PhoneBox.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

using namespace kp::dev;

namespace {

// Thirty-two hex digits, sixteen bytes once decoded. The card line of the first reader test and
// ReaderKeys both take it from here, so the card and the program derive matching keys.
const char *const kCardKey = "00112233445566778899AABBCCDDEEFF";

// Relative paths in a configuration are resolved against the temporary directory, so
// temp/reader.tty lies inside it. TearDown shuts the devices down while that directory still
// exists, because gtest runs it before the fixture and its members are destroyed.
class SimDevices : public ::testing::Test
{
protected:
    // A fatal failure in SetUp keeps gtest from running the test body, so no test works with an
    // unusable directory.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    void TearDown() override { ShutdownDevices(); }
    void configure(const QString &text) { ConfigureDevicesText(text, dir.path()); }

    QTemporaryDir dir;
};

// The keys as plain six-byte arrays, the form the dc_ calls take. They fit a card made with
// kCardKey and fail on a card made with another key.
struct ReaderKeys
{
    unsigned char sector[6];
    unsigned char block[6];
    ReaderKeys()
    {
        // Both inputs are hex text and must be decoded first. The copy below takes six bytes, so
        // the derived key must be at least that long.
        const QByteArray s = CardSectorKey(QByteArray::fromHex(kCardKey), QByteArray::fromHex(kDefaultKeyTable));
        memcpy(sector, s.constData(), 6);
        // The temporary byte array lives until the end of this statement, so its pointer may be
        // used here but must not be kept.
        memcpy(block, QByteArray::fromHex(kDefaultBlockKey).constData(), 6);
    }
};

TEST_F(SimDevices, CardReaderReadsAHaltsAndWakesOnlyAfterALift)
{
    configure(QStringLiteral("[cardReader]\nline=temp/reader.tty\ncard=4660,%1,0\n").arg(QLatin1String(kCardKey)));
    SimCardReader *sim = CardReaderSimulator();
    ASSERT_NE(sim, nullptr);
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("temp/reader.tty"))).isSymLink());
    const long h = dc_init(100, 0);
    ASSERT_GT(h, 0);
    const ReaderKeys k;
    EXPECT_EQ(dc_load_key(h, 4, 0, k.sector), 0);
    quint32 serial = 0;
    // The card has to be found before its sector and block are authenticated, and the read comes
    // last; the next test shows the read failing when both authentications were refused.
    ASSERT_EQ(dc_card(h, 0, &serial), 0);
    EXPECT_NE(serial, 0u);
    EXPECT_EQ(dc_authentication(h, 4, 0), 0);
    EXPECT_EQ(dc_authentication_passaddr(h, 4, 4, k.block), 0);
    unsigned char data[16] = {0};
    ASSERT_EQ(dc_read(h, 4, data), 0);
    // The number is stored low byte first: 4660 is 0x1234, so data[0] is 0x34 and data[1] is 0x12.
    EXPECT_EQ(data[0] | data[1] << 8, 4660);
    EXPECT_EQ(dc_halt(h), 0);
    // asleep while it stays
    EXPECT_NE(dc_card(h, 0, &serial), 0);
    // Lifting empties the reader, so the search still fails. Laying the card down again is what
    // makes it answer after the halt.
    sim->Lift(4660);
    EXPECT_NE(dc_card(h, 0, &serial), 0);
    sim->Lay(4660, QByteArray());
    EXPECT_EQ(dc_card(h, 0, &serial), 0);
    EXPECT_EQ(dc_beep(h, 10), 0);
    EXPECT_EQ(sim->Beeps(), QList<int>{10});
    EXPECT_EQ(dc_exit(h), 0);
    EXPECT_NE(dc_beep(h, 10), 0); // a closed handle
}

TEST_F(SimDevices, CardReaderRefusesWrongKeysAndAGoneLine)
{
    // This card carries a key other than kCardKey. Loading the program's key and finding the card
    // still succeed, so the mismatch first shows at the authentication.
    configure(QStringLiteral("[cardReader]\nline=temp/reader.tty\ncard=1,FFEEDDCCBBAA99887766554433221100,0\n"));
    SimCardReader *sim = CardReaderSimulator();
    ASSERT_NE(sim, nullptr);
    const long h = dc_init(100, 0);
    ASSERT_GT(h, 0);
    const ReaderKeys k;
    ASSERT_EQ(dc_load_key(h, 4, 0, k.sector), 0);
    quint32 serial = 0;
    ASSERT_EQ(dc_card(h, 0, &serial), 0);
    EXPECT_NE(dc_authentication(h, 4, 0), 0); // the card of another installation
    unsigned char wrong[6] = {1, 2, 3, 4, 5, 6};
    EXPECT_NE(dc_authentication_passaddr(h, 4, 4, wrong), 0);
    unsigned char data[16];
    EXPECT_NE(dc_read(h, 4, data), 0);
    // The same key was accepted above, so this refusal comes from the simulator's switch and not
    // from the key.
    sim->SetFailLoadKey(true);
    EXPECT_NE(dc_load_key(h, 4, 0, k.sector), 0);
    // The loss need not show in the very next call, so the search is repeated for up to 30 seconds
    // with events processed in between.
    sim->CloseLine();
    // the reader finds the line gone
    EXPECT_TRUE(QTest::qWaitFor([&] { return dc_card(h, 0, &serial) != 0; }, 30000));
    EXPECT_NE(dc_beep(h, 10), 0);
    dc_exit(h);
    EXPECT_LT(dc_init(100, 0), 0); // the reader is gone
}

TEST_F(SimDevices, NoReaderConfiguredReportsNone)
{
    // With an empty configuration the absence is reported in each call's own way: a null
    // simulator, a negative handle, false, zero or an empty list.
    configure(QString());
    EXPECT_EQ(CardReaderSimulator(), nullptr);
    EXPECT_LT(dc_init(100, 0), 0);
    EXPECT_FALSE(AttTerminal::DriverPresent());
    EXPECT_EQ(PhoneBoxOpen(0, 0, 0), 0);
    EXPECT_TRUE(Camera::DeviceNames().isEmpty());
}

// One terminal way after the other: the same calls, the same answers.
TEST_F(SimDevices, TerminalsAnswerOverEachWay)
{
    // The three machine numbers differ (3, 1 and 7), so a call that reaches the wrong terminal is
    // noticed. Port 0 is no port to connect to; the test asks the simulator for the real one.
    configure(QStringLiteral("[terminal1]\nway=serial\nserialPort=1\nmachine=3\nline=temp/att1.tty\n"
                             "log=11,1,0,2026-03-02 09:05:03\nlog=12,0,1,2026-03-02 18:00:00\n"
                             "[terminal2]\nway=network\naddress=127.0.0.1\nport=0\nmachine=1\n"
                             "log=21,1,0,2026-03-03 08:00:00\n"
                             "[terminal3]\nway=usb\nmachine=7\npunch=0,31,1,0\n"));
    ASSERT_TRUE(AttTerminal::DriverPresent());
    SimAttTerminal *net = TerminalSimulator(QStringLiteral("terminal2"));
    ASSERT_NE(net, nullptr);
    ASSERT_GT(net->Port(), 0);
    // One row per connection: how to open it, the machine number its calls must name, and the
    // simulator on which the effects are checked.
    struct Way
    {
        const char *name;
        std::function<bool(AttTerminal &)> open;
        int machine;
        // Equals the number of log lines in the terminal's section; the USB section has none, so
        // its loop below must end at once.
        int logs;
        SimAttTerminal *sim;
    };
    const Way ways[] = {
        {"serial", [](AttTerminal &t) { return t.OpenSerial(1, 3, 115200); }, 3, 2, TerminalSimulator(0)},
        {"network", [net](AttTerminal &t) { return t.OpenNetwork(QStringLiteral("127.0.0.1"), net->Port()); }, 1, 1, net},
        {"usb", [](AttTerminal &t) { return t.OpenUsb(7); }, 7, 0, TerminalSimulator(2)},
    };
    for (const Way &w : ways) {
        SCOPED_TRACE(w.name);
        ASSERT_NE(w.sim, nullptr);
        AttTerminal t;
        ASSERT_TRUE(w.open(t));
        EXPECT_TRUE(t.Buzz(200));
        // The whole list is compared, so a buzz that reached another terminal or arrived twice
        // would fail.
        EXPECT_EQ(w.sim->Buzzes(), QList<int>{200});
        EXPECT_TRUE(t.SetDeviceEnabled(w.machine, false));
        EXPECT_FALSE(w.sim->Enabled());
        ASSERT_TRUE(t.LoadAttLogs(w.machine));
        int n = 0, enroll = 0, verify = 0, inOut = 0;
        QDateTime time;
        // The records are handed out one by one after LoadAttLogs until the call returns false; n
        // counts them.
        while (t.NextAttLog(w.machine, &enroll, &verify, &inOut, &time)) {
            ++n;
            EXPECT_TRUE(time.isValid());
        }
        EXPECT_EQ(n, w.logs);
        // A name outside ASCII shows that the text survives the encoding on each connection.
        EXPECT_TRUE(t.PutUser(w.machine, 99, QStringLiteral("李四"), QString(), 0, true));
        EXPECT_EQ(w.sim->Users().value(99), QStringLiteral("李四"));
        EXPECT_TRUE(t.SetDeviceEnabled(w.machine, true));
        // The spy is attached before watching starts, so a punch reported at once is not missed.
        QSignalSpy spy(&t, &AttTerminal::punched);
        ASSERT_TRUE(t.WatchEvents(w.machine, 1));
        w.sim->Punch(42, 1, 0);
        // wait() returns true only for a signal that arrives while it waits. If the punch was
        // delivered before, it times out, and the count decides.
        ASSERT_TRUE(spy.wait(2000) || spy.count() > 0);
        const auto first = spy.first().first().value<AttPunch>();
        // the scripted punch of the USB terminal comes first there
        EXPECT_TRUE(first.enrollNo == 42 || first.enrollNo == 31);
        EXPECT_EQ(first.year, QDate::currentDate().year());
        t.Close();
        EXPECT_FALSE(t.IsOpen());
    }
    // Each attempt misses the configuration by one value: port 2 instead of 1, machine 8 instead
    // of 7, machine 4 instead of 3.
    AttTerminal t;
    EXPECT_FALSE(t.OpenSerial(2, 3, 115200)); // no terminal on that port
    EXPECT_FALSE(t.OpenUsb(8));
    EXPECT_FALSE(t.OpenSerial(1, 4, 115200)); // another machine number
}

TEST_F(SimDevices, AClosedTerminalLineIsATerminalGone)
{
    configure(QStringLiteral("[terminal]\nway=serial\nserialPort=2\nline=temp/att.tty\n"));
    AttTerminal t;
    ASSERT_TRUE(t.OpenSerial(2, 1, 9600));
    TerminalSimulator(0)->CloseLine();
    // The buzz serves as a probe until the loss is noticed. Close is not called, so the failed
    // call itself must have left the terminal closed.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !t.Buzz(150); }, 30000));
    EXPECT_FALSE(t.IsOpen());
}

TEST_F(SimDevices, PhoneBoxCallsBackOnItsThreadAndRecords)
{
    configure(QStringLiteral("[phoneBox]\nchannels=2\n"));
    SimPhoneBox *box = PhoneBoxSimulator();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(PhoneBoxOpen(0, 0, 0), 1);
    EXPECT_EQ(PhoneBoxDeviceAttr(0, 7), 2);
    // The callback fills these on the box's thread without a lock, so WaitIdle must come before
    // the first look at them.
    QList<PhoneEvent> seen;
    QThread *cbThread = nullptr;
    PhoneBoxSetEventCallback(1, 33, [&](const PhoneEvent &e) {
        seen << e;
        cbThread = QThread::currentThread();
        return 1;
    });
    box->Event(1, 3, QStringLiteral("0571"));
    box->Event(1, 4, QStringLiteral("13800000000"));
    box->WaitIdle();
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[1].kind, 4);
    EXPECT_EQ(seen[1].text, QByteArray("13800000000"));
    // A callback therefore may not touch widgets directly; Qt allows that on the GUI thread only.
    EXPECT_NE(cbThread, QThread::currentThread());
    // The test does not create the rec folder or the dated one below it, so the file can be opened
    // only if starting the recording made them.
    const QString wav = dir.filePath(QStringLiteral("rec/2026-03-02/张三_2026-03-02_09-05-03.wav"));
    // The second argument selects the command. Command 1 returns a handle of at least 1, which
    // commands 6 and 9 then take; after 9 no recording is active.
    const int h = PhoneBoxChannelControl(1, 1, 1, 1, wav);
    ASSERT_GE(h, 1);
    EXPECT_EQ(PhoneBoxChannelControl(1, 6, h, 6000, QString()), 1);
    QFile f(wav);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.read(4) == "RIFF");
    EXPECT_EQ(PhoneBoxChannelControl(1, 9, h, 0, QString()), 1);
    EXPECT_EQ(box->ActiveRecordings(), 0);
    // The refusal is negative, so a caller that tests for a handle of at least 1 sees it as a
    // failure.
    EXPECT_EQ(PhoneBoxChannelControl(1, 1, 6, 1, dir.filePath(QStringLiteral("x.mp3"))), -14);
    EXPECT_EQ(PhoneBoxClose(0, 0), 1);
}

TEST_F(SimDevices, ScriptedCallsArriveInOrder)
{
    configure(QStringLiteral("[phoneBox]\ncall=0,0571,13900000000,30,60\n"));
    QList<int> kinds;
    // The callback appends on the box's thread while the waiting condition reads on the test's
    // thread, so both take this lock.
    std::mutex m;
    // The callback is set before the box is opened, so the first scripted event already finds it.
    PhoneBoxSetEventCallback(0, 33, [&](const PhoneEvent &e) {
        std::lock_guard<std::mutex> l(m);
        kinds << e.kind;
        return 1;
    });
    ASSERT_EQ(PhoneBoxOpen(0, 0, 0), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] {
        std::lock_guard<std::mutex> l(m);
        return kinds.size() == 4;
    }, 30000));
    // The condition gave up its lock on every return, so the comparison has to take it again.
    std::lock_guard<std::mutex> l(m);
    EXPECT_EQ(kinds, (QList<int>{3, 4, 1, 2}));
}

TEST_F(SimDevices, SimulatedCamerasDeliverFrames)
{
    QImage pic(64, 48, QImage::Format_RGB32);
    pic.fill(Qt::red);
    const QString file = dir.filePath(QStringLiteral("door.png"));
    ASSERT_TRUE(pic.save(file));
    // With system=no the expected list holds exactly the three configured names, in the order of
    // their lines.
    configure(QStringLiteral("[camera]\nsystem=no\ncamera=模拟摄像头\ncamera=门口,%1\ncamera=坏的,nothing.png\n").arg(file));
    EXPECT_EQ(Camera::DeviceNames(), (QStringList{QStringLiteral("模拟摄像头"), QStringLiteral("门口"), QStringLiteral("坏的")}));
    QWidget host;
    host.resize(320, 240);
    Camera cam;
    QSignalSpy spy(&cam, &Camera::frameReady);
    ASSERT_TRUE(cam.Start(0, &host));
    ASSERT_TRUE(spy.wait(2000));
    EXPECT_EQ(cam.CurrentFrame().format(), QImage::Format_RGB888);
    EXPECT_EQ(cam.CurrentFrame().size(), QSize(320, 240));
    // The second camera is started without stopping the first. The 64 by 48 frame, unlike the 320
    // by 240 one before, shows that the picture is now the source.
    ASSERT_TRUE(cam.Start(1, &host));
    ASSERT_TRUE(spy.wait(2000));
    EXPECT_EQ(cam.CurrentFrame().size(), QSize(64, 48));
    EXPECT_EQ(cam.CurrentFrame().pixelColor(3, 3), QColor(Qt::red));
    QDir().mkpath(qEnvironmentVariable("KP_BINARY_DIR") + QStringLiteral("/screenshots"));
    // The preview is kept for people to look at. Its result is not checked, so an unset
    // KP_BINARY_DIR does not fail the test.
    host.grab().save(qEnvironmentVariable("KP_BINARY_DIR") + QStringLiteral("/screenshots/camera_preview.png"));
    // The camera is listed by name although its file is missing, so the fault appears only at the
    // start. The failed start also leaves the camera running before it stopped.
    EXPECT_FALSE(cam.Start(2, &host)); // the picture cannot be read
    EXPECT_FALSE(cam.IsRunning());
    EXPECT_FALSE(cam.Start(3, &host));
}

} // namespace
