#include "core/query/DlgQryConfig.h"

#include "core/base/KpCatalog.h"
#include "core/data/KpCoreFuncs.h"
#include "core/base/KpCoreServices.h"
#include "core/base/KpDOHooker.h"
#include "core/data/KpConfig.h"
#include "core/data/KpGlobals.h"
#include "core/base/DataDefine.h"
#include "core/lists/AdvListBox.h"
#include "core/lists/AdvListCtrl.h"
#include "core/lists/PubDlgUtil.h"
#include "core/query/QrySql.h"
#include "platform/sys/AppPaths.h"
#include "platform/sys/IniFile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

const QString kQryUp = QStringLiteral("↑");
const QString kQryDown = QStringLiteral("↓");

bool qryDlgHasFlag(const _st_adbdd_field_ *f, const char *flag)
{
    return f->inputCtrl.contains(QLatin1String(flag));
}

bool qryDlgHiddenField(const _st_adbdd_field_ *f) { return qryDlgHasFlag(f, "hidden") || qryDlgHasFlag(f, "qryHdn"); }

bool qryDlgImageField(const _st_adbdd_field_ *f)
{
    return f->dataType.contains(QLatin1String("image"), Qt::CaseInsensitive) ||
           f->dataType.contains(QLatin1String("attach"), Qt::CaseInsensitive);
}

bool qryDlgSameName(const QString &a, const QString &b)
{
    return a.size() == b.size() && a.compare(b, Qt::CaseInsensitive) == 0;
}

// The caption and the arrow of a sort entry.
QString qryDlgStripArrow(const QString &entry, QString *arrow = nullptr)
{
    if (entry.endsWith(kQryUp) || entry.endsWith(kQryDown)) {
        if (arrow)
            *arrow = entry.right(1);
        return entry.left(entry.size() - 1);
    }
    if (arrow)
        arrow->clear();
    return entry;
}

int qryDlgFindItem(const QListWidget *lb, const QString &text)
{
    for (int i = 0; i < lb->count(); ++i)
        if (lb->item(i)->text() == text)
            return i;
    return -1;
}

}  // namespace

CDlgQryConfig::CDlgQryConfig(_stQryCfgParam *param, QWidget *parent) : QDialog(parent), m_pParam(param)
{
    setObjectName(QStringLiteral("CDlgQryConfig"));
    setWindowTitle(QStringLiteral("高级查询"));
    BuildControls();
    if (!m_pParam)
        return;
    if (!KP_CoreEnsureDOLoaded(quint32(m_pParam->colsDO)) || !KP_CoreEnsureDOLoaded(quint32(m_pParam->cdtnDO)))
        return;
    m_pUtil = new CPubDlgUtil();
    m_strSuffix = m_pParam->fkMode ? QStringLiteral("_fk") : QString();
    InitDialog();
}

CDlgQryConfig::~CDlgQryConfig() { delete m_pUtil; }

template <typename W>
W *CDlgQryConfig::AddItem(W *w, int id)
{
    w->setObjectName(QString::number(id));
    m_items.insert(id, w);
    return w;
}

QPushButton *CDlgQryConfig::AddButton(int id, const QString &text)
{
    auto *b = AddItem(new QPushButton(text, this), id);
    b->setAutoDefault(false);
    return b;
}

void CDlgQryConfig::BuildControls()
{
    auto *top = new QVBoxLayout(this);

    m_grpCdtn = AddItem(new QGroupBox(QStringLiteral("查询条件设置"), this), IDC_QRY_GROUP);
    auto *grid = new QGridLayout(m_grpCdtn);
    m_cbField = AddItem(new QComboBox(this), IDC_QRY_FIELD);
    m_cbWay = AddItem(new QComboBox(this), IDC_QRY_WAY);
    m_edtValue = AddItem(new QLineEdit(this), IDC_QRY_VALUE);
    m_edtValue->setMaxLength(kQryValueMax);
    auto label = [this](const QString &text, QWidget *buddy) {
        auto *l = new QLabel(text, this);
        l->setBuddy(buddy);
        return l;
    };
    grid->addWidget(label(QStringLiteral("字段(&F)："), m_cbField), 0, 0);
    grid->addWidget(m_cbField, 0, 1);
    grid->addWidget(label(QStringLiteral("匹配方式(&W)："), m_cbWay), 0, 2);
    grid->addWidget(m_cbWay, 0, 3);
    grid->addWidget(label(QStringLiteral("匹配目标(&K)："), m_edtValue), 0, 4);
    grid->addWidget(m_edtValue, 0, 5);
    m_cbField->setMinimumWidth(130);
    m_cbWay->setMinimumWidth(90);
    m_edtValue->setMinimumWidth(130);

    auto *row = new QHBoxLayout();
    m_rbAnd = AddItem(new QRadioButton(QStringLiteral("并且"), this), IDC_QRY_AND);
    m_rbOr = AddItem(new QRadioButton(QStringLiteral("或者"), this), IDC_QRY_OR);
    m_rbAnd->setChecked(true);
    m_chkLeft = AddItem(new QCheckBox(QStringLiteral("左括号"), this), IDC_QRY_LEFTBR);
    m_chkRight = AddItem(new QCheckBox(QStringLiteral("右括号"), this), IDC_QRY_RIGHTBR);
    row->addWidget(m_rbAnd);
    row->addWidget(m_rbOr);
    row->addSpacing(16);
    row->addWidget(m_chkLeft);
    row->addWidget(m_chkRight);
    row->addStretch();
    row->addWidget(AddButton(IDC_QRY_ADD, QStringLiteral("添加(&A)")));
    row->addWidget(AddButton(IDC_QRY_DEL, QStringLiteral("删除(&D)")));
    grid->addLayout(row, 1, 0, 1, 6);

    m_list = AddItem(new CAdvListCtrl(this), IDC_QRY_LIST);
    m_list->SetDlgCtrlID(IDC_QRY_LIST);
    m_list->SetSortAttr(0);
    const struct { const char16_t *title; const char *name; quint16 width; } cols[] = {
        {u"左括号", "leftBracket", 50}, {u"字段", "field", 125},         {u"匹配方式", "matchWay", 80},
        {u"匹配目标", "matchObj", 85},  {u"右括号", "rightBracket", 50}, {u"组合方式", "combinWay", 70},
    };
    _st_AdvLCColsInfo info[6];
    for (int i = 0; i < 6; ++i) {
        info[i].width = cols[i].width;
        info[i].dataKind = 1;
        info[i].align = QStringLiteral("center");
        info[i].name = QString::fromLatin1(cols[i].name);
        info[i].title = QString::fromUtf16(cols[i].title);
    }
    m_list->Init(info, 6, 1);
    m_list->SetRowHeight(16);
    m_list->setMinimumHeight(140);
    grid->addWidget(m_list, 2, 0, 1, 6);
    top->addWidget(m_grpCdtn);

    auto makeBox = [this](int id) {
        auto *lb = AddItem(new CAdvListBox(this), id);
        lb->setSelectionMode(QAbstractItemView::ExtendedSelection);
        lb->setMinimumSize(130, 150);
        return lb;
    };
    auto *cols2 = new QHBoxLayout();
    auto *grpDis = new QGroupBox(QStringLiteral("显示列设置"), this);
    auto *dis = new QHBoxLayout(grpDis);
    m_lbDisSrc = makeBox(IDC_QRY_DIS_SRC);
    m_lbDisDes = makeBox(IDC_QRY_DIS_DES);
    auto *disBtns = new QVBoxLayout();
    disBtns->addStretch();
    for (auto [id, text] : {std::pair{IDC_QRY_DIS_ADD, u"添加 >"}, {IDC_QRY_DIS_DEL, u"< 删除"},
                            {IDC_QRY_DIS_ADDALL, u"全部 >>"}, {IDC_QRY_DIS_DELALL, u"<< 全部"}})
        disBtns->addWidget(AddButton(id, QString::fromUtf16(text)));
    disBtns->addStretch();
    auto *disMove = new QVBoxLayout();
    disMove->addStretch();
    disMove->addWidget(AddButton(IDC_QRY_DIS_UP, QStringLiteral("上移 ↑")));
    disMove->addWidget(AddButton(IDC_QRY_DIS_DOWN, QStringLiteral("下移 ↓")));
    disMove->addStretch();
    dis->addWidget(m_lbDisSrc);
    dis->addLayout(disBtns);
    dis->addWidget(m_lbDisDes);
    dis->addLayout(disMove);

    auto *grpSort = new QGroupBox(QStringLiteral("排序列设置"), this);
    auto *sort = new QHBoxLayout(grpSort);
    m_lbSortSrc = makeBox(IDC_QRY_SORT_SRC);
    m_lbSortDes = makeBox(IDC_QRY_SORT_DES);
    auto *sortBtns = new QVBoxLayout();
    sortBtns->addStretch();
    for (auto [id, text] : {std::pair{IDC_QRY_SORT_ADD, u"添加 >"}, {IDC_QRY_SORT_DEL, u"< 删除"},
                            {IDC_QRY_SORT_DELALL, u"<< 全部"}})
        sortBtns->addWidget(AddButton(id, QString::fromUtf16(text)));
    sortBtns->addStretch();
    auto *sortMove = new QVBoxLayout();
    for (auto [id, text] : {std::pair{IDC_QRY_SORT_ASC, u"升序 ↑"}, {IDC_QRY_SORT_DESC, u"降序 ↓"},
                            {IDC_QRY_SORT_UP, u"上移 ↑"}, {IDC_QRY_SORT_DOWN, u"下移 ↓"}})
        sortMove->addWidget(AddButton(id, QString::fromUtf16(text)));
    sortMove->addStretch();
    sort->addWidget(m_lbSortSrc);
    sort->addLayout(sortBtns);
    sort->addWidget(m_lbSortDes);
    sort->addLayout(sortMove);
    cols2->addWidget(grpDis);
    cols2->addWidget(grpSort);
    top->addLayout(cols2);

    auto *bottom = new QHBoxLayout();
    m_chkAutoLoad = AddItem(new QCheckBox(QStringLiteral("自动调入模板(&U)"), this), IDC_QRY_AUTOLOAD);
    bottom->addWidget(m_chkAutoLoad);
    bottom->addWidget(AddButton(IDC_QRY_LOADTMPL, QStringLiteral("调入模板(&L)")));
    bottom->addWidget(AddButton(IDC_QRY_SAVETMPL, QStringLiteral("保存模板(&S)")));
    bottom->addStretch();
    bottom->addWidget(AddButton(IDC_QRY_OK, QStringLiteral("确定(&O)")));
    bottom->addWidget(AddButton(IDC_QRY_CANCEL, QStringLiteral("取消(&C)")));
    bottom->addWidget(AddButton(IDC_QRY_HELP, QStringLiteral("帮助(&H)")));
    top->addLayout(bottom);

    const QHash<int, std::function<void()>> commands = {
        {IDC_QRY_OK, [this] { OnOK(); }},
        {IDC_QRY_CANCEL, [this] { reject(); }},
        {IDC_QRY_HELP, [] { KP_Help(KP_QRY_HELP_TOPIC, 15); }},
        {IDC_QRY_ADD, [this] { OnAddCdtn(); }},
        {IDC_QRY_DEL, [this] { OnDelCdtn(); }},
        {IDC_QRY_LOADTMPL, [this] { OnLoadTemplate(); }},
        {IDC_QRY_SAVETMPL, [this] { OnSaveTemplate(); }},
        {IDC_QRY_DIS_ADD, [this] { MoveItems(m_lbDisSrc, m_lbDisDes, false); }},
        {IDC_QRY_DIS_DEL, [this] { MoveItems(m_lbDisDes, m_lbDisSrc, false); }},
        {IDC_QRY_DIS_ADDALL, [this] { MoveItems(m_lbDisSrc, m_lbDisDes, true); }},
        {IDC_QRY_DIS_DELALL, [this] { MoveItems(m_lbDisDes, m_lbDisSrc, true); }},
        {IDC_QRY_DIS_UP, [this] { if (m_pUtil) m_pUtil->LBMoveSelectItemsUpDown(*m_lbDisDes, 1, 0); }},
        {IDC_QRY_DIS_DOWN, [this] { if (m_pUtil) m_pUtil->LBMoveSelectItemsUpDown(*m_lbDisDes, 0, 0); }},
        {IDC_QRY_SORT_ADD, [this] { SortAdd(); }},
        {IDC_QRY_SORT_DEL, [this] { SortDel(false); }},
        {IDC_QRY_SORT_DELALL, [this] { SortDel(true); }},
        {IDC_QRY_SORT_ASC, [this] { if (m_pUtil) m_pUtil->LBAddFixToSelItems(*m_lbSortDes, kQryUp, kQryDown, 1); }},
        {IDC_QRY_SORT_DESC, [this] { if (m_pUtil) m_pUtil->LBAddFixToSelItems(*m_lbSortDes, kQryDown, kQryUp, 1); }},
        {IDC_QRY_SORT_UP, [this] { if (m_pUtil) m_pUtil->LBMoveSelectItemsUpDown(*m_lbSortDes, 1, 0); }},
        {IDC_QRY_SORT_DOWN, [this] { if (m_pUtil) m_pUtil->LBMoveSelectItemsUpDown(*m_lbSortDes, 0, 0); }},
    };
    for (auto it = commands.cbegin(); it != commands.cend(); ++it)
        if (auto *b = qobject_cast<QPushButton *>(Item(it.key())))
            connect(b, &QPushButton::clicked, this, it.value());

    connect(m_lbDisSrc, &QListWidget::itemDoubleClicked, this, [this] { MoveItems(m_lbDisSrc, m_lbDisDes, false); });
    connect(m_lbDisDes, &QListWidget::itemDoubleClicked, this, [this] { MoveItems(m_lbDisDes, m_lbDisSrc, false); });
    connect(m_lbSortSrc, &QListWidget::itemDoubleClicked, this, [this] { SortAdd(); });
    connect(m_lbSortDes, &QListWidget::itemDoubleClicked, this, [this] { SortDel(false); });

    connect(m_cbField, &QComboBox::currentIndexChanged, this, [this] { OnFieldChanged(); });
    connect(m_cbWay, &QComboBox::currentIndexChanged, this, [this] { OnEditChanged(); });
    connect(m_edtValue, &QLineEdit::textEdited, this, [this] { OnEditChanged(); });
    for (QAbstractButton *b : {static_cast<QAbstractButton *>(m_rbAnd), static_cast<QAbstractButton *>(m_rbOr),
                               static_cast<QAbstractButton *>(m_chkLeft), static_cast<QAbstractButton *>(m_chkRight)})
        connect(b, &QAbstractButton::clicked, this, [this] { OnEditChanged(); });
    connect(m_list, &CAdvListCtrl::clickNotify, this, [this] { OnListClick(); });

    for (QWidget *w : findChildren<QWidget *>())
        w->installEventFilter(this);
}

// ---- initialisation ----

void CDlgQryConfig::InitDialog()
{
    if (m_pParam->statMode) {
        setWindowTitle(QStringLiteral("高级统计"));
        m_grpCdtn->setTitle(QStringLiteral("统计条件设置"));
    }
    FillCdtnFields();
    FillDisCandidates();
    m_pUtil->LBMoveAllItems(m_lbDisSrc, m_lbDisDes, 0);
    SyncSortLists();
    ApplyOrderTail();
    if (m_pParam->useKept) {
        ApplyKept();
    } else {
        const QString file = TemplatePath(quint32(m_pParam->colsDO));
        CKpConfig::EnsureFile(file, 1);
        if (CKpConfig::GetConfigInt(file, QStringLiteral("main"), QStringLiteral("autoLoadTemplate"),
                                    m_chkAutoLoad->isChecked() ? 1 : 0) > 0) {
            m_chkAutoLoad->setChecked(true);
            OnLoadTemplate();
        }
    }
    // it opens centred on the main window (the program's dialog placement)
}

void CDlgQryConfig::FillCdtnFields()
{
    const quint32 colsDO = quint32(m_pParam->colsDO), cdtnDO = quint32(m_pParam->cdtnDO);
    const _VIEW_ATTR_ *va = KP_GetViewAttr(cdtnDO);
    CKpDOHooker *hooker = va ? va->hooker : nullptr;
    // The names the column object offers; the user and role objects count up to their separator.
    QStringList names;
    const bool userOrRole = colsDO && (colsDO == g_nUserDOID || colsDO == g_nRoleDOID);
    for (const _st_adbdd_field_ *f = GetDOFields(colsDO); f; f = f->next) {
        if (userOrRole && KP_IsSeparatorField(f))
            break;
        names << f->fldName;
    }
    m_bFilling = 1;
    m_cbField->clear();
    m_cdtnFields.clear();
    for (_st_adbdd_field_ *f = GetDOFields(cdtnDO); f; f = f->next) {
        QString work1, work2;
        if (hooker && hooker->ProcQryCdtnField(work1, work2, f, colsDO) == 1)
            continue;
        if (IsQryPrintOnlyField(f) || KP_IsSeparatorField(f) || qryDlgImageField(f) || !IsQryRecordColumn(colsDO, f))
            continue;
        if (f->keyType == u'1' && qryDlgHiddenField(f))
            continue;
        if (!std::any_of(names.cbegin(), names.cend(), [f](const QString &n) { return qryDlgSameName(n, f->fldName); }))
            continue;
        if (m_pParam->statMode && f->fldName == QLatin1String("tblName") && qryDlgHasFlag(f, "hidden"))
            continue;
        m_cdtnFields << f;
        m_cbField->addItem(f->fldCNName, int(m_cdtnFields.size() - 1));
    }
    m_cbField->setCurrentIndex(-1);
    m_bFilling = 0;
}

void CDlgQryConfig::FillDisCandidates()
{
    const quint32 colsDO = quint32(m_pParam->colsDO);
    const _st_adbdd_do_ *blk = GetDOBlock(colsDO);
    const QString list = blk ? (g_nDbKind == 0 ? blk->selectListJet : blk->selectListSql) : QString();
    // The last item of a list has no "," behind it but is selected all the same.
    const QString listed = list + u',';
    m_lbDisSrc->clear();
    for (const _st_adbdd_field_ *f = GetDOFields(colsDO); f; f = f->next) {
        if (!IsQryRecordColumn(colsDO, f))
            continue;
        bool offer = IsQryPrintOnlyField(f);
        if (!offer && !qryDlgHiddenField(f) && !KP_IsSeparatorField(f) && !qryDlgImageField(f))
            offer = list.trimmed() == QLatin1String("*") || listed.contains(f->fldName + u',');
        if (offer)
            m_lbDisSrc->addItem(f->fldCNName);
    }
}

void CDlgQryConfig::ApplyOrderTail()
{
    const _st_adbdd_do_ *blk = GetDOBlock(quint32(m_pParam->colsDO));
    if (!blk)
        return;
    const qsizetype at = blk->sqlTail.indexOf(QLatin1String("order by"), 0, Qt::CaseInsensitive);
    if (at < 0)
        return;
    const _st_adbdd_field_ *head = GetDOFields(quint32(m_pParam->colsDO));
    for (QString item : blk->sqlTail.mid(at + 8).split(u',')) {
        const bool desc = item.contains(QLatin1String("desc"), Qt::CaseInsensitive);
        item.remove(QLatin1String("desc"), Qt::CaseInsensitive);
        item.remove(QLatin1String("asc"), Qt::CaseInsensitive);
        item = item.trimmed();
        const _st_adbdd_field_ *f = head;
        while (f && !qryDlgSameName(f->fldName, item))
            f = f->next;
        if (!f)
            break;
        MoveSortEntry(f->fldCNName, desc ? kQryDown : kQryUp);
    }
}

void CDlgQryConfig::ApplyKept()
{
    if (m_pParam->cdtns) {
        const QList<_st_QryCdtn> kept = *m_pParam->cdtns;
        for (const _st_QryCdtn &c : kept) {
            m_chkLeft->setChecked(c.leftBracket > 0);
            m_chkRight->setChecked(c.rightBracket > 0);
            (c.combinWay == 1 ? m_rbAnd : m_rbOr)->setChecked(true);
            AddCdtn(c.field, c.matchIdx, c.matchObj);
        }
        m_chkLeft->setChecked(false);
        m_chkRight->setChecked(false);
        m_rbAnd->setChecked(true);
    }
    if (m_pParam->disCols) {
        m_pUtil->LBMoveAllItems(m_lbDisDes, m_lbDisSrc, 0);
        SyncSortLists();
        for (const QString &cap : *m_pParam->disCols)
            MoveDisCaption(cap);
    }
    if (m_pParam->sortCols) {
        SortDel(true);
        const QStringList &s = *m_pParam->sortCols;
        for (int i = 0; i + 1 < s.size(); i += 2)
            MoveSortEntry(s.at(i), s.at(i + 1));
    }
    m_chkAutoLoad->setChecked(m_pParam->autoLoad && *m_pParam->autoLoad == 1);
}

QString CDlgQryConfig::TemplatePath(quint32 doid) const
{
    const _st_adbdd_do_ *blk = GetDOBlock(doid);
    return g_strAppPath + QStringLiteral("\\config\\queryCfg\\") + (blk ? blk->tableName : QString()) + m_strSuffix;
}

// ---- conditions ----

const _st_adbdd_field_ *CDlgQryConfig::CurrentField() const
{
    const int i = m_cbField->currentIndex();
    return i >= 0 && i < m_cdtnFields.size() ? m_cdtnFields.at(i) : nullptr;
}

int CDlgQryConfig::CurrentWay() const
{
    return m_cbWay->currentIndex() >= 0 ? m_cbWay->currentData().toInt() : -1;
}

void CDlgQryConfig::FillMatchWays(const _st_adbdd_field_ *f)
{
    const int cls = GetQryTypeClass(f);
    if (cls == m_nWayClass)
        return;
    const QString current = m_cbWay->currentText();
    m_cbWay->clear();
    for (int idx : GetMatchWaysOfClass(cls))
        m_cbWay->addItem(GetMatchWay(idx).caption, idx);
    int pick = m_cbWay->findText(current);
    if (pick < 0)
        pick = m_cbWay->findText(cls == 6 ? QStringLiteral("截止到") : QStringLiteral("等于"));
    m_cbWay->setCurrentIndex(pick);
    m_nWayClass = cls;
}

QStringList CDlgQryConfig::RowCells(const _st_QryCdtn &c) const
{
    return {QString::number(c.rowId + 1),
            c.leftBracket > 0 ? QStringLiteral("(") : QString(),
            c.field ? c.field->fldCNName : QString(),
            GetMatchWay(c.matchIdx).caption,
            c.matchObj,
            c.rightBracket > 0 ? QStringLiteral(")") : QString(),
            c.combinWay == 1 ? QStringLiteral("并且") : QStringLiteral("或者")};
}

int CDlgQryConfig::AddCdtn(const _st_adbdd_field_ *f, int matchIdx, const QString &value)
{
    if (!f || matchIdx < 0 || matchIdx >= kMatchWayCount || value.size() > kQryValueMax)
        return 0;
    QString v = value;
    const QryValueCheck res = CheckQryCdtnValue(f, matchIdx, v, true);
    if (res != QryValueCheck::Ok) {
        KP_AfxMessageBox(QryAddValueMessage(res, f));
        return 0;
    }
    _st_QryCdtn c;
    c.rowId = m_nNextRowId++;
    c.field = f;
    c.matchIdx = matchIdx;
    c.matchObj = v;
    c.leftBracket = m_chkLeft->isChecked() ? 1 : 0;
    c.rightBracket = m_chkRight->isChecked() ? 1 : 0;
    c.combinWay = m_rbAnd->isChecked() ? 1 : 0;
    m_cdtns.append(c);
    m_list->AddRow(RowCells(c), QString::number(c.rowId));
    return 1;
}

int CDlgQryConfig::SelectedCdtn() const
{
    const int row = m_list->GetSelectedItem();
    if (row < 0)
        return -1;
    const int id = m_list->GetRowID(row).toInt();
    for (int i = 0; i < m_cdtns.size(); ++i)
        if (m_cdtns.at(i).rowId == id)
            return i;
    return -1;
}

void CDlgQryConfig::OnFieldChanged()
{
    if (m_bFilling)
        return;
    const _st_adbdd_field_ *f = CurrentField();
    if (!f)
        return;
    m_bFilling = 1;
    FillMatchWays(f);
    m_bFilling = 0;
    const int i = SelectedCdtn();
    if (i < 0)
        return;
    m_cdtns[i].field = f;
    m_cdtns[i].matchIdx = qMax(0, CurrentWay());
    m_list->SetRow(m_list->GetSelectedItem(), RowCells(m_cdtns.at(i)), QString::number(m_cdtns.at(i).rowId));
}

void CDlgQryConfig::OnEditChanged()
{
    if (m_bFilling)
        return;
    const int i = SelectedCdtn();
    if (i < 0)
        return;
    _st_QryCdtn &c = m_cdtns[i];
    if (CurrentWay() >= 0)
        c.matchIdx = CurrentWay();
    c.leftBracket = m_chkLeft->isChecked() ? 1 : 0;
    c.rightBracket = m_chkRight->isChecked() ? 1 : 0;
    c.combinWay = m_rbAnd->isChecked() ? 1 : 0;
    c.matchObj = m_edtValue->text();
    m_list->SetRow(m_list->GetSelectedItem(), RowCells(c), QString::number(c.rowId));
}

void CDlgQryConfig::OnListClick()
{
    const int i = SelectedCdtn();
    m_bFilling = 1;
    if (i < 0) {
        m_chkLeft->setChecked(false);
        m_chkRight->setChecked(false);
        m_rbAnd->setChecked(true);
        m_cbField->setCurrentIndex(-1);
        m_cbWay->setCurrentIndex(-1);
        m_edtValue->clear();
    } else {
        const _st_QryCdtn &c = m_cdtns.at(i);
        const int row = m_list->GetSelectedItem();
        m_chkLeft->setChecked(m_list->GetItemText(row, 1) == QLatin1String("("));
        m_chkRight->setChecked(m_list->GetItemText(row, 5) == QLatin1String(")"));
        (m_list->GetItemText(row, 6) == QStringLiteral("或者") ? m_rbOr : m_rbAnd)->setChecked(true);
        m_cbField->setCurrentIndex(int(m_cdtnFields.indexOf(c.field)));
        FillMatchWays(c.field);
        m_cbWay->setCurrentIndex(m_cbWay->findData(c.matchIdx));
        m_edtValue->setText(c.matchObj);
    }
    m_bFilling = 0;
}

void CDlgQryConfig::OnAddCdtn()
{
    if (!CurrentField()) {
        KP_AfxMessageBox(QStringLiteral("请首先选择字段"));
        return;
    }
    if (CurrentWay() < 0) {
        KP_AfxMessageBox(QStringLiteral("请首先选择匹配方式"));
        return;
    }
    if (AddCdtn(CurrentField(), CurrentWay(), m_edtValue->text())) {
        m_bFilling = 1;
        m_cbField->setCurrentIndex(-1);
        m_bFilling = 0;
    }
}

void CDlgQryConfig::OnDelCdtn()
{
    bool any = false;
    for (int row = m_list->GetItemCount() - 1; row >= 0; --row) {
        if (!m_list->IsItemChecked(quint32(row)))
            continue;
        any = true;
        const int id = m_list->GetRowID(row).toInt();
        m_cdtns.removeIf([id](const _st_QryCdtn &c) { return c.rowId == id; });
        m_list->DeleteRow(quint32(row));
    }
    if (!any)
        KP_AfxMessageBox(QStringLiteral("请选择要删除的查询条件"));
}

int CDlgQryConfig::CheckRows()
{
    int fail = -1;
    const QryValueCheck res = CheckQryRows(m_cdtns, &fail);
    // Normalised values show in the list too.
    for (int row = 0; row < m_list->GetItemCount(); ++row) {
        const int id = m_list->GetRowID(row).toInt();
        for (const _st_QryCdtn &c : std::as_const(m_cdtns))
            if (c.rowId == id)
                m_list->SetItemText(row, 4, c.matchObj);
    }
    if (res != QryValueCheck::Ok) {
        KP_AfxMessageBox(QryRowValueMessage(res, fail + 1, m_cdtns.at(fail).field));
        for (int row = 0; row < m_list->GetItemCount(); ++row)
            m_list->SetSelectedItem(quint32(row), m_list->GetRowID(row).toInt() == m_cdtns.at(fail).rowId);
        m_edtValue->setFocus();
        return 0;
    }
    if (!CheckQryBrackets(m_cdtns)) {
        KP_AfxMessageBox(QString::fromUtf8(kQryBracketMessage));
        return 0;
    }
    return 1;
}

void CDlgQryConfig::ClearCdtns()
{
    m_cdtns.clear();
    m_nNextRowId = 0;
    m_list->DeleteAllRows();
}

// ---- display and sort columns ----

QStringList CDlgQryConfig::Entries(const QListWidget *lb) const
{
    QStringList out;
    for (int i = 0; i < lb->count(); ++i)
        out << lb->item(i)->text();
    return out;
}

void CDlgQryConfig::MoveItems(QListWidget *from, QListWidget *to, bool all)
{
    if (!m_pUtil)
        return;
    if (all)
        m_pUtil->LBMoveAllItems(from, to, 0);
    else
        m_pUtil->LBMoveSelectItems(from, to, 0);
    SyncSortLists();
}

void CDlgQryConfig::SyncSortLists()
{
    const QStringList shown = Entries(m_lbDisDes);
    QStringList sorted;
    for (const QString &e : Entries(m_lbSortDes))
        sorted << qryDlgStripArrow(e);
    for (const QString &cap : shown)
        if (qryDlgFindItem(m_lbSortSrc, cap) < 0 && !sorted.contains(cap))
            m_lbSortSrc->addItem(cap);
    for (int i = m_lbSortSrc->count() - 1; i >= 0; --i)
        if (!shown.contains(m_lbSortSrc->item(i)->text()))
            delete m_lbSortSrc->takeItem(i);
    for (int i = m_lbSortDes->count() - 1; i >= 0; --i)
        if (!shown.contains(qryDlgStripArrow(m_lbSortDes->item(i)->text())))
            delete m_lbSortDes->takeItem(i);
}

void CDlgQryConfig::SortAdd()
{
    if (m_pUtil)
        m_pUtil->LBMoveSelectItems(m_lbSortSrc, m_lbSortDes, 0);
}

void CDlgQryConfig::SortDel(bool all)
{
    for (int i = m_lbSortDes->count() - 1; i >= 0; --i) {
        QListWidgetItem *it = m_lbSortDes->item(i);
        if (!all && !it->isSelected())
            continue;
        const QString cap = qryDlgStripArrow(it->text());
        delete m_lbSortDes->takeItem(i);
        m_lbSortSrc->addItem(cap);
    }
}

void CDlgQryConfig::MoveDisCaption(const QString &caption)
{
    const int i = qryDlgFindItem(m_lbDisSrc, caption);
    if (i < 0)
        return;
    m_lbDisDes->addItem(m_lbDisSrc->takeItem(i));
    SyncSortLists();
}

void CDlgQryConfig::MoveSortEntry(const QString &caption, const QString &arrow)
{
    const int i = qryDlgFindItem(m_lbSortSrc, caption);
    if (i < 0)
        return;
    delete m_lbSortSrc->takeItem(i);
    m_lbSortDes->addItem(caption + (arrow == kQryDown || arrow == kQryUp ? arrow : QString()));
}

// ---- templates ----

void CDlgQryConfig::OnSaveTemplate()
{
    if (!m_pUtil || !CheckRows())
        return;
    const quint32 colsDO = quint32(m_pParam->colsDO), cdtnDO = quint32(m_pParam->cdtnDO);
    const QString cdtnFile = TemplatePath(cdtnDO), colsFile = TemplatePath(colsDO);
    const bool twoFiles = colsDO != cdtnDO;
    // Each file is one new document, written beside the old one and renamed over it: a failed
    // write leaves the old template whole.
    kp::sys::IniFile cdtnDoc, colsDoc;
    const QString main = QStringLiteral("main");
    cdtnDoc.setValue(main, QStringLiteral("cdtnCount"), QString::number(m_cdtns.size()));
    for (int n = 0; n < m_cdtns.size(); ++n) {
        const _st_QryCdtn &c = m_cdtns.at(n);
        const QString sec = QStringLiteral("condition%1").arg(n + 1);
        cdtnDoc.setValue(sec, QStringLiteral("filedName"), c.field ? c.field->fldCNName : QString());
        cdtnDoc.setValue(sec, QStringLiteral("matchObj"), c.matchObj);
        cdtnDoc.setValue(sec, QStringLiteral("matchIdx"), QString::number(c.matchIdx));
        cdtnDoc.setValue(sec, QStringLiteral("combinWay"), QString::number(c.combinWay == 1 ? 0 : 1));
        cdtnDoc.setValue(sec, QStringLiteral("leftBracket"), QString::number(c.leftBracket));
        cdtnDoc.setValue(sec, QStringLiteral("rightBracket"), QString::number(c.rightBracket));
    }
    kp::sys::IniFile &cols = twoFiles ? colsDoc : cdtnDoc;
    cols.setValue(main, QStringLiteral("autoLoadTemplate"), m_chkAutoLoad->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    const QStringList dis = Entries(m_lbDisDes), sorts = Entries(m_lbSortDes);
    cols.setValue(main, QStringLiteral("disColCount"), QString::number(dis.size()));
    for (int n = 0; n < dis.size(); ++n)
        cols.setValue(QStringLiteral("disCols"), QStringLiteral("field%1").arg(n + 1), dis.at(n));
    cols.setValue(main, QStringLiteral("sortColCount"), QString::number(sorts.size()));
    for (int n = 0; n < sorts.size(); ++n)
        cols.setValue(QStringLiteral("sortCols"), QStringLiteral("field%1").arg(n + 1), sorts.at(n));

    if (!CKpConfig::EnsureFile(cdtnFile, 1) || (twoFiles && !CKpConfig::EnsureFile(colsFile, 1))) {
        KP_AfxMessageBox(QStringLiteral("无法清空原配置文件的内容，保存失败"));
        return;
    }
    using kp::sys::AppPaths;
    if (!cdtnDoc.save(AppPaths::absolutePath(cdtnFile)) ||
        (twoFiles && !colsDoc.save(AppPaths::absolutePath(colsFile)))) {
        KP_AfxMessageBox(QStringLiteral("未能把配置写入配置文件，保存失败"));
        return;
    }
    KP_AfxMessageBox(QStringLiteral("保存成功！"));
}

void CDlgQryConfig::OnLoadTemplate()
{
    if (!m_pUtil)
        return;
    ClearCdtns();
    const quint32 colsDO = quint32(m_pParam->colsDO), cdtnDO = quint32(m_pParam->cdtnDO);
    const QString cdtnFile = TemplatePath(cdtnDO), colsFile = TemplatePath(colsDO);
    const QString main = QStringLiteral("main");
    auto readStr = [](const QString &file, const QString &sec, const QString &key, int size) {
        QString v;
        CKpConfig::GetConfigStr(file, sec, key, v, size);
        return v;
    };
    if (CKpConfig::EnsureFile(cdtnFile, 1)) {
        const int count = quint16(CKpConfig::GetConfigInt(cdtnFile, main, QStringLiteral("cdtnCount"), 0));
        const _st_adbdd_field_ *head = GetDOFields(cdtnDO);
        for (int n = 1; n <= count; ++n) {
            const QString sec = QStringLiteral("condition%1").arg(n);
            const _st_adbdd_field_ *f = FindQryFieldByCaption(head, readStr(cdtnFile, sec, QStringLiteral("filedName"), 127));
            if (!f)
                continue;
            const int way = CKpConfig::GetConfigInt(cdtnFile, sec, QStringLiteral("matchIdx"), 0);
            (CKpConfig::GetConfigInt(cdtnFile, sec, QStringLiteral("combinWay"), 0) == 0 ? m_rbAnd : m_rbOr)->setChecked(true);
            m_chkLeft->setChecked(CKpConfig::GetConfigInt(cdtnFile, sec, QStringLiteral("leftBracket"), 0) != 0);
            m_chkRight->setChecked(CKpConfig::GetConfigInt(cdtnFile, sec, QStringLiteral("rightBracket"), 0) != 0);
            AddCdtn(f, way, readStr(cdtnFile, sec, QStringLiteral("matchObj"), kQryValueMax));
        }
    }
    if (!CKpConfig::EnsureFile(colsFile, 1))
        return;
    const _st_adbdd_field_ *colsHead = GetDOFields(colsDO);
    m_pUtil->LBMoveAllItems(m_lbDisDes, m_lbDisSrc, 0);
    SyncSortLists();
    const int disCount = quint16(CKpConfig::GetConfigInt(colsFile, main, QStringLiteral("disColCount"), 0));
    for (int n = 1; n <= disCount; ++n) {
        const QString cap = readStr(colsFile, QStringLiteral("disCols"), QStringLiteral("field%1").arg(n), 127);
        if (FindQryFieldByCaption(colsHead, cap))
            MoveDisCaption(cap);
    }
    SortDel(true);
    const int sortCount = quint16(CKpConfig::GetConfigInt(colsFile, main, QStringLiteral("sortColCount"), 0));
    for (int n = 1; n <= sortCount; ++n) {
        QString arrow;
        const QString cap =
            qryDlgStripArrow(readStr(colsFile, QStringLiteral("sortCols"), QStringLiteral("field%1").arg(n), 127), &arrow);
        if (FindQryFieldByCaption(colsHead, cap))
            MoveSortEntry(cap, arrow);
    }
    m_chkAutoLoad->setChecked(CKpConfig::GetConfigInt(colsFile, main, QStringLiteral("autoLoadTemplate"), 0) != 0);
}

// ---- the statement ----

int CDlgQryConfig::BuildQuerySql()
{
    if (!m_pUtil || !m_pParam || !CheckRows())
        return 0;
    return BuildQrySelectSql(m_pParam, m_cdtns, Entries(m_lbDisDes), Entries(m_lbSortDes),
                             m_chkAutoLoad->isChecked() ? 1 : 0);
}

void CDlgQryConfig::OnOK()
{
    if (BuildQuerySql() == 1)
        accept();
}

bool CDlgQryConfig::eventFilter(QObject *o, QEvent *e)
{
    if (e->type() != QEvent::KeyPress)
        return QDialog::eventFilter(o, e);
    auto *k = static_cast<QKeyEvent *>(e);
    QWidget *w = qobject_cast<QWidget *>(o);
    switch (k->key()) {
    case Qt::Key_F1:
        KP_Help(KP_QRY_HELP_TOPIC, 15);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (auto *b = qobject_cast<QAbstractButton *>(w)) {
            b->click();
        } else if (w == m_edtValue) {
            OnAddCdtn();
        } else {
            // The list's own editors and combo pop-ups keep their Enter.
            if (w && (w->inherits("QAbstractItemView") && w != m_list && !qobject_cast<QListWidget *>(w)))
                return QDialog::eventFilter(o, e);
            focusNextChild();
        }
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (w == m_edtValue || !w || w->window() != this)
            return QDialog::eventFilter(o, e);
        if (k->key() == Qt::Key_Left)
            focusPreviousChild();
        else
            focusNextChild();
        return true;
    default:
        return QDialog::eventFilter(o, e);
    }
}

int KP_DoQueryDialog(_stQryCfgParam *param, QWidget *parent)
{
    CDlgQryConfig dlg(param, parent);
    if (!dlg.IsReady())
        return 0;
    return dlg.exec() == QDialog::Accepted ? 1 : 0;
}

int KP_BuildQueryFromKept(_stQryCfgParam *param, QWidget *parent)
{
    CDlgQryConfig dlg(param, parent);
    return dlg.IsReady() ? dlg.BuildQuerySql() : 0;
}
