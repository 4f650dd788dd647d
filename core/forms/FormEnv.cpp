/*
 * Gives the form code one narrow way to the product's attributes, the object catalogue, the user's
 * permitted branches and the database connection. The plain functions mostly read shared globals
 * and return copies, so a caller holds no reference into them. A set override replaces the
 * product's attributes, and a memo scope living on the thread lets repeated name lookups skip the
 * catalogue scan. KpLocalTrans carries its state from constructor to destructor: it opens,
 * statements run, and whatever was not committed is undone.
 */
#include "core/forms/FormEnv.h"
#include "core/data/KpString.h"

#include "core/base/KpCatalog.h"
#include "core/base/KpProduct.h"
#include "core/data/PageAnswer.h"
#include "core/data/KpGlobals.h"
#include "core/data/DataDefineFile.h"
#include "core/forms/ModCfgReader.h"
#include "platform/win/MessageBoxService.h"

#include <QDateTime>
#include <QHash>
#include <ctime>

namespace {
// Borrowed, not owned: the object must outlive its use here, until another address or null is set.
const KpFormEnv *s_env = nullptr;
}

KpFormEnv KP_FormEnv()
{
    if (s_env)
        return *s_env;
    const _stProduct &p = KP_GetProduct();
    KpFormEnv env;
    env.soDOID = p.soDOID;
    env.singleSO = p.singleSO;
    env.formColumns = p.formColumns;
    env.soInBillId = p.soInBillId;
    env.showCapsSum = p.showCapsSum;
    return env;
}

void KP_SetFormEnv(const KpFormEnv *env)
{
    s_env = env;
}

int KP_FormInfoBox(const QString &text)
{
    if (KP_PageNoAnswerTakesBox(MB_OK))
        return IDOK;
    return kp::win::MessageBoxService::show(text, g_strProductTitle, MB_OK | MB_ICONINFORMATION);
}

int KP_FindDOByName(const QString &name)
{
    if (name.isEmpty())
        return -1;
    // Keys keep their case, so "Abc" and "abc" take two entries with the same answer. A miss is
    // stored as -1 too, which spares a second full scan.
    QHash<QString, int> *memo = KpDONamesOnce::memo();
    if (memo) {
        const auto it = memo->constFind(name);
        if (it != memo->cend())
            return *it;
    }
    int found = -1;
    const quint32 n = KP_GetDOCount();
    for (quint32 i = 0; i < n && found < 0; ++i) {
        const _VIEW_ATTR_ *va = KP_GetViewAttr(i);
        if (va && va->doName.compare(name, Qt::CaseInsensitive) == 0)
            found = int(i);
    }
    if (memo)
        memo->insert(name, found);
    return found;
}

QStringList KP_PermittedSOKeys()
{
    QStringList out;
    // Keys sit at even positions. The bound i + 1 drops a last key that has no name, so keys and
    // names stay the same length: five entries give two of each.
    for (qsizetype i = 0; i + 1 < g_arrSOSelList.size(); i += 2)
        out << g_arrSOSelList.at(i);
    return out;
}

QStringList KP_PermittedSONames()
{
    QStringList out;
    for (qsizetype i = 0; i + 1 < g_arrSOSelList.size(); i += 2)
        out << g_arrSOSelList.at(i + 1);
    return out;
}

QString KP_QuotedList(const QStringList &values)
{
    QStringList q;
    for (const QString &v : values)
        q << CKpString::QuotedLiteral(v);
    // An empty list gives an empty string, which a caller building an "in (...)" must handle
    // itself.
    return q.join(u',');
}

int KP_Atoi(const QString &text)
{
    return kpmodcfg::ToInt(text);
}

QString KP_StrfTime(const QDateTime &when, const QString &pattern)
{
    if (pattern.isEmpty())
        return QString();
    std::tm tm{};
    const QDate d = when.date();
    const QTime t = when.time();
    tm.tm_year = d.year() - 1900;
    tm.tm_mon = d.month() - 1;
    tm.tm_mday = d.day();
    tm.tm_hour = t.hour();
    tm.tm_min = t.minute();
    tm.tm_sec = t.second();
    // Qt counts Monday 1 to Sunday 7, struct tm Sunday 0 to Saturday 6: 7 % 7 gives 0.
    tm.tm_wday = d.dayOfWeek() % 7;
    tm.tm_yday = d.dayOfYear() - 1;
    tm.tm_isdst = -1;
    const QByteArray fmt = pattern.toUtf8();
    // Room for expansion: the 6 bytes of "%Y%m%d" get 112. A result that does not fit makes
    // strftime return 0, and the text comes back empty.
    QByteArray buf(fmt.size() * 8 + 64, '\0');
    const size_t n = std::strftime(buf.data(), size_t(buf.size()), fmt.constData(), &tm);
    return QString::fromUtf8(buf.constData(), qsizetype(n));
}

bool KP_IsSeparator(const _st_adbdd_field_ *fld)
{
    return fld
           && (fld->dataType.compare(QLatin1String("separater"), Qt::CaseInsensitive) == 0
               || fld->fldName.startsWith(QLatin1String("separater_"), Qt::CaseInsensitive));
}

bool KP_IsNumberType(const QString &dataType)
{
    // Matched as prefixes, so "decimal(18,2)" counts as a number.
    static const char *const words[] = {"int", "long", "float", "double", "money", "decimal", "numeric",
                                        "real", "smallint", "bigint", "tinyint", "currency", "number"};
    for (const char *w : words)
        if (dataType.startsWith(QLatin1String(w), Qt::CaseInsensitive))
            return true;
    return false;
}

#include "core/data/DataAgent.h"
#include "core/data/Diagnose.h"
#include "platform/db/DbConnection.h"

KpLocalTrans::KpLocalTrans(const QString &name) : m_name(name)
{
    if (!g_pDataAgent || !g_pDataAgent->Connect())
        return;
    m_conn = g_pDataAgent->GetConn();
    if (!m_conn)
        return;
    DbError err;
    // Decides for the whole life of the object whether commit and rollback act on a savepoint or
    // on the transaction itself.
    m_nested = m_conn->inTransaction();
    m_open = m_nested ? m_conn->savepoint(m_name, &err) : m_conn->begin(&err);
    if (!m_open)
        WriteDiagLog(g_pDiagnose, err.message);
}

KpLocalTrans::~KpLocalTrans()
{
    rollback();
}

bool KpLocalTrans::exec(const QString &sql)
{
    if (!m_open)
        return false;
    DbError err;
    if (m_conn->execute(sql, &err))
        return true;
    WriteDiagLog(g_pDiagnose, err.message + QStringLiteral("\t") + sql);
    return false;
}

bool KpLocalTrans::commit()
{
    if (!m_open)
        return false;
    DbError err;
    const bool ok = m_nested ? m_conn->releaseSavepoint(m_name, &err) : m_conn->commit(&err);
    if (!ok) {
        WriteDiagLog(g_pDiagnose, err.message);
        // m_open must still be true here, or rollback would return at once.
        rollback();
        return false;
    }
    m_open = false;
    return true;
}

void KpLocalTrans::rollback()
{
    if (!m_open)
        return;
    m_open = false;
    DbError err;
    if (m_nested) {
        // Rolling back to a savepoint leaves it defined, so it is released as well; the caller's
        // transaction stays open.
        if (m_conn->rollbackToSavepoint(m_name, &err))
            m_conn->releaseSavepoint(m_name, &err);
    } else {
        m_conn->rollback(&err);
    }
}
