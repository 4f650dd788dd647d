/*
 * Runs blocking HTTP transfers on libcurl. The GET, POST and download calls end in perform(),
 * which sets up a new handle, takes reply bytes through onData() and sorts the outcome into an
 * HttpResult. A callback can stop a transfer only by its return value, so it leaves a flag in Sink
 * or Progress that perform() reads afterwards to tell a size limit or a cancellation from a
 * network error.
 */
#include "platform/net/Http.h"

#include <algorithm>

#include <QFile>

#include <curl/curl.h>
#include <mutex>

namespace kp::net {

namespace {

struct Sink
{
    QByteArray *buf = nullptr;
    QIODevice *file = nullptr;
    qint64 got = 0;
    qint64 max = 0;
    bool tooLong = false;
};

// libcurl ends the transfer when the return value differs from the number of bytes offered. A
// chunk that would pass the limit is dropped whole: with max 65536 and got 60000, a chunk of 8000
// is refused, while one of 5536 still fits.
size_t onData(char *ptr, size_t size, size_t n, void *user)
{
    auto *s = static_cast<Sink *>(user);
    size_t len = size * n;
    if (s->got + qint64(len) > s->max) {
        s->tooLong = true;
        return 0;
    }
    s->got += qint64(len);
    if (s->file)
        return s->file->write(ptr, qint64(len)) == qint64(len) ? len : 0;
    s->buf->append(ptr, qsizetype(len));
    return len;
}

struct Progress
{
    const HttpOptions *opt = nullptr;
    bool cancelled = false;
};

// libcurl also calls this while no bytes move, so the callback can cancel a stalled transfer.
int onProgress(void *user, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t, curl_off_t)
{
    auto *p = static_cast<Progress *>(user);
    if (p->opt->progress && !p->opt->progress(qint64(dlNow), qint64(dlTotal))) {
        p->cancelled = true;
        return 1;
    }
    return 0;
}

HttpResult perform(const QString &url, const QByteArray *postBody, const QByteArray &contentType,
                   const HttpOptions &opt, QIODevice *file)
{
    // The global set-up must come before the first handle; call_once makes requests starting on
    // other threads wait for it.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    HttpResult r;
    CURL *c = curl_easy_init();
    if (!c) {
        r.error = QStringLiteral("curl_easy_init failed");
        return r;
    }
    QByteArray u = url.toUtf8();
    char errbuf[CURL_ERROR_SIZE] = {0};
    Sink sink;
    sink.buf = &r.body;
    sink.file = file;
    sink.max = opt.maxBytes;
    curl_easy_setopt(c, CURLOPT_URL, u.constData());
    // Keeps libcurl from using signals for time-outs, which would disturb a program with several
    // threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, long(opt.timeoutMs));
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(opt.connectTimeoutMs));
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onData);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
    Progress prog{&opt};
    if (opt.progress) {
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, onProgress);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, &prog);
    }
    curl_slist *hdrs = nullptr;
    for (const QByteArray &h : opt.headers)
        hdrs = curl_slist_append(hdrs, h.constData());
    if (postBody) {
        if (!contentType.isEmpty())
            hdrs = curl_slist_append(hdrs, QByteArray("Content-Type: " + contentType).constData());
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        // libcurl keeps this pointer without copying, so the body must outlive the transfer; the
        // explicit size lets it contain zero bytes.
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, postBody->constData());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(postBody->size()));
    }
    if (hdrs)
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, hdrs);

    CURLcode rc = curl_easy_perform(c);
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &r.status);
    r.errorCode = rc == CURLE_OK ? 0 : int(rc);
    if (rc == CURLE_OK) {
        r.ok = 1;
    } else if (prog.cancelled) {
        r.cancelled = 1;
        r.error = QStringLiteral("transfer cancelled");
    } else if (sink.tooLong) {
        r.error = QStringLiteral("reply longer than %1 bytes").arg(opt.maxBytes);
    } else {
        r.error = QString::fromUtf8(errbuf[0] ? errbuf : curl_easy_strerror(rc)).trimmed();
        curl_off_t connectUs = 0;
        curl_easy_getinfo(c, CURLINFO_CONNECT_TIME_T, &connectUs);
        // A time-out counts as a failed connection only while the connect time is still 0. With
        // 2500 microseconds recorded, the connection stood and the request may already have gone
        // out.
        r.connectFailed = rc == CURLE_COULDNT_CONNECT || rc == CURLE_COULDNT_RESOLVE_HOST
                          || rc == CURLE_COULDNT_RESOLVE_PROXY || (rc == CURLE_OPERATION_TIMEDOUT && connectUs == 0);
    }
    curl_slist_free_all(hdrs);
    curl_easy_cleanup(c);
    return r;
}

}  // namespace

QString HttpBaseUrl(const QString &setting)
{
    QString base = setting.trimmed();
    if (base.isEmpty())
        return QString();
    const qsizetype sep = base.indexOf(QLatin1String("://"));
    if (sep >= 0) {
        const QString scheme = base.left(sep).toLower();
        if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
            return QString();
    } else {
        base.prepend(QStringLiteral("http://"));
    }
    while (base.endsWith(u'/'))
        base.chop(1);
    return base;
}

HttpResult HttpGet(const QString &url, const HttpOptions &opt)
{
    return perform(url, nullptr, QByteArray(), opt, nullptr);
}

HttpResult HttpPost(const QString &url, const QByteArray &body, const QByteArray &contentType,
                    const HttpOptions &opt)
{
    return perform(url, &body, contentType, opt, nullptr);
}

// Repeats at once, without a pause, and only after connectFailed: after any other error the server
// may already have the form. An attempts value of 0 or less still makes one try.
HttpResult HttpFormPost(const QString &url, const QByteArray &body, int connectTimeoutMs, int attempts)
{
    HttpOptions opt;
    opt.connectTimeoutMs = connectTimeoutMs;
    opt.timeoutMs = 30000;
    opt.maxBytes = 64 * 1024;
    opt.headers = {QByteArrayLiteral("Accept:   */*"), QByteArrayLiteral("Content-Type:   application/x-www-form-urlencoded")};
    HttpResult r;
    for (int attempt = 0; attempt < std::max(1, attempts); ++attempt) {
        r = HttpPost(url, body, QByteArray(), opt);
        if (!r.connectFailed)
            break;
    }
    return r;
}

HttpResult HttpDownload(const QString &url, QIODevice *out, const HttpOptions &opt)
{
    if (!out || !out->isWritable()) {
        HttpResult r;
        r.error = QStringLiteral("the target is not open for writing");
        return r;
    }
    return perform(url, nullptr, QByteArray(), opt, out);
}

// An existing file is emptied before the request starts, so a failure loses its old content. After
// a 404, ok is still 1 although the file is gone; callers must check status too.
HttpResult HttpDownload(const QString &url, const QString &filePath, const HttpOptions &opt)
{
    QFile f(filePath);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        HttpResult r;
        r.error = f.errorString();
        return r;
    }
    HttpResult r = perform(url, nullptr, QByteArray(), opt, &f);
    f.close();
    if (!r.ok || r.status != 200)
        f.remove();
    return r;
}

}  // namespace kp::net
