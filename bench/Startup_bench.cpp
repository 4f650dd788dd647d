// Start-up of the real program: time from launch to the splash and to the login dialog (the lines
// "kp-startup splash" / "kp-startup login" it writes with KP_STARTUP_TRACE), beside a bare
// QApplication with one QWebEngineView started the same way (this program with --kp-bare-view); and
// the network edition's first screen, the program in a folder set up for the direct run mode on the
// tests' PostgreSQL server (database check, core information from the server), beside SQLite's.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include "bench/BenchViewDb.h"
#include "platform/db/DbSite.h"
#include "tools/kpdb/KpDbTool.h"

namespace {

// Launches the program and returns the milliseconds at which each wanted line arrived (-1: never).
QList<double> startupTimes(const QString &program, const QStringList &args, const QString &folder,
                           const QList<QByteArray> &marks)
{
    QProcess p;
    p.setWorkingDirectory(folder);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KP_STARTUP_TRACE"), QStringLiteral("1"));
    env.insert(QStringLiteral("KP_EXIT_AFTER_MS"), QStringLiteral("8000"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder);
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::SeparateChannels);
    QList<double> at(marks.size(), -1);
    QElapsedTimer t;
    t.start();
    p.start(program, args);
    p.setReadChannel(QProcess::StandardError);
    QByteArray pending;
    int found = 0;
    while (found < marks.size() && t.elapsed() < 30000 && p.state() != QProcess::NotRunning) {
        if (!p.waitForReadyRead(50) && !p.bytesAvailable())
            continue;
        pending += p.readAllStandardError();
        p.readAllStandardOutput();
        qsizetype nl;
        while ((nl = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(nl).trimmed();
            pending.remove(0, nl + 1);
            for (qsizetype i = 0; i < marks.size(); ++i)
                if (at[i] < 0 && line == "kp-startup " + marks[i]) {
                    at[i] = double(t.nsecsElapsed()) / 1e6;
                    ++found;
                }
        }
    }
    p.kill();
    p.waitForFinished(5000);
    return at;
}

void layOut(const QString &folder)
{
    const QString bin = QCoreApplication::applicationDirPath();
    QProcess::execute(QStringLiteral(KP_BENCH_SOURCE_DIR "/scripts/layout"), {QDir(bin).absoluteFilePath(QStringLiteral("..")), folder});
}

// An application folder laid out from the build's outputs, once per run.
QString appFolder()
{
    static QTemporaryDir dir;
    static bool made = false;
    if (!made) {
        made = true;
        layOut(dir.path());
    }
    return dir.path();
}

void BM_Startup_Program(benchmark::State &state)
{
    const QString kp = QCoreApplication::applicationDirPath() + QStringLiteral("/kp");
    double splash = 0, login = 0;
    for (auto _ : state) {
        const QList<double> at = startupTimes(kp, {}, appFolder(), {"splash", "login"});
        if (at[0] < 0 || at[1] < 0) {
            state.SkipWithError("the program did not reach its login dialog");
            return;
        }
        splash += at[0];
        login += at[1];
        state.SetIterationTime(at[1] / 1000);
    }
    state.counters["splash_ms"] = splash / double(state.iterations());
    state.counters["login_ms"] = login / double(state.iterations());
}
BENCHMARK(BM_Startup_Program)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// A second folder of the same layout pointed directly at a database of the tests' server.
QString serverAppFolder(QString *why)
{
    static QTemporaryDir dir;
    static QString error;
    static bool made = false;
    if (!made) {
        made = true;
        layOut(dir.path());
        if (!KpBenchViewDb::startServer()) {
            error = PgServer::instance().error();
        } else {
            PgServer &pg = PgServer::instance();
            DbConnectParams p = pg.params(QStringLiteral("kpbenchstart"));
            DbError err;
            if (!DbCreateServerDatabase(p, dir.path() + QStringLiteral("/data/template/pgcreate.sql"), nullptr, &err))
                error = err.message;
            else if (!KpDbSetup(dir.path(), p, QString(), &error))
                error = QStringLiteral("setup: ") + error;
        }
    }
    if (why)
        *why = error;
    return dir.path();
}

// The first screen (the login dialog) on each database, in the same run.
void BM_Startup_FirstScreen(benchmark::State &state)
{
    const bool server = state.range(0) == 1;
    QString why;
    const QString folder = server ? serverAppFolder(&why) : appFolder();
    if (!why.isEmpty()) {
        state.SkipWithError(qPrintable(why));
        return;
    }
    const QString kp = QCoreApplication::applicationDirPath() + QStringLiteral("/kp");
    double login = 0;
    for (auto _ : state) {
        const QList<double> at = startupTimes(kp, {}, folder, {"login"});
        if (at[0] < 0) {
            state.SkipWithError("the program did not reach its login dialog");
            return;
        }
        login += at[0];
        state.SetIterationTime(at[0] / 1000);
    }
    state.counters["login_ms"] = login / double(state.iterations());
    state.SetLabel(server ? "PostgreSQL, direct" : "SQLite");
}
BENCHMARK(BM_Startup_FirstScreen)->Arg(0)->Arg(1)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Startup_BareWebEngineView(benchmark::State &state)
{
    const QString self = QCoreApplication::applicationFilePath();
    double app = 0, view = 0;
    for (auto _ : state) {
        const QList<double> at = startupTimes(self, {QStringLiteral("--kp-bare-view")}, appFolder(), {"app", "view"});
        if (at[0] < 0 || at[1] < 0) {
            state.SkipWithError("the bare view did not start");
            return;
        }
        app += at[0];
        view += at[1];
        state.SetIterationTime(at[1] / 1000);
    }
    state.counters["app_ms"] = app / double(state.iterations());
    state.counters["view_ms"] = view / double(state.iterations());
}
BENCHMARK(BM_Startup_BareWebEngineView)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
