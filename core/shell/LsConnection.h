// Client of the login server: one TCP link, owned by a connection thread while idle and
// borrowed by the calls on the UI thread (request / parked / release events).
#pragma once

#include "core/base/KpFrameMessages.h"   // WM_FORCE_LOGOUT: posted to the owner when the link ends
#include "core/shell/LsMethod.h"
#include "platform/net/TcpSocket.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class QObject;

// Timer of the owner window that drives the heartbeat.
inline constexpr int kLsHeartbeatTimer = 1;

// Database connection settings handed out by the login server.
struct LsDbSettings
{
    QString server;        // Data Source
    QString catalog;       // Initial Catalog
    QString userId;        // User Id
    QString password;      // Password
    int netMode = 0;       // 1: the database server is reached across the internet
    int synJournal = 0;    // 1: the client keeps the sync journal
};

// Text of a refusal reason code; empty for a code without text.
QString LsReasonText(int code);

class LsConnection
{
public:
    LsConnection();
    ~LsConnection();
    LsConnection(const LsConnection &) = delete;
    LsConnection &operator=(const LsConnection &) = delete;

    int LsLogin(const QString &userName, const QString &server, const QString &port, const QString &digest,
                int *newClient, int silent);
    int LsLogout();
    int LsGetSOList(const QString &server, const QString &port, QStringList &output);
    int LsNoticeSyn();
    int LsHeartbeat();
    int ConnectLoginServer();

    int GetServerIPByCustomerID(const QString &customerId, quint32 *addr);
    int ResolveHostIP(const QString &host, quint32 *addr);
    static int IsPrivateIP(int *isPrivate, const QString &dotted);
    int GetLocalIP(QString &out);
    static int IsGuidText(const QString &text);

    int CheckLoginCred();
    void ParseLoginUser();
    int GetDbCfg();
    void BuildKeepLiveCred();

    // What the rest of the system reads after a login.
    int IsConnected() const { return m_connected.load(); }
    int IsLoggedIn() const { return m_loggedIn.load(); }
    int IsHosted() const { return m_hosted; }
    const QString &DbVersion() const { return m_dbVer; }
    const QStringList &RightsPairs() const { return m_rights; }
    const QStringList &DesktopItems() const { return m_desktop; }
    // The desktop settings keep the list in step with the table they saved.
    void SetDesktopItems(const QStringList &items) { m_desktop = items; }
    const QString &CurrentUserName() const { return m_curUserName; }
    const QHash<QString, QString> &LoginResult() const { return m_loginResult; }
    const LsDbSettings &DbSettings() const { return m_db; }
    const QString &KeepLiveCred() const { return m_keepLive; }
    const QString &ServerAddressText() const { return m_serverAddrText; }
    // The text of the last failure that was not shown (silent calls).
    const QString &LastError() const { return m_lastError; }

    // Inputs supplied by the application (product numbers, branch object, owner window, ...).
    void SetMainWindow(QObject *w) { m_mainWindow = w; }
    void SetProductNumbers(int no, int subNo) { m_productNo = no; m_productSubNo = subNo; }
    void SetBranchObject(const QString &table, const QString &noun) { m_soTable = table; m_soNoun = noun; }
    void SetHosted(int hosted) { m_hosted = hosted ? 1 : 0; }
    void SetDbSettings(const LsDbSettings &s) { m_db = s; }
    // Base address of the address service ("http://host[:port]").
    void SetAddressService(const QString &base) { m_ipMapBase = base; }
    void SetConnectTimeout(int ms) { m_connectTimeoutMs = ms; }
    // The longest wait for one network step of a call (10 minutes; shorter in tests).
    void SetCallWaitLimit(int ms) { m_callWaitMs = ms; }
    // The connection thread's longest silence on the link (30 minutes).
    void SetIdleLimit(int ms) { m_idleLimitMs = ms; }
    // The login result and server address that GetDbCfg and CheckLoginCred work on (tools, tests).
    void SetLoginResult(const QHash<QString, QString> &r) { m_loginResult = r; }
    void SetServerAddressText(const QString &a) { m_serverAddrText = a; }
    void SetSilent(int silent) { m_silent = silent; }
    // Called where the application must end (a configuration that cannot be resolved).
    std::function<void(int)> onExitApp;
    // Starts the login configuration tool.
    std::function<void()> onStartConfigTool;

private:
    enum { kEvNet, kEvRequest, kEvParked, kEvRelease, kEvSpare4, kEvClose, kEvSpare6, kEvCount };
    static constexpr int kThreadWaitMs = 1800000;
    static constexpr int kCallWaitMs = 600000;
    static constexpr int kCallLengthLimit = 10485760;

    void LsConnThread();
    void endThread();
    void joinThread();
    void resetEvents();
    void setEvent(int i);
    void resetEvent(int i);
    // 1 when the thread has parked; 0 on a time-out or when the thread is gone.
    int borrow();
    void release();
    // 1 a reply was received, 0 time-out, -1 send or receive failure (err).
    int call(const std::function<void(LsMethod &)> &build, QString &err);
    void setCallLimits();

    void msg(const QString &text, bool honourSilent = true);
    int ask(const QString &text);
    void msgFromThread(const QString &text);
    void log(const QString &line);
    void debugLog(const QString &line);
    void startConfigTool();
    // The process's connection hands its database settings to the gateway.
    void applyToGateway();
    void readDebugFlag();

    kp::net::TcpSocket m_socket;
    quint32 m_serverAddr = 0;
    // events
    std::mutex m_evMutex;
    std::condition_variable m_evCond;
    bool m_ev[kEvCount] = {};
    bool m_threadEnded = true;
    kp::net::Waker m_waker;
    std::thread m_thread;

    QString m_keepLive;
    QString m_serverText;
    QString m_serverAddrText;
    QString m_customerId;
    quint16 m_port = 0;
    QString m_digest;
    QString m_userName;
    quint32 m_private[4][2];
    int m_debNet = 0;
    int m_silent = 0;
    int m_hosted = 0;
    LsMethod m_method;
    QHash<QString, QString> m_loginResult;
    QString m_heartbeatKind = QStringLiteral("keepLive");
    std::atomic<int> m_connected{0};
    std::atomic<int> m_loggedIn{0};
    QPointer<QObject> m_owner;
    QPointer<QObject> m_mainWindow;
    QString m_dbVer;
    QStringList m_rights;
    QStringList m_desktop;
    QString m_curUserName;
    LsDbSettings m_db;
    int m_newClient = 0;
    QString m_lastError;

    int m_productNo = 0;
    int m_productSubNo = 0;
    QString m_soTable;
    QString m_soNoun;
    QString m_ipMapBase;
    int m_connectTimeoutMs = 20000;
    int m_callWaitMs = kCallWaitMs;
    int m_idleLimitMs = kThreadWaitMs;
};

// The single connection of the process.
LsConnection &TheLsConnection();

int LsLogin(const QString &userName, const QString &server, const QString &port, const QString &digest,
            int *newClient, int silent);
int LsLogout();
int LsGetSOList(const QString &server, const QString &port, QStringList &output);
int LsNoticeSyn();
int LsHeartbeat(LsConnection &conn);
