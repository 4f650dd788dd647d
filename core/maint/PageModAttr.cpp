/*
 * Edits the stored settings of one form: manual or automatic numbering, save-and-print,
 * attachments, and the order, custom names, visibility and default row counts of its detail
 * tables. OnInitPage builds the widgets and must run before Reload, which fills them for the form
 * in m_nDOID from the database, or from defaults when nothing is stored. SaveModAttr reads the
 * widgets back and writes the settings in one transaction. m_bLoaded ties the two together: Reload
 * clears it first and sets it again only after a complete load, and SaveModAttr does nothing while
 * it is false.
 */
#include "core/maint/PageModAttr.h"

#include "core/base/DataDefine.h"
#include "core/base/KpCatalog.h"
#include "core/data/DataAgent.h"
#include "core/data/KpCoreFuncs.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpString.h"
#include "core/forms/ModCfgReader.h"
#include "core/lists/AdvListCtrl.h"
#include "core/maint/DlgModCfg.h"
#include "core/maint/ModCfgText.h"
#include "platform/win/MessageBoxService.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

using namespace kpmodcfgui;

}  // namespace

// The template is chosen once, here, from g_bAttachFunc. OnInitPage later tests it to decide
// whether the attachment check box exists.
CPageModAttr::CPageModAttr(CDlgModCfg *sheet)
    : CModCfgPage(sheet, g_bAttachFunc ? IDD_ATTACH : IDD, QStringLiteral("模块配置"))
{
}

// Gives null when there is no such control or it is not a button. Only the attachment check box is
// optional, so the callers for other ids skip the null test.
QAbstractButton *CPageModAttr::Button(int id) const
{
    return qobject_cast<QAbstractButton *>(Control(id));
}

int CPageModAttr::GetNoWay() const { return Button(IDC_MANUAL_NO)->isChecked() ? 1 : 0; }
int CPageModAttr::UseSvAndPrint() const { return Button(IDC_SV_PRINT)->isChecked() ? 1 : 0; }
// Note the direction: 1 stands for ordinary printing and 0 for receipt printing.
int CPageModAttr::DefPrintST() const { return Button(IDC_PRINT_NORMAL)->isChecked() ? 1 : 0; }
// Without the attachment template there is no check box, so the loaded value is returned and a
// save writes it back unchanged.
int CPageModAttr::EnableAttach() const
{
    const QAbstractButton *b = Button(IDC_ATTACH);
    return b ? (b->isChecked() ? 1 : 0) : m_nEnableAttach;
}

void CPageModAttr::OnInitPage()
{
    auto radio = [this](int id, const QString &text) {
        auto *b = new QRadioButton(text, this);
        b->setObjectName(QString::number(id));
        return b;
    };
    auto *numbering = new QGroupBox(QStringLiteral("编号规则"), this);
    auto *numRow = new QHBoxLayout(numbering);
    QRadioButton *autoNo = radio(IDC_AUTO_NO, QStringLiteral("由系统自动生成编号"));
    QRadioButton *manualNo = radio(IDC_MANUAL_NO, QStringLiteral("采用手工编号"));
    numRow->addWidget(autoNo);
    numRow->addWidget(manualNo);
    numRow->addStretch();
    // The exclusive group makes checking one radio uncheck its partner, which is why showValues
    // only ever sets one of the pair.
    auto *g1 = new QButtonGroup(this);
    g1->addButton(autoNo);
    g1->addButton(manualNo);

    auto *print = new QGroupBox(QStringLiteral("打印配置"), this);
    auto *printRow = new QHBoxLayout(print);
    auto *svPrint = new QCheckBox(QStringLiteral("使用保存并打印按钮"), print);
    svPrint->setObjectName(QString::number(IDC_SV_PRINT));
    QRadioButton *st = radio(IDC_PRINT_ST, QStringLiteral("默认采用小票打印"));
    QRadioButton *normal = radio(IDC_PRINT_NORMAL, QStringLiteral("默认采用普通打印"));
    printRow->addWidget(svPrint);
    printRow->addWidget(st);
    printRow->addWidget(normal);
    printRow->addStretch();
    auto *g2 = new QButtonGroup(this);
    g2->addButton(st);
    g2->addButton(normal);

    auto *top = new QVBoxLayout(this);
    top->addWidget(numbering);
    top->addWidget(print);
    if (TemplateID() == IDD_ATTACH) {
        auto *attach = new QGroupBox(QStringLiteral("附件管理设置"), this);
        auto *row = new QHBoxLayout(attach);
        auto *on = new QCheckBox(QStringLiteral("启用附件管理"), attach);
        on->setObjectName(QString::number(IDC_ATTACH));
        row->addWidget(on);
        row->addStretch();
        top->addWidget(attach);
    }

    auto *details = new QGroupBox(QStringLiteral("细表设置"), this);
    auto *dl = new QVBoxLayout(details);
    m_pList = new CAdvListCtrl(details);
    m_pList->SetDlgCtrlID(IDC_GRID);
    m_pList->setObjectName(QString::number(IDC_GRID));
    _st_AdvLCColsInfo cols[4];
    const struct { int width; const char *align; const char16_t *name, *title; int edit; const char16_t *options; } spec[] = {
        {120, "left", u"dtCNName", u"细表名称", 0, u""},
        {120, "left", u"ctmDtCNName", u"定制细表名称", 1, u""},
        {60, "center", u"isShow", u"是否显示", 2, u"是|否"},
        {60, "center", u"defRowCount", u"默认行数", 1, u""},
    };
    for (int i = 0; i < 4; ++i) {
        cols[i].width = quint16(spec[i].width);
        cols[i].dataKind = 1;
        cols[i].align = QString::fromLatin1(spec[i].align);
        cols[i].name = QString::fromUtf16(spec[i].name);
        cols[i].title = QString::fromUtf16(spec[i].title);
    }
    m_pList->Init(cols, 4, 0);
    m_pList->SetRowHeight(18);
    m_pList->SetSortAttr(0);
    for (int i = 0; i < 4; ++i) {
        _st_AdvLCEditAttr a;
        a.editKind = spec[i].edit;
        a.options = QString::fromUtf16(spec[i].options);
        // The grid column is one past the spec index because column 0 holds the row number that
        // Reload puts first in AddRow. So spec 0, the table name, is column 1.
        m_pList->SetColEditAttr(i + 1, a);
    }
    dl->addWidget(m_pList);
    top->addWidget(details, 1);

    auto *buttons = new QHBoxLayout;
    QPushButton *up = AddButton(IDC_UP, QStringLiteral("上移(&U)"));
    QPushButton *down = AddButton(IDC_DOWN, QStringLiteral("下移(&W)"));
    QPushButton *save = AddButton(IDC_SAVE, QStringLiteral("保存(&S)"));
    QPushButton *exit = AddButton(IDC_EXIT, QStringLiteral("退出(&Q)"));
    buttons->addWidget(up);
    buttons->addWidget(down);
    buttons->addStretch();
    buttons->addWidget(save);
    buttons->addWidget(exit);
    top->addLayout(buttons);

    // clicked fires for user clicks but not for setChecked, so showValues does not trigger this
    // slot and Reload has to call it itself.
    connect(svPrint, &QCheckBox::clicked, this, &CPageModAttr::OnSvAndPrint);
    connect(up, &QPushButton::clicked, this, &CPageModAttr::OnMoveUp);
    connect(down, &QPushButton::clicked, this, &CPageModAttr::OnMoveDown);
    connect(save, &QPushButton::clicked, this, &CPageModAttr::SaveModAttr);
    connect(exit, &QPushButton::clicked, this, &CModCfgPage::OnExit);
    connect(m_pList, &CAdvListCtrl::clickNotify, this, [this](int) { UpdateMoveBtns(); });
    up->setEnabled(false);
    down->setEnabled(false);
}

// Every early return below leaves m_bLoaded false and Save disabled, so a form that failed to load
// cannot be overwritten with the values of the previous one.
void CPageModAttr::Reload()
{
    const int d = m_nDOID;
    m_bLoaded = false;
    m_pList->DeleteAllRows();
    Control(IDC_SAVE)->setEnabled(false);
    Control(IDC_AUTO_NO)->setEnabled(false);
    Control(IDC_MANUAL_NO)->setEnabled(false);
    const _VIEW_ATTR_ *va = d ? KP_GetViewAttr(quint32(d)) : nullptr;
    if (!va || !EnsureDOLoaded(d, m_rs))
        return;
    const _st_adbdd_field_ *key = GetDOFields(quint32(d));
    m_keyType = key ? key->keyType : QChar();
    m_bMainDetail = va->viewKind == 2;
    const QString table = GetDOTableName(quint32(d));
    if (!m_rs.GetRs(QStringLiteral("select * from [_tq_sysModCfg] where [doName]='%1'").arg(q(table)), 0, 1, 1, 1))
        return;
    m_bRowExists = !m_rs.IsEOF();
    if (m_bRowExists) {
        QString v[4];
        const char *names[] = {"getNoWay", "useSvAndPrint", "defPrintST", "enableAttach"};
        for (int i = 0; i < 4; ++i)
            m_rs.GetFldVal(QString::fromLatin1(names[i]), v[i]);
        m_nGetNoWay = kpmodcfg::Clamp01(v[0]);
        m_nUseSvAndPrint = kpmodcfg::Clamp01(v[1]);
        m_nDefPrintST = kpmodcfg::Clamp01(v[2]);
        m_nEnableAttach = kpmodcfg::Clamp01(v[3]);
    } else {
        // With no stored row the defaults depend on the key type and the view flags. They exist
        // only in memory until the user saves.
        const ModAttrInfo m = kpmodcfg::DefaultModAttr(m_keyType, va->flags);
        m_nGetNoWay = m.getNoWay;
        m_nUseSvAndPrint = m.useSvAndPrint;
        m_nDefPrintST = m.defPrintST;
        m_nEnableAttach = m.enableAttach;
    }
    // m_rs is used again for the detail query, so it is closed first.
    m_rs.Close();

    if (m_bMainDetail) {
        if (!m_rs.GetRs(QStringLiteral("select * from [_tq_sysModDTCfg] where [doName]='%1' order by [modDTCfgId]").arg(q(table)),
                        0, 1, 1, 1))
            return;
        int n = 0;
        if (m_rs.IsEOF()) {
            const quint32 attach = g_bAttachFunc ? KP_FindDO(QStringLiteral("billAttach")) : 0;
            // The list ends at the first zero entry, at the attachment table, or after five
            // entries. With two detail tables the grid gets rows 1 and 2 with 3 default rows each;
            // with a single one and detailDO[1] zero, it gets one row with 5.
            for (int k = 0; k < 5 && va->detailDO[k] && va->detailDO[k] != attach; ++k) {
                const quint32 det = va->detailDO[k];
                m_pList->AddRow({QString::number(++n), KP_GetViewAttr(det)->caption, QString(), QStringLiteral("是"),
                                 va->detailDO[1] ? QStringLiteral("3") : QStringLiteral("5")},
                                GetDOTableName(det));
            }
        } else {
            for (; !m_rs.IsEOF(); m_rs.MoveNext()) {
                QString dt, cn, ctm, show, rows;
                m_rs.GetFldVal(QStringLiteral("dtName"), dt);
                m_rs.GetFldVal(QStringLiteral("dtCNName"), cn);
                m_rs.GetFldVal(QStringLiteral("ctmDtCNName"), ctm);
                m_rs.GetFldVal(QStringLiteral("isShow"), show);
                m_rs.GetFldVal(QStringLiteral("defRowCount"), rows);
                // The last argument is the row id. It carries the table name, which has no column
                // of its own, and SaveModAttr reads it back through GetRowID to fill dtName.
                m_pList->AddRow({QString::number(++n), cn, ctm, show, rows}, dt);
            }
        }
        m_rs.Close();
    }
    m_bLoaded = true;
    showValues();
    // Only key type '2' lets the user choose the numbering. For other types the radios still show
    // the current value, and a save writes it back.
    const bool billNumber = m_keyType == u'2';
    Control(IDC_AUTO_NO)->setEnabled(billNumber);
    Control(IDC_MANUAL_NO)->setEnabled(billNumber);
    Control(IDC_SAVE)->setEnabled(true);
    // Must follow m_bLoaded and showValues, since it reads both the flag and the check box.
    OnSvAndPrint();
    UpdateMoveBtns();
}

void CPageModAttr::showValues()
{
    Button(m_nGetNoWay ? IDC_MANUAL_NO : IDC_AUTO_NO)->setChecked(true);
    Button(IDC_SV_PRINT)->setChecked(m_nUseSvAndPrint != 0);
    Button(m_nDefPrintST ? IDC_PRINT_NORMAL : IDC_PRINT_ST)->setChecked(true);
    if (QAbstractButton *b = Button(IDC_ATTACH))
        b->setChecked(m_nEnableAttach != 0);
}

void CPageModAttr::readControls()
{
    m_nGetNoWay = GetNoWay();
    m_nUseSvAndPrint = UseSvAndPrint();
    m_nDefPrintST = DefPrintST();
    m_nEnableAttach = EnableAttach();
}

// Print radios are usable only while save-and-print is ticked on a loaded form. Disabling them
// keeps their checked state, so the choice is still saved.
void CPageModAttr::OnSvAndPrint()
{
    const _VIEW_ATTR_ *va = KP_GetViewAttr(quint32(m_nDOID));
    const bool on = m_bLoaded && UseSvAndPrint();
    Control(IDC_PRINT_NORMAL)->setEnabled(on);
    // Receipt printing additionally needs the receipt flag in the form's view attributes.
    Control(IDC_PRINT_ST)->setEnabled(on && va && (va->flags & kReceiptFlag));
}

void CPageModAttr::UpdateMoveBtns()
{
    const int r = m_pList->GetSelectedItem();
    const int n = m_pList->GetItemCount();
    Control(IDC_UP)->setEnabled(r > 0);
    Control(IDC_DOWN)->setEnabled(r > 0 && r < n - 1);
}

// Moves change the grid alone; the new order reaches the database when SaveModAttr writes the rows
// from top to bottom. The last argument to SwapTwoRow is the index where the moved row ends up.
void CPageModAttr::OnMoveUp()
{
    const int r = m_pList->GetSelectedItem();
    if (r < 0)
        box(QStringLiteral("请点击选中要上移的细表！"));
    else if (r == 0)
        box(QStringLiteral("选中的细表已经在最上面，不能再继续上移！"));
    else
        m_pList->SwapTwoRow(r - 1, r, r - 1);
}

void CPageModAttr::OnMoveDown()
{
    const int r = m_pList->GetSelectedItem();
    if (r < 0)
        box(QStringLiteral("请点击选中要下移的细表！"));
    else if (r == m_pList->GetItemCount() - 1)
        box(QStringLiteral("选中的细表已经在最下面，不能再继续下移！"));
    else
        m_pList->SwapTwoRow(r, r + 1, r + 1);
}

// Validation runs before the transaction opens, so a rejected row returns with the database
// untouched and the focus on the offending cell.
void CPageModAttr::SaveModAttr()
{
    const int d = m_nDOID;
    _VIEW_ATTR_ *va = d ? KP_GetViewAttr(quint32(d)) : nullptr;
    if (!va || !m_bLoaded)
        return;
    readControls();
    const QString table = GetDOTableName(quint32(d));
    QStringList details;
    if (m_bMainDetail) {
        // Detail rows are replaced as a whole. The inserts follow grid order and leave out
        // modDTCfgId, the column Reload sorts by, so the order is kept as long as the database
        // assigns rising ids.
        details << QStringLiteral("delete from [_tq_sysModDTCfg] where [doName]='%1'").arg(q(table));
        for (int r = 0; r < m_pList->GetItemCount(); ++r) {
            const QString ctm = m_pList->GetItemText(r, COL_CTM_NAME);
            // 63 characters pass and 64 are refused. Messages count rows from 1, so r = 2 is
            // reported as row 3.
            if (ctm.size() >= 64) {
                box(QStringLiteral("定制细表名称的长度不能超过 %1 个字，请重新填写第 %2 行的定制细表名称！").arg(63).arg(r + 1));
                m_pList->SetCellFocus(r, COL_CTM_NAME);
                return;
            }
            const int rows = kpmodcfg::ToInt(m_pList->GetItemText(r, COL_ROWS));
            // Both ends are allowed: 1 and 100 pass, 0 and 101 are refused.
            if (rows < 1 || rows > 100) {
                box(QStringLiteral("默认行数必须是1-100之间的整数，请重新填写第 %1 行的默认行数！").arg(r + 1));
                m_pList->SetCellFocus(r, COL_ROWS);
                return;
            }
            details << QStringLiteral("insert into [_tq_sysModDTCfg] ([doName],[dtName],[dtCNName],[ctmDtCNName],[isShow],[defRowCount]) "
                                      "values ('%1','%2','%3','%4','%5',%6)")
                           .arg(q(table), q(m_pList->GetRowID(r)), q(m_pList->GetItemText(r, COL_DT_NAME)), q(ctm),
                                q(m_pList->GetItemText(r, COL_SHOW)))
                           .arg(rows);
        }
    }
    CDataAgent *agent = g_pDataAgent;
    // For use only once BeginTrans has succeeded, because it rolls back through the agent without
    // a null test.
    auto fail = [agent] {
        agent->RollbackTrans();
        box(QStringLiteral("保存失败！"));
    };
    // Does not go through fail: the agent may be null here, and no transaction has been started.
    if (!agent || !agent->BeginTrans()) {
        box(QStringLiteral("保存失败！"));
        return;
    }
    // a row the approval page made since the load is updated, never doubled
    DbRows existing;
    if (!agent->ExecuteQuery(QStringLiteral("select [doName] from [_tq_sysModCfg] where [doName]='%1'").arg(q(table)), existing)) {
        fail();
        return;
    }
    existing.moveFirst();
    QStringList stmts;
    if (!existing.isEOF())
        stmts << QStringLiteral("update [_tq_sysModCfg] set [getNoWay]=%1,[useSvAndPrint]=%2,[defPrintST]=%3,[enableAttach]=%4 "
                                "where [doName]='%5'")
                     .arg(m_nGetNoWay)
                     .arg(m_nUseSvAndPrint)
                     .arg(m_nDefPrintST)
                     .arg(m_nEnableAttach)
                     .arg(q(table));
    else
        stmts << QStringLiteral("insert into [_tq_sysModCfg] ([doName],[getNoWay],[useSvAndPrint],[defPrintST],[enableAttach]) "
                                "values ('%1',%2,%3,%4,%5)")
                     .arg(q(table))
                     .arg(m_nGetNoWay)
                     .arg(m_nUseSvAndPrint)
                     .arg(m_nDefPrintST)
                     .arg(m_nEnableAttach);
    // The delete stands first in details, so it runs before the new rows go in. One failing
    // statement rolls back all of them.
    stmts << details;
    for (const QString &s : stmts)
        if (!agent->Execute(s, 0)) {
            fail();
            return;
        }
    // Worked out in a local and stored only after the commit, so a failed save leaves the
    // in-memory view attributes as they were.
    int viewKind = va->viewKind;
    if (m_nEnableAttach) {
        // Runs after the settings row is written, so the join picks up the new value. It covers
        // all billInfo rows with a matching doName, not just this form's. The two variants differ
        // only in the joined-update syntax of the database kind.
        const QString refresh = g_nDbKind == 0
                                    ? QStringLiteral("update [billInfo] a,[_tq_sysModCfg] b set a.[enableAttach]=b.[enableAttach]  "
                                                     "where a.[doName]=b.[doName]")
                                    : QStringLiteral("update [billInfo] set [enableAttach]=b.[enableAttach] from [billInfo] a,"
                                                     "[_tq_sysModCfg] b where a.[doName]=b.[doName]");
        if (!agent->Execute(refresh, 1)) {
            fail();
            return;
        }
        // Attachments need the main-detail kind even on a form without detail tables. Such a form
        // goes from 0 to 2 when they are switched on, and the branch below takes it back to 0 when
        // they are switched off.
        viewKind = 2;
    } else if (!va->detailDO[0] && va->viewKind == 2) {
        viewKind = 0;
    }
    if (!agent->CommitTrans()) {
        box(QStringLiteral("保存失败！"));
        return;
    }
    va->viewKind = viewKind;
    // Keeps the page in step with the new kind, so a further save without a Reload decides
    // correctly whether to write detail rows.
    m_bMainDetail = viewKind == 2;
    m_bRowExists = true;
    if (m_pSheet)
        m_pSheet->MarkCfgChanged(d);
    box(QStringLiteral("保存成功！"));
}
