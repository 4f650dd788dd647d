#include "core/forms/HtmlUtil.h"

#include "core/data/Diagnose.h"
#include "core/data/KpGlobals.h"
#include "core/base/DataDefine.h"
#include "platform/print/KpDC.h"
#include "platform/sys/AppPaths.h"

#include <QPainter>
#include <cmath>

namespace {

// Codes logged in place of the old dispatch results.
constexpr unsigned kNoScript = 0x80004005;     // no script object
constexpr unsigned kUnknownName = 0x80020006;  // no such function
constexpr unsigned kException = 0x80020009;    // the function failed

void diag(const QString &text) { WriteDiagLog(g_pDiagnose, text); }

HtmlElem lookup(const QString &name, HtmlDocument *doc)
{
    return doc ? doc->element(name) : 0;
}

} // namespace

bool CHtmlUtil::CallJScript(HtmlDocument *pDoc, const QString &strFunc, const QStringList &arrArgs, QVariant *pResult)
{
    if (!pDoc || !pDoc->hasScript()) {
        // No repair is possible here: the engine has no libraries to register.
        diag(QStringLiteral("CHtmlUtil::CallJScript:pDoc->get_Script失败，hr=%1").arg(kNoScript, 0, 16));
        return false;
    }
    QVariant result;
    const int r = pDoc->callScript(strFunc, arrArgs, &result);
    if (r == 0) {
        diag(QStringLiteral("CHtmlUtil::CallJScript:pDoc->GetIDsOfNames失败，strFunc=%1；hr=%2")
                 .arg(strFunc)
                 .arg(kUnknownName, 0, 16));
        return false;
    }
    if (r < 0) {
        diag(QStringLiteral("CHtmlUtil::spScript->Invoke失败，strFunc=%1；hr=%2").arg(strFunc).arg(kException, 0, 16));
        return false;
    }
    if (pResult)
        *pResult = result;
    return true;
}

bool SetHtmlElemAttr(const QString &strName, HtmlDocument *pDoc, const QString &strAttr, const QString &strValue)
{
    if (!pDoc)
        return false;
    const HtmlElem e = strName.compare(QLatin1String("body"), Qt::CaseInsensitive) == 0 ? pDoc->body()
                                                                                        : pDoc->element(strName);
    if (!e)
        return false;
    return pDoc->setAttribute(e, strAttr, strValue) == 1;
}

bool HtmlElemExists(const QString &strName, HtmlDocument *pDoc) { return lookup(strName, pDoc) != 0; }

QString GetHtmlElemAttr(const QString &strName, HtmlDocument *pDoc, const QString &strAttr)
{
    const HtmlElem e = lookup(strName, pDoc);
    return e ? pDoc->attribute(e, strAttr) : QString();
}

QString GetHtmlElemInnerHtml(const QString &strName, HtmlDocument *pDoc)
{
    const HtmlElem e = lookup(strName, pDoc);
    return e ? pDoc->innerHtml(e) : QString();
}

bool GetHtmlElemPagePos(HtmlDocument *pDoc, HtmlElem elem, const QString &strName, int &x, int &y)
{
    if (!pDoc)
        return false;
    HtmlElem e = elem ? elem : pDoc->element(strName);
    if (!e)
        return false;
    int px = 0, py = 0;
    // Walk up the offset parents; a loop in the chain ends the walk.
    for (int depth = 0; e && depth < 256; ++depth) {
        kp::html::HtmlElemMetrics m;
        if (pDoc->metrics(e, &m) != 1)
            return false;
        px += m.offsetLeft - m.scrollLeft;
        py += m.offsetTop - m.scrollTop;
        e = m.offsetParent;
    }
    x = px;
    y = py;
    return true;
}

bool FocusHtmlElem(const QString &strName, HtmlDocument *pDoc)
{
    const HtmlElem e = lookup(strName, pDoc);
    if (!e || !pDoc->hasFocusHandler(e))
        return false;
    return pDoc->focus(e) == 1;
}

namespace {
bool eligible(const _st_adbdd_field_ *f)
{
    if (f->keyType == QLatin1Char('1'))
        return false;
    if (f->inputCtrl.contains(QLatin1String("hidden"), Qt::CaseInsensitive)
        || f->inputCtrl.contains(QLatin1String("inpHdn"), Qt::CaseInsensitive)
        || f->inputCtrl.contains(QLatin1String("|printonly|"), Qt::CaseInsensitive))
        return false;
    return f->dataType.compare(QLatin1String("printonly"), Qt::CaseInsensitive) != 0;
}
} // namespace

void FocusFirstInput(HtmlDocument *pDoc, int doIdx, int bSkipKey)
{
    if (!pDoc || doIdx < 0)
        return;
    const _st_adbdd_field_ *head = GetDOFields(quint32(doIdx));
    if (!head)
        return;
    const _st_adbdd_field_ *chosen = nullptr;
    if (bSkipKey) {
        const bool keyIsAuto = head->keyType == QLatin1Char('1');
        int seen = 0;
        for (const _st_adbdd_field_ *f = head; f; f = f->next) {
            if (!eligible(f))
                continue;
            if (keyIsAuto || seen == 1) {
                chosen = f;
                break;
            }
            ++seen;
        }
    } else {
        for (const _st_adbdd_field_ *f = head; f; f = f->next) {
            if (eligible(f) && f->keyType != QLatin1Char('2')) {
                chosen = f;
                break;
            }
        }
    }
    if (!chosen)
        return;
    // the field, else its first detail row's
    pDoc->focusFirstNamed({chosen->fldName, chosen->fldName + QStringLiteral("_0")});
}

namespace {
// Value of name= in a cell tag: after the "=" to the next blank, or to the ">". The name must stand as an
// attribute of its own ("align=" inside "valign=" is not it).
bool tagAttr(const QString &tag, const QString &name, QString &value)
{
    const QString key = name + QLatin1Char('=');
    int from = 0;
    while (true) {
        const int i = tag.indexOf(key, from, Qt::CaseInsensitive);
        if (i < 0)
            return false;
        if (i > 0 && (tag[i - 1].isSpace() || tag[i - 1] == QLatin1Char('\'') || tag[i - 1] == QLatin1Char('"'))) {
            const int start = i + key.size();
            int end = tag.indexOf(QLatin1Char(' '), start);
            if (end < 0)
                end = tag.endsWith(QLatin1Char('>')) ? int(tag.size()) - 1 : int(tag.size());
            value = tag.mid(start, end - start);
            value.remove(QLatin1Char('\''));
            value.remove(QLatin1Char('"'));
            return true;
        }
        from = i + 1;
    }
}
} // namespace

QList<kp::html::HtmlCell> ParseRowCells(const QString &strRowHtml)
{
    QList<kp::html::HtmlCell> cells;
    const QString &t = strRowHtml;
    const QString td = QStringLiteral("<td");
    const QString endTd = QStringLiteral("</td>");
    int pos = 0;
    int index = 0;
    QString held;
    while (true) {
        const int p = t.indexOf(td, pos);
        if (p < 0)
            return cells;
        kp::html::HtmlCell &cell = cells.emplace_back();
        int tagEnd = t.indexOf(QLatin1Char('>'), p);
        if (tagEnd < 0)
            tagEnd = int(t.size()) - 1;
        const QString tag = t.mid(p, tagEnd - p + 1);
        static const char *const names[] = {"align", "valign", "width", "colspan", "class"};
        for (const char *n : names) {
            QString v;
            if (!tagAttr(tag, QLatin1String(n), v))
                continue;
            cell.attributes.append({qstrcmp(n, "class") == 0 ? QStringLiteral("className") : QString::fromLatin1(n), v});
        }
        const int cStart = tagEnd + 1;
        int cEnd = t.indexOf(endTd, cStart);
        QString content;
        int after;
        if (cEnd < 0) {
            content = t.mid(cStart);
            after = int(t.size());
        } else {
            content = t.mid(cStart, cEnd - cStart);
            after = cEnd + int(endTd.size());
        }
        while (after < t.size() && (t[after] == QLatin1Char('\n') || t[after] == QLatin1Char('\r')))
            ++after;
        QString trailing;
        if (t.mid(after, 3) != td) {
            const int next = t.indexOf(td, after);
            if (next >= 0) {
                trailing = t.mid(after, next - after);
            } else {
                const int tr = t.indexOf(QStringLiteral("</tr>"), after);
                trailing = tr >= 0 ? t.mid(after, tr - after) : t.mid(after);
            }
        }
        QString inner;
        if (index == 0) {
            inner = content;
            held = trailing;
        } else if (index == 1) {
            if (!(content.isEmpty() && trailing.isEmpty()))
                inner = content + held + trailing;
            held.clear();
        } else {
            inner = content + trailing;
        }
        cell.innerHtml = inner;
        ++index;
        pos = after;
    }
}

bool InsertCellsFromHtml(const QString &strRowHtml, HtmlDocument *pDoc, HtmlElem row)
{
    if (!pDoc || !row)
        return false;
    for (const kp::html::HtmlCell &c : ParseRowCells(strRowHtml)) {
        const HtmlElem cell = pDoc->insertCell(row, -1);
        if (!cell)
            return false;
        for (const auto &[name, value] : c.attributes)
            pDoc->setAttribute(cell, name, value);
        if (!c.innerHtml.isEmpty())
            pDoc->setInnerHtml(cell, c.innerHtml);
    }
    return true;
}

bool GetHtmlElemExtAttr(HtmlDocument *pDoc, const QString &strName, const QString &strKey, QString &strValue)
{
    strValue.clear();
    const QString ext = GetHtmlElemAttr(strName, pDoc, QStringLiteral("kpExtAttr"));
    const QString key = QLatin1Char('|') + strKey + QLatin1Char('=');
    const int i = ext.indexOf(key);
    if (ext.isEmpty() || i < 0)
        return true;
    const int start = i + int(key.size());
    const int end = ext.indexOf(QLatin1Char('|'), start);
    if (end < 0)
        return false;
    strValue = ext.mid(start, end - start);
    return true;
}

void StripHtmlTags(const QString &strText, QString &strOut)
{
    QString out;
    const int n = int(strText.size());
    int i = 0;
    while (i < n) {
        const int lt = strText.indexOf(QLatin1Char('<'), i);
        if (lt < 0) {
            out += strText.mid(i);
            break;
        }
        out += strText.mid(i, lt - i);
        if (lt == n - 1) {
            out += QLatin1Char('<');
            break;
        }
        const int gt = strText.indexOf(QLatin1Char('>'), lt + 1);
        if (gt < 0) {
            out += strText.mid(lt + 1);
            break;
        }
        i = gt + 1;
    }
    strOut = out;
}

namespace {
const char *const kUriCodes[][2] = {{"?", "%3F"}, {" ", "%20"}, {"&", "%26"}, {"/", "%2F"}, {"+", "%2B"},
                                    {"#", "%23"}, {"=", "%3D"}, {"_", "%5F"}, {".", "%2E"}, {"|", "%7C"},
                                    {"@", "%40"}};
}

void EncodeURIText(QString &strText)
{
    strText.replace(QLatin1String("%"), QLatin1String("%25"));
    for (const auto &c : kUriCodes)
        strText.replace(QLatin1String(c[0]), QLatin1String(c[1]));
}

void DecodeURIText(QString &strText)
{
    for (const auto &c : kUriCodes)
        strText.replace(QLatin1String(c[1]), QLatin1String(c[0]));
    strText.replace(QLatin1String("%25"), QLatin1String("%"));
}

QString BuildBaseEncodeURIJs()
{
    QString s;
    s += QStringLiteral("function KPbaseEncodeURI(uri){\n");
    s += QStringLiteral("\n");
    s += QStringLiteral("\tvar strURI;\n");
    s += QStringLiteral("\tstrURI = uri\n");
    s += QStringLiteral("\tstrURI = strURI.replace(/%/g,'%25' );\n");
    s += QStringLiteral("\tstrURI = strURI.replace(/\\?/g,'%3F' );\n");
    s += QStringLiteral("\tstrURI = strURI.replace(/ /g,'%20' );\n");
    s += QStringLiteral("\tstrURI = strURI.replace(/&/g,'%26' );\n");
    s += QStringLiteral("\tstrURI = strURI.replace(/\\+/g,'%2B' );\n");
    s += QStringLiteral("\tstrURI = strURI.replace(/#/g,'%23' );\n");
    s += QStringLiteral("\tstrURI = strURI.replace(/=/g,'%3D' );\n");
    s += QStringLiteral("\tstrURI = strURI.replace(/_/g,'%5F' );\n");
    s += QStringLiteral("\tstrURI = strURI.replace(/\\./g,'%2E' );\n");
    s += QStringLiteral("\tstrURI = strURI.replace(/\\|/g,'%7C' );\n");
    s += QStringLiteral("\tstrURI = strURI.replace(/@/g,'%40' );\n");
    s += QStringLiteral("\treturn strURI;\n");
    s += QStringLiteral("\t\n");
    s += QStringLiteral("\t}\n");
    return s;
}

QImage *LoadImageFromPath(const QString &strPath, int bFileUrl)
{
    if (strPath.isEmpty())
        return nullptr;
    QString path = strPath;
    if (bFileUrl) {
        if (path.size() < 8 || !path.startsWith(QLatin1String("file:///"), Qt::CaseInsensitive))
            return nullptr;
        path = path.mid(8);
        // "file:///C:/x" names a drive; "file:///tmp/x" keeps its root here.
        if (!(path.size() >= 2 && path[1] == QLatin1Char(':')))
            path.prepend(QLatin1Char('/'));
        DecodeURIText(path);
        path.replace(QLatin1Char('/'), QLatin1Char('\\'));
    }
    auto *img = new QImage;
    img->load(kp::sys::AppPaths::nativePath(path));
    return img;
}

bool GetImageScale(float fBoxWidth, float fBoxHeight, const QImage *pImage, _stImgScale &scale)
{
    if (fBoxHeight == 0 || !pImage)
        return false;
    scale.fWidth = float(pImage->width());
    scale.fHeight = float(pImage->height());
    scale.fScaleX = fBoxWidth == 0 ? 0 : scale.fWidth / fBoxWidth;
    scale.fScaleY = scale.fHeight / fBoxHeight;
    return true;
}

namespace {
// The picture's place inside the box (left, top, width, height; height may be negative), keeping
// its proportions; false for an empty box or picture.
bool imageFitRect(float fLeft, float fTop, float fWidth, float fHeight, const QImage *pImage, QRectF &out)
{
    if (!pImage || pImage->isNull() || fWidth == 0 || fHeight == 0)
        return false;
    const float w = fWidth, h = fHeight;
    _stImgScale sc;
    if (!GetImageScale(w, qAbs(h), pImage, sc) || sc.fScaleX == 0 || sc.fScaleY == 0)
        return false;
    const float sx = sc.fScaleX, sy = sc.fScaleY;
    float left, top, width, height;
    if (sx > sy) {
        left = fLeft;
        top = (1 - sy / sx) * h * 0.5f + fTop;
        width = w;
        height = sy * h / sx;
    } else {
        left = (1 - sx / sy) * w * 0.5f + fLeft;
        top = fTop;
        width = sx * w / sy;
        height = h;
    }
    out = QRectF(left, top, width, height);
    return true;
}
} // namespace

bool DrawImageFit(QPainter *pPainter, float fLeft, float fTop, float fWidth, float fHeight, int bScreen,
                  const QImage *pImage)
{
    Q_UNUSED(bScreen);   // the painter carries the mapping of its context
    QRectF r;
    if (!pPainter || !imageFitRect(fLeft, fTop, fWidth, fHeight, pImage, r))
        return false;
    pPainter->drawImage(r.normalized(), *pImage);
    return true;
}

bool DrawImageFit(CDC *pDC, long left, long top, long width, long height, const QImage *pImage)
{
    QRectF r;
    if (!pDC || !imageFitRect(float(left), float(top), float(width), float(height), pImage, r))
        return false;
    // The device context maps the corners, so the picture stays upright in any mapping mode.
    pDC->DrawImage(*pImage, std::lround(r.left()), std::lround(r.top()), std::lround(r.right()),
                   std::lround(r.bottom()));
    return true;
}

bool GetImageFitSize(const QString &strPath, QSize &size, int nBoxWidth, int nBoxHeight)
{
    size = QSize(0, 0);
    if (nBoxWidth == 0 || nBoxHeight == 0)
        return false;
    QImage *img = LoadImageFromPath(strPath, 0);
    if (!img)
        return false;
    _stImgScale sc;
    const bool ok = GetImageScale(float(nBoxWidth), float(nBoxHeight), img, sc) && sc.fScaleX > 0 && sc.fScaleY > 0;
    delete img;
    if (!ok)
        return false;
    if (sc.fScaleY < sc.fScaleX)
        size = QSize(nBoxWidth, int(sc.fScaleY * float(nBoxHeight) / sc.fScaleX));
    else
        size = QSize(int(sc.fScaleX * float(nBoxWidth) / sc.fScaleY), nBoxHeight);
    return true;
}

int GetGBByteLen(const QString &strText)
{
    int n = 0;
    for (QChar c : strText)
        n += c.unicode() > 0xFF ? 2 : 1;
    return n;
}

int GetCharIdxForByteLen(const QString &strText, int nStart, int nByteBudget)
{
    int sum = 0;
    for (int i = qMax(0, nStart); i < strText.size(); ++i) {
        sum += strText[i].unicode() > 0xFF ? 2 : 1;
        if (sum > nByteBudget)
            return i == nStart ? nStart + 2 : i;
    }
    return int(strText.size());
}
