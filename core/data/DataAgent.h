// The one road to a database: connection rules, statements, queries, error reports, transactions,
// the sync journal and the maintenance operations. One connection per thread that uses the agent.
#pragma once
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include "core/data/KpConfig.h"
#include "platform/db/DbConnection.h"

struct _st_adbdd_field_;
class CKpRs;
class CKpBoundStmt;
class CDataAgent;

// Connection inputs and hooks that other parts fill in (application object, login, account sets).
struct _stDbEnv
{
    QString strDbName = QStringLiteral("kp");   // the database name of the product attributes
    QString strProductVer;                      // the program version "a.b.c.d"
    QString strJetDbPath;                       // the database file of the account set in use; empty by default
    _stConnCfg sqlCfg;                          // server settings: field[1] server, [2] user id, [3] password, [4] catalog
    QString strPassFile;                        // the password file for server settings without a password
    // The application object's work around each upgrade step (1 goes on); empty: 1.
    std::function<int(quint32 step)> hookBeforeDBUPd;
    std::function<int(quint32 step)> hookAfterDBUPd;
    // The login server's data-synchronisation notice after a journaled commit.
    std::function<void()> lsNoticeSyn;
    // The table of a data object and its key field (the first field); for the binary fields.
    std::function<QString(int doIndex)> doTable;
    std::function<const _st_adbdd_field_ *(int doIndex)> doKeyField;
    // The data-source expression of a data object ("fn_name(p1,p2)" for a stored parameter query).
    std::function<QString(int doIndex)> doSource;
};
extern _stDbEnv g_stDbEnv;

// Work held back on the calling thread's transaction (the day books' balance shifts), run at once
// before the first statement that could see it, before a savepoint and before the commit; forgotten
// when the transaction rolls back.
class CKpDeferred
{
public:
    virtual ~CKpDeferred() = default;
    // Runs the held work through the agent; false when a statement of it failed.
    virtual bool Flush(CDataAgent &agent) = 0;
    // Whether the statement could read or change what the held work would write.
    virtual bool Sees(const QString &stmt) const { Q_UNUSED(stmt); return true; }
};

// A connection kept by its holder between uses (a list's load worker, which runs on a new thread for
// every load): lent to a thread by CDataAgent::ConnectHeld, taken back by ReleaseHeld, closed with the
// holder. Used only while it is of the agent's current database choice.
struct KpHeldConn
{
    std::unique_ptr<DbConnection> conn;
    QString connStr;
    int gen = 0;
    std::weak_ptr<void> owner;   // the agent's connection table it came from
};

enum { KP_CURSOR_FORWARD = 0, KP_LOCK_READONLY = 1, KP_LOCK_OPTIMISTIC = 3, KP_CMD_TEXT = 1 };

class CDataAgent
{
public:
    CDataAgent();
    CDataAgent(const CDataAgent &other);
    CDataAgent &operator=(const CDataAgent &other);
    virtual ~CDataAgent();

    // Connection
    int Connect(const QString &strConn = QString());
    int SetDbFile(const QString &path, int reconnect);
    void CloseConn();
    int ResetConn();
    // Connect for the calling thread with the held connection when it still reaches the database in use
    // (the same connection string, no other database chosen since, no maintenance closing); otherwise
    // it is closed and a new connection opened. `held` is empty after.
    int ConnectHeld(std::unique_ptr<KpHeldConn> &held);
    // Takes the calling thread's connection back into `held` (closed instead when it is broken or a
    // transaction is open on it).
    void ReleaseHeld(std::unique_ptr<KpHeldConn> &held);
    // Takes the connection of a holder that goes (a closed list): a later holder without a usable one
    // of its own gets it in ConnectHeld instead of a new one, which on a server costs more than a
    // list's first screen. Kept for server databases only, a few at most; maintenance closing ends them.
    void ParkHeld(std::unique_ptr<KpHeldConn> &held);
    int Execute(const QString &stmt, int journal = 0);
    // The same for a statement given as its fixed text and values (CKpBoundStmt): bound without being
    // written out and lifted again; the journal and an error get the statement written out.
    int ExecuteBound(const CKpBoundStmt &stmt, int journal = 0);
    // Rows the last successful Execute of the calling thread inserted, updated or deleted.
    qint64 GetLastChanges();
    int ExecuteQuery(const QString &stmt, DbRows &rs, unsigned cursorType = KP_CURSOR_FORWARD,
                     unsigned lockType = KP_LOCK_READONLY, unsigned options = KP_CMD_TEXT);
    // Statements with bound values (`?`), for binary fields and values that are not to be quoted.
    int ExecuteParams(const QString &stmt, const QVariantList &params);
    int ExecuteQueryParams(const QString &stmt, DbRows &rs, const QVariantList &params);
    void LogDbError(const QString &stmt, const DbError &err);
    void SetConnNetMode(int mode) { m_nNetMode = mode; }
    int GetConnNetMode() const { return m_nNetMode; }
    // The calling thread's connection (null before Connect).
    DbConnection *GetConn();
    // Which database the agent reaches (password masked).
    QString GetDsnStr() const;
    // 0 when there is no connection yet.
    int SetQueryTimeout(quint16 seconds);
    int SetLoginTimeout(quint16 seconds);
    qint64 GetLastInsertId();
    DbEngine GetEngine() const;

    // Transactions and the sync journal
    int BeginTrans();
    int CommitTrans();
    int RollbackTrans();
    int BeginNameTrans(const QString &name = QString());
    int CommitNameTrans(const QString &name = QString());
    int RollbackNameTrans(const QString &name = QString());
    int InsSynStmt(const QString &stmt, const QString &siteId = QString());
    QString GetTransID();
    void SetOrderInTrans(int order);
    void SetSynData(int on) { m_bSynData = on ? 1 : 0; }
    int IsSynData() const { return m_bSynData; }
    // Transactions open on the calling thread's connection (nesting depth).
    int GetTransDepth();
    // Work that belongs to the calling thread's transaction but not to the database (in-memory lists,
    // settings files): run after its outermost commit, dropped on its roll-back (or with the savepoint
    // it was queued in); run at once outside a transaction.
    void RunAfterCommit(std::function<void()> action);

    // Held work of the calling thread's transaction under its key (null when none is held).
    CKpDeferred *GetDeferred(const char *key);
    // Holds the work until a statement could see it; only inside a transaction of the agent (false
    // otherwise, and the work is not kept).
    bool SetDeferred(const char *key, std::unique_ptr<CKpDeferred> work);
    // Runs the held work now; 0 when it failed (the statement that needed it then fails too).
    int FlushDeferred();
    // The holder's own statements: while a scope lives on the thread, they leave the work held.
    class DeferredScope
    {
    public:
        explicit DeferredScope(CDataAgent &agent);
        ~DeferredScope();
        DeferredScope(const DeferredScope &) = delete;
        DeferredScope &operator=(const DeferredScope &) = delete;

    private:
        CDataAgent &m_agent;
    };

    // Maintenance
    int CreateDB(const QString &name, const QString &unused = QString());
    int CheckIfDbExist(QString &name, int create, int *exists, int *created);
    int CheckIfProcExist(const QString &name);
    int DeleteDatabase(QString &name);
    int CompactJetDB();
    // Replaces the contents of the file database in use with those of a checked database file in
    // one online copy, every connection of the agent closed first and the calling thread's opened
    // again; 0 (err set) when the copy failed, the database then as it was.
    int CopyFileIntoDb(const QString &file, DbError *err);
    // Closes every connection of the agent (all threads, parked ones included).
    void CloseAllConns() { closeAllConns(); }
    int GetRecCount(QString &out, const QString &table, const QString &cdtn);
    int GetRecCount(quint32 &out, const QString &table, const QString &cdtn);
    int IsDup(const QString &table, const _st_adbdd_field_ *fld, const QString &value, const QString &extra);
    int SvBLOBFieldByFile(int doIndex, const _st_adbdd_field_ *fld, const QString &keyValue, const QString &path);
    int LoadBLOBFieldToFile(int doIndex, const _st_adbdd_field_ *fld, const QString &keyValue, QString &outPath);
    // A stored parameter query is a row (qryName, qrySql with `?` in the order of its parameters) of
    // _tq_paramQry; values are "field=value" texts.
    int GetRsFromParamQry(const QString &stmt, DbRows &rs, int doIndex, const QStringList &values,
                          unsigned cursorType = KP_CURSOR_FORWARD, unsigned lockType = KP_LOCK_READONLY,
                          unsigned options = KP_CMD_TEXT);
    int ChgColumnProp(const QString &table, const QString &column, const QString &prop, int value);

    // The database file of the system's database (SQLite).
    static QString SystemDbFile();
    // The connection string of a database on the configured server (address, user and password of
    // the system's server settings).
    static QString ServerConnStr(const QString &database);
    // The connection string and its parameters: the Jet forms name a file, the sqloledb form a server.
    static bool ParseConnStr(const QString &strConn, DbConnectParams *params, QString *why);
    // A statement with the values of password columns replaced by "***".
    static QString MaskSecrets(const QString &stmt);

private:
    struct ThreadConn;
    struct Shared;
    ThreadConn &tc();
    QString chooseConnStr(bool *versionCheck) const;
    int openConn(ThreadConn &t, const QString &strConn, bool versionCheck);
    int writeJournal(const QString &stmt, const QString &siteId);
    // ExecuteBound; held work is asked about `seen` where given, else about the statement written out.
    int executeBound(const CKpBoundStmt &stmt, int journal, const QString *seen);
    // After a statement ran: its change count, and its journal row where it is journalled.
    int afterExecute(ThreadConn &t, const std::function<QString()> &text, bool insert, int journal);
    int endTrans(bool commit, const QString &name, bool named);
    int beginLevel(const QString &name);
    bool inTrans(ThreadConn &t) const;
    bool flushFor(ThreadConn &t, const QString *stmt);
    static void dropDeferred(ThreadConn &t);
    void closeAllConns();
    bool heldUsable(const KpHeldConn &h, const QString &connStr) const;
    std::unique_ptr<KpHeldConn> takeParked(const QString &connStr);

    std::shared_ptr<Shared> m_shared;
    QString m_strDbFile;
    QString m_strOwnConn;     // a connection string given to Connect, kept for reconnection
    mutable QString m_strConn;
    int m_bSynData = 0;
    int m_nNetMode = 0;
};
