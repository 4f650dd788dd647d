// Page reads of the field helpers.
#include "core/forms/FieldSql.h"

#include "platform/html/HtmlDocument.h"

// A missing document, a missing element and an empty value all read as an empty string.
QString KP_PageValue(kp::html::HtmlDocument *doc, const QString &name)
{
    if (!doc)
        return QString();
    const kp::html::HtmlElem e = doc->element(name);
    return e ? doc->attribute(e, QStringLiteral("value")) : QString();
}

void KP_PageFocus(kp::html::HtmlDocument *doc, const QString &name)
{
    if (!doc)
        return;
    const kp::html::HtmlElem e = doc->element(name);
    if (e && doc->hasFocusHandler(e))
        doc->focus(e);
}

bool KP_PageExtAttr(kp::html::HtmlDocument *doc, const QString &name, const QString &key, QString &value)
{
    value.clear();
    if (!doc)
        return false;
    const kp::html::HtmlElem e = doc->element(name);
    if (!e)
        return false;
    const QString ext = doc->attribute(e, QStringLiteral("kpExtAttr"));
    // The leading bar keeps a key from matching the end of a longer one. In "|a=1|b=2", key "a"
    // gives "1", and "b", with no bar after it, runs to the end and gives "2". An empty value
    // still returns true; only the result tells it from an absent key.
    const QString pat = u'|' + key + u'=';
    const qsizetype at = ext.indexOf(pat);
    if (at < 0)
        return false;
    const qsizetype from = at + pat.size();
    const qsizetype stop = ext.indexOf(u'|', from);
    value = stop < 0 ? ext.mid(from) : ext.mid(from, stop - from);
    return true;
}
