/*
 * Sets up the shared two-list project dialog for closing projects: the constructor gives the base
 * its id, captions and worker procedure, then builds a backup group in the base's extra area.
 */
#include "app/DlgCloseProj.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CDlgCloseProj::CDlgCloseProj(QWidget *parent)
    : CDlgProjWork(parent, IDD, QStringLiteral("工程完结"), IDC_LB_SEL, QStringLiteral("要完结工程(&C)"), false)
{
    SetWorkProc(KP_CloseProjWorker);
    // the backup choice of the face has no handler
    auto *group = new QGroupBox(QStringLiteral("请选择存放备份文件的位置(&F)"), ExtraArea());
    auto *path = new QLineEdit(group);
    // Each control's object name is its numeric id as text, so findChild with "3006" reaches this
    // field.
    path->setObjectName(QString::number(IDC_BAK_PATH));
    auto *choose = new QPushButton(QStringLiteral("选择(&S)"), group);
    choose->setObjectName(QString::number(IDC_BAK_CHOOSE));
    choose->setAutoDefault(false);
    auto *check = new QCheckBox(QStringLiteral("为要完结的工程生成数据备份(&B)"), group);
    check->setObjectName(QString::number(IDC_BAK_CHECK));
    auto *row = new QHBoxLayout;
    row->addWidget(path, 1);
    row->addWidget(choose);
    auto *inner = new QVBoxLayout(group);
    inner->addLayout(row);
    inner->addWidget(check);
    auto *outer = new QVBoxLayout(ExtraArea());
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(group);
}
