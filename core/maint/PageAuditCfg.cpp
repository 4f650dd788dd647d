/*
 * Shows and saves the approval steps of one data object, one grid row per step, plus the option to
 * text the next auditor. Loading fills the type and department choices, then the stored steps, and
 * turns saving off while a document is partway through approval. Edits stay in the grid until a
 * save, which checks the rows and then, in one transaction, writes the option, replaces the steps,
 * makes sure the record table exists and updates documents still waiting at step 1. The sysInfo
 * hooker can supply the auditor types and check rows whose type the page does not know.
 */
#include "core/maint/PageAuditCfg.h"

#include "core/base/DataDefine.h"
#include "core/base/FkInfoParam.h"
#include "core/base/KpCatalog.h"
#include "core/base/KpCoreApi.h"
#include "core/base/KpDOHooker.h"
#include "core/base/KpProduct.h"
#include "core/data/DataAgent.h"
#include "core/data/KpGlobals.h"
#include "core/devices/SmsClient.h"
#include "core/forms/ModCfgReader.h"
#include "core/lists/AdvListCtrl.h"
#include "core/maint/DlgModCfg.h"
#include "core/maint/ModCfgText.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace kpmodcfgui;

// Prefers the id held in the global and looks the data object up by name only when that is 0. The
// result is null if the object or its hooker does not exist; Reload then uses the built-in types
// and SaveAuditCfg skips the hooker's check.
CKpDOHooker *KP_SysInfoHooker()
{
    const quint32 d = g_nSysInfoDOID ? g_nSysInfoDOID : KP_FindDO(QStringLiteral("sysInfo"));
    const _VIEW_ATTR_ *va = d ? KP_GetViewAttr(d) : nullptr;
    return va ? va->hooker : nullptr;
}

CPageAuditCfg::CPageAuditCfg(CDlgModCfg *sheet) : CModCfgPage(sheet, IDD, QStringLiteral("审批配置")) {}

// Reload and SaveAuditCfg use the result without a null test, so both need the controls from
// OnInitPage.
QAbstractButton *CPageAuditCfg::SmsBox() const
{
    return qobject_cast<QAbstractButton *>(Control(IDC_SMS));
}

void CPageAuditCfg::OnInitPage()
{
    auto *group = new QGroupBox(QStringLiteral("审批流程"), this);
    auto *gl = new QVBoxLayout(group);
    m_pList = new CAdvListCtrl(group);
    m_pList->SetDlgCtrlID(IDC_GRID);
    m_pList->setObjectName(QString::number(IDC_GRID));
    gl->addWidget(m_pList);
    auto *note = new QLabel(QStringLiteral("说明：如果需要修改审批流程，且现在已有单据开始审批但未完成全部审批流程，"
                                           "则请首先完成这些单据的全部审批步骤。"),
                            this);
    note->setWordWrap(true);
    auto *sms = new QCheckBox(QStringLiteral("自动发短信通知下一步审批人员"), this);
    sms->setObjectName(QString::number(IDC_SMS));

    QPushButton *add = AddButton(IDC_ADD, QStringLiteral("添加(&A)"));
    QPushButton *del = AddButton(IDC_DEL, QStringLiteral("删除(&D)"));
    QPushButton *up = AddButton(IDC_UP, QStringLiteral("上移(&U)"));
    QPushButton *down = AddButton(IDC_DOWN, QStringLiteral("下移(&W)"));
    QPushButton *save = AddButton(IDC_SAVE, QStringLiteral("保存(&S)"));
    QPushButton *exit = AddButton(IDC_EXIT, QStringLiteral("退出(&Q)"));
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {add, del, up, down})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(save);
    buttons->addWidget(exit);

    auto *top = new QVBoxLayout(this);
    top->addWidget(group, 1);
    top->addWidget(note);
    top->addWidget(sms);
    top->addLayout(buttons);

    connect(add, &QPushButton::clicked, this, &CPageAuditCfg::OnAddStep);
    connect(del, &QPushButton::clicked, this, &CPageAuditCfg::OnDelStep);
    connect(up, &QPushButton::clicked, this, &CPageAuditCfg::OnMoveUp);
    connect(down, &QPushButton::clicked, this, &CPageAuditCfg::OnMoveDown);
    connect(save, &QPushButton::clicked, this, &CPageAuditCfg::SaveAuditCfg);
    connect(exit, &QPushButton::clicked, this, &CModCfgPage::OnExit);
    connect(m_pList, &QAbstractItemView::clicked, this, [this](const QModelIndex &i) { OnClickList(i.column()); });
    connect(m_pList, &CAdvListCtrl::clickNotify, this, [this](int) { updateMoveBtns(); });
    // The page filters the keys of its own controls, so eventFilter sees Enter and the arrow keys
    // before the grid, a button or the check box does. A control added later needs the filter too
    // if it is to behave the same.
    for (QWidget *w : {static_cast<QWidget *>(m_pList), static_cast<QWidget *>(add), static_cast<QWidget *>(del),
                       static_cast<QWidget *>(up), static_cast<QWidget *>(down), static_cast<QWidget *>(save),
                       static_cast<QWidget *>(exit), static_cast<QWidget *>(sms)})
        w->installEventFilter(this);
    // Gives the grid its columns even if no data object follows, since Reload returns at once for
    // id 0.
    buildColumns();
}

// Sets up the three data columns in the order the step query in Reload selects them. Column 0 of a
// row carries the row number, so these are columns 1 to 3.
void CPageAuditCfg::buildColumns()
{
    _st_AdvLCColsInfo cols[3];
    const struct { int width; const char16_t *name, *title; } spec[] = {
        {200, u"auditorType", u"审批人类型"}, {130, u"dept", u"部门"}, {300, u"auditor", u"审批人"}};
    for (int i = 0; i < 3; ++i) {
        cols[i].width = quint16(spec[i].width);
        cols[i].dataKind = 1;
        cols[i].align = QStringLiteral("left");
        cols[i].name = S(spec[i].name);
        cols[i].title = S(spec[i].title);
    }
    m_pList->Init(cols, 3, 1);
    m_pList->SetRowHeight(18);
    m_pList->SetSortAttr(0);
}

void CPageAuditCfg::Reload()
{
    const int d = m_nDOID;
    if (!d)
        return;
    // The page is reused when another data object is chosen, so the rows of the previous one are
    // removed before the columns are set up again.
    if (m_pList->GetItemCount())
        m_pList->DeleteAllRows();
    buildColumns();
    QStringList in{QString::number(d)}, out;
    CKpDOHooker *sys = KP_SysInfoHooker();
    // A nonzero answer means the hooker has supplied the complete list, which replaces the
    // built-in types. Each entry gets a bar in front: A and B become "|A|B".
    if (sys && sys->CommonProc(KpHookCmd::addAuditorType, in, out)) {
        m_strTypes.clear();
        for (const QString &t : out)
            m_strTypes += u'|' + t;
    } else {
        // SaveAuditCfg compares the grid text with these same words to decide what a row must
        // contain, so a change here has to be made there too.
        m_strTypes = QStringLiteral("指定人员之一|指定部门的副经理|指定部门的经理");
    }
    _st_AdvLCEditAttr types;
    types.editKind = 2;
    types.options = m_strTypes;
    m_pList->SetColEditAttr(COL_TYPE, types);

    if (!m_rs.GetRs(QStringLiteral("select [deptName] from [biDept]  "), 0, 1, 1, 1))
        return;
    m_strDepts.clear();
    for (; !m_rs.IsEOF(); m_rs.MoveNext()) {
        QString name;
        m_rs.GetFldVal(short(0), name);
        m_strDepts += u'|' + name;
    }
    m_rs.Close();
    _st_AdvLCEditAttr depts;
    depts.editKind = 2;
    depts.options = m_strDepts;
    m_pList->SetColEditAttr(COL_DEPT, depts);

    // Offers 16 numbered blank rows to type into. Rows left without a type are ignored on saving,
    // so they cost nothing.
    for (int i = 0; i < 16; ++i)
        m_pList->AddRow({QString::number(i + 1), QString(), QString(), QString()}, QString());
    // Already quoted here, so the queries below insert it as it is.
    const QString table = q(GetDOTableName(quint32(d)));
    if (!m_rs.GetRs(QStringLiteral("select [auditorType],[dept],[auditor] from [_tq_auditCfg] where [doName]='%1' order by [auditStep]")
                        .arg(table),
                    0, 1, 1, 1))
        return;
    int row = 0;
    for (; !m_rs.IsEOF(); m_rs.MoveNext(), ++row) {
        // Stored steps overwrite the blank rows from the top. A flow longer than the prepared rows
        // gets extra ones: the 17th step has row index 16 and is labelled 17.
        if (row >= m_pList->GetItemCount())
            m_pList->AddRow({QString::number(row + 1), QString(), QString(), QString()}, QString());
        // Field c of the query goes to grid column c + 1, because column 0 holds the row number.
        for (short c = 0; c < 3; ++c) {
            QString v;
            m_rs.GetFldVal(c, v);
            m_pList->SetItemText(row, c + 1, v);
        }
    }
    m_rs.Close();

    // Finds documents that are past step 1 but not finished. With 3 configured steps, a document
    // at step 2 or 3 counts; one at step 1 has not begun, and one at step 4 is through.
    if (!m_rs.GetRs(QStringLiteral("select * from [billAuditState] where [doName]='%1' and [currAuditStep]>1 and "
                                   "[auditStepCfged]>=[currAuditStep]")
                        .arg(table),
                    0, 1, 1, 1))
        return;
    const bool started = !m_rs.IsEOF();
    m_rs.Close();
    if (started) {
        const _VIEW_ATTR_ *va = KP_GetViewAttr(quint32(d));
        box(QStringLiteral("提示∶由于有的【%1】已经开始审批但还没有完成全部审批程程，所以现在不能修改审批流程配置。\n\n"
                           "如果需要修改审批流程，请首先完成这些单据的全部审批流程。")
                .arg(va ? va->caption : QString()));
    }
    // Set on each load, so moving on to a data object without such documents turns saving on
    // again.
    Control(IDC_SAVE)->setEnabled(!started);

    if (!m_rs.GetRs(QStringLiteral("select [autoSMSToNextAuditor] from  [_tq_sysModCfg]  where [doName]='%1' ").arg(table), 0, 1, 1,
                    1))
        return;
    // A data object without a settings row has the option off; SaveAuditCfg creates that row when
    // needed.
    if (!m_rs.IsEOF()) {
        QString v;
        m_rs.GetFldVal(short(0), v);
        SmsBox()->setChecked(v == u"1");
        Control(IDC_UP)->setEnabled(false);
        Control(IDC_DOWN)->setEnabled(false);
    } else {
        SmsBox()->setChecked(false);
    }
    m_rs.Close();
}

// The old row count is the index of the new row: with 16 rows, the added one has index 16 and
// label 17. It is selected and its type cell gets the focus, ready for input.
void CPageAuditCfg::OnAddStep()
{
    const int n = m_pList->GetItemCount();
    m_pList->AddRow({QString::number(n + 1), QString(), QString(), QString()}, QString());
    m_pList->SetSelectedItem(quint32(n), 1);
    m_pList->SetCellFocus(n, COL_TYPE);
}

void CPageAuditCfg::OnDelStep()
{
    Control(IDC_DEL)->setFocus();
    // Runs from the bottom up, because deleting a row shifts the ones below it and a downward loop
    // would skip rows.
    for (int r = m_pList->GetItemCount() - 1; r >= 0; --r)
        if (m_pList->IsItemChecked(quint32(r)))
            m_pList->DeleteRow(quint32(r));
    // Closes the gaps in the number column: if row 2 of 1, 2, 3 is deleted, the remaining rows
    // read 1 and 2.
    for (int r = 0; r < m_pList->GetItemCount(); ++r)
        m_pList->SetItemText(r, 0, QString::number(r + 1));
}

// Up needs a row above the selected one and Down a row below it. With 16 rows, index 0 allows only
// Down, index 15 only Up, and no selection (negative index) neither.
void CPageAuditCfg::updateMoveBtns()
{
    const int r = m_pList->GetSelectedItem();
    const int n = m_pList->GetItemCount();
    Control(IDC_UP)->setEnabled(r > 0);
    Control(IDC_DOWN)->setEnabled(r >= 0 && r < n - 1);
}

// A click in the auditor column opens the picker for the selected row; clicks in other columns
// only refresh the move buttons.
void CPageAuditCfg::OnClickList(int col)
{
    const int r = m_pList->GetSelectedItem();
    if (col == COL_AUDITOR && r >= 0)
        PickAuditors(r);
    updateMoveBtns();
}

// Saving numbers the steps in grid order, so swapping a row with the one above makes its step come
// earlier. The last argument is the index at which the moved row ends up.
void CPageAuditCfg::OnMoveUp()
{
    const int r = m_pList->GetSelectedItem();
    if (r < 0)
        box(QStringLiteral("请点击选中要上移的行！"));
    else if (r == 0)
        box(QStringLiteral("选中的行已经在最上面，不能再继续上移！"));
    else
        m_pList->SwapTwoRow(r - 1, r, r - 1);
}

void CPageAuditCfg::OnMoveDown()
{
    const int r = m_pList->GetSelectedItem();
    const int n = m_pList->GetItemCount();
    if (r < 0) {
        box(QStringLiteral("请点击选中要下移的行！"));
    } else if (r == n - 1) {
        box(QStringLiteral("选中的行已经在最下面，不能再继续下移！"));
    } else {
        // Mirrors OnMoveUp: the last argument is again the new index of the moved row.
        m_pList->SwapTwoRow(r, r + 1, r + 1);
        Control(IDC_DOWN)->setEnabled(r < n - 1);
    }
}

void CPageAuditCfg::PickAuditors(int row)
{
    QString field = QStringLiteral("userName");
    QString preset = m_pList->GetItemText(row, COL_AUDITOR);
    QString cdtn;
    QHash<QString, QString> values;
    // The parameter block holds pointers to these locals, so they have to outlive the call that
    // opens the picker.
    _stDlgFkInfoParam p;
    p.multiSelect = 1;
    p.noScope = 1;
    // As with the hooker, the id in the global wins and the lookup by name is the fallback.
    p.fkDO = int(g_nUserDOID ? g_nUserDOID : KP_FindDO(QStringLiteral("kpUser")));
    p.srcDO = m_nDOID;
    p.fldName = &field;
    p.fldValue = &preset;
    p.addiCdtn = &cdtn;
    p.fkValues = &values;
    CKpCoreApi api;
    // Any result other than 1 leaves the cell as it was.
    if (api.OpenAndGetFKInfo(&p, this) != 1)
        return;
    QString chosen = values.value(QStringLiteral("userName"));
    // Drops trailing commas from the multiple choice, so "A,B," is stored as "A,B".
    while (chosen.endsWith(u','))
        chosen.chop(1);
    m_pList->SetItemText(row, COL_AUDITOR, chosen);
}

// Returns 1 if the table that records approvals exists or could be created, otherwise 0 after
// showing its own message. The name is the data object's table plus a suffix: "bill" gives
// "bill_auditRec". SaveAuditCfg calls it inside its open transaction.
int CPageAuditCfg::EnsureAuditRecTable()
{
    const QString table = GetDOTableName(quint32(m_nDOID)) + QStringLiteral("_auditRec");
    CDataAgent *agent = g_pDataAgent;
    DbRows rows;
    // the catalogue's names compare without regard to case, as both engines' names do
    if (agent && agent->ExecuteQuery(QStringLiteral("select [name] from MsysObjects where type=1 and flags=0 and [name]='%1'").arg(q(table)),
                                     rows)) {
        rows.moveFirst();
        if (!rows.isEOF())
            return 1;
    }
    // The two database kinds need different column types and key syntax, so a column added to one
    // statement has to be added to the other.
    const QString create =
        g_nDbKind == 0
            ? QStringLiteral("create table [%1] (auditRecId int IDENTITY(1,1) NOT NULL PRIMARY KEY, billId text(60) NOT NULL, "
                             "auditStep int, auditDate datetime, auditor text(60) NULL, auditResult text(20) NULL, "
                             "mem1 text(200) NULL, mem2 text(200) NOT NULL)")
            : QStringLiteral("CREATE TABLE [%1] (auditRecId int IDENTITY(1,1) NOT NULL, billId varchar(60) NOT NULL, auditStep int, "
                             "auditDate datetime NOT NULL, auditor varchar(60) NULL, auditResult varchar(20) NULL, "
                             "mem1 varchar(200) NULL, mem2 varchar(200) NOT NULL)");
    if (agent && agent->Execute(create.arg(table), 1))
        return 1;
    box(QStringLiteral("创建审批记录表失败！"));
    return 0;
}

// All checks and questions come before the transaction starts, so a rejected row or a declined
// question leaves the database untouched and no transaction waits for the user.
void CPageAuditCfg::SaveAuditCfg()
{
    const int d = m_nDOID;
    const _VIEW_ATTR_ *va = d ? KP_GetViewAttr(quint32(d)) : nullptr;
    if (!va)
        return;
    const int sms = SmsBox()->isChecked() ? 1 : 0;
    // Only a warning: the save carries on and the option is stored as ticked even if the account
    // check fails. An empty text selects the message about a missing account, any other text is
    // shown as the reason.
    if (sms) {
        QStringList fields;
        QString text;
        if (!CheckSmsAccount(fields, text)) {
            if (text.isEmpty())
                box(QStringLiteral("虽然您选择了自动发短信通知下一步审批人员，但由于您没有在【系统信息】模块指定正确的短信账户，这项功能将无法实现。"));
            else
                box(QStringLiteral("虽然您选择了自动发短信通知下一步审批人员，但由于您的短信账户异常，这项功能将无法实现。\n\n提示：") + text);
        }
    }
    const QString table = GetDOTableName(quint32(d));
    QStringList inserts;
    CKpDOHooker *sys = KP_SysInfoHooker();
    for (int i = 0; i < m_pList->GetItemCount(); ++i) {
        const QString type = m_pList->GetItemText(i, COL_TYPE);
        // The type decides whether a row counts; department or auditors without a type are
        // ignored.
        if (type.isEmpty())
            continue;
        const QString dept = m_pList->GetItemText(i, COL_DEPT).trimmed();
        // Full-width commas typed by the user become ASCII ones, so "A，B" is stored as "A,B", the
        // separator the picker result uses.
        const QString auditors = m_pList->GetItemText(i, COL_AUDITOR).trimmed().replace(QStringLiteral("，"), QStringLiteral(","));
        // The named-person type needs auditors and the two manager types need a department.
        // Messages count grid rows from 1, blank ones included, so the number matches what the
        // user sees.
        if (type == u"指定人员之一") {
            if (auditors.isEmpty()) {
                box(QStringLiteral("请填写第 %1 行的审批人！").arg(i + 1));
                m_pList->SetCellFocus(i, COL_AUDITOR);
                return;
            }
        } else if (type == u"指定部门的副经理" || type == u"指定部门的经理") {
            if (dept.isEmpty()) {
                box(QStringLiteral("请填写第 %1 行的部门！").arg(i + 1));
                m_pList->SetCellFocus(i, COL_DEPT);
                return;
            }
        } else if (sys) {
            QStringList in{QString::number(i + 1), type, dept, auditors}, out;
            // Here a nonzero answer rejects the row and ends the save, whereas in Reload it means
            // that types were supplied.
            if (sys->CommonProc(KpHookCmd::verifyAuditCfgRow, in, out))
                return;
        }
        // A department has a use only for the manager types. For another type the user is asked,
        // with No as the default button; anything but Yes stops the save and puts the focus on
        // that cell.
        if (!dept.isEmpty() && !type.startsWith(QStringLiteral("指定部门"))
            && box(QStringLiteral("只有审批人类型为“指定部门的副经理”或“指定部门的经理”时才需要填写部门信息\n\n是否继续保存？"),
                   MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2)
                   != IDYES) {
            m_pList->SetCellFocus(i, COL_DEPT);
            return;
        }
        // The step number comes from the statements collected so far, not from the grid row, so
        // blank rows leave no gap: rows 1 and 3 become steps 1 and 2. The three user texts go into
        // one arg() call, so a percent sequence in one of them is not replaced by the next.
        inserts << QStringLiteral("insert into [_tq_auditCfg] ([doName],[auditStep],[auditorType],[dept],[auditor]) "
                                  "values ('%1',%2,'%3','%4','%5')")
                       .arg(q(table))
                       .arg(inserts.size() + 1)
                       .arg(q(type), q(dept), q(auditors));
    }
    // No steps left means the whole flow is being removed. Documents waiting at step 1 count as
    // unfinished here too, unlike in Reload, because they would have no step to go to.
    if (inserts.isEmpty()) {
        if (!m_rs.GetRs(QStringLiteral("select * from [billAuditState] where [doName]='%1' and [currAuditStep]<=[auditStepCfged] ")
                            .arg(q(table)),
                        0, 1, 1, 1))
            return;
        const bool unfinished = !m_rs.IsEOF();
        m_rs.Close();
        if (unfinished) {
            box(QStringLiteral("存在未完成审批流程的【%1】单据，此时不能删除全部审批流程！").arg(va->caption));
            return;
        }
    }
    CDataAgent *agent = g_pDataAgent;
    if (!agent || !agent->BeginTrans()) {
        box(QStringLiteral("由于未能启动事务，保存失败！"));
        return;
    }
    // Each failure after this point must go through a rollback. The flag is false where a message
    // has already been shown.
    auto failed = [agent](bool message) {
        agent->RollbackTrans();
        if (message)
            box(QStringLiteral("保存失败！"));
    };
    DbRows row;
    if (!agent->ExecuteQuery(QStringLiteral("select [autoSMSToNextAuditor] from  [_tq_sysModCfg]  where [doName]='%1' ").arg(q(table)),
                             row)) {
        failed(true);
        return;
    }
    row.moveFirst();
    QStringList stmts;
    // Without a settings row one is inserted, its other columns taken from the defaults for the
    // key type and view flags. An existing row has only the message option changed, so settings
    // made elsewhere survive.
    if (row.isEOF()) {
        CKpRs holder;
        const _st_adbdd_field_ *key = EnsureDOLoaded(d, holder) ? GetDOFields(quint32(d)) : nullptr;
        const ModAttrInfo def = kpmodcfg::DefaultModAttr(key ? key->keyType : QChar(), va->flags);
        stmts << QStringLiteral("insert into [_tq_sysModCfg] ([doName],[getNoWay],[useSvAndPrint],[defPrintST],[autoSMSToNextAuditor]) "
                                "values ('%1',%2,0,%3,%4)")
                     .arg(q(table))
                     .arg(def.getNoWay)
                     .arg(def.defPrintST)
                     .arg(sms);
    } else {
        stmts << QStringLiteral("update [_tq_sysModCfg] set [autoSMSToNextAuditor]=%1 where [doName]='%2'").arg(sms).arg(q(table));
    }
    // The delete must precede the inserts, otherwise it would remove the new steps as well. With
    // no inserts it simply clears the flow.
    stmts << QStringLiteral("delete from [_tq_auditCfg] where [doName]='%1'").arg(q(table)) << inserts;
    for (const QString &s : std::as_const(stmts))
        if (!agent->Execute(s, 1)) {
            failed(true);
            return;
        }
    // The function has already reported its failure, so the rollback is done without a second
    // message.
    if (!EnsureAuditRecTable()) {
        failed(false);
        return;
    }
    // Documents still at step 1 get the new step count and the type, department and auditors of
    // the new first step; later steps are left alone. This joins to the rows just inserted, so it
    // must follow them, and with an empty flow it matches nothing. The two database kinds write an
    // update with a join differently.
    const QString steps = QString::number(inserts.size());
    const QString update =
        g_nDbKind == 0
            ? QStringLiteral("update [billAuditState] a,[_tq_auditCfg] b set a.[auditStepCfged]=%1,a.[currAuditorType]=b.[auditorType],"
                             "a.[currDept]=b.[dept],a.[currAuditor]=b.[auditor]  where a.[doName]=b.[doName] and a.[doName]='%2' and "
                             "a.[currAuditStep]<=a.[auditStepCfged] and a.[currAuditStep]=1 and b.[auditStep]=1 ")
            : QStringLiteral("update [billAuditState] set [auditStepCfged]=%1,[currAuditorType]=b.[auditorType],[currDept]=b.[dept],"
                             "[currAuditor]=b.[auditor]  from [billAuditState] a,[_tq_auditCfg] b where a.[doName]=b.[doName] and "
                             "a.[doName]='%2' and a.[currAuditStep]<=a.[auditStepCfged] and a.[currAuditStep]=1 and b.[auditStep]=1 ");
    if (!agent->Execute(update.arg(steps, q(table)), 1)) {
        failed(true);
        return;
    }
    if (!agent->CommitTrans()) {
        agent->RollbackTrans();
        box(QStringLiteral("由于未能提交事务，保存失败！"));
        return;
    }
    box(QStringLiteral("保存成功！"));
}

// Returning true swallows the key, false lets the control handle it.
bool CPageAuditCfg::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return CModCfgPage::eventFilter(watched, event);
    auto *ke = static_cast<QKeyEvent *>(event);
    switch (ke->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // The grid keeps Enter for itself.
        if (watched == m_pList)
            return false;
        // Enter presses only the save button; on the other buttons and the check box it moves the
        // focus on, so it does not delete a step or close the sheet.
        if (watched->objectName().toInt() == IDC_SAVE)
            static_cast<QPushButton *>(watched)->click();
        else
            focusNextChild();
        return true;
    // Left and Right walk through the controls, and this applies to the grid as well.
    case Qt::Key_Left:
        focusPreviousChild();
        return true;
    case Qt::Key_Right:
        focusNextChild();
        return true;
    default:
        return false;
    }
}
