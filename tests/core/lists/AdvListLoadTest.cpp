// Loading a list from a query on a real SQLite file: the first rows at once, the rest on the worker.
#include "tests/core/lists/alc_fixture.h"
#include "core/data/DataAgent.h"
#include "core/data/Diagnose.h"
#include "core/data/KpRs.h"
#include "platform/sys/AppPaths.h"
#include "tests/common/MessageBoxScript.h"
#include "tests/common/QtPrint.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace alc;

namespace {

// Checks loads of the list control against a SQLite database made anew in a temporary directory
// for each test. SetUp builds the tables, points the process-wide globals at the fixture's objects
// and registers the fields the list takes its columns from; TearDown takes the globals back. A
// test writes rows through the agent, sets up a list and hands a query to LoadContentFromRs. A
// load of up to 200 rows is complete when that call returns. A longer one goes on with a worker,
// so WaitLoadFinish has to come before checks of the full count or the total row.
class AdvListLoad : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(app.isValid());
        QDir(app.path()).mkpath(QStringLiteral("data"));
        // Kept before it is overwritten, so that TearDown can put the old path back.
        saved = g_strAppPath;
        g_strAppPath = app.path();
        g_nDbKind = 0;
        g_nRunMode = 0;
        g_stDbEnv = _stDbEnv();
        g_stDbEnv.strProductVer = QStringLiteral("1.0.8.0");
        DbConnectParams p;
        p.path = kp::sys::AppPaths::nativePath(CDataAgent::SystemDbFile());
        p.create = true;
        DbError err;
        auto c = DbConnection::open(p, &err);
        ASSERT_TRUE(c) << qPrintable(err.message);
        // The version row holds the same text as g_stDbEnv.strProductVer above; the two have to be
        // changed together.
        QString script = QStringLiteral(
            "create table _tq_kpSys (dbVer text(20));"
            "insert into _tq_kpSys values ('1.0.8.0');"
            "create table pay (id text(20), grp text(20), amt currency, qty long, d datetime, note text(50));");
        ASSERT_TRUE(c->executeScript(script, &err)) << qPrintable(err.message);
        // Filled by one recursive statement with 60000 rows in id order. Row 1999, for example,
        // gets grp g1 (integer division), amt 2998.5 and qty 4.
        ASSERT_TRUE(c->execute(QStringLiteral("create table big (id integer, grp text, amt real, qty integer, d text, note text)"), &err, {}, true));
        ASSERT_TRUE(c->execute(QStringLiteral(
            "insert into big with recursive n(x) as (select 1 union all select x + 1 from n where x < 60000) "
            "select x, 'g' || (x / 1000), x * 1.5, x % 7, '2024-01-02 03:04:05', 'note' from n"), &err, {}, true))
            << qPrintable(err.message);
        // The set-up connection is let go before the agent exists, so it holds nothing on the file
        // while a test runs.
        c.reset();
        // The fixture owns the log and the agent; the globals only borrow their pointers, so both
        // objects must outlive each use through the globals.
        log = std::make_unique<CDiagnose>(app.path());
        g_pDiagnose = log.get();
        agent = std::make_unique<CDataAgent>();
        g_pDataAgent = agent.get();
        // Object 2 describes pay and big alike, as both tables have the same column names. The sum
        // and computeBy marks on the fields are what the total and subtotal tests rely on.
        cat.add(2, "付款单", {F("id", "varchar", "编号"), F("grp", "varchar", "分组", "|computeBy|"),
                           F("amt", "money|sum", "金额"), F("qty", "int|sum", "数量"), F("d", "date", "日期"),
                           F("note", "varchar", "备注")}, true);
    }

    void TearDown() override
    {
        // Each global is cleared before its object is destroyed, so it never points at a freed
        // one. The agent goes before the log, the reverse of SetUp.
        g_pDataAgent = nullptr;
        agent.reset();
        g_pDiagnose = nullptr;
        log.reset();
        g_stDbEnv = _stDbEnv();
        g_strAppPath = saved;
    }

    void fill(int n)
    {
        QStringList stmts;
        // The number is padded to four digits, so 7 becomes P0007 and text order equals number
        // order. Row i has amount i and quantity 1, which makes the sums n(n+1)/2 and n. Numbering
        // starts at 1 on each call, so a second call repeats IDs.
        for (int i = 1; i <= n; ++i)
            stmts << QStringLiteral("insert into pay values ('P%1', 'A', %2, 1, '2024-03-01', 'x')").arg(i, 4, 10, QChar(u'0')).arg(i);
        ASSERT_TRUE(agent->Execute(stmts.join(u';')));
    }

    static void initPay(CAdvListCtrl &l, QStringList *sorts = nullptr)
    {
        // The caption of id is left out: its value still comes back as the row ID. Five captions
        // and the row number column in front give six columns, with amt at index 2 and qty at 3.
        initList(l, 2, {"分组", "金额", "数量", "日期", "备注"}, 0, sorts);
        ASSERT_EQ(l.GetColumnCount(), 6);
    }

    // Declared first and so destroyed last: the directory is removed only after the members that
    // work in it are gone.
    QTemporaryDir app;
    QString saved;
    std::unique_ptr<CDiagnose> log;
    std::unique_ptr<CDataAgent> agent;
    Catalog cat;
};

const char *kPaySql = "select id, grp, amt, qty, d, note from pay order by id";

} // namespace

TEST_F(AdvListLoad, TwoHundredRowsLoadAtOnceAndTwoHundredAndOneFinishOnTheWorker)
{
    // Both ways of loading must give the same list: the list running the SQL itself, and a record
    // set already opened with that SQL.
    for (int viaRs = 0; viaRs < 2; ++viaRs) {
        SCOPED_TRACE(viaRs ? "record set handed in" : "list runs the query");
        // Both passes share one database, so the rows of the first have to go before the second
        // counts its own.
        agent->Execute(QStringLiteral("delete from pay"));
        fill(200);
        CAdvListCtrl l;
        initPay(l);
        CKpRs rs;
        if (viaRs) {
            ASSERT_TRUE(rs.GetRs(QString::fromUtf8(kPaySql)));
        }
        l.LoadContentFromRs(QString::fromUtf8(kPaySql), viaRs ? &rs : nullptr);
        // No wait is needed at exactly 200 rows: the state is already 1 and the total row stands
        // at index 200, making 201 rows.
        EXPECT_EQ(l.GetLoadState(), 1);
        ASSERT_EQ(l.GetItemCount(), 201);
        EXPECT_TRUE(l.HasSumRow());
        EXPECT_EQ(l.GetItemText(200, 2), "20,100.00");   // 1 + ... + 200
        EXPECT_EQ(l.GetItemText(200, 3), "200");
        EXPECT_EQ(l.GetRowID(199), "P0200");
        EXPECT_EQ(l.GetRowID(200), QString());

        fill(1);   // a 201st row: P0001 again, ordered after the first P0001
        CKpRs rs2;
        if (viaRs) {
            ASSERT_TRUE(rs2.GetRs(QString::fromUtf8(kPaySql)));
        }
        // One row more and the call returns with state 0 and 200 rows, without a total row. The
        // exact count holds only if the worker's rows stay out of the list until WaitLoadFinish.
        l.LoadContentFromRs(QString::fromUtf8(kPaySql), viaRs ? &rs2 : nullptr);
        EXPECT_EQ(l.GetLoadState(), 0);
        EXPECT_EQ(l.GetItemCount(), 200);
        EXPECT_EQ(l.CanDestroy(), 0);
        l.WaitLoadFinish();
        EXPECT_EQ(l.GetLoadState(), 1);
        EXPECT_EQ(l.CanDestroy(), 1);
        ASSERT_EQ(l.GetItemCount(), 202);
        EXPECT_EQ(l.GetItemText(201, 0), QStringLiteral(u"合计"));
        // The repeated P0001 adds its amount of 1 to 20,100.
        EXPECT_EQ(l.GetItemText(201, 2), "20,101.00");
        EXPECT_EQ(l.GetItemText(200, 0), "201");
        // Numbering must run on without a gap where the worker's rows join the first 200; mid
        // leaves out the total row.
        QStringList nums = column(l, 0).mid(0, 201);
        for (int i = 0; i < 201; ++i)
            ASSERT_EQ(nums[i], QString::number(i + 1));
    }
}

TEST_F(AdvListLoad, StoppedLoadKeepsItsRowsWithoutATotalRow)
{
    // The table is large so that the worker is still reading when the stop comes.
    const QString sql = QStringLiteral("select id, grp, amt, qty, d, note from big");
    CAdvListCtrl l;
    initPay(l);
    l.LoadContentFromRs(sql, nullptr);
    ASSERT_EQ(l.GetLoadState(), 0);
    l.StopLoadContent();
    // State 2 means the stop is asked for but the load has not ended; only after the wait does the
    // state return to 1.
    EXPECT_EQ(l.GetLoadState(), 2);
    l.WaitLoadFinish();
    EXPECT_EQ(l.GetLoadState(), 1);
    // How far the worker got depends on timing, so the count is only bounded, and the later checks
    // are relative to n.
    const int n = l.GetItemCount();
    EXPECT_GE(n, 200);
    EXPECT_LT(n, 60000);
    EXPECT_FALSE(l.HasSumRow());
    // the last row is a data row: deleting another row leaves it as it was
    const QStringList last = {l.GetItemText(n - 1, 2), l.GetItemText(n - 1, 3)};
    // Rows of big were inserted as 1, 2, 3 and so on, so the row at index n - 1 has ID n if no row
    // was lost or doubled.
    EXPECT_EQ(l.GetRowID(n - 1), QString::number(n));
    l.DeleteRow(0);
    // The former last row has moved up to n - 2. Had it been taken for a total row, the deletion
    // would have recalculated its amount and quantity.
    EXPECT_EQ(QStringList({l.GetItemText(n - 2, 2), l.GetItemText(n - 2, 3)}), last);
    EXPECT_EQ(l.GetRowID(n - 2), QString::number(n));

    // a new load after the stop runs to its end; a second list of the same object keeps its own totals
    CAdvListCtrl other;
    initPay(other);
    // Ten rows are complete on return, so this list needs no wait. Its sum is 1.5 * 55 = 82.5 and
    // must not change when the other list loads 300 rows with the same object.
    other.LoadContentFromRs(QStringLiteral("select id, grp, amt, qty, d, note from big where id <= 10"), nullptr);
    l.LoadContentFromRs(QStringLiteral("select id, grp, amt, qty, d, note from big where id <= 300"), nullptr);
    l.WaitLoadFinish();
    ASSERT_EQ(l.GetItemCount(), 301);
    EXPECT_EQ(l.GetItemText(300, 2), CAdvListCtrl::MoneyText(1.5 * 300 * 301 / 2));
    EXPECT_EQ(other.GetItemText(10, 2), "82.50");
    EXPECT_DOUBLE_EQ(other.GetColSum(2), 82.5);
}

TEST_F(AdvListLoad, DisplayTextsOfTheColumns)
{
    cat.add(3, "显示", {F("id", "varchar", "编号"), F("m", "money", "金额"), F("f", "float", "数值"),
                      F("z", "float|nullForZero", "空零"), F("d", "date", "日期"), F("t", "datetime", "时间"),
                      F("c", "varchar", "勾选"), F("p", "varchar", "密码"), F("o", "printonly", "打印"),
                      F("mo", "month", "月份"), F("tm", "time", "时刻")}, false);
    // Indexes count the fields from id at 0, so 6 is c and 7 is p. They are set before initList
    // builds the columns from these fields.
    GetDOFields(3)[6].inputCtrl = QStringLiteral("checkbox");
    GetDOFields(3)[7].inputCtrl = QStringLiteral("password");
    // Every column is text, so values such as .5 and -.0 reach the list as spelled and are not
    // normalised by the database first. There is no column for the printonly field o.
    ASSERT_TRUE(agent->Execute(QStringLiteral(
        "create table disp (id text(10), m text(20), f text(20), z text(20), d text(20), t text(20), c text(5), p text(10), mo text(10), tm text(10))")));
    ASSERT_TRUE(agent->Execute(QStringLiteral(
        "insert into disp values ('1', '1234.5', '.5', '0', '1900-01-01', '2024-02-03 4:05:06', 'y', 'secret', '2024/03', '9:08:07')")));
    ASSERT_TRUE(agent->Execute(QStringLiteral(
        "insert into disp values ('2', '-.5', '-.5', '2', '2024-05-06 00:00:00', '', '.', 'x', '1900/01', '')")));
    // a zero written with a leading point stays; dates in other shapes or with spaces are rewritten;
    // a text that is no date stays as it is
    ASSERT_TRUE(agent->Execute(QStringLiteral(
        "insert into disp values ('3', '-1234567.891', '0', '-.0', ' 2024/5/6 ', '2024-07-08', '', 'x', '', '')")));
    ASSERT_TRUE(agent->Execute(QStringLiteral(
        "insert into disp values ('4', '0', '', '0.00', '2024-13-01', ' 2024-07-08 09:10:11', '', 'x', '', '')")));
    CAdvListCtrl l;
    initList(l, 3, {"金额", "数值", "空零", "日期", "时间", "勾选", "密码", "打印", "月份", "时刻"});
    l.LoadContentFromRs(QStringLiteral("select id, m, f, z, d, t, c, p, mo, tm from disp order by id"), nullptr);
    ASSERT_EQ(l.GetItemCount(), 4);
    // Column 0 is the row number. 1900-01-01 and the month 1900/01 show as 期初 with a leading
    // space. The nullForZero field empties 0 and 0.00 but keeps -.0 as -0.0. A password shows six
    // stars whatever its length, and the printonly column stays empty.
    const QStringList want[] = {
        {"1", "1,234.50", "0.5", "", QStringLiteral(u" 期初"), "2024-02-03 04:05:06", QStringLiteral(u"√"), "******", "", "2024-03", "09:08:07"},
        {"2", "-0.50", "-0.5", "2", "2024-05-06", "", "", "******", "", QStringLiteral(u" 期初"), ""},
        {"3", "-1,234,567.89", "0", "-0.0", "2024-05-06", "2024-07-08 00:00:00", "", "******", "", "", ""},
        {"4", "0.00", "", "", "2024-13-01", "2024-07-08 09:10:11", "", "******", "", "", ""},
    };
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 11; ++c)
            EXPECT_EQ(l.GetItemText(r, c), want[r][c]) << r << "," << c;
}

// A decimal column's cells carry its precision's places, as its total does; a summed column with
// values never has an empty total, also when they add up to 0 or the list has one row.
TEST_F(AdvListLoad, CellsAndTotalsOfAColumnShareItsPlaces)
{
    // The second number of precision is the count of decimal places, so q shows three and d two.
    // Field p has places but no sum mark, so its total stays empty.
    cat.add(4, "数量单", {F("id", "varchar", "编号"), F("q", "double|precision(19,3)|sum", "数量"),
                       F("d", "float|precision(19,2)|sum", "天数"), F("m", "money|precision(19,2)|sum", "金额"),
                       F("n", "int|sum", "次数"), F("e", "double|precision(19,2)|sum", "空列"),
                       F("p", "double|precision(19,4)|", "单价")}, true);
    // Real columns store plain numbers: the trailing zeros in the expected texts can come only
    // from the list's own formatting.
    ASSERT_TRUE(agent->Execute(QStringLiteral("create table qd (id text(10), q real, d real, m real, n integer, e real, p real)")));
    const QString sql = QStringLiteral("select id, q, d, m, n, e, p from qd order by id");
    struct Case {
        const char *name, *rows;
        QList<QStringList> want;   // cells of columns 1.. of every row, the total row last
    } cases[] = {
        {"two rows", "('1', 10, 1, 0, 2, null, 3.5), ('2', 2.5, 0.5, 0, 1, null, null)",
         {{"10.000", "1.00", "0.00", "2", "", "3.5000"}, {"2.500", "0.50", "0.00", "1", "", ""},
          {"12.500", "1.50", "0.00", "3", "", ""}}},
        {"one row of zeros", "('1', 0, 0, 0, 0, null, 0)",
         {{"0.000", "0.00", "0.00", "0", "", "0.0000"}, {"0.000", "0.00", "0.00", "0", "", ""}}},
        {"values adding up to 0", "('1', 1.25, -2, 5, 1, null, null), ('2', -1.25, 2, -5, -1, null, null)",
         {{"1.250", "-2.00", "5.00", "1", "", ""}, {"-1.250", "2.00", "-5.00", "-1", "", ""},
          {"0.000", "0.00", "0.00", "0", "", ""}}},
    };
    // In the first case q gives 10 + 2.5, shown as 12.500. In the last, 1.25 and -1.25 give 0.000
    // and not an empty text. Column e holds only nulls, so its total is empty.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(agent->Execute(QStringLiteral("delete from qd")));
        ASSERT_TRUE(agent->Execute(QStringLiteral("insert into qd values ") + QString::fromUtf8(c.rows)));
        CAdvListCtrl l;
        initList(l, 4, {"数量", "天数", "金额", "次数", "空列", "单价"});
        l.LoadContentFromRs(sql, nullptr);
        // The expected rows include the total row, so one data row must give a count of 2.
        ASSERT_EQ(l.GetItemCount(), c.want.size());
        EXPECT_EQ(l.GetItemText(l.GetItemCount() - 1, 0), QStringLiteral(u"合计"));
        for (int r = 0; r < c.want.size(); ++r) {
            QStringList got;
            for (int col = 1; col < 7; ++col)
                got << l.GetItemText(r, col);
            EXPECT_EQ(got, c.want[r]) << "row " << r;
        }
    }
    // a row changed and a row deleted: cells and total keep the places
    CAdvListCtrl l;
    initList(l, 4, {"数量", "天数", "金额", "次数", "空列", "单价"});
    ASSERT_TRUE(agent->Execute(QStringLiteral("delete from qd")));
    ASSERT_TRUE(agent->Execute(QStringLiteral("insert into qd values ('1', 10, 1, 0, 2, null, null), ('2', 2.5, 0.5, 0, 1, null, null)")));
    l.LoadContentFromRs(sql, nullptr);
    ASSERT_EQ(l.GetItemCount(), 3);
    // Changes are keyed by field name. The value for p comes with a thousands comma, which a
    // double column drops before it adds its four places.
    QHash<QString, QString> upd{{"q", "4"}, {"p", "1,234.5"}};
    l.UpdateRow(0, &upd);
    EXPECT_EQ(l.GetItemText(0, 1), "4.000");
    EXPECT_EQ(l.GetItemText(0, 6), "1234.5000");
    // The total follows by difference: 12.5 - 10 + 4 = 6.5.
    EXPECT_EQ(l.GetItemText(2, 1), "6.500");
    l.DeleteRow(1);
    // With row 1 gone the total row moves up to index 1, and 6.5 - 2.5 leaves 4.000.
    EXPECT_EQ(l.GetItemText(1, 1), "4.000");
    EXPECT_EQ(l.GetItemText(1, 2), "1.00");
}

TEST_F(AdvListLoad, SubTotalLinesOfTheGroupingExample)
{
    ASSERT_TRUE(agent->Execute(QStringLiteral(
        "insert into pay values ('P1', 'A', 10, 1, '2024-01-01', '');"
        "insert into pay values ('P2', 'A', 20, 2, '2024-01-01', '');"
        "insert into pay values ('P3', 'B', 5, 4, '2024-01-01', '')")));
    CAdvListCtrl l;
    // The sort list alternates captions and direction marks. It names grp, the field marked
    // computeBy, whose values the subtotals are grouped by.
    QStringList sorts{QStringLiteral(u"分组"), QStringLiteral(u"↑")};
    initPay(l, &sorts);
    l.LoadContentFromRs(QString::fromUtf8(kPaySql), nullptr);
    ASSERT_EQ(l.GetItemCount(), 6);
    // Three data rows, two subtotals and the total make six. A subtotal line uses up a row number,
    // so the only row of group B is numbered 4.
    EXPECT_EQ(column(l, 0), QStringList({"1", "2", QStringLiteral(u"小计"), "4", QStringLiteral(u"小计"), QStringLiteral(u"合计")}));
    EXPECT_EQ(column(l, 1), QStringList({"A", "A", "", "B", "", ""}));
    // The total counts each data row once: 10 + 20 + 5 = 35, without the subtotals 30 and 5.
    EXPECT_EQ(column(l, 2), QStringList({"10.00", "20.00", "30.00", "5.00", "5.00", "35.00"}));
    EXPECT_EQ(column(l, 3), QStringList({"1", "2", "3", "4", "4", "7"}));
    EXPECT_EQ(l.GetRowID(1), "P2");
}

TEST_F(AdvListLoad, ColumnClickRequeriesWithAnOrderByClause)
{
    fill(5);
    CAdvListCtrl l;
    initPay(l);
    l.LoadContentFromRs(QString::fromUtf8(kPaySql), nullptr);
    ASSERT_EQ(l.GetItemCount(), 6);
    // Index 2 is amt, as index 0 is the row number. The clicked column replaces the query's own
    // order by id, ascending first; a second click turns it to descending.
    l.OnColumnClick(2, false);
    EXPECT_EQ(l.GetLoadSql(), "select id, grp, amt, qty, d, note from pay order by amt asc");
    EXPECT_EQ(l.GetRowID(0), "P0001");
    l.OnColumnClick(2, false);
    EXPECT_EQ(l.GetLoadSql(), "select id, grp, amt, qty, d, note from pay order by amt desc");
    // The table has only five rows, so the new query is complete when the click returns and no
    // wait is needed.
    EXPECT_EQ(ids(l).mid(0, 5), QStringList({"P0005", "P0004", "P0003", "P0002", "P0001"}));
    EXPECT_EQ(l.GetItemText(5, 0), QStringLiteral(u"合计"));
    // With true as the second argument the earlier key stays in front and the clicked column is
    // appended.
    l.OnColumnClick(1, true);
    EXPECT_EQ(l.GetLoadSql(), "select id, grp, amt, qty, d, note from pay order by amt desc,grp asc");

    // a list of plain columns over "*" orders by the column's name; a failed query keeps the rows
    _st_AdvLCColsInfo cols[2];
    cols[0].title = QStringLiteral("a");
    cols[0].name = QStringLiteral("amt");
    cols[0].dataKind = 5;
    // The query has no such column, so ordering by it makes the database fail.
    cols[1].title = QStringLiteral("b");
    cols[1].name = QStringLiteral("nosuch");
    cols[1].dataKind = 1;
    CAdvListCtrl p;
    p.Init(cols, 2, 0);
    p.LoadContentFromRs(QStringLiteral("select id, amt, note from pay"), nullptr);
    // Plain columns carry no sum mark, so there are five rows and no total row.
    ASSERT_EQ(p.GetItemCount(), 5);
    p.OnColumnClick(1, false);
    EXPECT_EQ(p.GetLoadSql(), "select id, amt, note from pay order by amt asc");
    // Answers message boxes during the failing query, so the test does not stand waiting for a
    // user.
    kp::test::MessageBoxScript box;
    box.answerRest(IDOK);
    p.OnColumnClick(2, false);
    EXPECT_EQ(p.GetItemCount(), 5);
    // The SQL goes back to the last one that worked, so the text and the rows shown still belong
    // together.
    EXPECT_EQ(p.GetLoadSql(), "select id, amt, note from pay order by amt asc");
    EXPECT_EQ(p.GetLoadState(), 1);
}

TEST_F(AdvListLoad, ADatabaseErrorLeavesAListThatLoadsAgain)
{
    CAdvListCtrl l;
    initPay(l);
    {
        kp::test::MessageBoxScript box;
        box.answerRest(IDOK);
        l.LoadContentFromRs(QStringLiteral("select id, grp, amt, qty, d, note from nosuchtable"), nullptr);
        // A query that fails at the start leaves the list idle and empty, not in the loading
        // state.
        EXPECT_EQ(l.GetLoadState(), 1);
        EXPECT_EQ(l.GetItemCount(), 0);
        // fails on the worker after the first rows: they stay, without a total row
        l.LoadContentFromRs(QStringLiteral(
            "select id, grp, amt, case when id > 500 then abs(-9223372036854775807 - 1) else qty end, d, note from big"), nullptr);
        l.WaitLoadFinish();
        EXPECT_EQ(l.GetLoadState(), 1);
        // From id 501 on, abs is asked for the smallest 64-bit integer, whose positive value does
        // not fit, and SQLite reports an overflow. Rows 1 to 500 were read before that: 200 at
        // once and 300 by the worker, and none of them may be lost.
        EXPECT_EQ(l.GetItemCount(), 500);
        EXPECT_FALSE(l.HasSumRow());
        EXPECT_GE(box.count(), 1);
    }
    // The same list is used again on purpose: three rows and a total row show that the failure
    // left nothing behind.
    l.LoadContentFromRs(QStringLiteral("select id, grp, amt, qty, d, note from big where id <= 3"), nullptr);
    EXPECT_EQ(l.GetItemCount(), 4);
    EXPECT_TRUE(l.HasSumRow());
}

// Rows are kept in shared blocks of texts: every cell of a load that spans many of them (the first
// rows, the worker's batches, a cell longer than a block, empty and null cells, CJK texts), a later
// load after them, and a clear while the worker still reads.
TEST_F(AdvListLoad, CellTextsOfEveryRowAcrossTheLoadsBatches)
{
    // Large enough to pass the first 200 rows many times over; each of the five text shapes below
    // occurs 500 times.
    constexpr int kRows = 2500;
    ASSERT_TRUE(agent->Execute(QStringLiteral("create table texts (id integer, a text, b text, c real)")));
    ASSERT_TRUE(agent->Execute(QStringLiteral(
        "insert into texts with recursive n(x) as (select 1 union all select x + 1 from n where x < %1) "
        "select x, case x % 5 when 0 then null when 1 then '' when 2 then 'cell ' || x when 3 then '行' || x || '号' "
        "else 'L' || x || replace(hex(zeroblob(20000)), '0', 'x') end, "
        "x, case when x % 4 = 0 then null else x * 0.1 end from n").arg(kRows)));
    auto textA = [](int x) -> QString {
        // Must mirror the case expression in the SQL. Null and empty both come back as an empty
        // text, and the hex form of 20000 zero bytes is 40000 characters long.
        switch (x % 5) {
        case 0: case 1: return QString();
        case 2: return QStringLiteral("cell %1").arg(x);
        case 3: return QStringLiteral(u"行%1号").arg(x);
        default: return QStringLiteral("L%1").arg(x) + QString(40000, u'x');
        }
    };
    // The names are a, b and c; id is selected first but has no column, and is checked as the row
    // ID.
    _st_AdvLCColsInfo cols[3];
    const quint16 kinds[] = {1, 1, 5};
    for (int i = 0; i < 3; ++i) {
        cols[i].title = QStringLiteral("c%1").arg(i);
        cols[i].name = QStringLiteral("abc").mid(i, 1);
        cols[i].dataKind = kinds[i];
    }
    CAdvListCtrl l;
    l.Init(cols, 3, 0);
    // Row r must hold the record with id from + r, while row numbers start at 1 for each load. The
    // count has no total row in it. A failed ASSERT leaves only this lambda, not the test.
    auto check = [&](int from, int count) {
        ASSERT_EQ(l.GetItemCount(), count);
        for (int r = 0; r < count; ++r) {
            const int x = from + r;
            ASSERT_EQ(l.GetItemText(r, 0), QString::number(r + 1)) << x;
            ASSERT_EQ(l.GetItemText(r, 1), textA(x)) << x;
            ASSERT_EQ(l.GetItemText(r, 2), QString::number(x)) << x;
            // Fifteen digits hide the binary rounding: 3 * 0.1 shows as 0.3 and not as
            // 0.30000000000000004.
            ASSERT_EQ(l.GetItemText(r, 3), x % 4 ? QString::number(x * 0.1, 'g', 15) : QString()) << x;
            ASSERT_EQ(l.GetItemText(r, 4), QString()) << x;   // past the columns
            ASSERT_EQ(l.GetRowID(r), QString::number(x)) << x;
        }
    };
    l.LoadContentFromRs(QStringLiteral("select id, a, b, c from texts order by id"), nullptr);
    l.WaitLoadFinish();
    check(1, kRows);
    // a later load lets the earlier rows go; the same texts come back
    l.LoadContentFromRs(QStringLiteral("select id, a, b, c from texts where id > 700 order by id"), nullptr);
    l.WaitLoadFinish();
    check(701, kRows - 700);
    // cleared while the worker reads: nothing of that load stays, the next one is whole
    l.LoadContentFromRs(QStringLiteral("select id, a, b, c from texts order by id"), nullptr);
    l.DeleteAllRows();
    EXPECT_EQ(l.GetItemCount(), 0);
    // Clearing ends the load itself: the state is 1 at once, without WaitLoadFinish.
    EXPECT_EQ(l.GetLoadState(), 1);
    l.LoadContentFromRs(QStringLiteral("select id, a, b, c from texts where id <= 1200 order by id"), nullptr);
    l.WaitLoadFinish();
    // The exact count and IDs would show any batch of the cleared load that slipped into this one.
    check(1, 1200);
}
