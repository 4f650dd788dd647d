// Construction-site texts of bill lines, sub-project identifiers of contract lines, paid ratios.
#include "app/PostingHelpers.h"

#include "app/KpMoney.h"
#include "app/PostingCommon.h"
#include "core/base/KpDOHooker.h"
#include "core/data/KpRs.h"

#include <QHash>

using namespace kppost;

namespace {

// A refusal of a line: without the row number under the save engine, with it on a page.
int refuseLine(CKpDOHooker *h, const QString &plain, const QString &withRow, const QString &focusCtrl = QString())
{
    // The save engine gets only the plain text, and focusCtrl is not used there; a page gets the
    // text with the row number and then the focus on the control to correct.
    if (useValMap(h))
        return refuse(h, plain);
    refuse(h, withRow);
    if (!focusCtrl.isEmpty())
        focus(h, focusCtrl);
    return 0;
}

}  // namespace

QString SubProjectIdPrefix(const QString &detTable)
{
    // The keys are in lower case because the look-up folds the table name first. A new entry with
    // a capital letter would never be found.
    static const QHash<QString, QString> prefixes = {
        {QStringLiteral("projcontdet"), QStringLiteral("PTZKP-")},
        {QStringLiteral("projcontchgdet"), QStringLiteral("GCBGZKP-")},
        {QStringLiteral("projclaimdet"), QStringLiteral("GCSPZKP-")},
        {QStringLiteral("subletcontsubprojdet"), QStringLiteral("FBZKP-")},
        {QStringLiteral("slctsubprojchgdet"), QStringLiteral("FBBGZKP-")},
        {QStringLiteral("subletclaimdet"), QStringLiteral("FBSPZKP-")},
    };
    return prefixes.value(detTable.toLower());
}

void AppendConsSiteLevels(QString &consSite, const QString (&levels)[5])
{
    // Starting from an empty text, the levels "A", "B", "" grow it to "A/", "A/B/" and "A/B//";
    // the empty level then takes two slashes off, which leaves "A/B". Five filled levels end with
    // one slash, removed after the loop.
    int i = 0;
    for (; i < 5; ++i) {
        consSite += levels[i] + u'/';
        if (levels[i].isEmpty()) {
            consSite.chop(2);
            break;
        }
    }
    if (i == 5)
        consSite.chop(1);
}

int UpdateConsSiteText(QString projDetId, QString &consSite, QString tblName, CKpDOHooker *pHooker)
{
    if (!isIntText(projDetId))
        return 0;
    // The key is rewritten as a plain number because it stands unquoted in the statements below.
    const QString id = QString::number(projDetId.trimmed().toLongLong());
    CKpRs rs;
    if (!rs.GetRs(QStringLiteral("select PP1,PP2,PP3,PP4,PP5 from projPartDet where projDetId=%1").arg(id)))
        return 0;
    // A key without a part is no failure: consSite stays as the caller passed it and is still
    // written below.
    if (!rs.IsEOF()) {
        QString levels[5];
        for (int i = 0; i < 5; ++i)
            rs.GetFldVal(short(i), levels[i]);
        AppendConsSiteLevels(consSite, levels);
    }
    rs.Close();
    QString sql;
    // srcMtrlMove and desMtrlMove are not used as table names; they choose the source or
    // destination pair of columns in mtrlMove. Each of the updates reaches all rows that name the
    // part, not just the line being saved.
    if (tblName == QLatin1String("srcMtrlMove"))
        sql = QStringLiteral("update mtrlMove set srcConsSite='%1' where srcProjDetId=%2").arg(q(consSite), id);
    else if (tblName == QLatin1String("desMtrlMove"))
        sql = QStringLiteral("update mtrlMove set desConsSite='%1' where desProjDetId=%2").arg(q(consSite), id);
    else
        sql = QStringLiteral("update %1 set consSite='%2' where projDetId=%3").arg(tblName, q(consSite), id);
    return exec(pHooker, sql);
}

// Works in three modes. The two "instead" modes run before the row is written: they settle the
// identifier from the name, put it in the subProjectId control and test it against the later view.
// "forIns" runs after the insert and only looks for a clash of identifiers. Another mode returns 1
// untouched; a failed query or a refusal returns 0.
int ResolveSubProjectId(const QString &mode, const QString &detTable, const QString &, const QString &subProjView,
                        const QString &laterView, const QString &projectId, const QString &subProjectId,
                        const QString &subProjectName, CKpDOHooker *pHooker)
{
    const bool upd = mode == QLatin1String("insteadUpd");
    const bool ins = mode == QLatin1String("insteadIns");
    const bool forIns = mode == QLatin1String("forIns");
    if (!upd && !ins && !forIns)
        return 1;
    const QString row = realRowIdx(pHooker);
    const QString prefix = SubProjectIdPrefix(detTable);
    const QString pid = q(projectId), name = q(subProjectName);
    QString id = subProjectId;
    QString v;
    bool nameKnown = false;   // the look-up found the name in the view

    if (upd) {
        const int r = first(QStringLiteral("select top 1 subProjectId from %1 where projectId='%2' and subProjectName='%3'")
                                    .arg(subProjView, pid, name), &v);
        if (r < 0)
            return 0;
        // A name the view knows brings its own identifier, which replaces the one passed in.
        // Otherwise the prefix and the row's key form it, so row 42 of projcontdet gets
        // "PTZKP-42". Without a prefix or a numeric key the passed identifier stays.
        nameKnown = r > 0;
        if (r > 0)
            id = v;
        else if (!prefix.isEmpty() && isIntText(rowId(pHooker)))
            id = prefix + rowId(pHooker).trimmed();
        setCtrl(pHooker, QStringLiteral("subProjectId"), id);
    } else if (ins) {
        const QString type = getCtrl(pHooker, QStringLiteral("subProjType"));
        // The type is tested before the identifier is looked up, so a name that exists with
        // another type is refused before the control is changed. A stored NULL type does not
        // satisfy the <> and so refuses nothing.
        int r = first(QStringLiteral("select subProjType from %1 where projectId='%2' and subProjectName='%3' and subProjType<>'%4' ")
                              .arg(subProjView, pid, name, q(type)), &v);
        if (r < 0)
            return 0;
        if (r > 0)
            return refuseLine(pHooker,
                              QStringLiteral(" 不能将子项目：“%1”的子项目类别：“%2”修改为：“%3”！").arg(subProjectName, v, type),
                              QStringLiteral("不能将第 %1 行的 子项目：“%2”的子项目类别：“%3”修改为：“%4”！").arg(row, subProjectName, v, type));
        r = first(QStringLiteral("select top 1 subProjectId from %1 where projectId='%2' and subProjectName='%3'")
                          .arg(subProjView, pid, name), &v);
        if (r < 0)
            return 0;
        nameKnown = r > 0;
        if (r > 0)
            id = v;
        // a new sub-project without an identifier gets one from its line's key after the insert
        setCtrl(pHooker, QStringLiteral("subProjectId"), id);
    } else {
        // Rows of the same name may share an identifier, the new row among them, so only a
        // different name carrying it counts as a clash.
        const int r = first(QStringLiteral("select subProjectName from %1 where projectId='%2' and subProjectId='%3' and subProjectName<>'%4' ")
                                    .arg(subProjView, pid, q(subProjectId), name), &v);
        if (r < 0)
            return 0;
        if (r > 0)
            return refuseLine(pHooker,
                              QStringLiteral(" 子项目：“%1”的子项目编号与子项目：“%2”的子项目编号重复，\n\n 请重新指定子项目编号！").arg(subProjectName, v),
                              QStringLiteral("第 %1 行的 子项目：“%2”的子项目编号与子项目：“%3”的子项目编号重复，\n\n 请重新指定子项目编号！").arg(row, subProjectName, v),
                              QStringLiteral("subProjectId"));
    }
    // The tests below keep a line from using what only later business added. They need a later
    // view and belong to the time before the write, so "forIns" ends here.
    if (laterView.isEmpty() || forIns)
        return 1;

    if (!subProjectName.isEmpty() && !nameKnown) {
        int r = first(QStringLiteral("select * from %1 where projectId='%2' and subProjectName='%3' ").arg(subProjView, pid, name), nullptr);
        if (r < 0)
            return 0;
        if (r == 0) {
            r = first(QStringLiteral("select * from %1 where projectId='%2' and subProjectName='%3' ").arg(laterView, pid, name), nullptr);
            if (r < 0)
                return 0;
            if (r > 0)
                return refuseLine(pHooker,
                                  QStringLiteral(" 不能使用在后序业务中新增加的 子项目：“%1”的名称，\n\n 请重新指定子项目的名称！").arg(subProjectName),
                                  QStringLiteral("第 %1 行的 不能使用在后序业务中新增加的 子项目：“%2”的名称，\n\n 请重新指定子项目的名称！").arg(row, subProjectName),
                                  QStringLiteral("subProjectName"));
        }
    }
    // This tests the identifier as it was passed in, not the one found by name. An empty one is
    // skipped, since the line gets its identifier after the insert.
    if (ins && !subProjectId.isEmpty()) {
        int r = first(QStringLiteral("select * from %1 where projectId='%2' and subProjectId='%3' ").arg(subProjView, pid, q(subProjectId)), nullptr);
        if (r < 0)
            return 0;
        // An identifier that the line's own view already holds is accepted, even when the later
        // view holds it too.
        if (r > 0)
            return 1;
        // The name is read because the refusal tells the user which sub-project owns the
        // identifier.
        r = first(QStringLiteral("select subProjectName from %1 where projectId='%2' and subProjectId='%3' ").arg(laterView, pid, q(subProjectId)), &v);
        if (r < 0)
            return 0;
        if (r > 0)
            return refuseLine(pHooker,
                              QStringLiteral(" 不能使用在后序业务中新增加的 子项目：“%1”的子项目编号，\n\n 请重新指定子项目的编号！").arg(v),
                              QStringLiteral("第 %1 行的 不能使用在后序业务中新增加的 子项目：“%2”的子项目编号，\n\n 请重新指定子项目的编号！").arg(row, v),
                              QStringLiteral("subProjectId"));
    }
    return 1;
}

// Reads the stored row, not the page, to see whether an identifier is missing. A table without a
// prefix, a row that is not found and a row that has its identifier all return 1 with nothing
// written; a key that is no number or a failed statement returns 0.
int SetNewSubProjectId(const QString &detTable, const QString &detKeyCol, const QString &rowId, CKpDOHooker *pHooker)
{
    const QString prefix = SubProjectIdPrefix(detTable);
    if (prefix.isEmpty())
        return 1;
    if (!isIntText(rowId))
        return 0;
    const QString key = QString::number(rowId.trimmed().toLongLong());
    QString name, project, id;
    CKpRs rs;
    if (!rs.GetRs(QStringLiteral("select subProjectId,subProjectName,projectId from %1 where %2=%3").arg(detTable, detKeyCol, key)))
        return 0;
    if (rs.IsEOF())
        return 1;
    rs.GetFldVal(short(0), id);
    if (!id.trimmed().isEmpty())
        return 1;
    rs.GetFldVal(short(1), name);
    rs.GetFldVal(short(2), project);
    rs.Close();
    const QString newId = prefix + key;
    if (!exec(pHooker, QStringLiteral("update %1 set subProjectId='%2' where %3=%4").arg(detTable, newId, detKeyCol, key)))
        return 0;
    // The control must follow the stored value: CKpSubProjRowBase::TrgForIns reads it right after
    // this call and gives that identifier to the project's other rows of the name.
    setCtrl(pHooker, QStringLiteral("subProjectId"), newId);
    return 1;
}

int WritePayRatios(const QList<KpPayLine> &lines, const QString &mode, CKpDOHooker *pHooker)
{
    // Maps each bill table that has a paid ratio to its key column. The names are matched with
    // their case, so tblName must be spelled exactly as here.
    static const QHash<QString, QString> keys = {
        {QStringLiteral("mtrlInstock"), QStringLiteral("instockId")},
        {QStringLiteral("mtrlRentIn"), QStringLiteral("rentInId")},
        {QStringLiteral("RIReturn"), QStringLiteral("RIReturnId")},
        {QStringLiteral("RISettle"), QStringLiteral("RISettleId")},
        {QStringLiteral("subletClaim"), QStringLiteral("subletClaimId")},
        {QStringLiteral("subletPrg"), QStringLiteral("subletPrgId")},
        {QStringLiteral("subletSettle"), QStringLiteral("subletSettleId")},
        {QStringLiteral("measureSubletPrg"), QStringLiteral("measureSubletPrgId")},
        {QStringLiteral("mesuSbltSettle"), QStringLiteral("mesuSbltSettleId")},
        {QStringLiteral("finishedDelivery"), QStringLiteral("finisDeliveryId")},
        {QStringLiteral("mtrlRefund"), QStringLiteral("refundId")},
    };
    const bool ins = mode.compare(QLatin1String("ins"), Qt::CaseInsensitive) == 0;
    // the ratios by table, each bill once (a bill met again takes the later line's ratio, as one
    // update a line gave it)
    QStringList tables;
    // The hash has no order of its own, so `tables` keeps the order in which the tables were first
    // met, and the statements run in that order.
    QHash<QString, QList<QPair<QString, QString>>> ratios;
    for (const KpPayLine &l : lines) {
        // An empty sum means that there is no paid amount to work from, so the bill's ratio is
        // left as it is.
        if (l.paidSum.isEmpty())
            continue;
        KpMoney paid = KpMoney::fromDb(l.paidSum);
        // When a payment is removed its lines are still in the sum, so the line's own amount comes
        // off. With a total of 1000, a sum of 700 and a line of 200, "ins" gives 700 / 1000 = 70
        // percent, and a removal gives 500 / 1000 = 50 percent.
        if (!ins)
            paid -= KpMoney::fromDb(l.payAmt);
        const QString key = keys.value(l.tblName);
        const KpMoney ttl = KpMoney::fromDb(l.ttlAmt);
        if (key.isEmpty() || ttl.isZero())
            continue;  // no ratio for other tables or a bill without a total
        const double ratio = double(paid.units()) / double(ttl.units()) * 100.0;
        if (!ratios.contains(l.tblName))
            tables << l.tblName;
        QList<QPair<QString, QString>> &bills = ratios[l.tblName];
        // Bill ids that differ only in the case of their letters count as one bill, so the earlier
        // entry goes before the new one is appended.
        bills.removeIf([&](const QPair<QString, QString> &b) { return b.first.compare(l.billId, Qt::CaseInsensitive) == 0; });
        bills.append({l.billId, fix(ratio, 3)});
    }
    // one statement per table
    for (const QString &tbl : tables) {
        const QString key = keys.value(tbl);
        const QList<QPair<QString, QString>> &bills = ratios[tbl];
        QString sql;
        if (bills.size() == 1) {
            sql = QStringLiteral("update %1 set payRat=%2 where %3='%4'").arg(tbl, bills[0].second, key, q(bills[0].first));
        } else {
            // Two bills of mtrlInstock give "case instockId when 'A1' then ... when 'A2' then ...
            // end where instockId in ('A1','A2')". Both lists must name the same bills: the case
            // has no else, so a row matched by the where but not by a when would get NULL.
            QString cases, ids;
            for (const auto &b : bills) {
                cases += QStringLiteral(" when '%1' then %2").arg(q(b.first), b.second);
                ids += (ids.isEmpty() ? QStringLiteral("'") : QStringLiteral(",'")) + q(b.first) + u'\'';
            }
            sql = QStringLiteral("update %1 set payRat=case %2%3 end where %2 in (%4)").arg(tbl, key, cases, ids);
        }
        // A failure stops the loop with earlier tables already updated; undoing them is left to
        // the caller's transaction.
        if (!exec(pHooker, sql))
            return 0;
    }
    return 1;
}

QString PayLineColumns()
{
    // The inner select has no condition on the payment, so the sum takes in every stored line of
    // the bill, those of the current payment included. WritePayRatios counts on that when it
    // subtracts a removed line.
    return QStringLiteral("d.billId,d.tblName,d.ttlAmt,d.payAmt,(select sum(s.payAmt) from payOutDet1 s where s.billId=d.billId)");
}

KpPayLine ReadPayLine(CKpRs &rs, int from)
{
    // `from` lets a query put columns of its own before these: with from = 2 the line is read from
    // columns 2 to 6.
    KpPayLine l;
    rs.GetFldVal(short(from), l.billId);
    rs.GetFldVal(short(from + 1), l.tblName);
    rs.GetFldVal(short(from + 2), l.ttlAmt);
    rs.GetFldVal(short(from + 3), l.payAmt);
    rs.GetFldVal(short(from + 4), l.paidSum);
    return l;
}

// For a removal this must run while the payment's lines are still stored, because both the lines
// and their sums are read from payOutDet1. Once they are deleted it finds no lines, writes nothing
// and still returns 1.
int UpdatePayRatio(const QString &payOutId, const QString &mode, CKpDOHooker *pHooker)
{
    // the payment's rows with what every payment paid of their bills, in one query
    QList<KpPayLine> lines;
    CKpRs rs;
    if (!rs.GetRs(QStringLiteral("select %1 from payOutDet1 d where d.payOutId='%2'").arg(PayLineColumns(), q(payOutId))))
        return 0;
    for (; !rs.IsEOF(); rs.MoveNext())
        lines << ReadPayLine(rs, 0);
    rs.Close();
    return WritePayRatios(lines, mode, pHooker);
}
