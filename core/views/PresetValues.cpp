/*
 * Turns the preset text into script, one group of statements for each pair whose field is found
 * and has a control; the other pairs are passed over silently.
 */
#include "core/views/PresetValues.h"

#include "core/base/DataDefine.h"
#include "core/forms/FormRows.h"
#include "platform/html/HtmlDocument.h"

#include <QStringList>

QString KP_PresetValuesJs(quint32 doIdx, const QString &presets)
{
    if (presets.isEmpty() || presets.startsWith(QLatin1Char('0')))
        return {};
    // The split keeps empty items, so "a||b|2" still pairs a with an empty value and b with 2.
    QStringList items = presets.split(QLatin1Char('|'));
    if (items.size() % 2)
        items.removeLast();
    _st_adbdd_field_ *fields = GetDOFields(doIdx);
    QString js;
    for (int i = 0; i + 1 < items.size(); i += 2) {
        const _st_adbdd_field_ *f = FindField(fields, items[i].trimmed());
        // Fields the form writes no control for.
        if (!f || KP_IsSeparatorField(f) || f->keyType == u'1' || kprow::IsPrintOnly(f))
            continue;
        const QString &name = f->fldName;
        const QString value = kp::html::escapeJsString(items[i + 1]);
        js += QStringLiteral("frmMain.%1.value='%2';\n").arg(name, value);
        js += QStringLiteral("if(frmMain.%1.onblur != null){frmMain.%1.onblur();}else if(frmMain.%1.onchange != null)"
                             "{frmMain.%1.onchange();}\n")
                  .arg(name);
        // Set after the handlers above, which therefore still find the former oldValue beside the
        // new value.
        js += QStringLiteral("frmMain.%1.oldValue='%2';\n").arg(name, value);
    }
    return js;
}
