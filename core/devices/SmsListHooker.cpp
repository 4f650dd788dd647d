/*
 * Checks what is typed into the two-column short-message lists and sets those lists up. The check
 * during typing holds the maximum lengths, the one at the end of the edit the form of the phone
 * number; both leave the verdict to refuse, which restores the earlier text and reopens the cell.
 * InitSmsList registers a raw pointer with the list and gives ownership to the caller, who must
 * keep the hooker alive as long as the list may call it.
 */
#include "core/devices/SmsListHooker.h"

#include "core/data/KpCoreFuncs.h"
#include "platform/win/MessageBoxService.h"

CSMALHooker::CSMALHooker(CAdvListCtrl *list, const QString &owner) : m_strOwner(owner)
{
    m_pList = list;
}

int CSMALHooker::OnEditCellValChg(int row, int col, QString &text)
{
    if (!m_pList)
        return 1;
    const QString previous = m_pList->GetItemText(row, col).trimmed();
    if (previous == text)
        return 1;
    QString message;
    // With -1 the earlier text is restored whole; a real limit also cuts it, since the earlier
    // text may itself be too long.
    int limit = -1;
    const int n = int(text.size());
    if (m_strOwner == QLatin1String("CDlgMsgTemplate")) {
        if (col == 1 && n > 10) {
            message = QStringLiteral("短信类别的长度不能大于10个字符，请重新输入！");
            limit = 10;
        } else if (col == 2 && n > 210) {
            message = QStringLiteral("短信内容的长度不能大于210个字符，请重新输入！");
            limit = 210;
        }
    } else if (col == 1) {
        if (n > 10) {
            message = QStringLiteral("姓名的长度不能大于10个字符，请重新输入！");
            limit = 10;
        }
    } else if (col == 2 && n > 12) {
        message = QStringLiteral("目标号码不能大于12位，请重新输入！");
        limit = 12;
    }
    return refuse(row, col, previous, message, limit);
}

int CSMALHooker::OnEditCellEnd(int row, int col, QString &text)
{
    // Only the number column of the recipients' list has a check at the end of the edit.
    if (!m_pList || m_strOwner == QLatin1String("CDlgMsgTemplate") || col != 2)
        return 1;
    const QString previous = m_pList->GetItemText(row, col).trimmed();
    // text is a reference, so the trimmed form also reaches the caller.
    text = text.trimmed();
    if (previous == text || text.isEmpty())
        return 1;
    const int n = int(text.size());
    QString message;
    // Lengths 7, 8 and 10 pass with any first character; from 11 on the number must start with 0
    // or 1. So "23912345678" is refused and "13912345678" passes.
    if (n <= 6)
        message = QStringLiteral("目标号码不能小于7位，请重新输入！");
    else if (n == 9)
        message = QStringLiteral("目标号码不能是9位，请重新输入！");
    else if (n > 10 && !text.startsWith(u'0') && !text.startsWith(u'1'))
        message = QStringLiteral("目标号码必须是1开头的手机号，或者0开头的小灵通区号，请重新输入！");
    return refuse(row, col, previous, message, -1);
}

int CSMALHooker::refuse(int row, int col, const QString &previous, const QString &message, int limit)
{
    if (message.isEmpty())
        return 1;
    KP_AfxMessageBox(message, MB_ICONINFORMATION);
    m_pList->SetItemText(row, col, limit >= 0 ? previous.left(limit) : previous);
    m_pList->SetCellFocus(row, col);
    return 0;
}

_st_AdvLCColsInfo SmsListColumn(const char16_t *title, const char *name, int width, const char *align)
{
    _st_AdvLCColsInfo c;
    c.title = QString::fromUtf16(title);
    c.name = QString::fromLatin1(name);
    c.width = quint16(width);
    c.dataKind = 1;
    c.align = QString::fromLatin1(align);
    return c;
}

std::unique_ptr<CSMALHooker> InitSmsList(CAdvListCtrl *list, int id, const QString &owner, const _st_AdvLCColsInfo (&cols)[2])
{
    list->setObjectName(QString::number(id));
    list->SetDlgCtrlID(id);
    list->Init(cols, 2, 1);
    list->SetRowHeight(16);
    list->SetSortAttr(0);
    _st_AdvLCEditAttr edit;
    edit.editKind = 1;
    list->SetColEditAttr(1, edit);
    list->SetColEditAttr(2, edit);
    auto hooker = std::make_unique<CSMALHooker>(list, owner);
    list->RegHooker(hooker.get());
    return hooker;
}
