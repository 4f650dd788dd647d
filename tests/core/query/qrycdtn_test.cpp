// Match ways, type classes, value checks, bracket balance and argument defaults of query conditions.
#include "core/forms/QryCdtn.h"
#include "core/data/DataDefineFile.h"

#include <QDate>
#include <gtest/gtest.h>

namespace qrycdtn_test {

// The name is the same for every field, so tests tell fields apart by address, type or caption.
_st_adbdd_field_ makeField(const char *type, const char *caption = "金额")
{
    _st_adbdd_field_ f;
    f.fldName = QStringLiteral("f");
    f.fldCNName = QString::fromUtf8(caption);
    f.dataType = QString::fromLatin1(type);
    return f;
}

TEST(QryCdtn, TypeClassesAndOfferedWays)
{
    struct Case { const char *type; int cls; int ways; };
    const Case cases[] = {
        {"char(20)", 1, 10}, {"VARCHAR(50)", 1, 10}, {"month", 1, 10}, {"endDate", 6, 1},
        {"datetime", 3, 10}, {"date", 3, 10},        {"time", 3, 10},  {"money", 2, 6},
        {"int", 2, 6},       {"", 2, 6},
    };
    // Type names are matched whatever their case and length suffix. month counts as text, endDate
    // has a class of its own with a single way, and an empty type is treated as a number.
    for (const Case &c : cases) {
        EXPECT_EQ(GetQryTypeClass(QString::fromLatin1(c.type)), c.cls) << c.type;
        const QList<int> ways = GetMatchWaysOfClass(c.cls);
        EXPECT_EQ(ways.size(), c.ways) << c.type;
        for (int i : ways)
            EXPECT_EQ(GetMatchWay(i).typeClass, c.cls);
    }
    EXPECT_EQ(GetMatchWaysOfClass(6), QList<int>{20});
    EXPECT_EQ(GetMatchWay(20).caption, QStringLiteral("截止到"));
    EXPECT_EQ(GetMatchWay(9).op, QStringLiteral("end like"));
    EXPECT_EQ(GetMatchWay(21).caption, QStringLiteral("等于"));
    EXPECT_EQ(GetMatchWay(26).op, QStringLiteral("<="));
}

TEST(QryCdtn, MatchWayIdx)
{
    struct Case { int cls; const char *text; int byCaption; int idx; };
    const Case cases[] = {
        {1, "包含", 1, 2},      {3, "包含", 1, 12},     {2, "包含", 1, 0},  {2, "大于等于", 1, 24},
        {3, "NOT LIKE", 0, 13}, {1, "begin like", 0, 8}, {6, "<=", 0, 20},  {1, "大于", 1, 4},
        {1, "大", 1, 0},        {2, ">", 0, 23},
    };
    // A way index is valid for one class only: 包含 is 2 for class 1 and 12 for class 3. The caption
    // must match in full, so 大 does not find 大于, and the result is then 0. Way 0 is also used as a
    // real way for char(10) further down, so 0 alone does not say that nothing was found.
    for (const Case &c : cases) {
        // Only the member being searched by is filled; the other stays empty.
        const _st_MatchWay probe{c.cls, c.byCaption ? QString::fromUtf8(c.text) : QString(),
                                 c.byCaption ? QString() : QString::fromUtf8(c.text)};
        EXPECT_EQ(GetMatchWayIdx(probe, c.byCaption), c.idx) << c.text;
    }
}

TEST(QryCdtn, ValueChecksNormalise)
{
    // The value is normalised in place, and a rejected one is left as typed. A date is checked
    // against the calendar, so 2024-2-30 fails, but way 12 (包含) accepts any text because it looks
    // for a part of a date. The adding flag matters for .5, which becomes 0.5 when a condition is
    // added and stays as it is when existing rows are checked.
    struct Case { const char *type; int way; const char *in; bool adding; QryValueCheck res; const char *out; };
    const Case cases[] = {
        {"date", 10, "2024-1-5", true, QryValueCheck::Ok, "2024-01-05"},
        {"date", 15, "2024-01-05 10:30", false, QryValueCheck::Ok, "2024-01-05"},
        {"date", 12, "abc", true, QryValueCheck::Ok, "abc"},
        {"date", 10, "abc", true, QryValueCheck::BadDate, "abc"},
        {"endDate", 20, "2024-2-30", true, QryValueCheck::BadDate, "2024-2-30"},
        {"endDate", 20, "2024-2-3", true, QryValueCheck::Ok, "2024-02-03"},
        {"time", 10, "abc", true, QryValueCheck::Ok, "abc"},
        {"datetime", 10, "abc", true, QryValueCheck::Ok, "abc"},
        {"money", 21, "", false, QryValueCheck::Ok, "0"},
        {"money", 21, ".5", true, QryValueCheck::Ok, "0.5"},
        {"money", 21, ".5", false, QryValueCheck::Ok, ".5"},
        {"int", 21, "-", true, QryValueCheck::BadNumber, "-"},
        {"double", 21, "-3.", true, QryValueCheck::Ok, "-3.0"},
        {"long", 21, "12a", true, QryValueCheck::BadNumber, "12a"},
        {"char(10)", 0, "", true, QryValueCheck::Ok, ""},
    };
    for (const Case &c : cases) {
        const _st_adbdd_field_ f = makeField(c.type);
        QString v = QString::fromUtf8(c.in);
        EXPECT_EQ(CheckQryCdtnValue(&f, c.way, v, c.adding), c.res) << c.type << " " << c.in;
        EXPECT_EQ(v, QString::fromUtf8(c.out)) << c.type << " " << c.in;
    }
    const _st_adbdd_field_ money = makeField("money", "合同金额");
    EXPECT_EQ(QryAddValueMessage(QryValueCheck::BadNumber, &money), QStringLiteral("合同金额必须是数值！"));
    // The row number is printed just as it is passed in.
    EXPECT_EQ(QryRowValueMessage(QryValueCheck::BadNumber, 3, &money), QStringLiteral("第 3 行的 合同金额 必须是数值！"));
    EXPECT_EQ(QryRowValueMessage(QryValueCheck::BadDate, 2, &money),
              QStringLiteral("第 2 行的日期格式不正确，正确的格式为“YYYY-MM-DD”"));
}

TEST(QryCdtn, RowsAndBrackets)
{
    // Makes rows that carry nothing but bracket counts. Their field pointers must be set before
    // the rows go to CheckQryRows.
    auto rows = [](std::initializer_list<std::pair<int, int>> br) {
        QList<_st_QryCdtn> l;
        for (auto [lb, rb] : br) {
            _st_QryCdtn c;
            c.leftBracket = lb;
            c.rightBracket = rb;
            l.append(c);
        }
        return l;
    };
    EXPECT_TRUE(CheckQryBrackets({}));
    EXPECT_TRUE(CheckQryBrackets(rows({{1, 0}, {1, 0}, {0, 1}, {0, 1}})));
    EXPECT_TRUE(CheckQryBrackets(rows({{1, 1}})));
    // Equal totals are not enough: the first row closes a bracket that has not been opened yet.
    EXPECT_FALSE(CheckQryBrackets(rows({{0, 1}, {1, 0}})));
    EXPECT_FALSE(CheckQryBrackets(rows({{1, 0}, {0, 0}})));

    // The rows keep pointers to these definitions, so both must outlive the list.
    const _st_adbdd_field_ money = makeField("money"), day = makeField("date");
    QList<_st_QryCdtn> l = rows({{0, 0}, {0, 0}, {0, 0}});
    l[0].field = &money;
    l[1].field = &day;
    l[1].matchIdx = 10;
    l[1].matchObj = QStringLiteral("2024-3-4");
    l[2].field = &money;
    l[2].matchIdx = 21;
    l[2].matchObj = QStringLiteral("x");
    int fail = 0;
    EXPECT_EQ(CheckQryRows(l, &fail), QryValueCheck::BadNumber);
    // This is the index into the list, counted from 0, so it points at l[2].
    EXPECT_EQ(fail, 2);
    // Rows before the failing one have already been rewritten when the check stops, and they stay
    // that way: the empty amount is now 0 and the date is padded.
    EXPECT_EQ(l[0].matchObj, QStringLiteral("0"));
    EXPECT_EQ(l[1].matchObj, QStringLiteral("2024-03-04"));
}

TEST(QryCdtn, DefCdtnValue)
{
    const _st_adbdd_field_ text = makeField("varchar(20)"), num = makeField("float"), end = makeField("endDate");
    // Starts with a value so that the empty result for the number type shows that out is really
    // cleared.
    QString out = QStringLiteral("x");
    // 0 means the default for the type was used, 1 that a condition supplied the value.
    EXPECT_EQ(GetDefCdtnValue(&text, nullptr, out), 0);
    EXPECT_EQ(out, QStringLiteral("''"));
    EXPECT_EQ(GetDefCdtnValue(&num, nullptr, out), 0);
    EXPECT_TRUE(out.isEmpty());
    EXPECT_EQ(GetDefCdtnValue(&end, nullptr, out), 0);
    EXPECT_EQ(out, u'\'' + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + u'\'');

    // The first condition on this very definition counts; an equal copy does not.
    const _st_adbdd_field_ copy = text;
    // The copy comes first and has the same contents, so a comparison by value would return its
    // text. Fields are compared by address, and of the two conditions on text itself the earlier
    // one wins.
    QList<_st_QryCdtn> cdtns(3);
    cdtns[0].field = &copy;
    cdtns[0].matchObj = QStringLiteral("copy");
    cdtns[1].field = &text;
    cdtns[1].matchObj = QStringLiteral("O'Brien");
    cdtns[2].field = &text;
    cdtns[2].matchObj = QStringLiteral("later");
    EXPECT_EQ(GetDefCdtnValue(&text, &cdtns, out), 1);
    // The result goes into SQL as a literal, so it comes with its quotes and the inner quote is
    // doubled.
    EXPECT_EQ(out, QStringLiteral("'O''Brien'"));
}

}  // namespace qrycdtn_test
