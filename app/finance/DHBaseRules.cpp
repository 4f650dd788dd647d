// Base-data rules: partner renames in the day-book digests, work groups and quotas in use, the
// built-in account titles, and the system record (reset, top bar, card-swipe notices).
#include "app/finance/DHBaseData.h"
#include "app/PostingCommon.h"
#include "app/PostingHelpers.h"
#include "app/finance/StaffFPAttHdlr.h"
#include "core/devices/ObjNotice.h"

using namespace kppost;

namespace {

// Used both as the body of an SQL in list and as text that isBuiltInTitle splits at the commas.
// Keep the quotes and put no space after a comma, or the split pieces no longer equal the quoted
// id.
const char *const kBuiltInTitles = "'KMBH-001','KMBH-002','KMBH-003','KMBH-004','KMBH-005','KMBH-006','KMBH-007','KMBH-008','KMBH-009','KMBH-010'";

bool isBuiltInTitle(const QString &id)
{
    return QString::fromLatin1(kBuiltInTitles).split(u',').contains(u'\'' + id + u'\'');
}

// A partner's rename ("OnFKUpd"): the stored name read by nameSql, the new one from the page
// control; 1 with "-1" in out when a query or statement failed, else 0.
int renamePartner(CKpDOHooker *h, const QString &nameSql, const QString &ctrl, QStringList &out)
{
    // The old name comes from the table and the new one from the page, so this has to run while
    // the table still holds the old name. Without a stored record there is nothing to rename.
    QString oldName;
    const int r = first(nameSql, &oldName);
    if (r < 0) {
        out << QStringLiteral("-1");
        return 1;
    }
    if (r == 0)
        return 0;
    if (!RenameInDayBookDigests(oldName, getCtrl(h, ctrl), h)) {
        out << QStringLiteral("-1");
        return 1;
    }
    return 0;
}

}  // namespace

// ---- suppliers and business organisations -----------------------------------------------------

int CDHProvider::CommonProc(const QString &cmd, QStringList &, QStringList &out)
{
    if (cmd != KpHookCmd::OnFKUpd)
        return 0;
    return renamePartner(this, QStringLiteral("select provider from provider where providerId='%1'").arg(q(m_strRowID)),
                         QStringLiteral("provider"), out);
}

int CDHBusOrg::CommonProc(const QString &cmd, QStringList &, QStringList &out)
{
    if (cmd != KpHookCmd::OnFKUpd)
        return 0;
    return renamePartner(this, QStringLiteral("select businessOrg from busOrg where busOrgId='%1'").arg(q(m_strRowID)),
                         QStringLiteral("businessOrg"), out);
}

// ---- work groups and quotas -------------------------------------------------------------------

int CDHWorkGroup::VerifyDel()
{
    // The log is searched by the group's name, not its id, so the name is looked up first. A
    // failed query blocks the deletion without a message.
    QString name;
    const int r = first(QStringLiteral("select workGroup from workGroup where workGroupId='%1'").arg(q(m_strRowID)), &name);
    if (r < 0)
        return 0;
    const int used = first(QStringLiteral("select * from workGroupLog where workGroup='%1'").arg(q(name)));
    if (used < 0)
        return 0;
    if (used > 0)
        return refuse(this, QStringLiteral("不能删除 “%1” 的班组信息，该班组已经在【工程施工日志】中使用！").arg(name));
    return 1;
}

// The verdict travels in ok, and the return value is 0 in each case. A failed query clears ok as
// well, so a quota whose use cannot be determined stays.
int CDHQuotaInfo::TrgInsteadDel(int *ok)
{
    *ok = 1;
    const int used = first(QStringLiteral("select * from prjBudgetDet2 where quotaId='%1'").arg(q(m_strRowID)));
    if (used < 0)
        *ok = 0;
    else if (used > 0) {
        *ok = 0;
        refuse(this, QStringLiteral("定额") + m_strRowID + QStringLiteral("已经在招标预算中使用，不能删除！"));
    }
    return 0;
}

// ---- account titles ---------------------------------------------------------------------------

int CDHAcnTitleType::IsUpdRO()
{
    // The condition tests the id itself, not a column: for a built-in id each row of the table
    // matches, for another id none does. A negative result from a failed query also makes the
    // record read-only.
    const int r = first(QStringLiteral("select * from acnTitleType where '%1' in(%2)").arg(q(m_strRowID), QLatin1String(kBuiltInTitles)));
    return r != 0 ? 1 : 0;  // a built-in id, or unknown
}

int CDHAcnTitleType::VerifyIns()
{
    static const QStringList reserved{QStringLiteral("工程预付款"),   QStringLiteral("工程进度款"),     QStringLiteral("材料退货款"),
                                      QStringLiteral("分包进度款"),   QStringLiteral("分包预付款"),     QStringLiteral("材料采购预付款"),
                                      QStringLiteral("材料租赁押金"), QStringLiteral("加工预付款"),     QStringLiteral("其他管理费")};
    // The test is on the name entered on the page, and updates share it, so a title cannot be
    // renamed to a reserved name either.
    if (reserved.contains(getCtrl(this, QStringLiteral("costName"))))
        return refuse(this, QStringLiteral("不能添加或修改系统预定义的科目信息！"));
    return 1;
}

int CDHAcnTitleType::VerifyUpd() { return VerifyIns(); }

int CDHAcnTitleType::VerifyDel()
{
    if (isBuiltInTitle(m_strRowID))
        return refuse(this, QStringLiteral("不能删除系统预定义的科目信息！"));
    return 1;
}

// Initialisation keeps the built-in titles and removes the user's own.
int CDHAcnTitleType::CtmInit()
{
    Execute(QStringLiteral("delete from acnTitleType where acnTitleId not in(%1)").arg(QLatin1String(kBuiltInTitles)), 0);
    return 1;
}

// ---- the system record ------------------------------------------------------------------------

int CDHSysInfo::CtmInit()
{
    // Deleting before inserting leaves sysInfo with a single fresh row; the other order would
    // remove the new row too.
    Execute(QStringLiteral("delete from [sysInfo]"), 0);
    Execute(QStringLiteral("insert into sysInfo (disFL) values ('否')"), 0);
    return 1;
}

int CDHSysInfo::CommonProc(const QString &cmd, QStringList &in, QStringList &)
{
    // The empty test must come first, because first() may not be called on an empty list. Only the
    // argument "hideOLUpd" is answered with 1.
    if (cmd == KpHookCmd::topBarCustom)
        return !in.isEmpty() && in.first() == QLatin1String("hideOLUpd") ? 1 : 0;
    return 0;
}

int CDHSysInfo::RegSCNotice()
{
    // The reset precedes the registration; the other way round it would clear what was just
    // registered.
    KP_ResetSCNoticeInfo();
    return KP_RegSCNoticeInfo(&KP_StaffNoticeInfo());
}

const QList<_stNoticeRegInfo> &KP_PhoneNoticeInfos()
{
    // Built once, on the first call, and kept until the program ends. RegPhoneNotice hands out
    // pointers to the elements, which stay valid because the list is constant. The table order is
    // the search order.
    static const QList<_stNoticeRegInfo> kinds = [] {
        const struct
        {
            const char16_t *kind, *numberCols, *nameCol;
            quint32 personDO;
            std::initializer_list<std::pair<quint32, const char16_t *>> actions;
        } table[] = {
            {u"客户", u"mobile|1|phone|2", u"custName", 43,
             {{43, u"客户信息"}, {45, u"客户咨询"}, {432, u"客户投诉"}, {434, u"维修记录"}}},
            {u"员工", u"mobile|1|phone|2", u"staffName", 3,
             {{3, u"员工信息"}, {14, u"考勤统计"}, {17, u"工资调整"}, {18, u"奖罚单"}, {29, u"员工信息汇总"}}},
            {u"供应商", u"mobile|1|phone|2", u"provider", 383, {{383, u"供应商信息"}}},
            {u"分包商", u"mobile|1|phone|2", u"subcontractor", 159, {{159, u"分包商信息"}}},
            {u"班组", u"mobile|1", u"workGroup", 396, {{396, u"班组信息"}}},
            {u"往来单位", u"phone|2", u"businessOrg", 411, {{411, u"往来单位"}}},
        };
        QList<_stNoticeRegInfo> out;
        for (const auto &k : table) {
            _stNoticeRegInfo r;
            r.personKind = QString::fromUtf16(k.kind);
            r.numberCols = QString::fromUtf16(k.numberCols);
            r.nameCol = QString::fromUtf16(k.nameCol);
            r.personDO = k.personDO;
            // Actions fill the slots in table order, so the five staff entries take 0 to 4. A kind
            // must not list more actions than r.actions has slots.
            int i = 0;
            for (const auto &[doid, caption] : k.actions) {
                r.actions[i].doid = doid;
                r.actions[i].caption = QString::fromUtf16(caption);
                ++i;
            }
            out << r;
        }
        return out;
    }();
    return kinds;
}

int CDHSysInfo::RegPhoneNotice()
{
    KP_ResetPhoneNoticeInfo();
    // The call runs for each kind even after one has failed. The bitwise and keeps ok at 1 only
    // while the results are 1: 1, 0, 1 ends as 0.
    int ok = 1;
    for (const _stNoticeRegInfo &r : KP_PhoneNoticeInfos())
        ok &= KP_RegPhoneNoticeInfo(&r);
    return ok;
}
