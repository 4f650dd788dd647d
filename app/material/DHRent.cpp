// Postings of the rent-in bill, the return bill, their detail rows and the stop bill.
#include "app/material/DHRent.h"

#include "app/BillRules.h"
#include "app/KpMoney.h"
#include "app/PostingCommon.h"
#include "app/PostingHelpers.h"
#include "app/material/RentLedger.h"
#include "core/data/KpRs.h"

using namespace kppost;

namespace {

// The two posting bills: rent-in (0) and return (1).
struct RentBillNames
{
    quint32 doid;
    const char *tbl, *keyCol, *dateCol, *detView;
    QString caption;
    // Both SQL texts end inside an open quote, so the caller must append the quoted key and a
    // closing quote. Their columns are read by position through rentField, so a column added or
    // moved here must be matched in TrgForIns and RemovePostings.
    QString headSql;    // the head read for posting, followed by the quoted key
    QString dateSql;    // date and total read for the removal
};

// Any non-zero kind gives the return bill. The table is built on the first call and lives on, so
// callers may keep the reference.
const RentBillNames &rentBillOf(int kind)
{
    static const RentBillNames bills[2] = {
        {303, "mtrlRentIn", "rentInId", "rentInDate", "v_mtrlRentInDet_dq", QStringLiteral("材料租入"),
         QStringLiteral("select riContractId,projectId,projectName,providerId,rentInDate,totalAmount,inTime from mtrlRentIn where rentInId = '"),
         QStringLiteral("select rentInDate,totalAmount from mtrlRentIn where rentInId='")},
        {308, "RIReturn", "RIReturnId", "RIReturnDate", "v_RIReturnDet_dq", QStringLiteral("材料还租"),
         QStringLiteral("select riContractId,projectId,providerId,RIReturnDate,totalAmount,inTime from RIReturn where RIReturnId = '"),
         QStringLiteral("select RIReturnDate,totalAmount from RIReturn where RIReturnId='")},
    };
    return bills[kind ? 1 : 0];
}

QString rentLatin(const char *s) { return QString::fromLatin1(s); }

// Reads column i, counted from 0, of the current record; the callers test IsEOF first. The number
// must follow the column order of the select that filled the record set.
QString rentField(CKpRs &rs, int i)
{
    QString v;
    rs.GetFldVal(short(i), v);
    return v;
}

}  // namespace

// The bill is locked by a rent settlement or by a stock count, whichever applies. The || binds
// tighter than the ?:, so the 1 or 0 covers both tests, and the stock test runs only when the bill
// is not settled.
int CDHRentBillBase::IsUpdRO()
{
    const RentBillNames &b = rentBillOf(m_nKind);
    return IsRentBillSettled(0, m_strRowID, this) == 1 || kpbill::isStockSealed(this, rentLatin(b.tbl), rentLatin(b.keyCol), m_strRowID) ? 1 : 0;
}

int CDHRentBillBase::SetBillUpdHead(_st_dhAddInfoParam *param)
{
    param->bWrap = 1;
    if (IsUpdRO() == 1)
        param->strText = QStringLiteral("<b>提示：</b>如果在本单业务日期之后对应的“租赁合同”已经结算或对应的工程已经进行了“材料库存盘点“，则不能再修改该单据！");
    return 1;
}

int CDHRentBillBase::SetBillInpFoot(_st_dhAddInfoParam *param)
{
    param->bWrap = 1;
    if (m_nKind == 1)
        param->strText = QStringLiteral("　说明：1、如果材料在租入时发生入库，那么在还租时必须选择材料对应的仓库名称。　　　　　<br>\t　　　　　\t"
                                        "2、如果丢失的材料对库存有影响，需填写相应的【材料报损】，否则会导致【材料库存统计】不正确。");
    return 1;
}

// A new bill has to pass two locks: the contract's settlements first, then the project's stock
// counts. The date is parsed before anything else, because it goes into the settlement query as a
// date literal.
int CDHRentBillBase::VerifyIns()
{
    const RentBillNames &b = rentBillOf(m_nKind);
    const QString date = getCtrl(this, rentLatin(b.dateCol)), project = getCtrl(this, QStringLiteral("projectId")),
                  contract = getCtrl(this, QStringLiteral("riContractId"));
    QDate day;
    if (!parseDate(date, &day))
        return refuse(this, QStringLiteral("日期格式不正确 "));
    CKpRs rs;
    // The last day of a settlement is itself closed. With a settlement ending 2024-03-31, a bill
    // dated 03-31 finds that row and is refused, while one dated 04-01 finds none and goes on to
    // the stock check.
    if (!rs.GetRs(QStringLiteral("select * From RISettle where riContractId='%1' and endDate>=#%2#").arg(q(contract), day.toString(QStringLiteral("yyyy-MM-dd")))))
        return 0;
    if (!rs.IsEOF())
        return refuse(this, m_nKind ? QStringLiteral("还租日期不能早于或等于最后一次租赁结算的日期！") : QStringLiteral("租入日期不能早于或等于最后一次租赁结算日期！"));
    rs.Close();
    return kpbill::checkStockLock(this, date, project,
                                  m_nKind ? QStringLiteral("还租日期不能早于最后一次材料库存盘点日期！") : QStringLiteral("租入日期不能早于最后一次材料库存盘点日期！"));
}

int CDHRentBillBase::VerifyDel()
{
    if (IsUpdRO() == 1)
        return refuse(this, QStringLiteral("本单据已经进行了租赁结算或本单业务之后已进行了对应工程的材料“库存盘点”，不能删除该单据！"));
    return 1;
}

// Posts the stored bill in a fixed order: stock ledger, price list, rent ledger, then daily cost
// and payables if there is an amount. A step that fails returns 0 and the later ones are not
// tried. A bill that does not post yet returns 1 with nothing written.
int CDHRentBillBase::TrgForIns()
{
    const RentBillNames &b = rentBillOf(m_nKind);
    if (!kpbill::postsNow(this, b.doid))
        return 1;
    const QString id = m_strRowID;
    CKpRs rs;
    if (!rs.GetRs(b.headSql + q(id) + u'\'') || rs.IsEOF())
        return 0;
    // The rent-in select has projectName at position 2, which moves the later columns by one:
    // provider, date and total are 3, 4 and 5 there, but 2, 3 and 4 on the return bill.
    const int off = m_nKind ? 0 : 1;  // the return bill reads no project name
    const QString contract = rentField(rs, 0), project = rentField(rs, 1), provider = rentField(rs, 2 + off);
    const QString date = rentField(rs, 3 + off), total = rentField(rs, 4 + off);
    rs.Close();
    if (!PostMtrlStockLedger(rentLatin(b.tbl), b.caption, id, QString(), rentLatin(b.dateCol), rentLatin(b.keyCol), QString(), QStringLiteral("ins"), 1, this))
        return 0;
    // the next settlement's price list gets the materials it lacks, at price 0
    if (!exec(this, QStringLiteral("insert into v_riDayPrice(materialName,RISettleId,riContractId,rentPrice,rentPriceUnit) \t\tselect distinct "
                                   "materialName,'new' as RISettleId,riContractId,0 as rentPrice,rentPriceUnit \t\tfrom %1 a \t\twhere materialName "
                                   "not in(select materialName from v_riDayPrice where a.riContractId=riContractId and riSettleId='new') and "
                                   "riContractId='%2'\t\tgroup by riContractId,materialName,rentPriceUnit ")
                          .arg(rentLatin(b.detView), q(contract))))
        return 0;
    // The empty id list and empty detail key address the bill as a whole; RemoveRows fills both in
    // to take off single rows.
    if (!PostRentBill(0, rentLatin(b.tbl), b.caption, id, QString(), date, QString(), QString(), QStringLiteral("ins"), this))
        return 0;
    KpMoney amount;
    // A total that can't be read, or is zero or negative, still counts as success: the stock and
    // rent postings stand, and no cost or payable row is written. RemovePostings makes the same
    // test, so the two must be changed together.
    if (!KpMoney::parse(total, &amount) || amount <= KpMoney())
        return 1;
    QDate day;
    const QString d = parseDate(date, &day) ? day.toString(QStringLiteral("yyyy-MM-dd")) : date;
    const QString a = amount.toString();
    if (!exec(this, QStringLiteral("insert into v_dayProjCost (tblName,costDate,billType,billId,projectId,measureCost,actCost,SPOValue)values "
                                   "('%1','%2','%3','%4','%5','%6','%7','%8')")
                          .arg(rentLatin(b.tbl), d, q(b.caption), q(id), q(project), a, a, a)))
        return 0;
    return PostRecvPayLedger(0, rentLatin(b.tbl), b.caption, id, d, project, provider, a, QString(), a, QStringLiteral("ins"), this);
}

// Reads the date and total from the stored bill, so the row must still exist when this runs; a
// missing row gives 0. The stock ledger is not touched here, since CDHRentDetBase::RemoveRows
// takes the stock postings off with the detail rows.
int CDHRentBillBase::RemovePostings()
{
    const RentBillNames &b = rentBillOf(m_nKind);
    const QString id = m_strRowID;
    CKpRs rs;
    if (!rs.GetRs(b.dateSql + q(id) + u'\'') || rs.IsEOF())
        return 0;
    const QString date = rentField(rs, 0), total = rentField(rs, 1);
    rs.Close();
    if (!PostRentBill(0, rentLatin(b.tbl), b.caption, id, QString(), date, QString(), QString(), QStringLiteral("del"), this))
        return 0;
    KpMoney amount;
    if (!KpMoney::parse(total, &amount) || amount <= KpMoney())
        return 1;
    if (!exec(this, QStringLiteral("delete from v_dayProjCost where tblName='%1' and billId='%2'").arg(rentLatin(b.tbl), q(id))))
        return 0;
    return PostRecvPayLedger(0, rentLatin(b.tbl), b.caption, id, m_nKind ? date : QString(), QString(), QString(), QString(),
                             QString(), QString(), QStringLiteral("del"), this);
}

// The outcome goes out through ok, and the return value is 0 either way. When the bill has no
// postings to remove, ok keeps the value the caller gave it.
int CDHRentBillBase::TrgInsteadDel(int *ok)
{
    if (kpbill::postsNow(this, rentBillOf(m_nKind).doid))
        *ok = RemovePostings();
    return 0;
}

int CDHRentBillBase::TrgInsteadUpd(int *ok)
{
    *ok = 1;
    // the return bill unposts always, the rent-in bill only when it posts at save
    if (m_nKind == 1 || !kpbill::auditInForce(this, rentBillOf(m_nKind).doid))
        *ok = RemovePostings();
    return 0;
}

// Takes the given detail rows off the rent ledger and then, if that worked, off the stock ledger.
// Compensation rows (kind 2) belong to the return bill, so they use its table names with their own
// key column.
int CDHRentDetBase::RemoveRows(const QString &ids)
{
    static const char *detKeys[3] = {"rentInDetId", "RIReturnDetId", "RIRSolatiumDetId"};
    const RentBillNames &b = rentBillOf(m_nKind ? 1 : 0);
    // The kind is used directly as an index here, so it must stay within 0 to 2; rentBillOf gets
    // it folded to 0 or 1.
    const QString detKey = rentLatin(detKeys[m_nKind]);
    return PostRentBill(0, rentLatin(b.tbl), b.caption, m_strMainDORowID, ids, QString(), QString(), detKey, QStringLiteral("del"), this)
        && PostMtrlStockLedger(rentLatin(b.tbl), b.caption, m_strMainDORowID, ids, rentLatin(b.dateCol), rentLatin(b.keyCol), detKey,
                               QStringLiteral("del"), 1, this);
}

int CDHRentDetBase::TrgInsteadDel(int *ok)
{
    if (kpbill::postsNow(this, rentBillOf(m_nKind ? 1 : 0).doid) && !RemoveRows(m_strDeledID))
        *ok = 0;
    return 0;
}

// A changed row is found by m_strRowID, a deleted one by m_strDeledID. This trigger asks whether
// approval is in force, where the delete trigger asks whether the bill posts now.
int CDHRentDetBase::TrgInsteadUpd(int *ok)
{
    if (!kpbill::auditInForce(this, rentBillOf(m_nKind ? 1 : 0).doid) && !RemoveRows(m_strRowID))
        *ok = 0;
    return 0;
}

int CDHRIStopBill::IsUpdRO() { return IsRentBillSettled(0, m_strRowID, this); }

int CDHRIStopBill::VerifyDel()
{
    if (IsUpdRO() == 1)
        return refuse(this, QStringLiteral("不能删除结算日期之前的报停单据！"));
    return 1;
}

// Checks the stored stop period against settlements and other stops, then posts two entries to the
// rent ledger: one at the start and one on the day after the end. A stop from 2024-05-01 to 05-10
// posts 05-01 with "-1" and 05-11 with "-2".
int CDHRIStopBill::TrgForIns()
{
    if (!kpbill::postsNow(this, 315))
        return 1;
    const QString id = m_strRowID;
    CKpRs rs;
    // DateAdd moves the end on by one day inside the query, so the end date used from here on is
    // the first day after the stop.
    if (!rs.GetRs(QStringLiteral("select a.beginDate,DateAdd('d',1,a.endDate) as endDate,riContractId from RIStopBill a where a.RIStopBillId = '")
                  + q(id) + u'\'')
        || rs.IsEOF())
        return 0;
    QDate bd, ed;
    if (!parseDate(rentField(rs, 0), &bd) || !parseDate(rentField(rs, 1), &ed))
        return 0;
    const QString contract = rentField(rs, 2);
    rs.Close();
    const QString b = bd.toString(QStringLiteral("yyyy-MM-dd")), e = ed.toString(QStringLiteral("yyyy-MM-dd"));
    const QString h = QStringLiteral("#");
    // A settlement that ends on or after the first day of the stop blocks it: one ending 04-30
    // allows a start on 05-01, one ending 05-01 does not.
    if (!rs.GetRs(QStringLiteral("select * From RISettle where riContractId='%1' and endDate>=%2%3%4").arg(q(contract), h, b, h)))
        return 0;
    if (!rs.IsEOF())
        return refuse(this, QStringLiteral("本次报停的开始日期不能早于最后一次结算日期！"));
    rs.Close();
    // Counts the contract's stops that touch this period or begin after it, so a new stop has to
    // be the latest one. In the text %2 is the day after the end and %3 is the start.
    if (!rs.GetRs(QStringLiteral("select count(*) from RIStopBill where ((endDate<=%1%2%1 and endDate>=%1%3%1 ) or (beginDate<=%1%2%1 and "
                                 "beginDate>=%1%3%1)or(beginDate>=%1%2%1)or(beginDate<=%1%3%1 and endDate>=%1%3%1)) and riContractId='%4'")
                      .arg(h, e, b, q(contract)))
        || rs.IsEOF())
        return 0;
    // The bill's own row is already stored and meets the condition, so a count of 1 means no
    // conflict. With an earlier stop ending 05-10, a new one starting 05-10 counts 2 and is
    // refused; starting 05-11 it counts 1.
    if (rentField(rs, 0).toInt() > 1)
        return refuse(this, QStringLiteral("本次报停的开始日期不能早于最后一次报停的结束日期，请修改本次报停日期！"));
    rs.Close();
    return PostRentBill(0, QStringLiteral("RIStopBill"), QStringLiteral("报停"), id, QString(), b, QStringLiteral("-1"), QString(),
                        QStringLiteral("ins"), this)
        && PostRentBill(0, QStringLiteral("RIStopBill"), QStringLiteral("报停"), id, QString(), e, QStringLiteral("-2"), QString(),
                        QStringLiteral("ins"), this);
}

int CDHRIStopBill::TrgInsteadDel(int *ok)
{
    if (kpbill::postsNow(this, 315)
        && !PostRentBill(0, QStringLiteral("RIStopBill"), QStringLiteral("报停"), m_strRowID, QString(), QString(), QStringLiteral("-1"),
                         QString(), QStringLiteral("del"), this))
        *ok = 0;
    return 0;
}


// A failed query answers 1, so a contract whose settlements can't be read is treated as settled
// and stays locked.
int CDHRIContract::IsUpdRO()
{
    CKpRs rs;
    if (!rs.GetRs(QStringLiteral("select * from RISettle where riContractId='%1'").arg(q(m_strRowID))))
        return 1;
    return rs.IsEOF() ? 0 : 1;
}

int CDHRIContract::VerifyDel()
{
    if (IsUpdRO() == 1)
        return refuse(this, QStringLiteral("该租赁合同已经进行了租赁结算，不能删除！"));
    return 1;
}

int CDHRIContract::SetBillUpdHead(_st_dhAddInfoParam *param)
{
    param->bWrap = 1;
    if (IsUpdRO() == 1)
        param->strText = QStringLiteral("<b>提示：</b>如果在本单业务日期之后对应的“租赁合同”已经进行了租赁结算，则不能再修改该单据！");
    return 1;
}

// Copies the contract's price rows under the settlement id 'new', the same id under which rent-in
// and return bills later add the materials they find missing.
int CDHRIContract::TrgForIns()
{
    if (!kpbill::postsNow(this, 295))
        return 1;
    return exec(this, QStringLiteral("insert into v_riDayPrice(RISettleId,riContractId,materialName,rentPriceUnit,rentPrice,planQtty,riPriceMemo) \t\t"
                                     "select 'new' as RISettleId,riContractId,materialName,rentPriceUnit,rentPrice,planQtty,riPriceMemo from RIPriceDet "
                                     "where riContractId='%1'").arg(q(m_strRowID)));
}

// Removes just the 'new' prices of materials on the contract's own list. Prices the bills added
// for other materials stay, and so do rows kept under a real settlement id.
int CDHRIContract::TrgInsteadUpd(int *ok)
{
    *ok = 1;
    const QString id = q(m_strRowID);
    if (kpbill::postsNow(this, 295)
        && !exec(this, QStringLiteral("delete from v_riDayPrice where materialName in (select materialName from RIPriceDet where riContractId='%1') "
                                      "and riContractId='%1' and RISettleId='new'").arg(id)))
        *ok = 0;
    return 0;
}

// Unlike the update, this drops the contract's price rows under whatever settlement id they carry.
// VerifyDel refuses a contract that has a settlement.
int CDHRIContract::TrgInsteadDel(int *ok)
{
    *ok = 1;
    if (kpbill::postsNow(this, 295) && !exec(this, QStringLiteral("delete from v_riDayPrice where riContractId='%1'").arg(q(m_strRowID))))
        *ok = 0;
    return 0;
}
