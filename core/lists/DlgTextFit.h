// Texts that fit their controls: the dialogs place their controls in fixed rectangles, and the
// fonts here can be wider than the ones the rectangles were made for.
#pragma once

#include <QSize>
#include <QString>
#include <QStringList>
#include <Qt>

class CAdvStatic;
class QLabel;
class QWidget;

// The room the text of the control takes from its text origin (at its width when it wraps).
QSize KP_StaticTextSize(const CAdvStatic *s);
bool KP_StaticTextFits(const CAdvStatic *s);
bool KP_LabelTextFits(const QLabel *l);
// Makes a control's text fit: widens the control inside its parent where no other control is in
// the way, else steps the font down one pixel, else breaks the text into lines and lets the
// control grow down (or up) into free room. The text keeps its alignment.
void KP_FitDlgStatic(CAdvStatic *s, Qt::Alignment align = Qt::AlignLeft);
void KP_FitDlgLabel(QLabel *l);
// Every static with a text and every label of the dialog; the ones placed by an owner keep their
// alignment (left, or centred when the text was centred).
void KP_FitDlgTexts(QWidget *dialog);
// "name: text" of each static or label of the dialog whose text does not fit.
QStringList KP_DlgTextsThatDoNotFit(const QWidget *dialog);
