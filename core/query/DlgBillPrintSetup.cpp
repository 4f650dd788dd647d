/*
 * Asks which parts of a bill to print and writes the answer into the caller's parameter record.
 * The constructor already loads the print setup and the stored choice; the boxes get their
 * captions and ticks later, on the first show or when OK is run without showing the dialog. Each
 * tick maps to a bit of printFlag, and a click on a content box stores the new flag at once, while
 * the do-not-ask choice waits for OK. Receipts and ordinary bill prints share one settings file
 * per table but use separate keys.
 */
#include "core/query/DlgBillPrintSetup.h"

#include "core/base/KpCatalog.h"
#include "core/base/KpCoreAuditApi.h"
#include "core/data/KpCoreFuncs.h"
#include "core/base/KpCoreServices.h"
#include "core/data/KpConfig.h"
#include "core/base/DataDefine.h"
#include "core/forms/HtmlUtil.h"
#include "core/forms/ModCfgReader.h"
#include "core/query/DlgAdvPrintSetup.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const QString kBillMain = QStringLiteral("main");
}

// pParam stays the caller's and is used for the dialog's whole life, so it has to outlive the
// dialog.
CDlgBillPrintSetup::CDlgBillPrintSetup(_stBillPrintParam *pParam) : QDialog(nullptr), m_pParam(pParam)
{
    setWindowTitle(QStringLiteral("单据打印设置"));
    auto *root = new QVBoxLayout(this);
    root->addWidget(new QLabel(QStringLiteral("打印内容"), this));
    m_audit = new QCheckBox(QStringLiteral("打印审批记录"), this);
    root->addWidget(m_audit);
    // All six boxes are created without captions. OnInitDialog names those the bill needs and
    // hides the others.
    for (auto *&box : m_content) {
        box = new QCheckBox(this);
        root->addWidget(box);
        // Connected to clicked, which setChecked does not emit, so setting up the boxes in
        // OnInitDialog does not write to the settings file.
        connect(box, &QCheckBox::clicked, this, [this] { OnContentClicked(); });
    }
    connect(m_audit, &QCheckBox::clicked, this, [this] { OnContentClicked(); });
    root->addSpacing(8);
    m_notPrompt = new QCheckBox(QStringLiteral("下次打印本单据时使用当前设置，不要再提示"), this);
    root->addWidget(m_notPrompt);
    auto *row = new QHBoxLayout;
    m_btnAdv = new QPushButton(QStringLiteral("高级(&V)"), this);
    m_btnPreview = new QPushButton(QStringLiteral("预览(&P)"), this);
    m_btnOk = new QPushButton(QStringLiteral("确定(&O)"), this);
    m_btnCancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    row->addWidget(m_btnAdv);
    row->addStretch();
    for (QPushButton *b : {m_btnPreview, m_btnOk, m_btnCancel}) {
        b->setAutoDefault(false);
        row->addWidget(b);
    }
    m_btnAdv->setAutoDefault(false);
    root->addLayout(row);
    connect(m_btnAdv, &QPushButton::clicked, this, [this] { OnAdvanced(); });
    connect(m_btnPreview, &QPushButton::clicked, this, [this] {
        // Has to be set before OnOK, which reads it to decide whether the do-not-ask choice may be
        // stored.
        m_pParam->preview = 1;
        OnOK();
    });
    connect(m_btnOk, &QPushButton::clicked, this, [this] {
        m_pParam->preview = 0;
        OnOK();
    });
    connect(m_btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // The setup and the stored choice.
    _stAdvPrintSetup &s = m_pParam->setup;
    // A setup that already names a data object keeps it; only an unset one takes the bill's. This
    // comes before LoadSetup, which looks the setup up by it.
    if (!s.doIndex)
        s.doIndex = m_pParam->doIndex;
    CDlgAdvPrintSetup::LoadSetup(s);
    // Both are reset first, so whatever the caller passed in does not survive when the settings
    // file is unavailable.
    m_pParam->notPrompt = 0;
    m_pParam->printFlag = 0;
    const QString file = CfgFile();
    if (CKpConfig::EnsureFile(file, 1)) {
        // Receipts have keys of their own, so silencing the question for a receipt leaves it in
        // place for the full bill.
        m_pParam->notPrompt = CKpConfig::GetConfigInt(file, kBillMain,
                                                      ForReceipt() ? QStringLiteral("STNotPrompt") : QStringLiteral("notPrompt"), 0);
        m_pParam->printFlag = quint16(CKpConfig::GetConfigInt(
            file, kBillMain, ForReceipt() ? QStringLiteral("STPrintFlag") : QStringLiteral("printFlag"), 0));
    }
}

CDlgBillPrintSetup::~CDlgBillPrintSetup() = default;

QString KP_BillPrintCfgFile(const QString &table)
{
    return QStringLiteral("%1%2%3").arg(g_strAppPath, QStringLiteral("\\config\\AdvBillPrintCfg\\"), table);
}

QString CDlgBillPrintSetup::CfgFile() const
{
    // The file is named after the object's table, which is known only once the object is loaded.
    KP_CoreEnsureDOLoaded(quint32(m_pParam->doIndex));
    const _st_adbdd_do_ *blk = GetDOBlock(quint32(m_pParam->doIndex));
    return KP_BillPrintCfgFile(blk ? blk->tableName : QString());
}

void CDlgBillPrintSetup::Create()
{
    // Runs once however it is reached: OnOK and setVisible both come through here, and a second
    // run would undo the user's ticks.
    if (!m_inited)
        OnInitDialog();
}

void CDlgBillPrintSetup::setVisible(bool visible)
{
    if (visible)
        Create();
    QDialog::setVisible(visible);
}

void CDlgBillPrintSetup::OnInitDialog()
{
    m_inited = true;
    const quint32 doid = quint32(m_pParam->doIndex);
    const quint16 flag = m_pParam->printFlag;
    const QString mode = GetHtmlElemAttr(QStringLiteral("currMode"), m_pParam->htmlDoc, QStringLiteral("value"));
    // Approval records are offered only when the object supports auditing and the page is not in
    // input mode. CollectFlag uses the same m_auditShown, so a hidden box cannot add its bit.
    m_auditShown = CKpCoreAuditApi().IsDOSupportAudit(doid) && mode != QLatin1String("input");
    m_audit->setVisible(m_auditShown);
    m_audit->setChecked(m_auditShown && (flag & KP_PF_AUDIT));

    m_content[0]->setText(GetCtmDetailName(int(doid), int(doid)));
    // The main record starts ticked whatever the stored flag says.
    m_content[0]->setChecked(true);
    int next = 1;
    const _VIEW_ATTR_ *va = KP_GetViewAttr(doid);
    if (va && va->viewKind == KP_VK_BILL) {
        DetailTableCfg cfg[5];
        int shown = 0, last = 0;
        if (ReadDetailTableCfg(int(doid), cfg, shown, last)) {
            // e counts configuration entries and next counts boxes. They drift apart when an entry
            // is skipped: with entries 0 and 2 shown, box 2 stands for entry 2 and its bit is 1 <<
            // 3 = 8.
            for (int e = 0; e < 5 && next < 6; ++e) {
                if (!cfg[e].dtDOIndex || !cfg[e].isShow)
                    continue;
                const _VIEW_ATTR_ *dv = KP_GetViewAttr(quint32(cfg[e].dtDOIndex));
                // The customised name comes first, then the caption of the detail's own view.
                QString caption = cfg[e].ctmDtCNName;
                if (caption.isEmpty() && dv)
                    caption = dv->caption;
                m_content[next]->setText(caption);
                m_content[next]->setChecked(flag & (1u << (e + 1)));
                m_boxEntry[next] = e;
                ++next;
            }
        }
    } else {
        // Without details the main record is all there is to choose, so its box is locked while
        // ticked and the choice cannot become empty.
        m_content[0]->setEnabled(false);
    }
    for (int i = next; i < 6; ++i) {
        m_content[i]->setVisible(false);
        // -1 equals no entry number, so CollectFlag cannot count a box that is not in use.
        m_boxEntry[i] = -1;
    }
    m_btnPreview->setFocus();
    adjustSize();
}

bool CDlgBillPrintSetup::CollectFlag()
{
    const quint32 doid = quint32(m_pParam->doIndex);
    quint16 flag = 0;
    if (m_content[0]->isChecked())
        flag |= KP_PF_MAIN;
    const _VIEW_ATTR_ *va = KP_GetViewAttr(doid);
    if (va && va->viewKind == KP_VK_BILL) {
        DetailTableCfg cfg[5];
        int shown = 0, last = 0;
        // Leaves before printFlag is touched, so the earlier choice stays when the configuration
        // cannot be read.
        if (!ReadDetailTableCfg(int(doid), cfg, shown, last))
            return false;
        // Walks the configuration with the same skipping rule as OnInitDialog; the two loops must
        // stay alike.
        int box = 1;
        for (int e = 0; e < 5 && box < 6; ++e) {
            if (!cfg[e].dtDOIndex || !cfg[e].isShow)
                continue;
            // The configuration is read anew here, so a box counts only if it still faces the
            // entry it was made for. If entry 0 has been hidden since, box 1 now meets entry 2
            // while m_boxEntry[1] is 0, and its tick is left out.
            if (m_boxEntry[box] == e && m_content[box]->isChecked())
                flag |= quint16(1u << (e + 1));
            ++box;
        }
    }
    if (m_auditShown && m_audit->isChecked())
        flag |= KP_PF_AUDIT;
    m_pParam->printFlag = flag;
    return true;
}

void CDlgBillPrintSetup::OnContentClicked()
{
    if (!CollectFlag())
        return;
    // Stored at each click, so the choice is remembered even if the dialog is then cancelled.
    CKpConfig::SetConfigInt(CfgFile(), kBillMain, ForReceipt() ? QStringLiteral("STPrintFlag") : QStringLiteral("printFlag"),
                            m_pParam->printFlag);
}

void CDlgBillPrintSetup::OnOK()
{
    // The boxes may not be set up yet, as this can be called without showing the dialog.
    Create();
    CollectFlag();
    if (m_pParam->printFlag == 0) {
        KP_AfxMessageBox(QStringLiteral("请至少选择一项打印内容"), 0x40);
        return;
    }
    // A preview never stores the do-not-ask choice, even with the box ticked; only a real print
    // does.
    if (m_notPrompt->isChecked() && m_pParam->preview == 0) {
        CKpConfig::SetConfigInt(CfgFile(), kBillMain, ForReceipt() ? QStringLiteral("STNotPrompt") : QStringLiteral("notPrompt"), 1);
        m_pParam->notPrompt = 1;
    }
    done(QDialog::Accepted);
}

void CDlgBillPrintSetup::OnAdvanced()
{
    // Edited as a copy, so cancelling the advanced dialog leaves the bill's setup untouched.
    _stAdvPrintSetup copy = m_pParam->setup;
    CDlgAdvPrintSetup dlg(&copy, this);
    if (dlg.exec() == QDialog::Accepted)
        m_pParam->setup = copy;
}

void CDlgBillPrintSetup::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_F1) {
        KP_Help(10004, 15);
        return;
    }
    QDialog::keyPressEvent(e);
}
