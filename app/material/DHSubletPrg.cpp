// Subcontract progress and settlement: the locks, checks and postings of the progress bills and
// settlements that the subcontracts and the measure-item subcontracts share, the subcontract's own
// progress checks, its rows' loading and the row deleted from the progress query.
#include "app/material/DHSublet.h"

#include "app/PostingCommon.h"
#include "app/PostingHelpers.h"
#include "core/data/KpRs.h"

using namespace kppost;

namespace {

// Passed to postsNow to ask whether a bill posts at present. It stands apart from the names table
// because the progress query's delete also needs it and has no such table.
constexpr quint32 kSubletPrgDO = 179;
constexpr quint32 kSubletSettleDO = 183;

// For table and column names only, which are plain ASCII. The captions hold Chinese text and go
// through fromUtf8 instead, since Latin-1 would garble them.
QString prgLatin(const char *s) { return QString::fromLatin1(s); }



// What a bill's removal and posting read of its head: date, contract, project, partner, amount.
struct PrgHeadRow
{
    // prgReadHead fills these by position, so each select handed to it must list date, contract,
    // project, partner and amount in just this order.
    QString date, contId, project, party;
    KpMoney amount;
};

// -1 failed (also an amount that is no number), 0 no row, 1 read.
int prgReadHead(const QString &sql, PrgHeadRow *row)
{
    CKpRs rs;
    if (!rs.GetRs(sql))
        return -1;
    // With no row the caller's struct is left as it was, so its fields mean nothing unless the
    // result is 1.
    if (rs.IsEOF())
        return 0;
    row->date = dateOnly(col(rs, 0));
    row->contId = col(rs, 1);
    row->project = col(rs, 2);
    row->party = col(rs, 3);
    bool ok = false;
    row->amount = KpMoney::fromDb(col(rs, 4), &ok);
    return ok ? 1 : -1;
}

// The cost ledgers' and the payable ledger's rows of a bill go.
int prgUnpost(CKpDOHooker *h, const QString &kind, const QString &caption, const QString &billId)
{
    // A failed delete is noted but does not stop the others; the result is 1 only if each ledger
    // was cleared.
    int ok = 1;
    // The ledger rows are found by bill table name and bill id together, so kind must be the same
    // text that was used when they were posted.
    for (const char *ledger : {"v_dayProjCost", "v_daySubProjCost", "v_consSiteCost"})
        if (!exec(h, QStringLiteral("delete from %1 where tblName='%2' and billId='%3'").arg(prgLatin(ledger), kind, q(billId))))
            ok = 0;
    // The ledger call takes the same argument list for "ins" and "del"; for a removal only kind,
    // caption and bill id carry values.
    const QString null = QStringLiteral("null");
    if (!PostRecvPayLedger(0, kind, caption, billId, null, null, null, null, null, null, QStringLiteral("del"), h))
        ok = 0;
    return ok;
}

// Filled by position: the order must follow the fields of KpSubletPrgNames. Swapping two strings
// still compiles and sends the queries to the wrong table or column.
const KpSubletPrgNames kSubletPrgNames = {kSubletPrgDO, "subletPrg", "subletPrgId", "subletPrgDate", "subletContId", "subcontractorId",
                                          "subletCont", "subletSettle", "subletPrgDet", "v_subletPrgDet_dq", "分包进度"};
const KpSubletSettleNames kSubletSettleNames = {kSubletSettleDO, "subletSettle", "subletSettleId", "slSettleDate", "subletContId",
                                                "subcontractorId", "subletCont", "分包结算"};

}  // namespace

// ---- what the progress bills share ----------------------------------------------------------------

int CKpSubletPrgHead::LaterProgress(const QString &contId, const QString &date)
{
    // Without a date nothing can be later, and the query would hold an empty date literal. Callers
    // that need a date must check it themselves.
    if (date.isEmpty())
        return 0;
    // The comparison is strict: for a bill of 10 May, another of 10 May gives 0 and one of 11 May
    // gives 1. The bill's own id is left out because its stored date may differ from the date
    // asked about.
    return first(QStringLiteral("select * from %1 where %2<>'%3' and %4='%5' and %6>#%7#")
                     .arg(prgLatin(m_names.table), prgLatin(m_names.keyCol), q(m_strRowID), prgLatin(m_names.contCol), q(contId),
                          prgLatin(m_names.dateCol), date));
}

int CKpSubletPrgHead::IsUpdRO()
{
    // Both members are cleared first, so that a call that finds no row does not leave the contract
    // or the flag of an earlier bill behind.
    m_bLaterPrg = 0;
    m_strContId.clear();
    CKpRs rs;
    if (!rs.GetRs(QStringLiteral("select %1,%2 from %3 where %4='%5'")
                      .arg(prgLatin(m_names.contCol), prgLatin(m_names.dateCol), prgLatin(m_names.table), prgLatin(m_names.keyCol), q(m_strRowID)))
        || rs.IsEOF())
        return 0;
    m_strContId = col(rs, 0);
    const QString date = dateOnly(col(rs, 1));
    rs.Close();
    const int later = LaterProgress(m_strContId, date);
    // A failed query (-1) locks the bill as a found one does, but the flag is raised only for a
    // bill really found.
    if (later != 0) {
        m_bLaterPrg = later > 0 ? 1 : 0;
        return 1;
    }
    // Any settlement of the contract locks the bill, whatever its date. A failed query counts as
    // locked here too.
    return first(QStringLiteral("select * from %1 where %2='%3'").arg(prgLatin(m_names.settleTable), prgLatin(m_names.contCol), q(m_strContId)))
                   != 0
        ? 1
        : 0;
}

int CKpSubletPrgHead::VerifyDel()
{
    // Called for its side effects as well: it sets the flag and the contract id that choose and
    // fill the message below.
    if (!IsUpdRO())
        return 1;
    if (m_bLaterPrg)
        return refuse(this, QStringLiteral("有晚于当前进度日期的分包进度，不能删除该记录！"));
    return refuse(this, QStringLiteral("【分包合同】：“%1”已经结算，不能删除该记录！").arg(m_strContId));
}

int CKpSubletPrgHead::TrgInsteadDel(int *ok)
{
    *ok = 1;
    // A bill that does not post at present has no ledger rows to take back. The outcome travels in
    // *ok; the return value is 0 on each path.
    if (!PostsNow())
        return 0;
    PrgHeadRow b;
    const int r = prgReadHead(QStringLiteral("select %1,%2,projectId,%3,ttlPrgAmt from %4 where %5='%6'")
                                  .arg(prgLatin(m_names.dateCol), prgLatin(m_names.contCol), prgLatin(m_names.partyCol),
                                       prgLatin(m_names.table), prgLatin(m_names.keyCol), q(m_strRowID)),
                              &b);
    if (r < 0) {
        *ok = 0;
        return 0;
    }
    // Mirrors the posting side, which writes nothing for an amount of zero, so there is nothing to
    // remove.
    if (r == 0 || b.amount.isZero())
        return 0;
    *ok = prgUnpost(this, prgLatin(m_names.table), QString::fromUtf8(m_names.caption), m_strRowID);
    return 0;
}

int CKpSubletPrgHead::CheckEarlierCuml(const QString &contId, const QString &date, bool withQtty, const QString &amtWord)
{
    kpbill::KpEarlierCuml check;
    check.withQtty = withQtty;
    // With quantities, a quantity column is put before the amount, both here and in the select of
    // the earlier bill. The two column lists must change together.
    check.rowsSql = QStringLiteral("select PPId,consSite,subProjectId,subProjectName,%1preCumlPrgAmt from %2 where %3='%4' order by subProjectId")
                        .arg(withQtty ? QStringLiteral("preCumlPrgQtty,") : QString(), prgLatin(m_names.rowTable), prgLatin(m_names.keyCol),
                             q(m_strRowID));
    const QString head = QStringLiteral("select top 1 %1cumlPrgAmt from %2 ").arg(withQtty ? QStringLiteral("cumlPrgQtty,") : QString(), prgLatin(m_names.rowView));
    // Picks the latest row dated strictly before this bill: for a bill of 20 May with others of 5
    // and 12 May, the row of 12 May. siteCdtn is set straight before subProjectId, so it must be
    // empty or end in "and ". The contract id and date are captured by reference, so the function
    // may only be called while this method runs.
    check.lastSql = [&, head](const QString &siteCdtn, const QString &sub) {
        return head
            + QStringLiteral(" where %1<>'%2' and %3<#%4# and %5subProjectId='%6' and %7='%8' order by %3 desc")
                  .arg(prgLatin(m_names.keyCol), q(m_strRowID), prgLatin(m_names.dateCol), date, siteCdtn, q(sub), prgLatin(m_names.contCol),
                       q(contId));
    };
    check.contId = contId;
    // The placeholders are left unfilled here; they belong to the row at which the check stops.
    check.where = QStringLiteral(" 合同编号：“%1”中 施工部位：“%2”子项目编号：“%3” 子项目名称：“%4” ");
    check.amtWord = amtWord;
    return kpbill::checkEarlierCumulation(this, check);
}

int CKpSubletPrgHead::Post(const QString &date, const QString &project, const QString &party, const KpMoney &total)
{
    // The cost ledgers come first, and if they fail the payable ledger is not touched. The amount
    // is handed over twice, with a null between, as the ledger call has three amount places.
    const QString kind = prgLatin(m_names.table), a = total.toString();
    if (!PostConsSiteCost(1, m_strRowID, date, project, kind, this))
        return 0;
    return PostRecvPayLedger(0, kind, QString::fromUtf8(m_names.caption), m_strRowID, date, project, party, a, QStringLiteral("null"), a,
                             QStringLiteral("ins"), this);
}

// ---- subcontract progress ---------------------------------------------------------------------------

CDHSubletPrg::CDHSubletPrg() : CKpSubletPrgHead(kSubletPrgNames) {}

int CDHSubletPrg::SetBillUpdHead(_st_dhAddInfoParam *param)
{
    // IsUpdRO answers 1 for a later bill and for a settlement alike, so the hint names both
    // reasons.
    if (!IsUpdRO())
        return 0;
    param->bWrap = 1;
    param->strText = QStringLiteral("<b>提示：</b>由于本单业务日期之后进行了对应分包合同的【分包进度】或已经进行了对应分包合同的【分包结算】，所以不能再修改该单据！");
    return 1;
}

int CDHSubletPrg::VerifyIns()
{
    // Bills that are not imported pass at once; the ratio is worked out here only for imported
    // ones.
    if (!useValMap(this))
        return 1;
    // an imported bill: the contract's current total and the cumulation's ratio
    const QString contId = GetCtrlAttr(QStringLiteral("subletContId")).trimmed();
    // The Id column keeps rows apart, since a plain union drops equal rows. A contract of 1000
    // with two changes of 50 sums to 1100; without Id the two changes would fold into one and give
    // 1050.
    QString total;
    if (first(QStringLiteral("select sum(a.contTtlAmt) from (select subletContId,subletContId as Id,contTtlAmt from subletCont union select subletContId,subletContChgId as Id,chgTtlAmt as contTtlAmt from subletContChg) a where a.subletContId='%1'")
                  .arg(q(contId)),
              &total)
        < 0)
        return 0;
    const KpMoney sum = KpMoney::fromDb(total);
    return kpbill::progressBillRatio(this, sum);
}

int CDHSubletPrg::TrgForIns()
{
    // Reads the stored head, so the row must already be written. The checks run first and the
    // posting last, so a refused bill has posted nothing from here.
    PrgHeadRow b;
    const int r = prgReadHead(QStringLiteral("select subletPrgDate,subletContId,projectId,subcontractorId,ttlPrgAmt from subletPrg where subletPrgId='%1'")
                                  .arg(q(m_strRowID)),
                              &b);
    if (r <= 0)
        return r == 0 ? 1 : 0;
    // Has to come before the date queries: LaterProgress takes an empty date as "none later", and
    // the contract change query would get an empty date literal.
    if (b.date.isEmpty())
        return kpbill::refuseAt(this, QStringLiteral("日期格式不正确 "), QStringLiteral("subletPrgDate"));
    // Only an imported bill has its earlier cumulation compared. A bill without rows (2) ends here
    // with success, before the date checks and the posting; a refusal or failure gives 0.
    if (useValMap(this)) {
        const int c = CheckEarlierCuml(b.contId, b.date, true, QStringLiteral("至上期累计产值"));
        if (c != 1)
            return c == 2 ? 1 : 0;
    }
    // Strictly later changes only: with a change of 10 May, a bill of 10 May goes through and one
    // of 9 May is refused.
    const int chgLater = first(QStringLiteral("select * from subletContChg where subletContId='%1' and chgDate>#%2#").arg(q(b.contId), b.date));
    if (chgLater < 0)
        return 0;
    if (chgLater > 0)
        return kpbill::refuseAt(this, QStringLiteral("当前进度日期不能晚于最后一次分包合同变更日期，请重新填写进度日期！"), QStringLiteral("subletPrgDate"));
    // Asked again although IsUpdRO locks such bills, because a new bill has no row for IsUpdRO to
    // find and an edited one may have been given another date.
    const int prgLater = LaterProgress(b.contId, b.date);
    if (prgLater < 0)
        return 0;
    if (prgLater > 0)
        return kpbill::refuseAt(this, QStringLiteral("当前进度日期不能晚于最后一次分包进度日期，请重新填写进度日期！"), QStringLiteral("subletPrgDate"));
    // Stands before the posting test, so the cost plan is checked even for a bill that does not
    // post yet or whose amount is zero.
    if (!CheckSubletCostPlan(QStringLiteral("subletPrg"), m_strRowID, b.contId, b.project, QString(), QString(), this))
        return 0;
    if (b.amount.isZero() || !PostsNow())
        return 1;
    return Post(b.date, b.project, b.party, b.amount);
}

// Contract and change rows are grouped by sub-project and projDetId, as "A1/7", or "A1/" without
// one. A line of 100 with a change of 20 and other bills' progress of 30 and 10 loads 120 as
// contract quantity and 40 as both earlier and current cumulation. The progress sum is taken with
// max, not sum: the join repeats it on each of the line's rows, and adding them would give 80.
int CDHSubletPrgDet::SetAutoLoadSql(QString &sql)
{
    const QString contId = q(GetMainCtrlAttr(QStringLiteral("subletContId")).trimmed());
    const QString prgId = GetMainCtrlAttr(QStringLiteral("subletPrgId")).trimmed();
    // Leaves the bill's own stored rows out of the sums, which would otherwise count as progress
    // of earlier bills. It stays empty when there is no bill id.
    QString own;
    if (m_stDOHook.nPageKind == 4 && !prgId.isEmpty())
        own = QStringLiteral(" and h.subletPrgId<>'%1'").arg(q(prgId));
    // The lines under construction (a line's contract and change rows grouped, as v_slContLines
    // does), each with the sums of the other bills' progress on it. The contract is named in every
    // part, so that each reads only the contract's rows by index (SQLite reads a grouped view whole
    // before it filters); the sums are joined to the rows before they are grouped, so that the
    // lines' status, known only after grouping, does not make PostgreSQL plan for one line.
    sql = QStringLiteral("select a.viewDetID,a.projDetId,a.PPId,a.consSite,a.subletContId,a.subProjectId,a.subProjectName,a.price,a.projUnit,"
                         "a.qtty as preCumlPrgQtty,a.qtty as cumlPrgQtty,a.cumlContQtty,a.amt as preCumlPrgAmt,a.amt as cumlPrgAmt,a.cumlContAmt,"
                         "a.subProjType,a.projectId "
                         "from (select u.subletContId,u.viewDetID,max(u.projectId) as projectId,max(u.projDetId) as projDetId,max(u.PPId) as PPId,"
                         "max(u.consSite) as consSite,max(u.subProjectId) as subProjectId,max(u.subProjectName) as subProjectName,"
                         "max(u.subProjType) as subProjType,max(u.price) as price,max(u.projUnit) as projUnit,sum(u.quantity) as cumlContQtty,"
                         "sum(u.amount) as cumlContAmt,max(u.spStatus) as spStatus,max(p.qtty) as qtty,max(p.amt) as amt "
                         "from (select subletContId,subProjectId & '/' & iif(projDetId is null,'',cstr(projDetId)) as viewDetID,projectId,"
                         "projDetId,PPId,consSite,subProjectId,subProjectName,subProjType,price,projUnit,quantity,contAmt as amount,spStatus "
                         "from subletContSubProjDet where subletContId='%1' "
                         "union all select c.subletContId,b.subProjectId & '/' & iif(b.projDetId is null,'',cstr(b.projDetId)) as viewDetID,"
                         "b.projectId,b.projDetId,b.PPId,b.consSite,b.subProjectId,b.subProjectName,b.subProjType,b.price,b.projUnit,b.quantity,"
                         "b.chgAmt as amount,b.spStatus from slCtSubProjChgDet b inner join subletContChg c on c.subletContChgId=b.subletContChgId "
                         "where c.subletContId='%1') u "
                         "left join (select d.viewDetID,sum(d.prgQtty) as qtty,sum(d.prgAmt) as amt from subletPrg h inner join subletPrgDet d "
                         "on d.subletPrgId=h.subletPrgId where h.subletContId='%1'%2 group by d.viewDetID) p on p.viewDetID=u.viewDetID "
                         "group by u.subletContId,u.viewDetID) a "
                         "where a.spStatus='施工中' order by a.subProjectId,a.viewDetID")
              .arg(contId, own);
    return 1;
}

int CDHSubletPrgDet::CommonProc(const QString &cmd, QStringList &, QStringList &out)
{
    // Other commands are answered with 0, meaning not handled here.
    if (cmd != KpHookCmd::afterAutoLoad)
        return 0;
    const QString contId = GetMainCtrlAttr(QStringLiteral("subletContId")).trimmed();
    const QString prgId = GetMainCtrlAttr(QStringLiteral("subletPrgId")).trimmed();
    // Totals the contract's other bills: with 300 and 200 stored, the second being this bill, the
    // sum is 300.
    QString sql = QStringLiteral("select sum(ttlPrgAmt) from subletPrg where subletContId='%1'").arg(q(contId));
    if (!prgId.isEmpty())
        sql += QStringLiteral(" and subletPrgId<>'%1'").arg(q(prgId));
    // A failure is told by "-1" in the output list; the command still counts as handled.
    if (!kpbill::progressAfterLoad(this, sql, true))
        out << QStringLiteral("-1");
    return 1;
}

int CDHSubletPrgDetDq::TrgInsteadDel(int *ok)
{
    *ok = 0;
    // The id goes into the SQL without quotes, so it must be integer text; it is also rewritten
    // from its number.
    if (!isIntText(m_strRowID))
        return 0;
    CKpRs rs;
    if (!rs.GetRs(QStringLiteral("select projectId,subcontractorId,subletPrgDate,subletPrgId,subletContId,subProjType,subProjectId,subletType,prgAmt,projDetId "
                                 "from v_subletPrgDet_dq where subletPrgDetId=%1")
                      .arg(QString::number(m_strRowID.trimmed().toLongLong())))
        || rs.IsEOF())
        return 0;
    const QString date = dateOnly(col(rs, 2)), prgId = col(rs, 3), contId = col(rs, 4);
    const QString type = col(rs, 5), subId = col(rs, 6), subletType = col(rs, 7), part = col(rs, 9).trimmed();
    bool okAmt = false;
    const KpMoney amount = KpMoney::fromDb(col(rs, 8), &okAmt);
    rs.Close();
    // The amount is subtracted from the totals below and the date goes into a query literal, so
    // neither may be missing or unreadable.
    if (!okAmt || date.isEmpty())
        return 0;
    // The bill itself need not be left out by id: its date is not later than itself.
    const int later = first(QStringLiteral("select * from subletPrg where subletContId='%1' and subletPrgDate>#%2#").arg(q(contId), date));
    if (later < 0)
        return 0;
    if (later > 0)
        return refuse(this, QStringLiteral("有晚于当前进度日期的施工进度，不能删除该记录！"));
    const int settled = first(QStringLiteral("select * from subletSettle where subletContId='%1'").arg(q(contId)));
    if (settled < 0)
        return 0;
    if (settled > 0)
        return refuse(this, QStringLiteral("本单业务日期之后进行了对应工程的【分包结算】，不能删除该记录！"));
    *ok = 1;
    // A row of zero changes no total and no ledger, so the delete is allowed with nothing to
    // adjust.
    if (amount.isZero())
        return 0;
    // The amount is always put in brackets, since a negative one would otherwise make "--", which
    // starts a comment in SQL. The ratio subtracts it on its own and does not count on the new
    // cumulation: 500 cumulated of 1000, less a row of 100, gives 40.00 and a cumulation of 400.
    const QString a = amount.toString(), id = q(prgId);
    // the bill's totals; the ratio over a contract total of 0 is NULL
    QStringList sqls = {QStringLiteral("update subletPrg set ttlPrgAmt=ttlPrgAmt-(%1),cumlTtlAmtRat=iif(cumlTtlContAmt is null or cumlTtlContAmt=0,NULL,"
                                       "round((cumlTtlPrgAmt-(%1))*100.0/iif(cumlTtlContAmt is null or cumlTtlContAmt=0,1,cumlTtlContAmt),2)),"
                                       "cumlTtlPrgAmt=cumlTtlPrgAmt-(%1) where subletPrgId='%2'")
                            .arg(a, id)};
    // The bill's own totals change in any case, the ledgers only if the bill posts at present.
    if (kpbill::postsNow(this, kSubletPrgDO)) {
        const QString bill = QStringLiteral("tblName='subletPrg' and billId='%1'").arg(id);
        sqls << QStringLiteral("update v_spoBill set totalAmount=totalAmount-(%1) where %2").arg(a, bill);
        // the day row of the line's kind (the measure items have a row of their own); the one
        // sub-project row and the one site row the line posted
        QString costCols;
        // Each kind of row takes its amount off different columns, and ordinary labour
        // subcontracting off two. For any other kind costCols stays empty and the three cost
        // ledgers are left alone, while the v_spoBill total is still reduced.
        if (type == QStringLiteral("分部分项") && subletType != QStringLiteral("专业分包"))
            costCols = QStringLiteral("slLbCost=slLbCost-(%1),laborCost=laborCost-(%1),");
        else if (type == QStringLiteral("分部分项"))
            costCols = QStringLiteral("subletCost=subletCost-(%1),");
        else if (type == QStringLiteral("措施项目"))
            costCols = QStringLiteral("measureCost=measureCost-(%1),");
        if (!costCols.isEmpty()) {
            // One bill can have two day rows. Without this condition the amount would come off
            // both, or off a column that is null.
            const QString measureRow = type == QStringLiteral("措施项目") ? QStringLiteral(" and measureCost is not null")
                                                                          : QStringLiteral(" and measureCost is null");
            // costCols has a %1 of its own and must be filled before it is inserted; the outer
            // call does not look for placeholders in inserted text.
            sqls << QStringLiteral("update v_dayProjCost set %1actCost=actCost-(%2),SPOValue=SPOValue-(%2) where %3%4")
                        .arg(QString(costCols).arg(a), a, bill, measureRow);
            // Rows of equal amount for one sub-project look alike, so the lowest id stands for
            // them: of rows 11 and 12, both 200, only 11 goes. With no match min gives NULL and
            // nothing is deleted.
            sqls << QStringLiteral("delete from v_daySubProjCost where daySubProjCostId in(select min(daySubProjCostId) from v_daySubProjCost "
                                   "where %1 and subProjectId='%2' and actCost=%3)")
                        .arg(bill, q(subId), a);
            // Only a row that names a projDetId has a site row to remove; the number again goes in
            // unquoted.
            if (isIntText(part))
                sqls << QStringLiteral("delete from v_consSiteCost where consSiteCostId in(select min(consSiteCostId) from v_consSiteCost "
                                       "where %1 and projDetId=%2 and actCost=%3)")
                            .arg(bill, QString::number(part.toLongLong()), a);
        }
    }
    // Stops at the first statement that fails and withdraws the consent given above.
    for (const QString &sql : sqls)
        if (!exec(this, sql)) {
            *ok = 0;
            break;
        }
    return 0;
}

int CDHSubletPrgDetDq::CommonProc(const QString &cmd, QStringList &, QStringList &)
{
    // Only says that rows may be deleted from this query; whether a given row may go is decided in
    // TrgInsteadDel.
    return cmd == KpHookCmd::canDelDQRec ? 1 : 0;
}

// ---- settlements ------------------------------------------------------------------------------------

int CKpSubletSettleHead::TrgForIns()
{
    PrgHeadRow b;
    // A missing head row fails here, unlike in the progress bill, as without it there is no
    // contract to mark.
    if (prgReadHead(QStringLiteral("select %1,%2,projectId,%3,debtTtlAmt from %4 where %5='%6'")
                        .arg(prgLatin(m_names.dateCol), prgLatin(m_names.contCol), prgLatin(m_names.partyCol), prgLatin(m_names.table),
                             prgLatin(m_names.keyCol), q(m_strRowID)),
                    &b)
        <= 0)
        return 0;
    const QString cont = prgLatin(m_names.contTable), contCol = prgLatin(m_names.contCol), kind = prgLatin(m_names.table);
    // Done before the amount and approval tests, so a settlement of zero, or one that does not
    // post yet, marks the contract too.
    if (!exec(this, QStringLiteral("update %1 set isSettled='是' where %2='%3'").arg(cont, contCol, q(b.contId))))
        return 0;
    if (!CheckSubletCostPlan(kind, m_strRowID, b.contId, b.project, QString(), QString(), this))
        return 0;
    if (b.amount.isZero() || !kpbill::postsNow(this, m_names.doid))
        return 1;
    // Checked this late because the date is needed only for the postings.
    if (b.date.isEmpty())
        return refuse(this, QStringLiteral("日期格式不正确 "));
    const QString a = b.amount.toString();
    if (!PostConsSiteCost(1, m_strRowID, b.date, b.project, kind, this))
        return 0;
    return PostRecvPayLedger(0, kind, QString::fromUtf8(m_names.caption), m_strRowID, b.date, b.project, b.party, a, QStringLiteral("null"), a,
                             QStringLiteral("ins"), this);
}

int CKpSubletSettleHead::TrgInsteadDel(int *ok)
{
    *ok = 1;
    // Read first, because the contract to reopen is known only from the settlement's own row.
    PrgHeadRow b;
    if (prgReadHead(QStringLiteral("select %1,%2,projectId,%3,debtTtlAmt from %4 where %5='%6'")
                        .arg(prgLatin(m_names.dateCol), prgLatin(m_names.contCol), prgLatin(m_names.partyCol), prgLatin(m_names.table),
                             prgLatin(m_names.keyCol), q(m_strRowID)),
                    &b)
        <= 0) {
        *ok = 0;
        return 0;
    }
    // not settled any more, whatever the approval state
    if (!exec(this, QStringLiteral("update %1 set isSettled='否' where %2='%3'").arg(prgLatin(m_names.contTable), prgLatin(m_names.contCol), q(b.contId)))) {
        *ok = 0;
        return 0;
    }
    // The same test as on saving: what was not posted then needs no removal now.
    if (b.amount.isZero() || !kpbill::postsNow(this, m_names.doid))
        return 0;
    *ok = prgUnpost(this, prgLatin(m_names.table), QString::fromUtf8(m_names.caption), m_strRowID);
    return 0;
}

CDHSubletSettle::CDHSubletSettle() : CKpSubletSettleHead(kSubletSettleNames) {}

int CDHSubletSettleDet::CommonProc(const QString &cmd, QStringList &, QStringList &)
{
    if (cmd != KpHookCmd::afterAutoLoad)
        return 0;
    // Each pair runs from a row column's sum to the total it fills. debtTtlAmt matters beyond
    // display: it is the amount that the settlement head reads and posts.
    kpbill::copyColumnTotals(this, {{"contAmt_sum", "contTtlAmt"}, {"chgAmt_sum", "chgTtlAmt"}, {"claimAmt_sum", "claimTtlAmt"},
                                    {"settleAmt_sum", "settleTtlAmt"}, {"cumlPrgAmt_sum", "cumlTtlPrgAmt"}, {"debtAmt_sum", "debtTtlAmt"}});
    return 1;
}
