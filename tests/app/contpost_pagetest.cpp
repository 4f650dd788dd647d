// Contract postings in the real browser engine inside the main frame, on SQLite and PostgreSQL: a
// claim, a progress bill whose rows fill when its contract is typed, and a settlement that loads the
// contract's lines, each typed, saved, listed, modified and deleted with the day cost, receivable and
// site ledgers checked after each step; a progress row deleted from its query; the contract
// statistic run through the real statistics view; letters in an amount and a date that is no date
// refused by the page with nothing posted. Screenshots.
#include "core/base/FkInfoParam.h"
#include "core/data/KpRs.h"
#include "core/views/LVStatView.h"
#include "core/views/MainDetailView.h"
#include "tests/app/FramePageTest.h"

#include <gtest/gtest.h>

namespace contpost_pagetest {

using kp::test::MessageBoxScript;
using kp::test::SaveScreenshot;
using kp::test::SettlePage;
using namespace Qt::StringLiterals;

// The page builds some field names from these numbers: the list of deleted progress rows is posted
// as deletedRowsID_108, which is DO_PRG_ROWS. A changed number therefore has to be changed in such
// literal names too.
enum : quint32 {
    DO_CLAIM = 102, DO_CLAIM_ROWS = 103, DO_CLAIM_DQ = 104, DO_CUML = 105, DO_CONTINFO = 106, DO_PRG = 107, DO_PRG_ROWS = 108,
    DO_PRG_DQ = 109, DO_STL = 110, DO_SETTLE = 111, DO_SETTLE_ROWS = 112, DO_SETTLE_DQ = 113, DO_STAT = 114, DO_STAT_BILL = 115
};

class ContPostPage : public kp::test::FramePageTest
{
protected:
    void SetUp() override
    {
        // The three ledgers are in this list because postings are stored in them under their v_
        // names. A row left there by an earlier test would turn up in ledgers() and break the
        // exact comparisons.
        QStringList reset;
        for (const char *t : {"projCont", "projContDet", "projContChg", "projContChgDet", "projClaim", "projClaimDet", "projPrg", "projPrgDet",
                              "projSettle", "projSettleDet", "projCostPlan", "projPartDet", "payIn", "v_dayProjCost", "v_spiBill",
                              "v_consSiteCost", "customer", "_tq_oplog", "_tq_sysmodcfg", "billauditstate", "_tq_auditcfg", "_tq_billidseq"})
            reset << u"delete from "_s + QString::fromLatin1(t).toLower();
        // The project '00' stays in the table, so P1 below joins it instead of being the sole
        // project.
        reset << u"delete from project where projectId<>'00'"_s;
        SetUpFrame(u"contpost"_s, reset,
                   {DO_CLAIM, DO_CLAIM_ROWS, DO_CLAIM_DQ, DO_CUML, DO_CONTINFO, DO_PRG, DO_PRG_ROWS, DO_PRG_DQ, DO_STL, DO_SETTLE,
                    DO_SETTLE_ROWS, DO_SETTLE_DQ, DO_STAT, DO_STAT_BILL, 101, 52, 53},
                   1280, 860);
        // A skip or fatal failure inside SetUpFrame returns from that function alone. Without this
        // check the inserts below would run with no frame or database behind them.
        if (IsSkipped() || HasFatalFailure())
            return;
        UseStatView();
        // The contract total matches its lines: 100 x 100 = 10000 for S1 and 50 x 100 = 5000 for
        // S2, together 15000. S1 sits on part 701 and S2 on no part, so S2 gives no site row in
        // the expectations below. The doubled quote stores one quote, which has to survive the
        // page, the save and the postings.
        run(u"insert into project (projectId, projectName, operator) values ('P1', '东区工程', '系统管理员');"
            "insert into customer (custId, custName, operator) values ('K1', '甲公司', '系统管理员');"
            "insert into projPartDet (projDetId, projectId, PP1, PP2) values (701, 'P1', '一号楼''A', '基础');"
            "insert into projCont (projContId, contDate, projectId, custId, contTtlAmt, isSettled) values ('C1', #2026-11-01#, 'P1', 'K1', 15000, '否');"
            "insert into projContDet (projContId, projectId, subProjectId, subProjectName, projDetId, consSite, price, projUnit, quantity, contAmt) "
            "values ('C1', 'P1', 'S1', '土方', 701, '一号楼''A/基础', 100, 'm3', 100, 10000);"
            "insert into projContDet (projContId, projectId, subProjectId, subProjectName, price, projUnit, quantity, contAmt) "
            "values ('C1', 'P1', 'S2', '墙面', 50, 'm2', 100, 5000)"_s);
    }
    // This overload hides the inherited one, so the base class has to be named to reach it.
    QString shot(const char *name) const { return FramePageTest::shot(u"contpost_"_s + QLatin1String(name)); }
    QString value(CCtrlAndWBView *v, const char *name) { return js(v, u"frmMain.elements['%1'].value"_s.arg(QLatin1String(name))); }
    // Types a linked value and waits until the page filled `filled` with `expect`.
    void typeLinked(CCtrlAndWBView *v, const char *name, const QString &text, const char *filled, const QString &expect)
    {
        // The fill arrives some time after the typing, so the field is polled up to the cap. A
        // timeout is reported with the value found, and the test goes on.
        typeInto(v, name, text);
        EXPECT_TRUE(pumpUntil([&] { return value(v, filled) == expect; }, kp::test::kPageIdleCapMs)) << filled << ": " << qPrintable(value(v, filled));
        SettlePage();
    }
    // The bill's list with its one row opened.
    CMainDetailView *listAndOpen(quint32 doid, const char *first)
    {
        // A null result means the page did not open, and the callers assert on it. The checks here
        // are EXPECT because gtest's ASSERT macros need a function that returns void. The list
        // must hold exactly one bill, which is why row 0 can be opened without looking for it.
        auto *v = openDO<CMainDetailView>(doid, first);
        if (!v)
            return nullptr;
        EXPECT_EQ(queryAll(v), 1);
        openRow(v, 0);
        EXPECT_TRUE(modifyPageStands(v));
        return v;
    }
    // The three ledgers of a bill table: day cost (output value, receivable value), receivable, site rows.
    QStringList ledgers(const char *table)
    {
        // The order is fixed as day, recv, site, and a ledger without a row adds no string, so an
        // empty list means that none of the three holds the bill. A null column shows as an empty
        // cell: "day||8000" has no output value and 8000 receivable.
        const QString t = QLatin1String(table);
        QStringList out = table_(u"select 'day',consOPValue,SPIValue from v_dayProjCost where tblName='%1'"_s.arg(t));
        out << table_(u"select 'recv',totalAmount,custId from v_spiBill where tblName='%1'"_s.arg(t));
        out << table_(u"select 'site',projDetId,consOPValue from v_consSiteCost where tblName='%1' order by billDetId"_s.arg(t));
        return out;
    }
    // Inside ledgers() the parameter named table hides the inherited function, so the call goes
    // through this second name.
    QStringList table_(const QString &sql) { return table(sql); }
    QString body(CCtrlAndWBView *v) { return js(v, u"document.body.innerText"_s); }
};

TEST_P(ContPostPage, ClaimProgressAndSettlementFromTheFrame)
{
    // ---- a claim of 8000 by the company, modified to 9000
    auto *c = openDO<CMainDetailView>(DO_CLAIM, "projContId");
    ASSERT_TRUE(c);
    EXPECT_TRUE(body(c).contains(u"说明：本单据中增加的临时“子项目名称”只能用于【工程承包索赔】"_s));
    typeLinked(c, "projContId", u"C1"_s, "projectId", u"P1"_s);
    EXPECT_EQ(value(c, "custId"), u"K1"_s);
    EXPECT_EQ(value(c, "claimant"), u"本公司"_s);
    // This name is not among the contract's lines, so the row has no sub-project id to take over
    // and the save has to give it a new one, checked below by its prefix.
    typeInto(c, "subProjectName_0", u"返工"_s);
    typeInto(c, "price_0", u"100"_s);
    typeInto(c, "quantity_0", u"80"_s);
    // The page's script works this out before the save: 100 x 80 = 8000.
    EXPECT_EQ(value(c, "claimTtlAmt").toDouble(), 8000.0);
    EXPECT_TRUE(SaveScreenshot(frame, shot("claim_input")));
    const QString claimId = saveNew(c, "projClaimId");
    ASSERT_TRUE(claimId.startsWith(u"GCHTSP-"_s)) << qPrintable(claimId);
    EXPECT_TRUE(rows(u"select subProjectId from projClaimDet"_s).value(0).startsWith(u"GCSPZKP-"_s));
    // A claim brings receivable value but no output value and no site row, hence two strings and
    // the empty cell.
    EXPECT_EQ(ledgers("projClaim"), (QStringList{u"day||8000"_s, u"recv|8000|K1"_s}));
    expectNoScriptErrors(c);

    c = listAndOpen(DO_CLAIM, "projContId");
    ASSERT_TRUE(c);
    // The new total is 100 x 90 = 9000. After the save each ledger must still hold one row, with
    // 9000 in place of 8000 and not beside it.
    typeInto(c, "quantity_0", u"90"_s);
    EXPECT_EQ(value(c, "claimTtlAmt").toDouble(), 9000.0);
    saveModified(c);
    EXPECT_EQ(ledgers("projClaim"), (QStringList{u"day||9000"_s, u"recv|9000|K1"_s}));

    // ---- a progress bill: the contract's lines fill the rows when the contract is typed
    auto *p = openDO<CMainDetailView>(DO_PRG, "projContId");
    ASSERT_TRUE(p);
    // The rows and the head's fields are waited for separately. This call returns once the first
    // row shows S1, which says nothing about the project on the head.
    typeLinked(p, "projContId", u"C1"_s, "subProjectId_0", u"S1"_s);
    EXPECT_TRUE(pumpUntil([&] { return value(p, "projectId") == "P1"_L1; }, kp::test::kPageIdleCapMs));
    EXPECT_EQ(value(p, "subProjectId_1"), u"S2"_s);
    EXPECT_EQ(value(p, "consSite_0"), u"一号楼'A/基础"_s);
    EXPECT_EQ(value(p, "cumlContAmt_0").toDouble(), 10000.0);
    EXPECT_EQ(value(p, "cumlTtlContAmt").toDouble(), 15000.0);
    // 10 x 100 gives 1000 for this period, and with no earlier bill the cumulated amount is the
    // same 1000.
    typeInto(p, "prgQtty_0", u"10"_s);
    EXPECT_EQ(value(p, "prgAmt_0").toDouble(), 1000.0);
    EXPECT_EQ(value(p, "cumlPrgAmt_0").toDouble(), 1000.0);
    // Here the amount is typed without a quantity and still counts in the total: 1000 + 500 =
    // 1500.
    typeInto(p, "prgAmt_1", u"500"_s);
    EXPECT_EQ(value(p, "ttlPrgAmt").toDouble(), 1500.0);
    EXPECT_TRUE(SaveScreenshot(frame, shot("progress_input")));
    const QString prgId = saveNew(p, "projPrgId");
    ASSERT_TRUE(prgId.startsWith(u"GCSGJD-"_s)) << qPrintable(prgId);
    EXPECT_EQ(table(u"select subProjectId,consSite,prgAmt from projPrgDet order by subProjectId"_s),
              (QStringList{u"S1|一号楼'A/基础|1000"_s, u"S2||500"_s}));
    // The head posts 1500 to day cost and receivable, while the site ledger gets the 1000 of S1
    // alone, since S2 has no part.
    EXPECT_EQ(ledgers("projPrg"), (QStringList{u"day|1500|1500"_s, u"recv|1500|K1"_s, u"site|701|1000"_s}));
    expectNoScriptErrors(p);

    // modified: the contract typed again on the modify page loads the lines without this bill's own, the
    // save replaces the stored rows by the loaded ones
    p = listAndOpen(DO_PRG, "projContId");
    ASSERT_TRUE(p);
    EXPECT_EQ(value(p, "prgAmt_1").toDouble(), 500.0);
    // The typed contract is the one already there, so ids and names look the same before and after
    // the reload. The 500 in the second row is what disappears, and the wait therefore watches
    // that field.
    typeInto(p, "projContId", u"C1"_s);
    EXPECT_TRUE(pumpUntil([&] { return value(p, "prgAmt_1").isEmpty(); }, kp::test::kPageIdleCapMs)) << qPrintable(value(p, "prgAmt_1"));
    SettlePage();
    EXPECT_EQ(value(p, "subProjectId_0"), u"S1"_s);
    // This bill's own stored 1000 must not count as an earlier period. If it did, typing the
    // amount again would cumulate it twice.
    EXPECT_EQ(value(p, "preCumlPrgAmt_0"), QString());
    EXPECT_EQ(value(p, "preCumlTtlPrgAmt"), u"0.00"_s);
    // With "all" in this field the save drops the stored rows before it writes the loaded ones.
    // The table then holds two rows, S1 and S2, and not four.
    EXPECT_EQ(value(p, "deletedRowsID_108"), u"all"_s);
    typeInto(p, "prgAmt_0", u"1000"_s);
    typeInto(p, "prgAmt_1", u"700"_s);
    EXPECT_EQ(value(p, "ttlPrgAmt").toDouble(), 1700.0);
    saveModified(p);
    EXPECT_EQ(table(u"select subProjectId,prgAmt from projPrgDet order by subProjectId"_s), (QStringList{u"S1|1000"_s, u"S2|700"_s}));
    EXPECT_EQ(ledgers("projPrg"), (QStringList{u"day|1700|1700"_s, u"recv|1700|K1"_s, u"site|701|1000"_s}));
    EXPECT_TRUE(SaveScreenshot(frame, shot("progress_modified")));

    // the row of 700 deleted from the progress rows' query
    js(p, u"onClear(true);onDetailQuery(%1,1,1)"_s.arg(DO_PRG_DQ));
    ASSERT_TRUE(pumpUntil([&] { return p->m_nCurrMode == KP_PM_DETAILQUERY && p->GetList()->GetLoadState() != 0; }, kp::test::kPageIdleCapMs));
    EXPECT_TRUE(pumpUntil([&] { return p->GetList()->CanDestroy(); }, kp::test::kPageIdleCapMs)) << "the list did not read its rows";
    SettlePage();
    // The order of the rows in the query is not assumed. The row is found by the name of S2, and
    // -1 stops the test before anything is deleted.
    int wall = -1;
    for (int r = 0; r < p->GetList()->GetItemCount(); ++r)
        if (listRowShows(p, r, u"墙面"_s))
            wall = r;
    ASSERT_GE(wall, 0);
    {
        // The old selection is cleared first, then the row is both selected and checked, so the
        // deletion meets this one row.
        CAdvListCtrl *list = p->GetList();
        list->clearSelection();
        list->SetSelectedItem(wall, 1);
        list->CheckItem(quint32(wall), 1);
        // The script has to stand before onDelete, since the boxes come up during that call. The
        // first box is answered with OK and the second carries the result. value(1) gives an empty
        // string if there was no second box.
        MessageBoxScript boxes;
        boxes.answerRest(IDOK);
        js(p, u"onDelete()"_s);
        ASSERT_TRUE(pumpUntil([&] { return boxes.count() >= 2; }, kp::test::kPageIdleCapMs));
        EXPECT_EQ(boxes.texts().value(1), u"删除成功！"_s) << qPrintable(boxes.texts().join(u'|'));
    }
    // 1700 - 700 = 1000. The site row keeps its 1000 because the deleted row had no part.
    EXPECT_EQ(table(u"select ttlPrgAmt from projPrg"_s), QStringList{u"1000"_s});
    EXPECT_EQ(ledgers("projPrg"), (QStringList{u"day|1000|1000"_s, u"recv|1000|K1"_s, u"site|701|1000"_s}));
    EXPECT_TRUE(SaveScreenshot(frame, shot("progress_rows_query")));

    // ---- a settlement: the contract's, claims' and progress lines loaded, their sums on the head
    auto *s = openDO<CMainDetailView>(DO_SETTLE, "projContId");
    ASSERT_TRUE(s);
    // The amount owed leaves the claim out, since the claim has posted its own 9000: 15000 of
    // contract less 1000 of progress is 14000. The settlement total below does include it: 15000 +
    // 9000 = 24000.
    typeLinked(s, "projContId", u"C1"_s, "debtTtlAmt", u"14000.00"_s);
    EXPECT_TRUE(pumpUntil([&] { return value(s, "projectId") == "P1"_L1; }, kp::test::kPageIdleCapMs)) << qPrintable(value(s, "projectId"));
    EXPECT_EQ(value(s, "contTtlAmt").toDouble(), 15000.0);
    EXPECT_EQ(value(s, "claimTtlAmt").toDouble(), 9000.0);
    EXPECT_EQ(value(s, "cumlTtlPrgAmt").toDouble(), 1000.0);
    EXPECT_EQ(value(s, "settleTtlAmt").toDouble(), 24000.0);
    EXPECT_TRUE(SaveScreenshot(frame, shot("settle_input")));
    const QString stlId = saveNew(s, "projSettleId");
    ASSERT_TRUE(stlId.startsWith(u"GCJGJS-"_s)) << qPrintable(stlId);
    EXPECT_EQ(rows(u"select isSettled from projCont"_s), QStringList{u"是"_s});
    // The site row holds what S1 still owes, 10000 - 1000 = 9000. The other 5000 of the 14000
    // belongs to S2.
    EXPECT_EQ(ledgers("projSettle"), (QStringList{u"day|14000|14000"_s, u"recv|14000|K1"_s, u"site|701|9000"_s}));
    expectNoScriptErrors(s);

    s = listAndOpen(DO_SETTLE, "projContId");
    ASSERT_TRUE(s);
    // The order of the stored rows on the modify page is not assumed, so S1 is looked for in the
    // first two rows and otherwise taken to be the third.
    int s1 = value(s, "subProjectId_0") == "S1"_L1 ? 0 : value(s, "subProjectId_1") == "S1"_L1 ? 1 : 2;
    const QString settleS1 = u"settleAmt_%1"_s.arg(s1);
    // Lowering the settled amount lowers what is owed: 9500 - 1000 = 8500 for S1, and with the
    // 5000 of S2 the head shows 13500.
    typeInto(s, settleS1, u"9500"_s);
    EXPECT_EQ(value(s, qPrintable(u"debtAmt_%1"_s.arg(s1))).toDouble(), 8500.0);
    EXPECT_EQ(value(s, "debtTtlAmt").toDouble(), 13500.0);
    saveModified(s);
    EXPECT_EQ(ledgers("projSettle"), (QStringList{u"day|13500|13500"_s, u"recv|13500|K1"_s, u"site|701|8500"_s}));
    EXPECT_EQ(rows(u"select isSettled from projCont"_s), QStringList{u"是"_s});

    // the claim and the progress are locked now, with their notices
    c = listAndOpen(DO_CLAIM, "projContId");
    ASSERT_TRUE(c);
    EXPECT_TRUE(body(c).contains(u"由于本单业务之后已经进行了对应工程的【工程竣工结算】，所以不能再修改该单据！"_s));
    // The locked bill still opens, but without its save link. The script's boolean comes back as
    // text, hence the comparison with "false".
    EXPECT_EQ(js(c, u"!!document.getElementById('a_save')"_s), u"false"_s);
    EXPECT_TRUE(SaveScreenshot(frame, shot("claim_locked")));

    // ---- the statistic: the project's totals and its bills
    CLVStatView *stat = runStat(DO_STAT);
    ASSERT_TRUE(stat);
    // Level 0 lists the projects and level 1 the bills. Both fill after the view opens, so their
    // row counts are polled.
    CAdvListCtrl *first = stat->LevelList(0), *bills = stat->LevelList(1);
    ASSERT_TRUE(first && bills);
    ASSERT_TRUE(pumpUntil([&] { return first->GetItemCount() >= 1; }, kp::test::kPageIdleCapMs));
    // The texts of the whole first row are collected, so the check does not depend on the position
    // of the project's column.
    QStringList shown;
    for (int k = 0; k < first->GetColumnCount(); ++k)
        shown << first->GetItemText(0, k);
    EXPECT_TRUE(shown.contains(u"东区工程"_s)) << qPrintable(shown.join(u'|'));
    EXPECT_TRUE(pumpUntil([&] { return bills->GetItemCount() >= 4; }, kp::test::kPageIdleCapMs)) << bills->GetItemCount();
    SettlePage();
    EXPECT_TRUE(SaveScreenshot(frame, shot("stat")));
    // The four bills are the contract, the claim, the progress and the settlement. The settled
    // amount is 9500 + 5000 + 9000 = 23500.
    EXPECT_EQ(table(u"select billCount,contAmt,claimAmt,prgAmt,settleAmt from v_projContStat"_s), QStringList{u"4|15000|9000|1000|23500"_s});

    // ---- deleted: the settlement first (the contract unsettled), then the progress and the claim
    s = openDO<CMainDetailView>(DO_SETTLE, "projContId");
    ASSERT_TRUE(s);
    ASSERT_EQ(queryAll(s), 1);
    deleteAll(s);
    EXPECT_EQ(rows(u"select isSettled from projCont"_s), QStringList{u"否"_s});
    EXPECT_TRUE(ledgers("projSettle").isEmpty());
    p = openDO<CMainDetailView>(DO_PRG, "projContId");
    ASSERT_TRUE(p);
    ASSERT_EQ(queryAll(p), 1);
    deleteAll(p);
    EXPECT_TRUE(ledgers("projPrg").isEmpty());
    c = openDO<CMainDetailView>(DO_CLAIM, "projContId");
    ASSERT_TRUE(c);
    ASSERT_EQ(queryAll(c), 1);
    deleteAll(c);
    EXPECT_TRUE(ledgers("projClaim").isEmpty());
    EXPECT_EQ(rows(u"select count(*) from projClaimDet"_s), QStringList{u"0"_s});
}

// The contract picked in the linked-record picker (the picker fills the contract's fields, as a click
// on the caption does) loads the contract's lines into the progress and into the settlement bill.
TEST_P(ContPostPage, TheContractPickedLoadsTheLines)
{
    // This is a reference to the service shared by the whole program, so the replacement applies
    // to pages opened later as well. The original is kept and put back at the end of the test.
    auto &picker = KP_HookerServices().fkPicker;
    const auto saved = picker;
    picker = [](_stDlgFkInfoParam *p, QWidget *) {
        // The contract is read from the view instead of being chosen in a dialog. 0 means nothing
        // was picked, 1 that the values were handed over.
        CKpRs rs;
        if (!rs.GetRs(u"select * from v_projContInfo where projContId='C1'"_s) || rs.IsEOF())
            return 0;
        // keyed by the definition's names, as the picker hands them over
        for (const _st_adbdd_field_ *f = GetDOFields(DO_CONTINFO); f; f = f->next) {
            QString v;
            rs.GetFldVal(f->fldName, v);
            p->fkValues->insert(f->fldName, v);
        }
        return 1;
    };
    const struct { quint32 doid; const char *first; const char *lineField; } bills[] = {
        {DO_PRG, "subProjectName_0", "contAmt_0"}, {DO_SETTLE, "subProjectName_0", "contAmt_0"}};
    for (const auto &b : bills) {
        SCOPED_TRACE(b.doid);
        auto *v = openDO<CMainDetailView>(b.doid, "projContId");
        ASSERT_TRUE(v);
        js(v, u"onGetFkInfo(frmMain.projContId,%1)"_s.arg(b.doid));
        // The head's project and the rows are again waited for separately, as one being there does
        // not prove the other.
        EXPECT_TRUE(pumpUntil([&] { return value(v, "projectId") == "P1"_L1; }, kp::test::kPageIdleCapMs)) << qPrintable(value(v, "projectId"));
        EXPECT_TRUE(pumpUntil([&] { return !value(v, b.first).isEmpty(); }, kp::test::kPageIdleCapMs)) << "no line loaded";
        SettlePage();
        QStringList names;
        // The two lines may come in either order, so the names are sorted before the comparison.
        // No claim exists in this test, so the settlement has the contract's two lines as well.
        for (int r = 0; r < 2; ++r)
            names << value(v, qPrintable(u"subProjectName_%1"_s.arg(r)));
        names.sort();
        EXPECT_EQ(names, (QStringList{u"土方"_s, u"墙面"_s}));
        EXPECT_TRUE(SaveScreenshot(frame, shot(b.doid == DO_PRG ? "picked_progress" : "picked_settle")));
    }
    picker = saved;
}

// Letters in an amount and a date that is no date: the page's message and nothing stored or posted.
TEST_P(ContPostPage, BadInputIsRefusedByThePage)
{
    auto *c = openDO<CMainDetailView>(DO_CLAIM, "projContId");
    ASSERT_TRUE(c);
    typeLinked(c, "projContId", u"C1"_s, "projectId", u"P1"_s);
    typeInto(c, "subProjectName_0", u"返工"_s);
    // One field at a time gets a bad value, and the caption is what the page's message must
    // mention.
    const struct { const char *field; const char *value; const char *caption; } cases[] = {
        {"price_0", "12a", "单价"}, {"claimDate", "2026-02-30", "索赔日期"}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.field);
        // The three fields are filled with good values again in each round. Otherwise the "12a" of
        // the first round would still be in the price, and the second round could be refused for
        // the price instead of the date.
        typeInto(c, "claimDate", u"2026-11-20"_s);
        typeInto(c, "price_0", u"100"_s);
        typeInto(c, "quantity_0", u"1"_s);
        typeInto(c, k.field, QString::fromUtf8(k.value));
        // The script must be in place before the click, which brings the box up.
        MessageBoxScript boxes;
        boxes.answerRest(IDOK);
        click(c, "a_save");
        ASSERT_TRUE(pumpUntil([&] { return boxes.count() >= 1; }, kp::test::kPageIdleCapMs));
        SettlePage();
        EXPECT_TRUE(boxes.texts().join(u'|').contains(QString::fromUtf8(k.caption))) << qPrintable(boxes.texts().join(u'|'));
        // Neither the head nor a ledger may hold a row after the refusal. The page stays open,
        // which lets the next round use it again.
        EXPECT_EQ(rows(u"select count(*) from projClaim"_s), QStringList{u"0"_s});
        EXPECT_TRUE(ledgers("projClaim").isEmpty());
    }
    EXPECT_TRUE(SaveScreenshot(frame, shot("bad_input")));
}

// Each test runs once per engine, and the engine's name becomes the ending of the test's name, so
// a failure shows which database it came from.
INSTANTIATE_TEST_SUITE_P(Engines, ContPostPage, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         [](const auto &info) { return std::string(TestDb::engineName(info.param)); });

}  // namespace contpost_pagetest
