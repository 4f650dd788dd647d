/*
 * Builds the "from" and "where" clauses of the stage statistics for the cash and the bank book.
 * For "from", SetStatClause turns the typed stage into two dates, writes them back to the page and
 * the statistic's values, and has KpStageStatSource build the joined query; for "where" it adds
 * the project and account filters. The flag given at construction selects the book. A stage that
 * cannot be read widens the statistic to the whole book.
 */
#include "app/finance/DHStageStat.h"

#include "app/PostingCommon.h"
#include "app/PostingHelpers.h"
#include "core/data/KpString.h"

#include <QDate>

// Subquery a sums the entries within the stage, b everything up to its end. For 2024-03-01 to
// 2024-03-31, sgBalance covers March alone and soBalance also all earlier days. The inner join
// drops a project without entries in the stage. With begin empty neither part has a date filter
// and both balances agree.
QString KpStageStatSource(bool bank, const QString &begin, const QString &end)
{
    QString stage, untilEnd;
    if (!begin.isEmpty()) {
        stage = QStringLiteral(" where dayBookDate between #%1# and #%2# ").arg(begin, end);
        untilEnd = QStringLiteral(" where dayBookDate<=#%1# ").arg(end);
    }
    if (!bank)
        return QStringLiteral("(select a.projectId, a.projectName,a.debit, a.crebit, a.sgBalance, b.soBalance from (\t"
                              "select projectId,projectName,sum(debit) as debit, sum(crebit) as crebit, "
                              "sum(addBalance) as sgBalance from v_soCashDayForStat %1 group by projectId,projectName"
                              ") a inner join (\tselect projectId,projectName,sum(addBalance) as soBalance from "
                              "v_soCashDayForStat %2 group by projectId,projectName) b "
                              "on a.projectId=b.projectId ) as c")
            .arg(stage, untilEnd);
    return QStringLiteral("(select a.projectId,a.projectName,a.accountId,a.debit, a.crebit, a.sgBalance, b.soBalance from (\t"
                          "select projectId,projectName,accountId,sum(debit) as debit, sum(crebit) as crebit, "
                          "sum(addBalance) as sgBalance from v_soDepositDayForStat %1 group by projectId,projectName,accountId"
                          ") a inner join (\tselect projectId,projectName,accountId,sum(addBalance) as soBalance from "
                          "v_soDepositDayForStat %2 group by projectId,projectName,accountId) b "
                          "on a.projectId=b.projectId and a.accountId=b.accountId ) as c")
        .arg(stage, untilEnd);
}

int CDHSoStageStat::SetStatClause(const QString &kind, QString &clause, int *handled)
{
    clause.clear();
    auto value = [this](const char *name) {
        return m_pStatVal ? m_pStatVal->value(QLatin1String(name)).trimmed() : QString();
    };
    if (kind == QLatin1String("where")) {
        if (handled)
            *handled = 1;
        QStringList names{QStringLiteral("projectId"), QStringLiteral("projectName")};
        if (m_bBank)
            names << QStringLiteral("accountId");
        // The typed text is the like pattern, quoted.
        for (const QString &name : names) {
            const QString v = value(name.toLatin1().constData());
            // Each condition ends in "and", so the clause needs a further condition after it.
            if (!v.isEmpty())
                clause += QStringLiteral(" %1 like '%2' and  ").arg(name, CKpString::QuoteValue(v));
        }
        return 1;
    }
    if (kind == QLatin1String("from")) {
        if (handled)
            *handled = 1;
        QString b, e;
        QDate db, de;
        // If one step fails both dates are cleared, so a half-read stage is never used.
        if (!GetStageDateRange(value("dayBookDate"), b, e) || !kppost::parseDate(b, &db) || !kppost::parseDate(e, &de)) {
            b.clear();
            e.clear();
        } else {
            b = db.toString(QStringLiteral("yyyy-MM-dd"));
            e = de.toString(QStringLiteral("yyyy-MM-dd"));
        }
        // the page and the statistic's values show the stage used
        const QString used = b.isEmpty() ? QString() : QString::fromUtf8("%1至%2").arg(b, e);
        SetCtrlAttr(QStringLiteral("dayBookDate"), QString(), used);
        if (m_pStatVal)
            m_pStatVal->insert(QStringLiteral("dayBookDate"), used);
        clause = KpStageStatSource(m_bBank, b, e);
        return 1;
    }
    if (handled)
        *handled = 0;
    // Other kinds are reported as not handled, with an empty clause.
    return 0;
}
