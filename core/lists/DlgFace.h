// The faces of the borderless dialogs: the hover-static set-up and the drag-by-face handler they
// share.
#pragma once

#include <QFont>
#include <QImage>
#include <QRect>
#include <QString>

class CAdvStatic;
class QMouseEvent;
class QWidget;

// The hover statics of the borderless dialogs: one placed in pixels, its text placed by the text
// origin (vertically centred), a picture button (hover picture, hand cursor, centred text), the
// close mark. Pictures that are not installed are drawn at the control's size.
CAdvStatic *KP_AddDlgStatic(QWidget *dialog, int id, const QString &text, const QRect &px);
// The dialog's own static of that control id, or null.
CAdvStatic *KP_DlgStatic(const QWidget *dialog, int id);
void KP_AlignStaticText(CAdvStatic *s, Qt::Alignment align);
// The dialogs' "宋体" of the pixel size and weight (with its Linux stand-ins).
QFont KP_DlgSongti(int px, QFont::Weight weight);
// The installed picture of the id, or the drawn one registered under it at the control's size.
void KP_EnsureDlgBitmap(unsigned id, const QImage &drawn);
void KP_SetDlgButton(CAdvStatic *s, unsigned hoverBmp);
void KP_SetDlgCloseMark(CAdvStatic *s, bool drawnFace);
// Picture 208 (the tick of a switch that is on), or a drawn tick of its size.
QImage KP_DlgTickMark();

// Lets a borderless dialog be dragged by its bare face (call from mousePressEvent); a press on a
// child control is left to the control. True when a move began.
bool DragByBody(QWidget *dialog, QMouseEvent *e);
// Paints a borderless dialog's face: its background picture, or a drawn face with a title band.
void PaintDlgFace(QWidget *dialog, const QImage &bg, int titleBand);
// The same with a band of 28 pixels that carries the title when the picture is missing.
void PaintDlgFace(QWidget *dialog, const QImage &bg, const QString &title);
