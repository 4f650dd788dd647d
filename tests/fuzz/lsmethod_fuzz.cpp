// Fuzzes the login-server message decoder: any bytes from the server are received and read without a
// crash, a read never passes the message's end, and bytes after a message stay for the next one.
#include "tests/fuzz/ByteFuzz.h"
#include "core/shell/LsMethod.h"
#include "platform/net/TcpSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener, reinterpret_cast<sockaddr *>(&sa), sizeof sa);
    ::listen(listener, 4);
    socklen_t len = sizeof sa;
    ::getsockname(listener, reinterpret_cast<sockaddr *>(&sa), &len);
    const quint16 port = ntohs(sa.sin_port);
    const int rc = kpfuzz::RunByteFuzz(argc, argv, "lsmethod", [&](const QByteArray &raw) {
        const QByteArray in = raw.left(48 * 1024);  // fits the socket buffers: written before it is read
        kp::net::TcpSocket sock;
        if (sock.connectTo(0x7F000001, port, 2000) != 1)
            return false;
        const int peer = ::accept(listener, nullptr, nullptr);
        if (peer < 0 || ::send(peer, in.constData(), size_t(in.size()), MSG_NOSIGNAL) != in.size())
            return false;
        ::shutdown(peer, SHUT_WR);
        LsMethod m;
        m.m_socket = &sock;
        m.m_waitLimit = 1000;
        m.m_lengthLimit = 1 << 20;
        QString err;
        qsizetype consumed = 0;
        for (int msg = 0; msg < 8 && m.Receive(err) == 1; ++msg) {
            consumed += m.UsedLength();
            if (consumed > in.size())
                return false;
            const QString name = m.GetMethod();
            int v = 0;
            QString a;
            for (int i = 0; i < 64; ++i) {
                const bool ok = (i + msg) % 2 ? m.ReadInt(&v) == 1 : m.ReadArg(&a) == 1;
                if (m.ReadPos() > m.UsedLength())
                    return false;
                if (!ok)
                    break;
                (void)LsMethod::SplitNulList(a);
            }
            (void)name;
        }
        ::close(peer);
        return true;
    });
    ::close(listener);
    return rc;
}
