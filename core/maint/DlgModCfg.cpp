/*
 * Builds the module configuration dialog, where three linked lists choose a big module, a module
 * and one of its tables, and the tabs below work on that choice. A choice runs down the chain from
 * OnSelChangeBigModule through OnSelChangeModule to the load calls of the pages; OnSelChangeTable
 * reloads only what depends on the table. A page makes its controls when first shown and until
 * then just remembers the id it was given. DoModal calls OnInitDialog before exec(), because the
 * pages and the lists do not exist or have no content until then.
 */
#include "core/maint/DlgModCfg.h"

#include "core/base/KpCatalog.h"
#include "core/base/KpCoreServices.h"
#include "core/data/KpCoreFuncs.h"
#include "core/data/KpGlobals.h"
#include "core/forms/ModCfgReader.h"
#include "core/maint/ModCfgPage.h"
#include "core/maint/ModCfgText.h"
#include "core/maint/PageAuditCfg.h"
#include "core/maint/PageFields.h"
#include "core/maint/PageModAttr.h"
#include "core/maint/PageSTPrint.h"
#include "kpCtrl/AdvComboBox.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace kpmodcfgui;

// ---- pages ----

CModCfgPage::CModCfgPage(CDlgModCfg *sheet, int templateId, const QString &title)
    : QWidget(nullptr), m_pSheet(sheet), m_nTemplateID(templateId), m_strTitle(title)
{
    setObjectName(QString::number(templateId));
}

// The flag goes up first, so a further call from inside OnInitPage or Reload returns at once.
// Reload then shows the id that Load stored while the page had no controls.
void CModCfgPage::EnsureCreated()
{
    if (m_bCreated)
        return;
    m_bCreated = true;
    OnInitPage();
    Reload();
}

// Before the page is created only the id is kept, so a tab nobody opens does no loading here.
void CModCfgPage::Load(int doid)
{
    m_nDOID = doid;
    if (m_bCreated)
        Reload();
}

// Finds a control by its object name, the id as text, which is how AddButton names its buttons;
// nullptr when there is none, as before OnInitPage.
QWidget *CModCfgPage::Control(int id) const
{
    return findChild<QWidget *>(QString::number(id));
}

void CModCfgPage::OnExit()
{
    if (m_pSheet)
        m_pSheet->OnCancel();
}

void CModCfgPage::OnHelp()
{
    KP_Help(10020, 15);
}

void CModCfgPage::showEvent(QShowEvent *e)
{
    EnsureCreated();
    QWidget::showEvent(e);
}

QPushButton *CModCfgPage::AddButton(int id, const QString &text)
{
    auto *b = new QPushButton(text, this);
    b->setObjectName(QString::number(id));
    // Buttons in a QDialog are auto-default, so Enter in a field could press one.
    b->setAutoDefault(false);
    return b;
}

// ---- the dialog ----

CDlgModCfg::CDlgModCfg(int preset, int *changed, QWidget *parent)
    : QDialog(parent), m_nPresetDO(preset), m_nOpenerDO(preset), m_pChanged(changed)
{
    // The preset is held twice: m_nPresetDO makes the first selection and is then cleared, while
    // m_nOpenerDO stays for MarkCfgChanged.
    setObjectName(QString::number(IDD));
    setWindowTitle(QStringLiteral("模块配置"));

    auto *group = new QGroupBox(QStringLiteral("请选择要配置的模块及数据表格"), this);
    auto *lists = new QHBoxLayout(group);
    auto combo = [&](int id, const QString &label, int width) {
        auto *l = new QLabel(label, group);
        auto *cb = new CAdvComboBox(group);
        cb->setObjectName(QString::number(id));
        cb->setMinimumWidth(width);
        l->setBuddy(cb);
        lists->addWidget(l);
        lists->addWidget(cb);
        lists->addSpacing(16);
        return cb;
    };
    m_cbBigModule = combo(IDC_BIG_MODULE, QStringLiteral("大模块："), 140);
    m_cbModule = combo(IDC_MODULE, QStringLiteral("模块："), 200);
    m_cbTable = combo(IDC_TABLE, QStringLiteral("表格："), 200);
    lists->addStretch();

    m_pSheet = new QTabWidget(this);
    m_pSheet->setFocusPolicy(Qt::TabFocus);

    auto *top = new QVBoxLayout(this);
    top->setContentsMargins(10, 10, 10, 10);
    top->addWidget(group);
    top->addWidget(m_pSheet, 1);

    // the user's choices only (filling a list selects nothing here)
    connect(m_cbBigModule, &QComboBox::activated, this, &CDlgModCfg::OnSelChangeBigModule);
    connect(m_cbModule, &QComboBox::activated, this, &CDlgModCfg::OnSelChangeModule);
    connect(m_cbTable, &QComboBox::activated, this, &CDlgModCfg::OnSelChangeTable);
    resize(980, 640);
}

// Pages in the sheet are deleted by Qt along with it. One that was taken out, or never added, has
// no other owner than this dialog. Pages are null if OnInitDialog never ran.
CDlgModCfg::~CDlgModCfg()
{
    // pages out of the sheet have no parent
    for (CModCfgPage *p : {static_cast<CModCfgPage *>(m_pFieldPage), static_cast<CModCfgPage *>(m_pAttrPage),
                           static_cast<CModCfgPage *>(m_pSTPrintPage), static_cast<CModCfgPage *>(m_pAuditPage)})
        if (p && !IsPageInSheet(p))
            delete p;
}


QStringList CDlgModCfg::TabTitles() const
{
    QStringList out;
    for (int i = 0; i < m_pSheet->count(); ++i)
        out << m_pSheet->tabText(i);
    return out;
}

bool CDlgModCfg::IsPageInSheet(const CModCfgPage *page) const
{
    return page && m_pSheet->indexOf(const_cast<CModCfgPage *>(page)) >= 0;
}

// Does nothing for a page already in the sheet, so it can be called at each change of module. A
// page that comes back becomes the last tab.
void CDlgModCfg::addPage(CModCfgPage *page)
{
    if (!IsPageInSheet(page))
        m_pSheet->addTab(page, page->Title());
}

void CDlgModCfg::removePage(CModCfgPage *page)
{
    const int at = m_pSheet->indexOf(page);
    if (at < 0)
        return;
    m_pSheet->removeTab(at);
    page->hide();
    // removeTab neither deletes the page nor clears its parent. From here on the page stands alone
    // until addPage takes it back or the destructor deletes it.
    page->setParent(nullptr);
}

int CDlgModCfg::OnInitDialog()
{
    if (m_bInited)
        return 0;
    m_bInited = true;
    m_pFieldPage = new CPageFields(this);
    m_pAttrPage = new CPageModAttr(this);
    m_pSTPrintPage = new CPageSTPrint(this);
    // The print page is made but not added here, as OnSelChangeModule decides that for each
    // module.
    addPage(m_pFieldPage);
    addPage(m_pAttrPage);
    if (g_bAuditFunc) {
        m_pAuditPage = new CPageAuditCfg(this);
        addPage(m_pAuditPage);
    }

    const _st_kpModule_ *modules = KP_GetModuleArray();
    for (quint32 i = 0; modules && i < KP_GetModuleCount(); ++i) {
        const QString &name = modules[i].name;
        if (name.isEmpty() || name.contains(QStringLiteral("统计")) || name.contains(QStringLiteral("登录")))
            continue;
        // The array index travels as item data because skipped modules shift the rows: if module 1
        // is left out, row 1 holds index 2.
        m_cbBigModule->addItem(name, int(i));
    }
    m_cbBigModule->setCurrentIndex(m_cbBigModule->count() ? 0 : -1);
    // Setting an index in code does not send activated, so the chain below has to be started by
    // hand.
    OnSelChangeBigModule();
    if (QWidget *p = parentWidget())
        move(p->window()->geometry().center() - rect().center());
    return 0;
}

int CDlgModCfg::DoModal()
{
    OnInitDialog();
    return exec();
}

void CDlgModCfg::OnCancel()
{
    reject();
}

void CDlgModCfg::OnSelChangeBigModule()
{
    const _st_kpModule_ *modules = KP_GetModuleArray();
    // While a preset is pending it overrides the current choice with the big module it belongs to.
    if (m_nPresetDO && modules) {
        const int m = KP_GetDOModule(quint32(m_nPresetDO));
        if (m >= 0)
            m_cbBigModule->SelectString(0, modules[m].name);
    }
    const int sel = m_cbBigModule->currentIndex();
    if (sel < 0 || !modules) {
        m_cbModule->RemoveAll();
        m_cbTable->RemoveAll();
        return;
    }
    const _st_kpModule_ &mod = modules[m_cbBigModule->itemData(sel).toInt()];
    m_cbModule->RemoveAll();
    int presetAt = -1;
    for (const quint32 d : KP_ModuleDOs(mod)) {
        const _VIEW_ATTR_ *va = KP_GetViewAttr(d);
        if (!va || va->viewKind < 0 || va->viewKind > 2 || (va->flags & kCustomViewFlag))
            continue;
        if (d == g_nUserDOID || d == g_nRoleDOID)
            continue;
        m_cbModule->addItem(va->caption, int(d));
        if (int(d) == m_nPresetDO)
            presetAt = m_cbModule->count() - 1;
    }
    // The preset works once; later choices start at the first module. If the filter above left it
    // out, presetAt is still -1 and no module is selected.
    if (m_nPresetDO) {
        m_cbModule->setCurrentIndex(presetAt);
        m_nPresetDO = 0;
    } else {
        m_cbModule->setCurrentIndex(m_cbModule->count() ? 0 : -1);
    }
    OnSelChangeModule();
}

void CDlgModCfg::OnSelChangeModule()
{
    m_cbTable->RemoveAll();
    const int sel = m_cbModule->currentIndex();
    const int doid = sel < 0 ? 0 : m_cbModule->itemData(sel).toInt();
    const _VIEW_ATTR_ *va = doid ? KP_GetViewAttr(quint32(doid)) : nullptr;
    if (!va) {
        removePage(m_pSTPrintPage);
        return;
    }
    if (va->flags & kReceiptFlag)
        addPage(m_pSTPrintPage);
    else
        removePage(m_pSTPrintPage);

    m_pAttrPage->LoadModAttr(doid);
    // LoadSTPrintCfg may be given a detail table, so the main id is passed separately, and before
    // that call.
    m_pSTPrintPage->SetMainDO(doid);
    if (m_pAuditPage)
        m_pAuditPage->LoadAuditCfg(doid);

    m_cbTable->addItem(va->caption, doid);
    // The details end at the first 0 or after five: {12, 15, 0, 0, 0} adds two rows below the main
    // table.
    for (int k = 0; k < 5 && va->detailDO[k]; ++k)
        m_cbTable->addItem(GetCtmDetailName(int(va->detailDO[k]), doid), int(va->detailDO[k]));
    m_cbTable->setCurrentIndex(0);

    m_pFieldPage->LoadFieldCfg(doid);
    if (IsPageInSheet(m_pSTPrintPage))
        m_pSTPrintPage->LoadSTPrintCfg(doid);
}

// The attribute and audit pages go by the module and not by the table, so they are not reloaded
// here.
void CDlgModCfg::OnSelChangeTable()
{
    const int sel = m_cbTable->currentIndex();
    const int doid = sel < 0 ? 0 : m_cbTable->itemData(sel).toInt();
    m_pFieldPage->LoadFieldCfg(doid);
    if (IsPageInSheet(m_pSTPrintPage))
        m_pSTPrintPage->LoadSTPrintCfg(doid);
}

// Sets the opener's flag when doid is the opener's own id or one of its detail tables. With opener
// 40 and details 41 and 42, a change to 42 counts and one to 50 does not. The flag is never
// cleared here, so the caller has to start it at 0.
void CDlgModCfg::MarkCfgChanged(int doid)
{
    if (!m_pChanged || !m_nOpenerDO || !doid)
        return;
    bool ours = doid == m_nOpenerDO;
    const _VIEW_ATTR_ *va = KP_GetViewAttr(quint32(m_nOpenerDO));
    for (int k = 0; !ours && va && k < 5 && va->detailDO[k]; ++k)
        ours = int(va->detailDO[k]) == doid;
    if (ours)
        *m_pChanged = 1;
}

void CDlgModCfg::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_F1) {
        KP_Help(HELP_TOPIC, 15);
        // Accepted so that F1 does not travel on to the parent; other keys keep the usual dialog
        // handling, such as Escape.
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

// Fills only empty slots, so a service set earlier stays.
void KP_InstallModCfgServices()
{
    KpCoreServices &s = KP_Services();
    if (!s.modCfg)
        s.modCfg = [](QWidget *frame) {
            // With no preset and no flag, MarkCfgChanged has nobody to tell and returns at once.
            CDlgModCfg dlg(0, nullptr, frame);
            dlg.DoModal();
        };
    if (!s.modCfgForDO)
        s.modCfgForDO = [](QWidget *parent, quint32 doid, int *saved) {
            CDlgModCfg dlg(int(doid), saved, parent);
            dlg.DoModal();
        };
}
