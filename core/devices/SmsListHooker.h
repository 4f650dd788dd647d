// The cell checks of the short-message lists: recipients of the bulk dialog, templates of the
// template dialog (the owner's class name selects the rules).
#pragma once

#include "core/lists/AdvListCtrl.h"

#include <QString>

#include <memory>

class CSMALHooker : public CALCHooker
{
public:
    CSMALHooker(CAdvListCtrl *list, const QString &owner);
    // 1 accepts the editor's text; 0 after a message, with the cell's previous text back (cut to the
    // check's limit) and the editor open on it again.
    // While typing: the lengths a cell may not pass.
    int OnEditCellValChg(int row, int col, QString &text) override;
    // When the edit ends: the number's form (a first digit is no number yet).
    int OnEditCellEnd(int row, int col, QString &text) override;

    QString m_strOwner;   // "CDlgSendMsg" or "CDlgMsgTemplate"

private:
    // 1 without a message; else the message, the cell's previous text back (cut to the limit) and
    // its editor open again: 0.
    int refuse(int row, int col, const QString &previous, const QString &message, int limit);
};

// A column of the two lists.
_st_AdvLCColsInfo SmsListColumn(const char16_t *title, const char *name, int width, const char *align);
// Sets up a list of the two dialogs: the row-number column and the two columns, check boxes, row
// height 16, both columns edited in place, no sorting; the owner's hooker on it.
std::unique_ptr<CSMALHooker> InitSmsList(CAdvListCtrl *list, int id, const QString &owner, const _st_AdvLCColsInfo (&cols)[2]);
