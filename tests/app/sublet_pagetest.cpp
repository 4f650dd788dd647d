// Subcontracts in the real browser engine inside the main frame, on SQLite and PostgreSQL: a
// subcontractor, a contract with its sub-project rows, a change and a claim typed and saved from the
// frame, their rows numbered and their ledgers written; the claim deleted with its postings.
#include "core/base/DetailNames.h"
#include "core/views/MainDetailView.h"
#include "core/views/SingleTableView.h"
#include "tests/app/FramePageTest.h"

#include <gtest/gtest.h>

namespace sublet_pagetest {

using kp::test::MessageBoxScript;
using kp::test::SaveScreenshot;
using namespace Qt::StringLiterals;

// Ids under which the frame opens its data objects. The tests open only the subcontractor,
// contract, change and claim heads; the row and material ids appear just in the SetUp list,
// because the head pages show and save their rows together with the head.
enum : quint32 {
    DO_SUBCONTRACTOR = 159, DO_CONT = 162, DO_CONT_ROWS = 163, DO_CONT_ROWS_DQ = 164, DO_CONT_MTRL = 165,
    DO_CHG = 168, DO_CHG_ROWS = 169, DO_CHG_MTRL = 171, DO_CLAIM = 174, DO_CLAIM_ROWS = 175,
};

// Fixture for the page tests. Each test types into a page through typeInto, saves with saveNew,
// and then checks the outcome twice: on the page through js, and in the database through rows or
// table. The key that one save returns is typed into the next page, so the order subcontractor,
// contract, change, claim matters.
class SubletFramePage : public kp::test::FramePageTest
{
protected:
    void SetUp() override
    {
        // The tables are emptied because many checks select without a where clause and expect
        // exactly the records typed by the running test. A table left out here could break those
        // comparisons with rows from an earlier run. Project '00' is kept; other projects have to
        // be inserted by the test itself.
        SetUpFrame(u"subletframe"_s,
                   {u"delete from subcontractor"_s, u"delete from subletCont"_s, u"delete from subletContSubProjDet"_s,
                    u"delete from subletContMtrlDet"_s, u"delete from subletContChg"_s, u"delete from slCtSubProjChgDet"_s,
                    u"delete from slCtMtrlChgDet"_s, u"delete from subletClaim"_s, u"delete from subletClaimDet"_s,
                    u"delete from v_spoBill"_s, u"delete from v_dayProjCost"_s, u"delete from v_daySubProjCost"_s,
                    u"delete from v_consSiteCost"_s, u"delete from project where projectId<>'00'"_s,
                    u"delete from _tq_oplog"_s, u"delete from _tq_sysmodcfg"_s, u"delete from billauditstate"_s},
                   {DO_SUBCONTRACTOR, DO_CONT, DO_CONT_ROWS, DO_CONT_ROWS_DQ, DO_CONT_MTRL, DO_CHG, DO_CHG_ROWS, DO_CHG_MTRL,
                    DO_CLAIM, DO_CLAIM_ROWS});
    }
    // Saves a new record with its link; the continue question answered No. The key on the page.
    QString saveNew(CCtrlAndWBView *v, const char *keyInput)
    {
        // The answer is queued before the click, since the question can come up as soon as the
        // save is under way and must find its reply ready. No keeps the saved record on the page;
        // with Yes the form would be cleared and the key could not be read below.
        MessageBoxScript boxes;
        boxes.answer(IDNO);
        click(v, "a_save");
        // The save finishes in the page's own time, so events are pumped until the box has been
        // counted or the time cap runs out. A timeout is recorded as a failure but does not stop
        // the function.
        EXPECT_TRUE(pumpUntil([&] { return boxes.count() == 1; }, kp::test::kPageIdleCapMs));
        EXPECT_EQ(boxes.texts(), QStringList{u"保存成功！\n\n是否清空当前内容并继续录入下条数据？"_s});
        // The key field is filled by the save, so it is read only after the box was answered. The
        // callers check its prefix.
        return js(v, u"frmMain.%1.value"_s.arg(QLatin1String(keyInput)));
    }
};

// Follows one chain of records. The contract's sub-project number is kept in numbers and compared
// again with the claim's row, so the middle sections cannot be moved or run alone.
TEST_P(SubletFramePage, SubcontractorContractChangeAndClaimFromTheFrame)
{
    // Written by SQL because the pages under test only refer to a project and SetUp has removed
    // all but '00'.
    run(u"insert into project (projectId, projectName, operator) values ('P1', '东区工程', '系统管理员')"_s);
    // the subcontractor
    auto *s = openDO<CSingleTableView>(DO_SUBCONTRACTOR, "subcontractor");
    ASSERT_TRUE(s);
    // The apostrophe is deliberate: the name must pass through the page and into an SQL literal
    // unchanged, and would end the literal early if it were not escaped.
    typeInto(s, "subcontractor", u"张三班组 O'Neil"_s);
    const QString sub = saveNew(s, "subcontractorId");
    EXPECT_TRUE(sub.startsWith(u"FBS-"_s)) << qPrintable(sub);
    EXPECT_EQ(rows(u"select subcontractor from subcontractor"_s), QStringList{u"张三班组 O'Neil"_s});
    EXPECT_TRUE(SaveScreenshot(frame, shot(u"sublet_subcontractor"_s)));
    expectNoScriptErrors(s);

    // the contract with two rows of one new name
    auto *c = openDO<CMainDetailView>(DO_CONT, "projectId");
    ASSERT_TRUE(c);
    typeInto(c, "projectId", u"P1"_s);
    typeInto(c, "subcontractorId", sub);
    // Both rows get the same name but different prices, so they stay two rows while their numbers
    // must become one. The amounts are 10 x 30 = 300 and 200 x 1 = 200, together 500.
    typeInto(c, "subProjectName_0", u"主体"_s);
    typeInto(c, "price_0", u"10"_s);
    typeInto(c, "quantity_0", u"30"_s);
    typeInto(c, "subProjectName_1", u"主体"_s);
    typeInto(c, "price_1", u"200"_s);
    typeInto(c, "quantity_1", u"1"_s);
    // the amounts, price times quantity, make the contract's total on the page
    EXPECT_EQ(js(c, u"frmMain.contTtlAmt.value"_s).toDouble(), 500.0);
    EXPECT_TRUE(SaveScreenshot(frame, shot(u"sublet_contract_input"_s)));
    const QString cont = saveNew(c, "subletContId");
    EXPECT_TRUE(cont.startsWith(u"FBHT-"_s)) << qPrintable(cont);
    // The distinct select folds equal numbers, so two rows sharing one number give a list of one.
    // Two entries would mean that each row was numbered on its own.
    const QStringList numbers = rows(u"select distinct subProjectId from subletContSubProjDet where subletContId='%1'"_s.arg(cont));
    // This has to stop the test on failure, because numbers.first() is read in the next check and
    // again for the claim.
    ASSERT_EQ(numbers.size(), 1) << qPrintable(numbers.join(u','));
    EXPECT_TRUE(numbers.first().startsWith(u"FBZKP-"_s));
    // The project was typed only in the head; the two entries show that each detail row received
    // it.
    EXPECT_EQ(rows(u"select projectId from subletContSubProjDet where subletContId='%1'"_s.arg(cont)), (QStringList{u"P1"_s, u"P1"_s}));
    EXPECT_EQ(rows(u"select contTtlAmt from subletCont"_s).value(0).toDouble(), 500.0);
    EXPECT_TRUE(SaveScreenshot(frame, shot(u"sublet_contract_saved"_s)));
    expectNoScriptErrors(c);

    // a change adds a sub-project with the change level's prefix
    auto *g = openDO<CMainDetailView>(DO_CHG, "subletContId");
    ASSERT_TRUE(g);
    typeInto(g, "subletContId", cont);
    typeInto(g, "projectId", u"P1"_s);
    // This name is not in the contract. Reusing 主体 would bring back the contract's number and not
    // the prefix of the change level.
    typeInto(g, "subProjectName_0", u"门窗"_s);
    typeInto(g, "price_0", u"80"_s);
    typeInto(g, "quantity_0", u"1"_s);
    const QString chg = saveNew(g, "subletContChgId");
    EXPECT_TRUE(chg.startsWith(u"FBHTBG-"_s)) << qPrintable(chg);
    // value(0) gives an empty string when no row was stored, so the check fails without reading
    // past the list.
    EXPECT_TRUE(rows(u"select subProjectId from slCtSubProjChgDet"_s).value(0).startsWith(u"FBBGZKP-"_s));
    // the contract is locked by its change
    EXPECT_EQ(rows(u"select count(*) from subletContChg where subletContId='%1'"_s.arg(cont)), QStringList{u"1"_s});
    expectNoScriptErrors(g);

    // the company's claim of 500 against the subcontractor: a deduction on the payable ledger
    auto *k = openDO<CMainDetailView>(DO_CLAIM, "subletContId");
    ASSERT_TRUE(k);
    typeInto(k, "subletContId", cont);
    typeInto(k, "projectId", u"P1"_s);
    typeInto(k, "subcontractorId", sub);
    // The claimant decides the sign. With the company itself as claimant, 250 x 2 = 500 is posted
    // as -500 to both the payable and the cost ledger.
    typeInto(k, "claimant", u"本公司"_s);
    typeInto(k, "subProjectName_0", u"主体"_s);
    typeInto(k, "price_0", u"250"_s);
    typeInto(k, "quantity_0", u"2"_s);
    EXPECT_TRUE(SaveScreenshot(frame, shot(u"sublet_claim_input"_s)));
    const QString claim = saveNew(k, "subletClaimId");
    EXPECT_TRUE(claim.startsWith(u"FBSP-"_s)) << qPrintable(claim);
    // The name 主体 is already known from the contract, so the claim's row takes over that number
    // and gets none of its own.
    EXPECT_EQ(rows(u"select subProjectId from subletClaimDet"_s), QStringList{numbers.first()});
    EXPECT_EQ(rows(u"select totalAmount from v_spoBill where billId='%1'"_s.arg(claim)).value(0).toDouble(), -500.0);
    EXPECT_EQ(rows(u"select actCost from v_dayProjCost where billId='%1'"_s.arg(claim)).value(0).toDouble(), -500.0);
    expectNoScriptErrors(k);

    // listed and deleted: the claim's postings go with it
    ASSERT_EQ(queryAll(k), 1);
    EXPECT_TRUE(listRowShows(k, 0, claim));
    // Deletes what queryAll has listed, which the checks above have shown to be this one claim.
    deleteAll(k);
    EXPECT_TRUE(rows(u"select subletClaimId from subletClaim"_s).isEmpty());
    EXPECT_EQ(rows(u"select count(*) from v_spoBill where billId='%1'"_s.arg(claim)), QStringList{u"0"_s});
    EXPECT_EQ(rows(u"select count(*) from v_dayProjCost where billId='%1'"_s.arg(claim)), QStringList{u"0"_s});
    EXPECT_TRUE(SaveScreenshot(frame, shot(u"sublet_claim_deleted"_s)));
}

// A lump-sum contract whose row amounts are typed without price or quantity, a change and a claim
// likewise: the typed amounts make the totals on the page and are stored; the claim posts its typed
// total; a modified amount and the claim's deletion follow into every ledger.
TEST_P(SubletFramePage, TypedAmountsMakeTheTotals)
{
    // The subcontractor gets a fixed key here, so that later fields can name it without a page
    // save.
    run(u"insert into project (projectId, projectName, operator) values ('P1', '东区工程', '系统管理员');"
        "insert into subcontractor (subcontractorId,subcontractor,subletType,operator) values ('FBS-1','张三班组','劳务分包','系统管理员')"_s);
    auto *c = openDO<CMainDetailView>(DO_CONT, "projectId");
    ASSERT_TRUE(c);
    typeInto(c, "projectId", u"P1"_s);
    typeInto(c, "subcontractorId", u"FBS-1"_s);
    typeInto(c, "contType", u"其他"_s);
    typeInto(c, "subProjectName_0", u"水电"_s);
    // Row 0 has only an amount, row 1 only price and quantity. The total must add both kinds: 800
    // typed plus 10 x 20 = 200 calculated makes 1000.
    typeInto(c, "contAmt_0", u"800"_s);
    typeInto(c, "subProjectName_1", u"油漆"_s);
    typeInto(c, "price_1", u"10"_s);
    typeInto(c, "quantity_1", u"20"_s);
    EXPECT_EQ(js(c, u"frmMain.contAmt_1.value"_s).toDouble(), 200.0);
    EXPECT_EQ(js(c, u"frmMain.contTtlAmt.value"_s).toDouble(), 1000.0);
    EXPECT_TRUE(SaveScreenshot(frame, shot(u"sublet_typed_amount"_s)));
    const QString cont = saveNew(c, "subletContId");
    ASSERT_TRUE(cont.startsWith(u"FBHT-"_s)) << qPrintable(cont);
    // Ordering by amount fixes the sequence, 200 before 800, whichever row was stored first.
    EXPECT_EQ(table(u"select subProjectName,contAmt from subletContSubProjDet order by contAmt"_s), (QStringList{u"油漆|200"_s, u"水电|800"_s}));
    EXPECT_EQ(table(u"select contTtlAmt from subletCont"_s), QStringList{u"1000"_s});
    // modified: the typed amount changed, the total follows
    ASSERT_EQ(queryAll(c), 1);
    openRow(c, 0);
    // The reopened page may list the rows in another order than they were typed, so the script
    // searches for the row by name. It stops at the first index without a field and gives -1 when
    // the name is absent.
    const QString row = js(c, u"(function(){for(var i=0;frmMain.elements['subProjectName_'+i];i++) if(frmMain.elements['subProjectName_'+i].value=='水电') return i;return -1;})()"_s);
    ASSERT_NE(row, u"-1"_s);
    // 800 becomes 900, so with the other row's 200 the total must be 1100.
    typeInto(c, u"contAmt_"_s + row, u"900"_s);
    EXPECT_EQ(js(c, u"frmMain.contTtlAmt.value"_s).toDouble(), 1100.0);
    saveModified(c);
    EXPECT_EQ(table(u"select contTtlAmt from subletCont"_s), QStringList{u"1100"_s});
    expectNoScriptErrors(c);

    auto *g = openDO<CMainDetailView>(DO_CHG, "subletContId");
    ASSERT_TRUE(g);
    typeInto(g, "subletContId", cont);
    typeInto(g, "projectId", u"P1"_s);
    typeInto(g, "subProjectName_0", u"门窗"_s);
    typeInto(g, "chgAmt_0", u"150"_s);
    EXPECT_EQ(js(g, u"frmMain.chgTtlAmt.value"_s).toDouble(), 150.0);
    saveNew(g, "subletContChgId");
    EXPECT_EQ(table(u"select chgTtlAmt from subletContChg"_s), QStringList{u"150"_s});

    auto *k = openDO<CMainDetailView>(DO_CLAIM, "subletContId");
    ASSERT_TRUE(k);
    typeInto(k, "subletContId", cont);
    typeInto(k, "projectId", u"P1"_s);
    typeInto(k, "subcontractorId", u"FBS-1"_s);
    typeInto(k, "subProjectName_0", u"水电"_s);
    typeInto(k, "claimAmt_0", u"120"_s);
    EXPECT_EQ(js(k, u"frmMain.claimTtlAmt.value"_s).toDouble(), 120.0);
    const QString claim = saveNew(k, "subletClaimId");
    ASSERT_TRUE(claim.startsWith(u"FBSP-"_s)) << qPrintable(claim);
    // Joins the row counts of three ledgers and the posted total. Once the claim is gone the total
    // has no row and gives an empty string, which is why the expected text ends in a bar.
    auto ledgers = [&] {
        QStringList out;
        for (const char *t : {"v_dayProjCost", "v_daySubProjCost", "v_spoBill"})
            out << rows(u"select count(*) from %1 where billId='%2'"_s.arg(QLatin1String(t), claim)).value(0);
        out << rows(u"select totalAmount from v_spoBill where billId='%1'"_s.arg(claim)).value(0);
        return out.join(u'|');
    };
    EXPECT_EQ(table(u"select claimTtlAmt from subletClaim"_s), QStringList{u"120"_s});
    // No claimant was typed here, and the amount is posted with the sign it was typed with, unlike
    // the company's own claim in the test above.
    EXPECT_EQ(rows(u"select actCost from v_dayProjCost where billId='%1'"_s.arg(claim)).value(0).toDouble(), 120.0);
    EXPECT_EQ(rows(u"select totalAmount from v_spoBill where billId='%1'"_s.arg(claim)).value(0).toDouble(), 120.0);
    ASSERT_EQ(queryAll(k), 1);
    deleteAll(k);
    EXPECT_EQ(ledgers(), u"0|0|0|"_s);
}

// Runs each test once per engine and puts the engine's name into the test name, so a failure shows
// which database it belongs to.
INSTANTIATE_TEST_SUITE_P(Engines, SubletFramePage, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         [](const auto &info) { return std::string(TestDb::engineName(info.param)); });

}  // namespace sublet_pagetest
