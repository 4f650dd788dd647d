/*
 * Runs two dialogs that feed quotas into the tender budget that opened them. One lists catalogue
 * quotas from the database, narrows them by search or type, and hands over the double-clicked one;
 * the other takes up to ten typed quotas, checks them all and hands them over together. Both
 * finish in the budget's AddQuota and look at its current sub-project name first or on a click.
 * Grid cells are addressed by number, with the row number in column 0, so column definitions,
 * select lists and cell indexes have to change together.
 */
#include "app/project/QuotaDlgs.h"

#include "app/project/Budget.h"
#include "core/data/KpCoreFuncs.h"
#include "core/data/KpRs.h"
#include "core/data/KpString.h"
#include "platform/win/MessageBoxService.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Gives a complete SQL literal with its quotes. OnSearch calls QuoteValue directly for the name,
// because there the percent signs must stand inside the quotes.
QString quotaQ(const QString &v) { return u'\'' + CKpString::QuoteValue(v) + u'\''; }

int quotaBox(const QString &text) { return KP_AfxMessageBox(text, MB_ICONINFORMATION); }

// ListQuotas reads these nine fields by position and puts field i into column i + 1: quotaPrice,
// field 2, lands in column 3 and levelName, field 4, in column 5. The trailing space lets a where
// clause be appended.
const char kQuotaListSql[] = "select quotaId,quotaName,quotaPrice,quotaType,levelName,mtrlCost,laborCost,equipCost,otherCost from quotaInfo ";

} // namespace

// ---- the quota picker ----

CQuota::CQuota(CBudget *budget) : QDialog(budget), m_pBudget(budget)
{
    setWindowTitle(QStringLiteral("定额信息"));
    auto *outer = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    auto *find = new QGroupBox(QStringLiteral("查找"), this);
    auto *fg = new QGridLayout(find);
    m_id = new QLineEdit(find);
    m_id->setObjectName(QString::number(IDC_FIND_ID));
    m_name = new QLineEdit(find);
    m_name->setObjectName(QString::number(IDC_FIND_NAME));
    auto *findBtn = new QPushButton(QStringLiteral("查找"), find);
    findBtn->setObjectName(QString::number(IDC_FIND));
    fg->addWidget(new QLabel(QStringLiteral("编号："), find), 0, 0);
    fg->addWidget(m_id, 0, 1);
    fg->addWidget(new QLabel(QStringLiteral("名称包含："), find), 1, 0);
    fg->addWidget(m_name, 1, 1);
    fg->addWidget(findBtn, 2, 1, Qt::AlignRight);
    top->addWidget(find, 1);
    auto *filter = new QGroupBox(QStringLiteral("类别筛选"), this);
    auto *tl = new QHBoxLayout(filter);
    m_types = new QListWidget(filter);
    m_types->setObjectName(QString::number(IDC_TYPES));
    m_types->setSortingEnabled(true);
    // In this mode each click toggles one type, so several can be chosen without a modifier key.
    m_types->setSelectionMode(QAbstractItemView::MultiSelection);
    m_types->setMaximumHeight(90);
    auto *filterBtn = new QPushButton(QStringLiteral("筛选"), filter);
    filterBtn->setObjectName(QString::number(IDC_FILTER));
    tl->addWidget(m_types, 1);
    tl->addWidget(filterBtn, 0, Qt::AlignBottom);
    top->addWidget(filter, 1);
    outer->addLayout(top);
    // an empty catalogue says where its quotas are entered
    m_empty = new QLabel(QStringLiteral("定额库中还没有定额：请先在“基本信息”→“客户与工程”的“定额类别”和“定额信息”中录入，"
                                        "或关闭本窗口，用“新建定额”录入本预算的定额。"),
                         this);
    m_empty->setObjectName(QStringLiteral("emptyNote"));
    m_empty->setWordWrap(true);
    m_empty->setStyleSheet(QStringLiteral("color:#b00000"));
    m_empty->hide();
    outer->addWidget(m_empty);
    auto *quotas = new QGroupBox(QStringLiteral("定额信息"), this);
    auto *ql = new QVBoxLayout(quotas);
    m_list = new CAdvListCtrl(quotas);
    BudgetInitGrid(m_list, IDC_LIST,
                   QList<_st_BudgetCol>{{u"quotaId", u"定额编号", 70, 1, "left"},
                                        {u"quotaName", u"定额名称", 100, 1, "left"},
                                        {u"quotaPrice", u"单价", 60, 1, "right"},
                                        {u"quotaType", u"类别", 50, 1, "left"},
                                        {u"quotaLevel", u"档次", 50, 1, "center"}}
                       + BudgetCostCols(1));
    ql->addWidget(m_list);
    outer->addWidget(quotas, 1);
    auto *proc = new QGroupBox(QStringLiteral("工艺说明"), this);
    auto *pl = new QVBoxLayout(proc);
    m_process = new QPlainTextEdit(proc);
    m_process->setObjectName(QString::number(IDC_PROCESS));
    m_process->setReadOnly(true);
    m_process->setMaximumHeight(70);
    pl->addWidget(m_process);
    outer->addWidget(proc);
    auto *close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QStringLiteral("1"));
    auto *bl = new QHBoxLayout;
    bl->addStretch(1);
    bl->addWidget(close);
    outer->addLayout(bl);
    m_buttons = {findBtn, filterBtn, close};
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter in a search field
    // would then press one of them.
    for (QPushButton *b : m_buttons)
        b->setAutoDefault(false);
    resize(680, 520);

    connect(findBtn, &QPushButton::clicked, this, [this] { OnSearch(); });
    connect(filterBtn, &QPushButton::clicked, this, [this] { OnFilter(); });
    connect(close, &QPushButton::clicked, this, [this] { accept(); });
    connect(m_list, &CAdvListCtrl::clickNotify, this, [this] { OnClickList(); });
    connect(m_list, &QAbstractItemView::doubleClicked, this, [this] { OnDblClkList(); });

    // An empty condition lists the whole catalogue. The visibility of the empty note is decided
    // from this first listing alone, so a later search without hits does not bring the note up.
    ListQuotas(QString());
    CKpRs rs;
    if (rs.GetRs(QStringLiteral("select quotaType from quotaType ")))
        for (; !rs.IsEOF(); rs.MoveNext()) {
            QString t;
            rs.GetFldVal(short(0), t);
            m_types->addItem(t);
        }
    m_nTypeCount = m_types->count();
    m_empty->setVisible(m_list->GetItemCount() == 0);
}

QPushButton *CQuota::Button(int id) const
{
    // Buttons are found by the control id stored as their object name. Only the find, filter and
    // close buttons are in the list, close under 1; another id gives null.
    for (QPushButton *b : m_buttons)
        if (b->objectName() == QString::number(id))
            return b;
    return nullptr;
}

void CQuota::ListQuotas(const QString &where)
{
    // The old rows go before the query runs, so a failed query leaves an empty list rather than
    // outdated rows. The condition is appended as it stands, and callers must have quoted its
    // values.
    m_list->DeleteAllRows();
    CKpRs rs;
    if (!rs.GetRs(QString::fromLatin1(kQuotaListSql) + (where.isEmpty() ? QString() : QStringLiteral("where ") + where)))
        return;
    int n = 0;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        // Each row has ten cells: a running number from 1, then the nine fields in select order.
        QStringList cells{QString::number(++n)};
        for (int i = 0; i < 9; ++i) {
            QString v;
            rs.GetFldVal(short(i), v);
            cells << v;
        }
        m_list->AddRow(cells.join(u'|'), u'|');
    }
}

// 2
void CQuota::OnClickList()
{
    // With no row selected, or after a failed read, text stays empty and the process box is
    // cleared instead of showing the previous quota's text.
    const int r = m_list->GetSelectedItem();
    QString text;
    CKpRs rs;
    if (r >= 0 && rs.GetRs(QStringLiteral("select processSpecif from quotaInfo where quotaId=%1").arg(quotaQ(m_list->GetItemText(r, 1)))))
        for (; !rs.IsEOF(); rs.MoveNext())
            rs.GetFldVal(short(0), text);
    m_process->setPlainText(text);
}

// 3
void CQuota::OnDblClkList()
{
    const int r = m_list->GetSelectedItem();
    if (r < 0)
        return;
    CBudget *b = m_pBudget;
    const QString id = m_list->GetItemText(r, 1);
    // A quota needs a current sub-project and may appear in it only once; a repeat is answered
    // with the advice to change its quantity. Columns 5 and 3 supply the level and the price.
    if (b->m_strCurrSubPrjName.isEmpty())
        quotaBox(QStringLiteral("没有子项目信息，请先行填写！"));
    else if (b->CurrentQuota(id))
        quotaBox(QStringLiteral("此定额在本子项目中已存在，请修改其“数量”！"));
    else
        b->AddQuota(id, m_list->GetItemText(r, 5), CBudget::Num(m_list->GetItemText(r, 3)));
    // Reached in all three cases, so the dialog closes after a refusal as well; only a double
    // click without a selected row leaves it open.
    accept();
}

// 4
void CQuota::OnSearch()
{
    const QString id = m_id->text(), name = m_name->text();
    // The conditions are joined with "or", so filling both fields widens the result: an exact id
    // match or a name containing the text. With both fields empty the whole catalogue is listed.
    QStringList conds;
    if (!id.isEmpty())
        conds << QStringLiteral("quotaId=%1").arg(quotaQ(id));
    if (!name.isEmpty())
        conds << QStringLiteral("quotaName like '%%1%'").arg(CKpString::QuoteValue(name));
    ListQuotas(conds.join(QStringLiteral(" or ")));
}

// 5
void CQuota::OnFilter()
{
    QStringList conds;
    for (int i = 0; i < m_types->count(); ++i)
        if (m_types->item(i)->isSelected())
            conds << QStringLiteral("quotaType=%1").arg(quotaQ(m_types->item(i)->text()));
    // Choosing every type drops the condition, which also keeps quotas whose type is not in the
    // list. Choosing none gives an empty condition and lists everything too. The search fields
    // play no part here.
    ListQuotas(conds.size() == m_types->count() ? QString() : conds.join(QStringLiteral(" or ")));
}

// ---- new quotas ----

CDlgNewQuota::CDlgNewQuota(CBudget *budget) : QDialog(budget), m_pBudget(budget)
{
    setWindowTitle(QStringLiteral("定额信息"));
    auto *outer = new QVBoxLayout(this);
    m_grid = new CAdvListCtrl(this);
    BudgetInitGrid(m_grid, IDC_GRID,
                   QList<_st_BudgetCol>{{u"quotaName", u"定额名称", 100, 1, "left"},
                                        {u"quotaUnit", u"单位", 60, 1, "center"},
                                        {u"quotaPrice", u"单价", 60, 1, "right"},
                                        {u"quotaType", u"类别", 80, 1, "left"},
                                        {u"quotaLevel", u"档次", 60, 1, "center"}}
                       + BudgetCostCols(1) + QList<_st_BudgetCol>{{u"quotaProcess", u"工艺", 100, 1, "left"}});
    // Column 3, the price, is left out on purpose: the hooker fills it with the sum of the cost
    // columns 6 to 9.
    for (int c : {1, 2, 6, 7, 8, 9, 10})
        BudgetEditable(m_grid, c, 1);
    // without base data the type and the level are typed in
    const bool noTypes = budget->m_strQuotaTypeOptions.isEmpty(), noLevels = budget->m_strLevelOptions.isEmpty();
    BudgetEditable(m_grid, 4, noTypes ? 3 : 2, budget->m_strQuotaTypeOptions);
    BudgetEditable(m_grid, 5, noLevels ? 3 : 2, budget->m_strLevelOptions);
    for (int r = 1; r <= kRows; ++r)
        m_grid->AddRow(QString::number(r) + QString(10, u'|'), u'|');
    m_grid->RegHooker(&m_hooker);
    if (noTypes || noLevels) {
        const QString what = noTypes && noLevels ? QStringLiteral("定额类别和档次") : noTypes ? QStringLiteral("定额类别") : QStringLiteral("档次");
        const QString cols = noTypes && noLevels ? QStringLiteral("“类别”和“档次”") : noTypes ? QStringLiteral("“类别”") : QStringLiteral("“档次”");
        const QString pages = noTypes && noLevels ? QStringLiteral("“定额类别”和“档次管理”")
                              : noTypes           ? QStringLiteral("“定额类别”")
                                                  : QStringLiteral("“档次管理”");
        m_note = new QLabel(QStringLiteral("还没有%1：请在%2中直接输入，或先在“基本信息”→“客户与工程”的%3中录入。").arg(what, cols, pages), this);
        m_note->setObjectName(QStringLiteral("baseDataNote"));
        m_note->setWordWrap(true);
        m_note->setStyleSheet(QStringLiteral("color:#b00000"));
        outer->addWidget(m_note);
    }
    outer->addWidget(m_grid, 1);
    m_add = new QPushButton(QStringLiteral("添加"), this);
    m_add->setObjectName(QString::number(IDC_ADD));
    m_add->setAutoDefault(false);
    auto *bl = new QHBoxLayout;
    bl->addStretch(1);
    bl->addWidget(m_add);
    outer->addLayout(bl);
    resize(820, 300);
    connect(m_add, &QPushButton::clicked, this, [this] { OnAdd(); });
    connect(m_grid, &CAdvListCtrl::clickNotify, this, [this] { OnClickGrid(); });
}

// The grid is a child widget and is deleted only by the base class destructor, after the member
// m_hooker is gone. Unregistering here keeps the grid from holding a pointer to a destroyed
// hooker.
CDlgNewQuota::~CDlgNewQuota() { m_grid->RegHooker(nullptr); }

// 1
int CDlgNewQuota::CNewQuotaHooker::OnEditCellValChg(int row, int col, QString &text)
{
    // Only the four cost columns affect the price; other edits are accepted as they are.
    if (col < 6 || col > 9)
        return 1;
    CAdvListCtrl *g = m_pDlg->m_grid;
    double sum = 0;
    for (int c = 6; c <= 9; ++c)
        sum += CBudget::Num(c == col ? text : g->GetItemText(row, c));
    g->SetItemText(row, 3, CBudget::Fmt(sum, 3));
    return 1;
}

// 2
void CDlgNewQuota::OnClickGrid()
{
    // Without a current sub-project there is nothing to add the quotas to, so the first click in
    // the grid ends the dialog as cancelled.
    if (m_pBudget->m_strCurrSubPrjName.isEmpty()) {
        quotaBox(QStringLiteral("子项目信息没有填！"));
        reject();
    }
}

// 3
int CDlgNewQuota::CheckRow(int row)
{
    const auto cell = [this, row](int c) { return m_grid->GetItemText(row, c); };
    // The length limits are tested before anything else; a name of 25 characters passes and one of
    // 26 is refused.
    if (cell(1).size() > 25) {
        quotaBox(QStringLiteral("定额名称要小于25个字，请修改"));
        return 0;
    }
    if (cell(10).size() > 100) {
        quotaBox(QStringLiteral("工艺要小于100个字，请修改"));
        return 0;
    }
    // A row counts as empty even if its price reads 0.000, because the hooker writes a zero sum
    // there when a cost is typed and then cleared. Any other content, even a cost of 0, makes the
    // row count as filled.
    bool empty = true;
    for (int c = 1; c <= 10; ++c)
        if (!cell(c).isEmpty() && !(c == 3 && cell(c) == QLatin1String("0.000")))
            empty = false;
    if (empty)
        return 1;
    // Name, unit, type and level are required; price, costs and process may stay empty. Rows are
    // counted from 0 here but from 1 in the message.
    for (int c : {1, 2, 4, 5})
        if (cell(c).isEmpty()) {
            quotaBox(QStringLiteral("第%1行第%2个值没有填！").arg(row + 1).arg(c));
            return 0;
        }
    return 1;
}

// 4
int CDlgNewQuota::OnAdd()
{
    // All rows are checked before the first one is added, so a refusal in row 3 leaves the budget
    // without rows 1 and 2 as well.
    for (int r = 0; r < kRows; ++r)
        if (!CheckRow(r))
            return 0;
    CBudget *b = m_pBudget;
    for (int r = 0; r < kRows; ++r) {
        const auto cell = [this, r](int c) { return m_grid->GetItemText(r, c); };
        // CheckRow has already refused filled rows without a name, so an empty name here means an
        // empty row.
        if (cell(1).isEmpty())
            continue;
        _st_QuotaInfo q;
        // The counter belongs to the budget and is raised before use, so numbering continues when
        // the dialog is opened again.
        q.quotaId = CBudget::NewQuotaId(++b->m_nLastNewQuotaNo);
        q.quotaName = cell(1);
        q.unit = cell(2);
        q.price = CBudget::Num(cell(3));
        q.quotaType = cell(4);
        q.levelName = cell(5);
        q.mtrlCost = CBudget::Num(cell(6));
        q.laborCost = CBudget::Num(cell(7));
        q.equipCost = CBudget::Num(cell(8));
        q.otherCost = CBudget::Num(cell(9));
        q.process = cell(10);
        // AddQuota receives only the id, level and price; the unit, costs and process text are
        // kept through these two arrays, which are filled before the call.
        b->m_arrNewQuota << q;
        b->m_arrQuotaInfo << q;
        b->AddQuota(q.quotaId, q.levelName, q.price);
    }
    // Also reached when every row was empty: nothing is added, yet the dialog closes and the
    // result is 1.
    accept();
    return 1;
}
