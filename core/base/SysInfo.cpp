/*
 * Loads the sysInfo record into globals and supplies its logo for printing. LoadSysInfo fills the
 * company, site and display settings and, on success, drops any cached logo. PrintLogo fetches the
 * picture on first use through LoadLogoImage, which goes by way of a file in temp, and the picture
 * stays in g_imgLogo for later calls. HexTextToBytes stands apart from this and only converts
 * text.
 */
#include "core/base/SysInfo.h"

#include "core/base/KpProduct.h"
#include "core/data/KpCoreFuncs.h"
#include "core/data/Diagnose.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpRs.h"
#include "platform/sys/AppPaths.h"
#include "platform/win/MessageBoxService.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QPaintDevice>

QString g_strCorpName;
QString g_strSiteName;
int g_bShowLogoArea = 1;
// A QRect built from two corner points includes both, so the area is 806 - 528 + 1 = 279 wide and
// 586 - 492 + 1 = 95 high.
const QRect g_rcLogoArea(QPoint(528, 492), QPoint(806, 586));

namespace {
int s_bLogoFileWritten = 0;

int flagOf(const QString &v)
{
    return !v.isEmpty() && v != QStringLiteral("否") ? 1 : 0;
}

void releaseLogo()
{
    g_imgLogo = QImage();
    s_bLogoFileWritten = 0;
}
} // namespace

QString KP_LogoFilePath(const QString &ext)
{
    static const char *const kPictureTypes[] = {"bmp", "jpg", "jpeg", "jpe", "png", "gif", "tif", "tiff", "ico"};
    QString name = QStringLiteral("C78AB582-05B7-47cb-B597-84F8B68C712F");
    const QString e = ext.trimmed();
    for (const char *t : kPictureTypes) {
        if (e.compare(QLatin1String(t), Qt::CaseInsensitive) == 0) {
            name += u'.' + e.toLower();
            break;
        }
    }
    return kp::sys::AppPaths::nativePath(g_strAppPath + QStringLiteral("\\temp\\") + name);
}

int LoadSysInfo()
{
    // Defaults come first, so a failed query or an empty table still leaves these three settings
    // with usable values.
    g_bMainSite = 0;
    g_bTitleFlag = 1;
    g_strFldNameAlign = QStringLiteral("center");
    CKpRs rs;
    if (!rs.GetRs(QStringLiteral("select * from [sysInfo]"))) {
        g_bShowLogoArea = 1;
        return 0;
    }
    if (rs.IsEOF()) {
        g_bShowLogoArea = 1;
        return 1;
    }
    static const char *const cols[] = {"corpName", "siteId", "siteName", "beMainSite", "showFLInTitle",
                                       "mTFldNameAlign", "disFL"};
    QString v[7];
    for (int i = 0; i < 7; ++i) {
        bool known = false;
        for (int c = 0; c < rs.GetFldCount(); ++c)
            known = known || rs.GetFldName(c).compare(QLatin1String(cols[i]), Qt::CaseInsensitive) == 0;
        if (!known || !rs.GetFldVal(QString::fromLatin1(cols[i]), v[i])) {
            if (!known)
                KP_AfxMessageBox(QStringLiteral("加载系统信息失败"), MB_ICONINFORMATION);
            return 0;
        }
        switch (i) {
        case 0: g_strCorpName = v[i]; break;
        case 1: g_strSiteId = v[i]; break;
        case 2: g_strSiteName = v[i]; break;
        case 3: g_bMainSite = flagOf(v[i]); break;
        case 4: g_bTitleFlag = flagOf(v[i]); break;
        case 5:
            g_strFldNameAlign = v[i].isEmpty()                    ? QStringLiteral("center")
                                : v[i] == QStringLiteral("居中") ? QStringLiteral("center")
                                : v[i] == QStringLiteral("居左") ? QStringLiteral("left")
                                                                  : QStringLiteral("right");
            break;
        default: break;
        }
    }
    // An empty value shows the logo area here, whereas flagOf turns an empty value into 0.
    g_bShowLogoArea = v[6] != QStringLiteral("否") ? 1 : 0;
    releaseLogo();
    return 1;
}

int LoadLogoImage()
{
    CKpRs rs;
    if (!rs.GetRs(QStringLiteral("select logoImg,logoImgFExt from sysInfo"), 0, 3)) {
        KP_AfxMessageBox(QStringLiteral("打开结果集失败，未能得到 logo 图片"), MB_ICONINFORMATION);
        return 0;
    }
    // Having no logo counts as success and leaves g_imgLogo as it was, so callers have to test the
    // image as well as the result.
    if (rs.IsEOF() || rs.IsFldNull(0))
        return 1;
    QString ext;
    rs.GetFldVal(short(1), ext);
    const QString path = KP_LogoFilePath(ext);
    g_strLogoPath = path;
    // The file is reused only if this process wrote it since the last releaseLogo and it still
    // exists; a leftover from an earlier run is replaced.
    if (!(s_bLogoFileWritten && QFileInfo::exists(path))) {
        QByteArray bytes;
        QFile::remove(path);
        QFile f(path);
        if (!rs.GetFldBytes(0, bytes) || !f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
            WriteDiagLog(g_pDiagnose, QStringLiteral("logo: cannot write %1").arg(path));
            KP_AfxMessageBox(QStringLiteral("调取 logo 图片时发生异常"), MB_ICONINFORMATION);
            return 0;
        }
        f.close();
        s_bLogoFileWritten = 1;
    }
    QImageReader reader(path);
    // The content decides the format, since the file may have no extension or one that does not
    // match.
    reader.setDecideFormatFromContent(true);
    QImage img = reader.read();
    if (img.isNull())
        return 0;
    g_imgLogo = img;
    return 1;
}

int PrintLogo(QPainter *dc, int useDevRes, double topCm, double leftCm)
{
    if (g_imgLogo.isNull()) {
        if (!LoadLogoImage())
            return 0;
        if (g_imgLogo.isNull())
            return 1;
    }
    if (!dc || !dc->device())
        return 0;
    const double dpiX = useDevRes ? dc->device()->logicalDpiX() : 96.0;
    const double dpiY = useDevRes ? dc->device()->logicalDpiY() : 96.0;
    // Twips: 1440 a inch.
    const double left = leftCm * 1440.0 / 2.54, top = topCm * 1440.0 / 2.54;
    // At 96 dpi a 192-pixel picture is 192 * 1440 / 96 = 2880 twips wide, two inches, and takes
    // 1200 dots on a 600 dpi device. With useDevRes the resolutions cancel out and one picture
    // pixel takes one device pixel.
    const double w = g_imgLogo.width() * 1440.0 / dpiX, h = g_imgLogo.height() * 1440.0 / dpiY;
    const double devX = dc->device()->logicalDpiX() / 1440.0, devY = dc->device()->logicalDpiY() / 1440.0;
    QRectF target(left * devX, top * devY, w * devX, h * devY);
    // Keep the picture's proportions inside the rectangle.
    QSizeF fit = QSizeF(g_imgLogo.size()).scaled(target.size(), Qt::KeepAspectRatio);
    dc->save();
    dc->setRenderHint(QPainter::SmoothPixmapTransform);
    dc->drawImage(QRectF(target.topLeft(), fit), g_imgLogo);
    dc->restore();
    return 1;
}

// Text with fewer than 32 characters left after removing blanks is refused before out is touched;
// anything past 32 is ignored. A bad digit returns 0 with the bytes before it already written, so
// out is meaningful only when the result is 1.
int HexTextToBytes(unsigned char *out, const QString &text)
{
    QString t = text;
    t.remove(u' ');
    t.remove(u'\t');
    if (t.size() < 32)
        return 0;
    for (int i = 0; i < 17; ++i)
        out[i] = 0;
    auto digit = [](QChar c) -> int {
        const ushort u = c.unicode();
        if (u >= '0' && u <= '9') return u - '0';
        if (u >= 'a' && u <= 'f') return u - 'a' + 10;
        if (u >= 'A' && u <= 'F') return u - 'A' + 10;
        return -1;
    };
    for (int i = 0; i < 16; ++i) {
        const int hi = digit(t[2 * i]), lo = digit(t[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return 0;
        // The first digit of a pair is the high half: "4F" gives 4 << 4 | 15 = 79.
        out[i] = static_cast<unsigned char>(hi << 4 | lo);
    }
    return 1;
}
