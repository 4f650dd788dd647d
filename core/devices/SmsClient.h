// The short-message service: request bodies, the exchange with the gateway, the account check and
// the protection of the stored service password (docs/sms.md).
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

inline constexpr int kSmsBodyMax = 4096;       // longest request body
inline constexpr int kSmsReplyMax = 256;       // bytes of the reply that are read
inline constexpr int kSmsConnectTimeoutMs = 5000;
inline constexpr int kSmsConnectAttempts = 3;  // the first and two further attempts

// The body of the field list, scrambled: a count byte, the GBK length of every field (16 bits,
// little-endian), then the GBK texts. 1; 0 without a body when more than 255 fields, a field over
// 65,535 bytes or a body over kSmsBodyMax bytes were asked for.
int BuildSmsRequest(const QStringList &fields, QByteArray &body);
// The body's byte scrambling shared with the gateway; the same call unscrambles.
void ScrambleSmsBody(QByteArray &body);
// The fields of an unscrambled body (the gateway's side); false when the body is not well formed.
bool ParseSmsRequest(const QByteArray &plain, QStringList &fields);

// The result code of a reply to the page, or -1. For "acctCheck.asp" a code 0 must be followed by
// "|" balance "|" price; those two are written then.
int ParseSmsReply(const QByteArray &reply, const QString &page, double *price = nullptr, double *balance = nullptr);
// The address of the page on the configured gateway (key smsServer of interMain [main]); empty
// when no gateway is set or its address has another scheme than http or https.
QString SmsPageUrl(const QString &page);
// Posts the fields to the page: the result code, or -1 when the exchange failed.
int PostSmsRequest(const QStringList &fields, const QString &page, double *price = nullptr,
                   double *balance = nullptr);
// 1 when the account of [sysInfo] is usable; fields receives the account check's six fields (the
// template of later requests). 0 with a message when the check failed, 0 with an empty message
// when no usable account is stored.
int CheckSmsAccount(QStringList &fields, QString &message);
// The text of a result code from 1 to 8; "未知" for any other.
QString SmsResultText(int code);

// The stored form of a typed service password (marked), and the clear text of a stored value: an
// unmarked value stands as it is; false when a marked value does not unprotect.
QString ProtectSmsPwd(const QString &clear);
bool UnprotectSmsPwd(const QString &stored, QString &clear);
bool IsProtectedSmsPwd(const QString &stored);
