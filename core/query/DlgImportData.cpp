/*
 * Lets the user choose an Excel workbook and one of five import modes, then runs the import on a
 * worker thread while the window keeps handling events. LoadSettings fills the option controls
 * from the data object's settings file; OnBegin checks them, copies them into m_param and starts
 * ImportDataThread on that block. The worker reports through two callbacks stored in the block,
 * and both queue their work to the dialog's thread. Cancelling only sets bCancel in the block.
 * Quitting and destroying the dialog wait for the worker, because it works on m_param by address.
 */
#include "core/query/DlgImportData.h"

#include "core/base/KpCatalog.h"
#include "core/data/KpCoreFuncs.h"
#include "core/data/KpConfig.h"
#include "core/data/KpGlobals.h"
#include "core/base/DataDefine.h"
#include "core/forms/ModCfgReader.h"
#include "platform/sys/AppPaths.h"
#include "platform/win/MessageBoxService.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// A function-local static is built on first use, so a chooser can be set before any dialog exists.
// It is shared by all import dialogs and stays in force until it is replaced.
CDlgImportData::FileChooser &dlgImpFileChooser()
{
    static CDlgImportData::FileChooser chooser;
    return chooser;
}

// The index is the mode number that goes into nOption and the settings file. The ids are not
// consecutive (mode 0 is 1225, mode 1 is 1052), so a mode can't be computed from an id. The order
// has to match modeTexts in the constructor.
constexpr int kDlgImpModeIds[5] = {CDlgImportData::IDC_MODE0, CDlgImportData::IDC_MODE1, CDlgImportData::IDC_MODE2,
                                   CDlgImportData::IDC_MODE3, CDlgImportData::IDC_MODE4};

}  // namespace

void CDlgImportData::SetFileChooser(FileChooser chooser)
{
    dlgImpFileChooser() = std::move(chooser);
}

CDlgImportData::CDlgImportData(_stImpParam *param, QWidget *parent) : QDialog(parent), m_dwDOIdx(param->dwDOIdx)
{
    m_param.dwDOIdx = param->dwDOIdx;
    m_param.pDoc = param->pDoc;
    m_param.nOption = 1;
    // Both callbacks capture this, so the dialog has to outlive any running worker; the destructor
    // sees to that.
    m_param.status = [this](const QString &t) { PostStatus(t); };
    m_param.finished = [this](const QString &log) {
        // Queued with the dialog as context: Finished runs on the dialog's thread whichever thread
        // calls, and Qt drops the call if the dialog is gone by then. The log is captured by value
        // because the call happens later.
        QMetaObject::invokeMethod(this, [this, log] { Finished(log); }, Qt::QueuedConnection);
    };
    setWindowTitle(QStringLiteral("导入数据"));

    auto *top = new QVBoxLayout(this);
    auto *options = new QWidget(this);
    auto *g = new QGridLayout(options);
    g->setContentsMargins(0, 0, 0, 0);
    auto *fileLabel = new QLabel(QStringLiteral("数据文件："), options);
    auto *file = new QLineEdit(options);
    auto *sel = new QPushButton(QStringLiteral("选择(&S)"), options);
    sel->setAutoDefault(false);
    g->addWidget(fileLabel, 0, 0);
    g->addWidget(file, 0, 1);
    g->addWidget(sel, 0, 2);
    auto *modeLabel = new QLabel(QStringLiteral("导入方式："), options);
    g->addWidget(modeLabel, 1, 0);
    auto *resBill = new QCheckBox(QStringLiteral("保留单据的现有编号"), options);
    g->addWidget(resBill, 1, 1, 1, 2);
    const char *modeTexts[5] = {"仅验证数据的有效性", "首先验证数据的有效性，如果全部有效则完成导入",
                                "直接导入，遇到无效数据跳过并继续导入有效数据", "直接导入，遇到无效数据终止，保留之前导入的数据",
                                "直接导入，遇到无效数据终止，删除之前导入的数据"};
    for (int i = 0; i < 5; ++i) {
        auto *r = new QRadioButton(QString::fromUtf8(modeTexts[i]), options);
        g->addWidget(r, 2 + i, 1, 1, 2);
        m_ctrls.insert(kDlgImpModeIds[i], r);
    }
    auto *statusLabel = new QLabel(QStringLiteral("当前状态："), options);
    auto *status = new QLabel(options);
    status->setWordWrap(true);
    g->addWidget(statusLabel, 7, 0);
    g->addWidget(status, 7, 1, 1, 2);
    top->addWidget(options);
    auto *log = new QPlainTextEdit(this);
    log->setReadOnly(true);
    log->setMinimumHeight(120);
    log->hide();
    top->addWidget(log, 1);
    auto *saveSel = new QCheckBox(QStringLiteral("记住我的选择"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(saveSel);
    buttons->addStretch(1);
    auto *begin = new QPushButton(QStringLiteral("导入(&I)"), this);
    auto *cancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    auto *viewLog = new QPushButton(QStringLiteral("查看日志(&L)"), this);
    auto *quit = new QPushButton(QStringLiteral("退出(&Q)"), this);
    for (QPushButton *b : {begin, cancel, viewLog, quit}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    top->addLayout(buttons);

    m_ctrls.insert(IDC_FILE, file);
    m_ctrls.insert(IDC_SELFILE, sel);
    m_ctrls.insert(IDC_RESBILLID, resBill);
    m_ctrls.insert(IDC_SAVESEL, saveSel);
    m_ctrls.insert(IDC_STATUSLABEL, statusLabel);
    m_ctrls.insert(IDC_STATUS, status);
    m_ctrls.insert(IDC_LOG, log);
    m_ctrls.insert(IDC_BEGIN, begin);
    m_ctrls.insert(IDC_CANCEL, cancel);
    m_ctrls.insert(IDC_VIEWLOG, viewLog);
    m_ctrls.insert(IDC_QUIT, quit);
    // One container holds the file row, the modes and the status, so OnViewLog hides them all at
    // once. The bottom row lies outside it and is switched control by control.
    m_optionCtrls = {options};
    connect(sel, &QPushButton::clicked, this, &CDlgImportData::OnSelFile);
    connect(begin, &QPushButton::clicked, this, &CDlgImportData::OnBegin);
    connect(cancel, &QPushButton::clicked, this, &CDlgImportData::OnCancel);
    connect(viewLog, &QPushButton::clicked, this, &CDlgImportData::OnViewLog);
    connect(quit, &QPushButton::clicked, this, &CDlgImportData::OnQuit);
    // Has to come after m_ctrls is filled: LoadSettings looks controls up by id and uses the
    // pointers without a check.
    OnInitDialog();
}

CDlgImportData::~CDlgImportData()
{
    // The worker uses m_param and the callbacks, so it has to end before the members go; a
    // std::thread destroyed while still joinable would also terminate the program. After OnQuit
    // the thread is already joined and nothing is waited for.
    m_param.bCancel = 1;
    if (m_worker.joinable()) {
        WaitForIdle();
    }
}

QString CDlgImportData::CfgFile() const
{
    const _st_adbdd_do_ *blk = GetDOBlock(m_dwDOIdx);
    const _VIEW_ATTR_ *va = KP_GetViewAttr(m_dwDOIdx);
    // The table name of the data object names the file; without one the view's doName is used, and
    // without a view the name is empty.
    const QString table = blk && !blk->tableName.isEmpty() ? blk->tableName : va ? va->doName : QString();
    return g_strAppPath + QStringLiteral("\\config\\impCfg\\") + kp::sys::AppPaths::baseName(table);
}

void CDlgImportData::OnInitDialog()
{
    LoadSettings();
    Ctrl(IDC_LOG)->hide();
    const _VIEW_ATTR_ *va = KP_GetViewAttr(m_dwDOIdx);
    setWindowTitle(QStringLiteral("导入【%1】").arg(va ? va->caption : QString()));
    Ctrl(IDC_CANCEL)->setEnabled(false);
}

// Starts from mode 1 with both boxes ticked and lets the settings file override that. If
// ReadModAttr fails, the file is not consulted and these defaults stand.
void CDlgImportData::LoadSettings()
{
    auto *resBill = static_cast<QCheckBox *>(Ctrl(IDC_RESBILLID));
    auto *saveSel = static_cast<QCheckBox *>(Ctrl(IDC_SAVESEL));
    int mode = 1, remember = 1, keep = 1;
    const QString cfg = CfgFile();
    const bool exists = QFileInfo::exists(kp::sys::AppPaths::nativePath(cfg));
    ModAttrInfo attr;
    if (ReadModAttr(int(m_dwDOIdx), attr)) {
        const _st_adbdd_field_ *key = GetDOFields(m_dwDOIdx);
        // Two cases fix the choice and lock the box, whatever the file says: getNoWay 1 keeps the
        // existing numbers, key type '1' does not. Only otherwise does the stored value count,
        // where anything but 0 is read as 1.
        if (attr.getNoWay == 1) {
            keep = 1;
            resBill->setEnabled(false);
        } else if (key && key->keyType == u'1') {
            keep = 0;
            resBill->setEnabled(false);
        } else if (exists) {
            keep = CKpConfig::GetConfigInt(cfg, QStringLiteral("main"), QStringLiteral("resBillID"), 1) == 0 ? 0 : 1;
        }
        if (exists) {
            mode = CKpConfig::GetConfigInt(cfg, QStringLiteral("main"), QStringLiteral("option"), 1);
            // The mode indexes kDlgImpModeIds below, so a stored value such as 7 has to be
            // replaced before it gets there.
            if (mode < 0 || mode > 4)
                mode = 1;
            remember = CKpConfig::GetConfigInt(cfg, QStringLiteral("main"), QStringLiteral("saveSel"), 1) == 0 ? 0 : 1;
        }
    }
    resBill->setChecked(keep != 0);
    saveSel->setChecked(remember != 0);
    static_cast<QRadioButton *>(Ctrl(kDlgImpModeIds[mode]))->setChecked(true);
    m_param.nOption = mode;
    m_param.bResBillID = keep;
}

int CDlgImportData::Mode() const
{
    for (int i = 0; i < 5; ++i)
        if (static_cast<QRadioButton *>(Ctrl(kDlgImpModeIds[i]))->isChecked())
            return i;
    // Reached only when no radio button is checked; gives the same default as LoadSettings.
    return 1;
}

void CDlgImportData::OnSelFile()
{
    QString chosen;
    if (dlgImpFileChooser())
        chosen = dlgImpFileChooser()(this);
    else
        chosen = QFileDialog::getOpenFileName(this, QString(), QString(),
                                              QStringLiteral("Microsoft Office Excel 工作薄(*.xls *.xlsx)"));
    // An empty result means that nothing was chosen, so the path already in the box stays.
    if (!chosen.isEmpty())
        static_cast<QLineEdit *>(Ctrl(IDC_FILE))->setText(chosen);
}

void CDlgImportData::SetRunning(bool running)
{
    Ctrl(IDC_BEGIN)->setEnabled(!running);
    Ctrl(IDC_VIEWLOG)->setEnabled(!running);
    Ctrl(IDC_QUIT)->setEnabled(!running);
    Ctrl(IDC_CANCEL)->setEnabled(running);
}

void CDlgImportData::OnBegin()
{
    auto *edit = static_cast<QLineEdit *>(Ctrl(IDC_FILE));
    const QString path = edit->text().trimmed();
    const int mode = Mode();
    int keep = static_cast<QCheckBox *>(Ctrl(IDC_RESBILLID))->isChecked() ? 1 : 0;
    const int remember = static_cast<QCheckBox *>(Ctrl(IDC_SAVESEL))->isChecked() ? 1 : 0;
    // Disabled before the checks, so a second click can't start another import while a message is
    // open. Each early return below has to enable it again.
    Ctrl(IDC_BEGIN)->setEnabled(false);
    if (path.isEmpty() || !QFileInfo(kp::sys::AppPaths::nativePath(path)).isFile()) {
        KP_AfxMessageBox(path.isEmpty() ? QStringLiteral("请首先输入或选择数据文件！") : QStringLiteral("指定的数据文件不存在！"),
                         MB_ICONINFORMATION);
        edit->setFocus();
        Ctrl(IDC_BEGIN)->setEnabled(true);
        return;
    }
    // With the box clear nothing is written, so a settings file from an earlier run keeps its old
    // values.
    if (remember) {
        const QString cfg = CfgFile();
        CKpConfig::EnsureFile(cfg, 1);
        CKpConfig::SetConfigInt(cfg, QStringLiteral("main"), QStringLiteral("resBillID"), keep);
        CKpConfig::SetConfigInt(cfg, QStringLiteral("main"), QStringLiteral("option"), mode);
        CKpConfig::SetConfigInt(cfg, QStringLiteral("main"), QStringLiteral("saveSel"), remember);
    }
    ModAttrInfo attr;
    if (!ReadModAttr(int(m_dwDOIdx), attr)) {
        const _VIEW_ATTR_ *va = KP_GetViewAttr(m_dwDOIdx);
        KP_AfxMessageBox(QStringLiteral("获取【%1】的编号生成方式失败！").arg(va ? va->caption : QString()), MB_ICONINFORMATION);
        Ctrl(IDC_BEGIN)->setEnabled(true);
        return;
    }
    // Applies the rule of LoadSettings again, so the block gets 1 for this way of numbering
    // whatever the box holds.
    if (attr.getNoWay == 1)
        keep = 1;
    // The previous worker has signalled its end before a new one takes the block.
    if (m_worker.joinable())
        m_worker.join();
    // The block is reset while no worker runs. The idle event in particular has to be reset before
    // the thread starts: done afterwards, it could wipe out the signal of a worker that ended
    // quickly, and WaitForIdle would then never return.
    m_param.bCancel = 0;
    m_param.bResBillID = keep;
    m_param.nOption = mode;
    m_param.strFile = kp::sys::AppPaths::nativePath(path);
    m_param.hIdleEvent.Reset();
    static_cast<QLabel *>(Ctrl(IDC_STATUS))->clear();
    SetRunning(true);
    // Assigning to a std::thread that is still joinable terminates the program, which is why the
    // old one is joined above. The worker gets the address of m_param, not a copy.
    m_worker = std::thread([this] { ImportDataThread(&m_param); });
}

void CDlgImportData::OnCancel()
{
    // Does not wait for the worker. The Cancel button stays enabled until Finished arrives.
    m_param.bCancel = 1;
    Ctrl(IDC_BEGIN)->setEnabled(true);
}

void CDlgImportData::OnViewLog()
{
    m_bShowLog = !m_bShowLog;
    // what goes is hidden before what comes is shown, so the layout never asks for both at once
    if (!m_bShowLog)
        Ctrl(IDC_LOG)->hide();
    for (QWidget *w : m_optionCtrls)
        w->setVisible(!m_bShowLog);
    Ctrl(IDC_SAVESEL)->setVisible(!m_bShowLog);
    Ctrl(IDC_BEGIN)->setVisible(!m_bShowLog);
    Ctrl(IDC_CANCEL)->setVisible(!m_bShowLog);
    if (m_bShowLog)
        Ctrl(IDC_LOG)->show();
    static_cast<QPushButton *>(Ctrl(IDC_VIEWLOG))->setText(m_bShowLog ? QStringLiteral("关闭日志(&L)") : QStringLiteral("查看日志(&L)"));
    // the log takes the place of the options: the dialog keeps its size
}

// Polls in steps of 20 ms and dispatches events in between, so that a worker which needs the
// dialog's thread for an answer can get on and end. User input is dispatched too, so callers must
// expect to be re-entered. OnQuit calls this even when no import was started, so the event has to
// be set at that time as well.
void CDlgImportData::WaitForIdle()
{
    // The automatic event: the wait that sees it set consumes it, so it is set again for the next.
    while (!m_param.hIdleEvent.Wait(20))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    m_param.hIdleEvent.Set();
    if (m_worker.joinable())
        m_worker.join();
}

void CDlgImportData::OnQuit()
{
    // WaitForIdle dispatches events, so a second click on Quit or on the window's close button can
    // arrive here while the first call is still waiting.
    if (m_closing)
        return;
    m_closing = true;
    m_param.bCancel = 1;
    WaitForIdle();
    QCoreApplication::processEvents();   // the worker's last texts
    // Calls done directly, because reject is overridden and would lead back here. The flag is
    // cleared afterwards so that the dialog can be shown and quit again.
    done(QDialog::Rejected);
    m_closing = false;
}

void CDlgImportData::PostStatus(const QString &text)
{
    // The text is copied into the queued call, so the caller neither touches the label itself nor
    // waits for it to be updated.
    QMetaObject::invokeMethod(
        Ctrl(IDC_STATUS), [this, text] { static_cast<QLabel *>(Ctrl(IDC_STATUS))->setText(text); }, Qt::QueuedConnection);
}

void CDlgImportData::Finished(const QString &log)
{
    // The line ends become plain "\n" for the text box; the caller's string is left alone, as the
    // replacement works on a copy.
    static_cast<QPlainTextEdit *>(Ctrl(IDC_LOG))->setPlainText(QString(log).replace(QLatin1String("\r\n"), QLatin1String("\n")));
    SetRunning(false);
}

void CDlgImportData::reject()
{
    // Esc cancels a running job (the dialog stays); with nothing running it closes the dialog
    if (Ctrl(IDC_CANCEL)->isEnabled())
        OnCancel();
    else
        OnQuit();
}

void CDlgImportData::closeEvent(QCloseEvent *e)
{
    // The event is refused so that Qt does not close the window on its own; OnQuit ends the dialog
    // once the worker is idle. Unlike Esc, closing the window during an import therefore cancels
    // it and also leaves.
    e->ignore();
    OnQuit();
}

void CDlgImportData::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_F1) {
        KP_Help(10011, 15);
        return;
    }
    // Enter does nothing: the dialog has no default button and never ends before the worker.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
        return;
    // Esc is passed on here, and QDialog turns it into reject.
    QDialog::keyPressEvent(e);
}
