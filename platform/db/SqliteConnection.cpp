// DbConnection over an SQLite file (WAL journal, busy time-out, the system's functions registered).
#include <QFile>
#include <sqlite3.h>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QThread>
#include <QVarLengthArray>
#include "platform/db/DbConnection.h"
#include "platform/db/dialect/LiftLiterals.h"

void registerSqliteFunctions(sqlite3 *db);

namespace {

// Appends the UTF-8 of a text value at `d` (with `undouble`, each doubled quote once); false on a NUL
// or an unpaired surrogate, which no engine stores as given. `d` needs room for 3 bytes a unit.
bool sqliteUtf8(QStringView t, bool undouble, char *&d)
{
    const char16_t *p = t.utf16();
    const char16_t *const end = p + t.size();
    while (p < end) {
        const char16_t c = *p++;
        if (c < 0x80) {
            if (c == 0)
                return false;
            *d++ = char(c);
            p += undouble && c == u'\'';
        } else if (c < 0x800) {
            *d++ = char(0xC0 | (c >> 6));
            *d++ = char(0x80 | (c & 0x3F));
        } else if (c < 0xD800 || c > 0xDFFF) {
            *d++ = char(0xE0 | (c >> 12));
            *d++ = char(0x80 | ((c >> 6) & 0x3F));
            *d++ = char(0x80 | (c & 0x3F));
        } else {
            if (c > 0xDBFF || p == end || *p < 0xDC00 || *p > 0xDFFF)
                return false;
            const char32_t u = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (*p++ - 0xDC00);
            *d++ = char(0xF0 | (u >> 18));
            *d++ = char(0x80 | ((u >> 12) & 0x3F));
            *d++ = char(0x80 | ((u >> 6) & 0x3F));
            *d++ = char(0x80 | (u & 0x3F));
        }
    }
    return true;
}

class SqliteConnection final : public DbConnection
{
public:
    SqliteConnection(sqlite3 *db, int busyTimeoutMs) : m_db(db), m_busyTimeout(busyTimeoutMs)
    {
        sqlite3_busy_handler(m_db, &SqliteConnection::busy, this);
        // An interrupt stops the statement at once; one that comes before the statement steps (the
        // library forgets it then) is caught by the progress handler.
        m_stopAsked = interrupter();
        sqlite3_progress_handler(m_db, kProgressOps, &SqliteConnection::progress, this);
        setStop([db] { sqlite3_interrupt(db); });
    }
    ~SqliteConnection() override { close(); }
    static quint64 lockWaits() { return s_lockWaits.load(std::memory_order_relaxed); }

    DbEngine engine() const override { return DbEngine::Sqlite; }
    bool isOpen() const override { return m_db != nullptr; }
    void close() override
    {
        setStop({});
        dropStatements();
        if (m_db) {
            sqlite3_close_v2(m_db);
            m_db = nullptr;
        }
    }
    bool inTransaction() const override { return m_db && !sqlite3_get_autocommit(m_db); }
    qint64 lastInsertId() override { return m_db ? sqlite3_last_insert_rowid(m_db) : 0; }
    qint64 changes() const override { return m_db ? sqlite3_changes(m_db) : 0; }
    void setQueryTimeout(int seconds) override
    {
        m_queryTimeout = seconds;
    }

    static void fail(sqlite3 *db, int rc, const QString &sql, DbError *err)
    {
        if (!err)
            return;
        err->clear();
        err->message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
        err->nativeCode = db ? sqlite3_extended_errcode(db) : rc;
        err->statement = sql;
        err->source = QStringLiteral("SQLite");
        err->codeText = QString::fromUtf8(sqlite3_errstr(err->nativeCode));
    }

    bool copyTo(const QString &file, DbError *err) override
    {
        if (!m_db)
            return closedFail(err);
        sqlite3 *dest = nullptr;
        const int rc = sqlite3_open_v2(QFile::encodeName(file).constData(), &dest,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        if (rc != SQLITE_OK) {
            fail(dest, rc, QString(), err);
            sqlite3_close_v2(dest);
            return false;
        }
        const bool ok = onlineCopy(m_db, dest, err);
        sqlite3_close_v2(dest);
        return ok;
    }
    bool copyFrom(const QString &file, DbError *err) override
    {
        if (!m_db)
            return closedFail(err);
        sqlite3 *src = nullptr;
        const int rc = sqlite3_open_v2(QFile::encodeName(file).constData(), &src, SQLITE_OPEN_READONLY, nullptr);
        if (rc != SQLITE_OK) {
            fail(src, rc, QString(), err);
            sqlite3_close_v2(src);
            return false;
        }
        const bool ok = onlineCopy(src, m_db, err);
        sqlite3_close_v2(src);
        return ok;
    }

protected:
    QString beginStatement() const override { return QStringLiteral("BEGIN IMMEDIATE"); }

    static bool closedFail(DbError *err)
    {
        if (err) {
            err->clear();
            err->message = QStringLiteral("the connection is closed");
            err->source = QStringLiteral("SQLite");
        }
        return false;
    }

    // Copies every page of from's main database into to's in one pass; a writer holding a lock is
    // waited for a while.
    static bool onlineCopy(sqlite3 *from, sqlite3 *to, DbError *err)
    {
        sqlite3_backup *b = sqlite3_backup_init(to, "main", from, "main");
        if (!b) {
            fail(to, sqlite3_errcode(to), QString(), err);
            return false;
        }
        int rc = SQLITE_OK;
        for (int tries = 0; tries < 1500; ++tries) {
            rc = sqlite3_backup_step(b, -1);
            if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED)
                break;
            sqlite3_sleep(20);
        }
        sqlite3_backup_finish(b);
        if (rc != SQLITE_DONE) {
            fail(nullptr, rc, QString(), err);
            return false;
        }
        return true;
    }

    bool bind(sqlite3_stmt *st, const QVariantList &params)
    {
        for (int i = 0; i < params.size(); ++i) {
            const QVariant &v = params[i];
            int rc;
            if (v.isNull())
                rc = sqlite3_bind_null(st, i + 1);
            else if (v.typeId() == QMetaType::QByteArray) {
                QByteArray b = v.toByteArray();
                rc = sqlite3_bind_blob64(st, i + 1, b.constData(), b.size(), SQLITE_TRANSIENT);
            } else if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong
                       || v.typeId() == QMetaType::UInt || v.typeId() == QMetaType::Bool)
                rc = sqlite3_bind_int64(st, i + 1, v.toLongLong());
            else if (v.typeId() == QMetaType::Double)
                rc = sqlite3_bind_double(st, i + 1, v.toDouble());
            else if (v.typeId() == QMetaType::QDateTime)
                rc = sqlite3_bind_text(st, i + 1, v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8().constData(), -1, SQLITE_TRANSIENT);
            else {
                QByteArray t = v.toString().toUtf8();
                rc = sqlite3_bind_text(st, i + 1, t.constData(), t.size(), SQLITE_TRANSIENT);
            }
            if (rc != SQLITE_OK)
                return false;
        }
        return true;
    }

    // A cached statement keeps the names and types of its columns from its last read, until the
    // library prepares it again (another connection changed the schema).
    struct Columns
    {
        QStringList names;
        QVector<DbType> types;
        int prepared = -1;   // the statement's count of re-preparations when they were read
    };
    struct CachedStmt
    {
        sqlite3_stmt *st;
        quint64 used;
        Columns columns;
    };

    // Steps a prepared statement to its end; its rows go to `rows` when it has columns. The result
    // code (SQLITE_DONE when all went well).
    int stepAll(sqlite3_stmt *st, DbRows *rows, Columns *known = nullptr)
    {
        // the first step re-prepares a statement whose schema another connection changed: the
        // columns are read after it
        int rc = sqlite3_step(st);
        int ncol = sqlite3_column_count(st);
        bool collect = rows && ncol > 0;
        const int prepared = known ? sqlite3_stmt_status(st, SQLITE_STMTSTATUS_REPREPARE, 0) : -1;
        if (collect && known && known->prepared == prepared && known->names.size() == ncol) {
            rows->clear();
            rows->setColumns(known->names, known->types);
        } else if (collect) {
            rows->clear();
            QStringList names;
            QVector<DbType> types;
            for (int c = 0; c < ncol; ++c) {
                names << QString::fromUtf8(sqlite3_column_name(st, c));
                QByteArray decl = QByteArray(sqlite3_column_decltype(st, c) ? sqlite3_column_decltype(st, c) : "").toUpper();
                DbType t = DbType::Null;
                if (decl.contains("DATE") || decl.contains("TIME"))
                    t = DbType::DateTime;
                else if (decl.contains("NUMERIC") || decl.contains("DECIMAL"))
                    t = DbType::Numeric;
                types << t;
            }
            rows->setColumns(names, types);
            if (known)
                *known = Columns{names, types, prepared};
        }
        for (; rc == SQLITE_ROW; rc = sqlite3_step(st)) {
            if (!collect)
                continue;
            QVariant *row = rows->appendRow();
            for (int c = 0; c < ncol; ++c) {
                switch (sqlite3_column_type(st, c)) {
                case SQLITE_INTEGER: row[c] = QVariant(qlonglong(sqlite3_column_int64(st, c))); break;
                case SQLITE_FLOAT: row[c] = QVariant(sqlite3_column_double(st, c)); break;
                case SQLITE_TEXT:
                    row[c] = QVariant(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, c)),
                                                        sqlite3_column_bytes(st, c)));
                    break;
                case SQLITE_BLOB:
                    row[c] = QVariant(QByteArray(static_cast<const char *>(sqlite3_column_blob(st, c)),
                                                 sqlite3_column_bytes(st, c)));
                    break;
                default: break;
                }
            }
            if (!rows->rowDone()) {
                rc = SQLITE_DONE;   // the sink has what it wants
                break;
            }
        }
        if (collect && rc == SQLITE_DONE)
            rows->moveFirst();
        return rc;
    }

    // A statement with bound values through the connection's cache of prepared statements (one
    // statement per text; the least recently used goes when the cache is full). Null when the text is
    // no single statement; `rc` is then SQLITE_OK, or the error of the prepare.
    CachedStmt *cachedStatement(const QString &sql, int *rc) { return cachedStatement(m_stmts, sql, sql, rc); }
    // The same in `cache` (the texts' or the lifted shapes') under `key`; the two caches hold
    // kStmtCacheSize statements together.
    CachedStmt *cachedStatement(QHash<QString, CachedStmt> &cache, const QString &key, const QString &sql, int *rc)
    {
        *rc = SQLITE_OK;
        auto it = cache.find(key);
        if (it != cache.end()) {
            it->used = ++m_tick;
            return &*it;
        }
        const QByteArray text = sql.toUtf8();
        const char *tail = nullptr;
        sqlite3_stmt *st = nullptr;
        *rc = sqlite3_prepare_v3(m_db, text.constData(), int(text.size()), SQLITE_PREPARE_PERSISTENT, &st, &tail);
        if (*rc != SQLITE_OK || !st)
            return nullptr;
        for (; tail && *tail; ++tail)
            if (!QChar::isSpace(uchar(*tail))) {
                sqlite3_finalize(st);
                return nullptr;
            }
        if (m_stmts.size() + m_lifted.size() >= kStmtCacheSize) {
            QHash<QString, CachedStmt> *from = nullptr;
            QHash<QString, CachedStmt>::iterator oldest;
            for (QHash<QString, CachedStmt> *c : {&m_stmts, &m_lifted})
                for (auto i = c->begin(); i != c->end(); ++i)
                    if (!from || i->used < oldest->used) {
                        from = c;
                        oldest = i;
                    }
            sqlite3_finalize(oldest->st);
            from->erase(oldest);
        }
        return &*cache.insert(key, CachedStmt{st, ++m_tick, {}});
    }

    void dropStatements()
    {
        for (const CachedStmt &c : std::as_const(m_stmts))
            sqlite3_finalize(c.st);
        m_stmts.clear();
        for (const CachedStmt &c : std::as_const(m_lifted))
            sqlite3_finalize(c.st);
        m_lifted.clear();
    }

    // Binds the lifted values to `st`, the texts in UTF-8 in `buf`, which must outlive the run. False
    // with `refused` set for a text no engine stores as given, else with the library's code in `rc`.
    static bool bindLifted(sqlite3_stmt *st, const DbDialect::LiftedStatement &lifted, QVarLengthArray<char, 1024> &buf,
                           int *rc, bool *refused)
    {
        *rc = SQLITE_OK;
        *refused = false;
        qsizetype room = 0;
        for (const DbDialect::LiftedValue &v : lifted.values)
            if (v.kind == 't' || v.kind == 'D')
                room += 3 * qMax(v.len, v.day.size());
        buf.resize(room);
        char *d = buf.data();
        int at = 0;
        for (const DbDialect::LiftedValue &v : lifted.values) {
            ++at;
            if (v.kind == 'i') {
                *rc = sqlite3_bind_int64(st, at, v.integer);
            } else if (v.kind == 'd') {
                *rc = sqlite3_bind_double(st, at, v.decimal);
            } else {
                char *const from = d;
                const bool day = v.kind == 'D' && !v.day.isNull();
                if (!sqliteUtf8(day ? QStringView(v.day) : lifted.sql.sliced(v.pos, v.len), v.doubled, d)) {
                    *refused = true;
                    return false;
                }
                // the text stays in `buf` until the statement is reset and its values cleared
                *rc = sqlite3_bind_text(st, at, from, int(d - from), SQLITE_STATIC);
            }
            if (*rc != SQLITE_OK)
                return false;
        }
        return true;
    }

    // Runs a kept statement with the lifted values.
    bool runLiftedStatement(CachedStmt *c, const DbDialect::LiftedStatement &lifted, DbRows *rows, DbError *err)
    {
        startClock();
        sqlite3_stmt *st = c->st;
        QVarLengthArray<char, 1024> texts;
        int rc = SQLITE_OK;
        bool refused = false;
        bool ok = bindLifted(st, lifted, texts, &rc, &refused);
        if (ok)
            rc = stepAll(st, rows, &c->columns);
        else if (!refused)
            rc = sqlite3_errcode(m_db);
        ok = ok && rc == SQLITE_DONE;
        if (refused)
            refuseText(lifted.shape, err);
        else if (!ok)
            fail(m_db, rc, lifted.shape, err);
        // a statement left stepped would keep its read transaction open
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
        return ok;
    }

    bool runLiftedKnown(const DbDialect::LiftedStatement &lifted, DbRows *rows, DbError *err, bool *found) override
    {
        auto it = m_lifted.find(lifted.shape);
        *found = it != m_lifted.end();
        if (!*found)
            return false;
        it->used = ++m_tick;
        return runLiftedStatement(&*it, lifted, rows, err);
    }

    bool runLiftedNative(const QString &native, const DbDialect::LiftedStatement &lifted, DbRows *rows, DbError *err,
                         bool *plain) override
    {
        *plain = false;
        if (!m_db)
            return run(native, rows, err, {});   // reports the closed connection
        int rc = SQLITE_OK;
        if (CachedStmt *c = cachedStatement(m_lifted, lifted.shape, native, &rc))
            return runLiftedStatement(c, lifted, rows, err);
        if (rc != SQLITE_OK) {
            fail(m_db, rc, native, err);
            return false;
        }
        // the engine's form holds several statements: the values go to the first
        QVariantList values;
        lifted.variants(&values, nullptr);
        return run(native, rows, err, values);
    }

    // Runs every statement of the text; rows of the last one that has columns go to `rows`.
    bool run(const QString &sql, DbRows *rows, DbError *err, const QVariantList &params)
    {
        if (!m_db) {
            if (err) {
                err->clear();
                err->message = QStringLiteral("connection is closed");
                err->statement = sql;
                err->source = QStringLiteral("SQLite");
                err->connectionLost = true;
            }
            return false;
        }
        startClock();
        if (!params.isEmpty()) {
            int rc = SQLITE_OK;
            if (CachedStmt *c = cachedStatement(sql, &rc)) {
                sqlite3_stmt *st = c->st;
                bool ok = bind(st, params);
                rc = ok ? stepAll(st, rows, &c->columns) : sqlite3_errcode(m_db);
                ok = ok && rc == SQLITE_DONE;
                if (!ok)
                    fail(m_db, rc, sql, err);
                // a statement left stepped would keep its read transaction open
                sqlite3_reset(st);
                sqlite3_clear_bindings(st);
                return ok;
            }
            if (rc != SQLITE_OK) {
                fail(m_db, rc, sql, err);
                return false;
            }
        }
        QByteArray text = sql.toUtf8();
        const char *tail = text.constData();
        const char *end = tail + text.size();
        bool first = true;
        while (tail < end) {
            sqlite3_stmt *st = nullptr;
            int rc = sqlite3_prepare_v2(m_db, tail, int(end - tail), &st, &tail);
            if (rc != SQLITE_OK) {
                fail(m_db, rc, sql, err);
                return false;
            }
            if (!st)
                continue;   // blank or comment
            if (first && !params.isEmpty() && !bind(st, params)) {
                fail(m_db, sqlite3_errcode(m_db), sql, err);
                sqlite3_finalize(st);
                return false;
            }
            first = false;
            rc = stepAll(st, rows);
            if (rc != SQLITE_DONE) {
                fail(m_db, rc, sql, err);
                sqlite3_finalize(st);
                return false;
            }
            sqlite3_finalize(st);
        }
        if (rows && first)
            rows->clear();
        return true;
    }

    bool execNative(const QString &sql, DbError *err, const QVariantList &params) override
    {
        return run(sql, nullptr, err, params);
    }
    bool execScriptNative(const QString &sql, DbError *err) override { return run(sql, nullptr, err, {}); }
    bool queryNative(const QString &sql, DbRows *rows, DbError *err, const QVariantList &params) override
    {
        DbRows scratch;
        return run(sql, rows ? rows : &scratch, err, params);
    }

private:
    void startClock() { if (m_queryTimeout > 0) m_clock.start(); }
    static int progress(void *self)
    {
        auto *c = static_cast<SqliteConnection *>(self);
        if (c->m_stopAsked->requested())
            return 1;
        return c->m_queryTimeout > 0 && c->m_clock.isValid() && c->m_clock.elapsed() > qint64(c->m_queryTimeout) * 1000;
    }

    // Waits for another connection's lock in short steps, so the wait ends soon after the other
    // transaction does (the library's own handler sleeps up to 100 ms a step and loses the race
    // against a writer that begins again at once).
    static int busy(void *self, int count)
    {
        auto *c = static_cast<SqliteConnection *>(self);
        if (count == 0) {
            c->m_busyClock.start();
            s_lockWaits.fetch_add(1, std::memory_order_relaxed);
        }
        if (c->m_busyClock.elapsed() >= c->m_busyTimeout || c->m_stopAsked->requested())
            return 0;
        QThread::usleep(count < 20 ? 200 : 1000);
        return 1;
    }

    static inline std::atomic<quint64> s_lockWaits{0};
    static constexpr int kStmtCacheSize = 128;
    static constexpr int kProgressOps = 10000;   // virtual machine steps between looks at time-out and stop

    sqlite3 *m_db;
    std::shared_ptr<DbInterrupter> m_stopAsked;
    QHash<QString, CachedStmt> m_stmts;
    QHash<QString, CachedStmt> m_lifted;   // by the lifted statement's shape
    quint64 m_tick = 0;
    QElapsedTimer m_clock;
    int m_busyTimeout;
    QElapsedTimer m_busyClock;
};

} // namespace

quint64 DbSqliteLockWaits()
{
    return SqliteConnection::lockWaits();
}

std::unique_ptr<DbConnection> makeSqliteConnection(const DbConnectParams &p, DbError *err)
{
    sqlite3 *db = nullptr;
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (p.create ? SQLITE_OPEN_CREATE : 0);
    QByteArray path = p.path.toUtf8();
    int rc = (p.path.isEmpty() || (!p.create && !QFileInfo::exists(p.path)))
                 ? SQLITE_CANTOPEN : sqlite3_open_v2(path.constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        SqliteConnection::fail(db, rc, QString(), err);
        if (err) {
            err->message = QStringLiteral("unable to open database file: ") + p.path;
            err->codeText = QString::fromUtf8(sqlite3_errstr(rc));
        }
        if (db)
            sqlite3_close_v2(db);
        return nullptr;
    }
    sqlite3_extended_result_codes(db, 1);
    auto conn = std::make_unique<SqliteConnection>(db, p.busyTimeout);
    // A corrupt or foreign file fails here, not at the first statement.
    DbRows r;
    if (!conn->query(QStringLiteral("PRAGMA journal_mode=WAL"), &r, err, {}, true)
        || !conn->query(QStringLiteral("SELECT count(*) FROM sqlite_master"), &r, err, {}, true))
        return nullptr;
    conn->execute(QStringLiteral("PRAGMA synchronous=NORMAL"), nullptr, {}, true);
    // A bill's save dirties some twenty pages (its rows and their indexes); at SQLite's default of a
    // checkpoint every 1,000 pages that is a copy into the file and two syncs every fifty saves. Every
    // 4,000 pages (a log of up to 16 MB) the same index pages are copied once for four times the saves.
    conn->execute(QStringLiteral("PRAGMA wal_autocheckpoint=4000"), nullptr, {}, true);
    registerSqliteFunctions(db);
    return conn;
}
