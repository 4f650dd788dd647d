/*
 * Turns the text of devices.ini into a DevicesConfig and provides the card key derivation and the
 * log hook the device code uses. ParseDevicesConfig feeds a Parser one line at a time; the current
 * section decides which key handler sees a line. Problems are collected as messages instead of
 * stopping the parse, and a bad line disables the reader, phone box or terminal it belongs to.
 * Parser::finish must run after the last line, because defaults, missing settings and unusable
 * terminals are settled there.
 */
#include "platform/devices/DeviceConfig.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QMessageAuthenticationCode>
#include <atomic>

namespace kp::dev {

// Hex text that finish() decodes when the ini gives no valid value: 32 digits for the 16-byte
// table, 12 for the 6-byte block key.
const char *const kDefaultKeyTable = "5A1C93E07B4D26F8A3C5E19D70B2486F";
const char *const kDefaultBlockKey = "C3A95E17D24B";

namespace {

// Atomic, so the sink can be set while other threads log; null drops the lines.
std::atomic<void (*)(const QString &)> s_log{nullptr};

// Checks the length and each digit first, because QByteArray::fromHex skips characters that are
// not hex. On failure before the decoding, out keeps its value.
bool hexBytes(const QString &text, int count, QByteArray *out)
{
    const QString t = text.trimmed();
    if (t.size() != 2 * count)
        return false;
    // Characters outside ASCII are replaced by 'x', which is no hex digit, so they are refused
    // without reaching isxdigit.
    for (QChar c : t)
        if (!isxdigit(c.unicode() < 128 ? c.toLatin1() : 'x'))
            return false;
    *out = QByteArray::fromHex(t.toLatin1());
    return out->size() == count;
}

// The minimum itself is allowed. A refused text leaves out untouched, so a field keeps its earlier
// value.
bool toInt(const QString &text, int *out, int min = INT_MIN)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (!ok || v < min)
        return false;
    *out = v;
    return true;
}

bool toBool(const QString &text, bool *out)
{
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("1") || t == QLatin1String("yes") || t == QLatin1String("true"))
        *out = true;
    else if (t == QLatin1String("0") || t == QLatin1String("no") || t == QLatin1String("false"))
        *out = false;
    else
        return false;
    return true;
}

QString nativeFile(const QString &value, const QString &appFolder)
{
    // Accepts Windows separators: with the application folder /opt/app, sim\reader becomes
    // /opt/app/sim/reader. An empty value stays empty so that callers can refuse it.
    QString p = value.trimmed();
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (p.isEmpty() || QDir::isAbsolutePath(p))
        return p;
    return QDir::cleanPath(appFolder + QLatin1Char('/') + p);
}

QStringList fields(const QString &value)
{
    // Empty fields are kept, so positions hold: "a,,b" gives three fields.
    QStringList f = value.split(QLatin1Char(','));
    for (QString &s : f)
        s = s.trimmed();
    return f;
}

// Optional millisecond field: empty or "-" gives -1.
bool optMs(const QStringList &f, int i, int *out)
{
    // A field left off the end counts as empty too. A written number must be 0 or more, so -1
    // stays free as the mark for "not set".
    if (i >= f.size() || f[i].isEmpty() || f[i] == QLatin1String("-")) {
        *out = -1;
        return true;
    }
    return toInt(f[i], out, 0);
}

// None holds before the first header; Unknown makes line() skip everything up to the next header.
enum class Sec { None, Reader, Terminal, Terminals, Phone, Camera, Unknown };

struct Parser
{
    DevicesConfig cfg;
    QString appFolder;
    Sec sec = Sec::None;
    // One bad line makes the whole reader or phone box unusable. Bad lines under [camera] and
    // [terminals] are only reported.
    bool readerBroken = false, phoneBroken = false, readerSeen = false, phoneSeen = false, cameraSeen = false;
    // Keeps an explicit "no" apart from a missing setting, which finish() replaces by a derived
    // value.
    bool driverSet = false, driverValue = false;
    // Runs parallel to cfg.terminals, index for index; both grow at the same header.
    QList<bool> terminalBroken;
    // Raw text, checked in finish(). A line number of 0 means the key was not given.
    QString keyTable, blockKey;
    int keyTableLine = 0, blockKeyLine = 0;

    // Blames the section current at the time of the call, so sec must be set first. last() is
    // valid because Sec::Terminal is entered only together with an appended entry.
    void error(int no, const QString &line)
    {
        cfg.errors << QStringLiteral("devices.ini 第%1行无法解析：%2").arg(no).arg(line.trimmed());
        switch (sec) {
        case Sec::Reader: readerBroken = true; break;
        case Sec::Phone: phoneBroken = true; break;
        case Sec::Terminal: terminalBroken.last() = true; break;
        default: break;
        }
    }

    // The key arrives in lower case. Returning false makes line() report the line and mark the
    // reader broken, as with the other handlers.
    bool readerKey(const QString &key, const QString &value, int no)
    {
        CardReaderConfig &r = cfg.reader;
        if (key == QLatin1String("line")) {
            r.line = nativeFile(value, appFolder);
            return !r.line.isEmpty();
        }
        if (key == QLatin1String("simulated"))
            return toBool(value, &r.simulated);
        // Accepted whatever the text: an invalid key table falls back to the default in finish()
        // and does not break the reader.
        if (key == QLatin1String("keytable")) {
            keyTable = value;
            keyTableLine = no;
            return true;
        }
        if (key == QLatin1String("blockkey")) {
            blockKey = value;
            blockKeyLine = no;
            return true;
        }
        if (key == QLatin1String("card")) {
            // Number, key, lay time and optional lift time: "1234,-,500,2000" is a blank card laid
            // at 500 ms and lifted at 2000 ms.
            const QStringList f = fields(value);
            SimCard c;
            qint64 number = 0;
            bool ok = false;
            if (f.size() < 3 || f.size() > 4)
                return false;
            // Parsed as 64 bits so that the full unsigned range fits: 4294967295 passes,
            // 4294967296 is refused.
            number = f[0].toLongLong(&ok);
            if (!ok || number < 0 || number > 0xFFFFFFFFLL)
                return false;
            c.number = quint32(number);
            if (f[1] != QLatin1String("-")) {
                // The key may be written like a GUID; without braces and dashes it must leave
                // exactly 32 hex digits, used in the written order.
                QString k = f[1];
                if (k.startsWith(QLatin1Char('{')) && k.endsWith(QLatin1Char('}')))
                    k = k.mid(1, k.size() - 2);
                k.remove(QLatin1Char('-'));
                if (!hexBytes(k, 16, &c.cardKey))
                    return false;
            }
            if (!toInt(f[2], &c.layMs, 0) || !optMs(f, 3, &c.liftMs))
                return false;
            if (c.liftMs >= 0 && c.liftMs < c.layMs)
                return false;
            r.cards << c;
            return true;
        }
        return false;
    }

    bool terminalKey(const QString &key, const QString &value)
    {
        // Fills the entry of the latest terminal header.
        TerminalConfig &t = cfg.terminals.last();
        if (key == QLatin1String("way")) {
            const QString w = value.trimmed().toLower();
            if (w == QLatin1String("serial"))
                t.way = TerminalWay::Serial;
            else if (w == QLatin1String("network"))
                t.way = TerminalWay::Network;
            else if (w == QLatin1String("usb"))
                t.way = TerminalWay::Usb;
            else
                return false;
            return true;
        }
        if (key == QLatin1String("machine"))
            return toInt(value, &t.machineNo, 1);
        if (key == QLatin1String("serialport"))
            return toInt(value, &t.serialPort, 1);
        if (key == QLatin1String("line")) {
            t.line = nativeFile(value, appFolder);
            return !t.line.isEmpty();
        }
        if (key == QLatin1String("address")) {
            t.address = value.trimmed();
            return !t.address.isEmpty();
        }
        if (key == QLatin1String("port"))
            return toInt(value, &t.port, 0) && t.port <= 65535;
        if (key == QLatin1String("simulated"))
            return toBool(value, &t.simulated);
        const QStringList f = fields(value);
        if (key == QLatin1String("log")) {
            SimAttLog l;
            if (f.size() != 4 || !toInt(f[0], &l.enrollNo, 0) || !toInt(f[1], &l.verifyMode, 0)
                || !toInt(f[2], &l.inOutMode, 0))
                return false;
            // An impossible date such as February 30 gives an invalid time, which refuses the
            // line.
            l.time = QDateTime::fromString(f[3], QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            if (!l.time.isValid())
                return false;
            t.logs << l;
            return true;
        }
        if (key == QLatin1String("user")) {
            SimAttUser u;
            if (f.size() != 2 || !toInt(f[0], &u.enrollNo, 0))
                return false;
            u.name = f[1];
            t.users << u;
            return true;
        }
        if (key == QLatin1String("punch")) {
            // The fields are the time in ms, enroll number, verify mode and in/out mode, all 0 or
            // more.
            SimPunch p;
            if (f.size() != 4 || !toInt(f[0], &p.atMs, 0) || !toInt(f[1], &p.enrollNo, 0)
                || !toInt(f[2], &p.verifyMode, 0) || !toInt(f[3], &p.inOutMode, 0))
                return false;
            t.punches << p;
            return true;
        }
        return false;
    }

    bool phoneKey(const QString &key, const QString &value)
    {
        PhoneBoxConfig &p = cfg.phone;
        if (key == QLatin1String("channels"))
            return toInt(value, &p.channels, 1) && p.channels <= 64;
        if (key == QLatin1String("call")) {
            // "1000,text,100,3000,-" rings at 1000 ms, is picked up at 3000 ms and has no hang-up
            // time.
            const QStringList f = fields(value);
            SimCall c;
            if (f.size() < 3 || f.size() > 5 || !toInt(f[0], &c.ringMs, 0) || !optMs(f, 3, &c.pickUpMs)
                || !optMs(f, 4, &c.hangUpMs))
                return false;
            c.ringText = f[1];
            c.number = f[2];
            // Neither the pick-up nor the hang-up may come before the ring; unset times are
            // exempt.
            if ((c.pickUpMs >= 0 && c.pickUpMs < c.ringMs) || (c.hangUpMs >= 0 && c.hangUpMs < c.ringMs))
                return false;
            p.calls << c;
            return true;
        }
        return false;
    }

    bool cameraKey(const QString &key, const QString &value)
    {
        if (key == QLatin1String("system"))
            return toBool(value, &cfg.camera.systemCameras);
        if (key == QLatin1String("camera")) {
            // Splits at the first comma only, so an image path may contain commas while a name
            // cannot.
            const int comma = value.indexOf(QLatin1Char(','));
            SimCameraConfig c;
            c.name = (comma < 0 ? value : value.left(comma)).trimmed();
            const QString img = comma < 0 ? QString() : value.mid(comma + 1).trimmed();
            if (c.name.isEmpty())
                return false;
            // An empty image, or the word "pattern", leaves c.image empty, and Camera::Start then
            // draws its test pattern.
            if (!img.isEmpty() && img.compare(QLatin1String("pattern"), Qt::CaseInsensitive) != 0)
                c.image = nativeFile(img, appFolder);
            cfg.camera.simulated << c;
            return true;
        }
        return false;
    }

    void line(const QString &raw, int no)
    {
        const QString text = raw.trimmed();
        if (text.isEmpty() || text.startsWith(QLatin1Char(';')) || text.startsWith(QLatin1Char('#')))
            return;
        if (text.startsWith(QLatin1Char('['))) {
            if (!text.endsWith(QLatin1Char(']'))) {
                // Set before error() so that the section above is not marked broken for a bad
                // header.
                sec = Sec::Unknown;
                error(no, raw);
                return;
            }
            const QString name = text.mid(1, text.size() - 2).trimmed();
            const QString lower = name.toLower();
            if (lower == QLatin1String("cardreader")) {
                sec = Sec::Reader;
                readerSeen = true;
            } else if (lower == QLatin1String("terminals")) {
                // Has to be tested before the prefix check below, which would take this header for
                // one more terminal.
                sec = Sec::Terminals;
            } else if (lower.startsWith(QLatin1String("terminal"))) {
                // Each such header adds a new terminal, even if the name repeats. Both lists must
                // be extended together.
                sec = Sec::Terminal;
                TerminalConfig t;
                t.section = name;
                cfg.terminals << t;
                terminalBroken << false;
            } else if (lower == QLatin1String("phonebox")) {
                sec = Sec::Phone;
                phoneSeen = true;
            } else if (lower == QLatin1String("camera")) {
                sec = Sec::Camera;
                cameraSeen = true;
            } else {
                sec = Sec::Unknown;
                error(no, raw);
            }
            return;
        }
        if (sec == Sec::Unknown)
            return; // the section was named already
        const int eq = text.indexOf(QLatin1Char('='));
        // Catches a line without '=', one with nothing before it, and one ahead of the first
        // header.
        if (eq <= 0 || sec == Sec::None) {
            error(no, raw);
            return;
        }
        const QString key = text.left(eq).trimmed().toLower();
        QString value = text.mid(eq + 1);
        // a trailing comment after blanks
        const int sc = value.indexOf(QLatin1String(" ;"));
        // A semicolon without a blank before it belongs to the value: "a;b ; c" becomes "a;b".
        if (sc >= 0)
            value.truncate(sc);
        value = value.trimmed();
        bool ok = false;
        switch (sec) {
        case Sec::Reader: ok = readerKey(key, value, no); break;
        case Sec::Terminal: ok = terminalKey(key, value); break;
        case Sec::Terminals:
            // A bad value leaves an earlier valid one in force; the last valid line wins.
            ok = key == QLatin1String("driver") && toBool(value, &driverValue);
            driverSet = driverSet || ok;
            break;
        case Sec::Phone: ok = phoneKey(key, value); break;
        case Sec::Camera: ok = cameraKey(key, value); break;
        default: break;
        }
        if (!ok)
            error(no, raw);
    }

    void finish()
    {
        CardReaderConfig &r = cfg.reader;
        // Falls back to the default with a message that fits the case: invalid if a line gave it,
        // missing if the section exists without it, and none when there is no reader section.
        auto key = [&](const QString &text, int lineNo, int size, const char *def, const char *name) {
            QByteArray out;
            if (hexBytes(text, size, &out))
                return out;
            if (lineNo)
                cfg.errors << QStringLiteral("devices.ini 第%1行：%2 无效，使用默认值").arg(lineNo).arg(QLatin1String(name));
            else if (readerSeen)
                cfg.errors << QStringLiteral("devices.ini：[cardReader] 缺少 %1，使用默认值").arg(QLatin1String(name));
            return QByteArray::fromHex(def);
        };
        r.keyTable = key(keyTable, keyTableLine, 16, kDefaultKeyTable, "keyTable");
        r.blockKey = key(blockKey, blockKeyLine, 6, kDefaultBlockKey, "blockKey");
        r.present = readerSeen && !readerBroken && !r.line.isEmpty();
        if (readerSeen && !readerBroken && r.line.isEmpty())
            cfg.errors << QStringLiteral("devices.ini：[cardReader] 缺少 line，读卡器不可用");
        // An unusable reader keeps no cards.
        if (!readerSeen || !r.present)
            r.cards.clear();
        cfg.phone.present = phoneSeen && !phoneBroken;
        // Without a [camera] section the workstation's own cameras stay off, whatever the field's
        // default.
        if (!cameraSeen)
            cfg.camera.systemCameras = false;
        QList<TerminalConfig> good;
        for (int i = 0; i < cfg.terminals.size(); ++i) {
            const TerminalConfig &t = cfg.terminals[i];
            // USB needs no further setting, serial needs a port number and a line, and network
            // needs an address.
            const bool complete = t.way == TerminalWay::Usb || (t.way == TerminalWay::Serial && t.serialPort > 0 && !t.line.isEmpty())
                || (t.way == TerminalWay::Network && !t.address.isEmpty());
            // A broken terminal was already reported at its faulty line, so it gets no second
            // message.
            if (!complete && !terminalBroken[i])
                cfg.errors << QStringLiteral("devices.ini：[%1] 缺少连接参数，考勤机不可用").arg(t.section);
            if (complete && !terminalBroken[i])
                good << t;
        }
        cfg.terminals = good;
        // Without a driver setting, the driver counts as installed if at least one usable terminal
        // is left; the list must therefore be filtered first.
        cfg.terminalDriver = driverSet ? driverValue : !cfg.terminals.isEmpty();
    }
};

} // namespace

DevicesConfig ParseDevicesConfig(const QString &text, const QString &appFolder)
{
    Parser p;
    p.appFolder = appFolder;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        QString l = lines[i];
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
        // A leading byte order mark would keep a header on the first line from being recognised.
        if (i == 0 && l.startsWith(QChar(0xFEFF)))
            l.remove(0, 1);
        p.line(l, i + 1);
    }
    p.finish();
    return p.cfg;
}

DevicesConfig LoadDevicesConfig(const QString &nativePath, const QString &appFolder)
{
    QFile f(nativePath);
    // A file that cannot be opened counts as empty: no devices are configured and no error is
    // recorded.
    if (!f.open(QIODevice::ReadOnly))
        return ParseDevicesConfig(QString(), appFolder);
    return ParseDevicesConfig(QString::fromUtf8(f.readAll()), appFolder);
}

QByteArray CardSectorKey(const QByteArray &cardKey, const QByteArray &keyTable)
{
    // The first 6 bytes of an HMAC-SHA256 with the card key as message and the key table as
    // secret. The simulated reader derives its cards' sector keys here too, so a change affects
    // which loaded keys it accepts.
    return QMessageAuthenticationCode::hash(cardKey, keyTable, QCryptographicHash::Sha256).left(6);
}

void SetDeviceLog(void (*sink)(const QString &line))
{
    s_log.store(sink);
}

void DeviceLog(const QString &line)
{
    // Loaded once, so the null test and the call use the same pointer. The sink runs on the thread
    // that logs.
    if (auto sink = s_log.load())
        sink(line);
}

} // namespace kp::dev
