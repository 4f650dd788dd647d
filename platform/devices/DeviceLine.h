// The lines to the card reader and the attendance terminals: a serial line (a terminal device) or a
// TCP connection, carrying our small framed protocol (docs/devices.md). The driver side opens the line
// and calls; the simulator side serves a pseudo-terminal or a loopback TCP port on its own thread.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace kp::net {
class TcpSocket;
}

namespace kp::dev {

using DevFrame = QPair<quint8, QByteArray>;

// One frame: 0xA5, command, payload length (16 bits, little-endian), payload, checksum (the sum of
// the command, length and payload bytes, modulo 256).
QByteArray EncodeFrame(quint8 cmd, const QByteArray &payload);
// Takes the first frame off buf: 1 taken, 0 incomplete; bytes that cannot start a frame are dropped.
int DecodeFrame(QByteArray &buf, quint8 *cmd, QByteArray *payload);

// 32-bit little-endian values and length-prefixed UTF-8 texts in payloads.
void PutI32(QByteArray &b, qint32 v);
qint32 GetI32(const QByteArray &b, int offset);
void PutText(QByteArray &b, const QString &text);
// The text at *offset, which moves past it.
QString GetText(const QByteArray &b, int *offset);

// Answers carry the command with this bit set and the status as their first byte (0 success).
inline constexpr quint8 kAnswerBit = 0x80;

class DeviceLine
{
public:
    // A serial line: the terminal device at path, switched to raw mode.
    static std::unique_ptr<DeviceLine> OpenTty(const QString &path, QString *err = nullptr);
    static std::unique_ptr<DeviceLine> OpenTcp(const QString &host, quint16 port, int timeoutMs, QString *err = nullptr);
    ~DeviceLine();
    DeviceLine(const DeviceLine &) = delete;
    DeviceLine &operator=(const DeviceLine &) = delete;

    // Sends the request and waits for its answer: the status (data gets the rest), or -1 when the
    // line is gone (closed, failed, or no answer within the time-out). Thread safe.
    int Call(quint8 cmd, const QByteArray &payload, QByteArray *data = nullptr, int timeoutMs = 1000);
    bool IsGone() const { return m_gone.load(); }
    int Fd() const { return m_fd; }
    // Frames the device sent on its own (events), including those read during calls; reads what is
    // waiting without blocking.
    QList<DevFrame> TakeEvents();

private:
    DeviceLine() = default;
    bool readSome(int timeoutMs); // false: gone or timed out (m_gone tells)
    QMutex m_mutex;
    int m_fd = -1;
    std::unique_ptr<kp::net::TcpSocket> m_tcp;
    QByteArray m_buf;
    QList<DevFrame> m_events;
    std::atomic<bool> m_gone{false};
};

// The far side of a line: a thread that serves a pseudo-terminal (its slave reachable through a
// symbolic link at the configured path) or one TCP connection at a time on a listening port.
class SimLineServer
{
public:
    // request: answers a request (status byte first). tick: called every few milliseconds on the
    // server's thread; frames it returns are sent as events. connected: a new TCP connection.
    struct Handler
    {
        std::function<QByteArray(quint8 cmd, const QByteArray &payload)> request;
        std::function<QList<DevFrame>()> tick;
        std::function<void()> connected;
    };

    SimLineServer() = default;
    ~SimLineServer();
    SimLineServer(const SimLineServer &) = delete;
    SimLineServer &operator=(const SimLineServer &) = delete;

    bool StartPty(const QString &linkPath, Handler handler, QString *err = nullptr);
    bool StartTcp(const QString &address, quint16 port, Handler handler, QString *err = nullptr);
    quint16 Port() const { return m_port; }
    QString SlavePath() const { return m_slavePath; }
    // The device goes away: the line closes (the pseudo-terminal's master, or the connection and
    // the listening port).
    void CloseLine();
    void Stop();

private:
    void run();
    void closeFds();
    Handler m_handler;
    int m_master = -1, m_slave = -1, m_listen = -1, m_conn = -1;
    int m_wake[2] = {-1, -1};
    quint16 m_port = 0;
    QString m_slavePath, m_link;
    std::thread m_thread;
    std::atomic<bool> m_stop{false}, m_closeReq{false};
};

} // namespace kp::dev
