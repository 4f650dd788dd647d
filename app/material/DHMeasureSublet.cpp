// Measure-item subcontract rules: the contract's lock and cost-plan control, the progress bill's
// date check and postings, the rows' loading, and the settlement.
#include "app/material/DHMeasureSublet.h"

#include "app/PostingCommon.h"
#include "app/PostingHelpers.h"
#include "core/data/KpRs.h"

using namespace kppost;

namespace {

constexpr quint32 kMsuPrgDO = 285;
constexpr quint32 kMsuSettleDO = 289;


// The strings are positional: bill table, key, date column, contract key and so on. Two swapped
// entries would still compile, yet hand the base class a wrong table or column.
const KpSubletPrgNames kMsuPrgNames = {kMsuPrgDO, "measureSubletPrg", "measureSubletPrgId", "msuSltPrgDate", "mesuSbltContId", "providerId",
                                       "measureSubletCont", "mesuSbltSettle", "measureSubletPrgDet", "v_measureSubletPrgDet_dq", "措施项目分包进度"};
const KpSubletSettleNames kMsuSettleNames = {kMsuSettleDO, "mesuSbltSettle", "mesuSbltSettleId", "mesuSbltSettleDate", "mesuSbltContId",
                                             "providerId", "measureSubletCont", "措施项目分包结算"};

}  // namespace

// ---- contracts -----------------------------------------------------------------------------------

int CDHMsuSubletCont::IsUpdRO()
{
    // Progress bills and settlements both carry the contract's id, so one row in either table
    // locks the contract. The test is != 0 rather than > 0 because first() is negative when the
    // query fails, and that must lock the contract as well.
    for (const char *table : {"measureSubletPrg", "mesuSbltSettle"})
        if (first(QStringLiteral("select * from %1 where mesuSbltContId='%2'").arg(QLatin1String(table), q(m_strRowID))) != 0)
            return 1;  // named by a later bill, or unknown
    return 0;
}

int CDHMsuSubletCont::SetBillUpdHead(_st_dhAddInfoParam *param)
{
    param->bWrap = 1;
    // Asks the same question as the lock itself, so the notice cannot disagree with it. Without a
    // later bill, 0 is returned and strText is left alone.
    if (!IsUpdRO())
        return 0;
    param->strText = QStringLiteral("<b>提示：</b>由于本单业务日期之后进行了对应措施项目分包合同的【措施项目分包进度】或【措施项目分包结算】等业务，所以不能再修改该单据！");
    return 1;
}

int CDHMsuSubletCont::SetBillInpFoot(_st_dhAddInfoParam *param)
{
    param->strText = QStringLiteral("说明：填写本合同之前需要在【工程承包合同】或【承包合同变更】中填写对应工程的子项目类别为“措施项目”的子项目信息。");
    return 1;
}

int CDHMsuSubletCont::VerifyIns() { return kpbill::checkPayLimitRatio(this, QStringLiteral("【分包合同】的付款限额比例不能大于100！")); }

int CDHMsuSubletCont::TrgForIns()
{
    CKpRs rs;
    // A failed read and a missing contract row both end in 0, so the control below works only on
    // values that were really read.
    if (!rs.GetRs(QStringLiteral("select contType,subletType,projectId from measureSubletCont where mesuSbltContId='%1'").arg(q(m_strRowID))) || rs.IsEOF())
        return 0;
    const QString contType = col(rs, 0), subletType = col(rs, 1), projectId = col(rs, 2);
    rs.Close();
    // Only the unit-price and lump-sum types are held against the cost plan. Another contType,
    // blank included, is accepted here without that control.
    if (contType != QStringLiteral("单价合同") && contType != QStringLiteral("总价合同"))
        return 1;
    // The contract stands for both the bill and its contract, hence the same id twice; a progress
    // bill passes its own id first and the contract's second.
    return CheckSubletCostPlan(QStringLiteral("measureSubletCont"), m_strRowID, m_strRowID, projectId, subletType, contType, this);
}

int CDHMsuSubletCont::CommonProc(const QString &cmd, QStringList &, QStringList &)
{
    return cmd == KpHookCmd::OnFKUpd ? 1 : 0;
}

// ---- progress --------------------------------------------------------------------------------------

CDHMsuSubletPrg::CDHMsuSubletPrg() : CKpSubletPrgHead(kMsuPrgNames) {}

int CDHMsuSubletPrg::VerifyIns()
{
    const QString contId = GetCtrlAttr(QStringLiteral("mesuSbltContId")).trimmed();
    QDate day;
    // The date has to be parsed before the query, which needs it as a yyyy-MM-dd literal between #
    // signs.
    if (!parseDate(GetCtrlAttr(QStringLiteral("msuSltPrgDate")), &day))
        return kpbill::refuseAt(this, QStringLiteral("日期格式不正确 "), QStringLiteral("msuSltPrgDate"));
    // The comparison is strict, so several bills may share a day: with a stored bill of
    // 2024-05-10, a new one of 2024-05-10 passes and one of 2024-05-09 is refused.
    const int later = first(QStringLiteral("select * from measureSubletPrg where mesuSbltContId='%1' and msuSltPrgDate>#%2#")
                                .arg(q(contId), day.toString(QStringLiteral("yyyy-MM-dd"))));
    // Below zero the query itself failed; the bill is stopped without claiming that a later one
    // exists.
    if (later < 0)
        return 0;
    if (later > 0)
        return kpbill::refuseAt(this, QStringLiteral("有晚于当前进度日期的措施项目分包进度，请重新填写进度日期！"), QStringLiteral("msuSltPrgDate"));
    // With useValMap off, neither the contract total nor the ratio matters and the date check
    // alone decides.
    if (!useValMap(this))
        return 1;
    QString total;
    if (first(QStringLiteral("select sum(contTtlAmt) from measureSubletCont where mesuSbltContId='%1'").arg(q(contId)), &total) < 0)
        return 0;
    const KpMoney sum = KpMoney::fromDb(total);
    return kpbill::progressBillRatio(this, sum);
}

int CDHMsuSubletPrg::TrgForIns()
{
    // the bill as its first row gives it: a bill without rows has nothing to control or post
    CKpRs rs;
    if (!rs.GetRs(QStringLiteral("select top 1 msuSltPrgDate,projectId,providerId,mesuSbltContId,ttlPrgAmt from v_measureSubletPrgDet_dq "
                                 "where measureSubletPrgId='%1' order by subProjectId")
                      .arg(q(m_strRowID))))
        return 0;
    if (rs.IsEOF())
        return 1;
    QDate day;
    const bool dated = parseDate(col(rs, 0), &day);
    const QString project = col(rs, 1), party = col(rs, 2), contId = col(rs, 3);
    // An amount that cannot be read must stop the bill here, before the zero test further down
    // could take it for a bill with nothing to post.
    bool ok = false;
    const KpMoney total = KpMoney::fromDb(col(rs, 4), &ok);
    rs.Close();
    if (!ok)
        return 0;
    if (!dated)
        return refuse(this, QStringLiteral("日期格式不正确 "));
    const QString date = day.toString(QStringLiteral("yyyy-MM-dd"));
    if (useValMap(this)) {
        // Three outcomes: 1 goes on to the cost plan and the posting, 2 accepts the bill at once
        // without either, and anything else refuses it.
        const int c = CheckEarlierCuml(contId, date, false, QStringLiteral("至上期累计总金额"));
        if (c != 1)
            return c == 2 ? 1 : 0;
    }
    // Runs ahead of the PostsNow() test, so a bill that does not post yet is still held against
    // the plan.
    if (!CheckSubletCostPlan(QStringLiteral("measureSubletPrg"), m_strRowID, contId, project, QString(), QString(), this))
        return 0;
    if (total.isZero() || !PostsNow())
        return 1;
    return Post(date, project, party, total);
}

int CDHMsuSubletPrgDet::SetAutoLoadSql(QString &sql)
{
    const QString contId = GetMainCtrlAttr(QStringLiteral("mesuSbltContId")).trimmed();
    const QString prgId = GetMainCtrlAttr(QStringLiteral("measureSubletPrgId")).trimmed();
    QString own;
    // On page kind 4 the bill's own lines are already stored and would count as earlier progress.
    // With bills of 100 and 40 on a contract line, opening the second one must give 100 and not
    // 140. The left join below keeps contract lines that have no progress yet; their sums come
    // back null.
    if (m_stDOHook.nPageKind == 4 && !prgId.isEmpty())
        own = QStringLiteral(" and measureSubletPrgId<>'%1'").arg(q(prgId));
    // every line of the contract, whatever its status
    sql = QStringLiteral("select a.viewDetID,a.projDetId,a.PPId,a.consSite,a.mesuSbltContId,a.subProjectId,a.subProjectName,a.price,a.projUnit,"
                         "b.preCumlPrgAmt,b.cumlPrgAmt,a.cumlContAmt,a.subProjType,a.projectId "
                         "from v_MSSlCumlInfo a left join (select mesuSbltContId,viewDetID,sum(cumlPrgAmt) as preCumlPrgAmt,sum(cumlPrgAmt) as cumlPrgAmt "
                         "from v_MSSlPrgCumlInfo where mesuSbltContId='%1'%2 group by mesuSbltContId,viewDetID) b "
                         "on b.mesuSbltContId=a.mesuSbltContId and b.viewDetID=a.viewDetID where a.mesuSbltContId='%1' order by a.subProjectId,a.viewDetID")
              .arg(q(contId), own);
    return 1;
}

int CDHMsuSubletPrgDet::CommonProc(const QString &cmd, QStringList &, QStringList &)
{
    if (cmd != KpHookCmd::afterAutoLoad)
        return 0;
    // Each pair names a column total and the head field that takes it, so prgAmt_sum fills
    // ttlPrgAmt. This waits for afterAutoLoad because the totals depend on the loaded rows.
    kpbill::copyColumnTotals(this, {{"preCumlPrgAmt_sum", "preCumlTtlPrgAmt"}, {"cumlPrgAmt_sum", "cumlTtlPrgAmt"},
                                    {"cumlContAmt_sum", "cumlTtlContAmt"}, {"prgAmt_sum", "ttlPrgAmt"}},
                             {QStringLiteral("cumlTtlAmtRat")});
    return 1;
}

// ---- settlement ------------------------------------------------------------------------------------

CDHMesuSbltSettle::CDHMesuSbltSettle() : CKpSubletSettleHead(kMsuSettleNames) {}

int CDHMesuSbltSettleDet::CommonProc(const QString &cmd, QStringList &, QStringList &)
{
    if (cmd != KpHookCmd::afterAutoLoad)
        return 0;
    // Same mechanism as for the progress rows, with the settlement's own three totals.
    kpbill::copyColumnTotals(this, {{"contAmt_sum", "contTtlAmt"}, {"cumlPrgAmt_sum", "cumlTtlPrgAmt"}, {"settleAmt_sum", "settleTtlAmt"}});
    return 1;
}
