// The page document the system reads and writes: an interface over a live browser page (WebDocument)
// or an in-memory tree (DomDocument).
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

namespace kp::html {

// A handle to one element of the current page; 0 is "no element". Handles stay valid until the next page.
using HtmlElem = qint64;

// Layout figures of an element, in pixels.
struct HtmlElemMetrics
{
    int offsetLeft = 0, offsetTop = 0, offsetWidth = 0, offsetHeight = 0;
    int scrollLeft = 0, scrollTop = 0, clientWidth = 0, clientHeight = 0;
    HtmlElem offsetParent = 0;
};

// One cell that insertRows makes: the attributes set on it, in order (as setAttribute takes them), then
// its inner markup (left alone when empty).
struct HtmlCell
{
    QList<std::pair<QString, QString>> attributes;
    QString innerHtml;
};

class HtmlDocument
{
public:
    virtual ~HtmlDocument() = default;

    // Replaces the document by a whole page; the address stays "about:blank" (or the command address of the
    // navigation that made the document). 1 on success.
    virtual int writePage(const QString &html) = 0;
    // The document's address as the system sees it ("about:blank", or "about:blank" + command after an allowed
    // page-switch navigation).
    virtual QString address() const = 0;
    // Whether a page is loaded whose script can be called.
    virtual bool hasScript() = 0;

    // Lookup through the all-collection (name or id); a name that matches several elements counts as missing.
    virtual HtmlElem element(const QString &nameOrId) = 0;
    // Number of elements the all-collection holds under the name (0, 1 or more).
    virtual int elementCount(const QString &nameOrId) = 0;
    // Every name and id the all-collection holds (an ambiguous one too), in no set order.
    virtual QStringList elementNames() = 0;
    virtual HtmlElem body() = 0;
    virtual QString tagName(HtmlElem e) = 0;   // upper case, as the old document answered

    // Attributes in the old browser's sense: properties and markup attributes are one thing, names compare
    // without case. "value", "checked" ("true"/"false"), "className", "innerHTML", "innerText", "disabled",
    // "readOnly" and custom (expando) attributes. An absent attribute reads as the empty text.
    virtual QString attribute(HtmlElem e, const QString &name) = 0;
    virtual bool hasAttribute(HtmlElem e, const QString &name) = 0;
    virtual int setAttribute(HtmlElem e, const QString &name, const QString &value) = 0;
    virtual int removeAttribute(HtmlElem e, const QString &name) = 0;

    QString innerHtml(HtmlElem e) { return attribute(e, QStringLiteral("innerHTML")); }
    int setInnerHtml(HtmlElem e, const QString &html) { return setAttribute(e, QStringLiteral("innerHTML"), html); }

    // Inline style property by its script name ("display", "backgroundColor", ...).
    virtual QString style(HtmlElem e, const QString &property) = 0;
    virtual int setStyle(HtmlElem e, const QString &property, const QString &value) = 0;

    virtual int metrics(HtmlElem e, HtmlElemMetrics *out) = 0;
    // Whether the element has an onfocus handler (markup or script).
    virtual bool hasFocusHandler(HtmlElem e) = 0;
    virtual int focus(HtmlElem e) = 0;
    // The first of the names that names one element (by name or id) is focused when it has an onfocus
    // handler; 1 when focused. As element, hasFocusHandler and focus, one call in a live page.
    virtual int focusFirstNamed(const QStringList &names);

    // Tables: rows of a table (index -1 appends), cells of a row. Results are the new element or 0.
    virtual HtmlElem insertRow(HtmlElem table, int index) = 0;
    virtual int deleteRow(HtmlElem table, int index) = 0;
    virtual HtmlElem insertCell(HtmlElem row, int index) = 0;
    virtual int deleteCell(HtmlElem row, int index) = 0;
    virtual int rowCount(HtmlElem table) = 0;
    virtual int cellCount(HtmlElem row) = 0;
    // Many rows at once: rows inserted from index on (-1 appends), each with its cells, and the rows from
    // index first to the end deleted. Both answer the number of rows made or deleted. These run as the
    // calls above one after the other; a live page makes them one call.
    virtual int insertRows(HtmlElem table, int index, const QList<QList<HtmlCell>> &rows);
    virtual int deleteRows(HtmlElem table, int first);
    // Removes the element from the page.
    virtual int removeElement(HtmlElem e) = 0;

    // Drop-down lists: removes every option of a select; appends an option whose value and text are
    // taken as text (never as markup). 1 on success, 0 when the element is no select.
    virtual int removeAllOptions(HtmlElem select) = 0;
    virtual int appendOption(HtmlElem select, const QString &value, const QString &text) = 0;

    // Calls a function of the page script with text arguments: 1 on success (the script's value in *result),
    // 0 when the page has no such function (or no script), -1 when the call failed.
    virtual int callScript(const QString &function, const QStringList &args, QVariant *result = nullptr) = 0;
    // Runs a script text in the page and gives its value (for tests and tools).
    virtual QVariant evaluate(const QString &script) = 0;
};

// Escaping of data written into pages.
QString escapeHtmlText(const QString &text);
QString escapeHtmlAttr(const QString &text);
// Escapes a text for a single- or double-quoted script string literal inside a page.
QString escapeJsString(const QString &text);

// Whether an address is one of the system's page commands: "about:" + command, or a relative command text.
bool isCommandAddress(const QString &url);

} // namespace kp::html
