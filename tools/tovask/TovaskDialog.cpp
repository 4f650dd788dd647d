/*
 * Shows one login record as a form and writes it back on Save. The constructor builds the widgets
 * and then fills them from the application folder; saveSettings() gathers the texts into a new
 * record, passes it through Check() and writes it, with the outcome in the hint label. Record
 * fields go by index: 0 note, 1 server, 2 user name, 4 port; index 3 is neither shown nor set.
 */
#include "TovaskDialog.h"

#include "platform/sys/AppPaths.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kFieldChars = 63;  // 64 units with the terminator
}

TovaskDialog::TovaskDialog(const QString &appFolder, QWidget *parent) : QDialog(parent), m_appFolder(appFolder)
{
    setWindowTitle(QStringLiteral("登录配置"));
    m_server = new QLineEdit(this);
    m_server->setPlaceholderText(QStringLiteral("主机名、IP 地址或客户编号 {…}"));
    m_server->setMaxLength(kFieldChars);
    m_port = new QLineEdit(this);
    // The validator limits typing only; an empty port can still be there when Save is pressed, so
    // Check() tests the range again.
    m_port->setValidator(new QIntValidator(1, 65535, m_port));
    m_user = new QLineEdit(this);
    m_user->setMaxLength(kFieldChars);
    m_note = new QLineEdit(this);
    m_note->setMaxLength(kFieldChars);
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
    // Closes only after a successful write; otherwise the dialog stays open with the hint showing
    // the reason.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (saveSettings())
            accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *top = new QVBoxLayout(this);
    top->addLayout(form);
    top->addWidget(m_hint);
    top->addWidget(buttons);

    _stConnCfg c;
    // When no record can be read the edits stay empty, and the user starts from a blank form.
    if (CKpConfig::TransCfg(c, kp::sys::AppPaths::systemPath(m_appFolder), 1)) {
        m_note->setText(c.field[0]);
        m_server->setText(c.field[1]);
        m_user->setText(c.field[2]);
        m_port->setText(c.field[4]);
    }
}

QString TovaskDialog::FilePath(const QString &appFolder)
{
    return QDir(appFolder).filePath(QStringLiteral("config/sys/inter/lsCnfg"));
}

// Looks only at the record, not at the widgets, so it also holds for records filled elsewhere. The
// first problem found is the one reported.
QString TovaskDialog::Check(const _stConnCfg &c)
{
    const QString server = c.field[1].trimmed();
    if (server.isEmpty())
        return QStringLiteral("请填写登录服务器的地址！");
    if (server.size() > kFieldChars || c.field[2].size() > kFieldChars || c.field[0].size() > kFieldChars)
        return QStringLiteral("服务器地址、用户名和备注都不能超过 63 个字符！");
    bool ok = false;
    const int port = c.field[4].trimmed().toInt(&ok);
    // toInt clears ok for empty or non-numeric text. 1 and 65535 pass, 0 and 65536 do not.
    if (!ok || port <= 0 || port > 65535)
        return QStringLiteral("端口必须是 1 到 65535 之间的数字！");
    return QString();
}

bool TovaskDialog::saveSettings()
{
    _stConnCfg c;
    // The record starts afresh: nothing is carried over from the one loaded in the constructor
    // except what the edits show.
    c.version = _stConnCfg::kVersion;
    c.field[0] = m_note->text();
    c.field[1] = m_server->text().trimmed();
    c.field[2] = m_user->text();
    c.field[4] = m_port->text().trimmed();
    // The password is typed at each login and never kept in the file.
    const QString problem = Check(c);
    if (!problem.isEmpty()) {
        m_hint->setText(problem);
        return false;
    }
    if (!CKpConfig::WriteConnCfg(FilePath(m_appFolder), c)) {
        m_hint->setText(QStringLiteral("保存失败：无法写入 %1").arg(FilePath(m_appFolder)));
        return false;
    }
    m_hint->setText(QStringLiteral("已保存。"));
    return true;
}
