// The dialog of the login configuration tool: edits the record lsCnfg of one application folder.
#pragma once

#include "core/data/KpConfig.h"

#include <QDialog>

class QLineEdit;
class QLabel;

class TovaskDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TovaskDialog(const QString &appFolder, QWidget *parent = nullptr);

    // Empty when the record can be written, else the text to show.
    static QString Check(const _stConnCfg &cfg);
    // <appFolder>/config/sys/inter/lsCnfg
    static QString FilePath(const QString &appFolder);

    QLineEdit *serverEdit() const { return m_server; }
    QLineEdit *portEdit() const { return m_port; }
    QLineEdit *userEdit() const { return m_user; }
    QLineEdit *noteEdit() const { return m_note; }
    QLabel *hintLabel() const { return m_hint; }
    // Checks and writes the record; on failure the hint shows why. True when written.
    bool saveSettings();

private:
    QString m_appFolder;
    QLineEdit *m_server;
    QLineEdit *m_port;
    QLineEdit *m_user;
    QLineEdit *m_note;
    QLabel *m_hint;
};
