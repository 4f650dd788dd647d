// Page DOM and script helpers: the only way the program reads and writes a live page, plus the texts
// that travel with the page protocol, the picture-fit helpers and the GB byte-length helpers.
#pragma once

#include "platform/html/HtmlDocument.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariant>

class CDC;
class QPainter;

using kp::html::HtmlDocument;
using kp::html::HtmlElem;

class CHtmlUtil
{
public:
    // Calls the page-script function with text arguments; the script's value into *pResult when given.
    static bool CallJScript(HtmlDocument *pDoc, const QString &strFunc, const QStringList &arrArgs,
                            QVariant *pResult = nullptr);
};

// "body" (any case) means the document body.
bool SetHtmlElemAttr(const QString &strName, HtmlDocument *pDoc, const QString &strAttr, const QString &strValue);
bool HtmlElemExists(const QString &strName, HtmlDocument *pDoc);
QString GetHtmlElemAttr(const QString &strName, HtmlDocument *pDoc, const QString &strAttr);
QString GetHtmlElemInnerHtml(const QString &strName, HtmlDocument *pDoc);
// Position of the element (or, when elem is 0, of the element named strName) in the page's client area.
bool GetHtmlElemPagePos(HtmlDocument *pDoc, HtmlElem elem, const QString &strName, int &x, int &y);
// Focuses the element when it has an onfocus handler.
bool FocusHtmlElem(const QString &strName, HtmlDocument *pDoc);
// Focuses the first input of the data object's form.
void FocusFirstInput(HtmlDocument *pDoc, int doIdx, int bSkipKey);
// Appends one cell to the row for each "<td" of the row text.
bool InsertCellsFromHtml(const QString &strRowHtml, HtmlDocument *pDoc, HtmlElem row);
// The cells InsertCellsFromHtml makes of a row text: their attributes and inner markup.
QList<kp::html::HtmlCell> ParseRowCells(const QString &strRowHtml);
// The value of one pair "|key=value|" of the element's kpExtAttr.
bool GetHtmlElemExtAttr(HtmlDocument *pDoc, const QString &strName, const QString &strKey, QString &strValue);

void StripHtmlTags(const QString &strText, QString &strOut);
void EncodeURIText(QString &strText);
void DecodeURIText(QString &strText);
QString BuildBaseEncodeURIJs();

// Image scale record: width, height, width / box width, height / box height.
struct _stImgScale
{
    float fWidth = 0, fHeight = 0, fScaleX = 0, fScaleY = 0;
};

// A new image (owned by the caller), or null. A missing or unreadable file still gives an image of size 0.
QImage *LoadImageFromPath(const QString &strPath, int bFileUrl);
bool GetImageScale(float fBoxWidth, float fBoxHeight, const QImage *pImage, _stImgScale &scale);
// Draws the image into the box (left, top, width, height; height may be negative) keeping its aspect ratio.
// bScreen 0: the painter works in twips (print or preview). Nothing is drawn (false) for an empty box or image.
bool DrawImageFit(QPainter *pPainter, float fLeft, float fTop, float fWidth, float fHeight, int bScreen,
                  const QImage *pImage);
// The same on a print device context, box in its logical units (twips: height negative downwards).
bool DrawImageFit(CDC *pDC, long left, long top, long width, long height, const QImage *pImage);
// The size the picture takes when fitted into the box; false for an empty box or a picture without size.
bool GetImageFitSize(const QString &strPath, QSize &size, int nBoxWidth, int nBoxHeight);

int GetGBByteLen(const QString &strText);
int GetCharIdxForByteLen(const QString &strText, int nStart, int nByteBudget);
