// Reading config/devices.ini: good scripts give their devices, a line that does not parse is named
// with its number and its device reports none.
#include "platform/devices/DeviceConfig.h"
#include "platform/devices/DeviceHub.h"

#include <gtest/gtest.h>

using namespace kp::dev;

namespace {

// Feeds scripts as text to the parser of the device settings and checks the resulting
// configuration: sections become devices, and problems are collected in a list of errors instead
// of stopping the parse. The last test goes one step further, through the hub, which passes those
// errors to a log function and creates no simulator for a broken section. Separate tests cover the
// default keys and the derivation of a card's sector key. The constant here is the folder against
// which relative paths in a script are resolved.
const QString kApp = QStringLiteral("/app");

TEST(DevicesConfig, GoodScriptGivesEveryDevice)
{
    // Mixes line endings, a comment line, backslashes in paths and non-Latin text on purpose, so
    // one script covers what a hand-edited file may contain.
    const DevicesConfig c = ParseDevicesConfig(QStringLiteral(
        "; a comment\n"
        "[cardReader]\r\n"
        "line=temp\\reader.tty\n"
        "keyTable=00112233445566778899AABBCCDDEEFF\n"
        "blockKey=a1a2a3a4a5a6\n"
        "card=305419896,{00112233-4455-6677-8899-AABBCCDDEEFF},100,900\n"
        "card=7,-,0\n"
        "[terminal1]\n"
        "way=serial\nserialPort=1\nmachine=2\nline=/tmp/att.tty\n"
        "log=5,1,0,2026-03-02 09:05:03\n"
        "user=5,张三\n"
        "punch=200,5,1,0\n"
        "[terminalNet]\nway=network\naddress=127.0.0.1\nport=0\n"
        "[phoneBox]\nchannels=2\ncall=100,0571,13800000000,500,900\n"
        "[camera]\nsystem=no\ncamera=模拟摄像头,pattern\ncamera=门口,interface\\door.png\n"),
        kApp);
    EXPECT_TRUE(c.errors.isEmpty()) << c.errors.join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(c.reader.present);
    // A relative path is put under the application folder and its backslashes become slashes:
    // temp\reader.tty gives /app/temp/reader.tty.
    EXPECT_EQ(c.reader.line, QStringLiteral("/app/temp/reader.tty"));
    EXPECT_EQ(c.reader.keyTable.toHex(), QByteArray("00112233445566778899aabbccddeeff"));
    EXPECT_EQ(c.reader.blockKey.toHex(), QByteArray("a1a2a3a4a5a6"));
    ASSERT_EQ(c.reader.cards.size(), 2);
    EXPECT_EQ(c.reader.cards[0].number, 305419896u);
    // Braces and dashes are dropped from the key, leaving 32 hex digits, which is 16 bytes.
    EXPECT_EQ(c.reader.cards[0].cardKey.size(), 16);
    EXPECT_EQ(c.reader.cards[0].liftMs, 900);
    // A dash in the second place means no card key, and leaving out the fourth value gives -1 as
    // the lift time, which cannot be confused with a real time of 0.
    EXPECT_TRUE(c.reader.cards[1].cardKey.isEmpty());
    EXPECT_EQ(c.reader.cards[1].liftMs, -1);
    // The sections terminal1 and terminalNet both count as terminals and keep the order of the
    // script, which the indexes below rely on.
    ASSERT_EQ(c.terminals.size(), 2);
    EXPECT_TRUE(c.terminalDriver);
    const TerminalConfig &t = c.terminals[0];
    EXPECT_EQ(t.way, TerminalWay::Serial);
    EXPECT_EQ(t.machineNo, 2);
    EXPECT_EQ(t.logs.size(), 1);
    EXPECT_EQ(t.logs[0].time, QDateTime(QDate(2026, 3, 2), QTime(9, 5, 3)));
    EXPECT_EQ(t.users[0].name, QStringLiteral("张三"));
    EXPECT_EQ(t.punches[0].atMs, 200);
    EXPECT_EQ(c.terminals[1].way, TerminalWay::Network);
    ASSERT_TRUE(c.phone.present);
    EXPECT_EQ(c.phone.channels, 2);
    EXPECT_EQ(c.phone.calls[0].number, QStringLiteral("13800000000"));
    EXPECT_FALSE(c.camera.systemCameras);
    ASSERT_EQ(c.camera.simulated.size(), 2);
    // The word pattern leaves the image empty, whereas a file name is resolved like the other
    // paths.
    EXPECT_TRUE(c.camera.simulated[0].image.isEmpty());
    EXPECT_EQ(c.camera.simulated[1].image, QStringLiteral("/app/interface/door.png"));
}

TEST(DevicesConfig, EmptyOrMissingFileHasNoDevices)
{
    // A missing file is treated like an empty one: no devices and no error either, while the keys
    // still hold their defaults.
    for (const DevicesConfig &c : {ParseDevicesConfig(QString(), kApp),
                                   LoadDevicesConfig(QStringLiteral("/nonexistent/devices.ini"), kApp)}) {
        EXPECT_FALSE(c.reader.present);
        EXPECT_TRUE(c.terminals.isEmpty());
        EXPECT_FALSE(c.terminalDriver);
        EXPECT_FALSE(c.phone.present);
        EXPECT_FALSE(c.camera.systemCameras);
        EXPECT_TRUE(c.errors.isEmpty());
        // our defaults
        EXPECT_EQ(c.reader.keyTable, QByteArray::fromHex(kDefaultKeyTable));
        EXPECT_EQ(c.reader.blockKey, QByteArray::fromHex(kDefaultBlockKey));
    }
}

// Each bad script: the line number named, and which device is gone.
TEST(DevicesConfig, BadLinesAreNamedAndTheirDeviceReportsNone)
{
    struct Case
    {
        // The line is the one the first error must name, counted from 1; the three flags tell
        // which devices must still be present afterwards.
        const char *script;
        int line;
        bool reader, terminal, phone;
    };
    const Case cases[] = {
        {"[cardReader]\nline=/r\ncard=12,zz,0\n", 3, false, false, false},
        {"[cardReader]\nline=/r\ncard=12,-,500,100\n", 3, false, false, false},   // lifted before laid
        {"[cardReader]\nline=/r\ncard=4294967296,-,0\n", 3, false, false, false}, // beyond 32 bits
        {"[cardReader]\nline=/r\nbeep\n", 3, false, false, false},
        {"[cardReader]\nline=/r\n[terminal]\nway=modem\n", 4, true, false, false},
        {"[terminal]\nway=usb\nlog=1,1,0,yesterday\n[phoneBox]\n", 3, false, false, true},
        {"[phoneBox]\ncall=abc,0,1\n[terminal]\nway=usb\n", 2, false, true, false},
        {"[phoneBox]\nchannels=0\n", 2, false, false, false},
        {"[printer]\nline=/r\n[cardReader]\nline=/r\n", 1, true, false, false},
        {"orphan=1\n[cardReader]\nline=/r\n", 1, true, false, false},
    };
    for (const Case &k : cases) {
        const DevicesConfig c = ParseDevicesConfig(QString::fromUtf8(k.script), kApp);
        SCOPED_TRACE(k.script);
        ASSERT_FALSE(c.errors.isEmpty());
        EXPECT_TRUE(c.errors[0].contains(QStringLiteral("第%1行").arg(k.line))) << c.errors[0].toStdString();
        EXPECT_EQ(c.reader.present, k.reader);
        EXPECT_EQ(!c.terminals.isEmpty(), k.terminal);
        EXPECT_EQ(c.phone.present, k.phone);
    }
}

TEST(DevicesConfig, MalformedKeysTakeTheDefaultsWithALine)
{
    // Four hex digits make 2 bytes where a table has 16, and blockKey is not given at all. Unlike
    // other bad lines, neither costs the reader its presence.
    const DevicesConfig c = ParseDevicesConfig(QStringLiteral("[cardReader]\nline=/r\nkeyTable=0011\n"), kApp);
    EXPECT_TRUE(c.reader.present);
    EXPECT_EQ(c.reader.keyTable, QByteArray::fromHex(kDefaultKeyTable));
    EXPECT_EQ(c.reader.blockKey, QByteArray::fromHex(kDefaultBlockKey));
    ASSERT_EQ(c.errors.size(), 2);
    EXPECT_TRUE(c.errors[0].contains(QStringLiteral("第3行"))) << c.errors[0].toStdString();
    // A key that is absent has no line to point to, so this error is recognised by the key's name.
    EXPECT_TRUE(c.errors[1].contains(QStringLiteral("blockKey")));
}

TEST(DevicesConfig, SectorKeyFollowsTheCardKeyAndTheTable)
{
    const QByteArray table = QByteArray::fromHex(kDefaultKeyTable);
    const QByteArray a = QByteArray::fromHex("00112233445566778899aabbccddeeff");
    QByteArray b = a;
    // Changes the last byte from FF to FE. Writing to b detaches it from the shared data, so a
    // keeps its value.
    b[15] = char(0xFE);
    EXPECT_EQ(CardSectorKey(a, table).size(), 6);
    // The same input must give the same key again; the two checks after it show that both the card
    // key and the table enter into it.
    EXPECT_EQ(CardSectorKey(a, table), CardSectorKey(a, table));
    EXPECT_NE(CardSectorKey(a, table), CardSectorKey(b, table));
    EXPECT_NE(CardSectorKey(a, table), CardSectorKey(a, QByteArray(16, 0)));
}

// The log function is a plain function and cannot carry state of its own, so the lines gather
// here; the test clears the list before use.
QStringList s_logged;
void logSink(const QString &line) { s_logged << line; }

TEST(DevicesConfig, TheHubLogsBadLines)
{
    s_logged.clear();
    SetDeviceLog(logSink);
    ConfigureDevicesText(QStringLiteral("[phoneBox]\nchannels=x\n"), kApp);
    // Removed as soon as the script is read, so that later device messages do not reach the list
    // and disturb the count of one.
    SetDeviceLog(nullptr);
    EXPECT_EQ(PhoneBoxSimulator(), nullptr);
    ASSERT_EQ(s_logged.size(), 1);
    EXPECT_TRUE(s_logged[0].contains(QStringLiteral("第2行")));
    // The hub's state outlives the test, so it is shut down here for whatever runs next in the
    // same process.
    ShutdownDevices();
}

} // namespace
