// Field texts of a record drawn on the print device context.
#pragma once
#include "core/base/KpHookerServices.h"

// Draws items (positions in twips, y at or below 0) on dc; 1 when drawn, 0 without a device.
int KP_PrintFieldItems(CDC *dc, const QList<KpPrintFieldItem> &items);

// Provides the print layer's hooker slots.
void KP_InstallPrintServices();
