// Reads a page straight into the document's tree: the tokenizer and the tree rules of HTML for the
// elements and cases the program's own pages use. Whatever lies outside them (text or elements put
// out of a table, misnested formatting elements, elements with rules of their own, rare entities,
// script comments ...) makes the reader give up; the page then goes to gumbo whole.
#include "platform/html/DomNode.h"

#include <string_view>
#include <unordered_map>
#include <vector>

namespace kp::html {

namespace {

// The kind, rather than the name, picks the tree rule in startTag, bodyStart, endTag and bodyEnd,
// so names listed under one kind share their handling. A name is compared by itself just where its
// rule differs from its kind, as for a, br, title and textarea.
enum DprKind : quint8 {
    DPR_ORDINARY, // inserted and kept open
    DPR_FORMAT,   // formatting elements (a, b, font, ...)
    DPR_BLOCK,    // closes an open p first
    DPR_LIST,     // ul, ol: blocks that bound a list item's scope
    DPR_LI,
    DPR_HEADING,
    DPR_PRE,      // a block that drops a line feed right after its start tag
    DPR_P,
    DPR_VOID,
    DPR_HR,       // a block and void
    DPR_HEADVOID, // meta, link, base
    DPR_RAW,      // script, style
    DPR_RCDATA,   // title, textarea
    DPR_FORM,
    DPR_TABLE,
    DPR_SECTION, // tbody, thead, tfoot
    DPR_TR,
    DPR_CELL,
    DPR_SELECT,
    DPR_OPTION,
    DPR_BUTTON,
    DPR_HTML,
    DPR_HEAD,
    DPR_BODY,
};

struct DprTag
{
    // Kept as a QString so that a node's tag can share this text instead of building its own.
    QString name;
    DprKind kind;
};

// Takes a name already in lower case and gives nullptr for an unknown one. The result points into
// a static map that is not changed after it is built, so there is one DprTag per name and its
// address stays put. The reader relies on that: it compares DprTag pointers where it means to
// compare tag names.
const DprTag *dprTag(std::string_view lower)
{
    static const std::unordered_map<std::string_view, DprTag> tags = [] {
        std::unordered_map<std::string_view, DprTag> m;
        auto add = [&m](DprKind k, std::initializer_list<const char *> names) {
            // The key views the string literal itself, which lives as long as the program, so the
            // map holds no dangling views.
            for (const char *n : names)
                m.emplace(std::string_view(n), DprTag{QString::fromLatin1(n), k});
        };
        add(DPR_ORDINARY, {"span", "label", "abbr", "acronym", "bdi", "bdo", "cite", "data", "dfn", "kbd", "mark", "q",
                           "samp", "sub", "sup", "time", "var", "ins", "del", "legend"});
        add(DPR_FORMAT, {"a", "b", "big", "code", "em", "font", "i", "s", "small", "strike", "strong", "tt", "u"});
        add(DPR_BLOCK, {"address", "article", "aside", "blockquote", "center", "details", "dialog", "dir", "div", "dl",
                        "fieldset", "figcaption", "figure", "footer", "header", "hgroup", "main", "menu", "nav",
                        "section", "summary"});
        add(DPR_LIST, {"ul", "ol"});
        add(DPR_LI, {"li"});
        add(DPR_HEADING, {"h1", "h2", "h3", "h4", "h5", "h6"});
        add(DPR_PRE, {"pre", "listing"});
        add(DPR_P, {"p"});
        add(DPR_VOID, {"br", "img", "input", "wbr", "embed", "area", "param", "source", "track"});
        add(DPR_HR, {"hr"});
        add(DPR_HEADVOID, {"meta", "link", "base"});
        add(DPR_RAW, {"script", "style"});
        add(DPR_RCDATA, {"title", "textarea"});
        add(DPR_FORM, {"form"});
        add(DPR_TABLE, {"table"});
        add(DPR_SECTION, {"tbody", "thead", "tfoot"});
        add(DPR_TR, {"tr"});
        add(DPR_CELL, {"td", "th"});
        add(DPR_SELECT, {"select"});
        add(DPR_OPTION, {"option"});
        add(DPR_BUTTON, {"button"});
        add(DPR_HTML, {"html"});
        add(DPR_HEAD, {"head"});
        add(DPR_BODY, {"body"});
        return m;
    }();
    const auto it = tags.find(lower);
    return it == tags.end() ? nullptr : &it->second;
}


// Carriage return is left out because readOwnMarkup has turned it into line feeds before the
// reader starts.
inline bool dprSpace(char16_t c) { return c == u' ' || c == u'\n' || c == u'\t' || c == u'\f'; }
inline bool dprAlpha(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
inline bool dprAlnum(char16_t c) { return dprAlpha(c) || (c >= u'0' && c <= u'9'); }
// Folds ASCII letters and leaves other characters alone, which is how HTML compares tag and
// attribute names.
inline char16_t dprLower(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; }

// The value is a single UTF-16 unit, so a name that stands for two characters, or for one above
// U+FFFF, cannot be listed here.
struct DprEntity
{
    const char16_t *name;
    char16_t value;
};
// The named references the reader decodes (with their ';'); any other name leaves the page to gumbo.
const DprEntity kDprEntities[] = {
    {u"nbsp", 0xA0}, {u"amp", u'&'},   {u"lt", u'<'},     {u"gt", u'>'},      {u"quot", u'"'},
    {u"apos", u'\''}, {u"copy", 0xA9}, {u"reg", 0xAE},    {u"yen", 0xA5},     {u"times", 0xD7},
    {u"middot", 0xB7}, {u"laquo", 0xAB}, {u"raquo", 0xBB}, {u"hellip", 0x2026}, {u"mdash", 0x2014},
    {u"ndash", 0x2013}, {u"deg", 0xB0}, {u"plusmn", 0xB1}, {u"divide", 0xF7}, {u"emsp", 0x2003},
    {u"ensp", 0x2002},
};

// The names HTML also reads without their ';'.
const char *const kDprLegacyNames[] = {
    "AElig", "AMP", "Aacute", "Acirc", "Agrave", "Aring", "Atilde", "Auml", "COPY", "Ccedil", "ETH", "Eacute", "Ecirc",
    "Egrave", "Euml", "GT", "Iacute", "Icirc", "Igrave", "Iuml", "LT", "Ntilde", "Oacute", "Ocirc", "Ograve", "Oslash",
    "Otilde", "Ouml", "QUOT", "REG", "THORN", "Uacute", "Ucirc", "Ugrave", "Uuml", "Yacute", "aacute", "acirc", "acute",
    "aelig", "agrave", "amp", "aring", "atilde", "auml", "brvbar", "ccedil", "cedil", "cent", "copy", "curren", "deg",
    "divide", "eacute", "ecirc", "egrave", "eth", "euml", "frac12", "frac14", "frac34", "gt", "iacute", "icirc", "iexcl",
    "igrave", "iquest", "iuml", "laquo", "lt", "macr", "micro", "middot", "nbsp", "not", "ntilde", "oacute", "ocirc",
    "ograve", "ordf", "ordm", "oslash", "otilde", "ouml", "para", "plusmn", "pound", "quot", "raquo", "reg", "sect",
    "shy", "sup1", "sup2", "sup3", "szlig", "thorn", "times", "uacute", "ucirc", "ugrave", "uml", "uuml", "yacute",
    "yen", "yuml",
};

// Appends [b, e) to out with its character references decoded; false for one the reader does not take.
bool dprDecode(const char16_t *b, const char16_t *e, QString &out)
{
    // Start of the stretch not yet copied. Plain text goes to out in one piece when a decoded
    // reference or the end is reached, not character by character.
    const char16_t *from = b;
    for (const char16_t *p = b; p < e; ++p) {
        if (*p != u'&')
            continue;
        const char16_t *q = p + 1;
        // In "a & b" the ampersand is followed by a space, so it stays in the pending stretch and
        // is copied as it is.
        if (q >= e || !(dprAlnum(*q) || *q == u'#'))
            continue; // a lone ampersand is itself
        if (*q == u'#') {
            ++q;
            const bool hex = q < e && (*q == u'x' || *q == u'X');
            if (hex)
                ++q;
            const char16_t *digits = q;
            char32_t v = 0;
            // Seven digits at the most keep v well within 32 bits (0xFFFFFFF at the largest). With
            // an eighth digit the next character is not the semicolon, so the reference is refused
            // below, even when the extra digits are leading zeros.
            for (; q < e && q - digits < 7; ++q) {
                const char16_t c = *q;
                int d = -1;
                if (c >= u'0' && c <= u'9')
                    d = c - u'0';
                else if (hex && dprLower(c) >= u'a' && dprLower(c) <= u'f')
                    d = dprLower(c) - u'a' + 10;
                if (d < 0)
                    break;
                // For &#x41; v goes from 0 to 4 and then to 4 * 16 + 1 = 65, the letter A.
                v = v * (hex ? 16 : 10) + char32_t(d);
            }
            if (q == digits || q >= e || *q != u';')
                return false;
            // HTML has special treatment for control codes, surrogates, noncharacters and values
            // past U+10FFFF, such as replacing &#150; by a dash. None of that is done here: such a
            // value hands the page to gumbo. The mask with 0xFFFE catches the last two code points
            // of each plane, for example 0x1FFFF.
            const bool control = v < 0x20 ? (v != 0x09 && v != 0x0A) : (v >= 0x7F && v < 0xA0);
            if (control || (v >= 0xD800 && v < 0xE000) || v > 0x10FFFF || (v & 0xFFFE) == 0xFFFE || (v >= 0xFDD0 && v <= 0xFDEF))
                return false;
            out.append(reinterpret_cast<const QChar *>(from), p - from);
            out.append(QChar::fromUcs4(v));
        } else {
            const char16_t *name = q;
            while (q < e && dprAlnum(*q))
                ++q;
            if (q >= e || *q != u';') {
                // no reference when no name of those taken without ';' begins the run
                const std::u16string_view run(name, size_t(q - name));
                for (const char *legacy : kDprLegacyNames) {
                    size_t k = 0;
                    while (legacy[k] && k < run.size() && run[k] == char16_t(legacy[k]))
                        ++k;
                    if (!legacy[k])
                        return false;
                }
                // Goes back one so that the loop's own step lands on q. The start of the stretch
                // is not moved, so the ampersand and the name are copied later as ordinary text.
                p = q - 1;
                continue;
            }
            const std::u16string_view n(name, size_t(q - name));
            const DprEntity *hit = nullptr;
            for (const DprEntity &en : kDprEntities)
                if (n == en.name) {
                    hit = &en;
                    break;
                }
            if (!hit)
                return false;
            out.append(reinterpret_cast<const QChar *>(from), p - from);
            out.append(QChar(hit->value));
        }
        // q is at the semicolon here; the loop steps over it and the next stretch starts right
        // after it.
        p = q;
        from = q + 1;
    }
    // Copies what follows the last reference, or the whole input if there was none. On a false
    // return out may already hold a part of the text, so callers must not use it.
    out.append(reinterpret_cast<const QChar *>(from), e - from);
    return true;
}

} // namespace

// Looks the name up by its characters and makes a QString just for the first use in the thread;
// later attributes of that name share its text.
const QString &domSharedAttrName(std::u16string_view lower)
{
    thread_local std::unordered_map<std::u16string_view, QString> names;
    const auto it = names.find(lower);
    if (it != names.end())
        return it->second;
    // Bounds the memory that pages with many odd names could take. Clearing destroys the QStrings
    // in the map, which is why a returned reference holds only until the next call; a QString
    // copied from it keeps its own share of the text.
    if (names.size() > 4096)
        names.clear();
    QString text = QString::fromUtf16(lower.data(), qsizetype(lower.size()));
    // The key must view the stored text and not the argument, whose buffer readAttrs overwrites
    // for the next attribute. Moving the QString into the map hands over its heap buffer without
    // relocating the characters, so the view stays valid.
    const std::u16string_view key(reinterpret_cast<const char16_t *>(text.constData()), size_t(text.size()));
    return names.emplace(key, std::move(text)).first->second;
}

// Makes one pass over the text. run() cuts it into tokens and gives them to text, comment,
// startTag and endTag, which look first at the phase of the page and then, inside the body, at the
// mode found from the open elements. A false from one of these is passed straight up and ends the
// reading, so no step needs to undo what it did to the stack or the tree. Nodes come from the
// document and are not owned by the reader.
struct DomDocument::PageReader
{
    using Node = DomDocument::Node;
    // The phase moves forward and does not go back. Where HTML would return to an earlier state,
    // as for an element after the end of the body, the reader gives up instead.
    enum Phase { Initial, BeforeHead, InHead, AfterHead, InBody, AfterBody, AfterAfterBody };
    // Not stored but worked out from the stack by mode(), so it cannot get out of step with the
    // open elements.
    enum Mode { MBody, MTable, MSection, MRow, MCell, MSelect };
    struct Open
    {
        Node *node;
        const DprTag *tag;
    };
    using Attrs = QList<QPair<QString, QString>>;

    DomDocument &doc;
    const char16_t *s, *end, *p;
    Phase phase = Initial;
    // True until a plain HTML doctype is read. It decides whether a table start tag closes an open
    // p.
    bool quirks = true;
    // Set by a pre start tag and good for the next token only: text uses it up, while a tag or a
    // comment clears it.
    bool dropLf = false;
    bool foster = false; // content met in a table goes before it
    // The form is the one still open, or nullptr. A second form start tag is refused while it is
    // set.
    Node *html = nullptr, *head = nullptr, *body = nullptr, *form = nullptr;
    // The open elements, outermost first. Once ensureHtml or an html start tag has run, entry 0 is
    // the html element, and popUntil and closeCell stop before removing it.
    std::vector<Open> stack;
    std::vector<Node *> formatting; // nullptr marks a cell
    QString nameBuf;

    // Keeps bare pointers into the text, so the QString must outlive the reader and stay unchanged
    // while it runs.
    PageReader(DomDocument &d, const QString &text)
        : doc(d), s(reinterpret_cast<const char16_t *>(text.constData())), end(s + text.size()), p(s)
    {
        stack.reserve(32);
    }

    static const DprTag *tag(const char *name) { return dprTag(name); }

    Node *current() const { return stack.back().node; }
    const DprTag *currentTag() const { return stack.back().tag; }

    // True for the elements that may not hold ordinary content directly. Content that arrives
    // while one of them is the current element is moved in front of the table.
    static bool structure(const DprTag *t) { return t->kind == DPR_TABLE || t->kind == DPR_SECTION || t->kind == DPR_TR; }
    // Where content put straight into a table goes: before the table (the browser's foster parent).
    Node *fosterParent(Node *&before) const
    {
        // Walks from the innermost open element outwards and stops at index 1, so that stack[i -
        // 1] below is a valid entry. With html, body, table, tbody and tr open, the table is found
        // at index 2 and content goes into its parent, just before it.
        for (size_t i = stack.size(); i-- > 1;) {
            if (stack[i].tag->kind != DPR_TABLE)
                continue;
            Node *table = stack[i].node;
            if (table->parent) {
                before = table;
                return table->parent;
            }
            before = nullptr;
            return stack[i - 1].node;
        }
        before = nullptr;
        return current();
    }
    void attach(Node *parent, Node *n, Node *before)
    {
        // Sets the link directly and does not detach n from an earlier parent, unlike
        // Node::append. It is meant for a node just made by newNode.
        n->parent = parent;
        const qsizetype at = before ? parent->children.indexOf(before) : -1;
        if (at < 0)
            parent->children.append(n);
        else
            parent->children.insert(at, n);
    }
    Node *make(Node *parent, const DprTag *t, Attrs &&attrs)
    {
        Node *n = doc.newNode();
        n->kind = Node::Element;
        n->tag = t->name;
        n->attrs = std::move(attrs);
        Node *before = nullptr;
        // The move applies just when the new element would land directly in a table, section or
        // row. For a b start tag straight after a table start tag, the b is placed before the
        // table but is still opened above it on the stack, so what follows nests in the b as
        // usual.
        if (foster && parent == current() && structure(currentTag()))
            parent = fosterParent(before);
        attach(parent, n, before);
        return n;
    }
    // Opens what it makes. Void elements and raw-text elements use make alone, since no end tag
    // will come to close them.
    Node *push(const DprTag *t, Attrs &&attrs)
    {
        Node *n = make(current(), t, std::move(attrs));
        stack.push_back({n, t});
        return n;
    }
    void addText(Node *parent, const QString &text)
    {
        if (text.isEmpty())
            return;
        // Joins text that an ignored token had split. If "a", a stray div end tag and "b" come in
        // turn, the result is one text node "ab", as a browser would have it.
        if (!parent->children.isEmpty() && parent->children.back()->kind == Node::Text) {
            parent->children.back()->text += text;
            return;
        }
        Node *n = doc.newNode();
        n->kind = Node::Text;
        n->text = text;
        n->parent = parent;
        parent->children.append(n);
    }
    void fosterText(const QString &text)
    {
        Node *before = nullptr;
        Node *parent = fosterParent(before);
        if (!before) {
            addText(parent, text);
            return;
        }
        const qsizetype at = parent->children.indexOf(before);
        // Text met at several places in one table gathers in a single node before it. With "a"
        // after the table start tag and "b" after a following tr start tag, the second call finds
        // "a" just before the table and makes it "ab".
        if (at > 0 && parent->children[at - 1]->kind == Node::Text) {
            parent->children[at - 1]->text += text;
            return;
        }
        Node *n = doc.newNode();
        n->kind = Node::Text;
        n->text = text;
        attach(parent, n, before);
    }
    void addComment(Node *parent, const char16_t *b, const char16_t *e)
    {
        Node *n = doc.newNode();
        n->kind = Node::Comment;
        n->text = QString::fromUtf16(b, e - b);
        n->parent = parent;
        parent->children.append(n);
    }

    bool inFormatting(const Node *n) const
    {
        for (const Node *f : formatting)
            if (f == n)
                return true;
        return false;
    }
    // Pops the open elements down to the topmost of kind/name t; false when one popped on the way is
    // a formatting element still listed (its clone would come back later).
    bool popUntil(const DprTag *t)
    {
        // Also false when t is not found, with the stack emptied down to html, so callers check
        // the scope first. Elements left open inside t are closed along with it, for example a
        // span inside a div. A listed b inside a p makes it fail, because HTML would reopen the b
        // after the p.
        while (stack.size() > 1) {
            const Open o = stack.back();
            if (o.tag != t && o.tag->kind == DPR_FORMAT && inFormatting(o.node))
                return false;
            stack.pop_back();
            if (o.tag == t)
                return true;
        }
        return false;
    }
    enum Scope { ScopeDefault, ScopeButton, ScopeList, ScopeTable };
    // Whether t is open and not hidden behind a boundary element. The match is tested before the
    // boundary, so a button or table can itself be found. With p, table, tbody, tr and td open, a
    // search for p in button scope stops at the td: a paragraph outside the table is not closed
    // from inside a cell.
    bool inScope(const DprTag *t, Scope sc) const
    {
        for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
            if (it->tag == t)
                return true;
            const DprKind k = it->tag->kind;
            if (k == DPR_HTML || k == DPR_TABLE || (sc != ScopeTable && k == DPR_CELL) || (sc == ScopeButton && k == DPR_BUTTON)
                || (sc == ScopeList && k == DPR_LIST))
                return false;
        }
        return false;
    }
    // Succeeds when there is no p to close, and fails just when closing it would cross a listed
    // formatting element. It must run before the new block is pushed, or the block would end up
    // inside the p.
    bool closeP()
    {
        static const DprTag *pTag = tag("p");
        return !inScope(pTag, ScopeButton) || popUntil(pTag);
    }
    // Drops the formatting entries back to and including the cell's nullptr, then pops the stack
    // through the cell. Both parts are needed: a b left open in one cell must not be found by a
    // search made in the next cell. The caller makes sure that a cell is open.
    void closeCell()
    {
        while (!formatting.empty()) {
            Node *f = formatting.back();
            formatting.pop_back();
            if (!f)
                break;
        }
        while (stack.size() > 1) {
            const DprKind k = stack.back().tag->kind;
            stack.pop_back();
            if (k == DPR_CELL)
                break;
        }
    }
    // The innermost table part, cell, select or body decides; elements such as div or b are passed
    // over. A table inside a cell therefore gives MTable, and so does a b that was put before that
    // table but is still open above it. That is why callers in the table modes also test
    // currentTag().
    Mode mode() const
    {
        for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
            switch (it->tag->kind) {
            case DPR_CELL: return MCell;
            case DPR_TR: return MRow;
            case DPR_SECTION: return MSection;
            case DPR_TABLE: return MTable;
            case DPR_SELECT: return MSelect;
            case DPR_BODY: return MBody;
            default: break;
            }
        }
        return MBody;
    }

    void ensureHtml()
    {
        if (html)
            return;
        // The stack is still empty here. make() looks at current() only while foster is set, and
        // it is not set this early, so the empty stack is not touched.
        html = make(doc.m_document, tag("html"), {});
        stack.push_back({html, tag("html")});
        phase = BeforeHead;
    }
    // The three ensure functions build on each other and do nothing for a stage already passed, so
    // a caller can ask for the stage it needs from any earlier phase.
    void ensureHead()
    {
        ensureHtml();
        if (phase == BeforeHead) {
            head = push(tag("head"), {});
            phase = InHead;
        }
    }
    void ensureBody()
    {
        ensureHead();
        if (phase == InHead) {
            // Elements of the head are made without being pushed, so the top of the stack is the
            // head itself. It has to go first, or the body would become a child of the head.
            stack.pop_back();
            phase = AfterHead;
        }
        if (phase == AfterHead) {
            body = push(tag("body"), {});
            phase = InBody;
        }
    }

    // --- tokens -----------------------------------------------------------------------------------

    // Reads the attributes of the tag whose name ends at p, through its '>'; false at a form the
    // reader does not take.
    bool readAttrs(Attrs &attrs)
    {
        for (;;) {
            while (p < end && dprSpace(*p))
                ++p;
            if (p >= end)
                return false;
            if (*p == u'>') {
                ++p;
                return true;
            }
            // The slash carries no meaning here: a br written with a closing slash reads like a
            // plain br, and a div written that way is still opened and waits for its end tag.
            if (*p == u'/') {
                ++p;
                continue;
            }
            if (*p == u'=')
                return false;
            // One buffer serves the names of the whole page, so lower-casing a name does not need
            // a new allocation for each attribute.
            nameBuf.resize(0);
            const char16_t *nb = p;
            while (p < end && !dprSpace(*p) && *p != u'/' && *p != u'>' && *p != u'=') {
                const char16_t c = *p;
                if (c == u'"' || c == u'\'' || c == u'<' || c >= 0x80)
                    return false;
                ++p;
            }
            nameBuf.resize(p - nb);
            char16_t *nd = reinterpret_cast<char16_t *>(nameBuf.data());
            for (qsizetype i = 0; i < p - nb; ++i)
                nd[i] = dprLower(nb[i]);
            // HTML allows spaces around the equals sign. If no equals sign follows, the next
            // character starts another attribute and this one has an empty value.
            while (p < end && dprSpace(*p))
                ++p;
            QString value;
            if (p < end && *p == u'=') {
                ++p;
                while (p < end && dprSpace(*p))
                    ++p;
                if (p >= end)
                    return false;
                const char16_t *vb, *ve;
                if (*p == u'"' || *p == u'\'') {
                    const char16_t q = *p++;
                    vb = p;
                    while (p < end && *p != q)
                        ++p;
                    if (p >= end)
                        return false;
                    ve = p++;
                } else {
                    // An unquoted value runs to a space or a closing bracket, so the slashes in
                    // href=/a/b belong to the value.
                    vb = p;
                    while (p < end && !dprSpace(*p) && *p != u'>') {
                        const char16_t c = *p;
                        if (c == u'"' || c == u'\'' || c == u'<' || c == u'=' || c == u'`')
                            return false;
                        ++p;
                    }
                    ve = p;
                }
                // Most values hold no ampersand and are copied straight. The others go through
                // dprDecode, so a reference it refuses hands the whole page to gumbo.
                if (!QStringView(vb, ve - vb).contains(u'&'))
                    value = ve == vb ? QString(QLatin1String("")) : QString::fromUtf16(vb, ve - vb);
                else if (!dprDecode(vb, ve, value))
                    return false;
            } else {
                value = QLatin1String("");
            }
            // Views nameBuf and is good until the next attribute resizes it; domSharedAttrName
            // keeps its own text.
            const std::u16string_view name(nd, size_t(nameBuf.size()));
            bool repeated = false;
            for (const auto &a : attrs)
                if (std::u16string_view(reinterpret_cast<const char16_t *>(a.first.constData()), size_t(a.first.size())) == name) {
                    repeated = true;
                    break;
                }
            // The first of several attributes with the same name wins: width=1 width=2 gives 1.
            // The value of the dropped one has still been checked above.
            if (!repeated)
                attrs.append({domSharedAttrName(name), std::move(value)});
        }
    }

    // The body of a raw-text or RCDATA element starting at p, through its end tag.
    bool readRawBody(Node *el, const DprTag *t)
    {
        const char16_t *b = p;
        const std::u16string_view name(reinterpret_cast<const char16_t *>(t->name.constData()), size_t(t->name.size()));
        const char16_t *close = nullptr;
        // Looks for the end tag by its name, in either case. The name must be followed by a space,
        // a slash, a closing bracket or the end of the text, so "scripts" does not end a script
        // element. Other markup inside the body is skipped over as text.
        for (const char16_t *q = b; q + 1 < end; ++q) {
            const qsizetype at = QStringView(q, end - q).indexOf(QLatin1StringView("</"));
            if (at < 0)
                break;
            q += at;
            const char16_t *n = q + 2;
            if (size_t(end - n) < name.size())
                break;
            size_t k = 0;
            while (k < name.size() && dprLower(n[k]) == name[k])
                ++k;
            if (k < name.size())
                continue;
            const char16_t *after = n + name.size();
            if (after < end && !dprSpace(*after) && *after != u'/' && *after != u'>')
                continue;
            close = q;
            break;
        }
        if (!close)
            return false;
        const std::u16string_view body(b, size_t(close - b));
        if (t->kind == DPR_RAW) {
            // An opening comment mark inside a script can change which end tag closes it in HTML,
            // so such a script is not read here.
            if (t->name == QLatin1String("script") && QStringView(b, close - b).contains(QLatin1StringView("<!--")))
                return false;
            // Script and style text is stored as written; an ampersand in it is not the start of a
            // reference.
            if (!body.empty())
                addText(el, QString::fromUtf16(b, close - b));
        } else {
            const char16_t *from = b;
            // HTML ignores a line feed right after the textarea start tag. It is dropped before
            // decoding, so a line feed written as a character reference is kept.
            if (t->name == QLatin1String("textarea") && from < close && *from == u'\n')
                ++from;
            QString text;
            if (!dprDecode(from, close, text))
                return false;
            addText(el, text);
        }
        // Goes on after the name in the end tag; readAttrs then takes the rest of the tag through
        // its closing bracket.
        p = close + 2 + name.size();
        Attrs ignored;
        return readAttrs(ignored);
    }

    // The element is not pushed, because its whole body and its end tag are read here and endTag
    // does not see them.
    bool insertRaw(const DprTag *t, Attrs &&attrs)
    {
        Node *el = make(current(), t, std::move(attrs));
        return readRawBody(el, t);
    }

    // A hidden input takes no room on the page, and HTML leaves it inside the table where other
    // inputs are moved before it. One type attribute at most can be present, as readAttrs drops
    // repeats.
    static bool hiddenInput(const DprTag *t, const Attrs &attrs)
    {
        if (t->name != QLatin1String("input"))
            return false;
        for (const auto &a : attrs)
            if (a.first == QLatin1String("type"))
                return a.second.compare(QLatin1String("hidden"), Qt::CaseInsensitive) == 0;
        return false;
    }

    bool startTag(const DprTag *t, Attrs &&attrs)
    {
        // Each pass either takes the tag or moves the phase on and tries again. For a page that
        // begins with a div, html is made, then head, the head is closed, body is opened, and the
        // div goes on to the second loop. The attributes are moved just on the paths that return,
        // so they are whole for the next pass.
        for (;;) {
            switch (phase) {
            case Initial:
                if (t->kind == DPR_HTML) {
                    html = make(doc.m_document, t, std::move(attrs));
                    stack.push_back({html, t});
                    phase = BeforeHead;
                    return true;
                }
                ensureHtml();
                continue;
            case BeforeHead:
                if (t->kind == DPR_HEAD) {
                    head = push(t, std::move(attrs));
                    phase = InHead;
                    return true;
                }
                if (t->kind == DPR_HTML)
                    return false;
                ensureHead();
                continue;
            case InHead:
                if (t->kind == DPR_HEADVOID) {
                    make(current(), t, std::move(attrs));
                    return true;
                }
                if (t->kind == DPR_RAW || (t->kind == DPR_RCDATA && t->name == QLatin1String("title")))
                    return insertRaw(t, std::move(attrs));
                if (t->kind == DPR_HTML || t->kind == DPR_HEAD)
                    return false;
                // A tag that does not belong in the head ends it, as if the head end tag had been
                // written.
                stack.pop_back();
                phase = AfterHead;
                continue;
            case AfterHead:
                if (t->kind == DPR_BODY) {
                    body = push(t, std::move(attrs));
                    phase = InBody;
                    return true;
                }
                // HTML puts a late meta, script or title back into the head that was already
                // closed, and merges a second html tag into the first. The reader leaves both
                // cases to gumbo.
                if (t->kind == DPR_HTML || t->kind == DPR_HEAD || t->kind == DPR_HEADVOID || t->kind == DPR_RAW
                    || t->name == QLatin1String("title"))
                    return false;
                ensureBody();
                continue;
            case AfterBody:
            case AfterAfterBody:
                return false;
            case InBody:
                break;
            }
            break;
        }
        for (;;) {
            // Found anew on each pass, since a pass that continues has pushed or popped a table
            // part. For a td straight after a table start tag, the passes add tbody, then tr, and
            // then open the td itself.
            const Mode m = mode();
            const DprKind k = t->kind;
            switch (m) {
            case MTable:
            case MSection:
            case MRow: {
                const DprKind own = m == MTable ? DPR_TABLE : m == MSection ? DPR_SECTION : DPR_TR;
                const bool tableTag = k == DPR_TABLE || k == DPR_SECTION || k == DPR_TR || k == DPR_CELL;
                if (k == DPR_FORM)
                    return false;
                // The current element is not the table part that gave the mode, so something put
                // before the table is still open. Ordinary content nests in it.
                if (currentTag()->kind != own) {
                    // inside an element put before the table
                    if (tableTag)
                        return false;
                    return bodyStart(t, std::move(attrs));
                }
                if (!tableTag && k != DPR_RAW && !hiddenInput(t, attrs)) {
                    // Set for this one call, so that make() puts the element before the table. It
                    // has to be reset at once: scripts and hidden inputs share make() and must
                    // stay inside the table.
                    foster = true;
                    const bool ok = bodyStart(t, std::move(attrs));
                    foster = false;
                    return ok;
                }
                if (k == DPR_RAW)
                    return insertRaw(t, std::move(attrs));
                if (hiddenInput(t, attrs)) {
                    make(current(), t, std::move(attrs));
                    return true;
                }
                if (m == MTable) {
                    if (k == DPR_SECTION) {
                        push(t, std::move(attrs));
                        return true;
                    }
                    if (k == DPR_TR || k == DPR_CELL) {
                        push(tag("tbody"), {});
                        continue;
                    }
                    return false;
                }
                if (m == MSection) {
                    if (k == DPR_TR) {
                        push(t, std::move(attrs));
                        return true;
                    }
                    if (k == DPR_CELL) {
                        push(tag("tr"), {});
                        continue;
                    }
                    if (k == DPR_SECTION) {
                        // A new section ends the open one, so a tbody start tag may follow the
                        // rows of a thead with no end tag between them.
                        stack.pop_back();
                        continue;
                    }
                    return false;
                }
                if (k == DPR_CELL) {
                    push(t, std::move(attrs));
                    // Marks where this cell's formatting starts. closeCell removes entries back to
                    // it, and the searches for an open a or a matching end tag stop at it.
                    formatting.push_back(nullptr);
                    return true;
                }
                if (k == DPR_TR || k == DPR_SECTION) {
                    // The open row ends here and the next pass handles the tag one level up, so
                    // rows need no end tags.
                    stack.pop_back();
                    continue;
                }
                return false;
            }
            case MCell:
                // The open cell ends with everything still open in it, and the tag is tried again
                // in the row.
                if (k == DPR_CELL || k == DPR_TR || k == DPR_SECTION) {
                    closeCell();
                    continue;
                }
                return bodyStart(t, std::move(attrs));
            case MSelect:
                if (k == DPR_OPTION) {
                    // An option cannot hold another, so the open one is closed first and both
                    // become children of the select.
                    if (currentTag()->kind == DPR_OPTION)
                        stack.pop_back();
                    push(t, std::move(attrs));
                    return true;
                }
                if (k == DPR_RAW && t->name == QLatin1String("script"))
                    return insertRaw(t, std::move(attrs));
                return false;
            case MBody:
                if (k == DPR_CELL || k == DPR_TR || k == DPR_SECTION)
                    return false;
                return bodyStart(t, std::move(attrs));
            }
        }
    }

    // Handles a start tag where ordinary content is allowed, and also content moved out of a table
    // while foster is set. The table parts are refused here because startTag has dealt with those
    // it can take.
    bool bodyStart(const DprTag *t, Attrs &&attrs)
    {
        switch (t->kind) {
        case DPR_HTML:
        case DPR_HEAD:
        case DPR_BODY:
        case DPR_CELL:
        case DPR_TR:
        case DPR_SECTION:
            return false;
        case DPR_ORDINARY:
            push(t, std::move(attrs));
            return true;
        case DPR_FORMAT:
            if (t->name == QLatin1String("a")) {
                // A link inside an open link needs the repair rules of HTML, so it goes to gumbo.
                // The search ends at the cell marker: a link around the table does not count
                // inside a cell.
                for (auto it = formatting.rbegin(); it != formatting.rend() && *it; ++it)
                    if ((*it)->tag == t->name)
                        return false;
            }
            formatting.push_back(push(t, std::move(attrs)));
            return true;
        case DPR_BLOCK:
        case DPR_LIST:
        case DPR_P:
            if (!closeP())
                return false;
            push(t, std::move(attrs));
            return true;
        case DPR_LI:
            // Closes an earlier li unless a list or another special element lies between. Two
            // items in a row become siblings, while an li in an inner ul stops at that ul and
            // nests. The loop must end right after popUntil, which changes the stack it walks.
            for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
                if (it->tag == t) {
                    if (!popUntil(t))
                        return false;
                    break;
                }
                if (special(it->tag->kind) && it->tag->name != QLatin1String("address") && it->tag->name != QLatin1String("div")
                    && it->tag->kind != DPR_P)
                    break;
            }
            if (!closeP())
                return false;
            push(t, std::move(attrs));
            return true;
        case DPR_HEADING:
            if (!closeP() || currentTag()->kind == DPR_HEADING)
                return false;
            push(t, std::move(attrs));
            return true;
        case DPR_PRE:
            if (!closeP())
                return false;
            push(t, std::move(attrs));
            // Set after the push so that text() drops one line feed that directly follows the tag.
            dropLf = true;
            return true;
        case DPR_HR:
            if (!closeP())
                return false;
            make(current(), t, std::move(attrs));
            return true;
        case DPR_VOID:
        case DPR_HEADVOID:
            make(current(), t, std::move(attrs));
            return true;
        case DPR_RAW:
        case DPR_RCDATA:
            return insertRaw(t, std::move(attrs));
        case DPR_FORM:
            if (form || !closeP())
                return false;
            form = push(t, std::move(attrs));
            return true;
        case DPR_TABLE:
            // Without a doctype a table may stand inside an open p, as browsers do in quirks mode;
            // with one, the p is closed first.
            if (!quirks && !closeP())
                return false;
            push(t, std::move(attrs));
            return true;
        case DPR_SELECT:
            push(t, std::move(attrs));
            return true;
        case DPR_OPTION:
            if (currentTag()->kind == DPR_OPTION)
                stack.pop_back();
            push(t, std::move(attrs));
            return true;
        case DPR_BUTTON:
            if (inScope(t, ScopeDefault))
                return false;
            push(t, std::move(attrs));
            return true;
        }
        return false;
    }

    bool endTag(const DprTag *t)
    {
        const DprKind k = t->kind;
        switch (phase) {
        case Initial:
        case BeforeHead:
            return false;
        // An end tag for body or html in a page with no body yet makes the body first. The second
        // call then finds InBody and closes it in the usual way.
        case InHead:
            if (k == DPR_HEAD) {
                stack.pop_back();
                phase = AfterHead;
                return true;
            }
            if (k != DPR_BODY && k != DPR_HTML)
                return false;
            ensureBody();
            return endTag(t);
        case AfterHead:
            if (k != DPR_BODY && k != DPR_HTML)
                return false;
            ensureBody();
            return endTag(t);
        case AfterBody:
            if (k != DPR_HTML)
                return false;
            phase = AfterAfterBody;
            return true;
        case AfterAfterBody:
            return false;
        case InBody:
            break;
        }
        // An end tag for an outer table part closes the inner ones one pass at a time. A table end
        // tag met in a cell closes the cell, the row, the section and finally the table.
        for (;;) {
            const Mode m = mode();
            // An end tag of ordinary content in a table mode can belong to an element put before
            // the table, which bodyEnd closes. One without a match is dropped there or refused.
            if ((m == MTable || m == MSection || m == MRow) && !(k == DPR_TABLE || k == DPR_SECTION || k == DPR_TR || k == DPR_CELL)) {
                if (k == DPR_BODY || k == DPR_HTML || k == DPR_FORM)
                    return false;
                return bodyEnd(t);
            }
            switch (m) {
            case MTable:
                if (k == DPR_TABLE && currentTag()->kind == DPR_TABLE) {
                    stack.pop_back();
                    return true;
                }
                return false;
            case MSection:
                if (currentTag()->kind != DPR_SECTION)
                    return false;
                if (currentTag() == t) {
                    stack.pop_back();
                    return true;
                }
                if (k == DPR_TABLE) {
                    stack.pop_back();
                    continue;
                }
                return false;
            case MRow:
                if (currentTag()->kind != DPR_TR)
                    return false;
                if (k == DPR_TR) {
                    stack.pop_back();
                    return true;
                }
                // The section must be open in this same table. With a tbody open, a thead end tag
                // finds nothing before the table bounds the search, and the page is given up.
                if (k == DPR_TABLE || (k == DPR_SECTION && inScope(t, ScopeTable))) {
                    stack.pop_back();
                    continue;
                }
                return false;
            case MCell: {
                if (k == DPR_CELL) {
                    const Open *cell = nullptr;
                    for (auto it = stack.rbegin(); it != stack.rend(); ++it)
                        if (it->tag->kind == DPR_CELL) {
                            cell = &*it;
                            break;
                        }
                    // A td end tag does not close a th, or the other way round; the innermost open
                    // cell must carry the same name.
                    if (!cell || cell->tag != t)
                        return false;
                    closeCell();
                    return true;
                }
                if (k == DPR_TR || k == DPR_TABLE || k == DPR_SECTION) {
                    if (!inScope(t, ScopeTable))
                        return false;
                    closeCell();
                    continue;
                }
                return bodyEnd(t);
            }
            case MSelect:
                if (k == DPR_OPTION) {
                    if (currentTag()->kind != DPR_OPTION)
                        return false;
                    stack.pop_back();
                    return true;
                }
                // Takes an option left open inside the select along with it.
                if (k == DPR_SELECT)
                    return popUntil(t);
                return false;
            case MBody:
                if (k == DPR_CELL || k == DPR_TR || k == DPR_SECTION || k == DPR_TABLE)
                    return anyOtherEnd(t); // no table open: dropped
                return bodyEnd(t);
            }
        }
    }

    bool bodyEnd(const DprTag *t)
    {
        switch (t->kind) {
        case DPR_BODY:
        case DPR_HTML:
            // Elements still open at the end of the body make the reader give up. The body itself
            // stays on the stack, so white space that follows can still be added to it through
            // current().
            if (currentTag()->kind != DPR_BODY)
                return false;
            phase = t->kind == DPR_BODY ? AfterBody : AfterAfterBody;
            return true;
        case DPR_BLOCK:
        case DPR_LIST:
        case DPR_PRE:
        case DPR_BUTTON:
            return !inScope(t, ScopeDefault) || popUntil(t); // not open: ignored
        case DPR_HEADING:
            // HTML lets an h2 end tag close an open h1. That case is refused, whereas an end tag
            // with no heading open at all is ignored.
            if (inScope(t, ScopeDefault))
                return popUntil(t);
            for (const char *h : {"h1", "h2", "h3", "h4", "h5", "h6"})
                if (inScope(tag(h), ScopeDefault))
                    return false;
            return true;
        case DPR_LI:
            return !inScope(t, ScopeList) || popUntil(t);
        case DPR_P:
            // For a p end tag with no open p, HTML makes an empty paragraph; the reader does not,
            // and gives up.
            return inScope(t, ScopeButton) && popUntil(t);
        case DPR_FORM:
            // Taken only when the form is the innermost open element. HTML would take it out from
            // under elements still open inside it.
            if (!form || current() != form)
                return false;
            stack.pop_back();
            form = nullptr;
            return true;
        case DPR_FORMAT:
            if (currentTag() != t) {
                for (auto it = formatting.rbegin(); it != formatting.rend() && *it; ++it)
                    if ((*it)->tag == t->name)
                        return false; // misnested: the adoption agency's work
                return anyOtherEnd(t);
            }
            // The stack and the formatting list have to lose the element together. One left in the
            // list would look open to later searches. The iterator runs backwards, and
            // next(it).base() is the forward iterator to the same entry, as erase needs.
            for (auto it = formatting.rbegin(); it != formatting.rend(); ++it)
                if (*it == current()) {
                    formatting.erase(std::next(it).base());
                    break;
                }
            stack.pop_back();
            return true;
        case DPR_HEAD:
            return false;
        case DPR_VOID:
            if (t->name == QLatin1String("br"))
                return false; // read as a <br>
            return anyOtherEnd(t);
        default:
            return anyOtherEnd(t);
        }
    }

    // Elements the rules treat apart: an end tag with no open element of its name before one of them
    // is dropped.
    static bool special(DprKind k) { return k != DPR_ORDINARY && k != DPR_FORMAT && k != DPR_OPTION; }
    // True means the tag was dealt with, including when it was dropped. If the element is found,
    // those opened inside it are closed too, unless one of them is a listed formatting element.
    bool anyOtherEnd(const DprTag *t)
    {
        for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
            if (it->tag == t)
                return popUntil(t);
            if (special(it->tag->kind))
                return true;
        }
        return true;
    }

    bool text(const char16_t *b, const char16_t *e)
    {
        if (dropLf) {
            // Cleared whether or not a line feed is there, so that a later text in the same pre
            // keeps its first line feed.
            dropLf = false;
            if (b < e && *b == u'\n')
                ++b;
        }
        if (b >= e)
            return true;
        // Ends at the first character that is not a space. ws == e therefore means white space
        // alone, which is kept, dropped or moved differently from other text below.
        const char16_t *ws = b;
        while (ws < e && dprSpace(*ws))
            ++ws;
        switch (phase) {
        case Initial:
        case BeforeHead:
            if (ws == e)
                return true;
            ensureHead();
            // White space before the head is dropped, and the rest is read again in the new phase.
            // For a page of "\n Hello" this leads through the head into the body, which receives
            // "Hello".
            return text(ws, e);
        case InHead:
        case AfterHead:
            // leading white space stays in the head, or after it in the html element
            if (ws > b)
                addText(phase == InHead ? head : html, QString::fromUtf16(b, ws - b));
            if (ws == e)
                return true;
            ensureBody();
            return text(ws, e);
        case AfterBody:
        case AfterAfterBody:
            if (ws != e)
                return false;
            // White space after the end tags goes to the body, which is still the current element.
            // Anything else there sends the page to gumbo.
            addText(current(), QString::fromUtf16(b, e - b));
            return true;
        case InBody:
            break;
        }
        const Mode m = mode();
        // Text inside an element that was itself put before the table belongs in that element, so
        // the current element is tested as well as the mode.
        const bool inTable = (m == MTable || m == MSection || m == MRow) && structure(currentTag());
        QString decoded;
        if (!QStringView(b, e - b).contains(u'&'))
            decoded = QString::fromUtf16(b, e - b);
        else if (!dprDecode(b, e, decoded))
            return false;
        // White space between table tags stays in the table where it stands. The test is made on
        // the raw text, so a cell-less &nbsp; counts as content and goes before the table.
        if (inTable && ws != e)
            fosterText(decoded); // text put straight into a table shows before it
        else
            addText(current(), decoded);
        return true;
    }

    // A comment goes where the page stands, and inside a table it stays there. After the body's
    // end tag it becomes a child of html, and after html's end tag a child of the document.
    bool comment(const char16_t *b, const char16_t *e)
    {
        switch (phase) {
        case Initial: addComment(doc.m_document, b, e); return true;
        case BeforeHead: addComment(html, b, e); return true;
        case InHead: addComment(head, b, e); return true;
        case AfterHead: addComment(html, b, e); return true;
        case InBody: addComment(current(), b, e); return true;
        case AfterBody: addComment(html, b, e); return true;
        case AfterAfterBody: addComment(doc.m_document, b, e); return true;
        }
        return false;
    }

    // A tag name at p in lower case; nullptr for one the reader does not know.
    const DprTag *readTagName()
    {
        // The longest names in the table have ten letters, so a name that overflows the buffer is
        // unknown anyway. Names with a colon or a hyphen are refused too.
        char buf[16];
        size_t n = 0;
        while (p < end && !dprSpace(*p) && *p != u'/' && *p != u'>') {
            const char16_t c = dprLower(*p);
            if (n >= sizeof buf || !((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')))
                return nullptr;
            buf[n++] = char(c);
            ++p;
        }
        return dprTag(std::string_view(buf, n));
    }

    bool run()
    {
        bool sawToken = false;
        while (p < end) {
            // A bracket starts markup only when a letter, slash, exclamation mark or question mark
            // follows. In "a < b" it is part of the text, which runs on to the next real token.
            if (*p != u'<' || p + 1 >= end || !(dprAlpha(p[1]) || p[1] == u'/' || p[1] == u'!' || p[1] == u'?')) {
                const char16_t *b = p++;
                while (p < end && !(*p == u'<' && p + 1 < end && (dprAlpha(p[1]) || p[1] == u'/' || p[1] == u'!' || p[1] == u'?')))
                    ++p;
                if (p + 1 == end && *p == u'<')
                    ++p;
                const char16_t *ws = b;
                while (ws < p && dprSpace(*ws))
                    ++ws;
                // White space alone does not count as a token, so a doctype may still follow it.
                if (ws < p)
                    sawToken = true;
                if (!text(b, p))
                    return false;
                continue;
            }
            const char16_t next = p[1];
            if (next == u'!') {
                if (end - p >= 4 && p[2] == u'-' && p[3] == u'-') {
                    const char16_t *b = p + 4;
                    const std::u16string_view rest(b, size_t(end - b));
                    const size_t close = rest.find(u"-->");
                    if (close == std::u16string_view::npos)
                        return false;
                    const std::u16string_view body = rest.substr(0, close);
                    // HTML ends a comment early in these forms, or at other marks than the usual
                    // one, so they are not read here.
                    if (body.starts_with(u">") || body.starts_with(u"->") || body.find(u"--!") != std::u16string_view::npos)
                        return false;
                    // With a comment between the pre start tag and a line feed, the line feed no
                    // longer follows the tag directly and is kept.
                    dropLf = false;
                    if (!comment(b, b + close))
                        return false;
                    p = b + close + 3;
                    continue;
                }
                static const char16_t kDoctype[] = u"<!doctype";
                for (int i = 0; i < 9; ++i)
                    if (p + i >= end || dprLower(p[i]) != kDoctype[i])
                        return false;
                // The doctype has to come before tags and text, though comments and white space
                // may precede it. One with a public or system identifier is refused below, since
                // its effect on quirks is not worked out here.
                if (sawToken || phase != Initial)
                    return false;
                p += 9;
                while (p < end && dprSpace(*p))
                    ++p;
                if (end - p < 4 || dprLower(p[0]) != u'h' || dprLower(p[1]) != u't' || dprLower(p[2]) != u'm' || dprLower(p[3]) != u'l')
                    return false;
                p += 4;
                while (p < end && dprSpace(*p))
                    ++p;
                if (p >= end || *p != u'>')
                    return false;
                ++p;
                quirks = false;
                sawToken = true;
                continue;
            }
            if (next == u'?')
                return false;
            sawToken = true;
            dropLf = false;
            if (next == u'/') {
                p += 2;
                if (p >= end || !dprAlpha(*p))
                    return false;
                const DprTag *t = readTagName();
                // HTML ignores attributes on an end tag, but they must be read to find where the
                // tag ends.
                Attrs ignored;
                if (!t || !readAttrs(ignored) || !endTag(t))
                    return false;
                continue;
            }
            ++p;
            const DprTag *t = readTagName();
            if (!t)
                return false;
            Attrs attrs;
            if (!readAttrs(attrs) || !startTag(t, std::move(attrs)))
                return false;
        }
        // Even an empty page gets html, head and body. Elements still open need no closing step,
        // since each node joined the tree when it was made.
        ensureBody();
        return true;
    }
};

// True when the whole page was read. On false, nodes may already hang under m_document, because
// they are attached as the text is read; this function does not take them out again.
bool DomDocument::readOwnMarkup(const QString &html)
{
    // HTML treats a null character differently from place to place, so a page with one goes to
    // gumbo.
    if (html.contains(QChar(0)))
        return false;
    if (html.contains(u'\r')) {
        QString text = html;
        // Pairs must be replaced before single carriage returns, or each CR LF would become two
        // line feeds. The local text lives until the reader is done with it.
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(u'\r', u'\n');
        PageReader r(*this, text);
        return r.run();
    }
    PageReader r(*this, html);
    return r.run();
}

} // namespace kp::html
