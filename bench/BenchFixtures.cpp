/*
 * Prepares the surroundings of a benchmark and times statements in them. The program's globals are
 * first pointed at a temporary folder, a database file is copied there, and an agent opened on it
 * becomes the global one. Statements are then read to the end through the record set, and their
 * times become counters beside those of bare statements. Since the globals belong to the whole
 * process, only one such database can be in use at a time.
 */
#include "bench/BenchFixtures.h"

#include "app/Catalogue.h"
#include "core/base/DataDefine.h"
#include "core/base/KpCatalog.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpRs.h"
#include "platform/html/WebDocument.h"
#include "platform/sys/AppPaths.h"
#include "platform/win/MessageBoxService.h"
#include "tests/app/ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <benchmark/benchmark.h>

QString KpBenchUseAppFolder(const QString &appDir)
{
    QDir(appDir).mkpath(QStringLiteral("data"));
    g_strAppPath = appDir;
    g_nDbKind = 0;
    g_nRunMode = 0;
    // A fresh value drops whatever an earlier benchmark left in the environment.
    g_stDbEnv = _stDbEnv();
    g_stDbEnv.strProductVer = QStringLiteral("2.5.0.0");
    return kp::sys::AppPaths::nativePath(CDataAgent::SystemDbFile());
}

bool KpBenchCopyDb(const QString &target, const QString &from)
{
    const QString src = from.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/../appdata/data/template/decoration.db") : from;
    QFile::remove(target);
    const bool ok = QFile::copy(src, target);
    // QFile::copy carries over the source's permissions, so a read-only template would otherwise
    // give a database that cannot be written.
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return ok;
}

void KpBenchServePages(const QString &appDir)
{
    kp::test::copyTree(QCoreApplication::applicationDirPath() + QStringLiteral("/../appdata/interface"), appDir + QStringLiteral("/interface"));
    kp::html::WebDocument::setResourceRoot(appDir);
}

void KpBenchUseProgramCatalogue(const QString &appDir)
{
    const QString built = QCoreApplication::applicationDirPath() + QStringLiteral("/../appdata/datadefine");
    QDir(appDir).mkpath(QStringLiteral("datadefine"));
    // Files already in the folder stay as they are, since QFile::copy does not overwrite.
    for (const QString &f : QDir(built).entryList(QDir::Files))
        QFile::copy(built + u'/' + f, appDir + QStringLiteral("/datadefine/") + f);
    kp::sys::AppPaths::setAppFolder(appDir);
    KP_SetCatalog(KP_DO_COUNT, KP_MODULE_COUNT, g_arrViewAttr, g_arrViewSpecialAttr, g_arrKpModule);
    KP_AllocDODefines(KP_DO_COUNT);
}

// `app` is declared before `file`, so the temporary folder exists when its path is used here.
KpBenchDbFile::KpBenchDbFile() : file(KpBenchUseAppFolder(app.path())) {}

KpBenchDbFile::~KpBenchDbFile() { close(); }

bool KpBenchDbFile::open(const QString &from)
{
    // The old agent has to let go of the file before it is replaced.
    close();
    if (!KpBenchCopyDb(file, from))
        return false;
    agent = std::make_unique<CDataAgent>();
    g_pDataAgent = agent.get();
    return agent->Connect();
}

void KpBenchDbFile::close()
{
    agent.reset();
    g_pDataAgent = nullptr;
}

int KpBenchReadAll(const QString &sql, double *secs)
{
    QElapsedTimer t;
    t.start();
    CKpRs rs;
    // Stays -1 only when the statement fails; an empty result gives 0.
    int n = -1;
    if (rs.GetRs(sql)) {
        QString v;
        for (n = 0; !rs.IsEOF(); rs.MoveNext(), ++n)
            for (short k = 0; k < rs.GetFldCount(); ++k)
                rs.GetFldVal(k, v);
    }
    if (secs)
        *secs = t.nsecsElapsed() / 1e9;
    return n;
}

KpBenchBeside KpBenchTimeBeside(benchmark::State &state, const QString &sql, const QStringList &bare)
{
    KpBenchBeside f;
    for (auto _ : state) {
        f.rows = KpBenchReadAll(sql, &f.secs);
        // Counts only for benchmarks registered with UseManualTime().
        state.SetIterationTime(f.secs);
        state.PauseTiming();
        f.bareRows.clear();
        f.bareSecs.clear();
        for (const QString &b : bare) {
            double s = 0;
            f.bareRows << KpBenchReadAll(b, &s);
            f.bareSecs << s;
        }
        state.ResumeTiming();
    }
    return f;
}

void KpBenchBeside::count(benchmark::State &state, const char *ms, const QList<const char *> &bareMs, const QList<const char *> &ratios) const
{
    state.counters[ms] = secs * 1e3;
    // value() gives 0 past the end of the list, so a missing bare statement shows as 0.
    for (int k = 0; k < bareMs.size(); ++k)
        state.counters[bareMs[k]] = bareSecs.value(k) * 1e3;
    for (int k = 0; k < ratios.size(); ++k)
        state.counters[ratios[k]] = ratio(k);
}

void KpBenchLevel0(benchmark::State &state, const QString &level0, const QString &bare, int expected, const char *what)
{
    const KpBenchBeside f = KpBenchTimeBeside(state, level0, {bare});
    // A failed statement has -1 rows and is caught here too.
    if (f.rows != expected)
        state.SkipWithError(qPrintable(QStringLiteral("level 0 listed %1 %2").arg(f.rows).arg(QLatin1String(what))));
    f.count(state, "level0_ms", {"bare_ms"}, {"ratio"});
}

KpBenchBoxes::KpBenchBoxes()
{
    kp::win::MessageBoxService::setResponder([this](const kp::win::MessageBoxRequest &r) {
        texts << r.text;
        // The low four bits hold the button set: a question with an icon, 0x24, gives 4, which is
        // MB_YESNO.
        return (r.type & 0xF) == MB_YESNO ? IDNO : IDOK;
    });
}

KpBenchBoxes::~KpBenchBoxes()
{
    // The responder holds `this`, so it must not outlive the object.
    kp::win::MessageBoxService::setResponder({});
}
