/*
 * Maps modules to their page pictures, reads the clickable areas of a picture from a text file,
 * and opens the vendor's web page or a mail to it. The area file has one area per line and is
 * found through the picture's own path. The vendor addresses are looked up in the configuration on
 * each call, with built-in defaults.
 */
#include "app/ModulePages.h"

#include "core/data/KpCoreFuncs.h"
#include "core/data/KpConfig.h"
#include "core/data/KpGlobals.h"
#include "platform/win/MessageBoxService.h"
#include "platform/win/Process.h"

#include <QFile>
#include <QTextStream>

QList<_stHtArea> KP_LoadAreaTable(unsigned bitmapId)
{
    QList<_stHtArea> table;
    QString path = KP_BitmapPath(bitmapId);
    // Cuts off the last four characters, so the path must end in a three-letter extension:
    // "2252.png" becomes "2252.area".
    path.replace(path.size() - 4, 4, QStringLiteral(".area"));
    QFile f(path);
    if (f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QTextStream in(&f);
        while (!in.atEnd()) {
            const QStringList w = in.readLine().split(QLatin1Char(' '), Qt::SkipEmptyParts);
            // Lines without exactly nine fields are skipped. Fields 5 and 8 are required but not
            // used, and text that is no number reads as 0.
            if (w.size() != 9)
                continue;
            _stHtArea a{};
            a.left = w[0].toInt();
            a.top = w[1].toInt();
            a.right = w[2].toInt();
            a.bottom = w[3].toInt();
            a.cmdId = w[4].toInt();
            a.color = w[6].toUInt();
            a.kind = w[7].toInt();
            table.append(a);
        }
    }
    // Users that receive just constData() get no length; this entry tells them where to stop.
    table.append(_stHtArea{});
    return table;
}

QRect KP_AreaRect(const QList<_stHtArea> &table, int cmdId)
{
    for (const _stHtArea &a : table) {
        if (a.cmdId == cmdId)
            return QRect(QPoint(a.left, a.top), QPoint(a.right - 1, a.bottom - 1));
    }
    return QRect();
}

unsigned KP_ModulePicture(int module)
{
    switch (module) {
    case 0: return 2249;
    case 1: return 2250;
    case 2: return 2245;
    case 3: return 2248;
    case 4: return 2244;
    case 6: return 2251;
    case 7: return 2240;
    case 8: return 2247;
    default: return 2252;
    }
}

namespace {
QString vendorSetting(const QString &key, const QString &def)
{
    QString v = def;
    CKpConfig::GetConfigStr(g_strAppPath + QStringLiteral("\\config\\sys\\inter\\vendor"), QStringLiteral("main"),
                            key, v, 260);
    return v;
}
} // namespace

QString KP_VendorWebPage()
{
    return vendorSetting(QStringLiteral("webPage"), QStringLiteral("https://www.lumarin.example.com"));
}

QString KP_VendorMail()
{
    return vendorSetting(QStringLiteral("serviceMail"), QStringLiteral("service@lumarin.example.com"));
}

int KP_OpenVendorWebPage()
{
    const QString url = KP_VendorWebPage();
    if (kp::win::OpenUrl(url))
        return 1;
    KP_AfxMessageBox(QStringLiteral("没有找到可以打开网页的浏览器，请在浏览器中访问：\n%1").arg(url), MB_ICONINFORMATION);
    return 0;
}

int KP_OpenVendorMail()
{
    const QString mail = KP_VendorMail();
    if (kp::win::OpenUrl(QStringLiteral("mailto:") + mail))
        return 1;
    KP_AfxMessageBox(QStringLiteral("没有找到可以发送邮件的程序，请将邮件发送至：\n%1").arg(mail), MB_ICONINFORMATION);
    return 0;
}
