// The cost-plan summary of the five plan families (apply, withdraw, modify, delete, single-line
// deletion, the approval gate, the construction site of lines), the cost-control configuration,
// customer renames in the day books, maintenance records and their complaints, and the cost and
// after-sales statistics.
#include "app/project/DHCostPlan.h"
#include "app/project/DHCustomer.h"
#include "tests/app/PostFixture.h"

using kp::test::MessageBoxScript;

namespace costplan_test {

class CostPlanSummaryTest : public CataloguePostTest
{
protected:
    void SetUp() override
    {
        CataloguePostTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        run(QStringLiteral("delete from projCostPlan;delete from manageCostPlan;delete from manageCostPlanDet;"
                           "delete from custCompl;delete from mainteRecord;delete from aftSalSurv;delete from customer;"
                           "insert into project (projectId,projectName) values ('P1','东区工程');"
                           "insert into project (projectId,projectName) values ('P2','西区工程');"
                           "insert into projCostPlan (projCPId,projectId,projectName) values ('GCCBJH-00001','P1','东区工程');"
                           "insert into projCostPlan (projCPId,projectId,projectName) values ('GCCBJH-00002','P2','西区工程')"));
    }

    static QString L(const char *s) { return QString::fromUtf8(s); }
    static QString A(const KpCostPlanFamily &f, const char *which)
    {
        const QString w = QLatin1String(which);
        return QString::fromLatin1(w == u"table" ? f.table : w == u"key" ? f.keyCol : w == u"line" ? f.lineTable : f.rowsView);
    }

    // The summary of P1 (component, direct cost, cost, profit, rate), before it takes one statement.
    void setSummary(const char *component, const QString &values)
    {
        run(QStringLiteral("update projCostPlan set PBLaborCost=null,PBSubletCost=null,PBMtrlProcess=null,PBMeasureCost=null,PBManageFee=null"));
        const QStringList v = values.split(u'|');
        run(QStringLiteral("update projCostPlan set contTtlAmt=%1,%2=%3,PBDirectCost=%4,PBCost=%5,PBProfit=%6,PBProfitRat=%7 where projectId='P1'")
                .arg(v[0], QLatin1String(component), v[1], v[2], v[3], v[4], v[5]));
    }
    // component|direct|cost|profit|rate of P1, two decimals, NULL for none; the rate checked
    // against the profit on the way.
    QString summary(const char *component)
    {
        CKpRs rs;
        EXPECT_TRUE(rs.GetRs(QStringLiteral("select %1,PBDirectCost,PBCost,PBProfit,PBProfitRat,contTtlAmt from projCostPlan where projectId='P1'")
                                 .arg(QLatin1String(component))));
        QStringList out;
        QString vals[6];
        for (int i = 0; i < 6 && rs.IsOpen() && !rs.IsEOF(); ++i)
            rs.GetFldVal(short(i), vals[i]);
        for (int i = 0; i < 5; ++i)
            out << (vals[i].isEmpty() ? QStringLiteral("NULL") : QString::number(vals[i].toDouble(), 'f', 2));
        const double cont = vals[5].toDouble();
        if (vals[5].isEmpty() || cont == 0)
            EXPECT_TRUE(vals[4].isEmpty()) << "rate without a contract total";
        else if (!vals[3].isEmpty())
            EXPECT_NEAR(vals[4].toDouble(), vals[3].toDouble() * 100 / cont, 1e-6) << "rate is the profit over the total";
        return out.join(u'|');
    }
    void plan(const KpCostPlanFamily &f, const QString &id, const QString &total, const QString &project = QStringLiteral("P1"))
    {
        run(QStringLiteral("delete from %1 where %2='%3'").arg(A(f, "table"), A(f, "key"), kppost::q(id)));
        run(QStringLiteral("insert into %1 (%2,planDate,projectId,totalAmount) values ('%3',#2024-03-01#,'%4',%5)")
                .arg(A(f, "table"), A(f, "key"), kppost::q(id), project, total));
    }
    QString line(const KpCostPlanFamily &f, const QString &id, const QString &amount)
    {
        run(QStringLiteral("insert into %1 (%2,projectId,subProjectName,amount) values ('%3','P1','墙面',%4)")
                .arg(A(f, "line"), A(f, "key"), kppost::q(id), amount));
        return one(QStringLiteral("select max(costPlanDetId) from %1").arg(A(f, "line")));
    }
    QString total(const KpCostPlanFamily &f, const QString &id)
    {
        return QString::number(one(QStringLiteral("select totalAmount from %1 where %2='%3'").arg(A(f, "table"), A(f, "key"), kppost::q(id))).toDouble(), 'f', 2);
    }

    struct Hookers
    {
        std::unique_ptr<CKpCostPlanHead> head;
        std::unique_ptr<CKpCostPlanRowsDq> rows;
        std::unique_ptr<CKpCostPlanLine> line;  // none for management plans
    };
    static Hookers hookers(KpCostPlanKind k)
    {
        switch (k) {
        case KpCostPlanKind::Labour: return {std::make_unique<CDHLbCostPlan>(), std::make_unique<CDHLbCostPlanDetDq>(), std::make_unique<CDHLbCostPlanDet>()};
        case KpCostPlanKind::Sublet: return {std::make_unique<CDHSlCostPlan>(), std::make_unique<CDHSlCostPlanDetDq>(), std::make_unique<CDHSlCostPlanDet>()};
        case KpCostPlanKind::Process: return {std::make_unique<CDHProcessCostPlan>(), std::make_unique<CDHProcessCostPlanDetDq>(), std::make_unique<CDHProcessCostPlanDet>()};
        case KpCostPlanKind::Measure: return {std::make_unique<CDHMeasureCostPlan>(), std::make_unique<CDHMeasureCostPlanDetDq>(), std::make_unique<CDHMSCostPlanDet>()};
        case KpCostPlanKind::Manage: return {std::make_unique<CDHManageCostPlan>(), std::make_unique<CDHManageCostPlanDetDq>(), nullptr};
        }
        return {};
    }
    static constexpr KpCostPlanKind kKinds[] = {KpCostPlanKind::Labour, KpCostPlanKind::Sublet, KpCostPlanKind::Process,
                                                KpCostPlanKind::Measure, KpCostPlanKind::Manage};

    // The plan modified as the bill save does: the instead-update, the UPDATE, the after-update.
    int modify(CKpCostPlanHead &h, const QString &id, const char *newTotal)
    {
        int ok = 1;
        EXPECT_EQ(h.TrgInsteadUpd(&ok), 0);
        if (!ok)
            return 0;
        run(QStringLiteral("update %1 set totalAmount=%2 where %3='%4'").arg(A(h.family(), "table"), QLatin1String(newTotal), A(h.family(), "key"), id));
        return h.TrgForUpd();
    }
};
KP_POST_ENGINES(CostPlanSummaryTest);

// Every family through save, modify, modify to 0, delete and single-line deletion, starting from
// the example summary (component 800, direct 5000, cost 6000, total 10000, profit 4000).
TEST_P(CostPlanSummaryTest, EveryFamilyAppliesWithdrawsAndReapplies)
{
    for (KpCostPlanKind k : kKinds) {
        Hookers hk = hookers(k);
        CKpCostPlanHead &h = *hk.head;
        const KpCostPlanFamily &f = h.family();
        const char *c = f.component;
        SCOPED_TRACE(c);
        // direct families move the direct cost with the cost, the others leave it
        auto expect = [&](const char *direct, const char *rest) {
            return QString::fromLatin1(rest).replace(QStringLiteral("D"), f.direct ? QLatin1String(direct) : QLatin1String("5000.00"));
        };
        setSummary(c, QStringLiteral("10000|800|5000|6000|4000|40"));
        plan(f, QStringLiteral("R1"), QStringLiteral("1000"));
        h.m_strRowID = QStringLiteral("R1");
        ASSERT_EQ(h.TrgForIns(), 1);
        EXPECT_EQ(summary(c), expect("5200.00", "1000.00|D|6200.00|3800.00|38.00"));
        // modified to 500: the stored 1000 leaves, the 500 comes in
        ASSERT_EQ(modify(h, QStringLiteral("R1"), "500"), 1);
        EXPECT_EQ(summary(c), expect("4700.00", "500.00|D|5700.00|4300.00|43.00"));
        // modified to 0: withdrawn, nothing applied, the component stays NULL
        ASSERT_EQ(modify(h, QStringLiteral("R1"), "0"), 1);
        EXPECT_EQ(summary(c), expect("4200.00", "NULL|D|5200.00|4800.00|48.00"));
        // a negative total changes nothing either way
        ASSERT_EQ(modify(h, QStringLiteral("R1"), "-50"), 1);
        EXPECT_EQ(summary(c), expect("4200.00", "NULL|D|5200.00|4800.00|48.00"));
        // appended lines re-apply; deleting withdraws
        run(QStringLiteral("update %1 set totalAmount=300").arg(A(f, "table")));
        ASSERT_EQ(h.TrgForAppendDTRec(), 1);
        EXPECT_EQ(summary(c), expect("4500.00", "300.00|D|5500.00|4500.00|45.00"));
        int ok = 1;
        EXPECT_EQ(h.TrgInsteadDel(&ok), 0);
        EXPECT_EQ(ok, 1);
        EXPECT_EQ(summary(c), expect("4200.00", "NULL|D|5200.00|4800.00|48.00"));
        // the other project's summary never moved
        EXPECT_EQ(one(QStringLiteral("select count(*) from projCostPlan where projectId='P2' and PBCost is null and %1 is null").arg(QLatin1String(c))), QStringLiteral("1"));

        // a line of 200 deleted from the lines' query: the plan keeps 800 and the summary with it
        setSummary(c, QStringLiteral("10000|800|5000|6000|4000|40"));
        plan(f, QStringLiteral("R2"), QStringLiteral("1000"));
        line(f, QStringLiteral("R2"), QStringLiteral("800"));
        const QString key = line(f, QStringLiteral("R2"), QStringLiteral("200"));
        h.m_strRowID = QStringLiteral("R2");
        ASSERT_EQ(h.TrgForIns(), 1);
        CKpCostPlanRowsDq &dq = *hk.rows;
        dq.m_strRowID = key;
        ok = 1;
        EXPECT_EQ(dq.TrgInsteadDel(&ok), 0);
        EXPECT_EQ(ok, 1);
        EXPECT_EQ(total(f, QStringLiteral("R2")), QStringLiteral("800.00"));
        EXPECT_EQ(summary(c), expect("5000.00", "800.00|D|6000.00|4000.00|40.00"));
        // a negative line raises the total
        const QString neg = line(f, QStringLiteral("R2"), QStringLiteral("-100"));
        dq.m_strRowID = neg;
        dq.TrgInsteadDel(&ok);
        EXPECT_EQ(ok, 1);
        EXPECT_EQ(total(f, QStringLiteral("R2")), QStringLiteral("900.00"));
        EXPECT_EQ(summary(c), expect("5100.00", "900.00|D|6100.00|3900.00|39.00"));
        // a line that is not there, or a key that is no number, fails the deletion
        for (const char *bad : {"999999", "1 or 1=1"}) {
            dq.m_strRowID = QLatin1String(bad);
            ok = 1;
            dq.TrgInsteadDel(&ok);
            EXPECT_EQ(ok, 0) << bad;
        }
        // a plan that is not there fails both ways
        h.m_strRowID = QStringLiteral("none");
        EXPECT_EQ(h.TrgForIns(), 0);
        ok = 1;
        h.TrgInsteadDel(&ok);
        EXPECT_EQ(ok, 0);
        QStringList in, out;
        EXPECT_EQ(h.CommonProc(QStringLiteral("CANAPPENDDTREC"), in, out), 1);
        EXPECT_EQ(h.CommonProc(KpHookCmd::canDelDQRec, in, out), 0);
        EXPECT_EQ(dq.CommonProc(QStringLiteral("candeldqrec"), in, out), 1);
        EXPECT_EQ(dq.CommonProc(KpHookCmd::canAppendDTRec, in, out), 0);
    }
}

// A contract total of 0 or NULL leaves profit and rate NULL; a summary whose cost columns are
// empty keeps every component (the NULLs count as 0 in every statement).
TEST_P(CostPlanSummaryTest, NullAndZeroContractTotalsAndEmptyColumns)
{
    for (KpCostPlanKind k : kKinds) {
        Hookers hk = hookers(k);
        CKpCostPlanHead &h = *hk.head;
        const KpCostPlanFamily &f = h.family();
        const char *c = f.component;
        SCOPED_TRACE(c);
        plan(f, QStringLiteral("R1"), QStringLiteral("1000"));
        h.m_strRowID = QStringLiteral("R1");
        for (const char *cont : {"0", "null"}) {
            setSummary(c, QStringLiteral("%1|800|5000|6000|4000|40").arg(QLatin1String(cont)));
            ASSERT_EQ(h.TrgForIns(), 1);
            EXPECT_TRUE(summary(c).endsWith(QStringLiteral("|6200.00|NULL|NULL"))) << cont << qPrintable(summary(c));
            int ok = 1;
            h.TrgInsteadDel(&ok);
            EXPECT_EQ(ok, 1);
            EXPECT_TRUE(summary(c).endsWith(QStringLiteral("|5200.00|NULL|NULL"))) << cont;
        }
        // empty cost columns: the plan's total is the whole cost; withdrawing a component the
        // summary holds while its direct cost and cost were cleared does not empty them
        setSummary(c, QStringLiteral("10000|null|null|null|10000|100"));
        ASSERT_EQ(h.TrgForIns(), 1);
        EXPECT_EQ(summary(c), QString::fromLatin1(f.direct ? "1000.00|1000.00|1000.00|9000.00|90.00" : "1000.00|NULL|1000.00|9000.00|90.00"));
        setSummary(c, QStringLiteral("10000|300|null|null|null|null"));
        int ok = 1;
        h.TrgInsteadDel(&ok);
        EXPECT_EQ(ok, 1);
        EXPECT_EQ(summary(c), QString::fromLatin1(f.direct ? "NULL|-1000.00|-1000.00|1000.00|10.00" : "NULL|NULL|-1000.00|1000.00|10.00"));
    }
}

// With approval configured for the plan's object nothing moves until the last step passes, and
// withdrawing that approval takes the total out; the lines' query of labour and subcontracting
// plans acts without the gate, the other three wait for it.
TEST_P(CostPlanSummaryTest, ApprovalGateOfPlansAndOfTheirLineQueries)
{
    for (KpCostPlanKind k : kKinds) {
        Hookers hk = hookers(k);
        CKpCostPlanHead &h = *hk.head;
        const KpCostPlanFamily &f = h.family();
        const char *c = f.component;
        SCOPED_TRACE(c);
        run(QStringLiteral("delete from _tq_auditCfg"));
        approval(f.table);
        setSummary(c, QStringLiteral("10000|800|5000|6000|4000|40"));
        plan(f, QStringLiteral("R1"), QStringLiteral("1000"));
        const QString key = line(f, QStringLiteral("R1"), QStringLiteral("200"));
        h.m_strRowID = QStringLiteral("R1");
        const QString before = summary(c);
        EXPECT_EQ(h.TrgForIns(), 1);
        EXPECT_EQ(modify(h, QStringLiteral("R1"), "1000"), 1);
        int ok = 1;
        h.TrgInsteadDel(&ok);
        EXPECT_EQ(ok, 1);
        EXPECT_EQ(summary(c), before);
        h.m_bInAudit = 1;
        EXPECT_EQ(h.TrgForFinishAudit(), 1);
        EXPECT_TRUE(summary(c).startsWith(QStringLiteral("1000.00|")));
        EXPECT_EQ(h.TrgCancelFinishAudit(), 1);
        EXPECT_EQ(summary(c), QString::fromLatin1(f.direct ? "NULL|4200.00|5200.00|4800.00|48.00" : "NULL|5000.00|5200.00|4800.00|48.00"));
        h.m_bInAudit = 0;
        // the plan not yet approved: its line deleted from the query
        CKpCostPlanRowsDq &dq = *hk.rows;
        dq.m_strRowID = key;
        ok = 1;
        EXPECT_EQ(dq.TrgInsteadDel(&ok), 0);
        EXPECT_EQ(ok, 1);
        if (f.rowsGated) {
            EXPECT_EQ(total(f, QStringLiteral("R1")), QStringLiteral("1000.00"));
            EXPECT_TRUE(summary(c).startsWith(QStringLiteral("NULL|")));
        } else {
            EXPECT_EQ(total(f, QStringLiteral("R1")), QStringLiteral("800.00"));
            EXPECT_TRUE(summary(c).startsWith(QStringLiteral("800.00|")));
        }
    }
}

// The construction site of a line with a project part is written into the lines of that part and
// the page; a line without a part gets an empty text and no statement.
TEST_P(CostPlanSummaryTest, LinesTakeTheSiteOfTheirPart)
{
    run(QStringLiteral("insert into projPartDet (projectId,PP1,PP2) values ('P1','一号楼','三层')"));
    const QString part = one(QStringLiteral("select max(projDetId) from projPartDet"));
    for (KpCostPlanKind k : kKinds) {
        Hookers hk = hookers(k);
        if (!hk.line)
            continue;
        const KpCostPlanFamily &f = hk.head->family();
        SCOPED_TRACE(f.lineTable);
        run(QStringLiteral("delete from %1;insert into %1 (%2,projectId,projDetId,consSite) values ('R1','P1',%3,'旧')")
                .arg(A(f, "line"), A(f, "key"), part));
        QHash<QString, QString> map{{QStringLiteral("projDetId"), part}};
        CKpCostPlanLine &l = *hk.line;
        l.m_bUseValMap = 1;
        l.m_pValMap = &map;
        ASSERT_EQ(l.TrgForIns(), 1);
        EXPECT_EQ(map.value(QStringLiteral("consSite")), QStringLiteral("一号楼/三层"));
        EXPECT_EQ(one(QStringLiteral("select consSite from %1").arg(A(f, "line"))), QStringLiteral("一号楼/三层"));
        run(QStringLiteral("update %1 set consSite='旧'").arg(A(f, "line")));
        map = {{QStringLiteral("projDetId"), QString()}, {QStringLiteral("consSite"), QStringLiteral("x")}};
        ASSERT_EQ(l.TrgForUpd(), 1);
        EXPECT_EQ(map.value(QStringLiteral("consSite")), QString());
        EXPECT_EQ(one(QStringLiteral("select consSite from %1").arg(A(f, "line"))), QStringLiteral("旧"));
        // a part that is no number fails
        map = {{QStringLiteral("projDetId"), QStringLiteral("1 or 1=1")}};
        EXPECT_EQ(l.TrgForIns(), 0);
    }
}

// A plan key with a quote is read and written as typed.
TEST_P(CostPlanSummaryTest, QuotedKeysStayAsTyped)
{
    CDHLbCostPlan h;
    const KpCostPlanFamily &f = h.family();
    setSummary("PBLaborCost", QStringLiteral("10000|null|null|null|10000|100"));
    plan(f, QStringLiteral("R'1"), QStringLiteral("250.25"));
    h.m_strRowID = QStringLiteral("R'1");
    ASSERT_EQ(h.TrgForIns(), 1);
    EXPECT_EQ(summary("PBLaborCost"), QStringLiteral("250.25|250.25|250.25|9749.75|97.50"));
}

// The built-in configuration row and the note under the configuration form.
TEST_P(CostPlanSummaryTest, CostControlConfiguration)
{
    run(QStringLiteral("insert into costPlanCfg (laborUse,laborPrice,manage) values ('是','禁止保存','可以保存');"
                       "insert into costPlanCfg (laborUse) values ('是')"));
    CDHCostPlanCfg cfg;
    EXPECT_EQ(cfg.CtmInit(), 1);
    EXPECT_EQ(rows(QStringLiteral("select laborUse,subletUse,sltContUse,processUse,finishUse,measureUse,msuContUse,manage,laborPrice,measureAmt from costPlanCfg")),
              QStringList{QStringLiteral("否|否|否|否|否|否|否|不做限制||")});
    _st_dhAddInfoParam foot;
    EXPECT_EQ(cfg.SetBillInpFoot(&foot), 1);
    EXPECT_EQ(foot.bWrap, 1);
    EXPECT_EQ(foot.strText, QString(QStringLiteral("&nbsp;")).repeated(13)
                                + QStringLiteral("\t\t<b>说明：</b>劳务分包、专业分包、措施项目分包的控制方式与具体合同的合同类型有关。<br>\t\t")
                                + QString(QStringLiteral("&nbsp;")).repeated(24)
                                + QStringLiteral("\t\t如：“单价合同”只控制对应子项目的单价；“总价合同”只控制对应子项目的总价，如果没有指定“合同类型”则不做任何控制。"));
}

// A customer's new name replaces the first framed occurrence of the old one in both day books.
TEST_P(CostPlanSummaryTest, CustomerRenameInBothDayBooks)
{
    run(QStringLiteral("insert into customer (custId,custName) values ('K1','王五')"));
    const char *digests[] = {"收 王五 工程款", "王五工程款", "退 王五 与 王五 两笔"};
    for (const char *d : digests)
        for (const char *book : {"cashDayBookRow", "depositDayBookRow"})  // the books' stored rows
            run(QStringLiteral("insert into %1 (digest,billId) values ('%2','B')").arg(QLatin1String(book), QString::fromUtf8(d)));
    CDHCustomer h;
    QHash<QString, QString> map{{QStringLiteral("custName"), QStringLiteral("王五'六")}};
    h.m_bUseValMap = 1;
    h.m_pValMap = &map;
    h.m_strRowID = QStringLiteral("K1");
    QStringList in, out;
    EXPECT_EQ(h.CommonProc(KpHookCmd::OnFKUpd, in, out), 0);
    EXPECT_TRUE(out.isEmpty());
    const QStringList renamed{QStringLiteral("收 王五'六 工程款"), QStringLiteral("王五工程款"), QStringLiteral("退 王五'六 与 王五 两笔")};
    for (const char *book : {"v_cashDayBook", "v_depositDayBook"}) {
        EXPECT_EQ(rows(QStringLiteral("select digest from %1 order by %2Id").arg(QLatin1String(book), QLatin1String(book + 2))), renamed) << book;
    }
    // a customer that is not stored leaves the digests and lets the framework go on
    h.m_strRowID = QStringLiteral("K9");
    map[QStringLiteral("custName")] = QStringLiteral("赵六");
    EXPECT_EQ(h.CommonProc(KpHookCmd::OnFKUpd, in, out), 0);
    EXPECT_EQ(one(QStringLiteral("select count(*) from v_cashDayBook where digest like '%赵六%'")), QStringLiteral("0"));
    EXPECT_EQ(h.CommonProc(KpHookCmd::OnFKUpdForFld, in, out), 0);
}

// A solved maintenance record solves its complaint; deleting or changing it reopens it; under
// approval only the approval steps act; a page date that is no date is refused.
TEST_P(CostPlanSummaryTest, MaintenanceRecordsSolveAndReopenComplaints)
{
    run(QStringLiteral("insert into custCompl (complId,complDate,solveCondit) values ('C1',#2024-05-01#,'未解决');"
                       "insert into custCompl (complId,complDate,solveCondit) values ('C2',#2024-05-01#,'未解决');"
                       "insert into mainteRecord (mainteId,mainteDate,complId,mainteCondit) values ('M1',#2024-05-06#,'C1','已解决')"));
    auto complaint = [&](const char *id) {
        return one(QStringLiteral("select %1,solveCondit from custCompl where complId='%2'")
                       .arg(pg() ? QStringLiteral("to_char(factSolveDate,'YYYY-MM-DD')") : QStringLiteral("substr(factSolveDate,1,10)"), QLatin1String(id)));
    };
    CDHMainteRecord h;
    QHash<QString, QString> map;
    h.m_bUseValMap = 1;
    h.m_pValMap = &map;
    h.m_strRowID = QStringLiteral("M1");
    ASSERT_EQ(h.TrgForIns(), 1);
    EXPECT_EQ(complaint("C1"), QStringLiteral("2024-05-06|已解决"));
    EXPECT_EQ(complaint("C2"), QStringLiteral("|未解决"));
    int ok = 1;
    EXPECT_EQ(h.TrgInsteadDel(&ok), 0);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(complaint("C1"), QStringLiteral("|未解决"));
    // modified: the stored record is undone, the page's values apply
    h.TrgForIns();
    map = {{QStringLiteral("mainteId"), QStringLiteral("M1")}, {QStringLiteral("mainteDate"), QStringLiteral("2024-06-01")},
           {QStringLiteral("mainteCondit"), QStringLiteral("处理中")}, {QStringLiteral("complId"), QStringLiteral("C1")}};
    EXPECT_EQ(h.TrgInsteadUpd(&ok), 0);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(complaint("C1"), QStringLiteral("|未解决"));
    run(QStringLiteral("update mainteRecord set mainteCondit='处理中'"));
    map[QStringLiteral("mainteCondit")] = QStringLiteral("已解决");
    map[QStringLiteral("complId")] = QStringLiteral("C2");
    EXPECT_EQ(h.TrgInsteadUpd(&ok), 0);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(complaint("C2"), QStringLiteral("2024-06-01|已解决"));
    // a page date that is no date refuses the save
    map[QStringLiteral("mainteDate")] = QStringLiteral("2024-13-45' or '1'='1");
    h.m_strMsg.clear();
    EXPECT_EQ(h.TrgInsteadUpd(&ok), 0);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(h.m_strMsg, QStringLiteral("“维修日期”的格式不正确，请重新填写！"));
    // a record that is not there
    h.m_strRowID = QStringLiteral("M9");
    map.clear();
    EXPECT_EQ(h.TrgForIns(), 0);
    ok = 1;
    h.TrgInsteadDel(&ok);
    EXPECT_EQ(ok, 0);

    // under approval: saving, changing and deleting leave the complaints alone
    run(QStringLiteral("update custCompl set factSolveDate=null,solveCondit='未解决';update mainteRecord set mainteCondit='已解决',complId='C1'"));
    approval("mainteRecord");
    h.m_strRowID = QStringLiteral("M1");
    map = {{QStringLiteral("mainteId"), QStringLiteral("M1")}, {QStringLiteral("mainteDate"), QStringLiteral("2024-06-01")},
           {QStringLiteral("mainteCondit"), QStringLiteral("已解决")}, {QStringLiteral("complId"), QStringLiteral("C1")}};
    EXPECT_EQ(h.TrgForIns(), 1);
    ok = 1;
    h.TrgInsteadUpd(&ok);
    h.TrgInsteadDel(&ok);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(complaint("C1"), QStringLiteral("|未解决"));
    h.m_bInAudit = 1;
    EXPECT_EQ(h.TrgForFinishAudit(), 1);
    EXPECT_EQ(complaint("C1"), QStringLiteral("2024-05-06|已解决"));
    EXPECT_EQ(h.TrgCancelFinishAudit(), 1);
    EXPECT_EQ(complaint("C1"), QStringLiteral("|未解决"));
}

// The cost statistics 123 and 126 and the after-sales statistic 436 over two projects, level by
// level as the statistics view loads them.
TEST_P(CostPlanSummaryTest, StatisticsSumAtEveryLevel)
{
    run(QStringLiteral("delete from v_consSiteCost;delete from v_dayProjCost;delete from v_daySubProjCost;delete from projPartDet;"
                       "insert into projPartDet (projectId,PP1) values ('P1','一号楼');"
                       "insert into projPartDet (projectId,PP1) values ('P2','二号楼')"));
    const QString a = one(QStringLiteral("select min(projDetId) from projPartDet")), b = one(QStringLiteral("select max(projDetId) from projPartDet"));
    const char *site[] = {
        "'subletPrg','分包进度','J1','P1',%1,#2024-05-03#,100,100,null",
        "'subletPrg','分包进度','J2','P1',%1,#2024-05-20#,50.5,50.5,null",
        "'mtrlConsume','材料领用','L1','P1',%1,#2024-06-02#,null,30,30",
        "'mtrlConsume','材料领用','L2','P2',%2,#2024-06-02#,null,7,7",
        "'mtrlConsume','材料领用','L3','P1',null,#2024-06-02#,null,1000,1000",
    };
    for (const char *s : site)
        run(QStringLiteral("insert into v_consSiteCost (tblName,billType,billId,projectId,projDetId,costDate,laborCost,actCost,mtrlFee) values (%1)")
                .arg(QString::fromUtf8(s).replace(QStringLiteral("%1"), a).replace(QStringLiteral("%2"), b)));
    EXPECT_EQ(rows(QStringLiteral("select projDetId,projectId,projectName,PP1,costCount,laborCost,mtrlFee,actCost from v_ps_partStat order by projDetId")),
              QStringList({a + QStringLiteral("|P1|东区工程|一号楼|3|150.5|30|180.5"), b + QStringLiteral("|P2|西区工程|二号楼|1||7|7")}));
    EXPECT_EQ(rows(QStringLiteral("select costMonth,costCount,laborCost,actCost from v_ps_partMStat where projDetId=%1 order by costMonth").arg(a)),
              QStringList({QStringLiteral("2024-05|2|150.5|150.5"), QStringLiteral("2024-06|1||30")}));
    EXPECT_EQ(rows(QStringLiteral("select billId,actCost from v_ps_part_bill where projDetId=%1 and costMonth='2024-05' order by billId").arg(a)),
              QStringList({QStringLiteral("J1|100"), QStringLiteral("J2|50.5")}));

    // 126: the summary's plans against the project's and sub-projects' costs
    run(QStringLiteral("update projCostPlan set contTtlAmt=10000,PBLaborCost=1000,PBCost=1500,PBManageFee=500 where projectId='P1';"
                       "insert into v_dayProjCost (tblName,billType,billId,projectId,costDate,laborCost,manageFee,actCost) values ('subletPrg','分包进度','J1','P1',#2024-05-03#,600,null,600);"
                       "insert into v_dayProjCost (tblName,billType,billId,projectId,costDate,laborCost,manageFee,actCost) values ('otherPayOut','其他支出','Q1','P1',#2024-05-04#,null,80,80);"
                       "insert into v_dayProjCost (tblName,billType,billId,projectId,costDate,laborCost,manageFee,actCost) values ('otherPayOut','其他支出','Q2','P2',#2024-05-04#,null,5,5);"
                       "insert into laborCostPlan (laborCPId,projectId,totalAmount) values ('R1','P1',1000);"
                       "insert into manageCostPlan (manageCPId,projectId,totalAmount) values ('G1','P1',500);"
                       "insert into laborCostPlanDet (laborCPId,projectId,subProjectId,subProjectName,amount) values ('R1',null,'S1','墙面',700);"
                       "insert into laborCostPlanDet (laborCPId,projectId,subProjectId,subProjectName,amount) values ('R1',null,'S2','地面',300);"
                       "insert into manageCostPlanDet (manageCPId,projectId,subProjectId,subProjectName,amount) values ('G1',null,'S1','墙面',500);"
                       "insert into v_daySubProjCost (tblName,billType,billId,projectId,subProjectId,laborCost,actCost) values ('subletPrg','分包进度','J1','P1','S1',600,600)"));
    EXPECT_EQ(rows(QStringLiteral("select projectId,contTtlAmt,PBLaborCost,laborCost,PBManageFee,manageFee,PBCost,actCost,costBalance from v_projCostCmp order by projectId")),
              QStringList({QStringLiteral("P1|10000|1000|600|500|80|1500|680|820"), QStringLiteral("P2|||||5||5|-5")}));
    EXPECT_EQ(rows(QStringLiteral("select subProjectId,subProjectName,planLabor,laborCost,planManage,planCost,actCost from v_subProjCostCmp where projectId='P1' order by subProjectId")),
              QStringList({QStringLiteral("S1|墙面|700|600|500|1200|600"), QStringLiteral("S2|地面|300|0|0|300|0")}));
    EXPECT_EQ(rows(QStringLiteral("select billId,actCost from v_dayProjCost_bill where projectId='P1' order by billId")),
              QStringList({QStringLiteral("J1|600"), QStringLiteral("Q1|80")}));

    // 436: complaints, solved ones, maintenance records and surveys per customer and project
    run(QStringLiteral("insert into custCompl (complId,complDate,custId,custName,projectId,projectName,complCtnt,solveCondit) values ('C1',#2024-05-01#,'K1','王五','P1','东区工程','漏水','已解决');"
                       "insert into custCompl (complId,complDate,custId,custName,projectId,projectName,complCtnt,solveCondit) values ('C2',#2024-05-02#,'K1','王五','P1','东区工程','裂缝','未解决');"
                       "insert into custCompl (complId,complDate,custId,custName,projectId,projectName,complCtnt,solveCondit) values ('C3',#2024-05-02#,'K2','赵六','P2','西区工程','噪音','未解决');"
                       "insert into mainteRecord (mainteId,mainteDate,complId,custId,custName,projectId,projectName,mainteCondit) values ('M1',#2024-05-06#,'C1','K1','王五','P1','东区工程','已解决');"
                       "insert into aftSalSurv (aftSalSurvId,survDate,custId,custName,projectId,projectName,satisfaction,remarks) values ('D1',#2024-06-01#,'K2','赵六','P2','西区工程','满意','师傅说“好”')"));
    EXPECT_EQ(rows(QStringLiteral("select custId,custName,projectId,complCount,solvedCount,mainteCount,survCount from v_afterSalStat order by custId")),
              QStringList({QStringLiteral("K1|王五|P1|2|1|1|0"), QStringLiteral("K2|赵六|P2|1|0|0|1")}));
    EXPECT_EQ(rows(QStringLiteral("select billType,billId,billCtnt,billState from v_afterSalStat_dq where custId='K2' and projectId='P2' order by billId")),
              QStringList({QStringLiteral("客户投诉|C3|噪音|未解决"), QStringLiteral("售后调查|D1|师傅说“好”|满意")}));
}

}  // namespace costplan_test
