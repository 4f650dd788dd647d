// The program's work after a database upgrade step: configured fields of versions 2.1.0.0 and 2.1.1.0.
#include "app/PostingHelpers.h"
#include "app/KpApplication.h"

#include "core/data/DataAgent.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpRs.h"

namespace {


// One configured field: the values in column order, with the optional select values / default
// (S) and auto-load (T) columns.
struct CfgFld
{
    // Numbers and flags are kept as text too, because insertFields writes each value as a quoted
    // SQL literal.
    QString fldName, cnName, dataType, length, width, align, isMandatory, isShow, isInpRO, isUpdRO, col, row;
    QString selectVals, defVal, trigAutoLoad;
};

// Texts that may hold Chinese come as UTF-16 and the purely numeric ones as Latin-1. The select
// values, default and auto-load members stay empty, which tells insertFields to leave their
// columns out of the statement.
CfgFld f(const char16_t *name, const char16_t *cn, const char16_t *type, const char *len, const char *width,
         const char16_t *align, const char16_t *mand, const char16_t *show, const char16_t *inpRO,
         const char16_t *updRO, const char *col, const char *row)
{
    CfgFld c;
    c.fldName = QString::fromUtf16(name);
    c.cnName = QString::fromUtf16(cn);
    c.dataType = QString::fromUtf16(type);
    c.length = QString::fromLatin1(len);
    c.width = QString::fromLatin1(width);
    c.align = QString::fromUtf16(align);
    c.isMandatory = QString::fromUtf16(mand);
    c.isShow = QString::fromUtf16(show);
    c.isInpRO = QString::fromUtf16(inpRO);
    c.isUpdRO = QString::fromUtf16(updRO);
    c.col = QString::fromLatin1(col);
    c.row = QString::fromLatin1(row);
    return c;
}

// Works on its own copy and returns it, so it can wrap a call of f directly. Filling selectVals is
// what makes insertFields write both columns; a default without select values would not be stored.
CfgFld selectFld(CfgFld c, const char16_t *defVal = u"否")
{
    c.selectVals = QStringLiteral("是|否|");
    c.defVal = QString::fromUtf16(defVal);
    return c;
}

// The two number fields are configured as hidden and only consSite is shown. Both upgrade steps
// use these rows, so a change here reaches the detail tables of both.
QList<CfgFld> siteRows()
{
    return {f(u"projDetId", u"部位细表编号", u"整数", "20", "70", u"居中", u"否", u"否", u"否", u"否", "1", "1"),
            f(u"PPId", u"施工部位编号", u"字符串", "30", "50", u"居左", u"否", u"否", u"否", u"否", "1", "1"),
            f(u"consSite", u"施工部位", u"字符串", "50", "130", u"居左", u"否", u"是", u"否", u"否", "1", "1")};
}

CfgFld stockRow()
{
    return selectFld(f(u"isInvt", u"是否结存", u"字符串", "4", "60", u"居中", u"否", u"否", u"否", u"否", "2", "1"));
}

// Shown, but read-only on input as well as on update.
CfgFld paidRatioRow()
{
    return f(u"payRat", u"已付款比例（%）", u"小数", "10,3", "100", u"居右", u"否", u"是", u"是", u"是", "1", "1");
}

QString quoted(const QString &v)
{
    return QLatin1Char('\'') + v + QLatin1Char('\'');
}

// One object's rows, guarded by its configured fields; 0 at the first failure.
int insertFields(const QString &doName, const QList<CfgFld> &rows)
{
    CKpRs rs;
    if (!rs.GetRs(QStringLiteral("select * from _tq_sysModCfgFlds where doName='%1'").arg(doName), 0, 1, 1, 1))
        return 0;
    const bool configured = !rs.IsEOF();
    rs.Close();
    // An object without configured rows counts as success and gets nothing. Inserting here would
    // leave it with a configuration made up of the new fields alone.
    if (!configured)
        return 1;
    for (const CfgFld &c : rows) {
        // cols and vals are matched by position, so each branch below must append to both in the
        // same order. A plain field gives 13 columns, one with select values 15, and the auto-load
        // field 14.
        QStringList cols{QStringLiteral("doName"), QStringLiteral("fldName"), QStringLiteral("defFldCNName"),
                         QStringLiteral("dataType"), QStringLiteral("length"), QStringLiteral("width"),
                         QStringLiteral("align"), QStringLiteral("isMandatory"), QStringLiteral("isShow")};
        QStringList vals{doName, c.fldName, c.cnName, c.dataType, c.length, c.width, c.align, c.isMandatory, c.isShow};
        if (!c.selectVals.isEmpty()) {
            cols << QStringLiteral("selectVals") << QStringLiteral("defVal");
            vals << c.selectVals << c.defVal;
        }
        cols << QStringLiteral("isInpRO") << QStringLiteral("isUpdRO") << QStringLiteral("defFldCol")
             << QStringLiteral("defFldRow");
        vals << c.isInpRO << c.isUpdRO << c.col << c.row;
        if (!c.trigAutoLoad.isEmpty()) {
            cols << QStringLiteral("trigAutoLoad");
            vals << c.trigAutoLoad;
        }
        QStringList q;
        for (const QString &v : vals)
            q << quoted(v);
        // Both lists go in through one arg call, so a percent sign followed by a digit inside a
        // value would not be taken for a placeholder.
        const QString stmt = QStringLiteral("insert into _tq_sysModCfgFlds(%1)\t\t\t\tvalues(%2) ")
                                 .arg(cols.join(QLatin1Char(',')), q.join(QLatin1Char(',')));
        // A missing data agent counts as a failure. Rows inserted before the failure are not taken
        // back here.
        if (!g_pDataAgent || !g_pDataAgent->Execute(stmt, 1))
            return 0;
    }
    return 1;
}

// Collects the ids first and closes the record set before the first update, so the table is not
// rewritten while it is still being read.
int updateSiteTexts(const QString &table)
{
    CKpRs rs;
    if (!rs.GetRs(QStringLiteral("select projDetId from %1 where consSite is not null or consSite<>''").arg(table),
                  0, 1, 1, 1))
        return 0;
    QStringList ids;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        QString id;
        rs.GetFldVal(short(0), id);
        ids << id;
    }
    rs.Close();
    for (const QString &id : ids) {
        // A row without an id cannot be addressed, so it is passed over and does not fail the
        // upgrade.
        if (id.isEmpty())
            continue;
        QString site;
        if (!UpdateConsSiteText(id, site, table, nullptr))
            return 0;
    }
    return 1;
}

int upgrade2100()
{
    // Built apart from the list because f has no parameter for the auto-load column.
    CfgFld plan = f(u"mtrlPurchaseId", u"计划单编号", u"字符串", "20", "120", u"居中", u"否", u"是", u"否", u"否", "1", "1");
    plan.trigAutoLoad = QStringLiteral("是");
    const QList<QPair<QString, QList<CfgFld>>> steps = {
        {QStringLiteral("mtrlInstock"),
         {plan, f(u"transFee", u"运费", u"货币", "18,3", "90", u"居右", u"否", u"是", u"否", u"否", "1", "1"),
          f(u"mtrlFee", u"材料款", u"货币", "18,3", "90", u"居右", u"否", u"是", u"是", u"是", "1", "1"),
          paidRatioRow(), stockRow()}},
        {QStringLiteral("mtrlInstockDetail"), siteRows()},
        {QStringLiteral("mtrlRefund"), {stockRow()}},
        {QStringLiteral("mtrlRefundDetail"), siteRows()},
        {QStringLiteral("mtrlConsume"), {stockRow()}},
        {QStringLiteral("mtrlConsumeDetail"), siteRows()},
        {QStringLiteral("mtrlReturnInstock"), {stockRow()}},
        {QStringLiteral("mtrlReturnInStockDetail"), siteRows()},
        {QStringLiteral("mtrlMove"), {stockRow()}},
        {QStringLiteral("mtrlLoss"), {stockRow()}},
        {QStringLiteral("mtrlRentIn"), {stockRow()}},
        {QStringLiteral("RIReturn"), {stockRow()}},
        {QStringLiteral("provider"),
         {f(u"prvdType", u"供应商类别", u"字符串", "20", "80", u"居左", u"否", u"是", u"否", u"否", "2", "1")}},
        {QStringLiteral("initMtrlStock"),
         {f(u"amount", u"期初库存金额", u"货币", "18,3", "100", u"居右", u"否", u"是", u"否", u"否", "1", "1")}},
    };
    // Runs in list order and stops at the first failure, so the objects after it stay unchanged.
    for (const auto &s : steps) {
        if (!insertFields(s.first, s.second))
            return 0;
    }
    return 1;
}

// Four stages in turn: site texts, new fields, the detail table of payOut, then the paid ratio.
// Each returns 0 on failure, and the later ones are then not reached.
int upgrade2110()
{
    if (!updateSiteTexts(QStringLiteral("projContDet")) || !updateSiteTexts(QStringLiteral("projContChgDet")))
        return 0;
    QList<QPair<QString, QList<CfgFld>>> steps = {
        {QStringLiteral("project"),
         {selectFld(f(u"useMtrlCtrl", u"是否启用材料成本控制", u"字符串", "4", "130", u"居中", u"是", u"是", u"否",
                      u"否", "1", "1"),
                    u"是")}},
        {QStringLiteral("projContDet"),
         {f(u"subProjectId", u"子项目编号", u"字符串", "20", "60", u"居中", u"否", u"是", u"否", u"否", "1", "1")}},
    };
    // These ten detail tables take the same three site fields, so they are appended in a loop; the
    // list is not const for that reason.
    for (const char *d : {"projClaimDet", "projPrgDet", "projSettleDet", "laborCostPlanDet", "subletCostPlanDet",
                          "subletContSubProjDet", "slCtSubProjChgDet", "subletClaimDet", "subletPrgDet",
                          "subletSettleDet"})
        steps.append({QString::fromLatin1(d), siteRows()});
    steps.append({QStringLiteral("repay"),
                  {f(u"lendId", u"员工借款单号", u"字符串", "20", "100", u"居中", u"否", u"是", u"否", u"否", "1", "1")}});
    for (const auto &s : steps) {
        if (!insertFields(s.first, s.second))
            return 0;
    }
    {
        CKpRs rs;
        if (!rs.GetRs(QStringLiteral("select * from _tq_sysModDTCfg where doName='payOut'"), 0, 1, 1, 1))
            return 0;
        const bool configured = !rs.IsEOF();
        rs.Close();
        // The same rule as in insertFields: without existing rows for payOut nothing is added and
        // the step goes on. The data agent is needed only when there is something to insert.
        if (configured
            && (!g_pDataAgent
                || !g_pDataAgent->Execute(QStringLiteral("insert into _tq_sysModDTCfg(doName,dtName,dtCNName,isShow,"
                                                         "defRowCount) values('payOut','payOutDet1','付款明细','是',3) "),
                                          1)))
            return 0;
    }
    for (const char *d : {"mtrlRentIn", "RIReturn", "subletClaim", "subletPrg", "subletSettle"}) {
        if (!insertFields(QString::fromLatin1(d), {paidRatioRow()}))
            return 0;
    }
    return 1;
}

} // namespace

// The version is packed with one byte per part, so 0x02010100 is 2.1.1.0. A version without a case
// has no work here and reports success.
int CKpApp::HookAfterDBUPd(quint32 version)
{
    switch (version) {
    case 0x02010000: return upgrade2100();
    case 0x02010100: return upgrade2110();
    default: return 1;
    }
}
