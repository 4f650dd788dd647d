// Construction parts on SQLite and PostgreSQL: a project of 100 five-level parts numbered and saved by
// the part hooker (beside bare prepared inserts of the same rows), and one part changed while 1,000 rows
// of each table that copies parts refer to it (beside the bare UPDATEs of those tables).
#include "app/project/DHProjPart.h"
#include "bench/BenchViewDb.h"
#include "core/data/KpRs.h"

#include <QElapsedTimer>
#include <benchmark/benchmark.h>

namespace projectparts_bench {

constexpr int kParts = 100, kCopies = 1000;

// The names of part i: 4 sections x 5 lots x 5 places, each with a storey and a face.
QStringList partNames(int i)
{
    return {QStringLiteral("区段%1").arg(i / 25), QStringLiteral("标段%1").arg(i / 5 % 5), QStringLiteral("部位%1").arg(i % 5),
            QStringLiteral("楼层"), QStringLiteral("立面")};
}

QString oneValue(const QString &sql)
{
    CKpRs rs;
    QString v;
    if (rs.GetRs(sql) && !rs.IsEOF())
        rs.GetFldVal(short(0), v);
    return v;
}

// The hooker in record mode on its value map.
struct PartHooker
{
    CDHProjPartDet h;
    QHash<QString, QString> map;
    PartHooker()
    {
        h.m_bUseValMap = 1;
        h.m_pValMap = &map;
        map.insert(QStringLiteral("projectName"), QStringLiteral("基准工程"));
    }
    bool save(const QStringList &names, const QString &updateKey = QString())
    {
        for (int n = 1; n <= 5; ++n) {
            map.insert(QStringLiteral("PP%1").arg(n), names.value(n - 1));
            map.insert(QStringLiteral("PP%1No").arg(n), QString());
        }
        h.SetRowID(updateKey);
        int ok = 1;
        updateKey.isEmpty() ? h.TrgInsteadIns(&ok) : h.TrgInsteadUpd(&ok);
        return ok && h.TrgForIns();
    }
};

const char *const kReset[] = {"delete from project where projectId<>'00'", "delete from projPartDet"};

void BM_ProjectPartsSave(benchmark::State &state, bool pg)
{
    QStringList reset;
    for (const char *s : kReset)
        reset << QString::fromLatin1(s);
    KpBenchViewDb db(pg, reset);
    if (!db.error.isEmpty())
        return state.SkipWithError(qPrintable(db.error));
    db.agent->Execute(QStringLiteral("insert into project (projectId,projectName) values ('JZ','基准工程')"));
    PartHooker parts;
    double hookS = 0, bareS = 0;
    int saved = 0;
    for (auto _ : state) {
        db.agent->Execute(QStringLiteral("delete from projPartDet"));
        QElapsedTimer t;
        t.start();
        db.agent->BeginTrans();
        saved = 0;
        for (int i = 0; i < kParts; ++i)
            saved += parts.save(partNames(i)) ? 1 : 0;
        db.agent->CommitTrans();
        hookS = t.nsecsElapsed() / 1e9;
        state.SetIterationTime(hookS);
        state.PauseTiming();
        // the same rows by a bare prepared insert
        CKpRs rs;
        QList<QVariantList> rowsWritten;
        if (rs.GetRs(QStringLiteral("select projectId,PPId,PP1No,PP1,PP2No,PP2,PP3No,PP3,PP4No,PP4,PP5No,PP5 from projPartDet")))
            for (; !rs.IsEOF(); rs.MoveNext()) {
                QVariantList v;
                for (short k = 0; k < 12; ++k) {
                    QString s;
                    rs.GetFldVal(k, s);
                    v << s;
                }
                rowsWritten << v;
            }
        rs.Close();
        db.agent->Execute(QStringLiteral("delete from projPartDet"));
        DbConnection *c = db.agent->GetConn();
        DbError err;
        QElapsedTimer b;
        b.start();
        c->begin(&err);
        for (const QVariantList &v : rowsWritten)
            c->execute(QStringLiteral("insert into projPartDet (projectId,PPId,PP1No,PP1,PP2No,PP2,PP3No,PP3,PP4No,PP4,PP5No,PP5) "
                                      "values (?,?,?,?,?,?,?,?,?,?,?,?)"),
                       &err, v);
        c->commit(&err);
        bareS = b.nsecsElapsed() / 1e9;
        state.ResumeTiming();
    }
    if (saved != kParts)
        state.SkipWithError("a part was refused");
    state.counters["hooker_ms"] = hookS * 1e3;
    state.counters["bare_ms"] = bareS * 1e3;
    state.counters["ratio"] = bareS > 0 ? hookS / bareS : 0;
}

void BM_ProjectPartChange(benchmark::State &state, bool pg)
{
    QStringList reset;
    for (const char *s : kReset)
        reset << QString::fromLatin1(s);
    QStringList tables;
    for (const QString &t : CDHProjPartDet::PartCopyTables())
        if (!t.endsWith(QLatin1String("MtrlMove")))
            tables << t;
    reset << QStringLiteral("delete from mtrlmove");
    KpBenchViewDb db(pg, reset);
    if (!db.error.isEmpty())
        return state.SkipWithError(qPrintable(db.error));
    db.agent->Execute(QStringLiteral("insert into project (projectId,projectName) values ('JZ','基准工程')"));
    PartHooker parts;
    db.agent->BeginTrans();
    parts.save(partNames(0));
    db.agent->CommitTrans();
    const QString key = oneValue(QStringLiteral("select projDetId from projPartDet"));
    // 1,000 rows of each table that exists refer to the part (mtrlMove on both sides)
    QStringList present;
    DbConnection *c = db.agent->GetConn();
    DbError err;
    for (const QString &t : tables) {
        DbRows probe;
        if (c->query(QStringLiteral("select projDetId from %1 where 1=0").arg(t), &probe, &err))
            present << t;
    }
    c->begin(&err);
    for (const QString &t : present) {
        c->execute(QStringLiteral("delete from %1").arg(t), &err);
        for (int i = 0; i < kCopies; ++i)
            c->execute(QStringLiteral("insert into %1 (projDetId,PPId,consSite) values (?,?,?)").arg(t), &err,
                       {key.toLongLong(), QStringLiteral("old"), QStringLiteral("old")});
    }
    for (int i = 0; i < kCopies; ++i)
        c->execute(QStringLiteral("insert into mtrlMove (moveId,srcProjDetId,desProjDetId) values (?,?,?)"), &err,
                   {QStringLiteral("YK-%1").arg(i), key.toLongLong(), key.toLongLong()});
    c->commit(&err);
    double hookS = 0, bareS = 0;
    int round = 0, failed = 0;
    for (auto _ : state) {
        QStringList names = partNames(0);
        names[1] = QStringLiteral("改名%1").arg(++round);
        QElapsedTimer t;
        t.start();
        db.agent->BeginTrans();
        QStringList in, out;
        if (!parts.save(names, key) || parts.h.CommonProc(KpHookCmd::OnFKUpd, in, out) != 0)
            ++failed;
        db.agent->CommitTrans();
        hookS = t.nsecsElapsed() / 1e9;
        state.SetIterationTime(hookS);
        state.PauseTiming();
        QElapsedTimer b;
        b.start();
        c->begin(&err);
        for (const QString &tbl : present)
            c->execute(QStringLiteral("update %1 set PPId=?,consSite=? where projDetId=?").arg(tbl), &err,
                       {QStringLiteral("bare"), QStringLiteral("bare"), key.toLongLong()});
        c->execute(QStringLiteral("update mtrlMove set srcPPId=?,srcConsSite=? where srcProjDetId=?"), &err,
                   {QStringLiteral("bare"), QStringLiteral("bare"), key.toLongLong()});
        c->execute(QStringLiteral("update mtrlMove set desPPId=?,desConsSite=? where desProjDetId=?"), &err,
                   {QStringLiteral("bare"), QStringLiteral("bare"), key.toLongLong()});
        c->commit(&err);
        bareS = b.nsecsElapsed() / 1e9;
        state.ResumeTiming();
    }
    if (failed)
        state.SkipWithError("a change failed");
    state.counters["tables"] = present.size() + 2;
    state.counters["hooker_ms"] = hookS * 1e3;
    state.counters["bare_ms"] = bareS * 1e3;
    state.counters["ratio"] = bareS > 0 ? hookS / bareS : 0;
}

void BM_ProjectPartsSave_Sqlite(benchmark::State &state) { BM_ProjectPartsSave(state, false); }
void BM_ProjectPartsSave_Pg(benchmark::State &state) { BM_ProjectPartsSave(state, true); }
void BM_ProjectPartChange_Sqlite(benchmark::State &state) { BM_ProjectPartChange(state, false); }
void BM_ProjectPartChange_Pg(benchmark::State &state) { BM_ProjectPartChange(state, true); }
BENCHMARK(BM_ProjectPartsSave_Sqlite)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProjectPartsSave_Pg)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProjectPartChange_Sqlite)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProjectPartChange_Pg)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace projectparts_bench
