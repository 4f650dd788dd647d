// The update's package check and unpacking of a 100 MB cabinet, beside copying its bytes.
#include "platform/sys/Cabinet.h"
#include "tests/common/CabWriter.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// The directory is removed with the object, so the path in cab is valid only as long as the
// package lives.
struct Package
{
    QTemporaryDir dir;
    QString cab;
    Package()
    {
        QList<kp::test::CabFile> files;
        // Files of 1 MiB, each filled with one letter: part0 with a, part25 with z, part26 with a
        // again.
        for (int i = 0; i < 100; ++i)
            files.append({QStringLiteral("bin\\part%1.so").arg(i).toLatin1(), QByteArray(1 << 20, char('a' + i % 26))});
        cab = kp::test::writeCab(dir.path(), QStringLiteral("pkg.cab"), files);
    }
};

Package &package()
{
    // Built at the first call and shared by the benchmarks, which fetch it before their loops, so
    // that building it is not timed.
    static Package p;
    return p;
}

void BM_UpdateDigest(benchmark::State &state)
{
    const QString cab = package().cab;
    for (auto _ : state) {
        QFile f(cab);
        f.open(QIODevice::ReadOnly);
        QCryptographicHash h(QCryptographicHash::Sha256);
        h.addData(&f);
        benchmark::DoNotOptimize(h.result());
    }
    // The rate is based on the cabinet's file size, as in the other two benchmarks, so the three
    // can be compared directly.
    state.SetBytesProcessed(state.iterations() * QFile(cab).size());
}
BENCHMARK(BM_UpdateDigest)->Unit(benchmark::kMillisecond);

void BM_UpdateUnpack(benchmark::State &state)
{
    const QString cab = package().cab;
    for (auto _ : state) {
        // A new directory per turn keeps earlier output out of the way. Making and removing it is
        // timed here and in the copy baseline alike.
        QTemporaryDir out;
        benchmark::DoNotOptimize(kp::sys::Cabinet::extractAll(cab, out.path()));
    }
    state.SetBytesProcessed(state.iterations() * QFile(cab).size());
}
BENCHMARK(BM_UpdateUnpack)->Unit(benchmark::kMillisecond);

// Baseline: copying the package's bytes.
void BM_UpdateCopyBaseline(benchmark::State &state)
{
    const QString cab = package().cab;
    for (auto _ : state) {
        QTemporaryDir out;
        benchmark::DoNotOptimize(QFile::copy(cab, out.filePath(QStringLiteral("copy.cab"))));
    }
    state.SetBytesProcessed(state.iterations() * QFile(cab).size());
}
BENCHMARK(BM_UpdateCopyBaseline)->Unit(benchmark::kMillisecond);

} // namespace
