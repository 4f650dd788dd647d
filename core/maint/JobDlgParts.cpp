/*
 * Builds the status and button rows of the database job dialogs and appends them to the caller's
 * layout.
 */
#include "core/maint/JobDlgParts.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>

QLabel *KP_AddJobStatusRow(QWidget *dlg, QBoxLayout *top)
{
    auto *row = new QHBoxLayout;
    auto *status = new QLabel(dlg);
    row->addWidget(new QLabel(QStringLiteral("当前状态："), dlg));
    row->addWidget(status, 1);
    top->addLayout(row);
    return status;
}

void KP_AddJobButtonRow(QBoxLayout *top, std::initializer_list<QPushButton *> buttons)
{
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    for (QPushButton *b : buttons) {
        // Otherwise Enter in the dialog could press one of these buttons.
        b->setAutoDefault(false);
        row->addWidget(b);
    }
    top->addLayout(row);
}
