/*
 * Drives a card reader over a framed line and also plays the reader at the other end. The dc_
 * calls look up their handle in a shared table, send one command and turn the answer into a
 * status. A card is read by selecting it with dc_card, authenticating its block and calling
 * dc_read. SimCardReader answers the same commands from scripted or hand-laid cards, with the
 * selection and loaded keys kept under one mutex.
 */
#include "platform/devices/CardReader.h"

#include "platform/devices/DeviceHub.h"

#include <QMap>
#include <memory>

namespace kp::dev {

namespace {

// Guards both the handle table and the counter.
QMutex s_handlesLock;
QMap<long, std::shared_ptr<DeviceLine>> s_handles;
long s_nextHandle = 1;

// Returns shared ownership, so a call in progress keeps its line alive while dc_exit drops the
// handle on another thread.
std::shared_ptr<DeviceLine> line(long handle)
{
    QMutexLocker lock(&s_handlesLock);
    return s_handles.value(handle);
}

// A call on the handle's line: the status, or 1 when the handle is unknown or the line is gone.
int call(long handle, quint8 cmd, const QByteArray &payload, QByteArray *data = nullptr)
{
    const std::shared_ptr<DeviceLine> l = line(handle);
    if (!l)
        return 1;
    const int r = l->Call(cmd, payload, data);
    return r < 0 ? 1 : r;
}

// Keeps the low 8 bits of each value.
QByteArray u8s(std::initializer_list<int> v)
{
    QByteArray b;
    for (int x : v)
        b.append(char(x & 0xFF));
    return b;
}

} // namespace

long dc_init(int port, long baud)
{
    // The line's path comes from the configuration, so neither argument has an effect.
    Q_UNUSED(port);
    Q_UNUSED(baud);
    const CardReaderConfig cfg = DevicesConfigSnapshot().reader;
    if (!cfg.present)
        return -1;
    QString err;
    std::unique_ptr<DeviceLine> l = DeviceLine::OpenTty(cfg.line, &err);
    if (!l) {
        DeviceLog(QStringLiteral("读卡器线路 %1 无法打开：%2").arg(cfg.line, err));
        return -1;
    }
    // An opened line is not enough: the reader must also answer the init command with 0, or the
    // line is dropped.
    if (l->Call(kRdInit, QByteArray()) != 0)
        return -1;
    QMutexLocker lock(&s_handlesLock);
    const long h = s_nextHandle++;
    s_handles.insert(h, std::shared_ptr<DeviceLine>(l.release()));
    return h;
}

int dc_exit(long handle)
{
    std::shared_ptr<DeviceLine> l;
    {
        QMutexLocker lock(&s_handlesLock);
        // Taking the entry out under the lock lets one caller end the handle; a second dc_exit
        // gets 1. The exit command goes out after the lock is released, so calls on other handles
        // need not wait for it.
        l = s_handles.take(handle);
    }
    if (!l)
        return 1;
    l->Call(kRdExit, QByteArray(), nullptr, 300);
    return 0;
}

int dc_beep(long handle, unsigned ms)
{
    // The length travels as two bytes, low byte first: 300 ms is sent as 0x2C, 0x01. Longer beeps
    // are capped at 65535 ms.
    const unsigned v = qMin(ms, 0xFFFFu);
    return call(handle, kRdBeep, u8s({int(v & 0xFF), int(v >> 8)}));
}

int dc_load_key(long handle, int mode, int sector, const unsigned char *key)
{
    // The key must point to 6 bytes; with mode and sector the payload is 8 bytes, the size the
    // simulated reader insists on.
    return call(handle, kRdLoadKey, u8s({mode, sector}) + QByteArray(reinterpret_cast<const char *>(key), 6));
}

int dc_card(long handle, int mode, quint32 *serial)
{
    QByteArray d;
    const int r = call(handle, kRdCard, u8s({mode}), &d);
    // The serial arrives low byte first and is written only on success with at least 4 data bytes.
    if (r == 0 && serial && d.size() >= 4)
        *serial = quint8(d[0]) | quint8(d[1]) << 8 | quint8(d[2]) << 16 | quint32(quint8(d[3])) << 24;
    return r;
}

int dc_authentication(long handle, int mode, int sector)
{
    return call(handle, kRdAuth, u8s({mode, sector}));
}

int dc_authentication_passaddr(long handle, int mode, int block, const unsigned char *key)
{
    return call(handle, kRdAuthPass, u8s({mode, block}) + QByteArray(reinterpret_cast<const char *>(key), 6));
}

int dc_read(long handle, int block, unsigned char *data)
{
    QByteArray d;
    const int r = call(handle, kRdRead, u8s({block}), &d);
    // A success status with anything but 16 bytes counts as failure 1. The caller's 16-byte buffer
    // is written on success only.
    if (r != 0 || d.size() != 16)
        return r ? r : 1;
    memcpy(data, d.constData(), 16);
    return 0;
}

int dc_halt(long handle)
{
    return call(handle, kRdHalt, QByteArray());
}

// ---- the simulated reader ----

SimCardReader::SimCardReader(const CardReaderConfig &cfg) : m_cfg(cfg)
{
    for (const SimCard &c : cfg.cards)
        m_cards << makeCard(c);
    m_since.start();
}

SimCardReader::~SimCardReader()
{
    // The request handler captures this object, so the server has to stop before the members go.
    Stop();
}

SimCardReader::Card SimCardReader::makeCard(const SimCard &c) const
{
    Card k;
    k.cfg = c;
    // A blank card keeps the factory key.
    k.sectorKey = c.cardKey.size() == 16 ? CardSectorKey(c.cardKey, m_cfg.keyTable) : QByteArray(6, char(0xFF));
    return k;
}

bool SimCardReader::Start(QString *err)
{
    SimLineServer::Handler h;
    h.request = [this](quint8 cmd, const QByteArray &p) { return request(cmd, p); };
    return m_server.StartPty(m_cfg.line, h, err);
}

void SimCardReader::Stop()
{
    m_server.Stop();
}

void SimCardReader::Lay(quint32 number, const QByteArray &cardKey)
{
    // A card already known by its number keeps its own key; cardKey matters only for a new one.
    QMutexLocker lock(&m_mutex);
    for (Card &c : m_cards) {
        if (c.cfg.number == number) {
            c.manual = 1;
            return;
        }
    }
    SimCard c;
    c.number = number;
    c.cardKey = cardKey;
    Card k = makeCard(c);
    k.manual = 1;
    m_cards << k;
}

void SimCardReader::Lift(quint32 number)
{
    QMutexLocker lock(&m_mutex);
    for (Card &c : m_cards)
        if (c.cfg.number == number)
            c.manual = -1;
}

void SimCardReader::CloseLine()
{
    m_server.CloseLine();
}

void SimCardReader::SetFailLoadKey(bool fail)
{
    QMutexLocker lock(&m_mutex);
    m_failLoadKey = fail;
}

QList<int> SimCardReader::Beeps() const
{
    QMutexLocker lock(&m_mutex);
    return m_beeps;
}

void SimCardReader::ClearBeeps()
{
    QMutexLocker lock(&m_mutex);
    m_beeps.clear();
}

int SimCardReader::NumberReads() const
{
    QMutexLocker lock(&m_mutex);
    return m_reads;
}

int SimCardReader::CardRequests() const
{
    QMutexLocker lock(&m_mutex);
    return m_cardRequests;
}

void SimCardReader::updatePresence()
{
    // The caller must hold m_mutex. A card scripted with lay 1000 and lift 3000 is present from
    // 1000 up to 2999 ms; a negative lift time means it stays.
    const qint64 t = m_since.elapsed();
    for (int i = 0; i < m_cards.size(); ++i) {
        Card &c = m_cards[i];
        bool now = c.manual > 0;
        if (c.manual == 0)
            now = t >= c.cfg.layMs && (c.cfg.liftMs < 0 || t < c.cfg.liftMs);
        if (!now) {
            c.halted = false; // a lifted card wakes up when laid down again
            // Losing the selection makes the next authentication or read fail until kRdCard
            // selects a card again.
            if (m_selected == i)
                m_selected = -1;
        }
        c.present = now;
    }
}

QByteArray SimCardReader::request(quint8 cmd, const QByteArray &p)
{
    // The answer is a status byte followed by any data. Presence is updated before each command,
    // so a card lifted between two steps breaks the sequence.
    QMutexLocker lock(&m_mutex);
    const QByteArray ok(1, char(0));
    auto fail = [](int code) { return QByteArray(1, char(code)); };
    auto at = [&p](int i) { return i < p.size() ? quint8(p[i]) : 0; };
    updatePresence();
    switch (cmd) {
    case kRdInit:
        m_since.restart(); // the script's times count from the opening
        m_keys.clear();
        m_selected = -1;
        // The clock is back at zero, so cards with a later lay time must disappear again.
        updatePresence();
        return ok;
    case kRdExit:
        m_keys.clear();
        m_selected = -1;
        return ok;
    case kRdBeep:
        m_beeps << (at(0) | at(1) << 8);
        return ok;
    case kRdLoadKey:
        if (p.size() != 8 || at(0) != 4 || m_failLoadKey)
            return fail(2);
        m_keys.insert(at(1), p.mid(2, 6));
        return ok;
    case kRdCard: {
        ++m_cardRequests;
        m_selected = -1;
        m_auth0 = m_auth1 = false;
        // With several cards present, the first in list order wins. Mode 0 passes over halted
        // ones.
        for (int i = 0; i < m_cards.size(); ++i) {
            const Card &c = m_cards[i];
            if (c.present && (!c.halted || at(0) != 0)) {
                m_selected = i;
                // The serial differs from the card number, which only kRdRead returns: number 1
                // gives 0x5AA5C33D, sent as 3D C3 A5 5A.
                const quint32 serial = c.cfg.number ^ 0x5AA5C33Cu;
                QByteArray a = ok;
                for (int b = 0; b < 4; ++b)
                    a.append(char(serial >> (8 * b)));
                return a;
            }
        }
        return fail(1);
    }
    case kRdAuth:
        // A key not loaded for sector 0 reads as an empty array and cannot match the card's 6-byte
        // key.
        if (m_selected < 0 || at(0) != 4 || at(1) != 0 || m_keys.value(0) != m_cards[m_selected].sectorKey)
            return fail(3);
        m_auth0 = true;
        return ok;
    case kRdAuthPass:
        // Accepts blocks 4 to 7, since 6 / 4 is 1 in integer division. The key comes with the
        // command, so kRdLoadKey is not needed.
        if (m_selected < 0 || p.size() != 8 || at(0) != 4 || at(1) / 4 != 1 || p.mid(2, 6) != m_cfg.blockKey)
            return fail(3);
        m_auth1 = true;
        return ok;
    case kRdRead: {
        if (m_selected < 0 || at(0) != 4 || !m_auth1)
            return fail(4);
        const quint32 n = m_cards[m_selected].cfg.number;
        QByteArray a = ok;
        for (int b = 0; b < 4; ++b)
            a.append(char(n >> (8 * b)));
        // Pads the 4 number bytes to the 16 that dc_read requires.
        a.append(QByteArray(12, 0));
        ++m_reads;
        return a;
    }
    case kRdHalt:
        // A halted card stays silent to mode 0 requests until it has been lifted.
        if (m_selected >= 0)
            m_cards[m_selected].halted = true;
        m_selected = -1;
        m_auth0 = m_auth1 = false;
        return ok;
    default:
        return fail(9);
    }
}

} // namespace kp::dev
