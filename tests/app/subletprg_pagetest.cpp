// Subcontract and measure-item progress and settlement in the real browser engine inside the main
// frame, on SQLite and PostgreSQL: a progress bill whose rows fill when its contract is chosen,
// saved, modified and deleted; a row deleted from the progress rows' list; a settlement; a
// measure-item contract, progress and settlement; the three cost ledgers and the payable ledger
// checked after each step; the two statistics run; bad input refused with its message.
#include "core/base/DetailNames.h"
#include "core/views/LVStatView.h"
#include "core/views/MainDetailView.h"
#include "tests/app/FramePageTest.h"

#include <gtest/gtest.h>

namespace subletprg_pagetest {

using kp::test::MessageBoxScript;
using kp::test::SaveScreenshot;
using kp::test::SettlePage;
using namespace Qt::StringLiterals;

// Each of these ids is also listed in the SetUpFrame call below, together with 159, which has no
// name here. A test that opens a further page needs its id in both places.
enum : quint32 {
    DO_CONT = 162, DO_CONT_ROWS = 163, DO_CONT_MTRL = 165, DO_CHG = 168, DO_CHG_ROWS = 169, DO_CHG_MTRL = 171, DO_CONT_INFO = 178, DO_CUML = 177, DO_PRG = 179, DO_PRG_ROWS = 180, DO_PRG_DQ = 181, DO_STL_INFO = 182,
    DO_SETTLE = 183, DO_SETTLE_ROWS = 184, DO_STAT = 186, DO_STAT_SUB = 187, DO_STAT_BILL = 188,
    DO_MS_INFO = 280, DO_MS_CONT = 281, DO_MS_CONT_ROWS = 282, DO_MS_CUML = 284, DO_MS_PRG = 285, DO_MS_PRG_ROWS = 286,
    DO_MS_STL_INFO = 288, DO_MS_SETTLE = 289, DO_MS_SETTLE_ROWS = 290, DO_MS_STAT = 292, DO_MS_STAT_SUB = 293, DO_MS_STAT_BILL = 294,
};

// The tests share one seeded starting point: contract C1 with line X1 (60 units at 10, so 600,
// under construction on part 7) and line X2 (40 at 10, so 400, not begun). The expected row counts
// and amounts further down follow from these figures, so changing the seed changes the tests.
// Helpers that return a value check with EXPECT and hand back something the caller can test,
// because gtest's ASSERT macros work only in functions returning void.
class SubletPrgFramePage : public kp::test::FramePageTest
{
protected:
    // Clears the tables first, then brings up the frame, then inserts the seed rows.
    void SetUp() override
    {
        // Several checks read a whole table without a where clause, for instance the count of
        // subletPrg, so a row left by an earlier test would change their answer. The ledger tables
        // are emptied along with the bills for the same reason.
        QStringList reset;
        for (const char *t : {"provider", "subcontractor", "subletCont", "subletContSubProjDet", "subletContChg", "slCtSubProjChgDet", "subletClaim",
                              "subletClaimDet", "subletPrg", "subletPrgDet", "subletSettle", "subletSettleDet", "measureSubletCont",
                              "msuSbltCntSubProjDet", "measureSubletPrg", "measureSubletPrgDet", "mesuSbltSettle", "mesuSbltSettleDet",
                              "projContDet", "projPartDet", "costPlanCfg", "v_spoBill", "v_dayProjCost", "v_daySubProjCost", "v_consSiteCost",
                              "_tq_oplog", "_tq_sysmodcfg", "billauditstate", "_tq_auditcfg"})
            reset << u"delete from "_s + QString::fromLatin1(t).toLower();
        // Project 00 is kept; the seed adds P1 again after the delete.
        reset << u"delete from project where projectId<>'00'"_s;
        SetUpFrame(u"subletprgpage"_s, reset,
                   {159, DO_CONT, DO_CONT_ROWS, DO_CONT_MTRL, DO_CHG, DO_CHG_ROWS, DO_CHG_MTRL, DO_CONT_INFO, DO_CUML, DO_PRG, DO_PRG_ROWS, DO_PRG_DQ, DO_STL_INFO, DO_SETTLE, DO_SETTLE_ROWS, DO_STAT,
                    DO_STAT_SUB, DO_STAT_BILL, DO_MS_INFO, DO_MS_CONT, DO_MS_CONT_ROWS, DO_MS_CUML, DO_MS_PRG, DO_MS_PRG_ROWS,
                    DO_MS_STL_INFO, DO_MS_SETTLE, DO_MS_SETTLE_ROWS, DO_MS_STAT, DO_MS_STAT_SUB, DO_MS_STAT_BILL},
                   1280, 860);
        // A skip or fatal failure inside SetUpFrame ends only that function, so it has to be asked
        // for here before the frame or the database is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        UseStatView();
        // a labour contract: a line under construction on a part, one not begun; a measure item of the client contract
        run(u"insert into project (projectId,projectName,operator) values ('P1','东区工程','系统管理员');"
            "insert into provider (providerId,provider) values ('GYS-1','东方建材');"
            "insert into projPartDet (projDetId,projectId,PP1,PP2) values (7,'P1','一层','客厅');"
            "insert into subcontractor (subcontractorId,subcontractor,subletType) values ('FBS-1','张三班组','劳务分包');"
            "insert into subletCont (subletContId,contDate,projectId,subcontractorId,subletType,contType,contTtlAmt,isSettled) "
            "values ('C1',#2026-11-01#,'P1','FBS-1','劳务分包','其他',1000,'否');"
            "insert into subletContSubProjDet (subletContId,projectId,projDetId,PPId,consSite,subProjectId,subProjectName,subProjType,price,projUnit,quantity,contAmt,spStatus) "
            "values ('C1','P1',7,'01','一层/客厅','X1','主体','分部分项',10,'m2',60,600,'施工中');"
            "insert into subletContSubProjDet (subletContId,projectId,subProjectId,subProjectName,subProjType,price,quantity,contAmt,spStatus) "
            "values ('C1','P1','X2','屋面','分部分项',10,40,400,'未开工');"
            "insert into projContDet (projContId,projectId,subProjectId,subProjectName,subProjType) values ('PC1','P1','PTZKP-5','脚手架','措施项目')"_s);
    }
    // The bill's cost in each cost ledger and its payable: "day|sub-project|site|payable".
    QString ledgers(const QString &billId)
    {
        QStringList out;
        // The order of these queries fixes the order of the four fields in the result, which the
        // expected strings in the tests depend on.
        for (const char *sql : {"select sum(actCost) from v_dayProjCost", "select sum(actCost) from v_daySubProjCost",
                                "select sum(actCost) from v_consSiteCost", "select sum(totalAmount) from v_spoBill"}) {
            // A sum over no rows is null and arrives as an empty string, which is written as 0. A
            // bill with no postings and a bill whose postings cancel out therefore both read
            // "0|0|0|0".
            const QString v = table(QString::fromLatin1(sql) + u" where billId='%1'"_s.arg(billId)).value(0);
            out << (v.isEmpty() ? u"0"_s : v);
        }
        return out.join(u'|');
    }
    // Saves a new bill with its link; the continue question answered No. The bill's number.
    QString saveNew(CCtrlAndWBView *v, const char *keyInput)
    {
        // The script must exist before the click, since the box comes up while the save runs and
        // needs its answer waiting.
        MessageBoxScript boxes;
        boxes.answer(IDNO);
        click(v, "a_save");
        // Pumping keeps the event loop turning, so the page and its save can go on while the test
        // waits for the box.
        EXPECT_TRUE(pumpUntil([&] { return boxes.count() == 1; }, kp::test::kPageIdleCapMs));
        EXPECT_EQ(boxes.texts(), QStringList{u"保存成功！\n\n是否清空当前内容并继续录入下条数据？"_s}) << qPrintable(boxes.texts().join(u'|'));
        // Answering No to the question leaves the saved bill on the page, so its new number can be
        // read from the key input. After Yes the contents would be cleared.
        return js(v, u"frmMain.%1.value"_s.arg(QLatin1String(keyInput)));
    }
    // A save the page refuses: the one box it shows, nothing stored.
    QString saveRefused(CCtrlAndWBView *v)
    {
        // This checks the box alone. That nothing was stored is for the caller to check by
        // counting the table's rows.
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        click(v, "a_save");
        EXPECT_TRUE(pumpUntil([&] { return boxes.count() == 1; }, kp::test::kPageIdleCapMs));
        SettlePage();
        // With no box shown, value(0) gives an empty string, so the caller's check on the message
        // fails instead of reading past the end of the list.
        return boxes.texts().value(0);
    }
    // Chooses the contract as the user does; the rows the auto-load filled (the page keeps its empty
    // rows after them).
    int chooseContract(CCtrlAndWBView *v, const char *input, const QString &contId, quint32)
    {
        typeInto(v, input, contId);
        // Counts the rows whose sub-project name is filled, walking the indexes until one has no
        // such input. Blank rows exist but do not count: C1 gives 1 on the progress page and 2 on
        // the settlement page.
        const QString filled = u"(function(){var n=0;for(var i=0;frmMain.elements['subProjectName_'+i];i++) if(frmMain.elements['subProjectName_'+i].value!='') n++;return n;})()"_s;
        // A timeout is not reported here; the function then returns 0 and the caller's ASSERT_EQ
        // on the count fails.
        pumpUntil([&] { return js(v, filled).toInt() > 0; }, kp::test::kPageIdleCapMs);
        SettlePage();
        // Counted again after the page has settled, because the wait above ends at the first
        // filled row and others may still be arriving.
        return js(v, filled).toInt();
    }
    // Runs the statistic from its query page; its first level's first row as "a|b|c".
    QString runStat(quint32 doid, const QString &name)
    {
        frame->ProcDOCmd(doid);
        // The cast gives null both when no child frame is active and when the active view is of
        // another class; either way the test records a failure and gets an empty string.
        auto *stat = qobject_cast<CLVStatView *>(frame->ActiveChildFrame() ? frame->ActiveChildFrame()->GetView() : nullptr);
        EXPECT_TRUE(stat);
        if (!stat)
            return QString();
        // The script yields "complete" only when the form exists and the document has finished
        // loading. Until then it yields "false" or an earlier ready state, so onStat is not called
        // on a half-loaded page.
        EXPECT_TRUE(pumpUntil([&] { return js(stat, u"!!window.frmMain && document.readyState"_s) == "complete"_L1; }, kp::test::kPageIdleCapMs));
        SettlePage();
        js(stat, u"onStat(1,1)"_s);
        EXPECT_TRUE(pumpUntil([&] { return stat->m_nPageMode == 5; }, kp::test::kPageIdleCapMs));
        CAdvListCtrl *first = stat->LevelList(0);
        EXPECT_TRUE(first && pumpUntil([&] { return first->GetItemCount() >= 1; }, kp::test::kPageIdleCapMs));
        // The EXPECT above does not stop the function, so the list is tested again before its
        // first row is read.
        if (!first || first->GetItemCount() < 1)
            return QString();
        // the lower levels follow the first row
        CAdvListCtrl *subs = stat->LevelList(1), *bills = stat->LevelList(2);
        // Waiting for rows in both lower lists also makes sure that the screenshot taken below
        // shows them filled.
        EXPECT_TRUE(subs && bills && pumpUntil([&] { return subs->GetItemCount() >= 1 && bills->GetItemCount() >= 1; }, kp::test::kPageIdleCapMs));
        QStringList shown;
        for (int k = 0; k < first->GetColumnCount(); ++k)
            shown << first->GetItemText(0, k);
        SettlePage();
        EXPECT_TRUE(SaveScreenshot(frame, shot(name)));
        return shown.join(u'|');
    }
};

// Follows one bill through its life, with its number kept in id so that the same ledger rows are
// checked after each step: 100 when saved, 200 when modified, 0 once its row is deleted, and still
// 0 once the bill itself is gone.
TEST_P(SubletPrgFramePage, ProgressFillsFromItsContractAndPostsSavedModifiedDeleted)
{
    auto *p = openDO<CMainDetailView>(DO_PRG, "subletContId");
    ASSERT_TRUE(p);
    EXPECT_TRUE(SaveScreenshot(frame, shot(u"subletprg_input"_s)));
    // the line under construction fills the rows; the one not begun does not
    ASSERT_EQ(chooseContract(p, "subletContId", u"C1"_s, DO_PRG_ROWS), 1);
    typeInto(p, "projectId", u"P1"_s);
    typeInto(p, "subcontractorId", u"FBS-1"_s);
    EXPECT_EQ(js(p, u"frmMain.subProjectName_0.value"_s), u"主体"_s);
    // This is the 600 of line X1 alone, not the contract's total of 1000, since X2 is not begun
    // and was not loaded.
    EXPECT_EQ(js(p, u"frmMain.cumlContAmt_0.value"_s).toDouble(), 600.0);
    EXPECT_EQ(js(p, u"frmMain.projDetId_0.value"_s), u"7"_s);
    EXPECT_EQ(js(p, u"frmMain.subProjType_0.value"_s), u"分部分项"_s);
    // letters in a quantity: the page says so and nothing is stored
    typeInto(p, "prgQtty_0", u"十"_s);
    const QString bad = saveRefused(p);
    EXPECT_TRUE(bad.contains(u"本期完成量"_s)) << qPrintable(bad);
    // The refused save must leave the table empty; the same page is then corrected and saved, so a
    // row stored here would also upset the later counts.
    EXPECT_EQ(rows(u"select count(*) from subletPrg"_s), QStringList{u"0"_s});
    // ten units at 10: 100 this period, the head follows the rows
    typeInto(p, "prgQtty_0", u"10"_s);
    EXPECT_EQ(js(p, u"frmMain.prgAmt_0.value"_s).toDouble(), 100.0);
    // The contract has no earlier progress, so the cumulative figures equal those of this period.
    EXPECT_EQ(js(p, u"frmMain.cumlPrgQtty_0.value"_s).toDouble(), 10.0);
    EXPECT_EQ(js(p, u"frmMain.ttlPrgAmt.value"_s).toDouble(), 100.0);
    EXPECT_EQ(js(p, u"frmMain.cumlTtlPrgAmt.value"_s).toDouble(), 100.0);
    EXPECT_TRUE(SaveScreenshot(frame, shot(u"subletprg_loaded"_s)));
    const QString id = saveNew(p, "subletPrgId");
    ASSERT_TRUE(id.startsWith(u"FBJD-"_s)) << qPrintable(id);
    EXPECT_EQ(table(u"select subProjectId,consSite,prgQtty,prgAmt,cumlPrgAmt from subletPrgDet"_s), QStringList{u"X1|一层/客厅|10|100|100"_s});
    // The site ledger gets its 100 because the row carries a site, 一层/客厅, from the contract line.
    // Rows without a site, as in the other tests, leave that third field at 0.
    EXPECT_EQ(ledgers(id), u"100|100|100|100"_s);
    expectNoScriptErrors(p);

    // modified: 20 units; the postings follow
    ASSERT_EQ(queryAll(p), 1);
    openRow(p, 0);
    typeInto(p, "prgQtty_0", u"20"_s);
    {
        // Saving a change shows a plain success box without the continue question, so saveNew,
        // which expects that question, does not fit here.
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        click(p, "a_save");
        ASSERT_TRUE(pumpUntil([&] { return boxes.count() == 1; }, kp::test::kPageIdleCapMs));
        EXPECT_EQ(boxes.last().text, u"保存成功！"_s);
    }
    EXPECT_EQ(table(u"select ttlPrgAmt from subletPrg"_s), QStringList{u"200"_s});
    EXPECT_EQ(table(u"select subProjectId,prgQtty,prgAmt,cumlPrgAmt from subletPrgDet"_s), QStringList{u"X1|20|200|200"_s});
    // The new postings replace the old ones: 20 units at 10 make 200. Had they been added to the
    // first save's 100, each field would read 300.
    EXPECT_EQ(ledgers(id), u"200|200|200|200"_s);
    EXPECT_TRUE(SaveScreenshot(frame, shot(u"subletprg_modified"_s)));

    // the row deleted from the rows' list: the bill and every ledger lose it
    js(p, u"onClear(true);onDetailQuery(%1,1,1)"_s.arg(DO_PRG_DQ));
    // The switch to the row query and the start of loading are waited for first; only after that
    // does CanDestroy tell that the list has finished reading.
    ASSERT_TRUE(pumpUntil([&] { return p->m_nCurrMode == KP_PM_DETAILQUERY && p->GetList()->GetLoadState() != 0; }, kp::test::kPageIdleCapMs));
    EXPECT_TRUE(pumpUntil([&] { return p->GetList()->CanDestroy(); }, kp::test::kPageIdleCapMs)) << "the list did not read its rows";
    SettlePage();
    EXPECT_TRUE(listRowShows(p, 0, u"主体"_s));
    EXPECT_TRUE(SaveScreenshot(frame, shot(u"subletprg_rows_query"_s)));
    {
        MessageBoxScript boxes;
        // One delete brings two boxes, the confirmation and then the success message, so both
        // answers are queued before it starts.
        boxes.answer(IDOK).answer(IDOK);
        js(p, u"onSelectAll()"_s);
        SettlePage();
        js(p, u"onDelete()"_s);
        EXPECT_TRUE(pumpUntil([&] { return boxes.count() >= 2; }, kp::test::kPageIdleCapMs)) << qPrintable(boxes.texts().join(u'|'));
        EXPECT_EQ(boxes.texts(), (QStringList{u"记录被删除后无法恢复，确定要删除选中的记录吗？"_s, u"删除成功！"_s}));
    }
    EXPECT_EQ(rows(u"select count(*) from subletPrgDet"_s), QStringList{u"0"_s});
    // The bill's head stays when its last row is deleted, with both totals brought down to 0.
    EXPECT_EQ(table(u"select ttlPrgAmt,cumlTtlPrgAmt from subletPrg"_s), QStringList{u"0|0"_s});
    EXPECT_EQ(ledgers(id), u"0|0|0|0"_s);

    // the bill deleted from its list
    p->NavigateTo(u"about:blank"_s);
    // The view was sent to a blank page, so the contract input must be back before the page is
    // used again.
    ASSERT_TRUE(waitInput(p, "subletContId"));
    ASSERT_EQ(queryAll(p), 1);
    deleteAll(p);
    EXPECT_EQ(rows(u"select count(*) from subletPrg"_s), QStringList{u"0"_s});
    // The ledgers were already at 0 after the row was deleted; this checks that deleting the empty
    // bill posts nothing further.
    EXPECT_EQ(ledgers(id), u"0|0|0|0"_s);
}

// The steps build on one another: the measure-item contract saved here supplies the number that
// its progress and settlement choose, and the statistics at the end read what was stored before
// them.
TEST_P(SubletPrgFramePage, SettlementMeasureItemsAndTheStatistics)
{
    // Progress J1 goes straight into the tables, 30 units of X1 at 10, so 300. No page saves it,
    // so it brings no ledger postings of its own.
    run(u"insert into subletPrg (subletPrgId,subletPrgDate,subletContId,projectId,subcontractorId,ttlPrgAmt) values ('J1',#2026-11-20#,'C1','P1','FBS-1',300);"
        "insert into subletPrgDet (subletPrgId,viewDetID,subletContId,projectId,projDetId,consSite,subProjectId,subProjectName,subProjType,prgQtty,prgAmt) "
        "values ('J1','X1/7','C1','P1',7,'一层/客厅','X1','主体','分部分项',30,300)"_s);
    // the settlement starts from the contract and the progress so far; the debt typed
    auto *s = openDO<CMainDetailView>(DO_SETTLE, "subletContId");
    ASSERT_TRUE(s);
    // Settlement loads both lines of C1, including the one not begun, where the progress page
    // loads one.
    ASSERT_EQ(chooseContract(s, "subletContId", u"C1"_s, DO_SETTLE_ROWS), 2);
    typeInto(s, "projectId", u"P1"_s);
    typeInto(s, "subcontractorId", u"FBS-1"_s);
    EXPECT_EQ(js(s, u"frmMain.cumlTtlPrgAmt.value"_s).toDouble(), 300.0);
    typeInto(s, "debtAmt_1", u"0"_s);
    // With the second row set to 0, what remains is X1's debt: 600 contracted less 300 of progress
    // gives 300.
    EXPECT_EQ(js(s, u"frmMain.debtTtlAmt.value"_s).toDouble(), 300.0);
    EXPECT_TRUE(SaveScreenshot(frame, shot(u"subletsettle_loaded"_s)));
    const QString stl = saveNew(s, "subletSettleId");
    ASSERT_TRUE(stl.startsWith(u"FBJS-"_s)) << qPrintable(stl);
    // Saving the settlement marks the contract itself as settled; the seed had it as 否.
    EXPECT_EQ(table(u"select isSettled from subletCont"_s), QStringList{u"是"_s});
    EXPECT_EQ(ledgers(stl), u"300|300|300|300"_s) << qPrintable(table(u"select subProjectId,projDetId,subProjType,debtAmt,settleAmt from subletSettleDet"_s).join(u','));
    expectNoScriptErrors(s);

    // the measure-item contract names a measure item of the project
    auto *mc = openDO<CMainDetailView>(DO_MS_CONT, "projectId");
    ASSERT_TRUE(mc);
    typeInto(mc, "projectId", u"P1"_s);
    typeInto(mc, "providerId", u"GYS-1"_s);
    typeInto(mc, "contType", u"其他"_s);
    typeInto(mc, "subProjectName_0", u"脚手架"_s);
    // The number and name match the measure item seeded in projContDet for P1.
    typeInto(mc, "subProjectId_0", u"PTZKP-5"_s);
    typeInto(mc, "price_0", u"500"_s);
    typeInto(mc, "quantity_0", u"1"_s);
    EXPECT_EQ(js(mc, u"frmMain.contTtlAmt.value"_s).toDouble(), 500.0);
    const QString msc = saveNew(mc, "mesuSbltContId");
    ASSERT_TRUE(msc.startsWith(u"CSKPFB-"_s)) << qPrintable(msc);
    expectNoScriptErrors(mc);

    // its progress: the typed amount makes the head's total
    auto *mp = openDO<CMainDetailView>(DO_MS_PRG, "mesuSbltContId");
    ASSERT_TRUE(mp);
    ASSERT_EQ(chooseContract(mp, "mesuSbltContId", msc, DO_MS_PRG_ROWS), 1);
    typeInto(mp, "projectId", u"P1"_s);
    typeInto(mp, "providerId", u"GYS-1"_s);
    typeInto(mp, "prgAmt_0", u"200"_s);
    EXPECT_EQ(js(mp, u"frmMain.ttlPrgAmt.value"_s).toDouble(), 200.0);
    EXPECT_EQ(js(mp, u"frmMain.cumlTtlPrgAmt.value"_s).toDouble(), 200.0);
    // a date that is no date is refused
    typeInto(mp, "msuSltPrgDate", u"2026-02-30"_s);
    const QString bad = saveRefused(mp);
    EXPECT_FALSE(bad.isEmpty());
    EXPECT_EQ(rows(u"select count(*) from measureSubletPrg"_s), QStringList{u"0"_s});
    typeInto(mp, "msuSltPrgDate", u"2026-12-01"_s);
    EXPECT_TRUE(SaveScreenshot(frame, shot(u"msuprg_loaded"_s)));
    const QString mpg = saveNew(mp, "measureSubletPrgId");
    ASSERT_TRUE(mpg.startsWith(u"CSFBJD-"_s)) << qPrintable(mpg);
    // The third field is 0 because this measure-item row was typed without a site, so there is no
    // site cost to post.
    EXPECT_EQ(ledgers(mpg), u"200|200|0|200"_s);
    expectNoScriptErrors(mp);
    // another dated before it is refused on the page
    mp->NavigateTo(u"about:blank"_s);
    ASSERT_TRUE(waitInput(mp, "mesuSbltContId"));
    ASSERT_EQ(chooseContract(mp, "mesuSbltContId", msc, DO_MS_PRG_ROWS), 1);
    typeInto(mp, "projectId", u"P1"_s);
    typeInto(mp, "providerId", u"GYS-1"_s);
    // One day before the saved progress of 2026-12-01, which is enough for the page to refuse it.
    typeInto(mp, "msuSltPrgDate", u"2026-11-30"_s);
    typeInto(mp, "prgAmt_0", u"50"_s);
    EXPECT_EQ(saveRefused(mp), u"有晚于当前进度日期的措施项目分包进度，请重新填写进度日期！"_s);
    // The count stays at 1, the bill saved before.
    EXPECT_EQ(rows(u"select count(*) from measureSubletPrg"_s), QStringList{u"1"_s});

    // its settlement
    auto *ms = openDO<CMainDetailView>(DO_MS_SETTLE, "mesuSbltContId");
    ASSERT_TRUE(ms);
    ASSERT_EQ(chooseContract(ms, "mesuSbltContId", msc, DO_MS_SETTLE_ROWS), 1);
    typeInto(ms, "projectId", u"P1"_s);
    typeInto(ms, "providerId", u"GYS-1"_s);
    // The page offers what is still owed: 500 contracted less 200 of progress gives 300.
    EXPECT_EQ(js(ms, u"frmMain.debtAmt_0.value"_s).toDouble(), 300.0);
    // Typing 250 over the offered 300 shows that the total and the postings follow the typed debt,
    // not the calculated one.
    typeInto(ms, "debtAmt_0", u"250"_s);
    EXPECT_EQ(js(ms, u"frmMain.debtTtlAmt.value"_s).toDouble(), 250.0);
    const QString mst = saveNew(ms, "mesuSbltSettleId");
    ASSERT_TRUE(mst.startsWith(u"CSFBJS-"_s)) << qPrintable(mst);
    EXPECT_EQ(table(u"select isSettled from measureSubletCont"_s), QStringList{u"是"_s});
    EXPECT_EQ(ledgers(mst), u"250|250|0|250"_s);
    EXPECT_TRUE(SaveScreenshot(frame, shot(u"msusettle_saved"_s)));
    expectNoScriptErrors(ms);

    // the statistics over them
    const QString sl = runStat(DO_STAT, u"subletstat"_s);
    // C1 is the one subcontract in the database during this test, so it must be in the first row.
    EXPECT_TRUE(sl.contains(u"C1"_s) && sl.contains(u"张三班组"_s)) << qPrintable(sl);
    const QString msu = runStat(DO_MS_STAT, u"msustat"_s);
    EXPECT_TRUE(msu.contains(msc)) << qPrintable(msu);
}

// A contract and its change typed on their pages as a user does (the rows' status left as it comes),
// then picked on the progress and the settlement pages: the rows of their sub-projects load; the
// progress saved, modified and deleted, the settlement saved and deleted, every ledger after each.
TEST_P(SubletPrgFramePage, ContractTypedOnItsPagePickedOnProgressAndSettlement)
{
    auto *c = openDO<CMainDetailView>(DO_CONT, "projectId");
    ASSERT_TRUE(c);
    typeInto(c, "projectId", u"P1"_s);
    typeInto(c, "subcontractorId", u"FBS-1"_s);
    typeInto(c, "contType", u"其他"_s);
    typeInto(c, "subProjectName_0", u"墙面"_s);
    typeInto(c, "price_0", u"20"_s);
    typeInto(c, "quantity_0", u"50"_s);
    const QString cont = saveNew(c, "subletContId");
    ASSERT_TRUE(cont.startsWith(u"FBHT-"_s)) << qPrintable(cont);
    // The status was not typed, yet it is stored as 施工中, the status of the seeded line that the
    // progress page loaded. The amount is 20 × 50 = 1000. The where clause leaves out the seeded
    // rows of C1.
    EXPECT_EQ(table(u"select subProjectName,spStatus,contAmt from subletContSubProjDet where subletContId='%1'"_s.arg(cont)),
              QStringList{u"墙面|施工中|1000"_s});
    auto *g = openDO<CMainDetailView>(DO_CHG, "subletContId");
    ASSERT_TRUE(g);
    pickRow(g, u"subletContId"_s, cont, shot(u"subletchg_pick"_s));
    typeInto(g, "chgDate", u"2026-11-10"_s);
    typeInto(g, "subProjectName_0", u"吊顶"_s);
    typeInto(g, "price_0", u"30"_s);
    typeInto(g, "quantity_0", u"10"_s);
    const QString chg = saveNew(g, "subletContChgId");
    ASSERT_TRUE(chg.startsWith(u"FBHTBG-"_s)) << qPrintable(chg);
    EXPECT_EQ(table(u"select subProjectName,spStatus,chgAmt from slCtSubProjChgDet"_s), QStringList{u"吊顶|施工中|300"_s});

    // the row of a sub-project on the page, by its name
    auto rowOf = [&](CCtrlAndWBView *v, const QString &name) {
        // Gives -1 when no row has the name, which the waits below use to tell that a row has not
        // loaded yet.
        return js(v, u"(function(){for(var i=0;frmMain.elements['subProjectName_'+i];i++) if(frmMain.elements['subProjectName_'+i].value=='%1') return i;return -1;})()"_s
                         .arg(name)).toInt();
    };
    auto *p = openDO<CMainDetailView>(DO_PRG, "subletContId");
    ASSERT_TRUE(p);
    const QStringList listed = pickRow(p, u"subletContId"_s, cont, shot(u"subletprg_pick"_s));
    EXPECT_TRUE(listed.join(u',').contains(cont)) << qPrintable(listed.join(u','));
    // One row comes from the contract and the other from its change, so both are waited for before
    // any index is taken.
    ASSERT_TRUE(pumpUntil([&] { return rowOf(p, u"墙面"_s) >= 0 && rowOf(p, u"吊顶"_s) >= 0; }, kp::test::kPageIdleCapMs));
    EXPECT_EQ(js(p, u"frmMain.projectId.value"_s), u"P1"_s);
    // The contract's 1000 and the change's 300 together.
    EXPECT_EQ(js(p, u"frmMain.cumlTtlContAmt.value"_s).toDouble(), 1300.0);
    const int wall = rowOf(p, u"墙面"_s), ceil = rowOf(p, u"吊顶"_s);
    // a sub-project number and a total show whole in their cells
    auto whole = [&](CCtrlAndWBView *v, const QString &name) {
        // A text wider than its input makes scrollWidth exceed clientWidth. An empty value counts
        // as a failure, since it would fit in any cell.
        return js(v, u"(function(){var c=frmMain.elements['%1'];return c.value!=''&&c.scrollWidth<=c.clientWidth;})()"_s.arg(name)) == u"true"_s;
    };
    EXPECT_TRUE(whole(p, u"subProjectId_%1"_s.arg(ceil)));
    EXPECT_TRUE(whole(p, u"cumlContAmt_sum"_s));
    EXPECT_EQ(js(p, u"frmMain.cumlContAmt_%1.value"_s.arg(ceil)).toDouble(), 300.0);
    typeInto(p, u"subletPrgDate"_s, u"2026-11-20"_s);
    typeInto(p, u"prgQtty_%1"_s.arg(wall), u"10"_s);
    typeInto(p, u"prgQtty_%1"_s.arg(ceil), u"5"_s);
    // 10 units at 20 and 5 at 30: 200 + 150 = 350.
    EXPECT_EQ(js(p, u"frmMain.ttlPrgAmt.value"_s).toDouble(), 350.0);
    EXPECT_TRUE(SaveScreenshot(frame, shot(u"subletprg_picked"_s)));
    const QString id = saveNew(p, "subletPrgId");
    ASSERT_TRUE(id.startsWith(u"FBJD-"_s)) << qPrintable(id);
    EXPECT_EQ(table(u"select subProjectName,prgQtty,prgAmt from subletPrgDet order by subProjectName"_s),
              (QStringList{u"吊顶|5|150"_s, u"墙面|10|200"_s}));
    EXPECT_EQ(ledgers(id), u"350|350|0|350"_s);
    // modified: the postings follow
    ASSERT_EQ(queryAll(p), 1);
    openRow(p, 0);
    // The row is looked up again by name, because the reopened bill need not list its rows in the
    // earlier order. The new total is 20 × 20 + 150 = 550.
    typeInto(p, u"prgQtty_%1"_s.arg(rowOf(p, u"墙面"_s)), u"20"_s);
    saveModified(p);
    EXPECT_EQ(table(u"select ttlPrgAmt from subletPrg"_s), QStringList{u"550"_s});
    EXPECT_EQ(ledgers(id), u"550|550|0|550"_s);
    expectNoScriptErrors(p);

    // the settlement: the rows load with what is still owed
    auto *s = openDO<CMainDetailView>(DO_SETTLE, "subletContId");
    ASSERT_TRUE(s);
    pickRow(s, u"subletContId"_s, cont, shot(u"subletsettle_pick"_s));
    ASSERT_TRUE(pumpUntil([&] { return rowOf(s, u"墙面"_s) >= 0 && rowOf(s, u"吊顶"_s) >= 0; }, kp::test::kPageIdleCapMs));
    // The contract with its change, 1300, less the modified progress of 550 leaves 750. No debt is
    // typed in this test, so the page's own figures are what gets saved.
    EXPECT_EQ(js(s, u"frmMain.debtTtlAmt.value"_s).toDouble(), 750.0);
    EXPECT_TRUE(whole(s, u"subProjectId_%1"_s.arg(rowOf(s, u"吊顶"_s))));
    EXPECT_TRUE(SaveScreenshot(frame, shot(u"subletsettle_picked"_s)));
    const QString stl = saveNew(s, "subletSettleId");
    ASSERT_TRUE(stl.startsWith(u"FBJS-"_s)) << qPrintable(stl);
    EXPECT_EQ(table(u"select isSettled from subletCont where subletContId='%1'"_s.arg(cont)), QStringList{u"是"_s});
    EXPECT_EQ(ledgers(stl), u"750|750|0|750"_s);
    ASSERT_EQ(queryAll(s), 1);
    deleteAll(s);
    // Deleting the settlement opens the contract again, and the check below shows its postings
    // gone too.
    EXPECT_EQ(table(u"select isSettled from subletCont where subletContId='%1'"_s.arg(cont)), QStringList{u"否"_s});
    EXPECT_EQ(ledgers(stl), u"0|0|0|0"_s);
    expectNoScriptErrors(s);

    // the progress deleted from its list
    p->NavigateTo(u"about:blank"_s);
    // The settlement was worked out from this progress, so the progress is deleted after it, in
    // the reverse of the order they were made.
    ASSERT_TRUE(waitInput(p, "subletContId"));
    ASSERT_EQ(queryAll(p), 1);
    deleteAll(p);
    EXPECT_EQ(ledgers(id), u"0|0|0|0"_s);
}

// Runs each test once per engine. The engine's name becomes part of the test name, so for gtest it
// must be unique and made up of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Engines, SubletPrgFramePage, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         [](const auto &info) { return std::string(TestDb::engineName(info.param)); });

}  // namespace subletprg_pagetest
