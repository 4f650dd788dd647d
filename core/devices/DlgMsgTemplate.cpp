/*
 * Lets the user maintain the stored message templates and pick one as message text. Load fills the
 * list from msgTmpInfo, and m_ids runs parallel to the rows with each record's key, empty for a
 * row not yet inserted. New rows and edits reach the database in OnSave, while OnDelete removes
 * records at once. The chosen text goes back through the m_result reference, either from the edit
 * box with OK or directly from a double-clicked row.
 */
#include "core/devices/DlgMsgTemplate.h"

#include "core/data/DataAgent.h"
#include "core/data/KpCoreFuncs.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpRs.h"
#include "core/data/KpString.h"
#include "core/devices/SmsListHooker.h"
#include "core/lists/AdvListCtrl.h"
#include "kpCtrl/KpFonts.h"
#include "platform/win/MessageBoxService.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

// result is held by reference and must outlive the dialog. It is written only on OK or a double
// click, so leaving by the quit button keeps the caller's text.
CDlgMsgTemplate::CDlgMsgTemplate(QString &result, QWidget *parent) : QDialog(parent), m_result(result)
{
    setObjectName(QStringLiteral("CDlgMsgTemplate"));
    setWindowTitle(QStringLiteral("短信模板设置"));
    m_edtText = new QPlainTextEdit(this);
    m_edtText->setObjectName(QStringLiteral("1284"));
    m_edtText->setFont(KP_MakePixelFont(QStringLiteral("宋体"), 15));
    m_edtText->setFixedHeight(70);
    m_list = new CAdvListCtrl(this);
    const _st_AdvLCColsInfo cols[2] = {SmsListColumn(u"类别", "msgType", 110, "left"), SmsListColumn(u"模板内容", "msgTmp", 350, "left")};
    m_hooker = InitSmsList(m_list, 1056, QStringLiteral("CDlgMsgTemplate"), cols);

    auto *buttons = new QHBoxLayout;
    const struct { int id; const char16_t *text; } specs[] = {
        {1037, u"新增(&A)"}, {1038, u"删除(&D)"}, {519, u"保存(&S)"}, {1, u"确定(&O)"}, {1159, u"退出(&Q)"}};
    for (const auto &s : specs) {
        auto *b = new QPushButton(QString::fromUtf16(s.text), this);
        b->setObjectName(QString::number(s.id));
        b->setAutoDefault(false);
        buttons->addWidget(b);
        m_buttons << b;
    }
    auto *root = new QVBoxLayout(this);
    root->addWidget(m_edtText);
    root->addWidget(m_list, 1);
    root->addLayout(buttons);
    connect(Button(1037), &QPushButton::clicked, this, &CDlgMsgTemplate::OnNew);
    connect(Button(1038), &QPushButton::clicked, this, &CDlgMsgTemplate::OnDelete);
    connect(Button(519), &QPushButton::clicked, this, &CDlgMsgTemplate::OnSave);
    connect(Button(1), &QPushButton::clicked, this, &CDlgMsgTemplate::OnOK);
    connect(Button(1159), &QPushButton::clicked, this, &QDialog::reject);
    connect(m_list, &CAdvListCtrl::clickNotify, this, &CDlgMsgTemplate::OnRowClick);
    connect(m_list, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &i) { OnRowDblClk(i.row()); });
    resize(560, 400);
    // Comes last because it needs the list that InitSmsList has set up.
    Load();
}

// The list, a child widget, is destroyed after the members of this class, so the hook is taken off
// before m_hooker goes.
CDlgMsgTemplate::~CDlgMsgTemplate()
{
    m_list->RegHooker(nullptr);
}

// Finds a button by the ID stored as its object name; an ID not in the constructor's table gives
// nullptr.
QPushButton *CDlgMsgTemplate::Button(int id) const
{
    for (QPushButton *b : m_buttons)
        if (b->objectName() == QString::number(id))
            return b;
    return nullptr;
}

// Appends to the list and to m_ids together; the two must keep the same length and order, since
// OnSave and OnDelete look up keys by row index.
void CDlgMsgTemplate::AddListRow(const QString &type, const QString &text, const QString &id)
{
    const int row = m_list->GetItemCount();
    // The list takes the first cell as a missing ID; the dialog keeps the IDs itself.
    m_list->AddRow({QString::number(row + 1), type, text}, id.isEmpty() ? QStringLiteral("-") : id);
    m_ids.append(id);
}

void CDlgMsgTemplate::Load()
{
    CKpRs rs;
    if (!rs.GetRs(QStringLiteral("select [msgTmpID],[msgType],[msgCtnt] from [msgTmpInfo]"))) {
        KP_AfxMessageBox(QStringLiteral("加载短信模板失败！"), MB_ICONINFORMATION);
        return;
    }
    for (; !rs.IsEOF(); rs.MoveNext()) {
        QString id, type, text;
        rs.GetFldVal(short(0), id);
        rs.GetFldVal(short(1), type);
        rs.GetFldVal(short(2), text);
        AddListRow(type, text, id);
    }
}

// The empty key marks the row as new, so OnSave inserts it. Its content must be filled in first,
// as OnSave refuses an empty one.
void CDlgMsgTemplate::OnNew()
{
    m_list->ProcOrgEditCell(-1, -1);
    AddListRow(QString(), QString(), QString());
    const int row = m_list->GetItemCount() - 1;
    m_list->clearSelection();
    m_list->SetSelectedItem(quint32(row), 1);
    m_list->scrollToBottom();
    m_list->SetCellFocus(row, 1);
}

void CDlgMsgTemplate::OnDelete()
{
    m_list->ProcOrgEditCell(-1, -1);
    QList<int> ticked;
    for (int r = 0; r < m_list->GetItemCount(); ++r)
        if (m_list->IsItemChecked(quint32(r)))
            ticked << r;
    if (ticked.isEmpty()) {
        KP_AfxMessageBox(QStringLiteral("请选择要删除的记录！提示：如果要删除某条记录，请首先选中该记录前面的复选框。"), MB_ICONINFORMATION);
        return;
    }
    // Runs from the highest row down so that the remaining indices stay valid. With rows 1 and 3
    // ticked, 3 goes first and 1 still names the same record; the other way round, 3 would have
    // moved to 2.
    for (int k = int(ticked.size()) - 1; k >= 0; --k) {
        const int r = ticked.at(k);
        const QString id = m_ids.value(r);
        // A row without a key was never inserted and is just dropped from the list. For a stored
        // row, a failed delete stops the loop, and the rows already deleted stay deleted.
        if (!id.isEmpty()
            && (!g_pDataAgent
                || !g_pDataAgent->Execute(QStringLiteral("delete from [msgTmpInfo] where [msgTmpId]=%1").arg(id.toLongLong()), 1))) {
            KP_AfxMessageBox(QStringLiteral("删除第 %1 行记录失败！").arg(r + 1), MB_ICONINFORMATION);
            return;
        }
        m_list->DeleteRow(quint32(r));
        m_ids.removeAt(r);
    }
}

int CDlgMsgTemplate::OnSave()
{
    m_list->ProcOrgEditCell(-1, -1);
    if (!g_pDataAgent || !g_pDataAgent->BeginTrans()) {
        KP_AfxMessageBox(QStringLiteral("保存失败！"), MB_ICONINFORMATION);
        return 0;
    }
    // IDs given in this transaction are taken back when it is rolled back.
    QList<int> newIds;
    // Clears the keys given to new rows in this run, so that the next save inserts them again
    // instead of updating records that the rollback removed.
    auto fail = [&] {
        g_pDataAgent->RollbackTrans();
        for (int r : newIds)
            m_ids[r].clear();
        KP_AfxMessageBox(QStringLiteral("保存失败！"), MB_ICONINFORMATION);
        return 0;
    };
    for (int r = 0; r < m_list->GetItemCount(); ++r) {
        const QString type = m_list->GetItemText(r, 1), text = m_list->GetItemText(r, 2);
        QString stop;
        // The type may be empty and has at most 10 characters; the content needs 1 to 210. Only
        // the first broken rule of a row is reported.
        if (type.size() > 10)
            stop = QStringLiteral("模板类别不能超过10个字符！，请重新填写第 %1 行的模板类别！").arg(r + 1);
        else if (text.isEmpty())
            stop = QStringLiteral("模板内容不能为空，请填写第 %1 行的模板内容！").arg(r + 1);
        else if (text.size() > 210)
            stop = QStringLiteral("模板内容不能超过210个字符！，请重新填写第 %1 行的模板内容！").arg(r + 1);
        if (!stop.isEmpty()) {
            // The rows before the faulty one stay saved.
            if (!g_pDataAgent->CommitTrans())
                return fail();
            KP_AfxMessageBox(stop, MB_ICONINFORMATION);
            return 0;
        }
        const QString id = m_ids.value(r);
        const QString qType = CKpString::QuoteValue(type), qText = CKpString::QuoteValue(text);
        // An empty key selects the insert, any other the update of that record. Rows are written
        // whether or not they were edited.
        const QString sql = id.isEmpty()
            ? QStringLiteral("insert into [msgTmpInfo] ([msgType],[msgCtnt]) values ('%1','%2')").arg(qType, qText)
            : QStringLiteral("update [msgTmpInfo] set [msgType]='%1',[msgCtnt]='%2'  where [msgTmpId]=%3 ")
                  .arg(qType, qText)
                  .arg(id.toLongLong());
        if (!g_pDataAgent->Execute(sql, 1))
            return fail();
        if (id.isEmpty()) {
            // The connection's own new key: another workstation's insert cannot be taken for it.
            const qint64 newId = g_pDataAgent->GetLastInsertId();
            if (newId <= 0)
                return fail();
            // With the key stored, a later save updates this record instead of inserting it twice.
            // The row index is noted so that fail can undo it.
            m_ids[r] = QString::number(newId);
            newIds << r;
            m_list->SetRow(r, {QString::number(r + 1), type, text}, m_ids[r]);
        }
    }
    if (!g_pDataAgent->CommitTrans())
        return fail();
    KP_AfxMessageBox(QStringLiteral("保存成功！"), MB_ICONINFORMATION);
    return 1;
}

// Takes the edit box, not the selected row, so a template can be adapted after a click without
// changing the stored one. Unsaved list edits are not written.
void CDlgMsgTemplate::OnOK()
{
    m_result = m_edtText->toPlainText().trimmed();
    accept();
}

// Replaces whatever is in the edit box with the content of the clicked template.
void CDlgMsgTemplate::OnRowClick()
{
    const int row = m_list->GetSelectedItem();
    if (row >= 0)
        m_edtText->setPlainText(m_list->GetItemText(row, 2));
}

// Returns the row's content as it stands in the list, without the trimming OnOK does and without
// regard to the edit box.
void CDlgMsgTemplate::OnRowDblClk(int row)
{
    if (row < 0 || row >= m_list->GetItemCount())
        return;
    m_list->ProcOrgEditCell(-1, -1);
    m_result = m_list->GetItemText(row, 2);
    accept();
}
