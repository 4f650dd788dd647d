// Rent ledger engine: posting, first-in first-out matching, rebuilds, stops, settlements.
#include "app/material/RentLedger.h"

#include "app/KpMoney.h"
#include "app/PostingCommon.h"
#include "core/app/KpDOHooker.h"
#include "core/data/Diagnose.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpRs.h"

#include <QRegularExpression>
#include <algorithm>

using namespace kppost;

namespace {

// The names of one family's tables, views and columns.
struct Family
{
    const char *ledger, *copy, *batchTbl, *returnTbl, *settleTbl, *settleKey, *contractCol, *stopTbl, *stopKey;
    const char *batchView, *batchBill, *batchDate, *batchDetKey, *batchPiece, *batchQtty;
    const char *returnView, *returnBill, *returnDate, *returnDetKey, *returnPiece, *returnQtty;
    const char *solView, *solDetKey;
};

const Family kFamilies[2] = {
    {"v_RISettle", "v_RISettle_copy", "mtrlRentIn", "RIReturn", "RISettle", "RISettleId", "riContractId", "RIStopBill",
     "RIStopBillId", "v_mtrlRentInDet_dq", "RentInId", "RentInDate", "rentInDetId", "inPiece", "inQtty",
     "v_RIReturnDet_dq", "RIReturnId", "RIReturnDate", "RIReturnDetId", "outPiece", "outQtty", "v_RIRSolatiumDet_dq",
     "RIRSolatiumDetId"},
    {"v_ROSettle", "v_ROSettle_copy", "mtrlRO", "ROReturn", "ROSettle", "ROSettleId", "roContractId", "ROStopBill",
     "ROStopBillId", "v_mtrlRODet_dq", "ROId", "RODate", "mtrlRODetId", "outPiece", "outQtty", "v_ROReturnDet_dq",
     "ROReturnId", "ROReturnDate", "ROReturnDetId", "inPiece", "inQtty", "v_RORSolatiumDet_dq", "RORSolatiumDetId"},
};

const Family &fam(int n) { return kFamilies[n ? 1 : 0]; }
QString rlLatin(const char *s) { return QString::fromLatin1(s); }

enum class Kind { None, Batch, Return, Settle, Stop };

Kind kindOf(const Family &f, const QString &t)
{
    auto is = [&](const char *n) { return t.compare(QLatin1String(n), Qt::CaseInsensitive) == 0; };
    if (is(f.batchTbl)) return Kind::Batch;
    if (is(f.returnTbl)) return Kind::Return;
    if (is(f.settleTbl)) return Kind::Settle;
    if (is(f.stopTbl) || is("stopBill")) return Kind::Stop;
    return Kind::None;
}

// Order of equal rows in a rebuild.
int kindRank(Kind k) { return k == Kind::Batch ? 0 : k == Kind::Return ? 1 : k == Kind::Settle ? 2 : 3; }

// Text literal, NULL when empty.
QString lit(const QString &v) { return v.isEmpty() ? QStringLiteral("NULL") : u'\'' + q(v) + u'\''; }
QString str(const QString &v) { return u'\'' + q(v) + u'\''; }
QString dlit(const QString &d) { return u'#' + d + u'#'; }

// The day of a date text as yyyy-MM-dd; false when it is no date.
bool day(const QString &text, QString *out)
{
    QDate d;
    if (!parseDate(text, &d))
        return false;
    *out = d.toString(QStringLiteral("yyyy-MM-dd"));
    return true;
}

// A quantity text: empty is 0.
bool qty(const QString &text, KpMoney *out) { return KpMoney::parse(text, out); }
KpMoney dbQty(const QString &text) { return KpMoney::fromDb(text); }

// A quantity for an insert: NULL when empty, else the exact number.
bool qtyLit(const QString &text, QString *out)
{
    const QString t = text.trimmed();
    if (t.isEmpty() || t.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0) {
        *out = QStringLiteral("NULL");
        return true;
    }
    KpMoney m;
    if (!KpMoney::parse(t, &m))
        return false;
    *out = m.toString();
    return true;
}

// The entries of a balance array as they go into SQL: numbers, a date literal, quoted texts.
bool arrayLit(const QStringList &arr, int i, QString *out)
{
    const QString v = arr.value(i, QStringLiteral("NULL")).trimmed();
    if (v.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0 || v.isEmpty()) {
        *out = QStringLiteral("NULL");
        return true;
    }
    if (i < 4)
        return qtyLit(v, out);
    static const QRegularExpression quoted(QStringLiteral("^'(?:[^']|'')*'$"));
    static const QRegularExpression dateLit(QStringLiteral("^#[0-9]{4}-[0-9]{2}-[0-9]{2}#$"));
    if (quoted.match(v).hasMatch() || (i == 4 && dateLit.match(v).hasMatch())) {
        *out = v;
        return true;
    }
    return false;
}

QStringList defaultArray()
{
    return {QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("NULL"),
            QStringLiteral("NULL"), QStringLiteral("NULL")};
}

// The keys of a comma-separated list, without blanks and quotes.
QStringList splitIds(const QString &list)
{
    QStringList out;
    for (QString p : list.split(u',', Qt::SkipEmptyParts)) {
        p = p.trimmed();
        if (p.size() >= 2 && p.startsWith(u'\'') && p.endsWith(u'\''))
            p = p.mid(1, p.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'"));
        if (!p.isEmpty())
            out << p;
    }
    return out;
}

QString quotedList(const QStringList &ids)
{
    QStringList out;
    for (const QString &id : ids)
        out << str(id);
    return out.join(u',');
}

QString keyOf(const QString &contract, const QString &mtrlName)
{
    return QStringLiteral("contractId=%1 and mtrlName=%2").arg(str(contract), str(mtrlName));
}

const QString kUnsettled = QStringLiteral("(forSettle is null or forSettle='')");
const QString kLastFirst = QStringLiteral(" order by thisDate desc,billOrder desc,tblId desc");
const QString kOldestFirst = QStringLiteral(" order by thisDate,billOrder,tblId");

// Rows at or after (inclusive) / after a position of the material.
QString fromPos(const QString &date, int order, bool inclusive)
{
    return QStringLiteral("(thisDate>%1 or (thisDate=%1 and billOrder%2%3))")
        .arg(dlit(date), inclusive ? QStringLiteral(">=") : QStringLiteral(">"), QString::number(order));
}

QString movements(const Family &f)
{
    return QStringLiteral("tblName in ('%1','%2')").arg(rlLatin(f.batchTbl), rlLatin(f.returnTbl));
}

// The ledger's columns after the key, in table order.
const QStringList &ledgerCols()
{
    static const QStringList cols = QString::fromLatin1(
        "tblName thisDate billOrder forSettle billType billId billDetId contractId mtrlId mtrlName spec nextDate "
        "outPiece outQtty inPiece inQtty onrentPiece onrentQtty surplusPiece surplusQtty corrpdDate corrpdBillId "
        "corrpdDetId copyInQtty copyOnrentPiece copyOnrentQtty copySurplusPiece copySurplusQtty")
                                        .split(u' ');
    return cols;
}

// Column list with some columns given other expressions.
QString colList(const QHash<QString, QString> &overrides = {})
{
    QStringList out;
    for (const QString &c : ledgerCols())
        out << overrides.value(c, c);
    return out.join(u',');
}

// Opens a read; false when it failed.
bool read(CKpRs &rs, const QString &sql) { return rs.GetRs(sql, 0, 1, 1, 1); }

QString val(CKpRs &rs, int i)
{
    QString v;
    rs.GetFldVal(short(i), v);
    return v;
}

// A date and billOrder of one row found by a query (first two columns).
struct Pos
{
    bool found = false;
    QString date;
    int order = 0;
};

bool readPos(const QString &sql, Pos *p)
{
    CKpRs rs;
    if (!read(rs, sql))
        return false;
    *p = Pos();
    if (rs.IsEOF())
        return true;
    p->found = day(val(rs, 0), &p->date);
    p->order = val(rs, 1).toInt();
    return p->found;
}

// The first column of the first row (found false for no row).
bool readOne(const QString &sql, QString *v, bool *found)
{
    CKpRs rs;
    if (!read(rs, sql))
        return false;
    *found = !rs.IsEOF();
    v->clear();
    if (*found)
        *v = val(rs, 0);
    return true;
}

// The next billOrder of the material's day.
bool nextOrder(const Family &f, const QString &contract, const QString &mtrlName, const QString &date, int *order)
{
    QString v;
    bool found = false;
    if (!readOne(QStringLiteral("select max(billOrder) from %1 where %2 and thisDate=%3")
                     .arg(rlLatin(f.ledger), keyOf(contract, mtrlName), dlit(date)),
                 &v, &found))
        return false;
    const int n = v.trimmed().toInt();
    *order = (!found || v.trimmed().isEmpty() || n < 0) ? 1 : n + 1;
    return true;
}

// A ledger row collected for posting again.
struct Posting
{
    QString tblName, date, billType, billId, detId, contract, mtrlId, mtrlName, spec;
    QString inPiece, inQtty, outPiece, outQtty;
    int order = 0;   // smallest original billOrder (a stop row's own)
    int rank = 0;
    bool stop = false;
};

// The unsettled rows of the materials: movements (and settlement rows, all or only those of
// settleBill) summed per bill detail, with the stop rows as they are; in posting order.
bool collect(const Family &f, const QString &contract, const QStringList &materials, const QString &extra,
             const QString *settleBill, QList<Posting> *out)
{
    const QString where = QStringLiteral("contractId=%1 and mtrlName in (%2) and %3%4")
                              .arg(str(contract), quotedList(materials), kUnsettled, extra);
    const QString settleCond = settleBill ? QStringLiteral("(tblName='%1' and billId=%2)").arg(rlLatin(f.settleTbl), str(*settleBill))
                                          : QStringLiteral("tblName='%1'").arg(rlLatin(f.settleTbl));
    const QString keys = QStringLiteral("tblName,thisDate,billType,billId,billDetId,contractId,mtrlId,mtrlName,spec");
    const QString sums = QStringLiteral(
        "select %1,sum(inPiece),sum(inQtty),sum(outPiece),sum(outQtty),min(billOrder) from %2 where %3 and (%4 or %5) group by %1")
                             .arg(keys, rlLatin(f.ledger), where, movements(f), settleCond);
    const QString stops = QStringLiteral("select %1,inPiece,inQtty,outPiece,outQtty,billOrder from %2 where %3 and tblName='%4'")
                              .arg(keys, rlLatin(f.ledger), where, rlLatin(f.stopTbl));
    out->clear();
    for (const QString &sql : {sums, stops}) {
        CKpRs rs;
        if (!read(rs, sql))
            return false;
        for (; !rs.IsEOF(); rs.MoveNext()) {
            Posting p;
            p.tblName = val(rs, 0);
            if (!day(val(rs, 1), &p.date))
                return false;
            p.billType = val(rs, 2);
            p.billId = val(rs, 3);
            p.detId = val(rs, 4);
            p.contract = val(rs, 5);
            p.mtrlId = val(rs, 6);
            p.mtrlName = val(rs, 7);
            p.spec = val(rs, 8);
            p.inPiece = val(rs, 9);
            p.inQtty = val(rs, 10);
            p.outPiece = val(rs, 11);
            p.outQtty = val(rs, 12);
            p.order = val(rs, 13).toInt();
            const Kind k = kindOf(f, p.tblName);
            p.rank = kindRank(k);
            p.stop = k == Kind::Stop;
            out->append(p);
        }
    }
    std::stable_sort(out->begin(), out->end(), [](const Posting &a, const Posting &b) {
        if (a.date != b.date) return a.date < b.date;
        if (a.order != b.order) return a.order < b.order;
        return a.rank < b.rank;
    });
    return true;
}

int repost(int nFamily, const QList<Posting> &rows, CKpDOHooker *h)
{
    for (const Posting &p : rows)
        if (!AppendLedgerRow(nFamily, p.tblName, p.date, p.billType, p.billId, QString::number(p.stop ? p.order : 0),
                             p.detId, p.contract, p.mtrlId, p.mtrlName, p.spec, p.inPiece, p.inQtty, p.outPiece,
                             p.outQtty, h))
            return 0;
    return 1;
}

// "corrpdDate=...,corrpdBillId=...,corrpdDetId=..." naming a batch.
QString corrpdSet(const QString &date, const QString &billId, const QString &detId)
{
    return QStringLiteral("corrpdDate=%1,corrpdBillId=%2,corrpdDetId=%3").arg(dlit(date), lit(billId), lit(detId));
}

// Takes q off the surplus of the material's settlement rows, not below 0.
int reduceSettleSurplus(const Family &f, const QString &contract, const QString &mtrlName, const KpMoney &q,
                        CKpDOHooker *h)
{
    const QString n = q.toString();
    return exec(h, QStringLiteral("update %1 set surplusQtty=iif(surplusQtty>%2,round(surplusQtty-(%2),4),0) where %3 and tblName='%4' and surplusQtty>0")
                       .arg(rlLatin(f.ledger), n, keyOf(contract, mtrlName), rlLatin(f.settleTbl)));
}

// Splits the unmatched row `key` (billOrder `order`, returned qRet) into a part of `s` that the
// batch closes and a copy for the rest right after it.
int splitRow(const Family &f, const QString &key, const QString &date, int order, const KpMoney &qRet,
             const KpMoney &s, const QString &contract, const QString &mtrlName, const QString &corrpd, CKpDOHooker *h)
{
    QString on;
    bool found = false;
    if (!readOne(QStringLiteral("select onrentQtty from %1 where tblId=%2").arg(rlLatin(f.ledger), key), &on, &found) || !found)
        return 0;
    if (!exec(h, QStringLiteral("update %1 set billOrder=billOrder+1 where %2 and thisDate=%3 and billOrder>%4")
                     .arg(rlLatin(f.ledger), keyOf(contract, mtrlName), dlit(date), QString::number(order))))
        return 0;
    const QString cols = colList();
    const QString copy = colList({{QStringLiteral("billOrder"), QString::number(order + 1)},
                                  {QStringLiteral("inQtty"), (qRet - s).toString()}});
    if (!exec(h, QStringLiteral("insert into %1 (%2) select %3 from %1 where tblId=%4").arg(rlLatin(f.ledger), cols, copy, key)))
        return 0;
    return exec(h, QStringLiteral("update %1 set onrentQtty=%2,inQtty=%3,nextDate=%4,%5 where tblId=%6")
                       .arg(rlLatin(f.ledger), (dbQty(on) + qRet - s).toString(), s.toString(), dlit(date), corrpd, key));
}

void logBadQuantity(const QString &billId, const QString &detId, const QString &text)
{
    WriteDiagLog(g_pDiagnose, QStringLiteral("租赁台账：单据 %1 的明细 %2 的数量“%3”不是数字，不能登记。").arg(billId, detId, text));
}

}  // namespace

int RemoveBillRows(int nFamily, const QString &kind, const QString &billId, const QString &detList, CKpDOHooker *pHooker)
{
    const Family &f = fam(nFamily);
    const Kind k = kindOf(f, kind);
    QString where = QStringLiteral("billId=%1").arg(str(billId));
    if (k != Kind::None)
        where += QStringLiteral(" and tblName=%1").arg(str(kind));
    const QStringList ids = splitIds(detList);
    if (!ids.isEmpty())
        where += QStringLiteral(" and billDetId in (%1)").arg(quotedList(ids));
    if (!exec(pHooker, QStringLiteral("delete from %1 where %2").arg(rlLatin(f.ledger), where)))
        return 0;
    if (k != Kind::Settle)
        return 1;
    if (!exec(pHooker, QStringLiteral("delete from %1 where forSettle=%2").arg(rlLatin(f.copy), str(billId))))
        return 0;
    return exec(pHooker, QStringLiteral("update %1 set copyInQtty=NULL,copyOnrentPiece=NULL,copyOnrentQtty=NULL,copySurplusPiece=NULL,"
                                        "copySurplusQtty=NULL,forSettle=NULL where forSettle=%2")
                             .arg(rlLatin(f.ledger), str(billId)));
}

int InsertLedgerRow(int nFamily, const QString &kind, const QString &date, const QString &billType,
                    const QString &billId, const QString &billOrder, const QString &detId, const QString &contract,
                    const QString &mtrlId, const QString &mtrlName, const QString &spec, const QString &,
                    const QString &retQtty, const QString &, const QString &batchQtty, const QStringList &arr,
                    CKpDOHooker *pHooker)
{
    if (arr.size() > 7)
        return 1;
    const Family &f = fam(nFamily);
    QString d;
    if (!day(date, &d))
        return 0;
    int order = 0;
    if (!billOrder.trimmed().isEmpty()) {
        if (!isIntText(billOrder))
            return 0;
        order = billOrder.trimmed().toInt();
    } else if (!nextOrder(f, contract, mtrlName, d, &order)) {
        return 0;
    }
    QString out, in, on, sur, cDate, cBill, cDet;
    if (!qtyLit(batchQtty, &out) || !qtyLit(retQtty, &in) || !arrayLit(arr, 1, &on) || !arrayLit(arr, 3, &sur)
        || !arrayLit(arr, 4, &cDate) || !arrayLit(arr, 5, &cBill) || !arrayLit(arr, 6, &cDet))
        return 0;
    return exec(pHooker, QStringLiteral("insert into %1 (tblName,thisDate,billOrder,billType,billId,billDetId,contractId,mtrlId,"
                                        "mtrlName,spec,outQtty,inQtty,onrentQtty,surplusQtty,corrpdDate,corrpdBillId,corrpdDetId) "
                                        "values (%2,%3,%4,%5,%6,%7,%8,%9,%10,%11,%12,%13,%14,%15,%16,%17,%18)")
                             .arg(rlLatin(f.ledger), str(kind), dlit(d), QString::number(order), str(billType), str(billId),
                                  lit(detId), str(contract), str(mtrlId))
                             .arg(str(mtrlName), lit(spec), out, in, on, sur, cDate, cBill, cDet));
}

int LinkNextDates(int nFamily, const QString &date, const QString &contract, const QString &mtrlName, CKpDOHooker *pHooker)
{
    const Family &f = fam(nFamily);
    QString d;
    if (!day(date, &d))
        return 0;
    CKpRs rs;
    if (!read(rs, QStringLiteral("select top 1 tblId,tblName from %1 where %2%3").arg(rlLatin(f.ledger), keyOf(contract, mtrlName), kLastFirst)))
        return 0;
    if (rs.IsEOF())
        return 1;
    const QString last = val(rs, 0);
    const Kind k = kindOf(f, val(rs, 1));
    rs.Close();
    if (k == Kind::Settle || k == Kind::Stop) {
        QString move;
        bool found = false;
        if (!readOne(QStringLiteral("select top 1 tblId from %1 where %2 and %3%4")
                         .arg(rlLatin(f.ledger), keyOf(contract, mtrlName), movements(f), kLastFirst),
                     &move, &found))
            return 0;
        if (found && !exec(pHooker, QStringLiteral("update %1 set nextDate=%2 where tblId=%3").arg(rlLatin(f.ledger), dlit(d), move)))
            return 0;
    }
    return exec(pHooker, QStringLiteral("update %1 set nextDate=%2 where tblId=%3").arg(rlLatin(f.ledger), dlit(d), last));
}

int PatchLedgerRows(int nFamily, const QString &retKey, const QString &retDate, const QString &batchDate,
                    const QString &batchBillId, const QString &retBillOrder, const QString &batchDetId,
                    const QString &contract, const QString &mtrlName, const QString &retPiece, const QString &retQtty,
                    QStringList &arr, CKpDOHooker *pHooker)
{
    const Family &f = fam(nFamily);
    KpMoney qRet, pRet, s, sp;
    QString rd, bd;
    if (!qty(retQtty, &qRet) || !qty(retPiece, &pRet) || !qty(arr.value(3), &s) || !qty(arr.value(2), &sp)
        || !day(retDate, &rd) || !day(batchDate, &bd) || !isIntText(retKey) || !isIntText(retBillOrder))
        return 0;
    const QString corrpd = corrpdSet(bd, batchBillId, batchDetId);
    if (qRet <= s) {
        if (!exec(pHooker, QStringLiteral("update %1 set %2 where tblId=%3").arg(rlLatin(f.ledger), corrpd, retKey)))
            return 0;
        arr[2] = (sp - pRet).toString();
        arr[3] = (s - qRet).toString();
        return reduceSettleSurplus(f, contract, mtrlName, qRet, pHooker);
    }
    if (!splitRow(f, retKey, rd, retBillOrder.toInt(), qRet, s, contract, mtrlName, corrpd, pHooker))
        return 0;
    // settlement rows carrying a negative balance, latest first
    struct Neg { QString key, date; int order; KpMoney in; };
    QList<Neg> negs;
    {
        CKpRs rs;
        if (!read(rs, QStringLiteral("select tblId,thisDate,billOrder,inQtty from %1 where %2 and tblName='%3' and onrentQtty<0 "
                                     "and (corrpdBillId is null or corrpdBillId='')%4")
                          .arg(rlLatin(f.ledger), keyOf(contract, mtrlName), rlLatin(f.settleTbl), kLastFirst)))
            return 0;
        for (; !rs.IsEOF(); rs.MoveNext()) {
            Neg n;
            n.key = val(rs, 0);
            if (!day(val(rs, 1), &n.date))
                return 0;
            n.order = val(rs, 2).toInt();
            n.in = dbQty(val(rs, 3));
            negs << n;
        }
    }
    for (const Neg &n : negs) {
        if (n.in <= s) {
            if (!exec(pHooker, QStringLiteral("update %1 set %2 where tblId=%3").arg(rlLatin(f.ledger), corrpd, n.key)))
                return 0;
        } else if (!splitRow(f, n.key, n.date, n.order, n.in, s, contract, mtrlName, corrpd, pHooker)) {
            return 0;
        }
    }
    arr[2] = QStringLiteral("0");
    arr[3] = QStringLiteral("0");
    return 1;
}

int RecalcOnRent(int nFamily, const QString &kind, const QString &date, const QString &billId, const QString &detId,
                 const QString &contract, const QString &mtrlId, const QString &billType, const QString &mtrlName,
                 const QString &spec, const QString &retPiece, const QString &retQtty, const QString &batchPiece,
                 const QString &batchQtty, QStringList &arr, CKpDOHooker *pHooker)
{
    const Family &f = fam(nFamily);
    const Kind k = kindOf(f, kind);
    arr = defaultArray();
    KpMoney lq, rq;
    QString d;
    if (!qty(batchQtty, &lq) || !qty(retQtty, &rq) || !day(date, &d))
        return 0;
    QString last;
    bool found = false;
    if (!readOne(QStringLiteral("select top 1 onrentQtty from %1 where %2 and %3%4")
                     .arg(rlLatin(f.ledger), keyOf(contract, mtrlName), movements(f), kLastFirst),
                 &last, &found))
        return 0;
    if (!found) {
        arr[1] = (k == Kind::Batch ? lq : -rq).toString();
        arr[3] = (k == Kind::Batch ? lq : KpMoney()).toString();
        return 1;
    }
    const KpMoney p = dbQty(last);
    if (k == Kind::Batch) {
        arr[1] = (p + lq).toString();
        arr[3] = lq.toString();
        if (p > KpMoney())
            return 1;
        // the new batch closes the unmatched returns, oldest first
        struct Ret { QString key, date, order, piece, qtty; };
        QList<Ret> rets;
        {
            CKpRs rs;
            if (!read(rs, QStringLiteral("select tblId,thisDate,billOrder,inPiece,inQtty from %1 where %2 and tblName='%3' "
                                         "and (corrpdBillId is null or corrpdBillId='')%4")
                              .arg(rlLatin(f.ledger), keyOf(contract, mtrlName), rlLatin(f.returnTbl), kOldestFirst)))
                return 0;
            for (; !rs.IsEOF(); rs.MoveNext())
                rets << Ret{val(rs, 0), val(rs, 1), val(rs, 2), val(rs, 3), val(rs, 4)};
        }
        for (const Ret &r : rets) {
            KpMoney left;
            if (!qty(arr[3], &left))
                return 0;
            if (left.isZero())
                break;
            if (!PatchLedgerRows(nFamily, r.key, r.date, d, billId, r.order, detId, contract, mtrlName, r.piece,
                                 r.qtty, arr, pHooker))
                return 0;
        }
        return 1;
    }
    arr[1] = (p - rq).toString();
    arr[3] = QStringLiteral("0");
    if (p <= KpMoney())
        return 1;
    if (!reduceSettleSurplus(f, contract, mtrlName, rq, pHooker))
        return 0;
    // first in, first out: the open batches, ten at a time
    KpMoney remaining = rq;
    QString cDate = QStringLiteral("NULL"), cBill = QStringLiteral("NULL"), cDet = QStringLiteral("NULL");
    bool covered = false;
    while (!covered) {
        struct Batch { QString key, date, billId, detId; KpMoney surplus; };
        QList<Batch> open;
        {
            CKpRs rs;
            if (!read(rs, QStringLiteral("select top 10 tblId,thisDate,billId,billDetId,surplusQtty from %1 where %2 and tblName='%3' "
                                         "and surplusQtty>0%4")
                              .arg(rlLatin(f.ledger), keyOf(contract, mtrlName), rlLatin(f.batchTbl), kOldestFirst)))
                return 0;
            for (; !rs.IsEOF(); rs.MoveNext()) {
                Batch b{val(rs, 0), QString(), val(rs, 2), val(rs, 3), dbQty(val(rs, 4))};
                if (!day(val(rs, 1), &b.date))
                    return 0;
                open << b;
            }
        }
        if (open.isEmpty()) {
            cDate = cBill = cDet = QStringLiteral("NULL");
            break;
        }
        for (const Batch &b : open) {
            cDate = dlit(b.date);
            cBill = lit(b.billId);
            cDet = lit(b.detId);
            KpMoney left = b.surplus - remaining;
            if (left < KpMoney())
                left = KpMoney();
            if (!exec(pHooker, QStringLiteral("update %1 set surplusQtty=%2 where tblId=%3").arg(rlLatin(f.ledger), left.toString(), b.key)))
                return 0;
            if (b.surplus >= remaining) {
                covered = true;
                break;
            }
            // the part of the return that this batch closes
            remaining -= b.surplus;
            const QStringList part = {QStringLiteral("0"), (p - rq + remaining).toString(), QStringLiteral("0"),
                                      QStringLiteral("0"), cDate, cBill, cDet};
            if (!InsertLedgerRow(nFamily, kind, d, billType, billId, QString(), detId, contract, mtrlId, mtrlName, spec,
                                 QString(), b.surplus.toString(), batchPiece, batchQtty, part, pHooker)
                || !LinkNextDates(nFamily, d, contract, mtrlName, pHooker))
                return 0;
        }
    }
    const QStringList rest = {QStringLiteral("0"), (p - rq).toString(), QStringLiteral("0"), QStringLiteral("0"),
                              cDate, cBill, cDet};
    if (!InsertLedgerRow(nFamily, kind, d, billType, billId, QString(), detId, contract, mtrlId, mtrlName, spec, retPiece,
                         remaining.toString(), batchPiece, batchQtty, rest, pHooker))
        return 0;
    arr << QStringLiteral("1");
    return 1;
}

int AppendLedgerRow(int nFamily, const QString &kind, const QString &date, const QString &billType,
                    const QString &billId, const QString &billOrder, const QString &detId, const QString &contract,
                    const QString &mtrlId, const QString &mtrlName, const QString &spec, const QString &retPiece,
                    const QString &retQtty, const QString &batchPiece, const QString &batchQtty, CKpDOHooker *pHooker)
{
    const Family &f = fam(nFamily);
    const Kind k = kindOf(f, kind);
    QString d;
    if (!day(date, &d))
        return 0;
    const QString key = keyOf(contract, mtrlName);
    if (k == Kind::Batch || k == Kind::Return) {
        QStringList arr;
        if (!LinkNextDates(nFamily, d, contract, mtrlName, pHooker)
            || !RecalcOnRent(nFamily, kind, d, billId, detId, contract, mtrlId, billType, mtrlName, spec, retPiece,
                             retQtty, batchPiece, batchQtty, arr, pHooker))
            return 0;
        return InsertLedgerRow(nFamily, kind, d, billType, billId, QString(), detId, contract, mtrlId, mtrlName, spec,
                               retPiece, retQtty, batchPiece, batchQtty, arr, pHooker);
    }
    if (k != Kind::Stop && k != Kind::Settle)
        return 0;
    CKpRs rs;
    const QString which = k == Kind::Stop ? QStringLiteral("thisDate<%1").arg(dlit(d)) : movements(f);
    if (!read(rs, QStringLiteral("select top 1 onrentPiece,onrentQtty from %1 where %2 and %3%4").arg(rlLatin(f.ledger), key, which, kLastFirst)))
        return 0;
    const bool found = !rs.IsEOF();
    QString piece = found ? val(rs, 0) : QString(), bal = found ? val(rs, 1) : QString();
    rs.Close();
    if (!found && k == Kind::Settle)
        return 1;
    if (piece.isEmpty())
        piece = QStringLiteral("0");
    const KpMoney b = dbQty(bal);
    if (bal.isEmpty())
        bal = QStringLiteral("0");
    else
        bal = b.toString();
    QString in = retQtty, out = batchQtty;
    if (found) {
        if (b < KpMoney())
            in = (-b).toString();
        else if (b > KpMoney() || k == Kind::Settle)
            out = b.toString();
    }
    if (k == Kind::Stop) {
        const QStringList arr = found ? QStringList{piece, bal, piece, bal, QStringLiteral("NULL"), QStringLiteral("NULL"), QStringLiteral("NULL")}
                                      : QStringList(7, QStringLiteral("NULL"));
        return InsertLedgerRow(nFamily, kind, d, billType, billId, billOrder, detId, contract, mtrlId, mtrlName, spec,
                               retPiece, in, batchPiece, out, arr, pHooker);
    }
    const bool nonNeg = !(b < KpMoney());
    const QStringList arr = {piece, bal, nonNeg ? piece : QStringLiteral("0"), nonNeg ? bal : QStringLiteral("0"),
                             QStringLiteral("NULL"), QStringLiteral("NULL"), QStringLiteral("NULL")};
    // the settled rows keep their figures and carry the settlement's id
    if (!exec(pHooker, QStringLiteral("update %1 set copyInQtty=inQtty,copyOnrentPiece=onrentPiece,copyOnrentQtty=onrentQtty,"
                                      "copySurplusPiece=surplusPiece,copySurplusQtty=surplusQtty,forSettle=%2 where %3 and %4 and thisDate<=%5")
                           .arg(rlLatin(f.ledger), str(billId), key, kUnsettled, dlit(d))))
        return 0;
    if (!InsertLedgerRow(nFamily, kind, d, billType, billId, QString(), detId, contract, mtrlId, mtrlName, spec, retPiece,
                         in, batchPiece, out, arr, pHooker))
        return 0;
    // snapshot of the rows from the first open one on
    Pos open;
    if (!readPos(QStringLiteral("select top 1 thisDate,billOrder from %1 where %2 and ((tblName='%3' and (corrpdBillId is null or "
                                "corrpdBillId='')) or surplusQtty<>0)%4")
                     .arg(rlLatin(f.ledger), key, rlLatin(f.returnTbl), kOldestFirst),
                 &open))
        return 0;
    if (!open.found)
        return 1;
    return exec(pHooker, QStringLiteral("insert into %1 (%2,copyForSettle) select %3,forSettle from %4 where %5 and %6")
                             .arg(rlLatin(f.copy), colList(), colList({{QStringLiteral("forSettle"), str(billId)}}), rlLatin(f.ledger), key,
                                  fromPos(open.date, open.order, true)));
}

int RebuildLedgerAfter(int nFamily, const QString &contract, const QString &word, const QStringList &materials,
                       CKpDOHooker *pHooker)
{
    const Family &f = fam(nFamily);
    if (materials.isEmpty())
        return 1;
    QString settle;
    bool found = false;
    if (!word.isEmpty()
        && !readOne(QStringLiteral("select top 1 %1 from %2 where %3=%4 and %1<>%5 order by endDate desc")
                        .arg(rlLatin(f.settleKey), rlLatin(f.settleTbl), rlLatin(f.contractCol), str(contract), str(word)),
                    &settle, &found))
        return 0;
    if (!found || settle.isEmpty())
        return exec(pHooker, QStringLiteral("delete from %1 where contractId=%2 and mtrlName in (%3)")
                                 .arg(rlLatin(f.ledger), str(contract), quotedList(materials)));
    for (const QString &m : materials) {
        const QString key = keyOf(contract, m);
        Pos first;
        if (!readPos(QStringLiteral("select top 1 thisDate,billOrder from %1 where forSettle=%2 and %3 order by thisDate,billOrder")
                         .arg(rlLatin(f.copy), str(settle), key),
                     &first))
            return 0;
        if (first.found) {
            const QString from = fromPos(first.date, first.order, true);
            if (!exec(pHooker, QStringLiteral("delete from %1 where %2 and %3").arg(rlLatin(f.ledger), key, from))
                || !exec(pHooker, QStringLiteral("insert into %1 (%2) select %3 from %4 where forSettle=%5 and %6 and %7")
                                      .arg(rlLatin(f.ledger), colList(),
                                           colList({{QStringLiteral("forSettle"), QStringLiteral("copyForSettle")},
                                                    {QStringLiteral("copyInQtty"), QStringLiteral("NULL")}}),
                                           rlLatin(f.copy), str(settle), key, from)))
                return 0;
            continue;
        }
        Pos own;
        if (!readPos(QStringLiteral("select top 1 thisDate,billOrder from %1 where %2 and tblName='%3' and billId=%4%5")
                         .arg(rlLatin(f.ledger), key, rlLatin(f.settleTbl), str(settle), kLastFirst),
                     &own))
            return 0;
        // the settlement's own row stays: it opens the period that is posted again
        const QString del = own.found ? QStringLiteral("delete from %1 where %2 and %3").arg(rlLatin(f.ledger), key, fromPos(own.date, own.order, false))
                                      : QStringLiteral("delete from %1 where %2 and %3").arg(rlLatin(f.ledger), key, kUnsettled);
        if (!exec(pHooker, del))
            return 0;
    }
    return 1;
}

int PostInsideLedger(int nFamily, const QString &kind, const QString &date, const QString &billType,
                     const QString &billId, const QString &billOrder, const QString &detId, const QString &contract,
                     const QString &mtrlId, const QString &mtrlName, const QString &spec, const QString &retPiece,
                     const QString &retQtty, const QString &batchPiece, const QString &batchQtty,
                     const QStringList &materials, CKpDOHooker *pHooker)
{
    const Family &f = fam(nFamily);
    const Kind k = kindOf(f, kind);
    QString d;
    if (!day(date, &d))
        return 0;
    if (k == Kind::Stop) {
        QString bal;
        bool found = false;
        if (!readOne(QStringLiteral("select top 1 onrentQtty from %1 where %2 and thisDate<%3 and tblName<>'%4'%5")
                         .arg(rlLatin(f.ledger), keyOf(contract, mtrlName), dlit(d), rlLatin(f.stopTbl), kLastFirst),
                     &bal, &found))
            return 0;
        const KpMoney b = dbQty(bal);
        QStringList arr(7, QStringLiteral("NULL"));
        arr[1] = b.toString();
        const bool pos = b > KpMoney();
        return InsertLedgerRow(nFamily, kind, d, billType, billId, billOrder, detId, contract, mtrlId, mtrlName, spec,
                               retPiece, pos ? retQtty : (-b).toString(), batchPiece, pos ? b.toString() : batchQtty, arr,
                               pHooker);
    }
    QList<Posting> rows;
    if (!collect(f, contract, materials, QString(), &billId, &rows))
        return 0;
    QString word;
    if (k == Kind::Settle) {
        word = billId;
    } else {
        // any listed material with a settlement on or before the date: the rebuild starts there
        QString v;
        bool found = false;
        if (!readOne(QStringLiteral("select top 1 tblId from %1 where contractId=%2 and mtrlName in (%3) and tblName='%4' and thisDate<=%5")
                         .arg(rlLatin(f.ledger), str(contract), quotedList(materials), rlLatin(f.settleTbl), dlit(d)),
                     &v, &found))
            return 0;
        if (found)
            word = QStringLiteral("Settle");
    }
    if (!RebuildLedgerAfter(nFamily, contract, word, materials, pHooker))
        return 0;
    return repost(nFamily, rows, pHooker);
}

int StopBillMaterials(int nFamily, const QString &date, const QString &contract, const QList<RentBillRow> &rows,
                      CKpDOHooker *pHooker)
{
    const Family &f = fam(nFamily);
    QString d;
    if (!day(date, &d))
        return 0;
    struct Marker { QString date, order, billType, billId; };
    QList<Marker> markers;
    {
        CKpRs rs;
        if (!read(rs, QStringLiteral("select thisDate,billOrder,billType,billId from %1 where contractId=%2 and tblName='%3' "
                                     "and mtrlId is null and thisDate>=%4 order by billOrder desc,thisDate")
                          .arg(rlLatin(f.ledger), str(contract), rlLatin(f.stopTbl), dlit(d))))
            return 0;
        for (; !rs.IsEOF(); rs.MoveNext()) {
            Marker m{QString(), val(rs, 1), val(rs, 2), val(rs, 3)};
            if (!day(val(rs, 0), &m.date))
                return 0;
            markers << m;
        }
    }
    for (const Marker &m : markers) {
        QStringList done;
        for (const RentBillRow &r : rows) {
            if (done.contains(r.mtrlName))
                continue;
            done << r.mtrlName;
            // one stop row per material and marker (a stop writes a begin and an end set)
            QString v;
            bool found = false;
            if (!readOne(QStringLiteral("select top 1 tblId from %1 where %2 and billId=%3 and billOrder=%4")
                             .arg(rlLatin(f.ledger), keyOf(contract, r.mtrlName), str(m.billId), QString::number(m.order.toInt())),
                         &v, &found))
                return 0;
            if (!found
                && !AppendLedgerRow(nFamily, rlLatin(f.stopTbl), m.date, m.billType, m.billId, QString::number(m.order.toInt()),
                                    QString(), contract, QString(), r.mtrlName, QString(), QStringLiteral("0"),
                                    QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"), pHooker))
                return 0;
        }
    }
    return 1;
}

int PostRentBill(int nFamily, const QString &billTbl, const QString &billType, const QString &billId,
                 const QString &detIds, const QString &date, const QString &billOrder, const QString &detKeyCol,
                 const QString &mode, CKpDOHooker *pHooker)
{
    const Family &f = fam(nFamily);
    const Kind k = kindOf(f, billTbl);
    if (k == Kind::None)
        return 0;
    const bool del = mode.compare(QLatin1String("del"), Qt::CaseInsensitive) == 0;
    if (!billOrder.trimmed().isEmpty() && !isIntText(billOrder))
        return 0;

    // detail filter
    QString filter;
    const QStringList ids = splitIds(detIds);
    if (!ids.isEmpty()) {
        if (k == Kind::Batch) {
            const bool ints = std::all_of(ids.begin(), ids.end(), [](const QString &s) { return isIntText(s); });
            filter = QStringLiteral(" and %1 in (%2)").arg(detKeyCol.isEmpty() ? rlLatin(f.batchDetKey) : detKeyCol,
                                                          ints ? ids.join(u',') : quotedList(ids));
            static const QRegularExpression ident(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
            if (!ident.match(detKeyCol.isEmpty() ? rlLatin(f.batchDetKey) : detKeyCol).hasMatch())
                return 0;
        } else if (k == Kind::Return) {
            const bool sol = detKeyCol.compare(QLatin1String(f.solDetKey), Qt::CaseInsensitive) == 0;
            QStringList keys;
            for (const QString &id : ids)
                keys << str(sol ? QStringLiteral("det-") + id : id);
            filter = QStringLiteral(" and detId in (%1)").arg(keys.join(u','));
        }
    }

    // the bill's rows
    QString sql;
    switch (k) {
    case Kind::Batch:
        sql = QStringLiteral("select %1,%2,%3,materialInfoId,materialName,spec,%4,%5,0,0 from %6 where %7=%8%9")
                  .arg(rlLatin(f.contractCol), rlLatin(f.batchDate), rlLatin(f.batchDetKey), rlLatin(f.batchPiece), rlLatin(f.batchQtty),
                       rlLatin(f.batchView), rlLatin(f.batchBill), str(billId), filter);
        break;
    case Kind::Return:
        sql = QStringLiteral("select contractId,billDate,detId,mtrlId,mtrlName,spec,batchPiece,batchQtty,retPiece,retQtty from "
                             "(select %1 as contractId,%2 as billDate,cstr(%3) as detId,materialInfoId as mtrlId,"
                             "materialName as mtrlName,spec,0 as batchPiece,0 as batchQtty,%4 as retPiece,%5 as retQtty "
                             "from %7 where %6=%10 union all select %1,%2,'det-'+cstr(%8),dmMtrlId,dmMtrlName,dmMtrlSpec,0,0,dmPiece,dmQtty "
                             "from %9 where isLost='是' and %6=%10) u where 1=1%11")
                  .arg(rlLatin(f.contractCol), rlLatin(f.returnDate), rlLatin(f.returnDetKey), rlLatin(f.returnPiece), rlLatin(f.returnQtty),
                       rlLatin(f.returnBill), rlLatin(f.returnView), rlLatin(f.solDetKey), rlLatin(f.solView))
                  .arg(str(billId), filter);
        break;
    case Kind::Settle:
        sql = QStringLiteral("select %1,endDate from %2 where %3=%4").arg(rlLatin(f.contractCol), rlLatin(f.settleTbl), rlLatin(f.settleKey), str(billId));
        break;
    default:
        sql = QStringLiteral("select %1 from %2 where %3=%4").arg(rlLatin(f.contractCol), rlLatin(f.stopTbl), rlLatin(f.stopKey), str(billId));
        break;
    }
    QList<RentBillRow> rows;
    {
        CKpRs rs;
        if (!read(rs, sql))
            return 0;
        for (; !rs.IsEOF(); rs.MoveNext()) {
            RentBillRow r;
            r.contract = val(rs, 0);
            if (k == Kind::Stop) {
                rows << r;
                continue;
            }
            const QString dt = val(rs, 1);
            if (!dt.isEmpty() && !day(dt, &r.date))
                return 0;
            if (k == Kind::Settle) {
                rows << r;
                continue;
            }
            r.detId = val(rs, 2);
            r.mtrlId = val(rs, 3);
            r.mtrlName = val(rs, 4);
            r.spec = val(rs, 5);
            QString *figs[4] = {&r.batchPiece, &r.batchQtty, &r.retPiece, &r.retQtty};
            for (int i = 0; i < 4; ++i) {
                const QString t = val(rs, 6 + i);
                KpMoney m;
                if (!KpMoney::parse(t, &m)) {
                    logBadQuantity(billId, r.detId, t);
                    return 0;
                }
                *figs[i] = m.toString();
            }
            rows << r;
        }
    }
    if (rows.isEmpty())
        return 1;
    const QString contract = rows.first().contract;
    QString d;
    if (!date.trimmed().isEmpty() && !day(date, &d))
        return 0;

    if (del) {
        if (k == Kind::Settle || k == Kind::Stop)
            return RemoveBillRows(nFamily, billTbl, billId, QString(), pHooker);
        QStringList readIds;
        for (const RentBillRow &r : rows)
            readIds << r.detId;
        if (!RemoveBillRows(nFamily, billTbl, billId, quotedList(readIds), pHooker))
            return 0;
        QStringList done;
        for (const RentBillRow &r : rows) {
            if (done.contains(r.mtrlName))
                continue;
            done << r.mtrlName;
            const QString billDate = r.date.isEmpty() ? d : r.date;
            if (billDate.isEmpty())
                return 0;
            Pos settled;
            if (!readPos(QStringLiteral("select top 1 thisDate,billOrder from %1 where %2 and tblName='%3' and thisDate<=%4%5")
                             .arg(rlLatin(f.ledger), keyOf(r.contract, r.mtrlName), rlLatin(f.settleTbl), dlit(billDate), kLastFirst),
                         &settled))
                return 0;
            QList<Posting> again;
            const QString after = settled.found ? QStringLiteral(" and ") + fromPos(settled.date, settled.order, false) : QString();
            if (!collect(f, r.contract, {r.mtrlName}, after, nullptr, &again)
                || !RebuildLedgerAfter(nFamily, r.contract, settled.found ? QStringLiteral("settle") : QString(), {r.mtrlName}, pHooker)
                || !repost(nFamily, again, pHooker))
                return 0;
        }
        return 1;
    }

    if (k == Kind::Settle || k == Kind::Stop) {
        if (d.isEmpty() && !rows.first().date.isEmpty())
            d = rows.first().date;
        if (d.isEmpty())
            return 0;
        const bool stop = k == Kind::Stop;
        QStringList materials;
        {
            CKpRs rs;
            if (!read(rs, QStringLiteral("select distinct mtrlName from %1 where contractId=%2 and %3 order by mtrlName")
                              .arg(rlLatin(f.ledger), str(contract), movements(f))))
                return 0;
            for (; !rs.IsEOF(); rs.MoveNext())
                materials << val(rs, 0);
        }
        QStringList inside, append;
        for (const QString &m : materials) {
            QString v;
            bool before = false, later = false;
            if (!readOne(QStringLiteral("select top 1 onrentQtty from %1 where %2 and %3 and thisDate<=%4%5")
                             .arg(rlLatin(f.ledger), keyOf(contract, m), movements(f), dlit(d), kLastFirst),
                         &v, &before))
                return 0;
            if (!before || (stop && dbQty(v).isZero()))
                continue;
            if (!readOne(QStringLiteral("select top 1 onrentQtty from %1 where %2 and %3 and thisDate>%4%5")
                             .arg(rlLatin(f.ledger), keyOf(contract, m), movements(f), dlit(d), kLastFirst),
                         &v, &later))
                return 0;
            if (later && !(stop && dbQty(v).isZero()))
                inside << m;
            else
                append << m;
        }
        const QString zero = QStringLiteral("0");
        for (const QString &m : inside) {
            const int ok = stop ? PostInsideLedger(nFamily, billTbl, d, billType, billId, billOrder, QString(), contract,
                                                   QString(), m, QString(), zero, zero, zero, zero, {}, pHooker)
                                : InsertLedgerRow(nFamily, billTbl, d, billType, billId, QString(), QString(), contract,
                                                  QString(), m, QString(), zero, zero, zero, zero, defaultArray(), pHooker);
            if (!ok)
                return 0;
        }
        if (!stop && !inside.isEmpty()
            && !PostInsideLedger(nFamily, billTbl, d, billType, billId, QString(), QString(), contract, QString(),
                                 QString(), QString(), zero, zero, zero, zero, inside, pHooker))
            return 0;
        for (const QString &m : append)
            if (!AppendLedgerRow(nFamily, billTbl, d, billType, billId, billOrder, QString(), contract, QString(), m,
                                 QString(), zero, zero, zero, zero, pHooker))
                return 0;
        if (!stop)
            return 1;
        return exec(pHooker, QStringLiteral("insert into %1 (tblName,thisDate,billOrder,billType,billId,contractId) values (%2,%3,%4,%5,%6,%7)")
                                 .arg(rlLatin(f.ledger), str(billTbl), dlit(d), QString::number(billOrder.trimmed().toInt()),
                                      str(billType), str(billId), str(contract)));
    }

    // a batch or return bill
    if (d.isEmpty())
        d = rows.first().date;
    if (d.isEmpty())
        return 0;
    if (!StopBillMaterials(nFamily, d, contract, rows, pHooker))
        return 0;
    QStringList rebuild;
    for (const RentBillRow &r : rows) {
        QString v;
        bool later = false;
        if (!readOne(QStringLiteral("select top 1 tblId from %1 where %2 and thisDate>%3").arg(rlLatin(f.ledger), keyOf(r.contract, r.mtrlName), dlit(d)),
                     &v, &later))
            return 0;
        int ok;
        if (later) {
            ok = InsertLedgerRow(nFamily, billTbl, d, billType, billId, QString(), r.detId, r.contract, r.mtrlId,
                                 r.mtrlName, r.spec, r.retPiece, r.retQtty, r.batchPiece, r.batchQtty, defaultArray(), pHooker);
            if (!rebuild.contains(r.mtrlName))
                rebuild << r.mtrlName;
        } else {
            ok = AppendLedgerRow(nFamily, billTbl, d, billType, billId, QString(), r.detId, r.contract, r.mtrlId,
                                 r.mtrlName, r.spec, r.retPiece, r.retQtty, r.batchPiece, r.batchQtty, pHooker);
        }
        if (!ok)
            return 0;
    }
    if (rebuild.isEmpty())
        return 1;
    return PostInsideLedger(nFamily, billTbl, d, billType, billId, QString(), QString(), contract, QString(), QString(),
                            QString(), QString(), QString(), QString(), QString(), rebuild, pHooker);
}
