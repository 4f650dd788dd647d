/*
 * Computes where the statistics view's stacked lists, splitters and browser strip lie, using
 * numbers only and touching no window. KP_StatLayoutLevels is the centre: it writes the splitters
 * into the layout, the hit test and the clamp read them, and KP_StatEndDrag changes them and runs
 * the layout again. The column test at the end stands apart from this.
 */
#include "core/views/StatLevels.h"

#include "core/data/DataDefineFile.h"
#include "core/query/QrySql.h"

#include <algorithm>

KpStatPlacement KP_StatLayoutLevels(KpStatLayout &st)
{
    KpStatPlacement out;
    const quint16 h = quint16(st.clientHeight);
    int n = 0;
    for (int i = 0; i < kStatLevelMax && i < st.levelCount; ++i)
        n += st.shown[i] ? 1 : 0;
    const int limitA = quint16(h - 92);
    const int limitB = quint16(h - 84);
    // Height 500 with three shown lists gives 416 / 3 - 8 = 130: the lists lie at 0-130, 138-268
    // and 276-416, and the browser strip at 416-500.
    const int per = n ? int(quint16(quint16(h - 84) / n - 8)) : 0;
    int y = 0;
    int k = 0;
    for (int i = 0; i < kStatLevelMax; ++i) {
        if (i > 0 && i >= st.levelCount)
            break;
        if (!st.shown[i])
            continue;
        const int top = y;
        int bottom;
        // Every shown list but the last has a splitter under it; the last one takes what is left.
        if (k < n - 1) {
            if (st.manual && i < kStatSplitMax) {
                bottom = std::min(st.split[i].top, limitA);
                y = std::min(st.split[i].bottom, limitB);
            } else {
                bottom = std::min(y + per, limitB);
                // Splitters are indexed by level, not by position among the shown lists, so a
                // hidden level's splitter keeps its old values.
                if (i < kStatSplitMax)
                    st.split[i] = {st.clientLeft, bottom, st.clientRight, y + per + 8};
                y = y + per + 8;
            }
            ++k;
        } else {
            bottom = limitB;
            y = limitB;
        }
        out.placed[i] = true;
        out.list[i] = {st.clientLeft, top, st.clientRight - 1, bottom};
    }
    out.browser = {st.clientLeft, y, st.clientRight, int(h)};
    return out;
}

int KP_StatSplitHit(const KpStatLayout &st, int x, int y)
{
    for (int k = 0; k < kStatSplitMax; ++k) {
        const KpStatRect &r = st.split[k];
        // A splitter never laid out has bottom 0 and cannot be hit. One pixel is trimmed at each
        // edge: 130-138 answers to 131 through 136.
        if (r.bottom > 0 && x >= r.left && x < r.right && y >= r.top + 1 && y < r.bottom - 1)
            return k;
    }
    return -1;
}

int KP_StatClampDrag(const KpStatLayout &st, int split, int y)
{
    const int low = split > 0 ? st.split[split - 1].bottom + 3 : 3;
    y = std::max(y, low);
    // The upper limit is applied last, so it wins when the two limits cross.
    return std::min(y, int(quint16(st.clientHeight)) - 92);
}

KpStatPlacement KP_StatEndDrag(KpStatLayout &st, int y)
{
    const int d = st.dragSplit;
    if (d < 0 || d >= kStatSplitMax)
        return KP_StatLayoutLevels(st);
    y = KP_StatClampDrag(st, d, y);
    // Must be taken before the old top is overwritten. Dragging a splitter from 130 to 150 moves
    // the next one from 268 to 288.
    const int delta = y - st.split[d].top;
    for (int j = d + 1; j < kStatSplitMax; ++j) {
        st.split[j].top += delta;
        st.split[j].bottom += delta;
    }
    st.split[d].top = y;
    st.split[d].bottom = y + 8;
    st.manual = true;
    KpStatPlacement out = KP_StatLayoutLevels(st);
    st.dragSplit = -1;
    return out;
}

KpStatRect KP_StatDragBar(const KpStatLayout &st, int split, int y)
{
    // Clamping lets a split of -1 be passed; the first splitter's width is used then.
    const KpStatRect &r = st.split[std::clamp(split, 0, kStatSplitMax - 1)];
    return {r.left, y, r.right, y + 4};
}

bool KP_StatDetailColumn(const _st_adbdd_field_ *f, const QString &selectText)
{
    if (!f)
        return false;
    const QString &ctrl = f->inputCtrl;
    // Print-only fields pass whatever the other tests say.
    const bool printOnly = IsQryPrintOnlyField(f);
    const bool excluded = ctrl.contains(QLatin1String("hidden")) || ctrl.contains(QLatin1String("qryHdn")) ||
                          f->dataType.compare(QLatin1String("separater"), Qt::CaseInsensitive) == 0 ||
                          f->fldName.startsWith(QLatin1String("separater_"), Qt::CaseInsensitive) ||
                          f->dataType.contains(QLatin1String("image")) ||
                          f->dataType.contains(QLatin1String("attach")) || printOnly;
    if (excluded)
        return printOnly;
    if (selectText == QLatin1String("*") || selectText.contains(f->fldName + u','))
        return true;
    return printOnly;
}
