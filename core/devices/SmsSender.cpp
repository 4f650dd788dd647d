/*
 * Sends queued short messages from a background thread, one request per message. Callers append
 * triples to g_smsQueue; the sender takes the whole queue as a batch, posts each triple and naps
 * when there is none. Two flags under the queue's lock steer it: stopRequest asks it to end,
 * stopped tells that it has, and StartSmsSender creates a thread only while stopped is set. State
 * changes and failure texts are passed to the application's thread, and ended threads are deleted
 * by the next start or by JoinSmsSenders.
 */
#include "core/devices/SmsSender.h"

#include "core/base/KpProduct.h"
#include "core/base/KpCoreServices.h"
#include "core/data/KpCoreFuncs.h"
#include "core/base/KpFrameMessages.h"
#include "core/data/DataAgent.h"
#include "core/data/KpGlobals.h"
#include "core/devices/SmsClient.h"

#include <QCoreApplication>
#include <QMutex>
#include <QPointer>
#include <QThread>
#include <QWidget>

namespace {

QMutex s_smsThreadsLock;
QList<QThread *> s_smsThreads;   // sender threads not yet reaped (made and deleted on the UI thread)

// Posts the state message to the top bar, checked again on its thread.
void smsPostToBar(const QPointer<QObject> &bar, unsigned message, quintptr wParam)
{
    // The call is queued, so the sender goes on without waiting for the UI.
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app, [bar, message, wParam] {
                if (bar)
                    kp::win::SendFrameMessage(bar.data(), message, wParam, 0);
            },
            Qt::QueuedConnection);
}

// Shows the failure text through the main window; waits until its box is closed (the text is ours).
void smsShowText(const QPointer<QObject> &main, const QString &text)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || !main)
        return;
    // The lambda refers to the caller's text, which stays valid because this call blocks until the
    // lambda has run. It must not be made on the application's own thread, where a blocking queued
    // call would deadlock.
    QMetaObject::invokeMethod(
        app, [main, &text] {
            if (main)
                kp::win::SendFrameMessage(main.data(), WM_BG_SMS, quintptr(&text), 0);
        },
        Qt::BlockingQueuedConnection);
}

void smsSetStopped()
{
    QMutexLocker lock(&g_smsQueue.lock);
    g_smsQueue.stopped = 1;
}

bool smsStopRequested()
{
    QMutexLocker lock(&g_smsQueue.lock);
    return g_smsQueue.stopRequest != 0;
}

// Puts triples back at the head of the queue, before what was queued meanwhile.
void smsRequeueAtHead(const QStringList &texts, qsizetype from)
{
    QList<_stSmsItem> back;
    for (qsizetype i = from; i + 2 < texts.size(); i += 3)
        back << _stSmsItem{texts.at(i), texts.at(i + 1), texts.at(i + 2)};
    QMutexLocker lock(&g_smsQueue.lock);
    g_smsQueue.items = back + g_smsQueue.items;
}

QString smsFailureText(int code, const QString &name, const QString &number)
{
    const char *tail = nullptr;
    // A code without a case here, 0 among them, gives an empty text, and the sender then goes on
    // with the next message.
    switch (code) {
    case -1: tail = "后台短信服务将停止运行。"; break;
    case 1: tail = "服务器处理失败，请与Veltra科技联系。"; break;
    case 4: tail = "您的短信账户余额不足，请与Veltra科技联系充值。"; break;
    case 5: tail = "短信内容不能为空。"; break;
    case 6: tail = "短信内容过长。"; break;
    default: return QString();
    }
    return QStringLiteral("向 %1 （手机号：%2）发送后台短信失败！").arg(name, number) + QString::fromUtf8(tail);
}

quint32 smsRunSender(const QPointer<QObject> &bar, const QPointer<QObject> &main)
{
    // The destructor closes the data agent's connection on each way out of the function, early
    // returns included.
    struct ConnCloser
    {
        ~ConnCloser()
        {
            if (g_pDataAgent)
                g_pDataAgent->CloseConn();
        }
    } closeConn;

    QStringList fields;
    QString message;
    if (!CheckSmsAccount(fields, message)) {
        // The flag is set before smsShowText blocks on the UI thread. Otherwise
        // StopSmsSenderAndWait, called on that thread, would wait for a sender that is itself
        // waiting for the thread.
        smsSetStopped();
        if (message.isEmpty()) {
            smsPostToBar(bar, WM_DIS_EQUIP_STATE, 1);
        } else {
            smsPostToBar(bar, WM_CHG_EQUIP_STATE, 0);
            smsShowText(main, message);
        }
        return 0;
    }
    {
        // A stop asked during the check ends the sender before it sends anything.
        QMutexLocker lock(&g_smsQueue.lock);
        if (g_smsQueue.stopRequest) {
            g_smsQueue.stopped = 1;
            lock.unlock();
            smsPostToBar(bar, WM_CHG_EQUIP_STATE, 0);
            return 0;
        }
    }
    smsPostToBar(bar, WM_CHG_EQUIP_STATE, 1);
    for (;;) {
        // The stop flag is read before the queue is drained, so whatever was queued before the
        // stop request is in this batch and still goes out. Read afterwards, a message queued
        // between the two steps could be left behind.
        const bool stop = smsStopRequested();
        QStringList batch;
        DrainSmsQueue(batch);
        if (batch.isEmpty()) {
            if (stop)
                break;
            // Naps for about a second at most, in steps of 100 ms, so that a stop request is
            // noticed early.
            for (int i = 0; i < 10 && !smsStopRequested(); ++i)
                QThread::msleep(100);
            continue;
        }
        for (qsizetype i = 0; i + 2 < batch.size(); i += 3) {
            fields[2] = batch.at(i);
            fields[4] = batch.at(i + 1);
            fields[5] = batch.at(i + 2);
            const int code = PostSmsRequest(fields, QStringLiteral("sendSMsg.asp"));
            const QString text = smsFailureText(code, batch.at(i + 1), batch.at(i + 2));
            if (text.isEmpty())
                continue;
            // The batch has already left the queue, so the unsent rest must go back or be lost.
            // With three triples and a failure at the second (i = 3), the one from index 6 on
            // returns; the failed message is not queued again.
            smsRequeueAtHead(batch, i + 3);
            smsPostToBar(bar, WM_CHG_EQUIP_STATE, 0);
            smsSetStopped();
            smsShowText(main, text);
            return 0;
        }
        if (stop)
            break;
    }
    smsPostToBar(bar, WM_CHG_EQUIP_STATE, 0);
    smsSetStopped();
    return 0;
}

// The window that shows the failure texts: the application's main window, else the bar's window.
QObject *smsMainWindowOf(QObject *topBar)
{
    if (QWidget *w = KP_GetMainWnd())
        return w;
    auto *w = qobject_cast<QWidget *>(topBar);
    return w ? w->window() : nullptr;
}

// Deletes the sender threads that have ended (UI thread).
void smsReapThreads()
{
    QMutexLocker lock(&s_smsThreadsLock);
    for (auto it = s_smsThreads.begin(); it != s_smsThreads.end();) {
        if ((*it)->isFinished()) {
            delete *it;
            it = s_smsThreads.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace

void EnqueueSms(const QStringList &texts)
{
    QMutexLocker lock(&g_smsQueue.lock);
    // Strings that do not fill a triple are dropped: seven texts queue two messages.
    for (qsizetype i = 0; i + 2 < texts.size(); i += 3)
        g_smsQueue.items << _stSmsItem{texts.at(i), texts.at(i + 1), texts.at(i + 2)};
}

void DrainSmsQueue(QStringList &texts)
{
    texts.clear();
    QList<_stSmsItem> items;
    {
        // Swapping keeps the lock short; the conversion to a flat list runs after it is released.
        QMutexLocker lock(&g_smsQueue.lock);
        items.swap(g_smsQueue.items);
    }
    for (const _stSmsItem &it : items)
        texts << it.text << it.name << it.mobile;
}

void StopSmsSender()
{
    QMutexLocker lock(&g_smsQueue.lock);
    g_smsQueue.stopRequest = 1;
}

int IsSmsSenderStopped()
{
    QMutexLocker lock(&g_smsQueue.lock);
    return g_smsQueue.stopped ? 1 : 0;
}

quint32 SmsSenderThread(QObject *topBar)
{
    // Runs the whole sender on the calling thread and, unlike StartSmsSender, does not touch the
    // flags first.
    return smsRunSender(QPointer<QObject>(topBar), QPointer<QObject>(smsMainWindowOf(topBar)));
}

void StartSmsSender(QObject *topBar)
{
    smsReapThreads();
    {
        // Running from here on: a restart or a stop now waits for this sender; one sender at a time.
        QMutexLocker lock(&g_smsQueue.lock);
        if (!g_smsQueue.stopped)
            return;
        g_smsQueue.stopRequest = 0;
        g_smsQueue.stopped = 0;
    }
    QPointer<QObject> bar(topBar);
    // The window is looked up before the thread starts, because widgets may be used on the UI
    // thread only; the sender just carries the guarded pointer.
    QPointer<QObject> main(smsMainWindowOf(topBar));
    QThread *t = QThread::create([bar, main] { smsRunSender(bar, main); });
    t->setObjectName(QStringLiteral("smsSender"));
    {
        QMutexLocker lock(&s_smsThreadsLock);
        // The thread is listed before it starts, so JoinSmsSenders can find it from its first
        // moment.
        s_smsThreads << t;
    }
    t->start();
}

void JoinSmsSenders()
{
    QList<QThread *> threads;
    {
        QMutexLocker lock(&s_smsThreadsLock);
        // The list is taken over and the lock released before the wait, since the events processed
        // below may run code that takes the same lock.
        threads.swap(s_smsThreads);
    }
    // Only on the UI thread are events processed during the wait. Without that, a sender blocked
    // in smsShowText could not return and the wait would not end.
    const bool uiThread = QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
    for (QThread *t : threads) {
        // A sender may still be showing its text through this thread.
        while (!t->wait(20))
            if (uiThread)
                QCoreApplication::processEvents();
        delete t;
    }
}

void StopSmsSenderAndWait()
{
    StopSmsSender();
    while (!IsSmsSenderStopped())
        QThread::msleep(500);
}

void KP_InstallSmsServices()
{
    KpCoreServices &s = KP_Services();
    // Only empty slots are filled, so a function installed earlier stays in place.
    if (!s.startSmsSender)
        s.startSmsSender = [](QWidget *topBar) { StartSmsSender(topBar); };
    if (!s.stopSmsSender)
        s.stopSmsSender = [] { StopSmsSender(); };
    if (!s.smsSenderStopped)
        s.smsSenderStopped = [] { return IsSmsSenderStopped(); };
    if (!s.enqueueSms)
        s.enqueueSms = [](const QStringList &message) { EnqueueSms(message); };
}
