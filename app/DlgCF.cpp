/*
 * Lets the user pick projects from two lists, runs a work procedure on them in a separate thread
 * and shows its progress by polling. CDlgProjWork holds the whole mechanism; CDlgCF adds its
 * captions, its procedure and the target file. DoModal fills a list, OnOK packs the chosen names
 * into a new _stCFWork and starts timer and thread, and OnTimer reads that block until nDone is 1,
 * then releases the buttons. The block is what the two threads share, so the procedure gets no
 * access to the widgets.
 */
#include "app/DlgCF.h"

#include "app/DlgCloseProj.h"
#include "app/MainFrame.h"
#include "core/data/KpCoreFuncs.h"
#include "core/lists/AdvListBox.h"
#include "platform/db/DbTypes.h"
#include "platform/win/MessageBoxService.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QTimerEvent>
#include <QVBoxLayout>

namespace {

QPushButton *addButton(QWidget *parent, int id, const QString &text)
{
    auto *b = new QPushButton(text, parent);
    // The id doubles as the object name, the key by which Control finds the widget later.
    b->setObjectName(QString::number(id));
    // Buttons in a QDialog are auto-default otherwise, and Enter could then press one of them,
    // such as the one that starts the work.
    b->setAutoDefault(false);
    return b;
}

// Commands 441 and 158 of the main frame; the dialogs have no parent.
const bool s_registered = [] {
    // Runs during static initialisation. Each handler keeps its dialog on the stack, so the
    // destructor, which waits for the thread, runs as soon as the modal loop ends.
    KP_RegisterAppDialog(441, [](QWidget *) {
        CDlgCF dlg(nullptr);
        dlg.DoModal();
    });
    KP_RegisterAppDialog(158, [](QWidget *) {
        CDlgCloseProj dlg(nullptr);
        dlg.DoModal();
    });
    return true;
}();

} // namespace

CDlgProjWork::CDlgProjWork(QWidget *parent, int dlgId, const QString &caption, int rightId, const QString &rightLabel,
                           bool fillRight)
    : QDialog(parent), m_bFillRight(fillRight), m_pWork(std::make_shared<_stCFWork>())
{
    Q_UNUSED(s_registered);
    setObjectName(QString::number(dlgId));
    setWindowTitle(caption);

    m_lbLeft = new CAdvListBox(this);
    m_lbLeft->setObjectName(QString::number(IDC_LB_ALL));
    m_lbRight = new CAdvListBox(this);
    m_lbRight->setObjectName(QString::number(rightId));
    m_lbLeft->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_lbRight->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The lists must know each other before any move: the four move handlers call only the left
    // list, whichever side the items leave.
    m_lbLeft->SetDesLB(m_lbRight);
    m_lbRight->SetSrcLB(m_lbLeft);

    auto *lblLeft = new QLabel(QStringLiteral("全部工程(&A)"), this);
    lblLeft->setBuddy(m_lbLeft);
    auto *lblRight = new QLabel(rightLabel, this);
    lblRight->setBuddy(m_lbRight);

    auto *mid = new QVBoxLayout;
    mid->addStretch();
    QPushButton *add = addButton(this, IDC_ADD, QStringLiteral("添加 >"));
    QPushButton *del = addButton(this, IDC_DEL, QStringLiteral("< 删除"));
    QPushButton *addAll = addButton(this, IDC_ADDALL, QStringLiteral("全部 >>"));
    QPushButton *delAll = addButton(this, IDC_DELALL, QStringLiteral("<< 全部"));
    for (QPushButton *b : {add, del, addAll, delAll})
        mid->addWidget(b);
    mid->addStretch();

    auto *grid = new QGridLayout;
    grid->addWidget(lblLeft, 0, 0);
    grid->addWidget(lblRight, 0, 2);
    grid->addWidget(m_lbLeft, 1, 0);
    grid->addLayout(mid, 1, 1);
    grid->addWidget(m_lbRight, 1, 2);

    auto *caption3003 = new QLabel(QStringLiteral("当前状态"), this);
    m_stcStatus = new QLabel(this);
    m_stcStatus->setObjectName(QString::number(IDC_STATUS));
    m_stcStatus->setMinimumWidth(300);
    m_extra = new QWidget(this);

    auto *status = new QHBoxLayout;
    status->addWidget(caption3003);
    status->addWidget(m_stcStatus, 1);

    auto *bottom = new QHBoxLayout;
    QPushButton *help = addButton(this, IDC_HELP, QStringLiteral("帮助(&H)"));
    QPushButton *exec = addButton(this, IDC_EXEC, QStringLiteral("执行(&E)"));
    QPushButton *quit = addButton(this, IDC_QUIT, QStringLiteral("退出(&Q)"));
    bottom->addWidget(help);
    bottom->addStretch();
    bottom->addWidget(exec);
    bottom->addWidget(quit);

    auto *top = new QVBoxLayout(this);
    top->addLayout(grid, 1);
    top->addWidget(m_extra);
    top->addLayout(status);
    top->addLayout(bottom);

    connect(add, &QPushButton::clicked, this, &CDlgProjWork::OnAdd);
    connect(del, &QPushButton::clicked, this, &CDlgProjWork::OnDel);
    connect(addAll, &QPushButton::clicked, this, &CDlgProjWork::OnAddAll);
    connect(delAll, &QPushButton::clicked, this, &CDlgProjWork::OnDelAll);
    connect(exec, &QPushButton::clicked, this, &CDlgProjWork::OnOK);
    connect(quit, &QPushButton::clicked, this, &CDlgProjWork::OnCancel);
    connect(help, &QPushButton::clicked, this, &CDlgProjWork::OnHelp);
    resize(520, 400);
}

CDlgProjWork::~CDlgProjWork()
{
    if (m_nTimer)
        killTimer(m_nTimer);
    // the worker writes only into its own block, but it must not outlive the program's objects
    if (m_pThread)
        m_pThread->wait();
}

// Null when no child carries that number as its name, so callers check the result.
QWidget *CDlgProjWork::Control(int id) const
{
    return findChild<QWidget *>(QString::number(id));
}

QString CDlgProjWork::ShownStatus() const
{
    return m_stcStatus->text();
}

// Fills the right list when m_bFillRight is set, so that every project starts out chosen,
// otherwise the left one. If the query fails, both lists stay empty and the result is 0.
int CDlgProjWork::OnInitDialog()
{
    m_lbLeft->clear();
    m_lbRight->clear();
    DbRows rs;
    const int ok = m_hooker.GetRs(QStringLiteral("select projectName from project"), rs);
    if (ok) {
        CAdvListBox *lb = m_bFillRight ? m_lbRight : m_lbLeft;
        QString name;
        for (rs.moveFirst(); !rs.isEOF(); rs.moveNext()) {
            const QVariant v = rs.value(0);
            if (!v.isValid())
                KP_AfxMessageBox(QStringLiteral("在获取第 ") + QString::number(0) + QStringLiteral(" 个字段的值时发生错误。"));
            else
                name = v.isNull() ? QString() : v.toString();
            lb->addItem(name);
        }
    }
    const QRect area = parentWidget() ? parentWidget()->geometry()
                       : QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                          : QRect();
    // Centres on the parent, or else on the primary screen; with neither, the position is left
    // alone. A 520x400 dialog in a 1920x1040 area at the origin goes to (959-259, 519-199) = (700,
    // 320).
    if (area.isValid())
        move(area.center() - rect().center());
    return ok ? 1 : 0;
}

// Reloads the lists before each showing, so choices from an earlier showing are dropped. A failed
// load does not keep the dialog from opening.
int CDlgProjWork::DoModal()
{
    OnInitDialog();
    return exec();
}

void CDlgProjWork::OnAdd() { m_lbLeft->OnAdd(); }
void CDlgProjWork::OnDel() { m_lbLeft->OnDel(); }
void CDlgProjWork::OnAddAll() { m_lbLeft->OnAddAll(); }
void CDlgProjWork::OnDelAll() { m_lbLeft->OnDelAll(); }
void CDlgProjWork::OnHelp() { KP_Help(441, 15); }

void CDlgProjWork::OnOK()
{
    if (m_lbRight->count() == 0) {
        KP_AfxMessageBox(QStringLiteral("请选择要结转的工程！"), MB_ICONINFORMATION);
        return;
    }
    // a fresh block: a worker still running keeps writing into its own
    m_pWork = std::make_shared<_stCFWork>();
    for (int i = 0; i < m_lbRight->count(); ++i)
        m_pWork->arrProjName << m_lbRight->item(i)->text();
    // Has to come before the thread starts, because the block's plain fields have no lock and the
    // worker reads them.
    PrepareWork(*m_pWork);
    m_nStepShown = 0;
    m_nDotCount = 0;
    if (m_nTimer)
        killTimer(m_nTimer);
    // A nonzero m_nTimer also marks work in progress: reject refuses to close until OnTimer sets
    // it back to 0.
    m_nTimer = startTimer(500);
    EnableWorkCtrls(false);
    // The thread's lambda holds its own copies of the pointer and the procedure, so the block
    // lives until the worker is through with it, even if m_pWork is replaced.
    std::shared_ptr<_stCFWork> block = m_pWork;
    CFWorkProc proc = m_workProc;
    QThread *t = QThread::create([block, proc] {
        if (proc)
            proc(block.get());
    });
    connect(t, &QThread::finished, t, &QObject::deleteLater);
    m_pThread = t;
    t->start();
}

void CDlgProjWork::OnCancel()
{
    reject();
}

void CDlgProjWork::reject()
{
    // Escape and the window's close button wait for the running work like 退出 does
    if (m_nTimer)
        return;
    QDialog::reject();
}

void CDlgProjWork::timerEvent(QTimerEvent *e)
{
    // Maps Qt's timer id to the fixed number 1 that OnTimer expects; other timers go to the base
    // class.
    if (e->timerId() == m_nTimer)
        OnTimer(1);
    else
        QDialog::timerEvent(e);
}

void CDlgProjWork::OnTimer(unsigned id)
{
    if (id != 1)
        return;
    _stCFWork &w = *m_pWork;
    // bSuccess is read only after nDone is seen as 1; the worker sets them in the opposite order,
    // so the result is final here.
    if (w.nDone == 1) {
        if (m_nTimer)
            killTimer(m_nTimer);
        m_nTimer = 0;
        m_strStatus = w.bSuccess == 1 ? QStringLiteral("结转成功完成。") : QStringLiteral("结转失败。");
        m_stcStatus->setText(m_strStatus);
        if (w.bSuccess == 1 && !w.strTarget.isEmpty())
            m_stcStatus->setToolTip(w.strTarget);
        EnableWorkCtrls(true);
        return;
    }
    const int step = w.nStep;
    if (step != m_nStepShown) {
        // The worker stores the text before the number, so a new number guarantees that its text,
        // or a later one, is already there. While the number stays the same, each 500 ms tick adds
        // a dot, up to seven.
        m_nStepShown = step;
        m_nDotCount = 0;
        m_strStatus = w.GetProgressText();
    } else if (m_nDotCount < 7) {
        m_strStatus += QStringLiteral("·");
        ++m_nDotCount;
    } else {
        m_strStatus = w.GetProgressText();
    }
    m_stcStatus->setText(m_strStatus);
}

// Help stays usable during the work. The lists are not disabled either, but the worker uses the
// names copied in OnOK.
void CDlgProjWork::EnableWorkCtrls(bool on)
{
    for (int id : {int(IDC_EXEC), int(IDC_QUIT), int(IDC_ADD), int(IDC_DEL), int(IDC_ADDALL), int(IDC_DELALL)})
        if (QWidget *w = Control(id))
            w->setEnabled(on);
}

CDlgCF::CDlgCF(QWidget *parent)
    : CDlgProjWork(parent, IDD, QStringLiteral("数据结转"), IDC_LB_SEL, QStringLiteral("要结转工程(&C)"), true)
{
    SetWorkProc(KP_CarryOverWorker);
    ExtraArea()->hide();
}

// Called by OnOK on each run's new block, so every run gets a newly chosen file name.
void CDlgCF::PrepareWork(_stCFWork &w)
{
    w.strTarget = KP_NewAccountSetPath();
}
