/*
 * Builds a .docx package from blocks held in memory and reads the text of such a package back.
 * Appended text collects in an open paragraph that Flush turns into a block, and titles and tables
 * flush first, so m_blocks keeps the order of the calls. Save renders the blocks as document XML
 * in memory and then zips it with four fixed parts. ReadWordText unpacks the document part and
 * rebuilds lines in the form PlainText gives.
 */
#include "platform/office/WordDoc.h"

#include <QByteArray>
#include <QFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <minizip/unzip.h>
#include <minizip/zip.h>

namespace kp::office {

namespace {

constexpr char kW[] = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

// The overrides name the two parts that are more than plain XML; their paths must match the entry
// names Save passes to addEntry.
const char kContentTypes[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/word/document.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
    "<Override PartName=\"/word/styles.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
    "</Types>";

const char kRels[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"word/document.xml\"/></Relationships>";

// The target is relative to the word folder, so "styles.xml" means word/styles.xml.
const char kDocRels[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
    "Target=\"styles.xml\"/></Relationships>";

// Font sizes count half points, so 21 is 10.5 pt and 32 is 16 pt. The style ids Title and Grid are
// the ones writeParagraph and Save refer to, so rename them together.
const char kStyles[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
    "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
    "<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii=\"SimSun\" w:hAnsi=\"SimSun\" w:eastAsia=\"SimSun\"/>"
    "<w:sz w:val=\"21\"/></w:rPr></w:rPrDefault></w:docDefaults>"
    "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"Title\"><w:name w:val=\"Title\"/><w:basedOn w:val=\"Normal\"/>"
    "<w:pPr><w:jc w:val=\"center\"/><w:spacing w:before=\"240\" w:after=\"120\"/></w:pPr>"
    "<w:rPr><w:b/><w:sz w:val=\"32\"/></w:rPr></w:style>"
    "<w:style w:type=\"table\" w:styleId=\"Grid\"><w:name w:val=\"Table Grid\"/><w:tblPr><w:tblBorders>"
    "<w:top w:val=\"single\" w:sz=\"4\"/><w:left w:val=\"single\" w:sz=\"4\"/><w:bottom w:val=\"single\" w:sz=\"4\"/>"
    "<w:right w:val=\"single\" w:sz=\"4\"/><w:insideH w:val=\"single\" w:sz=\"4\"/><w:insideV w:val=\"single\" w:sz=\"4\"/>"
    "</w:tblBorders></w:tblPr></w:style></w:styles>";

// Runs of one paragraph: tabs become w:tab, the rest w:t with spaces kept.
void writeRuns(QXmlStreamWriter &x, const QString &text)
{
    x.writeStartElement(QStringLiteral("w:r"));
    QString chunk;
    // Ends the text collected so far. The test for empty keeps a leading tab or two tabs in a row
    // from producing empty w:t elements.
    auto flush = [&] {
        if (chunk.isEmpty())
            return;
        x.writeStartElement(QStringLiteral("w:t"));
        // Without this attribute Word drops spaces at the start and end of a text.
        x.writeAttribute(QStringLiteral("xml:space"), QStringLiteral("preserve"));
        x.writeCharacters(chunk);
        x.writeEndElement();
        chunk.clear();
    };
    for (QChar c : text) {
        // "a<tab>b" becomes w:t "a", w:tab, w:t "b"; the flush must come first or the tab would
        // land before the text.
        if (c == u'\t') {
            flush();
            x.writeEmptyElement(QStringLiteral("w:tab"));
        } else if (c.unicode() >= 0x20 || c == u'\n') {
            // Other control characters are dropped, since XML 1.0 cannot carry them.
            chunk += c;
        }
    }
    flush();
    x.writeEndElement();
}

void writeParagraph(QXmlStreamWriter &x, const QString &text, bool title)
{
    x.writeStartElement(QStringLiteral("w:p"));
    // The paragraph properties have to stand before the runs in a w:p.
    if (title) {
        x.writeStartElement(QStringLiteral("w:pPr"));
        x.writeEmptyElement(QStringLiteral("w:pStyle"));
        x.writeAttribute(QStringLiteral("w:val"), QStringLiteral("Title"));
        x.writeEndElement();
    }
    writeRuns(x, text);
    x.writeEndElement();
}

// Adds one deflated part to the open package; the fixed parts arrive as C strings and convert to
// QByteArray up to their closing zero.
bool addEntry(zipFile z, const char *name, const QByteArray &data)
{
    zip_fileinfo info{};
    if (zipOpenNewFileInZip64(z, name, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0)
        != ZIP_OK)
        return false;
    const bool ok = zipWriteInFileInZip(z, data.constData(), unsigned(data.size())) == ZIP_OK;
    // The close stands on the left of && so that the entry is closed even after a failed write;
    // the next entry cannot be opened otherwise.
    return zipCloseFileInZip(z) == ZIP_OK && ok;
}

} // namespace

// Moves the open paragraph into m_blocks. With nothing begun it does nothing, so a title right
// after "a\n" gets no empty paragraph before it.
void WordDocument::Flush()
{
    if (!m_openUsed)
        return;
    m_blocks.append({false, m_open, {}, false});
    m_open.clear();
    m_openUsed = false;
}

void WordDocument::AppendText(const QString &text)
{
    for (QChar c : text) {
        if (c == u'\n' || c == u'\r') {
            // Marks the paragraph as begun even without characters, so blank lines survive:
            // "a\n\nb" stores "a" and "" and leaves "b" open.
            m_openUsed = true;
            Flush();
            continue;
        }
        m_open += c;
        m_openUsed = true;
    }
}

void WordDocument::AppendTitle(const QString &text)
{
    Flush();
    m_blocks.append({true, text, {}, false});
}

void WordDocument::AppendTable(int rows, int columns)
{
    Flush();
    Block b;
    b.isTable = true;
    // Counts below one are raised to one, so a table has at least one cell and every row has the
    // same width.
    for (int r = 0; r < qMax(rows, 1); ++r)
        b.cells.append(QStringList(qMax(columns, 1), QString()));
    m_blocks.append(b);
}

bool WordDocument::SetCell(int row, int column, const QString &text)
{
    // Searches from the back, so the latest table is the target even when paragraphs follow it.
    for (auto it = m_blocks.rbegin(); it != m_blocks.rend(); ++it) {
        if (!it->isTable)
            continue;
        // The row is tested before cells.at(row - 1) is reached. A miss here ends the search;
        // earlier tables are not tried.
        if (row < 1 || row > it->cells.size() || column < 1 || column > it->cells.at(row - 1).size())
            return false;
        it->cells[row - 1][column - 1] = text;
        return true;
    }
    return false;
}

QStringList WordDocument::PlainText() const
{
    QStringList out;
    for (const Block &b : m_blocks) {
        if (!b.isTable) {
            out << b.text;
            continue;
        }
        for (const QStringList &row : b.cells)
            out << row.join(u'\t');
        // Stands for the empty paragraph Save writes after a table, so both give the same lines.
        out << QString();
    }
    if (m_openUsed)
        out << m_open;
    return out;
}

bool WordDocument::Save(const QString &path) const
{
    QByteArray doc;
    QXmlStreamWriter x(&doc);
    x.writeStartDocument(QStringLiteral("1.0"), true);
    // Declared before the root element is started, so the writer puts the declaration on that
    // element; the literal "w:" names below depend on it.
    x.writeNamespace(QString::fromLatin1(kW), QStringLiteral("w"));
    x.writeStartElement(QString::fromLatin1(kW), QStringLiteral("document"));
    x.writeStartElement(QStringLiteral("w:body"));
    // Works on a copy because Save is const: the open paragraph is written too, yet stays open for
    // later AppendText calls.
    QList<Block> blocks = m_blocks;
    if (m_openUsed)
        blocks.append({false, m_open, {}, false});
    for (const Block &b : blocks) {
        if (!b.isTable) {
            writeParagraph(x, b.text, b.title);
            continue;
        }
        x.writeStartElement(QStringLiteral("w:tbl"));
        x.writeStartElement(QStringLiteral("w:tblPr"));
        x.writeEmptyElement(QStringLiteral("w:tblStyle"));
        x.writeAttribute(QStringLiteral("w:val"), QStringLiteral("Grid"));
        x.writeEmptyElement(QStringLiteral("w:tblW"));
        // The pct unit counts fiftieths of a percent, so 5000 is the full text width.
        x.writeAttribute(QStringLiteral("w:w"), QStringLiteral("5000"));
        x.writeAttribute(QStringLiteral("w:type"), QStringLiteral("pct"));
        x.writeEndElement();
        for (const QStringList &row : b.cells) {
            x.writeStartElement(QStringLiteral("w:tr"));
            for (const QString &cell : row) {
                x.writeStartElement(QStringLiteral("w:tc"));
                // A cell must hold a paragraph, so an empty one is written even for an empty text.
                writeParagraph(x, cell, false);
                x.writeEndElement();
            }
            x.writeEndElement();
        }
        x.writeEndElement();
        // Word wants a paragraph between a table and what follows
        writeParagraph(x, QString(), false);
    }
    x.writeEndElement();
    x.writeEndElement();
    x.writeEndDocument();

    const QByteArray native = QFile::encodeName(path);
    // Creating replaces a file already at this path; the XML is complete by now, so only zip
    // errors can still spoil the result.
    zipFile z = zipOpen64(native.constData(), APPEND_STATUS_CREATE);
    if (!z)
        return false;
    bool ok = addEntry(z, "[Content_Types].xml", kContentTypes) && addEntry(z, "_rels/.rels", kRels)
              && addEntry(z, "word/_rels/document.xml.rels", kDocRels) && addEntry(z, "word/styles.xml", kStyles)
              && addEntry(z, "word/document.xml", doc);
    // zipClose comes first so that it runs after a failed entry as well: it writes the zip
    // directory and frees the handle.
    ok = zipClose(z, nullptr) == ZIP_OK && ok;
    // A partly written package is no use to a reader, so it is removed.
    if (!ok)
        QFile::remove(path);
    return ok;
}

QStringList ReadWordText(const QString &path)
{
    QStringList out;
    const QByteArray native = QFile::encodeName(path);
    unzFile z = unzOpen64(native.constData());
    if (!z)
        return out;
    QByteArray doc;
    if (unzLocateFile(z, "word/document.xml", 1) == UNZ_OK && unzOpenCurrentFile(z) == UNZ_OK) {
        char buf[8192];
        int n;
        // Stops at the end (0) or at an error (negative); what was unpacked until then is still
        // parsed.
        while ((n = unzReadCurrentFile(z, buf, sizeof buf)) > 0)
            doc.append(buf, n);
        unzCloseCurrentFile(z);
    }
    unzClose(z);
    QXmlStreamReader r(doc);
    QString para;
    QStringList row;
    int depthTable = 0;
    bool inCell = false;
    // atEnd() also turns true on an XML error, so damaged or empty input ends the loop with the
    // paragraphs found so far.
    while (!r.atEnd()) {
        r.readNext();
        // This is the local name, so the prefix the document uses does not matter.
        const QStringView n = r.name();
        if (r.isStartElement()) {
            if (n == u"tbl")
                ++depthTable;
            else if (n == u"tr")
                row.clear();
            else if (n == u"tc")
                inCell = true;
            else if (n == u"p")
                para.clear();
            else if (n == u"tab")
                para += u'\t';
            else if (n == u"t")
                para += r.readElementText();
        } else if (r.isEndElement()) {
            // Runs have gathered in para since the paragraph's start. Within a cell it becomes a
            // column of the row, elsewhere a line of its own.
            if (n == u"p") {
                if (inCell)
                    row << para;
                else
                    out << para;
            } else if (n == u"tc") {
                inCell = false;
            } else if (n == u"tr") {
                out << row.join(u'\t');
            } else if (n == u"tbl") {
                --depthTable;
            }
        }
    }
    return out;
}

} // namespace kp::office
