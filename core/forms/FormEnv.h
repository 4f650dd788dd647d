// What the field helpers read of the application core: the product attributes they use, the
// permitted branches, the catalogue lookups and the information box.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QtGlobal>

struct _st_adbdd_field_;
class QDateTime;

// The product attributes the form builder reads.
struct KpFormEnv {
    quint32 soDOID = 0;        // branch data object; 0 none
    int singleSO = 0;          // 1: the system runs with a single branch
    quint16 formColumns = 4;   // default form columns per row
    int soInBillId = 0;        // 1: formal numbers begin with the record's branch code
    int showCapsSum = 0;       // 1: detail sum rows show the total in words
};
// The product's values (CKpCoreApp::SetProductAttr), or those of KP_SetFormEnv while it is set.
KpFormEnv KP_FormEnv();
// Values used in place of the product's (kept by address; null: the product's again).
void KP_SetFormEnv(const KpFormEnv *env);

// Information box with the product title (information icon).
int KP_FormInfoBox(const QString &text);

// Index of the catalogue data object whose doName equals name without regard to case; -1 when none.
int KP_FindDOByName(const QString &name);
// A memo of answers kept on the thread while the outermost of its scopes lives (inner scopes share
// it); memo() is null when none lives. Tag tells memos of the same map type apart.
template <class Tag, class Map>
class KpThreadMemoScope
{
public:
    KpThreadMemoScope()
    {
        if (!slot()) {
            slot() = new Map;
            m_owner = true;
        }
    }
    ~KpThreadMemoScope()
    {
        if (m_owner) {
            delete slot();
            slot() = nullptr;
        }
    }
    KpThreadMemoScope(const KpThreadMemoScope &) = delete;
    KpThreadMemoScope &operator=(const KpThreadMemoScope &) = delete;
    static Map *memo() { return slot(); }

private:
    static Map *&slot()
    {
        static thread_local Map *p = nullptr;
        return p;
    }
    bool m_owner = false;
};

// While a scope lives on the thread (the outermost counts), a name KP_FindDOByName was asked before is
// answered as it was then: for work during which the catalogue stays as it is.
using KpDONamesOnce = KpThreadMemoScope<struct KpDONamesTag, QHash<QString, int>>;

// The permitted branches of the user: keys and names in turn (g_arrSOSelList).
QStringList KP_PermittedSOKeys();
QStringList KP_PermittedSONames();
// Each text in single quotes (quotes doubled), joined by ",".
QString KP_QuotedList(const QStringList &values);

// The C run time's atoi.
int KP_Atoi(const QString &text);
// strftime over a local date and time; characters that are no pattern pass unchanged.
QString KP_StrfTime(const QDateTime &when, const QString &pattern);

// Type words of the field grammar.
bool KP_IsSeparator(const _st_adbdd_field_ *fld);
bool KP_IsNumberType(const QString &dataType);

class DbConnection;

// A unit of work of its own on the calling thread's connection: a transaction, or a savepoint
// inside the caller's transaction. Not committed when it goes out of scope: rolled back.
class KpLocalTrans
{
public:
    explicit KpLocalTrans(const QString &name);
    ~KpLocalTrans();
    bool ok() const { return m_open; }
    DbConnection *conn() const { return m_conn; }
    // Statements and queries on the connection; a failure is logged, no box is shown.
    bool exec(const QString &sql);
    bool commit();
    void rollback();

private:
    DbConnection *m_conn = nullptr;
    QString m_name;
    bool m_nested = false;
    bool m_open = false;
};
