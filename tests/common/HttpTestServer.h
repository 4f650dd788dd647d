// A small HTTP/1.0 server for tests on 127.0.0.1: one thread, one request per connection.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <mutex>
#include <thread>

namespace kp::test {

class HttpTestServer
{
public:
    struct Request
    {
        QByteArray method;
        QByteArray target;      // path and query as sent
        QByteArray contentType;
        QByteArray body;
    };
    struct Response
    {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "text/plain";
        qint64 promised = -1;    // Content-Length sent when >= 0 (more than the body: the reply is cut short)
        int chunkDelayMs = 0;    // pause between 64 KB pieces of the body
    };
    using Handler = std::function<Response(const Request &)>;

    explicit HttpTestServer(Handler handler);
    ~HttpTestServer();
    bool start();
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    QList<Request> requests() const;

private:
    void run();
    void serve(int fd);

    Handler m_handler;
    int m_listen = -1;
    int m_wake = -1;
    quint16 m_port = 0;
    std::thread m_thread;
    mutable std::mutex m_mx;
    QList<Request> m_requests;
};

}  // namespace kp::test
