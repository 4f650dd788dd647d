// Client contracts and their changes in the real browser engine inside the main frame, on SQLite and
// PostgreSQL: a contract of three rows saved, listed and modified with the project's summary
// following; letters in an amount refused by the page; a change saved, after which the contract's
// modify page is read-only with its notice; the contract's and the change's rows loaded on a progress
// bill and a settlement by the contract typed; from the contract rows' query the status set through the
// real dialog and a row refused deletion.
#include "app/DlgSubProjStatus.h"
#include "core/views/MainDetailView.h"
#include "tests/app/FramePageTest.h"

#include <QApplication>
#include <QRadioButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace contract_pagetest {

using kp::test::MessageBoxScript;
using kp::test::SaveScreenshot;
using namespace Qt::StringLiterals;

// These ids are handed to openDO, to SetUpFrame's list and, for the rows query, into the page's
// own onDetailQuery call, so the values must match what the frame knows them by.
enum : quint32 { DO_CONT = 93, DO_CONT_ROWS = 94, DO_CONT_ROWS_DQ = 95, DO_CHG = 98, DO_CHG_ROWS = 99, DO_CHG_ROWS_DQ = 100, DO_PRG = 107,
                 DO_PRG_ROWS = 108, DO_SETTLE = 111, DO_SETTLE_ROWS = 112 };

// Takes the database engine as its test parameter. It keeps no state of its own: what one step
// leaves for the next is in the database and the open tabs.
class ContractFramePage : public kp::test::FramePageTest
{
protected:
    void SetUp() override
    {
        // Later checks count whole tables without a where clause, as in one row in projCont and
        // three in projContDet, so these tables have to start empty. The project row '00' is kept.
        SetUpFrame(u"contframe"_s,
                   {u"delete from projCont"_s, u"delete from projContDet"_s, u"delete from projContChg"_s, u"delete from projContChgDet"_s,
                    u"delete from projPrg"_s, u"delete from projPrgDet"_s, u"delete from projSettle"_s, u"delete from projSettleDet"_s, u"delete from projCostPlan"_s, u"delete from projPartDet"_s,
                    u"delete from subletContSubProjDet"_s, u"delete from slCtSubProjChgDet"_s, u"delete from subletClaimDet"_s,
                    u"delete from project where projectId<>'00'"_s, u"delete from _tq_oplog"_s, u"delete from _tq_sysmodcfg"_s,
                    u"delete from billauditstate"_s, u"delete from _tq_auditcfg"_s, u"delete from _tq_billidseq"_s},
                   {DO_CONT, DO_CONT_ROWS, DO_CONT_ROWS_DQ, DO_CHG, DO_CHG_ROWS, DO_CHG_ROWS_DQ, DO_PRG, DO_PRG_ROWS, DO_SETTLE, DO_SETTLE_ROWS, 105, 106, 110});
        // A skip or fatal failure inside SetUpFrame returns only from that function, so it has to
        // be tested here before any insert runs.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Part 701 has two levels and part 702 only one, which is what later gives the sites
        // 一号楼/基础 and 二号楼. The projCostPlan row carries no contract total; summary() reads that
        // column once contracts are saved.
        run(u"insert into project (projectId, projectName, operator) values ('P1', '东区工程', '系统管理员');"
            "insert into projCostPlan (projCPId, projectId, projectName, PBCost) values ('GCCBJH-00001', 'P1', '东区工程', 1000);"
            "insert into projPartDet (projDetId, projectId, PP1, PP2) values (701, 'P1', '一号楼', '基础');"
            "insert into projPartDet (projDetId, projectId, PP1) values (702, 'P1', '二号楼')"_s);
    }
    QString summary() { return rows(u"select contTtlAmt from projCostPlan where projectId='P1'"_s).value(0); }
    QString body(CMainDetailView *v) { return js(v, u"document.body.innerText"_s); }
};

// One long scenario on purpose: each step builds on the rows saved before it, and the summary runs
// 3000, 3500, 4000. Moving or dropping a step changes the figures expected further down.
TEST_P(ContractFramePage, ContractChangeStatusAndGuardsFromTheFrame)
{
    auto *c = openDO<CMainDetailView>(DO_CONT, "projectId");
    ASSERT_TRUE(c);
    EXPECT_TRUE(body(c).contains(u"说明：1、“施工部位”是指实际工程的物理划分"_s));
    typeInto(c, "projectId", u"P1"_s);
    // Each line comes to 1000: 100*10, 50*20 and 200*5. The first two share a name but not a part,
    // and the third has no part and carries quotes, to test both cases on the way to the database.
    const struct { const char *name; const char *part; const char *price; const char *qtty; } lines[] = {
        {"土方开挖", "701", "100", "10"}, {"土方开挖", "702", "50", "20"}, {"墙面 'A'", "", "200", "5"}};
    for (int r = 0; r < 3; ++r) {
        // qPrintable's buffer lives only until the end of the full expression, so the field name
        // is built inside the call and not kept in a variable.
        typeInto(c, qPrintable(u"subProjectName_%1"_s.arg(r)), QString::fromUtf8(lines[r].name));
        if (*lines[r].part)
            typeInto(c, qPrintable(u"projDetId_%1"_s.arg(r)), QString::fromLatin1(lines[r].part));
        typeInto(c, qPrintable(u"price_%1"_s.arg(r)), QString::fromLatin1(lines[r].price));
        typeInto(c, qPrintable(u"quantity_%1"_s.arg(r)), QString::fromLatin1(lines[r].qtty));
    }
    // The page works out this total before anything is saved. Comparing as double lets 3000 and
    // 3000.00 both pass.
    EXPECT_EQ(js(c, u"frmMain.contTtlAmt.value"_s).toDouble(), 3000.0);
    EXPECT_TRUE(SaveScreenshot(frame, shot(u"contract_input"_s)));
    const QString cont = saveNew(c, "projContId");
    ASSERT_TRUE(cont.startsWith(u"GCCBHT-"_s)) << qPrintable(cont);
    // Ordering by projContDetId is what lets ids[0] to ids[2] stand for the typed lines.
    const QStringList ids = rows(u"select subProjectId from projContDet where projContId='%1' order by projContDetId"_s.arg(cont));
    ASSERT_EQ(ids.size(), 3);
    EXPECT_TRUE(ids[0].startsWith(u"PTZKP-"_s));
    // The same name shares one sub-project id even though part, price and quantity differ; the
    // other name gets its own.
    EXPECT_EQ(ids[1], ids[0]);
    EXPECT_NE(ids[2], ids[0]);
    // A null and an empty QString compare equal, so the line typed without a part matches the last
    // entry.
    EXPECT_EQ(rows(u"select consSite from projContDet where projContId='%1' order by projContDetId"_s.arg(cont)),
              (QStringList{u"一号楼/基础"_s, u"二号楼"_s, QString()}));
    EXPECT_EQ(rows(u"select subProjectName from projContDet where projContId='%1' order by projContDetId"_s.arg(cont)).value(2), u"墙面 'A'"_s);
    EXPECT_EQ(summary().toDouble(), 3000.0);
    expectNoScriptErrors(c);

    // a second contract of the project is refused
    {
        auto *second = openDO<CMainDetailView>(DO_CONT, "projectId");
        ASSERT_TRUE(second);
        // Clearing comes before typing, so the page holds only the values entered below.
        js(second, u"onClear(true)"_s);
        typeInto(second, "contDate", u"2026-12-10"_s);
        typeInto(second, "projectId", u"P1"_s);
        typeInto(second, "subProjectName_0", u"另一项"_s);
        MessageBoxScript boxes;
        // The answers are set up before the click, since the box appears while the save is
        // running.
        boxes.answerRest(IDOK);
        click(second, "a_save");
        ASSERT_TRUE(pumpUntil([&] { return boxes.count() >= 1; }, kp::test::kPageIdleCapMs));
        EXPECT_EQ(boxes.texts().value(0), u"该工程已经有工程承包合同，不能再添加！"_s);
        // The refused save must leave no second header row behind.
        EXPECT_EQ(rows(u"select count(*) from projCont"_s), QStringList{u"1"_s});
    }

    // listed, opened, an amount changed: the summary follows; letters in an amount are refused by the page
    c = openDO<CMainDetailView>(DO_CONT, "projectId");
    ASSERT_EQ(queryAll(c), 1);
    EXPECT_TRUE(listRowShows(c, 0, cont));
    openRow(c, 0);
    ASSERT_TRUE(modifyPageStands(c));
    // The notice is absent while the contract has no change; the same page is checked for it again
    // near the end.
    EXPECT_FALSE(body(c).contains(u"不能再修改该单据"_s));
    typeInto(c, "price_2", u"abc"_s);
    {
        MessageBoxScript boxes;
        boxes.answerRest(IDOK);
        click(c, "a_save");
        ASSERT_TRUE(pumpUntil([&] { return boxes.count() >= 1; }, kp::test::kPageIdleCapMs));
        EXPECT_EQ(boxes.texts().value(0), u"单价必须是数值！"_s);
    }
    // The refused amount did not reach the database.
    EXPECT_EQ(summary().toDouble(), 3000.0);
    // 300*5 is 1500 in the third line, so the total becomes 1000+1000+1500 = 3500.
    typeInto(c, "price_2", u"300"_s);
    {
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        click(c, "a_save");
        ASSERT_TRUE(pumpUntil([&] { return boxes.count() == 1; }, kp::test::kPageIdleCapMs));
        EXPECT_EQ(boxes.last().text, u"保存成功！"_s);
        ASSERT_TRUE(modifyPageStands(c));
        kp::test::SettlePage();
    }
    EXPECT_EQ(rows(u"select contTtlAmt from projCont"_s).value(0).toDouble(), 3500.0);
    EXPECT_EQ(summary().toDouble(), 3500.0);
    EXPECT_TRUE(SaveScreenshot(frame, shot(u"contract_modified"_s)));

    // a change of the contract: a new sub-project with the change's prefix, the summary with it
    auto *g = openDO<CMainDetailView>(DO_CHG, "projContId");
    ASSERT_TRUE(g);
    typeInto(g, "projContId", cont);
    typeInto(g, "projectId", u"P1"_s);
    typeInto(g, "subProjectName_0", u"门窗"_s);
    typeInto(g, "price_0", u"250"_s);
    typeInto(g, "quantity_0", u"2"_s);
    EXPECT_EQ(js(g, u"frmMain.chgAmt_0.value"_s).toDouble(), 500.0);
    EXPECT_EQ(js(g, u"frmMain.chgTtlAmt.value"_s).toDouble(), 500.0);
    EXPECT_TRUE(SaveScreenshot(frame, shot(u"contract_change_input"_s)));
    const QString chg = saveNew(g, "contChgId");
    ASSERT_TRUE(chg.startsWith(u"GCHTBG-"_s)) << qPrintable(chg);
    // This prefix tells a sub-project added by a change from one of the contract's own, which
    // starts with PTZKP-.
    EXPECT_TRUE(rows(u"select subProjectId from projContChgDet"_s).value(0).startsWith(u"GCBGZKP-"_s));
    EXPECT_EQ(rows(u"select chgTtlAmt from projContChg"_s).value(0).toDouble(), 500.0);
    EXPECT_EQ(rows(u"select projectId from projContChg"_s), QStringList{u"P1"_s});
    // 3500 from the contract plus 500 from the change.
    EXPECT_EQ(summary().toDouble(), 4000.0);
    expectNoScriptErrors(g);

    // the contract as typed (its rows' construction status as the page gave it): the contract's and
    // the change's sub-projects load on a progress bill and on a settlement when the contract is typed
    for (const auto &[doid, amount] : {std::pair{DO_PRG, "cumlContAmt"}, std::pair{DO_SETTLE, "settleAmt"}}) {
        SCOPED_TRACE(doid);
        auto *b = openDO<CMainDetailView>(doid, "projContId");
        ASSERT_TRUE(b);
        typeInto(b, "projContId", cont);
        // Rows count from 0, so row 3 is the fourth: three from the contract and one from the
        // change. The test for a missing field keeps the polling from raising a script error
        // before the row exists.
        EXPECT_TRUE(pumpUntil([&] { return !js(b, u"frmMain.subProjectName_3 ? frmMain.subProjectName_3.value : ''"_s).isEmpty(); },
                              kp::test::kPageIdleCapMs))
            << "the rows did not load";
        kp::test::SettlePage();
        QStringList loaded;
        // Each row becomes name|site|amount, and Number() strips trailing zeros, so 1000.00 reads
        // as 1000.
        for (int r = 0; r < 4; ++r)
            loaded << js(b, u"frmMain.subProjectName_%1.value + '|' + frmMain.consSite_%1.value + '|' + Number(frmMain.%2_%1.value)"_s.arg(r).arg(
                                QLatin1String(amount)));
        // Sorting makes the check independent of load order. The expected list must itself stay in
        // QString order, by character code: 土, 墙, 门.
        loaded.sort();
        EXPECT_EQ(loaded, (QStringList{u"土方开挖|一号楼/基础|1000"_s, u"土方开挖|二号楼|1000"_s, u"墙面 'A'||1500"_s, u"门窗||500"_s}));
        EXPECT_TRUE(SaveScreenshot(frame, shot(doid == DO_PRG ? u"contract_typed_progress"_s : u"contract_typed_settle"_s)));
        closeTabs();
    }

    // the contract's modify page is read-only now, with its notice
    c = openDO<CMainDetailView>(DO_CONT, "projectId");
    ASSERT_EQ(queryAll(c), 1);
    openRow(c, 0);
    ASSERT_TRUE(modifyPageStands(c));
    // The bills above were filled in but not saved, so of the three kinds of business named in the
    // notice only the change exists.
    EXPECT_TRUE(body(c).contains(u"由于本单业务日期之后进行了对应工程的【承包合同变更】或【工程施工进度】或【工程竣工结算】等业务，所以不能再修改该单据！"_s));
    EXPECT_EQ(js(c, u"!!document.getElementById('a_save')"_s), u"false"_s);
    EXPECT_TRUE(SaveScreenshot(frame, shot(u"contract_readonly"_s)));

    // the contract rows' query: the status through the real dialog, then a row refused deletion
    js(c, u"onClear(true);onDetailQuery(%1,1,1)"_s.arg(DO_CONT_ROWS_DQ));
    // Two waits in turn: first for the view to be in query mode with its list load begun, then for
    // the list to finish reading.
    ASSERT_TRUE(pumpUntil([&] { return c->m_nCurrMode == KP_PM_DETAILQUERY && c->GetList()->GetLoadState() != 0; }, kp::test::kPageIdleCapMs));
    EXPECT_TRUE(pumpUntil([&] { return c->GetList()->CanDestroy(); }, kp::test::kPageIdleCapMs)) << "the list did not read its rows";
    kp::test::SettlePage();
    // A missing link yields an empty string, so the comparison fails without a script error.
    EXPECT_EQ(js(c, u"(function(){var a=document.querySelector(\"a[href='ctmID?288']\"); return a?a.innerText.trim():'';})()"_s),
              u"设置子项目施工状态"_s);
    CAdvListCtrl *list = c->GetList();
    // Only row 0 may be selected, because the check below expects exactly one finished row.
    list->clearSelection();
    list->SetSelectedItem(0, 1);
    {
        MessageBoxScript boxes;
        boxes.answerRest(IDOK);
        bool shown = false;
        QTimer poll;
        // The modal dialog runs its own event loop and can hold up the code after the click, so a
        // timer started beforehand finds and drives it. Any other modal widget, such as a message
        // box, fails the cast and is passed over.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto *dlg = qobject_cast<CDlgSubProjStatusCfg *>(QApplication::activeModalWidget());
            if (!dlg || shown)
                return;
            // Set before the screenshot and the save, as either may let the timer fire again while
            // the dialog is still open.
            shown = true;
            dlg->Radio(CDlgSubProjStatusCfg::IDC_FINISHED)->setChecked(true);
            EXPECT_TRUE(SaveScreenshot(dlg, shot(u"contract_status_dialog"_s)));
            dlg->OnSave();
        });
        poll.start(100);
        js(c, u"document.querySelector(\"a[href='ctmID?288']\").click()"_s);
        ASSERT_TRUE(pumpUntil([&] { return shown && boxes.count() >= 1; }, kp::test::kPageIdleCapMs));
        poll.stop();
        EXPECT_EQ(boxes.texts().value(0), u"保存成功！"_s);
    }
    const QString firstRow = list->GetRowID(0);
    const QString site = rows(u"select consSite from projContDet where projContDetId=%1"_s.arg(firstRow)).value(0);
    EXPECT_EQ(rows(u"select spStatus from projContDet where projContDetId=%1"_s.arg(firstRow)), QStringList{u"已完工"_s});
    // The other two rows keep their status; the site is fetched only to be printed on failure.
    EXPECT_EQ(rows(u"select count(*) from projContDet where spStatus='已完工'"_s), QStringList{u"1"_s}) << qPrintable(site);
    // the row's deletion: the contract has a change
    {
        MessageBoxScript boxes;
        boxes.answerRest(IDOK);
        js(c, u"onSelectAll()"_s);
        kp::test::SettlePage();
        js(c, u"onDelete()"_s);
        // Two boxes are awaited and all their texts searched, so the refusal need not be the first
        // one shown.
        EXPECT_TRUE(pumpUntil([&] { return boxes.count() >= 2; }, kp::test::kPageIdleCapMs)) << "no message";
        EXPECT_TRUE(boxes.texts().contains(u"本单业务日期之后进行了对应工程的【承包合同变更】，不能删除该记录！"_s)) << qPrintable(boxes.texts().join(u'|'));
    }
    // All three rows were selected and none went, and the summary still holds 3500+500.
    EXPECT_EQ(rows(u"select count(*) from projContDet"_s), QStringList{u"3"_s});
    EXPECT_EQ(summary().toDouble(), 4000.0);
    EXPECT_TRUE(SaveScreenshot(frame, shot(u"contract_rows_query"_s)));
    expectNoScriptErrors(c);
}

// The whole scenario runs once per engine, with the engine's name as the suffix of the test name.
INSTANTIATE_TEST_SUITE_P(Engines, ContractFramePage, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         [](const auto &info) { return std::string(TestDb::engineName(info.param)); });

}  // namespace contract_pagetest
