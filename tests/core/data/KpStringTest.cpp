/*
 * Checks CKpString's text helpers that do not build SQL: amounts in Chinese capital numerals,
 * number prefixes, padding, NUL-separated lists, GUIDs, GBK conversion, pinyin codes and quoting.
 * The tests are independent of each other and mostly compare a table of inputs with exact outputs.
 * The pinyin tests also read the table g_kpPYLevel2 directly and compare the function's result
 * with its entries. The clipboard test is the exception, as it works on the system's shared
 * clipboard.
 */
#include "core/data/KpString.h"
#include "platform/sys/Gbk.h"
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

TEST(KpString, ConvertMoney)
{
    // 整 closes an amount that has no 分. A run of zeros inside the number is read as a single 零, as
    // in 壹亿零壹万, and a zero in the units of 元 puts 零 before the 角: 10.5 has it, 12.5 does not.
    // 0.001 leaves only the 整. Zero gives an empty text, and so do amounts from 1000000000 up in
    // either direction.
    const struct {
        double amount;
        const char *text;
    } cases[] = {
        {12.5, "人民币:壹拾贰元伍角整"},
        {10.05, "人民币:壹拾元零伍分"},
        {10.5, "人民币:壹拾元零伍角整"},
        {0.23, "人民币:贰角叁分"},
        {100, "人民币:壹佰元整"},
        {100010000, "人民币:壹亿零壹万元整"},
        {1234567.89, "人民币:壹佰贰拾叁万肆仟伍佰陆拾柒元捌角玖分"},
        {-5, "人民币:负伍元整"},
        {0.001, "人民币:整"},
        {999999999.99, "人民币:玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾玖元玖角玖分"},
        {20.30, "人民币:贰拾元零叁角整"},
        {200005, "人民币:贰拾万零伍元整"},
        {100000000, "人民币:壹亿元整"},
        {100000001, "人民币:壹亿零壹元整"},
        {110000000, "人民币:壹亿壹仟万元整"},
        {1001, "人民币:壹仟零壹元整"},
        {0.05, "人民币:伍分"},
        {3.999, "人民币:叁元玖角玖分"}, // truncated to hundredths, not rounded
        {0, ""},
        {1000000000, ""},
        {-1000000000, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CKpString::ConvertMoney(c.amount), QString::fromUtf8(c.text)) << c.amount;
}

TEST(KpString, GetValidNumPart)
{
    // The output is the leading run of number characters, and the result is 1 only if that run is
    // the whole text: "12.5元" gives 12.5 and 0. Points are not counted, so 1.2.3 passes.
    // Normalizing adds a 0 on the side of the point that has no digit, turning "-.5" into -0.5 and
    // "5." into 5.0.
    const struct {
        const char *text;
        int normalize;
        const char *out;
        int result;
    } cases[] = {
        {"12.5元", 0, "12.5", 0},   {"-.5", 1, "-0.5", 1}, {".", 1, "0.0", 1},  {"123", 0, "123", 1},
        {"-12", 0, "-12", 1},      {"1.2.3", 0, "1.2.3", 1}, {"abc", 0, "", 0}, {"5.", 1, "5.0", 1},
        {"-.", 1, "-0.0", 1},      {"-x", 0, "-", 0},
    };
    for (const auto &c : cases) {
        QString out = "junk";
        EXPECT_EQ(CKpString::GetValidNumPart(QString::fromUtf8(c.text), out, c.normalize), c.result) << c.text;
        EXPECT_EQ(out, QString::fromUtf8(c.out)) << c.text;
    }
    // With nothing to read, or just a sign when normalizing, the result is 0 and the output keeps
    // its old content, so callers must look at the result first.
    QString out = "keep";
    EXPECT_EQ(CKpString::GetValidNumPart("", out, 1), 0);
    EXPECT_EQ(CKpString::GetValidNumPart("-", out, 1), 0);
    EXPECT_EQ(out, "keep");
}

TEST(KpString, PadStrToStr)
{
    QString t = "7";
    CKpString::PadStrToStr(t, "0", 3);
    EXPECT_EQ(t, "007");
    t = "7";
    // The pad is put in front whole until the length is reached, so a longer pad can overshoot: 7,
    // 007, 00007 for a length of 4. An empty pad could never reach it and leaves the text alone.
    CKpString::PadStrToStr(t, "00", 4);
    EXPECT_EQ(t, "00007");
    t = "7";
    CKpString::PadStrToStr(t, "", 4);
    EXPECT_EQ(t, "7");
    t = "12345";
    CKpString::PadStrToStr(t, "0", 3);
    EXPECT_EQ(t, "12345");
}

TEST(KpString, NulSeparatedLists)
{
    // An empty list becomes a null text. That is what distinguishes it from a list with one empty
    // text, which is empty but not null, so callers need isNull and not isEmpty.
    QString b = "stale";
    CKpString::Arr2BSTR(b, {});
    EXPECT_TRUE(b.isNull());
    QStringList arr{"x"};
    CKpString::BSTR2Arr(QString(), arr);
    EXPECT_TRUE(arr.isEmpty());

    const QStringList lists[] = {{"a"}, {"a", "bc", "中文"}, {"a", "", "b"}, {"", "z"}};
    for (const auto &l : lists) {
        CKpString::Arr2BSTR(b, l);
        QStringList back;
        CKpString::BSTR2Arr(b, back);
        EXPECT_EQ(back, l);
    }
    // The NUL stands between the items only; there is none after the last.
    CKpString::Arr2BSTR(b, {"ab", "c"});
    EXPECT_EQ(b, QString("ab") + QChar(0) + "c");
    // one empty text is an empty text, not none
    CKpString::Arr2BSTR(b, {QString()});
    EXPECT_FALSE(b.isNull());
    EXPECT_TRUE(b.isEmpty());
}

TEST(KpString, GuidTexts)
{
    // The third group is in lower case and the rest in upper case, so GUID texts should not be
    // compared with a fixed case in mind. Argument 1 gives hyphens, 0 the same 32 digits without
    // them. Only the hyphenated ones enter the set, hence 50.
    QSet<QString> seen;
    for (int i = 0; i < 50; ++i) {
        QString g;
        ASSERT_EQ(CKpString::GetNewGUID(g, 1), 1);
        EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9a-f]{4}-[0-9A-F]{4}-[0-9A-F]{12}$").match(g).hasMatch())
            << g.toStdString();
        seen.insert(g);
        ASSERT_EQ(CKpString::GetNewGUID(g, 0), 1);
        EXPECT_TRUE(QRegularExpression("^[0-9A-F]{12}[0-9a-f]{4}[0-9A-F]{16}$").match(g).hasMatch()) << g.toStdString();
    }
    EXPECT_EQ(seen.size(), 50);
}

TEST(KpString, TransWSToMBS)
{
    char *mb = nullptr;
    ASSERT_EQ(CKpString::TransWSToMBS(&mb, QStringLiteral("装饰ab")), 1);
    // The literal is split because a hex escape takes every hex digit that follows: unsplit, \xCE
    // would swallow the a and the b.
    EXPECT_EQ(QByteArray(mb), QByteArray("\xD7\xB0\xCA\xCE" "ab"));
    // The function allocates the buffer with new[] and the caller owns it. It must be released
    // before mb is passed again, or the first buffer is lost.
    delete[] mb;
    // A character outside GBK ends the copy.
    ASSERT_EQ(CKpString::TransWSToMBS(&mb, QString("ab") + QChar(0x0E01) + "cd"), 1);
    EXPECT_EQ(QByteArray(mb), QByteArray("ab"));
    delete[] mb;
}

TEST(KpString, Clipboard)
{
    const QString text = QStringLiteral("装饰 clipboard");
    // Replaces whatever the user's clipboard holds. A result of 0 means that it could not be
    // written, and the test is then skipped.
    if (CKpString::WriteStrToClipboard(text) == 0)
        GTEST_SKIP() << "no clipboard on this platform";
    EXPECT_EQ(CKpString::ReadStrFromClipboard(), text);
}

// The size has to match the definition: 32 rows of 94 entries are 3008, plus the closing NUL.
extern const char g_kpPYLevel2[3009];

TEST(KpString, PinyinHelperCode)
{
    const struct {
        const char *text;
        const char *code;
    } cases[] = {
        {"装饰工程ABC", "zsgcabc"},
        {"啊", "a"},           // 1601, first of A
        {"剥", "b"},           // 1637, first of B
        {"座", "z"},           // 5589, last of level 1
        {"亍", "c"},           // 5601, first of level 2
        {"丌", "j"},
        {"鼾齄", "hz"},        // 8793, 8794: last of level 2
        {"a1-中，国", "a1-z，g"}, // full-width comma (zone 3) stays
        {"", ""},
        {"ab\u0e01cd", "ab"},   // outside GBK: the copy ends there
        {"镕", "r"},           // a GBK character outside GB2312 stays
    };
    for (const auto &c : cases) {
        QString out = "junk";
        CKpString::GetPYHelperCode(QString::fromUtf8(c.text), out);
        if (QString::fromUtf8(c.text) == QStringLiteral("镕"))
            EXPECT_EQ(out, QStringLiteral("镕"));
        else
            EXPECT_EQ(out, QString::fromUtf8(c.code)) << c.text;
    }
    // A long text is not cut.
    QString longText = QString(3000, QChar(0x88C5)); // 装
    QString out;
    CKpString::GetPYHelperCode(longText, out);
    EXPECT_EQ(out, QString(3000, QLatin1Char('z')));
}

TEST(KpString, PinyinTableCoversLevel2)
{
    // QByteArray stops at the first NUL, so a length of 3008 also proves that there is none among
    // the entries.
    EXPECT_EQ(QByteArray(g_kpPYLevel2).size(), 3008);
    EXPECT_TRUE(QByteArray(g_kpPYLevel2).startsWith(
        "CJWGNSPGCGNE[Y[BTYYZDXYKYGT[JNNJQMBSGZSCYJSYY[PGKBZGY[YWJKGKLJYWKPJQHY[W[DZLSGMRYPYWWCCKZNKYYG"));
    // Starts at the second row because the first also contains [ entries, which would fail the
    // test for letters.
    for (int i = 94; i < 3008; ++i)
        ASSERT_TRUE(g_kpPYLevel2[i] >= 'A' && g_kpPYLevel2[i] <= 'Z') << i;
    // every level-2 character maps to its table entry
    for (int b1 = 0xD8; b1 <= 0xF7; ++b1)
        for (int b2 = 0xA1; b2 <= 0xFE; b2 += 31) {
            // The step of 31 visits 0xA1, 0xC0, 0xDF and 0xFE, so both ends of each row are
            // covered. The index is the row times 94 plus the column: bytes D9 A1 give 1*94 + 0 =
            // 94.
            const char gb[3] = {char(b1), char(b2), 0};
            QString out;
            CKpString::GetPYHelperCode(kp::sys::fromGbk(QByteArray(gb)), out);
            ASSERT_EQ(out, QString(QChar(g_kpPYLevel2[(b1 - 0xD8) * 94 + b2 - 0xA1])).toLower());
        }
}

TEST(KpString, QuotingDoublesEveryQuote)
{
    // Each quote is doubled on its own, even where two already stand together: a'b''c becomes
    // a''b''''c. A value must therefore be quoted exactly once. QuotedLiteral adds the enclosing
    // quotes, QuoteValue does not.
    const struct {
        const char16_t *in, *quoted;
    } cases[] = {{u"", u""}, {u"abc", u"abc"}, {u"'", u"''"}, {u"a'b''c", u"a''b''''c"}, {u"'x'", u"''x''"}, {u"客'户", u"客''户"}};
    for (const auto &c : cases) {
        const QString in = QString::fromUtf16(c.in);
        EXPECT_EQ(CKpString::QuoteValue(in), QString::fromUtf16(c.quoted)) << qPrintable(in);
        EXPECT_EQ(CKpString::QuotedLiteral(in), u'\'' + QString::fromUtf16(c.quoted) + u'\'') << qPrintable(in);
    }
    const QString many(100000, u'\'');
    EXPECT_EQ(CKpString::QuoteValue(many), QString(200000, u'\''));
}
