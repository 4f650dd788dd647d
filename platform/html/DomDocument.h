// An in-memory page document parsed with gumbo. Scripts are not run: calls to page functions are recorded
// (and may be answered by handlers a test installs).
#pragma once

#include "platform/html/HtmlDocument.h"

#include <QHash>
#include <QList>
#include <functional>
#include <memory>
#include <vector>

namespace kp::html {

class DomDocument : public HtmlDocument
{
public:
    struct ScriptCall
    {
        QString function;
        QStringList args;
    };
    using ScriptHandler = std::function<QVariant(DomDocument &doc, const QStringList &args)>;

    DomDocument();
    ~DomDocument() override;

    int writePage(const QString &html) override;
    QString address() const override { return m_address; }
    void setAddress(const QString &a) { m_address = a; }
    bool hasScript() override { return m_loaded; }

    HtmlElem element(const QString &nameOrId) override;
    int elementCount(const QString &nameOrId) override;
    QStringList elementNames() override;
    HtmlElem body() override;
    QString tagName(HtmlElem e) override;

    QString attribute(HtmlElem e, const QString &name) override;
    bool hasAttribute(HtmlElem e, const QString &name) override;
    int setAttribute(HtmlElem e, const QString &name, const QString &value) override;
    int removeAttribute(HtmlElem e, const QString &name) override;

    QString style(HtmlElem e, const QString &property) override;
    int setStyle(HtmlElem e, const QString &property, const QString &value) override;

    int metrics(HtmlElem e, HtmlElemMetrics *out) override;
    bool hasFocusHandler(HtmlElem e) override;
    int focus(HtmlElem e) override;

    HtmlElem insertRow(HtmlElem table, int index) override;
    int deleteRow(HtmlElem table, int index) override;
    HtmlElem insertCell(HtmlElem row, int index) override;
    int deleteCell(HtmlElem row, int index) override;
    int rowCount(HtmlElem table) override;
    int cellCount(HtmlElem row) override;
    int removeElement(HtmlElem e) override;
    int removeAllOptions(HtmlElem select) override;
    int appendOption(HtmlElem select, const QString &value, const QString &text) override;

    // Records the call; a function counts as defined when a handler is installed or a script of the page
    // declares it ("function name(").
    int callScript(const QString &function, const QStringList &args, QVariant *result = nullptr) override;
    QVariant evaluate(const QString &script) override;

    // For tests.
    const QList<ScriptCall> &scriptCalls() const { return m_calls; }
    void clearScriptCalls() { m_calls.clear(); }
    void setScriptHandler(const QString &function, ScriptHandler handler);
    void setMetrics(HtmlElem e, const HtmlElemMetrics &m);
    HtmlElem focusedElement() const { return m_focused; }
    // Pages are read by the document's own reader where it knows the markup, else by gumbo; with
    // false, by gumbo alone. Whether the last page went through the own reader.
    void setOwnReader(bool on) { m_ownReader = on; }
    bool lastPageReadOwn() const { return m_lastPageOwn; }
    // The whole document as HTML text.
    QString html();
    // Elements matching a tag name (lower case), in document order.
    QList<HtmlElem> elementsByTag(const QString &tag);
    HtmlElem parentOf(HtmlElem e);
    QList<HtmlElem> childElements(HtmlElem e);

    struct Node;

private:
    Node *node(HtmlElem e) const;
    Node *newNode();
    HtmlElem handle(const Node *n) const;
    void clear();
    void importGumbo(const void *gumboNode, Node *parent);
    struct PageReader;
    bool readOwnMarkup(const QString &html);
    bool readWithGumbo(const QString &html);
    QList<Node *> parseFragment(const QString &html, const QString &contextTag);
    QList<Node *> tableRows(Node *table);
    // The all-collection by name and id, made on the first lookup after a change of the page.
    struct IndexEntry {
        HtmlElem elem = 0;
        int count = 0;
    };
    const IndexEntry *lookup(const QString &nameOrId);
    void changed() { m_indexValid = false; }

    // The nodes in blocks (a page has thousands): handle n is node n-1 of the run.
    static constexpr size_t kNodeBlock = 512;
    std::vector<std::unique_ptr<Node[]>> m_nodeBlocks;
    size_t m_nodeCount = 0;
    Node *m_document = nullptr;
    QString m_address;
    QString m_pageText;
    bool m_loaded = false;
    HtmlElem m_focused = 0;
    QList<ScriptCall> m_calls;
    QHash<QString, ScriptHandler> m_handlers;
    QHash<QString, IndexEntry> m_index;
    bool m_indexValid = false;
    bool m_ownReader = true;
    bool m_lastPageOwn = false;
};

} // namespace kp::html
