/*
 * Runs one PostgreSQL cluster for a test program and makes, copies and drops databases in it. The
 * gtest environment calls start() before the first test and stop() after the last; start()
 * initialises the cluster in a temporary folder and launches it there. The database methods then
 * reach it over TCP through params(), working from the maintenance database. Failures travel as
 * text, in m_error or as a return value, and it is left to the callers to fail or skip a test.
 */
#include "tests/common/PgServer.h"
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include "platform/db/dialect/Dialect.h"

namespace {

// Binding to port 0 lets the kernel choose, and getsockname reads the choice back; 0 is returned
// when the bind fails. The port is free again once the socket closes, so another process may take
// it before the server does.
int freePort()
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0) {
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ::close(fd);
    return port;
}

class PgEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { PgServer::instance().start(); }
    void TearDown() override { PgServer::instance().stop(); }
};

// Registered while the program's statics are initialised, so no main() has to call it. gtest owns
// the object and deletes it.
[[maybe_unused]] ::testing::Environment *const pgEnv = ::testing::AddGlobalTestEnvironment(new PgEnvironment);

} // namespace

PgServer &PgServer::instance()
{
    static PgServer s;
    return s;
}

// The first argument is the program. As root the whole command goes through runuser, because
// initdb and pg_ctl refuse to run as root. Success needs an end within 60 s, a normal exit and
// code 0; otherwise m_error gets the command line and its merged output.
bool PgServer::run(const QStringList &args, QString *out)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    // The postgres user may have no access to the folder the tests were started from.
    p.setWorkingDirectory(QDir::tempPath());
    if (m_asPostgres)
        p.start(QStringLiteral("runuser"), QStringList{QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--")} + args);
    else
        p.start(args.first(), args.mid(1));
    bool ok = p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    QString text = QString::fromLocal8Bit(p.readAll());
    if (out)
        *out = text;
    if (!ok)
        m_error = args.join(u' ') + QStringLiteral(": ") + text;
    return ok;
}

bool PgServer::start()
{
    if (m_running)
        return true;
    m_bin = QStringLiteral("/usr/lib/postgresql/15/bin");
    if (!QFile::exists(m_bin + QStringLiteral("/initdb"))) {
        m_error = QStringLiteral("PostgreSQL binaries not found");
        return false;
    }
    m_asPostgres = ::geteuid() == 0;
    // Process id and time keep test programs that run side by side in separate folders.
    m_dir = QDir::tempPath() + QStringLiteral("/kp-pg-%1-%2").arg(::getpid()).arg(QDateTime::currentMSecsSinceEpoch());
    QDir().mkpath(m_dir);
    // When root makes the folder, the server runs as another user, who must still create the data
    // folder, socket and log in it.
    QFile::setPermissions(m_dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                     | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther);
    const QString pw = m_dir + QStringLiteral("/pw");
    {
        // The inner block closes the file, so the password is on disk before initdb reads it.
        QFile f(pw);
        f.open(QIODevice::WriteOnly);
        f.write(password().toUtf8());
    }
    QFile::setPermissions(pw, QFileDevice::ReadOwner | QFileDevice::ReadOther);
    const QString data = m_dir + QStringLiteral("/data");
    if (!run({m_bin + QStringLiteral("/initdb"), QStringLiteral("-D"), data, QStringLiteral("-U"), user(),
              QStringLiteral("--pwfile=") + pw, QStringLiteral("--auth-local=trust"),
              QStringLiteral("--auth-host=scram-sha-256"), QStringLiteral("-E"), QStringLiteral("UTF8"),
              QStringLiteral("--locale=C"), QStringLiteral("--no-sync")}))
        return false;
    // Each attempt takes a new port, as the last one may have been taken in the meantime.
    for (int attempt = 0; attempt < 3 && !m_running; ++attempt) {
        m_port = freePort();
        // The socket goes into the cluster's own folder, as the default one may not be writable.
        // Durability is switched off for speed, since the data need not outlive a crash.
        QString opts = QStringLiteral("-p %1 -k %2 -c listen_addresses=127.0.0.1 -c fsync=off -c synchronous_commit=off "
                                      "-c full_page_writes=off -c max_connections=50")
                           .arg(m_port).arg(m_dir);
        m_running = run({m_bin + QStringLiteral("/pg_ctl"), QStringLiteral("-D"), data, QStringLiteral("-o"), opts,
                         QStringLiteral("-l"), m_dir + QStringLiteral("/server.log"), QStringLiteral("-w"),
                         QStringLiteral("-t"), QStringLiteral("30"), QStringLiteral("start")});
    }
    return m_running;
}

// Immediate mode skips the shutdown checkpoint, as the data is deleted next. The folder also goes
// when start() failed halfway. The check for an empty m_dir matters: QDir of an empty path is the
// current folder.
void PgServer::stop()
{
    if (m_running)
        run({m_bin + QStringLiteral("/pg_ctl"), QStringLiteral("-D"), m_dir + QStringLiteral("/data"),
             QStringLiteral("-m"), QStringLiteral("immediate"), QStringLiteral("-w"), QStringLiteral("stop")});
    m_running = false;
    if (!m_dir.isEmpty())
        QDir(m_dir).removeRecursively();
    m_dir.clear();
}

DbConnectParams PgServer::params(const QString &dbname) const
{
    DbConnectParams p;
    p.engine = DbEngine::Postgres;
    p.host = host();
    p.port = m_port;
    p.dbname = dbname;
    p.user = user();
    p.password = password();
    p.connectTimeout = 5;
    return p;
}

// Names go into the SQL unquoted, where PostgreSQL folds them to lower case, while
// terminateSessions compares them as text; pass plain lower-case identifiers.
QString PgServer::remakeDatabase(const QString &name, const QString &from, const QString &create)
{
    if (!m_running)
        return m_error.isEmpty() ? QStringLiteral("server not running") : m_error;
    DbError err;
    auto c = DbConnection::open(params(), &err);
    if (!c)
        return err.message;
    // CREATE DATABASE refuses a template that has other sessions connected.
    if (!from.isEmpty())
        terminateSessions(from);
    terminateSessions(name);
    // The result is not looked at: if the old database is still there, the CREATE below fails and
    // reports it.
    c->execute(QStringLiteral("DROP DATABASE IF EXISTS ") + name, nullptr, {}, true);
    if (!c->execute(QStringLiteral("CREATE DATABASE ") + name + create, &err, {}, true))
        return err.message;
    return QString();
}

QString PgServer::createDatabase(const QString &name)
{
    // Only template0 accepts an encoding that differs from the template's own.
    const QString failed = remakeDatabase(name, QString(), QStringLiteral(" TEMPLATE template0 ENCODING 'UTF8'"));
    if (!failed.isEmpty())
        return failed;
    DbError err;
    auto d = DbConnection::open(params(name), &err);
    if (!d || !d->executeScript(DbDialect::pgSystemScript(), &err, true))
        return err.message;
    return QString();
}

QString PgServer::copyDatabase(const QString &from, const QString &name)
{
    return remakeDatabase(name, from, QStringLiteral(" TEMPLATE ") + from);
}

void PgServer::dropDatabase(const QString &name)
{
    if (!m_running)
        return;
    terminateSessions(name);
    if (auto c = DbConnection::open(params(), nullptr))
        c->execute(QStringLiteral("DROP DATABASE IF EXISTS ") + name, nullptr, {}, true);
}

// Its own session is left out, so the statement also works for the maintenance database it is
// connected to.
void PgServer::terminateSessions(const QString &name)
{
    if (auto c = DbConnection::open(params(), nullptr))
        c->execute(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '%1' AND pid <> pg_backend_pid()")
                       .arg(name), nullptr, {}, true);
}
