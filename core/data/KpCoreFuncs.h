// Free functions of the core that every part uses: the system's message box, help, the
// system-version test and the resizing of dialogs painted with a background picture.
#pragma once

#include <QImage>
#include <QSize>
#include <QString>

class QLineEdit;

class QWidget;

// The program's main window (the application object sets it; null before and after).
QWidget *KP_GetMainWnd();
void KP_SetMainWnd(QWidget *w);

// Shows the box with the product title as caption; the pressed button's id (IDOK, IDYES, ...).
// Callable from any thread.
int KP_AfxMessageBox(const QString &text, unsigned type = 0x40, unsigned helpId = 0);
// The window that owns a box shown now (the rules of KP_AfxMessageBox); may be null.
QWidget *KP_MessageBoxOwner();
// false, after the information box with message and with the focus put into edit, when edit is empty.
bool KP_CheckFilled(QLineEdit *edit, const QString &message);
// Opens the help topic (command 15: a context number); 1 when it was shown.
int KP_Help(quint32 data, unsigned command = 15);
// With KP_STARTUP_TRACE set, writes "kp-startup WHAT" to standard error at once (the start-up
// benchmark times the lines as they arrive).
void KP_StartupMark(const char *what);
// This system answers as the newer systems do.
int KP_OS_VER_BE_VISTA();
// Sizes the dialog to its background picture, scaling every child's rectangle by the ratio of
// the widths when they differ. Always 1.
int KP_AdjustSizeForDPI(QWidget *dialog, unsigned bitmapId);
int KP_AdjustSizeForDPI(QWidget *dialog, const QSize &bitmapSize);

// Pictures of the interface folder by resource number: <app>/interface/bmp/<id>.png.
QString KP_BitmapPath(unsigned bitmapId);
QImage KP_LoadBitmap(unsigned bitmapId);
