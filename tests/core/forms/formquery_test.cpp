// The query form's condition terms, records and readable text, and the list SELECT around them.
#include "tests/common/MessageBoxScript.h"
#include "tests/core/forms/fhelp_fixture.h"
#include "tests/core/views/ViewFixture.h"

#include "core/forms/QryCdtn.h"
#include "platform/html/DomDocument.h"

#include <gtest/gtest.h>

namespace formquery_test {

using fhelp::F;
using kp::html::DomDocument;
using Inputs = QList<QPair<QString, QString>>;

// Replaces the whole page, so inputs of an earlier call are gone. Values are HTML-escaped because
// the attribute stands in double quotes; names go in as they are. A failed ASSERT in here leaves
// only this helper, and the calling test runs on.
void writeInputs(DomDocument &page, const Inputs &inputs)
{
    QString body;
    // The two-argument arg fills both places in one pass, so a "%1" inside a typed value is not
    // taken for a place to fill.
    for (const auto &p : inputs)
        body += QStringLiteral("<input name='%1' value=\"%2\" onfocus='1'>").arg(p.first, p.second.toHtmlEscaped());
    ASSERT_EQ(page.writePage(QStringLiteral("<html><body>") + body + QStringLiteral("</body></html>")), 1);
}

// Builds one catalog with two blocks and hands the same param to the tests. The param holds
// pointers to records, text and sql, so a call's results are read from these members and stay
// there until something clears them.
class QueryForm : public ::testing::Test
{
protected:
    void SetUp() override
    {
        _st_adbdd_field_ chk = F("chk", "varchar", "选中");
        chk.inputCtrl = QStringLiteral("checkbox");
        // "lack" has to stay last: block 2 takes the first seven fields, which leaves it the one
        // field known to block 1 only. A value typed for it yields no term.
        const QList<_st_adbdd_field_> fields = {F("n", "varchar", "名称"), F("q", "int", "数量"), F("m", "month", "月份"),
                                                F("d", "date", "日期"), F("dt", "datetime", "时间"),
                                                F("e", "endDate", "截止"), chk, F("lack", "varchar", "缺")};
        cat.add(1, "T", fields);
        cat.add(2, "Q", fields.mid(0, 7));
        // Both select lists are the same, so the terms do not depend on which one a run mode
        // picks. "sum(q) as q" makes the condition on q compare sum(q) instead of [q].
        cat.blk(1)->selectListJet = cat.blk(1)->selectListSql = QStringLiteral("n, sum(q) as q, m");
        param.cdtns = &records;
        param.cdtnText = &text;
        param.sql = &sql;
    }
    // The run mode is a global, so a mode left at 2 would change the SQL that later tests get.
    void TearDown() override { g_nRunMode = 0; }
    // Writes the page and empties records and text first, so a test sees the output of this one
    // call. With exact at 1 a text value is compared by "=" instead of like '%...%'. sql is not
    // touched here.
    QString terms(const Inputs &in, int exact = 0)
    {
        writeInputs(page, in);
        records.clear();
        text.clear();
        return param.CreateQueryCondition(&page, 1, 2, 0, exact);
    }

    fhelp::Catalog cat;
    DomDocument page;
    QList<_st_QryCdtn> records;
    QString text, sql;
    _stQryCfgParam param;
};

TEST_F(QueryForm, TermsPerTypeAndForm)
{
    struct Case { int runMode; Inputs in; const char *terms; int records; };
    // Mode 0 expects iif/format/cstr around dates, mode 2 expects convert with style 120. A value
    // with 至 becomes two terms, >= and <=, and two records. A part of a date or month, such as
    // "2013", is matched by like; a whole one by "=", except that endDate uses <=. Each term ends
    // in "  and ", so terms can simply be strung together.
    const Case cases[] = {
        {0, {{"n", "a'b"}}, "([n] like '%a''b%')  and ", 1},
        {0, {{"m", "2013-05"}}, "([m] = '2013-05')  and ", 1},
        {0, {{"m", "2013"}}, "([m] like '%2013%')  and ", 1},
        {0, {{"m", "2013-01至2013-06"}}, "([m] >= '2013-01')  and ([m] <= '2013-06')  and ", 2},
        {0, {{"d", "2013-01-01至2013-03-31"}},
         "iif( isnull([d]), 0=1,format(cstr([d]),'yyyy-mm-dd') >= '2013-01-01' )  and "
         "iif( isnull([d]), 0=1,format(cstr([d]),'yyyy-mm-dd') <= '2013-03-31' )  and ", 2},
        {2, {{"d", "2013-01-01至2013-03-31"}},
         "([d] is not null and convert(varchar(10),[d],120) >= '2013-01-01')  and "
         "([d] is not null and convert(varchar(10),[d],120) <= '2013-03-31')  and ", 2},
        {2, {{"d", "2013-01"}}, "([d] is not null and convert(varchar(10),[d],120) like '%2013-01%')  and ", 1},
        {2, {{"dt", "2013-01-01 10:00:00"}},
         "([dt] is not null and convert(varchar(19),[dt],120) like '%2013-01-01 10:00:00%')  and ", 1},
        {2, {{"dt", "2013-01-01 10:00:0"}}, "([dt] is not null and convert(varchar(19),[dt],120) = '2013-01-01 10:00:0')  and ", 1},
        {2, {{"e", "2013-02-01"}}, "([e] is not null and convert(varchar(10),[e],120) <= '2013-02-01')  and ", 1},
        // the number's select expression, six decimals
        {0, {{"q", "12.5"}}, "(sum(q) = 12.500000)  and ", 1},
        {0, {{"chk", "."}, {"lack", "x"}}, "", 0},
        {0, {{"chk", ".."}}, "([chk] like '%.%')  and ", 1},
        // blanks around a date go; a time after a date, a day after a month are the type's form with more
        {2, {{"d", "2026-01-05 "}}, "([d] is not null and convert(varchar(10),[d],120) = '2026-01-05')  and ", 1},
        {2, {{"d", "2026-01-05 10:00"}}, "([d] is not null and convert(varchar(10),[d],120) = '2026-01-05')  and ", 1},
        {2, {{"d", " 2026/1/5 10:00:00 "}}, "([d] is not null and convert(varchar(10),[d],120) = '2026-01-05')  and ", 1},
        {0, {{"m", "2013-05 "}}, "([m] = '2013-05')  and ", 1},
        {0, {{"m", "2013-05-20"}}, "([m] = '2013-05')  and ", 1},
        {2, {{"dt", "2013-01-01 10:00:00 "}},
         "([dt] is not null and convert(varchar(19),[dt],120) like '%2013-01-01 10:00:00%')  and ", 1},
        {2, {{"dt", "2013-01-01 10:00:00.0"}}, "", -1},
        {0, {{"m", "2013-01~2013-06"}}, "", -1},
        {2, {{"d", "2026-01-05 10:00至2026-01-06 "}},
         "([d] is not null and convert(varchar(10),[d],120) >= '2026-01-05')  and "
         "([d] is not null and convert(varchar(10),[d],120) <= '2026-01-06')  and ", 2},
        {2, {{"d", "   "}}, "", 0},
    };
    for (const Case &c : cases) {
        // The mode must be set before terms runs, because the shape of the date terms follows from
        // it.
        g_nRunMode = c.runMode;
        kp::test::MessageBoxScript mb;
        mb.answerRest(1);
        // The text after << is evaluated only when the comparison fails. It then runs terms a
        // second time, so a refused input can bring up its message again.
        EXPECT_EQ(terms(c.in), QString::fromUtf8(c.terms)) << qPrintable(c.in.value(0).second) << "\n" << qPrintable(terms(c.in));
        // A refused case is marked -1 and must leave no record, hence the lower limit of 0.
        EXPECT_EQ(records.size(), qMax(c.records, 0)) << qPrintable(c.in.value(0).second);
        EXPECT_EQ(mb.count() > 0, c.records < 0) << qPrintable(c.in.value(0).second);   // -1: refused with a message
    }

    // Records and readable text of a range and an exact text.
    g_nRunMode = 0;
    // Exact matching changes the text field only: n is compared by "=", while the month range
    // keeps its >= and <= terms.
    EXPECT_EQ(terms({{"n", "<ab>"}, {"m", "2013-01至2013-06"}}, 1),
              QStringLiteral("([n] = '<ab>')  and ([m] >= '2013-01')  and ([m] <= '2013-06')  and "));
    // The readable text is HTML, so "<ab>" is escaped here although the SQL term above holds it
    // raw. The closing "并且" stays on at this stage; the list statement further down comes without
    // it.
    EXPECT_EQ(text, QStringLiteral("名称 等于 &lt;ab&gt; <b>并且</b> 月份 大于等于 2013-01 <b>并且</b> "
                                   "月份 小于等于 2013-06 <b>并且</b> "));
    ASSERT_EQ(records.size(), 3);
    EXPECT_EQ(GetMatchWay(records[0].matchIdx).caption, QStringLiteral("等于"));
    // One range gives two records in order: index 5 is the lower bound (大于等于), index 7 the upper
    // one (小于等于).
    EXPECT_EQ(records[1].matchIdx, 5);
    EXPECT_EQ(records[2].matchIdx, 7);
    EXPECT_EQ(records[2].matchObj, QStringLiteral("2013-06"));
    EXPECT_EQ(records[2].field, cat.fld(1, "m"));
}

TEST_F(QueryForm, RefusedValuesAndTheListStatement)
{
    struct Case { Inputs in; const char *text, *focus; };
    // The first text has a %1 that takes the refused value, 64 characters against a limit of 63.
    // In the last case the lower date is good and the upper has month 13, which is enough to
    // refuse the range. "25:00" is refused although a date followed by a valid time is accepted.
    const Case cases[] = {
        {{{"n", QString(64, u'x')}}, "查询条件“%1”过长\n\n条件内容不能超过 63 个字符！", "n"},
        {{{"q", "12a"}}, "“数量”的格式不正确，请重新填写！", "q"},
        // a date, month or date-time that is none of the type's forms: never a silent "all rows"
        {{{"d", "2026-01-05x"}}, "“日期”的格式不正确，请重新填写！", "d"},
        {{{"d", "2026-01-05 25:00"}}, "“日期”的格式不正确，请重新填写！", "d"},
        {{{"dt", "2013-01-01 10:00:00 PM"}}, "“时间”的格式不正确，请重新填写！", "dt"},
        {{{"d", "2026-01-05 10:00至2026-13-40 10:00"}}, "“日期”的格式不正确，请重新填写！", "d"},
    };
    for (const Case &c : cases) {
        kp::test::MessageBoxScript mb;
        mb.answer(1);
        // A valid month stands beside each bad value. The empty result and the empty records show
        // that one refused value drops the whole condition, not just its own term.
        EXPECT_TRUE(terms({{"m", "2013"}, c.in.at(0)}).isEmpty());
        EXPECT_EQ(mb.last().text, QString::fromUtf8(c.text).arg(c.in.at(0).second));
        EXPECT_TRUE(records.isEmpty());
        // The refused input must hold the focus afterwards. With nothing focused the name compares
        // as an empty string, and the test fails without reading an attribute of a missing
        // element.
        const auto f = page.focusedElement();
        EXPECT_EQ(f ? page.attribute(f, QStringLiteral("name")) : QString(), QString::fromUtf8(c.focus));
    }

    // characters no engine compares, typed into the page
    for (const QString &bad : {QStringLiteral("a") + QChar(0), QStringLiteral("a") + QChar(0xDC01)}) {
        writeInputs(page, {{"m", "2013"}, {"n", "x"}});
        // Set on the element and not through the markup, since HTML parsing replaces a null
        // character in an attribute value. 0xDC01 is a low surrogate with no high one before it.
        page.setAttribute(page.element(QStringLiteral("n")), QStringLiteral("value"), bad);
        records.clear();
        kp::test::MessageBoxScript mb;
        mb.answer(1);
        EXPECT_TRUE(param.CreateQueryCondition(&page, 1, 2, 0, 0).isEmpty());
        EXPECT_EQ(mb.last().text, QStringLiteral("查询条件“名称”中含有无法查询的字符（空字符或不成对的代理项）！"));
        EXPECT_TRUE(records.isEmpty());
        // the advanced query and the picker refuse the value as they add it
        QString v = bad;
        EXPECT_EQ(CheckQryCdtnValue(cat.fld(1, "n"), 1, v, true), QryValueCheck::Unstorable);
        // The message for a value added elsewhere must equal the one the form has just shown, so
        // both ways of entering a condition report it alike.
        EXPECT_EQ(QryAddValueMessage(QryValueCheck::Unstorable, cat.fld(1, "n")), mb.last().text);
    }

    // The list statement keeps its select part and tail.
    g_nRunMode = 0;
    // With "*" there is no sum(q) to find, so the number is compared as plain [q].
    cat.blk(1)->selectListJet = QStringLiteral("*");
    writeInputs(page, {{"n", "ab"}, {"q", "3"}});
    sql = QStringLiteral("select a,b from v_x where 1=1 order by a");
    param.CreateListQuerySql(&page, 1, 0, 1);
    // The table of block 1 replaces v_x, the terms replace "1=1", and the last "and" is dropped so
    // that the order by can follow.
    EXPECT_EQ(sql, QStringLiteral("select a,b from T where ([n] like '%ab%')  and ([q] = 3.000000) order by a"));
    EXPECT_EQ(text, QStringLiteral("名称 包含 ab <b>并且</b> 数量 等于 3"));
    writeInputs(page, {});
    sql = QStringLiteral("select a,b from v_x where 1=1 group by a order by a");
    param.CreateListQuerySql(&page, 1, 0, 1);
    // Without conditions the where clause goes completely, leaving two blanks in its place, and
    // group by survives as part of the tail.
    EXPECT_EQ(sql, QStringLiteral("select a,b from T  group by a order by a"));
    EXPECT_EQ(text, QStringLiteral("全部"));
    // The stored condition and the fixed one.
    const QString stored = QStringLiteral("([n] = 'x')  and ");
    param.navCdtn = &stored;
    cat.blk(1)->fixedCdtn = QStringLiteral("q>0");
    text.clear();
    // No page is given, so the conditions come from navCdtn and fixedCdtn. sql still holds the
    // statement checked above, which has no where clause; a new one must go in before group by.
    // The stored text ends in "and", so the fixed condition can follow it directly.
    param.CreateListQuerySql(nullptr, 1, 0, 0);
    EXPECT_EQ(sql, QStringLiteral("select a,b from T where ([n] = 'x')  and q>0  group by a order by a"));
}

// The customer list filtered by its query form on both engines.
class QueryFormDb : public kpvt::ViewDbTest
{
};

TEST_P(QueryFormDb, CustomerList)
{
    KP_GetViewAttr(kpvt::DO_CUSTOMER)->granted |= 0x80 | 0x100;
    // Only C1 meets both conditions: C2 has no "O'" in its name, and C3 has one but is dated 2014,
    // after the range.
    run(QStringLiteral(
        "insert into customer (custId,custName,createDate) values ('C1','O''Brien','2013-02-05');"
        "insert into customer (custId,custName,createDate) values ('C2','王五','2013-05-01');"
        "insert into customer (custId,custName,createDate) values ('C3','O''Hara','2014-01-01')"));
    DomDocument page;
    QList<_st_QryCdtn> records;
    QString sql = QStringLiteral("select custId as kpRowID,custId,custName from customer order by custId"), text;
    _stQryCfgParam p;
    p.cdtns = &records;
    p.sql = &sql;
    p.cdtnText = &text;
    // The quote in O' must reach the SQL doubled, or the statement would not parse on the engine.
    writeInputs(page, {{"custName", "O'"}, {"createDate", "2013-01-01至2013-12-31"}});
    p.CreateListQuerySql(&page, kpvt::DO_CUSTOMER, 0, 1);
    CKpRs rs;
    ASSERT_TRUE(rs.GetRs(sql)) << qPrintable(sql);
    QStringList ids;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        QString v;
        // Column 0 is kpRowID, which the select fills from custId.
        rs.GetFldVal(short(0), v);
        ids << v;
    }
    EXPECT_EQ(ids, QStringList({"C1"})) << qPrintable(sql);
    // One record for the name and two for the ends of the date range.
    EXPECT_EQ(records.size(), 3);
}

KPVT_ENGINES(QueryFormDb);

}  // namespace formquery_test
