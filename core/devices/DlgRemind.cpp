/*
 * Presents one reminder record without changing it. The constructor does most of the work: it
 * fills the text and the settings line and, for transType 0, creates a list, finds the data object
 * by the record's title, picks the columns and loads the rows that meet the reminder's condition.
 * A double click then passes the row's key to the main frame and closes the dialog. For other
 * types m_list stays null, and m_doid stays 0 when the title matches no object, so later code has
 * to allow for both.
 */
#include "core/devices/DlgRemind.h"

#include "core/base/DataDefine.h"
#include "core/base/KpCatalog.h"
#include "core/base/KpCoreServices.h"
#include "core/base/KpFrame.h"
#include "core/base/KpViewOpenParam.h"
#include "core/data/DataAgent.h"
#include "core/data/KpCoreFuncs.h"
#include "core/data/KpGlobals.h"
#include "core/devices/DlgRemindCfg.h"
#include "core/devices/RemindTrans.h"
#include "core/lists/AdvListCtrl.h"
#include "core/query/QrySql.h"
#include "platform/win/MessageBoxService.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {
// Tells which fields get no column. The inputCtrl, image and attach tests look for a substring, so
// a longer setting that includes the word counts as well.
bool hiddenFromList(const _st_adbdd_field_ *f)
{
    return f->inputCtrl.contains(QLatin1String("hidden")) || f->inputCtrl.contains(QLatin1String("qryHdn"))
           || f->dataType == QLatin1String("separater") || f->fldName.startsWith(QLatin1String("separater_"))
           || f->dataType.contains(QLatin1String("image")) || f->dataType.contains(QLatin1String("attach"));
}
} // namespace

// Joins the date part, the time part and any condition: dateType 3 with remDay "1,3" and timeType
// 0 gives “每周的周 1,3；每天第一次登录时”. A type outside the cases adds no text, but the separator stays.
QString CDlgRemind::SettingsLine(const _stRemindRec &r)
{
    QString s;
    switch (r.dateType) {
    case 0: s = QStringLiteral("每天"); break;
    case 1: s = QStringLiteral("仅一次"); break;
    case 2: s = r.remDate; break;
    case 3: s = QStringLiteral("每周的周 ") + r.remDay; break;
    case 4: s = QStringLiteral("每月的 ") + r.remMonth + QStringLiteral(" 日"); break;
    default: break;
    }
    s += QStringLiteral("；");
    switch (r.timeType) {
    case 0: s += QStringLiteral("每天第一次登录时"); break;
    case 1: s += QStringLiteral("每次登录时"); break;
    case 2: s += QStringLiteral("如下时间：") + r.remTime; break;
    default: break;
    }
    // One arg call with four strings substitutes in a single pass, so a “%2” inside the title is
    // not taken for a placeholder.
    if (r.transType == 0)
        s += QStringLiteral("；当【%1】中的“%2”%3 “%4”时").arg(r.title, r.field, r.matchWay, r.matchObj);
    return s;
}

CDlgRemind::CDlgRemind(const _stRemindRec *rec, bool hideSettings, QWidget *parent) : QDialog(parent), m_rec(rec)
{
    setObjectName(QStringLiteral("CDlgRemind"));
    setWindowTitle(QStringLiteral("事务提醒"));
    auto *icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    m_text = new QPlainTextEdit(rec->tipCtnt, this);
    m_text->setObjectName(QStringLiteral("1165"));
    m_text->setReadOnly(true);
    m_text->setFixedHeight(60);
    m_settings = new QLabel(SettingsLine(*rec), this);
    m_settings->setObjectName(QStringLiteral("1106"));
    m_settings->setWordWrap(true);
    m_btnSettings = new QPushButton(QStringLiteral("设置(&S)"), this);
    m_btnSettings->setObjectName(QStringLiteral("521"));
    m_btnQuit = new QPushButton(QStringLiteral("退出(&Q)"), this);
    m_btnQuit->setObjectName(QStringLiteral("2"));
    // Push buttons in a QDialog are auto-default, so Enter could otherwise press one of them.
    for (QPushButton *b : {m_btnSettings, m_btnQuit})
        b->setAutoDefault(false);
    auto *top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addWidget(m_text, 1);
    auto *line = new QHBoxLayout;
    line->addWidget(new QLabel(QStringLiteral("当前提醒设置："), this));
    line->addWidget(m_settings, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_btnSettings);
    buttons->addWidget(m_btnQuit);
    auto *root = new QVBoxLayout(this);
    root->addLayout(top);
    if (rec->transType == 0) {
        m_list = new CAdvListCtrl(this);
        m_list->setObjectName(QStringLiteral("1056"));
        m_list->SetDlgCtrlID(1056);
        root->addWidget(m_list, 1);
        connect(m_list, &QAbstractItemView::doubleClicked, this, [this] { OnRowDblClk(); });
    }
    root->addLayout(line);
    root->addLayout(buttons);
    connect(m_btnSettings, &QPushButton::clicked, this, &CDlgRemind::OnSettings);
    connect(m_btnQuit, &QPushButton::clicked, this, &QDialog::reject);
    resize(rec->transType == 0 ? 680 : 420, rec->transType == 0 ? 420 : 200);

    // The preview in CDlgRemindCfg hides the button, so a preview cannot open a second settings
    // dialog.
    if (hideSettings)
        m_btnSettings->hide();
    if (!m_list) {
        m_btnQuit->setFocus();
        return;
    }
    // If the object is unknown or does not load, the list stays empty while the text and the
    // settings remain readable.
    m_doid = FindDOByCaption(rec->title);
    if (!m_doid || !KP_CoreEnsureDOLoaded(m_doid))
        return;
    const _st_adbdd_do_ *blk = GetDOBlock(m_doid);
    const QString list = blk ? (g_nDbKind == 0 ? blk->selectListJet : blk->selectListSql) : QString();
    const bool all = list.trimmed() == QLatin1String("*");
    QStringList captions, printOnly;
    // Print-only fields skip the other tests and are set aside to follow the ordinary columns. The
    // added commas let the last name match: "a,b" becomes "a,b,", which contains "b,".
    for (const _st_adbdd_field_ *f = GetDOFields(m_doid); f; f = f->next) {
        if (IsQryPrintOnlyField(f))
            printOnly << f->fldCNName;
        else if (!hiddenFromList(f) && (all || (list + u',').contains(f->fldName + u',')))
            captions << f->fldCNName;
    }
    captions += printOnly;
    _st_ALCInitParam p;
    p.doIdx = int(m_doid);
    p.fields = &captions;
    m_list->Init(&p);
    m_list->SetRowHeight(18);
    QString sql;
    if (BuildRemindSql(*rec, sql) && g_pDataAgent) {
        // The first rows may take long; the list reads the rest on its worker.
        g_pDataAgent->SetQueryTimeout(300);
        m_list->LoadContentFromSql(sql, 0);
        // The agent is shared, so the longer limit covers just this load.
        g_pDataAgent->SetQueryTimeout(15);
    }
    m_list->setFocus();
}

CDlgRemind::~CDlgRemind()
{
    // The loading worker must have stopped before the base class destroys the child list.
    if (m_list)
        m_list->StopLoadAndWait();
}

QPushButton *CDlgRemind::Button(int id) const
{
    return id == 521 ? m_btnSettings : id == 2 ? m_btnQuit : nullptr;
}

void CDlgRemind::OnRowDblClk()
{
    if (!m_list)
        return;
    const int row = m_list->GetSelectedItem();
    // The sum row comes last and has no record: with 10 records and a sum, row 10 is refused.
    if (row < 0 || (m_list->HasSumRow() && row == m_list->GetItemCount() - 1))
        return;
    const _VIEW_ATTR_ *va = KP_GetViewAttr(m_doid);
    // Objects of kind 4 can be watched through CDlgRemindCfg, but their rows do not open from
    // here.
    if (!va || va->viewKind < 0 || va->viewKind > 2)
        return;
    if (m_list->GetLoadState() == 0) {
        KP_AfxMessageBox(QStringLiteral("正在加载数据，请稍候"), MB_ICONINFORMATION);
        return;
    }
    _stViewOpenParam param;
    param.requester = parentWidget();
    param.SetRecordKey(m_list->GetRowID(row));
    if (CKpFrame *frame = CKpFrame::instance())
        frame->ProcDOCmdEx(m_doid, &param);
    accept();
}

void CDlgRemind::OnSettings()
{
    CDlgRemindCfg dlg(m_rec->transId, this);
    dlg.exec();
}
