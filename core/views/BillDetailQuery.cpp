// The detail query of a bill: the list statement over the detail-query object "v_<detail>_dq" from
// the query dialog, the values on the page or the navigation bar's conditions.
#include "core/views/BillDetailOps.h"

#include "core/base/KpCatalog.h"
#include "core/data/KpCoreFuncs.h"
#include "core/base/KpCoreServices.h"
#include "core/base/DataDefine.h"
#include "core/query/DlgQryConfig.h"
#include "core/views/MainDetailView.h"

namespace {

// The text of sql from the first occurrence of word on; empty when it has none.
QString dqTailFrom(const QString &sql, const char *word)
{
    // The search ignores case and runs to the end of the statement, so whatever follows the word
    // comes along.
    const qsizetype at = sql.indexOf(QLatin1String(word), 0, Qt::CaseInsensitive);
    return at < 0 ? QString() : sql.mid(at);
}

}  // namespace

QString KP_DetailQueryStatement(QString sql, const QString &fixedCdtn, const QString &current)
{
    // A fixed condition gets the same joiner as the other terms, so the one cut below fits
    // whichever term comes last.
    if (!fixedCdtn.trimmed().isEmpty())
        sql += fixedCdtn + QStringLiteral("  and  ");
    // Both "  and  " and " where " are seven characters long, so cutting six removes either and
    // leaves one space: "where a=1  and  " becomes "where a=1 ", and "from t where " without terms
    // becomes "from t ".
    sql.chop(6);
    // Group-by is looked for first because its tail already holds an order-by that follows it.
    QString tail = dqTailFrom(current, " group by ");
    if (tail.isEmpty())
        tail = dqTailFrom(current, " order by ");
    return sql + tail;
}

QString KP_DetailQueryText(QString text)
{
    if (text.isEmpty())
        return QStringLiteral("全部");
    text.chop(11);
    return text;
}

int KP_BillDetailQuery(CMainDetailView *view, const QString &command)
{
    kp::html::HtmlDocument *doc = view->GetHtmlDocument();
    const QString args = command.section(u'?', 1);
    // "detailquery?57;1;2" gives dq 57, noCurrCdtn 1 and type 2. A missing or unreadable number
    // parses as 0, which ends the call for dq and means the dialog for type.
    const quint32 dq = args.section(u';', 0, 0).toUInt();
    const int noCurrCdtn = args.section(u';', 1, 1).toInt();
    const int type = args.section(u';', 2, 2).toInt();
    if (!dq || !KP_CoreEnsureDOLoaded(dq))
        return 0;

    // q is the view's own parameter block and its pointers aim at the view's members, so what the
    // dialog builds through them lands in the view.
    _stQryCfgParam &q = view->m_stQryParam;
    q.colsDO = int(dq);
    q.cdtnDO = int(dq);
    q.useKept = noCurrCdtn == 0 ? 1 : 0;
    q.autoLoad = &view->m_nAutoLoad;
    q.disCols = &view->m_arrDispCols;
    q.sortCols = &view->m_arrSortCols;
    q.cdtns = &view->m_arrCdtn;
    q.sql = &view->m_strListSql;
    q.cdtnText = &view->m_strCdtnText;
    q.navCdtn = nullptr;
    if (type == 0) {
        const int rc = KP_DoQueryDialog(&q, nullptr);
        view->repaint();
        return rc ? 1 : 0;
    }
    // the dialog builds into scratch texts, so a refused query leaves the view's statement
    QString cur, built;
    q.sql = &cur;
    q.cdtnText = &built;
    KP_BuildQueryFromKept(&q, view);
    // The block outlives this call, so it must not keep pointing at the locals cur and built.
    q.sql = &view->m_strListSql;
    q.cdtnText = &view->m_strCdtnText;
    if (cur.isEmpty())
        cur = view->m_strListSql;
    view->m_arrCdtn.clear();
    QList<_st_QryCdtn> navCdtns;
    QString navWhere, navText;
    if (type != 1) {
        view->GetNavNodeState(navCdtns, navWhere, navText);
        view->m_arrCdtn += navCdtns;
    }

    // Just the select list of cur is kept; its table and conditions are replaced, and its tail is
    // put back at the end.
    const qsizetype from = cur.indexOf(QLatin1String(" from "), 0, Qt::CaseInsensitive);
    const QString dqTable = GetDOTableName(dq);
    QString sql = (from < 0 ? cur : cur.left(from)) + QStringLiteral(" from ") + dqTable + QStringLiteral(" where ");
    QString desc;
    if (type == 1) {
        // the page's terms build the statement; the view's condition array stays empty
        QList<_st_QryCdtn> pageCdtns;
        QString text;
        // The copy takes the page's terms and text, while q keeps pointing at the view.
        _stQryCfgParam pq = q;
        pq.cdtns = &pageCdtns;
        pq.cdtnText = &text;
        sql += pq.CreateQueryCondition(doc, view->m_nDOID, dq, 0, 0);
        desc += text;
        // "v_" and "_dq" take five characters: "v_order_dq" has ten, so five from position 2 give
        // "order".
        const QString detailName = dqTable.size() > 5 ? dqTable.mid(2, dqTable.size() - 5) : QString();
        const quint32 detail = detailName.isEmpty() ? 0 : KP_FindDO(detailName);
        // The length comparison refuses an object found under a name longer or shorter than the
        // one asked for.
        if (!detail || KP_GetDOName(detail).size() != detailName.size() || GetDOTableName(detail).isEmpty()) {
            KP_AfxMessageBox(QStringLiteral("明细查询针对的细表DO %1 不存在，或者 DO 名称为空").arg(detailName), 0x40);
            return 0;
        }
        text.clear();
        sql += pq.CreateQueryCondition(doc, detail, dq, 1, 0);
        desc += text;
    } else {
        sql += navWhere;
        desc = navText;
    }
    const _st_adbdd_do_ *b = GetDOBlock(dq);
    sql = KP_DetailQueryStatement(sql, b ? b->fixedCdtn : QString(), cur);
    desc = KP_DetailQueryText(desc);
    view->m_strListSql = sql;
    view->m_strCdtnText = desc;
    return 1;
}

void KP_InstallBillDetailOps()
{
    KpBillViewOps &ops = KP_BillViewOps();
    ops.detailQuery = KP_BillDetailQuery;
    ops.autoLoad = KP_BillAutoLoad;
    ops.autoLoadAssist = KP_BillAutoLoadAssist;
}
