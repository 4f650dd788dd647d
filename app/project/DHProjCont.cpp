// Client contracts and their changes: the contract total in the project's cost-plan summary, the
// read-only rules once later business exists, the sub-project identities of their rows, the
// single-row deletions of the row queries and the construction-status button.
#include "app/project/DHProjCont.h"

#include "app/DlgSubProjStatus.h"
#include "app/KpMoney.h"
#include "app/PostingCommon.h"
#include "app/PostingHelpers.h"
#include "core/data/KpRs.h"

#include <cmath>

using namespace kppost;

namespace {

// kContDO and kChgDO are what the posting methods hand to postsNow; kContRowsDqDO and kChgRowsDqDO
// reach the status dialog through the query descriptions further down.
constexpr quint32 kContDO = 93, kContRowsDqDO = 95, kChgDO = 98, kChgRowsDqDO = 100;
constexpr quint32 kContStatusButton = 288, kChgStatusButton = 293;

// Suits ASCII names and SQL alone. The Chinese texts held as plain char strings go through
// QString::fromUtf8 instead, since Latin-1 would turn each of their bytes into a separate
// character.
QString contLatin(const char *s) { return QString::fromLatin1(s); }



// The summary row of the project takes the total T: contTtlAmt, the profit after the planned cost
// and its rate. The contract's rule leaves the rate NULL for a total of 0 or less; the change's
// rule (two decimals) only for a total of exactly 0.
int contApplyTotal(CKpDOHooker *h, const QString &projectId, KpMoney total, bool changeRule)
{
    // The parentheses keep a negative total one operand, both before the minus sign of the profit
    // and as the divisor of the rate.
    const QString t = QStringLiteral("(%1)").arg(total.toFixed(2));
    // A project without a planned cost counts as cost 0; a plain NULL would make the whole profit
    // NULL.
    const QString cost = QStringLiteral("iif(PBCost is null,0,PBCost)");
    const QString profit = QStringLiteral("%1-%2").arg(t, cost);
    QString rate = QStringLiteral("null");
    // With a total of 200 and a planned cost of 150 the profit is 50 and the rate 50*100/200 = 25.
    // A total of -50 gets a NULL rate under the contract's rule but a computed one under the
    // change's rule; a total of 0 gets NULL under both, which avoids a division by zero.
    if (changeRule ? !total.isZero() : total > KpMoney())
        rate = QStringLiteral("(%1)*100.0/%2").arg(profit, t);
    // Only this branch rounds in the SQL. The word null is passed through bare, not wrapped in
    // round().
    if (changeRule)
        return exec(h, QStringLiteral("update projCostPlan set contTtlAmt=%1,PBProfit=round(%2,2),PBProfitRat=%3 where projectId='%4'")
                           .arg(t, profit, rate == QLatin1String("null") ? rate : QStringLiteral("round(%1,2)").arg(rate), q(projectId)));
    return exec(h, QStringLiteral("update projCostPlan set contTtlAmt=%1,PBProfit=%2,PBProfitRat=%3 where projectId='%4'")
                       .arg(t, profit, rate, q(projectId)));
}

// The contract's total T (its own total and its changes'), with its project. -1 failed, 0 no contract.
int contTotalOf(const QString &contId, KpMoney *total, QString *projectId)
{
    // Changes are summed by contract here, while contApplyChanges sums them by project. A change
    // stored without its project therefore counts here but not there.
    QString changes;
    if (first(QStringLiteral("select sum(chgTtlAmt) from projContChg where projContId='%1'").arg(q(contId)), &changes) < 0)
        return -1;
    CKpRs rs;
    if (!rs.GetRs(QStringLiteral("select projectId,contTtlAmt from projCont where projContId='%1'").arg(q(contId))))
        return -1;
    // With no contract the outputs stay untouched, so a caller may use them only after a result of
    // 1.
    if (rs.IsEOF())
        return 0;
    *projectId = col(rs, 0);
    bool ok1 = false, ok2 = false;
    *total = KpMoney::fromDb(col(rs, 1), &ok1) + KpMoney::fromDb(changes, &ok2);
    // If either amount cannot be read the total is refused as a whole, though both outputs have
    // been written by then.
    return ok1 && ok2 ? 1 : -1;
}

// The contract rule applied from the stored contract and changes: 1, or 0 on any failure.
int contApplyContract(CKpDOHooker *h, const QString &contId)
{
    KpMoney total;
    QString project;
    // A missing contract counts as a failure here, the same as a failed read, because there is no
    // project whose summary could be updated.
    if (contTotalOf(contId, &total, &project) <= 0)
        return 0;
    return contApplyTotal(h, project, total, false);
}

// The change rule for the project: its first contract and its changes (all, or all but one).
int contApplyChanges(CKpDOHooker *h, const QString &projectId, const QString &exceptChg)
{
    QString own, changes;
    // There is no ordering, so top 1 is a definite choice only while a project has a single
    // contract. CDHProjCont::VerifyIns refuses a second one.
    if (first(QStringLiteral("select top 1 contTtlAmt from projCont where projectId='%1'").arg(q(projectId)), &own) < 0)
        return 0;
    // Only changes that carry the project are found, which is why CDHProjContChg::TrgForIns fills
    // in a blank project before it calls this.
    QString sql = QStringLiteral("select sum(iif(chgTtlAmt is null,0,chgTtlAmt)) from projContChg where projectId='%1'").arg(q(projectId));
    // A deletion names the change being deleted, because its row is still stored at that moment.
    // With a contract of 1000 and changes of 200 and 50, deleting the change of 50 gives 1200.
    if (!exceptChg.isEmpty())
        sql += QStringLiteral(" and contChgId<>'%1'").arg(q(exceptChg));
    if (first(sql, &changes) < 0)
        return 0;
    bool ok1 = false, ok2 = false;
    const KpMoney total = KpMoney::fromDb(own, &ok1) + KpMoney::fromDb(changes, &ok2);
    if (!ok1 || !ok2)
        return 0;
    return contApplyTotal(h, projectId, total, true);
}

// Whether a bill of the table names the contract: -1 failed, 0 none, 1 some.
int contNamedBy(const char *table, const QString &contId, const QString &extraCdtn = QString())
{
    // The extra condition is appended as it stands, so it has to begin with " and " and the caller
    // must already have quoted the values in it.
    return first(QStringLiteral("select * from %1 where projContId='%2'%3").arg(contLatin(table), q(contId), extraCdtn));
}

// The later bills that keep a row in its query: the first one found refuses. 0 refused or failed.
int contNoLaterBills(CKpDOHooker *h, const QString &contId, bool withChanges)
{
    // The order decides which message the user sees when several kinds of later bill exist. The
    // first entry is skipped when withChanges is false, so the rows of a change are not held back
    // by the contract's changes, of which their own bill is one.
    const struct { const char *table; const char *text; } later[] = {
        {"projContChg", "本单业务日期之后进行了对应工程的【承包合同变更】，不能删除该记录！"},
        {"projPrg", "本单业务日期之后进行了对应工程的【工程施工进度】，不能删除该记录！"},
        {"projSettle", "本单业务日期之后进行了对应工程的【工程竣工结算】，不能删除该记录！"},
    };
    for (const auto &l : later) {
        if (!withChanges && QLatin1String(l.table) == QLatin1String("projContChg"))
            continue;
        // A failed lookup stops the deletion just as a later bill does, but this function adds no
        // message for it.
        const int r = contNamedBy(l.table, contId);
        if (r < 0)
            return 0;
        if (r > 0)
            return refuse(h, QString::fromUtf8(l.text));
    }
    return 1;
}

// Two notes of a foot text joined by tabs, a break, four ideographic spaces and a blank.
QString contTwoNotes(const QString &a, const QString &b, int tabs)
{
    return a + QString(tabs, u'\t') + QStringLiteral("<br>") + QString(4, QChar(0x3000)) + u' ' + b;
}

// The entries of these descriptions are positional, so their order has to follow the declaration
// of KpSubProjRowFamily.
const KpSubProjRowFamily kProjContRows = {kContDO, "projContDet", "projContDetId", "projCont", "projContId", "projContDet",
                                         "v_slClmSubProjInfo", "", "", "projectId", {"projContChgDet", nullptr}, false};
// The literal 102 equals kClaimDO, which is declared further down and cannot be named yet; the two
// have to stay equal.
const KpSubProjRowFamily kProjClaimRows = {102, "projClaimDet", "projClaimDetId", "projClaim", "projClaimId", "v_clmSubProjInfo",
                                          "", "v_subProjInfo", "", "projectId", {nullptr, nullptr}, false};
const KpSubProjRowFamily kProjChgRows = {kChgDO, "projContChgDet", "contChgDetId", "projContChg", "contChgId", "v_subProjInfo",
                                        "v_slClmSubProjInfo", "v_contSubProjInfo", "", "projectId", {"projContChgDet", "projContDet"}, false};

// The reading SQL must yield the contract, the bill and the row amount in this order, because
// CKpContRowsQueryBase::TrgInsteadDel reads the columns by position. A contract is its own bill,
// hence the same key twice.
const KpContRowsQuery kProjContRowsQuery = {kContRowsDqDO, kContStatusButton,
                                            "select projContId,projContId,contAmt from projContDet where projContDetId=%1", "projCont",
                                            "projContId", "contTtlAmt", true,
                                            "请先在【工程承包合同】或【工程承包合同变更】的细表中填写需要用到的“子项目名称”！"};
// The second column is the change here, so the row amount comes off chgTtlAmt of the change while
// the first column still leads to the contract's summary. The empty last text means this query
// offers no message for an invalid key.
const KpContRowsQuery kProjChgRowsQuery = {kChgRowsDqDO, kChgStatusButton,
                                           "select projContId,contChgId,chgAmt from v_projContChgDet_dq where contChgDetId=%1", "projContChg",
                                           "contChgId", "chgTtlAmt", false, ""};

}  // namespace

// ---- contracts -----------------------------------------------------------------------------------

int CDHProjCont::IsUpdRO()
{
    // The comparison with 0 also catches the -1 of a failed lookup, so a contract whose later
    // bills cannot be checked is kept read-only.
    for (const char *table : {"projContChg", "projPrg", "projSettle"})
        if (contNamedBy(table, m_strRowID) != 0)
            return 1;  // named by a later bill, or unknown
    return 0;
}

// The note is written only for a read-only contract; otherwise strText stays as the caller passed
// it.
int CDHProjCont::SetBillUpdHead(_st_dhAddInfoParam *param)
{
    param->bWrap = 1;
    if (IsUpdRO())
        param->strText = QStringLiteral("<b>提示：</b>由于本单业务日期之后进行了对应工程的【承包合同变更】或【工程施工进度】或【工程竣工结算】等业务，所以不能再修改该单据！");
    return 1;
}

int CDHProjCont::SetBillInpFoot(_st_dhAddInfoParam *param)
{
    param->bWrap = 1;
    param->strText = contTwoNotes(
        QStringLiteral("说明：1、“施工部位”是指实际工程的物理划分，从【工程信息】中调用；“子项目名称”是指实际工程的逻辑划分或工程项目清单中的项目名称，例如土方开挖。"),
        QStringLiteral("2、不同的施工部位对应的“子项目名称”允许重复。新增子项目时，如果系统提示“子项目编号”有重复，请手工修改其中一个为新编号。"), 4);
    return 1;
}

int CDHProjCont::VerifyIns()
{
    // one contract per project: the summary keeps one contract's total
    const QString project = GetCtrlAttr(QStringLiteral("projectId")).trimmed();
    // The contract's own key is left out of the search, so saving an existing contract again does
    // not collide with itself. When m_strRowID is empty the key is taken from the input control.
    QString self = m_strRowID;
    if (self.isEmpty())
        self = GetCtrlAttr(QStringLiteral("projContId")).trimmed();
    const int r = first(QStringLiteral("select projContId from projCont where projectId='%1' and projContId<>'%2'").arg(q(project), q(self)));
    if (r < 0)
        return 0;
    // The refusal names projectId as the field it concerns, since choosing another project is what
    // resolves it.
    if (r > 0)
        return kpbill::refuseAt(this, QStringLiteral("该工程已经有工程承包合同，不能再添加！"), QStringLiteral("projectId"));
    return 1;
}

// The summary is recomputed from the stored contract and its changes and written as absolute
// values, not added to. Running this twice therefore leaves the same figures as running it once.
int CDHProjCont::TrgForIns()
{
    if (!kpbill::postsNow(this, kContDO))
        return 1;
    return contApplyContract(this, m_strRowID);
}

// Success is reported through ok and the return value is 0 on every path. A contract that does not
// post at present has nothing to take back, so ok stays 1 and the summary is untouched.
int CDHProjCont::TrgInsteadDel(int *ok)
{
    *ok = 1;
    if (!kpbill::postsNow(this, kContDO))
        return 0;
    QString project;
    // The figures are set to 0 rather than lowered by the contract's amount. A contract that is
    // not found fails the deletion, because its project would be unknown.
    if (first(QStringLiteral("select projectId from projCont where projContId='%1'").arg(q(m_strRowID)), &project) <= 0
        || !exec(this, QStringLiteral("update projCostPlan set contTtlAmt=0,PBProfit=0,PBProfitRat=0 where projectId='%1'").arg(q(project))))
        *ok = 0;
    return 0;
}

// Withdrawing the audit takes back the same posting as a deletion, so it runs that method and
// returns the result it left in ok. When postsNow says no, nothing changes and the result is 1.
int CDHProjCont::TrgCancelFinishAudit()
{
    int ok = 1;
    TrgInsteadDel(&ok);
    return ok;
}

// Both string lists are ignored; the return value alone is the answer to these two commands.
int CDHProjCont::CommonProc(const QString &cmd, QStringList &, QStringList &)
{
    return cmd == KpHookCmd::canAppendDTRec || cmd == KpHookCmd::OnFKUpd ? 1 : 0;
}

// ---- the sub-project rows and their queries --------------------------------------------------------

CDHProjContDet::CDHProjContDet() : CKpSubProjRowBase(kProjContRows) {}
// The row classes and the query classes below differ only in the description they hand to their
// base, so behaviour shared by contracts and changes belongs in the base and differences in the
// descriptions above.
CDHProjContChgDet::CDHProjContChgDet() : CKpSubProjRowBase(kProjChgRows) {}
CDHProjClaimDet::CDHProjClaimDet() : CKpSubProjRowBase(kProjClaimRows) {}
CDHProjContDetDq::CDHProjContDetDq() : CKpContRowsQueryBase(kProjContRowsQuery) {}
CDHProjContChgDetDq::CDHProjContChgDetDq() : CKpContRowsQueryBase(kProjChgRowsQuery) {}

// ok starts at 0, so each early return refuses the deletion. The path is to read the row, check
// for later bills, lower the total of its bill and then recompute the project's summary. With a
// contract total of 1000 and a row of 150, the bill is set to 850 and the summary is built from
// 850 plus the changes.
int CKpContRowsQueryBase::TrgInsteadDel(int *ok)
{
    *ok = 0;
    if (!isIntText(m_strRowID))
        return 0;
    CKpRs rs;
    // The key goes into the SQL unquoted, so it is first checked to be an integer and then
    // rewritten from its numeric value.
    if (!rs.GetRs(contLatin(m_query.readSql).arg(QString::number(m_strRowID.trimmed().toLongLong()))) || rs.IsEOF())
        return 0;
    const QString contId = col(rs, 0), billId = col(rs, 1);
    bool ok1 = false;
    const KpMoney amount = KpMoney::fromDb(col(rs, 2), &ok1);
    rs.Close();
    if (!ok1 || !contNoLaterBills(this, contId, m_query.withChanges))
        return 0;
    *ok = 1;
    // A row amounting to 0 alters no total, so the deletion is allowed without touching the bill
    // or the summary.
    if (amount.isZero())
        return 0;
    *ok = exec(this, QStringLiteral("update %1 set %2=iif(%2 is null,0,%2)-(%3) where %4='%5'")
                         .arg(contLatin(m_query.billTable), contLatin(m_query.totalCol), amount.toString(), contLatin(m_query.billKeyCol), q(billId)))
              && contApplyContract(this, contId);
    return 0;
}

// The shared helper decides whether the button belongs on this page. The id is set after it has
// accepted, because CallCtmID recognises the button by the number in this query's description.
int CKpContRowsQueryBase::AddBtnBeforeDefBtn(const QString &button, const QString &page, quint32 &id, QString &image, QString &text)
{
    if (!KP_SubProjStatusButton(button, page, id, image, text))
        return 0;
    id = m_query.buttonId;
    return 1;
}

// An id other than this query's own button is ignored.
void CKpContRowsQueryBase::CallCtmID(QWidget *view, quint32 id)
{
    if (id == m_query.buttonId)
        KP_OpenSubProjStatusDlg(this, int(m_query.dqDO), m_stDOHook.pListCtrl, view);
}

// The message is offered only if the description holds a non-empty text. The test reads its first
// character, so the pointer must not be null. The name of the information goes into the list
// before the message.
int CKpContRowsQueryBase::CommonProc(const QString &cmd, QStringList &, QStringList &out)
{
    if (cmd == KpHookCmd::msgForInvalidFK && *m_query.invalidFK) {
        out << QStringLiteral("子项目信息") << QString::fromUtf8(m_query.invalidFK);
        return 1;
    }
    return cmd == KpHookCmd::canDelDQRec ? 1 : 0;
}

// ---- contract changes ----------------------------------------------------------------------------

int CDHProjContChg::IsUpdRO()
{
    // m_strContId is a result as well as a working value: VerifyDel and TrgForIns use it after
    // this call. It is cleared first so that no contract of an earlier call can appear in a
    // message, and it stays empty when the change is not found, which returns 0.
    m_strContId.clear();
    CKpRs rs;
    if (!rs.GetRs(QStringLiteral("select projContId,contChgDate from projContChg where contChgId='%1'").arg(q(m_strRowID))) || rs.IsEOF())
        return 0;
    m_strContId = col(rs, 0);
    const QString date = dateOnly(col(rs, 1));
    rs.Close();
    // Progress on the very day of the change also locks it. For a change on the 10th, progress on
    // the 10th or 11th counts and progress on the 9th does not. A change without a date skips this
    // test.
    if (!date.isEmpty() && contNamedBy("projPrg", m_strContId, QStringLiteral(" and projPrgDate>=#%1#").arg(date)) != 0)
        return 1;
    // A settlement locks the change whatever its date, and so does a failed lookup.
    return contNamedBy("projSettle", m_strContId) != 0 ? 1 : 0;
}

int CDHProjContChg::VerifyDel()
{
    // IsUpdRO has to run before the refusal is built, because it supplies the contract named in
    // the message.
    if (!IsUpdRO())
        return 1;
    return refuse(this, QStringLiteral("【工程承包合同】：“%1”已经结算或已经在【工程施工进度】中使用，不能删除该合同变更！").arg(m_strContId));
}

int CDHProjContChg::SetBillUpdHead(_st_dhAddInfoParam *param)
{
    param->bWrap = 1;
    if (IsUpdRO())
        param->strText = QStringLiteral("<b>提示：</b>由于本单业务日期之后进行了对应工程的【工程施工进度】或已经进行了对应工程的【工程竣工结算】，所以不能再修改该单据！");
    return 1;
}

int CDHProjContChg::SetBillInpFoot(_st_dhAddInfoParam *param)
{
    param->bWrap = 1;
    param->strText = QStringLiteral("说明：本单据中可以新增“子项目名称”信息，并且可以在其他单据使用。在填写对应工程的【工程施工进度】和【工程竣工结算】时系统会自动加载该子项目的信息。");
    return 1;
}

// The row is already stored when this runs: its date, contract and project are read back from the
// table. The date rule comes before the posting test, so it also holds for a change that does not
// post yet.
int CDHProjContChg::TrgForIns()
{
    // a change comes after the contract's latest progress; a settled contract takes none
    if (IsUpdRO())
        return kpbill::refuseAt(this,
                                QStringLiteral("【工程承包合同】：“%1”的“合同变更日期”不能早于或等于该合同最近的“进度日期”，请重新填写变更日期！").arg(m_strContId),
                                QStringLiteral("contChgDate"));
    if (!kpbill::postsNow(this, kChgDO))
        return 1;
    // An empty project and a missing row are different cases here: the first is repaired below,
    // the second fails.
    QString project;
    if (first(QStringLiteral("select projectId from projContChg where contChgId='%1'").arg(q(m_strRowID)), &project) <= 0)
        return 0;
    // a change typed without its project takes the contract's
    if (project.trimmed().isEmpty()) {
        // m_strContId was filled by the IsUpdRO call above. The project is written back to the
        // change before the totals are formed, since the sum finds changes by project and a later
        // deletion reads the project from this row.
        if (first(QStringLiteral("select projectId from projCont where projContId='%1'").arg(q(m_strContId)), &project) <= 0
            || !exec(this, QStringLiteral("update projContChg set projectId='%1' where contChgId='%2'").arg(q(project), q(m_strRowID))))
            return 0;
    }
    // No change is left out, as the new one is stored and has to count.
    return contApplyChanges(this, project, QString());
}

// The summary is recomputed without this change, whose row still exists while this runs and
// supplies the project. As with contracts, the outcome is in ok, not in the return value.
int CDHProjContChg::TrgInsteadDel(int *ok)
{
    *ok = 1;
    if (!kpbill::postsNow(this, kChgDO))
        return 0;
    QString project;
    if (first(QStringLiteral("select projectId from projContChg where contChgId='%1'").arg(q(m_strRowID)), &project) <= 0
        || !contApplyChanges(this, project, m_strRowID))
        *ok = 0;
    return 0;
}

// The summary is rebuilt as if the change were deleted, while the change itself is not removed
// here.
int CDHProjContChg::TrgCancelFinishAudit()
{
    int ok = 1;
    TrgInsteadDel(&ok);
    return ok;
}

// ---- claims --------------------------------------------------------------------------------------

namespace {

constexpr quint32 kClaimDO = 102;

// The claim's posting values: -1 failed, 0 no claim, 1 read (the amount signed by the claimant).
int contClaimRead(const QString &claimId, QString *date, QString *project, QString *party, KpMoney *amount)
{
    CKpRs rs;
    if (!rs.GetRs(QStringLiteral("select claimDate,projectId,custId,claimant,claimTtlAmt from projClaim where projClaimId='%1'").arg(q(claimId))))
        return -1;
    if (rs.IsEOF())
        return 0;
    *date = dateOnly(col(rs, 0));
    *project = col(rs, 1);
    *party = col(rs, 2);
    // Only a claimant of exactly this text keeps the sign of the amount; a different or empty
    // value reverses it. A claim of 500 made by the other side is thus posted as -500.
    const QString claimant = col(rs, 3);
    bool ok = false;
    *amount = KpMoney::fromDb(col(rs, 4), &ok);
    if (!ok)
        return -1;
    if (claimant != QStringLiteral("本公司"))
        *amount = -*amount;
    return 1;
}

// Takes a posted contract bill off the day cost and the receivable ledger.
bool contUnpost(CKpDOHooker *h, const char *table, const char *billType)
{
    // The deletion identifies the ledger entry by table, business type and row, so the remaining
    // values are passed as the word null. If the day cost cannot be deleted, the ledger is not
    // touched. Site cost rows are not handled here; CKpContSiteLine removes them with the bill's
    // lines.
    const QString null = QStringLiteral("null");
    return exec(h, QStringLiteral("delete from v_dayProjCost where tblName='%1' and billId='%2'").arg(contLatin(table), q(h->m_strRowID)))
        && PostRecvPayLedger(1, contLatin(table), QString::fromUtf8(billType), h->m_strRowID, null, null, null, null, null, null,
                             QStringLiteral("del"), h);
}

}  // namespace

int CDHProjClaim::IsUpdRO()
{
    // The contract is kept for the message in VerifyDel and cleared first so that none is left
    // over from an earlier call.
    m_strContId.clear();
    if (first(QStringLiteral("select projContId from projClaim where projClaimId='%1'").arg(q(m_strRowID)), &m_strContId) <= 0)
        return 0;
    // Only a settlement locks a claim; progress and changes do not. A failed lookup locks it too.
    return contNamedBy("projSettle", m_strContId) != 0 ? 1 : 0;
}

int CDHProjClaim::VerifyDel()
{
    // The call also fills m_strContId, which the refusal below shows.
    if (!IsUpdRO())
        return 1;
    return refuse(this, QStringLiteral("【工程承包合同】：“%1”已经结算，不能删除该记录！").arg(m_strContId));
}

int CDHProjClaim::SetBillUpdHead(_st_dhAddInfoParam *param)
{
    param->bWrap = 1;
    if (IsUpdRO())
        param->strText = QStringLiteral("<b>提示：</b>由于本单业务之后已经进行了对应工程的【工程竣工结算】，所以不能再修改该单据！");
    return 1;
}

int CDHProjClaim::SetBillInpFoot(_st_dhAddInfoParam *param)
{
    param->bWrap = 1;
    param->strText = QStringLiteral("说明：本单据中增加的临时“子项目名称”只能用于【工程承包索赔】，在填写对应工程的【工程竣工结算】时系统会自动加载该子项目的索赔信息。");
    return 1;
}

// The signed amount goes to the day cost as SPIValue alone, without the output value that progress
// and settlement bills also post, and then to the receivable ledger. A missing claim or an amount
// of 0 posts nothing and still succeeds.
int CDHProjClaim::TrgForIns()
{
    if (!kpbill::postsNow(this, kClaimDO))
        return 1;
    QString date, project, party;
    KpMoney amount;
    const int r = contClaimRead(m_strRowID, &date, &project, &party, &amount);
    if (r <= 0)
        return r == 0 ? 1 : 0;
    if (amount.isZero())
        return 1;
    const QString a = amount.toString();
    if (!exec(this, QStringLiteral("insert into v_dayProjCost (tblName,costDate,billType,billId,projectId,SPIValue) values ('projClaim',%1,'工程承包索赔','%2','%3',%4)")
                        .arg(date.isEmpty() ? QStringLiteral("null") : u'\'' + date + u'\'', q(m_strRowID), q(project), a)))
        return 0;
    return PostRecvPayLedger(1, QStringLiteral("projClaim"), QStringLiteral("工程承包索赔"), m_strRowID, date, project, party, a,
                             QStringLiteral("null"), a, QStringLiteral("ins"), this);
}

// The claim is read again so that the same zero test as on posting decides whether there is
// anything to take back. Unlike the posting, a claim that is not found is a failure here.
int CDHProjClaim::TrgInsteadDel(int *ok)
{
    *ok = 1;
    if (!kpbill::postsNow(this, kClaimDO))
        return 0;
    QString date, project, party;
    KpMoney amount;
    if (contClaimRead(m_strRowID, &date, &project, &party, &amount) <= 0) {
        *ok = 0;
        return 0;
    }
    if (amount.isZero())
        return 0;
    if (!contUnpost(this, "projClaim", "工程承包索赔"))
        *ok = 0;
    return 0;
}

// ---- completion settlements ------------------------------------------------------------------------

namespace {

constexpr quint32 kSettleDO = 111;

// A progress or settlement bill: its table, key, business type and the columns of its total and rows.
struct ContPostKind
{
    // The row table has no field of its own: contPostRead forms it by adding Det to the table
    // name. billType is the one Chinese text, so it must be converted as UTF-8 and not by
    // contLatin.
    const char *table, *key, *billType, *dateCol, *totalCol, *detKey, *detAmt;
};

struct ContPostBill
{
    QString date, contId, project, party;
    KpMoney total;
    // key is the row's own key and becomes billDetId in the site cost; part is its projDetId, and
    // a row without one is not posted to a site.
    struct Line { QString key, part; KpMoney amount; };
    QList<Line> lines;
};

// The bill with its rows: -1 failed, 0 none, 1 read.
int contPostRead(const ContPostKind &k, const QString &id, ContPostBill *b, bool withLines)
{
    // The columns are read by position below, with the kind's date first and its total last.
    CKpRs rs;
    if (!rs.GetRs(QStringLiteral("select %1,projContId,projectId,custId,%2 from %3 where %4='%5'")
                      .arg(contLatin(k.dateCol), contLatin(k.totalCol), contLatin(k.table), contLatin(k.key), q(id))))
        return -1;
    if (rs.IsEOF())
        return 0;
    b->date = dateOnly(col(rs, 0));
    b->contId = col(rs, 1);
    b->project = col(rs, 2);
    b->party = col(rs, 3);
    bool ok = false;
    b->total = KpMoney::fromDb(col(rs, 4), &ok);
    rs.Close();
    if (!ok)
        return -1;
    // Taking a posting back needs only the head, so the deletions skip reading the rows.
    if (!withLines)
        return 1;
    CKpRs lines;
    if (!lines.GetRs(QStringLiteral("select %1,projDetId,%2 from %3Det where %4='%5' order by %1")
                         .arg(contLatin(k.detKey), contLatin(k.detAmt), contLatin(k.table), contLatin(k.key), q(id))))
        return -1;
    for (; !lines.IsEOF(); lines.MoveNext()) {
        // A single unreadable amount fails the whole read and may leave part of the rows in the
        // list, so the bill is usable only after a result of 1.
        ContPostBill::Line l{col(lines, 0), col(lines, 1).trimmed(), KpMoney::fromDb(col(lines, 2), &ok)};
        if (!ok)
            return -1;
        b->lines << l;
    }
    return 1;
}

// Gives the date as a quoted value for an insert, or the bare word null. Search conditions in this
// code write dates between # signs instead and cannot use it.
QString contDateLiteral(const QString &date) { return date.isEmpty() ? QStringLiteral("null") : u'\'' + date + u'\''; }

// The keys of a framework list as quoted texts for the text column billDetId; empty when it is no list.
QString contQuotedKeys(const QString &keys)
{
    // Each key is rebuilt from its number, so "12,007" becomes '12','7'. An empty result tells the
    // caller that the list was refused.
    if (!isIntList(keys))
        return QString();
    QStringList out;
    for (const QString &k : keys.split(u',', Qt::SkipEmptyParts))
        out << u'\'' + QString::number(k.trimmed().toLongLong()) + u'\'';
    return out.join(u',');
}

// Posts the bill's total as output value and receivable, and its rows' amounts into their sites.
bool contPost(CKpDOHooker *h, const ContPostKind &k, const ContPostBill &b)
{
    const QString table = contLatin(k.table), type = QString::fromUtf8(k.billType);
    const QString date = contDateLiteral(b.date), a = b.total.toString();
    // The same total fills both the output value and SPIValue, hence %6 twice.
    if (!exec(h, QStringLiteral("insert into v_dayProjCost (tblName,costDate,billType,billId,projectId,consOPValue,SPIValue) "
                                "values ('%1',%2,'%3','%4','%5',%6,%6)")
                     .arg(table, date, type, q(h->m_strRowID), q(b.project), a)))
        return false;
    for (const ContPostBill::Line &l : b.lines) {
        // Rows without a site, with amount 0 or with a site key that is no integer are left out,
        // so the site amounts may add up to less than the bill's total. With rows of 300 on a site
        // and 200 without one, the day cost gets 500 and the sites 300.
        if (l.part.isEmpty() || l.amount.isZero() || !isIntText(l.part))
            continue;
        if (!exec(h, QStringLiteral("insert into v_consSiteCost (tblName,costDate,billType,billId,billDetId,projectId,projDetId,consOPValue) "
                                    "values ('%1',%2,'%3','%4','%5','%6',%7,%8)")
                         .arg(table, date, type, q(h->m_strRowID), q(l.key), q(b.project), l.part, l.amount.toFixed(3))))
            return false;
    }
    // The ledger comes last, after the day cost and the site rows have succeeded. Nothing is
    // undone here when a later step fails; the caller only learns of the failure.
    return PostRecvPayLedger(1, table, type, h->m_strRowID, b.date, b.project, b.party, a, QStringLiteral("null"), a, QStringLiteral("ins"), h);
}

// The amounts posted for a settlement are those of the debt columns, in the head and in the rows
// alike, not the settled amounts.
constexpr ContPostKind kSettleKind{"projSettle", "projSettleId", "工程竣工结算", "settleDate", "debtTtlAmt", "projSettleDetId", "debtAmt"};

}  // namespace

// The contract is marked as settled even when the total is 0; only the postings are skipped in
// that case. A settlement that cannot be read or found fails, since its contract would be unknown.
int CDHProjSettle::TrgForIns()
{
    if (!kpbill::postsNow(this, kSettleDO))
        return 1;
    ContPostBill b;
    if (contPostRead(kSettleKind, m_strRowID, &b, true) <= 0)
        return 0;
    if (!exec(this, QStringLiteral("update projCont set isSettled='是' where projContId='%1'").arg(q(b.contId))))
        return 0;
    // The || binds tighter than the conditional, so the result is 1 for a total of 0 or for a
    // successful posting.
    return b.total.isZero() || contPost(this, kSettleKind, b) ? 1 : 0;
}

// Reverses TrgForIns: the contract's mark goes back for each settlement that posts, while the day
// cost and the ledger are cleared only if the total is not 0. The site rows are left to
// CKpContSiteLine.
int CDHProjSettle::TrgInsteadDel(int *ok)
{
    *ok = 1;
    if (!kpbill::postsNow(this, kSettleDO))
        return 0;
    ContPostBill b;
    if (contPostRead(kSettleKind, m_strRowID, &b, false) <= 0
        || !exec(this, QStringLiteral("update projCont set isSettled='否' where projContId='%1'").arg(q(b.contId)))) {
        *ok = 0;
        return 0;
    }
    if (!b.total.isZero() && !contUnpost(this, kSettleKind.table, kSettleKind.billType))
        *ok = 0;
    return 0;
}

int CKpContSiteLine::TrgInsteadDel(int *ok)
{
    *ok = 1;
    if (!kpbill::postsNow(this, m_billDO))
        return 0;
    QString sql = QStringLiteral("delete from v_consSiteCost where tblName='%1' and billId='%2'").arg(contLatin(m_billTable), q(m_strMainDORowID));
    // Without a list of deleted lines the site rows of the whole bill go; with one, only those
    // lines lose theirs. A list that is not made of integers fails, because dropping the condition
    // would delete the rows of every line.
    if (!m_strDeledID.trimmed().isEmpty()) {
        const QString keys = contQuotedKeys(m_strDeledID);
        if (keys.isEmpty()) {
            *ok = 0;
            return 0;
        }
        sql += QStringLiteral(" and billDetId in(%1)").arg(keys);
    }
    if (!exec(this, sql))
        *ok = 0;
    return 0;
}

int CKpContSiteLine::TrgInsteadUpd(int *ok)
{
    *ok = 1;
    // An update asks about the audit, whereas insertion and deletion ask postsNow. With an audit
    // in force the site rows stay as they are.
    if (kpbill::auditInForce(this, m_billDO))
        return 0;
    // the site row of this line only: the line keys of other bills' ledgers may be the same
    if (!isIntText(m_strRowID)
        || !exec(this, QStringLiteral("delete from v_consSiteCost where tblName='%1' and billDetId='%2'")
                           .arg(contLatin(m_billTable), QString::number(m_strRowID.trimmed().toLongLong()))))
        *ok = 0;
    return 0;
}

int CKpContSiteLine::TrgForIns()
{
    return kpbill::lineConsSite(this, contLatin(m_billTable) + QStringLiteral("Det"));
}

// After the rows have been loaded, the column totals are carried into the bill's head. One of them
// is debtTtlAmt, the total that contPostRead later reads and contPost posts, so the pairs must
// follow the head's field names.
int CDHProjSettleDet::CommonProc(const QString &cmd, QStringList &, QStringList &)
{
    if (cmd != KpHookCmd::afterAutoLoad)
        return 0;
    kpbill::copyColumnTotals(this, {{"contAmt_sum", "contTtlAmt"}, {"chgAmt_sum", "chgTtlAmt"}, {"claimAmt_sum", "claimTtlAmt"},
                                    {"settleAmt_sum", "settleTtlAmt"}, {"cumlPrgAmt_sum", "cumlTtlPrgAmt"}, {"debtAmt_sum", "debtTtlAmt"}});
    return 1;
}

// ---- construction progress -----------------------------------------------------------------------

namespace {

constexpr quint32 kPrgDO = 107;

// The posted total is ttlPrgAmt, not the bill's cumulative total: posting the cumulation would
// count earlier bills again.
constexpr ContPostKind kPrgKind{"projPrg", "projPrgId", "工程施工进度", "projPrgDate", "ttlPrgAmt", "projPrgDetId", "prgAmt"};

}  // namespace

// Besides the answer this leaves two results for VerifyDel: the contract, and m_bLaterPrg, which
// tells a later progress bill from a settlement. Both are reset first, so they describe the latest
// call.
int CDHProjPrg::IsUpdRO()
{
    m_bLaterPrg = 0;
    m_strContId.clear();
    CKpRs rs;
    if (!rs.GetRs(QStringLiteral("select projContId,projPrgDate from projPrg where projPrgId='%1'").arg(q(m_strRowID))) || rs.IsEOF())
        return 0;
    m_strContId = col(rs, 0);
    const QString date = dateOnly(col(rs, 1));
    rs.Close();
    // Only a strictly later bill counts, so two progress bills of the same day do not lock each
    // other. The bill's own key is excluded as well, and a bill without a date skips the search.
    const int later = date.isEmpty() ? 0
                                     : contNamedBy("projPrg", m_strContId,
                                                   QStringLiteral(" and projPrgId<>'%1' and projPrgDate>#%2#").arg(q(m_strRowID), date));
    if (later != 0) {
        // A failed search locks the bill too, but the flag stays 0 because no later bill was
        // actually found.
        m_bLaterPrg = later > 0 ? 1 : 0;
        return 1;
    }
    return contNamedBy("projSettle", m_strContId) != 0 ? 1 : 0;
}

int CDHProjPrg::SetBillUpdHead(_st_dhAddInfoParam *param)
{
    param->bWrap = 1;
    if (IsUpdRO())
        param->strText = QStringLiteral("<b>提示：</b>由于本单业务日期之后进行了对应工程的【工程施工进度】或已经进行了对应工程的【工程竣工结算】，所以不能再修改该单据！");
    return 1;
}

int CDHProjPrg::VerifyDel()
{
    // IsUpdRO must come first, since the choice between the two refusals below rests on the flag
    // it sets.
    if (!IsUpdRO())
        return 1;
    if (m_bLaterPrg)
        return refuse(this, QStringLiteral("有晚于当前进度日期的工程施工进度，不能删除该记录！"));
    return refuse(this, QStringLiteral("【工程承包合同】：“%1”已经结算，不能删除该记录！").arg(m_strContId));
}

int CDHProjPrg::VerifyIns()
{
    // A bill that is not imported passes at once; the ratio work below is for imported ones.
    if (!useValMap(this))
        return 1;
    // an imported bill: the contract totals of its project and its cumulation's ratio
    const QString project = GetCtrlAttr(QStringLiteral("projectId")).trimmed();
    QString conts, chgs;
    if (first(QStringLiteral("select sum(contTtlAmt) from projCont where projectId='%1'").arg(q(project)), &conts) < 0
        || first(QStringLiteral("select sum(chgTtlAmt) from projContChg where projectId='%1'").arg(q(project)), &chgs) < 0)
        return 0;
    // The changes are part of the contract total the ratio is measured against: 1000 in contracts
    // and 200 in changes give 1200.
    const KpMoney sum = KpMoney::fromDb(conts) + KpMoney::fromDb(chgs);
    return kpbill::progressBillRatio(this, sum);
}

// The checks run on the stored bill and before the posting test, so a bill that does not post yet
// must satisfy them too. The order is the imported cumulation, later contract changes, later
// progress and finally the posting.
int CDHProjPrg::TrgForIns()
{
    ContPostBill b;
    const int r = contPostRead(kPrgKind, m_strRowID, &b, true);
    if (r <= 0)
        return r == 0 ? 1 : 0;
    if (useValMap(this)) {
        // an imported bill's previous cumulation must be the latest earlier bill's
        kpbill::KpEarlierCuml check;
        check.rowsSql = QStringLiteral("select PPId,consSite,subProjectId,subProjectName,preCumlPrgQtty,preCumlPrgAmt from projPrgDet where projPrgId='%1' order by projPrgDetId")
                            .arg(q(m_strRowID));
        // The lambda captures the bill by reference and is used only while b is in scope. siteCdtn
        // is placed directly before the next condition, so it must be empty or end with its own
        // "and". Of the strictly earlier bills of the contract, the one with the latest date
        // supplies the comparison.
        check.lastSql = [&](const QString &siteCdtn, const QString &sub) {
            return QStringLiteral("select top 1 cumlPrgQtty,cumlPrgAmt from v_projPrgDet_dq where projContId='%1' and projPrgId<>'%2' and projPrgDate<#%3# "
                                  "and %4subProjectId='%5' order by projPrgDate desc")
                .arg(q(b.contId), q(m_strRowID), b.date, siteCdtn, q(sub));
        };
        check.contId = b.contId;
        check.where = QStringLiteral(" 合同编号：“%1”中 施工部位：“%2”子项目编号：“%3”子项目名称：“%4” ");
        check.amtWord = QStringLiteral("至上期累计产值");
        // Three outcomes are told apart: 1 continues with the date checks, 2 ends here with
        // success and skips both those checks and the posting, and the rest fail.
        const int r = kpbill::checkEarlierCumulation(this, check);
        if (r < 0)
            return 0;
        if (r != 1)
            return r == 2 ? 1 : 0;
    }
    // A change on the same day is allowed. With a change on the 10th, progress on the 10th passes
    // and progress on the 9th is refused. This matches CDHProjContChg::IsUpdRO, which locks the
    // change from that same day on.
    const int chgLater = contNamedBy("projContChg", b.contId, QStringLiteral(" and contChgDate>#%1#").arg(b.date));
    if (chgLater < 0)
        return 0;
    if (chgLater > 0)
        return kpbill::refuseAt(this, QStringLiteral("当前进度日期晚于最后一次承包合同变更日期，请重新填写进度日期！"), QStringLiteral("projPrgDate"));
    // The bill is already stored, so its own key is excluded from the search.
    const int prgLater = contNamedBy("projPrg", b.contId, QStringLiteral(" and projPrgId<>'%1' and projPrgDate>#%2#").arg(q(m_strRowID), b.date));
    if (prgLater < 0)
        return 0;
    if (prgLater > 0)
        return kpbill::refuseAt(this, QStringLiteral("当前进度日期晚于最后一次工程施工进度日期，请重新填写进度日期！"), QStringLiteral("projPrgDate"));
    // With a total of 0 nothing is posted at all, not even rows whose amounts cancel each other
    // out.
    if (!kpbill::postsNow(this, kPrgDO) || b.total.isZero())
        return 1;
    return contPost(this, kPrgKind, b) ? 1 : 0;
}

// The zero test mirrors TrgForIns: a bill with a total of 0 left no day cost or ledger entry to
// remove. The rows are not read, because their site cost is not cleared here.
int CDHProjPrg::TrgInsteadDel(int *ok)
{
    *ok = 1;
    if (!kpbill::postsNow(this, kPrgDO))
        return 0;
    ContPostBill b;
    if (contPostRead(kPrgKind, m_strRowID, &b, false) <= 0) {
        *ok = 0;
        return 0;
    }
    if (!b.total.isZero() && !contUnpost(this, kPrgKind.table, kPrgKind.billType))
        *ok = 0;
    return 0;
}

int CDHProjPrgDet::VerifyIns() { return kpbill::progressRowRatio(this); }

int CDHProjPrgDet::SetAutoLoadSql(QString &sql)
{
    const QString contId = GetMainCtrlAttr(QStringLiteral("projContId")).trimmed();
    const QString prgId = GetMainCtrlAttr(QStringLiteral("projPrgId")).trimmed();
    QString own;
    // On this page kind the bill's own stored rows are kept out of the earlier cumulation, which
    // would otherwise contain its own progress.
    if (m_stDOHook.nPageKind == 4 && !prgId.isEmpty())
        own = QStringLiteral(" and projPrgId<>'%1'").arg(q(prgId));
    // The left join keeps sub-projects of the contract that have no progress yet; their quantities
    // and amounts are then NULL. The previous and the current cumulation start from the same sum,
    // as the new bill has added nothing: earlier bills of 30 and 20 load 50 into both. The
    // exclusion sits inside the inner select so that it acts before the summing.
    sql = QStringLiteral("select c.viewDetID,c.projDetId,c.PPId,c.consSite,c.projContId,c.projectId,c.subProjectId,c.subProjectName,c.subProjType,c.price,c.projUnit,"
                         "p.qtty as preCumlPrgQtty,p.qtty as cumlPrgQtty,c.cumlContQtty,p.amt as preCumlPrgAmt,p.amt as cumlPrgAmt,c.cumlContAmt "
                         "from v_projContCumlInfo c left join (select projContId,viewDetID,sum(cumlPrgQtty) as qtty,sum(cumlPrgAmt) as amt "
                         "from v_projPrgCumlInfo where projContId='%1'%2 group by projContId,viewDetID) p on p.projContId=c.projContId and p.viewDetID=c.viewDetID "
                         "where c.projContId='%1' order by c.subProjectId,c.viewDetID")
              .arg(q(contId), own);
    return 1;
}

int CDHProjPrgDet::CommonProc(const QString &cmd, QStringList &, QStringList &)
{
    if (cmd != KpHookCmd::afterAutoLoad)
        return 0;
    const QString contId = GetMainCtrlAttr(QStringLiteral("projContId")).trimmed();
    const QString prgId = GetMainCtrlAttr(QStringLiteral("projPrgId")).trimmed();
    QString sql = QStringLiteral("select sum(ttlPrgAmt) from projPrg where projContId='%1'").arg(q(contId));
    // The bill's own amount is left out whenever it has a key, whatever the page kind, so the sum
    // covers the contract's other progress bills.
    if (!prgId.isEmpty())
        sql += QStringLiteral(" and projPrgId<>'%1'").arg(q(prgId));
    kpbill::progressAfterLoad(this, sql);
    return 1;
}

// ok starts at 0 and is raised only after the row has been read and no later progress or
// settlement was found. The amount is then taken off the bill's head and its postings rather than
// the bill being posted anew.
int CDHProjPrgDetDq::TrgInsteadDel(int *ok)
{
    *ok = 0;
    if (!isIntText(m_strRowID))
        return 0;
    const QString key = QString::number(m_strRowID.trimmed().toLongLong());
    CKpRs rs;
    if (!rs.GetRs(QStringLiteral("select projectId,custId,projPrgDate,projPrgId,projContId,prgAmt from v_projPrgDet_dq where projPrgDetId=%1").arg(key))
        || rs.IsEOF())
        return 0;
    const QString date = dateOnly(col(rs, 2)), prgId = col(rs, 3), contId = col(rs, 4);
    bool okAmt = false;
    const KpMoney amount = KpMoney::fromDb(col(rs, 5), &okAmt);
    rs.Close();
    // The date is needed for the search for later progress, so a row without one cannot be deleted
    // here.
    if (!okAmt || date.isEmpty())
        return 0;
    // The own bill needs no exclusion, because its date is not later than itself.
    const int later = contNamedBy("projPrg", contId, QStringLiteral(" and projPrgDate>#%1#").arg(date));
    if (later < 0)
        return 0;
    if (later > 0)
        return refuse(this, QStringLiteral("有晚于当前进度日期的施工进度，不能删除该记录！"));
    const int settled = contNamedBy("projSettle", contId);
    if (settled < 0)
        return 0;
    if (settled > 0)
        return refuse(this, QStringLiteral("本单业务日期之后进行了对应工程的【工程竣工结算】，不能删除该记录！"));
    *ok = 1;
    // A bill that does not post at present, or a row of 0, lets the deletion go on without any
    // totals being changed.
    if (!kpbill::postsNow(this, kPrgDO) || amount.isZero())
        return 0;
    // In the first statement the ratio subtracts the amount itself. With a contract total of 1000,
    // a cumulation of 500 and a row of 100 it becomes (500-100)*100/1000 = 40. The inner iif swaps
    // a zero divisor for 1, so the division holds even if both branches are evaluated. In the last
    // statement the row key confines the site cost to this line.
    const QString a = amount.toString(), id = q(prgId);
    // the ratio over a contract total of 0 (or none) is NULL
    const QStringList sqls = {
        QStringLiteral("update projPrg set cumlTtlAmtRat=iif(cumlTtlContAmt is null or cumlTtlContAmt=0,null,round((cumlTtlPrgAmt-(%1))*100.0/iif(cumlTtlContAmt is null or cumlTtlContAmt=0,1,cumlTtlContAmt),2)),"
                       "ttlPrgAmt=ttlPrgAmt-(%1),cumlTtlPrgAmt=cumlTtlPrgAmt-(%1) where projPrgId='%2'").arg(a, id),
        QStringLiteral("update v_spiBill set totalAmount=totalAmount-(%1) where tblName='projPrg' and billId='%2'").arg(a, id),
        QStringLiteral("update v_dayProjCost set consOPValue=consOPValue-(%1),SPIValue=SPIValue-(%1) where tblName='projPrg' and billId='%2'").arg(a, id),
        QStringLiteral("update v_consSiteCost set consOPValue=consOPValue-(%1) where tblName='projPrg' and billId='%2' and billDetId='%3'").arg(a, id, key),
    };
    // The statements run in order and the first failure ends the loop with ok at 0; those already
    // executed are not reversed here.
    for (const QString &sql : sqls)
        if (!exec(this, sql)) {
            *ok = 0;
            break;
        }
    return 0;
}

int CDHProjPrgDetDq::CommonProc(const QString &cmd, QStringList &, QStringList &)
{
    return cmd == KpHookCmd::canDelDQRec ? 1 : 0;
}
