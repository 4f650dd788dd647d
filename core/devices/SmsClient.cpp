/*
 * Talks to the short-message gateway over HTTP and keeps the service password in a marked, keyed
 * form. A request is a list of strings packed into one scrambled body and posted to a named page;
 * the reply is text that starts with a decimal result code, and -1 is returned when no usable
 * answer came. The account check takes the same path with credentials read from the database and
 * leaves its field list behind as the template for later requests. The gateway address and the
 * password key are read from the configuration at each use.
 */
#include "core/devices/SmsClient.h"

#include "core/data/KpConfig.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpRs.h"
#include "platform/net/Http.h"
#include "platform/sys/Gbk.h"

#include <QCryptographicHash>
#include <QRegularExpression>

namespace {

const QString kSmsAcctCheck = QStringLiteral("acctCheck.asp");
const QByteArray kSmsPwdMarker = QByteArrayLiteral("$kp1$");
const QString kSmsDefaultPwdKey = QStringLiteral("Lumarin-SMS-7c1e3d");

QString smsInterMainValue(const QString &key)
{
    QString v;
    CKpConfig::GetConfigStr(KP_InterMainPath(), QStringLiteral("main"), key, v, 255);
    return v.trimmed();
}

QByteArray smsPwdKey()
{
    // Marked passwords can be read back only under the key they were stored with. Changing this
    // setting, or adding it where the default was in use, makes the values stored before
    // unreadable.
    const QString k = smsInterMainValue(QStringLiteral("smsPwdKey"));
    return (k.isEmpty() ? kSmsDefaultPwdKey : k).toUtf8();
}

QByteArray smsSha256(const QByteArray &a, char tag, const QByteArray &b)
{
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(a);
    // The tag keeps the two uses of one key apart: 1 for the mixing stream, 2 for the check bytes.
    h.addData(QByteArrayView(&tag, 1));
    h.addData(b);
    return h.result();
}

// Mixes data with the key's stream (the same call takes it off again).
QByteArray smsMixWithKey(const QByteArray &key, QByteArray data)
{
    // Each block yields 32 bytes, so 40 bytes of data take blocks 0 and 1 and leave 24 stream
    // bytes unused. The block number is laid out little-endian by hand, which makes the stream
    // independent of the machine's byte order.
    QByteArray stream;
    for (quint32 block = 0; stream.size() < data.size(); ++block) {
        const char n[4] = {char(block & 0xFF), char((block >> 8) & 0xFF), char((block >> 16) & 0xFF), char(block >> 24)};
        stream += smsSha256(key, '\x01', QByteArray(n, 4));
    }
    for (qsizetype i = 0; i < data.size(); ++i)
        data[i] = char(data[i] ^ stream[i]);
    return data;
}

// A decimal number at the start of the text (leading blanks and a sign allowed).
bool smsLeadingNumber(const QByteArray &text, double &value, qsizetype *end = nullptr)
{
    static const QRegularExpression re(QStringLiteral("^[ \\t\\r\\n]*([+-]?(?:\\d+(?:\\.\\d*)?|\\.\\d+))"));
    const QRegularExpressionMatch m = re.match(QString::fromLatin1(text));
    if (!m.hasMatch())
        return false;
    bool ok = false;
    value = m.captured(1).toDouble(&ok);
    if (end)
        *end = m.capturedEnd(0);
    return ok;
}

} // namespace

int BuildSmsRequest(const QStringList &fields, QByteArray &body)
{
    body.clear();
    if (fields.size() > 255)
        return 0;
    QList<QByteArray> texts;
    // The count byte and the length table come before any text: six fields take 1 + 2 * 6 = 13
    // bytes.
    qsizetype len = 1 + 2 * fields.size();
    for (const QString &f : fields) {
        texts << kp::sys::toGbk(f);
        if (texts.last().size() > 0xFFFF)
            return 0;
        len += texts.last().size();
    }
    if (len > kSmsBodyMax)
        return 0;
    body.reserve(len);
    body.append(char(fields.size() & 0xFF));
    for (const QByteArray &t : texts) {
        body.append(char(t.size() & 0xFF));
        body.append(char((t.size() >> 8) & 0xFF));
    }
    for (const QByteArray &t : texts)
        body.append(t);
    // Scrambling has to come last, because the count and the lengths are covered as well as the
    // texts.
    ScrambleSmsBody(body);
    return 1;
}

void ScrambleSmsBody(QByteArray &body)
{
    // The mask depends on the position alone and not on the data, which is why a second pass
    // restores the body. It starts 0x6B, 0xCE, 0xD5, each step taken modulo 256.
    quint8 k = 0x6B;
    for (qsizetype i = 0; i < body.size(); ++i) {
        body[i] = char(quint8(body[i]) ^ k);
        k = quint8(k * 13 + 0x5F);
    }
}

bool ParseSmsRequest(const QByteArray &plain, QStringList &fields)
{
    fields.clear();
    if (plain.isEmpty())
        return false;
    // The cast to quint8 keeps a count above 127 from turning negative where char is signed.
    const int n = quint8(plain[0]);
    qsizetype at = 1 + 2 * n;
    if (plain.size() < at)
        return false;
    for (int i = 0; i < n; ++i) {
        const int len = quint8(plain[1 + 2 * i]) | (quint8(plain[2 + 2 * i]) << 8);
        if (plain.size() < at + len)
            return false;
        fields << kp::sys::fromGbk(plain.mid(at, len));
        at += len;
    }
    // Bytes left over after the last field make the body malformed too. On a false result fields
    // may already hold the texts read up to that point.
    return at == plain.size();
}

int ParseSmsReply(const QByteArray &reply, const QString &page, double *price, double *balance)
{
    // Latin-1 turns each byte into one character, so the end of the match can serve further down
    // as a byte offset into text.
    const QByteArray text = reply.left(kSmsReplyMax);
    static const QRegularExpression codeRe(QStringLiteral("^[ \\t\\r\\n]*([+-]?\\d+)"));
    const QRegularExpressionMatch m = codeRe.match(QString::fromLatin1(text));
    if (!m.hasMatch())
        return -1;   // an error page is no answer of the gateway
    bool ok = false;
    const int code = m.captured(1).toInt(&ok);
    // A run of digits too long for an int ends here.
    if (!ok)
        return -1;
    // Other pages, and codes other than 0, return at this point with price and balance untouched.
    if (page.compare(kSmsAcctCheck, Qt::CaseInsensitive) != 0 || code != 0)
        return code;
    // For "0|25.5|0.1" the rest is "|25.5|0.1": the balance 25.5 stands between the bars and the
    // price 0.1 after the second.
    const QByteArray rest = text.mid(m.capturedEnd(0));
    const qsizetype bar1 = rest.indexOf('|');
    const qsizetype bar2 = bar1 < 0 ? -1 : rest.indexOf('|', bar1 + 1);
    if (bar2 < 0)
        return -1;
    double bal = 0, pr = 0;
    if (!smsLeadingNumber(rest.mid(bar1 + 1, bar2 - bar1 - 1), bal) || !smsLeadingNumber(rest.mid(bar2 + 1), pr))
        return -1;
    // Both numbers have been read by now, so a reply that is only half readable changes neither
    // output.
    if (balance)
        *balance = bal;
    if (price)
        *price = pr;
    return 0;
}

QString SmsPageUrl(const QString &page)
{
    const QString base = kp::net::HttpBaseUrl(smsInterMainValue(QStringLiteral("smsServer")));
    return base.isEmpty() ? QString() : base + QStringLiteral("/kpm/") + page;
}

int PostSmsRequest(const QStringList &fields, const QString &page, double *price, double *balance)
{
    QByteArray body;
    if (!BuildSmsRequest(fields, body))
        return -1;
    const QString url = SmsPageUrl(page);
    if (url.isEmpty())
        return -1;
    const kp::net::HttpResult r = kp::net::HttpFormPost(url, body, kSmsConnectTimeoutMs, kSmsConnectAttempts);
    if (!r.ok || r.status != 200)
        return -1;
    return ParseSmsReply(r.body, page, price, balance);
}

int CheckSmsAccount(QStringList &fields, QString &message)
{
    message.clear();
    CKpRs rs;
    if (!rs.GetRs(QStringLiteral("select [smsAcctId],[smsPwd] from [sysInfo]")) || rs.IsEOF())
        return 0;
    QString acct, stored, pwd;
    rs.GetFldVal(short(0), acct);
    rs.GetFldVal(short(1), stored);
    rs.Close();
    if (acct.isEmpty() || stored.isEmpty() || !UnprotectSmsPwd(stored, pwd) || pwd.isEmpty())
        return 0;
    // The order is fixed: the sender later overwrites indexes 2, 4 and 5 with text, name and
    // number and keeps the others. The values are appended, so fields must arrive empty for those
    // indexes to hold.
    fields << acct << pwd << QString() << QStringLiteral("tmpSendId") << QString() << QString();
    double price = 0, balance = 0;
    const int code = PostSmsRequest(fields, kSmsAcctCheck, &price, &balance);
    if (code == -1) {
        message = QStringLiteral("验证短信账户失败，请确定本机能够正常连接互联网！");
        return 0;
    }
    if (code == 3) {
        message = QStringLiteral("短信账户错误，软件将无法发送后台短信！");
        return 0;
    }
    // A balance equal to the price still passes. The two numbers are compared only for code 0, as
    // no other code fills them.
    if ((code == 0 && price > balance) || code == 4) {
        message = QStringLiteral("您的短信账户余额不足，请与Veltra科技联系充值！");
        return 0;
    }
    if (code != 0) {
        // Without its two numbers another code cannot show the account usable.
        message = SmsResultText(code);
        return 0;
    }
    return 1;
}

QString SmsResultText(int code)
{
    return code > 0 && code < g_arrSmsResult.size() ? g_arrSmsResult.at(code) : QStringLiteral("未知");
}

QString ProtectSmsPwd(const QString &clear)
{
    const QByteArray key = smsPwdKey();
    const QByteArray data = clear.toUtf8();
    // Two check bytes hashed from the clear text go in front of the mixed data; UnprotectSmsPwd
    // uses them to notice a wrong key or a damaged value.
    const QByteArray raw = smsSha256(key, '\x02', data).left(2) + smsMixWithKey(key, data);
    return QString::fromLatin1(kSmsPwdMarker + raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

bool IsProtectedSmsPwd(const QString &stored)
{
    return stored.startsWith(QLatin1String(kSmsPwdMarker));
}

bool UnprotectSmsPwd(const QString &stored, QString &clear)
{
    if (!IsProtectedSmsPwd(stored)) {
        clear = stored;
        return true;
    }
    clear.clear();
    // The abort option makes a stray character fail the decoding instead of being skipped.
    const auto decoded = QByteArray::fromBase64Encoding(stored.mid(kSmsPwdMarker.size()).toLatin1(),
                                                        QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() < 2)
        return false;
    const QByteArray key = smsPwdKey();
    const QByteArray data = smsMixWithKey(key, decoded.decoded.mid(2));
    // clear was emptied above, so a mismatch does not hand garbled text to the caller.
    if (smsSha256(key, '\x02', data).left(2) != decoded.decoded.left(2))
        return false;
    clear = QString::fromUtf8(data);
    return true;
}
