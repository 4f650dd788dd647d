// The statistics view's level arithmetic: placing the stacked level lists and the browser strip,
// the splitters between the lists and their drags, and the columns a detail level shows.
#pragma once

#include <QString>
#include <QtGlobal>

struct _st_adbdd_field_;

constexpr int kStatLevelMax = 6;    // level 0 and five detail levels
constexpr int kStatSplitMax = 5;    // splitter k lies under the list of level k
constexpr int kStatListIdBase = 1056;

struct KpStatRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool operator==(const KpStatRect &o) const = default;
};

// What the layout reads and the splitters it keeps between runs.
struct KpStatLayout {
    int clientLeft = 0;
    int clientRight = 0;
    int clientHeight = 0;                // taken as an unsigned 16-bit number
    int levelCount = 1;                  // levels with a data object (level 0 and the detail levels)
    bool shown[kStatLevelMax] = {};      // the list of the level is shown
    bool manual = false;                 // a splitter was dragged
    KpStatRect split[kStatSplitMax];
    int dragSplit = -1;                  // the splitter being dragged, -1 none
};

// Where the layout puts things: the shown lists (placed[i]) and the browser strip's top.
struct KpStatPlacement {
    bool placed[kStatLevelMax] = {};
    KpStatRect list[kStatLevelMax];
    KpStatRect browser;
};

// Places the shown lists from the top, each "per" high plus an 8-pixel splitter, the last one down
// to 84 pixels above the bottom; after a drag the kept splitters decide. Updates st.split.
KpStatPlacement KP_StatLayoutLevels(KpStatLayout &st);
// The splitter under the point (first hit in order), -1 for none.
int KP_StatSplitHit(const KpStatLayout &st, int x, int y);
// The drag position clamped: 3 under the splitter above (3 for the first), 92 above the bottom.
int KP_StatClampDrag(const KpStatLayout &st, int split, int y);
// Ends a drag of st.dragSplit at y: later splitters move along, the dragged one lies at y,
// the layout becomes manual and runs; the drag is over.
KpStatPlacement KP_StatEndDrag(KpStatLayout &st, int y);
// The drag bar drawn for a splitter at y.
KpStatRect KP_StatDragBar(const KpStatLayout &st, int split, int y);

// Whether a detail level lists the field as a column, given the object's SELECT text for the
// database in use: hidden, separator, image, attachment fields only when print-only; others when
// the SELECT is "*" or names the field followed by ",", else again only when print-only.
bool KP_StatDetailColumn(const _st_adbdd_field_ *f, const QString &selectText);
