// Where dialogs open: a dialog without a position of its own opens centred on the main window, and
// every dialog fits the available area of its screen (made smaller when it is larger, moved inside).
#pragma once

#include <QRect>

class QWidget;

// Installs the placement on the application once (later calls do nothing).
void KP_InstallDialogPlacement();
// The rectangle of a window of frame size `size` centred on `over` (or kept at `at` when `keep`),
// moved and cut into `avail`.
QRect KP_PlaceDialogRect(const QRect &avail, const QRect &over, const QSize &size, bool keep, const QPoint &at);
