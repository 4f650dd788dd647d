// What the ledger benchmarks share: a system database file in a temporary application folder (made
// from the template or another file), the program's catalogue with its built field definitions, and
// a statement read whole through the record set, timed beside bare statements over the same rows.
#pragma once

#include "core/data/DataAgent.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace benchmark {
class State;
}

// The boxes raised while it lives, answered as a user going on would (the questions No, the rest OK)
// and kept; the program's own boxes again after it.
struct KpBenchBoxes
{
    QStringList texts;
    KpBenchBoxes();
    ~KpBenchBoxes();
};

// Points the program's globals at the application folder (SQLite, a data folder made in it); the
// system database's file there.
QString KpBenchUseAppFolder(const QString &appDir);

// The build's interface folder (the pictures the pages show) copied into the application folder, which
// the browser engine's pages are then served from.
void KpBenchServePages(const QString &appDir);

// The template database (or the file `from`) copied to `target`, writable; false when it is missing.
bool KpBenchCopyDb(const QString &target, const QString &from = QString());

// The build's field definitions copied into the application folder and the program's catalogue set:
// the approval gate looks its data objects up there.
void KpBenchUseProgramCatalogue(const QString &appDir);

// The system database's file in a temporary application folder, opened by the program's agent.
struct KpBenchDbFile
{
    QTemporaryDir app;
    QString file;
    std::unique_ptr<CDataAgent> agent;

    KpBenchDbFile();
    ~KpBenchDbFile();
    // The file made afresh from `from` (the template when empty), connected.
    bool open(const QString &from = QString());
    void close();
};

// Every field of every row of the statement read through the record set: the row count (-1 when the
// statement fails), the seconds it took in *secs.
int KpBenchReadAll(const QString &sql, double *secs = nullptr);

// The statement timed (the iteration's time) beside bare statements over the same rows, read whole
// through the record set each iteration; the last iteration's figures.
struct KpBenchBeside
{
    int rows = 0;
    double secs = 0;
    QList<int> bareRows;
    QList<double> bareSecs;
    bool ok() const { return rows >= 0 && !bareRows.contains(-1); }
    // The statement's time over the bare statement's k.
    double ratio(int k) const { return bareSecs.value(k) > 0 ? secs / bareSecs.value(k) : 0; }
    // The figures as the benchmark's counters: the statement's milliseconds under `ms`, the bare
    // statements' under `bareMs` and the ratios to them under `ratios`, in the bare statements' order.
    void count(benchmark::State &state, const char *ms, const QList<const char *> &bareMs, const QList<const char *> &ratios) const;
};
KpBenchBeside KpBenchTimeBeside(benchmark::State &state, const QString &sql, const QStringList &bare);

// The first level of a statistic timed beside its bare grouped query of the same rows: skipped when it
// lists other than `expected` rows (`what` names them in the message); the counters level0_ms, bare_ms
// and ratio.
void KpBenchLevel0(benchmark::State &state, const QString &level0, const QString &bare, int expected, const char *what);
