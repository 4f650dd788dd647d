// A mutation loop over seed files for the byte-level fuzz targets: flips, inserts, deletes, splices and
// copies of interesting bytes, with a fixed random seed so a run can be repeated.
// A target calls RunByteFuzz(argc, argv, check); check gets one input and returns false on a finding.
#pragma once
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <random>

namespace kpfuzz {

inline QList<QByteArray> readSeeds(const QString &dir)
{
    QList<QByteArray> seeds;
    const QDir d(dir);
    for (const QString &n : d.entryList(QDir::Files, QDir::Name)) {
        QFile f(d.filePath(n));
        if (f.open(QIODevice::ReadOnly))
            seeds << f.readAll();
    }
    if (seeds.isEmpty())
        seeds << QByteArray();
    return seeds;
}

inline QByteArray mutate(std::mt19937 &rng, QByteArray s, const QList<QByteArray> &seeds)
{
    auto pick = [&](int n) { return n <= 0 ? 0 : int(std::uniform_int_distribution<int>(0, n - 1)(rng)); };
    static const char kSpecial[] = {0, '\n', '\r', '[', ']', '=', ';', '\t', '\\', '@', '#', '|', char(0xFF),
                                    char(0xFE), char(0xEF), char(0xBB), char(0xBF), char(0x80), char(0xD8)};
    for (int i = 0, n = 1 + pick(8); i < n; ++i) {
        const int at = pick(int(s.size()) + 1);
        switch (pick(7)) {
        case 0:
            if (at < s.size())
                s[at] = char(s[at] ^ (1 << pick(8)));
            break;
        case 1: s.insert(at, kSpecial[pick(int(sizeof kSpecial))]); break;
        case 2: s.remove(at, 1 + pick(16)); break;
        case 3: s.insert(at, s.mid(pick(int(s.size()) + 1), 1 + pick(64))); break;
        case 4: {
            const QByteArray &o = seeds[pick(int(seeds.size()))];
            s.insert(at, o.mid(pick(int(o.size()) + 1), 1 + pick(256)));
            break;
        }
        case 5:
            if (at + 4 <= s.size()) {  // an interesting 32-bit value
                static const quint32 vals[] = {0, 1, 3, 4, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 1024, 65535};
                const quint32 v = vals[pick(int(std::size(vals)))];
                for (int b = 0; b < 4; ++b)
                    s[at + b] = char((v >> (8 * b)) & 0xFF);
            }
            break;
        default:
            if (at < s.size())
                s[at] = char(pick(256));
            break;
        }
    }
    return s;
}

// fuzz_NAME SECONDS [SEED_DIR] [RANDOM_SEED]: exits 1 on a finding (the input is written to
// fuzz-finding-NAME.bin in the current folder), 0 when the time is up.
inline int RunByteFuzz(int argc, char **argv, const char *name, const std::function<bool(const QByteArray &)> &check)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
    const QList<QByteArray> seeds = readSeeds(argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString());
    std::mt19937 rng(argc > 3 ? unsigned(std::strtoul(argv[3], nullptr, 10)) : 20261216u);
    // wall-clock time: a target may spend its time in processes it starts
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    long inputs = 0;
    auto finding = [&](const QByteArray &in) {
        QFile out(QStringLiteral("fuzz-finding-%1.bin").arg(QLatin1String(name)));
        if (out.open(QIODevice::WriteOnly))
            out.write(in);
        std::fprintf(stderr, "fuzz_%s: finding after %ld inputs (%lld bytes), written to %s\n", name, inputs,
                     qlonglong(in.size()), qPrintable(out.fileName()));
        return 1;
    };
    for (const QByteArray &s : seeds) {
        ++inputs;
        if (!check(s))
            return finding(s);
    }
    while (std::chrono::steady_clock::now() < end) {
        const QByteArray in = mutate(rng, seeds[int(rng() % unsigned(seeds.size()))], seeds);
        ++inputs;
        if (!check(in))
            return finding(in);
    }
    std::printf("fuzz_%s: %ld inputs, no finding\n", name, inputs);
    return 0;
}

}  // namespace kpfuzz
