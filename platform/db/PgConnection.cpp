// DbConnection over PostgreSQL through libpq.
#include <libpq-fe.h>
#include "platform/db/DbConnection.h"

namespace {

// Type oids of the built-in types read here.
enum : Oid { kBool = 16, kBytea = 17, kInt8 = 20, kInt2 = 21, kInt4 = 23, kOid = 26, kFloat4 = 700,
             kFloat8 = 701, kNumeric = 1700, kDate = 1082, kTime = 1083, kTimestamp = 1114,
             kTimestampTz = 1184 };

class PgConnection final : public DbConnection
{
public:
    explicit PgConnection(PGconn *c) : m_conn(c) {}
    ~PgConnection() override { close(); }

    DbEngine engine() const override { return DbEngine::Postgres; }
    bool isOpen() const override { return m_conn && PQstatus(m_conn) == CONNECTION_OK; }
    void close() override
    {
        if (m_conn) {
            PQfinish(m_conn);
            m_conn = nullptr;
        }
    }
    bool inTransaction() const override
    {
        if (!m_conn)
            return false;
        PGTransactionStatusType s = PQtransactionStatus(m_conn);
        return s == PQTRANS_INTRANS || s == PQTRANS_INERROR || s == PQTRANS_ACTIVE;
    }
    qint64 changes() const override { return m_changes; }
    qint64 lastInsertId() override
    {
        DbRows r;
        if (!queryNative(QStringLiteral("SELECT lastval()"), &r, nullptr, {}) || r.isEOF())
            return 0;
        return r.value(0).toLongLong();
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
    // Bound values in libpq's form: texts, bytea in binary, null pointers for nulls.
    struct PgParams
    {
        explicit PgParams(const QVariantList &params)
        {
            const int n = int(params.size());
            store.resize(n);
            values.resize(n);
            lengths.resize(n);
            formats.resize(n);
            types.resize(n);
            for (int i = 0; i < n; ++i) {
                const QVariant &v = params[i];
                types[i] = 0;
                formats[i] = 0;
                if (v.isNull()) {
                    values[i] = nullptr;
                    continue;
                }
                if (v.typeId() == QMetaType::QByteArray) {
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
        std::vector<QByteArray> store;
        std::vector<const char *> values;
        std::vector<int> lengths, formats;
        std::vector<Oid> types;
    };

    bool run(const QString &sql, DbRows *rows, DbError *err, const QVariantList &params)
    {
        if (!m_conn || PQstatus(m_conn) != CONNECTION_OK) {
            fail(m_conn, nullptr, sql, err);
            if (err)
                err->connectionLost = true;
            return false;
        }
        QByteArray text = sql.toUtf8();
        if (rows && rows->hasRowSink())
            return runStreamed(sql, text, rows, err, params);
        PGresult *res;
        if (params.isEmpty()) {
            res = PQexec(m_conn, text.constData());
        } else {
            PgParams p(params);
            res = PQexecParams(m_conn, text.constData(), p.count(), p.types.data(), p.values.data(), p.lengths.data(),
                               p.formats.data(), 0);
        }
        ExecStatusType st = PQresultStatus(res);
        if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK && st != PGRES_EMPTY_QUERY) {
            fail(m_conn, res, sql, err);
            PQclear(res);
            return false;
        }
        if (st == PGRES_COMMAND_OK)
            m_changes = QByteArray(PQcmdTuples(res)).toLongLong();
        if (rows) {
            rows->clear();
            if (st == PGRES_TUPLES_OK)
                readRows(res, rows);
        }
        PQclear(res);
        return true;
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
            PgParams p(params);
            sent = PQsendQueryParams(m_conn, text.constData(), p.count(), p.types.data(), p.values.data(),
                                     p.lengths.data(), p.formats.data(), 0);
        }
        if (!sent) {
            fail(m_conn, nullptr, sql, err);
            return false;
        }
        PQsetSingleRowMode(m_conn);
        rows->clear();
        bool ok = true, columns = false, stopped = false, cancelled = false;
        QVector<DbType> types;
        while (PGresult *res = PQgetResult(m_conn)) {
            const ExecStatusType st = PQresultStatus(res);
            if (st == PGRES_SINGLE_TUPLE || st == PGRES_TUPLES_OK) {
                if (!columns) {
                    types = readColumns(res, rows);
                    columns = true;
                }
                if (!stopped && st == PGRES_SINGLE_TUPLE && !readRow(res, 0, rows, types)) {
                    stopped = true;
                    if (alone) {
                        if (PGcancel *c = PQgetCancel(m_conn)) {
                            char buf[256];
                            cancelled = PQcancel(c, buf, int(sizeof buf)) == 1;
                            PQfreeCancel(c);
                        }
                    }
                }
            } else if (st == PGRES_COMMAND_OK || st == PGRES_EMPTY_QUERY) {
                m_changes = QByteArray(PQcmdTuples(res)).toLongLong();
            } else if (!(stopped && cancelled)) {
                // a cancel the sink asked for ends the statement without error
                if (ok)
                    fail(m_conn, res, sql, err);
                ok = false;
            }
            PQclear(res);
        }
        rows->moveFirst();
        return ok;
    }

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
        return run(sql, nullptr, err, params);
    }
    bool execScriptNative(const QString &sql, DbError *err) override { return run(sql, nullptr, err, {}); }
    bool queryNative(const QString &sql, DbRows *rows, DbError *err, const QVariantList &params) override
    {
        DbRows scratch;
        return run(sql, rows ? rows : &scratch, err, params);
    }

private:
    PGconn *m_conn;
    qint64 m_changes = 0;
};

void noticeSink(void *, const char *) {}

} // namespace

std::unique_ptr<DbConnection> makePgConnection(const DbConnectParams &p, DbError *err)
{
    QByteArray host = p.host.toUtf8(), port = QByteArray::number(p.port > 0 ? p.port : 5432),
               db = p.dbname.toUtf8(), user = p.user.toUtf8(), pw = p.password.toUtf8(),
               to = QByteArray::number(p.connectTimeout > 0 ? p.connectTimeout : 10);
    const char *keys[] = {"host", "port", "dbname", "user", "password", "connect_timeout",
                          "client_encoding", "application_name", nullptr};
    const char *vals[] = {host.isEmpty() ? "localhost" : host.constData(), port.constData(), db.constData(),
                          user.isEmpty() ? nullptr : user.constData(), pw.isEmpty() ? nullptr : pw.constData(),
                          to.constData(), "UTF8", "kp", nullptr};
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
