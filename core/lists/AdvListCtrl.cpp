/*
 * Implements a table control whose rows live in an in-memory model and whose cells keep their text
 * in a store shared by the rows. Each row carries an lparam, which indexes rowIDs and is also what
 * checkList records, so both survive moves and deletions of rows. Init builds the columns, AddRow
 * or appendPending brings the rows, and the delegate and the header paint them. Check changes pass
 * through CheckItem, which keeps checkList current and tells the parent. A running load has to be
 * ended before rows or columns are cleared.
 */
#include "core/lists/AdvListCtrl.h"
#include "core/lists/AdvListCtrlPriv.h"
#include "core/base/KpCatalog.h"
#include "core/data/KpCoreFuncs.h"
#include "core/data/DataAgent.h"
#include "core/data/KpGlobals.h"
#include "platform/sys/StringTokenizer.h"
#include "core/base/DataDefine.h"
#include "kpCtrl/KpFonts.h"
#include "platform/win/FrameMessage.h"

#include <charconv>

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

namespace {
CALCRecordSaver *g_pALCSaver = nullptr;

// Gives the two low format bits that qtAlign reads: 0 left, 1 right, 2 centred. An empty or
// unknown word comes out as centred.
int alignBits(const QString &align)
{
    if (align.compare(QLatin1String("left"), Qt::CaseInsensitive) == 0)
        return 0;
    if (align.compare(QLatin1String("right"), Qt::CaseInsensitive) == 0)
        return 1;
    return 2;
}

Qt::Alignment qtAlign(int format)
{
    switch (format & 3) {
    case 1: return Qt::AlignRight | Qt::AlignVCenter;
    case 2: return Qt::AlignHCenter | Qt::AlignVCenter;
    default: return Qt::AlignLeft | Qt::AlignVCenter;
    }
}
} // namespace

void KP_SetALCRecordSaver(CALCRecordSaver *saver) { g_pALCSaver = saver; }
CALCRecordSaver *KP_GetALCRecordSaver() { return g_pALCSaver; }

// The default hooks change nothing and return 1, so a derived hooker overrides just the events it
// cares about.
int CALCHooker::OnEditCellValChg(int, int, QString &) { return 1; }
int CALCHooker::OnEditCellEnd(int, int, QString &) { return 1; }
int CALCHooker::OnEditCellBlur(int, int, QString &) { return 1; }
int CALCHooker::OnBeforeAddRow(int) { return 1; }
int CALCHooker::OnAfterAddRow(int) { return 1; }
int CALCHooker::OnBeforeDelRow(int) { return 1; }
int CALCHooker::OnAfterDelRow(int) { return 1; }

// ---- model ----

QVariant CAdvListModel::data(const QModelIndex &idx, int role) const
{
    if (!idx.isValid() || idx.row() >= rows.size())
        return QVariant();
    const AlcRow &r = rows[idx.row()];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return r.cells.value(idx.column());
    case Qt::CheckStateRole:
        // A row's state is 0 for no box, 1 for unchecked and 2 for checked; the box belongs to
        // column 0 only.
        if (idx.column() == 0 && m_pList->m_bCheckBoxes && r.state)
            return r.state == 2 ? Qt::Checked : Qt::Unchecked;
        return QVariant();
    case Qt::TextAlignmentRole:
        return int(qtAlign(formats.value(idx.column())));
    default:
        return QVariant();
    }
}

bool CAdvListModel::setData(const QModelIndex &idx, const QVariant &value, int role)
{
    // Views can change only the check state this way; cell texts go through SetItemText instead.
    if (role != Qt::CheckStateRole || !idx.isValid() || idx.column() != 0 || !rows[idx.row()].state)
        return false;
    // Goes through the control and not straight to the row, so that checkList and the parent's
    // notice stay in step with the box.
    m_pList->CheckItem(idx.row(), value.toInt() == Qt::Checked ? 1 : 0);
    return true;
}

QVariant CAdvListModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o == Qt::Horizontal && role == Qt::DisplayRole)
        return titles.value(section);
    return QVariant();
}

Qt::ItemFlags CAdvListModel::flags(const QModelIndex &idx) const
{
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (idx.isValid() && idx.column() == 0 && m_pList->m_bCheckBoxes && idx.row() < rows.size() && rows[idx.row()].state)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

void CAdvListModel::resetAll()
{
    beginResetModel();
    // The cells refer to text held in the store's blocks, so rows and store are replaced together,
    // inside one reset that keeps views from reading in between.
    rows = QVector<AlcRow>();
    store = AlcStore();
    endResetModel();
}

void CAdvListModel::insertColumn(int col, const QString &title, int format)
{
    col = qBound(0, col, int(titles.size()));
    beginInsertColumns(QModelIndex(), col, col);
    titles.insert(col, title);
    formats.insert(col, format);
    for (AlcRow &r : rows)
        if (r.cells.size() >= col) {
            QStringList cells = r.cells.list();
            cells.insert(col, QString());
            store.assign(r.cells, cells);
        }
    endInsertColumns();
}

void CAdvListModel::removeAllColumns()
{
    beginResetModel();
    titles.clear();
    formats.clear();
    // The rows stay, with their states and lparams, but their cells are emptied before the store
    // that holds the texts is replaced.
    for (AlcRow &r : rows)
        r.cells = AlcCells();
    store = AlcStore();
    endResetModel();
}

void CAdvListModel::insertRowAt(int pos, AlcRow &&row)
{
    // A position past the end is pulled back to the end, which AddRow relies on when rowIDs has
    // more entries than there are rows.
    pos = qBound(0, pos, int(rows.size()));
    beginInsertRows(QModelIndex(), pos, pos);
    rows.insert(pos, std::move(row));
    endInsertRows();
}

void CAdvListModel::appendRows(QVector<AlcRow> &&add)
{
    if (add.isEmpty())
        return;
    // Qt wants the inclusive last index before the data changes: 5 rows added to 10 are announced
    // as 10 to 14. An empty batch would give a last index below the first, hence the return above.
    beginInsertRows(QModelIndex(), rows.size(), rows.size() + add.size() - 1);
    // grows geometrically: reserving the exact size each batch would move every row each time
    if (rows.capacity() < rows.size() + add.size())
        rows.reserve(qMax(rows.size() + add.size(), rows.size() * 2));
    for (AlcRow &r : add)
        rows.append(std::move(r));
    endInsertRows();
}

void CAdvListModel::setCell(int row, int col, QStringView text)
{
    // Changes the text without telling the views; callers follow with cellChanged or rowChanged.
    store.set(rows[row].cells, col, text);
    // rows changed one by one leave their old texts in the blocks: past this much they are let go
    if (store.garbage() > (qsizetype(4) << 20))
        compactRows();
}

void CAdvListModel::setCells(int row, const QStringList &cells)
{
    store.assign(rows[row].cells, cells);
    if (store.garbage() > (qsizetype(4) << 20))
        compactRows();
}

void CAdvListModel::compactRows()
{
    AlcStore fresh;
    // Each row's cells must be copied before the old store is replaced, since the store's blocks
    // hold their text.
    for (AlcRow &r : rows)
        r.cells = fresh.copy(r.cells);
    store = std::move(fresh);
}

void CAdvListModel::removeRowAt(int row)
{
    // rowIDs keeps the removed row's entry, so the lparams of the remaining rows still lead to
    // their own IDs.
    beginRemoveRows(QModelIndex(), row, row);
    rows.remove(row);
    endRemoveRows();
}

// ---- drawing ----

class CAdvListDelegate : public QStyledItemDelegate
{
public:
    explicit CAdvListDelegate(CAdvListCtrl *pList) : QStyledItemDelegate(pList), m_pList(pList) {}

    void paint(QPainter *p, const QStyleOptionViewItem &opt, const QModelIndex &idx) const override
    {
        const CAdvListCtrl *l = m_pList;
        const int row = idx.row(), col = idx.column();
        QColor bg = (row % 2) ? l->oddRowColour : l->evenRowColour;
        QColor fg(0, 0, 0);
        if (row == l->GetSelectedItem()) {
            // In the highlighted row the cell at editCol keeps the plain background while nothing
            // is being added or edited, which marks the current cell.
            if (!l->addingNewRec && !l->editingCell && col == l->editCol) {
                bg = l->evenRowColour;
            } else {
                bg = QColor(49, 106, 197);
                fg = QColor(255, 255, 255);
            }
        }
        p->fillRect(opt.rect, bg);
        QRect rc = opt.rect.adjusted(3, 0, -3, 0);
        const QVariant chk = idx.data(Qt::CheckStateRole);
        if (chk.isValid()) {
            QStyleOptionButton box;
            // The box is 13 pixels square and centred in height: in an 18 pixel row it starts 2
            // pixels down. The text then begins 16 pixels further right, leaving a gap of 3.
            box.rect = QRect(rc.left(), rc.top() + (rc.height() - 13) / 2, 13, 13);
            box.state = QStyle::State_Enabled | (chk.toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off);
            l->style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, p, l);
            rc.setLeft(rc.left() + 16);
        }
        // Reads the row straight from the model, so the view has to show a CAdvListModel directly;
        // a proxy model in between would break this cast.
        const AlcRow &r = static_cast<const CAdvListModel *>(idx.model())->rows[row];
        p->setPen(fg);
        p->setFont(opt.font);
        const QString text = r.cells.value(col);
        if (!text.isEmpty())
            p->drawText(rc, int(qtAlign(static_cast<const CAdvListModel *>(idx.model())->formats.value(col))) | Qt::TextSingleLine,
                        opt.fontMetrics.elidedText(text, Qt::ElideRight, rc.width()));
    }

    bool editorEvent(QEvent *e, QAbstractItemModel *model, const QStyleOptionViewItem &opt, const QModelIndex &idx) override
    {
        // the check box toggles on a press inside its square
        if (e->type() == QEvent::MouseButtonPress && idx.column() == 0 && idx.data(Qt::CheckStateRole).isValid()) {
            auto *me = static_cast<QMouseEvent *>(e);
            // The clickable area is 16 pixels wide and as high as the row, a little larger than
            // the drawn box. Returning true marks the press as handled.
            const QRect box(opt.rect.left() + 3, opt.rect.top(), 16, opt.rect.height());
            if (me->button() == Qt::LeftButton && box.contains(me->position().toPoint())) {
                const bool on = idx.data(Qt::CheckStateRole).toInt() == Qt::Checked;
                model->setData(idx, on ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
                return true;
            }
        }
        return false;
    }

private:
    CAdvListCtrl *m_pList;
};

CAdvHeaderCtrl::CAdvHeaderCtrl(CAdvListCtrl *pList) : QHeaderView(Qt::Horizontal, pList), m_pList(pList)
{
    // windowFont becomes the widget's font in SubclassHeader and so affects the header's height,
    // while captionFont is the one the titles are painted with.
    windowFont = KP_MakePointFont(QStringLiteral(u"宋体"), 130);
    captionFont = KP_MakePointFont(QStringLiteral("MS Sans Serif"), 80);
    setSectionsClickable(true);
    setSectionsMovable(true);
    setHighlightSections(false);
    setDefaultAlignment(Qt::AlignCenter);
}

void CAdvHeaderCtrl::paintSection(QPainter *p, const QRect &rect, int logicalIndex) const
{
    p->save();
    p->setFont(captionFont);
    p->fillRect(rect, palette().color(QPalette::Button));
    p->setPen(palette().color(QPalette::Mid));
    p->drawLine(rect.topRight(), rect.bottomRight());
    p->drawLine(rect.bottomLeft(), rect.bottomRight());
    QString caption = m_pList->GetColumnTitle(logicalIndex);
    int mark = 0;   // 1 ascending, 2 descending
    // The sort keys are a list ended by a negative column, so the search must stop there and not
    // read stale keys behind it.
    for (const auto &k : m_pList->sortKeys) {
        if (k.col < 0)
            break;
        if (k.col == logicalIndex) {
            mark = k.ascending ? 1 : 2;
            break;
        }
    }
    if (mark)
        caption += QStringLiteral("    ");
    int units = 0;
    // Estimates the width by counting characters above 0xFF as two units. "序号" with its four
    // blanks makes 4 + 4 = 8 units, or 48 pixels at an average width of 6.
    for (QChar c : caption)
        units += c.unicode() > 0xFF ? 2 : 1;
    const QFontMetrics fm(captionFont);
    const int textWidth = units * fm.averageCharWidth();
    p->setPen(palette().color(QPalette::ButtonText));
    const QRect rc = rect.adjusted(0, -2, 0, 0);
    p->drawText(rc, Qt::AlignCenter | Qt::TextSingleLine, fm.elidedText(caption, Qt::ElideRight, rc.width()));
    if (mark) {
        // Places the triangle over the trailing blanks. In a section from 0 to 99 with 48 pixels
        // of text, x is 99 - 26 - 10 = 63, and the text ends near 74.
        const int x = rect.right() - (rect.width() - textWidth) / 2 - 10;
        const int y = rect.top() + (rect.height() - 6) / 2;
        QPolygon tri;
        if (mark == 1)
            tri << QPoint(x, y + 6) << QPoint(x + 8, y + 6) << QPoint(x + 4, y);
        else
            tri << QPoint(x, y) << QPoint(x + 8, y) << QPoint(x + 4, y + 6);
        p->setBrush(QColor(128, 128, 128));
        p->setPen(Qt::NoPen);
        p->drawPolygon(tri);
    }
    p->restore();
}

void CAdvHeaderCtrl::mousePressEvent(QMouseEvent *e)
{
    // a press on a section edge starts a resize: the cell being edited is left first
    const int pos = int(e->position().x());
    const int idx = logicalIndexAt(pos);
    if (idx >= 0) {
        const int edge = sectionViewportPosition(idx) + sectionSize(idx);
        // Both edges are tested because a press just left of a border belongs to the section
        // before it. With a border at 100, presses from 97 to 103 count.
        if (qAbs(pos - edge) <= 3 || qAbs(pos - sectionViewportPosition(idx)) <= 3)
            m_pList->OnHeaderBeginResize();
    }
    QHeaderView::mousePressEvent(e);
}

// ---- the control ----

CAdvListCtrl::CAdvListCtrl(QWidget *pParent)
    : QTableView(pParent), m_model(new CAdvListModel(this)), rowIDs(std::make_unique<AlcTextList>())
{
    header = new CAdvHeaderCtrl(this);
    // Qt's default minimum comes from the style and could be wider than a narrow column asks for.
    header->setMinimumSectionSize(1);
    setHorizontalHeader(header);
    setModel(m_model);
    setItemDelegate(new CAdvListDelegate(this));
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Without this the style's minimum row height could override the 16 or 18 pixels asked for.
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(int(rowHeight));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    setShowGrid(true);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFont(KP_MakePointFont(QStringLiteral(u"宋体"), 90));
    QPalette pal = palette();
    pal.setColor(QPalette::Base, evenRowColour);
    setPalette(pal);
    // With Ctrl held the click is passed on with a true second argument, so OnColumnClick can tell
    // the two kinds of click apart.
    connect(header, &QHeaderView::sectionClicked, this, [this](int col) {
        OnColumnClick(col, (QApplication::keyboardModifiers() & Qt::ControlModifier) != 0);
    });
    // DeleteAllRows asks for a stop only when this is 0, so a new list starts with no load to end.
    loadState = 1;
}

CAdvListCtrl::~CAdvListCtrl()
{
    m_bDestroying = 1;
    // The load has to be over before its connection is handed on and before the members it works
    // with are destroyed.
    StopLoadAndWait();
    // the next list takes the load connection instead of opening one
    if (g_pDataAgent)
        g_pDataAgent->ParkHeld(m_heldConn);
}

void CAdvListCtrl::closeEvent(QCloseEvent *e)
{
    StopLoadAndWait();
    QTableView::closeEvent(e);
}

int CAdvListCtrl::SetRowHeight(quint32 height)
{
    // Heights above 18 are refused and change nothing. 16 gives rows of 16 pixels and any other
    // accepted value gives rows of 18.
    if (height > 18)
        return 0;
    rowHeight = height;
    const int h = height == 16 ? 16 : 18;
    verticalHeader()->setDefaultSectionSize(h);
    // Counts whole rows only: a viewport of 370 pixels with rows of 18 gives 20.
    rowsPerPage = quint16(qMax(0, viewport()->height() / h));
    return 1;
}

const _st_AdvLCColsInfo *CAdvListCtrl::GetColInfo(int col) const
{
    // The pointer leads into colInfo and is good only until the columns are set up again.
    return col >= 0 && col < colInfo.size() ? &colInfo[col] : nullptr;
}

void CAdvListCtrl::SubclassHeader()
{
    header->setFont(header->windowFont);
    // Column 0, the row number, is centred by replacing its two alignment bits; the other format
    // bits stay.
    if (!m_model->formats.isEmpty())
        m_model->formats[0] = (m_model->formats[0] & ~3) | 2;
    header->viewport()->update();
}

// Expects the array form of SetColumnWidth to have run, since that sizes colInfo; a column beyond
// it gets 100 pixels and no stored details. Columns are inserted, not replaced, so existing ones
// would be pushed to the right, and Init removes them first.
int CAdvListCtrl::SetColumnTitle(const QStringList &titles, const QStringList *aligns, const QStringList *names)
{
    for (int i = 0; i < titles.size(); ++i) {
        const QString align = aligns ? aligns->value(i) : QStringLiteral("left");
        if (i < colInfo.size()) {
            colInfo[i].title = titles[i].left(127);
            colInfo[i].name = names ? names->value(i).left(127) : QString();
            colInfo[i].align = align.left(15);
            // Edit settings are reset here, so SetColEditAttr has to be called after the titles
            // are set.
            colInfo[i].editKind = 0;
            colInfo[i].editOptions.clear();
        }
        m_model->insertColumn(i, titles[i], aligns ? alignBits(align) : 0);
        header->resizeSection(i, i < colInfo.size() ? colInfo[i].width : 100);
    }
    return 1;
}

int CAdvListCtrl::SetColumnWidth(const quint16 *widths, quint16 count, const quint16 *kinds)
{
    colInfo = QVector<_st_AdvLCColsInfo>(count);
    for (int i = 0; i < count; ++i) {
        colInfo[i].width = widths[i];
        colInfo[i].dataKind = kinds ? kinds[i] : 0;
    }
    // Starts without sorting: a column of -1 in the first key ends the list at once.
    sortKeys = QVector<SortKey>(count, SortKey{0, 0});
    if (count)
        sortKeys[0].col = -1;
    colCount = count;
    colSums = QVector<double>(count, 0.0);
    return 1;
}

void CAdvListCtrl::SetColumnWidth(int col, int width)
{
    if (col >= 0 && col < m_model->columnCount())
        header->resizeSection(col, width);
}

void CAdvListCtrl::SetColumnTitle(int col, const QString &text)
{
    if (col >= 0 && col < m_model->columnCount()) {
        m_model->titles[col] = text;
        m_model->titleChanged(col);
    }
}

void CAdvListCtrl::SetColumnFormat(int col, int format)
{
    if (col < 0 || col >= m_model->columnCount())
        return;
    int &f = m_model->formats[col];
    // A format of 0 to 2 changes only the alignment bits, a larger one replaces the whole value.
    // With f at 6, format 1 gives 4 | 1 = 5.
    f = format <= 2 ? ((f & ~3) | format) : format;
    viewport()->update();
}

int CAdvListCtrl::GetColumnWidth(int col) const
{
    return col >= 0 && col < m_model->columnCount() ? header->sectionSize(col) : 0;
}

int CAdvListCtrl::GetColumnAlign(int col) const
{
    return col >= 0 && col < m_model->columnCount() ? (m_model->formats[col] & 3) : 0;
}

QString CAdvListCtrl::GetColumnTitle(int col) const
{
    return col >= 0 && col < m_model->columnCount() ? m_model->titles[col].left(127) : QString();
}

quint16 CAdvListCtrl::GetTblWidth()
{
    int sum = 0;
    for (int i = 0; i < m_model->columnCount(); ++i) {
        sum += header->sectionSize(i);
        // Also writes the current widths back into colInfo, which is how columns resized by the
        // user get recorded.
        if (i < colInfo.size())
            colInfo[i].width = quint16(header->sectionSize(i));
    }
    return quint16(sum);
}

void CAdvListCtrl::RegHooker(CALCHooker *pHooker)
{
    hooker = pHooker;
    if (pHooker)
        pHooker->m_pList = this;
}

void CAdvListCtrl::SetColEditAttr(int col, const _st_AdvLCEditAttr &attr)
{
    // Edit kinds run from 0 to 4; a kind or column out of range leaves the settings as they were.
    if (col < 0 || col >= colCount || attr.editKind < 0 || attr.editKind > 4)
        return;
    colInfo[col].editKind = attr.editKind;
    colInfo[col].editOptions = attr.options.left(1023);
}

// ---- columns from a data object or a table ----

void CAdvListCtrl::Init(_st_ALCInitParam *param)
{
    if (!param)
        return;
    doIdx = param->doIdx;
    initOption = param->option;
    m_bCheckBoxes = param->checkBoxes ? 1 : 0;
    checkList.clear();
    rowIDs->clear();
    // Waits for a running load to end, so that no rows arrive while the columns are taken down and
    // rebuilt.
    DeleteAllRows();
    m_model->removeAllColumns();
    colInfo.clear();
    colCount = 0;

    // Column 0 is added by the control itself for the row number, so the requested fields start at
    // column 1.
    QStringList titles{QStringLiteral(u"序号")}, aligns{QStringLiteral("center")}, names{QStringLiteral("order")};
    QVector<quint16> widths{quint16(m_bCheckBoxes ? 55 : 40)}, kinds{0};
    _st_adbdd_field_ *head = GetDOFields(quint32(doIdx));
    const QStringList req = param->fields ? *param->fields : QStringList();
    for (const QString &cap : req) {
        _st_adbdd_field_ *f = head;
        while (f && f->fldCNName.compare(cap, Qt::CaseInsensitive) != 0)
            f = f->next;
        if (!f) {
            // The old columns are gone by now, so a caption that matches no field leaves the list
            // without columns.
            const _VIEW_ATTR_ *va = KP_GetViewAttr(quint32(doIdx));
            KP_AfxMessageBox(QStringLiteral(u"%1 不包含字段 %2 ").arg(va ? va->caption : QString(), cap));
            return;
        }
        titles << f->fldCNName;
        aligns << f->align;
        names << f->fldName;
        const QString t = f->dataType;
        auto starts = [&](const char *w) { return t.startsWith(QLatin1String(w), Qt::CaseInsensitive); };
        // The kinds are 1 for text, 2 for dates and times, 6 for money and 5 for the rest.
        quint16 kind = 5;
        if (starts("date") || starts("endDate") || starts("time"))
            kind = 2;
        else if (starts("char") || starts("varchar") || starts("month"))
            kind = 1;
        else if (starts("money"))
            kind = 6;
        kinds << kind;
        int w = 0;
        QString digits;
        // Only the leading digits count: "120px" gives 120, "12%" gives 12 * 9 = 108, and a width
        // without leading digits gives 0.
        for (QChar c : f->width) {
            if (!c.isDigit())
                break;
            digits += c;
        }
        w = digits.toInt();
        if (f->width.contains(u'%'))
            w *= 9;
        widths << quint16(w);
    }
    // The widths come first because this call creates the colInfo entries that SetColumnTitle
    // fills.
    SetColumnWidth(widths.constData(), quint16(widths.size()), kinds.constData());
    SetColumnTitle(titles, &aligns, &names);
    if (param->sorts) {
        const QStringList &s = *param->sorts;
        // sorts is a flat list of caption and arrow pairs. A last caption without an arrow is
        // ignored: with 3 entries only k = 0 passes, as k = 1 would need entry 3.
        for (int k = 0; 2 * k + 1 < s.size() && k < colCount; ++k) {
            const QString cap = s[2 * k];
            int col = -1;
            for (int c = 0; c < colCount; ++c)
                if (colInfo[c].title == cap) {
                    col = c;
                    break;
                }
            if (col >= 0) {
                sortKeys[k].col = short(col);
                sortKeys[k].ascending = s[2 * k + 1] == QStringLiteral(u"↑") ? 1 : 0;
                // Moves the end mark behind the key just set. When every key is in use there is no
                // mark, and the end of the vector stops the readers.
                if (k + 1 < colCount)
                    sortKeys[k + 1].col = -1;
            }
        }
    }
    SubclassHeader();
    rowIDs->append(QString());   // the settling row of the old control leaves its entry
}

void CAdvListCtrl::Init(const _st_AdvLCColsInfo *cols, quint16 count, int checkBoxes)
{
    // With no data object fieldOfCol finds nothing and HasSumRow gives 0, so a list set up this
    // way has no total row.
    doIdx = 0;
    initOption = 0;
    m_bCheckBoxes = checkBoxes ? 1 : 0;
    checkList.clear();
    rowIDs->clear();
    DeleteAllRows();
    m_model->removeAllColumns();
    QStringList titles{QStringLiteral(u"序号")}, aligns{QStringLiteral("center")}, names{QStringLiteral("order")};
    QVector<quint16> widths{quint16(m_bCheckBoxes ? 50 : 35)}, kinds{0};
    for (int i = 0; i < count; ++i) {
        titles << cols[i].title;
        aligns << cols[i].align;
        names << cols[i].name;
        widths << cols[i].width;
        kinds << cols[i].dataKind;
    }
    SetColumnWidth(widths.constData(), quint16(widths.size()), kinds.constData());
    SetColumnTitle(titles, &aligns, &names);
    loadSql.clear();
    SubclassHeader();
    rowIDs->append(QString());
}

// ---- rows ----

_st_adbdd_field_ *CAdvListCtrl::fieldOfCol(int col) const
{
    if (!doIdx || col < 0 || col >= colInfo.size())
        return nullptr;
    for (_st_adbdd_field_ *f = GetDOFields(quint32(doIdx)); f; f = f->next)
        if (f->fldCNName.compare(colInfo[col].title, Qt::CaseInsensitive) == 0)
            return f;
    return nullptr;
}

bool CAdvListCtrl::hasSumDO() const
{
    if (!doIdx)
        return false;
    const _st_adbdd_do_ *blk = GetDOBlock(quint32(doIdx));
    return blk && blk->hasSum.startsWith(u'1');
}

int CAdvListCtrl::HasSumRow() const
{
    const int n = GetItemCount();
    // The total row is not flagged anywhere: it is known by being last and having "合计" in column
    // 0, so that text must not be changed.
    return hasSumDO() && n > 0 && m_model->rows[n - 1].cells.isText(0, u"合计") ? 1 : 0;
}

// With 10 rows of which the last is the total this gives 8; an empty list gives -1.
int CAdvListCtrl::lastDataRow() const { return GetItemCount() - 1 - HasSumRow(); }

int CAdvListCtrl::GetItemCount() const { return int(m_model->rows.size()); }

QString CAdvListCtrl::GetItemText(int row, int col) const
{
    if (row < 0 || row >= GetItemCount())
        return QString();
    return m_model->cellText(row, col);
}

int CAdvListCtrl::SetItemText(int row, int col, const QString &text)
{
    if (row < 0 || row >= GetItemCount() || col < 0 || col >= m_model->columnCount())
        return 0;
    // setCell tells no one, so cellChanged has to follow for the view to repaint the cell.
    m_model->setCell(row, col, text);
    m_model->cellChanged(row, col);
    // The open editor of the cell shows the new text, so closing it keeps it.
    if ((editingCell || addingNewRec) && row == editRow && col == editCol && cellEdit && cellEdit->isVisible()
        && colInfo.value(col).editKind == 1)
        cellEdit->setText(text);
    return 1;
}

int CAdvListCtrl::AddRow(const QStringList &cells, const QString &rowID)
{
    // no exception leaves the library: a row without cells (or without an ID and a cell 1) is refused
    if (cells.isEmpty() || (rowID.isEmpty() && cells.size() < 2))
        return 0;
    AlcRow r;
    // Taken before the ID is appended below, so the lparam is the index that the ID will get.
    r.lparam = qint32(rowIDs->size());
    r.state = m_bCheckBoxes ? 1 : 0;
    // Cells beyond the column count are cut off and missing ones are filled with empty texts, so
    // each row fits the columns.
    const int n = qMin(int(cells.size()), qMax(1, int(colCount)));
    QStringList own = cells.mid(0, n);
    while (own.size() < colCount)
        own.append(QString());
    r.cells = m_model->store.add(own);
    // rowIDs can be longer than the list, since Init leaves one entry and deletions keep theirs;
    // insertRowAt then limits the position to the end. The first row after Init gets lparam 1 but
    // lands at position 0.
    m_model->insertRowAt(int(rowIDs->size()), std::move(r));
    rowIDs->append(rowID.isEmpty() ? cells[1] : rowID);
    return 1;
}

int CAdvListCtrl::AddRow(const QString &text, QChar delimiter)
{
    QStringList cells;
    if (text.isEmpty()) {
        for (int i = 0; i < colCount; ++i)
            cells << QString();
    } else {
        cells = text.split(delimiter, Qt::KeepEmptyParts);
    }
    // AddRow takes the ID from cell 1 and refuses a row without one, so a line with a single part
    // gets an empty second cell.
    if (cells.size() < 2)
        cells.append(QString());
    return AddRow(cells, QString());
}

int CAdvListCtrl::AddRows(const QStringList &lines, QChar delimiter)
{
    int n = 0;
    for (const QString &l : lines)
        n += AddRow(l, delimiter);
    return n;
}

void CAdvListCtrl::appendPending(QList<AlcPendingRow> &pending)
{
    QVector<AlcRow> add;
    add.reserve(pending.size());
    const int cols = qMax(1, int(colCount));
    for (AlcPendingRow &p : pending) {
        AlcRow r;
        r.lparam = qint32(rowIDs->size());
        r.state = m_bCheckBoxes ? 1 : 0;
        // Has to be read before p.cells is moved into the row on the next line.
        const QStringView id = p.hasId ? AlcStore::idOf(p.cells) : QStringView();
        r.cells = std::move(p.cells);
        if (r.cells.size() > cols)
            r.cells.count = cols;
        AlcNumText num;
        rowIDs->append(!id.isEmpty() ? id : r.cells.view(1, num));
        // Short rows are padded and stored anew, as their existing cells cannot simply be
        // lengthened; rows that fit keep their cells without a copy of the text.
        if (r.cells.size() < cols) {
            QStringList cells = r.cells.list();
            while (cells.size() < cols)
                cells.append(QString());
            r.cells = m_model->store.add(cells);
        }
        add.append(std::move(r));
    }
    pending.clear();
    // The whole batch goes in with one notice to the views, where AddRow sends one for each row.
    m_model->appendRows(std::move(add));
}

int CAdvListCtrl::SetRow(int row, const QStringList &cells, const QString &rowID)
{
    if (row < 0 || row >= GetItemCount())
        return 0;
    // Column 0 is skipped so the row keeps its number. The first cell that cannot be set ends the
    // call: earlier cells keep their new text and the ID stays the old one.
    for (int c = 1; c < cells.size(); ++c)
        if (!SetItemText(row, c, cells[c]))
            return 0;
    const int lp = m_model->rows[row].lparam;
    if (lp >= 0 && lp < rowIDs->size())
        rowIDs->set(lp, !rowID.isEmpty() ? rowID : cells.value(1));
    return 1;
}

QString CAdvListCtrl::GetRowID(int row) const
{
    // The total row has no record behind it, so it answers with an empty ID like a row out of
    // range.
    if (row < 0 || row > lastDataRow())
        return QString();
    return rowIDs->value(m_model->rows[row].lparam);
}

long CAdvListCtrl::GetLParamByRowIdx(quint32 row) const
{
    return int(row) < GetItemCount() ? m_model->rows[int(row)].lparam : 0;
}

int CAdvListCtrl::GetItemByLParam(long data, quint32 *row) const
{
    // An lparam does not tell the position once rows have moved or gone, so the rows are searched
    // one by one.
    for (int i = 0; i < GetItemCount(); ++i)
        if (m_model->rows[i].lparam == data) {
            if (row)
                *row = quint32(i);
            return 1;
        }
    return 0;
}

void CAdvListCtrl::ResetLParam()
{
    // Changes neither rowIDs nor checkList, so it fits only when the IDs are already in row order;
    // otherwise rows would answer with another record's ID.
    for (int i = 0; i < GetItemCount(); ++i)
        m_model->rows[i].lparam = i;
}

void CAdvListCtrl::DeleteRow(quint32 row)
{
    if (int(row) >= GetItemCount())
        return;
    const QString data = QString::number(m_model->rows[int(row)].lparam);
    const bool wasLast = int(row) == GetItemCount() - 1;
    // Comes before the removal because the row's values are needed to take them out of the sums.
    AdjustSumVal(row, 1);
    const bool sumRow = HasSumRow();
    m_model->removeRowAt(int(row));
    // When the last data row goes, the total row would stand alone, so it goes too. With one data
    // row and the total, deleting row 0 leaves a count of 1. Deleting the total itself is excluded
    // by wasLast.
    if (sumRow && !wasLast && GetItemCount() == 1) {
        m_model->removeRowAt(0);
        colSums.fill(0.0);
    }
    checkList.removeOne(data);
    if (editRow == int(row))
        editRow = -1;
}

void CAdvListCtrl::DeleteAllRows()
{
    // A state of 0 is changed to 2 to ask the load to stop; only after the wait below are the rows
    // cleared, so the load cannot add more afterwards.
    if (loadState == 0)
        loadState = 2;
    WaitLoadFinish();
    clearRows();
}

// Does not wait for a load itself; DeleteAllRows does that first.
void CAdvListCtrl::clearRows()
{
    m_model->resetAll();
    rowIDs->clear();
    checkList.clear();
    editRow = -1;
    editCol = -1;
    colSums.fill(0.0);
    if (QWidget *ed = GetActiveEditor())
        ed->hide();
    addingNewRec = 0;
    editingCell = 0;
}

void CAdvListCtrl::UpdateRow(quint32 row, const QHash<QString, QString> *values)
{
    if (!values || int(row) >= GetItemCount())
        return;
    // The old values leave the sums before the cells change, and the new ones are added after. The
    // other way round, the old amounts would be lost.
    AdjustSumVal(row, 1);
    for (int c = 1; c < colCount; ++c)
        if (values->contains(colInfo[c].name))
            SetItemText(int(row), c, values->value(colInfo[c].name));
    AdjustSumVal(row, 0);
    if (!doIdx)
        return;
    for (int c = 1; c < colCount; ++c) {
        const _st_adbdd_field_ *f = fieldOfCol(c);
        QString cell = GetItemText(int(row), c);
        if (f && f->dataType.startsWith(QLatin1String("money"), Qt::CaseInsensitive) && !cell.isEmpty())
            SetItemText(int(row), c, MoneyText(cell.remove(u',').toDouble()));
        else if (f && decimalPlaces(f) >= 0 && !cell.isEmpty())
            SetItemText(int(row), c, decimalCellText(decimalPlaces(f), cell.remove(u',')));
    }
    const _st_adbdd_field_ *key = GetDOFields(quint32(doIdx));
    // The data object's first field is the record key, so a new key value has to reach rowIDs as
    // well, or GetRowID would still give the old one.
    if (key && values->contains(key->fldName)) {
        const QString v = values->value(key->fldName);
        const int lp = m_model->rows[int(row)].lparam;
        if (lp >= 0 && lp < rowIDs->size() && rowIDs->value(lp) != v)
            rowIDs->set(lp, v);
    }
}

void CAdvListCtrl::SwapTwoRow(int row1, int row2, int rowToSelect)
{
    const int n = GetItemCount();
    if (row1 < 0 || row2 < 0 || row1 >= n || row2 >= n)
        return;
    AlcRow &a = m_model->rows[row1];
    AlcRow &b = m_model->rows[row2];
    // item data, cells (not the row number) and check states travel together; checkList names
    // item data, so it keeps naming the same records
    std::swap(a.lparam, b.lparam);
    if (a.cells.size() == b.cells.size() && a.cells.size() <= colCount && a.cells.number > 0 && b.cells.number > 0) {
        std::swap(a.cells, b.cells);
        // Swapping the cells also carried the row numbers along, so they are swapped back: rows 3
        // and 4 trade records but still read 3 and 4.
        std::swap(a.cells.number, b.cells.number);
    } else {
        // Otherwise the texts are exchanged one by one from column 1 on, which leaves column 0 in
        // place.
        QStringList ca = a.cells.list(), cb = b.cells.list();
        for (int c = 1; c < colCount && c < ca.size() && c < cb.size(); ++c)
            std::swap(ca[c], cb[c]);
        m_model->setCells(row1, ca);
        m_model->setCells(row2, cb);
    }
    // The parent hears of the swap only if exactly one of the two rows was checked, since
    // otherwise each position looks the same as before.
    const bool changed = (a.state == 2) != (b.state == 2);
    std::swap(a.state, b.state);
    if (changed) {
        // States and item data have both been swapped by now, so this finds the checked record at
        // its new row. It moves to the end of checkList, as if it had just been checked.
        const QString checked = QString::number(a.state == 2 ? a.lparam : b.lparam);
        checkList.removeOne(checked);
        checkList.append(checked);
        emit itemChanged(m_nCtrlID, row1);
        emit itemChanged(m_nCtrlID, row2);
        if (parentWidget()) {
            kp::win::SendFrameMessage(parentWidget(), WM_ALC_ITEMCHANGED, quintptr(m_nCtrlID), qintptr(row1));
            kp::win::SendFrameMessage(parentWidget(), WM_ALC_ITEMCHANGED, quintptr(m_nCtrlID), qintptr(row2));
        }
    }
    m_model->rowChanged(row1);
    m_model->rowChanged(row2);
    // Any value other than row1 selects row2; the other row is deselected first so that only the
    // wanted one of the pair stays selected.
    const int sel = rowToSelect == row1 ? row1 : row2;
    SetSelectedItem(quint32(sel == row1 ? row2 : row1), 0);
    SetSelectedItem(quint32(sel), 1);
}

// ---- selection ----

int CAdvListCtrl::GetSelectedItem() const
{
    const QModelIndexList sel = selectionModel() ? selectionModel()->selectedRows() : QModelIndexList();
    int first = -1;
    // selectedRows promises no order, so the lowest row is searched for; -1 means that nothing is
    // selected.
    for (const QModelIndex &i : sel)
        if (first < 0 || i.row() < first)
            first = i.row();
    return first;
}

int CAdvListCtrl::GetSelectedItem(quint32 *row) const
{
    const int r = GetSelectedItem();
    if (r < 0)
        return 0;
    if (row)
        *row = quint32(r);
    return 1;
}

int CAdvListCtrl::GetSelectedItemID(QString &id) const
{
    const int r = GetSelectedItem();
    if (r < 0) {
        id.clear();
        return 0;
    }
    id = rowIDs->value(m_model->rows[r].lparam);
    return 1;
}

void CAdvListCtrl::SetSelectedItem(quint32 row, int select)
{
    if (int(row) >= GetItemCount())
        return;
    const QModelIndex idx = m_model->index(int(row), 0);
    if (select) {
        // Adds to the selection without clearing it, so callers that want a single row deselect
        // the old one first, as SelectNextItem does.
        selectionModel()->select(idx, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        scrollTo(idx);
    } else {
        selectionModel()->select(idx, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    }
    viewport()->update();
}

void CAdvListCtrl::SelectNextItem(quint32 row, int select)
{
    const int n = GetItemCount();
    if (n < 2)
        return;
    SetSelectedItem(row, 0);
    // Wraps round at the end: from row 4 of 5 it goes to row 0. A list with fewer than two rows is
    // left alone.
    SetSelectedItem(int(row) + 1 >= n ? 0 : row + 1, select);
}

void CAdvListCtrl::SelectPrevItem(quint32 row, int select)
{
    const int n = GetItemCount();
    if (n < 2)
        return;
    SetSelectedItem(row, 0);
    SetSelectedItem(row == 0 ? quint32(n - 1) : row - 1, select);
}

// ---- check boxes ----

int CAdvListCtrl::IsItemChecked(quint32 row) const
{
    return int(row) < GetItemCount() && m_model->rows[int(row)].state == 2 ? 1 : 0;
}

void CAdvListCtrl::CheckItem(quint32 row, int check)
{
    if (int(row) >= GetItemCount())
        return;
    AlcRow &r = m_model->rows[int(row)];
    const int old = r.state;
    // Leaves state 0 behind as well: a row without a box gets one here, even when check is 0.
    r.state = quint8(check ? 2 : 1);
    m_model->cellChanged(int(row), 0);
    onCheckChanged(int(row), old, r.state);
}

void CAdvListCtrl::onCheckChanged(int row, int oldState, int newState)
{
    // Only a step into or out of state 2 counts. Checking a checked row again therefore adds no
    // second entry to checkList and sends no notice.
    if ((oldState == 0 && newState == 0) || (oldState == 2) == (newState == 2))
        return;
    const QString data = QString::number(m_model->rows[row].lparam);
    if (newState == 2)
        checkList.append(data);
    else
        checkList.removeOne(data);
    emit itemChanged(m_nCtrlID, row);
    if (parentWidget())
        kp::win::SendFrameMessage(parentWidget(), WM_ALC_ITEMCHANGED, quintptr(m_nCtrlID), qintptr(row));
}

void CAdvListCtrl::CheckItems(quint16 col, const QString &values, int check)
{
    const QString all = values + u',';
    for (int i = 0; i < GetItemCount(); ++i)
        if (all.contains(GetItemText(i, col) + u','))
            CheckItem(quint32(i), check);
}

int CAdvListCtrl::GetRowIDByCheckIdx(int i, QString &id, int &row) const
{
    if (i < 0 || i >= checkList.size())
        return 0;
    // checkList is in the order of checking and holds item data, so i is not a row: the data gives
    // the ID, and a search gives the current row. id and row are written only on success.
    const long data = checkList[i].toLong();
    const QString v = rowIDs->value(int(data));
    if (v.isEmpty())
        return 0;
    quint32 r = 0;
    if (!GetItemByLParam(data, &r))
        return 0;
    id = v;
    row = int(r);
    return 1;
}

QString CAdvListCtrl::MoneyText(double value)
{
    // "%.2f" with a comma between each three digits of the whole part
    char num[400];
    const auto [end, ec] = std::to_chars(num, num + sizeof num, value, std::chars_format::fixed, 2);
    if (ec != std::errc())
        return QString::asprintf("%.2f", value);
    const int len = int(end - num);
    const int sign = num[0] == '-' ? 1 : 0;
    // For -1234567.5 the text is "-1234567.50": len is 11, sign 1 and whole 7.
    const int whole = len - 3 - sign;   // digits before the point
    char out[sizeof num + sizeof num / 3 + 1];
    int o = 0;
    if (sign)
        out[o++] = '-';
    for (int i = 0; i < whole; ++i) {
        // A comma goes in where the digits left form full groups of three: with 7 digits at i = 1
        // and i = 4, giving "-1,234,567.50". The test on i prevents a leading comma when whole is
        // 3 or 6.
        if (i > 0 && (whole - i) % 3 == 0)
            out[o++] = ',';
        out[o++] = num[sign + i];
    }
    for (int i = len - 3; i < len; ++i)
        out[o++] = num[i];
    return QString::fromLatin1(out, o);
}
