/*
 * Keeps one TCP session with the login server and runs the named calls over it: login, logout,
 * list fetch, sync notice and heartbeat. A connection thread watches the socket and echoes
 * whatever the server sends; a caller that wants to talk first makes that thread park, exchanges
 * one request and reply through the shared m_method, then lets it go on. Connecting resolves the
 * server, opens the socket and starts the thread. A successful login checks the returned
 * credential, then derives the user, the database settings and the credential text that later
 * calls send. The free functions at the end work on one process-wide connection, and only that one
 * writes to the program's globals.
 */
#include "core/shell/LsConnection.h"

#include "core/shell/LsEnv.h"
#include "core/shell/LsScramble.h"
#include "core/shell/LsWire.h"
#include "core/data/DataAgent.h"
#include "core/data/KpGlobals.h"
#include "platform/net/Http.h"
#include "platform/win/MessageBoxService.h"

#include <QCoreApplication>
#include <QDate>
#include <QObject>
#include <QThread>
#include <QTime>

#include <cmath>

namespace {

// Decimal value of the leading digits (as the old _wtoi).
int leadingInt(const QString &s)
{
    // Skips blanks, takes one sign, then stops at the first other character: " 8080abc" gives
    // 8080, and text without digits gives 0, which LsLogin and LsGetSOList refuse as a port. The
    // loop stops adding digits once v reaches the int limit and the value is then capped, so
    // "99999999999" gives 2147483647 and not an overflow.
    qsizetype i = 0;
    while (i < s.size() && s.at(i).isSpace())
        ++i;
    bool neg = false;
    if (i < s.size() && (s.at(i) == u'-' || s.at(i) == u'+'))
        neg = s.at(i++) == u'-';
    qint64 v = 0;
    while (i < s.size() && s.at(i) >= u'0' && s.at(i) <= u'9' && v < 0x7FFFFFFF)
        v = v * 10 + (s.at(i++).unicode() - '0');
    v = std::min<qint64>(v, 0x7FFFFFFF);
    return int(neg ? -v : v);
}

// The %s of QString::asprintf expects UTF-8, hence qUtf8Printable; its temporary buffer lives
// until the call is done. The format must hold as many %s as there are arguments, since nothing
// checks this here.
QString fmt(const char *f, const QString &a) { return QString::asprintf(f, qUtf8Printable(a)); }
QString fmt(const char *f, const QString &a, const QString &b)
{
    return QString::asprintf(f, qUtf8Printable(a), qUtf8Printable(b));
}

}  // namespace

// A code without a text, such as 6, gives an empty string; LsLogin then shows its "reason unknown"
// message instead.
QString LsReasonText(int code)
{
    switch (code) {
    case 0: return QStringLiteral("登录成功");
    case 1: return QStringLiteral("登录信息不正确 ");
    case 2: return QStringLiteral("用户名或密码不正确");
    case 3: return QStringLiteral("服务器忙，请稍后登录");
    case 4: return QStringLiteral("服务器版本非法");
    case 5: return QStringLiteral("服务器未能成功完成用户身份验证");
    case 7: return QStringLiteral("该用户未能加入登录用户列表");
    case 8: return QStringLiteral("该用户已登录，服务器不允许同一用户登录多次");
    case 9: return QStringLiteral("服务器已升级到更高的版本，需要升级客户端才能登录");
    case 10: return QStringLiteral("服务器低于客户端要求的版本，需要升级服务器才能登录");
    default: return QString();
    }
}

LsConnection::LsConnection()
{
    static const quint32 ranges[4][2] = {{0x0A000000u, 0x0AFFFFFFu},
                                         {0xAC100000u, 0xAC1FFFFFu},
                                         {0xC0A80000u, 0xC0A8FFFFu},
                                         {0x7F000000u, 0x7FFFFFFFu}};
    for (int i = 0; i < 4; ++i) {
        m_private[i][0] = ranges[i][0];
        m_private[i][1] = ranges[i][1];
    }
    m_method.Reserve(1024);
}

// m_loggedIn is cleared first so that endThread posts no forced logout while the object goes away.
// The join is needed because destroying a std::thread that is still joinable terminates the
// program.
LsConnection::~LsConnection()
{
    m_loggedIn = 0;
    if (m_thread.joinable()) {
        setEvent(kEvClose);
        m_thread.join();
    }
}

// ---- events ------------------------------------------------------------------------------

void LsConnection::resetEvents()
{
    // Runs before a new connection thread starts. A kEvClose set for a thread that had already
    // ended would otherwise still stand and end the new thread at its first wake-up.
    std::lock_guard<std::mutex> lk(m_evMutex);
    for (bool &e : m_ev)
        e = false;
    m_waker.drain();
}

// The connection thread can be sleeping in two places: parked on m_evCond, or in waitReadable on
// the socket. Both are therefore woken, and the flag set under the mutex tells the thread why.
void LsConnection::setEvent(int i)
{
    {
        std::lock_guard<std::mutex> lk(m_evMutex);
        m_ev[i] = true;
    }
    m_evCond.notify_all();
    m_waker.wake();
}

void LsConnection::resetEvent(int i)
{
    std::lock_guard<std::mutex> lk(m_evMutex);
    m_ev[i] = false;
}

// Asks the connection thread to stop using the socket: kEvRequest wakes it, and it answers with
// kEvParked. Returns 1 when the caller has the socket to itself and must call release afterwards;
// returns 0 when the thread has ended or did not answer within kThreadWaitMs.
int LsConnection::borrow()
{
    std::unique_lock<std::mutex> lk(m_evMutex);
    if (m_threadEnded)
        return 0;
    m_ev[kEvParked] = false;  // a late answer to an earlier request that timed out
    m_ev[kEvRequest] = true;
    m_waker.wake();
    const bool parked = m_evCond.wait_for(lk, std::chrono::milliseconds(kThreadWaitMs),
                                          [this] { return m_ev[kEvParked] || m_threadEnded; });
    if (!parked || !m_ev[kEvParked]) {
        // The request may still be seen after the time limit. With the release already set, a
        // thread that parks late goes straight on instead of waiting for a caller who has given
        // up.
        m_ev[kEvRelease] = true;
        lk.unlock();
        m_evCond.notify_all();
        m_waker.wake();
        return 0;
    }
    m_ev[kEvParked] = false;
    return 1;
}

void LsConnection::release() { setEvent(kEvRelease); }

void LsConnection::setCallLimits()
{
    m_method.m_waitLimit = m_callWaitMs;
    m_method.m_lengthLimit = kCallLengthLimit;
    m_method.m_socket = &m_socket;
}

// One exchange with the server: borrow the socket, build and send the request, read the reply,
// release. Returns 0 if the socket could not be borrowed, -1 if the exchange failed, with the
// reason in err, and 1 if a reply is in m_method. The caller must read that reply before the next
// call, which resets m_method.
int LsConnection::call(const std::function<void(LsMethod &)> &build, QString &err)
{
    err.clear();
    if (!borrow())
        return 0;
    // m_method is touched only after the borrow has succeeded, so a failed borrow leaves the
    // former content in place; callers therefore look at the return value before they read
    // anything.
    m_method.Reset();
    build(m_method);
    const bool ok = m_method.Send(err) && m_method.Receive(err);
    release();
    setCallLimits();
    if (!ok) {
        // A whole reply without a method name is judged by the caller as a wrong reply.
        if (err.isEmpty() && m_method.UsedLength() > 0)
            return 1;
        return -1;
    }
    return 1;
}

// ---- the connection thread ---------------------------------------------------------------

void LsConnection::LsConnThread()
{
    // The thread has a message object of its own, so an echo cannot overwrite a reply that a
    // caller is still reading from m_method after release.
    LsMethod echo;
    echo.Reserve(1024);
    echo.m_lengthLimit = 1024;
    echo.m_waitLimit = kThreadWaitMs;
    echo.m_socket = &m_socket;

    if (!m_socket.isOpen()) {
        msgFromThread(QString::asprintf("网络异常，未能设置服务器端调用或关闭连接事件，错误码:%d", m_socket.lastError()));
        endThread();
        return;
    }
    for (;;) {
        const auto ready = m_socket.waitReadable(&m_waker, m_idleLimitMs);
        if (ready == kp::net::TcpSocket::Readable) {
            // A call of the server: echo it unchanged.
            QString err;
            // Receive and Send must both succeed for the thread to go on. After a failure of
            // either the connection is given up, and the error goes to the log only if m_debNet is
            // set.
            if (echo.Receive(err) && echo.Send(err))
                continue;
            if (m_debNet)
                log(QStringLiteral("LsConnThread：") + err);
            break;
        }
        if (ready == kp::net::TcpSocket::PeerClosed)
            break;
        if (ready == kp::net::TcpSocket::TimedOut) {
            msgFromThread(QStringLiteral("与服务器之间的连接超时！"));
            break;
        }
        if (ready == kp::net::TcpSocket::Failed) {
            msgFromThread(QString::asprintf("设置等待网络事件标志失败！错误码：%d", m_socket.lastError()));
            break;
        }
        // Drained before the flags are read: an event set after this point wakes the next wait
        // again, so no wake-up is lost.
        m_waker.drain();
        std::unique_lock<std::mutex> lk(m_evMutex);
        // A request goes before a close. If both are set, the close is seen on the next pass,
        // because the release that ends the parking also wakes the waker.
        if (m_ev[kEvRequest]) {
            m_ev[kEvRequest] = false;
            m_ev[kEvParked] = true;
            lk.unlock();
            m_evCond.notify_all();
            lk.lock();
            // Parked: the caller owns the socket now. This wait has no time limit and does not
            // look at kEvClose, so a borrow without its release would leave the thread here and
            // make every join hang.
            m_evCond.wait(lk, [this] { return m_ev[kEvRelease]; });
            m_ev[kEvRelease] = false;
            continue;
        }
        if (m_ev[kEvClose]) {
            m_ev[kEvClose] = false;
            break;
        }
        // Woken for nothing that needs work, for instance by the wake-up that came with a release.
        // A release left standing would end the next parking at once, while the caller is still
        // using the socket.
        for (int i : {kEvParked, kEvRelease, kEvSpare4, kEvSpare6})
            m_ev[i] = false;
    }
    endThread();
}

// The common end of the connection thread. Setting m_threadEnded and notifying frees a caller
// waiting in borrow, which then gets 0. Clearing m_connected makes the next login connect anew.
void LsConnection::endThread()
{
    {
        std::lock_guard<std::mutex> lk(m_evMutex);
        m_threadEnded = true;
    }
    m_evCond.notify_all();
    if (QObject *owner = m_owner.data())
        kpKillOwnerTimer(owner, kLsHeartbeatTimer);
    m_socket.close();
    m_connected = 0;
    // Posted only when a session was still logged in, that is, when the connection was lost.
    // LsLogout and the destructor clear m_loggedIn before they ask for the close, so they end
    // without this message.
    if (m_loggedIn && m_owner)
        kpPostOwnerMessage(m_owner.data(), WM_FORCE_LOGOUT, 0, 1);
}

// A thread that joins itself would make std::thread throw, hence the test of the thread id.
void LsConnection::joinThread()
{
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}

// ---- connect -----------------------------------------------------------------------------

int LsConnection::ConnectLoginServer()
{
    // Expects m_serverText and m_port to be set by the caller. The debug flag is read here, so a
    // change of the setting takes hold at the next connect.
    readDebugFlag();
    // The previous thread must be joined before m_thread is assigned again, as assigning to a
    // joinable std::thread terminates the program. After LsLogout it can still be on its way out,
    // since the logout does not wait for it.
    if (m_thread.joinable()) {
        setEvent(kEvClose);
        joinThread();
    }
    m_socket.close();

    if (m_serverText.isEmpty()) {
        if (ask(QStringLiteral("登录软件之前需首先填写登录配置！是否现在填写?")) == IDYES)
            startConfigTool();
        return 0;
    }
    quint32 addr = 0;
    int ok;
    // Text that starts with "{" is a customer ID, which is looked up over HTTP; other text is a
    // host name or an address to resolve directly.
    if (m_serverText.startsWith(u'{')) {
        m_customerId = m_serverText;
        ok = GetServerIPByCustomerID(m_customerId, &addr);
    } else {
        ok = ResolveHostIP(m_serverText, &addr);
        if (!ok)
            msg(fmt("无法得到服务器 “%s” 的 IP 地址，连接登录服务器失败！", m_serverText));
    }
    if (!ok) {
        if (m_silent) {
            // A silent re-login goes back to its caller, which returns to the login dialog.
            m_lastError = fmt("无法得到服务器 “%s” 的 IP 地址，连接登录服务器失败！", m_serverText);
            log(m_lastError);
            return 0;
        }
        if (ask(QStringLiteral("是否现在修改登录配置?")) == IDYES)
            startConfigTool();
        // Reached after either answer to the question: without a usable server address an
        // interactive connect asks the program to exit.
        if (onExitApp)
            onExitApp(1);
        return 0;
    }
    m_serverAddr = addr;
    // From here on the text is the dotted address that was reached. GetDbCfg uses m_serverAddrText
    // to tell a private server from a public one and to replace database addresses that hold only
    // on the server's side.
    m_serverText = m_serverAddrText = kp::net::Ipv4Text(addr);

    if (!m_socket.create()) {
        msg(QString::asprintf("创建 socket 失败！错误码: %d", m_socket.lastError()));
        return 0;
    }
    if (!m_socket.connectTo(addr, m_port, m_connectTimeoutMs)) {
        msg(QString::asprintf("连接登录服务器失败！错误码: %d", m_socket.lastError()));
        m_socket.close();
        return 0;
    }
    // The events, the owner, the call limits and m_threadEnded have to be set before the thread
    // starts, because it and the callers of borrow read them at once.
    resetEvents();
    m_owner = m_mainWindow;
    setCallLimits();
    m_connected = 1;
    {
        std::lock_guard<std::mutex> lk(m_evMutex);
        m_threadEnded = false;
    }
    // The timer is set before the thread starts. Were it set afterwards, a thread that ended at
    // once could kill the timer before it existed, and it would then run on without a connection.
    if (m_owner)
        kpSetOwnerTimer(m_owner.data(), kLsHeartbeatTimer, 1680000);
    // Creating a std::thread throws when the system refuses one. No endThread will run then, so
    // the handler itself undoes the timer, the connected flag and the socket.
    try {
        m_thread = std::thread([this] { LsConnThread(); });
    } catch (...) {
        {
            std::lock_guard<std::mutex> lk(m_evMutex);
            m_threadEnded = true;
        }
        if (m_owner)
            kpKillOwnerTimer(m_owner.data(), kLsHeartbeatTimer);
        m_connected = 0;
        msg(QStringLiteral("启动连接管理线程失败！"));
        m_socket.close();
        return 0;
    }
    return 1;
}

// ---- calls -------------------------------------------------------------------------------

int LsConnection::LsLogin(const QString &userName, const QString &server, const QString &port,
                          const QString &digest, int *newClient, int silent)
{
    // Returns 1 when logged in, otherwise 0, with *newClient set to 1 if the server refused with
    // code 9. The silent flag stays in force after the call, so messages of a later LsLogout or
    // LsGetSOList also go to m_lastError until another login changes it.
    m_newClient = 0;
    if (newClient)
        *newClient = 0;
    m_silent = silent;
    m_lastError.clear();
    m_serverText = server;
    const int p = leadingInt(port);
    if (p <= 0 || p > 0xFFFF)
        return 0;
    m_port = quint16(p);
    // An empty user name or digest keeps the one from the previous login; the silent re-login
    // relies on this and passes both empty.
    if (!userName.isEmpty())
        m_userName = userName;
    if (!digest.isEmpty())
        m_digest = digest;
    if (!m_connected && !ConnectLoginServer())
        return 0;

    // A failed lookup does not stop the login: GetLocalIP leaves "NA" in ip, and that is sent. The
    // items are told apart by position, so the customer ID of a hosted server goes at the end.
    QString ip;
    GetLocalIP(ip);
    QStringList items{m_digest, QStringLiteral("3.0.0.0"), ip, m_userName, QString::number(m_productNo),
                      QString::number(m_productSubNo)};
    if (m_hosted)
        items << m_customerId;
    const QString list = LsMethod::JoinNulList(items);
    QString err;
    const int r = call([&](LsMethod &m) { m.SetMethod(QStringLiteral("Login")) && m.AddArg(list); }, err);
    if (r == 0) {
        msg(QStringLiteral("连接超时，登录失败！"));
        return 0;
    }
    if (r < 0) {
        msg(err);
        return 0;
    }
    int result = 0;
    QString pairs;
    // The reads take the arguments in the order they were sent, first the result number, then the
    // list of pairs, so the two reads must not change places.
    if (m_method.GetMethod() != QLatin1String("LoginRes") || !m_method.ReadInt(&result) ||
        !m_method.ReadArg(&pairs)) {
        msg(QStringLiteral("服务器未返回正确的登录结果，登录失败！"));
        return 0;
    }
    m_loginResult.clear();
    const QStringList kv = LsMethod::SplitNulList(pairs);
    // The list alternates key and value, hence the step of two. A last key without a value is
    // stored with an empty one, because value() returns a default beyond the end where at() would
    // not be allowed.
    for (qsizetype i = 0; i < kv.size(); i += 2)
        m_loginResult.insert(kv.at(i), kv.value(i + 1));

    if (result != 0) {
        const QString code = m_loginResult.value(QStringLiteral("msg"));
        if (!code.isEmpty()) {
            const int c = leadingInt(code);
            // Code 9 means that the server needs a newer client. The flag is passed on separately
            // because the caller treats it differently from other refusals: silentRelogin returns
            // 2 for it and 0 for the rest.
            if (c == 9) {
                m_newClient = 1;
                if (newClient)
                    *newClient = 1;
            }
            const QString text = LsReasonText(c);
            msg(text.isEmpty() ? QStringLiteral("登录失败，原因未知") : fmt("登录失败，原因是：%s", text));
        } else {
            msg(QStringLiteral("登录失败，原因未知"));
        }
        return 0;
    }
    if (!CheckLoginCred()) {
        msg(QStringLiteral("登录过程已完成，但数据异常，登录失败！"));
        LsLogout();
        return 0;
    }
    // These three steps read m_loginResult, so they come after the credential check.
    ParseLoginUser();
    GetDbCfg();
    BuildKeepLiveCred();
    // Set last: if the connection drops during the steps above, endThread does not yet post a
    // forced logout.
    m_loggedIn = 1;
    return 1;
}

// Rebuilds the credential from the other values of the reply and compares it with the one the
// server sent. It returns 0 if one of the six keys is absent, if the login time is not a usable
// number, or if the two texts differ in a single character or its case.
int LsConnection::CheckLoginCred()
{
    static const char *const keys[] = {"srcIP", "userName", "lt", "userID", "guid", "cred"};
    for (const char *k : keys)
        if (!m_loginResult.contains(QLatin1String(k)))
            return 0;
    bool okNum = false;
    const double lt = m_loginResult.value(QStringLiteral("lt")).toDouble(&okNum);
    // The limit is the last day of the year 9999 in this day count. It keeps out infinite and
    // absurd values before they are turned into integers.
    if (!okNum || !std::isfinite(lt) || std::fabs(lt) > 2958465.0)
        return 0;
    // OLE date: days since 30 December 1899, the fraction the time of day (rounded to the second).
    double days = std::floor(lt);
    // For 45000.76 the fraction gives 65664 seconds, which is 18:14:24, so the minute used below
    // is 14.
    qint64 secs = qRound64((lt - days) * 86400.0);
    // Rounding can reach a full day: a fraction of 0.999999 gives 86399.9 and rounds to 86400.
    // That is midnight of the next day, so the day has to move on too, as the day of the month
    // goes into the check text.
    if (secs >= 86400) {
        secs -= 86400;
        days += 1;
    }
    const QDate d = QDate(1899, 12, 30).addDays(qint64(days));
    const int minute = int((secs / 60) % 60);
    // Only the day of the month and the minute of the login time take part. For a hosted server
    // the customer ID stands in for the guid of the reply.
    const QString check = kp::ls::LoginCheckText(m_loginResult.value(QStringLiteral("srcIP")), m_loginResult.value(QStringLiteral("userName")),
                                                 d.day(), minute, m_loginResult.value(QStringLiteral("userID")),
                                                 m_hosted ? m_customerId : m_loginResult.value(QStringLiteral("guid")));
    return ScrambleCred(check) == m_loginResult.value(QStringLiteral("cred")) ? 1 : 0;
}

void LsConnection::ParseLoginUser()
{
    m_curUserName = m_loginResult.value(QStringLiteral("userName"));
    // A separate LsConnection object keeps its user to itself; only the process-wide one sets the
    // program's current user.
    if (this == &TheLsConnection())
        g_strCurrUserName = m_curUserName;
    // Empty parts are dropped, so "a||b" gives two entries and an absent key gives an empty list.
    m_rights = m_loginResult.value(QStringLiteral("rights")).split(u'|', Qt::SkipEmptyParts);
    m_desktop = m_loginResult.value(QStringLiteral("mydesktop")).split(u'|', Qt::SkipEmptyParts);
}

// Takes the four connection values from the reply's connection string, adjusts the server address
// to what this client can reach, and hands the result to the data layer. A value counts only if
// its key is found and a ';' follows, the last one included; otherwise it returns 0.
int LsConnection::GetDbCfg()
{
    if (m_loginResult.contains(QStringLiteral("dbVer")))
        m_dbVer = m_loginResult.value(QStringLiteral("dbVer"));
    QString dsn = m_loginResult.value(QStringLiteral("dsn"));
    UnscrambleDsn(dsn);

    static const char *const keys[] = {"Data Source=", "Initial Catalog=", "User Id=", "Password="};
    QString *fields[] = {&m_db.server, &m_db.catalog, &m_db.userId, &m_db.password};
    for (int i = 0; i < 4; ++i) {
        const QLatin1String key(keys[i]);
        const qsizetype at = dsn.indexOf(key);
        const qsizetype from = at < 0 ? -1 : at + key.size();
        const qsizetype end = from < 0 ? -1 : dsn.indexOf(u';', from);
        if (end < 0) {
            // The password's value is left out of the text.
            QString shown = dsn;
            const qsizetype pw = shown.indexOf(QLatin1String("Password="));
            if (pw >= 0) {
                const qsizetype v = pw + 9;
                const qsizetype e = shown.indexOf(u';', v);
                shown.remove(v, (e < 0 ? shown.size() : e) - v);
            }
            const QString text = fmt("服务器返回的数据库连接串不正确。dsn=%s", shown);
            log(text);
            msg(text);
            applyToGateway();
            return 0;
        }
        *fields[i] = dsn.mid(from, end - from);
    }
    debugLog(fmt("GetDbCfg：LSServer=%s;", m_serverAddrText));

    QString &ds = m_db.server;
    // A backslash separates host and instance. A loopback host was meant from the server's own
    // view, so the login server's address takes its place and the part from the backslash on is
    // kept.
    const qsizetype slash = ds.indexOf(u'\\');
    if (slash >= 0) {
        // A named instance.
        if (ds.size() >= 4 && ds.startsWith(QLatin1String("127."), Qt::CaseInsensitive))
            ds = m_serverAddrText + ds.mid(slash);
        m_db.netMode = 0;
    } else {
        const qsizetype comma = ds.indexOf(u',');
        const QString host = comma < 0 ? ds : ds.left(comma);
        const QString portPart = comma < 0 ? QString() : ds.mid(comma);
        debugLog(fmt("GetDbCfg：strDBAddr=%s;Port=%s", host, portPart));
        int lsPrivate = 0, dbPrivate = 0;
        const int lsOk = IsPrivateIP(&lsPrivate, m_serverAddrText);
        const int dbOk = IsPrivateIP(&dbPrivate, host);
        if (!lsOk || !dbOk) {
            // A database host given by name stays as it is; the rest of the settings still apply.
            log(fmt("确定服务器地址：“%s”或数据库IP地址“%s”是否是私网IP失败！", m_serverAddrText, host));
            if (lsOk)
                m_db.netMode = lsPrivate ? 0 : 1;
        } else if (lsPrivate) {
            debugLog(fmt("GetDbCfg：LSServer=%s is private.", m_serverAddrText));
            if (host.size() >= 4 && host.startsWith(QLatin1String("127."))) {
                debugLog(fmt("GetDbCfg：DBServer=%s is localhost,change to LSServer %s.", host, m_serverAddrText));
                ds = m_serverAddrText + portPart;
            }
            m_db.netMode = 0;
        } else {
            debugLog(fmt("GetDbCfg：LSServer=%s is public.", m_serverAddrText));
            // A login server with a public address is reached from outside its network, where a
            // private database address leads nowhere, so the server's own address is used.
            // Loopback counts as private here as well.
            if (dbPrivate) {
                debugLog(fmt("GetDbCfg：DBServer=%s is private,change to LSServer %s.", host, m_serverAddrText));
                ds = m_serverAddrText + portPart;
            }
            m_db.netMode = 1;
        }
        if (lsOk && dbOk)
            debugLog(fmt("GetDbCfg：DSN:Provider=sqloledb;Data Source=%s;Initial Catalog=%s;", ds, m_db.catalog));
    }
    m_db.synJournal = m_loginResult.value(QStringLiteral("IsSynData")) == QLatin1String("1") ? 1 : 0;
    applyToGateway();
    return 1;
}

// Only the process-wide connection may change the program's database settings. They are stored in
// g_stDbEnv even when there is no data agent yet; the network mode and the journal flag are passed
// on only if one exists.
void LsConnection::applyToGateway()
{
    if (this != &TheLsConnection())
        return;
    _stConnCfg &c = g_stDbEnv.sqlCfg;
    c.field[1] = m_db.server;
    c.field[2] = m_db.userId;
    c.field[3] = m_db.password;
    c.field[4] = m_db.catalog;
    if (g_pDataAgent) {
        g_pDataAgent->SetConnNetMode(m_db.netMode);
        g_pDataAgent->SetSynData(m_db.synJournal);
    }
    // A hook that is already set is left alone. The leading :: picks the free function, since
    // inside the class the plain name means the member.
    if (!g_stDbEnv.lsNoticeSyn)
        g_stDbEnv.lsNoticeSyn = [] { ::LsNoticeSyn(); };
}

// Builds the text that identifies the session in Logout and Notice calls: user ID and credential,
// with the customer ID in front for a hosted server. It stays empty if either value is missing,
// and LsLogout then takes it that there is nothing to log out.
void LsConnection::BuildKeepLiveCred()
{
    m_keepLive.clear();
    const QString uid = m_loginResult.value(QStringLiteral("userID"));
    const QString cred = m_loginResult.value(QStringLiteral("cred"));
    if (uid.isEmpty() || cred.isEmpty())
        return;
    QStringList items;
    if (m_hosted)
        items << m_customerId;
    items << uid << cred;
    m_keepLive = LsMethod::JoinNulList(items);
}

// Returns 1 when the server confirmed the logout or there was no session to end. If the server
// does not confirm it, the connection stays open and m_keepLive is kept, so the logout can be
// tried again.
int LsConnection::LsLogout()
{
    if (m_keepLive.isEmpty() || !m_connected)
        return 1;
    QString err;
    const QString cred = m_keepLive;
    const int r = call([&](LsMethod &m) { m.SetMethod(QStringLiteral("Logout")) && m.AddArg(cred); }, err);
    if (r == 0) {
        msg(QStringLiteral("连接超时，退出登录失败！"));
        return 0;
    }
    if (r < 0) {
        msg(err);
        return 0;
    }
    // Cleared on any reply, and before the close below, so that the ending thread does not report
    // a forced logout.
    m_loggedIn = 0;
    int result = -1;
    if (m_method.GetMethod() != QLatin1String("LogoutRes") || !m_method.ReadInt(&result)) {
        msg(QStringLiteral("服务器未返回正确的注销结果，退出登录失败！"));
        return 0;
    }
    if (result != 0) {
        msg(QStringLiteral("退出登录失败！"));
        return 0;
    }
    setEvent(kEvClose);
    // Set here without waiting for the thread, so that a login right after this one goes through
    // ConnectLoginServer, which joins the old thread first.
    m_connected = 0;
    // The session's credential ends with it: a later failed login has nothing to log out.
    m_keepLive.clear();
    return 1;
}

// Needs a connection but no login. On success output holds an even number of entries in pairs, or
// none when the server reports that it has no list; it is empty on every failure.
int LsConnection::LsGetSOList(const QString &server, const QString &port, QStringList &output)
{
    output.clear();
    m_serverText = server;
    const int p = leadingInt(port);
    if (p <= 0 || p > 0xFFFF)
        return 0;
    m_port = quint16(p);
    if (!m_connected && !ConnectLoginServer())
        return 0;
    // For a hosted server the customer ID goes in front of the table name, separated by '|'.
    const QString arg = m_hosted ? m_customerId + u'|' + m_soTable : m_soTable;
    QString err;
    const int r = call([&](LsMethod &m) { m.SetMethod(QStringLiteral("GetSOList")) && m.AddArg(arg); }, err);
    if (r == 0) {
        msg(fmt("连接超时，获取%s列表失败！", m_soNoun));
        return 0;
    }
    if (r < 0) {
        msg(err);
        return 0;
    }
    // The first number is an error code, the second tells whether a list follows. The list is
    // therefore read only after both have been looked at.
    int error = 0, has = 0;
    if (m_method.GetMethod() != QLatin1String("GetSOListRes") || !m_method.ReadInt(&error) ||
        !m_method.ReadInt(&has)) {
        msg(fmt("服务器未返回正确的请求结果，获取%s列表失败！", m_soNoun));
        return 0;
    }
    if (error != 0) {
        msg(fmt("获取%s列表失败！请通知管理员查看服务器日志", m_soNoun));
        return 0;
    }
    if (has == 0)
        return 1;
    QString list;
    if (!m_method.ReadArg(&list)) {
        msg(fmt("服务器未返回正确的请求结果，获取%s列表失败！", m_soNoun));
        return 0;
    }
    const QStringList items = LsMethod::SplitNulList(list);
    if (items.size() % 2) {
        msg(fmt("服务器返回的%s信息不正确，请确认服务器连接了正确的数据库", m_soNoun));
        return 0;
    }
    output = items;
    return 1;
}

// Tells the server that there is data to synchronise. Its messages pass false for honourSilent, so
// the user sees them even if the last login was a silent one.
int LsConnection::LsNoticeSyn()
{
    QString err;
    // A cleared QString is null, so an empty but non-null string is passed when there is no
    // session text.
    const QString cred = m_keepLive.isNull() ? QStringLiteral("") : m_keepLive;
    const int r = call(
        [&](LsMethod &m) {
            m.SetMethod(QStringLiteral("Notice")) && m.AddArg(cred) && m.AddArg(QStringLiteral("syn"));
        },
        err);
    if (r == 0) {
        msg(QStringLiteral("连接超时，向服务器发送数据同步通知失败！"), false);
        return 0;
    }
    if (r < 0) {
        msg(fmt("%s，向服务器发送数据同步通知失败！", err), false);
        return 0;
    }
    int result = -1;
    if (m_method.GetMethod() != QLatin1String("NoticeRes") || !m_method.ReadInt(&result)) {
        msg(QStringLiteral("服务器未返回正确的请求结果，向服务器发送数据同步通知失败！"), false);
        return 0;
    }
    if (result != 0) {
        msg(QStringLiteral("向服务器发送数据同步通知失败！"), false);
        return 0;
    }
    return 1;
}

// Fails without a message, as it is meant to run in the background: it returns 1 only for a
// NoticeRes with result 0, and leaves the connection state alone otherwise.
int LsConnection::LsHeartbeat()
{
    if (!m_connected || m_heartbeatKind.isEmpty())
        return 0;
    QString err;
    const QString cred = m_keepLive.isNull() ? QStringLiteral("") : m_keepLive;
    const QString kind = m_heartbeatKind;
    const int r = call(
        [&](LsMethod &m) { m.SetMethod(QStringLiteral("Notice")) && m.AddArg(cred) && m.AddArg(kind); }, err);
    if (r != 1)
        return 0;
    int result = -1;
    return m_method.GetMethod() == QLatin1String("NoticeRes") && m_method.ReadInt(&result) && result == 0 ? 1 : 0;
}

// ---- support -----------------------------------------------------------------------------

int LsConnection::GetServerIPByCustomerID(const QString &customerId, quint32 *addr)
{
    // The form check comes before the request, so only hex digits, dashes and the two braces can
    // end up in the address that is put together below.
    if (!IsGuidText(customerId)) {
        debugLog(fmt("无效的客户编号：%s", customerId));
        return 0;
    }
    kp::net::HttpOptions opt;
    opt.timeoutMs = 30000;
    opt.maxBytes = 64 * 1024;
    const QString base = m_ipMapBase.isEmpty() ? kpLsAddressService() : m_ipMapBase;
    kp::net::HttpResult res;
    if (base.isEmpty())
        res.error = QStringLiteral("未设置地址服务（interMain 的 main/ipMapHost）");
    else
        res = kp::net::HttpGet(base + QStringLiteral("/ipMap/getIPV2.asp?customerID=") + customerId, opt);
    if (!res.ok) {
        msg(fmt("根据客户编号获取服务器 IP 时发异常，请确定能够连接互联网！\n\n异常信息：%s", res.error.left(255)));
        return 0;
    }
    QString line;
    bool haveLine = false;
    if (res.status >= 200 && res.status < 300 && !res.body.isEmpty()) {
        // Only the first line of the reply counts, without its line end. In "host|beHosted|..."
        // the part before the mark is the host and the mark itself turns on m_hosted; a line
        // without the mark is taken whole as the host.
        const qsizetype nl = res.body.indexOf('\n');
        line = QString::fromLatin1(nl < 0 ? res.body : res.body.left(nl));
        if (line.endsWith(u'\r'))
            line.chop(1);
        haveLine = true;
    }
    if (!haveLine) {
        debugLog(fmt("根据客户编号获取服务器IP时未能正常获得返回结果：%s", QString::number(res.status)));
    } else {
        const qsizetype mark = line.indexOf(QLatin1String("|beHosted|"));
        QString host = line;
        m_hosted = mark >= 0 ? 1 : 0;
        if (mark >= 0)
            host = line.left(mark);
        if (this == &TheLsConnection())
            g_bDBHosted = m_hosted;
        if (ResolveHostIP(host.trimmed(), addr))
            return 1;
        debugLog(fmt("服务器返回的IP地址不正确：%s", host));
    }
    msg(fmt("未能根据客户编号 %s 得到服务器的 IP 地址！", customerId));
    return 0;
}

int LsConnection::ResolveHostIP(const QString &host, quint32 *addr)
{
    int err = 0;
    return kp::net::ResolveIPv4(host, addr, &err);
}

// The return value tells whether the text is a dotted IPv4 address; the answer itself goes to
// isPrivate. A host name therefore returns 0, which GetDbCfg takes as "leave this host as it is".
int LsConnection::IsPrivateIP(int *isPrivate, const QString &dotted)
{
    const QStringList parts = dotted.split(u'.');
    if (parts.size() != 4)
        return 0;
    quint32 packed = 0;
    for (const QString &p : parts) {
        if (p.isEmpty() || p.size() > 3)
            return 0;
        for (QChar c : p)
            if (c < u'0' || c > u'9')
                return 0;
        const int v = p.toInt();
        if (v > 255)
            return 0;
        packed = (packed << 8) | quint32(v);
    }
    static const quint32 ranges[4][2] = {{0x0A000000u, 0x0AFFFFFFu},
                                         {0xAC100000u, 0xAC1FFFFFu},
                                         {0xC0A80000u, 0xC0A8FFFFu},
                                         {0x7F000000u, 0x7FFFFFFFu}};
    int priv = 0;
    for (const auto &r : ranges)
        if (packed > r[0] && packed < r[1])
            priv = 1;
    if (isPrivate)
        *isPrivate = priv;
    return 1;
}

int LsConnection::GetLocalIP(QString &out)
{
    out = QStringLiteral("NA");
    QString ip, err;
    if (!kp::net::LocalIPv4(&ip, &err)) {
        log(QStringLiteral("gethostbyname 失败，具体错误信息如下：") + err);
        return 0;
    }
    out = ip;
    return 1;
}

int LsConnection::IsGuidText(const QString &text)
{
    // The length is tested first because front() and back() are not allowed on an empty string. 38
    // characters are the two braces plus groups of 8, 4, 4, 4 and 12 digits, which puts the dashes
    // at 9, 14, 19 and 24.
    if (text.size() != 38 || text.front() != u'{' || text.back() != u'}')
        return 0;
    for (qsizetype i = 1; i < 37; ++i) {
        const QChar c = text.at(i);
        if (i == 9 || i == 14 || i == 19 || i == 24) {
            if (c != u'-')
                return 0;
        } else if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'))) {
            return 0;
        }
    }
    return 1;
}

// ---- messages, log, settings -------------------------------------------------------------

void LsConnection::msg(const QString &text, bool honourSilent)
{
    if (text.isEmpty())
        return;
    // In a silent login the text is kept for the caller in place of a box; a later message
    // replaces it.
    if (honourSilent && m_silent) {
        m_lastError = text;
        return;
    }
    kp::win::MessageBoxService::show(text, QString(), MB_OK | MB_ICONINFORMATION);
}

int LsConnection::ask(const QString &text)
{
    return kp::win::MessageBoxService::show(text, QString(), MB_YESNO | MB_ICONQUESTION);
}

void LsConnection::msgFromThread(const QString &text)
{
    // The thread never waits for the user: the box is shown later on the UI thread.
    if (QCoreApplication *app = QCoreApplication::instance()) {
        // The text is captured by value because the box is shown after this call has returned.
        // Without an application object the message is dropped.
        QMetaObject::invokeMethod(
            app, [text] { kp::win::MessageBoxService::show(text, QString(), MB_OK | MB_ICONINFORMATION); },
            Qt::QueuedConnection);
    }
}

void LsConnection::log(const QString &line) { kpLsRunLog(line); }

void LsConnection::debugLog(const QString &line)
{
    if (m_debNet)
        log(line);
}

void LsConnection::readDebugFlag() { m_debNet = kpLsDebugFlag(); }

void LsConnection::startConfigTool()
{
    if (onStartConfigTool)
        onStartConfigTool();
    else
        kpStartConfigTool();
}

// ---- the process-wide connection ---------------------------------------------------------

LsConnection &TheLsConnection()
{
    // Created at the first use and destroyed at program exit, where the destructor ends and joins
    // the connection thread.
    static LsConnection conn;
    return conn;
}

int LsLogin(const QString &userName, const QString &server, const QString &port, const QString &digest,
            int *newClient, int silent)
{
    return TheLsConnection().LsLogin(userName, server, port, digest, newClient, silent);
}

int LsLogout() { return TheLsConnection().LsLogout(); }

int LsGetSOList(const QString &server, const QString &port, QStringList &output)
{
    return TheLsConnection().LsGetSOList(server, port, output);
}

int LsNoticeSyn() { return TheLsConnection().LsNoticeSyn(); }

int LsHeartbeat(LsConnection &conn) { return conn.LsHeartbeat(); }
