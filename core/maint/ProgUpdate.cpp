/*
 * Updates the program online: it fetches the release information, downloads the package, checks
 * it, unpacks it and offers a restart. OnUpgrade calls FetchUpdateInfo and, for a newer version,
 * StartDownload; OnDownloadTimer leads on to StartExtract, and OnExtractTimer finishes the job.
 * The download and the unpacking each run in a worker thread that shares g_stUpdTransfer with the
 * dialog. The workers never touch a widget; the timers poll the shared state and update the
 * controls. A worker has to set done last, because the timer reads the result as soon as it sees
 * that flag.
 */
#include "core/maint/ProgUpdate.h"

#include "core/base/KpAppBase.h"
#include "core/base/KpProduct.h"
#include "core/data/KpCoreFuncs.h"
#include "core/lists/DlgFace.h"
#include "core/base/KpCoreServices.h"
#include "core/data/DbUpgrade.h"
#include "core/data/KpConfig.h"
#include "core/data/KpGlobals.h"
#include "core/lists/AdvStatic.h"
#include "platform/net/Http.h"
#include "platform/sys/AppPaths.h"
#include "platform/sys/Cabinet.h"
#include "platform/win/MessageBoxService.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPainter>
#include <QProgressBar>
#include <QRegularExpression>
#include <QThread>
#include <QTemporaryFile>
#include <QTimer>

#include <cstdio>

// Both objects are global, so they hold the state of one transfer at a time. The lock in
// g_stUpdTransfer guards its source, target and message strings.
_stUpdTransfer g_stUpdTransfer;
_stUnpackState g_stUnpackState;

namespace {

const QString kUpdMain = QStringLiteral("main");
const QString kUpdDefaultRelease = QStringLiteral("release");

QString updNativeApp(const QString &rest)
{
    return kp::sys::AppPaths::nativePath(g_strAppPath + rest);
}

QString updIniValue(const QString &file, const QString &key, int size = 512)
{
    QString v;
    CKpConfig::GetConfigStr(file, kUpdMain, key, v, size);
    return v.trimmed();
}

// The text up to its second "." (the whole text when it has fewer).
QString updUpToSecondDot(const QString &v)
{
    // "3.2.15" has its dots at 1 and 3, so the first three characters, "3.2", are returned; "3.2"
    // has no second dot and comes back whole.
    const qsizetype first = v.indexOf(u'.');
    const qsizetype second = first < 0 ? -1 : v.indexOf(u'.', first + 1);
    return second < 0 ? v : v.left(second);
}

// A positive decimal number, or 0.
double updPositiveNumber(const QString &text)
{
    // Text that is not a number, zero and negative values all give 0, so FetchUpdateInfo can
    // reject them with one comparison.
    bool ok = false;
    const double v = text.toDouble(&ok);
    return ok && v > 0 ? v : 0;
}

// The format has to take two doubles and then an int, in that order. With 5242880 bytes and a
// total of 20 MB it receives 5.00, 20.00 and 25. The total is only an announced size, so the
// percentage is held within 0 to 100, and a total of 0 gives 0 instead of a division by zero.
QString updProgressText(const char *format, quint64 bytes, double totalMB, int *percent)
{
    const double mb = double(bytes) / 1048576.0;
    const double all = totalMB * 1048576.0;
    int pc = all > 0 ? int(double(bytes) * 100.0 / all) : 0;
    pc = qBound(0, pc, 100);
    *percent = pc;
    return QString::asprintf(format, mb, totalMB, pc);
}

} // namespace

// ---------------------------------------------------------------------------------------------

void _stUpdTransfer::clear()
{
    // expectBytes and expectSha256 are deliberately not reset here: FetchUpdateInfo sets them
    // before StartDownload calls this method, and DownloadWorker needs them afterwards.
    QMutexLocker l(&lock);
    source.clear();
    target.clear();
    message.clear();
    done = 0;
    success = 0;
    cancel = 0;
    bytes = 0;
    unpack = nullptr;
}

void _stUpdTransfer::setMessage(const QString &text)
{
    QMutexLocker l(&lock);
    message = text;
}

QString _stUpdTransfer::Message()
{
    QMutexLocker l(&lock);
    return message;
}

QString KP_UpdateIniPath()
{
    return updNativeApp(QStringLiteral("\\config\\sys\\upd\\update.ini"));
}

QString KP_UpdateFolder()
{
    return updNativeApp(QStringLiteral("\\update"));
}

QString KP_UpdatePackagePath(const QString &lastVer)
{
    // The version becomes a folder name here, so OnUpgrade stores it in m_strLastVer only after
    // KP_IsUpdVersion has accepted it.
    return KP_UpdateFolder() + u'/' + lastVer + u'/' + KP_GetProduct().productCode + QStringLiteral(".cab");
}

QString KP_UpdateUnpackFolder(const QString &lastVer)
{
    return KP_UpdateFolder() + u'/' + lastVer + QStringLiteral("/tmp");
}

QString KP_UpdInstallKind(int runMode)
{
    // The result is a segment of the update address, so these words have to match the folder names
    // on the server.
    switch (runMode) {
    case 0: return QStringLiteral("workstation");
    case 1: return QStringLiteral("network");
    case 2: return QStringLiteral("internet");
    default: return QString();
    }
}

int KP_IsUpdVersion(const QString &text)
{
    quint32 v = 0;
    // PackDbVer has to accept the text, and the comparison with the trimmed copy also refuses
    // blanks around it.
    return text == text.trimmed() && PackDbVer(text, &v) ? 1 : 0;
}

namespace {

// The folder of the update's addresses: product code, installation kind, release segment.
QString updAddressFolder(const QString &base, const QString &ini)
{
    // Without an updRelease entry the segment is "release". For run mode 1 the folder is then the
    // base followed by /update/, the product code and /network/release.
    QString release = updIniValue(ini, QStringLiteral("updRelease"));
    if (release.isEmpty())
        release = kUpdDefaultRelease;
    // The four values go into one arg call, which replaces all the markers in a single pass, so a
    // percent sign inside the base address is not taken for a marker.
    return QStringLiteral("%1/update/%2/%3/%4").arg(base, KP_GetProduct().productCode, KP_UpdInstallKind(g_nRunMode), release);
}

} // namespace

// Runs in the worker thread that StartDownload creates. The package is loaded into a temporary
// file, compared with the announced length and SHA-256, and only then renamed to the target. Each
// way out sets the message first and done last; success becomes 1 only after the rename.
void DownloadWorker()
{
    _stUpdTransfer &t = g_stUpdTransfer;
    t.done = 0;
    t.success = 0;
    // This text is set in advance for the case that no connection is made. The failure branch
    // below replaces it only when connectFailed is not set.
    t.setMessage(QStringLiteral("无法获取软件包，请确定本计算机能够连接 Internet "));
    QString source, target;
    {
        QMutexLocker l(&t.lock);
        source = t.source;
        target = t.target;
    }
    t.bytes = 0;
    kp::net::HttpOptions opt;
    opt.timeoutMs = 6 * 3600 * 1000;
    // The announced length is also the upper limit of the download, so a longer reply cannot fill
    // the disk.
    opt.maxBytes = t.expectBytes;
    opt.progress = [&t](qint64 got, qint64) {
        t.bytes = quint64(got);
        // Returning false stops the transfer; this is how the flag set by OnCancelTransfer takes
        // effect while data is arriving.
        return t.cancel == 0;
    };
    // The package goes into a new file of its own beside the target (created exclusively, so nothing
    // standing there, a link included, is written through) and takes the target's name once verified.
    QTemporaryFile part(QFileInfo(target).absolutePath() + QStringLiteral("/.download-XXXXXX"));
    if (!part.open()) {
        t.setMessage(QStringLiteral("下载升级软件包时发生异常，请检查 Internet 连接或稍后再试"));
        t.done = 1;
        return;
    }
    const kp::net::HttpResult r = kp::net::HttpDownload(source, &part, opt);
    // Flushing before the checks brings a write error to light here, where it counts as a failed
    // download.
    const bool written = part.flush();
    // The flag is tested as well as the result, because the cancel may come after the last
    // progress call.
    if (r.cancelled || t.cancel) {
        QFile::remove(target);
        t.setMessage(QStringLiteral("软件包下载操作被取消 "));
        t.done = 1;
        return;
    }
    if (!r.ok || r.status != 200 || !written) {
        // a reply cut short or refused counts like a broken connection
        QFile::remove(target);
        if (!r.connectFailed)
            t.setMessage(QStringLiteral("下载升级软件包时发生异常，请检查 Internet 连接或稍后再试"));
        t.done = 1;
        return;
    }
    // The download left the position at the end of the file, so it has to go back to the start
    // before the hash reads it.
    part.seek(0);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const bool read = hash.addData(&part);
    const qint64 size = part.size();
    // toHex gives lower case digits, which is why FetchUpdateInfo converts the expected value to
    // lower case before storing it.
    if (!read || size != t.expectBytes || hash.result().toHex() != t.expectSha256) {
        QFile::remove(target);
        t.setMessage(QStringLiteral("升级软件包校验失败，请稍后再试"));
        t.done = 1;
        return;
    }
    // rename replaces the name (a link itself, never what it points to)
    part.setAutoRemove(false);
    part.close();
    // Both names lie in the same folder, so the rename stays within one file system. Since
    // automatic removal is already off, the failure branch has to delete the temporary file
    // itself.
    if (::rename(QFile::encodeName(part.fileName()).constData(), QFile::encodeName(target).constData()) != 0) {
        QFile::remove(part.fileName());
        t.setMessage(QStringLiteral("下载升级软件包时发生异常，请检查 Internet 连接或稍后再试"));
        t.done = 1;
        return;
    }
    t.setMessage(QStringLiteral("成功下载和保存软件包"));
    t.success = 1;
    t.done = 1;
}

// Runs in the worker thread that StartExtract creates, with the package as source and the unpack
// folder as target. It does not look at cancel, so once started it runs until the archive is
// unpacked or fails. The callback passes on the byte count that OnExtractTimer displays.
void ExtractWorker()
{
    _stUpdTransfer &t = g_stUpdTransfer;
    t.success = 0;
    QString source, target;
    {
        QMutexLocker l(&t.lock);
        source = t.source;
        target = t.target;
    }
    _stUnpackState *state = t.unpack ? t.unpack : &g_stUnpackState;
    QString error;
    const int ok = kp::sys::Cabinet::extractAll(source, target, nullptr, &error, [state](int entries, quint64 bytes) {
        state->entries = entries;
        state->bytes = bytes;
    });
    if (!ok) {
        // nothing half unpacked waits for the update program
        QDir(target).removeRecursively();
        t.setMessage(QStringLiteral("升级软件包已损坏或不完整，无法解压，请稍后再试"));
        t.done = 1;
        return;
    }
    t.setMessage(state->message);
    t.success = 1;
    t.done = 1;
}

// ---------------------------------------------------------------------------------------------

CProgUpdate::CProgUpdate(QWidget *parent, int forced)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_bForced(forced)
{
    setObjectName(QStringLiteral("CProgUpdate"));
    setWindowTitle(g_strProductTitle);
    m_bmpBg = KP_LoadBitmap(214);
    setFixedSize(m_bmpBg.isNull() ? QSize(400, 292) : m_bmpBg.size());
    const _stProduct &p = KP_GetProduct();

    CAdvStatic *close = AddStatic(1169, QString(), QRect(186, 3, 8, 7));
    KP_SetDlgCloseMark(close, m_bmpBg.isNull());
    const QString runKind = g_nRunMode == 0 ? QStringLiteral("单机版")
                            : g_nRunMode == 1 ? QStringLiteral("局域网版")
                                              : QStringLiteral("互联网版");
    const struct
    {
        int label, value;
        const char16_t *caption;
        QString text;
    } rows[] = {
        {1173, 1153, u"产品名称：", p.title},
        {1174, 1154, u"功能特性：", p.edition},
        {1175, 1155, u"运行环境：", runKind},
        {1176, 1156, u"当前版本：", updUpToSecondDot(p.version)},
        {1177, 1157, u"最新版本：", QStringLiteral("未知")},
        {1178, 1106, u"当前操作：", QString()},
        {1179, 0, u"操作进度：", QString()},
    };
    // Positions are in dialog units, which AddStatic doubles into pixels. Seven rows of 14 units
    // take y from 26 to 124. The last row has no value control because the progress bar fills its
    // place: its label starts at 110 units, or 220 pixels, and the bar at (124 - 14) * 2 + 2 =
    // 222.
    int y = 26;
    for (const auto &r : rows) {
        CAdvStatic *l = AddStatic(r.label, QString::fromUtf16(r.caption), QRect(14, y, 50, 9));
        l->SetTxtFont(KP_DlgSongti(12, QFont::Bold));
        l->SetTxtClr(QColor(0x21, 0x5D, 0xCC));
        KP_AlignStaticText(l, Qt::AlignRight);
        if (r.value) {
            CAdvStatic *v = AddStatic(r.value, r.text, QRect(66, y, 124, 9));
            v->SetTxtFont(KP_DlgSongti(12, QFont::Normal));
            KP_AlignStaticText(v, Qt::AlignLeft);
        }
        y += 14;
    }
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("1158"));
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);
    m_progress->setGeometry(QRect(66 * 2, (y - 14) * 2 + 2, 120 * 2, 14));
    const struct
    {
        int id;
        const char16_t *text;
        unsigned hover;
        int x;
    } buttons[] = {{1011, u"升级", 215, 36}, {1012, u"取消", 216, 80}, {1159, u"退出", 217, 124}};
    for (const auto &b : buttons) {
        CAdvStatic *s = AddStatic(b.id, QString::fromUtf16(b.text), QRect(b.x, 126, 34, 11));
        s->SetTxtFont(KP_DlgSongti(12, QFont::Medium));
        s->SetTxtClr(QColor(2, 43, 118));
        KP_SetDlgButton(s, b.hover);
    }
    CAdvStatic *help = AddStatic(520, QStringLiteral("帮助"), QRect(168, 126, 22, 11));
    help->SetTxtFont(KP_DlgSongti(12, QFont::Normal));
    help->SetTxtClr(QColor(2, 43, 118));
    KP_SetDlgButton(help, 217);
    // Only statics that exist at this moment are connected, so the loop has to follow the last
    // AddStatic. Plain captions are connected too, but their ids fall into the default case.
    for (CAdvStatic *s : findChildren<CAdvStatic *>(Qt::FindDirectChildrenOnly)) {
        connect(s, &CAdvStatic::command, this, [this](int id) {
            if (!CtrlEnabled(id))
                return;
            switch (id) {
            case 1011: OnUpgrade(); break;
            case 1012: OnCancelTransfer(); break;
            case 1169:
            case 1159: OnExit(); break;
            case 520: KP_Help(10012, 15); break;
            default: break;
            }
        });
    }
    // Nothing is running yet, so there is nothing to cancel; SetUpdateControls switches this
    // button opposite to the upgrade and exit buttons.
    EnableCtrl(1012, false);
    if (!m_bmpBg.isNull() && m_bmpBg.width() != width())
        KP_AdjustSizeForDPI(this, 214);
    m_strSkelderPlace = KP_UpdateFolder() + QStringLiteral("/Skelder");
    m_timerDownload = new QTimer(this);
    m_timerDownload->setInterval(500);
    connect(m_timerDownload, &QTimer::timeout, this, &CProgUpdate::OnDownloadTimer);
    m_timerExtract = new QTimer(this);
    m_timerExtract->setInterval(500);
    connect(m_timerExtract, &QTimer::timeout, this, &CProgUpdate::OnExtractTimer);
}

CProgUpdate::~CProgUpdate()
{
    // The thread must have ended before its object is deleted. A download stops at its next
    // progress call, whereas unpacking is waited for until it is finished.
    if (m_worker) {
        g_stUpdTransfer.cancel = 1;
        m_worker->wait();
        delete m_worker;
    }
}

CAdvStatic *CProgUpdate::AddStatic(int id, const QString &text, const QRect &du)
{
    return KP_AddDlgStatic(this, id, text, QRect(du.x() * 2, du.y() * 2, du.width() * 2, du.height() * 2));
}

CAdvStatic *CProgUpdate::Static(int id) const
{
    return KP_DlgStatic(this, id);
}

void CProgUpdate::EnableCtrl(int id, bool on)
{
    if (CAdvStatic *s = Static(id))
        s->EnableWindow(on ? 1 : 0);
}

bool CProgUpdate::CtrlEnabled(int id) const
{
    const CAdvStatic *s = Static(id);
    return s && s->isEnabled();
}

void CProgUpdate::SetOperation(const QString &text)
{
    if (CAdvStatic *s = Static(1106)) {
        s->SetText(text);
        KP_AlignStaticText(s, Qt::AlignLeft);
    }
}

QString CProgUpdate::CurrentOperation() const
{
    const CAdvStatic *s = Static(1106);
    return s ? s->GetText() : QString();
}

QString CProgUpdate::LatestShown() const
{
    const CAdvStatic *s = Static(1157);
    return s ? s->GetText() : QString();
}

int CProgUpdate::ProgressValue() const
{
    return m_progress->value();
}

void CProgUpdate::SetUpdateControls(int idle)
{
    // Besides greying the controls, the busy flag makes OnExit and reject refuse to close the
    // dialog while a worker runs.
    m_bBusy = !idle;
    for (int id : {1011, 1169, 1159})
        EnableCtrl(id, idle != 0);
    EnableCtrl(1012, idle == 0);
}

// Downloads update.ini to a temporary name, puts it in place of the local one and reads the
// package data from it. It returns 1 only when all the values are usable, and shows its own
// message before each return of 0. The call is synchronous, so the dialog waits for the reply.
int CProgUpdate::FetchUpdateInfo(QString &latest)
{
    m_strIniPath = KP_UpdateIniPath();
    m_strIniTmpPath = m_strIniPath + QStringLiteral(".tmp");
    const QString broken = QStringLiteral("无法取得升级信息，升级配置文件可能被破坏");
    // The installation's own server and release; the server's copy cannot change them.
    const QString server = updIniValue(m_strIniPath, QStringLiteral("updServer"));
    const QString release = updIniValue(m_strIniPath, QStringLiteral("updRelease"));
    const QString base = kp::net::HttpBaseUrl(server);
    if (base.isEmpty()) {
        KP_AfxMessageBox(broken, MB_ICONINFORMATION);
        return 0;
    }
    {
        QDir().mkpath(QFileInfo(m_strIniTmpPath).absolutePath());
        // Opening the file for writing first separates a local write problem from a network one,
        // so each gets its own message. The block closes the file again before the download writes
        // to it.
        QFile probe(m_strIniTmpPath);
        if (!probe.open(QIODevice::WriteOnly)) {
            KP_AfxMessageBox(QStringLiteral("保存最新升级信息失败"), MB_ICONINFORMATION);
            return 0;
        }
    }
    kp::net::HttpOptions opt;
    opt.maxBytes = 1 << 20;
    const kp::net::HttpResult r = kp::net::HttpDownload(updAddressFolder(base, m_strIniPath) + QStringLiteral("/update.ini"), m_strIniTmpPath, opt);
    if (!r.ok || r.status != 200) {
        QFile::remove(m_strIniTmpPath);
        KP_AfxMessageBox(QStringLiteral("无法取得升级信息，请确定本计算机能够连接 Internet "), MB_ICONINFORMATION);
        return 0;
    }
    // QFile::rename does not overwrite an existing file, so the old one has to go first.
    QFile::remove(m_strIniPath);
    if (!QFile::rename(m_strIniTmpPath, m_strIniPath)) {
        KP_AfxMessageBox(QStringLiteral("保存最新升级信息失败"), MB_ICONINFORMATION);
        return 0;
    }
    // The saved values are written back before the new data is checked, so the server address is
    // kept even if the check fails. An updRelease that exists only in the downloaded file is
    // overwritten with an empty value, which leads updAddressFolder back to its default.
    CKpConfig::SetConfigString(m_strIniPath, kUpdMain, QStringLiteral("updServer"), server);
    if (!release.isEmpty() || !updIniValue(m_strIniPath, QStringLiteral("updRelease")).isEmpty())
        CKpConfig::SetConfigString(m_strIniPath, kUpdMain, QStringLiteral("updRelease"), release);

    latest = updIniValue(m_strIniPath, QStringLiteral("lastVer"));
    // The two sizes are in megabytes and serve the progress display only. cabBytes is the exact
    // length that DownloadWorker compares.
    m_dCabSize = updPositiveNumber(updIniValue(m_strIniPath, QStringLiteral("cabFileSize"), 32));
    m_dFullSize = updPositiveNumber(updIniValue(m_strIniPath, QStringLiteral("fullFileSize"), 32));
    bool bytesOk = false;
    const qint64 cabBytes = updIniValue(m_strIniPath, QStringLiteral("cabBytes"), 32).toLongLong(&bytesOk);
    const QByteArray sha = updIniValue(m_strIniPath, QStringLiteral("cabSha256"), 80).toLower().toLatin1();
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
    if (latest.isEmpty() || m_dCabSize <= 0 || m_dFullSize <= 0 || !bytesOk || cabBytes <= 0
        || !hex.match(QString::fromLatin1(sha)).hasMatch()) {
        KP_AfxMessageBox(broken, MB_ICONINFORMATION);
        return 0;
    }
    // These are stored only after every value has passed, so a rejected file leaves the previous
    // expectations unchanged.
    g_stUpdTransfer.expectBytes = cabBytes;
    g_stUpdTransfer.expectSha256 = sha;
    return 1;
}

void CProgUpdate::OnUpgrade()
{
    SetOperation(QStringLiteral("正在获取最新版本信息，请稍候"));
    EnableCtrl(1011, false);
    QString latest;
    if (!FetchUpdateInfo(latest)) {
        SetOperation(QStringLiteral("无法获取最新版本信息，请稍候再试"));
        EnableCtrl(1011, true);
        return;
    }
    if (latest.count(u'.') >= 2)
        if (CAdvStatic *s = Static(1157)) {
            s->SetText(updUpToSecondDot(latest));
            KP_AlignStaticText(s, Qt::AlignLeft);
        }
    quint32 newer = 0, current = 0;
    // A usable version needs at least two dots: "3.2" is refused here even if PackDbVer could read
    // it. The packed numbers are what the comparison below uses, not the texts.
    if (latest.count(u'.') < 2 || !KP_IsUpdVersion(latest) || !PackDbVer(latest, &newer)) {
        SetOperation(QStringLiteral("获取的最新版本信息不正确，请与我们联系"));
        EnableCtrl(1011, true);
        return;
    }
    m_strLastVer = latest;
    PackDbVer(KP_GetProduct().version, &current);
    if (newer > current) {
        // The controls are locked before the start. If StartDownload fails they are released at
        // once, otherwise OnDownloadTimer does it when the worker is done.
        SetUpdateControls(0);
        if (!StartDownload())
            SetUpdateControls(1);
        return;
    }
    CKpConfig::SetConfigString(m_strIniPath, kUpdMain, QStringLiteral("copyFinished"), QStringLiteral("true"));
    SetOperation(QStringLiteral("当前版本已是最新版本，请以后再升级 "));
    EnableCtrl(1011, true);
}

int CProgUpdate::StartDownload()
{
    // A cancel flag left by an earlier attempt would stop the new download at its first progress
    // call, and an old done flag would make the timer finish too early.
    g_stUpdTransfer.clear();
    SetOperation(QStringLiteral("正在获取升级配置信息，请稍候···"));
    const QString base = kp::net::HttpBaseUrl(updIniValue(m_strIniPath, QStringLiteral("updServer")));
    if (base.isEmpty()) {
        SetOperation(QStringLiteral("升级失败"));
        KP_AfxMessageBox(QStringLiteral("无法取得升级软件包信息，升级配置文件可能被破坏"), MB_ICONINFORMATION);
        return 0;
    }
    const QString code = KP_GetProduct().productCode;
    const QString target = KP_UpdatePackagePath(m_strLastVer);
    {
        QMutexLocker l(&g_stUpdTransfer.lock);
        g_stUpdTransfer.source = QStringLiteral("%1/%2/%3.cab").arg(updAddressFolder(base, m_strIniPath), m_strLastVer, code);
        g_stUpdTransfer.target = target;
    }
    if (!CKpConfig::EnsureFile(target, 1)) {
        SetOperation(QStringLiteral("升级失败"));
        KP_AfxMessageBox(QStringLiteral("无法在本机保存升级软件包"), MB_ICONINFORMATION);
        return 0;
    }
    // The timer fires through this thread's event loop, so its first tick cannot come before this
    // method has returned and m_worker is set.
    m_timerDownload->start();
    m_worker = QThread::create(&DownloadWorker);
    m_worker->start();
    return 1;
}

void CProgUpdate::OnDownloadTimer()
{
    _stUpdTransfer &t = g_stUpdTransfer;
    if (!t.done) {
        int pc = 0;
        SetOperation(updProgressText("下载升级包（已下载 %.2fM/%.2fM， %d%%）", t.bytes, m_dCabSize, &pc));
        m_progress->setValue(pc);
        return;
    }
    m_timerDownload->stop();
    // done is set shortly before the worker function returns, so the thread may still be ending;
    // wait has to come before delete.
    m_worker->wait();
    delete m_worker;
    m_worker = nullptr;
    // Releasing the controls before StartExtract means that they are usable again if it fails;
    // when it succeeds it has locked them itself.
    SetUpdateControls(1);
    if (t.success) {
        StartExtract();
        return;
    }
    SetOperation(QStringLiteral("下载升级软件包失败"));
    KP_AfxMessageBox(t.Message(), MB_ICONINFORMATION);
    m_progress->setValue(0);
}

int CProgUpdate::StartExtract()
{
    _stUpdTransfer &t = g_stUpdTransfer;
    // The flags still hold the outcome of the download and have to be reset before the timer
    // starts, or its first tick would take the unpacking for finished.
    t.done = 0;
    t.success = 0;
    t.cancel = 0;
    const QString folder = KP_UpdateUnpackFolder(m_strLastVer);
    {
        QMutexLocker l(&t.lock);
        t.source = KP_UpdatePackagePath(m_strLastVer);
    }
    // What an earlier attempt left goes first: only this package's files wait in the folder.
    QDir(folder).removeRecursively();
    // A throwaway file shows that the folder exists and can be written to; it is removed so that
    // it does not mix with the unpacked files.
    const QString marker = folder + QStringLiteral("/tmp");
    if (!CKpConfig::EnsureFile(marker, 1)) {
        KP_AfxMessageBox(QStringLiteral("无法创建解压目标文件夹 "), MB_ICONINFORMATION);
        return 0;
    }
    QFile::remove(marker);
    {
        QMutexLocker l(&t.lock);
        t.target = folder;
    }
    m_strUnpackedSkelder = folder + QStringLiteral("/Skelder");
    g_stUnpackState.entries = 0;
    g_stUnpackState.bytes = 0;
    g_stUnpackState.message.clear();
    t.unpack = &g_stUnpackState;
    m_bBusy = true;
    // The cancel button is locked too, unlike during the download, because ExtractWorker does not
    // read the cancel flag.
    for (int id : {1011, 1169, 1159, 1012})
        EnableCtrl(id, false);
    m_timerExtract->start();
    m_worker = QThread::create(&ExtractWorker);
    m_worker->start();
    return 1;
}

void CProgUpdate::OnExtractTimer()
{
    _stUpdTransfer &t = g_stUpdTransfer;
    if (!t.done) {
        int pc = 0;
        SetOperation(updProgressText("解压升级包（已解压 %.2fM/%.2fM， %d%%）", g_stUnpackState.bytes, m_dFullSize, &pc));
        m_progress->setValue(pc);
        return;
    }
    m_timerExtract->stop();
    m_worker->wait();
    delete m_worker;
    m_worker = nullptr;
    SetUpdateControls(1);
    if (!t.success) {
        SetOperation(QStringLiteral("解压升级软件包失败"));
        KP_AfxMessageBox(t.Message(), MB_ICONINFORMATION);
        m_progress->setValue(0);
        return;
    }
    SetOperation(QStringLiteral("升级操作成功完成"));
    m_progress->setValue(100);
    if (QFile::exists(m_strUnpackedSkelder)) {
        // The unpacked Skelder is first moved to a name beside its final place and made executable
        // there, so the final name never refers to a file that cannot be run. If a step fails, the
        // old one stays where it is.
        const QString beside = m_strSkelderPlace + QStringLiteral(".new");
        QFile::remove(beside);
        if (QFile::rename(m_strUnpackedSkelder, beside)) {
            QFile(beside).setPermissions(QFile(beside).permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser
                                         | QFileDevice::ReadOwner);
            // rename over the old one: it is replaced whole or not at all
            if (std::rename(QFile::encodeName(beside).constData(), QFile::encodeName(m_strSkelderPlace).constData()) != 0)
                QFile::remove(beside);
        }
    }
    // The flag becomes false once a new version lies unpacked; OnUpgrade writes true when the
    // current version needs no update.
    CKpConfig::SetConfigString(m_strIniPath, kUpdMain, QStringLiteral("copyFinished"), QStringLiteral("false"));
    // A forced update restarts without asking, as the first operand already decides the result.
    const bool restart = m_bForced
        || KP_AfxMessageBox(QStringLiteral("升级操作已成功完成，升级内容在本软件\n\n重新启动后才有效，现在重新启动吗？"),
                            MB_YESNO | MB_ICONINFORMATION) == IDYES;
    m_progress->setValue(0);
    if (!restart)
        return;
    // The dialog is ended first, and m_bExitForUpdate is set before Exit so that the flag is
    // already in place when the application shuts down.
    done(QDialog::Accepted);
    if (CKpAppBase *app = CKpAppBase::instance()) {
        app->m_bExitForUpdate = 1;
        app->Exit(1);
    }
}

void CProgUpdate::OnCancelTransfer()
{
    // This only sets the flag. DownloadWorker notices it and finishes, and OnDownloadTimer then
    // reports the cancelled download and releases the controls.
    g_stUpdTransfer.cancel = 1;
}

void CProgUpdate::OnExit()
{
    if (!m_bBusy)
        done(QDialog::Rejected);
}

void CProgUpdate::reject()
{
    // Esc does not end the dialog while a worker runs.
    if (!m_bBusy)
        QDialog::reject();
}

void CProgUpdate::paintEvent(QPaintEvent *)
{
    PaintDlgFace(this, m_bmpBg, QStringLiteral("在线升级"));
}

void CProgUpdate::mousePressEvent(QMouseEvent *e)
{
    DragByBody(this, e);
    QDialog::mousePressEvent(e);
}

void CProgUpdate::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_F1) {
        KP_Help(10012, 15);
        return;
    }
    // The shortcuts obey the same enabled state as the mouse, so Alt+U does nothing here while a
    // transfer runs. Keys that match no enabled control go on to QDialog, which also handles Esc
    // through reject.
    if (e->modifiers() & Qt::AltModifier) {
        const struct { int key, id; } keys[] = {{Qt::Key_C, 1012}, {Qt::Key_H, 520}, {Qt::Key_Q, 1159}, {Qt::Key_U, 1011}};
        for (const auto &k : keys)
            if (e->key() == k.key && CtrlEnabled(k.id)) {
                if (k.id == 1012)
                    OnCancelTransfer();
                else if (k.id == 520)
                    KP_Help(10012, 15);
                else if (k.id == 1159)
                    OnExit();
                else
                    OnUpgrade();
                return;
            }
    }
    QDialog::keyPressEvent(e);
}

// ---------------------------------------------------------------------------------------------

void KP_InstallUpdateServices()
{
    // Only empty entries are filled, so a handler installed earlier is kept and a second call
    // changes nothing. The forced variant ignores the frame it is given and opens without a
    // parent.
    KpCoreServices &s = KP_Services();
    if (!s.updateDialog)
        s.updateDialog = [](QWidget *frame) {
            CProgUpdate dlg(frame, 0);
            dlg.exec();
        };
    if (!s.forcedUpdate)
        s.forcedUpdate = [](QWidget *) {
            CProgUpdate dlg(nullptr, 1);
            dlg.exec();
        };
}
