/*
 * Checks how text is split into lines for a given width, and which installed fonts the face names
 * lead to. The wrapping is tried first with a measurer of fixed character width, where every break
 * can be worked out by hand, and then with real font metrics, where the result is checked by its
 * properties. The font test needs the named CJK fonts on the machine.
 */
#include "kpCtrl/KpFonts.h"
#include "kpCtrl/PrtUtil.h"

#include <QFontMetricsF>
#include <gtest/gtest.h>

namespace {
// Every character is 10 units wide.
class FixedMeasurer : public CPrtTextMeasurer
{
public:
    int GetFitCount(const QString &s, long nMax) const override
    {
        // Width 40 fits four characters and width 5 none; a negative width counts as 0. The result
        // never exceeds the length of s.
        return int(qMin<long>(s.size(), qMax(0L, nMax) / 10));
    }
};

struct WrapCase {
    const char *name;
    QString text;
    long width;
    QStringList lines;
};
} // namespace

TEST(PrtUtil, WrapCasesWithFixedWidths)
{
    const QString nl(QChar(u'\n'));
    const QString cr(QChar(u'\r'));
    // A line feed at either end adds no line, while two in the middle leave an empty one. In the
    // last case width 30 is filled by "abc", so the carriage return begins the next line and the
    // line feed ends it.
    const WrapCase cases[] = {
        {"empty", QString(), 100, {}},
        {"fits", "abc", 100, {"abc"}},
        {"trailing line feed", "abc" + nl, 100, {"abc"}},
        {"leading line feed", nl + "abc", 100, {"abc"}},
        {"two line feeds", "ab" + nl + nl + "cd", 100, {"ab", "", "cd"}},
        {"narrower than a character", "abcd", 5, {"a", "b", "c", "d"}},
        {"ten by four", "0123456789", 40, {"0123", "4567", "89"}},
        {"break inside a word, spaces kept", "ab cdef gh", 40, {"ab c", "def ", "gh"}},
        {"carriage return measured", "abc" + cr + nl + "d", 30, {"abc", cr, "d"}},
    };
    FixedMeasurer dc;
    for (const WrapCase &c : cases) {
        QStringList lines;
        EXPECT_EQ(CPrtUtil::GetRowsNeeded(&dc, c.width, c.text, &lines), c.lines.size()) << c.name;
        EXPECT_EQ(lines, c.lines) << c.name;
        // Without a list the count must be the same.
        EXPECT_EQ(CPrtUtil::GetRowsNeeded(&dc, c.width, c.text, nullptr), c.lines.size()) << c.name;
    }
}

TEST(PrtUtil, AppendsAfterExistingLines)
{
    FixedMeasurer dc;
    QStringList lines{"kept"};
    EXPECT_EQ(CPrtUtil::GetRowsNeeded(&dc, 20, QStringLiteral("abcd"), &lines), 2);
    EXPECT_EQ(lines, (QStringList{"kept", "ab", "cd"}));
}

TEST(PrtUtil, RealFontBreaksAtLastFittingCharacter)
{
    const QFont font = KP_MakePixelFont(QStringLiteral(u"宋体"), 12);
    const QFontMetricsF fm(font);
    const QString text = QStringLiteral(u"装饰工程管理系统的打印换行测试文本 with some latin words");
    // Dividing by 3.5 makes at least four lines certain, since three could hold only three widths.
    const long width = long(fm.horizontalAdvance(text) / 3.5);
    QStringList lines;
    const int n = CPrtUtil::GetRowsNeeded(fm, width, text, &lines);
    ASSERT_GE(n, 4);
    EXPECT_EQ(lines.join(QString()), text);
    for (int i = 0; i < lines.size(); ++i) {
        EXPECT_LE(fm.horizontalAdvance(lines[i]), qreal(width)) << i;
        if (i + 1 < lines.size()) { // one more character would not have fitted
            EXPECT_GT(fm.horizontalAdvance(lines[i] + lines[i + 1].at(0)), qreal(width)) << i;
        }
    }
    lines.clear();
    EXPECT_EQ(CPrtUtil::GetRowsNeeded(fm, 100000, QStringLiteral(u"宋体"), &lines), 1);
    // A width too small for one character still puts one on each line, so wrapping comes to an
    // end.
    EXPECT_EQ(CPrtUtil::GetRowsNeeded(fm, 1, QStringLiteral(u"宋体"), nullptr), 2);
}

TEST(KpFonts, FacesMapToInstalledCjkFonts)
{
    EXPECT_EQ(KP_MapFontFace(QStringLiteral(u"宋体")), "Noto Serif CJK SC");
    EXPECT_EQ(KP_MapFontFace(QStringLiteral(u"黑体")), "Noto Sans CJK SC");
    EXPECT_EQ(KP_MapFontFace(QStringLiteral(u"幼圆")), "Noto Sans CJK SC");
    EXPECT_EQ(KP_MapFontFace("Arial"), "Arial");
    // Paper takes the installed monospaced family for every face.
    for (const char16_t *face : {u"宋体", u"黑体", u"Arial"}) {
        const QString fam = KP_MapPrintFace(QString::fromUtf16(face));
        EXPECT_EQ(fam, "Noto Sans Mono CJK SC");
        EXPECT_EQ(QFontInfo(QFont(fam)).family(), fam);
    }
    const QFont f = KP_MakePointFont(QStringLiteral(u"宋体"), 90);
    EXPECT_EQ(f.pixelSize(), 12);
    EXPECT_TRUE(QFontInfo(f).family().contains("CJK")) << QFontInfo(f).family().toStdString();
}
