#include "TovaskDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TovaskDialog::TovaskDialog(const QString &path, QWidget *parent) : QDialog(parent), m_path(path)
{
    setWindowTitle(QStringLiteral("登录配置"));
    m_server = new QLineEdit(this);
    m_server->setPlaceholderText(QStringLiteral("主机名、IP 地址或客户编号 {…}"));
    m_server->setMaxLength(lscnfg::kFieldChars - 1);
    m_port = new QLineEdit(this);
    m_port->setValidator(new QIntValidator(1, 65535, m_port));
    m_user = new QLineEdit(this);
    m_user->setMaxLength(lscnfg::kFieldChars - 1);
    m_note = new QLineEdit(this);
    m_note->setMaxLength(lscnfg::kFieldChars - 1);
    m_hint = new QLabel(this);
    m_hint->setWordWrap(true);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("服务器地址："), m_server);
    form->addRow(QStringLiteral("端口："), m_port);
    form->addRow(QStringLiteral("默认用户名："), m_user);
    form->addRow(QStringLiteral("备注："), m_note);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Save)->setText(QStringLiteral("保存"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (saveSettings())
            accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *top = new QVBoxLayout(this);
    top->addLayout(form);
    top->addWidget(m_hint);
    top->addWidget(buttons);

    LsCnfg c;
    if (lscnfg::load(m_path, &c)) {
        m_version = c.version;
        m_server->setText(c.server);
        m_port->setText(c.port);
        m_user->setText(c.userName);
        m_note->setText(c.note);
    }
}

bool TovaskDialog::saveSettings()
{
    LsCnfg c;
    c.version = m_version;
    c.server = m_server->text().trimmed();
    c.port = m_port->text().trimmed();
    c.userName = m_user->text();
    c.note = m_note->text();
    // The password is typed at each login and never kept here.
    const QString problem = lscnfg::check(c);
    if (!problem.isEmpty()) {
        m_hint->setText(problem);
        return false;
    }
    QString error;
    if (!lscnfg::save(m_path, c, &error)) {
        m_hint->setText(QStringLiteral("保存失败：%1").arg(error));
        return false;
    }
    m_hint->setText(QStringLiteral("已保存。"));
    return true;
}
