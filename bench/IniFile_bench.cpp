// The INI reader on a 1,000-key file, beside reading the same file into memory.
#include "platform/sys/IniFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace kp::sys;

namespace {

struct IniFixture {
    QTemporaryDir dir;
    QString path;
    QStringList keys;
    IniFixture()
    {
        path = dir.path() + QStringLiteral("/interMain");
        QByteArray text;
        for (int s = 0; s < 10; ++s) {
            text += "[section" + QByteArray::number(s) + "]\r\n";
            for (int k = 0; k < 100; ++k) {
                text += "key" + QByteArray::number(k) + "=" + QStringLiteral("值%1").arg(s * 100 + k).toUtf8() + "\r\n";
                if (s == 9)
                    keys.append(QStringLiteral("key%1").arg(k));
            }
        }
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(text);
    }
};

IniFixture &iniFixture()
{
    static IniFixture f;
    return f;
}

// Baseline: the file's bytes into memory.
void BM_ReadFileBaseline(benchmark::State &state)
{
    IniFixture &f = iniFixture();
    for (auto _ : state) {
        QFile file(f.path);
        file.open(QIODevice::ReadOnly);
        QByteArray b = file.readAll();
        benchmark::DoNotOptimize(b.data());
    }
}
BENCHMARK(BM_ReadFileBaseline);

// Read, decode and parse the whole file, then one lookup.
void BM_IniLoadAndRead(benchmark::State &state)
{
    IniFixture &f = iniFixture();
    for (auto _ : state) {
        IniFile doc;
        doc.load(f.path);
        QString v = doc.value(QStringLiteral("section9"), QStringLiteral("key99"));
        benchmark::DoNotOptimize(v.data());
    }
}
BENCHMARK(BM_IniLoadAndRead);

// One key through the private-profile read, as the settings code calls it (cached, checked against the file).
void BM_IniReadKey(benchmark::State &state)
{
    IniFixture &f = iniFixture();
    int i = 0;
    for (auto _ : state) {
        QString v = iniReadString(f.path, QStringLiteral("section9"), f.keys.at(i++ % 100));
        benchmark::DoNotOptimize(v.data());
    }
}
BENCHMARK(BM_IniReadKey);

} // namespace
