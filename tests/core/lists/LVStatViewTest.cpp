// The statistics view without its browser on the template database of both engines: the statistic
// of the navigation bar's (empty) conditions and of handed-over pairs, the drill-down of the three
// statistics kinds, and a failed level-0 query closing the view with the time-out back at 15 seconds.
#include "core/base/KpDOHooker.h"
#include "core/data/KpString.h"
#include "core/query/DlgPrintSetup.h"
#include "platform/print/KpPrinters.h"
#include "platform/sys/AppPaths.h"
#include "core/lists/AdvListCtrl.h"
#include "core/views/LVStatView.h"
#include "tests/common/EventPump.h"
#include "tests/common/MessageBoxScript.h"
#include "tests/common/TemplateAgentTest.h"
#include "tests/core/forms/fhelp_fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>
#include <QPointer>
#include <QTest>
#include <algorithm>

namespace lvstatview_test {
using fhelp::F;

// Records the custom buttons that reach it.
class LvsHooker : public CKpDOHooker
{
public:
    // Kept in order of arrival, so a test can compare the whole list and notice a call that came
    // twice.
    QList<quint32> ids;
    void CallCtmID(QWidget *, quint32 id) override { ids << id; }
};

// The numbers serve both as object ids in the catalogue and as indexes into its va settings.
enum { GRP = 1, MID = 2, LEAF = 3, PSTAT = 4, PMONTH = 5, BOOK = 6 };

// Runs each test on the engine given as its parameter, against a small catalogue and freshly
// filled tables. A test holds one view at a time: open creates it, choose and keys work on its
// level lists, and a test that needs another deletes the first one before calling open again.
class LVStatViewTest : public TemplateAgentTest
{
protected:
    void SetUp() override
    {
        SetUpTemplateAgent(QStringLiteral("kp_lvstat"),
                           {QStringLiteral("delete from v_dayProjCost"), QStringLiteral("delete from project where projectId<>'00'")});
        // A skip or fatal failure inside the helper only leaves the helper, so it must be asked
        // for here before the connection is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        cat = std::make_unique<fhelp::Catalog>();
        cat->add(GRP, "lvsGrp", {F("g", "varchar", "组"), F("amt", "money", "金额")}, "分组统计");
        cat->add(MID, "lvsMid", {F("m", "varchar", "中"), F("g", "varchar", "组")}, "中层");
        cat->add(LEAF, "lvsLeaf", {F("l", "varchar", "叶"), F("m", "varchar", "中"), F("g", "varchar", "组")}, "明细");
        // All three objects read every column on either engine, and every field gets a width.
        for (quint32 d : {GRP, MID, LEAF}) {
            cat->blk(d)->selectListJet = QStringLiteral("*");
            cat->blk(d)->selectListSql = QStringLiteral("*");
            for (_st_adbdd_field_ *f = GetDOFields(d); f; f = f->next)
                f->width = QStringLiteral("100");
        }
        // Makes GRP the statistic at level 0, with MID and LEAF as the levels 1 and 2 below it.
        cat->va[GRP].viewKind = KP_VK_STAT;
        cat->va[GRP].statDO = GRP;
        cat->va[GRP].detailDO[0] = MID;
        cat->va[GRP].detailDO[1] = LEAF;
        DbConnection *c = agent->GetConn();
        DbError err;
        // Tables left from an earlier run would make the create statements below fail.
        for (const char *t : {"lvsGrp", "lvsMid", "lvsLeaf"})
            c->execute(QStringLiteral("drop table if exists %1").arg(QLatin1String(t)), &err, {}, true);
        // L5 is the telling row: it names M2, which belongs to group A, but carries group B
        // itself. A tie by the middle key alone finds it, and a tie by both keys does not.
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
    // The project cost statistic over its source function, by month below.
    void addProjectStat()
    {
        cat->add(PSTAT, "v_projectStat",
                 {F("projectId", "varchar", "工程编号"), F("projectName", "varchar", "工程名称"), F("projType", "varchar", "工程状态"),
                  F("costCount", "int", "笔数"), F("actCost", "money", "实际成本"), F("untilDate", "endDate", "截止日期"),
                  F("minCost", "money", "最低成本")},
                 "工程核算");
        cat->add(PMONTH, "v_monthProjectStat", {F("costMonth", "varchar", "月份"), F("projectId", "varchar", "工程编号"),
                                                F("actCost", "money", "实际成本")});
        // The names in the brackets are fields of this object, and their condition values become
        // the arguments of the function. untilDate and minCost are not in the select list below,
        // so they act as conditions only.
        cat->blk(PSTAT)->dataSource = QStringLiteral("fn_projectStat(untilDate,projType,minCost)");
        cat->blk(PSTAT)->selectListJet = cat->blk(PSTAT)->selectListSql = QStringLiteral("projectId,projectName,projType,costCount,actCost,");
        cat->blk(PMONTH)->selectListJet = cat->blk(PMONTH)->selectListSql = QStringLiteral("*");
        cat->va[PSTAT].viewKind = KP_VK_STAT;
        cat->va[PSTAT].statDO = PSTAT;
        cat->va[PSTAT].detailDO[0] = PMONTH;
        // P1 has 100 in September and 50 in November, P2 has 300 on 1 October. A date limit
        // between these days therefore changes the sums.
        run(QStringLiteral("insert into project (projectId,projectName,projStatus) values ('P1','江景花园','在建');"
                           "insert into project (projectId,projectName,projStatus) values ('P2','城南小学','完工');"
                           "insert into v_dayProjCost (tblName,costDate,projectId,actCost) values ('projPrg','2026-09-10','P1',100);"
                           "insert into v_dayProjCost (tblName,costDate,projectId,actCost) values ('projPrg','2026-11-05','P1',50);"
                           "insert into v_dayProjCost (tblName,costDate,projectId,actCost) values ('projPrg','2026-10-01','P2',300)"));
    }
    void TearDown() override
    {
        // The view goes before the catalogue it was opened on, and both before the base class
        // takes down its part. If the test has already deleted the view, the pointer is null and
        // the delete does nothing.
        delete view.data();
        cat.reset();
        TemplateAgentTest::TearDown();
    }

    // Opens the statistic of the kind on the start address (with the handed-over pairs).
    CLVStatView *open(int kind, const QString &start, const QString &pairs = QString(), quint32 doid = GRP)
    {
        // The kind is written both to the catalogue and to the view, so the two agree. Address,
        // pairs and size must be in place before OnInitialUpdate, which runs the start address.
        // The pairs are written as name|value|, one after the other.
        cat->va[doid].statKind = quint16(kind);
        view = new CLVStatView;
        view->m_nDOID = doid;
        view->m_nStatDO = quint16(doid);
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
        // Sorted so that the comparisons do not depend on the order in which an engine returns the
        // rows.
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
        // Every other row is deselected, so at most one row is chosen, and a key that is not in
        // the list leaves none. The selection alone does not load the lower levels; the click
        // handler called afterwards does that.
        CAdvListCtrl *l = view->LevelList(level);
        for (int r = 0; r < l->GetItemCount(); ++r)
            l->SetSelectedItem(quint32(r), l->GetRowID(r) == key ? 1 : 0);
        view->OnLevelRowClick(level);
    }
    int timeout() { return agent->GetConn()->queryTimeout(); }

    std::unique_ptr<fhelp::Catalog> cat;
    // Turns null by itself when the view is destroyed, which lets tests delete it early without
    // TearDown deleting it twice.
    QPointer<CLVStatView> view;
};

// Runs the same data through the three kinds and compares level 2 twice, first with the rows
// chosen by the run itself and then after a click in level 1.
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
        // Mode 5 is the state after a statistic has run; going back to the input page gives mode
        // 1.
        ASSERT_EQ(view->m_nPageMode, 5);
        EXPECT_EQ(view->m_nLevelCount, 3);
        EXPECT_EQ(view->m_nShownCount, 3);
        EXPECT_EQ(keys(0), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
        // Nothing was clicked yet: the run chose the first row of level 0, so the middle level
        // holds the rows of A and not M3.
        EXPECT_EQ(keys(1), (QStringList{QStringLiteral("M1"), QStringLiteral("M2")}));
        EXPECT_EQ(keys(2), c.level2);
        // With A and M2 chosen, kind 0 asks for g=A and keeps L1, L2 and L3. Kind 1 asks for m=M2
        // and gets L3 and L5. Kind 2 asks for both and only L3 is left.
        choose(1, QStringLiteral("M2"));
        EXPECT_EQ(keys(2), c.level2AfterM2);
        EXPECT_EQ(timeout(), KP_STAT_NORMAL_TIMEOUT);
        if (c.kind == 2) {
            // the chain keeps one key per level chosen; choosing in level 0 cuts it back
            EXPECT_EQ(view->m_chain.keyCdtn.size(), 2);
            // The keys of A and M2 are replaced by those of B and of M3, the first row loaded
            // below it. The size is therefore 2 again and does not grow to 3 or 4.
            choose(0, QStringLiteral("B"));
            EXPECT_EQ(keys(1), QStringList{QStringLiteral("M3")});
            EXPECT_EQ(keys(2), QStringList{QStringLiteral("L4")});
            EXPECT_EQ(view->m_chain.keyCdtn.size(), 2);
        }
        // open only overwrites the pointer, so the old view has to go before the next kind is
        // opened.
        delete view.data();
    }
}

TEST_P(LVStatViewTest, HandedOverPairsFilterEveryLevelAndChangeNoStatement)
{
    // The pair cuts level 0 down to B. Its only middle row is M3, and the leaf tied to M3 is L4;
    // L5 is in group B too but hangs on M2, so kind 1 leaves it out.
    open(1, QStringLiteral("about:blankstat?1;2"), QStringLiteral("g|B|"));
    ASSERT_EQ(view->m_nPageMode, 5);
    EXPECT_EQ(keys(0), QStringList{QStringLiteral("B")});
    EXPECT_EQ(keys(1), QStringList{QStringLiteral("M3")});
    EXPECT_EQ(keys(2), QStringList{QStringLiteral("L4")});
    EXPECT_TRUE(view->m_stOpenParam.navCondition.isEmpty());   // used once
    // The text names the field by its caption, not by its column name, and begins with a blank.
    EXPECT_EQ(view->m_strCdtnText, QStringLiteral(" 组 等于 B"));
    delete view.data();

    // a quote in the value is a value: no rows, no failed statement
    open(1, QStringLiteral("about:blankstat?1;2"), QStringLiteral("g|B' or 'x'='x|"));
    // Pasted into the statement unescaped, this value would make the condition true for A and B
    // alike. An empty level 0 in a view that is not closing shows that it was compared as plain
    // text and that the statement ran.
    ASSERT_EQ(view->m_nPageMode, 5);
    EXPECT_FALSE(view->m_bClosing);
    EXPECT_TRUE(keys(0).isEmpty());
}

// A lower level's "from" sees the statistic's condition values: its source follows them.
class LvsFromHooker : public CKpDOHooker
{
public:
    // One entry for each time a "from" clause was asked for, holding the value of g at that
    // moment.
    QStringList seen;
    // Answers only for the "from" clause; for other kinds it returns 0 and leaves clause and
    // handled untouched. For "from" it supplies a subselect, sets handled and returns 1. Without
    // statistic values g is empty, and the condition g<>'' then keeps every middle row. The value
    // is quoted before it is placed between the apostrophes.
    int SetStatClause(const QString &kind, QString &clause, int *handled) override
    {
        if (kind != QLatin1String("from"))
            return 0;
        const QString g = m_pStatVal ? m_pStatVal->value(QStringLiteral("g")) : QString();
        seen << g;
        clause = QStringLiteral("(select * from lvsMid where g<>'%1') x").arg(CKpString::QuoteValue(g));
        *handled = 1;
        return 1;
    }
};

TEST_P(LVStatViewTest, ALowerLevelsSourceReadsTheStatisticsValues)
{
    LvsFromHooker h;
    cat->va[MID].hooker = &h;
    // g=B filters level 0 to B; the middle level's own source then leaves out B's rows (kind 0
    // ties it to B, so nothing is left), an empty value would have kept them.
    open(0, QStringLiteral("about:blankstat?1;2"), QStringLiteral("g|B|"));
    ASSERT_EQ(view->m_nPageMode, 5);
    // The source for B holds M1 and M2 only, while the tie to level 0 asks for g=B, so the two
    // exclude each other. Had the hooker seen an empty value, M3 would be listed.
    EXPECT_EQ(keys(0), QStringList{QStringLiteral("B")});
    EXPECT_TRUE(keys(1).isEmpty());
    ASSERT_FALSE(h.seen.isEmpty());
    // Only the last value is compared, which leaves open how often the view asks for the clause.
    EXPECT_EQ(h.seen.last(), QStringLiteral("B"));
    EXPECT_EQ(view->m_chain.statVal.value(QStringLiteral("g")), QStringLiteral("B"));
    cat->va[MID].hooker = nullptr;
}

TEST_P(LVStatViewTest, AFailedQueryClosesTheViewWithTheTimeoutBack)
{
    open(1, QStringLiteral("about:blankstat?1;3"));
    ASSERT_EQ(view->m_nPageMode, 5);
    // RefreshStat runs the statement kept in the view, so swapping it for one on a table that does
    // not exist forces the failure after a good first run.
    view->m_strSql = QStringLiteral("select g as kpRowID,g from lvsNoSuchTable");
    {
        // Without a prepared answer the message box would wait for a user and block the test. The
        // script lives only in this block, so the waiting below runs without it.
        kp::test::MessageBoxScript boxes;
        boxes.answerRest(IDOK);   // the data layer's report of the failed statement
        view->RefreshStat();
    }
    // The flag is already set when RefreshStat returns, but the window disappears through events,
    // which is why the check below pumps them for up to 30 seconds.
    EXPECT_EQ(view->m_bClosing, 1);
    EXPECT_EQ(timeout(), KP_STAT_NORMAL_TIMEOUT);
    // no loader runs: the window closes at once
    EXPECT_TRUE(pumpUntil([&] { return !view->isVisible(); }, 30000));
}

TEST_P(LVStatViewTest, ASourceFunctionTakesTheConditionsAsItsArguments)
{
    // The project objects and rows are added here because no other test needs them.
    addProjectStat();
    struct Case {
        const char *pairs;
        QStringList projects;
    };
    // The last case joins two arguments: up to 30 September P1 has cost 100 and P2 nothing, both
    // below 120, so no project is left. An empty list must still come from a query that worked,
    // hence the check of m_bClosing in the loop.
    const Case cases[] = {
        {"", {QStringLiteral("P1"), QStringLiteral("P2")}},   // today, every state, any cost
        {"untilDate|2026-10-31|", {QStringLiteral("P1"), QStringLiteral("P2")}},
        {"projType|在建|", {QStringLiteral("P1")}},
        {"minCost|200|", {QStringLiteral("P2")}},
        {"untilDate|2026-09-30|minCost|120|", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pairs);
        open(0, QStringLiteral("about:blankstat?1;2"), QString::fromUtf8(c.pairs), PSTAT);
        ASSERT_EQ(view->m_nPageMode, 5);
        EXPECT_FALSE(view->m_bClosing) << qPrintable(view->m_strSql);
        EXPECT_EQ(keys(0), c.projects) << qPrintable(view->m_strSql);
        delete view.data();
    }
    // the actual cost up to the date, and the project's months below
    open(0, QStringLiteral("about:blankstat?1;2"), QStringLiteral("untilDate|2026-10-31|"), PSTAT);
    CAdvListCtrl *l0 = view->LevelList(0);
    ASSERT_GE(l0->GetItemCount(), 2);
    // The order of the two projects is not fixed, so the row of P1 is looked up.
    const int p1 = l0->GetRowID(0) == QStringLiteral("P1") ? 0 : 1;
    // Column 0 holds the row number, so the fields start at 1 and actCost, the fifth, is column 5.
    // The November cost of 50 lies after the date and is not in the sum.
    EXPECT_EQ(l0->GetItemText(p1, 5), QStringLiteral("100.00"));
    choose(0, QStringLiteral("P1"));
    // November is listed although the statistic stops at the end of October: the month level is
    // tied to the project and not to the date.
    EXPECT_EQ(keys(1), (QStringList{QStringLiteral("2026-09"), QStringLiteral("2026-11")}));
}

// Checks how the bill behind a list row is found from the object's settings. The table lvsBook has
// a record for K1 and none for K9, so the second row shows what happens when the lookup finds
// nothing.
TEST_P(LVStatViewTest, ARowOpensTheBillItsSettingNames)
{
    cat->add(BOOK, "lvsBook", {F("k", "varchar", "编号"), F("billId", "varchar", "单据"), F("tblName", "varchar", "表")});
    DbError err;
    agent->GetConn()->execute(QStringLiteral("drop table if exists lvsBook"), &err, {}, true);
    run(QStringLiteral("create table lvsBook (k text(10), billId text(30), tblName text(30));"
                       "insert into lvsBook values ('K1','SK-0001','payIn')"));
    CAdvListCtrl list;
    QStringList cols{QStringLiteral("编号"), QStringLiteral("单据"), QStringLiteral("表")};
    _st_ALCInitParam p;
    p.doIdx = BOOK;
    p.fields = &cols;
    list.Init(&p);
    // The first cell is the row number. Counted from 0, column 1 is the key, 2 the bill and 3 the
    // table name, which is how the numbers in idCol are to be read.
    list.AddRow({QStringLiteral("1"), QStringLiteral("K1"), QStringLiteral("SK-0001"), QStringLiteral("payIn")}, QStringLiteral("K1"));
    list.AddRow({QStringLiteral("2"), QStringLiteral("K9"), QStringLiteral("X"), QStringLiteral("y")}, QStringLiteral("K9"));
    struct Case {
        const char *attrs;
        const char *hasSum;
        int row;
        int result;
        const char *table, *key;
    };
    // A number in idCol takes the cell of the list as it stands, while a name is read from the
    // record found by the row's key. The table comes from do when that is set, otherwise from the
    // record's tblName. With hasSum set the last row is the total, so row 1 gives nothing even
    // though its cell 2 holds a text.
    const Case cases[] = {
        {"", "", 0, 0, "", ""},                                          // no setting: nothing opens
        {"detailDO=|do=project;idCol=2;|", "", 0, 1, "project", "SK-0001"},   // a list column, no query
        {"detailDO=|do=project;idCol=2;|", "1", 1, 0, "", ""},              // the total row opens nothing
        {"detailDO=|idCol=billId;|", "", 0, 1, "payIn", "SK-0001"},          // the bill and its table from the record
        {"detailDO=|do=payIn;|", "", 0, 1, "payIn", "K1"},                   // the key field by default
        {"detailDO=|idCol=billId;|", "", 1, 0, "", ""},                    // no such record
        {"detailDO=|idCol=3;|", "", 0, 1, "payIn", "payIn"},                // a column, the table from the record
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.attrs);
        cat->blk(BOOK)->doAttrs = QString::fromLatin1(c.attrs);
        cat->blk(BOOK)->hasSum = QString::fromLatin1(c.hasSum);
        QString table, key;
        EXPECT_EQ(KP_StatBillTarget(BOOK, &list, c.row, table, key), c.result);
        // When nothing opens, only the result is checked and not what table and key then hold.
        if (c.result) {
            EXPECT_EQ(table, QString::fromLatin1(c.table));
            EXPECT_EQ(key, QString::fromLatin1(c.key));
        }
    }
}

// Sends addresses to the view as its browser would before following them, and checks which ones
// the view handles itself.
TEST_P(LVStatViewTest, PageCommandsAreServedOrPassedOn)
{
    LvsHooker hooker;
    cat->va[GRP].hooker = &hooker;
    open(1, QStringLiteral("about:blankstat?1;3"));
    ASSERT_EQ(view->m_nPageMode, 5);
    struct Case {
        const char *url;
        bool cancelled;
    };
    // True means that the view has dealt with the command and the browser must not follow the
    // address; false lets it go on. An unknown command falls under false.
    const Case cases[] = {
        {"about:blankstat?1;3", false},     // a statistic that runs lets the result page follow
        {"about:blankbacktoinput", false},  // the browser's own
        {"about:blank", false},
        {"about:blankselCtlFoc?custId|1", true},
        {"about:blankctmID?7", true},
        {"about:blankreqPop?custId", true},
        {"about:blankrefresh", true},
        {"about:blankunknownCmd", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(view->OnBeforeNavigate2(QString::fromLatin1(c.url)), c.cancelled) << c.url;
    // Exactly one entry: only the ctmID address reaches the hooker, with the number after the
    // question mark.
    EXPECT_EQ(hooker.ids, QList<quint32>{7});
    EXPECT_EQ(keys(0), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));   // refreshed
    cat->va[GRP].hooker = nullptr;
}

// Prints levels 1 and 2 together to a PDF, reads the text back and checks which rows stand on
// which page. Afterwards the view must show the same rows as before, although printing has loaded
// level 2 anew for each row above it.
TEST_P(LVStatViewTest, PrintWritesTheChosenLevelsAndRestoresTheLevelsBelow)
{
    // The printed text can only be checked through this tool, so without it the test is skipped
    // and does not fail.
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "poppler-utils missing";
    const QString savedFolder = kp::sys::AppPaths::appFolder();
    kp::sys::AppPaths::setAppFolder(app.path());
    QDir(app.path()).mkpath(QStringLiteral("config/AdvBillPrintCfg"));
    QFile ini(app.filePath(QStringLiteral("printers.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    // Describes a printer that writes its files to the folder office below the test's own folder,
    // and makes it the default.
    ini.write("[Office PDF]\nfolder=office\npaper=A4\ndefault=1\n");
    ini.close();
    KpPrinters::SetConfigFile(ini.fileName());
    // Puts the printer file and the application folder back in its destructor, so this also
    // happens when an ASSERT leaves the test early. Both are set through static calls and would
    // otherwise carry over into later tests.
    struct Restore {
        QString folder;
        ~Restore()
        {
            KpPrinters::SetConfigFile(QString());
            kp::sys::AppPaths::setAppFolder(folder);
        }
    } restore{savedFolder};

    KP_InstallStatViewServices();   // the engine reloads level 2 per level-1 row through the view
    open(1, QStringLiteral("about:blankstat?1;3"));
    choose(1, QStringLiteral("M1"));
    // levels 1 and 2 together: a run of level-2 rows under each level-1 row
    QTimer::singleShot(0, [] {
        // Queued before OnStatPrint because that call does not return while the options dialog is
        // open; the click sequence has to run inside the dialog's own event loop.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = dynamic_cast<CDlgPrintSetup *>(w); d && d->isVisible()) {
                EXPECT_EQ(d->TableCount(), 3);
                d->ComboButton()->click();
                // The boxes count from 1 and the levels from 0: box 1, level 0, is left out, while
                // boxes 2 and 3 stand for levels 1 and 2.
                d->TableBox(1)->setChecked(false);
                d->TableBox(2)->click();
                d->TableBox(3)->click();
                d->OkButton()->click();
            }
    });
    {
        // the PDF printer's file is named to the user
        kp::test::MessageBoxScript told;
        // Answers No to the question whether to open the file, so that no viewer is started.
        told.answer(IDNO);
        view->OnStatPrint();
        const QStringList written = QDir(app.filePath(QStringLiteral("office"))).entryList({QStringLiteral("*.pdf")}, QDir::Files);
        // The file name is not known beforehand, so the single file found supplies it for the
        // expected message.
        ASSERT_EQ(written.size(), 1);
        EXPECT_EQ(told.texts(), QStringList{QStringLiteral("已打印到文件：\n%1\n\n是否现在打开？").arg(app.filePath(QStringLiteral("office/") + written.first()))});
    }
    // The parameters stay in the view after printing and show what the dialog chose: no single
    // table, and table 2 as the first one.
    const _stStatPrintParam &sp = view->m_stStatPrintParam;
    EXPECT_EQ(sp.statView, view.data());
    EXPECT_EQ(sp.lists[0], view->LevelList(0));
    EXPECT_EQ(sp.singleTable, 0);
    EXPECT_EQ(sp.firstTable, 2);
    const QStringList files = QDir(app.filePath(QStringLiteral("office"))).entryList({QStringLiteral("*.pdf")}, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    QProcess pc;
    // The option -raw keeps the text in the order in which it was written to the file, and the
    // last argument sends it to standard output.
    pc.start(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), app.filePath(QStringLiteral("office/") + files.first()), QStringLiteral("-")});
    pc.waitForFinished(30000);
    // narrow cells wrap their texts: compare without the breaks
    QString text = QString::fromUtf8(pc.readAllStandardOutput());
    // Removing all white space also joins the parts of the page number, so the search below finds
    // it however it is spaced.
    text.remove(QRegularExpression(QStringLiteral("\\s")));
    // The page number closes page 1, so everything before it belongs to that page and the rest to
    // page 2.
    const qsizetype pageEnd = text.indexOf(QStringLiteral("第1"));
    ASSERT_GT(pageEnd, 0) << qPrintable(text);
    const QString page1 = text.left(pageEnd), page2 = text.mid(pageEnd);
    // one page per level-1 row, its level-2 rows under it
    for (const char *k : {"M1", "L1", "L2"})
        EXPECT_TRUE(page1.contains(QLatin1String(k))) << k << qPrintable(text);
    // L5 is expected on M2's page although its group is B, because kind 1 ties level 2 to the row
    // just above. L1 must be missing there; finding it would mean that level 2 was not reloaded
    // for M2.
    for (const char *k : {"M2", "L3", "L5"})
        EXPECT_TRUE(page2.contains(QLatin1String(k))) << k << qPrintable(text);
    EXPECT_FALSE(page2.contains(QStringLiteral("L1"))) << qPrintable(text);
    // Saves a picture of the first page for looking at, on one engine only. Its result is not
    // checked, so a missing tool does no harm to the test.
    if (!pg()) {
        const QString shots = binDir() + QStringLiteral("/screenshots");
        QDir().mkpath(shots);
        QProcess::execute(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("50"), QStringLiteral("-singlefile"),
                                                       app.filePath(QStringLiteral("office/") + files.first()), shots + QStringLiteral("/statview_print")});
    }
    // the row chosen before the print shows its rows again
    EXPECT_EQ(keys(2), (QStringList{QStringLiteral("L1"), QStringLiteral("L2")}));

    // an empty level 0: the message, no options
    view->LevelList(0)->DeleteAllRows();
    kp::test::MessageBoxScript boxes;
    boxes.answer(IDOK);
    // No clicks are queued this time, so the call returns only because the message replaces the
    // options dialog.
    view->OnStatPrint();
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("没有要打印的数据")});
}

// Drags the bar below level 0, goes back to the input page and runs the statistic again. The
// dragged heights must survive this, although the input page hides all levels in between.
TEST_P(LVStatViewTest, ADraggedSplitterStaysAfterTheInputPage)
{
    open(1, QStringLiteral("about:blankstat?1;3"));
    ASSERT_EQ(view->m_nShownCount, 3);
    const QRect before = view->LevelList(0)->geometry();
    // Four pixels below the top of the bar, so that the press lands on the bar and not on the list
    // above it.
    const int split = view->Layout().split[0].top + 4;
    QTest::mousePress(view.data(), Qt::LeftButton, {}, QPoint(100, split));
    EXPECT_EQ(view->Layout().dragSplit, 0);
    // Built by hand so that the event carries the left button as held, which makes the move part
    // of the drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(100, split + 60), view->mapToGlobal(QPointF(100, split + 60)), Qt::NoButton,
                     Qt::LeftButton, {});
    QCoreApplication::sendEvent(view.data(), &move);
    QTest::mouseRelease(view.data(), Qt::LeftButton, {}, QPoint(100, split + 60));
    EXPECT_EQ(view->Layout().dragSplit, -1);
    EXPECT_TRUE(view->Layout().manual);
    const QRect dragged = view->LevelList(0)->geometry();
    // The bar moves by 60 pixels; asking for more than 50 leaves some room for the layout.
    EXPECT_GT(dragged.height(), before.height() + 50);
    view->NavigateTo(QStringLiteral("about:blankbacktoinput"));
    EXPECT_EQ(view->m_nPageMode, 1);
    EXPECT_EQ(view->m_nShownCount, 0);
    view->NavigateTo(QStringLiteral("about:blankstat?1;3"));
    EXPECT_EQ(view->m_nPageMode, 5);
    EXPECT_EQ(view->LevelList(0)->geometry(), dragged);
}

// Plays the part of a loader by setting the load state by hand: 0 while it reads, 2 when it has
// been asked to stop, 3 when it has ended.
TEST_P(LVStatViewTest, ClosingWaitsForALoadingList)
{
    open(1, QStringLiteral("about:blankstat?1;3"));
    CAdvListCtrl *l = view->LevelList(1);
    l->SetLoadState(0);   // as while its loader reads
    // The view may not close while a list is loading, so this only asks the loader to stop and
    // leaves the window open.
    view->CloseStatView();
    EXPECT_EQ(l->GetLoadState(), 2);   // asked to stop
    // Sets the list back to reading, like a loader that has not yet reacted, so the turns below
    // meet a list that is still busy.
    l->SetLoadState(0);
    // the close timer's turns while the loader still reads leave the view open
    ASSERT_TRUE(view->WaitsToClose());
    for (int turn = 0; turn < 3; ++turn)
        view->TryFinishClose();
    EXPECT_TRUE(view->isVisible());
    EXPECT_TRUE(view->WaitsToClose());
    // From here nobody calls TryFinishClose; the view's own timer has to notice the end, so events
    // are pumped.
    l->SetLoadState(3);   // the loader ended
    EXPECT_TRUE(pumpUntil([&] { return !view->isVisible(); }, 30000));
}

// Every test above runs once for each engine, and the engine's name ends the test's name in the
// report.
INSTANTIATE_TEST_SUITE_P(Engines, LVStatViewTest, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         [](const auto &i) { return std::string(TestDb::engineName(i.param)); });

} // namespace lvstatview_test
