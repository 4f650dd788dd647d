// 10,000 punches of 2,000 staff booked through the attendance handler as the off-line reading books
// them (statement by statement, no transaction of their own), beside the same 10,000 rows inserted by
// a bare prepared statement in the same run.
#include "app/finance/StaffFPAttHdlr.h"
#include "bench/BenchTemplateDb.h"
#include "core/data/KpRs.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace staffatt_bench {

// 10,000 punches over 2,000 staff come to exactly five each, one a day, so no staff member has two
// morning punches on the same day.
constexpr int kStaff = 2000;
constexpr int kPunches = 10000;

using Db = KpBenchTemplateDb;

// Fills the project, the two attendance windows and the staff in one transaction. CommitTrans
// stands first in the return expression, so the transaction is ended even when an insert failed,
// and the result is still false then.
bool seedStaff(Db &db)
{
    bool ok = db.ok;
    // Once a statement has failed, ok stays false and the later ones are skipped.
    auto run = [&](const QString &sql) { ok = ok && db.agent->Execute(sql, 0); };
    db.agent->BeginTrans();
    run(QStringLiteral("insert into project (projectId,projectName) values ('P1','蓝湾花园')"));
    // The window holds every time punchTime gives (08:00 to 08:59), and its 0.5 days are what the
    // bare insert binds too.
    run(QStringLiteral("insert into staffAttCfg (staffAttType,enrolWay,beginTime,endTime,attDays,isInUse) values ('上班','记第一次','07:00','09:00',0.5,'是')"));
    run(QStringLiteral("insert into staffAttCfg (staffAttType,enrolWay,beginTime,endTime,attDays,isInUse) values ('下班','记最后一次','17:00','19:00',0.5,'是')"));
    // Card and fingerprint numbers equal the staff number: i = 7 gives staffId S7 with number 7,
    // the number runHandler passes for punch 6.
    for (int i = 1; i <= kStaff; ++i)
        run(QStringLiteral("insert into staff (staffId,staffName,deptName,sex,projectId,isIncumbency,cardNO,fpNO) values ('S%1','员工%1','工程部','男','P1','是',%1,%1)")
                .arg(i));
    return db.agent->CommitTrans() && ok;
}

// Punch k: staff k % 2000 + 1, on day k / 2000 (five days), in the morning window.
QDateTime punchTime(int k) { return QDateTime(QDate(2024, 5, 6).addDays(k / kStaff), QTime(8, k % 60)); }

// Returns -1 when the count can't be read, which can't be mistaken for the expected number of
// rows.
int storedRows(const QString &type)
{
    CKpRs rs;
    QString n;
    if (!rs.GetRs(QStringLiteral("select count(*) from staffAtt where staffAttType='%1'").arg(type)) || rs.IsEOF())
        return -1;
    rs.GetFldVal(short(0), n);
    return n.toInt();
}

// Returns the seconds of the bare inserts. The seed must be committed before the second connection
// opened here writes to the same file.
double runBare(bool *ok)
{
    Db db;
    *ok = seedStaff(db);
    sqlite3 *h = nullptr;
    sqlite3_open(kp::sys::AppPaths::nativePath(CDataAgent::SystemDbFile()).toUtf8().constData(), &h);
    // the program's connection settings (the file is in WAL mode already)
    sqlite3_exec(h, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    QElapsedTimer t;
    t.start();
    // Preparing and finalizing the statement count in the time; opening and closing the connection
    // do not.
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(h, "insert into staffAtt (staffId,staffName,staffAttType,attDateTime,attDays,projectId,projectName,operator) values (?,?,?,?,?,?,?,?)",
                       -1, &st, nullptr);
    // There is no BEGIN, so every step commits by itself, as the handler's statements do.
    for (int k = 0; k < kPunches; ++k) {
        const int s = k % kStaff + 1;
        const QByteArray id = QStringLiteral("S%1").arg(s).toUtf8(), name = QStringLiteral("员工%1").arg(s).toUtf8(),
                         when = punchTime(k).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
        // The null holds the place of attDays, which is bound as a number (parameter 5, index 4).
        const char *v[] = {id.constData(), name.constData(), "上班", when.constData(), nullptr, "P1", "蓝湾花园", "考勤员"};
        for (int c = 0; c < 8; ++c)
            if (c == 4)
                sqlite3_bind_double(st, 5, 0.5);
            else
                sqlite3_bind_text(st, c + 1, v[c], -1, SQLITE_TRANSIENT);
        *ok = *ok && sqlite3_step(st) == SQLITE_DONE;
        sqlite3_reset(st);
    }
    // Must come before sqlite3_close, which refuses to close a connection with an unfinalized
    // statement.
    sqlite3_finalize(st);
    const double s = t.nsecsElapsed() / 1e9;
    sqlite3_close(h);
    *ok = *ok && storedRows(QStringLiteral("上班")) == kPunches;
    return s;
}

double runHandler(bool *ok)
{
    Db db;
    *ok = seedStaff(db);
    CStaffFPAttHdlr h;
    *ok = *ok && h.LoadAttCfg(1);
    // The clock starts after the configuration is loaded, so only the punches are measured.
    QElapsedTimer t;
    t.start();
    int booked = 0;
    for (int k = 0; k < kPunches; ++k) {
        // Fresh strings for each punch, so a message left by one can't make the next count as not
        // booked.
        QString msg, id, name, voice;
        QStringList extra, sms;
        booked += h.OnAttendance(msg, id, name, unsigned(k % kStaff + 1), QStringLiteral("P1"), punchTime(k), 1, extra, voice, sms) == 0 && msg.isEmpty();
    }
    const double s = t.nsecsElapsed() / 1e9;
    *ok = *ok && booked == kPunches && storedRows(QStringLiteral("上班")) == kPunches;
    return s;
}

void BM_StaffAttOfflinePunches(benchmark::State &state)
{
    double bare = 0, booked = 0;
    bool okBare = true, okBooked = true;
    for (auto _ : state) {
        state.PauseTiming();
        bare = runBare(&okBare);
        state.ResumeTiming();
        booked = runHandler(&okBooked);
        // The reported time is the handler's alone; the bare run appears just in the counters.
        state.SetIterationTime(booked);
    }
    if (!okBare || !okBooked)
        state.SkipWithError("the fixture or the booking failed");
    state.counters["bare_s"] = bare;
    state.counters["handler_s"] = booked;
    state.counters["ratio"] = bare > 0 ? booked / bare : 0;
}

} // namespace staffatt_bench

BENCHMARK(staffatt_bench::BM_StaffAttOfflinePunches)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
