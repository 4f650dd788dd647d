// The stocktaking: book stock, differences, its stock-ledger rows, the seals of the project's bills.
#include "app/material/DHStockBills.h"

#include "app/KpMoney.h"
#include "app/PostingCommon.h"
#include "app/PostingHelpers.h"

using namespace kppost;

namespace {

constexpr quint32 kStockInvtDO = 255;

// The bills a stocktaking seals: table, project column, date column.
struct InvtSealed
{
    const char *table, *projCol, *dateCol;
};
// A transfer is listed twice, by its source and by its destination project, so a stocktaking of
// either project seals it. The names go into the statement as they stand, and each table named
// here needs an isInvt column.
constexpr InvtSealed kInvtSealed[] = {
    {"mtrlInstock", "projectId", "inStockDate"}, {"mtrlRefund", "projectId", "refundDate"},      {"mtrlConsume", "projectId", "consumeDate"},
    {"mtrlReturnInstock", "projectId", "mtrlReturnDate"}, {"mtrlMove", "srcProjId", "moveDate"}, {"mtrlMove", "desProjId", "moveDate"},
    {"mtrlLoss", "projectId", "lossDate"},       {"mtrlRentIn", "projectId", "rentInDate"},     {"RIReturn", "projectId", "RIReturnDate"},
};

QString invtL(const char *s) { return QString::fromLatin1(s); }

// A day as a literal of the statements; a day's end is the next day's start.
QString invtDay(const QDate &d) { return u'#' + d.toString(QStringLiteral("yyyy-MM-dd")) + u'#'; }

// The latest other stocktaking's day (of the stock, or of any stock of the project when stock is
// null), 1900-01-01 when there is none; false when the query fails.
bool invtPrevious(const QString &id, const QString &project, const QString *stock, QDate *out)
{
    // The grouping makes the query return no row, rather than one null row, when there is no other
    // stocktaking. The bill's own id is excluded, so the question can be asked for a bill that is
    // already saved.
    const QString sql = stock ? QStringLiteral("select max(invtDate) from mtrlStockInvt where invtId<>'%1' and projectId='%2' and stockName='%3' "
                                               "group by projectId,stockName ").arg(q(id), q(project), q(*stock))
                              : QStringLiteral("select max(invtDate) from mtrlStockInvt where invtId<>'%1' and projectId='%2' group by projectId")
                                    .arg(q(id), q(project));
    QString last;
    if (first(sql, &last) < 0)
        return false;
    // An empty or unreadable day falls back to the same floor as a missing one.
    if (last.isEmpty() || !parseDate(last, out))
        *out = QDate(1900, 1, 1);
    return true;
}

// a x b, rounded half away from zero at the money scale.
KpMoney invtMul(KpMoney a, KpMoney b)
{
    // Both operands are scaled by kUnit, so the raw product is scaled by kUnit squared and one
    // division restores the scale; the wide type keeps the product from overflowing. Integer
    // division truncates toward zero, so half a unit is added on the side of the sign first: a raw
    // product of 2.5 kUnit gives 3 units, one of -2.5 kUnit gives -3.
    const __int128 p = __int128(a.units()) * b.units();
    const __int128 half = KpMoney::kUnit / 2;
    return KpMoney::fromUnits(qint64(p >= 0 ? (p + half) / KpMoney::kUnit : (p - half) / KpMoney::kUnit));
}

// isInvt of the project's bills dated after `after` and on or before `until`.
int invtSeal(CKpDOHooker *h, const QString &project, const QDate &after, const QDate &until, bool sealed)
{
    for (const InvtSealed &t : kInvtSealed) {
        // The upper bound is the start of the next day, so a bill that carries a time on the last
        // day still counts: until the 30th is asked as before the 31st.
        QString sql = QStringLiteral("update %1 set isInvt='%2' where %3='%4' and %5<%6")
                          .arg(invtL(t.table), sealed ? QStringLiteral("是") : QStringLiteral("否"), invtL(t.projCol), q(project), invtL(t.dateCol),
                               invtDay(until.addDays(1)));
        // An invalid date means no lower bound. Otherwise the day itself stays out: with after on
        // the 10th the update starts at the 11th.
        if (after.isValid())
            sql += QStringLiteral(" and %1>=%2").arg(invtL(t.dateCol), invtDay(after.addDays(1)));
        if (!exec(h, sql))
            return 0;
    }
    return 1;
}

}  // namespace

CDHMtrlInvt::CDHMtrlInvt() : CKpStockHead({kStockInvtDO, "mtrlStockInvt", "invtId", "invtDate", QString()}) {}

// Another stocktaking of the same project and stock on the same or a later day makes this one
// read-only, since the later book quantity was summed over this one's ledger rows. A bill whose
// row or date cannot be read is read-only too.
int CDHMtrlInvt::IsUpdRO()
{
    QStringList head;
    QDate day;
    if (!kpbill::readRow(QStringLiteral("select projectId,stockName,invtDate from mtrlStockInvt where invtId='%1'").arg(q(m_strRowID)), &head)
        || !parseDate(head[2], &day))
        return 1;
    QString later;
    if (first(QStringLiteral("select count(*) from mtrlStockInvt where invtId<>'%1' and projectId='%2' and stockName='%3' and invtDate>=%4")
                  .arg(q(m_strRowID), q(head[0]), q(head[1]), invtDay(day)),
              &later)
        < 0)
        return 0;
    return later.toInt() > 0 ? 1 : 0;
}

// Works from the saved bill: it sums the book stock per line, writes the differences back to the
// lines and into the stock ledger, then sets the head's totals, seals the project's bills and
// refreshes the current stock. A failing step returns 0; a bill with nothing to post returns 1.
int CDHMtrlInvt::TrgForIns()
{
    if (!PostsNow())
        return 1;
    const QString id = m_strRowID;
    QList<QStringList> lines;
    if (!kpbill::readRows(QStringLiteral("select projectId,stockName,invtDate,materialInfoId,materialName,spec,unit,preInPrice,realQtty,realAmt "
                                         "from v_mtrlStockInvtDet_dq where invtId='%1'").arg(q(id)),
                          &lines))
        return 0;
    if (lines.isEmpty())
        return 1;
    // The view repeats the head's project, stock and date on the lines, so the first line speaks
    // for the whole bill.
    const QString project = lines[0][0], stock = lines[0][1];
    QDate day, previous;
    if (!parseDate(lines[0][2], &day))
        return refuse(this, QStringLiteral("日期格式不正确 "));
    if (!invtPrevious(id, project, &stock, &previous))
        return 0;
    // A second stocktaking of the same project and stock on the same day is refused as well, which
    // keeps their order by date unambiguous.
    if (day <= previous)
        return kpbill::refuseAt(this, QStringLiteral("本次库存盘点日期必须大于上次库存盘点日期，请重新填写盘点日期！"), QStringLiteral("invtDate"));
    const QString date = day.toString(QStringLiteral("yyyy-MM-dd"));
    KpMoney bookTotal, diffTotal;
    QList<QPair<QString, QString>> touched;
    for (const QStringList &l : lines) {
        const QString mtrl = l[3];
        QString sum;
        // The sum takes in the counted day itself and does not leave out this bill's own rows.
        // Rows from an earlier posting of the bill must therefore be gone before this runs, or
        // they would be counted as book stock.
        if (first(QStringLiteral("select sum(addQtty) as actQtty from v_mtrlBill where projectId='%1' and stockName='%2' and materialInfoId='%3' "
                                 "and stockDate<%4 group by projectId,stockName,materialInfoId")
                      .arg(q(project), q(stock), q(mtrl), invtDay(day.addDays(1))),
                  &sum)
            < 0)
            return 0;
        KpMoney price, realQtty, realAmt;
        const KpMoney bookQtty = KpMoney::fromDb(sum);
        if (!kpbill::money(this, l[7], &price) || !kpbill::money(this, l[8], &realQtty) || !kpbill::money(this, l[9], &realAmt))
            return 0;
        // With price 2.50, book quantity 100, counted quantity 96 and counted amount 240, the book
        // amount is 250, the quantity difference -4 and the amount difference -10.
        const KpMoney bookAmt = invtMul(price, bookQtty), diffQtty = realQtty - bookQtty, diffAmt = realAmt - bookAmt;
        bookTotal += bookAmt;
        diffTotal += diffAmt;
        const KpMoney zero;
        // A shortage goes out and a surplus comes in, both as positive numbers, while addQtty
        // keeps the sign: a difference of -4 posts in 0, out 4, add -4, and the ledger then sums
        // to the counted quantity. The first arg call fills %1 to %9, the second the remaining %10
        // to %13.
        if (!exec(this, QStringLiteral("update mtrlStockInvtDet set actQtty=%1,actAmt=%2,PLQtty=%3,PLAmt=%4 where invtId='%5' and materialInfoId='%6'")
                            .arg(bookQtty.toFixed(3), bookAmt.toFixed(3), diffQtty.toFixed(3), diffAmt.toFixed(3), q(id), q(mtrl)))
            || !exec(this, QStringLiteral("insert into v_mtrlBill(tblName,stockDate,billType,billId,inQtty,outQtty,addQtty,materialInfoId,projectId,"
                                          "stockName,materialname,spec,unit,price,amount) values('mtrlStockInvt','%1','材料库存盘点','%2',%3,%4,%5,"
                                          "'%6','%7','%8','%9','%10','%11',%12,%13)")
                               .arg(date, q(id), (diffQtty > zero ? diffQtty : zero).toFixed(3), (diffQtty > zero ? zero : -diffQtty).toFixed(3),
                                    diffQtty.toFixed(3), q(mtrl), q(project), q(stock), q(l[4]))
                               .arg(q(l[5]), q(l[6]), price.toFixed(3), diffAmt.toFixed(3))))
            return 0;
        touched << qMakePair(project, mtrl);
    }
    // The seal has no lower bound and covers the whole project, not just this stock. The current
    // stock is refreshed last, when the ledger already holds the new rows.
    return exec(this, QStringLiteral("update mtrlStockInvt set actTtlAmt=%1,PLTtlAmt=%2 where invtId='%3'").arg(bookTotal.toFixed(3), diffTotal.toFixed(3), q(id)))
        && invtSeal(this, project, QDate(), day, true) && RefreshMtrlCurrStock(touched, this);
}

// The return value is 0 on every path; success or failure is told through ok alone.
int CDHMtrlInvt::TrgInsteadDel(int *ok)
{
    *ok = 1;
    if (!PostsNow())
        return 0;
    const QString id = m_strRowID;
    QList<QStringList> found;
    if (!kpbill::readRows(QStringLiteral("select projectId,stockName,invtDate from mtrlStockInvt where invtId='%1'").arg(q(id)), &found)) {
        *ok = 0;
        return 0;
    }
    // A bill that is not there has nothing to take back and is no failure, unlike a query that
    // fails.
    if (found.isEmpty())
        return 0;
    const QString project = found[0][0];
    QDate day, previous;
    // The ledger rows name the materials whose current stock must be refreshed, so they are read
    // before they are deleted.
    QList<QStringList> rows;
    // the bills stay sealed up to the latest stocktaking that remains in the project, of any stock
    if (!parseDate(found[0][2], &day) || !invtPrevious(id, project, nullptr, &previous)
        || !kpbill::readRows(QStringLiteral("select distinct projectId,materialInfoId from v_mtrlBill where tblName='mtrlStockInvt' and billId='%1'").arg(q(id)),
                             &rows)) {
        *ok = 0;
        return 0;
    }
    QList<QPair<QString, QString>> touched;
    for (const QStringList &r : rows)
        touched << qMakePair(r[0], r[1]);
    // Only the days after the remaining stocktaking are opened: with one left on the 10th and this
    // one on the 31st, bills from the 11th to the 31st are unsealed. If another stocktaking of the
    // project has the same or a later day, nothing is unsealed.
    if (!exec(this, QStringLiteral("delete from v_mtrlBill where tblName='mtrlStockInvt' and billId='%1' ").arg(q(id)))
        || (previous < day && !invtSeal(this, project, previous, day, false)) || !RefreshMtrlCurrStock(touched, this))
        *ok = 0;
    return 0;
}

int CDHMtrlInvt::SetBillInpFoot(_st_dhAddInfoParam *param)
{
    const QString ideo(QChar(0x3000));
    const QString sep = QStringLiteral("\t\t<br>") + ideo + u' ' + QString(3, QChar(0x3000)) + u' ';
    param->bWrap = 1;
    // The kinds of bill listed in the second note match the tables in kInvtSealed, so a change to
    // one needs the same change in the other.
    param->strText = QStringLiteral("说明：  ")
                     + QStringLiteral("1、账面信息和盈亏信息无须手工填写，保存单据后系统会内部计算并显示。盘点后系统会自动调整账面库存，使其与实际库存保持一致。") + sep
                     + QStringLiteral("2、材料库存盘点后，“盘点日期”内该工程所涉及的业务单据将不允许修改（即封账）。新业务请在最后一次“盘点日期”之后开始。") + sep + ideo
                     + u' ' + QStringLiteral("涉及业务单据：材料采购、材料退货、材料调拨、领料出库、退料入库、材料报损、材料租入和材料还租。") + sep
                     + QStringLiteral("3、选择具体“工程名称”，系统会自动加载相关盘点材料，数据信息来自于【工程材料库存上下限设置】。");
    return 1;
}
