// The login dialog: user by id or name and password, locally or through the login server; the
// version check, the user's rights (own and through roles), the branch choice, the background
// services of a logged-in user.
#pragma once

#include "core/lists/DlgFace.h"

#include <QDialog>
#include <QFont>
#include <QImage>

class QLineEdit;
class CAdvListCtrl;
class CAdvStatic;
class CKpRs;
struct _stConnCfg;

class CDlgLogin : public QDialog
{
    Q_OBJECT
public:
    enum { IDD_SINGLE = 402, IDD_MULTI = 425 };
    explicit CDlgLogin(QWidget *parent = nullptr);
    ~CDlgLogin() override;

    // Builds the controls' state (first-run hint, branch list); run by showEvent, or by tests.
    virtual int OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    void OnSaveSOSel();
    void OnSelectAllSO();
    void OnClearAllSO();

    static int LoadUserRights(CKpRs *rs, QString &roleSOList);
    static int StartBgServices();
    static int IsInitialSetupDone();
    static int ReadLsConfig();
    static int CheckDbVersion();
    // The initial system manager's account (config/sys/initMgr; the password defaults to "qorvt").
    static QString InitMgrID();
    static QString InitMgrPassword();
    // Whether a saved selection s selects the branch id.
    static bool SavedSelectionHas(const QString &s, const QString &id);

    // Controls, for the frame and for tests.
    QLineEdit *UserEdit() const { return m_edtUser; }
    QLineEdit *PwdEdit() const { return m_edtPwd; }
    CAdvListCtrl *SOList() const { return m_lstSO; }
    // The hover static of a control id (null when the template has none).
    CAdvStatic *Static(int id) const;
    QString HintText() const;
    QString SOPromptText() const;
    int SaveSOSel() const { return m_bSaveSOSel; }
    // The branch row's check state (rows in list order).
    void SetSOChecked(int row, bool on);
    bool IsSOChecked(int row) const;
    int SOCount() const;
    bool IsInitialised() const { return m_bInitDone; }

protected:
    void showEvent(QShowEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void OnEnter(bool always);
    void reject() override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    // The failure path of OnOK.
    void Fail(const QString &text, int servicesStarted);
    int SelectSO(const QString &userSOList, QString &failText);
    CAdvStatic *AddStatic(int id, const QString &text, const QRect &du);
    void ShowSaveMark();
    QRect Du(const QRect &r) const;

    int m_bMulti = 0;
    int m_bSaveSOSel = 1;
    QString m_strSOListSeled;
    QImage m_bmpBg;
    QLineEdit *m_edtUser = nullptr;
    QLineEdit *m_edtPwd = nullptr;
    CAdvStatic *m_stcTitle = nullptr, *m_stcClose = nullptr, *m_stcUser = nullptr, *m_stcPwd = nullptr;
    CAdvStatic *m_stcOK = nullptr, *m_stcCancel = nullptr, *m_stcHint = nullptr, *m_stcSOPrompt = nullptr;
    CAdvStatic *m_stcSelAll = nullptr, *m_stcClearAll = nullptr, *m_stcSaveSOSel = nullptr;
    CAdvListCtrl *m_lstSO = nullptr;
    QFont m_fontEdit;
    bool m_bInitDone = false;
};

// The main frame and its top bar (null when there is none).
QWidget *KP_LoginFrame();
QWidget *KP_LoginTopBar();

// Opens the login dialog modally over the frame; 1 when a user logged in.
int KP_DisplayLoginDlg(QWidget *frame);

// The login configuration (server, user name, password, port) as the login last read it.
_stConnCfg &KP_LsConfig();

// The login's services: the login dialog, the system information, the user log, the rights and ID
// maps, and the login-server link (logout, heartbeat, silent re-login, configuration).
void KP_InstallLoginServices();
