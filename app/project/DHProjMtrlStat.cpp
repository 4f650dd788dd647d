// The project material in/out/stock statistics: the movements of v_ps_mtrl as a row source with
// the opening balance, the movements of the period and the closing balance, and the query page's
// values as conditions.
#include "app/project/DHProjMtrlStat.h"

#include "app/PostingCommon.h"
#include "app/PostingHelpers.h"

namespace {

// Answers the "where" and "from" requests of the material statistics with SQL text. The conditions
// come from the filled values of m_pStatVal; the source is a derived table in which a v_ps_mtrl
// row can appear as movement, as opening and as closing, each time with the other figures set to
// 0. The period is read from the billDate value of the same map and, where the class asks for it,
// written back there. A kind that a class does not handle returns 0 and leaves clause and handled
// untouched.
struct StatCdtn
{
    const char *col;
    bool like;   // LIKE, else "="
};

// A missing value map and a missing name both give an empty text, which whereText takes as "no
// condition".
QString statValue(const CKpDOHooker *h, const char *name)
{
    return h->m_pStatVal ? h->m_pStatVal->value(QLatin1String(name)) : QString();
}

// "col like 'v' and  " for each condition with a value.
QString whereText(const CKpDOHooker *h, std::initializer_list<StatCdtn> cdtns)
{
    QString out;
    for (const StatCdtn &c : cdtns) {
        const QString v = statValue(h, c.col);
        if (v.isEmpty())
            continue;
        // Each fragment keeps its trailing "and", so a lone projectId of P1 gives: projectId like
        // 'P1' and. All three texts go in through one arg call, so a "%2" typed into a pattern is
        // not taken for a placeholder.
        out += QStringLiteral("%1 %2 '%3' and  ").arg(QLatin1String(c.col), c.like ? QStringLiteral("like") : QStringLiteral("="),
                                                      kppost::q(v));
    }
    return out;
}

}  // namespace

QString KP_ProjMtrlRowSource(const QString &idCols, const QString &beginDate, const QString &endDate)
{
    // One date alone counts as no period, since the opening needs the begin and the closing needs
    // the end.
    const bool period = !beginDate.isEmpty() && !endDate.isEmpty();
    const QString b = u'#' + beginDate + u'#', e = u'#' + endDate + u'#';
    const QString head = QStringLiteral("select ") + idCols + u',';
    // The three selects must list the same columns in the same order, because a union matches them
    // by position.
    const QString moves = head + QStringLiteral("0 as beginQtty,0 as beginAmt,inQtty,inAmt,outQtty,outAmt,useQtty,useAmt,"
                                                "0 as addQtty,0 as addAmt from v_ps_mtrl")
                          + (period ? QStringLiteral(" where billDate>=%1 and billDate<=%2").arg(b, e) : QString());
    // With a period from 2024-03-01 to 2024-03-31, an addQtty of 5 dated 2024-02-10 counts in
    // opening and closing, and an addQtty of -2 dated 2024-03-05 only in closing: summed, 5 at the
    // beginning and 3 at the end.
    const QString opening = head + QStringLiteral("addQtty as beginQtty,addAmt as beginAmt,0 as inQtty,0 as inAmt,0 as outQtty,"
                                                  "0 as outAmt,0 as useQtty,0 as useAmt,0 as addQtty,0 as addAmt from v_ps_mtrl "
                                                  "where billDate")
                            + (period ? u'<' + b : QStringLiteral("=#1900-01-01#"));
    const QString closing = head + QStringLiteral("0 as beginQtty,0 as beginAmt,0 as inQtty,0 as inAmt,0 as outQtty,0 as outAmt,"
                                                  "0 as useQtty,0 as useAmt,addQtty,addAmt from v_ps_mtrl")
                            + (period ? QStringLiteral(" where billDate<=") + e : QString());
    // A plain union drops identical rows; tblName and detailId in idCols keep lines with equal
    // figures apart.
    return u'(' + moves + QStringLiteral(" union ") + opening + QStringLiteral(" union ") + closing + QStringLiteral(") a");
}

int KP_ProjMtrlFrom(CKpDOHooker *h, const QString &idCols, bool writeBack, QString &clause, int *handled)
{
    QString begin, end;
    const QString stage = statValue(h, "billDate").trimmed();
    const bool period = GetStageDateRange(stage, begin, end) != 0;
    // Whatever a failed reading left in the dates is dropped, so the row source falls back to all
    // movements.
    if (!period)
        begin.clear(), end.clear();
    if (writeBack && h->m_pStatVal)
        h->m_pStatVal->insert(QStringLiteral("billDate"),
                              period ? QString::fromUtf8("%1至%2").arg(begin, end) : QString());
    clause = KP_ProjMtrlRowSource(idCols, begin, end);
    *handled = 1;
    return 1;
}

int CDHProjMtrlTypeStat::SetStatClause(const QString &kind, QString &clause, int *handled)
{
    if (kind == QLatin1String("where")) {
        clause = whereText(this, {{"projectId", true}, {"projectName", true}, {"materialType", true}});
        *handled = 1;
        return 1;
    }
    if (kind == QLatin1String("from"))
        return KP_ProjMtrlFrom(this, QStringLiteral("tblName,detailId,projectId,projectName,materialType,unit"), true, clause,
                               handled);
    return 0;
}

// Only the source is answered here; the value map stays as it was, and the rows keep their
// billDate.
int CDHProjMtrlTypeDetStat::SetStatClause(const QString &kind, QString &clause, int *handled)
{
    if (kind == QLatin1String("from"))
        return KP_ProjMtrlFrom(this,
                               QStringLiteral("tblName,detailId,billDate,projectId,projectName,materialInfoId,materialName,"
                                              "materialType,spec,unit"),
                               false, clause, handled);
    return 0;
}

int CDHProjMtrlIdStat::SetStatClause(const QString &kind, QString &clause, int *handled)
{
    if (kind == QLatin1String("where")) {
        // The MT columns are compared exactly, the other columns as patterns.
        clause = whereText(this, {{"projectId", true}, {"projectName", true}, {"materialInfoId", true},
                                  {"materialName", true}, {"MT1", false}, {"MT2", false}, {"MT3", false}});
        *handled = 1;
        return 1;
    }
    if (kind == QLatin1String("from"))
        return KP_ProjMtrlFrom(this,
                               QStringLiteral("tblName,detailId,projectId,projectName,materialInfoId,materialName,MT1,MT2,MT3,"
                                              "spec,unit"),
                               true, clause, handled);
    return 0;
}

int CDHProjMtrlNameStat::SetStatClause(const QString &kind, QString &clause, int *handled)
{
    if (kind == QLatin1String("where")) {
        clause = whereText(this, {{"projectId", true}, {"projectName", true}, {"materialName", true},
                                  {"MT1", false}, {"MT2", false}, {"MT3", false}});
        *handled = 1;
        return 1;
    }
    if (kind == QLatin1String("from"))
        return KP_ProjMtrlFrom(this, QStringLiteral("tblName,detailId,projectId,projectName,materialName,MT1,MT2,MT3,unit"), true,
                               clause, handled);
    return 0;
}
