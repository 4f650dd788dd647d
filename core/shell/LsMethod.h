// Method messages of the login-server link: build, send, receive and read one message.
//
// Wire: int32 total length (these four bytes included), the method name in UTF-16LE with one
// NUL character, then the body: arguments (int32 byte length + bytes) and, in replies, bare int32s.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>

namespace kp::net {
class TcpSocket;
}

class LsMethod
{
public:
    LsMethod() = default;
    ~LsMethod() = default;
    LsMethod(const LsMethod &) = delete;
    LsMethod &operator=(const LsMethod &) = delete;

    int Reserve(int size);
    int SetMethod(const QString &name);
    QString GetMethod();
    // A null text is refused; an empty text adds a zero length.
    int AddArg(const QString &value);
    int ReadInt(int *out);
    int ReadArg(QString *out);
    int Send(QString &error);
    int Receive(QString &error);
    // Forgets the message: used length, read position and name.
    void Reset();

    const char *Data() const { return m_buf.get(); }
    int Capacity() const { return m_capacity; }
    int UsedLength() const { return m_used; }
    int ReadPos() const { return m_readPos; }

    // NUL lists: texts joined by single U+0000 characters.
    static QString JoinNulList(const QStringList &items);
    static QStringList SplitNulList(const QString &text);

    int m_waitLimit = 600000;         // ms for each network step
    int m_lengthLimit = 10485760;     // longest message Receive accepts
    kp::net::TcpSocket *m_socket = nullptr;

private:
    void setLengthField();
    std::unique_ptr<char[]> m_buf;
    int m_capacity = 0;
    int m_used = 0;
    int m_readPos = 0;
    QString m_name;
};
