/*
 * Shows the field definitions of one data object as an editable grid and lets the user add, delete
 * and reorder rows before saving. Loading picks one of two sources: the rows stored in
 * _tq_sysModCfgFlds when there are some, otherwise the in-memory definition. Additions, deletions
 * and moves stay in the grid, with the dropped custom columns noted in m_arrDeledCtmFld, until
 * OnSaveFieldCfg turns them into SQL. Restoring the defaults works differently: it changes the
 * database at once, in one transaction, then reloads the definitions and the grid. The kCols table
 * fixes both the grid layout and the column names used to read and write stored rows.
 */
#include "core/maint/PageFields.h"

#include "core/base/DataDefine.h"
#include "core/base/KpCatalog.h"
#include "core/data/DataAgent.h"
#include "core/data/KpCoreFuncs.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpString.h"
#include "core/forms/FieldHelpers.h"
#include "core/maint/DlgModCfg.h"
#include "core/maint/ModCfgText.h"
#include "platform/win/MessageBoxService.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// One grid column as static data; name doubles as the database column in _tq_sysModCfgFlds, so
// changing it changes the SQL too.
struct GridCol {
    int width;
    const char *align;
    const char16_t *name;
    const char16_t *title;
    int editKind;  // 0 none, 1 edit box, 2 drop-down list
    const char16_t *options;
};

// These captions are the stored values as well as the choices shown. The hook below and the save
// rules compare against the same literals, so a renamed choice must be renamed there too.
const char16_t kTypes[] = u"字符串|整数|货币|小数|日期|日期（含时间）|月份|图片|分隔条|仅打印";
const char16_t kAligns[] = u"居左|居中|居右";
const char16_t kYesNo[] = u"是|否";

// The order must follow the COL_ enum: entry i describes grid column i + 1, because column 0 holds
// the row number. The entries with edit kind 0 are the defaults, shown beside the custom column
// that overrides them.
const GridCol kCols[] = {
    {90, "left", u"defFldCNName", u"默认名称", 0, u""},
    {90, "left", u"ctmFldCNName", u"定制名称", 1, u""},
    {60, "center", u"dataType", u"数据类型", 2, kTypes},
    {60, "right", u"length", u"数据长度", 1, u""},
    {60, "right", u"width", u"显示宽度", 1, u""},
    {60, "center", u"align", u"对齐方式", 2, kAligns},
    {60, "center", u"isMandatory", u"是否必填", 2, kYesNo},
    {60, "center", u"isShow", u"是否显示", 2, kYesNo},
    {100, "left", u"selectVals", u"下拉列表选项", 1, u""},
    {80, "left", u"defVal", u"默认值", 1, u""},
    {70, "center", u"isInpRO", u"录入时只读", 2, kYesNo},
    {70, "center", u"isUpdRO", u"修改时只读", 2, kYesNo},
    {60, "center", u"defFldCol", u"默认列数", 0, u""},
    {60, "center", u"ctmFldCol", u"定制列数", 1, u""},
    {60, "center", u"defFldRow", u"默认行数", 0, u""},
    {60, "center", u"ctmFldRow", u"定制行数", 1, u""},
    {60, "center", u"trigAutoLoad", u"自动加载", 2, kYesNo},
};
// Breaks the build when a column is added to the enum or to the table but not to both; COL_COUNT
// also counts the row number column, hence the minus 1.
static_assert(std::size(kCols) == CPageFields::COL_COUNT - 1);

using namespace kpmodcfgui;

QString yesNo(bool yes) { return yes ? QStringLiteral("是") : QStringLiteral("否"); }

}  // namespace

bool KP_IsCtmFldName(const QString &name)
{
    // The prefix is exactly 8 characters long, so a shorter name can't match, and an empty name (a
    // row not yet saved) gives false.
    return name.left(8).compare(S(KP_CTM_FLD_PREFIX), Qt::CaseInsensitive) == 0;
}

const QStringList &CPageFields::ColumnNames()
{
    // Built once on the first call and then shared. Element 0 belongs to grid column 1, since the
    // row number has no database column.
    static const QStringList names = [] {
        QStringList l;
        for (const GridCol &c : kCols)
            l << S(c.name);
        return l;
    }();
    return names;
}

// ---- the hook ----

int CPageFieldsHooker::OnEditCellValChg(int row, int col, QString &text)
{
    // Only a change of data type has side effects; an edit in another column passes through
    // untouched.
    if (col != CPageFields::COL_TYPE || !m_pList)
        return 1;
    // An empty string here means "leave the cell alone", so types without an implied value, such
    // as 字符串 or 图片, keep the length and alignment already in the row.
    QString align, length;
    if (text == u"整数" || text == u"小数") {
        align = QStringLiteral("居右");
    } else if (text == u"货币") {
        align = QStringLiteral("居右");
        // Passes the save rule for currency, which demands two decimals: 18 is the total length, 2
        // the scale.
        length = QStringLiteral("18,2");
    } else if (text == u"日期") {
        align = QStringLiteral("居中");
        // The three date lengths (22, 40 and 16) are the very values settleLength insists on for
        // these types; change them in both places or the page will fill in lengths that the save
        // refuses.
        length = QStringLiteral("22");
    } else if (text == u"日期（含时间）") {
        align = QStringLiteral("居中");
        length = QStringLiteral("40");
    } else if (text == u"月份") {
        align = QStringLiteral("居中");
        length = QStringLiteral("16");
    }
    if (!align.isEmpty())
        m_pList->SetItemText(row, CPageFields::COL_ALIGN, align);
    if (!length.isEmpty())
        m_pList->SetItemText(row, CPageFields::COL_LENGTH, length);
    return 1;
}

// ---- the page ----

CPageFields::CPageFields(CDlgModCfg *sheet) : CModCfgPage(sheet, IDD, QStringLiteral("字段配置")) {}

void CPageFields::OnInitPage()
{
    // The list is created before the buttons and the event filter because both the layout and the
    // filter loop below use it.
    m_pList = new CAdvListCtrl(this);
    m_pList->SetDlgCtrlID(IDC_GRID);
    m_pList->setObjectName(QString::number(IDC_GRID));
    _st_AdvLCColsInfo cols[std::size(kCols)];
    // Copies the static table into the structure the list control takes; the character constants
    // become QString here.
    for (size_t i = 0; i < std::size(kCols); ++i) {
        cols[i].width = quint16(kCols[i].width);
        cols[i].dataKind = 1;
        cols[i].align = QString::fromLatin1(kCols[i].align);
        cols[i].name = S(kCols[i].name);
        cols[i].title = S(kCols[i].title);
    }
    m_pList->Init(cols, quint16(std::size(kCols)), 1);
    m_pList->SetRowHeight(18);
    m_pList->SetSortAttr(0);
    m_pList->RegHooker(&m_hooker);
    // Edit attributes are set by grid column number, so index 0 of the table goes to column 1 and
    // the row number column gets no editor.
    for (size_t i = 0; i < std::size(kCols); ++i) {
        _st_AdvLCEditAttr a;
        a.editKind = kCols[i].editKind;
        a.options = S(kCols[i].options);
        m_pList->SetColEditAttr(int(i) + 1, a);
    }

    auto *note1 = new QLabel(QStringLiteral("1、请勿修改系统预定义字段的“数据类型”和“数据长度”属性，系统不会对这些修改进行保存。"), this);
    auto *note2 = new QLabel(
        QStringLiteral("2、系统预定义的必填字段不能修改为不显示；系统预定义的下拉列表选项不能修改；系统预定义的只读字段不能改成非只读。"), this);
    for (QLabel *l : {note1, note2})
        l->setWordWrap(true);

    QPushButton *add = AddButton(IDC_ADD, QStringLiteral("添加(&A)"));
    QPushButton *del = AddButton(IDC_DEL, QStringLiteral("删除(&D)"));
    QPushButton *up = AddButton(IDC_UP, QStringLiteral("上移(&U)"));
    QPushButton *down = AddButton(IDC_DOWN, QStringLiteral("下移(&W)"));
    QPushButton *save = AddButton(IDC_SAVE, QStringLiteral("保存(&S)"));
    QPushButton *restore = AddButton(IDC_RESTORE, QStringLiteral("恢复默认设置(&R)"));
    QPushButton *exit = AddButton(IDC_EXIT, QStringLiteral("退出(&Q)"));

    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {add, del, up, down})
        buttons->addWidget(b);
    buttons->addStretch();
    for (QPushButton *b : {save, restore, exit})
        buttons->addWidget(b);

    auto *top = new QVBoxLayout(this);
    top->addWidget(m_pList, 1);
    top->addWidget(note1);
    top->addWidget(note2);
    top->addLayout(buttons);

    connect(add, &QPushButton::clicked, this, &CPageFields::OnAddFld);
    connect(del, &QPushButton::clicked, this, &CPageFields::OnDelFld);
    connect(up, &QPushButton::clicked, this, &CPageFields::OnMoveUp);
    connect(down, &QPushButton::clicked, this, &CPageFields::OnMoveDown);
    connect(restore, &QPushButton::clicked, this, &CPageFields::OnRestoreDefCfg);
    connect(save, &QPushButton::clicked, this, &CPageFields::OnSaveFieldCfg);
    connect(exit, &QPushButton::clicked, this, &CModCfgPage::OnExit);
    // The move buttons depend on the selected row, so each click in the list works them out again.
    connect(m_pList, &CAdvListCtrl::clickNotify, this, [this](int) { UpdateMoveBtns(); });
    // The filter needs every focusable control of the page, or the arrow keys and Enter would stop
    // moving the focus at the one left out.
    for (QWidget *w : {static_cast<QWidget *>(m_pList), static_cast<QWidget *>(add), static_cast<QWidget *>(del),
                       static_cast<QWidget *>(up), static_cast<QWidget *>(down), static_cast<QWidget *>(save),
                       static_cast<QWidget *>(restore), static_cast<QWidget *>(exit)})
        w->installEventFilter(this);
    // Nothing is loaded yet; LoadFieldCfg switches editing on once the grid holds a data object.
    enableEditing(false);
}

void CPageFields::enableEditing(bool on)
{
    const _st_adbdd_do_ *blk = on ? GetDOBlock(quint32(m_nDOID)) : nullptr;
    // A view has no columns of its own to add or drop, so its rows may be edited and saved but
    // custom fields can be neither added nor deleted.
    const bool view = blk && blk->tableName.startsWith(QLatin1String("v_"));
    Control(IDC_SAVE)->setEnabled(on);
    Control(IDC_ADD)->setEnabled(on && !view);
    Control(IDC_DEL)->setEnabled(on && !view);
}

bool CPageFields::IsKeyRowPinned() const
{
    const _VIEW_ATTR_ *va = KP_GetViewAttr(quint32(m_nDOID));
    const _st_adbdd_field_ *key = GetDOFields(quint32(m_nDOID));
    // An automatic key (keyType '1') is not listed in the grid at all, so only another kind of key
    // has a row to hold in first place. With viewKind -1 no row is pinned.
    return va && key && va->viewKind != -1 && key->keyType != u'1';
}

void CPageFields::LoadFieldCfg(int doid)
{
    m_nDOID = doid;
    if (!IsCreated())
        return;
    // the grid shows nothing of another data object while this one cannot be loaded
    m_bLoaded = false;
    m_pList->DeleteAllRows();
    // The noted columns belong to the table shown before. Left in place, they would be dropped
    // from the newly loaded table at its next save.
    m_arrDeledCtmFld.clear();
    enableEditing(false);
    if (doid && EnsureDOLoaded(doid, m_rs)) {
        const _st_adbdd_do_ *blk = GetDOBlock(quint32(doid));
        // The save inserts rows in grid order, so ordering by modCfgFldId brings back the order
        // the user arranged.
        const QString sql = QStringLiteral("select * from [_tq_sysModCfgFlds] where [doName]='%1' order by [modCfgFldId]")
                                .arg(CKpString::QuoteValue(blk->tableName));
        if (m_rs.GetRs(sql, 0, 1, 1, 1)) {
            const _st_adbdd_field_ *fields = GetDOFields(quint32(doid));
            // No stored rows means the table was never configured or was reset to its defaults, so
            // the rows are made up from the definition instead.
            if (m_rs.IsEOF())
                listDefinition(fields);
            else
                listStoredRows(fields);
            m_rs.Close();
            m_bLoaded = true;
            enableEditing(true);
        }
    }
    // Runs on failure too, so that an empty grid leaves both move buttons disabled.
    UpdateMoveBtns();
}

void CPageFields::listDefinition(const _st_adbdd_field_ *fields)
{
    const _st_adbdd_do_ *blk = GetDOBlock(quint32(m_nDOID));
    int n = 0;
    for (const _st_adbdd_field_ *f = fields; f; f = f->next) {
        // The automatic key and the links to the master row are not for the user to configure; the
        // save writes their rows itself.
        if (f->keyType == u'1' || isDetailLink(f, blk))
            continue;
        QStringList c;
        c.reserve(COL_COUNT);
        const QString type = MapDataType(f, QString(), 0);
        QString length = f->length;
        // For decimals the plain length lacks the scale, so the precision text replaces it when
        // the field has one.
        if (type == u"小数" || type == u"货币") {
            const QString p = GetFieldPrecision(f);
            if (!p.isEmpty())
                length = p;
        }
        QString options;
        if (f->selType.contains(QLatin1String("given|"))) {
            QStringList values;
            int literal = 0;
            GetSelectValues(f, values, options, literal);
        }
        const QString &ctrl = f->inputCtrl;
        // The default row count is 1; a textarea takes its own row count and a picture the size
        // reported for its control.
        QString rows = QStringLiteral("1");
        if (ctrl.startsWith(QLatin1String("textarea"))) {
            int r = 0;
            GetTextareaCols(f, r);
            rows = QString::number(r);
        } else if (type == u"图片") {
            QString text;
            int size = 0;
            GetImageCtrlSize(f, text, &size);
            rows = QString::number(size);
        }
        // The cells must come in COL_ order, 18 in all with the row number first. The custom
        // caption, column and row cells stay empty because the definition holds only defaults.
        c << QString::number(++n) << f->fldCNName << QString() << type << length << f->width
          << (f->align == u"left" ? QStringLiteral("居左") : f->align == u"center" ? QStringLiteral("居中") : QStringLiteral("居右"))
          << yesNo(f->optional.compare(QLatin1String("true"), Qt::CaseInsensitive) != 0)
          << yesNo(!(ctrl.contains(QLatin1String("hidden")) || ctrl.contains(QLatin1String("inpHdn"))))
          << options << GetDefValCaption(f)
          << yesNo(ctrl.contains(QLatin1String("|inpRO|")) || ctrl.contains(QLatin1String("|readonly|")))
          << yesNo(ctrl.contains(QLatin1String("|updRO|")) || ctrl.contains(QLatin1String("|readonly|")))
          << QString::number(GetFieldValueSpan(f)) << QString() << rows << QString()
          << (f->attrText.contains(QLatin1String("autoload|")) ? QStringLiteral("是") : QString());
        // The field name becomes the row ID, by which deletion and save later tell system fields,
        // saved custom fields and new rows apart.
        m_pList->AddRow(c, f->fldName);
    }
}

void CPageFields::listStoredRows(const _st_adbdd_field_ *fields)
{
    const _st_adbdd_do_ *blk = GetDOBlock(quint32(m_nDOID));
    // The save writes the automatic key first and the detail links after it, ahead of the grid
    // rows. This counts how many leading rows to pass over: with an automatic key and a detail
    // link it is 2.
    int skip = 0;
    if (fields && fields->keyType == u'1')
        ++skip;
    for (const _st_adbdd_field_ *f = fields; f; f = f->next)
        if (isDetailLink(f, blk)) {
            ++skip;
            break;
        }
    const QStringList &names = ColumnNames();
    int n = 0;
    for (; !m_rs.IsEOF(); m_rs.MoveNext()) {
        if (skip > 0) {
            --skip;
            continue;
        }
        QString name;
        m_rs.GetFldVal(QStringLiteral("fldName"), name);
        // Catches further detail links by name, since the leading count covers only one of them.
        if (isDetailLink(FindField(const_cast<_st_adbdd_field_ *>(fields), name), blk))
            continue;
        QStringList c;
        c << QString::number(++n);
        for (const QString &col : names) {
            QString v;
            m_rs.GetFldVal(col, v);
            c << v;
        }
        m_pList->AddRow(c, name);
    }
}

void CPageFields::OnAddFld()
{
    Control(IDC_ADD)->setFocus();
    // The length is left empty on purpose of the user filling it in: 字符串 implies none, and the
    // save refuses an empty length. The row gets no field name here; the save assigns it.
    const QStringList cells = {QString(), QString(), QString(), QStringLiteral("字符串"), QString(),
                               QStringLiteral("80"), QStringLiteral("居左"), QStringLiteral("否"), QStringLiteral("是"),
                               QString(), QString(), QStringLiteral("否"), QStringLiteral("否"), QString(),
                               QStringLiteral("1"), QString(), QString(), QString()};
    m_pList->AddNewRec(cells, COL_CTM_NAME);
}

void CPageFields::OnDelFld()
{
    Control(IDC_DEL)->setFocus();
    const QStringList ticked = m_pList->GetCheckList();
    if (ticked.isEmpty()) {
        box(QStringLiteral("\n请选择要删除的字段！\n\n\n提示：1、要删除一个字段，需选中该字段前面的复选框  \n\n"
                           "      2、不能删除系统预定义的字段"));
        return;
    }
    QList<quint32> rows;
    // The first pass only checks and asks. A system field or a No ends the method before a single
    // row is gone, so the deletion is all or nothing.
    for (const QString &data : ticked) {
        quint32 row = 0;
        if (!m_pList->GetItemByLParam(data.toLong(), &row))
            continue;
        const QString id = m_pList->GetRowID(int(row));
        if (!id.isEmpty() && !KP_IsCtmFldName(id)) {
            box(QStringLiteral("“%1”是系统预定义的字段，不能删除！\n\n 提示：如果不需要某个系统预定义的非必填字段，"
                               "可以将其“是否显示”属性设置为“否”  ")
                    .arg(m_pList->GetItemText(int(row), COL_DEF_NAME)));
            return;
        }
        // Only saved custom fields hold data in the table, so a row added since the last save goes
        // without a question.
        if (!id.isEmpty()
            && box(QStringLiteral("“%1”是之前自定义的字段，删除该字段将同时删除该字段对应的数据，是否继续？  ")
                       .arg(m_pList->GetItemText(int(row), COL_CTM_NAME)),
                   MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
            return;
    }
    const _st_adbdd_field_ *fields = GetDOFields(quint32(m_nDOID));
    for (qsizetype i = ticked.size() - 1; i >= 0; --i) {
        quint32 row = 0;
        // Row numbers shift with each deletion, so the row is looked up afresh from its item data
        // instead of being remembered from the first pass.
        if (!m_pList->GetItemByLParam(ticked.at(i).toLong(), &row))
            continue;
        const QString id = m_pList->GetRowID(int(row));
        if (!id.isEmpty()) {
            const _st_adbdd_field_ *f = FindField(const_cast<_st_adbdd_field_ *>(fields), id);
            const QString type = f ? MapDataType(f, QString(), 0) : QString();
            // Separators and print-only fields have no database column; noting them would make the
            // save drop a column that does not exist.
            if (f && type != u"分隔条" && type != u"仅打印")
                m_arrDeledCtmFld << id;
        }
        m_pList->DeleteRow(row);
    }
    // Closes the gaps in the row number column: after deleting row 2 of 4, the rest read 1, 2, 3.
    for (int r = 0; r < m_pList->GetItemCount(); ++r)
        m_pList->SetItemText(r, 0, QString::number(r + 1));
    UpdateMoveBtns();
}

void CPageFields::UpdateMoveBtns()
{
    QWidget *up = Control(IDC_UP), *down = Control(IDC_DOWN);
    if (!up || !down)
        return;
    const int r = m_pList->GetSelectedItem();
    const int n = m_pList->GetItemCount();
    if (IsKeyRowPinned()) {
        // With the key pinned at row 0, row 1 can't go up and row 0 can't go down; row 2 is the
        // first that may move up.
        up->setEnabled(r > 1);
        down->setEnabled(r > 0 && r < n - 1);
    } else {
        up->setEnabled(r > 0);
        down->setEnabled(r >= 0 && r < n - 1);
    }
}

void CPageFields::OnMoveUp()
{
    Control(IDC_UP)->setFocus();
    const int r = m_pList->GetSelectedItem();
    if (r < 0) {
        box(QStringLiteral("请点击选中要上移的字段！"));
        return;
    }
    if (r == 0) {
        box(QStringLiteral("选中的字段已经在最上面，不能再继续上移！"));
        return;
    }
    // Swapping row 1 with row 0 would push the pinned key out of first place.
    if (r == 1 && IsKeyRowPinned()) {
        box(QStringLiteral("不能把字段移到编号字段的前面！"));
        return;
    }
    m_pList->SwapTwoRow(r - 1, r, r - 1);
    UpdateMoveBtns();
}

void CPageFields::OnMoveDown()
{
    Control(IDC_DOWN)->setFocus();
    const int r = m_pList->GetSelectedItem();
    const int n = m_pList->GetItemCount();
    if (r < 0) {
        box(QStringLiteral("请点击选中要下移的字段！"));
        return;
    }
    if (r == 0 && IsKeyRowPinned()) {
        box(QStringLiteral("不能把编号字段移到其他字段的下面！"));
        return;
    }
    if (r == n - 1) {
        box(QStringLiteral("选中的字段已经在最下面，不能再继续下移！"));
        return;
    }
    m_pList->SwapTwoRow(r, r + 1, r + 1);
    UpdateMoveBtns();
}

void CPageFields::OnRestoreDefCfg()
{
    Control(IDC_RESTORE)->setFocus();
    const _st_adbdd_do_ *blk = m_nDOID ? GetDOBlock(quint32(m_nDOID)) : nullptr;
    if (!blk) {
        box(QStringLiteral("请首先选择要配置的模块！"));
        return;
    }
    if (box(QStringLiteral("恢复系统默认设置将删除已保存的自定义字段的相关数据，确定要恢复吗？"),
            MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2) != IDOK)
        return;
    const QString table = blk->tableName;
    const QString quoted = CKpString::QuoteValue(table);
    QStringList stmts;
    // A custom field has no default name, so an empty defFldCNName finds the custom rows; the
    // prefix test below confirms each one.
    if (!m_rs.GetRs(QStringLiteral("select * from [_tq_sysModCfgFlds] where [doName]='%1' and ([defFldCNName] is null or "
                                   "[defFldCNName]='')  ")
                        .arg(quoted),
                    0, 1, 1, 1)) {
        box(QStringLiteral("恢复失败！"));
        return;
    }
    for (; !m_rs.IsEOF(); m_rs.MoveNext()) {
        QString name, type, length;
        m_rs.GetFldVal(QStringLiteral("fldName"), name);
        m_rs.GetFldVal(QStringLiteral("dataType"), type);
        m_rs.GetFldVal(QStringLiteral("length"), length);
        // A type without an SQL column type has nothing to drop.
        if (KP_IsCtmFldName(name) && !GetColumnSqlType(type, length, g_nDbKind).isEmpty())
            stmts << QStringLiteral("alter table [%1] drop column [%2]").arg(table, name);
    }
    m_rs.Close();
    // Added last, after the column names have been read from the rows this statement removes.
    stmts << QStringLiteral("delete from [_tq_sysModCfgFlds] where [doName]='%1' ").arg(quoted);

    CDataAgent *agent = g_pDataAgent;
    if (!agent || !agent->BeginTrans()) {
        box(QStringLiteral("恢复失败！"));
        return;
    }
    // One failed statement rolls back all of them, so the stored rows never vanish while their
    // columns remain.
    for (const QString &s : stmts) {
        if (!agent->Execute(s, 0)) {
            agent->RollbackTrans();
            box(QStringLiteral("恢复失败！"));
            return;
        }
    }
    if (!agent->CommitTrans()) {
        box(QStringLiteral("恢复失败！"));
        return;
    }
    _st_adbdd_field_ *list = nullptr;
    if (LoadDataDefineFile(m_nDOID, list, false)) {
        // The in-memory fields must be replaced before the grid is filled: with the stored rows
        // gone, LoadFieldCfg lists from this definition.
        KP_SetDOFields(quint32(m_nDOID), list);
        LoadFieldCfg(m_nDOID);
        if (m_pSheet)
            m_pSheet->MarkCfgChanged(m_nDOID);
        box(QStringLiteral("恢复成功！"));
    } else {
        box(QStringLiteral("恢复成功！但未能加载默认设置！"));
        LoadFieldCfg(m_nDOID);
    }
}

bool CPageFields::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return CModCfgPage::eventFilter(watched, event);
    auto *ke = static_cast<QKeyEvent *>(event);
    const int id = watched->objectName().toInt();
    switch (ke->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter in the grid is left to the list control.
        if (watched == m_pList)
            return false;
        // The widget's object name is read as its control number; a name that isn't a number gives
        // 0 and falls through to moving the focus.
        if (id == IDC_ADD)
            OnAddFld();
        else if (id == IDC_DEL)
            OnDelFld();
        else if (id == IDC_SAVE)
            static_cast<QPushButton *>(watched)->click();
        else
            focusNextChild();
        return true;
    case Qt::Key_Left:
        focusPreviousChild();
        return true;
    case Qt::Key_Right:
        focusNextChild();
        return true;
    default:
        return false;
    }
}
