/*
 * Holds an HTML page as a tree of nodes that callers reach through integer handles, to read,
 * change and serialize it. writePage fills the tree with its own reader or, failing that, with
 * gumbo. Lookups by id or name go through an index built on first use, and methods that change the
 * structure, ids or names call changed() first. Nodes live in blocks until the next clear(), so a
 * handle still resolves after its element was detached. No script is run: calls are recorded and
 * answered by registered handlers or by a search of the page text.
 */
#include "platform/html/DomDocument.h"
#include "platform/html/DomNode.h"

#include <QRegularExpression>
#include <cctype>
#include <functional>
#include <vector>
#include <gumbo.h>

namespace kp::html {

namespace {

// Serialized as a start tag alone, without children or end tag.
const QStringList kVoidTags = {"area", "base", "br", "col", "embed", "hr", "img", "input", "link",
                               "meta", "param", "source", "track", "wbr"};
// Text directly inside these is serialized unescaped, so a comparison in a script keeps its signs.
const QStringList kRawTextTags = {"script", "style", "xmp", "textarea", "title"};
// Attributes whose presence is the value.
const QStringList kBoolAttrs = {"checked", "disabled", "readonly", "selected", "multiple"};

// Maps script property names to markup names. Case is dropped first, so className and CLASSNAME
// both become class.
QString attrName(const QString &name)
{
    const QString l = name.toLower();
    if (l == QLatin1String("classname"))
        return QStringLiteral("class");
    if (l == QLatin1String("htmlfor"))
        return QStringLiteral("for");
    return l;
}

// Turns a script style name into its CSS form: backgroundColor becomes background-color. A name
// already in CSS form has no capitals and passes unchanged.
QString cssName(const QString &scriptName)
{
    QString out;
    for (QChar c : scriptName) {
        if (c.isUpper()) {
            out += QLatin1Char('-');
            out += c.toLower();
        } else {
            out += c;
        }
    }
    return out;
}

// Splits a style attribute into name and value pairs in their written order, duplicates included.
// Pieces without a colon or without a name are dropped.
QList<QPair<QString, QString>> parseStyle(const QString &style)
{
    QList<QPair<QString, QString>> out;
    for (const QString &decl : style.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        // Only the first colon separates, so a value may hold colons itself.
        int c = decl.indexOf(QLatin1Char(':'));
        if (c < 0)
            continue;
        QString n = decl.left(c).trimmed().toLower();
        if (!n.isEmpty())
            out.append({n, decl.mid(c + 1).trimmed()});
    }
    return out;
}

// Empty text, 0 and false in any case mean off, and everything else means on.
bool isBoolTrue(const QString &v)
{
    const QString l = v.trimmed().toLower();
    return !(l.isEmpty() || l == QLatin1String("0") || l == QLatin1String("false"));
}

} // namespace

DomDocument::DomDocument() { clear(); }
DomDocument::~DomDocument() = default;

void DomDocument::clear()
{
    changed();
    m_nodeBlocks.clear();
    // Numbering starts again with the blocks gone: the new document node gets id 1. A handle kept
    // from before may then name a different element, so handles must not outlive a clear.
    m_nodeCount = 0;
    m_focused = 0;
    m_document = newNode();
    m_document->kind = Node::Document;
    // The address is reset too, which is why callers that reload the same page save it and put it
    // back.
    m_address = QStringLiteral("about:blank");
}

// Nodes are handed out from fixed-size blocks. Adding a block moves no existing node, so the plain
// pointers between nodes stay valid as the tree grows.
DomDocument::Node *DomDocument::newNode()
{
    if (m_nodeCount == m_nodeBlocks.size() * kNodeBlock)
        m_nodeBlocks.push_back(std::make_unique<Node[]>(kNodeBlock));
    Node *n = &m_nodeBlocks.back()[m_nodeCount % kNodeBlock];
    // Ids count from 1 and leave 0 free to mean no element.
    n->id = HtmlElem(++m_nodeCount);
    return n;
}

// Resolves a handle to an element. Text, comment and document nodes have ids as well but give null
// here, just as zero, negative and too large handles do, so one null check is enough for the
// methods below.
DomDocument::Node *DomDocument::node(HtmlElem e) const
{
    if (e <= 0 || e > HtmlElem(m_nodeCount))
        return nullptr;
    // Reverses the numbering of newNode: id 1 is slot 0 of block 0, and id kNodeBlock + 1 is slot
    // 0 of block 1.
    Node *n = &m_nodeBlocks[size_t(e - 1) / kNodeBlock][size_t(e - 1) % kNodeBlock];
    return n->kind == Node::Element ? n : nullptr;
}

HtmlElem DomDocument::handle(const Node *n) const { return n ? n->id : 0; }

namespace {

// Names repeat all over a page: one shared text per tag and attribute name (per thread).
const QString &domTagName(GumboTag tag)
{
    // Copies of a QString share their text, so each element costs a reference rather than a new
    // string. One table per thread needs no lock.
    thread_local std::vector<QString> names;
    if (names.empty()) {
        // The extra slot at GUMBO_TAG_LAST stays empty and answers for tags out of range.
        names.resize(size_t(GUMBO_TAG_LAST) + 1);
        for (int t = 0; t < int(GUMBO_TAG_LAST); ++t)
            names[size_t(t)] = QString::fromUtf8(gumbo_normalized_tagname(GumboTag(t)));
    }
    return names[size_t(tag) < names.size() ? size_t(tag) : size_t(GUMBO_TAG_LAST)];
}

QString domAttrName(const char *name)
{
    // gumbo gives names in lower case already; ASCII ones go through the shared cache
    char16_t buf[64];
    size_t n = 0;
    for (const char *c = name; *c; ++c, ++n) {
        // The length is tested before the write, so a name of 64 characters just fits and a longer
        // one takes the slower way.
        if (n == std::size(buf) || static_cast<unsigned char>(*c) >= 0x80)
            return QString::fromUtf8(name).toLower();
        buf[n] = char16_t(*c >= 'A' && *c <= 'Z' ? *c + 32 : *c);
    }
    return domSharedAttrName(std::u16string_view(buf, n));
}

} // namespace

// Copies a gumbo subtree below parent, depth first, so ids rise in document order within one
// import. Gumbo's document node gets no node here; its children go straight to parent. The text is
// copied as well, which lets the caller destroy the gumbo output right after.
void DomDocument::importGumbo(const void *gn, Node *parent)
{
    const GumboNode *g = static_cast<const GumboNode *>(gn);
    switch (g->type) {
    case GUMBO_NODE_DOCUMENT: {
        const GumboVector &ch = g->v.document.children;
        for (unsigned i = 0; i < ch.length; ++i)
            importGumbo(ch.data[i], parent);
        break;
    }
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE: {
        Node *n = newNode();
        n->kind = Node::Element;
        const GumboElement &el = g->v.element;
        if (el.tag == GUMBO_TAG_UNKNOWN) {
            // An unknown tag has no name in gumbo's table, so the name is taken from the source.
            // The call narrows the piece to the bare name, hence the copy: <My-Tag a="1"> gives
            // My-Tag, stored as my-tag.
            GumboStringPiece piece = el.original_tag;
            gumbo_tag_from_original_text(&piece);
            n->tag = QString::fromUtf8(piece.data, int(piece.length)).toLower();
        } else {
            n->tag = domTagName(el.tag);
        }
        // the parser gives attribute names in lower case and drops repeated ones
        n->attrs.reserve(el.attributes.length);
        for (unsigned i = 0; i < el.attributes.length; ++i) {
            auto *a = static_cast<const GumboAttribute *>(el.attributes.data[i]);
            n->attrs.append({domAttrName(a->name), QString::fromUtf8(a->value)});
        }
        parent->append(n);
        for (unsigned i = 0; i < el.children.length; ++i)
            importGumbo(el.children.data[i], n);
        break;
    }
    case GUMBO_NODE_TEXT:
    case GUMBO_NODE_CDATA:
    case GUMBO_NODE_WHITESPACE: {
        Node *n = newNode();
        n->kind = Node::Text;
        n->text = QString::fromUtf8(g->v.text.text);
        parent->append(n);
        break;
    }
    case GUMBO_NODE_COMMENT: {
        Node *n = newNode();
        n->kind = Node::Comment;
        n->text = QString::fromUtf8(g->v.text.text);
        parent->append(n);
        break;
    }
    }
}

namespace {

// Case-insensitive test for an ASCII word at p (the word in lower case).
bool domWordAt(const QByteArray &t, qsizetype p, const char *word)
{
    // Setting bit 0x20 lowers an ASCII capital: S is 0x53 and becomes 0x73. Running past the end
    // counts as no match.
    for (qsizetype k = 0; word[k]; ++k)
        if (p + k >= t.size() || (t[p + k] | 0x20) != word[k])
            return false;
    return true;
}

// Tells whether a tag name stops at p, so that <scripts> is not taken for <script>. The end of the
// input counts as a stop.
bool domTagEnds(const QByteArray &t, qsizetype p)
{
    if (p >= t.size())
        return true;
    const char c = t[p];
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '/' || c == '>';
}

// Index after the '>' closing the tag that starts at p, passing quoted attribute values; -1 when none.
qsizetype domTagEnd(const QByteArray &t, qsizetype p)
{
    for (qsizetype i = p + 1; i < t.size(); ++i) {
        const char c = t[i];
        if (c == '>')
            return i + 1;
        if (c != '=')
            continue;
        qsizetype v = i + 1;
        while (v < t.size() && (t[v] == ' ' || t[v] == '\t' || t[v] == '\n' || t[v] == '\r' || t[v] == '\f'))
            ++v;
        // A quote matters only straight after an equals sign and white space. In <a title="x>y">
        // the first > is passed and the second one ends the tag; a quote that is never closed
        // gives -1.
        if (v < t.size() && (t[v] == '"' || t[v] == '\'')) {
            const qsizetype q = t.indexOf(t[v], v + 1);
            if (q < 0)
                return -1;
            i = q;
        }
    }
    return -1;
}

// Index of the case-insensitive end tag "</word" at or after p; -1 when none.
qsizetype domEndTag(const QByteArray &t, qsizetype p, const char *word)
{
    // An end tag whose name merely begins with the word, such as </scripts>, is passed over and
    // the search goes on.
    for (qsizetype i = t.indexOf("</", p); i >= 0; i = t.indexOf("</", i + 2))
        if (domWordAt(t, i + 2, word) && domTagEnds(t, i + 2 + qsizetype(qstrlen(word))))
            return i;
    return -1;
}

// The page with the bodies of its script and style elements cut out (they go to bodies, in order);
// false when the page cannot be read so (an element not closed).
bool domCutRawText(const QByteArray &in, QByteArray &out, QList<QByteArray> &bodies)
{
    out.reserve(in.size());
    // Marks the first input byte not yet copied. For <p><script>ab</script> the tag ends at 11 and
    // the end tag starts at 13: bytes 0 to 10 are copied, ab goes to bodies, and copying resumes
    // at 13.
    qsizetype from = 0;
    for (qsizetype i = in.indexOf('<'); i >= 0 && i < in.size(); i = in.indexOf('<', i)) {
        // Comments are passed whole, so a script tag inside one is not cut. After an unclosed
        // comment the rest is copied as it is.
        if (in.mid(i, 4) == "<!--") {
            const qsizetype e = in.indexOf("-->", i + 4);
            if (e < 0)
                break;
            i = e + 3;
            continue;
        }
        const char *raw = nullptr;
        bool cut = false;
        // Text areas and titles are recognised only to be skipped: a script tag written in their
        // text is not an element. Only the two names starting with s are cut.
        for (const char *w : {"script", "style", "textarea", "title"}) {
            if (domWordAt(in, i + 1, w) && domTagEnds(in, i + 1 + qsizetype(qstrlen(w)))) {
                raw = w;
                cut = w[0] == 's';
                break;
            }
        }
        // A < that no letter, slash or exclamation mark follows is plain text, as in a < b, and
        // the scan moves on by one character.
        const qsizetype tagEnd = (i + 1 < in.size() && (std::isalpha(uchar(in[i + 1])) || in[i + 1] == '/' || in[i + 1] == '!'))
                                     ? domTagEnd(in, i)
                                     : i + 1;
        if (tagEnd < 0)
            return false;
        if (!raw) {
            i = tagEnd;
            continue;
        }
        const qsizetype close = domEndTag(in, tagEnd, raw);
        if (close < 0)
            return false;
        if (cut) {
            out.append(in.constData() + from, tagEnd - from);
            bodies.append(in.mid(tagEnd, close - tagEnd));
            from = close;
        }
        // Goes on behind the opening of the end tag, so that tag is not looked at again.
        i = close + 2;
    }
    out.append(in.constData() + from, in.size() - from);
    return true;
}

// The text the parser makes of a raw-text body: line ends as line feeds, NULs replaced.
QString domRawText(const QByteArray &body)
{
    QString t = QString::fromUtf8(body);
    if (t.contains(u'\r')) {
        // Pairs must go before single carriage returns, or each pair would turn into two line
        // feeds.
        t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        t.replace(u'\r', u'\n');
    }
    t.replace(QChar(0), QChar(0xFFFD));
    return t;
}

} // namespace

// Replaces the whole page and gives 1, or 0 when gumbo returns no output. All handles from the
// former page become invalid, while the address is kept.
int DomDocument::writePage(const QString &html)
{
    const QString address = m_address;
    clear();
    m_address = address;
    m_lastPageOwn = m_ownReader && readOwnMarkup(html);
    if (!m_lastPageOwn) {
        if (m_ownReader) {
            // The first reader may have added nodes before it gave up, so the second one has to
            // start from an empty tree.
            clear();
            m_address = address;
        }
        if (!readWithGumbo(html))
            return 0;
    }
    // The source is kept as given because callScript looks for function declarations in it.
    m_pageText = html;
    m_loaded = true;
    return 1;
}

bool DomDocument::readWithGumbo(const QString &html)
{
    const QString address = m_address;
    const QByteArray utf8 = html.toUtf8();
    // Script and style bodies are most of a page's text and the parser walks them character by
    // character: they are cut out before parsing and given back to their elements after, in order.
    // Where the elements do not match the bodies the page is parsed whole.
    QByteArray cutText;
    QList<QByteArray> bodies;
    // Without any body cut out there is nothing to give back, and the original text is parsed
    // directly.
    const bool cut = domCutRawText(utf8, cutText, bodies) && !bodies.isEmpty();
    const QByteArray &text = cut ? cutText : utf8;
    GumboOutput *out = gumbo_parse_with_options(&kGumboDefaultOptions, text.constData(), size_t(text.size()));
    if (!out)
        return false;
    importGumbo(out->document, m_document);
    gumbo_destroy_output(&kGumboDefaultOptions, out);
    if (cut) {
        // Gathers the script and style elements in document order, the order in which their bodies
        // were cut.
        QList<Node *> raw;
        std::function<void(Node *)> walk = [&](Node *n) {
            for (Node *c : n->children) {
                if (c->kind != Node::Element)
                    continue;
                if (c->tag == QLatin1String("script") || c->tag == QLatin1String("style"))
                    raw.append(c);
                walk(c);
            }
        };
        walk(m_document);
        // Bodies are matched by position alone. The counts must agree and every element must be
        // empty, or a body could end up in the wrong element.
        bool match = raw.size() == bodies.size();
        for (qsizetype k = 0; match && k < raw.size(); ++k)
            match = raw[k]->children.isEmpty();
        if (!match) {
            // Discards the nodes of the first parse, so the second one does not add a second copy
            // of the page beside them.
            clear();
            m_address = address;
            out = gumbo_parse_with_options(&kGumboDefaultOptions, utf8.constData(), size_t(utf8.size()));
            if (!out)
                return false;
            importGumbo(out->document, m_document);
            gumbo_destroy_output(&kGumboDefaultOptions, out);
        } else {
            for (qsizetype k = 0; k < raw.size(); ++k) {
                // An empty element gets no text node, as when the parser reads it whole.
                if (bodies[k].isEmpty())
                    continue;
                Node *t = newNode();
                t->kind = Node::Text;
                t->text = domRawText(bodies[k]);
                raw[k]->append(t);
            }
        }
    }
    return true;
}

// Gives the parsed nodes detached, for the caller to append. The wrapper is needed because an HTML
// parser ignores table parts outside a table: <td>1</td> parsed in a plain body would leave only
// the text 1, while inside a row it gives a cell.
QList<DomDocument::Node *> DomDocument::parseFragment(const QString &html, const QString &contextTag)
{
    // Parse inside a wrapper fitting the context, then take the wrapper's children.
    QString pre, post;
    QString target = QStringLiteral("body");
    if (contextTag == QLatin1String("tr")) {
        pre = QStringLiteral("<table><tbody><tr>");
        post = QStringLiteral("</tr></tbody></table>");
        target = QStringLiteral("tr");
    } else if (contextTag == QLatin1String("tbody") || contextTag == QLatin1String("thead")
               || contextTag == QLatin1String("tfoot")) {
        pre = QStringLiteral("<table><tbody>");
        post = QStringLiteral("</tbody></table>");
        target = QStringLiteral("tbody");
    } else if (contextTag == QLatin1String("table")) {
        pre = QStringLiteral("<table>");
        post = QStringLiteral("</table>");
        // The parser adds a tbody around rows written directly in a table, and that tbody is then
        // among the children returned.
        target = QStringLiteral("table");
    } else if (contextTag == QLatin1String("select")) {
        pre = QStringLiteral("<select>");
        post = QStringLiteral("</select>");
        target = QStringLiteral("select");
    }
    const QByteArray utf8 = (QStringLiteral("<!DOCTYPE html><html><head></head><body>") + pre + html + post
                             + QStringLiteral("</body></html>")).toUtf8();
    GumboOutput *out = gumbo_parse_with_options(&kGumboDefaultOptions, utf8.constData(), size_t(utf8.size()));
    QList<Node *> result;
    if (!out)
        return result;
    // A temporary root keeps the fragment apart from the page. It and the wrapper elements are
    // never attached, but hold their slots until the next clear.
    Node *holder = newNode();
    holder->kind = Node::Document;
    importGumbo(out->document, holder);
    gumbo_destroy_output(&kGumboDefaultOptions, out);
    // Find the target element (first in document order).
    std::function<Node *(Node *)> find = [&](Node *n) -> Node * {
        for (Node *c : n->children) {
            if (c->kind == Node::Element && c->tag == target)
                return c;
            if (Node *f = find(c))
                return f;
        }
        return nullptr;
    };
    // The wrapper opens ahead of the fragment's own markup, so the first match is the wrapper even
    // when the fragment has elements with the same tag.
    Node *t = find(holder);
    if (t) {
        // A copy, because detaching changes the list being walked. The loops over kids further
        // down copy for the same reason.
        const QList<Node *> kids = t->children;
        for (Node *c : kids) {
            c->detach();
            result.append(c);
        }
    }
    return result;
}

namespace {

QString escapeText(const QString &t)
{
    QString o;
    o.reserve(t.size());
    for (QChar c : t) {
        if (c == QLatin1Char('&'))
            o += QLatin1String("&amp;");
        else if (c == QLatin1Char('<'))
            o += QLatin1String("&lt;");
        else if (c == QLatin1Char('>'))
            o += QLatin1String("&gt;");
        else if (c == QChar(0xA0))
            o += QLatin1String("&nbsp;");
        else
            o += c;
    }
    return o;
}

// Double quotes must be escaped since serialize puts every value between them. Angle brackets may
// stand as they are inside a quoted value.
QString escapeAttr(const QString &t)
{
    QString o;
    for (QChar c : t) {
        if (c == QLatin1Char('&'))
            o += QLatin1String("&amp;");
        else if (c == QLatin1Char('"'))
            o += QLatin1String("&quot;");
        else if (c == QChar(0xA0))
            o += QLatin1String("&nbsp;");
        else
            o += c;
    }
    return o;
}

} // namespace

static void serialize(const DomDocument::Node *n, QString &out, bool raw);

static void serializeChildren(const DomDocument::Node *n, QString &out)
{
    // Raw output depends on the direct parent only and is decided anew at each level.
    const bool raw = n->kind == DomDocument::Node::Element && kRawTextTags.contains(n->tag);
    for (const DomDocument::Node *c : n->children)
        serialize(c, out, raw);
}

static void serialize(const DomDocument::Node *n, QString &out, bool raw)
{
    using Node = DomDocument::Node;
    switch (n->kind) {
    case Node::Document:
        serializeChildren(n, out);
        break;
    case Node::Text:
        out += raw ? n->text : escapeText(n->text);
        break;
    case Node::Comment:
        out += QLatin1String("<!--") + n->text + QLatin1String("-->");
        break;
    case Node::Element:
        out += QLatin1Char('<') + n->tag;
        // Attributes are written with a value even when it is empty, so a ticked box comes out as
        // checked="".
        for (const auto &a : n->attrs)
            out += QLatin1Char(' ') + a.first + QLatin1String("=\"") + escapeAttr(a.second) + QLatin1Char('"');
        out += QLatin1Char('>');
        if (kVoidTags.contains(n->tag))
            break;
        serializeChildren(n, out);
        out += QLatin1String("</") + n->tag + QLatin1Char('>');
        break;
    }
}

// Joins the text below a node in document order with nothing in between: cells holding a and b
// give ab. Comments are left out, script and style text is not.
static QString textContent(const DomDocument::Node *n)
{
    if (n->kind == DomDocument::Node::Text)
        return n->text;
    QString s;
    for (const DomDocument::Node *c : n->children)
        if (c->kind != DomDocument::Node::Comment)
            s += textContent(c);
    return s;
}

QString DomDocument::html()
{
    QString out;
    serialize(m_document, out, false);
    return out;
}

// Finds the entry for an id or name, building the index first when it is not valid. The match is
// case-sensitive. The pointer leads into the index itself and must not be kept across a change to
// the document.
const DomDocument::IndexEntry *DomDocument::lookup(const QString &nameOrId)
{
    if (!m_indexValid) {
        m_index.clear();
        m_index.reserve(qsizetype(m_nodeCount));
        struct Walk
        {
            QHash<QString, IndexEntry> &index;
            void add(const QString &key, HtmlElem elem)
            {
                IndexEntry &e = index[key];
                // The count tells how many elements share the key, while the handle is overwritten
                // by each of them. It identifies an element only when the count is 1.
                ++e.count;
                e.elem = elem;
            }
            void run(const Node *n)
            {
                for (const Node *c : n->children) {
                    if (c->kind != Node::Element)
                        continue;
                    // the names are kept in lower case
                    const QString *id = nullptr, *name = nullptr;
                    for (const auto &a : c->attrs) {
                        if (!id && a.first.size() == 2 && a.first == QLatin1String("id"))
                            id = &a.second;
                        else if (!name && a.first.size() == 4 && a.first == QLatin1String("name"))
                            name = &a.second;
                        if (id && name)
                            break;
                    }
                    if (id && !id->isEmpty())
                        add(*id, c->id);
                    if (name && !name->isEmpty() && (!id || *name != *id))  // an element whose id and name agree counts once
                        add(*name, c->id);
                    run(c);
                }
            }
        };
        Walk{m_index}.run(m_document);
        m_indexValid = true;
    }
    const auto it = m_index.constFind(nameOrId);
    return it == m_index.cend() ? nullptr : &*it;
}

// Gives an element only when the key is unique. Two radio buttons with the same name make this
// return 0 and elementCount return 2.
HtmlElem DomDocument::element(const QString &nameOrId)
{
    if (nameOrId.isEmpty())
        return 0;
    const IndexEntry *e = lookup(nameOrId);
    return e && e->count == 1 ? e->elem : 0;
}

int DomDocument::elementCount(const QString &nameOrId)
{
    if (nameOrId.isEmpty())
        return 0;
    const IndexEntry *e = lookup(nameOrId);
    return e ? e->count : 0;
}

QStringList DomDocument::elementNames()
{
    // The empty key is never in the index; the call is made only to have the index built. The keys
    // come in no particular order.
    lookup(QString());
    return m_index.keys();
}

// Compares exactly with the stored tags, which are in lower case, so the tag must be given in
// lower case as well. The result is in document order.
QList<HtmlElem> DomDocument::elementsByTag(const QString &tag)
{
    QList<HtmlElem> out;
    std::function<void(Node *)> walk = [&](Node *n) {
        for (Node *c : n->children) {
            if (c->kind != Node::Element)
                continue;
            if (c->tag == tag)
                out.append(c->id);
            walk(c);
        }
    };
    walk(m_document);
    return out;
}

HtmlElem DomDocument::body()
{
    const QList<HtmlElem> b = elementsByTag(QStringLiteral("body"));
    return b.isEmpty() ? 0 : b.first();
}

HtmlElem DomDocument::parentOf(HtmlElem e)
{
    Node *n = node(e);
    // The topmost element has the document node as its parent, which is not an element, and gives
    // 0.
    return n && n->parent && n->parent->kind == Node::Element ? n->parent->id : 0;
}

QList<HtmlElem> DomDocument::childElements(HtmlElem e)
{
    QList<HtmlElem> out;
    if (Node *n = node(e))
        for (Node *c : n->children)
            if (c->kind == Node::Element)
                out.append(c->id);
    return out;
}

QString DomDocument::tagName(HtmlElem e)
{
    Node *n = node(e);
    return n ? n->tag.toUpper() : QString();
}

namespace {
// The value of a control other than a text area or a list: its markup attribute (the usual read).
bool plainValueOf(const QString &name, const QString &tag)
{
    // The length test rejects most names before any comparison, and the exact match avoids the
    // slower one that ignores case.
    return name.size() == 5 && (name == u"value" || name.compare(QLatin1String("value"), Qt::CaseInsensitive) == 0)
           && tag != QLatin1String("textarea") && tag != QLatin1String("select");
}
} // namespace

// Reads script properties such as innerHTML as well as markup attributes. The order of the tests
// counts: the computed names come first, and what is left over is looked up in the markup under
// its mapped name. An unknown handle gives a null string.
QString DomDocument::attribute(HtmlElem e, const QString &name)
{
    Node *n = node(e);
    if (!n)
        return QString();
    if (plainValueOf(name, n->tag))
        return n->attr(QStringLiteral("value"));
    const QString l = name.toLower();
    if (l == QLatin1String("innerhtml")) {
        QString out;
        serializeChildren(n, out);
        return out;
    }
    if (l == QLatin1String("innertext"))
        return textContent(n);
    if (l == QLatin1String("tagname"))
        return n->tag.toUpper();
    // The answer depends on presence, not on the stored value: both checked="" and checked="false"
    // read as true.
    if (kBoolAttrs.contains(l))
        return n->attrIndex(l) >= 0 ? QStringLiteral("true") : QStringLiteral("false");
    // A value attribute, as setAttribute stores it, wins over the content. Only without one does
    // the text inside count.
    if (l == QLatin1String("value") && n->tag == QLatin1String("textarea") && n->attrIndex(l) < 0)
        return textContent(n);
    if (l == QLatin1String("value") && n->tag == QLatin1String("select") && n->attrIndex(l) < 0) {
        // The selected option's value, else the first option's.
        QList<Node *> opts;
        std::function<void(Node *)> walk = [&](Node *p) {
            for (Node *c : p->children)
                if (c->kind == Node::Element) {
                    if (c->tag == QLatin1String("option"))
                        opts.append(c);
                    walk(c);
                }
        };
        walk(n);
        Node *sel = nullptr;
        // The loop runs to the end, so the last of several selected options wins.
        for (Node *o : opts)
            if (o->attrIndex(QStringLiteral("selected")) >= 0)
                sel = o;
        if (!sel && !opts.isEmpty())
            sel = opts.first();
        if (!sel)
            return QString();
        // An option without a value attribute stands for its own text.
        return sel->attrIndex(QStringLiteral("value")) >= 0 ? sel->attr(QStringLiteral("value")) : textContent(sel);
    }
    return n->attr(attrName(l));
}

bool DomDocument::hasAttribute(HtmlElem e, const QString &name)
{
    Node *n = node(e);
    return n && n->attrIndex(attrName(name)) >= 0;
}

namespace {
// Attributes the all-collection is keyed by.
bool indexedAttr(const QString &lowerName)
{
    return lowerName == QLatin1String("id") || lowerName == QLatin1String("name");
}
} // namespace

int DomDocument::setAttribute(HtmlElem e, const QString &name, const QString &value)
{
    Node *n = node(e);
    if (!n)
        return 0;
    // The value is stored as an attribute for every tag, text areas and lists included, where
    // attribute() looks first. It is no index key, so changed() is not needed.
    if (name.size() == 5 && name.compare(QLatin1String("value"), Qt::CaseInsensitive) == 0) {
        n->setAttr(QStringLiteral("value"), value);
        return 1;
    }
    const QString l = name.toLower();
    // the all-collection follows names, ids and the elements inside; other attributes leave it
    if (l == QLatin1String("innerhtml") || l == QLatin1String("innertext") || indexedAttr(l))
        changed();
    if (l == QLatin1String("innerhtml")) {
        const QList<Node *> kids = n->children;
        for (Node *c : kids)
            c->detach();
        // The element's own tag serves as the context, so rows set into a tbody survive the
        // parsing.
        for (Node *c : parseFragment(value, n->tag))
            n->append(c);
        return 1;
    }
    if (l == QLatin1String("innertext")) {
        const QList<Node *> kids = n->children;
        for (Node *c : kids)
            c->detach();
        // The value becomes one text node, so markup in it stays text and is escaped when
        // serialized.
        Node *t = newNode();
        t->kind = Node::Text;
        t->text = value;
        n->append(t);
        return 1;
    }
    if (kBoolAttrs.contains(l)) {
        // Presence is what counts for these, so switching off has to remove the attribute: storing
        // "false" would still read as true.
        if (isBoolTrue(value))
            n->setAttr(l, QString());
        else
            n->removeAttr(l);
        return 1;
    }
    n->setAttr(attrName(l), value);
    return 1;
}

int DomDocument::removeAttribute(HtmlElem e, const QString &name)
{
    Node *n = node(e);
    if (!n)
        return 0;
    // Tested on the name in lower case, so ID and id both announce the change.
    if (indexedAttr(name.toLower()))
        changed();
    n->removeAttr(attrName(name));
    return 1;
}

// Takes the property in script or CSS form and gives the first declaration with that name, or a
// null string when there is none.
QString DomDocument::style(HtmlElem e, const QString &property)
{
    Node *n = node(e);
    if (!n)
        return QString();
    const QString css = cssName(property);
    for (const auto &d : parseStyle(n->attr(QStringLiteral("style"))))
        if (d.first == css)
            return d.second;
    return QString();
}

// Changes one property and writes the whole style attribute anew in a uniform form. Setting width
// to 7px in color:red;width:5px gives color: red; width: 7px, and an empty value for width leaves
// color: red.
int DomDocument::setStyle(HtmlElem e, const QString &property, const QString &value)
{
    Node *n = node(e);
    if (!n)
        return 0;
    const QString css = cssName(property);
    auto decls = parseStyle(n->attr(QStringLiteral("style")));
    bool done = false;
    for (int i = 0; i < decls.size(); ++i) {
        if (decls[i].first == css) {
            if (value.isEmpty())
                decls.removeAt(i);
            else
                decls[i].second = value;
            done = true;
            // Only the first match is handled. Leaving here also matters after a removal, which
            // shifts the later entries down by one.
            break;
        }
    }
    if (!done && !value.isEmpty())
        decls.append({css, value});
    QStringList parts;
    for (const auto &d : decls)
        parts << d.first + QLatin1String(": ") + d.second;
    n->setAttr(QStringLiteral("style"), parts.join(QLatin1String("; ")));
    return 1;
}

// Gives back what setMetrics stored for the element; no layout is computed here.
int DomDocument::metrics(HtmlElem e, HtmlElemMetrics *out)
{
    Node *n = node(e);
    if (!n || !out)
        return 0;
    *out = n->metrics;
    return 1;
}

void DomDocument::setMetrics(HtmlElem e, const HtmlElemMetrics &m)
{
    if (Node *n = node(e))
        n->metrics = m;
}

bool DomDocument::hasFocusHandler(HtmlElem e)
{
    Node *n = node(e);
    return n && n->attrIndex(QStringLiteral("onfocus")) >= 0;
}

int DomDocument::focus(HtmlElem e)
{
    Node *n = node(e);
    // A detached element still resolves, so being part of the page is tested separately.
    if (!n || !n->attached())
        return 0;
    m_focused = e;
    return 1;
}

// Lists the rows directly in the table and those one level down in its sections, in markup order.
// Rows of a table nested in a cell are not reached. Row indexes in the methods below are positions
// in this list, across all sections.
QList<DomDocument::Node *> DomDocument::tableRows(Node *table)
{
    QList<Node *> rows;
    for (Node *c : table->children) {
        if (c->kind != Node::Element)
            continue;
        if (c->tag == QLatin1String("tr"))
            rows.append(c);
        else if (c->tag == QLatin1String("thead") || c->tag == QLatin1String("tbody")
                 || c->tag == QLatin1String("tfoot"))
            for (Node *r : c->children)
                if (r->kind == Node::Element && r->tag == QLatin1String("tr"))
                    rows.append(r);
    }
    return rows;
}

// Adds an empty row to a table or a table section and gives its handle, or 0 when the element or
// the index does not fit.
HtmlElem DomDocument::insertRow(HtmlElem table, int index)
{
    changed();
    Node *t = node(table);
    if (!t || (t->tag != QLatin1String("table") && t->tag != QLatin1String("tbody")
               && t->tag != QLatin1String("thead") && t->tag != QLatin1String("tfoot")))
        return 0;
    const QList<Node *> rows = tableRows(t);
    // Both -1 and the row count mean the end: with 3 rows, -1 and 3 append, and 4 is refused.
    if (index < -1 || index > rows.size())
        return 0;
    Node *r = newNode();
    r->kind = Node::Element;
    r->tag = QStringLiteral("tr");
    if (index >= 0 && index < rows.size()) {
        // The new row joins the section of the row it is put before, which need not be a direct
        // child of the table.
        rows[index]->parent->insertBefore(r, rows[index]);
    } else if (!rows.isEmpty()) {
        rows.last()->parent->append(r);
    } else if (t->tag == QLatin1String("table")) {
        // A table without rows gets a tbody to hold the new one, as a parser would add for a bare
        // row.
        Node *body = newNode();
        body->kind = Node::Element;
        body->tag = QStringLiteral("tbody");
        t->append(body);
        body->append(r);
    } else {
        t->append(r);
    }
    return r->id;
}

int DomDocument::deleteRow(HtmlElem table, int index)
{
    changed();
    Node *t = node(table);
    if (!t)
        return 0;
    const QList<Node *> rows = tableRows(t);
    // For an empty table this leaves -1, which the range check below refuses.
    if (index == -1)
        index = int(rows.size()) - 1;
    if (index < 0 || index >= rows.size())
        return 0;
    rows[index]->detach();
    return 1;
}

int DomDocument::rowCount(HtmlElem table)
{
    Node *t = node(table);
    return t ? int(tableRows(t).size()) : 0;
}

// Counts td and th alike, but only direct children, so cells of nested tables stay out. Cell
// indexes in the methods below refer to this list.
static QList<DomDocument::Node *> rowCells(DomDocument::Node *row)
{
    QList<DomDocument::Node *> cells;
    for (DomDocument::Node *c : row->children)
        if (c->kind == DomDocument::Node::Element && (c->tag == QLatin1String("td") || c->tag == QLatin1String("th")))
            cells.append(c);
    return cells;
}

HtmlElem DomDocument::insertCell(HtmlElem row, int index)
{
    changed();
    Node *r = node(row);
    if (!r || r->tag != QLatin1String("tr"))
        return 0;
    const QList<Node *> cells = rowCells(r);
    // The same index rule as for rows: -1 or the cell count appends, and anything beyond is
    // refused.
    if (index < -1 || index > cells.size())
        return 0;
    Node *c = newNode();
    c->kind = Node::Element;
    c->tag = QStringLiteral("td");
    if (index >= 0 && index < cells.size())
        r->insertBefore(c, cells[index]);
    else
        r->append(c);
    return c->id;
}

int DomDocument::deleteCell(HtmlElem row, int index)
{
    changed();
    Node *r = node(row);
    if (!r)
        return 0;
    const QList<Node *> cells = rowCells(r);
    if (index == -1)
        index = int(cells.size()) - 1;
    if (index < 0 || index >= cells.size())
        return 0;
    cells[index]->detach();
    return 1;
}

int DomDocument::cellCount(HtmlElem row)
{
    Node *r = node(row);
    return r ? int(rowCells(r).size()) : 0;
}

// Takes an element out of the tree with everything below it. Its node stays in its block, so the
// handle still resolves, and focus is given up if this element had it.
int DomDocument::removeElement(HtmlElem e)
{
    changed();
    Node *n = node(e);
    if (!n || !n->parent)
        return 0;
    n->detach();
    if (m_focused == e)
        m_focused = 0;
    return 1;
}

int DomDocument::removeAllOptions(HtmlElem select)
{
    changed();
    Node *n = node(select);
    if (!n || n->tag != QLatin1String("select"))
        return 0;
    // Goes down into option groups too: their options are removed, while the groups themselves
    // stay.
    std::function<void(Node *)> walk = [&](Node *p) {
        const QList<Node *> kids = p->children;
        for (Node *c : kids) {
            if (c->kind != Node::Element)
                continue;
            if (c->tag == QLatin1String("option"))
                c->detach();
            else
                walk(c);
        }
    };
    walk(n);
    return 1;
}

int DomDocument::appendOption(HtmlElem select, const QString &value, const QString &text)
{
    changed();
    Node *n = node(select);
    if (!n || n->tag != QLatin1String("select"))
        return 0;
    Node *o = newNode();
    o->kind = Node::Element;
    o->tag = QStringLiteral("option");
    // The value attribute is set even when empty, so reading the list gives this value and not the
    // visible text.
    o->setAttr(QStringLiteral("value"), value);
    Node *t = newNode();
    t->kind = Node::Text;
    t->text = text;
    o->append(t);
    n->append(o);
    return 1;
}

void DomDocument::setScriptHandler(const QString &function, ScriptHandler handler)
{
    m_handlers.insert(function, std::move(handler));
}

// Answers a script call without running any script. A registered handler decides the result;
// without one the call succeeds with an empty result if the page source declares such a function,
// and otherwise gives 0.
int DomDocument::callScript(const QString &function, const QStringList &args, QVariant *result)
{
    if (!m_loaded)
        return 0;
    // Recorded before the function is looked up, so calls that fail below are in the list as well.
    m_calls.append({function, args});
    auto it = m_handlers.find(function);
    if (it != m_handlers.end()) {
        QVariant v = it.value()(*this, args);
        if (result)
            *result = v;
        return 1;
    }
    // Only a plain name gets as far as the search; a dotted one such as a.b is refused.
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_$][A-Za-z0-9_$]*$"));
    if (!identifier.match(function).hasMatch())
        return 0;
    // Looks at the text last given to writePage, not at the tree, so functions added through
    // innerHTML are not found. The form function name( is required; a function assigned to a
    // variable does not match.
    const QRegularExpression decl(QStringLiteral("function\\s+") + function + QStringLiteral("\\s*\\("));
    if (!decl.match(m_pageText).hasMatch())
        return 0;
    if (result)
        *result = QVariant();
    return 1;
}

QVariant DomDocument::evaluate(const QString &) { return QVariant(); }

} // namespace kp::html
