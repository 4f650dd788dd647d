/*
 * Checks the paper table: finding an index by name, whatever the case, and the size and device
 * code stored under it.
 */
#include "platform/print/PaperTable.h"

#include <gtest/gtest.h>

TEST(PaperTable, LookupAndSizes)
{
    // The unknown Letter gets index 0, the same as A4.
    const struct {
        const char16_t *name;
        int idx;
    } cases[] = {{u"a4", 0}, {u"A3", 1}, {u"B5", 4}, {u"b4", 3}, {u"241三等分", 7}, {u"自定义", 8},
                 {u"Letter", 0}, {u"", 9}};
    for (const auto &c : cases)
        EXPECT_EQ(GetPaperIdx(QString::fromUtf16(c.name)), c.idx) << QString::fromUtf16(c.name).toStdString();
    EXPECT_DOUBLE_EQ(KP_PaperEntry(0).widthTwips, 21.0 / 2.54 * 1440);
    EXPECT_EQ(KP_PaperEntry(4).devCode, 13);
    EXPECT_DOUBLE_EQ(KP_PaperEntry(6).heightCm, 13.95);
    EXPECT_EQ(KP_PaperEntry(99).devCode, 9);   // out of range: the default
}
