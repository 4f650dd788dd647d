/*
 * Empties the business tables after the user has typed a shown random number and confirmed a
 * question. KP_InitData does the walk: it lists the tables, skips the kept ones and clears the
 * rest in one transaction, by a table's hooker or by a plain delete. For a file database OnExecute
 * runs it on the calling thread and compacts afterwards; for a server database InitWorker runs it
 * on the job's thread while OnTimer polls m_job.done every 500 ms. Success on either path ends in
 * Finished. The worker writes into m_job, so the dialog has to outlive it: reject waits for the
 * job's event and the destructor joins.
 */
#include "core/maint/DataInit.h"

#include "core/base/DataDefine.h"
#include "core/base/KpAppBase.h"
#include "core/base/KpCatalog.h"
#include "core/base/KpCoreServices.h"
#include "core/base/KpDOHooker.h"
#include "core/base/KpProduct.h"
#include "core/maint/DataBackup.h"
#include "core/maint/JobDlgParts.h"
#include "core/data/DataAgent.h"
#include "core/data/KpCoreFuncs.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpRs.h"
#include "core/data/KpString.h"
#include "core/save/OpLog.h"
#include "platform/win/MessageBoxService.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdlib>

namespace {

void initMessage(const QString &text)
{
    KP_AfxMessageBox(text, MB_OK | MB_ICONINFORMATION);
}

// 1 when the query ran; rows into out (first column).
int firstColumn(const QString &sql, QStringList *out, bool *any = nullptr)
{
    // 0 means that the query failed, not that it found nothing: an empty result still returns 1,
    // and callers that ask for existence look at *any.
    CKpRs rs;
    if (!rs.GetRs(g_pDataAgent, sql))
        return 0;
    // Taken before the loop below, which moves rs to its end.
    if (any)
        *any = !rs.IsEOF();
    for (; out && !rs.IsEOF(); rs.MoveNext()) {
        QString v;
        rs.GetFldVal(short(0), v);
        out->append(v);
    }
    return 1;
}

// Without an object of this name the id is 0 and no log entry is written.
void writeInitLog(const QString &result)
{
    const quint32 doid = KP_FindDO(QStringLiteral("数据初始化"), true);
    if (doid)
        WriteOpLog(&doid, QString(), result);
}

} // namespace

int KP_InitData(int keepBaseInfo, const std::function<void(const QString &)> &status, QString *message)
{
    CDataAgent *a = g_pDataAgent;
    if (!a) {
        *message = QStringLiteral("初始化失败！");
        return 0;
    }
    // The table is optional. When it is absent, reserved stays false and the lookup per table is
    // left out, since a select on a missing table would fail and end the run.
    bool reserved = false;
    if (!firstColumn(QStringLiteral("select [name] from MsysObjects WHERE type=1 and flags=0 and [name]='_tq_reserved'"), nullptr, &reserved)) {
        *message = QStringLiteral("初始化失败！检查是否存在保留信息表时发生错误。");
        return 0;
    }
    // The names are collected completely first, so no recordset on the catalogue is open while
    // tables are being emptied.
    QStringList tables;
    if (!firstColumn(QStringLiteral("select [name] from MsysObjects WHERE type=1 and flags=0"), &tables)) {
        *message = QStringLiteral("初始化失败！无法取得数据表列表。");
        return 0;
    }
    if (!a->BeginTrans()) {
        *message = QStringLiteral("初始化失败！");
        return 0;
    }
    // Once the transaction has begun, errors leave through here, so the rollback comes before the
    // message is set. It returns 0 so that a caller can write "return fail(...)".
    auto fail = [&](const QString &text) {
        a->RollbackTrans();
        *message = text;
        return 0;
    };
    const quint32 soDOID = KP_GetProduct().soDOID;
    bool branchKept = false;
    for (const QString &t : tables) {
        // The comparison ignores case, so "KPUSER" is kept too. Skipping "_tq_" also preserves the
        // two lists, _tq_reserved and _tq_baseInfoTable, that the following rounds still query.
        if (t.compare(QLatin1String("kpUser"), Qt::CaseInsensitive) == 0 || t.compare(QLatin1String("kpRights"), Qt::CaseInsensitive) == 0
            || t.startsWith(QLatin1String("_tq_"), Qt::CaseInsensitive))
            continue;
        const QString quoted = CKpString::QuoteValue(t);
        bool hit = false;
        if (reserved && !firstColumn(QStringLiteral("select * from [_tq_reserved] where tableName='%1'").arg(quoted), nullptr, &hit))
            return fail(QStringLiteral("初始化失败！在检查是否是保留信息表时发生错误。"));
        if (hit)
            continue;
        // hit is false here, as a reserved table has already moved on to the next round. With
        // keepBaseInfo 0 the query is not run, hit stays false and the table is cleared.
        if (keepBaseInfo && !firstColumn(QStringLiteral("select * from [_tq_baseInfoTable] where [tableName]='%1'").arg(quoted), nullptr, &hit))
            return fail(QStringLiteral("初始化失败！在检查当前表是否是基本信息表时发生错误。"));
        if (hit)
            continue;
        const quint32 doid = KP_FindDO(t);
        const _VIEW_ATTR_ *va = doid ? KP_GetViewAttr(doid) : nullptr;
        const bool named = va && !va->caption.isEmpty();
        if (status)
            status(QStringLiteral("正在初始化 【%1】").arg(named ? va->caption : t));
        // A non-zero CtmInit replaces the delete; with 0 the table falls through to it. Only an
        // object with a caption gets this far, other tables are always deleted from. When the
        // branch object's hooker took over, the branch names in kpUser are left alone below.
        if (named && va->hooker && va->hooker->CtmInit()) {
            if (doid == soDOID)
                branchKept = true;
            continue;
        }
        if (!a->Execute(QStringLiteral("delete from [%1]").arg(t), 0))
            return fail(QStringLiteral("初始化失败！删除表数据时发生错误。"));
    }
    // the users' branch names go with the branches (column named by the branch object's second field)
    if (!keepBaseInfo && !KP_GetProduct().singleSO && soDOID && !branchKept) {
        // f ends up null when the object has no fields or just one, and kpUser is then not
        // touched. The update belongs to the same transaction, so its failure brings the emptied
        // tables back as well.
        const _st_adbdd_field_ *f = GetDOFields(soDOID);
        f = f ? f->next : nullptr;
        if (f && !a->Execute(QStringLiteral("update [kpUser] set %1='' ").arg(f->fldName), 1))
            return fail(QStringLiteral("初始化失败！"));
    }
    if (!a->CommitTrans())
        return fail(QStringLiteral("初始化失败！"));
    return 1;
}

// Runs on the job's thread, so it passes an empty status callback and touches no widget. job->sql
// carries the flag as text: "2" gives keepBaseInfo 1, anything else 0.
void InitWorker(_stDbJob *job)
{
    QString message;
    const int ok = KP_InitData(job->sql == QLatin1String("2") ? 1 : 0, {}, &message);
    job->error = message;
    job->result = ok;
    if (g_pDataAgent)
        g_pDataAgent->CloseConn();   // the worker's own connection
    // Set after error and result, because OnTimer reads both as soon as it sees done.
    job->done = 1;
    job->evt.Set();
}

// ---- the dialog -----------------------------------------------------------------------------

CDlgDataInit::CDlgDataInit(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("数据初始化"));
    m_job.evt.Set();   // no job yet: closing does not wait
    // Gives 0 to 32767. The number is shown without padding, so 57 has to be typed as "57".
    m_nNumber = std::rand() % 32768;
    auto *top = new QVBoxLayout(this);
    auto *warn = new QLabel(QStringLiteral("数据初始化会永久性删除当前录入的数据，该操作是不\n可恢复的！！！"), this);
    warn->setStyleSheet(QStringLiteral("color:#c00000;"));
    top->addWidget(warn);
    top->addWidget(new QLabel(QStringLiteral("如果确定要执行初始化操作，请输入下面的确认数字："), this));
    auto *g = new QGridLayout;
    auto *number = new QLabel(QString::number(m_nNumber), this);
    number->setStyleSheet(QStringLiteral("font-weight:bold;"));
    auto *typed = new QLineEdit(this);
    auto *numberLabel = new QLabel(QStringLiteral("确认数字(&C)："), this);
    numberLabel->setBuddy(typed);
    g->addWidget(numberLabel, 0, 0);
    g->addWidget(number, 0, 1);
    g->addWidget(typed, 1, 1);
    top->addLayout(g);
    auto *keep = new QCheckBox(QStringLiteral("保留基本信息(&R)"), this);
    keep->setChecked(true);
    top->addWidget(keep);
    QLabel *status = KP_AddJobStatusRow(this, top);
    auto *exec = new QPushButton(QStringLiteral("执行(&E)"), this);
    auto *quit = new QPushButton(QStringLiteral("退出(&Q)"), this);
    KP_AddJobButtonRow(top, {exec, quit});
    m_ctrls.insert(IDC_NUMBER, number);
    m_ctrls.insert(IDC_TYPED, typed);
    m_ctrls.insert(IDC_KEEPBASE, keep);
    m_ctrls.insert(IDC_STATUS, status);
    m_ctrls.insert(IDC_EXECUTE, exec);
    m_ctrls.insert(IDC_EXIT, quit);
    connect(exec, &QPushButton::clicked, this, &CDlgDataInit::OnExecute);
    connect(quit, &QPushButton::clicked, this, &CDlgDataInit::reject);
    m_timer = new QTimer(this);
    m_timer->setInterval(500);
    connect(m_timer, &QTimer::timeout, this, &CDlgDataInit::OnTimer);
    typed->setFocus();
}

CDlgDataInit::~CDlgDataInit()
{
    // The worker holds a pointer to m_job, so it must have ended before the members are destroyed.
    m_job.Join();
}

bool CDlgDataInit::IsBusy() const
{
    // The timer outlasts the worker until OnTimer has collected the result, so a new run cannot
    // start over an uncollected one.
    return m_job.IsRunning() || m_timer->isActive();
}

void CDlgDataInit::SetStatus(const QString &text)
{
    // Kept besides the label because OnTimer hands the previous text to KP_JobProgress.
    m_strStatus = text;
    static_cast<QLabel *>(Ctrl(IDC_STATUS))->setText(text);
}

void CDlgDataInit::OnExecute()
{
    if (IsBusy())
        return;
    // the plain "%d" text: a leading zero or a blank is no match
    if (static_cast<QLineEdit *>(Ctrl(IDC_TYPED))->text() != QString::number(m_nNumber)) {
        initMessage(QStringLiteral("请正确输入确认数字"));
        return;
    }
    if (KP_AfxMessageBox(QStringLiteral("数据初始化会永久性删除当前录入的数据，该操作\n是不可恢复的！！！您确定要执行初始化操作吗？"),
                         MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2)
        != IDYES)
        return;
    const int keep = static_cast<QCheckBox *>(Ctrl(IDC_KEEPBASE))->isChecked() ? 1 : 0;
    if (KP_IsServerDb()) {
        m_nDots = 7;
        m_job.done = 0;
        m_job.result = 0;
        m_job.error.clear();
        m_job.sql = keep ? QStringLiteral("2") : QStringLiteral("1");
        // Reset before Start: a later reset could wipe out the signal of a worker that ends
        // quickly, and reject would then wait forever.
        m_job.evt.Reset();
        if (!m_job.Start(InitWorker)) {
            // Signalled again since no worker will do it; otherwise reject would never leave its
            // loop.
            m_job.evt.Set();
            return;
        }
        m_timer->start();
        Ctrl(IDC_EXECUTE)->setEnabled(false);
        Ctrl(IDC_EXIT)->setEnabled(false);
        return;
    }
    QString message;
    // The label is repainted between tables, but clicks and keys are held back, so the user cannot
    // close the dialog or start again inside the open transaction.
    const int ok = KP_InitData(keep, [this](const QString &t) {
        SetStatus(t);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }, &message);
    if (!ok) {
        writeInitLog(QStringLiteral("失败"));
        SetStatus(QString());
        initMessage(message);
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    SetStatus(QStringLiteral("正在压缩数据库"));
    // Runs after the commit, so its failure cannot undo the walk: the run is still logged as a
    // success and the message only adds the remark.
    const int compacted = KP_CompactAround();
    QApplication::restoreOverrideCursor();
    Finished(1, compacted ? QString() : QStringLiteral("初始化成功，但未能压缩数据库。"));
}

// A non-empty message with ok 1 is a success with a remark and replaces the standard text. The
// branches are reloaded only when base information was not kept, as their table may then have been
// emptied.
void CDlgDataInit::Finished(int ok, const QString &message)
{
    const int keep = static_cast<QCheckBox *>(Ctrl(IDC_KEEPBASE))->isChecked() ? 1 : 0;
    if (ok && !keep && !KP_GetProduct().singleSO && CKpAppBase::instance())
        CKpAppBase::instance()->ReloadBranches();
    writeInitLog(ok ? QStringLiteral("成功") : QStringLiteral("失败"));
    if (!message.isEmpty()) {
        SetStatus(message);
        initMessage(message);
        return;
    }
    SetStatus(QStringLiteral("初始化完成。"));
    initMessage(QStringLiteral("初始化成功！"));
}

void CDlgDataInit::OnTimer()
{
    if (!m_job.done) {
        SetStatus(KP_JobProgress(m_strStatus, m_nDots, QStringLiteral("正在初始化，请稍候·")));
        return;
    }
    // Stopped before any message is shown, so that a further tick cannot report the same job
    // twice.
    m_timer->stop();
    // done is set shortly before the thread ends; Join makes sure it has left m_job.
    m_job.Join();
    SetStatus(QString());
    Ctrl(IDC_EXECUTE)->setEnabled(true);
    Ctrl(IDC_EXIT)->setEnabled(true);
    if (m_job.result == 1) {
        Finished(1, QString());
        return;
    }
    writeInitLog(QStringLiteral("失败"));
    initMessage(m_job.error.isEmpty() ? QStringLiteral("初始化失败！") : m_job.error);
}

void CDlgDataInit::reject()
{
    // the record outlives its worker: closing waits for the job's event
    while (!m_job.evt.IsSet() || m_job.IsRunning())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // The loop above may already have run OnTimer through its timer event. If not, the result is
    // collected here, so that it is logged and shown before the dialog closes. done is certain to
    // be set, as the worker sets it before the event.
    if (m_timer->isActive())
        OnTimer();
    QDialog::reject();
}

void CDlgDataInit::closeEvent(QCloseEvent *e)
{
    // The event is refused and reject closes the dialog itself, so the window's close button waits
    // for the job too.
    e->ignore();
    reject();
}

void CDlgDataInit::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_F1) {
        KP_Help(10009, 15);
        return;
    }
    QDialog::keyPressEvent(e);
}

void KP_InstallInitServices()
{
    KP_Services().dataInit = [](QWidget *frame) {
        CDlgDataInit dlg(frame);
        dlg.exec();
    };
}
