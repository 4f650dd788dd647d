/*
 * Reads .xls and .xlsx workbooks into sheets of typed cells. read() picks the route by the file's
 * first bytes. For .xlsx the parts are read in the order their results are needed: workbook,
 * relationships, shared strings, styles, then the sheets. Shared strings and sheets go through a
 * quick byte scanner first, and QXmlStreamReader starts the part afresh when the scanner gives up.
 * For .xls a helper process does the parsing and its tagged records are decoded from a pipe. On
 * failure m_error holds the reason and no sheets are kept.
 */
#include "platform/office/Workbook.h"
#include "platform/office/WorkbookParts.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QVarLengthArray>
#include <QXmlStreamReader>
#include <charconv>
#include <cmath>
#include <freexl.h>
#include <minizip/unzip.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Passed to posix_spawn, so the .xls helper runs with this process's environment.
extern char **environ;

namespace kp::office {

namespace {

// to_chars without a precision gives the shortest text that reads back as the same double,
// whatever the locale: 0.1 stays "0.1". Such a text fits well within 64 bytes.
QString wbrNumberText(double v)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return QString::fromLatin1(buf, r.ptr - buf);
}

// "_xHHHH_" escapes of cell texts back to their characters.
QString wbrUnescape(const QString &text)
{
    // Spares texts without an escape the cost of the regular expression.
    if (!text.contains(QLatin1String("_x")))
        return text;
    static const QRegularExpression esc(QStringLiteral("_x([0-9A-Fa-f]{4})_"));
    QString out;
    qsizetype from = 0;
    // Matches do not overlap, which is what lets an escaped underscore protect an escape: in
    // "_x005F_x000D_" the first seven characters become "_", the rest no longer matches, and the
    // result is the literal "_x000D_".
    auto it = esc.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        out += QStringView(text).mid(from, m.capturedStart() - from);
        out += QChar(char16_t(m.capturedView(1).toUInt(nullptr, 16)));
        from = m.capturedEnd();
    }
    out += QStringView(text).mid(from);
    return out;
}

// What a number format shows: 0 a number, else a CellKind of a date or time.
CellKind wbrFormatKind(const QString &code)
{
    // Gathers the lower-cased letters of the format that count, with quoted texts, escaped
    // characters and colours left out. For example, 0 "days" leaves just "0 " and is a number
    // despite the d and y.
    QString c;
    bool quoted = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar ch = code[i];
        if (quoted) {
            if (ch == u'"')
                quoted = false;
            continue;
        }
        if (ch == u'"') {
            quoted = true;
        } else if (ch == u'\\' || ch == u'_' || ch == u'*') {
            ++i;   // the next character is shown as it is (or pads)
        } else if (ch == u'[') {
            const qsizetype end = code.indexOf(u']', i);
            // An unclosed bracket ends the scan; what was gathered before it decides.
            if (end < 0)
                break;
            const QString inner = code.mid(i + 1, end - i - 1).toLower();
            // Elapsed times ([h], [mm], [ss]) count; colours and conditions do not.
            if (!inner.isEmpty() && (inner[0] == u'h' || inner[0] == u'm' || inner[0] == u's') &&
                inner.count(inner[0]) == inner.size())
                c += inner;
            i = end;
        } else if (ch == u';') {
            break;   // the first section decides
        } else {
            c += ch.toLower();
        }
    }
    // The letter m is ambiguous (month or minute), so the neighbours decide: "yyyy-mm" is a date
    // by its y, "mm:ss" a time by its s.
    const bool date = c.contains(u'y') || c.contains(u'd');
    const bool time = c.contains(u'h') || c.contains(u's');
    if (date && time)
        return CellKind::DateTime;
    if (date)
        return CellKind::Date;
    if (time)
        return CellKind::Time;
    // "mmm" alone (a month name) shows a date.
    if (c.contains(QLatin1String("mmm")))
        return CellKind::Date;
    return CellKind::Number;
}

// Kinds of the format ids that a file may use without spelling out their code, such as 14 (date),
// 20 (time) and 22 (both). readXlsx asks here when styles.xml has no format of its own for the id;
// other ids count as numbers.
CellKind wbrBuiltinKind(int id)
{
    if ((id >= 14 && id <= 17) || (id >= 27 && id <= 31) || (id >= 34 && id <= 36) || (id >= 50 && id <= 58))
        return CellKind::Date;
    if ((id >= 18 && id <= 21) || (id >= 45 && id <= 47) || id == 32 || id == 33)
        return CellKind::Time;
    if (id == 22)
        return CellKind::DateTime;
    return CellKind::Number;
}

// Column index of a cell reference ("AB12" -> 27), -1 when it has none.
int wbrRefColumn(QStringView ref)
{
    int col = 0;
    qsizetype i = 0;
    for (; i < ref.size() && ref[i].isLetter(); ++i) {
        const char16_t u = ref[i].toUpper().unicode();
        // isLetter() also accepts letters beyond A to Z, which no column has.
        if (u < u'A' || u > u'Z')
            return -1;
        // Letters are digits 1 to 26 in base 26: "AB" is 1 * 26 + 2 = 28, and the final minus one
        // gives index 27.
        col = col * 26 + (u - u'A' + 1);
        // Tested within the loop so that a long run of letters stops before col can overflow.
        if (col > kMaxCols)
            return -1;
    }
    return i == 0 ? -1 : col - 1;
}

// Drops empty cells at the end of rows, then empty rows at the end of the sheet. The order
// matters, as a row of empty cells must shrink to nothing before it can be dropped. Gaps further
// in stay, so row and column indexes keep their meaning.
void wbrTrim(Sheet &s)
{
    for (auto &row : s.rows)
        while (!row.isEmpty() && row.back().kind == CellKind::Empty)
            row.removeLast();
    while (!s.rows.isEmpty() && s.rows.back().isEmpty())
        s.rows.removeLast();
}

// The parts of an .xlsx file, read within the unpack limit.
class WbrZip
{
public:
    WbrZip(const QString &path, qint64 limit) : m_path(QFile::encodeName(path)), m_limit(limit) {}
    ~WbrZip()
    {
        if (m_zip)
            unzClose(m_zip);
    }
    // The object owns the zip handle; a copy would close it a second time.
    WbrZip(const WbrZip &) = delete;
    WbrZip &operator=(const WbrZip &) = delete;

    // Builds the name index that has() and part() use, so it must succeed before either. It also
    // adds up the sizes the directory states and refuses a too large workbook before unpacking a
    // byte.
    bool open(QString &err)
    {
        m_zip = unzOpen64(m_path.constData());
        if (!m_zip) {
            err = QStringLiteral("the file is no workbook (the zip container cannot be opened)");
            return false;
        }
        qint64 total = 0;
        for (int rc = unzGoToFirstFile(m_zip); rc == UNZ_OK; rc = unzGoToNextFile(m_zip)) {
            unz_file_info64 info;
            char name[1024];
            if (unzGetCurrentFileInfo64(m_zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) {
                err = QStringLiteral("the workbook is damaged (its directory cannot be read)");
                return false;
            }
            // This is just what the directory claims; part() counts the bytes that really come
            // out.
            total += qint64(info.uncompressed_size);
            unz64_file_pos pos;
            unzGetFilePos64(m_zip, &pos);
            // Names are lowered here and in both lookups, so case does not matter. Of two names
            // equal without case, the later entry replaces the earlier.
            m_names.insert(QString::fromUtf8(name).toLower(), pos);
        }
        if (total > m_limit) {
            err = QStringLiteral("the workbook unpacks to more than %1 bytes").arg(m_limit);
            return false;
        }
        return true;
    }

    bool has(const QString &name) const { return m_names.contains(name.toLower()); }

    // The part's bytes; false when missing, damaged or beyond the limit.
    bool part(const QString &name, QByteArray &out, QString &err)
    {
        out.clear();
        const auto it = m_names.constFind(name.toLower());
        // A copy, since the call below takes a pointer to a position it may write. For a missing
        // name it is blank and, through the order of the || test, not used.
        unz64_file_pos pos = it == m_names.cend() ? unz64_file_pos{} : *it;
        if (it == m_names.cend() || unzGoToFilePos64(m_zip, &pos) != UNZ_OK) {
            err = QStringLiteral("the workbook has no part %1").arg(name);
            return false;
        }
        const QString damaged = QStringLiteral("the part %1 of the workbook is damaged").arg(name);
        if (unzOpenCurrentFile(m_zip) != UNZ_OK) {
            err = damaged;
            return false;
        }
        char buf[65536];
        for (;;) {
            const int n = unzReadCurrentFile(m_zip, buf, sizeof buf);
            if (n < 0) {
                // The entry is closed on the failure paths too, so the handle is ready for another
                // part.
                unzCloseCurrentFile(m_zip);
                err = damaged;
                return false;
            }
            if (n == 0)
                break;
            m_read += n;
            // Tested before the append, so out does not grow past the limit.
            if (m_read > m_limit) {
                unzCloseCurrentFile(m_zip);
                err = QStringLiteral("the workbook unpacks to more than %1 bytes").arg(m_limit);
                return false;
            }
            out.append(buf, n);
        }
        // Closing checks the part's CRC.
        if (unzCloseCurrentFile(m_zip) != UNZ_OK) {
            err = damaged;
            return false;
        }
        return true;
    }

private:
    QByteArray m_path;
    qint64 m_limit;
    // Bytes unpacked through this object so far. It is not reset between parts, so the limit holds
    // for their sum, and a part read twice counts twice.
    qint64 m_read = 0;
    unzFile m_zip = nullptr;
    QHash<QString, unz64_file_pos> m_names;   // lower-case name -> its place in the directory
};

// The text of a string item (<si> or <is>): its <t> runs, without phonetic runs.
QString wbrStringItem(QXmlStreamReader &x)
{
    // Copied, because x.name() changes with every readNext().
    const QString end = x.name().toString();
    QString text;
    // Depth of open rPh elements; a t inside them holds the reading aid and not the cell's text.
    int skip = 0;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement()) {
            if (x.name() == QLatin1String("rPh"))
                ++skip;
            else if (x.name() == QLatin1String("t") && skip == 0)
                text += x.readElementText(QXmlStreamReader::IncludeChildElements);
        } else if (x.isEndElement()) {
            if (x.name() == QLatin1String("rPh"))
                --skip;
            else if (x.name() == end)
                break;
        }
    }
    // Decoded after the runs are joined, so the whole text is treated alike.
    return wbrUnescape(text);
}

// Turns a relationship target into a part name of the zip. Targets are relative to xl:
// "worksheets/sheet1.xml" gives "xl/worksheets/sheet1.xml", "/xl/a.xml" gives "xl/a.xml", and
// "../a.xml" gives "a.xml".
QString wbrJoinTarget(const QString &target)
{
    if (target.startsWith(u'/'))
        return target.mid(1);
    QString t = target;
    QString base = QStringLiteral("xl");
    while (t.startsWith(QLatin1String("../"))) {
        t = t.mid(3);
        // The first "../" already reaches the package root, so further ones are merely stripped.
        base.clear();
    }
    return base.isEmpty() ? t : base + u'/' + t;
}

QString wbrXmlError(const QXmlStreamReader &x, const QString &part)
{
    return QStringLiteral("the part %1 of the workbook is damaged (%2)").arg(part, x.errorString());
}


enum class WbrType { Number, Shared, Inline, Str, Bool };

// Maps the t attribute of a cell. Error values ("e") are kept as their text. A missing attribute
// arrives as an empty view and means a number, as does an unknown type, whose value wbrMakeCell
// then keeps as text if it does not parse.
WbrType wbrType(QByteArrayView t)
{
    if (t == "inlineStr")
        return WbrType::Inline;
    if (t == "s")
        return WbrType::Shared;
    if (t == "str" || t == "e")
        return WbrType::Str;
    if (t == "b")
        return WbrType::Bool;
    return WbrType::Number;
}

// One cell of a sheet from its type, style, <v> text and inline string; false when its shared
// string is not there.
bool wbrMakeCell(WbrType type, int style, QStringView value, const QString &inlineText, bool hasInline,
                 const QStringList &strings, const parts::Styles &styles, Cell &cell)
{
    // Both string item readers have already decoded the escapes in inlineText, so it is taken as
    // it is.
    if (type == WbrType::Inline) {
        cell.kind = CellKind::Text;
        cell.text = inlineText;
    } else if (type == WbrType::Shared) {
        bool ok = false;
        const int i = value.toInt(&ok);
        // An index outside the table makes the caller treat the sheet as damaged; a missing or
        // non-numeric value fails the same way.
        if (!ok || i < 0 || i >= strings.size())
            return false;
        cell.kind = CellKind::Text;
        cell.text = strings[i];
    } else if (type == WbrType::Str) {
        cell.kind = CellKind::Text;
        // Unlike shared and inline strings, a <v> text has not been through wbrUnescape yet.
        cell.text = wbrUnescape(value.toString());
    } else if (type == WbrType::Bool) {
        cell.kind = CellKind::Text;
        cell.text = value == QLatin1String("1") ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    } else if (hasInline) {
        cell.kind = CellKind::Text;
        cell.text = inlineText;
    } else if (!value.isEmpty()) {
        bool ok = false;
        const double v = value.toDouble(&ok);
        // A value that is no number is kept as text, so nothing in the sheet is lost.
        if (!ok) {
            cell.kind = CellKind::Text;
            cell.text = value.toString();
        } else {
            // A style number beyond the table falls back to a plain number.
            const CellKind k = style >= 0 && style < styles.kinds.size() ? styles.kinds[style] : CellKind::Number;
            cell.kind = k;
            // Brings serials of the 1904 system to the usual count: serial 0 there is 1904-01-01,
            // which is 1462 days after 1899-12-30. Plain numbers must not be shifted. Times are
            // shifted as well, but whole days do not change the time of day.
            cell.number = k == CellKind::Number ? v : v + styles.dateShift;
            cell.text = k == CellKind::Number ? wbrNumberText(v) : SerialToText(cell.number, k);
        }
    }
    // Empty texts become Empty cells so that wbrTrim can drop them at the end of a row.
    if (cell.kind == CellKind::Text && cell.text.isEmpty())
        cell.kind = CellKind::Empty;
    return true;
}

// Fills the gap up to colIdx with Empty cells, so a cell in column 3 of an empty row leaves three
// before it. The row must exist already. A second cell for the same column replaces the first.
void wbrPlaceCell(Sheet &sheet, int rowIdx, int colIdx, Cell &&cell)
{
    auto &row = sheet.rows[rowIdx];
    while (row.size() <= colIdx)
        row.append(Cell());
    row[colIdx] = std::move(cell);
}

// One pass over the UTF-8 bytes of a part: tags with their attributes and the character data
// between them. Any construct it does not know ends it (next() false); the caller then gives up.
class WbrFastXml
{
public:
    enum Kind { Start, End, Eof };
    // Both are views into the part's bytes, not copies, so the byte array given to the constructor
    // must outlive them unchanged.
    struct Attr { QByteArrayView name, value; };

    explicit WbrFastXml(const QByteArray &b) : m_p(b.constData()), m_e(b.constData() + b.size()) {}

    // Call once, before the first next(). Skips a byte order mark and an XML declaration; a part
    // without a declaration is accepted too.
    bool prolog()
    {
        if (m_e - m_p >= 3 && std::memcmp(m_p, "\xEF\xBB\xBF", 3) == 0)
            m_p += 3;
        if (m_e - m_p < 5 || std::memcmp(m_p, "<?xml", 5) != 0)
            return true;
        const char *q = m_p;
        while (q + 1 < m_e && !(q[0] == '?' && q[1] == '>'))
            ++q;
        if (q + 1 >= m_e)
            return false;
        const QByteArrayView decl(m_p, q + 2 - m_p);
        // The scanner decodes UTF-8 and nothing else, so a declaration outside this list, such as
        // one naming another encoding, is left to the stream reader.
        static const char *const known[] = {
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>",
            "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>",
            "<?xml version=\"1.0\"?>",
        };
        for (const char *k : known)
            if (decl == QByteArrayView(k)) {
                m_p = q + 2;
                return true;
            }
        return false;
    }

    // The next tag; the character data before it goes to text when given. A self-closed element
    // gives its Start and then its End.
    bool next(QString *text = nullptr)
    {
        // Second half of a self-closed element: its End is given without moving on in the bytes,
        // so callers see the same pairs as for a written-out element.
        if (m_pendingEnd) {
            m_pendingEnd = false;
            kind = End;
            name = m_stack.back();
            m_stack.pop_back();
            return true;
        }
        if (!chars(text))
            return false;
        if (m_p >= m_e) {
            kind = Eof;
            // The end of the bytes is sound only once the root is closed, so a part cut short
            // fails here.
            return m_rootClosed && m_stack.empty();
        }
        ++m_p;   // '<'
        if (m_p >= m_e)
            return false;
        if (*m_p == '/') {
            ++m_p;
            // Reads into the member name, so name is the closed element when End is returned.
            if (!readName(name))
                return false;
            skipSpace();
            // An end tag has to name the innermost open element.
            if (m_p >= m_e || *m_p != '>' || m_stack.empty() || m_stack.back() != name)
                return false;
            ++m_p;
            m_stack.pop_back();
            if (m_stack.empty())
                m_rootClosed = true;
            kind = End;
            return true;
        }
        // Refuses a second root and prefixed elements. Comments, CDATA sections and processing
        // instructions fail in readName, since '!' and '?' cannot begin a name.
        if (m_rootClosed || !readName(name) || name.contains(':'))
            return false;
        attrCount = 0;
        selfClose = false;
        for (;;) {
            const bool spaced = skipSpace();
            if (m_p >= m_e)
                return false;
            if (*m_p == '>') {
                ++m_p;
                break;
            }
            if (*m_p == '/') {
                if (m_e - m_p < 2 || m_p[1] != '>')
                    return false;
                m_p += 2;
                selfClose = true;
                break;
            }
            // XML demands white space before an attribute. More than kMaxAttrs of them do not fit
            // the fixed array, so such a tag also ends the pass.
            if (!spaced || attrCount == kMaxAttrs)
                return false;
            Attr &a = attrs[attrCount];
            if (!readName(a.name))
                return false;
            skipSpace();
            if (m_p >= m_e || *m_p != '=')
                return false;
            ++m_p;
            skipSpace();
            if (m_p >= m_e || (*m_p != '"' && *m_p != '\''))
                return false;
            const char quote = *m_p++;
            const char *v = m_p;
            while (m_p < m_e && *m_p != quote) {
                // Accepting plain ASCII without entities is what allows the value to be a bare
                // view of the bytes, with no decoding.
                const unsigned char c = uchar(*m_p);
                if (c == '<' || c == '&' || c < 0x20 || c >= 0x7F)
                    return false;
                ++m_p;
            }
            if (m_p >= m_e)
                return false;
            a.value = QByteArrayView(v, m_p - v);
            ++m_p;
            // A repeated attribute is an XML error; refusing it leaves the verdict to the stream
            // reader.
            for (int i = 0; i < attrCount; ++i)
                if (attrs[i].name == a.name)
                    return false;
            ++attrCount;
        }
        // Prefixes: declared on the root element only; "xml" is always bound.
        for (int pass = 0; pass < 2; ++pass) {
            for (int i = 0; i < attrCount; ++i) {
                const QByteArrayView n = attrs[i].name;
                const qsizetype colon = n.indexOf(':');
                if (colon < 0)
                    continue;
                const QByteArrayView prefix = n.first(colon);
                if (pass == 0 && prefix == "xmlns") {
                    // The stack is still empty while the root's tag is read. Refusing later
                    // declarations means m_prefixes needs no scopes.
                    if (!m_stack.empty() || colon + 1 == n.size())
                        return false;
                    m_prefixes.append(n.sliced(colon + 1));
                } else if (pass == 1 && prefix != "xmlns" && prefix != "xml" && !m_prefixes.contains(prefix)) {
                    return false;
                }
            }
        }
        // Pushed after the checks above, which rely on the stack without this element.
        m_stack.append(name);
        m_pendingEnd = selfClose;
        kind = Start;
        return true;
    }

    // Value of an attribute of the last start tag. Missing and empty look the same here; hasAttr()
    // tells them apart.
    QByteArrayView attr(const char *n) const
    {
        for (int i = 0; i < attrCount; ++i)
            if (attrs[i].name == n)
                return attrs[i].value;
        return {};
    }
    bool hasAttr(const char *n) const
    {
        for (int i = 0; i < attrCount; ++i)
            if (attrs[i].name == n)
                return true;
        return false;
    }

    // Skips the rest of the element whose Start was just read.
    bool skipElement()
    {
        // The depth counts the element itself, so the loop ends once its End has been popped. With
        // a depth of 3 it runs until 2 names are left, which also works for a self-closed element.
        const qsizetype depth = m_stack.size();
        while (m_stack.size() >= depth)
            if (!next())
                return false;
        return true;
    }

    Kind kind = Eof;
    QByteArrayView name;
    bool selfClose = false;
    static constexpr int kMaxAttrs = 16;
    Attr attrs[kMaxAttrs];
    int attrCount = 0;

private:
    bool skipSpace()
    {
        const char *from = m_p;
        while (m_p < m_e && (*m_p == ' ' || *m_p == '\t' || *m_p == '\n' || *m_p == '\r'))
            ++m_p;
        return m_p != from;
    }

    // Accepts ASCII names alone; the colon is let through so that the caller can judge prefixes.
    // out is untouched on failure.
    bool readName(QByteArrayView &out)
    {
        const char *from = m_p;
        if (m_p >= m_e || !(std::isalpha(uchar(*m_p)) || *m_p == '_'))
            return false;
        ++m_p;
        while (m_p < m_e && (std::isalnum(uchar(*m_p)) || *m_p == '_' || *m_p == '-' || *m_p == '.' || *m_p == ':'))
            ++m_p;
        out = QByteArrayView(from, m_p - from);
        return true;
    }

    // Character data up to the next '<': checked, decoded into out when given.
    bool chars(QString *out)
    {
        // Outside the root element just spaces, tabs and line feeds may stand.
        const bool outside = m_stack.empty();
        const char *run = m_p;
        // Copies the plain stretch from run to m_p. It holds nothing but ASCII, where Latin-1 and
        // UTF-8 agree, so no decoding is needed.
        auto flush = [&] {
            if (out && m_p > run)
                out->append(QLatin1StringView(run, m_p - run));
        };
        while (m_p < m_e) {
            const unsigned char c = uchar(*m_p);
            if (c == '<')
                break;
            if (c >= 0x20 && c < 0x7F && c != '&' && c != '>') {
                if (outside && c != ' ')
                    return false;
                ++m_p;
                continue;
            }
            if (c == '\n' || c == '\t') {
                ++m_p;
                continue;
            }
            if (outside)
                return false;
            // The stretch before an entity or a multi-byte character must go out first to keep the
            // order; run then restarts behind the decoded character.
            flush();
            if (c == '&') {
                char32_t u = 0;
                // Decoded even when the caller wants no text, so damage in skipped data still ends
                // the pass.
                if (!entity(u))
                    return false;
                if (out)
                    appendUcs4(*out, u);
            } else if (c >= 0x80) {
                char32_t u = 0;
                if (!utf8(u))
                    return false;
                if (out)
                    appendUcs4(*out, u);
            } else {
                // An XML parser turns "\r\n" into "\n", so a carriage return is left to the stream
                // reader.
                return false;   // '>', '\r', controls
            }
            run = m_p;
        }
        flush();
        return true;
    }

    static void appendUcs4(QString &out, char32_t u)
    {
        if (u < 0x10000) {
            out.append(QChar(char16_t(u)));
        } else {
            // Characters beyond 0xFFFF need two UTF-16 units: U+1F600 becomes D83D DE00.
            out.append(QChar(QChar::highSurrogate(u)));
            out.append(QChar(QChar::lowSurrogate(u)));
        }
    }

    static bool xmlChar(char32_t u)
    {
        // Slightly narrower than XML 1.0, which also permits 0x7F to 0x9F; those go to the stream
        // reader.
        return u == 0x9 || u == 0xA || u == 0xD || (u >= 0x20 && u < 0x7F) || (u >= 0xA0 && u <= 0xD7FF) ||
               (u >= 0xE000 && u <= 0xFFFD) || (u >= 0x10000 && u <= 0x10FFFF);
    }

    // Decodes the reference at m_p, which stands on '&', and moves behind the ';' on success. The
    // search for the ';' is bounded, so a stray '&' does not scan the rest of the part.
    bool entity(char32_t &u)
    {
        const char *q = m_p + 1;
        const char *semi = q;
        while (semi < m_e && semi - q < 12 && *semi != ';')
            ++semi;
        if (semi >= m_e || *semi != ';')
            return false;
        const QByteArrayView n(q, semi - q);
        if (n == "amp")
            u = '&';
        else if (n == "lt")
            u = '<';
        else if (n == "gt")
            u = '>';
        else if (n == "quot")
            u = '"';
        else if (n == "apos")
            u = '\'';
        else if (n.size() >= 2 && n[0] == '#') {
            const bool hex = n[1] == 'x';
            const QByteArrayView digits = n.sliced(hex ? 2 : 1);
            // Seven digits give at most 0xFFFFFFF, so v cannot overflow; xmlChar then sorts out
            // values that are no character, such as "&#0;".
            if (digits.isEmpty() || digits.size() > 7)
                return false;
            quint32 v = 0;
            for (const char d : digits) {
                int dv;
                if (d >= '0' && d <= '9')
                    dv = d - '0';
                else if (hex && d >= 'a' && d <= 'f')
                    dv = d - 'a' + 10;
                else if (hex && d >= 'A' && d <= 'F')
                    dv = d - 'A' + 10;
                else
                    return false;
                // For "&#x41;" this runs 4, then 4 * 16 + 1 = 65, the letter A.
                v = v * (hex ? 16 : 10) + quint32(dv);
            }
            u = v;
            if (!xmlChar(u))
                return false;
        } else {
            return false;
        }
        m_p = semi + 1;
        return true;
    }

    // Decodes one multi-byte character at m_p: n is the number of bytes after the first, min the
    // least value that needs that length. E4 B8 AD gives 4, then 0x138, then 0x4E2D.
    bool utf8(char32_t &u)
    {
        const unsigned char b = uchar(*m_p);
        int n;
        char32_t min;
        if (b >= 0xC2 && b < 0xE0) {
            n = 1;
            u = b & 0x1F;
            min = 0x80;
        } else if (b >= 0xE0 && b < 0xF0) {
            n = 2;
            u = b & 0x0F;
            min = 0x800;
        } else if (b >= 0xF0 && b < 0xF5) {
            n = 3;
            u = b & 0x07;
            min = 0x10000;
        } else {
            return false;
        }
        // The sequence takes n + 1 bytes, so n or fewer left means the part is cut within a
        // character.
        if (m_e - m_p <= n)
            return false;
        for (int i = 1; i <= n; ++i) {
            const unsigned char cb = uchar(m_p[i]);
            if ((cb & 0xC0) != 0x80)
                return false;
            u = (u << 6) | (cb & 0x3F);
        }
        // Below min the character was written longer than needed, which UTF-8 forbids; surrogate
        // values fail in xmlChar.
        if (u < min || !xmlChar(u))
            return false;
        m_p += n + 1;
        return true;
    }

    const char *m_p;
    const char *m_e;
    // Names of the open elements, innermost last.
    QVarLengthArray<QByteArrayView, 16> m_stack;
    QVarLengthArray<QByteArrayView, 16> m_prefixes;
    bool m_pendingEnd = false;
    bool m_rootClosed = false;
};

// The text of a string item (<si> or <is>) whose Start was just read; as wbrStringItem.
bool wbrFastStringItem(WbrFastXml &x, QString &out)
{
    // A view is enough here: it points into the part's bytes and not at x.name, which moves on.
    const QByteArrayView end = x.name;
    out.clear();
    // Takes the End of an empty item, so the caller goes on behind it.
    if (x.selfClose)
        return x.next();
    int skip = 0;
    while (x.next()) {
        if (x.kind == WbrFastXml::Start) {
            // The end is found by name without counting depth, so a nested item would end the
            // outer one too early.
            if (x.name == "si" || x.name == "is")
                return false;
            if (x.name == "rPh") {
                ++skip;
            } else if (x.name == "t" && skip == 0) {
                if (x.selfClose) {
                    if (!x.next())
                        return false;
                } else if (!x.next(&out) || x.kind != WbrFastXml::End) {
                    return false;   // elements within a text
                }
            }
        } else if (x.kind == WbrFastXml::End) {
            if (x.name == "rPh") {
                --skip;
            } else if (x.name == end) {
                out = wbrUnescape(out);
                return true;
            }
        } else {
            return false;
        }
    }
    return false;
}

// Digits only, at most nine; -1 otherwise.
int wbrDigits(QByteArrayView v)
{
    // Nine digits stay below the limit of int, so the sum needs no overflow check.
    if (v.isEmpty() || v.size() > 9)
        return -1;
    int n = 0;
    for (const char c : v) {
        if (c < '0' || c > '9')
            return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

// The column of a cell reference, as wbrRefColumn; -2 when the pass leaves it to the stream reader.
int wbrFastRefColumn(QByteArrayView ref)
{
    int col = 0;
    qsizetype i = 0;
    for (; i < ref.size() && std::isalpha(uchar(ref[i])); ++i) {
        col = col * 26 + (std::toupper(uchar(ref[i])) - 'A' + 1);
        // wbrRefColumn gives -1 here; both are negative, and SheetFast gives up on either.
        if (col > kMaxCols)
            return -2;
    }
    // A non-ASCII byte after the letters may be a letter to wbrRefColumn, so the stream reader is
    // left to judge.
    if (i == 0 || (i < ref.size() && uchar(ref[i]) >= 0x80))
        return -2;
    return col - 1;
}

}  // namespace

namespace parts {

bool SharedStringsFast(const QByteArray &xml, QStringList &out)
{
    out.clear();
    WbrFastXml x(xml);
    if (!x.prolog())
        return false;
    QString item;
    while (x.next()) {
        // Reaching Eof is the one success: the whole part was understood.
        if (x.kind == WbrFastXml::Eof)
            return true;
        if (x.kind == WbrFastXml::Start && x.name == "si") {
            if (!wbrFastStringItem(x, item))
                return false;
            // Empty items are added as well, since cells refer to the strings by position.
            out << item;
        }
    }
    return false;
}

bool SharedStringsStream(const QByteArray &xml, QStringList &out, QString &xmlError)
{
    // Drops what SharedStringsFast may have gathered before it gave up.
    out.clear();
    QXmlStreamReader x(xml);
    while (!x.atEnd()) {
        // wbrStringItem leaves the reader on the item's end tag, so the loop goes on with the next
        // item.
        if (x.readNext() == QXmlStreamReader::StartElement && x.name() == QLatin1String("si"))
            out << wbrStringItem(x);
    }
    if (x.hasError()) {
        xmlError = x.errorString();
        return false;
    }
    return true;
}

bool SheetFast(const QByteArray &xml, const QStringList &strings, const Styles &styles, Sheet &sheet)
{
    sheet.rows.clear();
    WbrFastXml x(xml);
    if (!x.prolog())
        return false;
    // Zero-based position of the current row and cell; -1 means none so far, so a first row or
    // cell without a reference lands on 0.
    int rowIdx = -1;
    int colIdx = -1;
    QString value, inlineText;
    while (x.next()) {
        if (x.kind == WbrFastXml::Eof) {
            wbrTrim(sheet);
            return true;
        }
        if (x.kind != WbrFastXml::Start)
            continue;
        if (x.name == "row") {
            if (x.hasAttr("r")) {
                const int r = wbrDigits(x.attr("r"));
                if (r < 0)
                    return false;
                // The file counts from 1. A row "0" becomes -1 and is refused below.
                rowIdx = r - 1;
            } else {
                ++rowIdx;
            }
            colIdx = -1;
            // Rows may not go back: after row 5 the list has five entries, so row 4 (index 3) is
            // refused, while row 5 again (index 4) adds to the same row.
            if (rowIdx < 0 || rowIdx >= kMaxRows || rowIdx < sheet.rows.size() - 1)
                return false;
            // Rows the file leaves out become empty rows, so list index and row number stay in
            // step.
            while (sheet.rows.size() <= rowIdx)
                sheet.rows.append(QList<Cell>());
        } else if (x.name == "c") {
            if (rowIdx < 0)
                return false;
            // A cell without a reference follows the one before it; a negative column ends the
            // pass.
            colIdx = x.hasAttr("r") ? wbrFastRefColumn(x.attr("r")) : colIdx + 1;
            if (colIdx < 0)
                return false;
            const WbrType type = wbrType(x.attr("t"));
            int style = 0;
            if (x.hasAttr("s") && (style = wbrDigits(x.attr("s"))) < 0)
                return false;
            // Both strings are shared by the cells of the sheet to reuse their memory, so they
            // must be cleared for each cell.
            value.clear();
            inlineText.clear();
            bool hasInline = false;
            for (;;) {
                if (!x.next())
                    return false;
                if (x.kind == WbrFastXml::End)
                    break;   // of the cell: all within it is read or skipped
                if (x.kind != WbrFastXml::Start)
                    return false;
                if (x.name == "v") {
                    value.clear();
                    // The tag after the text must be the End of <v>; an element inside it ends the
                    // pass.
                    if (!x.next(x.selfClose ? nullptr : &value) || x.kind != WbrFastXml::End)
                        return false;
                } else if (x.name == "is") {
                    if (!wbrFastStringItem(x, inlineText))
                        return false;
                    hasInline = true;
                } else if (!x.skipElement()) {
                    return false;
                }
            }
            Cell cell;
            // A bad string index is not reported from here: the stream reader meets it again and
            // returns Damaged.
            if (!wbrMakeCell(type, style, value, inlineText, hasInline, strings, styles, cell))
                return false;
            wbrPlaceCell(sheet, rowIdx, colIdx, std::move(cell));
        }
    }
    return false;
}

// Full reading of a sheet, used after SheetFast gave up. Damaged means sound XML with impossible
// content, such as a row out of order; BadXml means the XML itself is broken, with the reason in
// xmlError.
SheetRead SheetStream(const QByteArray &xml, const QStringList &strings, const Styles &styles, Sheet &sheet,
                      QString &xmlError)
{
    sheet.rows.clear();
    QXmlStreamReader x(xml);
    int rowIdx = -1;
    int colIdx = -1;
    while (!x.atEnd()) {
        if (x.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (x.name() == QLatin1String("row")) {
            const auto r = x.attributes().value(QLatin1String("r"));
            // A reference that is no number converts to 0 and so gives -1, which the range check
            // refuses.
            rowIdx = r.isEmpty() ? rowIdx + 1 : r.toInt() - 1;
            colIdx = -1;
            if (rowIdx < 0 || rowIdx >= kMaxRows || rowIdx < sheet.rows.size() - 1)
                return SheetRead::Damaged;
            while (sheet.rows.size() <= rowIdx)
                sheet.rows.append(QList<Cell>());
        } else if (x.name() == QLatin1String("c") && rowIdx >= 0) {
            const auto attrs = x.attributes();
            const auto r = attrs.value(QLatin1String("r"));
            colIdx = r.isEmpty() ? colIdx + 1 : wbrRefColumn(r);
            if (colIdx < 0)
                return SheetRead::Damaged;
            const WbrType type = wbrType(attrs.value(QLatin1String("t")).toUtf8());
            // A missing style converts to 0, the first cell style.
            const int style = attrs.value(QLatin1String("s")).toInt();
            QString value;
            QString inlineText;
            bool hasInline = false;
            while (!x.atEnd()) {
                x.readNext();
                if (x.isStartElement()) {
                    if (x.name() == QLatin1String("v"))
                        value = x.readElementText();
                    else if (x.name() == QLatin1String("is")) {
                        inlineText = wbrStringItem(x);
                        hasInline = true;
                    } else {
                        // Jumps over formulas and the like, so the end tag that stops the loop is
                        // the cell's own.
                        x.skipCurrentElement();
                    }
                } else if (x.isEndElement() && x.name() == QLatin1String("c")) {
                    break;
                }
            }
            Cell cell;
            if (!wbrMakeCell(type, style, value, inlineText, hasInline, strings, styles, cell))
                return SheetRead::Damaged;
            wbrPlaceCell(sheet, rowIdx, colIdx, std::move(cell));
        }
    }
    // The loop also ends on an XML error, so the reason for leaving it has to be asked.
    if (x.hasError()) {
        xmlError = x.errorString();
        return SheetRead::BadXml;
    }
    wbrTrim(sheet);
    return SheetRead::Done;
}

}  // namespace parts

namespace {
}  // namespace

QString SerialToText(double serial, CellKind kind)
{
    static const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0));
    // Rounds to whole seconds, because most times of day have no exact binary fraction:
    // 0.3333333333 days is about 28799.999997 seconds and has to become 28800, which is 08:00:00,
    // not 07:59:59.
    const qint64 ms = qint64(std::llround(serial * 86400000.0 / 1000.0)) * 1000;
    const QDateTime dt = epoch.addMSecs(ms);
    switch (kind) {
    case CellKind::Date:
        return dt.date().toString(QStringLiteral("yyyy-MM-dd"));
    case CellKind::Time:
        return dt.time().toString(QStringLiteral("HH:mm:ss"));
    case CellKind::DateTime:
        return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    default:
        return wbrNumberText(serial);
    }
}

QStringList WorkbookReader::sheetNames() const
{
    QStringList names;
    for (const Sheet &s : m_sheets)
        names << s.name;
    return names;
}

// The pointer leads into m_sheets and is void after the next read(). Of several matching names the
// first sheet wins.
const Sheet *WorkbookReader::sheet(const QString &name) const
{
    for (const Sheet &s : m_sheets)
        if (s.name.compare(name, Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

bool WorkbookReader::read(const QString &path, qint64 unpackLimit)
{
    m_sheets.clear();
    m_error.clear();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("the file cannot be opened: %1").arg(f.errorString());
        return false;
    }
    // Eight bytes cover the longer of the two signatures; a shorter file simply matches less.
    const QByteArray head = f.read(8);
    // Closed here because both readers open the file again by its path.
    f.close();
    bool ok = false;
    if (head.startsWith("PK\x03\x04"))
        ok = readXlsx(path, unpackLimit);
    else if (head == QByteArray::fromHex("D0CF11E0A1B11AE1"))
        ok = readXls(path);
    else
        m_error = QStringLiteral("the file is no workbook");
    // Drops sheets finished before the failure, so a caller does not take part of a workbook for
    // the whole.
    if (!ok)
        m_sheets.clear();
    return ok;
}

bool WorkbookReader::readXlsx(const QString &path, qint64 limit)
{
    WbrZip zip(path, limit);
    if (!zip.open(m_error))
        return false;
    QByteArray bytes;
    const QString wbPart = QStringLiteral("xl/workbook.xml");
    // A zip without this part is some other kind of file, so the message says that and keeps the
    // cause in brackets.
    if (!zip.part(wbPart, bytes, m_error)) {
        m_error = QStringLiteral("the file is no workbook (%1)").arg(m_error);
        return false;
    }

    // Sheets in order, and the date system.
    struct SheetRef { QString name, rid; };
    // Order of the elements in workbook.xml, which becomes the order of sheets().
    QList<SheetRef> refs;
    bool date1904 = false;
    {
        QXmlStreamReader x(bytes);
        while (!x.atEnd()) {
            if (x.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (x.name() == QLatin1String("workbookPr")) {
                const auto v = x.attributes().value(QLatin1String("date1904"));
                date1904 = v == QLatin1String("1") || v == QLatin1String("true");
            } else if (x.name() == QLatin1String("sheet")) {
                QString rid;
                // Looked up by local name, as the attribute normally carries a namespace prefix
                // (r:id) that a file may choose differently.
                for (const auto &a : x.attributes())
                    if (a.name() == QLatin1String("id"))
                        rid = a.value().toString();
                refs.append({x.attributes().value(QLatin1String("name")).toString(), rid});
            }
        }
        if (x.hasError()) {
            m_error = wbrXmlError(x, wbPart);
            return false;
        }
    }
    QHash<QString, QString> targets;
    // A missing relationships part is no error at this point; the sheets then find no target and
    // are reported as missing.
    if (zip.part(QStringLiteral("xl/_rels/workbook.xml.rels"), bytes, m_error)) {
        QXmlStreamReader x(bytes);
        while (!x.atEnd()) {
            if (x.readNext() == QXmlStreamReader::StartElement && x.name() == QLatin1String("Relationship"))
                targets.insert(x.attributes().value(QLatin1String("Id")).toString(),
                               wbrJoinTarget(x.attributes().value(QLatin1String("Target")).toString()));
        }
    }
    // Clears the message a failed relationships part may have left, since reading goes on.
    m_error.clear();

    // Shared strings.
    QStringList strings;
    // The part is optional: a workbook without shared strings has none.
    if (zip.has(QStringLiteral("xl/sharedStrings.xml"))) {
        if (!zip.part(QStringLiteral("xl/sharedStrings.xml"), bytes, m_error))
            return false;
        QString xmlError;
        // The scanner's refusal is no verdict on the part; only the stream reader's failure counts
        // as damage.
        if (!parts::SharedStringsFast(bytes, strings) && !parts::SharedStringsStream(bytes, strings, xmlError)) {
            m_error = QStringLiteral("the part %1 of the workbook is damaged (%2)")
                          .arg(QStringLiteral("xl/sharedStrings.xml"), xmlError);
            return false;
        }
    }

    // Number formats of the cell styles.
    QList<CellKind> styleKinds;
    if (zip.has(QStringLiteral("xl/styles.xml"))) {
        if (!zip.part(QStringLiteral("xl/styles.xml"), bytes, m_error))
            return false;
        // Formats the file defines itself. They stand ahead of cellXfs in the part, so the map is
        // filled before the styles look into it.
        QHash<int, CellKind> custom;
        QXmlStreamReader x(bytes);
        // xf elements also occur in cellStyleXfs, which the cells' style numbers do not index;
        // counting those would shift the whole table.
        bool inXfs = false;
        while (!x.atEnd()) {
            const auto t = x.readNext();
            if (t == QXmlStreamReader::StartElement) {
                if (x.name() == QLatin1String("numFmt"))
                    custom.insert(x.attributes().value(QLatin1String("numFmtId")).toInt(),
                                  wbrFormatKind(x.attributes().value(QLatin1String("formatCode")).toString()));
                else if (x.name() == QLatin1String("cellXfs"))
                    inXfs = true;
                else if (inXfs && x.name() == QLatin1String("xf")) {
                    const int id = x.attributes().value(QLatin1String("numFmtId")).toInt();
                    // One entry for each xf in order, because a cell's s attribute is the position
                    // in this list. The file's own format goes before the built-in one.
                    styleKinds << (custom.contains(id) ? custom.value(id) : wbrBuiltinKind(id));
                }
            } else if (t == QXmlStreamReader::EndElement && x.name() == QLatin1String("cellXfs")) {
                inXfs = false;
            }
        }
        if (x.hasError()) {
            m_error = wbrXmlError(x, QStringLiteral("xl/styles.xml"));
            return false;
        }
    }
    parts::Styles styles{styleKinds, date1904 ? 1462.0 : 0.0};

    for (const SheetRef &ref : refs) {
        const QString part = targets.value(ref.rid);
        Sheet sheet;
        sheet.name = ref.name;
        // value() gives an empty text for an unknown id, so a sheet without a relationship ends
        // here as well.
        if (part.isEmpty() || !zip.has(part)) {
            m_error = QStringLiteral("the sheet %1 of the workbook is missing").arg(ref.name);
            return false;
        }
        if (!zip.part(part, bytes, m_error))
            return false;
        // On refusal the same bytes are read afresh, and SheetStream clears the rows gathered so
        // far.
        if (!parts::SheetFast(bytes, strings, styles, sheet)) {
            QString xmlError;
            switch (parts::SheetStream(bytes, strings, styles, sheet, xmlError)) {
            case parts::SheetRead::Done:
                break;
            case parts::SheetRead::Damaged:
                m_error = QStringLiteral("the sheet %1 of the workbook is damaged").arg(ref.name);
                return false;
            case parts::SheetRead::BadXml:
                m_error = QStringLiteral("the part %1 of the workbook is damaged (%2)").arg(part, xmlError);
                return false;
            }
        }
        m_sheets.append(std::move(sheet));
    }
    return true;
}

namespace {

// The reader process beside the running program (or one folder up, for the tools' folder).
QString wbrXlsReaderPath()
{
    // On Linux this link leads to the running executable, so the search does not depend on the
    // working directory.
    const QFileInfo self(QStringLiteral("/proc/self/exe"));
    const QString dir = QFileInfo(self.canonicalFilePath()).absolutePath();
    for (const QString &p : {dir + QStringLiteral("/kpxlsread"), dir + QStringLiteral("/../kpxlsread")})
        if (QFileInfo(p).isExecutable())
            return p;
    return QString();
}

// Runs the reader on the file and gives all it wrote; false with the reason when it could not run,
// ran too long, wrote too much or ended by a signal or an exit code of its own.
bool wbrRunXlsReader(const QString &path, QByteArray &out, QString &error)
{
    const QString reader = wbrXlsReaderPath();
    if (reader.isEmpty()) {
        error = QStringLiteral("the .xls reader (kpxlsread) is missing beside the program");
        return false;
    }
    int fds[2];
    // Close-on-exec keeps both pipe ends out of the child; the copy made on descriptor 1 below
    // loses the flag and is the child's one link to the pipe.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        error = QStringLiteral("the .xls reader cannot be started");
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    // An empty standard input, so the helper cannot wait for or take input meant for this program.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);   // a crash report stays with it
    // Named variables, since argv points into their bytes until posix_spawn returns. No shell is
    // involved, so spaces and quotes in the path need no escaping.
    const QByteArray exe = QFile::encodeName(reader), file = QFile::encodeName(path);
    char *const argv[] = {const_cast<char *>(exe.constData()), const_cast<char *>(file.constData()), nullptr};
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, exe.constData(), &actions, nullptr, argv, environ);
    // The parent's write end is closed right after this: while it stays open, read() would not
    // report the end of the output.
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    // posix_spawn returns the error number itself.
    if (rc != 0) {
        ::close(fds[0]);
        error = QStringLiteral("the .xls reader cannot be started");
        return false;
    }
    // a sheet of the format holds at most 65536 x 256 cells: far below this
    constexpr qint64 kMaxOutput = qint64(1) << 30;
    constexpr int kMaxSeconds = 600;
    QElapsedTimer clock;
    clock.start();
    bool tooMuch = false, tooLong = false;
    char buf[65536];
    for (;;) {
        pollfd p{fds[0], POLLIN, 0};
        // Worked out anew on each turn, so interrupted and empty waits also use up the time
        // allowed.
        const qint64 left = qint64(kMaxSeconds) * 1000 - clock.elapsed();
        if (left <= 0) {
            tooLong = true;
            break;
        }
        // Waits at most one second at a time, then returns to the check of the deadline.
        const int ready = ::poll(&p, 1, int(qMin<qint64>(left, 1000)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            continue;
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero is the end of the output. A read error stops here too; the exit status and the end
        // mark readXls looks for then decide.
        if (n <= 0)
            break;
        if (out.size() + n > kMaxOutput) {
            tooMuch = true;
            break;
        }
        out.append(buf, qsizetype(n));
    }
    ::close(fds[0]);
    // Without the kill, waitpid below could wait without end for a helper that hangs.
    if (tooMuch || tooLong)
        ::kill(pid, SIGKILL);
    int status = 0;
    // Collects the child so that it does not remain as a zombie; a signal that interrupts the wait
    // just repeats it.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Asked before the status, since the kill makes that one look like a crash.
    if (tooLong) {
        error = QStringLiteral("reading the workbook took too long");
        return false;
    }
    // A helper that crashed has not exited normally, so a file that brings it down is reported as
    // damaged and this program runs on.
    if (tooMuch || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = QStringLiteral("the workbook is damaged");
        return false;
    }
    return true;
}

// Reads what the reader process wrote.
class WbrXlsStream
{
public:
    // Keeps a reference, so the byte array must outlive the stream.
    explicit WbrXlsStream(const QByteArray &b) : m_b(b) {}
    bool ok() const { return m_ok; }
    bool atEnd() const { return m_at >= m_b.size(); }
    template <typename T>
    T take()
    {
        T v{};
        if (!need(sizeof(T)))
            return v;
        // Copied because the values are packed and may lie at odd addresses; they are in the
        // machine's own byte order, as written by a process on the same machine.
        std::memcpy(&v, m_b.constData() + m_at, sizeof(T));
        m_at += qsizetype(sizeof(T));
        return v;
    }
    QString text()
    {
        // A text is its length in bytes followed by UTF-8. With too little left the length is 0
        // and the result empty.
        const quint32 n = take<quint32>();
        if (!need(n))
            return QString();
        const QString t = QString::fromUtf8(m_b.constData() + m_at, qsizetype(n));
        m_at += qsizetype(n);
        return t;
    }

private:
    bool need(quint64 n)
    {
        // Compares with what is left instead of adding n to m_at, so a huge length cannot
        // overflow. Once m_ok is false it stays so and later reads give zeros, which lets readXls
        // check ok() once per record.
        if (m_ok && quint64(m_b.size() - m_at) >= n)
            return true;
        m_ok = false;
        return false;
    }
    const QByteArray &m_b;
    qsizetype m_at = 0;
    bool m_ok = true;
};

} // namespace

// Decodes the helper's records, each led by a tag byte: S starts a sheet, C is a cell, P and X
// report a failure, Z ends the output. Anything else leaves the loop without the end mark and
// counts as damage.
bool WorkbookReader::readXls(const QString &path)
{
    QByteArray bytes;
    if (!wbrRunXlsReader(path, bytes, m_error))
        return false;
    if (!bytes.startsWith("KPXL1\n")) {
        m_error = QStringLiteral("the workbook is damaged");
        return false;
    }
    WbrXlsStream in(bytes);
    // Steps over the six bytes of the mark just checked.
    in.take<std::array<char, 6>>();
    Sheet *sheet = nullptr;
    bool ended = false;
    // Trims the sheet being filled, before the next one starts and once after the loop.
    auto finish = [&] {
        if (sheet)
            wbrTrim(*sheet);
        sheet = nullptr;
    };
    while (in.ok() && !in.atEnd() && !ended) {
        const char kind = in.take<char>();
        if (kind == 'S') {
            finish();
            Sheet s;
            s.name = in.text();
            const quint32 rows = in.take<quint32>();
            // Read to keep the place in the stream; the value is not needed.
            in.take<quint32>();
            // Checked before the resize, so a damaged count cannot claim a vast amount of memory.
            if (rows > quint32(kMaxRows)) {
                m_error = QStringLiteral("the sheet %1 of the workbook is damaged").arg(s.name);
                return false;
            }
            s.rows.resize(qsizetype(rows));
            m_sheets.append(std::move(s));
            // Taken anew after each append, because the list may move its elements when it grows.
            sheet = &m_sheets.last();
        } else if (kind == 'C' && sheet) {
            const quint32 r = in.take<quint32>();
            in.take<quint16>();
            const quint8 type = in.take<quint8>();
            Cell cell;
            switch (type) {
            case FREEXL_CELL_INT: {
                const qint32 n = in.take<qint32>();
                cell.kind = CellKind::Number;
                cell.number = n;
                cell.text = QString::number(n);
                break;
            }
            case FREEXL_CELL_DOUBLE: {
                const double d = in.take<double>();
                cell.kind = CellKind::Number;
                cell.number = d;
                cell.text = wbrNumberText(d);
                break;
            }
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
                cell.text = in.text();
                cell.kind = cell.text.isEmpty() ? CellKind::Empty : CellKind::Text;
                break;
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
            case FREEXL_CELL_TIME: {
                cell.kind = type == FREEXL_CELL_DATE       ? CellKind::Date
                            : type == FREEXL_CELL_DATETIME ? CellKind::DateTime
                                                           : CellKind::Time;
                cell.text = in.text();
                const QDateTime dt =
                    cell.kind == CellKind::Time
                        ? QDateTime(QDate(1899, 12, 30), QTime::fromString(cell.text, QStringLiteral("HH:mm:ss")))
                    : cell.kind == CellKind::Date
                        ? QDateTime(QDate::fromString(cell.text, QStringLiteral("yyyy-MM-dd")), QTime(0, 0))
                        : QDateTime::fromString(cell.text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
                cell.number = DateTimeToSerial(dt);
                break;
            }
            // Other types stay Empty but are still appended below, to hold their column.
            default:
                break;
            }
            // This leaves the loop, not the switch, so ended stays false and the check after the
            // loop reports the damage.
            if (r >= quint32(sheet->rows.size()))
                break;   // a cell outside its sheet: the output is damaged
            // The column is the order of arrival: it relies on the records of a row coming from
            // the first column on without gaps.
            sheet->rows[qsizetype(r)].append(cell);
        } else if (kind == 'P') {
            m_error = QStringLiteral("the workbook is protected by a password");
            return false;
        } else if (kind == 'X') {
            const quint32 code = in.take<quint32>();
            m_error = code == 4 ? QStringLiteral("a sheet of the workbook is damaged") : QStringLiteral("the workbook is damaged");
            return false;
        } else if (kind == 'Z') {
            ended = true;
        } else {
            break;
        }
    }
    finish();
    // Needs the end mark, no short read and nothing after the mark, so output that was cut off or
    // has extra bytes is refused.
    if (!ended || !in.ok() || !in.atEnd()) {
        m_error = QStringLiteral("the workbook is damaged");
        return false;
    }
    return true;
}

// Opens the file on its own, apart from read(). The reason for a failure is dropped, so an empty
// result can mean a missing, damaged or truly empty part.
QByteArray WorkbookReader::xlsxPart(const QString &path, const QString &partName)
{
    WbrZip zip(path, kDefaultUnpackLimit);
    QString err;
    QByteArray out;
    if (!zip.open(err) || !zip.part(partName, out, err))
        return {};
    return out;
}

}  // namespace kp::office
