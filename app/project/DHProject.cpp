// Projects: the key and name rules with the built-in head office, the grant of a new project, the
// cost-plan summary row, the delete guards, renames in the day books and the data initialisation;
// the staff list's bulk message button; the material-limit texts.
#include "app/project/DHProject.h"

#include "app/BillRules.h"
#include "app/PostingCommon.h"
#include "app/PostingHelpers.h"
#include "core/base/KpCoreApi.h"
#include "core/data/KpCoreFuncs.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpRs.h"
#include "core/forms/FormalID.h"
#include "core/shell/KpCoreApp.h"
#include "platform/win/MessageBoxService.h"

using namespace kppost;

namespace {

// The built-in project is recognised by this id or this name, whichever matches, in all three
// Verify methods. CtmInit spells both values out again inside its SQL, so a change here has to be
// made there too.
const QString kHeadOfficeId = QStringLiteral("00");
const QString kHeadOfficeName = QStringLiteral("公司总部");
// CreateCostPlanRow builds a key from this prefix and a number padded to five digits, so 7 gives
// GCCBJH-00007.
const QString kCostPlanPrefix = QStringLiteral("GCCBJH-");
constexpr quint32 kProjectDO = 50, kCostPlanDO = 91, kSmsDO = 10, kStaffDetDO = 55, kLaborDetDO = 57;

bool projIsCmd(const QString &cmd, const QString &name) { return cmd.compare(name, Qt::CaseInsensitive) == 0; }

void projInfoBox(const QString &text) { KP_AfxMessageBox(text, MB_ICONINFORMATION); }

// The stored name of a project; false when the read failed. No row leaves found false.
bool projStoredName(const QString &id, QString &name, bool *found = nullptr)
{
    // The name is cleared only after a successful read, so a missing row returns true with an
    // empty name. A caller that must tell this from a project stored without a name passes found.
    CKpRs rs;
    if (!rs.GetRs(QStringLiteral("select projectName from project where projectId='") + q(id) + u'\''))
        return false;
    if (found)
        *found = !rs.IsEOF();
    name.clear();
    if (!rs.IsEOF())
        rs.GetFldVal(short(0), name);
    return true;
}

// 1 when the project has a row in the table (0 none, -1 the query failed).
int projUsedIn(const QString &table, const QString &id)
{
    // The table name goes into the SQL as it stands, so callers pass fixed names; only the id is
    // quoted. A count yields a row even when nothing matches, which is why an empty result is
    // treated as a failed query.
    CKpRs rs;
    if (!rs.GetRs(QStringLiteral("select count(*) from %1 where projectId='%2'").arg(table, q(id))) || rs.IsEOF())
        return -1;
    QString n;
    rs.GetFldVal(short(0), n);
    return n.toLongLong() > 0 ? 1 : 0;
}

// The comma checks of a project's key and name; the refusal goes to show (a box or the message).
int projCheckKeyAndName(CKpDOHooker *h, const QString &id, const QString &name, const std::function<int(const QString &)> &show)
{
    // A comma is the separator in kpUser.projectName, where TrgForIns appends project names. A
    // project called "A,B" would read there as two projects, A and B.
    if (id.contains(u',')) {
        // The message comes first, then the focus moves to the faulty field. The value of show is
        // handed back unchanged, so the caller's function decides what a refusal returns.
        const int r = show(QStringLiteral("工程编号无效，保存失败！\n\n提示：工程编号中不能包含逗号！"));
        focus(h, QStringLiteral("projectId"));
        return r;
    }
    if (name.contains(u',')) {
        const int r = show(QStringLiteral("工程名称无效，保存失败！\n\n提示：工程名称中不能包含逗号！"));
        focus(h, QStringLiteral("projectName"));
        return r;
    }
    return 1;
}

QString projFootText(const QStringList &lines, const QString &joint) { return lines.join(joint); }

}  // namespace

// Either match is enough to refuse: id 00 under another name, or the head office name under
// another id. Refusals go through refuse, whereas VerifyUpd shows a box.
int CDHProject::VerifyIns()
{
    const QString id = GetCtrlAttr(QStringLiteral("projectId"), QStringLiteral("value"));
    const QString name = GetCtrlAttr(QStringLiteral("projectName"), QStringLiteral("value"));
    if (id == kHeadOfficeId || name == kHeadOfficeName)
        return refuse(this, QStringLiteral("“公司总部”为系统内置工程，不能再添加该工程以及该工程的相关信息！"));
    return projCheckKeyAndName(this, id, name, [this](const QString &t) { return refuse(this, t); });
}

int CDHProject::VerifyUpd()
{
    const QString id = GetCtrlAttr(QStringLiteral("projectId"), QStringLiteral("value"));
    const QString name = GetCtrlAttr(QStringLiteral("projectName"), QStringLiteral("value"));
    // Returning 0 here lets the same function serve both as the refusal of this method and as the
    // show argument of projCheckKeyAndName, whose result is then tested for 0.
    auto box = [](const QString &t) {
        projInfoBox(t);
        return 0;
    };
    if (id == kHeadOfficeId || name == kHeadOfficeName)
        return box(QStringLiteral("不能修改系统内置的“公司总部”信息！"));
    if (!projCheckKeyAndName(this, id, name, box))
        return 0;
    // UpdSO gets the key of the row being edited, not the id typed on the page, together with the
    // new name. It runs last, so a refused edit never reaches it.
    QString key = m_strRowID;
    QString newName = GetCtrlAttr(QStringLiteral("projectName"), QStringLiteral("value"));
    return CKpCoreApp::UpdSO(key, newName);
}

// Works from the stored name rather than the page controls. The head office test comes first, then
// the two usage tests, and DelSO is reached only when none of them stops the deletion.
int CDHProject::VerifyDel()
{
    QString key = m_strRowID;
    QString name;
    if (!projStoredName(key, name))
        return 0;
    if (key == kHeadOfficeId || name == kHeadOfficeName) {
        projInfoBox(QStringLiteral("“公司总部”为系统内置工程，不能删除该信息！"));
        return 0;
    }
    // The result has three states, and -1 must be tested before the plain truth test: it also
    // counts as true and would show the "in use" message after a failed query.
    const int logs = projUsedIn(QStringLiteral("constructLog"), key);
    if (logs < 0)
        return 0;
    if (logs) {
        projInfoBox(QStringLiteral("不能删除 “%1” 的工程信息，该工程已经在【工程施工日志】中使用！").arg(name));
        return 0;
    }
    const int budgets = projUsedIn(QStringLiteral("prjBudget"), key);
    if (budgets < 0)
        return 0;
    if (budgets) {
        projInfoBox(QStringLiteral("不能删除 “%1” 的工程信息，该工程已经在【招标预算】中使用！").arg(name));
        return 0;
    }
    return CKpCoreApp::DelSO(key);
}

// Asks whether the current user may manage the new project, records the answer, then tries to
// create the cost-plan row, whose result becomes the result of the trigger.
int CDHProject::TrgForIns()
{
    QString key = m_strRowID;
    QString name = GetCtrlAttr(QStringLiteral("projectName"), QStringLiteral("value"));
    const int granted = KP_AfxMessageBox(QStringLiteral("是否授予当前用户管理新增工程“%1”的权限？").arg(name),
                                         MB_YESNO | MB_ICONQUESTION) == IDYES;
    if (granted) {
        // An empty or null list becomes the name alone; otherwise the name is appended after a
        // comma, so "A" becomes "A,B" for a new project B. A failed update returns 0 before
        // AddNewSO and the cost-plan row.
        const QString n = q(name);
        if (!exec(this, QStringLiteral("update kpUser set projectName=iif(projectName is null or projectName='','%1',projectName & ',%1') "
                                       "where userName='%2'")
                            .arg(n, q(g_strCurrUserName))))
            return 0;
    }
    // Called for both answers; granted tells it which one was given.
    CKpCoreApp::AddNewSO(key, name, granted);
    return CreateCostPlanRow(key, name);
}

// Repeats the step that TrgForIns may have left undone when postsNow said no. The name is read
// from the stored row.
int CDHProject::TrgForFinishAudit()
{
    // the grant and the branch lists were done at save: only the summary row waits for the approval
    QString name;
    if (!projStoredName(m_strRowID, name))
        return 0;
    return CreateCostPlanRow(m_strRowID, name);
}

int CDHProject::CreateCostPlanRow(const QString &projectId, const QString &projectName)
{
    // the largest five-digit numeric tail among the keys of the prefix
    qint64 last = 0;
    {
        CKpRs rs;
        if (!rs.GetRs(QStringLiteral("select projCPId from projCostPlan where projCPId like '%1%'").arg(kCostPlanPrefix)))
            return 1;
        for (; !rs.IsEOF(); rs.MoveNext()) {
            QString id;
            rs.GetFldVal(short(0), id);
            // The like pattern has a wildcard on both sides and also finds the prefix in the
            // middle of a key, so such keys are dropped here.
            if (!id.startsWith(kCostPlanPrefix))
                continue;
            const QString tail = id.mid(kCostPlanPrefix.size());
            // Only tails of exactly five ASCII digits count: GCCBJH-00012 gives 12, while
            // GCCBJH-12 and GCCBJH-0001a are passed over and cannot disturb the numbering.
            bool digits = tail.size() == 5;
            for (QChar c : tail)
                digits = digits && c >= u'0' && c <= u'9';
            if (digits)
                last = qMax(last, tail.toLongLong());
        }
    }
    // When the project does not post yet, this ends with success and no row; TrgForFinishAudit
    // calls the method again later.
    if (!kpbill::postsNow(this, kProjectDO))
        return 1;
    // reserved, so that two connections saving at once never make the same key
    qint64 next = 0;
    if (!KP_ReserveNumber(QStringLiteral("projCostPlan|") + kCostPlanPrefix, last, next))
        return 0;
    // The number is padded with zeros on the left, so a next of 13 gives GCCBJH-00013. The key
    // holds only the prefix and digits and therefore goes into the SQL unquoted, unlike the
    // project's id and name.
    const QString cpId = kCostPlanPrefix + QStringLiteral("%1").arg(next, 5, 10, QLatin1Char('0'));
    if (!exec(this, QStringLiteral("insert into projCostPlan (projCPId,projectId,projectName) values ('%1','%2','%3')")
                        .arg(cpId, q(projectId), q(projectName))))
        return 0;
    // The approval record refers to cpId, so it is made only after the insert has succeeded, and
    // its result is returned.
    return m_auditApi.CreateAuditInfoForNewRec(kCostPlanDO, cpId, nullptr, nullptr, QString(), 0);
}

int CDHProject::TrgCancelFinishAudit()
{
    // The base class method is named explicitly, so no override is dispatched. Its outcome is
    // taken from ok, which stays 1 unless the call changes it.
    int ok = 1;
    CKpDOHooker::TrgInsteadDel(&ok);
    return ok;
}

int CDHProject::SetBillInpFoot(_st_dhAddInfoParam *param)
{
    // The joint breaks the line and indents the next one with full-width spaces, which keeps
    // points 2 and 3 set in under the first.
    param->bWrap = 1;
    param->strText = projFootText({QStringLiteral("说明：1、部位是指实际工程的物理划分。例如道路工程的标段、里程；桥梁工程的上部构造、桥面；房建工程的地基、主体结构。"),
                               QStringLiteral("2、部位编号如果手工填写则支持字母与数字混合，如果为空则由系统自动生成。"),
                               QStringLiteral("3、部位可根据实际情况选择合适级数，用不到的部位编号和名称可通过配置信息进行隐藏处理，使得界面更加精简整洁。")},
                              QStringLiteral("\t\t<br>\u3000\u3000\u3000\u3000  "));
    return 1;
}

int CDHProject::CtmInit()
{
    // The four patterns find the head office as a whole entry: alone, first, in the middle or
    // last. "A,公司总部,B" is cut down to "公司总部", and "A,B" becomes null. The commas in the patterns
    // keep a longer name that merely contains these words from matching.
    Execute(QStringLiteral("update kpUser set projectName=iif(projectName='公司总部' or projectName like '公司总部,%' or "
                           "projectName like '%,公司总部,%' or projectName like '%,公司总部','公司总部',null)"),
            0);
    // Only the head office row, id 00, survives the initialisation.
    Execute(QStringLiteral("delete from project where projectId<>'00'"), 0);
    return 1;
}

int CDHProject::CommonProc(const QString &cmd, QStringList &in, QStringList &out)
{
    if (projIsCmd(cmd, KpHookCmd::canAppendDTRec))
        return 1;
    if (projIsCmd(cmd, KpHookCmd::OnFKUpdForFld)) {
        // The field name is the second entry of in, so a shorter list is answered with 0. Only the
        // four customer and staff fields get 1, and their names are compared with case.
        if (in.size() < 2)
            return 0;
        for (const char *f : {"custId", "custName", "alStaffId", "alStaffName"})
            if (in.at(1) == QLatin1String(f))
                return 1;
        return 0;
    }
    if (projIsCmd(cmd, KpHookCmd::OnFKUpd)) {
        // The old name comes from the table and the new one from the page, so this has to run
        // before the row is overwritten. A failure is reported as "-1" in out with result 1;
        // success, or no stored row, returns 0 and leaves out untouched.
        QString oldName;
        bool found = false;
        if (!projStoredName(m_strRowID, oldName, &found)) {
            out << QStringLiteral("-1");
            return 1;
        }
        if (!found)
            return 0;
        const QString newName = GetCtrlAttr(QStringLiteral("projectName"), QStringLiteral("value"));
        if (!RenameInDayBookDigests(oldName, newName, this)) {
            out << QStringLiteral("-1");
            return 1;
        }
        return 0;
    }
    return 0;
}

int CDHProjPsnList::AddBtnBeforeDefBtn(const QString &button, const QString &page, quint32 &id, QString &image, QString &text)
{
    if (!projIsCmd(button, QStringLiteral("print")) || !(projIsCmd(page, QStringLiteral("input")) || projIsCmd(page, QStringLiteral("modify"))))
        return 0;
    if (!HasRight(kSmsDO, QStringLiteral("add")))
        return 0;
    // CallCtmID reacts to this same number, so both places must change together.
    id = 11;
    image = QStringLiteral("interface\\image\\sendSMS.gif");
    text = QStringLiteral("群发短信");
    return 1;
}

void CDHProjPsnList::CallCtmID(QWidget *, quint32 id)
{
    if (id != 11)
        return;
    // A flat list of alternating name and mobile. Both are added in one step, so the pairs cannot
    // slip; a row without a mobile is left out entirely, while an empty name is kept.
    QStringList recipients;
    auto collect = [&](quint32 doid, const char *nameCtrl, const char *mobileCtrl) {
        const int rows = GetMaxRowIdx(doid);
        for (int i = 0; i < rows; ++i) {
            // Row controls carry a zero-based suffix, so the third staff row is read from mobile_2
            // and staffName_2.
            const QString mobile = GetMainCtrlAttr(QStringLiteral("%1_%2").arg(QLatin1String(mobileCtrl)).arg(i), QStringLiteral("value"));
            if (mobile.isEmpty())
                continue;
            recipients << GetMainCtrlAttr(QStringLiteral("%1_%2").arg(QLatin1String(nameCtrl)).arg(i), QStringLiteral("value")) << mobile;
        }
    };
    // The two detail tables name their controls differently, hence the parameters. Staff come
    // before labourers in the list.
    collect(kStaffDetDO, "staffName", "mobile");
    collect(kLaborDetDO, "laborName", "lbMobile");
    CKpCoreApi().SendMsg(&recipients, nullptr);
}

int CDHProjPsnList::CommonProc(const QString &cmd, QStringList &, QStringList &)
{
    return projIsCmd(cmd, KpHookCmd::canAppendDTRec) ? 1 : 0;
}

int CDHProjPsnListDetDq::CommonProc(const QString &cmd, QStringList &, QStringList &)
{
    // This hooker answers the deletion question, while the list's own hooker above answers the one
    // about appending.
    return projIsCmd(cmd, KpHookCmd::canDelDQRec) ? 1 : 0;
}

int CDHProjMtrlInfo::SetBillInpFoot(_st_dhAddInfoParam *param)
{
    param->bWrap = 1;
    param->strText = projFootText({QStringLiteral("说明：1、在填写【材料采购】时系统会自动更新该工程材料的价格信息，如果该工程材料不存在系统会自动增加一条材料信息；也可在此手工追加工程材料信息。"),
                               QStringLiteral("2、如果需要对某种材料进行库存限制，则需在此指定该材料的库存上下限，然后，在【材料管理配置】中进行相应设置即可。"),
                               QStringLiteral("3、如果某种材料不需要进行【材料库存盘点】，库存盘点之前则需将“参与盘点”的值设置为“否”。")},
                              QStringLiteral("\t\t<br>\u3000\u3000\u3000\u3000 \t"));
    return 1;
}

int CDHProjMtrlInfo::CommonProc(const QString &cmd, QStringList &, QStringList &)
{
    // Any command other than this one gets 0.
    return projIsCmd(cmd, KpHookCmd::canAppendDTRec) ? 1 : 0;
}

int CDHProjMtrlInfoDetDq::CommonProc(const QString &cmd, QStringList &, QStringList &)
{
    return projIsCmd(cmd, KpHookCmd::canDelDQRec) ? 1 : 0;
}
