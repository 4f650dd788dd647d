/*
 * Collects the old password and the new one twice, checks them locally and posts the change to the
 * short-message gateway. OnOK runs the checks in field order and writes the new password through
 * the caller's pointer only when the gateway answers 0. The key handler makes Enter walk through
 * the fields instead of confirming the dialog.
 */
#include "core/devices/DlgMdfyMsgPwd.h"

#include "core/data/KpCoreFuncs.h"
#include "core/devices/SmsClient.h"
#include "platform/win/MessageBoxService.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// pwd is kept as a pointer and written later by OnOK, so the target must outlive the dialog; null
// means the caller does not need the new password.
CDlgMdfyMsgPwd::CDlgMdfyMsgPwd(QWidget *parent, const QString &acctId, QString *pwd)
    : QDialog(parent), m_acctId(acctId), m_pPwd(pwd)
{
    setObjectName(QStringLiteral("CDlgMdfyMsgPwd"));
    setWindowTitle(QStringLiteral("修改短信账号密码"));
    auto *form = new QFormLayout;
    auto edit = [&](int id, const char16_t *label) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QString::number(id));
        e->setEchoMode(QLineEdit::Password);
        e->setContextMenuPolicy(Qt::NoContextMenu);
        form->addRow(QString::fromUtf16(label), e);
        return e;
    };
    m_edtOld = edit(1033, u"原密码：");
    m_edtNew = edit(1034, u"新密码：");
    m_edtRepeat = edit(1035, u"重复新密码：");
    m_btnOK = new QPushButton(QStringLiteral("确定(&U)"), this);
    m_btnOK->setObjectName(QStringLiteral("1"));
    m_btnQuit = new QPushButton(QStringLiteral("退出(&Q)"), this);
    m_btnQuit->setObjectName(QStringLiteral("2"));
    // Without this Qt could treat a button as the dialog's default; Enter is handled in
    // keyPressEvent instead.
    for (QPushButton *b : {m_btnOK, m_btnQuit})
        b->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_btnOK);
    buttons->addWidget(m_btnQuit);
    auto *root = new QVBoxLayout(this);
    root->addLayout(form);
    root->addLayout(buttons);
    connect(m_btnOK, &QPushButton::clicked, this, &CDlgMdfyMsgPwd::OnOK);
    connect(m_btnQuit, &QPushButton::clicked, this, &QDialog::reject);
    resize(300, 150);
}

QLineEdit *CDlgMdfyMsgPwd::Edit(int id) const
{
    return id == 1033 ? m_edtOld : id == 1034 ? m_edtNew : id == 1035 ? m_edtRepeat : nullptr;
}

QPushButton *CDlgMdfyMsgPwd::Button(int id) const
{
    return id == 1 ? m_btnOK : id == 2 ? m_btnQuit : nullptr;
}

void CDlgMdfyMsgPwd::OnOK()
{
    auto refuse = [](const char16_t *text, QLineEdit *focus) {
        KP_AfxMessageBox(QString::fromUtf16(text), MB_ICONINFORMATION);
        focus->setFocus();
    };
    const QString oldPwd = m_edtOld->text(), newPwd = m_edtNew->text(), repeat = m_edtRepeat->text();
    if (oldPwd.isEmpty())
        return refuse(u"请输入原密码！", m_edtOld);
    if (newPwd.isEmpty())
        return refuse(u"请输入新密码！", m_edtNew);
    if (repeat.isEmpty())
        return refuse(u"请输入重复新密码！", m_edtRepeat);
    // Both new entries are cleared because it is unknown which one was mistyped; the old password
    // stays.
    if (newPwd != repeat) {
        m_edtNew->clear();
        m_edtRepeat->clear();
        return refuse(u"两次输入新密码不一致！", m_edtNew);
    }
    // The order of the strings is account, old password, new password. The result -1 is reported
    // as a failed request, another non-zero code through SmsResultText, and 0 is success.
    const int code = PostSmsRequest({m_acctId, oldPwd, newPwd}, QStringLiteral("updPwd.asp"));
    if (code == -1) {
        KP_AfxMessageBox(QStringLiteral("发送修改密码请求失败！"), MB_ICONINFORMATION);
    } else if (code != 0) {
        KP_AfxMessageBox(SmsResultText(code), MB_ICONINFORMATION);
    } else {
        if (m_pPwd)
            *m_pPwd = newPwd;
        KP_AfxMessageBox(QStringLiteral("密码修改成功！"), MB_ICONINFORMATION);
    }
}

void CDlgMdfyMsgPwd::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // Enter presses the focused button, elsewhere it moves on.
        if (auto *b = qobject_cast<QPushButton *>(focusWidget()))
            b->click();
        else
            focusNextChild();
        // Returning here keeps Enter from QDialog's own handling; other keys, such as Escape,
        // still reach it.
        return;
    }
    QDialog::keyPressEvent(e);
}
