// Subcontract rules: subcontractors, contracts with their sub-project rows, contract changes and
// claims, and the sub-project queries with their status button.
#include "app/material/DHSublet.h"

#include "app/DlgSubProjStatus.h"
#include "app/KpMoney.h"
#include "app/PostingCommon.h"
#include "app/PostingHelpers.h"
#include "core/data/KpCoreFuncs.h"
#include "core/data/KpRs.h"
#include "platform/win/MessageBoxService.h"

#include <string_view>

using namespace kppost;

namespace {

constexpr quint32 kSubletContDO = 162;
constexpr quint32 kSubletContChgDO = 168;
constexpr quint32 kSubletClaimDO = 174;
constexpr quint32 kSubletRowsDqDO = 164;
constexpr quint32 kSubletChgRowsDqDO = 170;
// Each query has its own button id, and its CallCtmID reacts to that id alone.
constexpr quint32 kSubletStatusButton = 45;
constexpr quint32 kSubletChgStatusButton = 51;

QString subletLatin(const char *s) { return QString::fromLatin1(s); }


// The two contract types under the cost-plan control.
bool subletControlledType(const QString &contType)
{
    return contType == QStringLiteral("单价合同") || contType == QStringLiteral("总价合同");
}

// Two notes of a foot text: the first, two tabs, a break, four ideographic spaces and a blank, the second.
QString subletTwoNotes(const QString &first, const QString &second)
{
    return first + QStringLiteral("\t\t<br>") + QString(4, QChar(0x3000)) + u' ' + second;
}


// The contract's current total: its own total and the totals of its changes, "%.2f".
bool subletContTotal(const QString &contId, QString *total, bool *contFound)
{
    // A contract total of 1000 with changes of 300 and -500 gives "800.00". The changes are summed
    // even if the contract row is missing; contFound is how a caller can tell.
    QString own, changes;
    const int r = first(QStringLiteral("select contTtlAmt from subletCont where subletContId='%1'").arg(q(contId)), &own);
    if (r < 0 || first(QStringLiteral("select sum(chgTtlAmt) from subletContChg where subletContId='%1'").arg(q(contId)), &changes) < 0)
        return false;
    if (contFound)
        *contFound = r > 0;
    *total = (KpMoney::fromDb(own) + KpMoney::fromDb(changes)).toFixed(2);
    return true;
}

// The progress bills' cumulative contract total and ratio after the total changed.
int subletUpdatePrgTotals(CKpDOHooker *h, const QString &contId, const QString &total, const QString &extraCdtn)
{
    // A zero total stores NULL as the ratio instead of dividing by it. With 250 billed on a total
    // of 800 the ratio is 31.25. The total goes into the statement unquoted, so it must be a plain
    // number, and extraCdtn must bring its own leading " and ".
    return exec(h, QStringLiteral("update subletPrg set cumlTtlContAmt=%1,cumlTtlAmtRat=iif(%1=0,NULL,round(cumlTtlPrgAmt*100.0/%1,2)) "
                                  "where subletContId='%2'%3")
                       .arg(total, q(contId), extraCdtn));
}

// Rows of a contract leave its queries only while no later bill names the contract: its changes
// (withChanges), progress bills and settlements; the first one found is said. 0 when one is found
// or the test failed.
int subletNoLaterBills(CKpDOHooker *h, const QString &contId, bool withChanges)
{
    // The order of the entries decides which message the user sees when several kinds of bill
    // exist.
    const struct { const char *table; const char *text; } later[] = {
        {"subletContChg", "本单业务日期之后进行了对应工程的【分包合同变更】，不能删除该记录！"},
        {"subletPrg", "本单业务日期之后进行了对应工程的【分包进度】，不能删除该记录！"},
        {"subletSettle", "本单业务日期之后进行了对应工程的【分包结算】，不能删除该记录！"},
    };
    for (const auto &l : later) {
        // The string_view compares the characters; comparing two const char pointers would compare
        // addresses.
        if (!withChanges && l.table == std::string_view("subletContChg"))
            continue;
        const int r = first(QStringLiteral("select * from %1 where subletContId='%2'").arg(subletLatin(l.table), q(contId)));
        if (r < 0)
            return 0;
        if (r > 0)
            return refuse(h, QString::fromUtf8(l.text));
    }
    return 1;
}

// The status button of a sub-project query: only for a user who may change the bill.
int subletStatusButton(CKpDOHooker *h, quint32 billDO, quint32 buttonId, const QString &button, const QString &page,
                       quint32 &id, QString &image, QString &text)
{
    // The first call decides whether this button and page are concerned and supplies image and
    // text; the id it gives is then replaced by the query's own.
    if (!KP_SubProjStatusButton(button, page, id, image, text))
        return 0;
    if (!h->HasRight(billDO, QStringLiteral("upd")))
        return 0;
    id = buttonId;
    return 1;
}

// The right is tested again at the click, apart from the test made when the button was added.
void subletStatusClick(CKpDOHooker *h, quint32 billDO, quint32 dqDO)
{
    if (!h->HasRight(billDO, QStringLiteral("upd"))) {
        KP_AfxMessageBox(QStringLiteral("您没有执行该操作的权限。"), MB_ICONINFORMATION);
        return;
    }
    KP_OpenSubProjStatusDlg(h, int(dqDO), h->m_stDOHook.pListCtrl, nullptr);
}

// The three families are filled by position, so a field added or moved in KpSubProjRowFamily must
// be followed here. Contract and change rows name the same pair of tables near the end; claim rows
// name none.
const KpSubProjRowFamily kContRows = {kSubletContDO, "subletContSubProjDet", "slCtSubProjDetId", "subletCont", "subletContId",
                                     "v_slSubProjInfo", "v_slClmSubProjInfo", "v_subProjInfo", "", "subletContId",
                                     {"subletContSubProjDet", "slCtSubProjChgDet"}, true};
const KpSubProjRowFamily kChgRows = {kSubletContChgDO, "slCtSubProjChgDet", "slCtSubProjChgDetId", "subletContChg", "subletContChgId",
                                    "v_slChgSubProjInfo", "subletClaimDet", "v_slSubProjInfo", "subletContId", "subletContId",
                                    {"subletContSubProjDet", "slCtSubProjChgDet"}, true};
const KpSubProjRowFamily kClaimRows = {kSubletClaimDO, "subletClaimDet", "subletClaimDetId", "subletClaim", "subletClaimId",
                                      "v_slClmSubProjInfo", "", "v_slChgSubProjInfo", "", "subletContId", {nullptr, nullptr}, false};

}  // namespace

// ---- subcontractors ------------------------------------------------------------------------------

int CDHSubcontractor::CommonProc(const QString &cmd, QStringList &, QStringList &out)
{
    // Carries a subcontractor's new name into the day book digests. The table must still hold the
    // old name at this point, because the old one is read from there and the new one from the
    // page.
    if (cmd != KpHookCmd::OnFKUpd)
        return 0;
    QString oldName;
    const int r = first(QStringLiteral("select subcontractor from subcontractor where subcontractorId='%1'").arg(q(m_strRowID)), &oldName);
    if (r < 0) {
        // A failure is reported as "-1" in out together with the return value 1; a successful
        // rename returns 0, like a command that is not handled.
        out << QStringLiteral("-1");
        return 1;
    }
    if (r == 0)
        return 0;
    const QString newName = GetCtrlAttr(QStringLiteral("subcontractor"));
    if (!RenameInDayBookDigests(oldName, newName, this)) {
        out << QStringLiteral("-1");
        return 1;
    }
    return 0;
}

// ---- contracts -----------------------------------------------------------------------------------

int CDHSubletCont::IsUpdRO()
{
    // Any change, progress bill or settlement that names the contract locks it, whatever its date.
    const QString id = q(m_strRowID);
    for (const char *table : {"subletContChg", "subletPrg", "subletSettle"}) {
        const int r = first(QStringLiteral("select * from %1 where subletContId='%2'").arg(subletLatin(table), id));
        if (r != 0)
            return 1;  // named by a later bill, or unknown
    }
    return 0;
}

// The notice follows from the same test as the lock, so the two cannot disagree.
int CDHSubletCont::SetBillUpdHead(_st_dhAddInfoParam *param)
{
    param->bWrap = 1;
    if (!IsUpdRO())
        return 0;
    param->strText = QStringLiteral("<b>提示：</b>由于本单业务日期之后进行了对应分包合同的【分包合同变更】或【分包进度】或【分包结算】等业务，所以不能再修改该单据！");
    return 1;
}

int CDHSubletCont::SetBillInpFoot(_st_dhAddInfoParam *param)
{
    param->strText = subletTwoNotes(
        QStringLiteral("说明：1、为避免子项目重复定义，承包和分包都使用的子项目必须在【工程承包合同】或【承包合同变更】中新增，只在分包中使用的子项目可以在本单据中新增。"),
        QStringLiteral("2、“分包合同材料明细”中的材料“金额”为合同的参考信息，系统不会将材料“金额”累计到“合同总造价”中。"));
    return 1;
}

int CDHSubletCont::VerifyIns() { return kpbill::checkPayLimitRatio(this, QStringLiteral("【分包合同】的付款限额比例不能大于100！")); }

// Only the two controlled contract types are checked against the cost plan; the others pass. The
// contract is read back from its saved row, and a missing row is a failure here.
int CDHSubletCont::TrgForIns()
{
    if (!kpbill::postsNow(this, kSubletContDO))
        return 1;
    CKpRs rs;
    if (!rs.GetRs(QStringLiteral("select contType,subletType,projectId from subletCont where subletContId='%1'").arg(q(m_strRowID))) || rs.IsEOF())
        return 0;
    const QString contType = col(rs, 0), subletType = col(rs, 1), projectId = col(rs, 2);
    rs.Close();
    if (!subletControlledType(contType))
        return 1;
    // The id is passed twice because the bill is itself the contract; a contract change passes its
    // own id and then the contract's.
    return CheckSubletCostPlan(QStringLiteral("subletCont"), m_strRowID, m_strRowID, projectId, subletType, contType, this);
}

// ---- the sub-project rows of contracts, changes and claims ------------------------------------------

CDHSubletContSubProjDet::CDHSubletContSubProjDet() : CKpSubProjRowBase(kContRows) {}
CDHSubletContChgDet::CDHSubletContChgDet() : CKpSubProjRowBase(kChgRows) {}
CDHSubletClaimDet::CDHSubletClaimDet() : CKpSubProjRowBase(kClaimRows) {}

// ---- sub-project queries ---------------------------------------------------------------------------

int CDHSubletContSubProjDetDq::TrgInsteadDel(int *ok)
{
    *ok = 0;
    // The row id goes into the statement without quotes, so it must be an integer; it is then
    // rebuilt from the parsed number, which turns " 17 " into 17. Until the checks are through, ok
    // stays 0 and the row is kept.
    if (!isIntText(m_strRowID))
        return 0;
    CKpRs rs;
    if (!rs.GetRs(QStringLiteral("select subletContId,contAmt from subletContSubProjDet where slCtSubProjDetId=%1")
                      .arg(QString::number(m_strRowID.trimmed().toLongLong())))
        || rs.IsEOF())
        return 0;
    const QString contId = col(rs, 0);
    const KpMoney amount = KpMoney::fromDb(col(rs, 1));
    rs.Close();
    // Passing true makes contract changes block the deletion as well as progress bills and
    // settlements.
    if (!subletNoLaterBills(this, contId, true))
        return 0;
    *ok = 1;
    // A row without an amount changes no total, so it may go at once.
    if (amount.isZero())
        return 0;
    // The brackets keep a negative amount valid: -50 gives contTtlAmt-(-50), where a bare "--"
    // would start an SQL comment. Removing a row of 300 from a contract of 1000 leaves 700.
    if (!exec(this, QStringLiteral("update subletCont set contTtlAmt=contTtlAmt-(%1) where subletContId='%2'").arg(amount.toString(), q(contId)))) {
        *ok = 0;
        return 0;
    }
    // The total is read after the subtraction, so it already lacks the row that is leaving.
    QString total;
    if (!subletContTotal(contId, &total, nullptr)) {
        *ok = 0;
        return 0;
    }
    *ok = subletUpdatePrgTotals(this, contId, total, QString());
    return 0;
}

int CDHSubletContSubProjDetDq::AddBtnBeforeDefBtn(const QString &button, const QString &page, quint32 &id, QString &image,
                                                  QString &text)
{
    return subletStatusButton(this, kSubletContDO, kSubletStatusButton, button, page, id, image, text);
}

void CDHSubletContSubProjDetDq::CallCtmID(QWidget *, quint32 id)
{
    if (id == kSubletStatusButton)
        subletStatusClick(this, kSubletContDO, kSubletRowsDqDO);
}

int CDHSubletContSubProjDetDq::CommonProc(const QString &cmd, QStringList &, QStringList &out)
{
    // A sub-project that does not fit the contract is answered with two strings, followed by the
    // return value 1.
    if (cmd == KpHookCmd::msgForInvalidFK) {
        out << QStringLiteral("子项目信息") << QStringLiteral("请先在【分包合同】或【分包合同变更】的细表中添加当前使用的“子项目名称”！");
        return 1;
    }
    // Deleting from the query is offered without conditions here; the tests on the contract are
    // made in TrgInsteadDel.
    return cmd == KpHookCmd::canDelDQRec ? 1 : 0;
}

// ---- contract changes ----------------------------------------------------------------------------

int CDHSubletContChg::Locked()
{
    // The contract id is kept as a side effect, because VerifyDel and TrgForIns put it into their
    // messages after calling this. It is cleared first so that no id from an earlier row can
    // remain.
    m_strContId.clear();
    CKpRs rs;
    if (!rs.GetRs(QStringLiteral("select subletContId,chgDate from subletContChg where subletContChgId='%1'").arg(q(m_strRowID))) || rs.IsEOF())
        return 0;
    m_strContId = col(rs, 0);
    const QString date = dateOnly(col(rs, 1));
    rs.Close();
    const QString cid = q(m_strContId);
    // A progress bill on the day of the change locks it too: for a change on the 10th, one on the
    // 10th locks and one on the 9th does not. Without a change date this test is skipped. A failed
    // query counts as locked.
    if (!date.isEmpty()
        && first(QStringLiteral("select * from subletPrg where subletContId='%1' and subletPrgDate>=#%2#").arg(cid, date)) != 0)
        return 1;
    // A settlement locks the change whatever its date.
    return first(QStringLiteral("select * from subletSettle where subletContId='%1'").arg(cid)) != 0 ? 1 : 0;
}

int CDHSubletContChg::IsUpdRO() { return Locked(); }

int CDHSubletContChg::SetBillUpdHead(_st_dhAddInfoParam *param)
{
    if (!Locked())
        return 0;
    param->bWrap = 1;
    param->strText = QStringLiteral("<b>提示：</b>由于本单业务日期之后进行了对应分包合同的【分包进度】或已经进行了对应分包合同的【分包结算】，所以不能再修改该单据！");
    return 1;
}

int CDHSubletContChg::SetBillInpFoot(_st_dhAddInfoParam *param)
{
    param->strText = subletTwoNotes(
        QStringLiteral("说明：1、本单据中新增的“子项目名称”只能用于【分包变更】和【分包索赔】，在填写对应分包合同的【分包进度】和【分包结算】时系统会自动加载该子项目的信息。"),
        QStringLiteral("2、“分包合同材料变更明细”中的材料“变更金额”为合同变更的参考信息，系统不会将材料“变更金额”累计到“变更总造价”中。"));
    return 1;
}

// Locked() has to run before the message is built, as it supplies the contract id.
int CDHSubletContChg::VerifyDel()
{
    if (!Locked())
        return 1;
    return refuse(this, QStringLiteral("【分包合同】：“%1”已经结算或已经在【分包进度】中使用，不能删除该合同变更！").arg(m_strContId));
}

// The row is already saved, so Locked() tests the date just entered: it must be later than the
// contract's last progress bill. A settled contract is refused with the same message. This comes
// before the posting test and so applies to a change that does not post yet.
int CDHSubletContChg::TrgForIns()
{
    if (Locked())
        return kpbill::refuseAt(this,
                                QStringLiteral(" 【分包合同】：“%1”的“合同变更日期”不能早于或等于该合同最近的“进度日期”，\n\n 请重新填写变更日期！").arg(m_strContId),
                                QStringLiteral("chgDate"));
    if (!kpbill::postsNow(this, kSubletContChgDO))
        return 1;
    CKpRs rs;
    if (!rs.GetRs(QStringLiteral("select subletContId,contType,subletType,projectId from subletContChg where subletContChgId='%1'").arg(q(m_strRowID))))
        return 0;
    // A failed query stops the bill, while a missing row passes.
    if (rs.IsEOF())
        return 1;
    const QString contId = col(rs, 0), contType = col(rs, 1), subletType = col(rs, 2), projectId = col(rs, 3);
    rs.Close();
    if (!subletControlledType(contType))
        return 1;
    return CheckSubletCostPlan(QStringLiteral("subletContChg"), m_strRowID, contId, projectId, subletType, contType, this);
}

int CDHSubletContChgDetDq::TrgInsteadDel(int *ok)
{
    *ok = 0;
    if (!isIntText(m_strRowID))
        return 0;
    CKpRs rs;
    // The view supplies the contract, the change and its date along with the amount, so the head
    // needs no second query.
    if (!rs.GetRs(QStringLiteral("select subletContId,subletContChgId,chgDate,chgAmt from v_slCtSubProjChgDet_dq where slCtSubProjChgDetId=%1")
                      .arg(QString::number(m_strRowID.trimmed().toLongLong())))
        || rs.IsEOF())
        return 0;
    const QString contId = col(rs, 0), chgId = col(rs, 1), date = dateOnly(col(rs, 2));
    const KpMoney amount = KpMoney::fromDb(col(rs, 3));
    rs.Close();
    // Changes are left out of the test, since the change that owns this row would itself be found
    // and block each deletion.
    if (!subletNoLaterBills(this, contId, false))
        return 0;
    *ok = 1;
    if (amount.isZero())
        return 0;
    // The amount comes off the change's total, not the contract's own; the contract's current
    // total falls with it because subletContTotal adds the changes in. The brackets are there for
    // negative amounts.
    if (!exec(this, QStringLiteral("update subletContChg set chgTtlAmt=chgTtlAmt-(%1) where subletContChgId='%2'").arg(amount.toString(), q(chgId)))) {
        *ok = 0;
        return 0;
    }
    // The total is read after the subtraction. The contract row must exist, and the change date is
    // needed because only progress bills dated after it take the new total; if either is missing,
    // ok becomes 0.
    QString total;
    bool found = false;
    if (!subletContTotal(contId, &total, &found) || !found || date.isEmpty()) {
        *ok = 0;
        return 0;
    }
    *ok = subletUpdatePrgTotals(this, contId, total, QStringLiteral(" and subletPrgDate>#%1#").arg(date));
    return 0;
}

int CDHSubletContChgDetDq::AddBtnBeforeDefBtn(const QString &button, const QString &page, quint32 &id, QString &image,
                                              QString &text)
{
    return subletStatusButton(this, kSubletContChgDO, kSubletChgStatusButton, button, page, id, image, text);
}

void CDHSubletContChgDetDq::CallCtmID(QWidget *, quint32 id)
{
    if (id == kSubletChgStatusButton)
        subletStatusClick(this, kSubletContChgDO, kSubletChgRowsDqDO);
}

int CDHSubletContChgDetDq::CommonProc(const QString &cmd, QStringList &, QStringList &)
{
    // As with the contract rows, the real tests are in TrgInsteadDel.
    return cmd == KpHookCmd::canDelDQRec ? 1 : 0;
}

// ---- claims --------------------------------------------------------------------------------------

int CDHSubletClaim::IsUpdRO()
{
    // Keeps the contract id for the message in VerifyDel. A settlement of the contract locks the
    // claim whatever its date, and a failed query counts as locked, so a doubtful claim cannot be
    // changed.
    m_strContId.clear();
    if (first(QStringLiteral("select subletContId from subletClaim where subletClaimId='%1'").arg(q(m_strRowID)), &m_strContId) < 0)
        return 1;
    return first(QStringLiteral("select * from subletSettle where subletContId='%1'").arg(q(m_strContId))) != 0 ? 1 : 0;
}

int CDHSubletClaim::SetBillUpdHead(_st_dhAddInfoParam *param)
{
    if (!IsUpdRO())
        return 0;
    param->bWrap = 1;
    param->strText = QStringLiteral("<b>提示：</b>由于本单业务之后已经进行了对应分包合同的【分包结算】，所以不能再修改该单据！");
    return 1;
}

int CDHSubletClaim::SetBillInpFoot(_st_dhAddInfoParam *param)
{
    param->strText = QStringLiteral("说明：本单据中新增的“子项目名称”只能用于【分包索赔】，在填写对应分包合同的【分包结算】时系统会自动加载该子项目的索赔信息。");
    return 1;
}

// IsUpdRO() is called first because it also fills m_strContId, which the message shows.
int CDHSubletClaim::VerifyDel()
{
    if (!IsUpdRO())
        return 1;
    return refuse(this, QStringLiteral("【分包合同】：“%1”已经结算，不能删除该记录！").arg(m_strContId));
}

// Posts the claim to the site cost and then to the payable ledger. A missing row or a zero amount
// posts nothing and passes; an amount that cannot be read as a number returns 0.
int CDHSubletClaim::TrgForIns()
{
    if (!kpbill::postsNow(this, kSubletClaimDO))
        return 1;
    CKpRs rs;
    if (!rs.GetRs(QStringLiteral("select claimDate,projectId,subcontractorId,claimant,claimTtlAmt,inTime from subletClaim where subletClaimId='%1'")
                      .arg(q(m_strRowID))))
        return 0;
    if (rs.IsEOF())
        return 1;
    const QString date = col(rs, 0), project = col(rs, 1), party = col(rs, 2), claimant = col(rs, 3);
    bool ok = false;
    KpMoney amount = KpMoney::fromDb(col(rs, 4), &ok);
    rs.Close();
    if (!ok)
        return 0;
    if (amount.isZero())
        return 1;
    // the company's own claim is a deduction: the amount negated, the cost posted negative
    int sign = 1;
    // A claim of 500 by the company itself is posted as -500 with sign 0; any other claimant's
    // stays 500 with sign 1.
    if (claimant == QStringLiteral("本公司")) {
        amount = -amount;
        sign = 0;
    }
    if (!PostConsSiteCost(sign, m_strRowID, date, project, QStringLiteral("subletClaim"), this))
        return 0;
    const QString text = amount.toString();
    // The amount is passed as text in two places with the word null between them; the "ins" at the
    // end selects posting, where TrgInsteadDel passes "del".
    return PostRecvPayLedger(0, QStringLiteral("subletClaim"), QStringLiteral("分包索赔"), m_strRowID, date, project, party, text,
                             QStringLiteral("null"), text, QStringLiteral("ins"), this);
}

// Takes back what TrgForIns posted. The return value is 0 on every path, so callers must look at
// ok.
int CDHSubletClaim::TrgInsteadDel(int *ok)
{
    *ok = 1;
    if (!kpbill::postsNow(this, kSubletClaimDO))
        return 0;
    const QString id = q(m_strRowID);
    // A failed delete clears ok but does not end the loop; the remaining ledgers are still tried,
    // and a later success does not set ok back to 1.
    for (const char *ledger : {"v_daySubProjCost", "v_dayProjCost", "v_consSiteCost"})
        if (!exec(this, QStringLiteral("delete from %1 where tblName='subletClaim' and billId='%2'").arg(subletLatin(ledger), id)))
            *ok = 0;
    // For a removal the ledger call gets the table name and the bill id, with the word null in
    // place of the posting's values.
    const QString null = QStringLiteral("null");
    if (!PostRecvPayLedger(0, QStringLiteral("subletClaim"), QStringLiteral("分包索赔"), m_strRowID, null, null, null, null, null, null,
                           QStringLiteral("del"), this))
        *ok = 0;
    return 0;
}

// Removes the old postings only; posting the changed claim is left to TrgForIns, which reads the
// saved row.
int CDHSubletClaim::TrgInsteadUpd(int *ok)
{
    *ok = 1;
    TrgInsteadDel(ok);
    return 0;
}

// The result is returned directly here, taken from ok, because TrgInsteadDel's own return value
// says nothing about success.
int CDHSubletClaim::TrgCancelFinishAudit()
{
    int ok = 1;
    TrgInsteadDel(&ok);
    return ok;
}
