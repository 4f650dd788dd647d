// The rows that the dialogs of the database jobs share: the status line and the button row.
#pragma once

#include <initializer_list>

class QBoxLayout;
class QLabel;
class QPushButton;
class QWidget;

// "当前状态：" followed by the status line (returned), appended to top.
QLabel *KP_AddJobStatusRow(QWidget *dlg, QBoxLayout *top);
// The buttons right-aligned in one row (no default button), appended to top.
void KP_AddJobButtonRow(QBoxLayout *top, std::initializer_list<QPushButton *> buttons);
