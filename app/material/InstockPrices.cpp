// Price statistics of the stock-in bills, computed once per bill for all its materials.
#include "app/material/InstockPrices.h"

#include "app/BillRules.h"
#include "app/PostingCommon.h"
#include "core/data/DataAgent.h"
#include "core/data/KpGlobals.h"

#include <QHash>

#include <charconv>

using namespace kppost;

namespace {

// Materials per statement: the bound values of a statement stay far below the engines' limits.
constexpr qsizetype kIpChunk = 400;

// The keys compare without case in both engines (NOCASE, citext): one entry per such key.
QString ipKey(const QString &id)
{
    QString k = id;
    for (QChar &c : k)
        if (c.unicode() >= 'A' && c.unicode() <= 'Z')
            c = QChar(c.unicode() + 32);
    return k;
}

QString ipInList(const QStringList &ids)
{
    QString s;
    for (const QString &id : ids) {
        if (!s.isEmpty())
            s += u',';
        s += u'\'' + q(id) + u'\'';
    }
    return s;
}

// "case materialInfoId when 'a' then <va> ... end" over the materials and their values.
QString ipCase(const QStringList &ids, const QStringList &values)
{
    QString s = QStringLiteral("case materialInfoId");
    for (qsizetype i = 0; i < ids.size(); ++i)
        s += QStringLiteral(" when '%1' then %2").arg(q(ids[i]), values[i]);
    return s + QStringLiteral(" end");
}

// A price of the database rounded to cents. A plain decimal text ("-12.5") is read directly (the same
// correctly rounded number as the general reading, which looks for other forms first).
QString ipPrice(const QString &v)
{
    char buf[32];
    const qsizetype n = v.size();
    bool plain = n > 0 && n < qsizetype(sizeof buf);
    for (qsizetype i = 0; plain && i < n; ++i) {
        const char16_t c = v[i].unicode();
        plain = (c >= '0' && c <= '9') || c == '.' || (c == '-' && i == 0);
        buf[i] = char(c);
    }
    double d = 0;
    if (!plain || std::from_chars(buf, buf + n, d).ptr != buf + n)
        d = num(v);
    return fix(d, 2);
}

// The four prices of a row: highest, lowest, average and latest.
struct IpPrices
{
    QString max, min, avg, latest;
};

// The four prices of the materials as four "case" expressions: highest, lowest, average, latest.
QStringList ipPriceCases(const QStringList &ids, const QList<IpPrices> &p)
{
    QStringList mx, mn, av, la;
    for (const IpPrices &v : p) {
        mx << v.max;
        mn << v.min;
        av << v.avg;
        la << v.latest;
    }
    return {ipCase(ids, mx), ipCase(ids, mn), ipCase(ids, av), ipCase(ids, la)};
}

// materialInfo's or projMtrlInfoDet's four prices set per material (where names the rows). On SQLite
// a statement a row: its values go bound into one prepared statement, where one statement over all
// the materials reads a `case` of every material for each row; a server takes the one statement
// (one round trip).
bool ipSetPrices(CKpDOHooker *h, const char *table, const QStringList &ids, const QList<IpPrices> &p, const QString &where)
{
    if (g_pDataAgent && g_pDataAgent->GetEngine() == DbEngine::Postgres) {
        const QStringList c = ipPriceCases(ids, p);
        return exec(h, QStringLiteral("update %1 set maxPrice=%2,minPrice=%3,avgPrice=%4,preInPrice=%5 where %6materialInfoId in (%7)")
                           .arg(QLatin1String(table), c[0], c[1], c[2], c[3], where, ipInList(ids)));
    }
    for (qsizetype i = 0; i < ids.size(); ++i)
        if (!exec(h, QStringLiteral("update %1 set maxPrice=%2,minPrice=%3,avgPrice=%4,preInPrice=%5 where %6materialInfoId='%7'")
                         .arg(QLatin1String(table), p[i].max, p[i].min, p[i].avg, p[i].latest, where, q(ids[i]))))
            return false;
    return true;
}

QString ipClearPrices(const char *table, const QStringList &ids, const QString &where)
{
    return QStringLiteral("update %1 set maxPrice=null,minPrice=null,avgPrice=null,preInPrice=null where %2materialInfoId in (%3)")
        .arg(QLatin1String(table), where, ipInList(ids));
}

// The bill's materials of one project, in the order of their first line, with that line's stock.
struct IpProject
{
    QString id;
    QStringList mtrls, stocks;
    QHash<QString, int> index;
};

// What one statement over the materials' lines gives per material.
struct IpMaterial
{
    IpPrices all;                  // over every line of the material
    bool any = false;              // a line of a stored bill
    QList<IpPrices> proj;          // per project of the bill: over its bills' lines
    QList<bool> inProj;
    QString latest;
};

QString ipDefault() { return ipPrice(QString()); }

// The project's rows of its materials: cleared where the project has no line left, else set from
// its lines (the project's own row and the material's row made where they are missing).
int ipProjectRows(CKpDOHooker *h, const QString &project, const QStringList &ids, const QStringList &stocks, const QList<IpPrices> &prices,
                  const QList<bool> &kept)
{
    const QString proj = q(project);
    const QString inProject = QStringLiteral("projectId='%1' and ").arg(proj);
    QStringList gone, keep, keepStocks;
    QList<IpPrices> keepPrices;
    for (qsizetype i = 0; i < ids.size(); ++i) {
        if (kept[i]) {
            keep << ids[i];
            keepStocks << stocks[i];
            keepPrices << prices[i];
        } else {
            gone << ids[i];
        }
    }
    if (!gone.isEmpty() && !exec(h, ipClearPrices("projMtrlInfoDet", gone, inProject)))
        return 0;
    if (keep.isEmpty())
        return 1;
    QList<QStringList> found;
    if (!kpbill::readRows(QStringLiteral("select projectId from projMtrlInfo where projectId='%1'").arg(proj), &found))
        return 0;
    if (found.isEmpty()
        && !exec(h, QStringLiteral("insert into projMtrlInfo (projectId,projectName,operator) select projectId,projectName,operator "
                                   "from project where projectId='%1'").arg(proj)))
        return 0;
    if (!kpbill::readRows(QStringLiteral("select materialInfoId from projMtrlInfoDet where projectId='%1' and materialInfoId in (%2)")
                              .arg(proj, ipInList(keep)),
                          &found))
        return 0;
    QHash<QString, bool> have;
    for (const QStringList &r : found)
        have.insert(ipKey(r[0]), true);
    QStringList upd, ins, insStocks, order;
    QList<IpPrices> updPrices, insPrices;
    for (qsizetype i = 0; i < keep.size(); ++i) {
        if (have.contains(ipKey(keep[i]))) {
            upd << keep[i];
            updPrices << keepPrices[i];
        } else {
            order << QString::number(ins.size());
            ins << keep[i];
            insPrices << keepPrices[i];
            insStocks << (kpbill::noStock(keepStocks[i]) ? QStringLiteral("'否'") : QStringLiteral("'是'"));
        }
    }
    if (!upd.isEmpty() && !ipSetPrices(h, "projMtrlInfoDet", upd, updPrices, inProject))
        return 0;
    if (ins.isEmpty())
        return 1;
    const QStringList c = ipPriceCases(ins, insPrices);
    // in the order of the bill's lines, as the rows were numbered line by line
    return exec(h, QStringLiteral("insert into projMtrlInfoDet (projectId,materialInfoId,materialName,spec,unit,maxPrice,minPrice,avgPrice,"
                                  "preInPrice,isInvt) select '%1',materialInfoId,materialName,spec,unit,%2,%3,%4,%5,%6 from materialInfo "
                                  "where materialInfoId in (%7) order by %8")
                       .arg(proj, c[0], c[1], c[2], c[3], ipCase(ins, insStocks), ipInList(ins),
                            ipCase(ins, order)));
}

// The price of the latest line of a material (the line of the latest date, of the greatest bill key
// on that date, the first of that bill) among the lines `where` leaves, by the full order of the lines.
QString ipLatestSql(const QString &mtrl, const QString &where)
{
    return QStringLiteral("(select b.price from mtrlInstockDetail b inner join mtrlInstock a on a.instockId=b.instockId where b.materialInfoId=%1%2 "
                          "order by a.inStockDate desc,a.instockId desc,b.instockDetailId limit 1)")
        .arg(mtrl, where);
}

// The same among the bills of the latest date, found by the bills' date index (the bills first).
QString ipLatestOnSql(const QString &mtrl, const QString &date, const QString &where)
{
    return QStringLiteral("(select b.price from mtrlInstock a cross join mtrlInstockDetail b where b.instockId=a.instockId and b.materialInfoId=%1 "
                          "and a.inStockDate=%2%3 order by a.instockId desc,b.instockDetailId limit 1)")
        .arg(mtrl, date, where);
}

// The figures of the materials from one pass over all their lines joined to their bills: the
// prices over all of them and within each project, the latest date and the lines without one;
// then the latest line's price among the bills of that date. For materials whose lines are not
// all counted in the kept sums.
bool ipPassFigures(const QStringList &chunk, const QList<IpProject> &projects, const QString &without, QHash<QString, IpMaterial> *got)
{
    // a line without a date comes last in a descending order on SQLite, first on PostgreSQL
    const bool undatedFirst = g_pDataAgent && g_pDataAgent->GetEngine() == DbEngine::Postgres;
    QString cols, outer;
    auto latestCols = [&](const QString &tag, const QString &inProject) {
        const QString when = inProject.isEmpty() ? QStringLiteral("a.instockId is not null") : inProject;
        cols += QStringLiteral(",max(case when %1 then a.inStockDate end) as d%2,count(case when %1 and a.inStockDate is null then 1 end) as u%2")
                    .arg(when, tag);
        const QString where = (inProject.isEmpty() ? QString() : QStringLiteral(" and ") + inProject) + without;
        outer += QStringLiteral(",s.u%1,%2").arg(tag, ipLatestOnSql(QStringLiteral("s.m"), QStringLiteral("s.d") + tag, where));
    };
    latestCols(QStringLiteral("0"), QString());
    for (qsizetype k = 0; k < projects.size(); ++k) {
        const QString inProject = QStringLiteral("a.projectId='%1'").arg(q(projects[k].id));
        auto in = [&](const char *value) { return QStringLiteral("case when ") + inProject + QStringLiteral(" then ") + QLatin1String(value) + QStringLiteral(" end"); };
        const QString t = QString::number(k + 1);
        cols += QStringLiteral(",max(%1) as x%2,min(%1) as n%2,avg(%1) as v%2,count(%3) as c%2").arg(in("b.price"), t, in("1"));
        outer += QStringLiteral(",s.x%1,s.n%1,s.v%1,s.c%1").arg(t);
        latestCols(t, inProject);
    }
    QList<QStringList> rows;
    if (!kpbill::readRows(QStringLiteral("select s.m,s.x0,s.n0,s.v0,s.c0%1 from (select b.materialInfoId as m,max(b.price) as x0,min(b.price) as n0,"
                                         "avg(b.price) as v0,count(a.instockId) as c0%2 from mtrlInstockDetail b left join mtrlInstock a on "
                                         "a.instockId=b.instockId where b.materialInfoId in (%3)%4 group by b.materialInfoId) s")
                              .arg(outer, cols, ipInList(chunk), without),
                          &rows))
        return false;
    // materials whose latest line has no date: the full order of their lines decides
    QList<QStringList> undated;
    for (const QStringList &r : rows) {
        IpMaterial m;
        m.all = {ipPrice(r[1]), ipPrice(r[2]), ipPrice(r[3]), QString()};
        m.any = num(r[4]) > 0;
        // per figure of the latest: the undated count, the price on the latest date
        auto latestOf = [&](int c, const QString &count, const QString &inProject, QString *price) {
            const double lines = num(count), noDate = num(r[c]);
            if (noDate > 0 && (undatedFirst || noDate == lines))
                undated << QStringList{r[0], inProject, QString::number(c)};
            *price = r[c + 1];
        };
        latestOf(5, r[4], QString(), &m.latest);
        for (qsizetype k = 0; k < projects.size(); ++k) {
            const int c = 7 + 6 * int(k);
            m.proj << IpPrices{ipPrice(r[c]), ipPrice(r[c + 1]), ipPrice(r[c + 2]), QString()};
            m.inProj << (num(r[c + 3]) > 0);
            QString p;
            latestOf(c + 4, r[c + 3], QStringLiteral(" and a.projectId='%1'").arg(q(projects[k].id)), &p);
            m.proj[k].latest = p;
        }
        got->insert(ipKey(r[0]), m);
    }
    for (const QStringList &u : undated) {
        QList<QStringList> one;
        if (!kpbill::readRows(QStringLiteral("select %1").arg(ipLatestSql(QStringLiteral("'%1'").arg(q(u[0])), u[1] + without)), &one) || one.isEmpty())
            return false;
        IpMaterial &m = (*got)[ipKey(u[0])];
        const int c = u[2].toInt();
        if (c == 5)
            m.latest = one[0][0];
        else
            m.proj[(c - 7 - 4) / 6].latest = one[0][0];
    }
    return true;
}

// ---- the kept sums ----

// The bill's lines in question: those of ids, else all of the bill (prefix: the table's alias).
QString ipLinesOf(const QString &billId, const QString &ids, const QString &prefix)
{
    return ids.isEmpty() ? QStringLiteral("%1instockId='%2'").arg(prefix, q(billId)) : QStringLiteral("%1instockDetailId in (%2)").arg(prefix, ids);
}

// Lines counted under their bill's project and date (a line of a bill without a project, or of
// no bill, stays uncounted).
bool ipMark(CKpDOHooker *h, const QString &where)
{
    return exec(h, QStringLiteral("update mtrlInstockDetail set priceSumProj=(select a.projectId from mtrlInstock a where a.instockId=mtrlInstockDetail.instockId),"
                                  "priceSumDate=(select a.inStockDate from mtrlInstock a where a.instockId=mtrlInstockDetail.instockId) where %1")
                       .arg(where));
}

// The materials of the list with a line not counted (other than the bill's when skipBill is set).
bool ipUncounted(const QStringList &mtrls, const QString &skipBill, QStringList *out)
{
    QString sql = QStringLiteral("select distinct materialInfoId from mtrlInstockDetail where materialInfoId in (%1) and priceSumProj is null").arg(ipInList(mtrls));
    if (!skipBill.isEmpty())
        sql += QStringLiteral(" and (instockId is null or instockId<>'%1')").arg(q(skipBill));
    QList<QStringList> rows;
    if (!kpbill::readRows(sql, &rows))
        return false;
    out->clear();
    for (const QStringList &r : rows)
        *out << r[0];
    return true;
}

// The kept sums of the materials made again from all their lines.
bool ipRecount(CKpDOHooker *h, const QStringList &mtrls)
{
    const QString in = ipInList(mtrls);
    return exec(h, QStringLiteral("delete from mtrlInPriceSum where materialInfoId in (%1)").arg(in))
        && ipMark(h, QStringLiteral("materialInfoId in (%1)").arg(in))
        && exec(h, QStringLiteral("insert into mtrlInPriceSum (sumKind,projectId,materialInfoId,priceCount,priceSum) select 0,'',materialInfoId,"
                                  "count(price),coalesce(sum(price),0) from mtrlInstockDetail where materialInfoId in (%1) group by materialInfoId")
                           .arg(in))
        && exec(h, QStringLiteral("insert into mtrlInPriceSum (sumKind,projectId,materialInfoId,priceCount,priceSum) select 1,priceSumProj,materialInfoId,"
                                  "count(price),coalesce(sum(price),0) from mtrlInstockDetail where materialInfoId in (%1) and priceSumProj is not null "
                                  "group by priceSumProj,materialInfoId")
                           .arg(in));
}

// The lines `where` leaves (alias b) added to (sign "+") or taken off ("-") the sums of their
// materials: the material's own and the project's that `inProject` names (alias k); the lines summed
// once per sum row (the tables listed, not joined: the statement layer reads a join in the FROM of an
// UPDATE as its own).
bool ipAddToSums(CKpDOHooker *h, const QString &sign, const QString &where, const QString &inProject)
{
    return exec(h, QStringLiteral("update mtrlInPriceSum set priceCount=priceCount%1f.c,priceSum=priceSum%1f.s from (select k.mtrlInPriceSumId as id,"
                                  "count(b.price) as c,coalesce(sum(b.price),0) as s from mtrlInstockDetail b,mtrlInPriceSum k where "
                                  "k.materialInfoId=b.materialInfoId and (k.sumKind=0 or %2) and %3 group by k.mtrlInPriceSumId) f "
                                  "where mtrlInPriceSum.mtrlInPriceSumId=f.id")
                       .arg(sign, inProject, where));
}

// The bill's lines not yet counted added to the kept sums of the material and of the bill's project.
bool ipCountBill(CKpDOHooker *h, const QString &billId, const QString &project, const QStringList &mtrls)
{
    const QString bill = q(billId), in = ipInList(mtrls);
    const QString fresh = QStringLiteral("b.instockId='%1' and b.priceSumProj is null and b.materialInfoId in (%2)").arg(bill, in);
    // the sum rows are made once per material and project: mostly they are all there
    QString have;
    if (first(QStringLiteral("select count(*) from mtrlInPriceSum where materialInfoId in (%1) and (sumKind=0 or (sumKind=1 and projectId='%2'))")
                  .arg(in, q(project)),
              &have)
        < 0)
        return false;
    for (int kind = 0; kind < 2 && num(have) < 2.0 * double(mtrls.size()); ++kind) {
        const QString proj = kind ? QStringLiteral("'%1'").arg(q(project)) : QStringLiteral("''");
        if (!exec(h, QStringLiteral("insert into mtrlInPriceSum (sumKind,projectId,materialInfoId,priceCount,priceSum) select %1,%2,b.materialInfoId,0,0 "
                                    "from mtrlInstockDetail b where %3 and not exists (select 1 from mtrlInPriceSum s where s.materialInfoId=b.materialInfoId "
                                    "and s.sumKind=%1 and s.projectId=%2) group by b.materialInfoId")
                         .arg(QString::number(kind), proj, fresh)))
            return false;
    }
    return ipAddToSums(h, QStringLiteral("+"), fresh, QStringLiteral("k.projectId='%1'").arg(q(project)))
        && exec(h, QStringLiteral("update mtrlInstockDetail set priceSumProj=(select a.projectId from mtrlInstock a where a.instockId='%1'),"
                                  "priceSumDate=(select a.inStockDate from mtrlInstock a where a.instockId='%1') where instockId='%1' and "
                                  "priceSumProj is null and materialInfoId in (%2)")
                           .arg(bill, in));
}

}  // namespace

int InstockPriceSumsDrop(CKpDOHooker *h, const QString &billId, const QString &lineIds, bool linesStay)
{
    const QString ids = lineIds.trimmed();
    if (!ids.isEmpty() && !isIntList(ids))
        return 0;
    // each counted line off the material's sums and off those of the project it was counted under
    const QString lines = ipLinesOf(billId, ids, QStringLiteral("b.")) + QStringLiteral(" and b.priceSumProj is not null");
    if (!ipAddToSums(h, QStringLiteral("-"), lines, QStringLiteral("k.projectId=b.priceSumProj")))
        return 0;
    return !linesStay || exec(h, QStringLiteral("update mtrlInstockDetail set priceSumProj=null,priceSumDate=null where %1 and priceSumProj is not null")
                                     .arg(ipLinesOf(billId, ids, QString())));
}

namespace {

// The figures of materials whose lines are all counted: the averages from the kept sums, the
// highest and lowest price and the latest line each by a look-up in the lines' indexes, per project
// of the bill; over all projects the same from each project's, unless the material has lines in
// the bill's one project only.
bool ipKeptFigures(const QStringList &chunk, const QList<IpProject> &projects, const QString &without, QHash<QString, IpMaterial> *got)
{
    // the latest line among those a condition leaves: of the latest date, the greatest bill key on
    // it, the first of that bill (the lines carry their bill's date and project)
    auto latest = [](const QString &t, const QString &mtrl, const QString &cond, const QString &rest) {
        return QStringLiteral("(select %1.instockDetailId from mtrlInstockDetail %1 where %1.materialInfoId=%2 and %3%4 "
                              "order by %1.priceSumDate desc,%1.instockId desc,%1.instockDetailId limit 1)")
            .arg(t, mtrl, cond, rest);
    };
    auto extreme = [](const QString &t, const QString &mtrl, const QString &cond, const QString &rest, const char *dir) {
        return QStringLiteral("(select %1.price from mtrlInstockDetail %1 where %1.materialInfoId=%2 and %3 and %1.price is not null%4 "
                              "order by %1.price %5 limit 1)")
            .arg(t, mtrl, cond, rest, QLatin1String(dir));
    };
    auto average = [](const QString &k) { return QStringLiteral("case when %1.priceCount>0 then %1.priceSum/%1.priceCount end").arg(k); };
    auto priceOf = [](const QString &id) { return QStringLiteral("(select price from mtrlInstockDetail where instockDetailId=%1)").arg(id); };
    const QString m = QStringLiteral("s.materialInfoId");
    QString cols = QStringLiteral("%1 as m,%2 as v0,(select count(*) from mtrlInPriceSum k where k.materialInfoId=%1 and k.sumKind=1) as np,"
                                  "case when k1.materialInfoId is null then 0 else 1 end as h1")
                       .arg(m, average(QStringLiteral("s")));
    QString joins, outer = QStringLiteral("t.m,t.v0,t.np,t.h1");
    for (qsizetype k = 0; k < projects.size(); ++k) {
        const QString t = QString::number(k + 1), proj = q(projects[k].id);
        const QString inProject = QStringLiteral("b.priceSumProj='%1'").arg(proj);
        cols += QStringLiteral(",%1 as l%2,%3 as x%2,%4 as n%2,%5 as v%2")
                    .arg(latest(QStringLiteral("b"), m, inProject, without), t, extreme(QStringLiteral("b"), m, inProject, without, "desc"),
                         extreme(QStringLiteral("b"), m, inProject, without, "asc"), average(QStringLiteral("k") + t));
        joins += QStringLiteral(" left join mtrlInPriceSum k%1 on k%1.materialInfoId=s.materialInfoId and k%1.sumKind=1 and k%1.projectId='%2'").arg(t, proj);
        outer += QStringLiteral(",t.x%1,t.n%1,t.v%1,t.l%1,%2").arg(t, priceOf(QStringLiteral("t.l") + t));
    }
    QList<QStringList> rows;
    if (!kpbill::readRows(QStringLiteral("select %1 from (select %2 from mtrlInPriceSum s%3 where s.sumKind=0 and s.materialInfoId in (%4)) t")
                              .arg(outer, cols, joins, ipInList(chunk)),
                          &rows))
        return false;
    QStringList across;
    for (const QStringList &r : rows) {
        IpMaterial v;
        for (qsizetype k = 0; k < projects.size(); ++k) {
            const int c = 4 + 5 * int(k);
            v.proj << IpPrices{ipPrice(r[c]), ipPrice(r[c + 1]), ipPrice(r[c + 2]), r[c + 4]};
            v.inProj << !r[c + 3].isEmpty();
        }
        v.all.avg = ipPrice(r[1]);
        // lines in the bill's one project only: its figures are the material's
        if (projects.size() == 1 && num(r[2]) == 1 && r[3] == u'1') {
            v.all.max = v.proj[0].max;
            v.all.min = v.proj[0].min;
            v.latest = v.proj[0].latest;
            v.any = v.inProj[0];
        } else {
            across << r[0];
        }
        got->insert(ipKey(r[0]), v);
    }
    if (across.isEmpty())
        return true;
    // over all projects: the best of each project's (every counted line is of one of them)
    QString inEach = without;
    inEach.replace(QStringLiteral("b."), QStringLiteral("c."));
    const QString each = QStringLiteral("from mtrlInPriceSum k where k.materialInfoId=s.materialInfoId and k.sumKind=1");
    const QString cond = QStringLiteral("c.priceSumProj=k.projectId");
    const QString latestAll = QStringLiteral("(select b.instockDetailId from mtrlInstockDetail b where b.instockDetailId in (select %1 %2) "
                                             "order by b.priceSumDate desc,b.instockId desc,b.instockDetailId limit 1)")
                                  .arg(latest(QStringLiteral("c"), QStringLiteral("k.materialInfoId"), cond, inEach), each);
    auto extremeAll = [&](const char *agg, const char *dir) {
        return QStringLiteral("(select %1(%2) %3)").arg(QLatin1String(agg), extreme(QStringLiteral("c"), QStringLiteral("k.materialInfoId"), cond, inEach, dir), each);
    };
    if (!kpbill::readRows(QStringLiteral("select t.m,t.x0,t.n0,t.l0,%1 from (select %2 as m,%3 as x0,%4 as n0,%5 as l0 from mtrlInPriceSum s "
                                         "where s.sumKind=0 and s.materialInfoId in (%6)) t")
                              .arg(priceOf(QStringLiteral("t.l0")), m, extremeAll("max", "desc"), extremeAll("min", "asc"), latestAll, ipInList(across)),
                          &rows))
        return false;
    for (const QStringList &r : rows) {
        IpMaterial &v = (*got)[ipKey(r[0])];
        v.all.max = ipPrice(r[1]);
        v.all.min = ipPrice(r[2]);
        v.any = !r[3].isEmpty();
        v.latest = r[4];
    }
    return true;
}

}  // namespace

int InstockPriceStatistics(CKpDOHooker *h, bool add, const QString &billId, const QString &lineIds, bool linesStay)
{
    const QString ids = lineIds.trimmed();
    if (!ids.isEmpty() && !isIntList(ids))
        return 0;
    // the lines left out of every figure: on a removal the removed lines, or the whole bill
    QString without;
    if (!add)
        without = ids.isEmpty() ? QStringLiteral(" and b.instockId<>'%1'").arg(q(billId))
                                : QStringLiteral(" and b.instockDetailId not in (%1)").arg(ids);
    QString pick = QStringLiteral("select instockDetailId,projectId,materialInfoId,stockName,case when projectId is null then 0 else 1 end "
                                  "from v_mtrlInstockDetail_dq where instockId='%1'").arg(q(billId));
    if (!add && !ids.isEmpty())
        pick += QStringLiteral(" and instockDetailId in (%1)").arg(ids);
    QList<QStringList> lines;
    if (!kpbill::readRows(pick + QStringLiteral(" order by instockDetailId"), &lines))
        return 0;

    // the bill's materials (with a line of each) and, per project, its materials with their first line's stock
    QStringList mtrls;
    QHash<QString, int> mtrlIndex;
    QList<IpProject> projects;
    QHash<QString, int> projectIndex;
    bool projectKnown = true;
    for (const QStringList &l : lines) {
        const QString mk = ipKey(l[2]), pk = ipKey(l[1]);
        projectKnown = projectKnown && l[4] == u'1';
        if (!mtrlIndex.contains(mk)) {
            mtrlIndex.insert(mk, int(mtrls.size()));
            mtrls << l[2];
        }
        if (!projectIndex.contains(pk)) {
            projectIndex.insert(pk, int(projects.size()));
            projects.append({l[1], {}, {}, {}});
        }
        IpProject &p = projects[projectIndex.value(pk)];
        if (!p.index.contains(mk)) {
            p.index.insert(mk, int(p.mtrls.size()));
            p.mtrls << l[2];
            p.stocks << l[3];
        }
    }
    // materials with lines not counted in the kept sums (saved while their approval was pending,
    // withdrawn, or stored by other means) are counted again from all their lines; those that keep
    // such lines (of no bill, of a bill without a project) are read by the pass over all their lines
    QList<QStringList> passes;
    for (qsizetype from = 0; from < mtrls.size(); from += kIpChunk) {
        const QStringList chunk = mtrls.mid(from, kIpChunk);
        QStringList recount, pass;
        if (!ipUncounted(chunk, add ? billId : QString(), &recount))
            return 0;
        if (!recount.isEmpty() && (!ipRecount(h, recount) || !ipUncounted(recount, add ? billId : QString(), &pass)))
            return 0;
        if (add && projectKnown && !ipCountBill(h, billId, projects[0].id, chunk))
            return 0;
        passes << (add && !projectKnown ? chunk : pass);
    }
    // a removal takes the lines off the kept sums; the figures leave them out as well
    if (!add && !lines.isEmpty() && !InstockPriceSumsDrop(h, billId, ids, linesStay))
        return 0;

    for (qsizetype from = 0; from < mtrls.size(); from += kIpChunk) {
        const QStringList chunk = mtrls.mid(from, kIpChunk), &pass = passes[from / kIpChunk];
        QHash<QString, bool> slow;
        for (const QString &m : pass)
            slow.insert(ipKey(m), true);
        QStringList kept;
        for (const QString &m : chunk)
            if (!slow.contains(ipKey(m)))
                kept << m;
        QHash<QString, IpMaterial> got;
        if ((!kept.isEmpty() && !ipKeptFigures(kept, projects, without, &got)) || (!pass.isEmpty() && !ipPassFigures(pass, projects, without, &got)))
            return 0;

        QStringList gone, keptIds;
        QList<IpPrices> keptPrices;
        for (const QString &id : chunk) {
            const IpMaterial m = got.value(ipKey(id));
            if (!m.any) {
                gone << id;
                continue;
            }
            keptIds << id;
            keptPrices << IpPrices{m.all.max, m.all.min, m.all.avg, ipPrice(m.latest)};
        }
        if (!gone.isEmpty() && !exec(h, ipClearPrices("materialInfo", gone, QString())))
            return 0;
        // the material's own prices come from all its remaining lines, whatever a project keeps
        if (!keptIds.isEmpty() && !ipSetPrices(h, "materialInfo", keptIds, keptPrices, QString()))
            return 0;

        for (qsizetype k = 0; k < projects.size(); ++k) {
            const IpProject &p = projects[k];
            QStringList pm, ps;
            QList<IpPrices> prices;
            QList<bool> inProj;
            for (qsizetype i = 0; i < p.mtrls.size(); ++i) {
                const int at = mtrlIndex.value(ipKey(p.mtrls[i]));
                if (at < from || at >= from + kIpChunk)
                    continue;
                const IpMaterial m = got.value(ipKey(p.mtrls[i]));
                const bool has = m.inProj.value(k);
                IpPrices v = has ? m.proj[k] : IpPrices{ipDefault(), ipDefault(), ipDefault(), QString()};
                v.latest = ipPrice(v.latest);
                pm << p.mtrls[i];
                ps << p.stocks[i];
                prices << v;
                inProj << has;
            }
            if (!pm.isEmpty() && !ipProjectRows(h, p.id, pm, ps, prices, inProj))
                return 0;
        }
    }
    return 1;
}
