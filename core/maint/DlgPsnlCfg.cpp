/*
 * Lets the user choose and order the data objects on the personal desktop and set two window
 * options. The constructor builds the controls and fills them from the mydesktop table, the module
 * array and two globals; the left list follows the chosen module, and the buttons add, drop or
 * reorder entries of the right one. List edits stay in the widgets and only raise m_bChanged.
 * Saving replaces the user's rows in one transaction, hands the names to the desktop sink,
 * refreshes the navigation bar and then stores the options. The last function puts three dialogs
 * on the service table.
 */
#include "core/maint/DlgPsnlCfg.h"

#include "core/base/KpCatalog.h"
#include "core/base/KpCoreServices.h"
#include "core/data/DataAgent.h"
#include "core/data/KpConfig.h"
#include "core/data/KpCoreFuncs.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpRs.h"
#include "core/data/KpString.h"
#include "core/lists/AdvListBox.h"
#include "core/lists/LeftNavBar.h"
#include "core/maint/DlgDayTips.h"
#include "core/maint/DlgFeedback.h"
#include "kpCtrl/AdvComboBox.h"
#include "platform/win/MessageBoxService.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// The function-local static is built on first use, so the sink can be set during start-up whatever
// order the globals are initialised in. One sink serves every instance of the dialog.
std::function<void(const QStringList &)> &desktopSink()
{
    static std::function<void(const QStringList &)> sink;
    return sink;
}

void pcInfo(const QString &text)
{
    KP_AfxMessageBox(text, MB_ICONINFORMATION);
}

// The data object's id travels with the row as item data, and OnSave works from that id, so the
// caption is for display only. Both callers test MayAppear first, which rules out an entry without
// attributes.
void pcAddItem(QListWidget *lb, quint32 doid)
{
    const _VIEW_ATTR_ *va = KP_GetViewAttr(doid);
    lb->addItem(va ? va->caption : QString());
    CPubDlgUtil::SetItemData(lb, lb->count() - 1, doid);
}

} // namespace

// Both lists pass through this test. A stored desktop entry that fails it now, for instance
// because the user's right was withdrawn, is not loaded, and so its row disappears from the table
// at the next save that rewrites the list.
bool CDlgPsnlCfg::MayAppear(quint32 doid)
{
    const _VIEW_ATTR_ *va = KP_GetViewAttr(doid);
    // an entry without a table has nothing the desktop could name
    return va && !va->doName.isEmpty() && va->viewKind != KP_VK_NONE && KP_CanOpenDO(*va);
}

// An empty function switches the hand-over off, because OnSave tests the sink before calling it.
void CDlgPsnlCfg::SetDesktopSink(std::function<void(const QStringList &)> sink)
{
    desktopSink() = std::move(sink);
}

CDlgPsnlCfg::CDlgPsnlCfg(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CDlgPsnlCfg"));
    setWindowTitle(QStringLiteral("我的桌面设置"));
    // The id becomes the object name, which is what Button() searches for in m_buttons. With
    // auto-default off, Enter in one of the lists does not press a button.
    auto button = [this](int id, const char16_t *text) {
        auto *b = new QPushButton(QString::fromUtf16(text), this);
        b->setObjectName(QString::number(id));
        b->setAutoDefault(false);
        m_buttons << b;
        return b;
    };
    auto *own = new QGroupBox(QStringLiteral("您拥有权限的模块"), this);
    m_cbModules = new CAdvComboBox(own);
    m_cbModules->setObjectName(QString::number(IDC_MODULES));
    m_lbObjects = new CAdvListBox(own);
    m_lbObjects->setObjectName(QString::number(IDC_OBJECTS));
    m_lbObjects->setSelectionMode(QAbstractItemView::ExtendedSelection);
    auto *ownLay = new QVBoxLayout(own);
    auto *modRow = new QHBoxLayout;
    modRow->addWidget(new QLabel(QStringLiteral("大模块："), own));
    modRow->addWidget(m_cbModules, 1);
    ownLay->addLayout(modRow);
    ownLay->addWidget(m_lbObjects, 1);

    auto *mid = new QVBoxLayout;
    mid->addStretch();
    QPushButton *add = button(IDC_ADD, u"添加 >");
    QPushButton *del = button(IDC_DEL, u"< 删除");
    QPushButton *addAll = button(IDC_ADD_ALL, u"全部 >>");
    QPushButton *delAll = button(IDC_DEL_ALL, u"<< 全部");
    QPushButton *up = button(IDC_UP, u"上移 ↑");
    QPushButton *down = button(IDC_DOWN, u"下移 ↓");
    for (QPushButton *b : {add, del, addAll, delAll, up, down})
        mid->addWidget(b);
    mid->addStretch();

    auto *desk = new QGroupBox(QStringLiteral("显示在我的桌面中的模块"), this);
    m_lbDesktop = new CAdvListBox(desk);
    m_lbDesktop->setObjectName(QString::number(IDC_DESKTOP));
    m_lbDesktop->setSelectionMode(QAbstractItemView::ExtendedSelection);
    auto *deskLay = new QVBoxLayout(desk);
    deskLay->addWidget(m_lbDesktop);

    auto *lists = new QHBoxLayout;
    lists->addWidget(own, 1);
    lists->addLayout(mid);
    lists->addWidget(desk, 1);

    auto *win = new QGroupBox(QStringLiteral("允许每个模块打开的窗口数量(&W)"), this);
    m_rbOne = new QRadioButton(QStringLiteral("每个模块只能打开一个窗口"), win);
    m_rbOne->setObjectName(QString::number(IDC_ONE_WINDOW));
    m_rbAny = new QRadioButton(QStringLiteral("不限制每个模块打开的窗口数"), win);
    m_rbAny->setObjectName(QString::number(IDC_ANY_WINDOWS));
    auto *winLay = new QHBoxLayout(win);
    winLay->addWidget(m_rbOne);
    winLay->addWidget(m_rbAny);
    winLay->addStretch();
    m_chkExpand = new QCheckBox(
        QStringLiteral("点击模块名称时展开查询子节点（说明：可以通过点击模块名称前面的小图标来展开或折叠查询子节点）"), this);
    m_chkExpand->setObjectName(QString::number(IDC_EXPAND));

    auto *foot = new QHBoxLayout;
    foot->addStretch();
    QPushButton *save = button(IDC_SAVE, u"保存(&S)");
    QPushButton *quit = button(IDC_QUIT, u"退出(&Q)");
    foot->addWidget(save);
    foot->addWidget(quit);

    auto *root = new QVBoxLayout(this);
    root->addLayout(lists, 1);
    root->addWidget(win);
    root->addWidget(m_chkExpand);
    root->addLayout(foot);

    connect(m_cbModules, &QComboBox::currentIndexChanged, this, &CDlgPsnlCfg::OnModuleChange);
    connect(add, &QPushButton::clicked, this, &CDlgPsnlCfg::OnAdd);
    connect(addAll, &QPushButton::clicked, this, &CDlgPsnlCfg::OnAddAll);
    connect(del, &QPushButton::clicked, this, &CDlgPsnlCfg::OnDel);
    connect(delAll, &QPushButton::clicked, this, &CDlgPsnlCfg::OnDelAll);
    // OnMove takes 1 for up and 0 for down.
    connect(up, &QPushButton::clicked, this, [this] { OnMove(1); });
    connect(down, &QPushButton::clicked, this, [this] { OnMove(0); });
    connect(save, &QPushButton::clicked, this, &CDlgPsnlCfg::OnSave);
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);
    // the list box's own double click moves items between paired boxes; these two are not paired
    connect(m_lbObjects, &QListWidget::itemDoubleClicked, this, &CDlgPsnlCfg::OnAdd);
    connect(m_lbDesktop, &QListWidget::itemDoubleClicked, this, &CDlgPsnlCfg::OnDel);
    resize(640, 480);
    // Must stay last: it writes to the lists, radio buttons and check box created above.
    OnInitDialog();
}

// Compares the id as text with the object names; an id that belongs to no push button gives null.
QPushButton *CDlgPsnlCfg::Button(int id) const
{
    for (QPushButton *b : m_buttons)
        if (b->objectName() == QString::number(id))
            return b;
    return nullptr;
}

QRadioButton *CDlgPsnlCfg::Radio(int id) const
{
    return id == IDC_ONE_WINDOW ? m_rbOne : id == IDC_ANY_WINDOWS ? m_rbAny : nullptr;
}

void CDlgPsnlCfg::OnInitDialog()
{
    CKpRs rs;
    // disOrder holds the list position written by OnSave, so sorting by it restores the user's
    // order.
    if (rs.GetRs(QStringLiteral("select * from [mydesktop] where userId='%1' order by [disOrder]")
                     .arg(CKpString::QuoteValue(g_strCurrUserID)))) {
        for (; !rs.IsEOF(); rs.MoveNext()) {
            QString name;
            rs.GetFldVal(QStringLiteral("doName"), name);
            // 0 stands for no data object: a row with an empty name, or with a name that is not
            // found, is passed over.
            const quint32 idx = name.isEmpty() ? 0 : KP_FindDO(name);
            if (idx && MayAppear(idx))
                pcAddItem(m_lbDesktop, idx);
        }
    }
    const _st_kpModule_ *mods = KP_GetModuleArray();
    {
        // The first entry added to an empty combo box becomes the current one and would signal a
        // change. Blocking that lets the object list be filled once, by the direct call below,
        // after all modules are in.
        const QSignalBlocker block(m_cbModules);
        // The item data is the index in the module array, not the position in the box. If modules
        // 0 and 2 are permitted and 1 is not, position 1 holds the value 2.
        for (quint32 m = 0; mods && m < KP_GetModuleCount(); ++m)
            if (mods[m].permitted)
                m_cbModules->addItem(mods[m].name, m);
    }
    if (m_cbModules->count()) {
        // The index is normally 0 already, so this raises no signal and OnModuleChange has to be
        // called by hand.
        m_cbModules->setCurrentIndex(0);
        OnModuleChange();
    }
    (g_nWinForMod ? m_rbAny : m_rbOne)->setChecked(true);
    m_chkExpand->setChecked(g_nExpandWhenOpenMod != 0);
}

// Rebuilds the left list from scratch. It is cleared before the checks, so with no selection or no
// module array it ends up empty instead of showing the previous module.
void CDlgPsnlCfg::OnModuleChange()
{
    m_lbObjects->clear();
    const int sel = m_cbModules->currentIndex();
    const _st_kpModule_ *mods = KP_GetModuleArray();
    if (sel < 0 || !mods)
        return;
    // Goes from the box position back to the array index stored by OnInitDialog, and checks it
    // against the current module count before indexing.
    const quint32 m = m_cbModules->itemData(sel).toUInt();
    if (m >= KP_GetModuleCount())
        return;
    for (const quint32 d : KP_ModuleDOs(mods[m]))
        if (MayAppear(d))
            pcAddItem(m_lbObjects, d);
}

// The change flag is raised without asking whether an entry was really added, so the next save
// rewrites the rows even if the list is the same. The other list buttons do likewise.
void CDlgPsnlCfg::OnAdd()
{
    m_util.LBAddSelectItems(m_lbObjects, m_lbDesktop, 1);
    m_bChanged = 1;
}

void CDlgPsnlCfg::OnAddAll()
{
    m_util.LBAddAllItems(m_lbObjects, m_lbDesktop, 1);
    m_bChanged = 1;
}

void CDlgPsnlCfg::OnDel()
{
    // Deleting a QListWidgetItem also takes it out of its list box; with no current item the
    // pointer is null and the delete does nothing.
    delete m_lbDesktop->currentItem();
    m_bChanged = 1;
}

void CDlgPsnlCfg::OnDelAll()
{
    m_lbDesktop->clear();
    m_bChanged = 1;
}

void CDlgPsnlCfg::OnMove(int up)
{
    m_util.LBMoveSelectItemsUpDown(*m_lbDesktop, up, 1);
    m_bChanged = 1;
}

// Copies the options into the globals, 1 meaning no window limit and 0 one window per module.
// OnSave writes the configuration from these globals, so it calls this first.
void CDlgPsnlCfg::UpdateData()
{
    g_nWinForMod = m_rbAny->isChecked() ? 1 : 0;
    g_nExpandWhenOpenMod = m_chkExpand->isChecked() ? 1 : 0;
}

void CDlgPsnlCfg::OnSave()
{
    UpdateData();
    CLeftNavBar *bar = KP_FrameNavBar(parentWidget());
    // The table is touched only after a list edit; a save that changes nothing but the options
    // skips the whole transaction.
    if (m_bChanged) {
        CDataAgent *a = g_pDataAgent;
        const QString user = CKpString::QuoteValue(g_strCurrUserID);
        QStringList names;
        // A missing agent or a transaction that does not start leaves ok false, which leads to the
        // same failure message as a failed statement.
        bool ok = a && a->BeginTrans();
        if (ok) {
            // The old rows go first and the list is then written in full, its index serving as the
            // order: three entries get 0, 1 and 2. The insert names no columns, so its values must
            // follow the table's column order of user, name and position.
            ok = a->Execute(QStringLiteral("delete from [mydesktop] where userId='%1' ").arg(user), 1);
            for (int i = 0; ok && i < m_lbDesktop->count(); ++i) {
                const QString name = KP_GetDOName(CPubDlgUtil::GetItemData(m_lbDesktop, i));
                names << name;
                ok = a->Execute(QStringLiteral("insert into [mydesktop] values ('%1','%2',%3) ")
                                    .arg(user, CKpString::QuoteValue(name))
                                    .arg(i),
                                1);
            }
            // One failed statement ends the loop and prevents the commit; a failed commit is
            // rolled back as well, so the old desktop rows remain.
            ok = ok && a->CommitTrans();
            if (!ok)
                a->RollbackTrans();
        }
        // Leaves before the sink, the navigation bar and the configuration are reached. m_bChanged
        // stays set, so pressing save again repeats the attempt.
        if (!ok) {
            pcInfo(QStringLiteral("保存失败！"));
            return;
        }
        // the login's list follows the table only once the rows are in
        if (desktopSink())
            desktopSink()(names);
        if (bar) {
            CallLNBOnRemoveMDNode(bar);
            bar->RefreshMyDesktop();
        }
    }
    // The options go to the configuration, not the database, and are written on each save that
    // gets this far, whether or not the list changed.
    CKpConfig::SetConfigInt(KP_InterMainPath(), QStringLiteral("main"), QStringLiteral("winForMod"), g_nWinForMod);
    CKpConfig::SetConfigInt(KP_InterMainPath(), QStringLiteral("main"), QStringLiteral("expandWhenOpenMod"),
                            g_nExpandWhenOpenMod);
    CallLNBSetExpandWhenOpenMod(bar);
    pcInfo(QStringLiteral("保存成功！"));
}

// Only empty slots are filled, so a handler installed earlier is kept and a second call changes
// nothing.
void KP_InstallSettingsServices()
{
    KpCoreServices &s = KP_Services();
    if (!s.feedback)
        s.feedback = [](QWidget *) {
            CDlgFeedback dlg(nullptr);
            dlg.exec();
        };
    if (!s.dayTips)
        s.dayTips = [](QWidget *) {
            CDlgDayTips dlg(nullptr);
            dlg.exec();
        };
    if (!s.psnlCfg)
        s.psnlCfg = [](QWidget *frame) {
            // Unlike the two dialogs above, this one needs the frame as its parent: OnSave finds
            // the navigation bar through parentWidget().
            CDlgPsnlCfg dlg(frame);
            dlg.exec();
        };
}
