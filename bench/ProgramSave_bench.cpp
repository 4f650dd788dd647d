// A consultation bill saved through the whole program: the program in a laid-out application folder,
// on its SQLite database and in the direct run mode on the tests' PostgreSQL server (loopback), the
// initial manager logged in through the login dialog, the bill opened by the main frame in the
// browser engine and typed into; timed from the click on the page's save link to "保存成功！".
// Both databases in the same run.
#include "bench/BenchProgram.h"

#include <benchmark/benchmark.h>

namespace {

void BM_ProgramSave_Consultation(benchmark::State &state)
{
    const bool server = state.range(0) == 1;
    KpBenchProgram program(server);
    if (!program.error.isEmpty()) {
        state.SkipWithError(qPrintable(program.error));
        return;
    }
    const int rows = int(state.range(1));
    int n = 0;
    for (auto _ : state) {
        const double ms = program.saveOne(++n, rows);
        if (ms < 0) {
            state.SkipWithError(qPrintable(QStringLiteral("the bill was not saved: ") + program.boxes.join(u'|')));
            return;
        }
        state.SetIterationTime(ms / 1000);
    }
    state.SetLabel(server ? "PostgreSQL, direct" : "SQLite");
}
// {database, detail rows}
BENCHMARK(BM_ProgramSave_Consultation)->Args({0, 1})->Args({0, 20})->Args({1, 1})->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
