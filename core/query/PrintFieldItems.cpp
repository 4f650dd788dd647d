/*
 * Draws a record's field texts on a printing device context in twips and puts the old font and
 * mapping mode back, and fills the hooker service slots through which core code reaches the print
 * layer.
 */
#include "core/query/PrintFieldItems.h"

#include "core/query/DlgAdvPrintSetup.h"
#include "core/query/PrintCtx.h"
#include "kpCtrl/KpFonts.h"
#include "platform/print/KpDC.h"

int KP_PrintFieldItems(CDC *dc, const QList<KpPrintFieldItem> &items)
{
    if (!dc || !dc->IsPrinting())
        return 0;
    const int oldMode = dc->SetMapMode(KP_MM_TWIPS);
    const KpDCFont oldFont = dc->GetFont();
    for (const KpPrintFieldItem &it : items) {
        KpDCFont f;
        f.weight = it.fontWeight > 0 ? it.fontWeight : 400;
        // Heights are in twips under the mode set above: the default of 240 is 240 / 20 = 12
        // points.
        f.height = it.fontHeight != 0 ? it.fontHeight : -240;
        // The record names screen faces; print in the print face so widths keep their budget.
        f.face = KP_MapPrintFace(it.fontFace);
        dc->SelectFont(f);
        dc->TextOut(it.x, it.y, it.text);
    }
    dc->SelectFont(oldFont);
    dc->SetMapMode(oldMode);
    return 1;
}

void KP_InstallPrintServices()
{
    KP_HookerServices().printFieldItems = KP_PrintFieldItems;
    KP_HookerServices().getPrinterDevice = GetPrinterDevice;
    KP_HookerServices().advPrintCfg = KP_OpenAdvPrintCfg;
    KP_HookerServices().getPrinterCfg = KP_GetPrinterCfg;
}
