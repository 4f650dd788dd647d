/*
 * Collects a statement's values beside its shape and runs the statement in one of two forms. The
 * flag given at construction decides where each added value goes: into the list to bind, or into
 * the list of literals. Values must therefore be added in the order of the shape's marks. exec()
 * and read() then send the shape with its bound values to the agent, or the text that literal()
 * puts together.
 */
#include "app/PostingSql.h"

#include "app/PostingCommon.h"
#include "core/base/KpDOHooker.h"
#include "core/data/DataAgent.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpRs.h"

namespace kppost {

bool BindsValues()
{
    return g_pDataAgent && !g_pDataAgent->IsSynData() && g_pDataAgent->GetEngine() == DbEngine::Sqlite;
}

KpSql &KpSql::text(const QString &v)
{
    // Only the literal form is escaped; in a bound value the escaping would become part of the
    // stored text.
    if (m_bound)
        m_values << v;
    else
        m_literals << u'\'' + q(v) + u'\'';
    return *this;
}

KpSql &KpSql::money(KpMoney v)
{
    if (!m_bound)
        m_literals << v.toString();
    else if (v.units() % KpMoney::kUnit == 0)
        m_values << qlonglong(v.units() / KpMoney::kUnit);
    else
        m_values << v.toDouble();   // one correctly rounded division, as the lifter reads the decimal
    return *this;
}

KpSql &KpSql::integer(qint64 v)
{
    if (m_bound)
        m_values << qlonglong(v);
    else
        m_literals << QString::number(v);
    return *this;
}

KpSql &KpSql::number(const QString &literal)
{
    if (!m_bound) {
        m_literals << literal;
        return *this;
    }
    // the lifter's reading: the minus stays in the statement before the value, which is an integer
    // without a point, else the digits divided by the power of ten of the decimals
    const bool minus = literal.startsWith(u'-');
    // "-12.50" gives mantissa 1250 with 2 decimals and binds -(1250 / 100) = -12.5; "-7" has no
    // point and binds the integer -7.
    qint64 mantissa = 0;
    int decimals = 0;
    bool point = false;
    for (qsizetype i = minus ? 1 : 0; i < literal.size(); ++i) {
        const QChar c = literal[i];
        if (c == u'.') {
            point = true;
            continue;
        }
        mantissa = mantissa * 10 + (c.unicode() - u'0');
        decimals += point;
    }
    static constexpr double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    if (!point)
        m_values << qlonglong(minus ? -mantissa : mantissa);
    else
        m_values << (minus ? -1.0 : 1.0) * (double(mantissa) / kPow10[qMin(decimals, 15)]);
    return *this;
}

QString KpSql::literal() const
{
    QString out;
    out.reserve(m_shape.size() + 16 * m_literals.size());
    qsizetype k = 0;
    for (const QChar c : m_shape) {
        // Only the shape is scanned, so a question mark inside an inserted text is not taken for
        // the next value's mark.
        if (c == u'?' && k < m_literals.size())
            out += m_literals[k++];
        else
            out += c;
    }
    return out;
}

int KpSql::exec(CKpDOHooker *h) const
{
    if (!m_bound)
        return kppost::exec(h, literal());
    return g_pDataAgent ? g_pDataAgent->ExecuteParams(m_shape, m_values) : 0;
}

bool KpSql::read(DbRows *rows, bool firstOnly) const
{
    if (!g_pDataAgent)
        return false;
    // The limit belongs to the caller's rows object, so it is taken off again below, also after a
    // failure; otherwise the object's next query would be cut to one row.
    rows->setRowLimit(firstOnly ? 1 : 0);
    const bool ok = m_bound ? g_pDataAgent->ExecuteQueryParams(m_shape, *rows, m_values) != 0
                            : g_pDataAgent->ExecuteQuery(literal(), *rows) != 0;
    rows->setRowLimit(0);
    return ok;
}

QString cell(const DbRows &rows, int i)
{
    return CKpRs::ValueText(rows.value(i), rows.valueType(i));
}

}  // namespace kppost
