// The dialog of the login configuration tool.
#pragma once

#include "LsCnfgFile.h"

#include <QDialog>

class QLineEdit;
class QLabel;

class TovaskDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TovaskDialog(const QString &path, QWidget *parent = nullptr);

    QLineEdit *serverEdit() const { return m_server; }
    QLineEdit *portEdit() const { return m_port; }
    QLineEdit *userEdit() const { return m_user; }
    QLineEdit *noteEdit() const { return m_note; }
    QLabel *hintLabel() const { return m_hint; }
    // Checks and writes the record; on failure the hint shows why. True when written.
    bool saveSettings();

private:
    QString m_path;
    QLineEdit *m_server;
    QLineEdit *m_port;
    QLineEdit *m_user;
    QLineEdit *m_note;
    QLabel *m_hint;
    quint32 m_version = 0x02000000;
};
