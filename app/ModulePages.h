// The module pictures of the main frame and their tables of clickable areas, both drawn at build
// time from one description (interface/bmp/<id>.png and <id>.area of the application folder).
#pragma once

#include "core/shell/KpMainFrame.h"

#include <QImage>
#include <QList>

// The area table of a picture, ended by an all-zero entry (only that entry when it is missing).
QList<_stHtArea> KP_LoadAreaTable(unsigned bitmapId);
// The rectangle of the first area with the command, or an empty one.
QRect KP_AreaRect(const QList<_stHtArea> &table, int cmdId);

// Picture of a module page: -1 (home) and modules without a page of their own give 2252.
unsigned KP_ModulePicture(int module);
// The nine pictures, in the order the frame loads them.
inline constexpr unsigned KP_MODULE_PICTURES[9] = {2240, 2244, 2245, 2247, 2248, 2249, 2250, 2251, 2252};

// The vendor's web page and service mail address (settings of config\sys\inter\vendor).
QString KP_VendorWebPage();
QString KP_VendorMail();
// Opens the vendor's web page or a mail to the service address in the desktop's programs; where
// the desktop has none, a box gives the address to the user. 1 when the desktop took it.
int KP_OpenVendorWebPage();
int KP_OpenVendorMail();
