/*
 * Lets the user pick one or several records of a linked data object and hands the choice back
 * through the caller's parameter block. The setup order matters: columns from the kept query come
 * before the lists, and the search fields and base condition before the tree, because setting up
 * the tree already loads the candidates. The scheme box, the tree and the find row all end in
 * LoadCandidates, which composes the SQL from the state they leave behind, while the advanced
 * query brings its own statement. In the multiple modes ticks and double clicks copy rows into a
 * second list, and OK works from that list. The values handed back are read from the database
 * again by row id, not taken from the list cells.
 */
#include "core/query/DlgFkInfo.h"

#include "core/base/KpCatalog.h"
#include "core/base/KpProduct.h"
#include "core/base/KpCoreAuditApi.h"
#include "core/base/KpCoreServices.h"
#include "core/data/KpCoreFuncs.h"
#include "core/base/KpDOHooker.h"
#include "core/base/KpFrame.h"
#include "core/base/KpViewOpenParam.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpRs.h"
#include "core/data/KpString.h"
#include "core/base/DataDefine.h"
#include "core/forms/FieldHelpers.h"
#include "core/forms/FieldSql.h"
#include "core/lists/AdvListCtrl.h"
#include "core/query/DlgQryConfig.h"
#include "core/query/FkInfoTree.h"
#include "core/query/QrySql.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// A dataType can carry options after the type word, such as "|nullForZero", so types are
// recognised by their beginning. "date" therefore also matches "datetime", and code that treats
// the two differently has to test for the longer word as well.
bool fkStarts(const QString &t, const char *w) { return t.startsWith(QLatin1String(w), Qt::CaseInsensitive); }

bool fkImageField(const _st_adbdd_field_ *f)
{
    return fkStarts(f->dataType, "image") || fkStarts(f->dataType, "attach");
}

// The data object's SELECT text of the running engine.
QString fkSelectText(const _st_adbdd_do_ *blk)
{
    if (!blk)
        return QString();
    return g_nDbKind == 0 ? blk->selectListJet : blk->selectListSql;
}

// The group-by part of the data object's tail (cut before "order by").
QString fkGroupTail(const _st_adbdd_do_ *blk)
{
    QString tail = blk ? blk->sqlTail : QString();
    // Cuts at the first "order by", so "group by a order by b" becomes "group by a ".
    // LoadCandidates adds its own having and order by behind this text, which would be invalid SQL
    // after an existing order by.
    const qsizetype at = tail.indexOf(QLatin1String("order by"), 0, Qt::CaseInsensitive);
    if (at >= 0)
        tail.truncate(at);
    return tail;
}

// Falls back to the bare field name when the select list yields no item for the field, so the
// callers can put the result into SQL without a test for empty.
QString fkSelectItem(const QString &list, const _st_adbdd_field_ *f)
{
    QString item;
    CKpString::ParseSelectClause(list, nullptr, f->fldName, item);
    return item.isEmpty() ? f->fldName : item;
}

bool fkHasAddRight(quint32 doid)
{
    const _VIEW_ATTR_ *va = KP_GetViewAttr(doid);
    if (!va)
        return false;
    // A hooker, where the object has one, decides alone; the granted and controlled masks count
    // only without it.
    return va->hooker ? va->hooker->HasRight(doid, QStringLiteral("add")) != 0
                      : CKpDOHooker::HasRightMasks(va->granted, va->controlled, QStringLiteral("add")) != 0;
}

} // namespace

// Registers a control under its id and returns it with its own type, so creating, registering and
// assigning fit in one expression. BuildControls installs the event filter on what is registered
// here, so a control left out gets none of the dialog's key handling.
template <typename W>
W *CDlgFkInfo::AddItem(W *w, int id)
{
    m_items.insert(id, w);
    return w;
}

CDlgFkInfo::CDlgFkInfo(QWidget *parent, _stDlgFkInfoParam *param)
    : QDialog(parent), m_pParam(param), m_nDO(param ? quint32(param->fkDO) : 0)
{
    m_qry.fkMode = 1;
    m_qry.statMode = 0;
    m_qry.colsDO = m_qry.cdtnDO = int(m_nDO);
    // From here on the query block points at members of this dialog, so the query functions and
    // the dialog share the same column, sort, condition and SQL objects. The block must not be
    // used after the dialog is gone.
    m_qry.autoLoad = &m_nAutoLoad;
    m_qry.disCols = &m_disCols;
    m_qry.sortCols = &m_sortCols;
    m_qry.cdtns = &m_cdtns;
    m_qry.sql = &m_strQrySql;
    m_qry.cdtnText = &m_strQryText;
    BuildControls();
    InitDialog();
}

CDlgFkInfo::~CDlgFkInfo()
{
    // Loading can still be running when the dialog closes. It is stopped here because the list, a
    // child widget, is destroyed only later by the base class.
    if (m_list)
        m_list->StopLoadContent();
}

// Both modes show tick boxes and the second list. They differ in OnOK: canMR, tested first, fills
// a record set, and multiSelect joins the values of the records into text.
bool CDlgFkInfo::MultiMode() const { return m_pParam->multiSelect || m_pParam->canMR; }

void CDlgFkInfo::BuildControls()
{
    auto *top = new QVBoxLayout(this);
    auto *schemeRow = new QHBoxLayout;
    m_lblScheme = AddItem(new QLabel(QStringLiteral("请选择分类依据："), this), IDC_FK_SCHEMELABEL);
    m_cbScheme = AddItem(new QComboBox(this), IDC_FK_SCHEME);
    m_cbScheme->setMinimumWidth(160);
    schemeRow->addWidget(m_lblScheme);
    schemeRow->addWidget(m_cbScheme);
    schemeRow->addStretch();
    top->addLayout(schemeRow);

    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setHandleWidth(5);
    m_splitter->setChildrenCollapsible(false);
    m_tree = AddItem(new QTreeWidget(m_splitter), IDC_FK_TREE);
    m_tree->setHeaderHidden(true);
    m_tree->setMinimumWidth(60);
    auto *right = new QWidget(m_splitter);
    right->setMinimumWidth(150);
    auto *rl = new QVBoxLayout(right);
    rl->setContentsMargins(0, 0, 0, 0);
    m_list = AddItem(new CAdvListCtrl(right), IDC_FK_LIST);
    m_list->SetDlgCtrlID(IDC_FK_LIST);
    m_lblHint = AddItem(new QLabel(QStringLiteral("提示：选中上方备选记录的复选框或双击即可将其添加到已选记录列表；双击已选记录可将其移除。"),
                                   right), IDC_FK_HINT);
    m_chosen = AddItem(new CAdvListCtrl(right), IDC_FK_CHOSEN);
    m_chosen->SetDlgCtrlID(IDC_FK_CHOSEN);
    rl->addWidget(m_list, 3);
    rl->addWidget(m_lblHint);
    rl->addWidget(m_chosen, 2);
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    top->addWidget(m_splitter, 1);

    auto *bottom = new QHBoxLayout;
    auto *findLabel = AddItem(new QLabel(QStringLiteral("查询条件(&F)："), this), IDC_FK_FINDLABEL);
    bottom->addWidget(findLabel);
    m_cbField = AddItem(new QComboBox(this), IDC_FK_FIELD);
    findLabel->setBuddy(m_cbField);
    m_cbField->setMinimumWidth(120);
    m_cbWay = AddItem(new QComboBox(this), IDC_FK_WAY);
    m_cbWay->setMinimumWidth(90);
    m_edtValue = AddItem(new QLineEdit(this), IDC_FK_VALUE);
    m_edtValue->setTextMargins(2, 1, 0, 0);
    m_edtValue->setMinimumWidth(140);
    bottom->addWidget(m_cbField);
    bottom->addWidget(m_cbWay);
    bottom->addWidget(m_edtValue, 1);
    auto button = [&](int id, const QString &text, void (CDlgFkInfo::*slot)()) {
        auto *b = AddItem(new QPushButton(text, this), id);
        // In a QDialog a push button is auto-default, so Enter in the value box could press one of
        // them. Enter is dealt with in eventFilter instead.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, slot);
        bottom->addWidget(b);
        return b;
    };
    button(IDC_FK_SELALL, QStringLiteral("全选"), &CDlgFkInfo::OnSelectAll);
    button(IDC_FK_CLEARALL, QStringLiteral("全部清除"), &CDlgFkInfo::OnClearAll);
    button(IDC_FK_QUERY, QStringLiteral("查询(&Q)"), &CDlgFkInfo::OnQuery);
    button(IDC_FK_ADVANCED, QStringLiteral("高级(&V)"), &CDlgFkInfo::OnAdvanced);
    m_btnAdd = button(IDC_FK_ADD, QStringLiteral("新增(&A)"), &CDlgFkInfo::OnAdd);
    button(IDC_FK_OK, QStringLiteral("确定(&O)"), &CDlgFkInfo::OnOK);
    button(IDC_FK_CANCEL, QStringLiteral("取消(&C)"), &CDlgFkInfo::reject);
    top->addLayout(bottom);

    // Has to come after the last AddItem, since it covers just the controls registered so far.
    for (QWidget *w : m_items)
        w->installEventFilter(this);
    connect(m_cbScheme, &QComboBox::currentIndexChanged, this, [this] { OnSchemeChanged(); });
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this] { OnTreeSelChanged(); });
    connect(m_cbField, &QComboBox::currentIndexChanged, this, [this] { FillMatchWays(); });
    connect(m_list, &CAdvListCtrl::itemChanged, this, [this](int, int row) { OnCandChecked(row); });
    connect(m_list, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &ix) {
        if (m_list->IsAddingNewRec() || !ix.isValid())
            return;
        // In single choice a double click confirms at once. In the multiple modes it adds the row
        // to the second list and the dialog stays open.
        if (!MultiMode()) {
            OnOK();
            return;
        }
        m_list->SetSelectedItem(quint32(ix.row()), 1);
        AddChosen(ix.row());
    });
    connect(m_chosen, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &ix) {
        if (ix.isValid())
            RemoveChosen(m_chosen->GetRowID(ix.row()));
    });
}

void CDlgFkInfo::InitDialog()
{
    if (parentWidget())
        parentWidget()->repaint();
    const QScreen *scr = parentWidget() && parentWidget()->screen() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    // A screen exactly 1024 wide still gets the small size, as does the case where no screen is
    // found.
    resize(scr && scr->geometry().width() > 1024 ? QSize(1000, 680) : QSize(760, 520));
    const _VIEW_ATTR_ *va = KP_GetViewAttr(m_nDO);
    setWindowTitle(QStringLiteral("选择【%1】").arg(va ? va->caption : QString()));
    const bool multi = MultiMode();
    m_items.value(IDC_FK_SELALL)->setVisible(multi);
    m_items.value(IDC_FK_CLEARALL)->setVisible(multi);
    m_lblHint->setVisible(multi);
    m_chosen->setVisible(multi);

    // The advanced-query state as a hidden dialog leaves it; later dialogs start from it.
    m_qry.useKept = 0;
    // Must run before InitLists, which passes the columns and sorts of this query state to both
    // lists.
    KP_BuildQueryFromKept(&m_qry, this);
    m_qry.useKept = 1;
    InitLists();
    // The typed value searches in single choice only; in both multiple modes it names the rows to tick.
    if (!MultiMode() && m_pParam->fldValue)
        m_edtValue->setText(*m_pParam->fldValue);
    FillSearchFields();
    BuildBaseCdtn();
    SetupTree();

    if (multi && m_pParam->fldValue && !m_pParam->fldValue->isEmpty() && m_pParam->fldName) {
        // Looks for the displayed column of the caller's field. Column 0 holds the running number,
        // so the search starts at 1, and if the field is not among the columns nothing is ticked.
        int col = -1;
        for (int c = 1; c < m_list->GetColumnCount(); ++c)
            if (m_list->GetColInfo(c) && m_list->GetColInfo(c)->name.compare(*m_pParam->fldName, Qt::CaseInsensitive) == 0)
                col = c;
        if (col > 0) {
            // The ticks need the rows.
            m_list->WaitLoadFinish();
            m_list->CheckItems(quint16(col), *m_pParam->fldValue, 1);
            // The ticks may already have added rows through itemChanged. Calling AddChosen again
            // does no harm because it skips ids that are already chosen.
            for (int r = 0; r < m_list->GetItemCount(); ++r)
                if (m_list->IsItemChecked(quint32(r)))
                    AddChosen(r);
        }
    }
    UpdateAddButton();
    if (parentWidget())
        move(parentWidget()->geometry().center() - rect().center());
}

// Gives both lists the same columns, which AddChosen relies on when it copies a row cell by cell.
// It has to be called again whenever m_disCols or m_sortCols changes, as ApplyAdvanced and OnAdd
// do.
void CDlgFkInfo::InitLists()
{
    _st_ALCInitParam ip;
    ip.doIdx = int(m_nDO);
    ip.fields = &m_disCols;
    ip.sorts = &m_sortCols;
    ip.checkBoxes = MultiMode() ? 1 : 0;
    m_list->SetRowHeight(16);
    m_list->Init(&ip);
    ip.checkBoxes = 0;
    m_chosen->SetRowHeight(16);
    m_chosen->Init(&ip);
}

// Fills the field box and m_searchFields in parallel: entry i of the box belongs to field i of the
// list, and entry 0 is blank with a null field. A field that is skipped must be skipped in both.
void CDlgFkInfo::FillSearchFields()
{
    const _VIEW_ATTR_ *va = KP_GetViewAttr(m_nDO);
    CKpDOHooker *hooker = va ? va->hooker : nullptr;
    const bool userOrRole = m_nDO && (m_nDO == g_nUserDOID || m_nDO == g_nRoleDOID);
    // With signals on, the first addItem would change the current index and run FillMatchWays
    // while the box and m_searchFields are out of step.
    m_cbField->blockSignals(true);
    m_cbField->clear();
    m_searchFields.clear();
    m_cbField->addItem(QString());
    m_searchFields << nullptr;
    int sel = 0;
    for (_st_adbdd_field_ *f = GetDOFields(m_nDO); f; f = f->next) {
        // For the user and role objects the fields from the first separator onwards are not
        // offered; for other objects separators are merely skipped.
        if (userOrRole && KP_IsSeparatorField(f))
            break;
        QString w1, w2;
        if (hooker && hooker->ProcQryCdtnField(w1, w2, f, m_nDO) == 1)
            continue;
        if (IsQryPrintOnlyField(f) || KP_IsSeparatorField(f) || fkImageField(f) ||
            f->inputCtrl.contains(QLatin1String("hidden")) ||
            (f->keyType == u'1' && f->inputCtrl.contains(QLatin1String("qryHdn"))))
            continue;
        // Taken before the append, the size is the index this field is about to get: 1 for the
        // first field, because the null entry is already there.
        if (m_pParam->fldName && f->fldName.compare(*m_pParam->fldName, Qt::CaseInsensitive) == 0)
            sel = int(m_searchFields.size());
        m_cbField->addItem(f->fldCNName);
        m_searchFields << f;
    }
    m_cbField->blockSignals(false);
    if (!m_edtValue->text().isEmpty() && sel > 0) {
        // Changing the index runs FillMatchWays at once, which fills m_cbWay for this field. The
        // lookup of the "contains" caption below depends on that, so signals must be unblocked by
        // now.
        m_cbField->setCurrentIndex(sel);
        const int way = m_cbWay->findText(QStringLiteral("包含"));
        if (way >= 0)
            m_cbWay->setCurrentIndex(way);
    }
}

void CDlgFkInfo::FillMatchWays()
{
    // value() gives null for index -1 as well as for the blank entry, and both empty the match-way
    // box.
    const _st_adbdd_field_ *f = m_searchFields.value(m_cbField->currentIndex());
    if (!f) {
        m_cbWay->clear();
        m_nWayClass = -1;
        return;
    }
    const int cls = GetQryTypeClass(f);
    // Fields of the same type class share their match ways, so the user's choice stays untouched
    // when switching between them.
    if (cls == m_nWayClass && m_cbWay->count() > 0)
        return;
    const QString cur = m_cbWay->currentText();
    m_cbWay->clear();
    for (int i : GetMatchWaysOfClass(cls))
        m_cbWay->addItem(GetMatchWay(i).caption);
    m_nWayClass = cls;
    // A caption that the new class also offers stays selected. Otherwise class 6 starts with "up
    // to", class 1 with "contains" and the rest with "equals"; if that is missing too, the first
    // entry is taken.
    int at = m_cbWay->findText(cur);
    if (at < 0)
        at = m_cbWay->findText(cls == 6 ? QStringLiteral("截止到") : cls == 1 ? QStringLiteral("包含") : QStringLiteral("等于"));
    m_cbWay->setCurrentIndex(qMax(0, at));
}

// Collects the conditions that hold for every search, whatever the tree or the find row says. Each
// part must end in " and ", because LoadCandidates puts this text last and cuts exactly five
// characters off the end.
void CDlgFkInfo::BuildBaseCdtn()
{
    QString b;
    if (m_pParam->addiCdtn && !m_pParam->addiCdtn->trimmed().isEmpty())
        b += *m_pParam->addiCdtn + QStringLiteral(" and ");
    const _st_adbdd_do_ *blk = GetDOBlock(m_nDO);
    if (blk && !blk->fixedCdtn.trimmed().isEmpty())
        b += blk->fixedCdtn + QStringLiteral(" and ");
    // The texts of these two calls are appended as they come, so they too must be empty or end in
    // " and ". noScope leaves both out.
    if (!m_pParam->noScope) {
        b += GetValueListCdtn(nullptr, m_nDO, true, 1);
        b += GetOperatorFilter(m_nDO, true, 1, nullptr);
    }
    m_strBaseCdtn = b;
}

void CDlgFkInfo::SetupTree()
{
    int width = 200;
    const bool schemes = KP_FillFkSchemeList(m_cbScheme, m_nDO, &width) && m_cbScheme->count() > 0;
    // Without a classification scheme the tree is hidden, the tree filter stays empty and the find
    // row alone narrows the list.
    if (!schemes) {
        m_lblScheme->hide();
        m_cbScheme->hide();
        m_tree->hide();
        LoadCandidates();
        return;
    }
    if (m_cbScheme->count() == 1) {
        m_lblScheme->hide();
        m_cbScheme->hide();
    }
    m_tree->setRootIsDecorated(true);
    // A width of 500 is cut to 400, which in a 1000 wide dialog leaves 600 for the lists. The
    // lower bound equals the minimum width set on the tree.
    width = qBound(60, width, 400);
    m_splitter->setSizes({width, qMax(150, this->width() - width)});
    // Building the tree moves its current item. The flag keeps OnTreeSelChanged from building
    // again inside this call and from loading the list twice.
    m_bBuilding = 1;
    KP_BuildFkTree(m_strTreeFilter, m_treeValues, m_tree, m_nDO, m_cbScheme->currentText(), m_strBaseCdtn, true);
    if (m_pParam->fldValue && !m_pParam->fldValue->isEmpty()) {
        // A typed value searches over all classes.
        m_tree->setCurrentItem(m_tree->topLevelItem(0));
        // The selection handler is blocked by m_bBuilding, so the state for "all classes" is set
        // by hand. A filter left here would take precedence over the typed value in
        // LoadCandidates.
        m_strTreeFilter.clear();
        m_treeValues.clear();
    }
    m_bBuilding = 0;
    LoadCandidates();
}

// Before the dialog is shown isVisible() is false for every child, so isHidden() tells whether the
// tree was hidden on purpose. A hidden tree counts as width 0.
int CDlgFkInfo::TreeWidth() const { return m_tree->isVisible() || !m_tree->isHidden() ? m_splitter->sizes().value(0) : 0; }

void CDlgFkInfo::OnSchemeChanged()
{
    if (m_bBuilding)
        return;
    m_bBuilding = 1;
    KP_BuildFkTree(m_strTreeFilter, m_treeValues, m_tree, m_nDO, m_cbScheme->currentText(), m_strBaseCdtn, true);
    m_bBuilding = 0;
    LoadCandidates();
}

// Runs for clicks and for changes made by code; m_bBuilding sorts out the latter. Unlike
// OnSchemeChanged it passes false as the last argument.
void CDlgFkInfo::OnTreeSelChanged()
{
    if (m_bBuilding)
        return;
    m_bBuilding = 1;
    KP_BuildFkTree(m_strTreeFilter, m_treeValues, m_tree, m_nDO, m_cbScheme->currentText(), m_strBaseCdtn, false);
    m_bBuilding = 0;
    LoadCandidates();
}

// Composes the candidate query from key columns, displayed columns, search condition, base
// condition, group by, having and order by, and starts loading it. Returns 0 without touching the
// list when the object has no definition, the typed value is refused or the audit step fails.
int CDlgFkInfo::LoadCandidates()
{
    const _st_adbdd_do_ *blk = GetDOBlock(m_nDO);
    _st_adbdd_field_ *head = GetDOFields(m_nDO);
    if (!blk)
        return 0;
    const QString list = fkSelectText(blk);
    QString select = GetDOSelectClause(m_nDO, true);
    for (const QString &cap : m_disCols) {
        const _st_adbdd_field_ *f = FindQryFieldByCaption(head, cap);
        if (f && !IsQryPrintOnlyField(f))
            select += u',' + fkSelectItem(list, f);
    }

    QString where, having;
    const _st_adbdd_field_ *f = m_searchFields.value(m_cbField->currentIndex());
    QString value = m_edtValue->text();
    // The tree filter wins over the find row; the two are never combined here, which is why
    // OnQuery clears the filter first. With an empty value the find row still counts in single
    // choice, but not in the multiple modes.
    if (!m_strTreeFilter.isEmpty()) {
        where = m_strTreeFilter + QStringLiteral(" and ");
    } else if (f && (!value.isEmpty() || !MultiMode())) {
        QString py;
        if (!value.isEmpty()) {
            // Finds the help-code field, named by the object's attribute or else pyHelperCode, so
            // the typed text can match that field as an alternative to the chosen one. Objects
            // without such a field skip this.
            QString pyFld = GetDOSpecialAttr(m_nDO, QStringLiteral("PyHelpCodeFN"));
            if (pyFld.isEmpty())
                pyFld = QStringLiteral("pyHelperCode");
            if (FindField(head, pyFld)) {
                const QString q = CKpString::QuoteValue(value);
                // Builds an alternative ending in "or", for example " [pyHelperCode] like '%zs%'
                // or " for the value zs. Something must follow it, which is why the code below
                // adds 1=0 where no other condition exists. Other match ways get no help-code
                // search.
                if (m_cbWay->currentText() == QStringLiteral("包含"))
                    py = QStringLiteral(" [%1] like '%%2%'  or ").arg(pyFld, q);
                else if (m_cbWay->currentText() == QStringLiteral("等于"))
                    py = QStringLiteral(" [%1]= '%2'  or ").arg(pyFld, q);
            }
        }
        // The lower case lets sum(, avg( and " as " be found however the select list is written.
        QString item = fkSelectItem(list, f).toLower();
        const bool aggregated = item.contains(QLatin1String("sum(")) || item.contains(QLatin1String("avg("));
        _st_MatchWay probe{GetQryTypeClass(f), m_cbWay->currentText(), QString()};
        const int way = GetMatchWayIdx(probe, 1);
        // An empty value is checked only for an aggregated number field; for other fields it
        // passes unchecked.
        if (!value.isEmpty() || (aggregated && IsQryNumberType(f->dataType))) {
            QString checked = value;
            const QryValueCheck res = CheckQryCdtnValue(f, way, checked, false);
            if (res != QryValueCheck::Ok) {
                KP_AfxMessageBox(res == QryValueCheck::BadDate     ? QStringLiteral("查询条件最后一栏的日期格式不正确！正确的格式为“YYYY-MM-DD”")
                                 : res == QryValueCheck::Unstorable ? QryUnstorableMessage(f)
                                                                    : QStringLiteral("查询条件的最后一栏应填写数字！"));
                m_edtValue->setFocus();
                return 0;
            }
            if (res == QryValueCheck::Ok && (aggregated || fkStarts(f->dataType, "endDate") || checked != value))
                value = checked;
        }
        const _st_MatchWay &mw = GetMatchWay(way);
        QString cdtn;
        if (aggregated) {
            // An aggregate cannot be tested in where, so it goes to having, without its alias:
            // "sum(qty) as total" is cut at position 8 to "sum(qty)".
            const qsizetype as = item.indexOf(QLatin1String(" as "));
            CKpString::GetCdtnExpr(cdtn, f, as < 0 ? item : item.left(as), mw.op, value, QString());
            if (!cdtn.isEmpty())
                having = QStringLiteral(" having %1 ").arg(cdtn);
            if (!py.isEmpty())
                where = QStringLiteral(" (%1 1=0) and ").arg(py);
        } else {
            QString col;
            CKpString::GetFldPart(item, col);
            // A plain column is put in brackets, so a name that is also an SQL keyword stays
            // valid. An expression is used as it is.
            if (col.compare(f->fldName, Qt::CaseInsensitive) == 0)
                col = QStringLiteral("[%1]").arg(f->fldName);
            CKpString::GetCdtnExpr(cdtn, f, col, mw.op, value, QString());
            // With neither a help-code part nor a condition, no search term is added and the base
            // condition alone applies.
            if (!py.isEmpty() || !cdtn.isEmpty())
                where = QStringLiteral(" (%1 %2) and ").arg(py, cdtn.isEmpty() ? QStringLiteral("1=0") : cdtn);
        }
    }
    where += m_strBaseCdtn;
    // Every part ends in " and ", five characters: "a=1 and b=2 and " becomes " where a=1 and
    // b=2". A new part with a different ending would lose the wrong characters.
    if (!where.trimmed().isEmpty())
        where = QStringLiteral(" where ") + where.left(where.size() - 5);
    else
        where.clear();
    QString sql;
    int audited = 0;
    if (!CKpCoreAuditApi().CombinSqlWithAudit(m_nDO, select, GetDOUpdTable(m_nDO), where, sql, audited))
        return 0;
    // The order is fixed by SQL: group by after where, then having, then order by. This is why the
    // object's own order by was cut off.
    const QString tail = fkGroupTail(blk);
    if (!tail.trimmed().isEmpty())
        sql += u' ' + tail;
    sql += having;
    QString order;
    // Sort entries come in pairs of caption and arrow, so name, ↑, date, ↓ gives "name asc,date
    // desc". A caption without a field is dropped, and an unpaired last entry is never read.
    for (int i = 0; i + 1 < m_sortCols.size(); i += 2) {
        const _st_adbdd_field_ *sf = FindQryFieldByCaption(head, m_sortCols.at(i));
        if (!sf)
            continue;
        order += sf->fldName + (m_sortCols.at(i + 1) == QStringLiteral("↑") ? QStringLiteral(" asc,") : QStringLiteral(" desc,"));
    }
    if (!order.isEmpty()) {
        order.chop(1);
        sql += QStringLiteral(" order by ") + order;
    }
    m_strLoadSql = sql;
    m_list->LoadContentFromRs(sql, nullptr);
    if (m_list->GetItemCount() > 0) {
        // Selects the first row so that OK in single choice has a record without a click.
        m_list->SetSelectedItem(0, 1);
        m_list->scrollToTop();
    }
    return 1;
}

void CDlgFkInfo::OnQuery()
{
    // The filter has to go, or LoadCandidates would ignore the find row. The tree values go with
    // it, so a record added afterwards is not prefilled from a class that no longer applies.
    m_strTreeFilter.clear();
    m_treeValues.clear();
    LoadCandidates();
}

void CDlgFkInfo::OnAdvanced()
{
    if (!KP_DoQueryDialog(&m_qry, this))
        return;
    ApplyAdvanced();
}

void CDlgFkInfo::ApplyAdvanced()
{
    // The advanced query may have changed columns and sorts, so the lists are set up again before
    // loading.
    InitLists();
    QString sql = m_strQrySql;
    // A class chosen in the tree stays in force. Its filter belongs into the where clause, ahead
    // of group by, so the statement is split into clauses first; if that fails, nothing is loaded.
    if (!m_strTreeFilter.isEmpty()) {
        QString sel, from, where, group, having, order;
        if (!CKpString::ParseSelectSqlClause(sql, sel, from, where, group, having, order, 1))
            return;
        // One arg() call with all eight texts replaces in a single pass, so a filter containing
        // like '%1%' stays intact. Chained arg() calls would take that %1 for a placeholder.
        sql = QStringLiteral(" %1 %2 %3 %4 %5 %6 %7 %8 ")
                  .arg(sel, from, where, where.trimmed().isEmpty() ? QStringLiteral(" where ") : QStringLiteral(" and "),
                       m_strTreeFilter, group, having, order);
    }
    m_strLoadSql = sql;
    m_list->LoadContentFromRs(sql, nullptr);
    m_bAdvInForce = 1;
}

void CDlgFkInfo::OnCandChecked(int row)
{
    if (row < 0 || row >= m_list->GetItemCount())
        return;
    if (m_list->IsItemChecked(quint32(row)))
        AddChosen(row);
    else
        RemoveChosen(m_list->GetRowID(row));
}

// Copies a candidate row into the second list under its row id. The id identifies the record, so
// one already chosen, perhaps in an earlier search, is not added twice.
void CDlgFkInfo::AddChosen(int row)
{
    if (!MultiMode() || row < 0 || row >= m_list->GetItemCount())
        return;
    // The sum row, always the last one, is no record.
    if (m_list->HasSumRow() && row == m_list->GetItemCount() - 1)
        return;
    const QString id = m_list->GetRowID(row);
    const int n = m_chosen->GetItemCount() - (m_chosen->HasSumRow() ? 1 : 0);
    for (int i = 0; i < n; ++i)
        if (m_chosen->GetRowID(i) == id)
            return;
    QStringList cells;
    for (int c = 0; c < m_list->GetColumnCount(); ++c)
        cells << m_list->GetItemText(row, c);
    // The copied number belongs to the candidate list; here the row gets its own place, so after
    // two chosen records the next is "3".
    cells[0] = QString::number(n + 1);
    m_chosen->AddRow(cells, id);
}

void CDlgFkInfo::RemoveChosen(const QString &id)
{
    // Goes from the bottom up, so deleting a row does not shift those still to be tested.
    // Afterwards the numbers are closed up: removing 2 from 1, 2, 3 leaves 1, 2.
    for (int i = m_chosen->GetItemCount() - 1; i >= 0; --i)
        if (m_chosen->GetRowID(i) == id && !(m_chosen->HasSumRow() && i == m_chosen->GetItemCount() - 1))
            m_chosen->DeleteRow(quint32(i));
    for (int i = 0; i < m_chosen->GetItemCount(); ++i)
        m_chosen->SetItemText(i, 0, QString::number(i + 1));
}

void CDlgFkInfo::OnSelectAll()
{
    // Rows still being loaded would otherwise be missed. Records chosen in earlier searches stay
    // chosen.
    m_list->WaitLoadFinish();
    for (int r = 0; r < m_list->GetItemCount(); ++r) {
        m_list->CheckItem(quint32(r), 1);
        AddChosen(r);
    }
}

void CDlgFkInfo::OnClearAll()
{
    for (int r = 0; r < m_list->GetItemCount(); ++r)
        m_list->CheckItem(quint32(r), 0);
    // Also drops records from earlier searches, which have no row in the candidate list to untick.
    m_chosen->DeleteAllRows();
}

// Builds the query that reads chosen records by id. A trailing comma in the select list is removed
// and an empty list becomes "*". The tail is added only when it has a group by, which aggregates
// in the select list need.
QString CDlgFkInfo::RereadSql(const QString &idCdtn) const
{
    const _st_adbdd_do_ *blk = GetDOBlock(m_nDO);
    QString sel = fkSelectText(blk).trimmed();
    if (sel.endsWith(u','))
        sel.chop(1);
    if (sel.isEmpty())
        sel = QStringLiteral("*");
    QString sql = QStringLiteral("select %1 from [%2] where ").arg(sel, GetDOUpdTable(m_nDO)) + idCdtn;
    const QString tail = fkGroupTail(blk);
    if (tail.contains(QLatin1String("group by "), Qt::CaseInsensitive))
        sql += u' ' + tail;
    return sql;
}

// Reads one record into field name and display text. The result is cleared first, so it is empty
// whenever false is returned: no condition for the id, a failed query or no such record.
bool CDlgFkInfo::ReadRecord(const QString &rowID, QHash<QString, QString> &out)
{
    out.clear();
    QString cdtn;
    if (!GetIDColsCdtn(GetDOSelectClause(m_nDO, false), m_nDO, rowID, cdtn))
        return false;
    CKpRs rs;
    if (!rs.GetRs(RereadSql(cdtn)) || rs.IsEOF())
        return false;
    const QString sel = fkSelectText(GetDOBlock(m_nDO)).trimmed();
    // The added comma lets the last field match too: in "id,name" the text "name," would not be
    // found. Fields missing from the list are skipped because the record set has no column for
    // them.
    const QString selComma = sel + u',';
    for (const _st_adbdd_field_ *f = GetDOFields(m_nDO); f; f = f->next) {
        if (KP_IsSeparatorField(f) || fkImageField(f) || IsQryPrintOnlyField(f))
            continue;
        if (sel != QStringLiteral("*") && !selComma.contains(f->fldName + u',', Qt::CaseInsensitive))
            continue;
        QString v;
        rs.GetFldVal(f->fldName, v);
        out.insert(f->fldName, FormatValue(f, v));
    }
    return true;
}

void CDlgFkInfo::OnOK()
{
    if (m_list->IsAddingNewRec())
        return;
    if (m_tree->hasFocus()) {
        // Enter in the tree only moves to the list while there are several candidates. A single
        // candidate is selected and confirmed directly.
        if (m_list->GetItemCount() > 1) {
            m_list->setFocus();
            return;
        }
        if (m_list->GetItemCount() == 1)
            m_list->SetSelectedItem(0, 1);
    }
    if (m_pParam->canMR) {
        if (!m_pParam->fkRs) {
            accept();
            return;
        }
        const int n = m_chosen->GetItemCount() - (m_chosen->HasSumRow() ? 1 : 0);
        QStringList parts;
        const QString keyExpr = GetDOSelectClause(m_nDO, false);
        // Two chosen rows give "(id=1) or (id=2)". With none chosen, 1=0 still yields a record set
        // with its columns but no rows. The dialog stays open if the query fails.
        for (int i = 0; i < n; ++i) {
            QString c;
            if (GetIDColsCdtn(keyExpr, m_nDO, m_chosen->GetRowID(i), c))
                parts << QStringLiteral("(%1)").arg(c);
        }
        const QString cdtn = parts.isEmpty() ? QStringLiteral(" 1=0 ") : parts.join(QLatin1String(" or "));
        if (m_pParam->fkRs->GetRs(RereadSql(QStringLiteral("(%1)").arg(cdtn))))
            accept();
        return;
    }
    if (!m_pParam->fkValues) {
        accept();
        return;
    }
    QHash<QString, QString> &out = *m_pParam->fkValues;
    // Cleared before any reading, so accepting without a selected row hands back an empty result
    // and not values from an earlier call.
    out.clear();
    if (m_pParam->multiSelect) {
        const int n = m_chosen->GetItemCount() - (m_chosen->HasSumRow() ? 1 : 0);
        for (int i = 0; i < n; ++i) {
            QHash<QString, QString> rec;
            if (!ReadRecord(m_chosen->GetRowID(i), rec))
                continue;
            for (auto it = rec.cbegin(); it != rec.cend(); ++it) {
                // Creates the entry even for an empty value, so the caller finds the field in any
                // case. Empty values are not joined: A, empty, C gives "A,C", so positions in
                // different fields need not correspond.
                QString &e = out[it.key()];
                if (it.value().isEmpty())
                    continue;
                if (!e.isEmpty())
                    e += u',';
                e += it.value();
            }
        }
        accept();
        return;
    }
    const int row = m_list->GetSelectedItem();
    if (row < 0 || (m_list->HasSumRow() && row == m_list->GetItemCount() - 1)) {
        accept();
        return;
    }
    ReadRecord(m_list->GetRowID(row), out);
    accept();
}

// Turns a database value into display text according to the field type. Text that cannot be parsed
// as its type is returned essentially as it came, never as an error.
QString CDlgFkInfo::FormatValue(const _st_adbdd_field_ *fld, const QString &raw)
{
    if (!fld)
        return raw;
    const QString &t = fld->dataType;
    QString v = raw;
    if (fkStarts(t, "int") || fkStarts(t, "long") || fkStarts(t, "float") || fkStarts(t, "double") || fkStarts(t, "money")) {
        // Some engines return fractions without the leading zero: ".5" becomes "0.5" and "-.5"
        // becomes "-0.5". With nullForZero, "0.00" becomes empty.
        if (v.startsWith(u'.'))
            v.prepend(u'0');
        else if (v.startsWith(QLatin1String("-.")))
            v.insert(1, u'0');
        bool ok = false;
        const double d = v.toDouble(&ok);
        if (ok && d == 0 && t.contains(QLatin1String("|nullForZero")))
            v.clear();
        return v;
    }
    auto parsed = [&](QDateTime &dt) {
        const QString s = v.trimmed();
        // fromString must match the whole text, so the formats are tried in turn: with seconds,
        // without, date only, and then the forms that accept one-digit parts such as 2020-1-5.
        for (const char *fmt : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm", "yyyy-MM-dd", "yyyy-M-d H:m:s", "yyyy-M-d"}) {
            dt = QDateTime::fromString(s, QLatin1String(fmt));
            if (dt.isValid())
                return true;
        }
        return false;
    };
    const bool isDateTime = fkStarts(t, "datetime");
    if (isDateTime || fkStarts(t, "date") || fkStarts(t, "endDate")) {
        QDateTime dt;
        if (v.isEmpty() || !parsed(dt))
            return v;
        // Any date in 1900 stands for the opening balance and is shown as that word, not as a
        // date.
        if (dt.date().year() == 1900)
            return QStringLiteral(" 期初");
        return dt.toString(isDateTime ? QStringLiteral("yyyy-MM-dd HH:mm:ss") : QStringLiteral("yyyy-MM-dd"));
    }
    if (fkStarts(t, "time")) {
        QTime tm;
        // Takes what follows the last space, so a date in front is ignored: "1899-12-30 8:5" gives
        // "8:5" and is shown as "08:05:00".
        const QString s = v.trimmed().section(u' ', -1);
        for (const char *fmt : {"H:m:s", "H:m"}) {
            tm = QTime::fromString(s, QLatin1String(fmt));
            if (tm.isValid())
                break;
        }
        return tm.isValid() ? QString::asprintf("%02d:%02d:%02d", tm.hour(), tm.minute(), tm.second()) : v;
    }
    if (fkStarts(t, "month")) {
        v.replace(u'/', u'-');
        // January 1900 marks the opening balance. "1900/1" first becomes "1900-1" and matches the
        // exact comparison; the hyphen in "1900-1-" keeps October, "1900-10", from matching.
        if (v.startsWith(QLatin1String("1900-01")) || v.startsWith(QLatin1String("1900-1-")) || v == QLatin1String("1900-1"))
            return QStringLiteral("  期初");
        return v;
    }
    return v;
}

// Finds the object that new records belong to. Returns 1 with the target, the object itself unless
// its table name starts with "v_"; 0 when the source is a function, where adding is impossible;
// and -1 when no object is found for the view's source.
int CDlgFkInfo::AddTarget(quint32 &target) const
{
    target = m_nDO;
    const _st_adbdd_do_ *blk = GetDOBlock(m_nDO);
    if (!blk || !blk->tableName.startsWith(QLatin1String("v_"), Qt::CaseInsensitive))
        return 1;
    QString name;
    int isFunction = 0;
    ParseDOSource(m_nDO, name, nullptr, isFunction);
    if (isFunction)
        return 0;
    const quint32 found = KP_FindDO(name);
    if (found == 0 || found >= KP_GetDOCount()) {
        return -1;
    }
    target = found;
    return 1;
}

void CDlgFkInfo::UpdateAddButton()
{
    quint32 target = 0;
    const int r = AddTarget(target);
    bool on = false;
    // Only a failed lookup is reported; a function as source merely leaves the button disabled.
    if (r < 0) {
        QString name;
        int isFunction = 0;
        ParseDOSource(m_nDO, name, nullptr, isFunction);
        KP_AfxMessageBox(QStringLiteral("无法根据 主表配置 %1 找到对应的 DO").arg(name));
    } else if (r > 0) {
        const _VIEW_ATTR_ *va = KP_GetViewAttr(target);
        if (target != m_nDO) {
            const _st_adbdd_do_ *tb = GetDOBlock(target);
            on = va && !(va->doName.isEmpty() && (!tb || tb->tableName.isEmpty())) && fkHasAddRight(target);
        } else {
            // -1 has every bit set, so it would pass the 0x20 test; it is excluded first and does
            // not count as carrying that flag.
            on = va && fkHasAddRight(target) && !(va->flags != -1 && (va->flags & 0x20));
        }
    }
    m_btnAdd->setEnabled(on);
}

// Adds a record in one of two ways: the main window opens the target object and the picker closes
// as cancelled, or the candidate list gets an editable row in place.
void CDlgFkInfo::OnAdd()
{
    quint32 target = 0;
    if (AddTarget(target) <= 0)
        return;
    const _VIEW_ATTR_ *va = KP_GetViewAttr(target);
    if (!va)
        return;
    // Editing in place needs the caller's consent, a view kind of 0 or 1 and an object without
    // audit support.
    if (!m_pParam->canAdd || (va->viewKind != 0 && va->viewKind != 1) || CKpCoreAuditApi().IsDOSupportAudit(target)) {
        _stViewOpenParam vp;
        vp.requester = parentWidget() ? parentWidget()->window() : nullptr;
        if (auto *frame = qobject_cast<CKpFrame *>(KP_GetMainWnd()))
            frame->ProcDOCmdEx(target, &vp);
        reject();
        return;
    }
    // The editable fields become the columns.
    QStringList cols;
    for (const _st_adbdd_field_ *f = GetDOFields(m_nDO); f; f = f->next) {
        if (IsQryPrintOnlyField(f) || KP_IsSeparatorField(f) || fkImageField(f) ||
            f->inputCtrl.contains(QLatin1String("hidden")) || f->inputCtrl.contains(QLatin1String("|inpRO|")) ||
            f->inputCtrl.contains(QLatin1String("|readonly|")))
            continue;
        cols << f->fldCNName;
    }
    if (cols.isEmpty())
        return;
    m_disCols = cols;
    // The new columns must be in place before edit attributes are set by column number, and
    // loading must be finished before the new row is added.
    InitLists();
    LoadCandidates();
    m_list->WaitLoadFinish();
    // The first cell is the running number and stays empty, so the loop starts at column 1 and
    // cells stays aligned with the columns.
    QStringList cells{QString()};
    for (int c = 1; c < m_list->GetColumnCount(); ++c) {
        const _st_AdvLCColsInfo *ci = m_list->GetColInfo(c);
        const _st_adbdd_field_ *f = ci ? ci->fieldDef : nullptr;
        _st_AdvLCEditAttr attr;
        attr.editKind = 1;
        if (f && f->selType.contains(QLatin1String("fixed|"))) {
            QStringList values;
            QString joined;
            int literal = 0;
            // Fields with a fixed choice get a list of options joined by "|". If the values cannot
            // be determined, plain editing remains.
            if (GetSelectValues(f, values, joined, literal)) {
                attr.editKind = 2;
                attr.options = values.join(u'|');
            }
        }
        m_list->SetColEditAttr(c, attr);
        // Prefills the columns that define the class selected in the tree, so the new record falls
        // into that class.
        cells << (ci ? m_treeValues.value(ci->name) : QString());
    }
    m_list->AddNewRec(cells);
}

bool CDlgFkInfo::eventFilter(QObject *o, QEvent *e)
{
    if (e->type() == QEvent::MouseButtonPress && m_list->IsAddingNewRec() && o != m_list && o != m_list->viewport()) {
        // Clicks elsewhere wait while the edited cell does not accept its value.
        if (!m_list->ProcOrgEditCell(-1, -1))
            return true;
    }
    if (e->type() != QEvent::KeyPress)
        return QDialog::eventFilter(o, e);
    auto *k = static_cast<QKeyEvent *>(e);
    QWidget *w = qobject_cast<QWidget *>(o);
    switch (k->key()) {
    case Qt::Key_F1:
        KP_Help(KP_FK_HELP_TOPIC, 15);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // The controls are told apart by the object that received the key. Enter on the other
        // controls, buttons included, means OK, so a button that should react differently needs
        // its own branch here.
        if (o == m_items.value(IDC_FK_CANCEL)) {
            reject();
        } else if (o == m_items.value(IDC_FK_QUERY) || o == m_edtValue) {
            OnQuery();
        } else if (o == m_list) {
            // While a new row is being edited, Enter belongs to the list's own editing.
            if (m_list->IsAddingNewRec())
                return QDialog::eventFilter(o, e);
            OnOK();
        } else {
            OnOK();
        }
        return true;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Up:
    case Qt::Key_Down:
        // Controls without their own use for these keys pass them to the candidate list, so Down
        // in the value box moves the selection. m_list must stay excluded: the copy passes through
        // this filter again and would be sent on endlessly.
        if (o != m_cbScheme && o != m_tree && o != m_cbField && o != m_cbWay && o != m_list) {
            QKeyEvent copy(k->type(), k->key(), k->modifiers());
            QApplication::sendEvent(m_list, &copy);
            return true;
        }
        break;
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (o == m_tree || o == m_list || !w)
            break;
        // In the value box the arrows leave the control only at the edge of the text: in "abc"
        // Right moves on from position 3, but from position 2 it just moves the cursor.
        if (o == m_edtValue && (k->key() == Qt::Key_Left ? m_edtValue->cursorPosition() > 0
                                                          : m_edtValue->cursorPosition() < m_edtValue->text().size()))
            break;
        if (qobject_cast<QComboBox *>(o))
            break;
        focusNextPrevChild(k->key() == Qt::Key_Right);
        return true;
    default:
        break;
    }
    return QDialog::eventFilter(o, e);
}

// Shows the picker modally and returns 1 when it was accepted, with the results already in the
// caller's param. A cancelled dialog and an unusable object both give 0.
int KP_OpenFkPicker(_stDlgFkInfoParam *param, QWidget *parent)
{
    // the linked object's definitions load with its first use, which may be this picker
    if (!param || param->fkDO <= 0 || !KP_CoreEnsureDOLoaded(quint32(param->fkDO)) || !GetDOFields(quint32(param->fkDO)))
        return 0;
    CDlgFkInfo dlg(parent, param);
    return dlg.exec() == QDialog::Accepted ? 1 : 0;
}
