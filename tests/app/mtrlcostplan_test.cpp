// The material cost plan and its changes: the planned-material register, the summary's material
// component, the read-only rules and the change-date check.
#include "app/project/DHCostPlan.h"
#include "platform/win/MessageBoxService.h"
#include "tests/app/PostFixture.h"

using kp::test::MessageBoxScript;

namespace mtrlcostplan_test {

// Reads the bytes as UTF-8, which the Chinese texts need; QLatin1String, used below for ids and
// dates, would turn each byte into a character of its own.
QString L(const char *s) { return QString::fromUtf8(s); }

// The three hookers are members, so a row id set by one helper stays set for the next call on the
// same hooker. The helpers and most direct checks therefore set the id they need first.
class MtrlCostPlanTest : public CataloguePostTest
{
protected:
    void SetUp() override
    {
        CataloguePostTest::SetUp();
        // A skip or fatal failure in the base SetUp leaves only that function, so it has to be
        // asked for here before the tables are touched.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The starting figures fix all later sums: cost 3000 is direct cost 2000 plus 1000 of
        // other cost, and profit 7000 is 10000 - 3000. A material total T must raise fee, direct
        // cost and cost by T and lower the profit by T.
        run(L("delete from projCostPlan;delete from mtrlCostPlanChg;delete from mtrlCostPlanChgDet;"
              "insert into project (projectId,projectName) values ('P1','东区工程');"
              "insert into projCostPlan (projCPId,projectId,projectName,contTtlAmt,PBMtrlFee,PBDirectCost,PBCost,PBProfit,PBProfitRat) "
              "values ('GCCBJH-00001','P1','东区工程',10000,0,2000,3000,7000,70)"));
    }

    // A line: control type, sub-project, material, name, price, quantity (amount = price x quantity).
    struct Line
    {
        // A nullptr is stored as NULL and "" as an empty text, two cases the register has to treat
        // as one key. Price and quantity are texts so that they enter the SQL exactly as written.
        const char *ctrlType, *subProject, *material, *name, *price, *quantity;
    };
    // Gives eight values in the column order ctrlType to amount; the inserts of savePlan and
    // saveChange both depend on that order.
    QString lineValues(const Line &l)
    {
        // Fixed notation with two decimals keeps exponents out of the SQL: 12.345 x 100 becomes
        // 1234.50 and 20 x -1.5 becomes -30.00.
        const QString amount = QString::number(QString::fromUtf8(l.price).toDouble() * QString::fromUtf8(l.quantity).toDouble(), 'f', 2);
        auto v = [](const char *s) { return s ? QStringLiteral("'%1'").arg(kppost::q(QString::fromUtf8(s))) : QStringLiteral("NULL"); };
        // One arg call with all eight values replaces the markers in a single pass, so a percent
        // sign inside a value is not taken for a marker.
        return QStringLiteral("%1,%2,%3,%4,'%5',%6,%7,%8")
            .arg(v(l.ctrlType), v(l.subProject), v(l.material), v(l.name), L("m"), QString::fromUtf8(l.price),
                 QString::fromUtf8(l.quantity), amount);
    }
    // Adds the unrounded products, while each stored line is rounded by itself. Head and lines
    // agree only if the products have at most two decimals, as they do for the lines used here.
    double total(const QList<Line> &lines)
    {
        double t = 0;
        for (const Line &l : lines)
            t += QString::fromUtf8(l.price).toDouble() * QString::fromUtf8(l.quantity).toDouble();
        return t;
    }
    // A plan saved as the bill view does: lines, head, then the hooker's after-insert.
    int savePlan(const char *id, const char *date, const QList<Line> &lines)
    {
        for (const Line &l : lines)
            run(QStringLiteral("insert into mtrlCostPlanDet (mtrlCPId,ctrlType,subProjectId,materialInfoId,materialName,unit,price,quantity,amount) values ('%1',%2)")
                    .arg(QLatin1String(id), lineValues(l)));
        run(QStringLiteral("insert into mtrlCostPlan (mtrlCPId,planDate,projectId,projectName,totalAmount) values ('%1',#%2#,'P1','%3',%4)")
                .arg(QLatin1String(id), QLatin1String(date), L("东区工程"), QString::number(total(lines), 'f', 2)));
        // The hooker is handed nothing but the row id, so lines and head must already be in their
        // tables when it runs.
        plan.SetRowID(QLatin1String(id));
        // The result is returned, not asserted here: a fatal assertion needs a void function and
        // would leave only the helper, while the caller's ASSERT_EQ stops the test.
        return plan.TrgForIns();
    }
    // Same order of steps as savePlan, on the change tables. Quantities are differences against
    // what is planned so far and may be negative: -5 at price 10 gives a total of -50.
    int saveChange(const char *id, const char *date, const QList<Line> &lines)
    {
        for (const Line &l : lines)
            run(QStringLiteral("insert into mtrlCostPlanChgDet (mtrlCPChgId,ctrlType,subProjectId,materialInfoId,materialName,unit,price,quantity,amount) values ('%1',%2)")
                    .arg(QLatin1String(id), lineValues(l)));
        run(QStringLiteral("insert into mtrlCostPlanChg (mtrlCPChgId,planChgDate,projectId,projectName,totalAmount) values ('%1',#%2#,'P1','%3',%4)")
                .arg(QLatin1String(id), QLatin1String(date), L("东区工程"), QString::number(total(lines), 'f', 2)));
        change.SetRowID(QLatin1String(id));
        return change.TrgForIns();
    }
    // A change deleted as the list does: its lines' revert, the lines, the head's withdrawal, the head.
    bool deleteChange(const char *id)
    {
        int ok = 1;
        // With no row id and only the main id set, the revert covers all lines of the change; a
        // single line is reverted by setting its own id, as a later test does.
        lines.SetRowID(QString());
        lines.SetMainDORowID(QLatin1String(id));
        // The return value and ok are separate answers: 0 is expected in either case, and ok alone
        // tells whether the deletion may go on.
        EXPECT_EQ(lines.TrgInsteadDel(&ok), 0);
        if (!ok)
            return false;
        // The lines may go only after their revert has run, and a refused revert returns above
        // with the rows still in place.
        run(QStringLiteral("delete from mtrlCostPlanChgDet where mtrlCPChgId='%1'").arg(QLatin1String(id)));
        change.SetRowID(QLatin1String(id));
        EXPECT_EQ(change.TrgInsteadDel(&ok), 0);
        run(QStringLiteral("delete from mtrlCostPlanChg where mtrlCPChgId='%1'").arg(QLatin1String(id)));
        return ok != 0;
    }
    // The statements below touch only the plan's own two tables, so the register rows and the
    // summary component have to be cleared by TrgInsteadDel. VerifyDel is not called here.
    bool deletePlan(const char *id)
    {
        int ok = 1;
        plan.SetRowID(QLatin1String(id));
        EXPECT_EQ(plan.TrgInsteadDel(&ok), 0);
        run(QStringLiteral("delete from mtrlCostPlanDet where mtrlCPId='%1';delete from mtrlCostPlan where mtrlCPId='%1'").arg(QLatin1String(id)));
        return ok != 0;
    }
    // PBMtrlFee|PBDirectCost|PBCost|PBProfit of P1.
    QString summary()
    {
        // Two fixed decimals make the comparison independent of how an engine writes a number;
        // 1370 and 1370.0 both read 1370.00.
        const QStringList r = rows(L("select PBMtrlFee,PBDirectCost,PBCost,PBProfit from projCostPlan where projectId='P1'"));
        // A missing row becomes a readable mismatch instead of a call of first() on an empty list.
        if (r.isEmpty())
            return L("<none>");
        QStringList out;
        for (const QString &v : r.first().split(u'|'))
            out << QString::number(v.toDouble(), 'f', 2);
        return out.join(u'|');
    }
    // The register summed per material key: "material|ctrlType|sub|quantity|amount", amounts checked
    // against price x quantity row by row.
    QStringList planned()
    {
        for (const QString &r : rows(L("select price,quantity,amount from v_mtrlCostPlan"))) {
            // An amount kept to two decimals may differ from the product by up to 0.005; the limit
            // of 0.006 leaves room for floating-point error on top.
            const QStringList c = r.split(u'|');
            EXPECT_NEAR(c[0].toDouble() * c[1].toDouble(), c[2].toDouble(), 0.006) << qPrintable(r);
        }
        QStringList out;
        // NULL and '' fold into one key, otherwise a plan line with NULL and a change line with ''
        // would form two groups. The order is by material alone, so a test should use one key per
        // material for a fixed sequence.
        for (const QString &r : rows(L("select materialInfoId,iif(isnull(ctrlType),'',ctrlType),iif(isnull(subProjectId),'',subProjectId),"
                                       "sum(quantity),sum(amount) from v_mtrlCostPlan group by materialInfoId,iif(isnull(ctrlType),'',ctrlType),"
                                       "iif(isnull(subProjectId),'',subProjectId) order by materialInfoId"))) {
            QStringList c = r.split(u'|');
            c[3] = QString::number(c[3].toDouble(), 'f', 3);
            c[4] = QString::number(c[4].toDouble(), 'f', 2);
            out << c.join(u'|');
        }
        return out;
    }
    // The change-date check with the page's values in a value map.
    int verifyChange(const char *date, const char *project = "P1")
    {
        QHash<QString, QString> map{{L("projectId"), QString::fromUtf8(project)}, {L("planChgDate"), QString::fromUtf8(date)}};
        change.m_bUseValMap = 1;
        change.m_pValMap = &map;
        // Cleared because some dates are refused without a message, and a text left from the
        // previous case would then be taken for theirs.
        change.m_strMsg.clear();
        const int r = change.VerifyIns();
        // The map is a local variable, so the hooker must let go of it before the return or it
        // would keep a dangling pointer. The message stays for the caller to read.
        change.m_bUseValMap = 0;
        change.m_pValMap = nullptr;
        return r;
    }

    CDHMtrlCostPlan plan;
    CDHMtrlCostPlanChg change;
    // The parameters named lines in total, savePlan and saveChange hide this member; only code
    // without such a parameter reaches the hooker.
    CDHMCPChgDet lines;
};
KP_POST_ENGINES(MtrlCostPlanTest);

// One text for two refusals: VerifyDel of the plan and VerifyDel of a change that has a later one.
const char *const kLaterChange = "本单业务日期之后已经进行了对应工程的“材料成本计划变更”，不能删除该记录！";

TEST_P(MtrlCostPlanTest, APlanIsFreeUntilAChangeAndDeletingItEmptiesTheComponent)
{
    ASSERT_EQ(savePlan("CLCBJH-00001", "2024-02-15", {{"按材料名称", "S1", "M1", "水泥", "12.5", "100"},
                                                      {nullptr, nullptr, "M2", "砂子", "3", "40"}}),
              1);
    // 12.5 x 100 + 3 x 40 = 1370, so direct cost is 2000 + 1370, cost 3000 + 1370 and profit 10000
    // - 4370 = 5630.
    EXPECT_EQ(summary(), L("1370.00|3370.00|4370.00|5630.00"));
    EXPECT_EQ(planned(), (QStringList{L("M1|按材料名称|S1|100.000|1250.00"), L("M2|||40.000|120.00")}));
    plan.SetRowID(L("CLCBJH-00001"));
    EXPECT_EQ(plan.IsUpdRO(), 0);
    EXPECT_EQ(plan.VerifyDel(), 1);
    _st_dhAddInfoParam head;
    // The return value is 1 for a free and for a locked plan alike; only the text in head tells
    // them apart.
    EXPECT_EQ(plan.SetBillUpdHead(&head), 1);
    EXPECT_EQ(head.bWrap, 1);
    EXPECT_TRUE(head.strText.isEmpty());

    // Modified as the bill view does: withdrawn before the statement, applied after it.
    int ok = 1;
    EXPECT_EQ(plan.TrgInsteadUpd(&ok), 0);
    EXPECT_EQ(ok, 1);
    // The component is back at 0 between the two triggers, so TrgForUpd posts the new total from
    // there and not on top of the old 1370.
    EXPECT_EQ(summary(), L("0.00|2000.00|3000.00|7000.00"));
    EXPECT_TRUE(planned().isEmpty());
    // The statement keeps the figures consistent by hand: 80 x 12.5 = 1000, and with the 120 of M2
    // the head total is 1120.
    run(L("update mtrlCostPlanDet set quantity=80,amount=1000 where materialInfoId='M1';update mtrlCostPlan set totalAmount=1120"));
    EXPECT_EQ(plan.TrgForUpd(), 1);
    EXPECT_EQ(summary(), L("1120.00|3120.00|4120.00|5880.00"));

    // After a change the plan is read-only and its deletion refused.
    ASSERT_EQ(saveChange("CLCBJHBG-00001", "2024-03-01", {{"按材料名称", "S1", "M1", "水泥", "12.5", "10"}}), 1);
    plan.SetRowID(L("CLCBJH-00001"));
    EXPECT_EQ(plan.IsUpdRO(), 1);
    EXPECT_EQ(plan.SetBillUpdHead(&head), 1);
    EXPECT_EQ(head.strText, L("<b>提示：</b>由于本单业务日期之后有对应工程的“材料成本计划变更”，所以不能再修改该业务单据！"));
    {
        // The scripted answer stands in for a user at the refusal box, and the texts are recorded
        // for the checks. The block ends the script before the deletions that follow.
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        EXPECT_EQ(plan.VerifyDel(), 0);
        EXPECT_EQ(boxes.texts(), QStringList{L(kLaterChange)});
        // The mask keeps the icon bits of the box type, so the check does not depend on which
        // buttons are shown.
        EXPECT_EQ(boxes.last().type & 0xF0, MB_ICONINFORMATION);
    }

    // Deleting the plan (once its change is gone) sets the component 0 and removes its rows.
    ASSERT_TRUE(deleteChange("CLCBJHBG-00001"));
    ASSERT_TRUE(deletePlan("CLCBJH-00001"));
    EXPECT_EQ(summary(), L("0.00|2000.00|3000.00|7000.00"));
    EXPECT_EQ(one(L("select count(*) from v_mtrlCostPlan")), L("0"));
}

TEST_P(MtrlCostPlanTest, ChangesAreDatedInOrderAndOnlyTheLatestIsFree)
{
    ASSERT_EQ(savePlan("CLCBJH-00001", "2024-02-15", {{nullptr, nullptr, "M1", "水泥", "10", "100"}}), 1);
    ASSERT_EQ(saveChange("CLCBJHBG-00001", "2024-03-01", {{nullptr, nullptr, "M1", "水泥", "10", "20"}}), 1);
    ASSERT_EQ(saveChange("CLCBJHBG-00002", "2024-04-01", {{nullptr, nullptr, "M1", "水泥", "10", "-5"}}), 1);
    struct RO { const char *id; int ro; };
    for (const RO &c : {RO{"CLCBJHBG-00001", 1}, RO{"CLCBJHBG-00002", 0}, RO{"CLCBJH-00001", 1}}) {
        // The longer prefix is tested because CLCBJH would match the change ids too. The cast
        // gives both branches the base type, so the reference binds to the fixture's own hooker.
        CKpDOHooker &h = QString::fromLatin1(c.id).startsWith(L("CLCBJHBG")) ? static_cast<CKpDOHooker &>(change) : plan;
        h.SetRowID(QLatin1String(c.id));
        EXPECT_EQ(h.IsUpdRO(), c.ro) << c.id;
    }
    {
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        change.SetRowID(L("CLCBJHBG-00001"));
        EXPECT_EQ(change.VerifyDel(), 0);
        EXPECT_EQ(boxes.texts(), QStringList{L(kLaterChange)});
    }
    change.SetRowID(L("CLCBJHBG-00002"));
    EXPECT_EQ(change.VerifyDel(), 1);

    struct Case { const char *date; int result; const char *msg; };
    // The latest change is dated 2024-04-01. An earlier date is refused, the same date passes.
    // 2024-02-01 also lies before the plan date of 2024-02-15, yet the text about the later change
    // is the one reported.
    const Case cases[] = {
        {"2024-03-15", 0, "有晚于当前变更日期的“材料成本计划变更”，请修改变更日期！"},
        {"2024-02-01", 0, "有晚于当前变更日期的“材料成本计划变更”，请修改变更日期！"},
        {"2024-04-01", 1, ""},
        {"2024-05-01", 1, ""},
        {"2024-13-40", 0, ""},   // no date: refused as a failed read, without a message
        {"", 0, ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(verifyChange(c.date), c.result) << c.date;
        EXPECT_EQ(change.m_strMsg, L(c.msg)) << c.date;
    }
    // With no change dated after it, a date before the plan's is refused with its own text.
    ASSERT_TRUE(deleteChange("CLCBJHBG-00002"));
    // Newest first, so each change is the latest one at the moment it goes.
    ASSERT_TRUE(deleteChange("CLCBJHBG-00001"));
    // The same date gave the later-change text above; with both changes gone the plan date
    // decides, and a date equal to it passes.
    EXPECT_EQ(verifyChange("2024-02-01"), 0);
    EXPECT_EQ(change.m_strMsg, L("当前变更日期不能早于“材料成本计划”的计划日期，请修改变更日期！"));
    EXPECT_EQ(verifyChange("2024-02-15"), 1);
    // P2 has neither plan nor change in this test, so there is no date to fall behind.
    EXPECT_EQ(verifyChange("2024-02-01", "P2"), 1);
}

TEST_P(MtrlCostPlanTest, AChangeAddsItsDifferenceAndItsRevertTakesItBack)
{
    ASSERT_EQ(savePlan("CLCBJH-00001", "2024-02-15", {{nullptr, nullptr, "M1", "水泥", "12.345", "100"},
                                                      {"按规格型号", "", "M2", "O'Neil板", "20", "50"}}),
              1);
    const QString afterPlan = summary();
    // 12.345 x 100 + 20 x 50 = 2234.50, added to 2000 and 3000 and taken from the profit of 7000.
    EXPECT_EQ(afterPlan, L("2234.50|4234.50|5234.50|4765.50"));
    // -300: the component, direct cost and cost fall by 300, the profit rises by 300.
    ASSERT_EQ(saveChange("CLCBJHBG-00001", "2024-03-01", {{nullptr, "", "M1", "水泥", "13.5", "-20"},
                                                          {"按规格型号", nullptr, "M2", "O'Neil板", "20", "-1.5"}}),
              1);
    EXPECT_EQ(summary(), L("1934.50|3934.50|4934.50|5065.50"));
    // M1 is 100 - 20 and 1234.50 - 270, M2 is 50 - 1.5 and 1000 - 30. The change writes NULL where
    // the plan has '' and the reverse, and still meets the same keys.
    EXPECT_EQ(planned(), (QStringList{L("M1|||80.000|964.50"), L("M2|按规格型号||48.500|970.00")}));
    EXPECT_EQ(rows(L("select materialName from v_mtrlCostPlan where billId='CLCBJHBG-00001' and materialInfoId='M2'")),
              QStringList{L("O'Neil板")});

    // Reverting the lines gives each row back to the plan, at the plan's price with three decimals.
    ASSERT_TRUE(deleteChange("CLCBJHBG-00001"));
    EXPECT_EQ(summary(), afterPlan);
    EXPECT_EQ(planned(), (QStringList{L("M1|||100.000|1234.50"), L("M2|按规格型号||50.000|1000.00")}));
    EXPECT_EQ(rows(L("select distinct billId from v_mtrlCostPlan")), QStringList{L("CLCBJH-00001")});
    // One distinct price shows that 13.5 of the change is gone; the next check shows that the
    // price left is 12.345 and not one rounded to two decimals.
    EXPECT_EQ(rows(L("select distinct price from v_mtrlCostPlan where materialInfoId='M1'")).size(), 1);
    EXPECT_NEAR(one(L("select max(price) from v_mtrlCostPlan where materialInfoId='M1'")).toDouble(), 12.345, 1e-9);

    // A line of a material no earlier bill planned leaves the register with its revert; one line
    // reverted on its own (a modified change) goes back to the latest earlier change.
    ASSERT_EQ(saveChange("CLCBJHBG-00002", "2024-03-01", {{nullptr, nullptr, "M1", "水泥", "14", "10"}}), 1);
    ASSERT_EQ(saveChange("CLCBJHBG-00003", "2024-04-01", {{nullptr, nullptr, "M1", "水泥", "15", "5"},
                                                          {nullptr, nullptr, "M9", "新料", "2", "3"}}),
              1);
    const QString m1Line = one(L("select CPChgDetId from mtrlCostPlanChgDet where mtrlCPChgId='CLCBJHBG-00003' and materialInfoId='M1'"));
    int ok = 1;
    // A line id narrows the revert to that line; the id of its change is still set beside it.
    lines.SetRowID(m1Line);
    lines.SetMainDORowID(L("CLCBJHBG-00003"));
    EXPECT_EQ(lines.TrgInsteadUpd(&ok), 0);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(one(L("select count(*) from v_mtrlCostPlan where billId='CLCBJHBG-00003'")), L("1"));  // M9 only
    // The change's own M1 line has quantity 10, so quantity 0 picks out the row that was given
    // back. It carries that change's price of 14, not the 15 of the reverted line.
    const QStringList back = rows(L("select price,quantity,amount from v_mtrlCostPlan where billId='CLCBJHBG-00002' and quantity=0"));
    ASSERT_EQ(back.size(), 1);
    EXPECT_NEAR(back.first().section(u'|', 0, 0).toDouble(), 14, 1e-9);
    EXPECT_EQ(back.first().section(u'|', 2, 2).toDouble(), 0.0);
    ASSERT_TRUE(deleteChange("CLCBJHBG-00003"));
    EXPECT_EQ(rows(L("select count(*) from v_mtrlCostPlan where materialInfoId='M9'")), QStringList{L("0")});
    // M1 is 100 + 10 and 1234.50 + 140. Its line of 5 was already reverted alone, and deleting the
    // whole change does not take it back a second time.
    EXPECT_EQ(planned(), (QStringList{L("M1|||110.000|1374.50"), L("M2|按规格型号||50.000|1000.00")}));
}

TEST_P(MtrlCostPlanTest, OutsideTheApprovalGateNothingPosts)
{
    approval("mtrlCostPlan");
    approval("mtrlCostPlanChg");
    // The trigger answers 1 although nothing is posted, so only the summary and the register show
    // that the bill is still waiting.
    ASSERT_EQ(savePlan("CLCBJH-00001", "2024-02-15", {{nullptr, nullptr, "M1", "水泥", "10", "10"}}), 1);
    EXPECT_EQ(summary(), L("0.00|2000.00|3000.00|7000.00"));
    EXPECT_TRUE(planned().isEmpty());
    plan.m_bInAudit = 1;
    EXPECT_EQ(plan.TrgForFinishAudit(), 1);
    // 10 x 10 = 100 arrives with the finished approval, and cancelling it must bring back the
    // starting figures.
    EXPECT_EQ(summary(), L("100.00|2100.00|3100.00|6900.00"));
    EXPECT_EQ(plan.TrgCancelFinishAudit(), 1);
    EXPECT_EQ(summary(), L("0.00|2000.00|3000.00|7000.00"));
    plan.m_bInAudit = 0;
}

// A plan's and a change's totals go into the summary as the bills keep them (three decimals kept),
// and the change's withdrawal takes back exactly what it added.
TEST_P(MtrlCostPlanTest, TheSummaryTakesTheTotalsAsTheBillsKeepThem)
{
    // Keeps the third decimal, which summary() would round away.
    auto money = [&](const char *sql) { return KpMoney::fromDb(one(L(sql))).toString(); };
    // Written directly because savePlan formats its totals with two decimals and could not store
    // 333.335.
    run(L("insert into mtrlCostPlanDet (mtrlCPId,materialInfoId,materialName,unit,price,quantity,amount) "
          "values ('CLCBJH-00009','M1','水泥','m',333.335,1,333.335);"
          "insert into mtrlCostPlan (mtrlCPId,planDate,projectId,projectName,totalAmount) "
          "values ('CLCBJH-00009',#2024-02-15#,'P1','东区工程',333.335)"));
    plan.SetRowID(L("CLCBJH-00009"));
    ASSERT_EQ(plan.TrgForIns(), 1);
    EXPECT_EQ(money("select PBMtrlFee from projCostPlan where projectId='P1'"), money("select totalAmount from mtrlCostPlan"));
    // Pins the amount itself; the comparison above would also hold if both sides were wrong in the
    // same way.
    EXPECT_EQ(money("select PBMtrlFee from projCostPlan where projectId='P1'"), L("333.335"));
    EXPECT_EQ(money("select PBDirectCost from projCostPlan where projectId='P1'"), L("2333.335"));
    run(L("insert into mtrlCostPlanChgDet (mtrlCPChgId,materialInfoId,materialName,unit,price,quantity,amount) "
          "values ('CLCBJHBG-00009','M1','水泥','m',333.335,0.03,10.005);"
          "insert into mtrlCostPlanChg (mtrlCPChgId,planChgDate,projectId,projectName,totalAmount) "
          "values ('CLCBJHBG-00009',#2024-03-01#,'P1','东区工程',10.005)"));
    change.SetRowID(L("CLCBJHBG-00009"));
    ASSERT_EQ(change.TrgForIns(), 1);
    // 333.335 + 10.005 = 343.340. Rounding each half up to two decimals first would give 343.35.
    EXPECT_EQ(money("select PBMtrlFee from projCostPlan where projectId='P1'"), L("343.34"));
    ASSERT_TRUE(deleteChange("CLCBJHBG-00009"));
    EXPECT_EQ(money("select PBMtrlFee from projCostPlan where projectId='P1'"), L("333.335"));
    EXPECT_EQ(money("select PBCost from projCostPlan where projectId='P1'"), L("3333.335"));
}

}  // namespace mtrlcostplan_test
