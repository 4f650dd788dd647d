// lsserver: the login server of the network edition (docs/network.md).
//   lsserver --db postgresql://user@host[:port]/name [--pgpass FILE] [--listen ADDR:PORT]
//            [--data-source HOST,PORT] [--branch-table NAME] [--sync] [--log FILE] [--port-file FILE]
// The database password comes from the password file (libpq's form, readable by its owner only);
// it is never taken from the command line. Ends on SIGINT or SIGTERM.
#include "platform/db/DbSite.h"
#include "tools/lsserver/LsServer.h"

#include <QCoreApplication>
#include <QCommandLineParser>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <csignal>
#include <cstdio>
#include <mutex>
#include <pthread.h>

namespace {

int fail(const QString &text)
{
    std::fprintf(stderr, "lsserver: %s\n", text.toLocal8Bit().constData());
    return 1;
}

}  // namespace

int main(int argc, char **argv)
{
    // Signals wait in the main thread; every thread started later inherits the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("lsserver"));
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("The login server of the network edition."));
    p.addHelpOption();
    const QCommandLineOption db(QStringLiteral("db"), QStringLiteral("the database: postgresql://user@host[:port]/name"), QStringLiteral("uri"));
    const QCommandLineOption pgpass(QStringLiteral("pgpass"), QStringLiteral("password file (default: $PGPASSFILE or ~/.pgpass)"), QStringLiteral("file"));
    const QCommandLineOption listen(QStringLiteral("listen"), QStringLiteral("address and port to listen on (default 127.0.0.1:7500)"), QStringLiteral("addr:port"));
    const QCommandLineOption source(QStringLiteral("data-source"), QStringLiteral("database server as the workstations reach it (default: that of --db)"), QStringLiteral("host,port"));
    const QCommandLineOption branches(QStringLiteral("branch-table"), QStringLiteral("table of the branch list (default project)"), QStringLiteral("name"));
    const QCommandLineOption sync(QStringLiteral("sync"), QStringLiteral("the workstations keep the sync journal"));
    const QCommandLineOption logFile(QStringLiteral("log"), QStringLiteral("log file (default: standard error)"), QStringLiteral("file"));
    const QCommandLineOption portFile(QStringLiteral("port-file"), QStringLiteral("file that receives the port listened on"), QStringLiteral("file"));
    p.addOptions({db, pgpass, listen, source, branches, sync, logFile, portFile});
    p.process(app);

    kp::ls::ServerConfig cfg;
    QString why;
    if (!p.isSet(db))
        return fail(QStringLiteral("--db is required"));
    if (!DbParseServerUri(p.value(db), &cfg.db, &why))
        return fail(why);
    if (!cfg.db.password.isEmpty())
        return fail(QStringLiteral("the address carries a password: put it into a password file (--pgpass, mode 600) instead"));
    QString passFile = p.value(pgpass);
    if (passFile.isEmpty())
        passFile = qEnvironmentVariable("PGPASSFILE", QDir::homePath() + QStringLiteral("/.pgpass"));
    if (!DbPgPassLookup(passFile, cfg.db, &cfg.db.password, &why))
        return fail(why);
    if (p.isSet(listen)) {
        const QString l = p.value(listen);
        bool ok = false;
        const int port = l.section(u':', -1).toInt(&ok);
        if (!l.contains(u':') || !ok || port < 0 || port > 65535)
            return fail(QStringLiteral("--listen takes ADDR:PORT, e.g. 0.0.0.0:7500"));
        cfg.listenHost = l.section(u':', 0, -2);
        cfg.port = quint16(port);
    } else {
        cfg.port = 7500;
    }
    cfg.clientDataSource = p.value(source);
    if (p.isSet(branches))
        cfg.branchTable = p.value(branches);
    cfg.synData = p.isSet(sync);

    std::FILE *out = stderr;
    if (p.isSet(logFile)) {
        out = std::fopen(QFile::encodeName(p.value(logFile)).constData(), "a");
        if (!out)
            return fail(QStringLiteral("cannot write %1").arg(p.value(logFile)));
    }
    std::mutex logMx;
    kp::ls::Server server(cfg);
    server.log = [&](const QString &line) {
        const QByteArray l = (QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss ")) + line).toUtf8();
        std::lock_guard<std::mutex> lk(logMx);
        std::fprintf(out, "%s\n", l.constData());
        std::fflush(out);
    };
    if (!server.start(&why))
        return fail(why);
    if (p.isSet(portFile)) {
        QSaveFile f(p.value(portFile));
        if (!f.open(QIODevice::WriteOnly) || f.write(QByteArray::number(server.port()) + '\n') < 0 || !f.commit())
            return fail(QStringLiteral("cannot write %1").arg(p.value(portFile)));
    }
    int sig = 0;
    sigwait(&stopSignals, &sig);
    server.stop();
    return 0;
}
