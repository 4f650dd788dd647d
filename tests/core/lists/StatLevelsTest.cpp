/*
 * Checks how a statistic's detail lists are stacked above its browser strip and how the splitters
 * between them react to the mouse. The tests fill a KpStatLayout, let KP_StatLayoutLevels place
 * the lists and compare pixel values. That call also writes the splitter rectangles into the same
 * struct, so hit tests and drags need it to run first. The last test stands apart from the
 * geometry: it decides which fields become columns of a detail list.
 */
#include "core/data/DataDefineFile.h"
#include "core/views/StatLevels.h"

#include <gtest/gtest.h>

namespace {
// Switches on the named levels only; the others rely on shown starting out false.
KpStatLayout statLayout(int height, int levels, std::initializer_list<int> shownLevels)
{
    KpStatLayout st;
    st.clientLeft = 0;
    st.clientRight = 600;
    st.clientHeight = height;
    st.levelCount = levels;
    for (int i : shownLevels)
        st.shown[i] = true;
    return st;
}

struct Span {
    int top, bottom;
};
} // namespace

TEST(StatLevels, StacksTheShownListsOverTheBrowserStrip)
{
    struct Case {
        int height, levels;
        std::initializer_list<int> shown;
        std::vector<Span> lists;  // the placed lists from the top
        int browserTop;
    };
    // The strip starts 84 above the bottom, and the space over it is divided by the number of
    // shown lists, less 8 for the splitter gap. For height 484 and two lists that is 400 / 2 - 8 =
    // 192, so the second starts at 200. The last list runs down to the strip and so absorbs the
    // rounding.
    const Case cases[] = {
        {484, 2, {0, 1}, {{0, 192}, {200, 400}}, 400},
        {484, 1, {0}, {{0, 400}}, 400},
        // per = 400 / 3 - 8 = 125
        {484, 3, {0, 1, 2}, {{0, 125}, {133, 258}, {266, 400}}, 400},
        // per = 516 / 6 - 8 = 78
        {600, 6, {0, 1, 2, 3, 4, 5}, {{0, 78}, {86, 164}, {172, 250}, {258, 336}, {344, 422}, {430, 516}}, 516},
        // a hidden middle level leaves no gap
        {484, 3, {0, 2}, {{0, 192}, {200, 400}}, 400},
        // nothing shown: the browser fills the view
        {484, 3, {}, {}, 0},
    };
    for (const Case &c : cases) {
        KpStatLayout st = statLayout(c.height, c.levels, c.shown);
        const KpStatPlacement p = KP_StatLayoutLevels(st);
        std::vector<Span> got;
        for (int i = 0; i < kStatLevelMax; ++i) {
            if (p.placed[i]) {
                // A list stops one pixel short of the client's right edge, while the browser below
                // takes the full 600.
                EXPECT_EQ(p.list[i].left, 0);
                EXPECT_EQ(p.list[i].right, 599);
                got.push_back({p.list[i].top, p.list[i].bottom});
            }
        }
        ASSERT_EQ(got.size(), c.lists.size()) << c.height << "/" << c.levels;
        for (size_t j = 0; j < got.size(); ++j) {
            EXPECT_EQ(got[j].top, c.lists[j].top) << c.height << "/" << c.levels << " list " << j;
            EXPECT_EQ(got[j].bottom, c.lists[j].bottom) << c.height << "/" << c.levels << " list " << j;
        }
        EXPECT_EQ(p.browser, (KpStatRect{0, c.browserTop, 600, c.height}));
    }
}

TEST(StatLevels, LevelsEndAtTheFirstMissingDetailObject)
{
    // Level 2 is marked shown but the object has only one detail level.
    KpStatLayout st = statLayout(484, 2, {0, 1, 2});
    // levelCount wins over shown, so level 1 is the last list and stretches down to the strip.
    const KpStatPlacement p = KP_StatLayoutLevels(st);
    EXPECT_TRUE(p.placed[1]);
    EXPECT_FALSE(p.placed[2]);
    EXPECT_EQ(p.list[1].bottom, 400);
}

TEST(StatLevels, SplittersAreHitInsideTheirGapOnly)
{
    KpStatLayout st = statLayout(484, 2, {0, 1});
    KP_StatLayoutLevels(st);
    ASSERT_EQ(st.split[0], (KpStatRect{0, 192, 600, 200}));
    EXPECT_EQ(KP_StatSplitHit(st, 10, 192), -1);  // the list's last line
    EXPECT_EQ(KP_StatSplitHit(st, 10, 193), 0);
    EXPECT_EQ(KP_StatSplitHit(st, 10, 198), 0);
    EXPECT_EQ(KP_StatSplitHit(st, 10, 199), -1);
    EXPECT_EQ(KP_StatSplitHit(st, 600, 195), -1);
    EXPECT_EQ(KP_StatSplitHit(st, 10, 300), -1);  // no splitter under the last list
}

TEST(StatLevels, DragsAreClampedAndLaterSplittersMoveAlong)
{
    KpStatLayout st = statLayout(484, 3, {0, 1, 2});
    KP_StatLayoutLevels(st);  // splitters 125-133 and 258-266
    EXPECT_EQ(KP_StatClampDrag(st, 0, -40), 3);
    EXPECT_EQ(KP_StatClampDrag(st, 1, 50), 136);   // 3 under the splitter above
    EXPECT_EQ(KP_StatClampDrag(st, 1, 470), 392);  // 92 above the bottom
    EXPECT_EQ(KP_StatDragBar(st, 1, 300), (KpStatRect{0, 300, 600, 304}));

    st.dragSplit = 0;
    // Moving splitter 0 from 125 to 60 is a shift of -65. The later splitter gets the same shift,
    // 258 to 193, so list 1 keeps its height of 125.
    KpStatPlacement p = KP_StatEndDrag(st, 60);
    EXPECT_EQ(st.dragSplit, -1);
    EXPECT_TRUE(st.manual);
    EXPECT_EQ(st.split[0], (KpStatRect{0, 60, 600, 68}));
    EXPECT_EQ(st.split[1].top, 258 - 65);
    EXPECT_EQ(p.list[0].bottom, 60);
    EXPECT_EQ(p.list[1].top, 68);
    EXPECT_EQ(p.list[1].bottom, 193);
    EXPECT_EQ(p.list[2].top, 201);
    EXPECT_EQ(p.list[2].bottom, 400);

    // Dragging far down stops 92 above the bottom; the list above never passes that line.
    st.dragSplit = 1;
    p = KP_StatEndDrag(st, 1000);
    EXPECT_EQ(st.split[1].top, 392);
    EXPECT_EQ(p.list[1].bottom, 392);
    EXPECT_EQ(p.list[2].top, 400);
}

// A finished drag sets manual, and later layouts reuse the stored splitters. The layout with no
// list shown must not overwrite them; an even split would put the first bottom back at 192.
TEST(StatLevels, ManualLayoutIsKeptWhenTheListsComeBack)
{
    KpStatLayout st = statLayout(484, 2, {0, 1});
    KP_StatLayoutLevels(st);
    st.dragSplit = 0;
    KP_StatEndDrag(st, 100);
    // Back to the input page: the lists go away, then a new result shows them again.
    st.shown[0] = st.shown[1] = false;
    KP_StatLayoutLevels(st);
    st.shown[0] = st.shown[1] = true;
    const KpStatPlacement p = KP_StatLayoutLevels(st);
    EXPECT_EQ(p.list[0].bottom, 100);
    EXPECT_EQ(p.list[1].top, 108);
}

TEST(StatLevels, SmallHeightsWrapAsSixteenBitNumbers)
{
    // Below 84 pixels the limits wrap to large numbers, as the layout always took them.
    KpStatLayout st = statLayout(60, 1, {0});
    const KpStatPlacement p = KP_StatLayoutLevels(st);
    // 60 - 84 is -24, which reads as 65512 in an unsigned 16-bit number.
    EXPECT_EQ(p.list[0].bottom, 65536 - 24);
}

TEST(StatLevels, DetailColumnRule)
{
    struct Case {
        const char *name, *type, *ctrl, *select;
        bool listed;
    };
    // A field is listed when the select text is "*" or holds its name followed by a comma. Hidden
    // controls, separators, images and attachments stay out even under "*". A printonly type or
    // control lets a field in although the select text does not name it, and it outweighs hidden.
    const Case cases[] = {
        {"amount", "money", "", "*", true},
        {"amount", "money", "", "billId,amount,memo", true},
        {"amount", "money", "", "billId,memo,amount", false},  // not followed by ","
        {"amount", "money", "", "billId,memo", false},
        {"amount", "money", "hidden", "*", false},
        {"amount", "money", "qryHdn", "*", false},
        {"line", "Separater", "", "*", false},
        {"separater_1", "text", "", "*", false},
        {"photo", "image", "", "*", false},
        {"files", "attach", "", "*", false},
        {"sign", "PrintOnly", "", "billId", true},
        {"sign", "text", "|printonly|hidden", "billId", true},
        {"sign", "text", "|printonly|", "billId", true},
    };
    for (const Case &c : cases) {
        _st_adbdd_field_ f;
        f.fldName = QString::fromLatin1(c.name);
        f.dataType = QString::fromLatin1(c.type);
        f.inputCtrl = QString::fromLatin1(c.ctrl);
        EXPECT_EQ(KP_StatDetailColumn(&f, QString::fromLatin1(c.select)), c.listed)
            << c.name << " " << c.type << " " << c.ctrl << " " << c.select;
    }
    EXPECT_FALSE(KP_StatDetailColumn(nullptr, QStringLiteral("*")));
}
