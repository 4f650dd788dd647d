// The tender budget dialog: its controls, the opening, the handlers and the loading, saving and
// deleting of a project's budget.
#include "app/MainFrame.h"
#include "app/project/Budget.h"
#include "app/project/QuotaDlgs.h"

#include "core/base/KpDOHooker.h"
#include "core/data/KpCoreFuncs.h"
#include "core/data/KpRs.h"
#include "core/data/KpString.h"
#include "kpCtrl/AdvComboBox.h"
#include "platform/win/MessageBoxService.h"

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Turns a value into a complete SQL text literal: QuoteValue treats the content and the
// surrounding quotes are added here, so the query texts that take the result must not put quotes
// around their placeholders.
QString budgetQ(const QString &v) { return u'\'' + CKpString::QuoteValue(v) + u'\''; }

int budgetBox(const QString &text) { return KP_AfxMessageBox(text, MB_ICONINFORMATION); }

// Brings the text of a field or grid cell to the three decimals used in the SQL. A text without a
// leading number counts as 0, so an empty fee field still gives a valid number in the insert.
QString budgetF3(const QString &text) { return CBudget::Fmt(CBudget::Num(text), 3); }

// OnDelQuota and DeleteBudget recognise a created quota by the shorter start "XDE", so this prefix
// has to keep beginning with it.
const char16_t kNewQuotaPrefix[] = u"XDEXX-";

// The variable exists only so that its initialiser runs at program start and registers the dialog.
// That happens during static initialisation, when globals of other source files may not be
// constructed yet.
const bool s_budgetRegistered = [] {
    KP_InstallBudgetDialog();
    return true;
}();

} // namespace

void KP_InstallBudgetDialog()
{
    // The dialog lives only for one run of the command, so each opening starts with an empty
    // budget model. OnInitDialog has to be called by hand before exec, as QDialog has no such step
    // of its own.
    KP_RegisterAppDialog(65, [](QWidget *frame) {
        CBudget dlg(frame);
        dlg.OnInitDialog();
        dlg.exec();
    });
}

// Creates the combos and buttons, but only places the fee fields and the three grids: those must
// already exist when this runs, because they are dereferenced here to get their new parent.
void CBudget::BuildLayout()
{
    auto *outer = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    auto *proj = new QGroupBox(QStringLiteral("工程信息"), this);
    auto *pg = new QGridLayout(proj);
    struct ComboSpec { int id; const char16_t *caption; int row, col; };
    const ComboSpec combos[] = {{IDC_PROJ_ID, u"工程编号：", 0, 0}, {IDC_PROJ_NAME, u"工程名称：", 0, 2},
                                {IDC_DESIGNER, u"设计师：", 1, 0},  {IDC_CUSTOMER, u"客户名称：", 1, 2},
                                {IDC_CHARGER, u"负责人：", 2, 0}};
    for (const ComboSpec &c : combos) {
        auto *cb = new CAdvComboBox(proj);
        // The control id doubles as the object name, so a control can also be found by its number.
        cb->setObjectName(QString::number(c.id));
        cb->setMinimumWidth(150);
        m_combos.insert(c.id, cb);
        pg->addWidget(new QLabel(QString::fromUtf16(c.caption), proj), c.row, c.col, Qt::AlignRight);
        pg->addWidget(cb, c.row, c.col + 1);
    }
    top->addWidget(proj, 3);
    auto *fees = new QGroupBox(QStringLiteral("预算"), this);
    auto *fg = new QGridLayout(fees);
    struct FieldSpec { int id; const char16_t *caption; };
    const FieldSpec fields[] = {{IDC_MTRL_TTL, u"材料费："},   {IDC_LABOR_TTL, u"人工费："}, {IDC_EQUIP_TTL, u"设备费："},
                                {IDC_OTHER_TTL, u"其　他："},  {IDC_DESIGN_FEE, u"设计费："}, {IDC_MANAGE_FEE, u"管理费："},
                                {IDC_TAX, u"税　金："},        {IDC_DISCOUNT, u"折扣(%)："},  {IDC_TOTAL, u"总计金额："}};
    int i = 0;
    for (const FieldSpec &f : fields) {
        // Three caption and field pairs to a row, each pair taking two grid columns. The fifth
        // field (i = 4) gets its caption in row 1, column 2 and its edit box in column 3.
        fg->addWidget(new QLabel(QString::fromUtf16(f.caption), fees), i / 3, (i % 3) * 2, Qt::AlignRight);
        m_fields[f.id]->setParent(fees);
        m_fields[f.id]->setMinimumWidth(90);
        fg->addWidget(m_fields[f.id], i / 3, (i % 3) * 2 + 1);
        ++i;
    }
    top->addWidget(fees, 4);
    outer->addLayout(top);

    auto *detail = new QGroupBox(QStringLiteral("详细预算"), this);
    auto *dl = new QVBoxLayout(detail);
    dl->addWidget(new QLabel(QStringLiteral("子项目预算："), detail));
    m_lstSub->setParent(detail);
    dl->addWidget(m_lstSub, 3);
    dl->addWidget(new QLabel(QStringLiteral("子项目详细设计："), detail));
    m_lstQuota->setParent(detail);
    dl->addWidget(m_lstQuota, 3);
    dl->addWidget(new QLabel(QStringLiteral("主材料信息："), detail));
    m_lstMtrl->setParent(detail);
    dl->addWidget(m_lstMtrl, 2);
    outer->addWidget(detail, 1);

    auto *buttons = new QHBoxLayout;
    struct ButtonSpec { int id; const char16_t *caption; };
    const ButtonSpec btns[] = {{IDC_NEW_QUOTA, u"新建定额"}, {IDC_DEL_QUOTA, u"删除定额"}, {IDC_ADD_QUOTA, u"添加定额"},
                               {IDC_HELP, u"帮助"},         {IDC_DELETE, u"删除"},         {IDC_SAVE, u"保存"},
                               {IDC_CLOSE, u"退出"}};
    for (const ButtonSpec &b : btns) {
        auto *p = new QPushButton(QString::fromUtf16(b.caption), this);
        p->setObjectName(QString::number(b.id));
        // In a QDialog push buttons are auto-default, so without this the Enter key could press
        // one of them while the user is filling in a field.
        p->setAutoDefault(false);
        m_buttons.insert(b.id, p);
        if (b.id == IDC_NEW_QUOTA || b.id == IDC_DEL_QUOTA || b.id == IDC_ADD_QUOTA)
            buttons->addWidget(p);
    }
    buttons->addStretch(1);
    for (int id : {IDC_HELP, IDC_DELETE, IDC_SAVE, IDC_CLOSE})
        buttons->addWidget(m_buttons[id]);
    outer->addLayout(buttons);
    resize(900, 680);

    // The activated signal comes only from a choice by the user. OnProjectChange sets these same
    // combos from code, and with currentIndexChanged it would call itself again.
    connect(m_combos[IDC_PROJ_ID], &QComboBox::activated, this, [this] { OnProjectChange(1); });
    connect(m_combos[IDC_PROJ_NAME], &QComboBox::activated, this, [this] { OnProjectChange(2); });
    connect(m_combos[IDC_CUSTOMER], &QComboBox::activated, this, [this] { OnProjectChange(3); });
    connect(m_buttons[IDC_ADD_QUOTA], &QPushButton::clicked, this, [this] { OnAddQuota(); });
    connect(m_buttons[IDC_NEW_QUOTA], &QPushButton::clicked, this, [this] { OnNewQuota(); });
    connect(m_buttons[IDC_DEL_QUOTA], &QPushButton::clicked, this, [this] { OnDelQuota(); });
    connect(m_buttons[IDC_SAVE], &QPushButton::clicked, this, [this] { OnSave(); });
    connect(m_buttons[IDC_DELETE], &QPushButton::clicked, this, [this] { OnDelete(); });
    connect(m_buttons[IDC_HELP], &QPushButton::clicked, this, [] { KP_Help(65, 15); });
    connect(m_buttons[IDC_CLOSE], &QPushButton::clicked, this, [this] { reject(); });
    connect(m_lstSub, &CAdvListCtrl::clickNotify, this, [this] { OnClickSubList(); });
    connect(m_lstQuota, &CAdvListCtrl::clickNotify, this, [this] { OnClickQuotaList(); });
    connect(m_lstMtrl, &CAdvListCtrl::clickNotify, this, [this] { OnClickMtrlList(); });
    // The cast gives the list one element type, since the sub-budget grid has its own class. The
    // filter lets the dialog see the grids' focus events before the grids do.
    for (CAdvListCtrl *l : {static_cast<CAdvListCtrl *>(m_lstSub), m_lstQuota, m_lstMtrl})
        l->installEventFilter(this);
}

bool CBudget::eventFilter(QObject *o, QEvent *e)
{
    // a grid losing the focus to a control outside it (not to its own cell editor)
    if (e->type() == QEvent::FocusOut && (o == m_lstSub || o == m_lstQuota || o == m_lstMtrl)) {
        auto *l = static_cast<QWidget *>(o);
        // Qt has already moved the focus when FocusOut arrives, so this is the widget receiving
        // it. With none, the grid counts as left too. The event is passed on in either case, so
        // the grid still handles it itself.
        QWidget *now = QApplication::focusWidget();
        if (!now || !l->isAncestorOf(now))
            OnGridKillFocus();
    }
    return QDialog::eventFilter(o, e);
}

// Fills the combo from the first column of the query. When the query fails the list stays empty,
// without a message.
void CBudget::FillCombo(int id, const QString &sql)
{
    CAdvComboBox *cb = m_combos[id];
    cb->clear();
    CKpRs rs;
    if (rs.GetRs(sql))
        for (; !rs.IsEOF(); rs.MoveNext()) {
            QString v;
            rs.GetFldVal(short(0), v);
            cb->addItem(v);
        }
    // Qt selects the first item added to an empty combo. Without this reset, the checks for a
    // chosen project in OnClickSubList and OnDelete would take the first project as chosen.
    cb->setCurrentIndex(-1);
}

// The number is padded to at least four digits and never cut: 7 gives "XDEXX-0007" and 10000 gives
// "XDEXX-10000".
QString CBudget::NewQuotaId(int no) { return QString::fromUtf16(kNewQuotaPrefix) + QString::asprintf("%.4d", no); }

// Reads all the ids and compares them as numbers, because a text maximum from the database would
// put "XDEXX-9999" above "XDEXX-10000".
int CBudget::LastNewQuotaNo()
{
    // the largest number after the prefix: "XDEXX-10000" follows "XDEXX-9999"
    CKpRs rs;
    int last = 0;
    if (!rs.GetRs(QStringLiteral("select newQuotaId from newQuotaInfo")))
        return 0;
    const QString prefix = QString::fromUtf16(kNewQuotaPrefix);
    for (; !rs.IsEOF(); rs.MoveNext()) {
        QString id;
        rs.GetFldVal(short(0), id);
        if (!id.startsWith(prefix))
            continue;
        bool ok = false;
        // An id whose rest is not a whole number is passed over and does not influence the result.
        const int n = id.mid(prefix.size()).toInt(&ok);
        if (ok && n > last)
            last = n;
    }
    return last;
}

int CBudget::LoadCatalogue()
{
    // Emptied before the query, so after a failed read the catalogue is empty and not out of date.
    m_arrQuotaInfo.clear();
    CKpRs rs;
    if (!rs.GetRs(QStringLiteral("select quotaId,quotaName,unit,quotaPrice,quotaType,levelName,mtrlCost,laborCost,equipCost,"
                                 "otherCost,processSpecif,profitRate from v_quotaInfo")))
        return 0;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        QString v[12];
        for (int i = 0; i < 12; ++i)
            rs.GetFldVal(short(i), v[i]);
        // The indexes follow the column order of the select, which differs from the order of the
        // struct's members: the price is v[3], the process v[10]. A column added to the query
        // shifts those after it, and the array size and the loop limit must follow.
        _st_QuotaInfo q;
        q.quotaId = v[0];
        q.quotaName = v[1];
        q.unit = v[2];
        q.price = Num(v[3]);
        q.quotaType = v[4];
        q.levelName = v[5];
        q.mtrlCost = Num(v[6]);
        q.laborCost = Num(v[7]);
        q.equipCost = Num(v[8]);
        q.otherCost = Num(v[9]);
        q.process = v[10];
        q.profitRate = Num(v[11]);
        m_arrQuotaInfo << q;
    }
    return 1;
}

// 1
void CBudget::OnInitDialog()
{
    // Project "00" and the disabled projects are kept out of both project combos. The two lists
    // share this condition so that an id found in one has its name in the other.
    const QString open = QStringLiteral(" where projectId <> '00' and isEnable<>'否'");
    // Designers and chargers come from the same staff, filtered by the same two flags.
    const QString staff = QStringLiteral(" where isInUse = '是' and isIncumbency='是'");
    FillCombo(IDC_PROJ_ID, QStringLiteral("select projectId from project") + open);
    FillCombo(IDC_PROJ_NAME, QStringLiteral("select projectName from project") + open);
    FillCombo(IDC_DESIGNER, QStringLiteral("select staffName from staff") + staff);
    FillCombo(IDC_CUSTOMER, QStringLiteral("select custName from customer"));
    FillCombo(IDC_CHARGER, QStringLiteral("select staffName from staff") + staff);
    m_bLoading = 0;
    m_nQuotaRowCount = 0;
    m_nRestoreRow = -1;
    // The grid and its row count go back to zero together before the blank row for a first
    // sub-budget is added.
    m_lstSub->DeleteAllRows();
    m_nSubRowCount = 0;
    EnsureBlankSubRow();
    m_nLastNewQuotaNo = LastNewQuotaNo();
    LoadCatalogue();
    LoadLevels();
    LoadQuotaTypes();
}

QString CBudget::CustomerId(const QString &name, bool *found)
{
    CKpRs rs;
    QString id;
    // IsEOF is asked only after a successful query. A failed query and an unknown name therefore
    // both report found as false, which the empty id alone could not tell from a customer stored
    // without an id.
    const bool any = rs.GetRs(QStringLiteral("select custId from customer where custName=%1").arg(budgetQ(name))) && !rs.IsEOF();
    if (any)
        rs.GetFldVal(short(0), id);
    if (found)
        *found = any;
    return id;
}

// Of the fee fields only the three typed by the user are emptied here. The totals keep their old
// text until RecalcAll, which both callers run next.
void CBudget::ClearBudget()
{
    m_lstSub->DeleteAllRows();
    m_lstQuota->DeleteAllRows();
    m_lstMtrl->DeleteAllRows();
    m_arrBudgetQuota.clear();
    // The list has just been emptied, so the remembered count goes to 0 with it.
    m_nQuotaCountAtFill = 0;
    m_nSubRowCount = 0;
    m_nQuotaRowCount = 0;
    EnsureBlankSubRow();
    for (int id : {IDC_DESIGN_FEE, IDC_TAX, IDC_DISCOUNT})
        m_fields[id]->clear();
}

namespace {
void budgetSelect(CAdvComboBox *cb, const QString &text)
{
    // findText gives -1 for a text not in the list, and setCurrentIndex(-1) then leaves nothing
    // selected, so the previous project's value does not stay on show.
    cb->setCurrentIndex(cb->findText(text, Qt::MatchExactly));
}
} // namespace

// 2
void CBudget::OnProjectChange(int kind)
{
    if (kind == 3) {
        const QString name = m_combos[IDC_CUSTOMER]->currentText();
        bool found = false;
        const QString id = name.isEmpty() ? QString() : CustomerId(name, &found);
        // The remembered customer id changes only when the name was found.
        if (found)
            m_strCustId = id;
        return;
    }
    // The choice by id and the choice by name share the rest of the path: the project row is
    // looked up by whichever was chosen, and both combos are then set from it.
    const QString chosen = m_combos[kind == 1 ? IDC_PROJ_ID : IDC_PROJ_NAME]->currentText();
    QString projectId, projectName, custName, charger;
    CKpRs rs;
    if (rs.GetRs(QStringLiteral("select projectId,projectName,custName,alStaffName from project where %1=%2")
                     .arg(kind == 1 ? QStringLiteral("projectId") : QStringLiteral("projectName"), budgetQ(chosen)))
        && !rs.IsEOF()) {
        rs.GetFldVal(short(0), projectId);
        rs.GetFldVal(short(1), projectName);
        rs.GetFldVal(short(2), custName);
        rs.GetFldVal(short(3), charger);
        // The ids waiting for deletion belong to the budget shown before. Left in place, they
        // would be deleted by the next save under the newly chosen project.
        m_strRemovedNewQuota.clear();
    }
    // The exclusions are kept here for the valuation column and for saving. LoadBudget reads the
    // same table again, but there only to take the excluded materials out of the costs.
    m_arrMtrlNoValuate.clear();
    if (rs.GetRs(QStringLiteral("select subBudgetName,quotaId,materialInfoId from mtrlNoValuate where projectId=%1").arg(budgetQ(projectId))))
        for (; !rs.IsEOF(); rs.MoveNext()) {
            _st_MtrlNoValuate e;
            rs.GetFldVal(short(0), e.subBudgetName);
            rs.GetFldVal(short(1), e.quotaId);
            rs.GetFldVal(short(2), e.mtrlId);
            // A new entry starts with state 1, while OnClickQuotaList and OnSave look at state 0
            // only, so a stored exclusion has to be marked explicitly.
            e.state = 0;
            m_arrMtrlNoValuate << e;
        }
    budgetSelect(m_combos[IDC_PROJ_ID], projectId);
    budgetSelect(m_combos[IDC_PROJ_NAME], projectName);
    budgetSelect(m_combos[IDC_CUSTOMER], custName);
    budgetSelect(m_combos[IDC_CHARGER], charger);
    // The designer is stored with the budget and not with the project, so it is cleared here and
    // selected by LoadBudget when there is a budget.
    m_combos[IDC_DESIGNER]->setCurrentIndex(-1);
    if (!custName.isEmpty()) {
        bool found = false;
        const QString id = CustomerId(custName, &found);
        if (found)
            m_strCustId = id;
    }
    const bool hasBudget = rs.GetRs(QStringLiteral("select projectId from prjBudget where projectId=%1").arg(budgetQ(projectId))) && !rs.IsEOF();
    // Stays set while the grids are filled and recalculated, and has to be reset after both
    // branches.
    m_bLoading = 1;
    if (!hasBudget) {
        ClearBudget();
        RecalcAll();
    } else {
        m_lstSub->DeleteAllRows();
        // LoadBudget refills only the sub-budget grid, so the quota and material rows of the
        // previous project must go here.
        m_lstQuota->DeleteAllRows();
        m_lstMtrl->DeleteAllRows();
        m_nQuotaRowCount = 0;
        LoadBudget(projectId);
    }
    m_bLoading = 0;
}

// 3
void CBudget::LoadBudget(const QString &projectId)
{
    const QString key = budgetQ(projectId);
    CKpRs rs;
    if (rs.GetRs(QStringLiteral("select quotaId,quotaLevel,subBudgetName,quotaPrice,quotaQuantity,profitRate from prjBudgetDet2 "
                                "where projectId=%1").arg(key))) {
        m_arrBudgetQuota.clear();
        for (; !rs.IsEOF(); rs.MoveNext()) {
            QString v[6];
            for (int i = 0; i < 6; ++i)
                rs.GetFldVal(short(i), v[i]);
            _st_BudgetQuota q;
            q.quotaId = v[0];
            q.quotaLevel = v[1];
            q.subBudgetName = v[2];
            q.price = Num(v[3]);
            q.quantity = Num(v[4]);
            q.profitRate = Num(v[5]);
            // The amount is not stored but worked out again: a quantity of 2.5 at a price of 40
            // gives 100.
            q.amount = q.quantity * q.price;
            m_arrBudgetQuota << q;
        }
    }
    m_lstSub->DeleteAllRows();
    int k = 0;
    if (rs.GetRs(QStringLiteral("select subBudgetName,subMtrlAmont,subPersonAmont,subEquipAmont,subOtherCoust,subPrice,subQuantity "
                                "from prjBudgetDet1 where projectId=%1").arg(key)))
        for (; !rs.IsEOF(); rs.MoveNext()) {
            QString v[7];
            for (int i = 0; i < 7; ++i)
                rs.GetFldVal(short(i), v[i]);
            ++k;
            const QString no = QString::number(k);
            // The positions are the grid's columns: 1 the number, 2 the name, 3 the price, 4 the
            // quantity, 5 the amount, 6 to 9 the four costs. OnSave reads the cells back by these
            // numbers. The amount is derived, so a price of 120.5 and a quantity of 2 show
            // 241.000.
            m_lstSub->AddRow(QStringList{no, no, v[0], v[5], v[6], Fmt(Num(v[5]) * Num(v[6]), 3), v[1], v[2], v[3], v[4]}.join(u'|'), u'|');
            // The database links quotas to their sub-budget by name only. The row number set here
            // must equal column 1 of the row, or OnClickSubList shows no quotas for it.
            for (_st_BudgetQuota &q : m_arrBudgetQuota)
                if (q.subBudgetName == v[0])
                    q.subPrjId = no;
        }
    // The blank last row for the next sub-budget, with quantity 1 already in column 4. After three
    // stored sub-budgets it gets number 4 and the row count becomes 4. OnSave leaves this row out.
    m_lstSub->AddRow(QStringLiteral("%1|%1|||1|||||").arg(k + 1), u'|');
    m_nSubRowCount = k + 1;
    if (rs.GetRs(QStringLiteral("select designer,designCoust,tax,discount from prjBudget where projectId=%1").arg(key)) && !rs.IsEOF()) {
        QString v[4];
        for (int i = 0; i < 4; ++i)
            rs.GetFldVal(short(i), v[i]);
        budgetSelect(m_combos[IDC_DESIGNER], v[0]);
        m_fields[IDC_DESIGN_FEE]->setText(v[1]);
        m_fields[IDC_TAX]->setText(v[2]);
        m_fields[IDC_DISCOUNT]->setText(v[3]);
    }
    if (rs.GetRs(QStringLiteral("select subBudgetName,quotaId,materialInfoId from mtrlNoValuate where projectId=%1").arg(key)))
        for (; !rs.IsEOF(); rs.MoveNext()) {
            QString s, q, m;
            rs.GetFldVal(short(0), s);
            rs.GetFldVal(short(1), q);
            rs.GetFldVal(short(2), m);
            // Runs only now because the deduction concerns quotas and sub-budgets loaded above.
            DeductMtrlOnLoad(s, q, m);
        }
    RecalcAll();
}

// 4
void CBudget::OnClickSubList()
{
    if (m_combos[IDC_PROJ_ID]->currentIndex() < 0) {
        budgetBox(QStringLiteral("请先选择工程！"));
        return;
    }
    if (m_nRestoreRow >= 0) {
        // The name is put back before the selected row is read below, since that may be the very
        // row being restored.
        m_lstSub->SetItemText(m_nRestoreRow, 2, m_strRestoreName);
        m_nRestoreRow = -1;
    }
    EnsureBlankSubRow();
    const int r = m_lstSub->GetSelectedItem();
    m_strCurrSubPrjId = m_lstSub->GetItemText(r, 1);
    m_strCurrSubPrjName = m_lstSub->GetItemText(r, 2);
    // The quantity at the time of the click is kept, because the quick totals take the selected
    // row's multiple from this cache and not from the cell.
    m_dSubQtyCache = Num(m_lstSub->GetItemText(r, 4));
    m_nCurrSubRow = r;
    m_lstMtrl->DeleteAllRows();
    const QString name = m_strCurrSubPrjName;
    if (!name.isEmpty()) {
        for (const _st_BudgetQuota &q : m_arrBudgetQuota) {
            if (q.subBudgetName != name)
                continue;
            // The first quota with this name decides. If it carries another row number, the name
            // belongs to a different sub-budget row, and this row must not show that one's quotas.
            if (q.subPrjId != m_strCurrSubPrjId) {
                m_lstQuota->DeleteAllRows();
                m_nQuotaRowCount = 0;
            } else {
                FillQuotaList(name, 1);
            }
            return;
        }
        FillQuotaList(name, 0);
    }
    // Reached by a row without a name and by a named row that has no quotas yet: both end with an
    // empty quota grid.
    m_lstQuota->DeleteAllRows();
    m_nQuotaRowCount = 0;
}

// 5
void CBudget::OnClickQuotaList()
{
    const int r = m_lstQuota->GetSelectedItem();
    m_strCurrQuotaId = m_lstQuota->GetItemText(r, 1);
    m_dQuotaQtyCache = Num(m_lstQuota->GetItemText(r, 5));
    // Emptied before the query, so a failed read does not leave the materials of the previous
    // quota on show.
    m_lstMtrl->DeleteAllRows();
    CKpRs rs;
    if (!rs.GetRs(QStringLiteral("select materialInfoId,materialName,price,quantity,lossRate from quotaInfoDet where quotaId=%1")
                      .arg(budgetQ(m_strCurrQuotaId))))
        return;
    int k = 0;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        QString v[5];
        for (int i = 0; i < 5; ++i)
            rs.GetFldVal(short(i), v[i]);
        bool excluded = false;
        // Sub-budget, quota and material must all match, so a material can be left out of a quota
        // in one sub-budget and still count for the same quota in another.
        for (const _st_MtrlNoValuate &e : m_arrMtrlNoValuate)
            if (e.state == 0 && e.subBudgetName == m_strCurrSubPrjName && e.quotaId == m_strCurrQuotaId && e.mtrlId == v[0])
                excluded = true;
        // The last column says whether the material is valued: "否" for an excluded one, "是"
        // otherwise. A missing loss rate is shown as 0.
        m_lstMtrl->AddRow(QStringList{QString::number(++k), v[0], v[1], v[2], v[3], v[4].isEmpty() ? QStringLiteral("0") : v[4],
                                      excluded ? QStringLiteral("否") : QStringLiteral("是")}
                              .join(u'|'),
                          u'|');
    }
}

// 6
void CBudget::OnClickMtrlList()
{
    if (m_lstQuota->GetSelectedItem() < 0) {
        m_lstMtrl->DeleteAllRows();
        return;
    }
    // Keeps one spare entry at the end of the list. If the last one still lacks an id or a name it
    // is left to serve, so repeated clicks do not pile up empty entries.
    if (!m_arrMtrlNoValuate.isEmpty()) {
        const _st_MtrlNoValuate &last = m_arrMtrlNoValuate.last();
        if (last.mtrlId.isEmpty() || last.quotaId.isEmpty() || last.subBudgetName.isEmpty())
            return;
    }
    // The new entry has state 1 and no ids, so OnSave passes over it unless it has been completed
    // and set to 0.
    m_arrMtrlNoValuate.append(_st_MtrlNoValuate());
}

// 7
void CBudget::OnGridKillFocus()
{
    // The lower grids show details of the selection above them: without a sub-budget row both are
    // emptied, without a quota row only the materials.
    if (m_lstSub->GetSelectedItem() < 0) {
        m_lstQuota->DeleteAllRows();
        m_nQuotaRowCount = 0;
        m_lstMtrl->DeleteAllRows();
    } else if (m_lstQuota->GetSelectedItem() < 0) {
        m_lstMtrl->DeleteAllRows();
    }
}

// 8
void CBudget::OnAddQuota()
{
    const int r = m_lstSub->GetSelectedItem();
    // The current sub-budget is set from the selected row before the dialog opens, because
    // AddQuota puts a chosen quota into the current sub-budget.
    m_strCurrSubPrjId = m_lstSub->GetItemText(r, 1);
    m_strCurrSubPrjName = m_lstSub->GetItemText(r, 2);
    CQuota dlg(this);
    dlg.exec();
    FillQuotaList(m_strCurrSubPrjName, 0);
}

void CBudget::OnNewQuota()
{
    const int r = m_lstSub->GetSelectedItem();
    m_strCurrSubPrjId = m_lstSub->GetItemText(r, 1);
    m_strCurrSubPrjName = m_lstSub->GetItemText(r, 2);
    CDlgNewQuota dlg(this);
    dlg.exec();
    // The refill does not depend on how the dialog was closed.
    FillQuotaList(m_strCurrSubPrjName, 0);
}

// 9
void CBudget::OnDelQuota()
{
    const int row = m_lstQuota->GetSelectedItem();
    const QString id = m_lstQuota->GetItemText(row, 1);
    if (m_arrBudgetQuota.isEmpty() || row < 0 || id.isEmpty())
        return;
    for (qsizetype i = 0; i < m_arrBudgetQuota.size(); ++i)
        if (m_arrBudgetQuota[i].subBudgetName == m_strCurrSubPrjName && m_arrBudgetQuota[i].quotaId == id) {
            // The last entry takes the place of the removed one, so the order changes: taking B
            // out of A, B, C, D leaves A, D, C. Nothing may rely on positions in this list.
            m_arrBudgetQuota[i] = m_arrBudgetQuota.last();
            m_arrBudgetQuota.removeLast();
            break;
        }
    // A created quota goes with its use. One not saved yet is dropped from the new ones, while one
    // already in the catalogue is only noted here and leaves the database at the next save.
    if (id.startsWith(QLatin1String("XDE"))) {
        bool unsaved = false;
        for (qsizetype i = 0; i < m_arrNewQuota.size(); ++i)
            if (m_arrNewQuota[i].quotaId == id) {
                m_arrNewQuota.removeAt(i);
                unsaved = true;
                break;
            }
        if (!unsaved)
            for (const _st_QuotaInfo &q : m_arrQuotaInfo)
                if (q.quotaId == id) {
                    m_strRemovedNewQuota += id + QStringLiteral("','");
                    break;
                }
    }
    m_lstQuota->DeleteRow(quint32(row));
    // The count never falls below zero.
    m_nQuotaRowCount = qMax(0, m_nQuotaRowCount - 1);
    RecalcAll();
    // The row was removed directly, so the grid already agrees with the shortened list, and the
    // remembered count is set to match.
    m_nQuotaCountAtFill = int(m_arrBudgetQuota.size());
}

// 10
int CBudget::OnSave()
{
    // the selected sub-budget and the current one agree (a name typed since the click is kept)
    if (const int sel = m_lstSub->GetSelectedItem(); sel >= 0) {
        if (!m_lstSub->GetItemText(sel, 2).isEmpty())
            m_strCurrSubPrjName = m_lstSub->GetItemText(sel, 2);
        else
            m_lstSub->SetItemText(sel, 2, m_strCurrSubPrjName);
    }
    // The fee fields and grid cells are saved from their text, so they must be up to date before
    // they are read below.
    RecalcAll();
    const QString projectId = m_combos[IDC_PROJ_ID]->currentText();
    const QString projectName = m_combos[IDC_PROJ_NAME]->currentText();
    const QString custName = m_combos[IDC_CUSTOMER]->currentText();
    if (projectId.isEmpty()) {
        budgetBox(QStringLiteral("工程编号没填，不能保存！"));
        return 0;
    }
    if (projectName.isEmpty()) {
        budgetBox(QStringLiteral("工程名称没填，不能保存！"));
        return 0;
    }
    if (custName.isEmpty()) {
        budgetBox(QStringLiteral("该工程的客户不存在，不能保存！"));
        return 0;
    }
    if (m_arrBudgetQuota.isEmpty()) {
        budgetBox(QStringLiteral("没有做任何预算，不需保存！"));
        return 0;
    }
    QString failure = QStringLiteral("保存失败！");
    CKpDOHooker h;
    h.BeginTrans();
    // The message is captured by reference, so a step can put in a more exact text before failing,
    // as the check of the name length does.
    const auto fail = [&] {
        budgetBox(failure);
        h.RollbackTrans();
        return 0;
    };
    // Saving replaces the stored budget: the old rows are deleted and all are inserted anew. Both
    // happen in one transaction, so a later failure brings the old budget back.
    if (!DeleteBudget(projectId, true))
        return fail();
    if (!m_strRemovedNewQuota.isEmpty()) {
        // Three characters are the separator after the last id. "XDEXX-0001','XDEXX-0002','"
        // becomes "XDEXX-0001','XDEXX-0002", which splits into two ids.
        const QString list = m_strRemovedNewQuota.left(m_strRemovedNewQuota.size() - 3);
        // the ids were joined by "','": each one quoted again on its own
        QStringList ids;
        for (const QString &id : list.split(QStringLiteral("','")))
            ids << budgetQ(id);
        if (!h.Execute(QStringLiteral("delete from newQuotaInfo where newQuotaId in (%1)").arg(ids.join(u','))))
            return fail();
    }
    // The first arg call fills %1 to %9 and the second the remaining %10 and %11, so the values
    // must stay in the order of the columns.
    for (const _st_QuotaInfo &q : m_arrNewQuota)
        if (!h.Execute(QStringLiteral("insert into newQuotaInfo (newQuotaId,newQuotaName,unit,quotaPrice,newQuotaType,mtrlCost,laborCost,"
                                      "equipCost,otherCost,levelName,processSpecif) values (%1,%2,%3,%4,%5,%6,%7,%8,%9,%10,%11)")
                           .arg(budgetQ(q.quotaId), budgetQ(q.quotaName), budgetQ(q.unit), Fmt(q.price, 3), budgetQ(q.quotaType),
                                Fmt(q.mtrlCost, 3), Fmt(q.laborCost, 3), Fmt(q.equipCost, 3), Fmt(q.otherCost, 3))
                           .arg(budgetQ(q.levelName), budgetQ(q.process))))
            return fail();
    const QString designer = m_combos[IDC_DESIGNER]->currentText();
    const QString charger = m_combos[IDC_CHARGER]->currentText();
    bool found = false;
    // The id is looked up again by the name shown, and a name without a customer ends the save.
    const QString custId = CustomerId(custName, &found);
    if (!found)
        return fail();
    // Saving a budget also changes the project itself, which takes over the charger and customer
    // chosen in this dialog.
    if (!h.Execute(QStringLiteral("update project set alStaffName=%1,custName=%2,custId=%3 where projectId=%4")
                       .arg(budgetQ(charger), budgetQ(custName), budgetQ(custId), budgetQ(projectId))))
        return fail();
    const auto f = [this](int id) { return budgetF3(m_fields[id]->text()); };
    if (!h.Execute(QStringLiteral("insert into prjBudget (projectId,projectName,custId,custName,designer,charger,mtrlAmont,personAmont,"
                                  "equipAmont,otherCoust,designCoust,chargeCoust,tax,discount,totalAmont) values "
                                  "(%1,%2,%3,%4,%5,%6,%7,%8,%9,%10,%11,%12,%13,%14,%15)")
                       .arg(budgetQ(projectId), budgetQ(projectName), budgetQ(m_strCustId), budgetQ(custName), budgetQ(designer),
                            budgetQ(charger), f(IDC_MTRL_TTL), f(IDC_LABOR_TTL), f(IDC_EQUIP_TTL))
                       .arg(f(IDC_OTHER_TTL), f(IDC_DESIGN_FEE), f(IDC_MANAGE_FEE), f(IDC_TAX), f(IDC_DISCOUNT), f(IDC_TOTAL))))
        return fail();
    // The last row is the blank one and is not saved: with four rows, rows 0 to 2 are written.
    for (int r = 0; r < m_lstSub->GetItemCount() - 1; ++r) {
        const QString name = m_lstSub->GetItemText(r, 2);
        // The length is checked row by row inside the transaction, so a name that is too long also
        // undoes the rows already written.
        if (name.size() > 25) {
            failure = QStringLiteral("子项目：%1 名称长度大于25个字请修改后再保存！").arg(name);
            return fail();
        }
        const auto c = [this, r](int col) { return budgetF3(m_lstSub->GetItemText(r, col)); };
        if (!h.Execute(QStringLiteral("insert into prjBudgetDet1 (subBudgetName,projectId,subMtrlAmont,subPersonAmont,subEquipAmont,"
                                      "subOtherCoust,subPrice,subQuantity) values (%1,%2,%3,%4,%5,%6,%7,%8)")
                           .arg(budgetQ(name), budgetQ(projectId), c(6), c(7), c(8), c(9), c(3), c(4))))
            return fail();
    }
    // The row number of the sub-budget is not stored. The name is the only link, and LoadBudget
    // numbers the rows afresh from it.
    for (const _st_BudgetQuota &q : m_arrBudgetQuota)
        if (!h.Execute(QStringLiteral("insert into prjBudgetDet2 (quotaId,quotaLevel,subBudgetName,projectId,quotaPrice,quotaQuantity,"
                                      "profitRate) values (%1,%2,%3,%4,%5,%6,%7)")
                           .arg(budgetQ(q.quotaId), budgetQ(q.quotaLevel), budgetQ(q.subBudgetName), budgetQ(projectId),
                                Fmt(q.price, 3), Fmt(q.quantity, 3), Fmt(q.profitRate, 3))))
            return fail();
    // Entries set back to state 1 and the unfinished spare one are left out. As the old rows were
    // deleted above, a material included again is thereby no longer stored as excluded.
    for (const _st_MtrlNoValuate &e : m_arrMtrlNoValuate)
        if (e.state == 0 && !e.subBudgetName.isEmpty() && !e.quotaId.isEmpty() && !e.mtrlId.isEmpty()
            && !h.Execute(QStringLiteral("insert into mtrlNoValuate (projectId,subBudgetName,quotaId,materialInfoId) values (%1,%2,%3,%4)")
                              .arg(budgetQ(projectId), budgetQ(e.subBudgetName), budgetQ(e.quotaId), budgetQ(e.mtrlId))))
            return fail();
    h.CommitTrans();
    // Emptied only after the commit: a second save must not insert the same quotas again, while
    // after a failed one they are still there for another try.
    m_arrNewQuota.clear();
    m_strRemovedNewQuota.clear();
    budgetBox(QStringLiteral("保存成功！"));
    return 1;
}

// 11
int CBudget::DeleteBudget(const QString &projectId, bool withinSave)
{
    CKpDOHooker h;
    // Within a save the transaction is begun, committed and rolled back by OnSave, so this method
    // must do none of these itself.
    if (!withinSave)
        h.BeginTrans();
    const auto fail = [&] {
        budgetBox(QStringLiteral("删除失败！"));
        if (!withinSave)
            h.RollbackTrans();
        return 0;
    };
    for (const char *t : {"prjBudget", "prjBudgetDet1", "prjBudgetDet2", "mtrlNoValuate"})
        if (!h.Execute(QStringLiteral("delete from %1 where projectId=%2").arg(QLatin1String(t), budgetQ(projectId))))
            return fail();
    // The created quotas stay in a save, because the budget about to be written still uses them.
    // OnSave deletes only those the user removed.
    if (withinSave)
        return 1;
    QStringList conds;
    // The created quotas are taken from the budget in memory and not looked up by the project id,
    // so the project being deleted has to be the one loaded.
    for (const _st_BudgetQuota &q : m_arrBudgetQuota)
        if (q.quotaId.startsWith(QLatin1String("XDE")))
            conds << QStringLiteral("newQuotaId = %1").arg(budgetQ(q.quotaId));
    if (!conds.isEmpty() && !h.Execute(QStringLiteral("delete from newQuotaInfo where ") + conds.join(QStringLiteral(" or "))))
        return fail();
    h.CommitTrans();
    // The deleted quotas must also vanish from the catalogue in memory.
    LoadCatalogue();
    return 1;
}

// 12
void CBudget::OnDelete()
{
    // Cancel is the default button, so pressing Enter by habit deletes nothing.
    if (KP_AfxMessageBox(QStringLiteral("真的要删除吗？"), MB_OKCANCEL | MB_ICONEXCLAMATION | MB_DEFBUTTON2) != IDOK)
        return;
    // DeleteBudget reports its own failure, so only success is announced here.
    if (m_combos[IDC_PROJ_ID]->currentIndex() >= 0 && DeleteBudget(m_combos[IDC_PROJ_ID]->currentText(), false))
        budgetBox(QStringLiteral("删除成功！"));
    // Must come after the deletion, which still needs the quota list in memory to find the created
    // quotas.
    ClearBudget();
    RecalcAll();
}
