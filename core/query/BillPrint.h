// Bill prints from the form page: the page count and the pages of a bill, and the receipt strip.
#pragma once

#include "core/query/AdvPrintSetup.h"
#include "core/query/PrintCtx.h"

struct DetailTableCfg;

// Lays the bill out without drawing: replaces *param->pageStarts by a new array (delete[]) of the
// items each page starts at (page 1 at item 0) and returns the number of pages.
qint16 CountBillPages(CPrintCtx *pCtx, _stBillPrintParam *param, const DetailTableCfg *cfg);
// Draws page param->currPage (from 1) on param->printDC. 1.
int PrintBillPage(CPrintCtx *pCtx, _stBillPrintParam *param, const DetailTableCfg *cfg);
// The receipt strip: its length in centimetres (top margin included), drawn when bDraw is 1;
// -1 when the data object's receipt settings cannot be read or no width is left between the margins.
double PrintBillReceipt(CPrintCtx *pCtx, _stBillPrintParam *param, const DetailTableCfg *cfg, int bDraw);
