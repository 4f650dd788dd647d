// The top bar of the main frame: company name and logo, clock, user, device states and the command strip.
#pragma once

#include "core/shell/KpMainFrame.h"
#include "core/base/WebCtrlBar.h"

#include <QDateTime>


// What the bar needs of the main frame, the devices and the system information.
class CTopBarHost
{
public:
    virtual ~CTopBarHost() = default;
    // Company name of the system information; empty: the product title is shown.
    virtual QString GetCompanyName() = 0;
    virtual int IsHostedAccount() { return 0; }
    // The short-message account is set ([smsAcctId] and [smsPwd] of [sysInfo] both non-empty).
    virtual int IsSmsSenderConfigured() { return 0; }
    // The sender's stopped flag (read under the sender's lock).
    virtual int IsSmsSenderStopped() { return 1; }
    virtual void StopSmsSender() {}
    virtual void StartSmsSender() {}
    virtual int StartScReader() { return 0; }
    virtual int LoadScKeyAndStart() { return 0; }
    // Runs a command of the frame or the navigation bar: "kpHelp", "setModShow", "collapseAll", "toggle",
    // "kpUser", "dataBackup", "closeAllwin", "mdfyPwd", "logout", "OLUpd", "aboutSW", "exit".
    virtual void RunFrameCommand(const QString &command) = 0;
};

class CTopBar : public CWebCtrlBar
{
    Q_OBJECT
public:
    explicit CTopBar(CTopBarHost *host = nullptr);

    void SetHost(CTopBarHost *host) { m_pHost = host; }

    int LoadPage();
    // The page as LoadPage writes it, for the given moment.
    QString BuildPage(const QDateTime &now);
    void SetEquipDisabled(const QString &id, int disabled);
    void SetSCReaderState(int connected);
    void UpdateProductName();
    qintptr OnDisEquipState(quintptr wParam, qintptr lParam);
    qintptr OnChgEquipState(quintptr wParam, qintptr lParam);

    bool OnBeforeNavigate2(QString url, QString frame, QByteArray postData, quint32 postLen, QString headers) override;

    int m_bReaderHidden = 0;
    int m_bReaderConn = 0;

protected:
    bool event(QEvent *e) override;

private:
    QString ImageFolder() const;
    void ReconnectScReader();
    void RestartSmsSender();

    CTopBarHost *m_pHost = nullptr;
};
