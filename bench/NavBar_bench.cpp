// The navigation bar's page for the shipped definition and a user with every right (reading the
// scrambled file, parsing it and building the page text, with the desktop query), beside unscrambling
// and parsing the definition alone, in the same run.
#include "app/Catalogue.h"
#include "core/base/KpCatalog.h"
#include "core/data/DataAgent.h"
#include "core/data/FrameCode.h"
#include "core/data/KpGlobals.h"
#include "core/lists/LeftNavBar.h"
#include "platform/sys/AppPaths.h"
#include "platform/win/MessageBoxService.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// Times the building of the navigation page from the shipped frame definition, with unscrambling
// and parsing of the same bytes timed apart as a yardstick. It first lays out a temporary program
// folder, points the program's globals at it, connects a data agent and grants every right. Each
// iteration then parses the definition alone and builds the page. At the end the responder, the
// granted rights and the global agent pointer are cleared, since they outlast the function.
void BM_NavBarPage(benchmark::State &state)
{
    // a box would wait for a click: the benchmark fails with its text instead
    QString box;
    kp::win::MessageBoxService::setResponder([&box](const kp::win::MessageBoxRequest &r) {
        box = r.text;
        return r.defaultAnswer();
    });
    QTemporaryDir app;
    QDir(app.path()).mkpath(QStringLiteral("data"));
    QDir(app.path()).mkpath(QStringLiteral("datadefine"));
    QDir(app.path()).mkpath(QStringLiteral("config/sys/inter"));
    g_strAppPath = app.path();
    g_nDbKind = 0;
    g_nRunMode = 0;
    g_stDbEnv = _stDbEnv();
    g_stDbEnv.strProductVer = QStringLiteral("2.5.0.0");
    const QString built = QCoreApplication::applicationDirPath() + QStringLiteral("/../appdata");
    const QString target = kp::sys::AppPaths::nativePath(CDataAgent::SystemDbFile());
    bool ok = QFile::copy(built + QStringLiteral("/data/template/decoration.db"), target)
              && QFile::copy(built + QStringLiteral("/datadefine/frame"), app.path() + QStringLiteral("/datadefine/frame"));
    // QFile::copy carries the source's permissions over, so a read-only template would give a
    // database that cannot be written.
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    auto agent = std::make_unique<CDataAgent>();
    // The global is a plain pointer to an agent this function owns, so it is set back to null
    // before the agent is destroyed.
    g_pDataAgent = agent.get();
    ok = ok && agent->Connect();
    KP_SetCatalog(KP_DO_COUNT, KP_MODULE_COUNT, g_arrViewAttr, g_arrViewSpecialAttr, g_arrKpModule);
    for (quint32 i = 0; i < KP_DO_COUNT; ++i)
        g_arrViewAttr[i].granted = KP_RIGHT_MASK;
    for (quint32 m = 0; m < KP_MODULE_COUNT; ++m)
        g_arrKpModule[m].permitted = 1;
    g_strCurrUserID = QStringLiteral("admin");

    QFile f(app.path() + QStringLiteral("/datadefine/frame"));
    // Read once, outside the loop, so the parse figure contains no file access.
    const QByteArray bytes = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    double parse = 0, page = 0;
    qsizetype size = 0;
    CLeftNavBar bar;
    for (auto _ : state) {
        state.PauseTiming();
        QElapsedTimer t;
        t.start();
        CXMLFile alone;
        // The call stands before ok, so it runs in every iteration, even after an earlier failure.
        ok = alone.LoadXml(kpnav::UnscrambleFrameBytes(bytes)) && ok;
        // Assigned, not summed: the counters show the last iteration, while the benchmark's own
        // time covers them all.
        parse = t.nsecsElapsed() / 1e6;
        state.ResumeTiming();
        t.restart();
        QString text;
        ok = bar.LoadNavDef() && bar.BuildNavPage(text) && ok;
        page = t.nsecsElapsed() / 1e6;
        size = text.size();
        // page is in milliseconds and the library takes seconds: 12 ms is passed as 0.012.
        state.SetIterationTime(page / 1e3);
    }
    // The responder refers to the local box, so it is removed before the function returns.
    kp::win::MessageBoxService::setResponder({});
    if (!ok || !box.isEmpty())
    {
        // static keeps the buffer behind c_str() alive after this block.
        static std::string why;
        why = ("the page could not be built " + box).toStdString();
        state.SkipWithError(why.c_str());
    }
    state.counters["parse_ms"] = parse;
    state.counters["page_ms"] = page;
    state.counters["ratio"] = parse > 0 ? page / parse : 0;
    state.counters["page_chars"] = double(size);
    // The array is shared by the whole process, so benchmarks run later would otherwise start with
    // these rights.
    for (quint32 i = 0; i < KP_DO_COUNT; ++i)
        g_arrViewAttr[i].granted = 0;
    g_pDataAgent = nullptr;
}

} // namespace

BENCHMARK(BM_NavBarPage)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
