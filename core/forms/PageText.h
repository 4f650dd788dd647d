// The shared texts the page builders copy into every generated page: the form style sheet and the
// page scripts, and which page kind carries which of them in which order.
#pragma once

#include "core/data/KpGlobals.h"

#include <QString>

// The form style sheet, read once from the library's resources; each line followed by "\n\t".
QString BuildPageCss();

// The common page script (every generated page of the views), read once; lines as above.
QString BuildCommonJs();

// The validation script; the formula script (ending with a getSpell that keeps the case); the pinyin
// script (its getSpell answers in lower case). Read once.
QString BuildValidateJs();
QString BuildFormulaJs();
QString BuildPinyinJs();
// The pinyin tables both getSpell read (strCNFirstPY, oMultiDiff): the shared script of the browser's
// blank documents (set by buildPageTexts), not a part of the pages' texts.
QString BuildPinyinTableJs();

// The navigation page's style sheet and script, with the application's image folder
// (<app>\interface\image\) in their picture paths. The script begins with KPbaseEncodeURI.
// The navigation bar calls them when it is made; they also leave their text in g_strNavJS1 (style
// sheet) and g_strNavJS2 (script).
QString BuildLeftNavCss(const QString &appFolder = g_strAppPath);
QString BuildLeftNavJs(const QString &appFolder = g_strAppPath);

enum class KpPageKind {
    Form,        // input, batch input and modify pages of records and bills
    Config,      // configuration page
    Result,      // list, query-result and statistics result pages
    StatInput,   // statistics input page
};

struct KpPageTextOptions {
    QString hookerJs;           // the hooker's extra script (form and configuration pages)
    bool pinyin = false;        // a field definition of the data object holds "|func|getSpell|"
    bool checkScripts = true;   // false on a modify page whose controlled update right the user lacks
};

// The style element and the one script element of a page of the given kind, built from the texts
// held in the globals (g_strStyleCss, g_strCheckJS, g_strFormulaJS, g_strCommonJS, g_strPinyinJS).
struct KpPageTexts {
    QString style;    // "<style>...</style>"
    QString script;   // "<script>...</script>"
};
KpPageTexts KP_PageTexts(KpPageKind kind, const KpPageTextOptions &opt = {});

// True when a field definition asks for the pinyin script.
bool KP_FieldDefNeedsPinyin(const QString &fieldDef);

// Registers buildPageTexts on KP_Services(): fills the five form texts at start-up and gives the
// blank documents the pinyin tables.
void KP_InstallPageTextServices();
