// Receivable/payable ledgers, the day books with their order and running balances, the rent lock,
// stage dates and time texts.
#include "app/PostingCommon.h"
#include "app/PostingHelpers.h"
#include "tests/app/PostFixture.h"

#include <QDate>

using kp::test::MessageBoxScript;

namespace {

// Posts entries and bills through the application's posting functions, reads the tables back as
// text with the fields of a row joined by '|', and compares that with expected rows or with sums
// worked out here. The parameterised suites share the fixture's hooker and database connection,
// and use pg() where date columns need formatting for PostgreSQL. Within a day-book test the
// postings build on one another, so an expected balance holds only at its place in the sequence.
// The plain tests near the end call the date, number and time text functions directly and need no
// database.
class DayBookTest : public PostTest
{
protected:
    // Returns PostDayBook's own result, which the tests read as 1 for accepted and 0 for refused.
    // The entry time, digest and project name are derived from date, bill and proj, so an expected
    // "摘要 B1" or "09:30" comes from here. Every entry has "payIn" as its source table. To remove
    // an entry, a test passes its date, amount and bill again with mode "del".
    int post(const QString &date, const QString &amount, const QString &bill, const QString &mode = QStringLiteral("ins"),
             const QString &book = QStringLiteral("v_cashDayBook"), const QString &acct = QString(),
             const QString &proj = QStringLiteral("P1"))
    {
        return PostDayBook(date, date + QStringLiteral(" 09:30"), QStringLiteral("摘要 ") + bill, bill, amount,
                           QStringLiteral("payIn"), mode, book, acct, QStringLiteral("现金"), proj,
                           QStringLiteral("工程 ") + proj, hooker.get());
    }
    // "date|order|balance" of every entry (of one account), in book order.
    QStringList book(const QString &table = QStringLiteral("v_cashDayBook"), const QString &where = QString())
    {
        // The date goes through to_char on PostgreSQL so that both branches give the plain
        // "2024-03-01" form the expectations use. The where text is inserted as it stands, so the
        // caller must include the word "where" itself.
        return rows(QStringLiteral("select %1,dayBookOrder,balance,billId from %2 %3 order by dayBookDate,dayBookOrder")
                        .arg(pg() ? QStringLiteral("to_char(dayBookDate,'YYYY-MM-DD')") : QStringLiteral("dayBookDate"), table, where));
    }
    QStringList soBook(const QString &proj)
    {
        // Here soBalance is the balance running over one project's entries, while balance runs
        // over the whole book; the filter leaves the other projects' rows out of the list but does
        // not affect the values.
        return rows(QStringLiteral("select billId,soBalance from v_cashDayBook where projectId='%1' order by dayBookDate,dayBookOrder").arg(proj));
    }
};

TEST_P(DayBookTest, OrdersWithinADayAndRunningBalanceAfterInsertsAndRemovals)
{
    // The expect list is the complete book after the step, not just the row touched, so an
    // unwanted change to any other entry fails too.
    struct Step { const char *mode, *date, *amount, *bill; QStringList expect; };
    // The steps are cumulative, so inserting or reordering one changes every expectation after it.
    // Removing B1 (100), for example, takes B2 from 160.25 to 60.25 and from order 2 to 1, B5 from
    // 161.25 to 61.25, and B3 on the later day from 131.25 to 31.25.
    const QList<Step> steps = {
        {"ins", "2024-03-01", "100", "B1", {"2024-03-01|1|100|B1"}},
        {"ins", "2024-03-01", "50.25", "B2", {"2024-03-01|1|100|B1", "2024-03-01|2|150.25|B2"}},
        {"ins", "2024-03-05", "-30", "B3", {"2024-03-01|1|100|B1", "2024-03-01|2|150.25|B2", "2024-03-05|1|120.25|B3"}},
        // back-dated: starts from the last earlier entry, shifts every later day
        {"ins", "2024-02-20", "10", "B4", {"2024-02-20|1|10|B4", "2024-03-01|1|110|B1", "2024-03-01|2|160.25|B2", "2024-03-05|1|130.25|B3"}},
        // in the middle of existing days: after the day's entries
        {"ins", "2024-03-01", "1", "B5", {"2024-02-20|1|10|B4", "2024-03-01|1|110|B1", "2024-03-01|2|160.25|B2", "2024-03-01|3|161.25|B5", "2024-03-05|1|131.25|B3"}},
        // removing the first of a day renumbers the rest and takes the amount off them and later days
        {"del", "2024-03-01", "100", "B1", {"2024-02-20|1|10|B4", "2024-03-01|1|60.25|B2", "2024-03-01|2|61.25|B5", "2024-03-05|1|31.25|B3"}},
        // removing an entry that is not there moves nothing
        {"del", "2024-03-01", "999", "NOPE", {"2024-02-20|1|10|B4", "2024-03-01|1|60.25|B2", "2024-03-01|2|61.25|B5", "2024-03-05|1|31.25|B3"}},
        {"del", "2024-02-20", "10", "B4", {"2024-03-01|1|50.25|B2", "2024-03-01|2|51.25|B5", "2024-03-05|1|21.25|B3"}},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(std::string(s.mode) + " " + s.bill);
        // The result must be 1 even for the removal of NOPE: a missing entry counts as done, not
        // as refused. A failure ends the test here, because later steps would compare against a
        // book that never reached the right state.
        ASSERT_EQ(post(QString::fromLatin1(s.date), QString::fromLatin1(s.amount), QString::fromLatin1(s.bill), QString::fromLatin1(s.mode)), 1);
        EXPECT_EQ(book(), s.expect);
    }
}

TEST_P(DayBookTest, DebitCreditColumnsAndEntryTime)
{
    ASSERT_EQ(post(QStringLiteral("2024-01-05"), QStringLiteral("12.5"), QStringLiteral("D")), 1);
    ASSERT_EQ(post(QStringLiteral("2024-01-05"), QStringLiteral("0"), QStringLiteral("Z")), 1);
    ASSERT_EQ(post(QStringLiteral("2024-01-05"), QStringLiteral("-7.25"), QStringLiteral("C")), 1);
    // The sign picks the column: 12.5 is stored as debit, while -7.25 is stored as a positive 7.25
    // in crebit. Zero goes to crebit as well. The unused column stays null, which reads back as
    // empty text and makes isnull(debit) give 1.
    EXPECT_EQ(rows(QStringLiteral("select billId,debit,crebit,isnull(debit),tblName,projectName,digest from v_cashDayBook order by dayBookOrder")),
              QStringList({QStringLiteral("D|12.5||0|payIn|工程 P1|摘要 D"), QStringLiteral("Z||0|1|payIn|工程 P1|摘要 Z"),
                           QStringLiteral("C||7.25|1|payIn|工程 P1|摘要 C")}));
    // The helper passes "09:30" without seconds, and the stored time reads back with ":00" added.
    EXPECT_EQ(one(QStringLiteral("select inTime from v_cashDayBook where billId='D'")), QStringLiteral("2024-01-05 09:30:00"));
}

TEST_P(DayBookTest, DepositBalancesPerAccountAndProject)
{
    const QString dep = QStringLiteral("v_depositDayBook");
    // The postings alternate between two accounts on purpose: X1 falls on the same day as A1 but
    // must not take order 2 or raise A1's balance. A0 comes last and is back-dated, so ACC1 has to
    // shift from 100 and 105 to 101 and 106.
    ASSERT_EQ(post(QStringLiteral("2024-05-02"), QStringLiteral("100"), QStringLiteral("A1"), QStringLiteral("ins"), dep, QStringLiteral("ACC1"), QStringLiteral("P1")), 1);
    ASSERT_EQ(post(QStringLiteral("2024-05-02"), QStringLiteral("40"), QStringLiteral("X1"), QStringLiteral("ins"), dep, QStringLiteral("ACC2"), QStringLiteral("P1")), 1);
    ASSERT_EQ(post(QStringLiteral("2024-05-03"), QStringLiteral("5"), QStringLiteral("A2"), QStringLiteral("ins"), dep, QStringLiteral("ACC1"), QStringLiteral("P2")), 1);
    ASSERT_EQ(post(QStringLiteral("2024-05-01"), QStringLiteral("1"), QStringLiteral("A0"), QStringLiteral("ins"), dep, QStringLiteral("ACC1"), QStringLiteral("P1")), 1);
    // each account numbers its day and runs its own balance; the project balance runs per account too
    EXPECT_EQ(book(dep, QStringLiteral("where accountId='ACC1'")),
              QStringList({QStringLiteral("2024-05-01|1|1|A0"), QStringLiteral("2024-05-02|1|101|A1"), QStringLiteral("2024-05-03|1|106|A2")}));
    EXPECT_EQ(book(dep, QStringLiteral("where accountId='ACC2'")), QStringList({QStringLiteral("2024-05-02|1|40|X1")}));
    // A2 belongs to P2, so its project balance is just its own 5 although the account stands at
    // 106. A1 shows 101 because A0 and A1 are both P1 entries of ACC1.
    EXPECT_EQ(rows(QStringLiteral("select billId,soBalance,settleMode from v_depositDayBook where accountId='ACC1' order by dayBookDate")),
              QStringList({QStringLiteral("A0|1|现金"), QStringLiteral("A1|101|现金"), QStringLiteral("A2|5|现金")}));
    // Removing A0 takes its 1 off the later days of ACC1 only; X1 in ACC2 must still show 40.
    ASSERT_EQ(post(QStringLiteral("2024-05-01"), QStringLiteral("1"), QStringLiteral("A0"), QStringLiteral("del"), dep, QStringLiteral("ACC1"), QStringLiteral("P1")), 1);
    EXPECT_EQ(book(dep, QStringLiteral("where accountId='ACC1'")),
              QStringList({QStringLiteral("2024-05-02|1|100|A1"), QStringLiteral("2024-05-03|1|105|A2")}));
    EXPECT_EQ(book(dep, QStringLiteral("where accountId='ACC2'")), QStringList({QStringLiteral("2024-05-02|1|40|X1")}));
    // without an account the deposit book is one running balance
    run(QStringLiteral("delete from depositDayBookRow;delete from dayBookOpening;delete from dayBookDayOpening"));
    // Both opening tables were emptied along with the rows, so the balance starts again from
    // nothing and gives 3, then 3 + 4 = 7.
    ASSERT_EQ(post(QStringLiteral("2024-05-02"), QStringLiteral("3"), QStringLiteral("N1"), QStringLiteral("ins"), dep, QString(), QStringLiteral("P1")), 1);
    ASSERT_EQ(post(QStringLiteral("2024-05-02"), QStringLiteral("4"), QStringLiteral("N2"), QStringLiteral("ins"), dep, QString(), QStringLiteral("P1")), 1);
    EXPECT_EQ(book(dep), QStringList({QStringLiteral("2024-05-02|1|3|N1"), QStringLiteral("2024-05-02|2|7|N2")}));
}

TEST_P(DayBookTest, ProjectBalanceRunsPerProjectThroughShifts)
{
    // The last of these postings is back-dated before the others, so it must raise the later P1
    // balances from 10 and 11 to 110 and 111 while P2a keeps its project balance of 20.
    ASSERT_EQ(post(QStringLiteral("2024-06-02"), QStringLiteral("10"), QStringLiteral("P1a"), QStringLiteral("ins"), QStringLiteral("v_cashDayBook"), QString(), QStringLiteral("P1")), 1);
    ASSERT_EQ(post(QStringLiteral("2024-06-02"), QStringLiteral("20"), QStringLiteral("P2a"), QStringLiteral("ins"), QStringLiteral("v_cashDayBook"), QString(), QStringLiteral("P2")), 1);
    ASSERT_EQ(post(QStringLiteral("2024-06-04"), QStringLiteral("1"), QStringLiteral("P1b"), QStringLiteral("ins"), QStringLiteral("v_cashDayBook"), QString(), QStringLiteral("P1")), 1);
    ASSERT_EQ(post(QStringLiteral("2024-06-01"), QStringLiteral("100"), QStringLiteral("P1z"), QStringLiteral("ins"), QStringLiteral("v_cashDayBook"), QString(), QStringLiteral("P1")), 1);
    EXPECT_EQ(soBook(QStringLiteral("P1")), QStringList({QStringLiteral("P1z|100"), QStringLiteral("P1a|110"), QStringLiteral("P1b|111")}));
    EXPECT_EQ(soBook(QStringLiteral("P2")), QStringList({QStringLiteral("P2a|20")}));
    // The book balance still counts both projects: 100 + 10 + 20 + 1 = 131, against 111 for P1
    // alone.
    EXPECT_EQ(one(QStringLiteral("select balance from v_cashDayBook where billId='P1b'")), QStringLiteral("131"));
    // After P1a is gone, P1b's project balance falls by 10 to 101, and P2a moves up to order 1 of
    // its day with a book balance of 120.
    ASSERT_EQ(post(QStringLiteral("2024-06-02"), QStringLiteral("10"), QStringLiteral("P1a"), QStringLiteral("del"), QStringLiteral("v_cashDayBook"), QString(), QStringLiteral("P1")), 1);
    EXPECT_EQ(soBook(QStringLiteral("P1")), QStringList({QStringLiteral("P1z|100"), QStringLiteral("P1b|101")}));
    EXPECT_EQ(soBook(QStringLiteral("P2")), QStringList({QStringLiteral("P2a|20")}));
    EXPECT_EQ(book(), QStringList({QStringLiteral("2024-06-01|1|100|P1z"), QStringLiteral("2024-06-02|1|120|P2a"), QStringLiteral("2024-06-04|1|121|P1b")}));
}

TEST_P(DayBookTest, DecimalAmountsDoNotDrift)
{
    // 0.1 and 0.2 posted many times, back-dated and removed again: the sums stay exact
    for (int i = 0; i < 60; ++i)
        ASSERT_EQ(post(QStringLiteral("2024-07-%1").arg(1 + (i * 11) % 28, 2, 10, QLatin1Char('0')),
                       i % 2 ? QStringLiteral("0.1") : QStringLiteral("0.2"), QStringLiteral("R%1").arg(i)), 1);
    // Thirty even steps of 0.2 and thirty odd steps of 0.1 make 6 + 3 = 9. The descending sort
    // puts the last entry of the book first, and its balance covers all the amounts. The days jump
    // about (1, 12, 23, 6, ...), so many of the postings were back-dated.
    EXPECT_EQ(one(QStringLiteral("select balance from v_cashDayBook order by dayBookDate desc,dayBookOrder desc")), QStringLiteral("9"));
    // Every third entry is removed, with date and amount computed from i by the same formulas as
    // in the insert loop; the two must stay in step. Ten entries of 0.2 and ten of 0.1 go, 3 in
    // all, which leaves 6.
    for (int i = 0; i < 60; i += 3)
        ASSERT_EQ(post(QStringLiteral("2024-07-%1").arg(1 + (i * 11) % 28, 2, 10, QLatin1Char('0')),
                       i % 2 ? QStringLiteral("0.1") : QStringLiteral("0.2"), QStringLiteral("R%1").arg(i), QStringLiteral("del")), 1);
    EXPECT_EQ(one(QStringLiteral("select balance from v_cashDayBook order by dayBookDate desc,dayBookOrder desc")), QStringLiteral("6"));
    // every balance is the sum of the amounts up to its entry
    const QStringList all = rows(QStringLiteral("select iif(isnull(debit),0,debit)-iif(isnull(crebit),0,crebit),balance from v_cashDayBook order by dayBookDate,dayBookOrder"));
    // The reference sum is kept in whole ten-thousandths, so 0.1 adds exactly 1000 and the
    // reference cannot pick up the floating-point drift the test looks for.
    qint64 sum = 0;
    for (const QString &r : all) {
        sum += qRound64(r.section(u'|', 0, 0).toDouble() * 10000);
        // The comparison is between texts, and QString::number gives six significant digits by
        // default. Test amounts must keep the sums within that, or the expected side would be
        // rounded: 12345.67 would become "12345.7".
        EXPECT_EQ(r.section(u'|', 1), QString::number(sum / 10000.0)) << qPrintable(r);
    }
}

// Postings inside one transaction end as the same postings one by one: books, accounts and projects
// mixed, back-dated entries, a deposit entry without an account, removals and reads in between.
TEST_P(DayBookTest, PostingsInATransactionEndAsPostedOneByOne)
{
    const QString cash = QStringLiteral("v_cashDayBook"), dep = QStringLiteral("v_depositDayBook");
    // book selects the target: true posts to the deposit book, false to the cash book.
    struct Step { const char *mode, *date, *amount, *bill, *acct, *proj; bool book; };
    // The removal of C3 comes after deposit postings and after cash entries dated later than C3,
    // so it has to correct balances that already include its 7.25. D4 has no account, and C9 is
    // dated before everything posted until then.
    const QList<Step> steps = {
        {"ins", "2024-03-10", "100", "C1", "", "P1", false}, {"ins", "2024-03-12", "-20.5", "C2", "", "P2", false},
        {"ins", "2024-03-01", "7.25", "C3", "", "P1", false}, {"ins", "2024-03-10", "3", "C4", "", "P2", false},
        {"ins", "2024-03-05", "0", "C5", "", "P1", false},    {"ins", "2024-02-28", "-1.1", "C6", "", "P2", false},
        {"ins", "2024-03-10", "12", "D1", "A1", "P1", true},  {"ins", "2024-03-08", "5", "D2", "A2", "P1", true},
        {"ins", "2024-03-02", "-4", "D3", "A1", "P2", true},  {"ins", "2024-03-11", "9", "D4", "", "P1", true},
        {"ins", "2024-03-01", "2", "D5", "A1", "P1", true},   {"del", "2024-03-01", "7.25", "C3", "", "P1", false},
        {"ins", "2024-03-03", "30", "C7", "", "P1", false},   {"ins", "2024-03-12", "1", "C8", "", "P1", false},
        {"ins", "2024-01-15", "50", "C9", "", "P2", false},   {"ins", "2024-03-09", "-6", "D6", "A2", "P2", true},
    };
    // Inside this test the lambda hides the fixture's run(), which executes SQL. It must return
    // void because ASSERT_EQ leaves with a plain return, and that return ends only the lambda, not
    // the test.
    auto run = [&](int readAt) {
        for (int i = 0; i < steps.size(); ++i) {
            const Step &s = steps[i];
            ASSERT_EQ(post(QString::fromLatin1(s.date), QString::fromLatin1(s.amount), QString::fromLatin1(s.bill),
                           QString::fromLatin1(s.mode), s.book ? dep : cash, QString::fromLatin1(s.acct), QString::fromLatin1(s.proj)), 1)
                << s.bill;
            // readAt is the index of the step after which a query is made; -1 matches no step. The
            // expected value fits index 4 only: by then C3 (7.25) and C5 (0) lie before C1 (100),
            // giving 107.25, and C6 (-1.1) is not yet posted. Another index needs another number.
            if (i == readAt)
                EXPECT_EQ(one(QStringLiteral("select balance from v_cashDayBook where billId='C1'")), QStringLiteral("107.25"));
        }
    };
    // The %2 column is both the first sort key and the last field: project for the cash book,
    // account for the deposit book. Each row also carries both balances and its order, so
    // comparing two lists covers all of them.
    const QString all = QStringLiteral("select %1,dayBookOrder,balance,soBalance,billId,%2 from %3 order by %2,dayBookDate,dayBookOrder");
    auto books = [&] {
        const QString date = pg() ? QStringLiteral("to_char(dayBookDate,'YYYY-MM-DD')") : QStringLiteral("dayBookDate");
        return rows(all.arg(date, QStringLiteral("projectId"), cash)) + rows(all.arg(date, QStringLiteral("accountId"), dep));
    };
    // The opening tables are emptied together with the row tables, so that each run starts from
    // books with nothing in them and can be compared with the first run.
    auto clear = [&] {
        for (const char *t : {"cashDayBookRow", "depositDayBookRow", "dayBookOpening", "dayBookDayOpening"})
            ASSERT_TRUE(agent->Execute(QStringLiteral("delete from %1").arg(QLatin1String(t))));
    };
    // The reference run has no surrounding transaction opened by the test.
    run(-1);
    const QStringList oneByOne = books();
    // Fifteen inserts less one removal leave 14 rows, 8 in the cash book and 6 in the deposit
    // book. This also rules out comparing two empty lists below.
    ASSERT_EQ(oneByOne.size(), 14);
    // With -1 no query comes between the postings of the transaction; with 4 one does, and it must
    // already see the postings made so far without changing how the rest end.
    for (int readAt : {-1, 4}) {
        SCOPED_TRACE(readAt);
        clear();
        ASSERT_TRUE(agent->BeginTrans());
        run(readAt);
        ASSERT_TRUE(agent->CommitTrans());
        EXPECT_EQ(books(), oneByOne);
    }
    // a transaction rolled back leaves nothing held for the next one
    clear();
    // R1 and R2 are dated before every entry in steps. If anything of them outlived the rollback,
    // the second transaction's cash balances would come out too high, by up to 10.
    ASSERT_TRUE(agent->BeginTrans());
    ASSERT_EQ(post(QStringLiteral("2024-01-01"), QStringLiteral("5"), QStringLiteral("R1")), 1);
    ASSERT_EQ(post(QStringLiteral("2023-12-01"), QStringLiteral("5"), QStringLiteral("R2")), 1);
    ASSERT_TRUE(agent->RollbackTrans());
    ASSERT_TRUE(agent->BeginTrans());
    run(-1);
    ASSERT_TRUE(agent->CommitTrans());
    EXPECT_EQ(books(), oneByOne);
}

// Every balance the books show against a running sum over their rows in book order, and the rows a
// step writes: a posting rewrites no stored row, a removal only the later rows of its own day.
TEST_P(DayBookTest, BalancesWithinDaysAndPeriodsMatchARunningSum)
{
    const QString cash = QStringLiteral("v_cashDayBook"), dep = QStringLiteral("v_depositDayBook");
    // deposit selects the book, and what only describes the case in the failure trace.
    struct Step { const char *mode, *date, *amount, *bill, *acct, *proj; bool deposit; const char *what; };
    // Each step relies on the rows and openings the earlier ones left, so the descriptions hold
    // only in this order. After A, B and C the book shows 100, 120 and 114.5; back-dating D by 7
    // must then show 107, 127 and 121.5, although the stored rows of A, B and C may not change.
    // New cases go most simply at the end of a book's steps, with the counts at the bottom of the
    // test adjusted.
    const QList<Step> steps = {
        {"ins", "2024-03-15", "100", "A", "", "P1", false, "a first row"},
        {"ins", "2024-03-15", "20", "B", "", "P2", false, "a second row, another project, same day"},
        {"ins", "2024-03-15", "-5.5", "C", "", "P1", false, "a third row of the day"},
        {"ins", "2024-03-10", "7", "D", "", "P2", false, "back-dated, a day without an opening, same period"},
        {"ins", "2024-03-31", "1", "E", "", "P1", false, "the period's last day"},
        {"ins", "2024-04-01", "2", "F", "", "P1", false, "the next period's first day"},
        {"ins", "2024-02-29", "3", "G", "", "P2", false, "an earlier period's last day"},
        {"ins", "2024-03-15", "4", "H", "", "P3", false, "a project new on a day that has rows"},
        {"ins", "2024-03-12", "0.25", "I", "", "P1", false, "between two days with rows"},
        {"del", "2024-03-15", "20", "B", "", "P2", false, "removal in the middle of a day"},
        {"ins", "2024-03-15", "9", "J", "", "P2", false, "back on the day after a removal"},
        {"del", "2024-03-10", "7", "D", "", "P2", false, "a day's only row removed"},
        {"ins", "2024-03-10", "-8", "K", "", "P1", false, "the emptied day again, another project"},
        {"ins", "1900-01-01", "50", "L", "", "P1", false, "the first period"},
        {"ins", "2025-01-31", "6", "M", "", "P2", false, "a later year"},
        {"ins", "2025-04-10", "3.5", "T", "", "P2", false, "two periods after the last opening, its rows between"},
        {"ins", "2025-03-05", "-1", "U", "", "P1", false, "the period between, after the later one was made"},
        {"ins", "2025-02-05", "2.5", "V", "", "P3", false, "a project's first rows in a period without an opening"},
        {"del", "2024-03-15", "100", "A", "", "P1", false, "the day's first row removed"},
        {"ins", "2025-05-20", "2", "W", "", "P1", false, "after every row and opening"},
        {"ins", "2025-05-20", "1", "X", "", "P2", false, "the same day's last row, another project"},
        {"del", "2025-05-20", "1", "X", "", "P2", false, "the book's last row removed: nothing after it"},
        {"ins", "2025-05-21", "4", "Y", "", "P2", false, "the next day, the project's opening from a day without its rows"},
        {"ins", "2025-05-25", "-2", "Z", "", "P1", false, "a later day of the period, openings from the nearest earlier day"},
        {"ins", "2025-05-22", "3", "AA", "", "P1", false, "between two days' openings of the period"},
        {"del", "2025-05-25", "-2", "Z", "", "P1", false, "the last day's only row removed"},
        {"ins", "2025-05-25", "6", "AB", "", "P3", false, "that day again, a project without earlier openings in the period"},
        {"ins", "2024-03-15", "10", "N", "AC1", "P1", true, "the bank book, one account"},
        {"ins", "2024-03-15", "11", "O", "AC2", "P1", true, "another account, same day"},
        {"ins", "2024-03-15", "12", "P", "AC1", "P2", true, "the first account, another project"},
        {"ins", "2024-02-01", "13", "Q", "AC1", "P1", true, "the bank book back-dated a period"},
        {"ins", "2024-03-20", "14", "R", "AC2", "P2", true, "a later day of the other account"},
        {"del", "2024-03-15", "10", "N", "AC1", "P1", true, "a bank row removed in the middle of its day"},
        {"ins", "2024-03-15", "15", "S", "", "P1", true, "no account: a balance of its own"},
        {"del", "2024-03-20", "14", "R", "AC2", "P2", true, "an account's last row removed"},
        {"ins", "2024-03-21", "-3", "AC", "AC2", "P2", true, "after it, the account's opening from its earlier days"},
    };
    const QString date = pg() ? QStringLiteral("to_char(dayBookDate,'YYYY-MM-DD')") : QStringLiteral("dayBookDate");
    // "id|day|order|balance|soBalance" of the stored rows, by id
    auto stored = [&](const QString &table, const QString &id) {
        // Rows are keyed by their id, which lets a row be found again after a posting even when
        // its order in the day has changed.
        QMap<QString, QString> out;
        // The whole joined row is the map value, so a change of day, order or either balance shows
        // up as a difference.
        for (const QString &r : rows(QStringLiteral("select %1,%2,dayBookOrder,balance,soBalance from %3").arg(id, date, table)))
            out.insert(r.section(u'|', 0, 0), r);
        return out;
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(std::string(s.mode) + " " + s.bill + ": " + s.what);
        // The snapshots read the row tables, while the postings and the balance check below use
        // the v_ names. Only the row tables show what was really rewritten; the balances seen
        // through the v_ names may shift without that.
        const QString table = s.deposit ? QStringLiteral("depositDayBookRow") : QStringLiteral("cashDayBookRow");
        const QString id = s.deposit ? QStringLiteral("depositDayBookId") : QStringLiteral("cashDayBookId");
        // Taken before the posting, because the rewrite check compares the same ids on both sides
        // of it.
        const QMap<QString, QString> before = stored(table, id);
        ASSERT_EQ(post(QString::fromLatin1(s.date), QString::fromLatin1(s.amount), QString::fromLatin1(s.bill), QString::fromLatin1(s.mode),
                       s.deposit ? dep : cash, QString::fromLatin1(s.acct), QString::fromLatin1(s.proj)),
                  1);
        const QMap<QString, QString> after = stored(table, id);
        // A row that has disappeared is skipped as the removed one, and a new row has nothing to
        // compare with. A changed row is accepted only when the step is a removal and the row is
        // of the same day: when B goes from 2024-03-15, C and H move from orders 3 and 4 to 2 and
        // 3.
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            if (after.contains(it.key()) && after[it.key()] != it.value())
                EXPECT_TRUE(QLatin1String(s.mode) == QLatin1String("del") && it.value().section(u'|', 1, 1) == QLatin1String(s.date))
                    << "rewritten: " << qPrintable(it.value()) << " -> " << qPrintable(after[it.key()]);
        // the reference: sums per account (the cash book has one) and per account and project, with
        // the days numbered 1, 2, ... in book order
        for (const QString &book : {cash, dep}) {
            // The sums start afresh for each book and after each step, so both books are checked
            // in full every time, including the one the step did not touch.
            QMap<QString, qint64> sum, soSum;
            QMap<QString, int> order;
            // The cash book selects an empty text in place of the account, which keeps the field
            // positions equal for both books and puts all its rows under one key. The deposit book
            // is sorted by account first, so each account's rows come together in date order.
            const QStringList all = rows(QStringLiteral("select %1,%2,dayBookOrder,iif(isnull(debit),0,debit)-iif(isnull(crebit),0,crebit),balance,soBalance,projectId,billId "
                                                        "from %3 order by %4dayBookDate,dayBookOrder")
                                             .arg(book == dep ? QStringLiteral("accountId") : QStringLiteral("''"), date, book,
                                                  book == dep ? QStringLiteral("accountId,") : QString()));
            for (const QString &r : all) {
                // Fields are 0 account, 1 day, 2 order, 3 signed amount (debit less crebit), 4
                // balance, 5 project balance, 6 project and 7 bill. The bill serves only the
                // failure message. A '|' inside a text would shift the positions.
                const QStringList c = r.split(u'|');
                const QString acct = c[0], proj = c[6];
                // As above, amounts are summed in ten-thousandths: -5.5 adds -55000.
                sum[acct] += qRound64(c[3].toDouble() * 10000);
                // The account is part of the key, so P1 has a separate running sum in AC1, in AC2
                // and among entries without an account.
                soSum[acct + u'|' + proj] += qRound64(c[3].toDouble() * 10000);
                // The counter is per account and day and is raised before the comparison, so the
                // orders must be 1, 2, 3 without gap or repeat, also after a removal from the
                // middle of a day.
                EXPECT_EQ(c[2].toInt(), ++order[acct + u'|' + c[1]]) << qPrintable(r);
                EXPECT_EQ(c[4], QString::number(sum[acct] / 10000.0)) << qPrintable(r);
                EXPECT_EQ(c[5], QString::number(soSum[acct + u'|' + proj] / 10000.0)) << qPrintable(r);
            }
        }
    }
    // The cash book had 22 inserts and 5 removals, the deposit book 7 and 2. The counts catch a
    // row lost or left behind, which the running sums alone would not notice.
    EXPECT_EQ(one(QStringLiteral("select count(*) from v_cashDayBook")), QStringLiteral("17"));
    EXPECT_EQ(one(QStringLiteral("select count(*) from v_depositDayBook")), QStringLiteral("5"));
}

// Rows written in the stored form without openings (as the carry-over writes its opening balances)
// count in the openings that later postings make: a later day of their month, a later month, in the
// cash book and in an account of the bank book.
TEST_P(DayBookTest, OpeningsCountRowsWrittenWithoutThem)
{
    const QString dep = QStringLiteral("v_depositDayBook");
    // Rows inserted directly do not pass through PostDayBook, so the test has to supply their
    // dbPeriod, using the value for the month of their date.
    const QString period = QString::number(DayBookPeriod(QDate(2024, 5, 1)));
    // Only the row table is written, so the 40 exists nowhere in the opening tables. A later
    // posting that looked only at existing openings would start from 0 and show 5 instead of 45.
    run(QStringLiteral("insert into cashDayBookRow (dayBookDate,inTime,dayBookOrder,digest,billId,debit,balance,tblName,projectId,projectName,soBalance,dbPeriod) "
                       "values ('2024-05-01','2024-05-01 00:00:00',1,' P1 ：期初余额','1',40,40,'initCash','P1','P1',40,%1)").arg(period));
    run(QStringLiteral("insert into depositDayBookRow (accountId,dayBookDate,inTime,dayBookOrder,digest,billId,settleMode,debit,balance,tblName,projectId,projectName,soBalance,dbPeriod) "
                       "values ('AC1','2024-05-01','2024-05-01 00:00:00',1,' P1 ：期初余额','1','',25,25,'initDeposit','P1','P1',25,%1)").arg(period));
    // A falls in the same month as the direct row and B in the next, so the 40 must be carried
    // both within a period (40 + 5 = 45) and across its end (45 + 2 = 47). C and D do the same for
    // account AC1 with 25, 26 and 27.
    ASSERT_EQ(post(QStringLiteral("2024-05-03"), QStringLiteral("5"), QStringLiteral("A")), 1);
    ASSERT_EQ(post(QStringLiteral("2024-06-02"), QStringLiteral("2"), QStringLiteral("B")), 1);
    ASSERT_EQ(post(QStringLiteral("2024-05-03"), QStringLiteral("1"), QStringLiteral("C"), QStringLiteral("ins"), dep, QStringLiteral("AC1"), QStringLiteral("P1")), 1);
    ASSERT_EQ(post(QStringLiteral("2024-06-10"), QStringLiteral("1"), QStringLiteral("D"), QStringLiteral("ins"), dep, QStringLiteral("AC1"), QStringLiteral("P1")), 1);
    // One balance per row is enough because all entries are of project P1 and the deposit ones of
    // a single account, which makes balance and soBalance equal.
    const struct { const char *book, *bill, *balance; } want[] = {
        {"v_cashDayBook", "1", "40"}, {"v_cashDayBook", "A", "45"}, {"v_cashDayBook", "B", "47"},
        {"v_depositDayBook", "1", "25"}, {"v_depositDayBook", "C", "26"}, {"v_depositDayBook", "D", "27"},
    };
    for (const auto &w : want) {
        const QString where = QStringLiteral(" from %1 where billId='%2'").arg(QLatin1String(w.book), QLatin1String(w.bill));
        EXPECT_EQ(one(QStringLiteral("select balance") + where), QLatin1String(w.balance)) << w.bill;
        EXPECT_EQ(one(QStringLiteral("select soBalance") + where), QLatin1String(w.balance)) << w.bill;
    }
}

TEST_P(DayBookTest, Refusals)
{
    {
        // The script lives only in this block, which covers the refusals shown as message boxes;
        // the later ones go to the hooker instead.
        MessageBoxScript box;
        box.answerRest(IDOK);
        // 2024 is a leap year, but February still ends on the 29th, so a well-formed date that
        // does not exist is refused like a text that is no date.
        EXPECT_EQ(post(QStringLiteral("2024-02-30"), QStringLiteral("1"), QStringLiteral("X")), 0);
        EXPECT_EQ(post(QStringLiteral("yesterday"), QStringLiteral("1"), QStringLiteral("X")), 0);
        // The amount must be a number as a whole; a text that merely begins with one gets the
        // amount message.
        EXPECT_EQ(post(QStringLiteral("2024-02-03"), QStringLiteral("1); delete from v_cashDayBook; --"), QStringLiteral("X")), 0);
        EXPECT_EQ(post(QStringLiteral("2024-02-03"), QStringLiteral("1"), QStringLiteral("X"), QStringLiteral("ins"), QStringLiteral("v_cashDayBook"), QString(), QString()), 0);
        // The list is compared in full, so each refusal must show exactly one box, in the order of
        // the calls.
        EXPECT_EQ(box.texts(), QStringList({QStringLiteral("日期格式不正确 "), QStringLiteral("日期格式不正确 "), QStringLiteral("金额格式不正确 "),
                                            QStringLiteral("工程编号不能为空，不能登记日记账！")}));
        EXPECT_EQ(box.last().icon(), kp::win::MsgIcon::Information);
    }
    // under the save engine the text goes to the hooker's message
    QHash<QString, QString> map;
    // Setting this flag and the map pointer puts the hooker in the state where refusals are
    // returned as text in m_strMsg. The map is a local of this test and the hooker only holds its
    // address, so both are reset below.
    hooker->m_bUseValMap = 1;
    hooker->m_pValMap = &map;
    EXPECT_EQ(post(QStringLiteral("2024-02-03"), QStringLiteral("1"), QStringLiteral("X"), QStringLiteral("ins"), QStringLiteral("v_cashDayBook"), QString(), QString()), 0);
    EXPECT_EQ(hooker->m_strMsg, QStringLiteral("工程编号不能为空，不能登记日记账！"));
    // an entry without an order is not removed by guess
    run(QStringLiteral("insert into cashDayBookRow (dayBookDate,billId,tblName,projectId,balance) values ('2024-02-03','NOORD','payIn','P1',5)"));
    // The row above was written without dayBookOrder. Its removal must return 0 and leave it in
    // place, which the count of 1 confirms.
    EXPECT_EQ(post(QStringLiteral("2024-02-03"), QStringLiteral("5"), QStringLiteral("NOORD"), QStringLiteral("del")), 0);
    EXPECT_EQ(hooker->m_strMsg, QStringLiteral("日记账记录的序号为空，不能删除！"));
    EXPECT_EQ(one(QStringLiteral("select count(*) from v_cashDayBook")), QStringLiteral("1"));
    // Back to the state without a value map, so the last posting runs as in the other tests.
    hooker->m_bUseValMap = 0;
    hooker->m_pValMap = nullptr;
    // quotes in texts are doubled
    ASSERT_EQ(post(QStringLiteral("2024-02-04"), QStringLiteral("2"), QStringLiteral("O'Neil")), 1);
    // The '' is only SQL quoting in this query; the stored digest holds a single quote.
    EXPECT_EQ(one(QStringLiteral("select digest from v_cashDayBook where billId='O''Neil'")), QStringLiteral("摘要 O'Neil"));
}

// TEST_P bodies run only for suites that are instantiated with parameters, so a new suite needs
// its own line like this one.
KP_POST_ENGINES(DayBookTest);

// Adds nothing to the fixture; it gives the ledger tests a suite name of their own.
class LedgerTest : public PostTest
{
};

TEST_P(LedgerTest, ReceivableAndPayableRows)
{
    // Amounts are passed as texts because the function takes them so, including "null" and the
    // empty text. expect lists source table, date, type, bill, total, settled, balance, partner
    // and project.
    struct Case { int recv; const char *mode, *amt, *settled, *change, *expect; };
    // The cases fix how the texts are read. "null" is stored as null and reads back empty, while
    // an empty text is stored as 0. A doubled minus cancels out, so "--50.5" gives 50.5, and "-30"
    // stays negative. "INS" and "Ins" count as "ins".
    const QList<Case> cases = {
        {1, "INS", "120", "null", "120", "initSPI|2024-01-02|期初应收|B1|120||120|C01|P1"},
        {0, "ins", "", "", "--120", "mtrlInstock|2024-01-02|期初应收|B1|0|0|120|C01|P1"},
        {1, "Ins", "null", "50.5", "--50.5", "initSPI|2024-01-02|期初应收|B1||50.5|50.5|C01|P1"},
        {0, "ins", "null", "-30", "-30", "mtrlInstock|2024-01-02|期初应收|B1||-30|-30|C01|P1"},
    };
    for (const Case &c : cases) {
        const QString tbl = c.recv ? QStringLiteral("initSPI") : QStringLiteral("mtrlInstock");
        const QString ledger = c.recv ? QStringLiteral("v_spiBill") : QStringLiteral("v_spoBill");
        SCOPED_TRACE(c.expect);
        ASSERT_EQ(PostRecvPayLedger(c.recv, tbl, QStringLiteral("期初应收"), QStringLiteral("B1"), QStringLiteral("2024-01-02"),
                                    QStringLiteral("P1"), QStringLiteral("C01"), QString::fromLatin1(c.amt), QString::fromLatin1(c.settled),
                                    QString::fromLatin1(c.change), QString::fromLatin1(c.mode), hooker.get()), 1);
        // The partner column is custId in the receivable ledger and busOrgId in the payable one;
        // the other columns read here have the same names in both.
        EXPECT_EQ(rows(QStringLiteral("select tblName,%1,billType,billId,totalAmount,settleAmt,balanceAmt,%2,projectId from %3")
                           .arg(pg() ? QStringLiteral("to_char(billDate,'YYYY-MM-DD')") : QStringLiteral("billDate"),
                                c.recv ? QStringLiteral("custId") : QStringLiteral("busOrgId"), ledger)),
                  QStringList({QString::fromUtf8(c.expect)}));
        // any mode but "ins" removes the bill's rows, and only them
        ASSERT_EQ(PostRecvPayLedger(c.recv, QStringLiteral("other"), QString(), QStringLiteral("B1"), QString(), QString(), QString(),
                                    QString(), QString(), QString(), QStringLiteral("ins"), hooker.get()), 1);
        // Two rows now share bill B1 and differ in their source table, so the removal has to match
        // on both. The remaining texts may be empty or "null" for it.
        ASSERT_EQ(PostRecvPayLedger(c.recv, tbl, QString(), QStringLiteral("B1"), QString(), QString(), QString(), QStringLiteral("null"),
                                    QStringLiteral("null"), QStringLiteral("null"), c.recv ? QStringLiteral("del") : QStringLiteral("whatever"), hooker.get()), 1);
        EXPECT_EQ(rows(QStringLiteral("select tblName from %1").arg(ledger)), QStringList({QStringLiteral("other")}));
        // The cases alternate between two ledgers, so the "other" row left here would otherwise
        // turn up in a later case.
        run(QStringLiteral("delete from %1").arg(ledger));
    }
    MessageBoxScript box;
    box.answer(IDOK);
    // "1,2" is not accepted as a number, so the call returns 0 after one message box and no row
    // may be written.
    EXPECT_EQ(PostRecvPayLedger(1, QStringLiteral("payIn"), QString(), QStringLiteral("B2"), QStringLiteral("2024-01-02"), QString(), QString(),
                                QStringLiteral("null"), QStringLiteral("1,2"), QStringLiteral("0"), QStringLiteral("ins"), hooker.get()), 0);
    EXPECT_EQ(one(QStringLiteral("select count(*) from v_spiBill")), QStringLiteral("0"));
}

TEST_P(LedgerTest, RentBillLock)
{
    run(QStringLiteral("insert into v_RISettle (tblName,billId,forSettle) values ('mtrlRentIn','R1','S1');"
                       "insert into v_RISettle (tblName,billId,forSettle) values ('mtrlRentIn','R2',null);"
                       "insert into v_ROSettle (tblName,billId,forSettle) values ('mtrlRentOut','R3','S9')"));
    // A first argument of 0 looks in v_RISettle and 1 in v_ROSettle. R1 counts as settled because
    // forSettle has a value, and R2 does not because it is null. R3 exists only in v_ROSettle, so
    // it gives 0 with the one and 1 with the other.
    EXPECT_EQ(IsRentBillSettled(0, QStringLiteral("R1"), hooker.get()), 1);
    EXPECT_EQ(IsRentBillSettled(0, QStringLiteral("R2"), hooker.get()), 0);
    EXPECT_EQ(IsRentBillSettled(0, QStringLiteral("R3"), hooker.get()), 0);
    EXPECT_EQ(IsRentBillSettled(1, QStringLiteral("R3"), hooker.get()), 1);
    // The quote in the bill id must not upset the query; the bill is simply not found.
    EXPECT_EQ(IsRentBillSettled(1, QStringLiteral("x'y"), hooker.get()), 0);
}

KP_POST_ENGINES(LedgerTest);

TEST(StageDates, Ranges)
{
    const int year = QDate::currentDate().year();
    // Short years are completed from the current one, so the expectation has to be computed: with
    // 2025 as the current year, "9" means 2029, the same decade with the last digit replaced, even
    // if that lies ahead.
    const QString y9 = QString::number(year / 10 * 10 + 9);
    struct Case { QString in; int ok; QString b, e; };
    // A year, a month or a single day gives its first and last day, and 至 joins two full dates; "
    // to " does not. The "later" case returns 0 and yet fills both outputs, so the strings mean
    // something only when the result is 1.
    const QList<Case> cases = {
        {QString(), 0, {}, {}},
        {QStringLiteral("9"), 1, y9 + QStringLiteral("-01-01"), y9 + QStringLiteral("-12-31")},
        {QStringLiteral("2019"), 1, QStringLiteral("2019-01-01"), QStringLiteral("2019-12-31")},
        {QStringLiteral("0"), 0, {}, {}},
        {QStringLiteral("ab"), 0, {}, {}},
        {QStringLiteral("2024-02"), 1, QStringLiteral("2024-02-01"), QStringLiteral("2024-02-29")},
        {QStringLiteral("2024-12"), 1, QStringLiteral("2024-12-01"), QStringLiteral("2024-12-31")},
        {QStringLiteral("2024-13"), 0, {}, {}},
        {QStringLiteral("2024-3-9"), 1, QStringLiteral("2024-03-09"), QStringLiteral("2024-03-09")},
        {QStringLiteral("2024-02-30"), 0, {}, {}},
        {QStringLiteral("2024-01-05至2024-03-01"), 1, QStringLiteral("2024-01-05"), QStringLiteral("2024-03-01")},
        {QStringLiteral("2024-01-05至later"), 0, QStringLiteral("2024-01-05"), QStringLiteral("later")},
        {QStringLiteral("2024-01-05 to 2024"), 0, {}, {}},
    };
    for (const Case &c : cases) {
        // Fresh strings for each case, so an expected empty value cannot be confused with one left
        // from the case before.
        QString b, e;
        EXPECT_EQ(GetStageDateRange(c.in, b, e), c.ok) << qPrintable(c.in);
        EXPECT_EQ(b, c.b) << qPrintable(c.in);
        EXPECT_EQ(e, c.e) << qPrintable(c.in);
    }
    // Two digits replace the last two of the current year and keep its century: for 2025, 2000 +
    // 24 = 2024.
    const QString y24 = QString::number(year / 100 * 100 + 24);
    QString b, e;
    EXPECT_EQ(GetStageDateRange(QStringLiteral("24"), b, e), 1);
    EXPECT_EQ(b, y24 + QStringLiteral("-01-01"));
}

TEST(Amounts, IntegerTexts)
{
    struct Case { const char *in; bool ok; };
    // The limit is 18 digits: the 19-digit text is refused although its value would still fit in
    // 64 bits. ASCII spaces, tabs and line ends around the number are ignored, but not the wide
    // space U+3000. A full-width digit is refused, and so is a sign without digits.
    const Case cases[] = {{"12", true}, {" -7\t", true}, {"+0", true}, {"123456789012345678", true},
                          {"1234567890123456789", false}, {"", false}, {" ", false}, {"-", false}, {"1.0", false},
                          {"1 2", false}, {"\n5\r\n", true}, {"１", false}, {"5\u3000", false}};
    for (const Case &c : cases)
        EXPECT_EQ(kppost::isIntText(QString::fromUtf8(c.in)), c.ok) << c.in;
}

TEST(TimeText, Normalises)
{
    struct Case { QString in; int ok; QString out; };
    // Even a refused text can come back changed: "八：五" returns 0 but has its full-width colon
    // replaced by ':'. Seconds are dropped, not rounded, so 23:59:30 becomes 23:59. A text without
    // a colon, such as "12", is refused.
    const QList<Case> cases = {
        {QStringLiteral("7:5"), 1, QStringLiteral("07:05")},
        {QStringLiteral("八：五"), 0, QStringLiteral("八:五")},
        {QStringLiteral("8：05"), 1, QStringLiteral("08:05")},
        {QStringLiteral("23:59:30"), 1, QStringLiteral("23:59")},
        {QStringLiteral("24:00"), 0, QStringLiteral("24:00")},
        {QStringLiteral("7:60"), 0, QStringLiteral("7:60")},
        {QStringLiteral("-1:00"), 0, QStringLiteral("-1:00")},
        {QStringLiteral("12"), 0, QStringLiteral("12")},
        {QStringLiteral("0:0"), 1, QStringLiteral("00:00")},
    };
    for (Case c : cases) {
        // The function rewrites its argument, so it works on a copy and c.in stays available for
        // the messages.
        QString t = c.in;
        EXPECT_EQ(NormalizeTimeText(t), c.ok) << qPrintable(c.in);
        EXPECT_EQ(t, c.out) << qPrintable(c.in);
    }
}

}  // namespace
