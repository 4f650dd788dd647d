/*
 * Runs the program's SQL over one connection per thread, and keeps each thread's transaction
 * levels, journal numbering and held work beside that connection. A statement finds its thread's
 * entry, connects if the connection is not usable, has held work flushed that it could see, and
 * then runs; when the journal is on, a copy of its text is written to the journal table. Copies of
 * an agent share the connections and a generation counter, and raising the counter retires
 * connections opened for an earlier database choice. Transactions form a stack: the outermost
 * level is the real transaction, the inner ones are savepoints.
 */
#include "core/data/DataAgent.h"
#include "core/data/BoundStmt.h"
#include <atomic>
#include <QMutex>
#include <QPointer>
#include <QRegularExpression>
#include <QThread>
#include <list>
#include "core/data/DbUpgrade.h"
#include "core/data/Diagnose.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpString.h"
#include "platform/sys/AppPaths.h"
#include "core/data/KpCoreFuncs.h"
#include "platform/win/MessageBoxService.h"

_stDbEnv g_stDbEnv;

namespace {

void daMessage(const QString &text)
{
    KP_AfxMessageBox(text, MB_OK | MB_ICONINFORMATION);
}

bool isOutOfMemory(const DbError &err)
{
    return err.message.contains(QStringLiteral("内存溢出")) || err.message.contains(QLatin1String("out of memory"), Qt::CaseInsensitive);
}

} // namespace

// What one thread owns. Statements reach it through tc() on that thread; closeAllConns is the
// place that goes through the entries of all threads.
struct CDataAgent::ThreadConn
{
    // The raw pointer identifies the thread, while the guarded one below tells whether its QThread
    // object still exists.
    QThread *threadKey = nullptr;
    QPointer<QThread> thread;
    std::unique_ptr<DbConnection> conn;
    QString transId;
    int order = 0;
    int retry = 0;
    int gen = 0;          // the database choice the connection was opened for
    QString connStr;      // the connection string it was opened with
    qint64 changes = 0;   // rows written by the last Execute (-1: not yet asked of the connection)
    // the key the last journalled insert made: the journal's own row would stand in its place
    qint64 keptId = 0;
    bool idKept = false;
    QStringList levels;   // savepoint names; the first is the transaction itself
    std::vector<std::pair<QByteArray, std::unique_ptr<CKpDeferred>>> deferred;
    // While this is above 0, flushFor does nothing, so the owner of held work can run statements
    // without setting that work off.
    int ownDepth = 0;     // DeferredScope nesting
    // Flush runs its statements through the same agent; this flag stops them from starting another
    // flush.
    bool flushing = false;
    // actions to run after the commit, with the transaction depth they were queued at
    std::vector<std::pair<int, std::function<void()>>> afterCommit;

    // Open on the database of choice `currentGen`; a connection to a database given up by another
    // thread is closed at its next use, unless a transaction is still open on it (that one ends on the
    // database it began on).
    bool usable(int currentGen) const
    {
        // With gen 3 here and 4 current, the connection serves only until its open transaction
        // ends.
        return conn && conn->isOpen() && (gen == currentGen || !levels.isEmpty() || conn->inTransaction());
    }
};

struct CDataAgent::Shared
{
    // Guards the list of entries and the parked connections, not the statements running on them;
    // gen is atomic because it is read without this lock.
    QMutex mutex;
    // A list, because tc() hands out references that must stay valid while other threads add or
    // remove entries.
    std::list<ThreadConn> conns;
    int queryTimeout = 0;
    std::atomic<int> gen{0};   // raised when another database file is chosen, and by maintenance closing
    std::vector<std::unique_ptr<KpHeldConn>> parked;   // connections of closed holders, the newest last
};

namespace {
constexpr size_t kAgentParkedMax = 4;
}

CDataAgent::CDataAgent() : m_shared(std::make_shared<Shared>()) {}
CDataAgent::CDataAgent(const CDataAgent &other) = default;
CDataAgent &CDataAgent::operator=(const CDataAgent &other) = default;
CDataAgent::~CDataAgent() = default;

CDataAgent::ThreadConn &CDataAgent::tc()
{
    QThread *cur = QThread::currentThread();
    QMutexLocker l(&m_shared->mutex);
    // Entries whose QThread object is gone are removed here, at the next call from another thread,
    // and their connections go with them.
    for (auto it = m_shared->conns.begin(); it != m_shared->conns.end();) {
        if (it->thread.isNull() && it->threadKey != cur)
            it = m_shared->conns.erase(it);   // its thread has ended
        else
            ++it;
    }
    for (ThreadConn &t : m_shared->conns)
        if (t.threadKey == cur)
            return t;
    m_shared->conns.emplace_back();
    ThreadConn &t = m_shared->conns.back();
    t.threadKey = cur;
    t.thread = cur;
    return t;
}

bool CDataAgent::inTrans(ThreadConn &t) const
{
    // A transaction begun directly on the connection, as a caller of GetConn can do, counts
    // although no level records it.
    return !t.levels.isEmpty() || (t.conn && t.conn->inTransaction());
}

QString CDataAgent::SystemDbFile()
{
    return kp::sys::AppPaths::systemPath(g_strAppPath) + QStringLiteral("\\data\\") + g_stDbEnv.strDbName + QStringLiteral(".db");
}

// Picks the agent's own file first, then the server when both the database kind and the run mode
// are not 0, then the configured file, and last the system file. versionCheck tells openConn
// whether to run the upgrade: not for an agent's own file and not for the server's "master"
// database.
QString CDataAgent::chooseConnStr(bool *versionCheck) const
{
    *versionCheck = false;
    if (!m_strDbFile.isEmpty())
        return QStringLiteral("Provider=Microsoft.JET.OLEDB.4.0;Data Source=%1;").arg(m_strDbFile);
    if (g_nDbKind != 0 && g_nRunMode != 0) {
        const _stConnCfg &c = g_stDbEnv.sqlCfg;
        *versionCheck = c.field[4].compare(QLatin1String("master"), Qt::CaseInsensitive) != 0;
        return ServerConnStr(c.field[4]);
    }
    *versionCheck = true;
    if (!g_stDbEnv.strJetDbPath.isEmpty())
        return QStringLiteral("Provider=Microsoft.JET.OLEDB.4.0;Data Source=%1").arg(g_stDbEnv.strJetDbPath);
    return QStringLiteral("Provider=Microsoft.JET.OLEDB.4.0;Data Source=%1").arg(SystemDbFile());
}

QString CDataAgent::ServerConnStr(const QString &database)
{
    const _stConnCfg &c = g_stDbEnv.sqlCfg;
    // Passing all values in one arg call replaces the places in a single pass, so a password
    // containing "%1" is not itself filled in.
    return QStringLiteral("Provider=sqloledb;Data Source=%1;Initial Catalog=%2;User Id=%3;Password=%4;")
        .arg(c.field[1], database, c.field[2], c.field[3]);
}

// Turns an OLE DB style string into connection parameters: a provider containing "sql" means
// PostgreSQL, others mean an SQLite file. On failure it returns false and, when asked, says why.
bool CDataAgent::ParseConnStr(const QString &strConn, DbConnectParams *p, QString *why)
{
    QHash<QString, QString> kv;
    for (const QString &part : strConn.split(u';', Qt::SkipEmptyParts)) {
        // Only the first "=" separates, so a value may contain further ones; a part without a name
        // is skipped.
        int eq = int(part.indexOf(u'='));
        if (eq > 0)
            kv.insert(part.left(eq).trimmed().toLower(), part.mid(eq + 1).trimmed());
    }
    const QString provider = kv.value(QStringLiteral("provider")).toLower();
    const QString source = kv.value(QStringLiteral("data source"));
    *p = DbConnectParams();
    if (provider.contains(QLatin1String("sql"))) {
        p->engine = DbEngine::Postgres;
        // "srv\inst,5433" gives host "srv" and port 5433; without a comma the port is 0.
        QString host = source.section(u',', 0, 0).trimmed();
        QString port = source.section(u',', 1, 1).trimmed();
        host = host.section(u'\\', 0, 0).trimmed();   // an instance name has no meaning here
        if (host.isEmpty() || host == u"." || host.compare(QLatin1String("(local)"), Qt::CaseInsensitive) == 0)
            host = QStringLiteral("localhost");
        p->host = host;
        p->port = port.toInt();
        p->dbname = kv.value(QStringLiteral("initial catalog"));
        // "master" is the administrative database of the old server; "postgres" is the usual
        // counterpart here.
        if (p->dbname.compare(QLatin1String("master"), Qt::CaseInsensitive) == 0)
            p->dbname = QStringLiteral("postgres");
        p->user = kv.value(QStringLiteral("user id"));
        p->password = kv.value(QStringLiteral("password"));
        // The password file is used only when the string carries no password.
        if (p->password.isEmpty())
            p->passFile = g_stDbEnv.strPassFile;
        return true;
    }
    if (kv.contains(QStringLiteral("extended properties"))) {
        if (why) *why = QStringLiteral("workbooks are not databases here");
        return false;
    }
    if (source.isEmpty()) {
        if (why) *why = QStringLiteral("no database file");
        return false;
    }
    p->engine = DbEngine::Sqlite;
    QString path = kp::sys::AppPaths::nativePath(source);
    // An old name is carried over to the new format, so "shop.mdb" opens "shop.db".
    if (path.endsWith(QLatin1String(".mdb"), Qt::CaseInsensitive))
        path = path.left(path.size() - 4) + QStringLiteral(".db");
    p->path = path;
    return true;
}

// Stars out the values of columns whose name contains "pass" or "pwd", first in assignments and
// then in an insert, where column and value are matched by position.
QString CDataAgent::MaskSecrets(const QString &stmt)
{
    // The literal part accepts doubled quotes, so userPwd='a''b' is replaced as a whole by
    // userPwd='***'.
    static const QRegularExpression assign(QStringLiteral("(\\b\\w*(?:pass|pwd)\\w*\\]?\\s*=\\s*)'(?:[^']|'')*'"),
                                           QRegularExpression::CaseInsensitiveOption);
    QString s = stmt;
    s.replace(assign, QStringLiteral("\\1'***'"));
    static const QRegularExpression ins(QStringLiteral("^(\\s*insert\\s+into\\s+[^(]+\\()([^)]*)(\\)\\s*values\\s*\\()(.*)(\\)\\s*)$"),
                                        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    auto m = ins.match(s);
    if (!m.hasMatch())
        return s;
    QStringList cols = m.captured(2).split(u',');
    QList<int> secret;
    for (int i = 0; i < cols.size(); ++i) {
        QString c = cols[i].trimmed().toLower();
        if (c.contains(QLatin1String("pass")) || c.contains(QLatin1String("pwd")))
            secret << i;
    }
    if (secret.isEmpty())
        return s;
    // split the values at commas outside quotes and parentheses
    QStringList vals;
    QString cur;
    int depth = 0;
    bool quoted = false;
    for (QChar ch : m.captured(4)) {
        // A doubled quote toggles the flag twice and so leaves it as it was.
        if (ch == u'\'') quoted = !quoted;
        else if (!quoted && ch == u'(') ++depth;
        else if (!quoted && ch == u')') --depth;
        // Commas inside a call stay in their value: "f(1,2),'x'" splits into "f(1,2)" and "'x'".
        if (!quoted && depth == 0 && ch == u',') {
            vals << cur;
            cur.clear();
            continue;
        }
        cur += ch;
    }
    vals << cur;
    // For columns (name,pwd) the list holds index 1, so values ('a','b') become ('a','***'); an
    // index beyond the values found is skipped.
    for (int i : secret)
        if (i < vals.size())
            vals[i] = QStringLiteral("'***'");
    return m.captured(1) + m.captured(2) + m.captured(3) + vals.join(u',') + m.captured(5);
}

int CDataAgent::Connect(const QString &strConn)
{
    ThreadConn &t = tc();
    if (t.usable(m_shared->gen))
        return 1;
    bool check = false;
    QString s;
    // A string passed in is remembered even if opening then fails, so later calls without one go
    // to the same database. Only a string chosen from the settings can ask for the version check.
    if (!strConn.isEmpty()) {
        s = strConn;
        m_strOwnConn = strConn;
    } else if (!m_strOwnConn.isEmpty()) {
        s = m_strOwnConn;   // an agent of its own database reconnects to that database
    } else {
        s = chooseConnStr(&check);
    }
    m_strConn = s;
    return openConn(t, s, check);
}

int CDataAgent::openConn(ThreadConn &t, const QString &s, bool versionCheck)
{
    QString failText = g_nDbKind != 0
        ? QStringLiteral("无法连接数据库服务器，请进行以下检查：\n\n1、数据库服务器是否运行正常\n\n2、数据库连接配置是否正确\n\n"
                         "3、本机与数据库服务器之间的网络连接是否正常\n\n4、本软件与数据库服务器之间的连接是否被防火墙软件禁止\n\n")
        : QStringLiteral("无法连接数据库！");
    // Levels, transaction id and held work belong to the old connection, so they are dropped
    // before the new one is tried, whether or not it opens.
    t.conn.reset();
    t.levels.clear();
    t.transId.clear();
    dropDeferred(t);
    DbConnectParams p;
    DbError err;
    QString why;
    if (!ParseConnStr(s, &p, &why)) {
        err.message = why;
        err.source = QStringLiteral("kp");
    } else {
        p.connectTimeout = m_nNetMode ? 60 : 10;
        // Taken before the opening, so a database chosen meanwhile by another thread leaves this
        // connection outdated and it is replaced at its next use.
        t.gen = m_shared->gen;
        t.connStr = s;
        t.conn = DbConnection::open(p, &err);
    }
    if (!t.conn) {
        WriteDiagLog(g_pDiagnose, QStringLiteral("连接数据库失败"));
        LogDbError(QString(), err);
        daMessage(failText);
        return 0;
    }
    if (m_shared->queryTimeout > 0)
        t.conn->setQueryTimeout(m_shared->queryTimeout);
    if (m_bSynData) {
        DbRows probe;
        if (!t.conn->query(QStringLiteral("select top 1 * from _tq_waitSyn"), &probe, nullptr))
            m_bSynData = 0;   // a database without the journal table runs without journal
    }
    if (versionCheck && !CheckAndUpgradeDB(g_pDataAgent ? g_pDataAgent : this)) {
        daMessage(QStringLiteral("升级数据库失败！"));
        return 0;
    }
    return 1;
}

// Choosing the same path again retires nothing. Without reconnect, the calling thread also moves
// over only at its next use.
int CDataAgent::SetDbFile(const QString &path, int reconnect)
{
    if (path != m_strDbFile)
        ++m_shared->gen;   // the other threads' connections move over at their next use
    m_strDbFile = path;
    return reconnect ? ResetConn() : 1;
}

// Held work and after-commit actions are discarded without being run; whoever wants them done must
// flush or commit first.
void CDataAgent::CloseConn()
{
    ThreadConn &t = tc();
    dropDeferred(t);
    if (t.conn)
        t.conn->close();
    t.conn.reset();
    t.levels.clear();
    t.transId.clear();
}

// Closes the connections of all threads from the calling one. Other threads must not be running
// statements at that time, since the lock covers only the lists.
void CDataAgent::closeAllConns()
{
    QMutexLocker l(&m_shared->mutex);
    ++m_shared->gen;   // held connections are not used again
    m_shared->parked.clear();
    for (ThreadConn &t : m_shared->conns) {
        if (t.conn)
            t.conn->close();
        t.conn.reset();
        t.levels.clear();
        t.transId.clear();
        dropDeferred(t);
    }
}

// Four things must hold: the connection is open, of the current generation, opened with the same
// string, and released by an agent sharing this state. An owner that no longer exists locks to
// null and so fails the last test.
bool CDataAgent::heldUsable(const KpHeldConn &h, const QString &connStr) const
{
    return h.conn && h.conn->isOpen() && h.gen == m_shared->gen && h.connStr == connStr
           && h.owner.lock().get() == static_cast<void *>(m_shared.get());
}

std::unique_ptr<KpHeldConn> CDataAgent::takeParked(const QString &connStr)
{
    std::unique_ptr<KpHeldConn> found;
    std::vector<std::unique_ptr<KpHeldConn>> stale;   // closed outside the lock
    {
        QMutexLocker l(&m_shared->mutex);
        auto &parked = m_shared->parked;
        // Goes from the newest back and stops at the first usable one; unusable ones met on the
        // way are removed, older ones behind the match stay parked.
        while (!parked.empty() && !found) {
            std::unique_ptr<KpHeldConn> h = std::move(parked.back());
            parked.pop_back();
            if (heldUsable(*h, connStr))
                found = std::move(h);
            else
                stale.push_back(std::move(h));   // of another database choice, or broken
        }
    }
    return found;
}

// Always empties held. A thread that already has a connection goes through Connect; otherwise the
// held connection is tried, then a parked one, and only then is a new one opened.
int CDataAgent::ConnectHeld(std::unique_ptr<KpHeldConn> &held)
{
    std::unique_ptr<KpHeldConn> h = std::move(held);
    ThreadConn &t = tc();
    if (!t.conn) {
        bool check = false;
        const QString s = !m_strOwnConn.isEmpty() ? m_strOwnConn : chooseConnStr(&check);
        if (!h || !heldUsable(*h, s)) {
            h.reset();   // another database, or broken: closed before another is taken
            h = takeParked(s);
        }
        if (h) {
            // A connection taken over was set up when it was opened, so the journal probe and
            // version check of openConn are not repeated.
            t.conn = std::move(h->conn);
            t.gen = h->gen;
            t.connStr = s;
            t.levels.clear();
            t.transId.clear();
            m_strConn = s;
            // Applied again because the time-out may have changed while the connection was held or
            // parked.
            if (m_shared->queryTimeout > 0)
                t.conn->setQueryTimeout(m_shared->queryTimeout);
            return 1;
        }
    }
    h.reset();
    return Connect();
}

// Keeps an open server connection for another holder. One that fails a test here is closed as h
// goes out of scope; SQLite connections are not parked.
void CDataAgent::ParkHeld(std::unique_ptr<KpHeldConn> &held)
{
    std::unique_ptr<KpHeldConn> h = std::move(held);
    if (!h || !h->conn || !h->conn->isOpen() || h->conn->engine() == DbEngine::Sqlite || h->gen != m_shared->gen
        || h->owner.lock().get() != static_cast<void *>(m_shared.get()))
        return;
    std::unique_ptr<KpHeldConn> oldest;   // closed outside the lock
    QMutexLocker l(&m_shared->mutex);
    auto &parked = m_shared->parked;
    // With four parked, a fifth pushes out the front one, which has waited longest.
    if (parked.size() >= kAgentParkedMax) {
        oldest = std::move(parked.front());
        parked.erase(parked.begin());
    }
    parked.push_back(std::move(h));
}

// Moves the thread's connection into held, so the thread has none until it connects again. A
// connection with an open transaction is closed instead, because its state must not pass to the
// next user.
void CDataAgent::ReleaseHeld(std::unique_ptr<KpHeldConn> &held)
{
    ThreadConn &t = tc();
    held.reset();
    if (!t.conn || !t.conn->isOpen() || inTrans(t) || t.connStr.isEmpty()) {
        CloseConn();
        return;
    }
    dropDeferred(t);
    auto h = std::make_unique<KpHeldConn>();
    h->conn = std::move(t.conn);
    h->connStr = t.connStr;
    h->gen = t.gen;
    h->owner = m_shared;
    held = std::move(h);
    t.levels.clear();
    t.transId.clear();
}

int CDataAgent::ResetConn()
{
    CloseConn();
    return Connect(QString());
}

DbConnection *CDataAgent::GetConn()
{
    ThreadConn &t = tc();
    // whatever the caller runs on the connection itself sees the held work done
    flushFor(t, nullptr);
    // Null when the thread has no connection, as this does not connect. The entry keeps ownership,
    // so the pointer must not be used after CloseConn.
    return t.conn.get();
}

DbEngine CDataAgent::GetEngine() const
{
    DbConnectParams p;
    bool check;
    QString s = !m_strOwnConn.isEmpty() ? m_strOwnConn : chooseConnStr(&check);
    // asked by postings for every statement: the last string's engine is kept
    thread_local QString lastConn;
    thread_local DbEngine lastEngine = DbEngine::Sqlite;
    // An empty string is always parsed, since lastConn starts out empty and would otherwise seem
    // to match.
    if (s.isEmpty() || s != lastConn) {
        ParseConnStr(s, &p, nullptr);
        lastConn = s;
        lastEngine = p.engine;
    }
    return lastEngine;
}

// For display: "Password=abc;" becomes "Password=******;", the rest stays.
QString CDataAgent::GetDsnStr() const
{
    static const QRegularExpression pw(QStringLiteral("(Password\\s*=)[^;]*"), QRegularExpression::CaseInsensitiveOption);
    QString s = m_strConn;
    s.replace(pw, QStringLiteral("\\1******"));
    return s;
}

int CDataAgent::SetQueryTimeout(quint16 seconds)
{
    // Stored first, so connections opened later get the value even when this call returns 0 for
    // want of a connection.
    m_shared->queryTimeout = seconds;
    ThreadConn &t = tc();
    if (!t.conn)
        return 0;
    t.conn->setQueryTimeout(seconds);
    return 1;
}

int CDataAgent::SetLoginTimeout(quint16)
{
    // The connection time-out follows the net mode; the call only needs a connection.
    return tc().conn ? 1 : 0;
}

// After a journalled insert the connection's own last id would be that of the journal row, so the
// id saved by afterExecute is returned instead.
qint64 CDataAgent::GetLastInsertId()
{
    ThreadConn &t = tc();
    if (t.idKept)
        return t.keptId;
    return t.conn ? t.conn->lastInsertId() : 0;
}

int CDataAgent::Execute(const QString &stmt, int journal)
{
    ThreadConn *tp = &tc();
    if (!tp->usable(m_shared->gen) && !(Connect() && (tp = &tc())))
        return 0;
    ThreadConn &t = *tp;
    if (!flushFor(t, &stmt))
        return 0;
    t.idKept = false;
    DbError err;
    if (!t.conn->execute(stmt, &err)) {
        // One silent reconnect after a lost connection, never inside a transaction.
        if (err.connectionLost && t.retry == 0 && !inTrans(t)) {
            // The flag stays set during the repeated call, so a second loss is logged instead of
            // repeating without end. Inside a transaction a repeat would run alone, without the
            // earlier statements that were lost with the connection.
            t.retry = 1;
            CloseConn();
            int r = Execute(stmt, journal);
            tc().retry = 0;
            return r;
        }
        if (err.connectionLost && inTrans(t))
            WriteDiagLog(g_pDiagnose, QStringLiteral("数据库连接在事务中断开"));
        LogDbError(stmt, err);
        return 0;
    }
    return afterExecute(t, [&stmt] { return stmt; }, m_bSynData && journal && stmt.trimmed().startsWith(QLatin1String("insert"), Qt::CaseInsensitive),
                        journal);
}

// The text comes as a function so that a bound statement is written out only when it is
// journalled.
int CDataAgent::afterExecute(ThreadConn &t, const std::function<QString()> &text, bool insert, int journal)
{
    t.changes = -1;   // asked of the connection when wanted: a server may still be running the statement
    if (!m_bSynData || !journal)
        return 1;
    t.changes = t.conn->changes();
    // Read before writeJournal, whose own insert would replace it on the connection.
    const qint64 id = insert ? t.conn->lastInsertIdIfAny() : 0;
    // If the journal row fails, the call reports failure although the statement itself has run.
    if (!writeJournal(text(), QString()))
        return 0;
    // Set after writeJournal, because running the journal row clears idKept.
    t.idKept = insert;
    t.keptId = id;
    return 1;
}

int CDataAgent::ExecuteBound(const CKpBoundStmt &stmt, int journal)
{
    return executeBound(stmt, journal, nullptr);
}

// Runs the lifted form where there is one, else the written-out text through Execute. seen, when
// given, is the text held work is asked about, which spares writing out a long statement.
int CDataAgent::executeBound(const CKpBoundStmt &stmt, int journal, const QString *seen)
{
    const DbDialect::LiftedStatement *lifted = stmt.lifted();
    if (!lifted)
        return Execute(stmt.statement(), journal);
    ThreadConn *tp = &tc();
    if (!tp->usable(m_shared->gen) && !(Connect() && (tp = &tc())))
        return 0;
    ThreadConn &t = *tp;
    // held work is asked about the statement as written
    if (!t.deferred.empty()) {
        const QString text = seen ? *seen : stmt.statement();
        if (!flushFor(t, &text))
            return 0;
    }
    t.idKept = false;
    const auto text = [&stmt] { return stmt.statement(); };
    DbError err;
    if (!t.conn->executeLifted(*lifted, text, &err)) {
        // One silent reconnect after a lost connection, never inside a transaction.
        if (err.connectionLost && t.retry == 0 && !inTrans(t)) {
            t.retry = 1;
            CloseConn();
            int r = executeBound(stmt, journal, seen);
            tc().retry = 0;
            return r;
        }
        if (err.connectionLost && inTrans(t))
            WriteDiagLog(g_pDiagnose, QStringLiteral("数据库连接在事务中断开"));
        LogDbError(text(), err);
        return 0;
    }
    return afterExecute(t, text, lifted->shape.startsWith(QLatin1String("insert"), Qt::CaseInsensitive), journal);
}

qint64 CDataAgent::GetLastChanges()
{
    ThreadConn &t = tc();
    if (t.changes < 0)
        t.changes = t.conn ? t.conn->changes() : 0;
    return t.changes;
}

// Statements run this way are neither journalled nor repeated after a lost connection.
int CDataAgent::ExecuteParams(const QString &stmt, const QVariantList &params)
{
    ThreadConn *tp = &tc();
    if (!tp->usable(m_shared->gen) && !(Connect() && (tp = &tc())))
        return 0;
    ThreadConn &t = *tp;
    if (!flushFor(t, &stmt))
        return 0;
    t.idKept = false;
    if (t.changes < 0)
        t.changes = t.conn->changes();   // the last Execute's, before this statement
    DbError err;
    if (!t.conn->execute(stmt, &err, params)) {
        LogDbError(stmt, err);
        return 0;
    }
    return 1;
}

int CDataAgent::ExecuteQueryParams(const QString &stmt, DbRows &rs, const QVariantList &params)
{
    rs.clear();
    ThreadConn *tp = &tc();
    if (!tp->usable(m_shared->gen) && !(Connect() && (tp = &tc())))
        return 0;
    ThreadConn &t = *tp;
    if (!flushFor(t, &stmt))
        return 0;
    DbError err;
    if (!t.conn->query(stmt, &rs, &err, params)) {
        rs.clear();
        LogDbError(stmt, err);
        return 0;
    }
    return 1;
}

// The last three arguments are ignored. On failure rs is empty, so a caller must check the result
// to tell an error from a query without rows.
int CDataAgent::ExecuteQuery(const QString &stmt, DbRows &rs, unsigned, unsigned, unsigned)
{
    rs.clear();
    ThreadConn *tp = &tc();
    if (!tp->usable(m_shared->gen) && !(Connect() && (tp = &tc())))
        return 0;
    ThreadConn &t = *tp;
    if (!flushFor(t, &stmt))
        return 0;
    DbError err;
    if (!t.conn->query(stmt, &rs, &err)) {
        rs.clear();
        if (isOutOfMemory(err))
            return 0;   // only closed rows: callers stop at once
        if (err.connectionLost && t.retry == 0 && !inTrans(t)) {
            t.retry = 1;
            CloseConn();
            int r = ExecuteQuery(stmt, rs);
            tc().retry = 0;
            return r;
        }
        LogDbError(stmt, err);
        return 0;
    }
    return 1;
}

void CDataAgent::LogDbError(const QString &stmt, const DbError &err)
{
    WriteDiagLog(g_pDiagnose, err.message);
    WriteDiagLog(g_pDiagnose, err.codeText);
    // Running out of memory leaves only the two lines above in the log, with no message box.
    if (isOutOfMemory(err))
        return;
    QString block;
    if (!stmt.isEmpty()) {
        // Masking comes before the text reaches the log, and line breaks are removed so the
        // statement takes one line.
        QString s = MaskSecrets(stmt);
        s.remove(u'\n');
        block = QStringLiteral("sql statement:  ") + s;
    }
    block += QStringLiteral("\n\n");
    // Set once a more exact message has been shown, so that the general one is not added.
    bool shown = false;
    if (err.isSet()) {
        block += QStringLiteral("Provider:\tDescription:%1\nState: %2, Native: %3, Source: %4")
                     .arg(err.message, err.sqlState, QString::number(err.nativeCode), err.source);
        block += u'\n';
        if (err.nativeCode == 3201) {
            daMessage(g_nRunMode != 0
                          ? QStringLiteral("\n无法完成备份工作，指定的路径不存在！\n\n提示：数据只能备份到数据库系统所在的服务器上，请确保备份路径存在")
                          : QStringLiteral("无法完成备份工作，指定的路径不存在！"));
            shown = true;
        }
    }
    WriteDiagLog(g_pDiagnose, block);
    if (!shown)
        daMessage(QStringLiteral("发生了数据库错误！请保存当前的日志文件，\n\n日志文件记录在本软件安装目录的 log 目录下。"));
}

// ---- transactions and the sync journal ----

// Runs the held work before a statement that could see it (any statement when `stmt` is null).
bool CDataAgent::flushFor(ThreadConn &t, const QString *stmt)
{
    // True here means the caller may go on: nothing is held, the statement comes from inside a
    // DeferredScope, or a flush is already running.
    if (t.deferred.empty() || t.ownDepth > 0 || t.flushing)
        return true;
    if (stmt) {
        bool seen = false;
        // One item that sees the statement is enough to flush all of them, in the order they were
        // set.
        for (const auto &d : t.deferred)
            seen = seen || d.second->Sees(*stmt);
        if (!seen)
            return true;
    }
    // The list is moved out first, so work that sets new held work while flushing does not disturb
    // the loop.
    auto work = std::move(t.deferred);
    t.deferred.clear();
    t.flushing = true;
    bool ok = true;
    // Flush stands before "&& ok", so the remaining items run even after one has failed.
    for (auto &d : work)
        ok = d.second->Flush(*this) && ok;
    tc().flushing = false;
    return ok;
}

void CDataAgent::dropDeferred(ThreadConn &t)
{
    t.deferred.clear();
    t.afterCommit.clear();   // the transaction is lost with the connection
}

// Runs the action at once outside a transaction. Inside one it waits for the outermost commit, and
// is dropped if its level or one around it is rolled back.
void CDataAgent::RunAfterCommit(std::function<void()> action)
{
    if (!action)
        return;
    ThreadConn &t = tc();
    if (t.levels.isEmpty() || !t.conn) {
        action();
        return;
    }
    // An action queued at depth 2 becomes one of depth 1 when its savepoint is committed; endTrans
    // does that.
    t.afterCommit.emplace_back(int(t.levels.size()), std::move(action));
}

CKpDeferred *CDataAgent::GetDeferred(const char *key)
{
    for (auto &d : tc().deferred)
        if (d.first == key)
            return d.second.get();
    return nullptr;
}

// Accepts work only inside a transaction. On false the work has been destroyed unflushed, so the
// caller must run the statements itself.
bool CDataAgent::SetDeferred(const char *key, std::unique_ptr<CKpDeferred> work)
{
    ThreadConn &t = tc();
    if (t.levels.isEmpty() || !t.conn)
        return false;
    for (auto &d : t.deferred)
        if (d.first == key) {
            // Work under the same key is replaced, not merged: the earlier item is destroyed
            // without being flushed.
            d.second = std::move(work);
            return true;
        }
    t.deferred.emplace_back(QByteArray(key), std::move(work));
    return true;
}

int CDataAgent::FlushDeferred()
{
    return flushFor(tc(), nullptr) ? 1 : 0;
}

// Scopes nest by counting. Each must end on the thread that began it, because the count lies in
// that thread's entry.
CDataAgent::DeferredScope::DeferredScope(CDataAgent &agent) : m_agent(agent) { ++m_agent.tc().ownDepth; }
CDataAgent::DeferredScope::~DeferredScope() { --m_agent.tc().ownDepth; }

int CDataAgent::GetTransDepth()
{
    return int(tc().levels.size());
}

// Opens the real transaction when no level is open, else a savepoint. An unnamed second level is
// called "kp1"; the name of the first is recorded but not sent.
int CDataAgent::beginLevel(const QString &name)
{
    ThreadConn &t = tc();
    DbError err;
    bool ok;
    QString level = name.isEmpty() ? QStringLiteral("kp%1").arg(t.levels.size()) : name;
    // held work belongs before the savepoint, so that rolling back to it forgets only later work
    if (!t.levels.isEmpty() && !flushFor(t, nullptr))
        return 0;
    if (t.levels.isEmpty())
        ok = t.conn->begin(&err);
    else
        ok = t.conn->savepoint(level, &err);
    if (!ok) {
        LogDbError(QString(), err);
        return 0;
    }
    // Added only after success, so the stack matches what is open on the connection.
    t.levels.append(level);
    return 1;
}

// Ends the innermost level. The name is ignored, so levels must be closed in the reverse order of
// their opening.
int CDataAgent::endTrans(bool commit, const QString &, bool)
{
    ThreadConn &t = tc();
    if (t.levels.isEmpty() || !t.conn) {
        WriteDiagLog(g_pDiagnose, commit ? QStringLiteral("CommitTrans: 没有打开的事务") : QStringLiteral("RollbackTrans: 没有打开的事务"));
        return 0;
    }
    // Flushed while the level is still on the stack, so the work belongs to the transaction. An
    // inner commit leaves held work for the outer one.
    if (t.levels.size() == 1 && commit && !flushFor(t, nullptr)) {
        // the held work failed: nothing of the transaction is kept
        t.levels.clear();
        t.afterCommit.clear();
        t.conn->rollback(nullptr);
        return 0;
    }
    if (!commit)
        t.deferred.clear();   // all of it lies after the transaction's or the savepoint's start
    QString level = t.levels.takeLast();
    const int depth = int(t.levels.size());
    // the savepoint's actions go with it, or pass to the level around it
    for (auto it = t.afterCommit.begin(); it != t.afterCommit.end();) {
        if (it->first > depth) {
            if (!commit) {
                it = t.afterCommit.erase(it);
                continue;
            }
            it->first = depth;
        }
        ++it;
    }
    std::vector<std::pair<int, std::function<void()>>> due;
    // Taken out before the commit, so the actions start with an empty queue and may open
    // transactions of their own; they run only if the commit succeeds.
    if (depth == 0)
        due.swap(t.afterCommit);
    DbError err;
    bool ok;
    if (t.levels.isEmpty()) {
        ok = commit ? t.conn->commit(&err) : t.conn->rollback(&err);
        if (!ok && t.conn->inTransaction())
            t.conn->rollback(nullptr);   // a refused commit leaves nothing half open
    } else if (commit) {
        ok = t.conn->releaseSavepoint(level, &err);
    } else {
        // Rolling back to a savepoint leaves the savepoint itself defined, so it is released as
        // well.
        ok = t.conn->rollbackToSavepoint(level, &err) && t.conn->releaseSavepoint(level, &err);
    }
    if (!ok) {
        LogDbError(QString(), err);
        if (err.connectionLost)
            CloseConn();
        return 0;
    }
    if (commit)
        for (auto &a : due)
            a.second();
    return 1;
}

int CDataAgent::BeginTrans()
{
    if (!Connect())
        return 0;
    ThreadConn &t = tc();
    if (m_bSynData) {
        // Journal rows are grouped by one id per transaction, so with the journal on a second
        // BeginTrans is refused; without it, the call opens a savepoint.
        if (!t.transId.isEmpty()) {
            daMessage(QStringLiteral("不能嵌套事务！"));
            WriteDiagLog(g_pDiagnose, QStringLiteral("不能嵌套事务！"));
            return 0;
        }
        if (!beginLevel(QString()))
            return 0;
        QString id;
        if (!CKpString::GetNewGUID(id, 1)) {
            // Without an id the rows could not be grouped, so the level just opened is undone.
            endTrans(false, QString(), false);
            return 0;
        }
        t.transId = id;
        t.order = 0;
        return 1;
    }
    return beginLevel(QString());
}

int CDataAgent::CommitTrans()
{
    tc().transId.clear();
    int r = endTrans(true, QString(), false);
    // Notified only after a successful commit, since other connections cannot see the journal rows
    // before that.
    if (r && m_bSynData && g_stDbEnv.lsNoticeSyn)
        g_stDbEnv.lsNoticeSyn();
    return r;
}

int CDataAgent::RollbackTrans()
{
    tc().transId.clear();
    return endTrans(false, QString(), false);
}

// In run mode 0 the name is dropped and the plain transaction is used. Otherwise levels may nest
// with the journal on too, and only "impDO", in any letter case, gets a journal id.
int CDataAgent::BeginNameTrans(const QString &name)
{
    if (g_nRunMode == 0)
        return BeginTrans();
    if (!Connect() || !beginLevel(name))
        return 0;
    if (m_bSynData && name.compare(QLatin1String("impDO"), Qt::CaseInsensitive) == 0) {
        QString id;
        if (!CKpString::GetNewGUID(id, 1)) {
            RollbackNameTrans(name);
            return 0;
        }
        tc().transId = id;
        tc().order = 0;
    }
    return 1;
}

int CDataAgent::CommitNameTrans(const QString &name)
{
    if (g_nRunMode == 0)
        return CommitTrans();
    if (!endTrans(true, name, true))
        return 0;
    if (m_bSynData && name.compare(QLatin1String("impDO"), Qt::CaseInsensitive) == 0 && g_stDbEnv.lsNoticeSyn)
        g_stDbEnv.lsNoticeSyn();
    return 1;
}

int CDataAgent::RollbackNameTrans(const QString &name)
{
    if (g_nRunMode == 0)
        return RollbackTrans();
    return endTrans(false, name, true);
}

QString CDataAgent::GetTransID()
{
    return tc().transId;
}

// Sets the number of the next journal row: after 5, the following rows get 5 and 6.
void CDataAgent::SetOrderInTrans(int order)
{
    tc().order = order;
}

int CDataAgent::writeJournal(const QString &stmt, const QString &siteId)
{
    ThreadConn &t = tc();
    // Rows count up from 0 within a transaction, and the number is used up even if writing the row
    // then fails.
    const int order = t.order++;
    // bound values: a long statement is neither quoted a second time nor parsed again by the rewriter,
    // and the row's shape runs from its prepared form
    static const QString kind = QStringLiteral("insert into _tq_waitSyn (transID,soID,orderInTrans,opStmt) values (?,?,?,?)");
    thread_local CKpBoundStmt row;  // its buffers kept from one row to the next
    row.clear();
    row.sql(u"insert into _tq_waitSyn (transID,soID,orderInTrans,opStmt) values (")
        .text(t.transId)
        .sql(u",")
        .text(siteId.isEmpty() ? g_strSiteId : siteId)
        .sql(u",")
        .number(QString::number(order))
        .sql(u",")
        .text(stmt)
        .sql(u")");
    // Journal is 0 here, otherwise each journal row would write another one without end.
    return executeBound(row, 0, &kind);
}

int CDataAgent::InsSynStmt(const QString &stmt, const QString &siteId)
{
    // Comes before the test of m_bSynData, because opening the connection can switch the journal
    // off when its table is absent. The statement is only recorded here, not run.
    if (!Connect())
        return 0;
    if (!m_bSynData)
        return 1;
    return writeJournal(stmt, siteId);
}
