// In-place editing, new records and the keyboard of the list control.
#include "core/lists/AdvListCtrl.h"
#include "core/lists/AdvListCtrlPriv.h"
#include "core/base/KpCatalog.h"
#include "core/data/KpCoreFuncs.h"
#include "core/data/KpGlobals.h"
#include "core/base/DataDefine.h"
#include "core/forms/ModCfgReader.h"
#include "platform/win/MessageBoxService.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

namespace {
// Edits cells in place and takes in new records, using up to three editors (edit box, drop-down
// list, typed combo) that are children of the viewport and are laid over the cell at editRow and
// editCol. Clicks, keys and loss of focus first end the old cell through ProcOrgEditCell, which
// stores its text or refuses. Then editRow and editCol are set and ProcTargetEditCell opens the
// next editor. editingCell marks an ordinary edit and addingNewRec the entry of a record; one of
// them must be set or no editor is placed. Leaving the record's row runs OnFinishAdd, which saves
// it or gives it up.
bool editable(int kind) { return kind >= 1 && kind <= 3; }
} // namespace

// isHidden looks at the editor's own state, so an open editor still counts while a parent window
// is not shown.
QWidget *CAdvListCtrl::GetActiveEditor() const
{
    for (QWidget *w : {static_cast<QWidget *>(cellEdit), static_cast<QWidget *>(cellDropList),
                       static_cast<QWidget *>(cellDropCombo)})
        if (w && !w->isHidden())
            return w;
    return nullptr;
}

// Kinds other than 1 and 2 fall through to the combo, kind 4 included, and the result is null
// while that editor has not been created. Callers test for null.
static QWidget *editorOf(QLineEdit *e, CAdvComboBox *l, CAdvComboBox *c, int kind)
{
    if (kind == 1)
        return e;
    if (kind == 2)
        return l;
    return c;
}

// Each editor is made on first need and then reused for the cells of its kind. Kinds 0 and 4
// return 1 with nothing created, so a result of 1 does not promise an editor.
int CAdvListCtrl::CreateEditCtrl(int kind)
{
    if (kind == 0 || kind == 4)
        return 1;
    if (kind == 1 && !cellEdit) {
        cellEdit = new QLineEdit(viewport());
        cellEdit->setObjectName(QStringLiteral("1222"));
        cellEdit->setFrame(false);
        cellEdit->setFont(font());
        cellEdit->hide();
        cellEdit->installEventFilter(this);
        // textEdited fires for typing but not for setText, so filling the box in
        // ProcTargetEditCell does not reach the hook.
        connect(cellEdit, &QLineEdit::textEdited, this, [this] { OnEditChg(); });
    } else if ((kind == 2 && !cellDropList) || (kind == 3 && !cellDropCombo)) {
        auto *cb = new CAdvComboBox(viewport());
        cb->setObjectName(kind == 2 ? QStringLiteral("1224") : QStringLiteral("1223"));
        cb->setEditable(kind == 3);
        // Integer division: at most 12 entries show before the list scrolls.
        cb->setMaxVisibleItems(200 / 16);
        cb->setFont(font());
        cb->hide();
        cb->installEventFilter(this);
        // Keys and focus of a typed combo go to its inner line edit, so the filter has to sit
        // there too; eventFilter maps it back to the combo.
        if (cb->lineEdit())
            cb->lineEdit()->installEventFilter(this);
        connect(cb, &QComboBox::currentIndexChanged, this, [this] { OnEditChg(); });
        if (kind == 3)
            connect(cb, &QComboBox::editTextChanged, this, [this] { OnEditChg(); });
        (kind == 2 ? cellDropList : cellDropCombo) = cb;
    }
    return editorOf(cellEdit, cellDropList, cellDropCombo, kind) ? 1 : 0;
}

// Fills the editor with the cell's text and opens it. It returns 1 also when there is nothing to
// open (cell out of range, or kind 0), and 0 when the editor could not be made.
int CAdvListCtrl::ProcTargetEditCell()
{
    if (editRow < 0 || editRow >= GetItemCount() || editCol < 0 || editCol >= colCount)
        return 1;
    const int kind = colInfo[editCol].editKind;
    if (kind == 0)
        return 1;
    if (!CreateEditCtrl(kind))
        return 0;
    const QString text = GetItemText(editRow, editCol);
    if (kind == 1) {
        cellEdit->setText(text);
        cellEdit->setCursorPosition(text.size());
    } else {
        CAdvComboBox *cb = kind == 2 ? cellDropList : cellDropCombo;
        if (!cb)
            return 1;   // kind 4 before a drop-down combo exists
        // Clearing and filling the combo changes its index and text; without the blocker each step
        // would be reported to the hook as a change by the user.
        QSignalBlocker block(cb);
        cb->RemoveAll();
        // The blank first entry lets the user empty the cell. Options "A|B" give three entries:
        // blank, A, B.
        cb->addItem(QString());
        for (const QString &o : colInfo[editCol].editOptions.split(u'|', Qt::SkipEmptyParts))
            cb->addItem(o);
        if (kind == 3) {
            cb->setEditText(text);
        } else {
            // An empty cell text is a prefix of any entry, so it settles on the blank one at index
            // 0.
            for (int i = 0; i < cb->count(); ++i)
                if (cb->itemText(i).startsWith(text)) {
                    cb->setCurrentIndex(i);
                    break;
                }
        }
    }
    AdjustEditCtrlPos(1, 1);
    // a typed combo without options opens as an edit box (its list would hold one blank entry)
    if (kind != 1 && m_bDropOnOpen)
        if (auto *cb = qobject_cast<QComboBox *>(editorOf(cellEdit, cellDropList, cellDropCombo, kind));
            cb && !(kind == 3 && cb->count() <= 1))
            cb->showPopup();
    return 1;
}

// Also called on each scroll with both flags 0, so that the editor follows its cell without taking
// the focus.
void CAdvListCtrl::AdjustEditCtrlPos(int setFocus, int scrollIntoView)
{
    if (!(editingCell || addingNewRec) || editRow < 0 || editCol < 0 || editRow >= GetItemCount())
        return;
    QWidget *ed = editorOf(cellEdit, cellDropList, cellDropCombo, colInfo[editCol].editKind);
    if (!ed)
        return;
    const QModelIndex idx = m_model->index(editRow, editCol);
    // Scrolling must come before visualRect, whose result changes with the scroll position. The
    // scroll calls back into this method with scrollIntoView 0, so the recursion ends there.
    if (scrollIntoView)
        scrollTo(idx);
    const QRect rc = visualRect(idx);
    ed->setGeometry(rc.adjusted(1, 0, 0, -1));
    ed->show();
    ed->raise();
    viewport()->update(rc);
    if (setFocus)
        ed->setFocus(Qt::OtherFocusReason);
}

// Ends the current cell. A result of 1 means the caller may move on; 0 means it must stay, because
// the hook refused, a check is still running or a new record was not saved. The target says where
// the user is going: the same cell is no move, and -1 for row and column just closes the editor.
int CAdvListCtrl::ProcOrgEditCell(int targetRow, int targetCol)
{
    if (!(editingCell || addingNewRec) || editCol < 0 || editCol >= colCount || editRow < 0)
        return 1;
    const int kind = colInfo[editCol].editKind;
    if (kind == 0 || (targetRow == editRow && targetCol == editCol))
        return 1;
    if (!CreateEditCtrl(kind))
        return 0;
    QWidget *ed = editorOf(cellEdit, cellDropList, cellDropCombo, kind);
    if (!ed)
        return 0;
    // A hidden editor has nothing to store, and a record being entered is not finished on this
    // path either.
    if (ed->isHidden())
        return 1;
    QString text;
    if (kind == 1)
        text = cellEdit->text();
    else if (kind == 3)
        text = cellDropCombo->currentText();
    else
        text = static_cast<CAdvComboBox *>(ed)->currentIndex() >= 0 ? static_cast<CAdvComboBox *>(ed)->currentText() : QString();
    // A hook that opens a message box takes the focus from the editor, and that focus-out can lead
    // back here. The inner call is refused while the outer check runs.
    if (m_bInEndCheck)
        return 0;
    if (hooker) {
        m_bInEndCheck = 1;
        QString checked = text;
        const int ok = hooker->OnEditCellEnd(editRow, editCol, checked);
        m_bInEndCheck = 0;
        if (!ok)
            return 0;
    }
    // Hiding the editor makes it lose the focus; the flag makes OnEditKillFocus ignore that, which
    // would otherwise end the same cell a second time.
    m_bInOrgEdit = 1;
    SetItemText(editRow, editCol, text);
    ed->hide();
    ed->setGeometry(QRect());
    m_bInOrgEdit = 0;
    // A new record is finished when the target is another row or column 0. With editRow 4, a move
    // to (4, 3) just stores the cell, while (5, 0) or (4, 0) saves the record.
    if (addingNewRec && (targetRow != editRow || targetCol == 0)) {
        // After a failed save OnFinishAdd has already set editCol to the cell to correct and
        // opened its editor, so the kind is read anew here.
        if (!OnFinishAdd()) {
            if (QWidget *cur = editorOf(cellEdit, cellDropList, cellDropCombo, colInfo[qMax(0, editCol)].editKind))
                cur->setFocus(Qt::OtherFocusReason);
            return 0;
        }
        addingNewRec = 0;
    }
    editingCell = 0;
    return 1;
}

// Does not store the text of a cell still being edited; a caller that needs it must run
// ProcOrgEditCell first.
void CAdvListCtrl::SetCellFocus(int row, int col)
{
    editingCell = 1;
    editRow = row;
    editCol = col;
    ProcTargetEditCell();
}

// Below the last row the row is -1, but the column still comes from the header at that x position.
void CAdvListCtrl::CellHitTest(const QPoint &point, int &row, int &col) const
{
    const QModelIndex idx = indexAt(point);
    row = idx.isValid() ? idx.row() : -1;
    col = idx.isValid() ? idx.column() : horizontalHeader()->logicalIndexAt(point.x());
}

// Looks just at the columns to the right of col; whether col itself can be edited plays no part.
int CAdvListCtrl::IsLastEditableCol(int col) const
{
    for (int c = col + 1; c < colCount; ++c)
        if (editable(colInfo[c].editKind))
            return 0;
    return 1;
}

int CAdvListCtrl::GetFirstEditableCol() const
{
    for (int c = 0; c < colCount; ++c)
        if (editable(colInfo[c].editKind))
            return c;
    return -1;
}

int CAdvListCtrl::IsLastRow(int row) const { return row == lastDataRow() ? 1 : 0; }

// The cell is ended before the selection moves, so a refused text keeps both the selection and the
// editor where they are. With nothing selected, either direction goes to row 0.
void CAdvListCtrl::OnTraverse(int down)
{
    if (!ProcOrgEditCell(down ? editRow + 1 : editRow - 1, editCol))
        return;
    const int sel = GetSelectedItem();
    if (sel < 0)
        SetSelectedItem(0, 1);
    else if (down)
        SelectNextItem(quint32(sel), 1);
    else
        SelectPrevItem(quint32(sel), 1);
    emit clickNotify(m_nCtrlID);
    setFocus(Qt::OtherFocusReason);
}

// Handles a finished click; a result of 0 lets mouseReleaseEvent send clickNotify, 1 holds it
// back. The row comes from the selection, the column from m_nClickCol as the press recorded it.
int CAdvListCtrl::OnClick()
{
    const int row = GetSelectedItem();
    const int col = m_nClickCol;
    const bool canEdit = row >= 0 && col >= 0 && col < colCount && colInfo[col].editKind != 0;
    if (!addingNewRec) {
        if (canEdit) {
            // the cell being edited keeps its text before the editor moves on (its focus-out may come
            // only after the new editor is up, and would then take the new cell for the old one)
            if (editingCell && (row != editRow || col != editCol) && !ProcOrgEditCell(row, col))
                return 0;
            editingCell = 1;
            editRow = row;
            editCol = col;
            ProcTargetEditCell();
        }
        return 0;
    }
    if (row == editRow && col != editCol && canEdit && ProcOrgEditCell(row, col)) {
        editRow = row;
        editCol = col;
        ProcTargetEditCell();
        return 0;
    }
    if (row != editRow) {
        // leaving the record's row ends its entry (saved or given up)
        if (ProcOrgEditCell(row, col >= 0 ? col : 0) && !addingNewRec) {
            if (canEdit) {
                editingCell = 1;
                editRow = row;
                editCol = col;
                ProcTargetEditCell();
            }
            return 0;
        }
        // The record could not be left, so the selection that the click moved goes back to its
        // row.
        if (addingNewRec) {
            clearSelection();
            SetSelectedItem(quint32(editRow), 1);
        }
    }
    return 1;
}

// Reached when the focus really leaves the editor. The hook can keep the editor open by returning
// 0.
void CAdvListCtrl::OnEditKillFocus()
{
    if (m_bInOrgEdit || !(editingCell || addingNewRec))
        return;
    if (hooker) {
        QString text = GetItemText(editRow, editCol);
        if (!hooker->OnEditCellBlur(editRow, editCol, text))
            return;
    }
    const int sel = GetSelectedItem();
    // A record being entered stays open while its row is still selected, for instance when the
    // focus goes to another control. In other cases the target column -1 never equals editCol, so
    // the text is stored even if the row is unchanged.
    if (!(addingNewRec && sel == editRow))
        ProcOrgEditCell(sel, -1);
}

void CAdvListCtrl::OnEditChg()
{
    if (!hooker || editCol < 0 || editCol >= colCount)
        return;
    const int kind = colInfo[editCol].editKind;
    QString text;
    if (kind == 1 && cellEdit)
        text = cellEdit->text();
    else if (kind == 3 && cellDropCombo)
        text = cellDropCombo->currentText();
    else if (cellDropList && cellDropList->currentIndex() >= 0)
        text = cellDropList->currentText();
    hooker->OnEditCellValChg(editRow, editCol, text);
}

// The target row -1 differs from any edited row, so a new record in entry is finished here as
// well.
void CAdvListCtrl::OnHeaderBeginResize() { ProcOrgEditCell(-1, -1); }

// Called for keys of the editors and of the list itself. True means the key is used up, also when
// a move was refused, so that the editor does not act on it.
bool CAdvListCtrl::PreTranslateKey(QKeyEvent *e, QObject *target)
{
    const int key = e->key();
    const bool inEdit = cellEdit && target == cellEdit;
    const bool inCombo = (cellDropList && target == cellDropList) || (cellDropCombo && target == cellDropCombo);
    const bool editing = editingCell || addingNewRec;
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
        // In a combo, Up and Down are left to it for choosing an entry.
        if (!editing || inEdit) {
            OnTraverse(key == Qt::Key_Down);
            return true;
        }
        return false;
    }
    if (!editing || !(inEdit || inCombo))
        return false;
    if (key == Qt::Key_Left) {
        // Column 0 holds the row number, so Left stops at column 1. In the edit box the key moves
        // the cursor until it stands at the start of the text.
        if (editCol == 1 || (inEdit && cellEdit->cursorPosition() > 0))
            return false;
        if (!ProcOrgEditCell(editRow, editCol - 1))
            return true;
        int c = editCol - 1;
        // Skips columns of kind 0 but goes no further than column 1. From column 4, with columns 3
        // and 2 of kind 0, editCol becomes 1.
        while (c > 1 && colInfo[c].editKind <= 0)
            --c;
        editCol = qMax(1, c);
        if (!addingNewRec)
            editingCell = 1;
        ProcTargetEditCell();
        return true;
    }
    // Right moves the cursor while there is text after it; Enter has no such test and goes to the
    // next cell at once.
    if (key == Qt::Key_Right && inEdit && cellEdit->cursorPosition() < cellEdit->text().size())
        return false;
    if (key == Qt::Key_Right || key == Qt::Key_Return || key == Qt::Key_Enter) {
        const bool lastCol = IsLastEditableCol(editCol);
        // From the last editable column the target is column 0 of the next row, which is what
        // makes ProcOrgEditCell save a new record.
        if (!ProcOrgEditCell(lastCol ? editRow + 1 : editRow, lastCol ? 0 : editCol + 1))
            return true;
        if (lastCol) {
            if (IsLastRow(editRow)) {
                if (!autoAddRow)
                    return true;
                AddRow(QString(), QChar());
            }
            ++editRow;
            // Gives -1 when no column can be edited, as after endEntry has set the kinds to 0;
            // ProcTargetEditCell then opens nothing.
            editCol = GetFirstEditableCol();
        } else {
            int c = editCol + 1;
            while (c < colCount - 1 && colInfo[c].editKind <= 0)
                ++c;
            editCol = c;
        }
        if (!addingNewRec)
            editingCell = 1;
        ProcTargetEditCell();
        return true;
    }
    return false;
}

bool CAdvListCtrl::eventFilter(QObject *watched, QEvent *event)
{
    QObject *target = watched;
    if (cellDropCombo && watched == cellDropCombo->lineEdit())
        target = cellDropCombo;
    const bool ours = (cellEdit && target == cellEdit) || (cellDropList && target == cellDropList)
                      || (cellDropCombo && target == cellDropCombo);
    if (!ours)
        return QTableView::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress) {
        if (PreTranslateKey(static_cast<QKeyEvent *>(event), target))
            return true;
    } else if (event->type() == QEvent::FocusOut) {
        auto *fe = static_cast<QFocusEvent *>(event);
        QWidget *now = QApplication::focusWidget();
        const bool inside = now && static_cast<QWidget *>(target)->isAncestorOf(now);
        // Opening the combo's list, or moving the focus between the combo and its line edit, is no
        // leaving; treating it as one would close the editor under the user's hand.
        if (fe->reason() != Qt::PopupFocusReason && !inside && now != target)
            OnEditKillFocus();
    }
    return QTableView::eventFilter(watched, event);
}

void CAdvListCtrl::keyPressEvent(QKeyEvent *e)
{
    if (PreTranslateKey(e, this))
        return;
    QTableView::keyPressEvent(e);
    // The base class has moved the selection by now, so listeners read the new row.
    if (e->key() == Qt::Key_PageUp || e->key() == Qt::Key_PageDown)
        emit clickNotify(m_nCtrlID);
}

void CAdvListCtrl::mousePressEvent(QMouseEvent *e)
{
    const QPoint pt = e->position().toPoint();
    if (!indexAt(pt).isValid()) {
        const int sel = GetSelectedItem();
        if (sel >= 0)
            SetSelectedItem(quint32(sel), 0);
    }
    int row, col;
    CellHitTest(pt, row, col);
    // Kept for OnClick, which runs at the release and gets no position of its own.
    m_nClickCol = col;
    QTableView::mousePressEvent(e);
}

void CAdvListCtrl::mouseReleaseEvent(QMouseEvent *e)
{
    QTableView::mouseReleaseEvent(e);
    if (e->button() != Qt::LeftButton)
        return;
    if (!OnClick())
        emit clickNotify(m_nCtrlID);
}

void CAdvListCtrl::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    // No scroll into view here: it would undo the scroll just made.
    AdjustEditCtrlPos(0, 0);
}

// ---- new records ----

int CAdvListCtrl::AddNewRec(const QStringList &cells, int col)
{
    QStringList c = cells;
    while (c.size() < 2)
        c << QString();
    // The row number is the count before adding plus one; the padding above makes sure that entry
    // 0 exists.
    c[0] = QString::number(GetItemCount() + 1);
    AddRow(c, QString());
    const int row = GetItemCount() - 1;
    clearSelection();
    SetSelectedItem(quint32(row), 1);
    // This is an ordinary edit, not addingNewRec, so leaving the row stores cell texts and does
    // not call OnFinishAdd.
    editingCell = 1;
    editRow = row;
    editCol = col;
    ProcTargetEditCell();
    return 1;
}

int CAdvListCtrl::AddNewRec(const QStringList &cells)
{
    QStringList c = cells;
    while (c.size() < 2)
        c << QString();
    int row;
    const bool sum = HasSumRow();
    if (!sum || GetItemCount() == 0) {
        row = GetItemCount();
        c[0] = QString::number(row + 1);
        AddRow(c, QString());
    } else {
        // The new row takes the place of the total row, which moves down. With 5 data rows and a
        // total, the count is 6, the new index 5 and its number "6".
        row = GetItemCount() - 1;
        c[0] = QString::number(GetItemCount());
        AlcRow r;
        // lparam is the position in rowIDs, so it must be read before the ID is appended.
        r.lparam = qint32(rowIDs->size());
        r.state = m_bCheckBoxes ? 1 : 0;
        QStringList own = c.mid(0, colCount);
        while (own.size() < colCount)
            own << QString();
        r.cells = m_model->store.add(own);
        rowIDs->append(c.value(1));
        m_model->insertRowAt(row, std::move(r));
    }
    scrollToBottom();
    addingNewRec = 1;
    editingCell = 0;
    clearSelection();
    SetSelectedItem(quint32(row), 1);
    int first = 1;
    const _st_adbdd_field_ *key = GetDOFields(quint32(doIdx));
    if (key && (key->keyType == u'1' || key->keyType == u'2')) {
        ModAttrInfo info;
        if (!ReadModAttr(doIdx, info)) {
            const _VIEW_ATTR_ *va = KP_GetViewAttr(quint32(doIdx));
            KP_AfxMessageBox(QStringLiteral(u"获取【%1】的编号生成方式失败").arg(va ? va->caption : QString()));
            return 0;
        }
        // With keyType 1 or 2, entry starts in column 2 unless getNoWay is 1; in other cases it
        // starts in column 1.
        first = info.getNoWay == 1 ? 1 : 2;
    }
    editRow = row;
    editCol = first;
    SetSelectedItem(quint32(row), 1);
    return ProcTargetEditCell();
}

// Collects the row's values, saves them and ends the entry. It returns 1 when the entry is over,
// saved or given up, and 0 when it goes on.
int CAdvListCtrl::OnFinishAdd()
{
    if (!addingNewRec)
        return 1;
    QStringList names;
    QHash<QString, QString> values;
    for (const _st_adbdd_field_ *f = GetDOFields(quint32(doIdx)); f; f = f->next) {
        const QString &t = f->dataType;
        if (t.compare(QLatin1String("separater"), Qt::CaseInsensitive) == 0
            || f->fldName.startsWith(QLatin1String("separater_"), Qt::CaseInsensitive)
            || t.contains(QLatin1String("image"), Qt::CaseInsensitive) || t.contains(QLatin1String("attach"), Qt::CaseInsensitive)
            || t.compare(QLatin1String("printonly"), Qt::CaseInsensitive) == 0
            || f->inputCtrl.contains(QLatin1String("|printonly|"), Qt::CaseInsensitive))
            continue;
        QString v;
        // Columns are matched by title. A field without a column is still handed over, with an
        // empty value.
        for (int c = 1; c < colCount; ++c)
            if (colInfo[c].title == f->fldCNName) {
                v = GetItemText(editRow, c);
                break;
            }
        names << f->fldName;
        values.insert(f->fldName, v);
    }
    QString newID, errText, errField;
    CALCRecordSaver *saver = KP_GetALCRecordSaver();
    const int ok = saver ? saver->InsertDORecord(quint32(doIdx), names, values, newID, errText, errField) : 0;
    const _st_adbdd_field_ *key = GetDOFields(quint32(doIdx));
    // Shared by saving and giving up: the kinds go to 0, so the cells no longer open for editing.
    auto endEntry = [this] {
        for (_st_AdvLCColsInfo &ci : colInfo)
            ci.editKind = 0;
        addingNewRec = 0;
    };
    if (ok) {
        if (key && colCount > 1 && colInfo[1].name.compare(key->fldName, Qt::CaseInsensitive) == 0) {
            if (key->keyType == u'2'
                || (key->keyType == u'1' && !key->inputCtrl.contains(QLatin1String("hidden"))
                    && !key->inputCtrl.contains(QLatin1String("qryHdn"))))
                SetItemText(editRow, 1, newID);
        }
        for (int c = 1; c < colCount; ++c)
            if (colInfo[c].name.compare(QLatin1String("operator"), Qt::CaseInsensitive) == 0)
                SetItemText(editRow, c, g_strCurrUserName);
        // The row now points at the new ID at the end of rowIDs. Nothing is taken out of rowIDs,
        // since the other rows' lparam are positions in it.
        m_model->rows[editRow].lparam = qint32(rowIDs->size());
        rowIDs->append(newID);
        endEntry();
        AdjustSumVal(quint32(editRow), 0);   // the saved record counts in the total row
        return 1;
    }
    const QString text = errText.isEmpty()
        ? QStringLiteral(u"保存新增记录失败\n\n原因是：新增数据未经过有效性验证\n\n是否放弃保存该新增记录？")
        : QStringLiteral(u"保存新增记录失败\n\n原因是：%1\n\n是否放弃保存该新增记录？").arg(errText);
    if (KP_AfxMessageBox(text, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES) {
        endEntry();
        // the row given up never counted in the total row: it goes without adjusting it
        const QString data = QString::number(m_model->rows[editRow].lparam);
        // The lparam text was read above because the row is gone after this, and checkList is
        // keyed by it.
        m_model->removeRowAt(editRow);
        checkList.removeOne(data);
        // With -1 neither ProcTargetEditCell nor AdjustEditCtrlPos touches a row.
        editRow = -1;
        return 1;
    }
    // Entry goes on in the first column the user fills in, or below in the column named by
    // errField when the list has it.
    editCol = key && (key->keyType == u'1' || key->keyType == u'2') ? 2 : 1;
    if (!errField.isEmpty())
        for (int c = 1; c < colCount; ++c)
            if (colInfo[c].name == errField) {
                editCol = c;
                break;
            }
    SetSelectedItem(quint32(editRow), 1);
    ProcTargetEditCell();
    return 0;
}
