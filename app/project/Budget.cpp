/*
 * Runs the tender budget dialog, where sub projects are priced from quotas, and quotas from their
 * materials. Edits reach the hook classes, which update the cells and m_arrBudgetQuota and then
 * write the hidden trigger field; its signal runs RecalcQuick, then SumSubRows and RecalcTotals.
 * RecalcAll is the full pass, run after the quota grid is filled. The grids also serve as storage:
 * figures are read back from cell text by column number, so column order and the rounding in Fmt
 * affect results. Quota entries belong to a sub project by its name, which is why names must be
 * unique and renames are carried into the entries.
 */
#include "app/project/Budget.h"

#include "core/data/KpCoreFuncs.h"
#include "core/data/KpRs.h"
#include "core/data/KpString.h"
#include "platform/win/MessageBoxService.h"

#include <QLineEdit>
#include <QVBoxLayout>

// Cell 0 of a row holds the running number, so the first entry of specs is column 1 in
// GetItemText, SetItemText and the hooks. Inserting a column shifts the literal column numbers
// used throughout the dialog.
void BudgetInitGrid(CAdvListCtrl *list, int id, const QList<_st_BudgetCol> &specs)
{
    QList<_st_AdvLCColsInfo> cols;
    for (const _st_BudgetCol &s : specs) {
        _st_AdvLCColsInfo c;
        c.name = QString::fromUtf16(s.name);
        c.title = QString::fromUtf16(s.title);
        c.width = s.width;
        c.dataKind = s.kind;
        c.align = QString::fromLatin1(s.align);
        cols << c;
    }
    list->SetDlgCtrlID(id);
    list->Init(cols.constData(), quint16(cols.size()), 0);
    list->SetRowHeight(16);
}

// The order is fixed by the readers: in the quota grid these are columns 9 to 12, which the
// recalculations address as 9 + k and copy to columns 6 + k of the sub project grid.
QList<_st_BudgetCol> BudgetCostCols(quint16 kind)
{
    return {{u"quotaMtrlCost", u"材料费", 60, kind, "right"},
            {u"quotaLaborCost", u"人工费", 60, kind, "right"},
            {u"quotaEquipCost", u"设备费", 60, kind, "right"},
            {u"quotaOtherCost", u"其他费", 60, kind, "right"}};
}

void BudgetEditable(CAdvListCtrl *list, int col, int kind, const QString &options)
{
    _st_AdvLCEditAttr a;
    a.editKind = kind;
    a.options = options;
    list->SetColEditAttr(col, a);
}

namespace {

// QString::arg replaces both %1 marks, so row 3 gets 3 as its number and its id. The name (2) and
// price (3) stay empty, the multiple (4) starts at 1, and columns 5 to 9 are empty.
QString blankSubRow(int n)
{
    return QStringLiteral("%1|%1|||1|||||").arg(n);
}

} // namespace

// Reads the leading number of a cell or field and never fails: "12.5abc" gives 12.5, ".5" gives
// 0.5, and blank text or a lone sign gives 0.
double CBudget::Num(const QString &text)
{
    // [blanks][sign]digits[.digits][e[sign]digits]; the rest is ignored
    const QByteArray t = text.toLatin1();
    int i = 0;
    while (i < t.size() && (t[i] == ' ' || t[i] == '\t' || t[i] == '\n' || t[i] == '\r'))
        ++i;
    const int start = i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-'))
        ++i;
    int digits = 0;
    while (i < t.size() && isdigit(uchar(t[i])))
        ++i, ++digits;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && isdigit(uchar(t[i])))
            ++i, ++digits;
    }
    // A sign or a point without any digit is not a number.
    if (!digits)
        return 0;
    int end = i;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        int j = i + 1;
        if (j < t.size() && (t[j] == '+' || t[j] == '-'))
            ++j;
        // The exponent counts only if a digit follows it; otherwise end stays before the e, so
        // "3e+" reads as 3.
        if (j < t.size() && isdigit(uchar(t[j]))) {
            while (j < t.size() && isdigit(uchar(t[j])))
                ++j;
            end = j;
        }
    }
    return t.mid(start, end - start).toDouble();
}

QString CBudget::Fmt(double v, int decimals)
{
    return QString::asprintf("%.*f", decimals, v);
}

CBudget::CBudget(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("招标预算"));
    m_lstSub = new CMyListCtrl(this);
    BudgetInitGrid(m_lstSub, IDC_SUB_LIST,
             {{u"subPrjId", u"子项目编号", 0, 1, "left"},
              {u"subPrjName", u"子项目名称", 120, 1, "left"},
              {u"subPrjPrice", u"单价", 60, 1, "right"},
              {u"multiple", u"倍数", 50, 1, "right"},
              {u"amount", u"金额", 70, 1, "right"},
              {u"mtrlSPCost", u"材料费", 80, 1, "right"},
              {u"laborSPCost", u"人工费", 80, 1, "right"},
              {u"equipSPCost", u"设备费", 80, 1, "right"},
              {u"otherSPCost", u"其他", 80, 1, "right"}});
    BudgetEditable(m_lstSub, 2, 1);
    BudgetEditable(m_lstSub, 4, 1);
    m_lstQuota = new CAdvListCtrl(this);
    BudgetInitGrid(m_lstQuota, IDC_QUOTA_LIST,
             QList<_st_BudgetCol>{{u"quotaId", u"定额编号", 0, 1, "left"},
                                  {u"quotaName", u"定额名称", 100, 1, "left"},
                                  {u"quotaUnit", u"单位", 60, 1, "center"},
                                  {u"quotaPrice", u"单价", 60, 5, "right"},
                                  {u"quotaQuantity", u"数量", 50, 5, "right"},
                                  {u"quotaAmount", u"总额", 70, 5, "right"},
                                  {u"quotaType", u"类别", 80, 1, "left"},
                                  {u"quotaLevel", u"档次", 60, 1, "center"}}
                 + BudgetCostCols(5) + QList<_st_BudgetCol>{{u"quotaProcess", u"工艺", 100, 1, "left"}});
    BudgetEditable(m_lstQuota, 5, 1);
    m_lstMtrl = new CAdvListCtrl(this);
    BudgetInitGrid(m_lstMtrl, IDC_MTRL_LIST,
             {{u"mtrlId", u"材料编号", 90, 1, "left"},
              {u"mtrlName", u"材料名称", 100, 1, "left"},
              {u"mtrlPrice", u"材料单价", 0, 5, "right"},
              {u"mtrlPrice", u"数量", 60, 5, "right"},
              {u"mtrlType", u"耗损率(%)", 80, 1, "center"},
              {u"valuateOrNot", u"是否计价", 80, 1, "left"}});
    BudgetEditable(m_lstMtrl, 6, 2, QStringLiteral("是|否"));
    // The hooks are registered only after all three grids exist, because a hook on one grid also
    // writes to the others.
    m_lstSub->RegHooker(&m_subHooker);
    m_lstQuota->RegHooker(&m_quotaHooker);
    m_lstMtrl->RegHooker(&m_mtrlHooker);
    for (int id : {IDC_MTRL_TTL, IDC_LABOR_TTL, IDC_EQUIP_TTL, IDC_OTHER_TTL, IDC_DESIGN_FEE, IDC_MANAGE_FEE, IDC_TAX,
                   IDC_DISCOUNT, IDC_TOTAL, IDC_TRIGGER}) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QString::number(id));
        // Only the design fee, the tax and the discount are typed in; the remaining fields are
        // results written by the recalculations.
        const bool input = id == IDC_DESIGN_FEE || id == IDC_TAX || id == IDC_DISCOUNT;
        e->setReadOnly(!input);
        m_fields.insert(id, e);
        if (id == IDC_TRIGGER)
            e->hide();
    }
    BuildLayout();
    for (int id : {IDC_DESIGN_FEE, IDC_TAX, IDC_DISCOUNT})
        connect(m_fields[id], &QLineEdit::textChanged, this, [this] { RecalcTotals(); });
    connect(m_fields[IDC_TRIGGER], &QLineEdit::textChanged, this, [this] { RecalcQuick(); });
}

// The hook objects are members and die before the base class deletes the child grids, so the grids
// must let go of them first.
CBudget::~CBudget()
{
    m_lstSub->RegHooker(nullptr);
    m_lstQuota->RegHooker(nullptr);
    m_lstMtrl->RegHooker(nullptr);
}

// Starts RecalcQuick through the hidden field. QLineEdit emits textChanged only when the text
// differs, so an equal text needs the direct call. The recalculation ignores the text itself, and
// it has finished when this returns.
void CBudget::SetTrigger(const QString &text)
{
    QLineEdit *t = m_fields[IDC_TRIGGER];
    if (t->text() == text)
        RecalcQuick(); // the same text written again still starts it
    else
        t->setText(text);
}

// Returns 0 only if the query fails, in which case the levels and options are left empty; an empty
// table still gives 1. The option string ends with a separator, as in "A|B|".
int CBudget::LoadLevels()
{
    m_arrLevel.clear();
    m_strLevelOptions.clear();
    CKpRs rs;
    if (!rs.GetRs(QStringLiteral("select levelName,manageRate from levelManage")))
        return 0;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        _st_LevelManage l;
        QString rate;
        rs.GetFldVal(short(0), l.levelName);
        rs.GetFldVal(short(1), rate);
        l.manageRate = Num(rate);
        m_arrLevel << l;
        m_strLevelOptions += l.levelName + QLatin1Char('|');
    }
    return 1;
}

int CBudget::LoadQuotaTypes()
{
    m_strQuotaTypeOptions.clear();
    CKpRs rs;
    if (!rs.GetRs(QStringLiteral("select quotaType from quotaType")))
        return 0;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        QString t;
        rs.GetFldVal(short(0), t);
        m_strQuotaTypeOptions += t + QLatin1Char('|');
    }
    return 1;
}

// 1
void CBudget::EnsureBlankSubRow()
{
    const int n = m_lstSub->GetItemCount();
    if (n == 0) {
        m_lstSub->AddRow(blankSubRow(1), QLatin1Char('|'));
        m_nSubRowCount = 1;
        return;
    }
    // The row above the last one decides whether the spare row at the end is needed; a single row
    // has none above it and counts as named.
    const bool refNamed = n == 1 || !m_lstSub->GetItemText(n - 2, 2).isEmpty();
    const int sel = m_lstSub->GetSelectedItem();
    // With row 0 named and the blank row 1 selected, n is 2 and a third row is added, so there is
    // still a blank row below the one being filled in.
    if (sel == n - 1 && refNamed) {
        m_lstSub->AddRow(blankSubRow(n + 1), QLatin1Char('|'));
        m_nSubRowCount = n + 1;
    } else if (!refNamed && sel != n - 2) {
        m_lstSub->DeleteRow(quint32(n - 1));
        m_nSubRowCount = n - 1;
    } else {
        m_nSubRowCount = n;
    }
}

// 2
void CBudget::FillQuotaList(const QString &name, int force)
{
    m_strCurrSubPrjName = name;
    m_nQuotaRowCount = 0;
    // Puts back the name that the sub project hook turned down as a duplicate; the hook only notes
    // the row and the text.
    if (m_nRestoreRow >= 0) {
        m_lstSub->SetItemText(m_nRestoreRow, 2, m_strRestoreName);
        m_nRestoreRow = -1;
    }
    if (m_arrBudgetQuota.size() == m_nQuotaCountAtFill && !force) {
        RecalcAll();
        return;
    }
    if (m_strCurrSubPrjId.isEmpty())
        return;
    if (!m_arrBudgetQuota.isEmpty()) {
        m_lstQuota->DeleteAllRows();
        int no = 0;
        for (_st_BudgetQuota &bq : m_arrBudgetQuota) {
            if (bq.subBudgetName != name)
                continue;
            for (const _st_QuotaInfo &qi : m_arrQuotaInfo) {
                if (qi.quotaId != bq.quotaId)
                    continue;
                // The rate is copied into the entry because ApplyMtrlValuation scales by it later.
                // With a rate of 10, f is 1.1 and a labour cost of 20 shows as 22.0000. mtrlDeduct
                // already contains the markup, so it is added after the multiplication.
                const double p = qi.profitRate;
                bq.profitRate = p;
                const double f = 1 + p / 100;
                const QStringList cells{QString::number(++no), bq.quotaId, qi.quotaName, qi.unit, Fmt(bq.price, 3),
                                        Fmt(bq.quantity, 2), Fmt(bq.amount, 3), qi.quotaType, qi.levelName,
                                        Fmt(f * qi.mtrlCost + bq.mtrlDeduct, 4), Fmt(f * qi.laborCost, 4),
                                        Fmt(f * qi.equipCost, 4), Fmt(f * qi.otherCost, 4), qi.process};
                m_lstQuota->AddRow(cells.join(QLatin1Char('|')), QLatin1Char('|'));
            }
        }
        m_nQuotaRowCount = no;
    }
    m_nQuotaCountAtFill = int(m_arrBudgetQuota.size());
    RecalcAll();
}

// Adds up the sub project rows except the last, which is the spare one. The amounts in column 5
// are taken as they stand, so they must be written first; the costs are per unit and multiplied
// here, so a multiple of 3 and a material cost of 12.5 add 37.5.
void CBudget::SumSubRows(bool quick)
{
    const int n = m_lstSub->GetItemCount();
    const int sel = m_lstSub->GetSelectedItem();
    double sub = 0, mt = 0, lb = 0, eq = 0, ot = 0;
    for (int r = 0; r < n - 1; ++r) {
        // In the quick pass the edited row's multiple comes from the value the edit hook cached,
        // not from its cell.
        const double m = quick && r == sel ? m_dSubQtyCache : Num(m_lstSub->GetItemText(r, 4));
        sub += Num(m_lstSub->GetItemText(r, 5));
        mt += m * Num(m_lstSub->GetItemText(r, 6));
        lb += m * Num(m_lstSub->GetItemText(r, 7));
        eq += m * Num(m_lstSub->GetItemText(r, 8));
        ot += m * Num(m_lstSub->GetItemText(r, 9));
    }
    m_dSubtotal = sub;
    m_fields[IDC_MTRL_TTL]->setText(Fmt(mt, 3));
    m_fields[IDC_LABOR_TTL]->setText(Fmt(lb, 3));
    m_fields[IDC_EQUIP_TTL]->setText(Fmt(eq, 3));
    m_fields[IDC_OTHER_TTL]->setText(Fmt(ot, 3));
    RecalcTotals();
}

// 3
void CBudget::RecalcQuick()
{
    const int s = m_lstSub->GetSelectedItem();
    // The first trigger after a change of row only records the row and sums the cells. Later
    // triggers in the same row rebuild its unit costs from the quota grid, and its price as the
    // sum of the four.
    if (s == m_nLastQuickRow && s >= 0) {
        const int selQ = m_lstQuota->GetSelectedItem();
        double c[4] = {0, 0, 0, 0};
        for (int i = 0; i < m_nQuotaRowCount; ++i) {
            const double q = i == selQ ? m_dQuotaQtyCache : Num(m_lstQuota->GetItemText(i, 5));
            for (int k = 0; k < 4; ++k)
                c[k] += q * Num(m_lstQuota->GetItemText(i, 9 + k));
        }
        for (int k = 0; k < 4; ++k)
            m_lstSub->SetItemText(s, 6 + k, Fmt(c[k], 4));
        m_lstSub->SetItemText(s, 3, Fmt(c[0] + c[1] + c[2] + c[3], 3));
    }
    m_nLastQuickRow = s;
    SumSubRows(true);
}

// The pointer refers into m_arrBudgetQuota and must not be kept across AddQuota, which may move
// the entries. It is null if the current sub project lacks the quota.
_st_BudgetQuota *CBudget::CurrentQuota(const QString &quotaId)
{
    for (_st_BudgetQuota &bq : m_arrBudgetQuota)
        if (bq.subBudgetName == m_strCurrSubPrjName && bq.quotaId == quotaId)
            return &bq;
    return nullptr;
}

// The quantity starts at 1, so the amount equals the price. The longer list also makes the next
// FillQuotaList rebuild the grid without force.
void CBudget::AddQuota(const QString &quotaId, const QString &level, double price)
{
    _st_BudgetQuota bq;
    bq.subPrjId = m_strCurrSubPrjId;
    bq.subBudgetName = m_strCurrSubPrjName;
    bq.quotaId = quotaId;
    bq.quotaLevel = level;
    bq.price = price;
    bq.quantity = 1;
    bq.amount = price;
    m_arrBudgetQuota << bq;
}

double CBudget::CurrentSubAmount() const
{
    double u = 0;
    for (const _st_BudgetQuota &bq : m_arrBudgetQuota)
        if (bq.subBudgetName == m_strCurrSubPrjName)
            u += bq.amount;
    return u;
}

// 4
void CBudget::RecalcAll()
{
    // The rate comes first because RecalcTotals, reached through SumSubRows, uses it; it is
    // refreshed even if no row is selected.
    CalcManageRate();
    const double u = CurrentSubAmount();
    const int s = m_lstSub->GetSelectedItem();
    if (s < 0 && !m_bLoading)
        return;
    // Here the unit price is the sum of the entries' amounts: entries of 100 and 50 give 150, and
    // a multiple of 2 gives an amount of 300.
    m_lstSub->SetItemText(s, 3, Fmt(u, 3));
    m_lstSub->SetItemText(s, 5, Fmt(Num(m_lstSub->GetItemText(s, 4)) * u, 3));
    double c[4] = {0, 0, 0, 0};
    for (int i = 0; i < m_nQuotaRowCount; ++i) {
        const double q = Num(m_lstQuota->GetItemText(i, 5));
        for (int k = 0; k < 4; ++k)
            c[k] += q * Num(m_lstQuota->GetItemText(i, 9 + k));
    }
    for (int k = 0; k < 4; ++k)
        m_lstSub->SetItemText(s, 6 + k, Fmt(c[k], 4));
    SumSubRows(false);
}

// 5
void CBudget::RecalcTotals()
{
    const double b = m_dSubtotal + Num(m_fields[IDC_DESIGN_FEE]->text());
    const double fee = b * m_dManageRate / 100;
    double total = b + fee + Num(m_fields[IDC_TAX]->text());
    QLineEdit *disc = m_fields[IDC_DISCOUNT];
    const double d = Num(disc->text());
    if (d == 0) {
        if (disc->text() != QLatin1String("0")) {
            // Signals are blocked because this field's textChanged calls this same method.
            const QSignalBlocker block(disc);
            disc->setText(QStringLiteral("0"));
        }
    } else if (d >= 0 && d <= 100) {
        total -= d * total / 100;
    } else {
        KP_AfxMessageBox(QStringLiteral("请在0~100之间填写!"), MB_ICONINFORMATION);
        const QSignalBlocker block(disc);
        disc->setText(QStringLiteral("0"));
    }
    m_fields[IDC_MANAGE_FEE]->setText(Fmt(fee, 3));
    m_fields[IDC_TOTAL]->setText(Fmt(total, 3));
}

// 6
void CBudget::CalcManageRate()
{
    if (m_arrBudgetQuota.isEmpty())
        return;
    int best = -1, bestCount = 0;
    for (int i = 0; i < m_arrLevel.size(); ++i) {
        int count = 0;
        for (const _st_BudgetQuota &bq : m_arrBudgetQuota)
            if (bq.quotaLevel == m_arrLevel[i].levelName)
                ++count;
        if (count == 0)
            continue;
        if (best < 0 || count > bestCount || (count == bestCount && m_arrLevel[i].manageRate > m_arrLevel[best].manageRate)) {
            best = i;
            bestCount = count;
        }
    }
    m_dManageRate = best < 0 ? 0 : m_arrLevel[best].manageRate;
}

// found tells a stored amount of 0 from a missing row or a failed query, which also return 0.
double CBudget::MtrlAmount(const QString &quotaId, const QString &mtrlId, bool *found) const
{
    *found = false;
    CKpRs rs;
    if (!rs.GetRs(QStringLiteral("select mtrlAmount from quotaInfoDet where quotaId='%1' and materialInfoId='%2'")
                      .arg(CKpString::QuoteValue(quotaId), CKpString::QuoteValue(mtrlId)))
        || rs.IsEOF())
        return 0;
    QString v;
    rs.GetFldVal(short(0), v);
    *found = true;
    return Num(v);
}

// 8
void CBudget::ApplyMtrlValuation(const QString &mtrlId, int include)
{
    bool found = false;
    const double a = MtrlAmount(m_strCurrQuotaId, mtrlId, &found);
    _st_BudgetQuota *bq = CurrentQuota(m_strCurrQuotaId);
    if (!bq)
        return;
    // With a rate of 10 and a material amount of 20, delta is 22, added on inclusion and
    // subtracted on exclusion. An unknown material has amount 0 and changes nothing.
    const double delta = (include ? 1 : -1) * (1 + bq->profitRate / 100) * a;
    bq->price += delta;
    bq->mtrlDeduct += delta;
    // The selected quota row is taken to be that of m_strCurrQuotaId. Its quantity is read from
    // the cell; with no row selected the entry's own quantity is used.
    const int r = m_lstQuota->GetSelectedItem();
    if (r >= 0) {
        m_lstQuota->SetItemText(r, 9, Fmt(Num(m_lstQuota->GetItemText(r, 9)) + delta, 4));
        m_lstQuota->SetItemText(r, 4, Fmt(bq->price, 4));
        bq->amount = Num(m_lstQuota->GetItemText(r, 5)) * bq->price;
        m_lstQuota->SetItemText(r, 6, Fmt(bq->amount, 4));
    } else {
        bq->amount = bq->quantity * bq->price;
    }
}

// 9
void CBudget::DeductMtrlOnLoad(const QString &subBudgetName, const QString &quotaId, const QString &mtrlId)
{
    for (_st_BudgetQuota &bq : m_arrBudgetQuota) {
        if (bq.subBudgetName != subBudgetName || bq.quotaId != quotaId)
            continue;
        bool found = false;
        const double a = MtrlAmount(quotaId, mtrlId, &found);
        if (!found)
            continue;
        bq.mtrlDeduct -= a * (1 + bq.profitRate / 100);
        break;
    }
}

// 7: the hooks
double CBudget::CheckedNumber(CAdvListCtrl *list, int row, int col, const QString &text)
{
    // Only the last character is tested, so half-typed input such as "12." or "-" gets through to
    // Num. Empty text counts as 0, and a refused entry becomes 1.0 in both the cell and the
    // result.
    if (!text.isEmpty() && !QStringLiteral(".-0123456789").contains(text.back())) {
        KP_AfxMessageBox(QStringLiteral("请填写数字!"), MB_ICONINFORMATION);
        list->SetItemText(row, col, QStringLiteral("1.0"));
        return 1.0;
    }
    return Num(text);
}

int CBudget::CSubHooker::OnEditCellValChg(int row, int col, QString &text)
{
    CBudget *b = m_pBudget;
    if (col == 4) {
        const double x = b->CheckedNumber(b->m_lstSub, row, col, text);
        // The cache and the amount cell must be set before SetTrigger, which sums the rows from
        // both at once.
        b->m_dSubQtyCache = x;
        const QString amount = Fmt(x * Num(b->m_lstSub->GetItemText(row, 3)), 3);
        b->m_lstSub->SetItemText(row, 5, amount);
        b->SetTrigger(amount);
    } else if (col == 2) {
        // A name is only remembered here; the duplicate check and the renaming wait until the cell
        // is left.
        b->m_strEnteringName = text;
        b->m_nEnteringRow = row;
    }
    return 1;
}

int CBudget::CSubHooker::OnEditCellBlur(int row, int col, QString &text)
{
    CBudget *b = m_pBudget;
    if (col != 2 && col != 4)
        return 1;
    if (b->m_lstSub->GetSelectedItem() < 0) {
        b->m_lstQuota->DeleteAllRows();
        b->m_nQuotaRowCount = 0;
    }
    if (col != 2 || b->m_nEnteringRow != row || b->m_strEnteringName.isEmpty())
        return 1;
    const QString name = b->m_strEnteringName;
    const int n = b->m_lstSub->GetItemCount();
    QList<int> order;
    // Compares with the rows below first, from the bottom up, then with those above: for row 2 of
    // 5 the order is 4, 3, 1, 0. The first match is the one named in the message.
    for (int k = n - 1; k > row; --k)
        order << k;
    for (int k = row - 1; k >= 0; --k)
        order << k;
    for (int k : order) {
        if (b->m_lstSub->GetItemText(k, 2) == name) {
            KP_AfxMessageBox(QStringLiteral("第%1行这个名称与第%2行相同请修改！").arg(row + 1).arg(k + 1), MB_ICONINFORMATION);
            b->m_nRestoreRow = row;
            b->m_strRestoreName = text;
            return 1;
        }
    }
    const QString subId = b->m_lstSub->GetItemText(row, 1);
    // Entries are looked up by sub project name, so those with this row's id must take the new
    // name or they would drop out of its sums. Meeting the new name on one of them means the
    // renaming is already done.
    for (_st_BudgetQuota &bq : b->m_arrBudgetQuota) {
        if (bq.subPrjId != subId)
            continue;
        if (bq.subBudgetName == name)
            break;
        bq.subBudgetName = name;
    }
    return 1;
}

int CBudget::CQuotaHooker::OnEditCellValChg(int row, int col, QString &text)
{
    CBudget *b = m_pBudget;
    if (col != 5)
        return 1;
    const double q = b->CheckedNumber(b->m_lstQuota, row, col, text);
    b->m_dQuotaQtyCache = q;
    const double price = Num(b->m_lstQuota->GetItemText(row, 4));
    b->m_lstQuota->SetItemText(row, 6, Fmt(q * price, 3));
    // The entry must be updated before CurrentSubAmount, which sums entries and not cells. A
    // quantity of 4 at price 2.5 gives 10; with another entry of 5 the unit price is 15, and a
    // multiple of 2 gives 30.
    if (_st_BudgetQuota *bq = b->CurrentQuota(b->m_lstQuota->GetItemText(row, 1))) {
        bq->quantity = q;
        bq->amount = q * price;
    }
    const double u = b->CurrentSubAmount();
    const int s = b->m_nCurrSubRow;
    b->m_lstSub->SetItemText(s, 3, Fmt(u, 3));
    const QString amount = Fmt(Num(b->m_lstSub->GetItemText(s, 4)) * u, 3);
    b->m_lstSub->SetItemText(s, 5, amount);
    b->SetTrigger(amount);
    return 1;
}

int CBudget::CQuotaHooker::OnEditCellBlur(int, int col, QString &)
{
    CBudget *b = m_pBudget;
    if (col == 5 && b->m_lstQuota->GetSelectedItem() < 0)
        b->m_lstMtrl->DeleteAllRows();
    return 1;
}

int CBudget::CMtrlHooker::OnEditCellValChg(int row, int col, QString &text)
{
    CBudget *b = m_pBudget;
    if (col != 6)
        return 1;
    const QString mtrl = b->m_lstMtrl->GetItemText(row, 1);
    _st_MtrlNoValuate *excluded = nullptr;
    // State 0 marks an exclusion in force and state 1 a withdrawn one. Finding the one in force
    // keeps the same choice, made twice, from changing the price twice.
    for (_st_MtrlNoValuate &e : b->m_arrMtrlNoValuate)
        if (e.state == 0 && e.subBudgetName == b->m_strCurrSubPrjName && e.quotaId == b->m_strCurrQuotaId && e.mtrlId == mtrl)
            excluded = &e;
    if (text == QStringLiteral("否")) {
        if (!excluded) {
            // The spare entry; a stored exclusion is never taken for it.
            if (b->m_arrMtrlNoValuate.isEmpty() || b->m_arrMtrlNoValuate.last().state == 0)
                b->m_arrMtrlNoValuate.append(_st_MtrlNoValuate());
            _st_MtrlNoValuate &spare = b->m_arrMtrlNoValuate.last();
            spare.subBudgetName = b->m_strCurrSubPrjName;
            spare.quotaId = b->m_strCurrQuotaId;
            spare.mtrlId = mtrl;
            spare.state = 0;
            b->ApplyMtrlValuation(mtrl, 0);
        }
    } else if (text == QStringLiteral("是") && excluded) {
        // The entry stays in the list as withdrawn; if it is the last one, the next exclusion
        // reuses it.
        excluded->state = 1;
        b->ApplyMtrlValuation(mtrl, 1);
    }
    // The value has no meaning for the recalculation; writing any text starts it.
    b->SetTrigger(QString::asprintf("%d", row * 6));
    return 1;
}
