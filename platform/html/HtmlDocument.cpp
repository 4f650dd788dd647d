/*
 * Supplies default batch operations on table rows and focus, built only from the class's
 * single-step virtual calls, and free functions that escape text and classify addresses. The batch
 * methods keep no state between calls and report what the single calls achieved. The escapers
 * build a new string in one pass, and the attribute form runs on the result of the text form.
 */
#include "platform/html/HtmlDocument.h"

namespace kp::html {

int HtmlDocument::insertRows(HtmlElem table, int index, const QList<QList<HtmlCell>> &rows)
{
    int made = 0;
    for (const QList<HtmlCell> &cells : rows) {
        // Adding made keeps the given order: three rows at index 2 go in at 2, 3 and 4. Any
        // negative index appends.
        const HtmlElem row = insertRow(table, index < 0 ? -1 : index + made);
        if (!row)
            return made;
        for (const HtmlCell &c : cells) {
            const HtmlElem cell = insertCell(row, -1);
            // A row counts only once all its cells exist, so this one is left out of the result.
            if (!cell)
                return made;
            for (const auto &[name, value] : c.attributes)
                setAttribute(cell, name, value);
            if (!c.innerHtml.isEmpty())
                setInnerHtml(cell, c.innerHtml);
        }
        ++made;
    }
    return made;
}

int HtmlDocument::focusFirstNamed(const QStringList &names)
{
    for (const QString &name : names) {
        const HtmlElem e = element(name);
        if (!e)
            continue;
        // The first name that resolves decides; later names are not tried even when this element
        // has no handler.
        return hasFocusHandler(e) ? focus(e) : 0;
    }
    return 0;
}

int HtmlDocument::deleteRows(HtmlElem table, int first)
{
    int gone = 0;
    // Going from the bottom up keeps the remaining indexes valid: with 5 rows and first 3, rows 4
    // and 3 go.
    for (int r = rowCount(table) - 1; r >= first && r >= 0; --r)
        gone += deleteRow(table, r) ? 1 : 0;
    return gone;
}

QString escapeHtmlText(const QString &text)
{
    QString o;
    o.reserve(text.size() + 8);
    for (QChar c : text) {
        switch (c.unicode()) {
        case '&': o += QLatin1String("&amp;"); break;
        case '<': o += QLatin1String("&lt;"); break;
        case '>': o += QLatin1String("&gt;"); break;
        case '"': o += QLatin1String("&quot;"); break;
        case '\'': o += QLatin1String("&#39;"); break;
        default: o += c;
        }
    }
    return o;
}

QString escapeHtmlAttr(const QString &text)
{
    QString o = escapeHtmlText(text);
    // Must follow the text escaping, which would turn the & of these references into &amp;.
    o.replace(QLatin1Char('\n'), QLatin1String("&#10;"));
    o.replace(QLatin1Char('\r'), QLatin1String("&#13;"));
    return o;
}

QString escapeJsString(const QString &text)
{
    QString o;
    o.reserve(text.size() + 8);
    for (QChar c : text) {
        switch (c.unicode()) {
        case '\\': o += QLatin1String("\\\\"); break;
        case '\'': o += QLatin1String("\\'"); break;
        case '"': o += QLatin1String("\\\""); break;
        case '\n': o += QLatin1String("\\n"); break;
        case '\r': o += QLatin1String("\\r"); break;
        case '<': o += QLatin1String("\\x3C"); break;   // keeps "</script>" out of the page text
        // Older script engines end a line at U+2028 and U+2029, which would break the literal.
        case 0x2028: o += QLatin1String("\\u2028"); break;
        case 0x2029: o += QLatin1String("\\u2029"); break;
        default: o += c;
        }
    }
    return o;
}

bool isCommandAddress(const QString &url)
{
    if (url.startsWith(QLatin1String("about:"), Qt::CaseInsensitive))
        return true;
    // A relative address without a scheme is a command against "about:blank".
    const int colon = url.indexOf(QLatin1Char(':'));
    const int slash = url.indexOf(QLatin1Char('/'));
    return colon < 0 && slash != 0 && !url.isEmpty();
}

} // namespace kp::html
