/*
 * Runs a table of texts through both tokenizer calls, one taking the list by reference and the
 * other by pointer, and compares the lists they leave. The last argument governs empty fields:
 * with 0 they are dropped, with 1 those between separators are kept. Further tests cover an empty
 * text and separators other than the bar.
 */
#include "platform/sys/StringTokenizer.h"
#include <gtest/gtest.h>

namespace {
struct TokCase {
    const char *text;
    QStringList keep0;
    QStringList keep1;
};
} // namespace

TEST(StringTokenizer, TableOfCases)
{
    const QString E;
    // With 1, an empty field at the very start or end is still dropped: "||" splits into three
    // empty fields and only the middle one stays.
    const TokCase cases[] = {
        {"abc", {"abc"}, {"abc"}},
        {"a|b", {"a", "b"}, {"a", "b"}},
        {"a|b|", {"a", "b"}, {"a", "b"}},
        {"|a", {"a"}, {"a"}},
        {"a||b", {"a", "b"}, {"a", E, "b"}},
        {"||", {}, {E}},
        {"|", {}, {}},
        {"a|||b", {"a", "b"}, {"a", E, E, "b"}},
        {"|a||", {"a"}, {"a", E}},
        {"中文|字段", {"中文", "字段"}, {"中文", "字段"}},
    };
    CStringTokenizer tok;
    for (const auto &c : cases) {
        QString text = QString::fromUtf8(c.text);
        // The old entry must vanish, because a non-empty text replaces the list.
        QStringList out{"old"};
        tok.GetStringArray2(out, text, QLatin1Char('|'), 0);
        EXPECT_EQ(out, c.keep0) << c.text;
        out = QStringList{"old"};
        tok.GetStringArray(&out, text, QLatin1Char('|'), 1);
        EXPECT_EQ(out, c.keep1) << c.text;
    }
}

TEST(StringTokenizer, EmptyTextLeavesArray)
{
    CStringTokenizer tok;
    QString empty;
    QStringList out{"x", "y"};
    tok.GetStringArray2(out, empty, QLatin1Char('|'), 1);
    EXPECT_EQ(out, (QStringList{"x", "y"}));
    tok.GetStringArray(&out, empty, QLatin1Char(','), 0);
    EXPECT_EQ(out, (QStringList{"x", "y"}));
}

TEST(StringTokenizer, OtherSeparators)
{
    CStringTokenizer tok;
    QString t = "a,b;c,";
    QStringList out;
    tok.GetStringArray2(out, t, QLatin1Char(','), 0);
    EXPECT_EQ(out, (QStringList{"a", "b;c"}));
    tok.GetStringArray2(out, t, QLatin1Char(';'), 0);
    EXPECT_EQ(out, (QStringList{"a,b", "c,"}));
}
