/*
 * Writes calls reported by a phone box into the table phoneCalledRec, records the talk to sound
 * files and passes the caller's number to the main frame. LoadPhoneCallCfg comes first: it creates
 * the call connection's agent and prepares the settings. OpenPhoneBox then connects that agent and
 * hooks OnPhoneEvent to the box's channels, and ClosePhoneBox undoes both. The event handler runs
 * on the box's thread, so it shares one locked state with the settings dialog and the services
 * installed here. One call id ties the events of a call to one table row until the call ends.
 */
#include "core/devices/PhoneCall.h"

#include "core/base/KpCatalog.h"
#include "core/base/KpCoreServices.h"
#include "core/base/KpFrame.h"
#include "core/base/KpFrameMessages.h"
#include "core/base/KpHookerServices.h"
#include "core/data/DataAgent.h"
#include "core/data/Diagnose.h"
#include "core/data/KpConfig.h"
#include "core/data/KpCoreFuncs.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpRs.h"
#include "core/data/KpString.h"
#include "platform/devices/PhoneBox.h"
#include "platform/sys/AppPaths.h"
#include "platform/sys/Gbk.h"
#include "platform/win/FrameMessage.h"
#include "platform/win/MessageBoxService.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMutex>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using kp::sys::AppPaths;

namespace {

// The call state, shared with the box's thread: every field under the lock.
struct PhoneCallState
{
    // Not recursive. Helpers that take a PhoneCallState expect the caller to hold it already; the
    // setters and OpenPhoneBox lock for themselves and would deadlock if called under it.
    QMutex lock;
    // Receiver of the caller's number; a QPointer, so it turns null by itself once that object is
    // destroyed.
    QPointer<QObject> target;
    // An empty callId means no call is in progress, and the next event of kind 3 or 4 starts a new
    // row.
    QString callId, ownNumber, userName;
    // SQL fragments for the current time, the seconds waited and the seconds talked, in the
    // dialect of the database chosen at load. The database computes them when the statement runs.
    QString nowExpr, waitExpr, talkExpr;
    bool record = false, oneFolderOneDay = true;
    // The box's code for the sound format; it is set together with extension, so that file name
    // and content agree.
    int formatCode = 1;
    QString prefix, extension = QStringLiteral("wav"), folder;
    // Above 0 while a recording runs, -1 when there is none.
    int handle = -1;
    int channel = 0;
    bool loaded = false;     // the settings were loaded since the last open
    bool open = false;       // the box is open with its callbacks
    bool reopen = false;     // the last close found it open
};

PhoneCallState &phoneState()
{
    static PhoneCallState s;
    return s;
}

// Doubles single quotes so that a text can stand inside an SQL literal: O'Neil becomes O''Neil.
// Texts put between quotes in the statements below go through it.
QString phoneQuoted(const QString &s)
{
    QString q = s;
    return q.replace(QLatin1Char('\''), QLatin1String("''"));
}

void phoneRunLog(const QString &line)
{
    WriteDiagLog(g_pDiagnose, line);
}

// The user name as a file-name prefix: its base name, without control characters, at most 63 bytes.
QString phonePrefixOf(const QString &user)
{
    QString s;
    for (const QChar c : user)
        if (!c.isNull() && c.category() != QChar::Other_Control)
            s += c;
    // Backslashes become slashes first, so that a user name holding either separator cannot point
    // the file into another folder.
    s = AppPaths::baseName(QString(s).replace(u'\\', u'/'));
    // The limit counts GBK bytes, not characters: 32 Chinese characters take 64 bytes, so one is
    // dropped and 31 (62 bytes) remain.
    while (!s.isEmpty() && kp::sys::gbkByteLen(s) > 63)
        s.chop(1);
    return s;
}

// The folder text as stored: empty -> "电话录音文件" of the application; a drive or a root path as
// it is; a leading backslash after the application folder; anything else inside it.
QString phoneResolveFolder(const QString &text)
{
    QString f;
    if (text.isEmpty())
        f = g_strAppPath + QStringLiteral("\\电话录音文件");
    else if (text.contains(u':') || text.startsWith(u'/'))
        f = text;
    else if (text.startsWith(u'\\'))
        f = g_strAppPath + text;
    else
        f = g_strAppPath + u'\\' + text;
    // Trailing separators go because callers append their own; the size check keeps a lone "/"
    // from becoming empty. With the application in C:\app, "\rec\" ends as C:\app\rec.
    while (f.size() > 1 && (f.endsWith(u'\\') || f.endsWith(u'/')))
        f.chop(1);
    return f;
}

// Proves the folder by creating it if needed and writing a small test file, since a folder may
// exist and still refuse new files.
bool phoneFolderUsable(const QString &folder)
{
    const QString native = AppPaths::nativePath(folder);
    if (native.isEmpty() || !QDir().mkpath(native))
        return false;
    QFile test(native + QStringLiteral("/testphonecallrecfile"));
    if (!test.open(QIODevice::WriteOnly))
        return false;
    test.close();
    test.remove();
    return true;
}

CDataAgent *phoneCallAgent()
{
    return g_stPhoneBox.pAgent;
}

// The call connection reaches the database the program's agent is on.
int phoneConnectAgent()
{
    // Without an agent this reports failure; LoadPhoneCallCfg is what creates it.
    CDataAgent *a = phoneCallAgent();
    if (!a)
        return 0;
    // Always named: an agent keeps the database it was last connected to.
    const QString conn = g_nDbKind == 0 ? (g_pDataAgent ? g_pDataAgent->GetDsnStr() : QString())
                                        : CDataAgent::ServerConnStr(g_stDbEnv.sqlCfg.field[4]);
    a->CloseAllConns();
    return a->Connect(conn);
}

// The outcome of the statement is not passed on: a failed write does not stop the handling of the
// call.
void phoneExec(const QString &sql)
{
    if (CDataAgent *a = phoneCallAgent())
        a->Execute(sql);
}

// A new call id; false (with its run-log line) when none can be made.
bool phoneNewCall(PhoneCallState &s)
{
    QString id;
    if (!CKpString::GetNewGUID(id, 1) || id.isEmpty()) {
        phoneRunLog(QStringLiteral("由于无法生成来电的惟一编号，后续通话处理将不能正确记录。"));
        // Left empty, the id lets the next event of kind 3 or 4 try again.
        s.callId.clear();
        return false;
    }
    s.callId = id;
    return true;
}

void phoneStopRecording(PhoneCallState &s, int channel)
{
    // The box is called only for a live handle, so stopping when nothing records does no harm.
    if (s.handle > 0)
        kp::dev::PhoneBoxChannelControl(channel, 9, s.handle, 0, QString());
    s.handle = -1;
}

void phoneStartRecording(PhoneCallState &s, int channel)
{
    // There is room for one handle, so a recording still running is ended before its handle is
    // overwritten.
    phoneStopRecording(s, channel);
    // The clock is read once, so the day folder and the file name cannot disagree when midnight
    // passes in between.
    const QDateTime now = QDateTime::currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    // Pads to at least two digits: 7 gives "07", while a four-digit year stays whole. A call
    // answered at 9:07:03 gets a name ending in "_09-07-03", without colons, which Windows does
    // not allow in file names.
    auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    const QString day = QStringLiteral("%1-%2-%3").arg(two(d.year()), two(d.month()), two(d.day()));
    const QString fullStamp = day + QStringLiteral("_%1-%2-%3").arg(two(t.hour()), two(t.minute()), two(t.second()));
    QString folder = s.folder;
    if (s.oneFolderOneDay) {
        folder += u'\\' + day;
        // Each new day needs its folder before the box records into it.
        if (!QDir().mkpath(AppPaths::nativePath(folder))) {
            phoneRunLog(QStringLiteral("电话录音失败！"));
            return;
        }
    }
    // The four texts go in with a single arg call, so a "%1" inside a folder or user name is not
    // taken for a placeholder.
    const QString path = QStringLiteral("%1\\%2_%3.%4").arg(folder, s.prefix, fullStamp, s.extension);
    const int h = kp::dev::PhoneBoxChannelControl(channel, 1, s.formatCode, 1, AppPaths::nativePath(path));
    // Handles start at 1; lower values are failures, and -14 only selects a more exact log line.
    // The call's row is kept either way.
    if (h < 1) {
        phoneRunLog(h == -14 ? QStringLiteral("由于系统不支持指定的语音格式，电话录音失败！") : QStringLiteral("电话录音失败！"));
        s.handle = -1;
        return;
    }
    s.handle = h;
    kp::dev::PhoneBoxChannelControl(channel, 6, h, 6000, QString());
}

} // namespace

int LoadPhoneCallCfg()
{
    PhoneCallState &s = phoneState();
    {
        QMutexLocker l(&s.lock);
        s.target = KP_GetMainWnd();
        if (!s.target)
            s.target = CKpFrame::instance();
        // Created once and reused at later loads, so the call connection stays separate from the
        // program's own agent.
        if (!g_stPhoneBox.pAgent)
            g_stPhoneBox.pAgent = new CDataAgent();
        const bool jet = g_nDbKind == 0;
        s.nowExpr = jet ? QStringLiteral("now()") : QStringLiteral("getdate()");
        s.waitExpr = jet ? QStringLiteral("datediff('s',callTime,now())") : QStringLiteral("datediff(second,callTime,getdate())");
        s.talkExpr = jet ? QStringLiteral("datediff('s',beginTalkTime,now())")
                         : QStringLiteral("datediff(second,beginTalkTime,getdate())");
        QString own, folder;
        CKpConfig::GetConfigStr(KP_InterMainPath(), QStringLiteral("main"), QStringLiteral("selfPhoneCode"), own, 128);
        s.ownNumber = own;
        s.userName = g_strCurrUserName;
        s.prefix = phonePrefixOf(g_strCurrUserName);
        // Recording is off until the settings row has been read, so the early returns below leave
        // it off.
        s.record = false;
    }
    // The settings row: without one nothing is recorded. The table is the system's own; a catalogue
    // need not have a data object over it.
    CKpRs rs;
    // Read outside the lock, so events need not wait for the query. On failure the loaded flag is
    // not set here.
    if (!rs.GetRs(QStringLiteral("select * from [_tq_phoneCalledCfg]"), 0, 1, 1, 1))
        return 0;
    {
        QMutexLocker l(&s.lock);
        s.loaded = true;
    }
    if (rs.IsEOF())
        return 1;
    QString isRec, oneDay, format;
    rs.GetFldVal(QStringLiteral("isRec"), isRec);
    rs.GetFldVal(QStringLiteral("oneFolderOneDay"), oneDay);
    rs.GetFldVal(QStringLiteral("audioFormat"), format);
    // Only the exact text "否" means no; another value, an empty one included, turns recording on.
    // The one-folder-a-day setting below is read the same way.
    const bool record = isRec != u"否";
    // The setter takes the lock itself, which is why the block above has already released it.
    SetPhoneRecFlags(record, oneDay != u"否");
    if (record) {
        QString folder;
        CKpConfig::GetConfigStr(KP_InterMainPath(), QStringLiteral("main"), QStringLiteral("phoneRecFolder"), folder, 512);
        // The stored format applies at login too (empty: wav).
        const QString fmt = format.isEmpty() ? QStringLiteral("wav") : format;
        SetPhoneRecFolder(&fmt, &folder);
    }
    return 1;
}

// Returns 1 when the box opened or no device exists, 0 when the box reports an error or a device
// is there but the database cannot be reached.
int OpenPhoneBox()
{
    PhoneCallState &s = phoneState();
    QMutexLocker l(&s.lock);
    s.callId.clear();
    // Used up by this attempt even if it fails; the open service needs a new load, or a close that
    // found the box open, before it tries again.
    s.loaded = false;
    // Connected before the box opens: its first events may come at once.
    const bool connected = phoneCallAgent() && phoneConnectAgent();
    const int devices = kp::dev::PhoneBoxOpen(0, 0, 0);
    if (devices == 0) {
        if (CDataAgent *a = phoneCallAgent())
            a->CloseAllConns();   // no box: no connection kept for it
        return 1;
    }
    // A box without a database connection could not log its calls, so it is closed again.
    if (devices < 0 || !connected) {
        if (devices > 0)
            kp::dev::PhoneBoxClose(0, 0);
        return 0;
    }
    s.handle = -1;
    const int channels = kp::dev::PhoneBoxDeviceAttr(0, 7);
    for (int c = 0; c < channels; ++c)
        kp::dev::PhoneBoxSetEventCallback(c, 33, OnPhoneEvent);
    s.open = true;
    return 1;
}

int ClosePhoneBox()
{
    PhoneCallState &s = phoneState();
    // The lock waits for an event in progress on the box's thread.
    QMutexLocker l(&s.lock);
    // Noted before open is cleared, so the open service can tell whether to restore the box after
    // a backup or restore.
    s.reopen = s.open;
    s.open = false;
    s.callId.clear();
    s.handle = -1;
    if (CDataAgent *a = phoneCallAgent())
        a->CloseAllConns();
    return kp::dev::PhoneBoxClose(0, 0) > 0 ? 1 : 0;
}

void SetPhoneRecFlags(bool record, bool oneFolderOneDay)
{
    PhoneCallState &s = phoneState();
    QMutexLocker l(&s.lock);
    s.record = record;
    s.oneFolderOneDay = oneFolderOneDay;
}

// A null argument leaves its part as it was: the dialog passes only a folder, the hooker service
// only a format. The file prefix is refreshed from the current user in both cases.
void SetPhoneRecFolder(const QString *format, const QString *folder)
{
    PhoneCallState &s = phoneState();
    QMutexLocker l(&s.lock);
    s.userName = g_strCurrUserName;
    s.prefix = phonePrefixOf(g_strCurrUserName);
    if (format) {
        // Only the formats the box knows name the file; anything else records wav.
        static const QList<QPair<QString, int>> kFormats = {
            {QStringLiteral("wav"), 1}, {QStringLiteral("ulaw"), 2}, {QStringLiteral("pcm"), 4}, {QStringLiteral("mp3"), 6}};
        // Set to wav before the search, so an unknown format ends there. Blanks and case are
        // ignored: " MP3 " gives code 6 and the extension "mp3".
        s.formatCode = 1;
        s.extension = QStringLiteral("wav");
        for (const auto &[name, code] : kFormats)
            if (format->trimmed().compare(name, Qt::CaseInsensitive) == 0) {
                s.formatCode = code;
                s.extension = name;
            }
    }
    if (folder) {
        s.folder = phoneResolveFolder(*folder);
        if (!phoneFolderUsable(s.folder)) {
            phoneRunLog(QStringLiteral("由于无法打开和创建电话录音文件所在的文件夹“%1”，所以将不进行电话录音。").arg(s.folder));
            // The empty folder is the sign that event 1 checks, so calls are still logged but not
            // recorded.
            s.folder.clear();
        }
    }
}

// Handles one event of the box under the state lock. Kinds 3 and 4 may come in either order: the
// first creates the row and the other completes it. Kind 1 starts the talk, kind 2 ends it, and
// kinds 5 and 199 drop the call id without touching the row.
int OnPhoneEvent(const kp::dev::PhoneEvent &e)
{
    PhoneCallState &s = phoneState();
    QMutexLocker l(&s.lock);
    const QString text = kp::sys::fromGbk(e.text);
    switch (e.kind) {
    case 3:
        if (!text.startsWith(u'0'))
            return 0;
        if (!s.callId.isEmpty()) {
            // The row was begun by the number or by an earlier event of this kind. The null test
            // keeps the first call time when the event repeats.
            phoneExec(QStringLiteral("update [phoneCalledRec] set [callTime]=%1 where [callID]='%2' and [callTime] is null")
                     .arg(s.nowExpr, phoneQuoted(s.callId)));
        } else if (phoneNewCall(s)) {
            phoneExec(QStringLiteral("insert into [phoneCalledRec] ([callID],[selfCode],[userName],[callTime]) values ('%1','%2','%3',%4)")
                     .arg(phoneQuoted(s.callId), phoneQuoted(s.ownNumber), phoneQuoted(s.userName), s.nowExpr));
        }
        return 1;
    case 4: {
        if (!s.callId.isEmpty()) {
            // The number came after the row was made, so it is only filled in.
            phoneExec(QStringLiteral("update [phoneCalledRec] set [telNO]='%1' where [callID]='%2'").arg(phoneQuoted(text), phoneQuoted(s.callId)));
        } else if (phoneNewCall(s)) {
            phoneExec(QStringLiteral("insert into [phoneCalledRec] ([callID],[selfCode],[userName],[telNO]) values ('%1','%2','%3','%4')")
                     .arg(phoneQuoted(s.callId), phoneQuoted(s.ownNumber), phoneQuoted(s.userName), phoneQuoted(text)));
        }
        // The main frame takes the copy and frees it.
        auto *copy = new (std::nothrow) QString(text);
        if (!copy) {
            phoneRunLog(QStringLiteral("由于分配内容失败，未能完成来电处理。"));
            return 0;
        }
        // Posted rather than called, so the box's thread does not wait for the main frame.
        // Ownership passes only if the post succeeds; otherwise the copy is deleted here.
        if (!kp::win::PostFrameMessage(s.target.data(), WM_PHONE_CALLED, quintptr(copy)))
            delete copy;
        return 1;
    }
    case 1:
        // The wait is counted from the stored callTime: a call logged at 10:00:00 and answered at
        // 10:00:12 gets waitTime 12.
        phoneExec(QStringLiteral("update [phoneCalledRec] set [beginTalkTime]=%1,[waitTime]=%2 where [callID]='%3'")
                 .arg(s.nowExpr, s.waitExpr, phoneQuoted(s.callId)));
        if (s.record && !s.folder.isEmpty())
            phoneStartRecording(s, e.channel);
        return 1;
    case 2:
        // Counted from beginTalkTime: a talk from 10:00:12 to 10:01:12 gives talkTime 60.
        phoneExec(QStringLiteral("update [phoneCalledRec] set [endTalkTime]=%1,[talkTime]=%2 where [callID]='%3'")
                 .arg(s.nowExpr, s.talkExpr, phoneQuoted(s.callId)));
        if (s.record)
            phoneStopRecording(s, e.channel);
        // Cleared last, since the update above still needs the id; the next call then gets a row
        // of its own.
        s.callId.clear();
        return 1;
    case 5:
        // A call that ends here without a talk keeps its row, with the talk columns unfilled.
        s.callId.clear();
        return 1;
    case 199:
        s.callId.clear();
        return 0;
    default:
        return 1;
    }
}

// Returns a copy taken under the lock, so the caller can read fields that belong together without
// holding it.
KpPhoneCallState KP_PhoneCallState()
{
    PhoneCallState &s = phoneState();
    QMutexLocker l(&s.lock);
    KpPhoneCallState out;
    out.callId = s.callId;
    out.ownNumber = s.ownNumber;
    out.userName = s.userName;
    out.record = s.record;
    out.oneFolderOneDay = s.oneFolderOneDay;
    out.formatCode = s.formatCode;
    out.prefix = s.prefix;
    out.extension = s.extension;
    out.folder = s.folder;
    out.handle = s.handle;
    out.open = s.open;
    return out;
}

// Fills only the service slots that are still empty, so a handler set earlier stays in force and a
// second call changes nothing.
void KP_InstallPhoneServices()
{
    KpCoreServices &c = KP_Services();
    if (!c.loadPhoneCallCfg)
        c.loadPhoneCallCfg = LoadPhoneCallCfg;
    if (!c.openPhoneBox)
        c.openPhoneBox = [] {
            // After a close by backup or restore the box opens again only when it was open; after a
            // login (the settings just loaded) it opens.
            bool go;
            {
                PhoneCallState &s = phoneState();
                QMutexLocker l(&s.lock);
                // Either flag is enough. The inner block ends before OpenPhoneBox is called,
                // because that function takes the same lock.
                go = s.loaded || s.reopen;
                s.reopen = false;
            }
            if (go)
                OpenPhoneBox();
        };
    if (!c.closePhoneBox)
        c.closePhoneBox = [] { ClosePhoneBox(); };
    if (!c.phoneCallCfg)
        c.phoneCallCfg = [](QWidget *frame) {
            CDlgPhoneCallCfg dlg(frame);
            dlg.exec();
        };
    KpHookerServices &h = KP_HookerServices();
    if (!h.setPhoneRecFolder)
        h.setPhoneRecFolder = [](const QString &format, bool record, bool oneFolderOneDay) {
            SetPhoneRecFlags(record, oneFolderOneDay);
            // A null folder keeps the current one; this service changes only the format and the
            // flags.
            SetPhoneRecFolder(&format, nullptr);
        };
}

// ---------------------------------------------------------------------------------------------

CDlgPhoneCallCfg::CDlgPhoneCallCfg(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CDlgPhoneCallCfg"));
    setWindowTitle(QStringLiteral("本机来电设置"));
    m_own = new QLineEdit(this);
    // Object names carry the control numbers, by which Button finds the buttons. The length limits
    // of both fields match those used when the settings are read.
    m_own->setObjectName(QStringLiteral("1135"));
    m_own->setMaxLength(128);
    m_folder = new QLineEdit(this);
    m_folder->setObjectName(QStringLiteral("1147"));
    m_folder->setMaxLength(512);
    m_folder->setMinimumWidth(360);
    const struct
    {
        int id;
        const char16_t *text;
    } buttons[4] = {{1148, u"选择(&S)"}, {1011, u"保存(&S)"}, {520, u"帮助(&H)"}, {2, u"退出(&Q)"}};
    // The order of the table is the order of m_buttons, which the layout and the connections below
    // rely on: choose, save, help, quit.
    for (int i = 0; i < 4; ++i) {
        m_buttons[i] = new QPushButton(QString::fromUtf16(buttons[i].text), this);
        m_buttons[i]->setObjectName(QString::number(buttons[i].id));
        // Otherwise Enter in one of the text fields would press a button of the dialog.
        m_buttons[i]->setAutoDefault(false);
    }
    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("本机电话号码："), this), 0, 0);
    grid->addWidget(m_own, 0, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("录音文件存放位置："), this), 1, 0);
    grid->addWidget(m_folder, 1, 1);
    grid->addWidget(m_buttons[0], 1, 2);
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(m_buttons[1]);
    row->addWidget(m_buttons[2]);
    row->addWidget(m_buttons[3]);
    auto *box = new QVBoxLayout(this);
    box->addLayout(grid);
    box->addSpacing(8);
    box->addLayout(row);
    connect(m_buttons[0], &QPushButton::clicked, this, &CDlgPhoneCallCfg::OnChooseFolder);
    connect(m_buttons[1], &QPushButton::clicked, this, [this] { OnSave(); });
    connect(m_buttons[2], &QPushButton::clicked, this, &CDlgPhoneCallCfg::OnHelp);
    connect(m_buttons[3], &QPushButton::clicked, this, &QDialog::reject);

    QString own, folder;
    CKpConfig::GetConfigStr(KP_InterMainPath(), QStringLiteral("main"), QStringLiteral("selfPhoneCode"), own, 128);
    CKpConfig::GetConfigStr(KP_InterMainPath(), QStringLiteral("main"), QStringLiteral("phoneRecFolder"), folder, 512);
    m_own->setText(own);
    // An unset folder shows as the full default path, so saving without a change stores that path
    // instead of leaving the setting empty.
    m_folder->setText(folder.isEmpty() ? AppPaths::nativePath(g_strAppPath + QStringLiteral("\\电话录音文件")) : folder);
}

QPushButton *CDlgPhoneCallCfg::Button(int id) const
{
    for (QPushButton *b : m_buttons)
        if (b && b->objectName() == QString::number(id))
            return b;
    return nullptr;
}

void CDlgPhoneCallCfg::OnChooseFolder()
{
    const QString chosen = QFileDialog::getExistingDirectory(this, QStringLiteral("请选择存放电话录音文件的文件夹"),
                                                             AppPaths::nativePath(m_folder->text()),
                                                             QFileDialog::ShowDirsOnly);
    // Cancelling returns an empty string and leaves the field alone. A chosen folder takes effect
    // only on saving.
    if (!chosen.isEmpty())
        m_folder->setText(chosen);
}

int CDlgPhoneCallCfg::OnSave()
{
    const QString path = KP_InterMainPath();
    const QString own = m_own->text(), folder = m_folder->text();
    // Stops at the first step that fails, so the number may be stored while the folder is not.
    const bool ok = CKpConfig::EnsureFile(path, 1)
        && CKpConfig::SetConfigString(path, QStringLiteral("main"), QStringLiteral("selfPhoneCode"), own)
        && CKpConfig::SetConfigString(path, QStringLiteral("main"), QStringLiteral("phoneRecFolder"), folder);
    KP_AfxMessageBox(ok ? QStringLiteral("保存成功") : QStringLiteral("保存失败！"), MB_ICONINFORMATION);
    {
        // The new number and folder apply to the running program even if the file could not be
        // written. The block releases the lock before SetPhoneRecFolder takes it.
        PhoneCallState &s = phoneState();
        QMutexLocker l(&s.lock);
        s.ownNumber = own;
    }
    SetPhoneRecFolder(nullptr, &folder);
    return ok ? 1 : 0;
}

void CDlgPhoneCallCfg::OnHelp()
{
    KP_Help(10021, 15);
}
