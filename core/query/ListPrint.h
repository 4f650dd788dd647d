// Printing the lists of record views and statistics as ruled tables: one table alone, or two levels
// of a statistics with a page run per upper row.
#pragma once

#include "core/query/AdvPrintSetup.h"
#include "core/query/PrintCtx.h"

class CAdvListCtrl;

// One entry of the page table (three integers): the upper row (from 1, 0 for one table), the first
// row of the printed table (from 1) and the text lines an earlier page already printed.
struct KpListPageEntry
{
    qint32 upper = 0;
    qint32 row = 0;
    qint32 skip = 0;
};
static_assert(sizeof(KpListPageEntry) == 3 * sizeof(int));

// Lays the print out without drawing: replaces *param->pageStarts (delete[]; capacity in steps of 128
// entries, three integers each), sets pageCount, titleOverflow and lastRowPage. The page count, at least 1.
int CountListPages(CPrintCtx *pCtx, _stStatPrintParam *param);
// Draws page param->currPage (from 1) from the page table. 1.
int PrintListPage(CPrintCtx *pCtx, _stStatPrintParam *param);

// Column widths of list over usableWidth into the context's printed (which 0) or upper (which 1)
// array: in proportion to the list's widths, each at least 100 twips, summing to usableWidth.
void CalcListColWidths(CPrintCtx *pCtx, CAdvListCtrl *list, int which, int usableWidth);

// The page table's entries as the counting left them: pageCount + 1 of them.
QList<KpListPageEntry> ListPageEntries(const _stStatPrintParam *param);
