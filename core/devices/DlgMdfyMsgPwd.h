// Changing the password of the short-message account at the gateway.
#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;

class CDlgMdfyMsgPwd : public QDialog
{
    Q_OBJECT
public:
    enum { IDD = 450 };
    // pwd receives the new password after a change the gateway accepted.
    CDlgMdfyMsgPwd(QWidget *parent, const QString &acctId, QString *pwd);

    // "确定(&U)": the checks, then the request; the dialog stays open.
    void OnOK();
    QLineEdit *Edit(int id) const;   // 1033 old, 1034 new, 1035 repeated
    QPushButton *Button(int id) const;   // 1, 2

protected:
    void keyPressEvent(QKeyEvent *e) override;

private:
    QString m_acctId;
    QString *m_pPwd;
    QLineEdit *m_edtOld = nullptr;
    QLineEdit *m_edtNew = nullptr;
    QLineEdit *m_edtRepeat = nullptr;
    QPushButton *m_btnOK = nullptr;
    QPushButton *m_btnQuit = nullptr;
};
