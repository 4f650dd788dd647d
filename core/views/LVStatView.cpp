/*
 * Runs a statistic in two pages: one where the conditions are entered, and one that shares the
 * window with a stack of lists, each level detailing a row of the level above. The page command
 * "stat" reaches RunStatCommand, which leaves the statement and conditions in members; arriving at
 * the result page then makes RefreshStat open the top list and LoadStatLevelList fill the lower
 * ones, as a row click does later. Each list reads from its own record set in m_rs, so a loader
 * must be stopped and waited for before that set is replaced. Closing sets m_bClosing first, which
 * the event handlers test, and ends once the loaders are idle.
 */
#include "core/views/LVStatView.h"

#include "core/base/KpCatalog.h"
#include "core/data/KpCoreFuncs.h"
#include "core/base/KpCoreServices.h"
#include "core/base/KpDOHooker.h"
#include "core/base/KpHookerServices.h"
#include "core/data/DataAgent.h"
#include "core/data/KpGlobals.h"
#include "core/base/DataDefine.h"
#include "core/forms/FormEnv.h"
#include "core/forms/HtmlUtil.h"
#include "core/forms/PageScripts.h"
#include "core/forms/PubViewInfo.h"
#include "core/lists/AdvListCtrl.h"
#include "core/lists/LeftNavBar.h"
#include "core/views/NormalHtmlView.h"
#include "core/views/StatPages.h"
#include "core/query/DlgQryConfig.h"
#include "core/forms/QryCdtn.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRubberBand>

using kp::html::HtmlDocument;

namespace {
// The cast is unchecked. It relies on the command table below being handed out by this class, so
// that v is a CLVStatView.
CLVStatView *lvsView(CCtrlAndWBView *v) { return static_cast<CLVStatView *>(v); }

// The time-out sits on the global data agent and stays in force for later queries, so whoever
// raises it must set it back on every way out.
void lvsSetTimeout(quint16 seconds)
{
    if (g_pDataAgent)
        g_pDataAgent->SetQueryTimeout(seconds);
}

// Whether the last row of the list is the object's total row.
bool lvsIsTotalRow(quint32 doid, CAdvListCtrl *list, int row)
{
    // The row must not be negative: in an empty list the count minus 1 is -1, which would match
    // "nothing selected".
    const _st_adbdd_do_ *blk = GetDOBlock(doid);
    return blk && blk->hasSum.startsWith(u'1') && row == list->GetItemCount() - 1;
}
} // namespace

CLVStatView::CLVStatView(QWidget *parent) : CCtrlAndWBView(parent)
{
    m_mapStatVal.reserve(10);
    // Without tracking, Qt sends move events only while a button is down, and the split cursor
    // could not appear on hovering.
    setMouseTracking(true);
    m_stQryCfg.useKept = 0;
    m_stQryCfg.statMode = 1;
    // The query settings point into this view's members, so the dialog and the kept-query builder
    // work directly on the columns, sorts, conditions and statement used later.
    m_stQryCfg.autoLoad = &m_nQryCfgExtra;
    m_stQryCfg.disCols = &m_arrCols[0];
    m_stQryCfg.sortCols = &m_arrSortCols[0];
    m_stQryCfg.cdtns = &m_arrQryCdtn;
    m_stQryCfg.sql = &m_strSql;
    m_stQryCfg.cdtnText = &m_strCdtnText;
}

CLVStatView::~CLVStatView()
{
    m_bClosing = 1;
    for (CAdvListCtrl *l : m_lists)
        if (l)
            l->StopLoadContent();
}

void CLVStatView::CreateList()
{
    // The lists are created once and then reused; a second call would otherwise leave a duplicate
    // set of child widgets.
    if (m_lists[0])
        return;
    for (int i = 0; i < kStatLevelMax; ++i) {
        auto *l = new CAdvListCtrl(this);
        l->SetDlgCtrlID(kStatListIdBase + i);
        l->hide();
        WatchKeys(l);
        connect(l, &CAdvListCtrl::clickNotify, this, [this, i] { OnLevelRowClick(i); });
        connect(l, &QAbstractItemView::doubleClicked, this, [this, i] {
            // OpenRowBill finds the level by keyboard focus, so the focus has to be here before
            // the call.
            m_lists[i]->setFocus(Qt::MouseFocusReason);
            OpenRowBill();
        });
        m_lists[i] = l;
    }
}

// Level 0 is the source object, level k is detailDO[k - 1]. A gap ends the chain: with entries 7,
// 0, 9 level 1 gives 7, while levels 2 and 3 both give 0. Levels outside 0 to 5 give 0 as well.
quint32 CLVStatView::LevelDO(int level) const
{
    if (level == 0)
        return m_nSrcDOID;
    const _VIEW_ATTR_ *src = KP_GetViewAttr(m_nSrcDOID);
    if (!src || level < 1 || level > 5)
        return 0;
    for (int k = 0; k < level; ++k)
        if (!src->detailDO[k])
            return 0;
    return src->detailDO[level - 1];
}

void CLVStatView::OnInitialUpdate()
{
    // Two objects are in play: the columns and rows belong to the source object, the conditions
    // and rights to m_nDOID. They are the same unless m_nStatDO is set.
    m_nSrcDOID = m_nStatDO ? m_nStatDO : m_nDOID;
    m_chain.srcDoid = m_nSrcDOID;
    m_chain.statKind = m_nStatKind;
    m_stQryCfg.colsDO = int(m_nSrcDOID);
    m_stQryCfg.cdtnDO = int(m_nDOID);
    KP_CoreEnsureDOLoaded(m_nDOID);
    KP_CoreEnsureDOLoaded(m_nSrcDOID);
    if (const _VIEW_ATTR_ *src = KP_GetViewAttr(m_nSrcDOID))
        KP_SetViewTitle(this, src->caption);
    if (!m_lists[0])
        CreateList();
    m_lists[0]->hide();
    m_lists[0]->SetRowHeight(KP_LIST_ROW_HEIGHT);
    // Counts level 0 plus the detail levels. As LevelDO returns 0 from the first gap on, the
    // levels in use are exactly 0 to m_nLevelCount - 1, which the loops over levels depend on.
    m_nLevelCount = 1;
    for (int k = 1; k < kStatLevelMax; ++k) {
        m_lists[k]->hide();
        const quint32 d = LevelDO(k);
        if (!d)
            continue;
        ++m_nLevelCount;
        KP_CoreEnsureDOLoaded(d);
        m_arrCols[k].clear();
        const _st_adbdd_do_ *blk = GetDOBlock(d);
        // The column test needs the select list of the database kind in use, because each kind has
        // its own text.
        const QString selectText = blk ? (g_nDbKind == 0 ? blk->selectListJet : blk->selectListSql) : QString();
        for (const _st_adbdd_field_ *f = GetDOFields(d); f; f = f->next)
            if (KP_StatDetailColumn(f, selectText))
                m_arrCols[k] << f->fldCNName;
        _st_ALCInitParam p;
        p.doIdx = int(d);
        p.fields = &m_arrCols[k];
        p.sorts = &m_arrSortCols[k];
        m_lists[k]->Init(&p);
        m_lists[k]->SetRowHeight(KP_LIST_ROW_HEIGHT);
    }
    m_chain.levelCdtn.clear();
    m_chain.statVal.clear();
    LoadPrintStyle(m_stListPrintStyle, m_nDOID);
    m_bInitialised = 1;
    NavigateTo(m_stOpenParam.pageCommand.isEmpty() ? QString::fromUtf16(KP_PAGE_BLANK) : m_stOpenParam.pageCommand);
}

// ---------------------------------------------------------------------------------------------
// Layout and splitters

void CLVStatView::LayoutLevels()
{
    // A resize can arrive before OnInitialUpdate has set the source object; there is nothing to
    // place then.
    if (!m_nSrcDOID)
        return;
    m_layout.clientLeft = 0;
    m_layout.clientRight = width();
    m_layout.clientHeight = height();
    m_layout.levelCount = m_nLevelCount;
    for (int i = 0; i < kStatLevelMax; ++i)
        m_layout.shown[i] = m_bShown[i] && m_lists[i];
    const KpStatPlacement pl = KP_StatLayoutLevels(m_layout);
    for (int i = 0; i < kStatLevelMax; ++i) {
        if (!pl.placed[i])
            continue;
        const KpStatRect &r = pl.list[i];
        // A QRect made of two points includes the second one, hence the bottom less 1: top 0 and
        // bottom 100 cover 100 pixel rows.
        m_lists[i]->setGeometry(QRect(QPoint(r.left, r.top), QPoint(r.right, r.bottom - 1)));
        m_lists[i]->raise();
        m_lists[i]->show();
        // During a drag of splitter 0 the lists from 1 on are repainted at once instead of waiting
        // for the next paint event.
        if (m_layout.dragSplit >= 0 && m_layout.dragSplit < i)
            m_lists[i]->repaint();
    }
    if (m_pBrowser)
        m_pBrowser->setGeometry(QRect(QPoint(pl.browser.left, pl.browser.top), QPoint(width() - 1, height() - 1)));
}

void CLVStatView::ShowLevel(int level)
{
    // The early return keeps m_nShownCount in step with the m_bShown flags when a shown level is
    // shown again; HideLevel does the same for hidden ones.
    if (m_bShown[level])
        return;
    m_bShown[level] = 1;
    ++m_nShownCount;
    LayoutLevels();
}

void CLVStatView::HideLevel(int level)
{
    if (!m_bShown[level])
        return;
    m_bShown[level] = 0;
    m_lists[level]->hide();
    --m_nShownCount;
    LayoutLevels();
}

void CLVStatView::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    if (m_bClosing || !m_pBrowser)
        return;
    // On the result page the browser shares the area with the lists; on other pages it takes the
    // whole view.
    if (m_nPageMode == 5)
        LayoutLevels();
    else
        m_pBrowser->setGeometry(rect());
    QueueResizeScript();
}

void CLVStatView::DrawDragBar(int y)
{
    // One rubber band is created on first use, owned by the view, and then only moved and hidden.
    if (!m_dragBar)
        m_dragBar = new QRubberBand(QRubberBand::Line, this);
    const KpStatRect r = KP_StatDragBar(m_layout, m_layout.dragSplit, y);
    m_dragBar->setGeometry(QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1)));
    m_dragBar->raise();
    m_dragBar->show();
}

void CLVStatView::mousePressEvent(QMouseEvent *e)
{
    const QPoint p = e->position().toPoint();
    // No hit is looked for with another button or while a drag is already running; such a press
    // goes to the base class.
    const int hit = e->button() == Qt::LeftButton && m_layout.dragSplit < 0 ? KP_StatSplitHit(m_layout, p.x(), p.y()) : -1;
    if (hit < 0) {
        CCtrlAndWBView::mousePressEvent(e);
        return;
    }
    m_layout.dragSplit = hit;
    // The grab brings the release here even if the pointer has left the view. It is undone in
    // mouseReleaseEvent.
    grabMouse();
    DrawDragBar(KP_StatClampDrag(m_layout, hit, p.y()));
}

void CLVStatView::mouseMoveEvent(QMouseEvent *e)
{
    const QPoint p = e->position().toPoint();
    if (m_layout.dragSplit >= 0 && (e->buttons() & Qt::LeftButton)) {
        DrawDragBar(KP_StatClampDrag(m_layout, m_layout.dragSplit, p.y()));
        return;
    }
    // The split cursor over a splitter.
    if (KP_StatSplitHit(m_layout, p.x(), p.y()) >= 0)
        setCursor(Qt::SplitVCursor);
    else
        unsetCursor();
    CCtrlAndWBView::mouseMoveEvent(e);
}

void CLVStatView::mouseReleaseEvent(QMouseEvent *e)
{
    if (m_layout.dragSplit >= 0) {
        if (m_dragBar)
            m_dragBar->hide();
        // The height is refreshed first, since the end of the drag is computed from m_layout and
        // the window may have changed since the last layout.
        m_layout.clientHeight = height();
        KP_StatEndDrag(m_layout, e->position().toPoint().y());
        LayoutLevels();
        releaseMouse();
    }
    CCtrlAndWBView::mouseReleaseEvent(e);
}

void CLVStatView::PaintView(QPainter &painter)
{
    // The splitter gaps between the lists.
    painter.fillRect(rect(), palette().window());
}

// ---------------------------------------------------------------------------------------------
// Pages

void CLVStatView::OnNavigateComplete2(const QString &url)
{
    if (m_bClosing)
        return;
    const QString command = KP_StatNavCommand(url);
    // The page numbers 1 and 5 are the values that the two writers store in m_nPageMode; any other
    // page is left alone.
    switch (KP_StatNavPage(command)) {
    case 1:
        WriteInputPage();
        break;
    case 5:
        WriteResultPage();
        break;
    default:
        break;
    }
}

void CLVStatView::WriteInputPage()
{
    for (int i = 0; i < kStatLevelMax; ++i)
        HideLevel(i);
    if (m_pBrowser)
        m_pBrowser->setGeometry(rect());
    WriteDocument(KP_StatInputPageHtml(m_nDOID, GetSaveVerifyJs(m_nDOID, KP_SP_STAT_CDTN, 1)));
    if (HtmlDocument *doc = GetHtmlDocument()) {
        // Puts back what was entered for the last statistic, so that returning to this page does
        // not lose it. It must follow WriteDocument, which creates the elements.
        for (auto it = m_mapStatBack.cbegin(); it != m_mapStatBack.cend(); ++it)
            SetHtmlElemAttr(it.key(), doc, QStringLiteral("value"), it.value());
        FocusFirstInput(doc, int(m_nDOID), 0);
    }
    m_nPageMode = 1;
    m_nCurrMode = KP_PM_INPUT;
}

void CLVStatView::WriteResultPage()
{
    // The data is read before the page is written. A failed query closes the view inside this
    // call, so m_bClosing has to be tested before touching the page.
    RefreshStat();
    if (m_bClosing)
        return;
    WriteDocument(KP_StatResultPageHtml(m_nDOID, m_strCdtnText, GetCommonPageJs(KP_SP_STAT_RESULT, m_nDOID, 1)));
    if (m_pBrowser)
        m_pBrowser->repaint();
    if (CLeftNavBar *bar = KP_FrameNavBar())
        bar->setFocus(Qt::OtherFocusReason);
    m_nPageMode = 5;
    m_nCurrMode = KP_PM_QUERY;   // the base prints the lists in this mode
}

// ---------------------------------------------------------------------------------------------
// The statistic

int CLVStatView::RunStatCommand(const QString &command)
{
    HtmlDocument *doc = GetHtmlDocument();
    int a = 0, b = 0;
    {
        // "stat?%d;%d"
        const QString args = command.section(u'?', 1);
        // The first number is a, the second b. "stat?0;1" sets useKept to 1, while "stat?1;1" and
        // "stat?0;2" set it to 0.
        a = KP_Atoi(args.section(u';', 0, 0));
        b = KP_Atoi(args.section(u';', 1, 1));
    }
    m_stQryCfg.useKept = (b < 2 && a == 0) ? 1 : 0;
    m_stQryCfg.colsDO = int(m_nSrcDOID);
    m_stQryCfg.cdtnDO = int(m_nDOID);
    if (b == KP_STAT_DIALOG) {
        const int ok = KP_DoQueryDialog(&m_stQryCfg, this);
        repaint();
        if (!ok)
            return 0;
    } else {
        KP_BuildQueryFromKept(&m_stQryCfg, this);
    }

    // The query is built in a local copy; its text, conditions and level chain reach the members
    // only after KP_StatBuildQuery has succeeded.
    KpStatQuery q;
    q.doid = m_nDOID;
    q.srcDoid = m_nSrcDOID;
    q.qryType = b;
    q.sql = m_strSql;
    q.cdtnText = m_strCdtnText;
    q.qryCdtn = m_arrQryCdtn;
    q.openCdtn = m_stOpenParam.navCondition;
    q.doc = doc;
    q.view = this;
    // The navigation bar's conditions count only for the handed kinds, and only if the view was
    // not opened with a condition of its own.
    if (b >= KP_STAT_HANDED && q.openCdtn.isEmpty()) {
        if (CLeftNavBar *bar = KP_FrameNavBar()) {
            q.bar.cdtns = bar->m_arrCdtn;
            q.bar.where = bar->m_strWhere;
            q.bar.having = bar->m_strHaving;
            q.bar.readable = bar->m_strCdtnText;
        }
    }
    if (!KP_StatBuildQuery(q))
        return 0;
    // The source function's arguments follow the conditions that are now in force.
    m_strSql = KP_StatSourceArgs(m_nSrcDOID, q.qryCdtn, q.sql);
    m_strCdtnText = q.cdtnText;
    m_arrQryCdtn = q.qryCdtn;
    m_mapStatVal = q.statVal;
    m_mapStatBack = q.statBack;
    m_chain.levelCdtn = q.levelCdtn;
    m_chain.statVal = q.statVal;
    // The opening condition serves one statistic. Left in place, it would keep the navigation
    // bar's conditions out of every later run.
    m_stOpenParam.navCondition.clear();
    return 1;
}

void CLVStatView::RefreshStat()
{
    if (m_bClosing || !m_lists[0])
        return;
    // Init is repeated on each run because the query dialog may have changed the columns and
    // sorts.
    _st_ALCInitParam p;
    p.doIdx = int(m_nSrcDOID);
    p.fields = &m_arrCols[0];
    p.sorts = &m_arrSortCols[0];
    m_lists[0]->Init(&p);
    ShowLevel(0);

    // The longer time-out covers both opening the record set and handing it to the list.
    lvsSetTimeout(KP_STAT_QUERY_TIMEOUT);
    // The list may still read the last rows: they stay with it, the level gets new ones.
    m_lists[0]->StopLoadContent();
    m_lists[0]->WaitLoadFinish();
    m_rs[0] = CKpRs();
    if (!OpenLevel0()) {
        // Back to the normal time-out on the failed path too.
        lvsSetTimeout(KP_STAT_NORMAL_TIMEOUT);
        CloseStatView();
        return;
    }
    m_lists[0]->LoadContentFromRs(m_strSql, &m_rs[0]);
    lvsSetTimeout(KP_STAT_NORMAL_TIMEOUT);

    // Old detail rows go before the new top row is known, so an empty result leaves the lower
    // lists empty rather than showing rows of the last run.
    for (int k = 1; k < m_nLevelCount; ++k) {
        m_lists[k]->DeleteAllRows();
        ShowLevel(k);
    }
    if (m_lists[0]->GetItemCount() > 0) {
        m_lists[0]->SetSelectedItem(0, 1);
        m_lists[0]->scrollToTop();
        LoadStatLevelList(0, 0);
    }
}

// Opens the top level's rows into m_rs[0]; 0 means the query failed, and RefreshStat then closes
// the view.
int CLVStatView::OpenLevel0()
{
    // A source function with arguments runs on SQLite as its stored parameter query, the arguments
    // bound by type from the conditions; the server runs the function itself.
    QString source;
    QStringList args;
    int isFunction = 0;
    ParseDOSource(m_nSrcDOID, source, &args, isFunction);
    // A plain source, or any engine other than SQLite, runs the finished statement as it stands.
    if (!isFunction || !g_pDataAgent || g_pDataAgent->GetEngine() != DbEngine::Sqlite)
        return m_rs[0].GetRs(m_strSql);
    // The database layer asks for the source text through this callback; it is installed once and
    // an existing one is kept.
    if (!g_stDbEnv.doSource)
        g_stDbEnv.doSource = [](int doIndex) {
            const _st_adbdd_do_ *blk = GetDOBlock(quint32(doIndex));
            return blk ? blk->dataSource : QString();
        };
    QStringList values;
    for (const QString &a : args) {
        const QString name = a.trimmed();
        const _st_adbdd_field_ *f = GetDOFields(m_nSrcDOID);
        while (f && f->fldName.compare(name, Qt::CaseInsensitive) != 0)
            f = f->next;
        QString v;
        if (f)
            GetDefCdtnValue(f, &m_arrQryCdtn, v);
        // An argument without a matching field still adds "name=" with nothing behind it, so
        // values keeps one entry per argument, in the same order.
        values << name + u'=' + v;
    }
    return m_rs[0].GetRsFromParamQry(m_strSql, int(m_nSrcDOID), values);
}

void CLVStatView::ClearLevelsBelow(int level)
{
    for (int k = level + 1; k < m_nLevelCount; ++k)
        m_lists[k]->DeleteAllRows();
}

// Loads detail lists for a row of level a; row -1 means no row. From level 0 it walks down the
// detail objects, from a lower level it loads the list right below. It returns 1 also when there
// is nothing to do, and 0 only after a failed query, when the view is already closing.
int CLVStatView::LoadStatLevelList(int a, int row)
{
    const _VIEW_ATTR_ *src = KP_GetViewAttr(m_nSrcDOID);
    if (!src || a < 0 || a >= kStatLevelMax || !m_lists[a])
        return 1;
    quint32 keyDO = m_nSrcDOID;
    quint32 dc = 0;
    if (a < 1) {
        // A load from the top starts a fresh key chain. From a lower level the chain is cut at the
        // clicked level's object instead, as the keys above it still apply.
        m_chain.keyCdtn.clear();
    } else {
        if (m_nStatKind == 0)
            return 1;
        dc = src->detailDO[a - 1];
        keyDO = dc;
        KP_StatCutKeyChain(m_chain, dc);
    }
    m_chain.statKind = m_nStatKind;
    for (int k = 0; k < kStatLevelMax; ++k)
        m_chain.cols[k] = m_arrCols[k];
    QString key = row >= 0 ? m_lists[a]->GetRowID(row) : QString();
    bool noKey = key.isEmpty();

    for (int i = 0; i < 5; ++i) {
        quint32 n = src->detailDO[i];
        if (!n)
            break;
        // With a statistic kind other than 0 each level depends on the rows of the one above, so
        // an empty list ends the walk and clears everything below it.
        if (m_nStatKind != 0 && m_lists[i]->GetItemCount() == 0) {
            ClearLevelsBelow(i);
            return 1;
        }
        if (a >= 1) {
            // Looks for the clicked level's own object, then steps to the next one. With a = 1, dc
            // is detailDO[0]: the match at i = 0 moves i to 1, and m_lists[2] is loaded.
            if (n != dc)
                continue;
            ++i;
            if (i >= 5 || !src->detailDO[i])
                break;
            n = src->detailDO[i];
        }
        const QString sql = KP_StatLevelSql(m_chain, i, n, keyDO, key, noKey, this);
        // For these cases the missing key concerns just the first statement. For kind 0 from the
        // top, the same key and flag serve each level.
        if (m_nStatKind != 0 || a > 0)
            noKey = false;
        CAdvListCtrl *list = m_lists[i + 1];
        // Same order as in RefreshStat: stop, wait, then replace the record set, because the
        // loader may still be reading the old one. The set is a member, so it stays alive after
        // this method returns.
        list->StopLoadContent();
        list->WaitLoadFinish();
        m_rs[i + 1] = CKpRs();
        CKpRs &rs = m_rs[i + 1];
        if (!rs.GetRs(sql)) {
            CloseStatView();
            return 0;
        }
        if (rs.IsEOF()) {
            rs.Close();
            list->DeleteAllRows();
        } else {
            // The first field of the first new row becomes the key for the next level down. It is
            // read before the list takes over the record set.
            if (m_nStatKind != 0 && !rs.GetFldVal(short(0), key)) {
                KP_FormInfoBox(QStringLiteral("在获取第 %1 个字段的值时发生错误。").arg(0));
                key.clear();
            }
            list->LoadContentFromRs(sql, &rs);
        }
        keyDO = n;
    }
    return 1;
}

void CLVStatView::OnLevelRowClick(int n)
{
    // The last level has nothing below it: with 3 levels, clicks in lists 0 and 1 load something
    // and clicks in list 2 do not.
    if (m_bClosing || m_nLevelCount <= 1 || n >= m_nLevelCount - 1)
        return;
    CAdvListCtrl *list = m_lists[n];
    const int row = list->GetSelectedItem();
    if (row < 0)
        return;
    if (n == 0) {
        // A total row stands for no single record, so the lower lists are emptied instead of
        // loaded.
        if (lvsIsTotalRow(m_nSrcDOID, list, row)) {
            ClearLevelsBelow(0);
            return;
        }
    } else {
        const _VIEW_ATTR_ *va = KP_GetViewAttr(m_nDOID);
        if (va && va->statKind != 0 && lvsIsTotalRow(LevelDO(n), list, row)) {
            ClearLevelsBelow(n);
            return;
        }
    }
    lvsSetTimeout(KP_STAT_QUERY_TIMEOUT);
    LoadStatLevelList(n, row);
    lvsSetTimeout(KP_STAT_NORMAL_TIMEOUT);
}

// ---------------------------------------------------------------------------------------------
// Page commands and keys

const KpPageCommandList &CLVStatView::PageCommands() const
{
    using K = KpPageCommand;
    // Built on the first call and shared by all views of this class; the handlers therefore take
    // the view as an argument and must not capture one.
    static const KpPageCommandList cmds = [] {
        KpPageCommandList l = {
        {QStringLiteral("exit"), K::Action, [](CCtrlAndWBView *v, HtmlDocument *, const QString &) {
             lvsView(v)->CloseStatView();
             return 1;
         }},
        };
        // the pickers of the input page's fields
        l += KP_FormPageCommands();
        // "stat" passes on the result of RunStatCommand, so a cancelled dialog or a failed build
        // gives 0. The actions around it report 1 whatever happened.
        l += KpPageCommandList{
        {QStringLiteral("stat"), K::Gate,
         [](CCtrlAndWBView *v, HtmlDocument *, const QString &c) { return lvsView(v)->RunStatCommand(c); }},
        {QStringLiteral("refresh"), K::Action, [](CCtrlAndWBView *v, HtmlDocument *, const QString &) {
             lvsView(v)->RefreshStat();
             return 1;
         }},
        {QStringLiteral("expQryData"), K::Action, [](CCtrlAndWBView *v, HtmlDocument *, const QString &) {
             lvsView(v)->OnStatExport();
             return 1;
         }},
        {QStringLiteral("print"), K::Action, [](CCtrlAndWBView *v, HtmlDocument *, const QString &) {
             lvsView(v)->OnStatPrint();
             return 1;
         }},
        {QStringLiteral("help"), K::Action, [](CCtrlAndWBView *v, HtmlDocument *, const QString &) {
             KP_Help(v->m_nDOID, 15);
             return 1;
         }},
        {QStringLiteral("reqPop"), K::Action, [](CCtrlAndWBView *v, HtmlDocument *d, const QString &c) {
             CPubViewInfo::OnReqPop(v, d, c);
             return 1;
         }},
        {QStringLiteral("selCtlFoc"), K::Action, [](CCtrlAndWBView *, HtmlDocument *, const QString &) { return 1; }},
        {QStringLiteral("ctmID"), K::Action, [](CCtrlAndWBView *v, HtmlDocument *, const QString &c) {
             lvsView(v)->OnStatCtmID(c);
             return 1;
         }},
        };
        return l;
    }();
    return cmds;
}

bool CLVStatView::OnBeforeNavigate2(const QString &url)
{
    if (m_bClosing)
        return true;
    return CCtrlAndWBView::OnBeforeNavigate2(url);
}

void CLVStatView::OnStatCtmID(const QString &command)
{
    const _VIEW_ATTR_ *va = KP_GetViewAttr(m_nDOID);
    CKpDOHooker *h = va ? va->hooker : nullptr;
    if (!h)
        return;
    HtmlDocument *doc = GetHtmlDocument();
    _st_kpDOHook hook;
    int kind = 0;
    CPubViewInfo::GetCurrPageKind(doc, kind);
    hook.nPageKind = kind;
    hook.pDocInter = doc;
    hook.pView = this;
    hook.pListCtrl = m_lists[0];
    h->Init(&hook);
    // Six characters are skipped, "ctmID" and its separator: "ctmID?12" hands 12 to the hooker.
    h->CallCtmID(this, quint32(KP_Atoi(command.mid(6))));
}

bool CLVStatView::PreTranslateMessage(QObject *target, QEvent *event)
{
    // The event is cast without a check of its type, so callers must pass key events only.
    auto *ke = static_cast<QKeyEvent *>(event);
    if (ke->key() == Qt::Key_F1) {
        KP_Help(m_nDOID, 15);
        ke->accept();
        return true;
    }
    for (CAdvListCtrl *l : m_lists) {
        // The key may be aimed at the list or at its viewport; the viewport counts only while its
        // list has the focus. That is also what OpenRowBill needs to find the level.
        if (!l || (target != l && !(l->hasFocus() && target == l->viewport())))
            continue;
        if (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) {
            OpenRowBill();
            ke->accept();
            return true;
        }
        // The list's own key handling.
        return false;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Closing

int CLVStatView::LoadersIdle() const
{
    for (CAdvListCtrl *l : m_lists) {
        if (!l)
            continue;
        // Load states 1 and 3 count as idle; any other state holds up the closing.
        const short st = l->GetLoadState();
        if (st != 1 && st != 3)
            return 0;
    }
    return 1;
}

void CLVStatView::CloseStatView()
{
    // Set before the loaders are stopped, so that events arriving meanwhile start no new work.
    // Callers must return or test the flag afterwards, since OnExit may already have run.
    m_bClosing = 1;
    for (CAdvListCtrl *l : m_lists)
        if (l)
            l->StopLoadContent();
    if (!LoadersIdle()) {
        // Polls every 100 ms instead of blocking the window until the loaders have stopped.
        m_closeTimer.start(100, this);
        return;
    }
    FinishClose();
}

void CLVStatView::timerEvent(QTimerEvent *e)
{
    if (e->timerId() != m_closeTimer.timerId()) {
        CCtrlAndWBView::timerEvent(e);
        return;
    }
    TryFinishClose();
}

void CLVStatView::TryFinishClose()
{
    // An inactive timer means that no close is pending, so a stray call does nothing.
    if (!m_closeTimer.isActive() || !LoadersIdle())
        return;
    m_closeTimer.stop();
    FinishClose();
}

void CLVStatView::FinishClose()
{
    // Keeps OnExit to a single run when closing is requested more than once.
    if (m_bClosed)
        return;
    m_bClosed = 1;
    for (CAdvListCtrl *l : m_lists)
        if (l)
            l->close();
    OnExit();
}

void CLVStatView::closeEvent(QCloseEvent *e)
{
    // Never leave a list whose loader still runs.
    m_bClosing = 1;
    // Unlike CloseStatView this waits for each loader, because the window goes away as soon as the
    // event is accepted.
    for (CAdvListCtrl *l : m_lists)
        if (l)
            l->StopLoadAndWait();
    e->accept();
}

// ---------------------------------------------------------------------------------------------

void KP_InstallStatViewServices()
{
    KP_RegisterViewClass(QStringLiteral("CLVStatView"), [](QWidget *parent) -> QWidget * {
        auto *v = new CLVStatView(parent);
        // A view whose Create fails is deleted here, and the caller gets null instead of a
        // half-built widget.
        if (!v->Create()) {
            delete v;
            return nullptr;
        }
        return v;
    });
    // Lets hookers reload a level through a plain function, without knowing the view class.
    KP_HookerServices().loadStatLevelList = KP_LoadStatLevelList;
    KP_RegisterViewClass(QStringLiteral("CNormalHtmlView"), [](QWidget *parent) -> QWidget * { return new CNormalHtmlView(parent); });
}
