// The personal desktop settings: which data objects the user's my-desktop node lists and in which
// order (table mydesktop), and two window options of the workstation (interMain).
#pragma once

#include "core/lists/PubDlgUtil.h"

#include <QDialog>
#include <QStringList>

#include <functional>

class CAdvComboBox;
class CAdvListBox;
class QCheckBox;
class QPushButton;
class QRadioButton;

class CDlgPsnlCfg : public QDialog
{
    Q_OBJECT
public:
    enum {
        IDD = 437,
        IDC_MODULES = 1227,
        IDC_OBJECTS = 1057,
        IDC_DESKTOP = 1058,
        IDC_ADD = 504,
        IDC_DEL = 505,
        IDC_ADD_ALL = 506,
        IDC_DEL_ALL = 507,
        IDC_UP = 508,
        IDC_DOWN = 509,
        IDC_ONE_WINDOW = 1241,
        IDC_ANY_WINDOWS = 1054,
        IDC_EXPAND = 1276,
        IDC_SAVE = 519,
        IDC_QUIT = 2,
    };
    explicit CDlgPsnlCfg(QWidget *parent = nullptr);

    // A data object that may stand in the lists: the user may use it and it has a view.
    static bool MayAppear(quint32 doid);
    // Where the saved desktop's table names go besides the database (the login's list).
    static void SetDesktopSink(std::function<void(const QStringList &)> sink);

    void OnModuleChange();
    void OnAdd();
    void OnAddAll();
    void OnDel();
    void OnDelAll();
    void OnMove(int up);
    void OnSave();

    CAdvComboBox *Modules() const { return m_cbModules; }
    CAdvListBox *Objects() const { return m_lbObjects; }
    CAdvListBox *Desktop() const { return m_lbDesktop; }
    QPushButton *Button(int id) const;
    QRadioButton *Radio(int id) const;
    QCheckBox *ExpandCheck() const { return m_chkExpand; }
    int IsChanged() const { return m_bChanged; }

private:
    void OnInitDialog();
    void UpdateData();

    int m_bChanged = 0;
    CAdvComboBox *m_cbModules = nullptr;
    CAdvListBox *m_lbObjects = nullptr;
    CAdvListBox *m_lbDesktop = nullptr;
    CPubDlgUtil m_util;
    QRadioButton *m_rbOne = nullptr;
    QRadioButton *m_rbAny = nullptr;
    QCheckBox *m_chkExpand = nullptr;
    QList<QPushButton *> m_buttons;
};

// Puts the feedback, tip-of-the-day and desktop-settings dialogs on the core's service table
// (KP_InstallServices).
void KP_InstallSettingsServices();
