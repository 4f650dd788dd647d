/*
 * Turns the face names used in the system's texts into families of installed CJK fonts and builds
 * fonts from them. findFace looks a name up in one fixed table, on which the mapping functions and
 * makeFont rest. Sizes in points are converted to pixels and then take the same way as pixel
 * sizes. A name outside the table is kept for the screen but prints in the monospaced family.
 */
#include "kpCtrl/KpFonts.h"

namespace {
struct FontFaceMap {
    const char16_t *face;
    const char *family;
    QFont::StyleHint hint;
    const char *printFamily;   // monospaced on paper: a half-width glyph is half an ideograph
};

constexpr const char *kPrintMono = "Noto Sans Mono CJK SC";

// The one table of face names; every font the system names by face goes through it.
const FontFaceMap kFaceMap[] = {
    {u"宋体", "Noto Serif CJK SC", QFont::Serif, kPrintMono},
    {u"新宋体", "Noto Serif CJK SC", QFont::Serif, kPrintMono},
    {u"仿宋", "Noto Serif CJK SC", QFont::Serif, kPrintMono},
    {u"楷体", "Noto Serif CJK SC", QFont::Serif, kPrintMono},
    {u"黑体", "Noto Sans CJK SC", QFont::SansSerif, kPrintMono},
    {u"幼圆", "Noto Sans CJK SC", QFont::SansSerif, kPrintMono},
    {u"微软雅黑", "Noto Sans CJK SC", QFont::SansSerif, kPrintMono},
};

const FontFaceMap *findFace(const QString &strFace)
{
    for (const auto &m : kFaceMap)
        if (strFace == QString::fromUtf16(m.face))
            return &m;
    return nullptr;
}

QFont makeFont(const QString &strFace)
{
    QFont f;
    if (const FontFaceMap *m = findFace(strFace)) {
        f.setFamilies({QString::fromLatin1(m->family), QStringLiteral("Noto Sans CJK SC")});
        f.setStyleHint(m->hint);
    } else if (!strFace.isEmpty()) {
        // The second family supplies the glyphs an unlisted face lacks, such as ideographs in a
        // Latin font.
        f.setFamilies({strFace, QStringLiteral("Noto Sans CJK SC")});
    }
    return f;
}
} // namespace

QString KP_MapFontFace(const QString &strFace)
{
    const FontFaceMap *m = findFace(strFace);
    return m ? QString::fromLatin1(m->family) : strFace;
}

QString KP_MapPrintFace(const QString &strFace)
{
    const FontFaceMap *m = findFace(strFace);
    return QString::fromLatin1(m ? m->printFamily : kPrintMono);
}

QFont KP_MakePixelFont(const QString &strFace, int nPixelHeight, int nWeight)
{
    QFont f = makeFont(strFace);
    // Qt refuses a pixel size of 0 or less, hence the 12; weights are held to its range of 1 to
    // 1000.
    f.setPixelSize(nPixelHeight > 0 ? nPixelHeight : 12);
    f.setWeight(QFont::Weight(qBound(1, nWeight, 1000)));
    return f;
}

QFont KP_MakePointFont(const QString &strFace, int nPointSize10)
{
    // 96 dpi, as the old screens: 9 points are 12 pixels.
    return KP_MakePixelFont(strFace, (nPointSize10 * 96 + 360) / 720, 400);
}
