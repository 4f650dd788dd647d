/*
 * Pins the byte layout of LsMethod messages, their transfer over a real loopback connection, and
 * the scrambling of texts. A message is a 32-bit little-endian length that counts itself, the
 * method name in UTF-16 ended by two zero bytes, and then the arguments. An integer takes four
 * bytes; a string is preceded by its length in bytes. The helpers build these bytes without
 * LsMethod, so a mistake in its writing cannot be hidden by the same mistake in its reading. After
 * Receive, the arguments must be read in the order they were sent, since each read moves on
 * through the message.
 */
#include "core/shell/LsMethod.h"
#include "core/shell/LsScramble.h"
#include "platform/net/TcpSocket.h"

#include <QtEndian>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

QByteArray le32(qint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian<qint32>(v, b.data());
    return b;
}

// Writes the low byte of each code unit first whatever the host's byte order, and adds no
// terminator.
QByteArray utf16(const QString &s)
{
    QByteArray b;
    for (QChar c : s) {
        b.append(char(c.unicode() & 0xFF));
        b.append(char(c.unicode() >> 8));
    }
    return b;
}

// A message as the server writes it; length < 0 announces the true length.
QByteArray message(const QString &name, const QByteArray &body, qint32 length = -1)
{
    QByteArray b = utf16(name) + QByteArray(2, '\0') + body;
    // The 4 adds the length field itself. NoticeRes with one integer has 18 + 2 + 4 = 24 bytes
    // after the field and announces 28. Passing another length lets a test announce a wrong one.
    return le32(length < 0 ? qint32(b.size() + 4) : length) + b;
}

// The prefix counts bytes, not characters: "hi" is announced as 4 and takes 8 bytes in total.
QByteArray arg(const QString &s) { return le32(qint32(s.size() * 2)) + utf16(s); }

// A connected loopback pair: the client side as TcpSocket, the server side as a plain descriptor.
struct Link
{
    kp::net::TcpSocket sock;
    // -1 means there is no descriptor to close. A test that closes the peer itself must set this
    // back to -1, or the destructor would close the number a second time.
    int peer = -1;
    Link()
    {
        // The port is left 0, so the system picks a free one and getsockname reads it back. The
        // connect can finish before accept is called because the listening socket queues it, so
        // one thread is enough.
        int l = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(l, reinterpret_cast<sockaddr *>(&sa), sizeof sa);
        ::listen(l, 1);
        socklen_t len = sizeof sa;
        ::getsockname(l, reinterpret_cast<sockaddr *>(&sa), &len);
        sock.connectTo(0x7F000001, ntohs(sa.sin_port), 2000);
        peer = ::accept(l, nullptr, nullptr);
        ::close(l);
    }
    ~Link()
    {
        if (peer >= 0)
            ::close(peer);
    }
    // Sends from the calling thread before anything reads, so the message has to fit into the
    // socket buffers. SendWritesTheWholeMessage, with its larger message, uses a reader thread
    // instead.
    void write(const QByteArray &b) { ASSERT_EQ(::send(peer, b.constData(), size_t(b.size()), 0), b.size()); }
    // Writes the pieces from a thread, pausing between them so they arrive as separate reads.
    std::thread writeInPieces(QList<QByteArray> pieces)
    {
        // The pieces are copied into the thread, but the Link is used through its pointer, so the
        // caller must join before the Link goes away.
        return std::thread([this, pieces] {
            for (const QByteArray &p : pieces) {
                ::send(peer, p.constData(), size_t(p.size()), 0);
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
            }
        });
    }
};

}  // namespace

TEST(LsMethod, BuildsTheWireForm)
{
    LsMethod m;
    ASSERT_EQ(m.SetMethod(QStringLiteral("Login")), 1);
    // 4 for the length, 10 for five UTF-16 characters and 2 for the terminator.
    EXPECT_EQ(m.UsedLength(), 16);
    EXPECT_EQ(QByteArray(m.Data(), 16), le32(16) + utf16(QStringLiteral("Login")) + QByteArray(2, '\0'));
    EXPECT_EQ(m.GetMethod(), QStringLiteral("Login"));
    ASSERT_EQ(m.AddArg(QStringLiteral("")), 1);
    // An empty string still takes its four-byte length, and the total at the front is rewritten
    // from 16 to 20.
    EXPECT_EQ(m.UsedLength(), 20);
    EXPECT_EQ(QByteArray(m.Data() + 16, 4), le32(0));
    EXPECT_EQ(QByteArray(m.Data(), 4), le32(20));
    // Null and empty differ here: a null string is refused and leaves the message as it was.
    EXPECT_EQ(m.AddArg(QString()), 0);  // a null value
    EXPECT_EQ(m.UsedLength(), 20);
    // A long Chinese argument grows the buffer and keeps what was there.
    const QString big = QString(3000, QChar(0x4E2D));
    ASSERT_EQ(m.AddArg(big), 1);
    EXPECT_EQ(m.UsedLength(), 20 + 4 + 6000);
    // The six zero bytes are the two that end the name and the four-byte length of the empty
    // argument. The long argument's own length follows at offset 20, its text at 24.
    EXPECT_EQ(QByteArray(m.Data(), 20), le32(6024) + utf16(QStringLiteral("Login")) + QByteArray(6, '\0'));
    EXPECT_EQ(QByteArray(m.Data() + 24, 6000), utf16(big));
    // A new method starts over in the same buffer.
    ASSERT_EQ(m.SetMethod(QStringLiteral("Notice")), 1);
    EXPECT_EQ(m.UsedLength(), 18);
    EXPECT_GE(m.Capacity(), 6024);
}

// Reserve sets the capacity to exactly what is asked when it grows, ignores a smaller request, and
// keeps the bytes already written.
TEST(LsMethod, Reserve)
{
    LsMethod m;
    EXPECT_EQ(m.Capacity(), 0);
    ASSERT_EQ(m.Reserve(8), 1);
    EXPECT_EQ(m.Capacity(), 8);
    ASSERT_EQ(m.SetMethod(QStringLiteral("A")), 1);  // 8 bytes, fits
    EXPECT_EQ(m.Capacity(), 8);
    ASSERT_EQ(m.Reserve(4), 1);
    EXPECT_EQ(m.Capacity(), 8);
    ASSERT_EQ(m.Reserve(100), 1);
    EXPECT_EQ(m.Capacity(), 100);
    EXPECT_EQ(QByteArray(m.Data(), 8), le32(8) + utf16(QStringLiteral("A")) + QByteArray(2, '\0'));
}

// NUL separates items and does not end them, so two in a row enclose an empty item. An empty text
// stands for a list with no items.
TEST(LsMethod, NulLists)
{
    struct Case
    {
        QString wire;
        QStringList items;
    } cases[] = {
        {QString(), {}},
        {QStringLiteral("a"), {QStringLiteral("a")}},
        {QStringLiteral("a") + QChar(0) + QChar(0) + QStringLiteral("b"),
         {QStringLiteral("a"), QString(""), QStringLiteral("b")}},
        {QStringLiteral("a") + QChar(0) + QStringLiteral("b"), {QStringLiteral("a"), QStringLiteral("b")}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(LsMethod::SplitNulList(c.wire), c.items) << c.wire.size();
        EXPECT_EQ(LsMethod::JoinNulList(c.items), c.wire);
    }
    // Read side only: one NUL at the very end adds nothing; two give an empty last element.
    EXPECT_EQ(LsMethod::SplitNulList(QStringLiteral("a") + QChar(0)), QStringList{QStringLiteral("a")});
    EXPECT_EQ(LsMethod::SplitNulList(QStringLiteral("a") + QChar(0) + QChar(0)),
              (QStringList{QStringLiteral("a"), QString("")}));
}

TEST(LsMethod, ReceivesAndReadsAReply)
{
    Link link;
    LsMethod m;
    m.m_socket = &link.sock;
    m.m_waitLimit = 5000;
    const QString pairs = QStringLiteral("userID") + QChar(0) + QStringLiteral("7");
    const QByteArray msg = message(QStringLiteral("LoginRes"), le32(0) + arg(pairs) + arg(QString()));
    // Split inside the length field, inside the name and in the body.
    std::thread w = link.writeInPieces({msg.left(2), msg.mid(2, 9), msg.mid(11)});
    QString err;
    // The result is stored and the thread joined before the assertion. A failing ASSERT returns at
    // once, and destroying a thread that has not been joined ends the program.
    const int ok = m.Receive(err);
    w.join();
    ASSERT_EQ(ok, 1) << err.toStdString();
    EXPECT_EQ(m.GetMethod(), QStringLiteral("LoginRes"));
    int v = -1;
    QString a, b, c;
    ASSERT_EQ(m.ReadInt(&v), 1);
    EXPECT_EQ(v, 0);
    ASSERT_EQ(m.ReadArg(&a), 1);
    EXPECT_EQ(a, pairs);
    ASSERT_EQ(m.ReadArg(&b), 1);
    EXPECT_TRUE(b.isEmpty());
    EXPECT_EQ(m.ReadArg(&c), 0);  // nothing left
    EXPECT_EQ(m.ReadInt(&v), 0);

    // A reply much longer than one read and than the buffer made for a short request.
    LsMethod small;
    small.SetMethod(QStringLiteral("Login"));
    small.m_socket = &link.sock;
    small.m_waitLimit = 5000;
    const QString text(20000, QChar(u'x'));
    // The reply takes 40042 bytes while the request used 16, so the buffer has to grow while the
    // message comes in.
    link.write(message(QStringLiteral("GetSOListRes"), le32(0) + le32(1) + arg(text)));
    ASSERT_EQ(small.Receive(err), 1) << err.toStdString();
    int e = -1, has = -1;
    QString list;
    EXPECT_EQ(small.ReadInt(&e) + small.ReadInt(&has) + small.ReadArg(&list), 3);
    EXPECT_EQ(list, text);
}

TEST(LsMethod, BytesAfterAMessageBelongToTheNext)
{
    // A reply and the next server call arriving in one read, at lengths that are no multiple of a read.
    for (int pad : {0, 1000, 1021}) {
        Link link;
        LsMethod m;
        m.m_socket = &link.sock;
        m.m_waitLimit = 2000;
        // The first message is 28, 1028 or 1049 bytes long, depending on the padding.
        const QByteArray first = message(QStringLiteral("NoticeRes"), le32(0) + QByteArray(pad, 'p'));
        const QByteArray second = message(QStringLiteral("Notice"), arg(QStringLiteral("hi")) + le32(5));
        link.write(first + second);
        QString err;
        ASSERT_EQ(m.Receive(err), 1) << pad << " " << err.toStdString();
        EXPECT_EQ(m.GetMethod(), QStringLiteral("NoticeRes"));
        EXPECT_EQ(m.UsedLength(), first.size());
        // Nothing more has been sent, so this call must find every byte of the second message,
        // including those that the first Receive may already have taken from the socket.
        ASSERT_EQ(m.Receive(err), 1) << pad << " " << err.toStdString();
        EXPECT_EQ(m.GetMethod(), QStringLiteral("Notice"));
        QString a;
        int v = 0;
        ASSERT_EQ(m.ReadArg(&a), 1);
        ASSERT_EQ(m.ReadInt(&v), 1);
        EXPECT_EQ(a, QStringLiteral("hi"));
        EXPECT_EQ(v, 5);
    }
}

// Receive checks only the framing, which is right in both messages, and returns 1. The bad length
// is found when the argument is read.
TEST(LsMethod, BadArgumentLengths)
{
    Link link;
    LsMethod m;
    m.m_socket = &link.sock;
    m.m_waitLimit = 5000;
    QString err, out;
    link.write(message(QStringLiteral("X"), le32(-4)));
    ASSERT_EQ(m.Receive(err), 1);
    EXPECT_EQ(m.ReadArg(&out), 0);  // negative length
    // Announces 100 bytes although only 4 follow.
    link.write(message(QStringLiteral("X"), le32(100) + utf16(QStringLiteral("ab"))));
    ASSERT_EQ(m.Receive(err), 1);
    EXPECT_EQ(m.ReadArg(&out), 0);  // runs past the end
    LsMethod fresh;
    EXPECT_EQ(fresh.ReadInt(nullptr), 0);  // no name parsed
}

TEST(LsMethod, ReceiveFailures)
{
    struct Case
    {
        const char *what;
        QByteArray bytes;
        bool closeAfter;
        int lengthLimit;
        QString error;
    };
    const QByteArray ok = message(QStringLiteral("NoticeRes"), le32(0));
    // The first case reports 4 bytes received because the check already fails on the length field
    // itself. The limit case sends 3024 bytes against 2048. The closed and time-out cases share
    // the same 7 bytes, the length and part of the name, and differ only in whether the peer
    // closes. An empty method name fails without an error text.
    const Case cases[] = {
        {"announced shorter than its length field", le32(3) + QByteArray("abcd"), false, 1024,
         QString::asprintf("接收到的数据长度超过了方法的内容长度，实际接收：%d，内容长度：%d", 4, 3)},
        {"longer than the limit", message(QStringLiteral("NoticeRes"), QByteArray(3000, 'a')), false, 2048,
         QStringLiteral("接收到的数据长度超过了方法的长度限制，实际接收：")},
        {"closed in the middle", ok.left(7), true, 1024, QStringLiteral("接收数据时连接被关闭")},
        {"time-out", ok.left(7), false, 1024,
         QString::asprintf("接收数据时失败或超时，错误码：%d", kp::net::kErrTimedOut)},
        {"empty method name", message(QString(), le32(0)), false, 1024, QString()},
    };
    for (const Case &c : cases) {
        Link link;
        LsMethod m;
        m.m_socket = &link.sock;
        // The closed case gets a long wait so that the close is what ends it and not the time-out.
        // The short wait keeps the time-out case quick.
        m.m_waitLimit = c.closeAfter ? 5000 : 200;
        m.m_lengthLimit = c.lengthLimit;
        link.write(c.bytes);
        if (c.closeAfter) {
            ::close(link.peer);
            link.peer = -1;
        }
        QString err;
        EXPECT_EQ(m.Receive(err), 0) << c.what;
        if (c.lengthLimit == 2048) {
            // the total at the failing read depends on how the bytes arrive
            EXPECT_TRUE(err.startsWith(c.error) && err.endsWith(QStringLiteral("，长度限制：2048"))) << err.toStdString();
            // Takes the number between the fixed beginning and the next full-width comma, and
            // checks that it is indeed above the limit.
            EXPECT_GT(err.mid(c.error.size()).section(u'，', 0, 0).toInt(), 2048);
        } else {
            EXPECT_EQ(err, c.error) << c.what << " / " << err.toStdString();
        }
    }
}

TEST(LsMethod, SendWritesTheWholeMessage)
{
    Link link;
    LsMethod m;
    m.m_socket = &link.sock;
    QString err;
    EXPECT_EQ(m.Send(err), 0);  // nothing built
    m.SetMethod(QStringLiteral("Notice"));
    // Makes a message of 200022 bytes, meant to be drained by the reader thread while Send is
    // still writing.
    m.AddArg(QString(100000, QChar(u'k')));
    std::thread reader([&] {
        QByteArray got;
        char buf[65536];
        while (got.size() < m.UsedLength()) {
            const ssize_t n = ::recv(link.peer, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            got.append(buf, n);
        }
        EXPECT_EQ(got, QByteArray(m.Data(), m.UsedLength()));
    });
    // An EXPECT and not an ASSERT, so that the join below is reached even when Send fails.
    EXPECT_EQ(m.Send(err), 1) << err.toStdString();
    reader.join();
    ::close(link.peer);
    link.peer = -1;
    LsMethod none;
    none.SetMethod(QStringLiteral("A"));
    EXPECT_EQ(none.Send(err), 0);  // no socket
}

// Both scramblers must be undone by their own counterpart. The results travel in NUL-separated
// lists, where a NUL inside one would split it in two.
TEST(LsScramble, PairsRoundTripAndNeverMakeNul)
{
    const QString texts[] = {QStringLiteral("Data Source=127.0.0.1,5432;Initial Catalog=kp;User Id=sa;Password=p;"),
                             QStringLiteral("127.0.0.1张三1542u1{6B29FC40-CA47-1067-B31D-00DD010662DA}"),
                             QString(), QStringLiteral("中文密码 ;|")};
    for (const QString &t : texts) {
        const QString d = ScrambleDsn(t), c = ScrambleCred(t);
        EXPECT_EQ(UnscrambleDsnText(d), t);
        EXPECT_EQ(UnscrambleCred(c), t);
        EXPECT_FALSE(d.contains(QChar(0)));
        EXPECT_FALSE(c.contains(QChar(0)));
        // An empty text has nothing to change, so it is left out of the checks that the results
        // differ.
        if (!t.isEmpty()) {
            EXPECT_NE(d, t);
            EXPECT_NE(c, t);
            EXPECT_NE(d, c);
        }
        // UnscrambleDsn works on the string it is given, while UnscrambleDsnText returns the
        // result; both must agree.
        QString inPlace = d;
        UnscrambleDsn(inPlace);
        EXPECT_EQ(inPlace, t);
    }
    // Every character but the two non-characters stays clear of U+0000.
    for (int u = 0; u < 0x10000; ++u) {
        // Tries each 16-bit code unit on its own, including U+0000 and lone surrogates, in the
        // first position of the text. The counter is an int, as a 16-bit one would wrap around
        // before reaching the end value.
        const QString one(1, QChar(char16_t(u)));
        if (u != 0xFFFE) {
            ASSERT_NE(ScrambleDsn(one).at(0).unicode(), 0) << u;
        }
        if (u != 0xFFFF) {
            ASSERT_NE(ScrambleCred(one).at(0).unicode(), 0) << u;
        }
    }
}
