#include "core/forms/PageText.h"
#include "core/base/KpHookerServices.h"
#include "core/base/KpDOHooker.h"
#include "core/forms/PageScripts.h"

#include "core/base/KpCoreServices.h"
#include "core/data/KpGlobals.h"
#include "core/forms/HtmlUtil.h"
#include "platform/html/WebDocument.h"

#include <QFile>

namespace {

// A text of the library's resources as lines each followed by a line feed and a tab.
QString pageTextRead(const QString &name)
{
    QFile f(QStringLiteral(":/kp/pagetext/") + name);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QString out;
    const QString all = QString::fromUtf8(f.readAll());
    for (const QString &line : all.split(QLatin1Char('\n'))) {
        QString l = line;
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
        if (l.isEmpty())
            continue;
        out += l;
        out += QStringLiteral("\n\t");
    }
    return out;
}

// The image folder of the application as the body of a quoted script or style-sheet string:
// "<app>\\interface\\image\\" with backslashes doubled and quotes escaped.
QString pageTextImageDir(const QString &appFolder)
{
    QString dir = appFolder + QStringLiteral("\\interface\\image\\");
    dir.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    dir.replace(QLatin1Char('\''), QStringLiteral("\\'"));
    dir.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return dir;
}

} // namespace

QString BuildCommonJs()
{
    static const QString js = pageTextRead(QStringLiteral("common.js"));
    return js;
}

QString BuildValidateJs()
{
    static const QString js = pageTextRead(QStringLiteral("validate.js"));
    return js;
}

QString BuildFormulaJs()
{
    // Ends with getSpell keeping the case (its tables come with the blank document).
    static const QString js = pageTextRead(QStringLiteral("formula.js")) + pageTextRead(QStringLiteral("spell.js"));
    return js;
}

QString BuildPinyinJs()
{
    static const QString js = pageTextRead(QStringLiteral("spell.js")) + pageTextRead(QStringLiteral("pinyin.js"));
    return js;
}

QString BuildPinyinTableJs()
{
    static const QString js = pageTextRead(QStringLiteral("pinyin_table.js"));
    return js;
}

QString BuildLeftNavCss(const QString &appFolder)
{
    static const QString css = pageTextRead(QStringLiteral("nav.css"));
    g_strNavJS1 = QString(css).replace(QStringLiteral("@IMGDIR@"), pageTextImageDir(appFolder));
    return g_strNavJS1;
}

QString BuildLeftNavJs(const QString &appFolder)
{
    static const QString js = pageTextRead(QStringLiteral("nav.js"));
    g_strNavJS2 = BuildBaseEncodeURIJs() + QString(js).replace(QStringLiteral("@IMGDIR@"), pageTextImageDir(appFolder));
    return g_strNavJS2;
}

QString BuildPageCss()
{
    static const QString css = pageTextRead(QStringLiteral("form.css"));
    return css;
}

bool KP_FieldDefNeedsPinyin(const QString &fieldDef)
{
    return fieldDef.contains(QStringLiteral("|func|getSpell|"));
}

KpPageTexts KP_PageTexts(KpPageKind kind, const KpPageTextOptions &opt)
{
    KpPageTexts t;
    t.style = QStringLiteral("<style>") + g_strStyleCss + QStringLiteral("</style>");
    QString js;
    switch (kind) {
    case KpPageKind::Form:
    case KpPageKind::Config:
        if (opt.checkScripts)
            js += g_strCheckJS + g_strFormulaJS;
        js += g_strCommonJS + opt.hookerJs;
        if (kind == KpPageKind::Form && opt.pinyin)
            js += g_strPinyinJS;
        break;
    case KpPageKind::Result:
        js = g_strCommonJS;
        break;
    case KpPageKind::StatInput:
        js = g_strCheckJS + g_strCommonJS;
        break;
    }
    t.script = QStringLiteral("<script>") + js + QStringLiteral("</script>");
    return t;
}

void KP_InstallPageTextServices()
{
    KP_Services().buildPageTexts = [] {
        g_strStyleCss = BuildPageCss();
        g_strCommonJS = BuildCommonJs();
        g_strCheckJS = BuildValidateJs();
        g_strFormulaJS = BuildFormulaJs();
        g_strPinyinJS = BuildPinyinJs();
        // the same on every page: loaded once with each blank document, not with each page
        kp::html::WebDocument::setSharedScript(BuildPinyinTableJs());
    };
    // the page kinds of the hookers number the script pages alike
    KP_HookerServices().commonPageJs = [](int pageKind, quint32 doid) {
        return GetCommonPageJs(pageKind, doid, pageKind == KP_PK_STAT ? 1 : 0);
    };
}
