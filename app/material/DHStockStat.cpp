/*
 * Builds the SQL for the stock statistics and their detail levels. A data object id picks a row of
 * a small table, and that row decides the group keys and the drill-down conditions. For the "from"
 * clause the period text becomes two dates and a derived table of three united selects over the
 * stock ledger; for the "where" clause the values typed into the statistic become conditions on
 * the group keys. The period works only inside the derived table, because its result has no date
 * column.
 */
#include "app/material/DHStockStat.h"

#include "app/PostingCommon.h"
#include "app/PostingHelpers.h"
#include "core/data/KpString.h"

#include <QDate>

struct KpStockStatKind {
    quint32 doid;
    int level;            // 1 the statistic, 2 its detail level
    const char *keys;     // group keys of the derived table
    const char *ownKey;   // the key of the drill-down condition
    bool typeLevels;      // MT1..MT3 in the drill-down condition
};

namespace {
// The keys serve as select list, as group by list and, at level 1, as the list of fields that may
// be filtered, so they must be plain column names separated by commas without blanks.
const KpStockStatKind kStockStatKinds[] = {
    {269, 1, "materialInfoId,materialName,MT1,MT2,MT3,spec,unit,stockName", "materialInfoId", true},
    {270, 2, "materialInfoId,materialName,MT1,MT2,MT3,spec,stockName", "materialInfoId", true},
    {272, 1, "materialName,MT1,MT2,MT3,unit,stockName", "materialName", true},
    {273, 2, "materialName,MT1,MT2,MT3,stockName", "materialName", true},
    {275, 1, "materialType,unit,stockName", "materialType", false},
    {276, 2, "materialType,stockName", "materialType", false},
};

const KpStockStatKind *stockStatKind(quint32 doid)
{
    for (const KpStockStatKind &k : kStockStatKinds)
        if (k.doid == doid)
            return &k;
    return nullptr;
}

// The period as two dates "yyyy-MM-dd"; false when the text gives none.
bool stockStatPeriod(const QString &text, QString &begin, QString &end)
{
    // Both ends must parse; otherwise both texts are cleared, so a caller never sees half a
    // period.
    QString b, e;
    QDate db, de;
    if (!GetStageDateRange(text.trimmed(), b, e) || !kppost::parseDate(b, &db) || !kppost::parseDate(e, &de)) {
        begin.clear();
        end.clear();
        return false;
    }
    begin = db.toString(QStringLiteral("yyyy-MM-dd"));
    end = de.toString(QStringLiteral("yyyy-MM-dd"));
    return true;
}

QString statValue(const QHash<QString, QString> *map, const char *name)
{
    return map ? map->value(QLatin1String(name)).trimmed() : QString();
}
} // namespace

// The period text may be anything: one that does not parse gives a statistic over the whole
// ledger. An unknown data object gives an empty string and leaves begin and end untouched.
QString KpStockStatSource(quint32 doid, const QString &period, QString *begin, QString *end)
{
    const KpStockStatKind *k = stockStatKind(doid);
    if (!k)
        return QString();
    QString b, e, inPeriod, opening, closing;
    if (stockStatPeriod(period, b, e)) {
        inPeriod = QStringLiteral(" where stockDate between #%1# and #%2# ").arg(b, e);
        opening = QStringLiteral(" where stockDate<#%1# ").arg(b);
        closing = QStringLiteral(" where stockDate<=#%1# ").arg(e);
    } else {
        // Without a period, rows dated 1900-01-01 are the opening balance, later rows are the
        // movements, and the closing part keeps its empty condition and sums everything.
        inPeriod = QStringLiteral(" where stockDate>#1900-01-01# ");
        opening = QStringLiteral(" where stockDate=#1900-01-01# ");
    }
    if (begin)
        *begin = b;
    if (end)
        *end = e;
    const QString keys = QLatin1String(k->keys);
    // Each part yields the type, the keys and the same eight number columns in the same order, as
    // union all requires; the columns a part does not supply are zeros.
    auto part = [&](const char *type, const char *numbers, const QString &cdtn) {
        return QStringLiteral("select '%1' as type,%2,%3 from v_mtrlBill_full %4 group by %2")
            .arg(QString::fromUtf8(type), keys, QLatin1String(numbers), cdtn);
    };
    // A key gets up to three rows. With 10 in stock before the period, 5 in and 3 out during it,
    // the first row holds in 5 and out 3, the second beginQtty 10, the third addQtty 12; summing
    // them per key gives one complete line.
    return u'(' +
           part("期间",
                "0 as beginQtty,0 as beginAmt,sum(inQtty) as inQtty,sum(inAmt) as inAmt,sum(outQtty) as outQtty,"
                "sum(outAmt) as outAmt,0 as addQtty,0 as addAmt",
                inPeriod) +
           QStringLiteral(" union all ") +
           part("期初",
                "sum(addQtty) as beginQtty,sum(addAmt) as beginAmt,0 as inQtty,0 as inAmt,0 as outQtty,0 as outAmt,"
                "0 as addQtty,0 as addAmt",
                opening) +
           QStringLiteral(" union all ") +
           part("期末",
                "0 as beginQtty,0 as beginAmt,0 as inQtty,0 as inAmt,0 as outQtty,0 as outAmt,sum(addQtty) as addQtty,"
                "sum(addAmt) as addAmt",
                closing) +
           QStringLiteral(") as a ");
}

CDHStockStatBase::CDHStockStatBase(quint32 doid) : m_pKind(stockStatKind(doid)) {}

int CDHStockStatBase::SetStatClause(const QString &kind, QString &clause, int *handled)
{
    clause.clear();
    if (handled)
        *handled = 0;
    // A data object without a row in the table is left unhandled.
    if (!m_pKind)
        return 0;
    if (kind == QLatin1String("from")) {
        QString b, e;
        clause = KpStockStatSource(m_pKind->doid, statValue(m_pStatVal, "stockDate"), &b, &e);
        if (m_pKind->level == 1) {
            // the page and the statistic's values show the period used
            const QString used = b.isEmpty() ? QString() : QString::fromUtf8("%1至%2").arg(b, e);
            SetCtrlAttr(QStringLiteral("stockDate"), QString(), used);
            if (m_pStatVal)
                m_pStatVal->insert(QStringLiteral("stockDate"), used);
        }
        if (handled)
            *handled = 1;
        return 1;
    }
    if (kind != QLatin1String("where"))
        return 0;
    // Typed texts are like patterns, each quoted. The statistic itself answers too: the view's own
    // conditions would name the period's column, which its derived table does not have.
    if (m_pKind->level == 1) {
        // Each condition ends in "and", so this clause is a prefix that needs a further condition
        // after it. The detail level below joins its terms and leaves no trailing "and".
        for (const QString &key : QString::fromLatin1(m_pKind->keys).split(u',')) {
            const QString v = m_pStatVal ? m_pStatVal->value(key).trimmed() : QString();
            if (!v.isEmpty())
                clause += QStringLiteral(" %1 like '%2' and  ").arg(key, CKpString::QuoteValue(v));
        }
    } else {
        // The own key and the stock are matched by like, the type levels by equality; empty values
        // add no term.
        QStringList terms;
        for (const char *key : {m_pKind->ownKey, "stockName"}) {
            const QString v = statValue(m_pStatVal, key);
            if (!v.isEmpty())
                terms << QStringLiteral(" %1 like '%2' ").arg(QLatin1String(key), CKpString::QuoteValue(v));
        }
        // The kinds grouped by materialType have no MT columns in their derived table, so a
        // condition on them would fail.
        if (m_pKind->typeLevels)
            for (const char *key : {"MT1", "MT2", "MT3"}) {
                const QString v = statValue(m_pStatVal, key);
                if (!v.isEmpty())
                    terms << QStringLiteral(" %1='%2'").arg(QLatin1String(key), CKpString::QuoteValue(v));
            }
        clause = terms.join(QStringLiteral(" and "));
    }
    // An empty clause also counts as handled.
    if (handled)
        *handled = 1;
    return 1;
}
