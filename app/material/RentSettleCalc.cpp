// Rent settlement computation: source query, the four methods, stops, surcharges, compensation.
#include "app/material/RentSettleCalc.h"

#include "app/PostingCommon.h"
#include "app/material/RentLedger.h"
#include "core/data/KpRs.h"

#include <QDate>

using namespace Qt::StringLiterals;

namespace {

QString rscL(const char *s) { return QString::fromUtf8(s); }

// "%.4f" of a figure, and the figure read back from that text.
QString rscF4(double v) { return QString::asprintf("%.4f", v); }
double rscRound4(double v) { return rscF4(v).toDouble(); }
// Empty text, as a null column may yield, counts as zero, and so does text that is not a number.
// The methods rely on this for movements without a daily price.
double rscNum(const QString &s) { return s.trimmed().isEmpty() ? 0.0 : s.trimmed().toDouble(); }

// The first ten characters are parsed, so a time part after the day is ignored. Text that is no
// date gives an invalid QDate.
QDate rscDate(const QString &s) { return QDate::fromString(s.left(10), QStringLiteral("yyyy-MM-dd")); }
QString rscDay(const QDate &d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }

// One record set read whole: the rows' texts by column name.
struct RscRow
{
    // The texts stand in the order of the column list given to rscRead, not in the order of the
    // select. Indexes such as r[6] must be changed together with that list.
    QStringList v;
    QString operator[](int i) const { return v.value(i); }
};

// The result is emptied before the query runs, so after a failure the caller holds no rows from an
// earlier read. False means the query failed; a query without rows returns true and an empty list.
bool rscRead(const QString &sql, const QStringList &cols, QList<RscRow> &out)
{
    out.clear();
    CKpRs rs;
    if (!rs.GetRs(sql))
        return false;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        RscRow r;
        for (const QString &c : cols) {
            QString t;
            rs.GetFldVal(c, t);
            r.v << t;
        }
        out << r;
    }
    return true;
}

// What one settlement run shares: the input, the names of the family, the source sub-query and the
// sheet being filled. Input and sheet are held by reference, so the context must not outlive them.
// The helpers build SQL fragments for a given table alias and hide whether the settlement is new
// or already saved.
struct RscCtx
{
    const RentSettleInput &in;
    const RlFamily &f;
    QString src;      // the source sub-query
    QString pfx;      // "RI"
    bool saved = false;
    RentSettleSheet &sheet;

    QString lit(const QString &v) const { return u'\'' + kppost::q(v) + u'\''; }
    // Chooses the movements of this settlement. A saved one reads the rows marked with its id that
    // also carry a snapshot balance; a new one reads the rows no settlement has marked yet.
    QString cond(const QString &alias) const
    {
        return saved ? QStringLiteral("%1.forSettle=%2 and %1.copyOnrentQtty is not null").arg(alias, lit(in.settleId))
                     : QStringLiteral("%1.forSettle is null").arg(alias);
    }
    // Limits a query to batches, returns and settlement rows, which keeps stop rows out of the
    // four methods. The stop computation leaves this condition out.
    QString kinds(const QString &alias) const
    {
        return QStringLiteral("%1.tblName in ('%2','%3','%4')").arg(alias, rscL(f.batchTbl), rscL(f.returnTbl), rscL(f.settleTbl));
    }
    // Prices are matched by contract and material name within this settlement. The left join keeps
    // movements whose material has no price; their price is then null and counts as zero. The
    // template is written with the rent-in column names, which are swapped for those of the family
    // after the arguments are filled in.
    QString join(const QString &alias) const
    {
        return QStringLiteral(" left join (select riContractId,materialName,rentPrice,rentPriceUnit from %1 where RISettleId=%2) b on %3.contractId=b.riContractId and %3.mtrlName=b.materialName ")
            .arg(rscL(f.dayPrice), lit(in.settleId), alias)
            .replace(QLatin1String("riContractId"), rscL(f.contractCol))
            .replace(QLatin1String("RISettleId"), rscL(f.settleKey));
    }
    // A saved settlement is shown from the balances frozen in its snapshot, a new one from the
    // live ledger columns. For alias a, onrentQtty becomes a.copyOnrentQtty when saved and
    // a.onrentQtty otherwise.
    QString onrent(const QString &alias, const char *col) const
    {
        return QStringLiteral("%1.%2%3").arg(alias, saved ? QStringLiteral("copy") : QString(),
                                             saved ? QString::fromLatin1(col).replace(0, 1, QChar(col[0]).toUpper()) : rscL(col));
    }
    void add(RentSheetRowKind k, const QStringList &cells) { sheet.rows.append({k, cells}); }
};

// Builds the SQL expression for the effective date of a movement. A settlement row moves to the
// next day in all four modes, because its balance is carried into the following period. Returns
// get one more day later, in the methods. With a batch on the 1st and its return on the 10th, the
// modes charge 10, 9, 9 and 8 days in the order tested here. An unknown mode gives an empty
// string, which settleSource passes on.
QString rscEffective(const QString &mode, const QString &x)
{
    const QString s = x + rscL("Settle"), r = x + rscL("Return"), st = x + rscL("StopBill");
    if (mode == rscL("算头算尾"))
        return QStringLiteral("iif(g.tblName='%1',DateAdd('d',1,g.thisDate),g.thisDate)").arg(s);
    if (mode == rscL("算头不算尾"))
        return QStringLiteral("iif(g.tblName='%1',DateAdd('d',1,g.thisDate),iif(tblName='%2' , DateAdd('d',-1,g.thisDate) , g.thisDate ) )").arg(s, r);
    if (mode == rscL("算尾不算头"))
        return QStringLiteral("iif(g.tblName='%1' or g.tblName='%2',g.thisDate,DateAdd('d',1,g.thisDate))").arg(r, st);
    // A return on the same day as its batch keeps its date here. Batch on the 5th: it takes effect
    // on the 6th, and the return, after the extra day added by the methods, also on the 6th, so
    // nothing is charged. Moving the return back a day would have credited a day that was never
    // charged.
    if (mode == rscL("头尾都不算"))
        return QStringLiteral("iif(g.tblName='%1',g.thisDate,iif(g.tblName='%2',iif(g.thisDate=g.corrpdDate,g.thisDate,DateAdd('d',-1,g.thisDate)),DateAdd('d',1,g.thisDate)))")
            .arg(st, r);
    return {};
}

// Method 0: the on-rent balance of each material for the days between one movement and the next.
void rscDayBalance(RscCtx &c)
{
    // The effective date of a return is the last day still charged, so the lower balance starts
    // one day later.
    const QString ret = QStringLiteral("iif((a.tblName='ROReturn'or a.tblName='RIReturn'),DateAdd('d',1,a.realDate),a.realDate) as realDate");
    // The order matters: the loop takes the following row as the next movement of the same
    // material, and the last row of a material as its closing balance.
    const QString sql = QStringLiteral("select a.mtrlName,a.spec,a.billType,a.thisDate,a.outPiece,a.outQtty,a.inPiece,a.inQtty,%1 as onP,%2 as onQ,a.nextDate,b.rentPrice,a.tblName,%3 from %4 a%5where %6 and %7 and a.contractId=%8 and a.thisDate<=#%9# order by a.mtrlName,a.thisDate,a.billOrder")
                            .arg(c.onrent(u"a"_s, "onrentPiece"), c.onrent(u"a"_s, "onrentQtty"), ret, c.src, c.join(u"a"_s), c.cond(u"a"_s),
                                 c.kinds(u"a"_s), c.lit(c.in.contract), c.in.endDate);
    QList<RscRow> rows;
    if (!rscRead(sql, {u"mtrlName"_s, u"spec"_s, u"billType"_s, u"thisDate"_s, u"outQtty"_s, u"inQtty"_s, u"onQ"_s, u"rentPrice"_s,
                       u"tblName"_s, u"realDate"_s},
                 rows))
        return;
    // The last movement of a material runs up to this day, exclusive, so the end date itself is
    // charged.
    const QDate after = rscDate(c.in.endDate).addDays(1);
    QString prevName, prevSpec;
    double sumOut = 0, sumIn = 0, lastOn = 0;
    KpMoney sumAmt;
    bool drawn = false;
    for (int i = 0; i < rows.size(); ++i) {
        const RscRow &r = rows[i];
        const QString name = r[0];
        // A change of name closes the previous material before the sums are reset. The test on i
        // covers a first material whose name is empty, which would equal the initial prevName.
        if (name != prevName || i == 0) {
            if (c.in.subtotals && i > 0)
                c.add(RentSheetRowKind::Subtotal, {prevName + rscL("小计"), rscF4(sumOut), rscF4(sumIn), rscF4(lastOn), sumAmt.toFixed(4)});
            sumOut = sumIn = lastOn = 0;
            sumAmt = KpMoney();
            c.add(RentSheetRowKind::Material, {name});
            prevSpec.clear();
        }
        QString type = r[2], outCell = rscF4(rscNum(r[4])), inCell = rscF4(rscNum(r[5]));
        if (rscNum(r[4]) == 0) {
            type = rscL("归还");
            outCell.clear();
        }
        if (rscNum(r[5]) == 0) {
            type = rscL(c.f.batchWord);
            inCell.clear();
        }
        sumOut += rscNum(r[4]);
        sumIn += rscNum(r[5]);
        const double on = rscNum(r[6]);
        // The subtotal shows the latest balance, not a sum, since the balances of successive rows
        // overlap.
        lastOn = on;
        QString spec = r[1] == prevSpec && name == prevName ? QString() : r[1];
        if (r[8].compare(rscL(c.f.settleTbl), Qt::CaseInsensitive) == 0)
            spec += rscL("(转)");
        const QDate eff = rscDate(r[9]);
        // The row is charged from its effective date to the day before the next one. From the 1st
        // to a movement effective on the 11th this gives 10 days; 100 pieces at 0.5 then cost
        // 500.0000. Two movements effective on the same day give the earlier one 0 days, so just
        // the balance after the later one is charged.
        const QDate next = i + 1 < rows.size() && rows[i + 1][0] == name ? rscDate(rows[i + 1][9]) : after;
        const qint64 days = eff.daysTo(next.addDays(-1)) + 1;
        double amt = rscRound4(double(days) * rscRound4(rscNum(r[7])) * on);
        // Without negatives the floor applies to the single row here, whereas method 2 floors the
        // total of a material.
        if (!c.in.negatives && amt < 0)
            amt = 0;
        const KpMoney m = KpMoney::fromDb(rscF4(amt));
        sumAmt += m;
        c.sheet.rent += m;
        c.add(RentSheetRowKind::Data, {QString(), spec, type, r[3].left(10), outCell, inCell, on == 0 ? QString() : rscF4(on),
                                       QString::number(days), rscF4(rscNum(r[7])), rscF4(amt)});
        drawn = true;
        prevName = name;
        prevSpec = r[1];
    }
    if (c.in.subtotals && drawn)
        c.add(RentSheetRowKind::Subtotal, {prevName + rscL("小计"), rscF4(sumOut), rscF4(sumIn), rscF4(lastOn), sumAmt.toFixed(4)});
}

// Method 1: the daily rent per material and day.
void rscDailyRent(RscCtx &c)
{
    // The extra day for returns is added inside the sub-query so that the outer query can group by
    // the shifted date. A batch and a return of the same day therefore stay separate rows when
    // their effective dates differ.
    const QString inner = QStringLiteral("(select g.tblId,g.tblName,g.thisDate,iif((g.tblName='ROReturn'or g.tblName='RIReturn'),DateAdd('d',1,g.realDate),g.realDate) as realDate,g.billOrder,g.billType,g.billId,g.billDetId,g.contractId,g.mtrlId,g.mtrlName,g.spec,g.nextDate,g.outPiece,g.outQtty,g.inPiece,g.inQtty,g.corrpdBillId,g.copyOnrentQtty,g.forSettle from %1 g)")
                              .arg(c.src);
    const QString sql = QStringLiteral("select a.realDate as realDate,sum(a.outQtty*b.rentPrice) as addRent,sum(a.inQtty*b.rentPrice) as subRent,a.thisDate,a.mtrlName from %1 a%2where %3 and %4 and a.contractId=%5 and a.thisDate<=#%6# group by a.mtrlName,a.thisDate,a.realDate order by a.mtrlName,a.thisDate")
                            .arg(inner, c.join(u"a"_s), c.cond(u"a"_s), c.kinds(u"a"_s), c.lit(c.in.contract), c.in.endDate);
    QList<RscRow> rows;
    if (!rscRead(sql, {u"realDate"_s, u"addRent"_s, u"subRent"_s, u"thisDate"_s, u"mtrlName"_s}, rows))
        return;
    const QDate end = rscDate(c.in.endDate);
    QString prevName;
    double running = 0;
    KpMoney sumAmt;
    bool drawn = false;
    for (int i = 0; i < rows.size(); ++i) {
        const RscRow &r = rows[i];
        if (i == 0 || r[4] != prevName) {
            if (c.in.subtotals && i > 0)
                c.add(RentSheetRowKind::Subtotal, {prevName + rscL("小计"), sumAmt.toFixed(4)});
            sumAmt = KpMoney();
            running = 0;
            c.add(RentSheetRowKind::Material, {r[4]});
        }
        prevName = r[4];
        // The daily rent in force is carried from row to row within a material. A batch of 100 at
        // 0.5 raises it to 50 a day, and a later return of 40 lowers it by 20 to 30.
        running += rscNum(r[1]) - rscNum(r[2]);
        const QDate start = rscDate(r[0]);
        // The rate holds until the day before the next movement of the same material, or to the
        // end date for its last one. When the next movement has the same effective date, the
        // period is empty and days becomes 0.
        const QDate stop = i + 1 < rows.size() && rows[i + 1][4] == r[4] ? rscDate(rows[i + 1][0]).addDays(-1) : end;
        // The very last row can take effect after the end date, for example a batch on the end
        // date in a mode that skips the first day. It has no days to charge and is left out.
        if (start > stop && i + 1 == rows.size())
            break;
        const qint64 days = start.daysTo(stop) + 1;
        double amt = rscRound4(double(days) * rscRound4(running));
        const QString shown = !c.in.negatives && amt < 0 ? rscL("0.0000") : rscF4(amt);
        const KpMoney m = KpMoney::fromDb(shown);
        sumAmt += m;
        c.sheet.rent += m;
        c.add(RentSheetRowKind::Data, {r[0].left(10), QString(), QString(), rscF4(rscNum(r[1])), rscF4(rscNum(r[2])), rscF4(running),
                                       r[0].left(10), rscDay(stop), QString::number(days), shown, QString()});
        drawn = true;
    }
    if (c.in.subtotals && drawn)
        c.add(RentSheetRowKind::Subtotal, {prevName + rscL("小计"), sumAmt.toFixed(4)});
}

// The start of a movement under method 2 and the stops: D, and the day count up to `until`.
QString rscPoolDays(bool negatives, const QString &until)
{
    // Without negatives a return dated before its matched batch counts from the batch. The day
    // taken off here is put back by the extra day for returns, so the credit starts exactly when
    // the charge does.
    const QString d = negatives ? QStringLiteral("a.realDate") : QStringLiteral("iif(a.corrpdDate>a.realDate,DateAdd('d',-1,a.corrpdDate),a.realDate)");
    // Both ends are counted. Up to the 31st, a batch effective on the 1st has 31 days and a return
    // effective on the 10th has 21, because it starts on the 11th; the difference is the 10 days
    // the goods were out.
    return QStringLiteral("(DateDiff('d',iif((a.tblName='ROReturn'or a.tblName='RIReturn'),DateAdd('d',1,%1),%1),#%2#)+1)").arg(d, until);
}

// Method 2: every movement charged with its sign up to the end date.
void rscPooling(RscCtx &c)
{
    const QString sql = QStringLiteral("select a.mtrlName,b.rentPriceUnit,a.billId,iif(a.tblName = '%1Settle',DateAdd('d',1,a.thisDate),a.thisDate) as showDate,a.outQtty,a.inQtty,b.rentPrice,%2 as dayAmount,%3 as onQ from %4 a%5where %6 and %7 and a.contractId=%8 and a.thisDate<=#%9# order by a.mtrlName,a.thisDate,a.billOrder")
                            .arg(c.pfx, rscPoolDays(c.in.negatives, c.in.endDate), c.onrent(u"a"_s, "onrentQtty"), c.src, c.join(u"a"_s),
                                 c.cond(u"a"_s), c.kinds(u"a"_s), c.lit(c.in.contract), c.in.endDate);
    QList<RscRow> rows;
    if (!rscRead(sql, {u"mtrlName"_s, u"rentPriceUnit"_s, u"billId"_s, u"showDate"_s, u"outQtty"_s, u"inQtty"_s, u"rentPrice"_s,
                       u"dayAmount"_s, u"onQ"_s},
                 rows))
        return;
    QString prevName;
    double sumOut = 0, sumIn = 0, lastOn = 0, matAmt = 0;
    // Ends a material and must run while prevName still names it. The floor works on the sum of
    // the material because single returns are negative by design: 100 pieces at 0.5 give 1550 for
    // 31 days and -1050 for the 21 days after their return, leaving 500.
    auto close = [&] {
        const double a = !c.in.negatives && matAmt < 0 ? 0 : matAmt;
        c.sheet.rent += KpMoney::fromDb(rscF4(a));
        if (c.in.subtotals)
            c.add(RentSheetRowKind::Subtotal, {prevName + rscL("小计"), rscF4(sumOut), rscF4(sumIn), rscF4(a), rscF4(lastOn)});
    };
    for (int i = 0; i < rows.size(); ++i) {
        const RscRow &r = rows[i];
        if (i > 0 && r[0] != prevName) {
            close();
            sumOut = sumIn = lastOn = matAmt = 0;
        }
        const bool same = i > 0 && r[0] == prevName;
        prevName = r[0];
        const double out = rscNum(r[4]), back = rscNum(r[5]), price = rscNum(r[6]);
        const double dayCount = rscNum(r[7]);
        sumOut += out;
        sumIn += back;
        const double amt = rscRound4(price * dayCount * (out - back));
        matAmt += amt;
        lastOn = rscNum(r[8]);
        c.add(RentSheetRowKind::Data, {same ? QString() : r[0], r[1], r[2], out != 0 ? r[3].left(10) : QString(), out != 0 ? rscF4(out) : QString(),
                                       back != 0 ? r[3].left(10) : QString(), back != 0 ? rscF4(back) : QString(), rscF4(price),
                                       dayCount < 0 ? QStringLiteral("0") : QString::number(qint64(dayCount)), rscF4(amt), rscF4(lastOn)});
    }
    if (!rows.isEmpty())
        close();
}

// Method 3: each batch for the part still on rent, each return for the days its quantity was out.
void rscDirect(RscCtx &c)
{
    const QString b = rscDay(rscDate(c.in.beginDate).addDays(1)), e = c.in.endDate, st = rscL(c.f.settleTbl);
    // The count is one short of the days charged; the loop adds that one. A batch runs from its
    // effective date to the end date. A matched return runs from the date of its batch, raised to
    // the day after beginDate when earlier, to its own date. An unmatched return comes out
    // negative: for the 10th with an end on the 31st it is -22, shown as -21, a credit for the
    // days after it. Settlement rows lose one more day because their effective date was moved
    // forward.
    const QString days = QStringLiteral("iif(a.corrpdDate IS NULL ,iif((a.inQtty>0),DateDiff('d',#%1#,a.realDate)-iif(a.tblName='%2',2,1),DateDiff('d',a.realDate,#%3#)),DateDiff('d',iif(a.corrpdDate<=#%4#,#%5#,a.corrpdDate),a.realDate)-iif(a.tblName='%6',1,0)) AS dayAmount")
                             .arg(e, st, e, b, b, st);
    // A matched return sorts under the bill and detail of its batch, so a batch is followed by its
    // returns. Rows without a match use their own ids, except settlement rows, which use empty
    // ones.
    const QString order = QStringLiteral("a.mtrlName,iif(a.corrpdBillId is null,iif(a.tblName='%1','',a.billId),a.corrpdBillId),iif(a.corrpdDetId is null,iif(a.tblName='%1','',a.billDetId),a.corrpdDetId),iif(a.tblName='%1','%2',a.billType),a.thisDate,a.billOrder")
                              .arg(st, rscL("材料结算"));
    const QString sql = QStringLiteral("select a.mtrlName,a.spec,a.thisDate,a.outQtty,a.inQtty,%1 as surQ,%2,b.rentPrice,a.tblName from %3 a%4where %5 and %6 and a.contractId=%7 order by %8")
                            .arg(c.onrent(u"a"_s, "surplusQtty"), days, c.src, c.join(u"a"_s), c.kinds(u"a"_s), c.cond(u"a"_s),
                                 c.lit(c.in.contract), order);
    QList<RscRow> rows;
    if (!rscRead(sql, {u"mtrlName"_s, u"spec"_s, u"thisDate"_s, u"outQtty"_s, u"inQtty"_s, u"surQ"_s, u"dayAmount"_s, u"rentPrice"_s,
                       u"tblName"_s},
                 rows))
        return;
    QString prevName, prevSpec;
    double sumOut = 0, sumIn = 0, sumSur = 0;
    KpMoney sumAmt;
    bool drawn = false;
    for (int i = 0; i < rows.size(); ++i) {
        const RscRow &r = rows[i];
        if (i > 0 && r[0] != prevName) {
            if (c.in.subtotals)
                c.add(RentSheetRowKind::Subtotal, {prevName + rscL("小计"), rscF4(sumOut), rscF4(sumIn), rscF4(sumSur), sumAmt.toFixed(4)});
            sumOut = sumIn = sumSur = 0;
            sumAmt = KpMoney();
            prevSpec.clear();
        }
        const bool same = i > 0 && r[0] == prevName;
        const double out = rscNum(r[3]), back = rscNum(r[4]), sur = rscNum(r[5]);
        QString outDate = out != 0 ? r[2].left(10) : QString(), outCell = out != 0 ? rscF4(out) : QString();
        QString backDate = back != 0 ? r[2].left(10) : QString(), backCell = back != 0 ? rscF4(back) : QString();
        QString onDate = e, onCell = rscF4(sur), dayCell = QString::number(qint64(rscNum(r[6])) + 1);
        sumOut += out;
        sumIn += back;
        if (out == 0 && backDate.isEmpty())
            onDate.clear(), onCell.clear();
        // A batch with nothing left on rent gets no day count and so no amount, since its rent is
        // charged on the returns matched to it. A return keeps its days even when its surplus is
        // zero.
        if (sur == 0) {
            onDate.clear();
            onCell.clear();
            if (backDate.isEmpty())
                dayCell.clear();
        }
        sumSur += sur;
        QString spec = same && r[1] == prevSpec ? QString() : r[1];
        QString priceCell, amtCell;
        double amt = 0;
        if (!dayCell.isEmpty()) {
            const double price = rscRound4(rscNum(r[7]));
            priceCell = rscF4(price);
            if (r[8].compare(rscL(c.f.settleTbl), Qt::CaseInsensitive) == 0)
                spec += rscL("(转)");
            // The surplus is charged on the batch and the returned part on the return. For 100
            // pieces from the 1st at 0.5, with 40 back on the 10th and the end on the 31st, the
            // batch gives 60 x 31 x 0.5 = 930 and the return 40 x 10 x 0.5 = 200. The sum of 1130
            // equals what method 2 reaches with 1550 - 420.
            amt = rscRound4(dayCell.toDouble() * price * (sur + back));
            amtCell = !c.in.negatives && amt < 0 ? rscL("0.0") : rscF4(amt);
        }
        const KpMoney m = KpMoney::fromDb(amtCell);
        sumAmt += m;
        c.sheet.rent += m;
        c.add(RentSheetRowKind::Data, {same ? QString() : r[0], spec, outDate, outCell, backDate, backCell, onDate, onCell, dayCell, priceCell, amtCell});
        drawn = true;
        prevName = r[0];
        prevSpec = r[1];
    }
    if (c.in.subtotals && drawn)
        c.add(RentSheetRowKind::Subtotal, {prevName + rscL("小计"), rscF4(sumOut), rscF4(sumIn), rscF4(sumSur), sumAmt.toFixed(4)});
}

// The rent that the materials on rent would earn inside the contract's stops of the period.
double rscStop(RscCtx &c)
{
    const QString p = c.in.prevEndDate, e = c.in.endDate;
    QList<RscRow> stops;
    // Picks the stops that overlap the period in one of three ways: they begin inside it, end
    // inside it, or enclose it.
    const QString sql = QStringLiteral("select beginDate,endDate from %1 where ((beginDate<=#%2# and beginDate>=#%3#) or (endDate<#%2# and endDate>#%3#) or (beginDate<#%3# and endDate>#%2#)) and %4=%5")
                            .arg(rscL(c.f.stopTbl), e, p, rscL(c.f.contractCol), c.lit(c.in.contract));
    if (!rscRead(sql, {u"beginDate"_s, u"endDate"_s}, stops))
        return 0;
    double total = 0;
    const QDate end = rscDate(e);
    for (const RscRow &s : stops) {
        const QString sDay = s[0].left(10);
        const QDate stopEnd = rscDate(s[1]);
        // The deduction ends with the stop or with the settlement, whichever comes first. For a
        // stop to the 20th and a settlement to the 15th it ends on the 15th.
        const QString until = end > stopEnd ? rscDay(stopEnd) : e;
        const QString dc = rscPoolDays(c.in.negatives, until);
        // Reads the movements dated within the stop. Each is charged with its sign to the end of
        // the stop, as in method 2, but a negative day count is raised to zero. Movement kinds are
        // not filtered here, so stop rows take part.
        const QString q = QStringLiteral("select a.outQtty,a.inQtty,b.rentPrice,iif(%1<0,0,%1) AS dayAmount,%2 as onQ,a.mtrlName,a.billOrder from %3 a%4where %5 and a.billOrder<>-2 and a.mtrlName<>'' and a.contractId=%6 and a.thisDate>=#%7# and a.thisDate<=#%8# order by a.mtrlName,a.thisDate,a.billOrder")
                              .arg(dc, c.onrent(u"a"_s, "onrentQtty"), c.src, c.join(u"a"_s), c.cond(u"a"_s), c.lit(c.in.contract), sDay, until);
        QList<RscRow> rows;
        // A failed read skips this one stop; the amounts of the others still count.
        if (!rscRead(q, {u"outQtty"_s, u"inQtty"_s, u"rentPrice"_s, u"dayAmount"_s, u"onQ"_s, u"mtrlName"_s, u"billOrder"_s}, rows))
            continue;
        // Here a is the amount of the current material, and shortfall the quantity returned in its
        // first row that later batches have not yet covered. Without negatives that return is not
        // charged at once but set against the batches that follow.
        double a = 0, shortfall = 0;
        auto close = [&] {
            // Each material is floored at zero for itself, so a negative one does not reduce the
            // others. The reset matters because the next material continues with the same
            // variables.
            total += !c.in.negatives && a < 0 ? 0 : a;
            a = 0;
            shortfall = 0;
        };
        for (int i = 0; i < rows.size(); ++i) {
            const RscRow &r = rows[i];
            const double out = rscNum(r[0]), back = rscNum(r[1]), price = rscNum(r[2]), days = rscNum(r[3]);
            const bool first = i == 0 || rows[i - 1][5] != r[5];
            const bool lastOfMaterial = i + 1 == rows.size() || rows[i + 1][5] != r[5];
            if (first) {
                if (i > 0)
                    close();
                // This applies just to the first row of a material. With negatives the credit is
                // taken at once. Without them a lone row gives a negative amount that close turns
                // into zero, and otherwise the quantity waits as shortfall.
                if (r[6].toInt() == -1 && back > 0) {
                    const double amt = price * days * (-back);
                    if (c.in.negatives) {
                        a = amt;
                        shortfall = 0;
                    } else if (lastOfMaterial) {
                        a = amt;
                    } else {
                        shortfall = back;
                    }
                    continue;
                }
            }
            // Batches first fill the shortfall and only their excess is charged. After a return of
            // 30, a batch of 20 adds nothing and leaves 10 open; a following batch of 50 is
            // charged for 40. If the rows end before the shortfall is filled, the remainder is
            // entered as a negative amount.
            if (shortfall > 0 && back == 0) {
                if (out < shortfall) {
                    shortfall -= out;
                    if (lastOfMaterial)
                        a += price * days * (-shortfall);
                } else {
                    a += (out - shortfall) * price * days;
                    shortfall = 0;
                }
                continue;
            }
            a += price * days * (out - back);
        }
        if (!rows.isEmpty())
            close();
    }
    return total;
}

// The bills of the period (their ids as a sub-query).
QString rscPeriodBills(const RscCtx &c)
{
    // Follows the same new-or-saved choice as RscCtx::cond but does not ask for a snapshot
    // balance. The text is embedded in an "in (...)" condition, so a bill that appears with
    // several ledger rows does no harm.
    return QStringLiteral("select billId from %1 where %2 and thisDate<=#%3#")
        .arg(rscL(c.f.ledger),
             c.saved ? QStringLiteral("forSettle=") + c.lit(c.in.settleId) : QStringLiteral("forSettle is null"), c.in.endDate);
}

// A detail table: caption row, rows (first column empty when repeated), total row.
KpMoney rscDetailTable(RscCtx &c, const QString &sql, const QStringList &cols, const QStringList &captions, int amountCol,
                       const QString &title, bool shown)
{
    QList<RscRow> rows;
    KpMoney total;
    // A failed query is treated like an empty one: the total is zero, and a table that is shown
    // still gets its captions and total line.
    if (!rscRead(sql, cols, rows))
        rows.clear();
    if (shown) {
        c.add(RentSheetRowKind::Blank, {});
        c.add(RentSheetRowKind::DetailHead, captions);
    }
    QString prev;
    for (const RscRow &r : rows) {
        // The total is summed before the visibility test, so hiding the table does not change the
        // amounts of the settlement. amountCol is an index into cols.
        total += KpMoney::fromDb(r[amountCol]);
        if (!shown)
            continue;
        QStringList cells = r.v;
        // Shortens timestamps to the day, recognised by length and by the dash and space at fixed
        // places: "2024-03-10 00:00:00" becomes "2024-03-10". Other texts stay as they are.
        for (QString &s : cells)
            if (s.size() >= 19 && s.at(4) == u'-' && s.at(10) == u' ')
                s.truncate(10);
        // The comparison uses the last value that was written, not the blanked cell, so a run of
        // three or more equal names stays blank after the first.
        if (cells.value(0) == prev)
            cells[0].clear();
        else
            prev = cells.value(0);
        c.add(RentSheetRowKind::DetailRow, cells);
    }
    if (shown)
        c.add(RentSheetRowKind::Total, {QStringLiteral("%1%2合计：%3").arg(rscL(c.f.owe), title, total.toFixed(4))});
    return total;
}

RscCtx rscContext(const RentSettleInput &in, RentSettleSheet &sheet)
{
    // The values are given by position and must follow the member order of RscCtx. The prefix is
    // left empty here and filled on the next line. Any family value other than zero selects
    // rent-out.
    RscCtx c{in, kRlFamilies[in.family ? 1 : 0], RentSettleCalc::settleSource(in), {}, in.settleId != QLatin1String("new"), sheet};
    c.pfx = rscL(c.f.prefix);
    return c;
}

} // namespace

// The position in this list is the method number that compute switches on, so the order must not
// change without it.
const QStringList &RentSettleCalc::methods()
{
    static const QStringList m{rscL("日累计法"), rscL("日租金累计法"), rscL("上下统筹法"), rscL("直接计算法")};
    return m;
}

// The texts must match those tested in rscEffective, and the order matters too: settleSource takes
// the first two entries as the modes that count the first day.
const QStringList &RentSettleCalc::dayModes()
{
    static const QStringList m{rscL("算头算尾"), rscL("算头不算尾"), rscL("算尾不算头"), rscL("头尾都不算")};
    return m;
}

// Builds the sub-query from which the methods and the stop computation read, with effective dates
// already applied under the name realDate. An unknown day mode gives an empty string, which
// callers must check before using it in a statement.
QString RentSettleCalc::settleSource(const RentSettleInput &in)
{
    const RlFamily &f = kRlFamilies[in.family ? 1 : 0];
    const QString x = rscL(f.prefix);
    const QString eff = rscEffective(in.dayCountType, x);
    if (eff.isEmpty())
        return {};
    const int mode = int(dayModes().indexOf(in.dayCountType));
    // The batch date of a return is moved in the same way as the batch itself: in the modes that
    // skip the first day it becomes the day after, the first day charged.
    const QString batch = mode < 2 ? QStringLiteral("g.corrpdDate") : QStringLiteral("DateAdd('d',1,g.corrpdDate) as corrpdDate");
    // Without negatives a return that is not matched to a batch is dropped, as it would be a
    // credit with no charge behind it. Other rows need a quantity that is not zero.
    const QString filter = in.negatives ? QStringLiteral("where g.outQtty <>0 or g.inQtty <>0 or g.copyInQtty <>0")
                                        : QStringLiteral("where (g.tblName='%1Return' and g.corrpdDate is not null) or (g.tblName<>'%1Return' and (g.outQtty <>0 or g.inQtty <>0 or g.copyInQtty <>0))").arg(x);
    // The snapshot's returned quantity replaces the live one wherever it is present, under the
    // plain name inQtty, so the methods need not distinguish the two.
    return QStringLiteral("(select g.tblId,g.tblName,g.thisDate,%1 as realDate,g.billOrder,g.billType,g.billId,g.billDetId,g.contractId,g.mtrlId,g.mtrlName,g.spec,g.nextDate,g.outPiece,g.outQtty,g.inPiece,iif(isNull(g.copyInQtty),g.inQtty,g.copyInQtty) as inQtty,g.onrentPiece,g.onrentQtty,g.surplusPiece,g.surplusQtty,%2,g.corrpdBillId,g.corrpdDetId,g.copyOnrentPiece,g.copyOnrentQtty,g.copySurplusPiece,g.copySurplusQtty,g.forSettle from %3 g %4)")
        .arg(eff, batch, rscL(f.ledger), filter);
}

// Gives the stop deduction alone, or 0 without a contract or a known day mode. The local sheet
// exists because the context needs one; rscStop adds no rows to it.
double RentSettleCalc::stopAmount(const RentSettleInput &in)
{
    RentSettleSheet sheet;
    RscCtx c = rscContext(in, sheet);
    if (c.src.isEmpty() || in.contract.isEmpty())
        return 0;
    return rscStop(c);
}

// Runs in a fixed order: method, surcharges, compensation, stops, final line. An invalid period or
// an empty contract returns a sheet without rows, with just the validity flags set. An unknown day
// mode still yields the total and final lines, but no query runs because there is no source to
// read.
RentSettleSheet RentSettleCalc::compute(const RentSettleInput &in)
{
    RentSettleSheet sheet;
    sheet.validMode = dayModes().contains(in.dayCountType);
    const QDate b = rscDate(in.beginDate), e = rscDate(in.endDate);
    sheet.validPeriod = b.isValid() && e.isValid() && b <= e;
    if (!sheet.validPeriod || in.contract.isEmpty())
        return sheet;
    RscCtx c = rscContext(in, sheet);
    if (sheet.validMode) {
        switch (in.method) {
        case 0: rscDayBalance(c); break;
        case 1: rscDailyRent(c); break;
        case 2: rscPooling(c); break;
        case 3: rscDirect(c); break;
        default: break;
        }
    }
    sheet.rows.append({RentSheetRowKind::Total, {QStringLiteral("%1%2合计：%3").arg(rscL(c.f.owe), rscL("租金"), sheet.rent.toFixed(4))}});
    // surcharges and compensation of the period's bills
    const QString bills = rscPeriodBills(c), contract = c.lit(in.contract);
    const QString batchSur = in.family ? QStringLiteral("v_ROSurchargeDet_dq") : QStringLiteral("v_RentInSurchargeDet_dq");
    const QString retSur = in.family ? QStringLiteral("v_RORSurchargeDet_dq") : QStringLiteral("v_RIRSurchargeDet_dq");
    const QString cc = rscL(c.f.contractCol);
    // Joins the surcharges of batch bills and return bills. "union all" keeps two identical
    // surcharges that a plain union would merge into one. Sorting by name first lets the table
    // blank the repeated names.
    const QString surSql = QStringLiteral("select * from (select surchargeName,%1 as billDate,surchargePrice,surchargeQtty,surchargeUnit,surchargeAmt from %2 where %3=%4 and %5 in (%6) union all select surchargeName,%7 as billDate,surchargePrice,surchargeQtty,surchargeUnit,surchargeAmt from %8 where %3=%4 and %9 in (%6)) s order by surchargeName,billDate")
                               .arg(rscL(c.f.batchDate), batchSur, cc, contract, rscL(c.f.batchBill), bills, rscL(c.f.returnDate), retSur,
                                    rscL(c.f.returnBill));
    if (sheet.validMode)
        sheet.surcharge = rscDetailTable(c, surSql, {u"surchargeName"_s, u"billDate"_s, u"surchargePrice"_s, u"surchargeQtty"_s, u"surchargeUnit"_s, u"surchargeAmt"_s},
                                         {rscL("附加费名称"), rscL("日期"), rscL("附加费单价"), rscL("附加费数量"), rscL("计价单位"), rscL("附加费")}, 5,
                                         rscL("附加费"), in.surcharges);
    const QString solSql = QStringLiteral("select dmMtrlName,dmMtrlSpec,%1 as billDate,solatiumName,dmPiece,dmQtty,solatiumPrice,solatiumUnit,solatiumAmt from %2 where %3=%4 and %5 in (%6) order by solatiumId,dmMtrlId")
                               .arg(rscL(c.f.returnDate), rscL(c.f.solView), cc, contract, rscL(c.f.returnBill), bills);
    // The 8 is the position of solatiumAmt in the column list, as 5 is that of surchargeAmt above;
    // both must follow changes to their lists.
    if (sheet.validMode)
        sheet.solatium = rscDetailTable(c, solSql, {u"dmMtrlName"_s, u"dmMtrlSpec"_s, u"billDate"_s, u"solatiumName"_s, u"dmPiece"_s, u"dmQtty"_s, u"solatiumPrice"_s, u"solatiumUnit"_s, u"solatiumAmt"_s},
                                        {rscL("材料名称"), rscL("规格"), rscL("日期"), rscL("赔偿费名称"), rscL("损耗件数"), rscL("损耗数量"), rscL("单价"), rscL("计价单位"), rscL("赔偿费")}, 8,
                                        rscL("赔偿费"), in.solatium);
    sheet.stop = sheet.validMode ? rscStop(c) : 0;
    const QString owe = rscL(c.f.owe);
    // Parts that are zero are left out of the final line, so a settlement with rent alone shows
    // the rent and the payable sum. payable() is read after rent, surcharge, compensation and stop
    // amount have been set.
    const QString sur = sheet.surcharge.isZero() ? QString() : QStringLiteral("＋%1附加费%2").arg(owe, rscF4(sheet.surcharge.toDouble()));
    const QString sol = sheet.solatium.isZero() ? QString() : QStringLiteral("＋%1赔偿费%2").arg(owe, rscF4(sheet.solatium.toDouble()));
    const QString stp = sheet.stop == 0 ? QString() : QStringLiteral("－报停金额%1").arg(rscF4(sheet.stop));
    sheet.finalLine = QStringLiteral("本期%1租金%2%3%4%5 = %1合计金额：%6").arg(owe, rscF4(sheet.rent.toDouble()), sur, sol, stp, rscF4(sheet.payable()));
    sheet.rows.append({RentSheetRowKind::Final, {sheet.finalLine}});
    return sheet;
}
