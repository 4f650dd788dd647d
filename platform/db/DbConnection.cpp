/*
 * Runs statements for SQLite and PostgreSQL connections behind one interface, with the native
 * calls left to the derived classes. execute and query mark the statement as running, then try its
 * lifted form, where literals become bound values and one rewritten shape serves many statements.
 * When that form is not taken, the text is checked, translated and run as written. The running
 * mark and the stop function sit in the interrupter under its mutex, so that another thread can
 * stop a statement. Each successful beginRunning must be paired with one endRunning.
 */
#include "platform/db/dialect/LiftLiterals.h"
#include "platform/db/DbConnection.h"
#include "platform/db/dialect/Dialect.h"

#include <QHash>

std::unique_ptr<DbConnection> makeSqliteConnection(const DbConnectParams &p, DbError *err);
std::unique_ptr<DbConnection> makePgConnection(const DbConnectParams &p, DbError *err);

std::unique_ptr<DbConnection> DbConnection::open(const DbConnectParams &params, DbError *err)
{
    if (params.engine == DbEngine::Postgres)
        return makePgConnection(params, err);
    return makeSqliteConnection(params, err);
}

DbConnection::~DbConnection() = default;

static bool noFileCopy(DbError *err)
{
    if (err) {
        err->clear();
        err->message = QStringLiteral("the engine keeps no database file to copy");
        err->source = QStringLiteral("kp");
    }
    return false;
}

bool DbConnection::copyTo(const QString &, DbError *err)
{
    return noFileCopy(err);
}

bool DbConnection::copyFrom(const QString &, DbError *err)
{
    return noFileCopy(err);
}

QString DbConnection::nativeSql(const QString &sql, DbError *err) const
{
    return DbDialect::rewriteCached(sql, engine(), err);
}

// The engine's text of a statement; false (err set) when the rewriter refused it.
static bool translate(const QString &sql, DbEngine engine, bool raw, bool script, QString *out, DbError *err)
{
    if (raw) {
        *out = sql;
        return true;
    }
    // A local error, so that a refusal is noticed even when the caller passed no err.
    DbError refused;
    *out = script ? DbDialect::rewrite(sql, engine, &refused) : DbDialect::rewriteCached(sql, engine, &refused);
    if (!refused.isSet())
        return true;
    if (err)
        *err = refused;
    return false;
}

static bool dbStorableView(QStringView text)
{
    const qsizetype n = text.size();
    const QChar *d = text.data();
    // most texts hold neither a NUL nor a surrogate: one branch-free look first
    bool suspect = false;
    // Bitwise operators keep the loop free of branches. The mask 0xF800 catches both halves of the
    // surrogate range: 0xDC05 & 0xF800 gives 0xD800, as 0xD83D does.
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = d[i].unicode();
        suspect |= (c == 0) | ((c & 0xF800) == 0xD800);
    }
    if (!suspect)
        return true;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = d[i].unicode();
        if (c == 0)
            return false;
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= n || !d[i + 1].isLowSurrogate())
                return false;
            // Steps over the low half just matched, which the next turn would otherwise take for
            // an unpaired one.
            ++i;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return false;
        }
    }
    return true;
}

bool DbIsStorableText(const QString &text) { return dbStorableView(text); }

// A NUL would cut the statement short and an unpaired surrogate would reach the engine as "?": neither
// is sent, so nothing is stored other than it was given.
bool DbConnection::checkText(const QString &sql, const QVariantList &params, DbError *err) const
{
    bool ok = DbIsStorableText(sql);
    // Stops at the first text that fails. Values of other types, such as byte arrays, are not
    // looked at.
    for (qsizetype i = 0; ok && i < params.size(); ++i)
        if (params[i].typeId() == QMetaType::QString)
            ok = DbIsStorableText(params[i].toString());
    if (!ok)
        refuseText(sql, err);
    return ok;
}

void DbConnection::refuseText(const QString &sql, DbError *err) const
{
    if (!err)
        return;
    err->clear();
    err->message = QStringLiteral("语句中含有无法保存的字符（空字符或不成对的 UTF-16 代理项）");
    err->statement = sql;
    err->source = engine() == DbEngine::Postgres ? QStringLiteral("PostgreSQL") : QStringLiteral("SQLite");
}

// A statement with its literals lifted: one rewritten and prepared form serves every statement of the
// same shape. False with `handled` unset when the statement goes the old way.
bool DbConnection::runLifted(const QString &sql, DbRows *rows, DbError *err, bool *handled)
{
    *handled = false;
    // the thread's: its buffers keep their size from one statement to the next (read only until the
    // values are bound)
    thread_local DbDialect::LiftedStatement lifted;
    if (!DbDialect::liftLiterals(sql, &lifted))
        return false;
    const bool ok = runLiftedForm(lifted, rows, err, handled, &sql);
    // The error names the statement as the caller wrote it, not its shape.
    if (*handled && !ok && err)
        err->statement = sql;
    return ok;
}

// Whether the engine stores the shape and the texts of the values as given.
static bool dbLiftedStorable(const DbDialect::LiftedStatement &lifted)
{
    if (!DbIsStorableText(lifted.shape))
        return false;
    // Only the kinds 't' and 'D' are checked as text. A 'D' value is read from day when that is
    // set, otherwise from its slice of the source text.
    for (const DbDialect::LiftedValue &v : lifted.values)
        if ((v.kind == 't' || v.kind == 'D') && !dbStorableView(v.kind == 'D' && !v.day.isNull() ? QStringView(v.day)
                                                                                                    : lifted.sql.sliced(v.pos, v.len)))
            return false;
    return true;
}

// Tries the cheapest way first: the form the connection keeps prepared, then this thread's
// rewritten text, then the rewriter. With handled set the result is final; false with handled
// unset tells the caller to run the statement as written.
bool DbConnection::runLiftedForm(const DbDialect::LiftedStatement &lifted, DbRows *rows, DbError *err, bool *handled,
                                 const QString *sql)
{
    *handled = false;
    bool found = false;
    bool ok = runLiftedKnown(lifted, rows, err, &found);
    if (!found) {
        if (sql ? !checkText(*sql, {}, err) : !dbLiftedStorable(lifted)) {
            if (!sql)
                refuseText(lifted.shape, err);
            // A refused text counts as handled, so that the caller does not try it again as
            // written. The comma expression sets the flag and returns false.
            return *handled = true, false;
        }
        // the engine's form of the shapes this thread ran, without the shared cache's lock and its look
        // for anything to rewrite (bounded in count and characters: emptied when full). Long shapes are
        // kept too: a statement of many branches costs more to rewrite and prepare than to run.
        thread_local QHash<QString, QString> natives[2];
        thread_local qsizetype nativeChars[2] = {0, 0};
        // Each engine has its own map and character count, because the same shape may be rewritten
        // differently for each.
        const int e = engine() == DbEngine::Postgres ? 1 : 0;
        QHash<QString, QString> &known = natives[e];
        const QString &shape = lifted.shape;
        QString native;
        if (const auto it = known.constFind(shape); it != known.constEnd()) {
            native = *it;
        } else {
            DbError refused;
            if (!translate(shape, engine(), false, false, &native, &refused))
                return false;   // the rewriter reports on the statement itself
            const qsizetype chars = shape.size() + native.size();
            // A longer shape still runs but is rewritten each time, so that a single one cannot
            // use up much of the character budget.
            if (shape.size() <= 65536) {
                // The budget is 8388608 characters, shape and native text together. With 8380000
                // counted, a new pair of 10000 would pass it, so the map is emptied and the count
                // restarts at 10000.
                if (known.size() >= 1024 || nativeChars[e] + chars > 8 * 1024 * 1024) {
                    known.clear();
                    nativeChars[e] = 0;
                }
                known.insert(shape, native);
                nativeChars[e] += chars;
            }
        }
        bool plain = false;
        ok = runLiftedNative(native, lifted, rows, err, &plain);
        // Nothing has run at this point, so running the statement as written does not execute it
        // twice.
        if (plain)
            return false;
    }
    *handled = true;
    return ok;
}

bool DbConnection::executeLifted(const DbDialect::LiftedStatement &lifted, const std::function<QString()> &text, DbError *err)
{
    if (!beginRunning(nullptr, lifted.shape, err))
        return false;
    bool handled = false;
    // Points to the caller's function and is valid only during this call. It is set just around
    // the run, so that liftedText can write the statement out on demand.
    m_liftedText = &text;
    const bool ok = runLiftedForm(lifted, nullptr, err, &handled, nullptr);
    m_liftedText = nullptr;
    if (handled) {
        if (!ok && err)
            err->statement = text();
        return endRunning(ok, err);
    }
    // the engine takes no lifted form of it: the statement as written
    const QString sql = text();
    QString native;
    // Each step runs only when the one before succeeded, and endRunning is reached either way,
    // which keeps the depth balanced.
    return endRunning(checkText(sql, {}, err) && translate(sql, engine(), false, false, &native, err) && execNative(native, err, {}),
                      err);
}

QString DbConnection::liftedText(const DbDialect::LiftedStatement &lifted) const
{
    return m_liftedText ? (*m_liftedText)() : lifted.sql.toString();
}

// By default no prepared forms are kept, so each shape goes on to runLiftedNative.
bool DbConnection::runLiftedKnown(const DbDialect::LiftedStatement &, DbRows *, DbError *, bool *found)
{
    *found = false;
    return false;
}

// By default the lifted values are bound as ordinary parameters, and plain stays false.
bool DbConnection::runLiftedNative(const QString &native, const DbDialect::LiftedStatement &lifted, DbRows *rows,
                                   DbError *err, bool *plain)
{
    *plain = false;
    QVariantList values;
    lifted.variants(&values, nullptr);
    return rows ? queryNative(native, rows, err, values) : execNative(native, err, values);
}

bool DbInterrupter::interrupt()
{
    // Held across m_stop, so that the statement cannot end its mark, nor setStop swap the
    // function, during the call. m_stop must therefore not take this mutex itself.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_depth == 0 || !m_stop)
        return false;
    m_requested = true;
    m_stop();
    return true;
}

void DbConnection::setStop(std::function<void()> stop)
{
    // Waits for an interrupt in progress; once an empty function is set, the old one is not called
    // again.
    std::lock_guard<std::mutex> lock(m_interrupter->m_mutex);
    m_interrupter->m_stop = std::move(stop);
}

bool DbConnection::beginRunning(const DbRows *rows, const QString &sql, DbError *err)
{
    {
        std::lock_guard<std::mutex> lock(m_interrupter->m_mutex);
        // Only the outermost statement clears an old request. A nested one leaves it, so that an
        // interrupt meant for the outer statement is not lost.
        if (m_interrupter->m_depth++ == 0)
            m_interrupter->m_requested = false;
    }
    // a stop flag set before the mark above is seen here; one set after it interrupts
    if (!rows || !rows->stopAsked())
        return true;
    // Takes the mark back here, since callers return without endRunning when this method fails.
    endRunning(true, nullptr);
    if (err) {
        err->clear();
        err->message = QStringLiteral("interrupted");
        err->statement = sql;
        err->source = engine() == DbEngine::Postgres ? QStringLiteral("PostgreSQL") : QStringLiteral("SQLite");
        err->interrupted = true;
    }
    return false;
}

bool DbConnection::endRunning(bool ok, DbError *err)
{
    bool hit;
    {
        std::lock_guard<std::mutex> lock(m_interrupter->m_mutex);
        // Read before the outermost end clears it.
        hit = m_interrupter->m_requested;
        if (--m_interrupter->m_depth == 0)
            m_interrupter->m_requested = false;
    }
    // A statement that succeeded before the stop took effect stays a success.
    if (!ok && hit && err)
        err->interrupted = true;
    return ok;
}

bool DbConnection::execute(const QString &sql, DbError *err, const QVariantList &params, bool raw)
{
    if (!beginRunning(nullptr, sql, err))
        return false;
    // The lifted path rewrites the shape and binds only the values it lifted, so raw text and
    // statements with the caller's own parameters skip it.
    if (!raw && params.isEmpty()) {
        bool handled = false;
        const bool ok = runLifted(sql, nullptr, err, &handled);
        if (handled)
            return endRunning(ok, err);
    }
    QString native;
    return endRunning(checkText(sql, params, err) && translate(sql, engine(), raw, false, &native, err)
                          && execNative(native, err, params),
                      err);
}

bool DbConnection::executeScript(const QString &sql, DbError *err, bool raw)
{
    if (!beginRunning(nullptr, sql, err))
        return false;
    // A script is never lifted, and translate uses the uncached rewrite for it.
    QString native;
    return endRunning(checkText(sql, {}, err) && translate(sql, engine(), raw, true, &native, err)
                          && execScriptNative(native, err),
                      err);
}

bool DbConnection::query(const QString &sql, DbRows *rows, DbError *err, const QVariantList &params, bool raw)
{
    if (!beginRunning(rows, sql, err)) {
        // Emptied although nothing ran, so that the caller does not read the rows of an earlier
        // query.
        if (rows)
            rows->clear();
        return false;
    }
    if (!raw && params.isEmpty()) {
        // Null rows would make the lifted run use execNative; the scratch set keeps it a query
        // when the caller wants no rows.
        DbRows scratch;
        bool handled = false;
        const bool ok = runLifted(sql, rows ? rows : &scratch, err, &handled);
        if (handled) {
            if (!ok && rows)
                rows->clear();
            return endRunning(ok, err);
        }
    }
    QString native;
    if (checkText(sql, params, err) && translate(sql, engine(), raw, false, &native, err))
        return endRunning(queryNative(native, rows, err, params), err);
    if (rows)
        rows->clear();
    return endRunning(false, err);
}

// Transaction and savepoint statements go straight to execNative, without translation or a running
// mark of their own.
bool DbConnection::begin(DbError *err) { return execNative(beginStatement(), err, {}); }
bool DbConnection::commit(DbError *err) { return execNative(QStringLiteral("COMMIT"), err, {}); }
bool DbConnection::rollback(DbError *err) { return execNative(QStringLiteral("ROLLBACK"), err, {}); }

static QString savepointName(const QString &name)
{
    // Names come from code; keep only identifier characters.
    QString n;
    // The name becomes part of the SQL text. "a-b 1" gives "sp_ab1" and "--" gives "sp"; names
    // that differ only in dropped characters, such as "a-b" and "ab", mean the same savepoint.
    for (QChar c : name)
        if (c.isLetterOrNumber() || c == u'_')
            n += c;
    return n.isEmpty() ? QStringLiteral("sp") : QStringLiteral("sp_") + n;
}

bool DbConnection::savepoint(const QString &name, DbError *err)
{
    return execNative(QStringLiteral("SAVEPOINT ") + savepointName(name), err, {});
}

bool DbConnection::releaseSavepoint(const QString &name, DbError *err)
{
    return execNative(QStringLiteral("RELEASE SAVEPOINT ") + savepointName(name), err, {});
}

bool DbConnection::rollbackToSavepoint(const QString &name, DbError *err)
{
    // The savepoint itself remains after this and can be rolled back to again or released.
    return execNative(QStringLiteral("ROLLBACK TO SAVEPOINT ") + savepointName(name), err, {});
}
