// Fuzzes the dialect rewriter: token soups, mutated system statements and deep nesting, for both
// engines. Holds: no crash, no statement over its CPU limit, the cached path gives the fresh text,
// and a statement the quick check passes comes back unchanged.
// fuzz_dialect SECONDS [SEED_DIR] [RANDOM_SEED]
#include <QDir>
#include <QFile>
#include <QStringList>
#include <cstdio>
#include <ctime>
#include <random>
#include "platform/db/dialect/Dialect.h"

// A statement's CPU limit: far above any linear rewrite, far below a blow-up; the sanitised build
// runs several times slower.
#if defined(__SANITIZE_ADDRESS__)
constexpr double kCpuLimitMs = 400;
#else
constexpr double kCpuLimitMs = 50;
#endif

namespace {

// Drawn uniformly by index, so the brackets and "left"/"right", listed twice, come up twice as
// often as the rest. Lone quotes, "[" and "--c\n" are there so that a quoted name, text or comment
// can swallow or split whatever follows.
const char *const kVocabulary[] = {
    "select", "from", "where", "update", "set", "delete", "insert", "into", "values", "create", "drop", "proc",
    "procedure", "view", "table", "as", "inner", "left", "right", "outer", "cross", "join", "on", "and", "or", "not",
    "top", "distinctrow", "true", "false", "mod", "order", "by", "group", "union", "iif", "isnull", "nz", "format",
    "cstr", "left", "right", "mid", "len", "instr", "charindex", "dateadd", "datediff", "datepart", "convert", "cast",
    "isnumeric", "coalesce", "replace", "f", "MsysObjects", "sysobjects", "dbo", "a", "b", "t", "u", "x", "@p",
    "@@identity", "N", "(", ")", "(", ")", ",", ";", ".", "*", "=", "<>", "<=", "+", "-", "&", "/", "\\", "?", "#",
    "#2024-01-02#", "'s'", "'it''s'", "'", "\"q\"", "[n]", "[", "]", "1", "2.5", "1e5", "--c\n", "/*c*/", "\n", " ",
    "\t", "中文", "１２"};

// Makes the inputs and judges them. With the same random seed and seed files, one build repeats
// the same sequence of inputs; only how far it gets depends on the clock.
struct Fuzzer
{
    std::mt19937 rng;
    QStringList seeds;
    int failures = 0;
    long inputs = 0;

    // Gives 0 to n - 1. n must be at least 1: the distribution is undefined when its upper bound
    // lies below its lower one.
    int pick(int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(rng)); }
    QString word() { return QString::fromUtf8(kVocabulary[pick(int(std::size(kVocabulary)))]); }

    QString soup()
    {
        QString s;
        // n is drawn once, giving 1 to 60 words. One word in three is joined without a space, so
        // tokens fuse: "1" then "2.5" reads "12.5".
        for (int i = 0, n = 1 + pick(60); i < n; ++i)
            s += (pick(3) ? QStringLiteral(" ") : QString()) + word();
        return s;
    }

    QString mutate(QString s)
    {
        for (int i = 0, n = 1 + pick(8); i < n; ++i) {
            // May equal the length, so an insertion can append; the removal then does nothing.
            // Earlier removals can empty the text, hence the case for 0.
            const int at = s.isEmpty() ? 0 : pick(int(s.size()) + 1);
            switch (pick(5)) {
            case 0: s.insert(at, word()); break;
            case 1: s.remove(at, 1 + pick(12)); break;
            case 2: s.insert(at, s.mid(pick(int(s.size()) + 1), 1 + pick(40))); break;
            // Two times in three a printable ASCII character (32 to 126), otherwise any code unit
            // below 0x3000, control characters and NUL included. At the end there is no character
            // to replace.
            case 3: if (at < s.size()) s[at] = QChar(char16_t(pick(3) ? 32 + pick(95) : pick(0x3000))); break;
            default: s.insert(at, QStringLiteral(" ") + word() + QStringLiteral(" ")); break;
            }
        }
        return s;
    }

    QString nested()
    {
        // Each opening holds exactly one unclosed "(", so depth closing brackets balance it. A new
        // entry must keep to that.
        static const char *const opens[] = {"(", "f(", "iif(1,2,", "ucase(", "coalesce(a,", "(select ", "top ("};
        const QString open = QString::fromUtf8(opens[pick(int(std::size(opens)))]);
        // Mostly up to 300 levels; one time in four up to 12000, to show recursion that runs out
        // of stack or cost that grows faster than the depth.
        const int depth = pick(4) ? 1 + pick(300) : 1 + pick(12000);
        QString s = QStringLiteral("select ") + open.repeated(depth) + (seeds.isEmpty() ? QStringLiteral("1") : word());
        // Four times in five balanced, otherwise 0 to depth + 1 closers: from none at all to one
        // too many.
        s += QStringLiteral(")").repeated(pick(5) ? depth : pick(depth + 2));
        return s + QStringLiteral(" from [t]");
    }

    QString next()
    {
        // Cases 3 to 5 fall to the default, so half of the inputs are mutations. Without seeds,
        // soup stands in for a seed.
        switch (pick(6)) {
        case 0: return soup();
        case 1: return nested();
        case 2: return seeds.isEmpty() ? soup() : seeds[pick(int(seeds.size()))] + u' ' + seeds[pick(int(seeds.size()))];
        default: return mutate(seeds.isEmpty() ? soup() : seeds[pick(int(seeds.size()))]);
        }
    }

    // CPU time of this thread only, so waiting on a loaded machine is not charged to the rewriter.
    static double cpuMs()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
    }

    // Counts and reports, but does not stop the run; one statement can fail several times. Over
    // 600 characters only the first and last 300 are printed.
    void fail(const char *why, const QString &s, DbEngine e)
    {
        ++failures;
        const QString shown = s.size() <= 600 ? s : s.left(300) + QStringLiteral(" … ") + s.right(300);
        std::fprintf(stderr, "FAIL (%s, %s, %lld characters): %s\n", why, e == DbEngine::Postgres ? "PostgreSQL" : "SQLite",
                     static_cast<long long>(s.size()), shown.toUtf8().constData());
    }

    void check(const QString &s)
    {
        ++inputs;
        for (DbEngine e : {DbEngine::Sqlite, DbEngine::Postgres}) {
            // Declared inside the loop so that one engine's error cannot be taken for the other's.
            DbError err, cachedErr;
            const double t0 = cpuMs();
            const QString out = DbDialect::rewrite(s, e, &err);
            const double ms = cpuMs() - t0;
            if (ms > kCpuLimitMs)
                fail(QStringLiteral("%1 ms").arg(ms, 0, 'f', 1).toUtf8().constData(), s, e);
            // A refusal must give a null string; an empty but non-null one fails too.
            if (err.isSet() && !out.isNull())
                fail("a refusal with a text", s, e);
            const QString cached = DbDialect::rewriteCached(s, e, &cachedErr);
            if (cached != out || cachedErr.message != err.message)
                fail("the cached path differs", s, e);
            // The quick check is not told the engine, so its "no" must hold for both. A refused
            // non-empty statement fails here as well, since its null result differs from the
            // input.
            if (!DbDialect::needsRewrite(s) && out != s)
                fail("the quick check passed a statement the rewriter changes", s, e);
        }
    }
};

} // namespace

int main(int argc, char **argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 3;
    const QString dir = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    Fuzzer f;
    f.rng.seed(argc > 3 ? unsigned(std::strtoul(argv[3], nullptr, 10)) : 22u);
    if (!dir.isEmpty()) {
        const QDir d(dir);
        for (const QString &name : d.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name)) {
            QFile file(d.filePath(name));
            if (file.open(QIODevice::ReadOnly))
                f.seeds << QString::fromUtf8(file.readAll()).trimmed();
        }
        // A seed folder that yields nothing ends with 2, apart from the 1 for failures, so a wrong
        // path does not pass as a run without seeds.
        if (f.seeds.isEmpty()) {
            std::fprintf(stderr, "no seed files in %s\n", argv[2]);
            return 2;
        }
    }
    // Every seed is checked unchanged first, whatever the time limit.
    for (const QString &s : f.seeds)
        f.check(s);
    // Rounded to whole seconds: 2.6 runs for 3, and 0.4 gives 0, which checks the seeds alone.
    const std::time_t end = std::time(nullptr) + std::time_t(seconds + 0.5);
    // The clock is read once per 50 inputs, so a run may pass its end by the rest of a batch.
    while (std::time(nullptr) < end)
        for (int i = 0; i < 50; ++i)
            f.check(f.next());
    std::printf("fuzz_dialect: %ld inputs, %d failures\n", f.inputs, f.failures);
    return f.failures ? 1 : 0;
}
