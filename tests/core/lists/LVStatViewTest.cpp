// The statistics view without its browser on the template database of both engines: the statistic
// of the navigation bar's (empty) conditions and of handed-over pairs, the drill-down of the three
// statistics kinds, and a failed level-0 query closing the view with the time-out back at 15 seconds.
#include "core/lists/AdvListCtrl.h"
#include "core/lists/LVStatView.h"
#include "tests/common/EventPump.h"
#include "tests/common/MessageBoxScript.h"
#include "tests/common/TemplateAgentTest.h"
#include "tests/core/forms/fhelp_fixture.h"

#include <QPointer>
#include <algorithm>

namespace lvstatview_test {
using fhelp::F;

enum { GRP = 1, MID = 2, LEAF = 3 };

class LVStatViewTest : public TemplateAgentTest
{
protected:
    void SetUp() override
    {
        SetUpTemplateAgent(QStringLiteral("kp_lvstat"), {});
        if (IsSkipped() || HasFatalFailure())
            return;
        cat = std::make_unique<fhelp::Catalog>();
        cat->add(GRP, "lvsGrp", {F("g", "varchar", "组"), F("amt", "money", "金额")}, "分组统计");
        cat->add(MID, "lvsMid", {F("m", "varchar", "中"), F("g", "varchar", "组")}, "中层");
        cat->add(LEAF, "lvsLeaf", {F("l", "varchar", "叶"), F("m", "varchar", "中"), F("g", "varchar", "组")}, "明细");
        for (quint32 d : {GRP, MID, LEAF}) {
            cat->blk(d)->selectListJet = QStringLiteral("*");
            cat->blk(d)->selectListSql = QStringLiteral("*");
        }
        cat->va[GRP].viewKind = KP_VK_STAT;
        cat->va[GRP].statDO = GRP;
        cat->va[GRP].detailDO[0] = MID;
        cat->va[GRP].detailDO[1] = LEAF;
        DbConnection *c = agent->GetConn();
        DbError err;
        for (const char *t : {"lvsGrp", "lvsMid", "lvsLeaf"})
            c->execute(QStringLiteral("drop table if exists %1").arg(QLatin1String(t)), &err, {}, true);
        run(QStringLiteral("create table lvsGrp (g text(10), amt currency);"
                           "create table lvsMid (m text(10), g text(10));"
                           "create table lvsLeaf (l text(10), m text(10), g text(10));"
                           "insert into lvsGrp values ('A',10);insert into lvsGrp values ('B',20);"
                           "insert into lvsMid values ('M1','A');insert into lvsMid values ('M2','A');"
                           "insert into lvsMid values ('M3','B');"
                           "insert into lvsLeaf values ('L1','M1','A');insert into lvsLeaf values ('L2','M1','A');"
                           "insert into lvsLeaf values ('L3','M2','A');insert into lvsLeaf values ('L4','M3','B');"
                           "insert into lvsLeaf values ('L5','M2','B')"));
    }
    void TearDown() override
    {
        delete view.data();
        cat.reset();
        TemplateAgentTest::TearDown();
    }

    // Opens the statistic of the kind on the start address (with the handed-over pairs).
    CLVStatView *open(int kind, const QString &start, const QString &pairs = QString())
    {
        cat->va[GRP].statKind = quint16(kind);
        view = new CLVStatView;
        view->m_nDOID = GRP;
        view->m_nStatDO = GRP;
        view->m_nStatKind = quint16(kind);
        view->m_stOpenParam.pageCommand = start;
        view->m_stOpenParam.SetNavCondition(pairs);
        view->resize(800, 600);
        view->show();
        view->OnInitialUpdate();
        return view;
    }
    // The row keys of a level, sorted (the total row has none).
    QStringList keys(int level) const
    {
        QStringList out;
        CAdvListCtrl *l = view->LevelList(level);
        for (int r = 0; r < l->GetItemCount(); ++r)
            if (!l->GetRowID(r).isEmpty())
                out << l->GetRowID(r);
        std::sort(out.begin(), out.end());
        return out;
    }
    void choose(int level, const QString &key)
    {
        CAdvListCtrl *l = view->LevelList(level);
        for (int r = 0; r < l->GetItemCount(); ++r)
            l->SetSelectedItem(quint32(r), l->GetRowID(r) == key ? 1 : 0);
        view->OnLevelRowClick(level);
    }
    int timeout() { return agent->GetConn()->queryTimeout(); }

    std::unique_ptr<fhelp::Catalog> cat;
    QPointer<CLVStatView> view;
};

TEST_P(LVStatViewTest, TheKindsTieTheLevelsToTheRowsChosenAbove)
{
    struct Case {
        int kind;
        QStringList level2;         // after the statistic ran (A and its first middle row chosen)
        QStringList level2AfterM2;  // after M2 was chosen in level 1
    };
    const QStringList l1l2{QStringLiteral("L1"), QStringLiteral("L2")};
    const Case cases[] = {
        // kind 0: every level under the level-0 row; a click in level 1 loads nothing
        {0, {QStringLiteral("L1"), QStringLiteral("L2"), QStringLiteral("L3")}, {QStringLiteral("L1"), QStringLiteral("L2"), QStringLiteral("L3")}},
        // kind 1: the row just above (L5 shares M2 but not the group)
        {1, l1l2, {QStringLiteral("L3"), QStringLiteral("L5")}},
        // kind 2: the rows of all levels above
        {2, l1l2, {QStringLiteral("L3")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        open(c.kind, QStringLiteral("about:blankstat?1;3"));
        ASSERT_EQ(view->m_nPageMode, 5);
        EXPECT_EQ(view->m_nLevelCount, 3);
        EXPECT_EQ(view->m_nShownCount, 3);
        EXPECT_EQ(keys(0), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
        EXPECT_EQ(keys(1), (QStringList{QStringLiteral("M1"), QStringLiteral("M2")}));
        EXPECT_EQ(keys(2), c.level2);
        choose(1, QStringLiteral("M2"));
        EXPECT_EQ(keys(2), c.level2AfterM2);
        EXPECT_EQ(timeout(), KP_STAT_NORMAL_TIMEOUT);
        if (c.kind == 2) {
            // the chain keeps one key per level chosen; choosing in level 0 cuts it back
            EXPECT_EQ(view->m_chain.keyCdtn.size(), 2);
            choose(0, QStringLiteral("B"));
            EXPECT_EQ(keys(1), QStringList{QStringLiteral("M3")});
            EXPECT_EQ(keys(2), QStringList{QStringLiteral("L4")});
            EXPECT_EQ(view->m_chain.keyCdtn.size(), 2);
        }
        delete view.data();
    }
}

TEST_P(LVStatViewTest, HandedOverPairsFilterEveryLevelAndChangeNoStatement)
{
    open(1, QStringLiteral("about:blankstat?1;2"), QStringLiteral("g|B|"));
    ASSERT_EQ(view->m_nPageMode, 5);
    EXPECT_EQ(keys(0), QStringList{QStringLiteral("B")});
    EXPECT_EQ(keys(1), QStringList{QStringLiteral("M3")});
    EXPECT_EQ(keys(2), QStringList{QStringLiteral("L4")});
    EXPECT_TRUE(view->m_stOpenParam.navCondition.isEmpty());   // used once
    EXPECT_EQ(view->m_strCdtnText, QStringLiteral(" 组 等于 B"));
    delete view.data();

    // a quote in the value is a value: no rows, no failed statement
    open(1, QStringLiteral("about:blankstat?1;2"), QStringLiteral("g|B' or 'x'='x|"));
    ASSERT_EQ(view->m_nPageMode, 5);
    EXPECT_FALSE(view->m_bClosing);
    EXPECT_TRUE(keys(0).isEmpty());
}

TEST_P(LVStatViewTest, AFailedQueryClosesTheViewWithTheTimeoutBack)
{
    open(1, QStringLiteral("about:blankstat?1;3"));
    ASSERT_EQ(view->m_nPageMode, 5);
    view->m_strSql = QStringLiteral("select g as kpRowID,g from lvsNoSuchTable");
    {
        kp::test::MessageBoxScript boxes;
        boxes.answerRest(IDOK);   // the data layer's report of the failed statement
        view->RefreshStat();
    }
    EXPECT_EQ(view->m_bClosing, 1);
    EXPECT_EQ(timeout(), KP_STAT_NORMAL_TIMEOUT);
    // no loader runs: the window closes at once
    EXPECT_TRUE(pumpUntil([&] { return !view->isVisible(); }, 3000));
}

INSTANTIATE_TEST_SUITE_P(Engines, LVStatViewTest, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         [](const auto &i) { return std::string(TestDb::engineName(i.param)); });

} // namespace lvstatview_test
