// Blocking HTTP GET and POST with time-outs.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

class QIODevice;

namespace kp::net {

struct HttpResult
{
    int ok = 0;          // 1 when the transfer completed (whatever the status)
    long status = 0;     // HTTP status code
    QByteArray body;     // reply body (empty when written to a file)
    QString error;       // transfer error text when ok is 0
    int errorCode = 0;   // the transfer's error number when ok is 0 (the transfer library's)
    int connectFailed = 0; // 1 when no connection to the server was made (nothing was sent)
    int cancelled = 0;     // 1 when the progress callback ended the transfer
};

struct HttpOptions
{
    int timeoutMs = 30000;           // whole transfer
    int connectTimeoutMs = 10000;    // connection set-up
    qint64 maxBytes = 64LL << 20;    // longest body accepted
    QList<QByteArray> headers;       // extra "Name: value" lines
    // Called on the transfer's thread as bytes arrive (received so far, announced total or 0);
    // false ends the transfer as cancelled.
    std::function<bool(qint64 received, qint64 total)> progress;
};

// The base address of a configured server: "http://" is put before a bare host ("host", "host:port"),
// a trailing "/" is dropped; empty when the setting is empty or names a scheme other than http or https.
QString HttpBaseUrl(const QString &setting);

// The proxy comes from the usual environment variables (http_proxy, no_proxy).
HttpResult HttpGet(const QString &url, const HttpOptions &opt = {});
HttpResult HttpPost(const QString &url, const QByteArray &body, const QByteArray &contentType,
                    const HttpOptions &opt = {});
// A form POST as the feedback and short-message servers take it: their two headers, a 30 s transfer,
// a reply of at most 64 KB, tried again up to `attempts` times in all while no connection was made.
HttpResult HttpFormPost(const QString &url, const QByteArray &body, int connectTimeoutMs, int attempts);
// GET written into a file; a failed or cut-short transfer, or a status other than 200, removes the file.
HttpResult HttpDownload(const QString &url, const QString &filePath, const HttpOptions &opt = {});
// GET written into a device the caller opened (and keeps or drops whatever the outcome).
HttpResult HttpDownload(const QString &url, QIODevice *out, const HttpOptions &opt = {});

}  // namespace kp::net
