/*
 * Reads numbers from cards on a polling thread and passes them to a target object on that object's
 * own thread. StartScReader fetches the key and keeps the target, and LoadScKeyAndStart then opens
 * the device, loads the derived key and starts the thread, so they are called in this order. Both
 * sides share g_stICCard: stop asks the thread to end and evt reports that none is running. The
 * device is closed only after the thread has ended.
 */
#include "core/devices/ScReader.h"
#include "core/devices/SmsClient.h"

#include "core/base/KpCatalog.h"
#include "core/data/KpCoreFuncs.h"
#include "core/base/KpCoreServices.h"
#include "core/base/KpFrameMessages.h"
#include "core/base/SysInfo.h"
#include "core/data/Diagnose.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpRs.h"
#include "core/base/DataDefine.h"
#include "platform/devices/CardReader.h"
#include "platform/devices/DeviceHub.h"
#include "platform/win/FrameMessage.h"
#include "platform/win/MessageBoxService.h"

#include <QEventLoop>
#include <QPointer>
#include <QThread>
#include <QTimer>

namespace {

// The polling thread; created and deleted on the user-interface thread.
QPointer<QThread> s_readerThread;

// Hands the number to the target on its thread and waits until it was handled.
void handOver(quint32 number)
{
    QObject *target = g_stICCard.target;
    if (!target)
        return;
    // A blocking queued call to the thread's own queue would never return, so on the same thread
    // the message is sent directly.
    if (target->thread() == QThread::currentThread()) {
        kp::win::SendFrameMessage(target, WM_READ_CARD, number, 0);
        return;
    }
    // Blocks the polling thread until the target's event loop has run the call. This is why
    // WaitScReaderStop must keep serving events.
    QMetaObject::invokeMethod(
        target, [target, number] { kp::win::SendFrameMessage(target, WM_READ_CARD, number, 0); },
        Qt::BlockingQueuedConnection);
}

void pollOnce()
{
    const long h = g_stICCard.handle.load();
    quint32 serial = 0;
    if (kp::dev::dc_card(h, 0, &serial) != 0)
        return; // no card
    unsigned char key[6];
    unsigned char block[16] = {0};
    BuildBlockKey(key);
    // Each step runs only when the one before returned 0. The pair 4, 0 names the key that
    // LoadScKeyAndStart loaded; block 4 then needs the block key as well.
    if (kp::dev::dc_authentication(h, 4, 0) == 0 && kp::dev::dc_authentication_passaddr(h, 4, 4, key) == 0 && kp::dev::dc_read(h, 4, block) == 0) {
        if (g_stICCard.beepOnRead)
            kp::dev::dc_beep(h, 10);
        kp::dev::dc_halt(h);
        // The lowest byte comes first: 39 30 00 00 in hexadecimal gives 0x3039, which is 12345.
        // The casts come before the shifts because a byte shifted by 24 as an int could overflow.
        const quint32 number = quint32(block[0]) | quint32(block[1]) << 8 | quint32(block[2]) << 16 | quint32(block[3]) << 24;
        handOver(number);
        return;
    }
    // A card of another installation, or one that cannot be read.
    ScReaderBeep(5, 3);
    kp::dev::dc_halt(h);
}

void pollLoop()
{
    while (!g_stICCard.stop.load()) {
        pollOnce();
        // The pause, in slices so that a stop is seen soon after it was asked for.
        for (int waited = 0; waited < g_stICCard.interval && !g_stICCard.stop.load(); waited += 10)
            QThread::msleep(10);
    }
    // Must stay the last step, since WaitScReaderStop takes the event as the end of the loop.
    g_stICCard.evt.Set();
}

void readerMessage(const QString &text, int silent)
{
    if (!silent)
        KP_AfxMessageBox(text, MB_ICONINFORMATION);
}

} // namespace

int ScReaderBeep(int ms, int times)
{
    const long h = g_stICCard.handle.load();
    if (!h)
        return 0;
    for (int i = 0; i < times; ++i)
        kp::dev::dc_beep(h, ms);
    return 1;
}

int ScReaderPolling()
{
    return s_readerThread && s_readerThread->isRunning() ? 1 : 0;
}

int StartScReader(QObject *target, int beepOnRead)
{
    const quint32 doid = KP_FindDO(QStringLiteral("sysInfo"));
    if (!doid) {
        WriteDiagLog(g_pDiagnose, QStringLiteral("未提供系统信息DO，查询一卡通密钥失败！"));
        return 0;
    }
    if (!KP_CoreEnsureDOLoaded(doid) || !FindField(GetDOFields(doid), QStringLiteral("scKey")))
        return 0;
    CKpRs rs;
    if (!rs.GetRs(QStringLiteral("select [scKey] from [sysInfo]")) || rs.IsEOF())
        return 0;
    QString key;
    rs.GetFldVal(short(0), key);
    rs.Close();
    // the page stores the key protected
    if (QString clear; IsProtectedSmsPwd(key) && UnprotectSmsPwd(key, clear))
        key = clear;
    // Kept even when the length is wrong, so that LoadScKeyAndStart can tell the user whether the
    // key is missing or incorrect.
    g_stICCard.keyText = key;
    // 38 characters are 32 hexadecimal digits, four dashes and two braces.
    if (key.size() != 38)
        return 0;
    // The polling thread reads target and beepOnRead without a lock, so it must have ended before
    // they change.
    CloseScReader();
    g_stICCard.interval = 1000;
    g_stICCard.target = target;
    g_stICCard.beepOnRead = beepOnRead;
    g_stICCard.evt.Set();
    return 1;
}

int DeriveSectorKey(unsigned char key[6])
{
    QString t = g_stICCard.keyText;
    t.remove(QLatin1Char('{'));
    t.remove(QLatin1Char('}'));
    t.remove(QLatin1Char('-'));
    unsigned char bytes[17];
    // 32 digits give the 16 bytes passed on below; with any other length or a bad digit, key stays
    // untouched.
    if (t.size() != 32 || !HexTextToBytes(bytes, t))
        return 0;
    const QByteArray k = kp::dev::CardSectorKey(QByteArray(reinterpret_cast<const char *>(bytes), 16),
                                       kp::dev::DevicesConfigSnapshot().reader.keyTable);
    memcpy(key, k.constData(), 6);
    return 1;
}

void BuildBlockKey(unsigned char key[6])
{
    QByteArray k = kp::dev::DevicesConfigSnapshot().reader.blockKey;
    // A configured key counts only with exactly six bytes, the number copied; otherwise the
    // default is used.
    if (k.size() != 6)
        k = QByteArray::fromHex(kp::dev::kDefaultBlockKey);
    memcpy(key, k.constData(), 6);
}

int WaitScReaderStop()
{
    // Without a handle nothing is waited for, so callers must clear the handle only after this
    // call.
    if (!g_stICCard.handle.load() || !s_readerThread)
        return 1;
    if (s_readerThread->isRunning()) {
        g_stICCard.stop = 1;
        // A number being handed over needs this thread: serve its events while waiting.
        QEventLoop loop;
        QTimer check;
        QObject::connect(&check, &QTimer::timeout, &loop, [&loop] {
            if (g_stICCard.evt.Wait(0))
                loop.quit();
        });
        check.start(5);
        // Tested once before the loop starts, so a thread that has already finished costs no wait;
        // after that the timer looks every 5 ms.
        if (!g_stICCard.evt.Wait(0))
            loop.exec();
    }
    // The event is set shortly before the thread really ends, and a QThread must not be deleted
    // while it runs. The delete also empties the QPointer.
    s_readerThread->wait();
    delete s_readerThread.data();
    g_stICCard.evt.Set(); // no polling thread runs
    return 1;
}

int InitScReader(int silent)
{
    if (const long h = g_stICCard.handle.load()) {
        WaitScReaderStop();
        kp::dev::dc_beep(h, 10);
        kp::dev::dc_exit(h);
        g_stICCard.handle = 0;
    }
    const long h = kp::dev::dc_init(100, 0);
    // Only a positive value is a usable handle; a failure is stored as 0, which means closed
    // throughout.
    if (h > 0) {
        g_stICCard.handle = h;
        kp::dev::dc_beep(h, 10);
        return 1;
    }
    g_stICCard.handle = 0;
    readerMessage(QStringLiteral("连接设备失败！"), silent);
    return 0;
}

int CloseScReader()
{
    const long h = g_stICCard.handle.load();
    if (h) {
        // The thread must end before dc_exit, or it would go on using a closed handle.
        WaitScReaderStop();
        kp::dev::dc_beep(h, 10);
        kp::dev::dc_exit(h);
        g_stICCard.handle = 0;
    }
    return 1;
}

int LoadScKeyAndStart(int silent)
{
    const QString &key = g_stICCard.keyText;
    if (key.isEmpty()) {
        readerMessage(QStringLiteral("请首先在【系统信息】中配置一卡通密钥！"), silent);
        return 0;
    }
    if (key.size() != 38 || !key.startsWith(QLatin1Char('{')) || !key.endsWith(QLatin1Char('}'))) {
        readerMessage(QStringLiteral("一卡通密钥不正确！"), silent);
        return 0;
    }
    if (!InitScReader(silent))
        return 0;
    unsigned char sectorKey[6];
    if (!DeriveSectorKey(sectorKey))
        return 0;
    if (kp::dev::dc_load_key(g_stICCard.handle.load(), 4, 0, sectorKey) != 0) {
        WriteDiagLog(g_pDiagnose, QStringLiteral("装载区0的密钥B失败！"));
        readerMessage(QStringLiteral("装载区0的密钥B失败！"), silent);
        return 0;
    }
    // Both are set back before the start: an old stop would end the loop at once, and an event
    // still set would report the new thread as finished.
    g_stICCard.stop = 0;
    g_stICCard.evt.Reset();
    s_readerThread = QThread::create(pollLoop);
    s_readerThread->setObjectName(QStringLiteral("kpCardReader"));
    s_readerThread->start();
    return 1;
}
