// What the attendance dialogs share: their labels and buttons found by control id, the status
// line 1106 with the texts it showed, and the text columns of their lists.
#pragma once

#include "core/lists/AdvListCtrl.h"

#include <QDialog>
#include <QStringList>

class QFont;
class QLabel;
class QPushButton;

class CAttDlgBase : public QDialog
{
public:
    explicit CAttDlgBase(QWidget *parent = nullptr) : QDialog(parent) {}

    QLabel *Field(int id) const;
    QPushButton *Button(int id) const;
    // Every text the status line showed, in order.
    const QStringList &StatusTexts() const { return m_statusLog; }

protected:
    // A label (with the font when given) or a button named by its id.
    QLabel *AddLabel(int id, const QString &text, const QFont *font = nullptr);
    QPushButton *AddButton(int id, const QString &text);
    void SetStatus(const QString &text);
    // The big face of the value fields: "黑体" 24 points.
    static QFont BigFont();

private:
    QList<QLabel *> m_labels;
    QList<QPushButton *> m_buttons;
    QStringList m_statusLog;
};

// A text column of the dialogs' lists.
_st_AdvLCColsInfo KP_AttColumn(const QString &title, const QString &name, int width, const char *align = "center");
