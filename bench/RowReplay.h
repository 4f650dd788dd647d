// The rows a business save wrote into an SQLite file, found by rowid in every table (a view's rows in
// the table beneath it), kept with their values and written again by bare prepared statements: the
// baseline of the same rows, inserted in one transaction and deleted by rowid in another, at the
// program's synchronous level and checkpoint interval; the tables' own row numbers are left to the
// engine. Rows the save only changed are not in it.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <sqlite3.h>

#include <ctime>
#include <functional>
#include <utility>

struct KpBenchRowReplay
{
    struct Value
    {
        int type = SQLITE_NULL;
        QByteArray bytes;
        sqlite3_int64 i = 0;
        double d = 0;
    };
    struct Table
    {
        QByteArray name;
        sqlite3_int64 mark = 0;         // the largest rowid before the save
        QByteArray rowidColumn;         // an INTEGER PRIMARY KEY, not written by the replay
        QList<QByteArray> cols;
        QList<QList<Value>> rows;       // what the save wrote
    };
    QList<Table> tables;
    QString path;
    mutable int failed = 0;   // replayed rows the engine refused
    mutable double insertCpu = 0;   // processor seconds of the last replay's inserts
    mutable double deleteCpu = 0;   // ... and of its deletes
    // More work of a baseline inside the replay's insert and delete transactions, before each commit
    // (rows the save changed rather than added); none by default.
    std::function<void(sqlite3 *)> withInserts, withDeletes;

    explicit KpBenchRowReplay(QString file) : path(std::move(file)) {}

    // Before the save: every table's largest rowid.
    void mark()
    {
        tables.clear();
        sqlite3 *h = open();
        QList<QByteArray> names;
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(h, "select name from sqlite_master where type='table' and name not like 'sqlite%' and sql not like '%without rowid%'",
                           -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW)
            names << QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        for (const QByteArray &n : names) {
            Table t;
            t.name = n;
            sqlite3_prepare_v2(h, ("select coalesce(max(rowid),0) from \"" + n + "\"").constData(), -1, &st, nullptr);
            if (sqlite3_step(st) == SQLITE_ROW)
                t.mark = sqlite3_column_int64(st, 0);
            sqlite3_finalize(st);
            int keys = 0;
            QByteArray key, keyType;
            sqlite3_prepare_v2(h, ("pragma table_info(\"" + n + "\")").constData(), -1, &st, nullptr);
            while (sqlite3_step(st) == SQLITE_ROW)
                if (sqlite3_column_int(st, 5) > 0) {
                    ++keys;
                    key = reinterpret_cast<const char *>(sqlite3_column_text(st, 1));
                    keyType = QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(st, 2))).toUpper();
                }
            sqlite3_finalize(st);
            if (keys == 1 && keyType == "INTEGER")
                t.rowidColumn = key;
            tables << t;
        }
        sqlite3_close(h);
    }

    // After the save: the rows past each mark; their count.
    int collect()
    {
        sqlite3 *h = open();
        int n = 0;
        for (Table &t : tables) {
            t.rows.clear();
            t.cols.clear();
            sqlite3_stmt *st = nullptr;
            sqlite3_prepare_v2(h, ("select * from \"" + t.name + "\" where rowid>?").constData(), -1, &st, nullptr);
            sqlite3_bind_int64(st, 1, t.mark);
            QList<int> kept;
            for (int c = 0; c < sqlite3_column_count(st); ++c)
                if (QByteArray(sqlite3_column_name(st, c)).compare(t.rowidColumn, Qt::CaseInsensitive) != 0 || t.rowidColumn.isEmpty()) {
                    t.cols << QByteArray(sqlite3_column_name(st, c));
                    kept << c;
                }
            while (sqlite3_step(st) == SQLITE_ROW) {
                QList<Value> row;
                for (int c : kept)
                    row << valueOf(st, c);
                t.rows << row;
            }
            sqlite3_finalize(st);
            n += int(t.rows.size());
        }
        sqlite3_close(h);
        return n;
    }

    // Every row past the marks deleted (the save's and whatever came after it).
    void clear() const
    {
        sqlite3 *h = open();
        sqlite3_exec(h, "begin", nullptr, nullptr, nullptr);
        for (const Table &tb : tables)
            sqlite3_exec(h, ("delete from \"" + tb.name + "\" where rowid>" + QByteArray::number(tb.mark)).constData(), nullptr, nullptr, nullptr);
        sqlite3_exec(h, "commit", nullptr, nullptr, nullptr);
        sqlite3_close(h);
    }

    // With the save's rows gone again (see clear): the same rows inserted in one transaction, then deleted by rowid
    // in another; the seconds of each.
    std::pair<double, double> replay() const
    {
        sqlite3 *h = open();
        QList<sqlite3_int64> ids;
        QElapsedTimer t;
        t.start();
        const double cpu = processSeconds();
        sqlite3_exec(h, "begin", nullptr, nullptr, nullptr);
        for (const Table &tb : tables) {
            if (tb.rows.isEmpty())
                continue;
            QByteArray sql = "insert into \"" + tb.name + "\" (";
            for (int c = 0; c < tb.cols.size(); ++c)
                sql += (c ? ",\"" : "\"") + tb.cols[c] + '"';
            sql += ") values (";
            for (int c = 0; c < tb.cols.size(); ++c)
                sql += c ? ",?" : "?";
            sql += ')';
            if (tb.cols.isEmpty())
                sql = "insert into \"" + tb.name + "\" default values";
            sqlite3_stmt *st = nullptr;
            sqlite3_prepare_v2(h, sql.constData(), -1, &st, nullptr);
            for (const QList<Value> &row : tb.rows) {
                for (int c = 0; c < row.size(); ++c)
                    bind(st, c + 1, row[c]);
                if (sqlite3_step(st) == SQLITE_DONE) {
                    ids << sqlite3_last_insert_rowid(h);
                } else {
                    ids << -1;
                    ++failed;
                }
                sqlite3_reset(st);
            }
            sqlite3_finalize(st);
        }
        if (withInserts)
            withInserts(h);
        sqlite3_exec(h, "commit", nullptr, nullptr, nullptr);
        const double ins = double(t.nsecsElapsed()) / 1e9;
        insertCpu = processSeconds() - cpu;
        t.restart();
        const double cpuDel = processSeconds();
        sqlite3_exec(h, "begin", nullptr, nullptr, nullptr);
        int k = 0;
        for (const Table &tb : tables) {
            if (tb.rows.isEmpty())
                continue;
            sqlite3_stmt *st = nullptr;
            sqlite3_prepare_v2(h, ("delete from \"" + tb.name + "\" where rowid=?").constData(), -1, &st, nullptr);
            for (qsizetype r = 0; r < tb.rows.size(); ++r) {
                sqlite3_bind_int64(st, 1, ids.value(k++));
                sqlite3_step(st);
                sqlite3_reset(st);
            }
            sqlite3_finalize(st);
        }
        if (withDeletes)
            withDeletes(h);
        sqlite3_exec(h, "commit", nullptr, nullptr, nullptr);
        const double del = double(t.nsecsElapsed()) / 1e9;
        deleteCpu = processSeconds() - cpuDel;
        sqlite3_close(h);
        return {ins, del};
    }

    // A column of the statement's current row with its storage class.
    static Value valueOf(sqlite3_stmt *st, int c)
    {
        Value v;
        v.type = sqlite3_column_type(st, c);
        if (v.type == SQLITE_INTEGER)
            v.i = sqlite3_column_int64(st, c);
        else if (v.type == SQLITE_FLOAT)
            v.d = sqlite3_column_double(st, c);
        else if (v.type != SQLITE_NULL)
            v.bytes = QByteArray(static_cast<const char *>(sqlite3_column_blob(st, c)), sqlite3_column_bytes(st, c));
        return v;
    }

    // The value bound as parameter i (1-based) of the statement; the value outlives the step.
    static void bind(sqlite3_stmt *st, int i, const Value &v)
    {
        if (v.type == SQLITE_INTEGER)
            sqlite3_bind_int64(st, i, v.i);
        else if (v.type == SQLITE_FLOAT)
            sqlite3_bind_double(st, i, v.d);
        else if (v.type == SQLITE_TEXT)
            sqlite3_bind_text(st, i, v.bytes.constData(), int(v.bytes.size()), SQLITE_STATIC);
        else if (v.type == SQLITE_BLOB)
            sqlite3_bind_blob(st, i, v.bytes.constData(), int(v.bytes.size()), SQLITE_STATIC);
        else
            sqlite3_bind_null(st, i);
    }

    static double processSeconds()
    {
        timespec c{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &c);
        return double(c.tv_sec) + double(c.tv_nsec) / 1e9;
    }

private:
    sqlite3 *open() const
    {
        sqlite3 *h = nullptr;
        sqlite3_open(path.toUtf8().constData(), &h);
        sqlite3_busy_timeout(h, 5000);
        sqlite3_exec(h, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
        // the program's checkpoint interval: at SQLite's default the bare commits copy the log into the file
        // four times as often as the program's do
        sqlite3_exec(h, "PRAGMA wal_autocheckpoint=4000", nullptr, nullptr, nullptr);
        return h;
    }
};
