/*
 * Exports the records of a grid or list to an .xlsx file on a worker thread while the dialog stays
 * usable. The start button checks the range and the path, fills the shared job block and starts
 * the thread; from then on the two sides meet through the block's flags, its end event and the
 * posted status texts. A timer polls the flags, so results are reported on the GUI thread. Only
 * one worker may use the block, so starting again, quitting and destroying the dialog all wait for
 * the old one first.
 */
#include "core/query/DlgExportQryData.h"

#include "core/base/KpCatalog.h"
#include "core/data/KpCoreFuncs.h"
#include "core/data/KpConfig.h"
#include "core/data/KpGlobals.h"
#include "core/lists/AdvListCtrl.h"
#include "kpCtrl/KpGridCtrl.h"
#include "platform/sys/AppPaths.h"
#include "platform/win/MessageBoxService.h"
#include "platform/win/Process.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Created at first use and shared by all dialogs of this class. While it is empty, OnSelFile shows
// Qt's own file dialog.
CDlgExportQryData::FileChooser &dlgExpFileChooser()
{
    static CDlgExportQryData::FileChooser chooser;
    return chooser;
}

CDlgExportQryData::XlsxAppProbe &dlgExpXlsxProbe()
{
    static CDlgExportQryData::XlsxAppProbe probe;
    return probe;
}

QString dlgExpFilter()
{
    return QStringLiteral("Microsoft Office Excel 工作薄(*.xlsx)");
}

}  // namespace

// Passing an empty function brings the built-in file dialog back.
void CDlgExportQryData::SetFileChooser(FileChooser chooser)
{
    dlgExpFileChooser() = std::move(chooser);
}

void CDlgExportQryData::SetXlsxAppProbe(XlsxAppProbe probe)
{
    dlgExpXlsxProbe() = std::move(probe);
}

bool CDlgExportQryData::DesktopOpensXlsx()
{
    // A probe that has been set replaces the system query altogether.
    if (dlgExpXlsxProbe())
        return dlgExpXlsxProbe()();
    QByteArray out;
    const int rc = kp::win::RunProgramOutput(QStringLiteral("/usr/bin/xdg-mime"),
                                             {QStringLiteral("query"), QStringLiteral("default"),
                                              QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet")},
                                             &out, 10000);
    // The query prints the default application's name for the type, and prints nothing when there
    // is none. That is why a zero exit code alone is not enough.
    return rc == 0 && !out.trimmed().isEmpty();
}

CDlgExportQryData::CDlgExportQryData(CExpQDParam *param, QWidget *parent) : QDialog(parent), m_pParam(param)
{
    const _VIEW_ATTR_ *va = param->nDOIdx ? KP_GetViewAttr(quint32(param->nDOIdx)) : nullptr;
    // The table choice appears only for lists whose data object has at least a first detail table.
    // A grid, a missing object or an unknown view gets the plain layout, without any table
    // buttons.
    m_nIDD = param->pGrid || !param->nDOIdx || !va || !va->detailDO[0] ? IDD_PLAIN : IDD_WITH_TABLES;
    m_block.nKind = param->nKind;
    m_block.strCdtn = param->strCdtn;
    // May be called from the worker, so it goes through PostStatus instead of touching the label.
    m_block.status = [this](const QString &t) { PostStatus(t); };
    setWindowTitle(QStringLiteral("导出数据"));

    auto *top = new QVBoxLayout(this);
    auto *fileRow = new QHBoxLayout;
    auto *file = new QLineEdit(this);
    auto *sel = new QPushButton(QStringLiteral("选择(&S)"), this);
    fileRow->addWidget(new QLabel(QStringLiteral("数据文件："), this));
    fileRow->addWidget(file, 1);
    fileRow->addWidget(sel);
    top->addLayout(fileRow);
    m_ctrls.insert(IDC_FILE, file);
    m_ctrls.insert(IDC_SELFILE, sel);
    connect(sel, &QPushButton::clicked, this, &CDlgExportQryData::OnSelFile);

    if (m_nIDD == IDD_WITH_TABLES) {
        auto *tables = new QHBoxLayout;
        for (int i = 0; i < 4; ++i) {
            auto *r = new QRadioButton(QStringLiteral("表%1").arg(i + 1), this);
            tables->addWidget(r);
            // The four ids must be consecutive, because other methods reach the buttons as
            // IDC_TABLE1 + i.
            m_ctrls.insert(IDC_TABLE1 + i, r);
            connect(r, &QRadioButton::clicked, this, &CDlgExportQryData::CalcRec);
        }
        tables->addStretch(1);
        top->addLayout(tables);
    }

    auto *group = new QGroupBox(this);
    auto *g = new QGridLayout(group);
    // These two have the group box as parent and the table buttons have the dialog. Qt makes radio
    // buttons exclusive per parent, so choosing records does not clear the chosen table.
    auto *all = new QRadioButton(QStringLiteral("全部记录(&R)"), group);
    auto *set = new QRadioButton(QStringLiteral("指定记录(&S)"), group);
    auto *firstRec = new QLineEdit(group);
    auto *lastRec = new QLineEdit(group);
    // Limits typing to whole numbers that fit an int. The real bounds depend on the chosen table
    // and are checked in Verify.
    for (QLineEdit *e : {firstRec, lastRec})
        e->setValidator(new QIntValidator(0, 2147483647, e));
    g->addWidget(all, 0, 0);
    g->addWidget(set, 1, 0);
    g->addWidget(new QLabel(QStringLiteral("从"), group), 1, 1);
    g->addWidget(firstRec, 1, 2);
    g->addWidget(new QLabel(QStringLiteral("到"), group), 1, 3);
    g->addWidget(lastRec, 1, 4);
    top->addWidget(group);
    m_ctrls.insert(IDC_RECGROUP, group);
    m_ctrls.insert(IDC_ALLREC, all);
    m_ctrls.insert(IDC_SETREC, set);
    m_ctrls.insert(IDC_FIRSTREC, firstRec);
    m_ctrls.insert(IDC_LASTREC, lastRec);
    connect(all, &QRadioButton::clicked, this, &CDlgExportQryData::OnAllRec);
    connect(set, &QRadioButton::clicked, this, &CDlgExportQryData::OnSetRec);

    auto *status = new QLabel(this);
    status->setMinimumWidth(360);
    top->addWidget(status);
    m_ctrls.insert(IDC_STATUS, status);

    auto *buttons = new QHBoxLayout;
    auto *begin = new QPushButton(QStringLiteral("导出(&X)"), this);
    auto *cancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    auto *quit = new QPushButton(QStringLiteral("退出(&Q)"), this);
    for (QPushButton *b : {begin, cancel, quit}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    // A stretch in front pushes the buttons to the right.
    buttons->insertStretch(0, 1);
    top->addLayout(buttons);
    m_ctrls.insert(IDC_BEGIN, begin);
    m_ctrls.insert(IDC_CANCEL, cancel);
    m_ctrls.insert(IDC_QUIT, quit);
    connect(begin, &QPushButton::clicked, this, &CDlgExportQryData::OnBegin);
    connect(cancel, &QPushButton::clicked, this, &CDlgExportQryData::OnCancel);
    connect(quit, &QPushButton::clicked, this, &CDlgExportQryData::OnQuit);

    m_timer = new QTimer(this);
    // Half a second is therefore the longest usual delay before the end of a job, or a cancel,
    // shows in the buttons.
    m_timer->setInterval(500);
    connect(m_timer, &QTimer::timeout, this, &CDlgExportQryData::OnTimer);
    // Comes last because it reaches every control through Ctrl.
    OnInitDialog();
}

CDlgExportQryData::~CDlgExportQryData()
{
    // The worker uses m_block, a member of this object, so it must have ended before the members
    // go. Destroying a std::thread that is still joinable would also terminate the program.
    m_block.bCancel = 1;
    if (m_worker.joinable())
        m_worker.join();
}

// Used for the window title, the proposed file name and the sheet title. A title given by the
// caller wins over the view's caption.
QString CDlgExportQryData::DlgTitle() const
{
    if (!m_pParam->strTitle.isEmpty())
        return m_pParam->strTitle;
    const _VIEW_ATTR_ *va = KP_GetViewAttr(quint32(m_pParam->nFileDOIdx));
    return va ? va->caption : QString();
}

void CDlgExportQryData::OnInitDialog()
{
    setWindowTitle(QStringLiteral("导出【%1】").arg(DlgTitle()));
    if (m_nIDD == IDD_WITH_TABLES) {
        const _VIEW_ATTR_ *va = KP_GetViewAttr(quint32(m_pParam->nDOIdx));
        // Table i is detail i - 1, as table 0 is the main one: the second button shows when
        // detailDO[0] is set.
        for (int i = 1; i < 4; ++i)
            Ctrl(IDC_TABLE1 + i)->setVisible(va && va->detailDO[i - 1] != 0);
        Ctrl(IDC_TABLE1)->setEnabled(va && va->detailDO[0] != 0);
        static_cast<QRadioButton *>(Ctrl(IDC_TABLE1))->setChecked(true);
    }
    static_cast<QRadioButton *>(Ctrl(IDC_ALLREC))->setChecked(true);
    // Called by hand, as setChecked does not emit the clicked signal that CalcRec is connected to.
    CalcRec();
    Ctrl(IDC_FIRSTREC)->setEnabled(false);
    Ctrl(IDC_LASTREC)->setEnabled(false);
    Ctrl(IDC_CANCEL)->setEnabled(false);
}

int CDlgExportQryData::ChosenTable() const
{
    // The layout test in the loop condition keeps the plain dialog, which has no table buttons,
    // from looking for them. It gets table 0.
    for (int i = 0; m_nIDD == IDD_WITH_TABLES && i < 4; ++i)
        if (static_cast<QRadioButton *>(Ctrl(IDC_TABLE1 + i))->isChecked())
            return i;
    return 0;
}

int CDlgExportQryData::RecordCount() const
{
    // A grid takes precedence over the lists, and its heading rows are not records: 12 rows with 2
    // heading rows count as 10.
    if (m_pParam->pGrid)
        return int(m_pParam->pGrid->GetRowCount() - m_pParam->pGrid->GetHeadRowCount());
    // pLists is indexed by table, so it needs an entry for each table that can be chosen. A null
    // entry counts as no records.
    CAdvListCtrl *l = m_pParam->pLists ? m_pParam->pLists[ChosenTable()] : nullptr;
    return l ? l->GetItemCount() : 0;
}

void CDlgExportQryData::CalcRec()
{
    // Runs at each change of table, so a range typed for the previous table is replaced by the
    // full range of the new one.
    m_nCount = RecordCount();
    static_cast<QLineEdit *>(Ctrl(IDC_FIRSTREC))->setText(QStringLiteral("1"));
    static_cast<QLineEdit *>(Ctrl(IDC_LASTREC))->setText(QString::number(m_nCount));
    static_cast<QGroupBox *>(Ctrl(IDC_RECGROUP))->setTitle(QStringLiteral("请设置要导出的记录（ 1-%1 ）").arg(m_nCount));
}

void CDlgExportQryData::OnAllRec()
{
    Ctrl(IDC_FIRSTREC)->setEnabled(false);
    Ctrl(IDC_LASTREC)->setEnabled(false);
    static_cast<QLineEdit *>(Ctrl(IDC_FIRSTREC))->setText(QStringLiteral("1"));
    static_cast<QLineEdit *>(Ctrl(IDC_LASTREC))->setText(QString::number(m_nCount));
}

void CDlgExportQryData::OnSetRec()
{
    Ctrl(IDC_FIRSTREC)->setEnabled(true);
    Ctrl(IDC_LASTREC)->setEnabled(true);
}

void CDlgExportQryData::OnSelFile()
{
    auto *edit = static_cast<QLineEdit *>(Ctrl(IDC_FILE));
    const QString text = edit->text();
    const qsizetype cut = qMax(text.lastIndexOf(u'\\'), text.lastIndexOf(u'/'));
    const QString folder = cut >= 0 ? text.left(cut + 1) : text;
    // Uses dashes in the time, since a colon is not allowed in Windows file names.
    const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
    const QString proposed = folder.isEmpty() ? QStringLiteral("%1_%2.xlsx").arg(DlgTitle(), now)
                                              : QStringLiteral("%1%2_%3.xlsx").arg(folder, DlgTitle(), now);
    QString chosen;
    if (dlgExpFileChooser()) {
        chosen = dlgExpFileChooser()(this, proposed);
    } else {
        QFileDialog dlg(this, QString(), kp::sys::AppPaths::nativePath(proposed), dlgExpFilter());
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        dlg.setFileMode(QFileDialog::AnyFile);
        dlg.setDefaultSuffix(QStringLiteral("xlsx"));
        dlg.selectFile(kp::sys::AppPaths::nativePath(proposed));
        if (dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty())
            chosen = dlg.selectedFiles().constFirst();
    }
    // A cancelled choice leaves the typed path alone.
    if (!chosen.isEmpty())
        edit->setText(chosen);
}

// Checks against m_nCount, so the caller has to refresh it first and must not call this for zero
// records, where no range could pass. Blank boxes are tested before the bounds, since blank text
// would convert to 0 and get the less helpful message.
int CDlgExportQryData::Verify()
{
    auto *first = static_cast<QLineEdit *>(Ctrl(IDC_FIRSTREC));
    auto *last = static_cast<QLineEdit *>(Ctrl(IDC_LASTREC));
    // Returns 0 so that each check can report, move the focus and leave in one statement.
    auto fail = [](QLineEdit *e, const QString &text) {
        KP_AfxMessageBox(text, MB_ICONINFORMATION);
        e->setFocus();
        return 0;
    };
    if (first->text().trimmed().isEmpty())
        return fail(first, QStringLiteral("请填写起始记录！"));
    if (last->text().trimmed().isEmpty())
        return fail(last, QStringLiteral("请填写结束记录！"));
    const long long a = first->text().trimmed().toLongLong();
    const long long b = last->text().trimmed().toLongLong();
    if (a < 1 || a > m_nCount)
        return fail(first, QStringLiteral("起始记录必须介于 1-%1 之间！").arg(m_nCount));
    if (b < 1 || b > m_nCount)
        return fail(last, QStringLiteral("结束记录必须介于 1-%1 之间！").arg(m_nCount));
    // Reached only with both ends in range. Equal ends are fine and export a single record.
    if (b < a)
        return fail(first, QStringLiteral("起始记录不能大于结束记录！"));
    return 1;
}

// Handles events while it waits, so the window stays alive and posted status texts still arrive.
// Slots of this dialog can therefore be entered again from here: m_closing guards OnQuit, and the
// disabled start button guards OnBegin.
void CDlgExportQryData::WaitForWorker()
{
    // The end event is automatic: a wait that sees it consumes it.
    while (!m_block.hEndEvent.Wait(20))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // The event only announces the end; the join waits until the thread has returned. It also
    // frees m_worker for the next job, as assigning to a joinable std::thread terminates the
    // program.
    if (m_worker.joinable())
        m_worker.join();
}

void CDlgExportQryData::OnBegin()
{

    QWidget *begin = Ctrl(IDC_BEGIN);
    // Stays off for the whole job. Each early return below has to switch it on again; after a
    // start OnTimer does so.
    begin->setEnabled(false);
    auto *fileEdit = static_cast<QLineEdit *>(Ctrl(IDC_FILE));
    QString path = fileEdit->text().trimmed();
    if (path.isEmpty()) {
        KP_AfxMessageBox(QStringLiteral("请首先输入或选择数据文件！"), MB_ICONINFORMATION);
        fileEdit->setFocus();
        begin->setEnabled(true);
        return;
    }
    const bool all = static_cast<QRadioButton *>(Ctrl(IDC_ALLREC))->isChecked();
    int firstRec = static_cast<QLineEdit *>(Ctrl(IDC_FIRSTREC))->text().trimmed().toInt();
    int lastRec = static_cast<QLineEdit *>(Ctrl(IDC_LASTREC))->text().trimmed().toInt();
    // Counted anew, as the source may have changed since the dialog opened.
    m_nCount = RecordCount();
    // With no records the range becomes 0 to 0 and the export goes on without Verify, which could
    // only refuse.
    if (m_nCount <= 0) {
        firstRec = lastRec = 0;
    } else if (!Verify()) {
        begin->setEnabled(true);
        return;
    }
    // Takes the fresh count and not the text box, which may be older: with 50 in the box and 60
    // records now, all 60 are exported.
    if (all && m_nCount > 0) {
        firstRec = 1;
        lastRec = m_nCount;
    }
    // This system writes .xlsx: a name typed with the old extension gets the new one.
    if (path.endsWith(QLatin1String(".xls"), Qt::CaseInsensitive))
        path += u'x';
    if (!path.contains(u'\\') && !path.contains(u'/')) {
        // A bare file name is put into the application folder and not into the process's current
        // directory.
        const QString app = g_strAppPath.isEmpty() ? kp::sys::AppPaths::appFolder() : g_strAppPath;
        path = QDir(app).filePath(path);
    }
    path = QDir::cleanPath(kp::sys::AppPaths::nativePath(path));
    // Shows the user the final path, with the new extension and folder.
    fileEdit->setText(path);
    if (QFileInfo::exists(path)) {
        // The second button is the default, so a hasty Enter does not delete the existing file.
        if (KP_AfxMessageBox(QStringLiteral("指定的数据文件已存在，导出到该文件会删除其原有数据，是否继续？"),
                             MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) {
            begin->setEnabled(true);
            return;
        }
        // Removing the old file here also brings out a file that cannot be replaced before any
        // export work is done.
        if (!QFile::remove(path)) {
            KP_AfxMessageBox(QStringLiteral("删除数据文件的原有数据失败，请关闭该文件后再执行导出！"), MB_ICONINFORMATION);
            begin->setEnabled(true);
            return;
        }
    } else {
        // Tries the path out on the GUI thread, where a bad one can still be corrected. The file
        // this leaves is removed again, so the worker starts without one.
        if (!CKpConfig::EnsureFile(path, 1)) {
            KP_AfxMessageBox(QStringLiteral("指定的路径不存在，且未能自动创建，请重新指定数据文件！"), MB_ICONINFORMATION);
            begin->setEnabled(true);
            return;
        }
        QFile::remove(path);
    }

    // A worker still ending after a cancel owns the block and the file until its end.
    WaitForWorker();

    const int table = ChosenTable();
    const _VIEW_ATTR_ *va = KP_GetViewAttr(quint32(m_pParam->nDOIdx));
    // Cleared only after the wait above. Clearing bCancel sooner would let a job that is still
    // stopping carry on.
    m_block.bCancel = 0;
    m_block.bSuccess = 0;
    m_block.bDone = 0;
    m_block.bAllRec = all ? 1 : 0;
    m_block.nFirstRec = firstRec;
    m_block.nLastRec = lastRec;
    m_block.strSheetTitle = DlgTitle();
    m_block.strFile = path;
    m_block.pGrid = m_pParam->pGrid;
    // At most one source is set; with a grid the list stays null.
    m_block.pList = m_pParam->pGrid || !m_pParam->pLists ? nullptr : m_pParam->pLists[table];
    // The exported object follows the chosen table: table 0 is the object itself, table 2 is
    // detailDO[1]. Without an object the one used for the file stands in.
    if (!m_pParam->nDOIdx)
        m_block.nDOIdx = m_pParam->nFileDOIdx;
    else if (table > 0 && va)
        m_block.nDOIdx = int(va->detailDO[table - 1]);
    else
        m_block.nDOIdx = m_pParam->nDOIdx;
    // Runs on the GUI thread before the worker exists, and after the source, range and object have
    // been put into the block.
    CopyExportSource(m_block);
    // Drops any signal left from before, so the next wait ends with this job and not with an older
    // one.
    m_block.hEndEvent.Reset();
    m_worker = std::thread([this] { ExportQryDataThread(&m_block); });
    Ctrl(IDC_CANCEL)->setEnabled(true);
    m_timer->start();
}

void CDlgExportQryData::OnCancel()
{
    // Only a request: the worker may go on for a while. OnTimer sees the flag at its next tick and
    // frees the start button, and OnBegin then waits for the old worker.
    m_block.bCancel = 1;
}

void CDlgExportQryData::OnQuit()
{
    // WaitForWorker handles events, so a second click or close request can arrive while the first
    // is still waiting.
    if (m_closing)
        return;
    m_closing = true;
    m_block.bCancel = 1;
    WaitForWorker();
    m_timer->stop();
    // Calls done directly, since reject is overridden and leads back here.
    done(QDialog::Rejected);
    m_closing = false;
}

void CDlgExportQryData::OnTimer()
{

    // Tested before bDone, so a cancelled job ends without a message even if it had already
    // finished.
    if (m_block.bCancel) {
        m_timer->stop();
        Ctrl(IDC_CANCEL)->setEnabled(false);
        Ctrl(IDC_BEGIN)->setEnabled(true);
        return;
    }
    if (!m_block.bDone)
        return;
    // Stopped before any message box, whose own event loop would otherwise let further ticks
    // report the same result again.
    m_timer->stop();
    Ctrl(IDC_CANCEL)->setEnabled(false);
    Ctrl(IDC_BEGIN)->setEnabled(true);
    if (!m_block.bSuccess) {
        KP_AfxMessageBox(QStringLiteral("导出失败！"), MB_ICONINFORMATION);
        return;
    }
    // Offers to open the file only when the desktop has an application for it.
    if (DesktopOpensXlsx()) {
        if (KP_AfxMessageBox(QStringLiteral("导出成功！是否打开刚导出的文件？"), MB_YESNO | MB_ICONQUESTION) == IDYES)
            kp::win::OpenUrl(QUrl::fromLocalFile(m_block.strFile).toString());
    } else {
        KP_AfxMessageBox(QStringLiteral("导出成功！但由于当前计算机没有安装Excel，所以无法打开刚导出的文件！"),
                         MB_ICONINFORMATION);
    }
}

void CDlgExportQryData::PostStatus(const QString &text)
{
    {
        QMutexLocker lock(&m_statusMutex);
        m_pendingStatus = text;
    }
    // One queued call at a time carries the latest text.
    if (m_statusPosted.exchange(1))
        return;
    // Queued to the label, so the text is set on the GUI thread whichever thread called.
    QMetaObject::invokeMethod(
        Ctrl(IDC_STATUS),
        [this] {
            // Cleared before the text is read. A text posted after this point queues a call of its
            // own; if the flag were cleared after the read, a text arriving in between would never
            // be shown.
            m_statusPosted = 0;
            QString t;
            {
                QMutexLocker lock(&m_statusMutex);
                t = m_pendingStatus;
            }
            static_cast<QLabel *>(Ctrl(IDC_STATUS))->setText(t);
        },
        Qt::QueuedConnection);
}

// The Cancel button's state doubles as the mark of a running job: OnBegin enables it and OnTimer
// disables it.
void CDlgExportQryData::reject()
{
    // Esc cancels a running job (the dialog stays); with nothing running it closes the dialog
    if (Ctrl(IDC_CANCEL)->isEnabled())
        OnCancel();
    else
        OnQuit();
}

void CDlgExportQryData::closeEvent(QCloseEvent *e)
{
    // The close request itself is refused; OnQuit closes the dialog through done once the worker
    // has ended.
    e->ignore();
    OnQuit();
}

void CDlgExportQryData::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_F1) {
        KP_Help(10010, 15);
        return;
    }
    // Enter does not start an export.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
        return;
    QDialog::keyPressEvent(e);
}
