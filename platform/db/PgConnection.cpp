// DbConnection over PostgreSQL through libpq.
#include <QFile>
#include <libpq-fe.h>
#include "platform/db/DbConnection.h"
#include "platform/db/DbSendAhead.h"
#include "platform/db/dialect/LiftLiterals.h"
#include <QHash>
#include <QSet>
#include <cerrno>
#include <cstdint>
#include <poll.h>

namespace {

thread_local int t_sendAhead = 0;   // scopes living on the thread

} // namespace

DbSendAheadScope::DbSendAheadScope() { ++t_sendAhead; }
DbSendAheadScope::~DbSendAheadScope() { --t_sendAhead; }
bool DbSendAheadScope::active() { return t_sendAhead > 0; }

namespace {

// Type oids of the built-in types read here.
enum : Oid { kBool = 16, kBytea = 17, kInt8 = 20, kInt2 = 21, kInt4 = 23, kOid = 26, kFloat4 = 700,
             kFloat8 = 701, kNumeric = 1700, kDate = 1082, kTime = 1083, kTimestamp = 1114,
             kTimestampTz = 1184 };

class PgConnection final : public DbConnection
{
public:
    // The cancel request is made here: PQgetCancel may not run beside a statement, PQcancel may.
    explicit PgConnection(PGconn *c) : m_conn(c), m_cancel(PQgetCancel(c))
    {
        if (PGcancel *cancel = m_cancel)
            setStop([cancel] { sendCancel(cancel); });
    }
    ~PgConnection() override { close(); }

    DbEngine engine() const override { return DbEngine::Postgres; }
    bool isOpen() const override { return m_conn && PQstatus(m_conn) == CONNECTION_OK; }
    void close() override
    {
        setStop({});
        if (m_cancel) {
            PQfreeCancel(m_cancel);
            m_cancel = nullptr;
        }
        if (m_conn) {
            PQfinish(m_conn);
            m_conn = nullptr;
        }
        m_prepared.clear();
        m_ahead.clear();
        m_piped = false;
        m_aheadError.clear();
    }
    bool inTransaction() const override
    {
        if (!m_conn)
            return false;
        PGTransactionStatusType s = PQtransactionStatus(m_conn);
        return s == PQTRANS_INTRANS || s == PQTRANS_INERROR || s == PQTRANS_ACTIVE;
    }
    qint64 changes() const override
    {
        // the count of a write still on its way is its result's
        const_cast<PgConnection *>(this)->settle(nullptr);
        return m_changes;
    }
    qint64 lastInsertId() override
    {
        if (!settle(nullptr))
            return 0;
        DbRows r;
        if (!queryNative(QStringLiteral("SELECT lastval()"), &r, nullptr, {}) || r.isEOF())
            return 0;
        return r.value(0).toLongLong();
    }
    qint64 lastInsertIdIfAny() override
    {
        if (!settle(nullptr))
            return 0;
        // lastval() fails until the session has drawn from a sequence, and a failure aborts the transaction
        const bool guard = !m_lastvalDefined && m_conn && PQtransactionStatus(m_conn) == PQTRANS_INTRANS;
        if (guard && !exec("SAVEPOINT kp_lastval"))
            return 0;
        DbRows r;
        const bool ok = queryNative(QStringLiteral("SELECT lastval()"), &r, nullptr, {}) && !r.isEOF();
        if (guard) {
            if (!ok)
                exec("ROLLBACK TO SAVEPOINT kp_lastval");
            exec("RELEASE SAVEPOINT kp_lastval");
        }
        m_lastvalDefined = m_lastvalDefined || ok;
        return ok ? r.value(0).toLongLong() : 0;
    }
    void setQueryTimeout(int seconds) override
    {
        m_queryTimeout = seconds;
        if (isOpen())
            execNative(QStringLiteral("SET statement_timeout = %1").arg(qint64(seconds) * 1000), nullptr, {});
    }

    static void fail(PGconn *c, PGresult *res, const QString &sql, DbError *err)
    {
        if (!err)
            return;
        err->clear();
        // the primary text only: the server's context lines repeat the statement
        const char *m = res ? PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
        if (!m || !*m)
            m = res ? PQresultErrorMessage(res) : nullptr;
        if (!m || !*m)
            m = c ? PQerrorMessage(c) : "no connection";
        err->message = QString::fromUtf8(m).trimmed();
        if (res && PQresultErrorField(res, PG_DIAG_SQLSTATE))
            err->sqlState = QString::fromLatin1(PQresultErrorField(res, PG_DIAG_SQLSTATE));
        err->statement = sql;
        err->source = QStringLiteral("PostgreSQL");
        err->connectionLost = !c || PQstatus(c) != CONNECTION_OK;
        err->codeText = err->connectionLost ? QStringLiteral("connection to the server lost or refused")
                                            : QStringLiteral("SQLSTATE ") + err->sqlState;
    }

protected:
    // Bound values in libpq's text form (bytes as binary); `kinds` as the literal lifter gives them types
    // the server reads the literals with: integers as int4 or int8 by size, decimals as numeric, dates as
    // timestamps, texts
    // left to the statement's context, as a quoted literal is.
    struct Binds
    {
        std::vector<QByteArray> store;
        std::vector<const char *> values;
        std::vector<int> lengths, formats;
        std::vector<Oid> types;

        Binds(const QVariantList &params, const QByteArray &kinds)
            : store(params.size()), values(params.size()), lengths(params.size()), formats(params.size()),
              types(params.size())
        {
            for (qsizetype i = 0; i < params.size(); ++i) {
                const QVariant &v = params[i];
                types[i] = 0;
                formats[i] = 0;
                lengths[i] = 0;
                if (v.isNull()) {
                    values[i] = nullptr;
                    continue;
                }
                const char kind = i < kinds.size() ? kinds[i] : 0;
                if (kind == 'i') {
                    const qlonglong n = v.toLongLong();
                    types[i] = n >= INT32_MIN && n <= INT32_MAX ? kInt4 : kInt8;
                    store[i] = QByteArray::number(n);
                } else if (kind == 'd') {
                    types[i] = kNumeric;
                    store[i] = v.toString().toLatin1();
                } else if (kind == 'D') {
                    types[i] = kTimestamp;   // as the rewriter's timestamp '...'
                    store[i] = v.toString().toLatin1();
                } else if (v.typeId() == QMetaType::QByteArray) {
                    store[i] = v.toByteArray();
                    formats[i] = 1;
                    types[i] = kBytea;
                } else if (v.typeId() == QMetaType::QDateTime) {
                    store[i] = v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
                } else if (v.typeId() == QMetaType::Bool) {
                    store[i] = v.toBool() ? "1" : "0";
                } else if (v.typeId() == QMetaType::Double) {
                    store[i] = QByteArray::number(v.toDouble(), 'g', 17);
                } else {
                    store[i] = v.toString().toUtf8();
                }
                values[i] = store[i].constData();
                lengths[i] = int(store[i].size());
            }
        }
        int count() const { return int(values.size()); }
    };

    bool connected(const QString &sql, DbError *err)
    {
        if (m_conn && PQstatus(m_conn) == CONNECTION_OK)
            return true;
        fail(m_conn, nullptr, sql, err);
        if (err)
            err->connectionLost = true;
        return false;
    }

    // Takes the result: rows and the changed-row count, or the error.
    bool finish(PGresult *res, const QString &sql, DbRows *rows, DbError *err)
    {
        ExecStatusType st = PQresultStatus(res);
        if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK && st != PGRES_EMPTY_QUERY) {
            fail(m_conn, res, sql, err);
            PQclear(res);
            return false;
        }
        if (st == PGRES_COMMAND_OK)
            takeChanges(res);
        if (rows) {
            rows->clear();
            if (st == PGRES_TUPLES_OK)
                readRows(res, rows);
        }
        PQclear(res);
        return true;
    }

    bool run(const QString &sql, DbRows *rows, DbError *err, const QVariantList &params)
    {
        if (!connected(sql, err) || !settle(err))
            return false;
        QByteArray text = sql.toUtf8();
        if (rows && rows->hasRowSink())
            return runStreamed(sql, text, rows, err, params);
        PGresult *res;
        if (params.isEmpty()) {
            res = lastResult(PQsendQuery(m_conn, text.constData()));
            // plans the server keeps may read the tables this statement changes
            if (!m_prepared.isEmpty() && changesSchema(sql))
                dropPrepared();
        } else {
            Binds b(params, {});
            res = lastResult(PQsendQueryParams(m_conn, text.constData(), b.count(), b.types.data(), b.values.data(),
                                               b.lengths.data(), b.formats.data(), 0));
        }
        return finish(res, sql, rows, err);
    }

    // Rows for a sink arrive one at a time (single-row mode), so the sink sees the first rows
    // while the server still sends the rest. A sink that stops cancels the statement outside a
    // transaction; inside one the rest is read and dropped, so the transaction stays usable.
    bool runStreamed(const QString &sql, const QByteArray &text, DbRows *rows, DbError *err, const QVariantList &params)
    {
        const bool alone = PQtransactionStatus(m_conn) == PQTRANS_IDLE;
        int sent;
        if (params.isEmpty()) {
            sent = PQsendQuery(m_conn, text.constData());
        } else {
            Binds b(params, {});
            sent = PQsendQueryParams(m_conn, text.constData(), b.count(), b.types.data(), b.values.data(),
                                     b.lengths.data(), b.formats.data(), 0);
        }
        if (!sent) {
            fail(m_conn, nullptr, sql, err);
            return false;
        }
        PQsetSingleRowMode(m_conn);
        rows->clear();
        bool ok = true, columns = false, stopped = false, cancelled = false;
        QVector<DbType> types;
        while (PGresult *res = nextResult()) {
            const ExecStatusType st = PQresultStatus(res);
            if (st == PGRES_SINGLE_TUPLE || st == PGRES_TUPLES_OK) {
                if (!columns) {
                    types = readColumns(res, rows);
                    columns = true;
                }
                if (!stopped && st == PGRES_SINGLE_TUPLE && !readRow(res, 0, rows, types)) {
                    stopped = true;
                    // past a row limit the rest is read and dropped, as it was read before: a cancel costs a connection
                    if (alone && m_cancel && !rows->atRowLimit())
                        cancelled = sendCancel(m_cancel);
                }
            } else if (st == PGRES_COMMAND_OK || st == PGRES_EMPTY_QUERY) {
                takeChanges(res);
            } else if (!(stopped && cancelled)) {
                // a cancel the sink asked for ends the statement without error
                if (ok)
                    fail(m_conn, res, sql, err);
                ok = false;
            }
            PQclear(res);
        }
        // plans the server keeps may read the tables this statement changes
        if (params.isEmpty() && !m_prepared.isEmpty() && changesSchema(sql))
            dropPrepared();
        rows->moveFirst();
        return ok;
    }

    static bool sendCancel(PGcancel *cancel)
    {
        char buf[256];
        return PQcancel(cancel, buf, int(sizeof buf)) == 1;
    }

    // The next result of a sent statement. A cancel the server got before it took the statement up is
    // dropped there, so while an interrupt stands and no answer comes, it is sent again.
    PGresult *nextResult()
    {
        constexpr int kResendMs = 100;
        while (PQisBusy(m_conn)) {
            pollfd p{PQsocket(m_conn), POLLIN, 0};
            if (p.fd < 0)
                break;
            const int n = ::poll(&p, 1, kResendMs);
            if (n == 0) {
                if (m_cancel && interrupter()->requested())
                    sendCancel(m_cancel);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (!PQconsumeInput(m_conn))
                break;   // the connection's error comes as the result
        }
        return PQgetResult(m_conn);
    }

    // What PQexec answers, for a statement sent by PQsend…: the last result, or the first error. Awaited
    // through nextResult, so that an interrupt made before the server took the statement up still stops it.
    PGresult *lastResult(int sent)
    {
        if (!sent)
            return nullptr;   // the connection's message
        PGresult *last = nullptr;
        while (PGresult *res = nextResult()) {
            const ExecStatusType st = PQresultStatus(res);
            if (last && PQresultStatus(last) == PGRES_FATAL_ERROR) {
                PQclear(res);
                continue;
            }
            PQclear(last);
            last = res;
            if (st == PGRES_COPY_IN || st == PGRES_COPY_OUT || st == PGRES_COPY_BOTH)
                break;
        }
        return last;
    }

    static bool changesSchema(const QString &sql)
    {
        const QString head = sql.trimmed().left(8).toLower();
        return head.startsWith(QLatin1String("create")) || head.startsWith(QLatin1String("alter"))
               || head.startsWith(QLatin1String("drop")) || head.startsWith(QLatin1String("truncate"));
    }

    // The server-side statements of this connection, by shape and value types; the least recently used
    // goes when the cache is full.
    struct Prepared
    {
        QByteArray name;
        quint64 used = 0;
    };
    static constexpr int kPreparedMax = 128;

    void deallocate(const QByteArray &name)
    {
        if (PQtransactionStatus(m_conn) == PQTRANS_INERROR)
            return;   // refused now; the statement stays on the server until the connection ends
        PQclear(PQexec(m_conn, ("DEALLOCATE " + name).constData()));
    }

    void dropPrepared()
    {
        if (PQtransactionStatus(m_conn) != PQTRANS_INERROR)
            PQclear(PQexec(m_conn, "DEALLOCATE ALL"));
        m_prepared.clear();
    }

    bool exec(const char *sql) { PGresult *r = PQexec(m_conn, sql); const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK; PQclear(r); return ok; }

    // Prepares a shape under a new name; false when the server cannot type it (a value whose type only its
    // literal form settles, as in "? is null"). Inside a transaction a refused prepare would abort it, so
    // the first prepare there runs under a savepoint.
    bool prepare(const QByteArray &key, const QByteArray &text, const Binds &b, QByteArray *name)
    {
        const bool inTx = PQtransactionStatus(m_conn) == PQTRANS_INTRANS;
        if (inTx && !exec("SAVEPOINT kp_prepare"))
            return false;
        *name = "kp_l" + QByteArray::number(++m_preparedSeq);
        PGresult *r = PQprepare(m_conn, name->constData(), text.constData(), b.count(), b.types.data());
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
        if (inTx) {
            if (!ok)
                exec("ROLLBACK TO SAVEPOINT kp_prepare");
            exec("RELEASE SAVEPOINT kp_prepare");
        }
        if (!ok) {
            if (m_unpreparable.size() >= 4 * kPreparedMax)
                m_unpreparable.clear();
            m_unpreparable.insert(key);
            return false;
        }
        if (m_prepared.size() >= kPreparedMax) {
            auto oldest = m_prepared.begin();
            for (auto it = m_prepared.begin(); it != m_prepared.end(); ++it)
                if (it->used < oldest->used)
                    oldest = it;
            deallocate(oldest->name);
            m_prepared.erase(oldest);
        }
        m_prepared.insert(key, Prepared{*name, ++m_preparedTick});
        return true;
    }

public:
    bool runLiftedNative(const QString &native, const DbDialect::LiftedStatement &lifted, DbRows *rows, DbError *err,
                         bool *plain) override
    {
        *plain = false;
        QVariantList values;
        QByteArray kinds;
        lifted.variants(&values, &kinds);
        if (!connected(native, err))
            return false;
        if (PQtransactionStatus(m_conn) == PQTRANS_INERROR)
            return *plain = true, false;   // the plain run reports the aborted transaction
        if (rows && rows->hasRowSink())
            return *plain = true, false;   // streamed rows come by the plain run
        const QByteArray text = native.toUtf8();
        const Binds b(values, kinds);
        QByteArray key = text;
        key += '\0';
        for (Oid t : b.types)
            key += QByteArray::number(t) + ',';
        if (m_unpreparable.contains(key))
            return *plain = true, false;
        // a kept shape inside a transaction: a write of a send-ahead scope goes out without waiting for
        // its result; any statement after statements sent ahead goes with them in one exchange
        const bool ahead = !rows && !m_aheadError.isSet() && DbSendAheadScope::active() && canSendAhead() && isWrite(native);
        if (auto it = m_prepared.find(key); it != m_prepared.end() && (ahead || m_piped)) {
            it->used = ++m_preparedTick;
            if (!enterPipeline())
                return *plain = true, false;
            if (!PQsendQueryPrepared(m_conn, it->name.constData(), b.count(), b.values.data(), b.lengths.data(),
                                     b.formats.data(), 0)) {
                settle(nullptr);
                fail(m_conn, nullptr, native, err);
                return false;
            }
            if (ahead)
                return sentAhead(liftedText(lifted));
            PGresult *res = nullptr;
            if (!settle(err, &res)) {
                PQclear(res);
                return false;
            }
            return finish(res, native, rows, err);
        }
        if (!settle(err))
            return false;
        for (int attempt = 0;; ++attempt) {
            QByteArray name;
            auto it = m_prepared.find(key);
            if (it != m_prepared.end()) {
                it->used = ++m_preparedTick;
                name = it->name;
            } else if (!prepare(key, text, b, &name)) {
                return *plain = true, false;
            }
            PGresult *res = lastResult(PQsendQueryPrepared(m_conn, name.constData(), b.count(), b.values.data(),
                                                           b.lengths.data(), b.formats.data(), 0));
            // a table read by the plan changed its columns elsewhere: prepare anew, where a retry is safe
            const char *state = PQresultErrorField(res, PG_DIAG_SQLSTATE);
            if (attempt == 0 && state && qstrcmp(state, "0A000") == 0
                && PQtransactionStatus(m_conn) == PQTRANS_IDLE) {
                PQclear(res);
                deallocate(name);
                m_prepared.remove(key);
                continue;
            }
            return finish(res, native, rows, err);
        }
    }

protected:
    static QVector<DbType> readColumns(PGresult *res, DbRows *rows)
    {
        const int ncol = PQnfields(res);
        QStringList names;
        QVector<DbType> types;
        for (int c = 0; c < ncol; ++c) {
            names << QString::fromUtf8(PQfname(res, c));
            DbType t = DbType::Text;
            switch (PQftype(res, c)) {
            case kBool: t = DbType::Bool; break;
            case kInt2: case kInt4: case kInt8: case kOid: t = DbType::Integer; break;
            case kFloat4: case kFloat8: t = DbType::Real; break;
            case kNumeric: t = DbType::Numeric; break;
            case kDate: case kTime: case kTimestamp: case kTimestampTz: t = DbType::DateTime; break;
            case kBytea: t = DbType::Blob; break;
            default: break;
            }
            types << t;
        }
        rows->setColumns(names, types);
        return types;
    }

    // Appends row r of the result; false when the sink wants no more.
    static bool readRow(PGresult *res, int r, DbRows *rows, const QVector<DbType> &types)
    {
        const int ncol = int(types.size());
        QVariant *row = rows->appendRow();
        for (int c = 0; c < ncol; ++c) {
            if (PQgetisnull(res, r, c))
                continue;
            const char *v = PQgetvalue(res, r, c);
            int len = PQgetlength(res, r, c);
            switch (types[c]) {
            case DbType::Bool: row[c] = QVariant(qlonglong(v[0] == 't' ? 1 : 0)); break;
            case DbType::Integer: row[c] = QVariant(QByteArray(v, len).toLongLong()); break;
            case DbType::Real: row[c] = QVariant(QByteArray(v, len).toDouble()); break;
            case DbType::Blob: {
                size_t n = 0;
                unsigned char *b = PQunescapeBytea(reinterpret_cast<const unsigned char *>(v), &n);
                row[c] = QVariant(QByteArray(reinterpret_cast<const char *>(b), qsizetype(n)));
                PQfreemem(b);
                break;
            }
            default: row[c] = QVariant(QString::fromUtf8(v, len)); break;
            }
        }
        return rows->rowDone();
    }

    static void readRows(PGresult *res, DbRows *rows)
    {
        const QVector<DbType> types = readColumns(res, rows);
        const int nrow = PQntuples(res);
        for (int r = 0; r < nrow; ++r)
            if (!readRow(res, r, rows, types))
                break;   // the sink has what it wants
        rows->moveFirst();
    }

    bool execNative(const QString &sql, DbError *err, const QVariantList &params) override
    {
        if (params.isEmpty() && sql == QLatin1String("BEGIN"))
            return beginAhead(err);
        if (params.isEmpty() && sql == QLatin1String("COMMIT"))
            return commitChecked(err);
        if (params.isEmpty() && (sql == QLatin1String("ROLLBACK") || sql.startsWith(QLatin1String("ROLLBACK TO SAVEPOINT ")))) {
            // what failed of the statements sent ahead goes with the work rolled back
            settle(nullptr);
            m_aheadError.clear();
        }
        return run(sql, nullptr, err, params);
    }
    bool execScriptNative(const QString &sql, DbError *err) override { return run(sql, nullptr, err, {}); }
    bool queryNative(const QString &sql, DbRows *rows, DbError *err, const QVariantList &params) override
    {
        DbRows scratch;
        return run(sql, rows ? rows : &scratch, err, params);
    }

private:
    // ---- statements sent ahead (pipeline mode) ----
    // Inside a transaction the writes whose results only say success go out without waiting for
    // them; the next statement that needs an answer (a read, the commit, anything run the plain way)
    // goes after them and their results are read with its own in one exchange. The server skips
    // everything after a failed statement up to that point, and the transaction stays aborted: the
    // statement that needed the answer fails with the error of the one that failed (its message names
    // that statement), and the transaction is rolled back as when that one had failed at once.
    static constexpr size_t kAheadMax = 256;

    static bool isWrite(const QString &native)
    {
        const QStringView head = QStringView(native).trimmed().left(6);
        return head.compare(QLatin1String("insert"), Qt::CaseInsensitive) == 0
               || head.compare(QLatin1String("update"), Qt::CaseInsensitive) == 0
               || head.compare(QLatin1String("delete"), Qt::CaseInsensitive) == 0;
    }

    // Inside a transaction that the server has not yet found failed.
    bool canSendAhead() const
    {
        return m_conn && (m_piped || PQtransactionStatus(m_conn) == PQTRANS_INTRANS);
    }

    bool enterPipeline()
    {
        if (m_piped)
            return true;
        m_piped = PQenterPipelineMode(m_conn) == 1;
        return m_piped;
    }

    // A write was sent ahead: its text is kept for a failure's report. It waits in the client's
    // buffer (libpq sends a full buffer on) and goes with the statement that needs an answer: one
    // message and one wake of the server for all of them.
    bool sentAhead(const QString &sql)
    {
        m_ahead.push_back(sql);
        // a bounded queue: the server's answers are read before they could fill its send buffer
        if (m_ahead.size() >= kAheadMax)
            settle(nullptr);
        return true;
    }

    // Reads the results of the statements sent ahead up to a synchronisation point and leaves pipeline
    // mode. With `lastRes`, one more statement went out after them: its result is handed over (null
    // when it was skipped). False with err set (without err: kept for the next statement) when one
    // failed or the connection did; a failure kept from before is given first.
    bool settle(DbError *err, PGresult **lastRes = nullptr)
    {
        if (lastRes)
            *lastRes = nullptr;
        if (!m_piped) {
            if (!m_aheadError.isSet())
                return true;
            if (err) {
                *err = m_aheadError;
                m_aheadError.clear();
            }
            return false;
        }
        DbError first = m_aheadError;
        m_aheadError.clear();
        bool ok = !first.isSet();
        bool broken = PQpipelineSync(m_conn) != 1;
        const size_t n = m_ahead.size() + (lastRes ? 1 : 0);
        for (size_t i = 0; i < n && !broken; ++i) {
            PGresult *res = nextResult();
            if (!res) {
                broken = true;
                break;
            }
            const ExecStatusType st = PQresultStatus(res);
            if (i < m_ahead.size()) {
                if (st == PGRES_COMMAND_OK) {
                    takeChanges(res);
                } else if (st != PGRES_TUPLES_OK && st != PGRES_PIPELINE_ABORTED && ok) {
                    fail(m_conn, res, m_ahead[i], &first);
                    first.message += QStringLiteral(" [statement sent ahead: %1]").arg(m_ahead[i]);
                    ok = false;
                }
                PQclear(res);
            } else if (ok && st != PGRES_PIPELINE_ABORTED) {
                *lastRes = res;
            } else {
                PQclear(res);
            }
            // each statement's results end with a null
            while (PGresult *more = PQgetResult(m_conn))
                PQclear(more);
        }
        // up to the synchronisation point
        while (!broken) {
            PGresult *res = nextResult();
            if (!res) {
                broken = true;
                break;
            }
            const bool sync = PQresultStatus(res) == PGRES_PIPELINE_SYNC;
            PQclear(res);
            if (sync)
                break;
        }
        m_ahead.clear();
        if (PQexitPipelineMode(m_conn) == 1)
            m_piped = false;
        if (broken && ok) {
            fail(m_conn, nullptr, QString(), &first);
            first.connectionLost = true;
            ok = false;
        }
        if (ok)
            return true;
        if (lastRes) {
            PQclear(*lastRes);
            *lastRes = nullptr;
        }
        if (err)
            *err = first;
        else
            m_aheadError = first;
        return false;
    }

    void takeChanges(PGresult *res)
    {
        // only the commands that count rows (not BEGIN, COMMIT, SET, ...), as SQLite counts them
        const char *n = PQcmdTuples(res);
        if (n && *n)
            m_changes = QByteArray(n).toLongLong();
    }

    // The transaction begins with the first statement sent after it.
    bool beginAhead(DbError *err)
    {
        if (!connected(QStringLiteral("BEGIN"), err) || !settle(err))
            return false;
        if (PQtransactionStatus(m_conn) == PQTRANS_IDLE && enterPipeline()) {
            if (PQsendQueryParams(m_conn, "BEGIN", 0, nullptr, nullptr, nullptr, nullptr, 0))
                return sentAhead(QStringLiteral("BEGIN"));
            settle(nullptr);
            m_aheadError.clear();
        }
        return run(QStringLiteral("BEGIN"), nullptr, err, {});
    }

    // COMMIT with what was sent ahead. The server ends a transaction in which a statement failed with a
    // ROLLBACK and answers without error: that commit failed.
    bool commitChecked(DbError *err)
    {
        const QString sql = QStringLiteral("COMMIT");
        if (!connected(sql, err))
            return false;
        PGresult *res = nullptr;
        if (m_piped && PQsendQueryParams(m_conn, "COMMIT", 0, nullptr, nullptr, nullptr, nullptr, 0)) {
            if (!settle(err, &res)) {
                PQclear(res);
                return false;
            }
        } else {
            if (!settle(err))
                return false;
            res = lastResult(PQsendQuery(m_conn, "COMMIT"));
        }
        const bool rolledBack = res && PQresultStatus(res) == PGRES_COMMAND_OK && qstrcmp(PQcmdStatus(res), "ROLLBACK") == 0;
        if (!finish(res, sql, nullptr, err))
            return false;
        if (!rolledBack)
            return true;
        if (err) {
            err->clear();
            err->message = QStringLiteral("the transaction was aborted by a failed statement: COMMIT rolled it back");
            err->statement = sql;
            err->source = QStringLiteral("PostgreSQL");
            err->sqlState = QStringLiteral("25P02");
            err->codeText = QStringLiteral("SQLSTATE 25P02");
        }
        return false;
    }

    std::vector<QString> m_ahead;   // the statements sent ahead whose results are not read yet
    bool m_piped = false;           // the connection is in pipeline mode
    DbError m_aheadError;           // a failure read where no statement could report it

    PGconn *m_conn;
    PGcancel *m_cancel;
    qint64 m_changes = 0;
    QHash<QByteArray, Prepared> m_prepared;
    QSet<QByteArray> m_unpreparable;
    quint64 m_preparedTick = 0, m_preparedSeq = 0;
    bool m_lastvalDefined = false;   // the session has drawn from a sequence
};

void noticeSink(void *, const char *) {}

} // namespace

std::unique_ptr<DbConnection> makePgConnection(const DbConnectParams &p, DbError *err)
{
    QByteArray host = p.host.toUtf8(), port = QByteArray::number(p.port > 0 ? p.port : 5432),
               db = p.dbname.toUtf8(), user = p.user.toUtf8(), pw = p.password.toUtf8(),
               to = QByteArray::number(p.connectTimeout > 0 ? p.connectTimeout : 10), passFile = QFile::encodeName(p.passFile);
    const char *keys[] = {"host", "port", "dbname", "user", "password", "connect_timeout",
                          "client_encoding", "application_name", "passfile", nullptr};
    const char *vals[] = {host.isEmpty() ? "localhost" : host.constData(), port.constData(), db.constData(),
                          user.isEmpty() ? nullptr : user.constData(), pw.isEmpty() ? nullptr : pw.constData(),
                          to.constData(), "UTF8", "kp", passFile.isEmpty() ? nullptr : passFile.constData(), nullptr};
    PGconn *c = PQconnectdbParams(keys, vals, 0);
    if (!c || PQstatus(c) != CONNECTION_OK) {
        PgConnection::fail(c, nullptr, QString(), err);
        if (c)
            PQfinish(c);
        return nullptr;
    }
    PQsetNoticeProcessor(c, noticeSink, nullptr);
    auto conn = std::make_unique<PgConnection>(c);
    conn->execute(QStringLiteral("SET client_min_messages = warning; SET DateStyle = ISO, YMD; SET extra_float_digits = 0"),
                  nullptr, {}, true);
    return conn;
}
