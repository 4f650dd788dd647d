/*
 * Writes workbooks, reads them back and compares the result with the file's own XML and with
 * openpyxl as an independent reader. A shared sample goes through the writer once per test that
 * needs it, and its damaged copies show that a refused file leaves a reason and no sheets. Stored
 * .xls fixtures cover the older format, including files that must not harm the test process. The
 * last test feeds hand-written sheet and string XML to the fast byte pass and to the stream reader
 * and holds the two to the same cells.
 */
#include "platform/office/Workbook.h"
#include "platform/office/WorkbookParts.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "tests/common/Openpyxl.h"

using namespace kp::office;

namespace {

QString fixtureDir()
{
    // With KP_SOURCE_DIR unset the path starts at the root directory, and the fixture tests fail
    // on opening their files.
    return qEnvironmentVariable("KP_SOURCE_DIR") + QStringLiteral("/tests/platform/office/fixtures");
}

// The test workbook: two sheets with texts, numbers, empty cells, dates, widths and alignments.
QString writeSample(const QString &path)
{
    // Returns an empty string on success and the writer's error otherwise, so callers can compare
    // with QString() and see the reason in the failure output.
    WorkbookWriter w;
    if (!w.open(path))
        return w.error();
    const int s1 = w.addSheet(QStringLiteral("客户"));
    // A slash is not allowed in a sheet name. The readers below find this sheet under a name with
    // the full-width slash instead.
    const int s2 = w.addSheet(QStringLiteral("明细/2024"));
    w.setColumn(s1, 0, 12, HAlign::Left);
    w.setColumn(s1, 1, 8, HAlign::Right);
    w.setColumn(s1, 2, 20, HAlign::Center);
    w.writeText(s1, 0, 0, QStringLiteral("名称"), WorkbookWriter::Header);
    w.writeText(s1, 0, 1, QStringLiteral("金额"), WorkbookWriter::Header);
    w.writeText(s1, 0, 2, QStringLiteral("日期"), WorkbookWriter::Header);
    w.writeText(s1, 1, 0, QStringLiteral("甲公司"));
    w.writeNumber(s1, 1, 1, 1234.5);
    // The last argument picks the date format: cells written with 1, 2 and 3 are read back as
    // Date, Time and DateTime.
    w.writeDateSerial(s1, 1, 2, DateTimeToSerial(QDateTime(QDate(2024, 3, 9), QTime(0, 0))), 1);
    w.writeText(s1, 2, 0, QStringLiteral("乙"));
    w.writeBlank(s1, 2, 1);
    w.writeDateSerial(s1, 2, 2, DateTimeToSerial(QDateTime(QDate(2024, 3, 9), QTime(8, 30, 5))), 3);
    // The literal is split because a hex escape takes in every hex digit that follows, and b is
    // one. The text _x0041_ looks like the file format's own escape for A, so the writer has to
    // escape it for the reader to return it unchanged.
    w.writeText(s2, 0, 0, QStringLiteral("a\x01" "b_x0041_"));
    w.writeNumber(s2, 0, 1, -0.1);
    // 1899-12-30 is day 0 of the serial count, so this value is the bare fraction 13/24 and
    // carries no date.
    w.writeDateSerial(s2, 0, 2, DateTimeToSerial(QDateTime(QDate(1899, 12, 30), QTime(13, 0))), 2);
    // Errors can still surface when the file is closed, so its result decides the outcome.
    return w.close() ? QString() : w.error();
}

}  // namespace

TEST(Workbook, WrittenAndReadBack)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sample.xlsx"));
    ASSERT_EQ(writeSample(path), QString());
    // Kept for a person to open, and as the source of the .xls fixtures.
    const QString kept = qEnvironmentVariable("KP_BINARY_DIR") + QStringLiteral("/office-samples");
    QDir().mkpath(kept);
    // QFile::copy does not overwrite, so a sample left by an earlier run has to go first.
    QFile::remove(kept + QStringLiteral("/sample.xlsx"));
    QFile::copy(path, kept + QStringLiteral("/sample.xlsx"));

    WorkbookReader r;
    ASSERT_TRUE(r.read(path)) << qPrintable(r.error());
    ASSERT_EQ(r.sheetNames(), QStringList({QStringLiteral("客户"), QStringLiteral("明细／2024")}));
    const Sheet &s1 = r.sheets()[0];
    ASSERT_EQ(s1.rows.size(), 3);
    struct Expect { int row, col; CellKind kind; const char *text; double number; };
    // Serial 45360 counts the days from 1899-12-30 to 2024-03-09. The time 08:30:05 adds 30605 of
    // 86400 seconds, about 0.354225. Text and empty cells carry the number 0.
    const Expect cases[] = {
        {0, 0, CellKind::Text, "名称", 0},
        {1, 0, CellKind::Text, "甲公司", 0},
        {1, 1, CellKind::Number, "1234.5", 1234.5},
        {1, 2, CellKind::Date, "2024-03-09", 45360},
        {2, 1, CellKind::Empty, "", 0},
        {2, 2, CellKind::DateTime, "2024-03-09 08:30:05", 45360 + (8 * 3600 + 30 * 60 + 5) / 86400.0},
    };
    for (const Expect &e : cases) {
        SCOPED_TRACE(testing::Message() << e.row << "," << e.col);
        // Indexing by column is valid only because the blank cell in row 2 keeps its place; if it
        // were dropped, the date after it would move to column 1.
        const Cell &c = s1.rows[e.row][e.col];
        EXPECT_EQ(c.kind, e.kind);
        EXPECT_EQ(c.text, QString::fromUtf8(e.text));
        // The time fraction has no exact binary form, hence a tolerance, which at 1e-9 days is
        // under a tenth of a millisecond.
        EXPECT_NEAR(c.number, e.number, 1e-9);
    }
    // The lookup takes the name as stored in the file, not the one passed to addSheet.
    const Sheet *s2 = r.sheet(QStringLiteral("明细／2024"));
    ASSERT_NE(s2, nullptr);
    ASSERT_EQ(s2->rows.size(), 1);
    EXPECT_EQ(s2->rows[0][0].text, QStringLiteral("a\x01" "b_x0041_"));
    EXPECT_EQ(s2->rows[0][1].text, QStringLiteral("-0.1"));
    EXPECT_EQ(s2->rows[0][2].kind, CellKind::Time);
    EXPECT_EQ(s2->rows[0][2].text, QStringLiteral("13:00:00"));

    // Widths and alignments as the file holds them.
    const QString sheetXml = QString::fromUtf8(WorkbookReader::xlsxPart(path, QStringLiteral("xl/worksheets/sheet1.xml")));
    // Columns count from 1 in the file, so column 0 appears as min 1. The stored width is the
    // requested 12 plus cell padding, and the open-ended 12.7 leaves the further decimals free.
    EXPECT_TRUE(sheetXml.contains(QLatin1String("<col min=\"1\" max=\"1\" width=\"12.7")) ) << qPrintable(sheetXml.left(600));
    EXPECT_TRUE(sheetXml.contains(QLatin1String("<col min=\"3\" max=\"3\" width=\"20.7")));
    const QString styles = QString::fromUtf8(WorkbookReader::xlsxPart(path, QStringLiteral("xl/styles.xml")));
    // Alignments live in the style table, not in the sheet part, so this shows only that each one
    // exists; which cells use them is checked through openpyxl below.
    for (const char *a : {"left", "right", "center"})
        EXPECT_TRUE(styles.contains(QStringLiteral("horizontal=\"%1\"").arg(QLatin1String(a)))) << a;

    // An independent reader sees the same.
    QString err;
    const QJsonArray wb = kp::test::ReadWithOpenpyxl(path, &err);
    // On failure the array does not have two entries, and err is printed to tell why.
    ASSERT_EQ(wb.size(), 2) << qPrintable(err);
    const QJsonObject o1 = wb[0].toObject();
    EXPECT_EQ(o1["name"].toString(), QStringLiteral("客户"));
    EXPECT_EQ(o1["rows"].toArray()[1].toArray()[1].toDouble(), 1234.5);
    // openpyxl gives a date cell as a point in time, so the plain date shows up with midnight.
    EXPECT_EQ(o1["rows"].toArray()[1].toArray()[2].toString(), QStringLiteral("2024-03-09 00:00:00"));
    EXPECT_TRUE(o1["rows"].toArray()[2].toArray()[1].isNull());
    // The header of column B is centred although the column itself is set to the right: header
    // cells have their own alignment.
    EXPECT_EQ(o1["headAlign"].toObject()["B"].toString(), QStringLiteral("center"));
    EXPECT_EQ(o1["bodyAlign"].toObject()["A"].toString(), QStringLiteral("left"));
    EXPECT_EQ(o1["bodyAlign"].toObject()["B"].toString(), QStringLiteral("right"));
    EXPECT_NEAR(o1["widths"].toObject()["A"].toDouble(), 12.71, 0.01);
    EXPECT_EQ(wb[1].toObject()["name"].toString(), QStringLiteral("明细／2024"));
    EXPECT_EQ(wb[1].toObject()["rows"].toArray()[0].toArray()[1].toDouble(), -0.1);
}

TEST(Workbook, LongTextsAreCutAndSheetNamesMadeValid)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("long.xlsx"));
    WorkbookWriter w;
    ASSERT_TRUE(w.open(path));
    // Forty characters exceed the 31 a sheet name may have, and using the name twice also forces a
    // duplicate.
    const QString longName = QString(40, u'表');
    const int a = w.addSheet(longName);
    const int b = w.addSheet(longName);
    // Holds the characters that a sheet name may not contain, plus an apostrophe at each end,
    // where it is not allowed either.
    const int c = w.addSheet(QStringLiteral("'a[b]:c*d?e\\'"));
    const int e = w.addSheet(QString());
    EXPECT_EQ(w.sheetName(a), QString(31, u'表'));
    // The suffix that makes the name unique counts towards the limit: 28 characters and the three
    // of "(2)" give 31.
    EXPECT_EQ(w.sheetName(b), QString(28, u'表') + QStringLiteral("(2)"));
    // Each forbidden character becomes its full-width twin, so the name stays readable and keeps
    // its length.
    EXPECT_EQ(w.sheetName(c), QStringLiteral("＇a［b］：c＊d？e＼＇"));
    // An empty name gets a default instead of an error.
    EXPECT_EQ(w.sheetName(e), QStringLiteral("Sheet"));
    WorkbookWriter::TextFit fit = WorkbookWriter::TextFit::Whole;
    // Cutting is no failure: writeText still returns true, and only fit tells the caller that text
    // was lost.
    ASSERT_TRUE(w.writeText(a, 0, 0, QString(40000, u'x'), WorkbookWriter::Body, &fit));
    EXPECT_EQ(fit, WorkbookWriter::TextFit::Cut);
    // A control character is stored as an escape of seven characters such as _x0002_, and the
    // limit applies to the stored form. A text of kMaxCellText such characters is therefore cut,
    // although its own length is within the limit.
    ASSERT_TRUE(w.writeText(a, 1, 0, QString(kMaxCellText, u'\x02'), WorkbookWriter::Body, &fit));
    EXPECT_EQ(fit, WorkbookWriter::TextFit::Cut);
    // A text of exactly the limit must stay whole, which guards against being off by one.
    ASSERT_TRUE(w.writeText(a, 2, 0, QString(kMaxCellText, u'y'), WorkbookWriter::Body, &fit));
    EXPECT_EQ(fit, WorkbookWriter::TextFit::Whole);
    ASSERT_TRUE(w.close()) << qPrintable(w.error());

    WorkbookReader r;
    ASSERT_TRUE(r.read(path)) << qPrintable(r.error());
    ASSERT_EQ(r.sheets().size(), 4);
    const auto &rows = r.sheets()[0].rows;
    EXPECT_EQ(rows[0][0].text, QString(kMaxCellText, u'x'));
    // Only whole escapes are kept, so the count is the limit divided by seven, rounded down.
    EXPECT_EQ(rows[1][0].text, QString(kMaxCellText / 7, u'\x02'));
    EXPECT_EQ(rows[2][0].text.size(), kMaxCellText);
    QString err;
    EXPECT_EQ(kp::test::ReadWithOpenpyxl(path, &err).size(), 4) << qPrintable(err);
}

TEST(Workbook, RefusesWhatIsNoSoundWorkbook)
{
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("good.xlsx"));
    ASSERT_EQ(writeSample(good), QString());
    QFile g(good);
    ASSERT_TRUE(g.open(QIODevice::ReadOnly));
    // The damaged variants are derived from a valid file, so the damage alone explains their
    // refusal.
    const QByteArray bytes = g.readAll();
    g.close();

    auto write = [&dir](const char *name, const QByteArray &data) {
        const QString p = dir.filePath(QString::fromLatin1(name));
        // The file is closed when the lambda returns, so its bytes are on disk before a reader
        // opens the path.
        QFile f(p);
        f.open(QIODevice::WriteOnly);
        f.write(data);
        return p;
    };
    // Inverting the bits changes each of the 64 bytes for certain, whereas writing a fixed value
    // could match what is already there. The size stays the same, unlike in the halved file.
    QByteArray flipped = bytes;
    for (qsizetype i = bytes.size() / 3; i < bytes.size() / 3 + 64; ++i)
        flipped[i] = char(~flipped[i]);
    // Each case breaks at a different depth: plain text under a workbook's name, no bytes at all,
    // an archive without its end, where a zip keeps its directory, an archive with damaged
    // content, and a short header followed by 600 zeros.
    const struct { const char *name; QByteArray data; } cases[] = {
        {"text.xlsx", "名称,金额\n甲,1\n"},
        {"empty.xls", ""},
        {"half.xlsx", bytes.left(bytes.size() / 2)},
        {"flipped.xlsx", flipped},
        {"ole.xls", QByteArray::fromHex("D0CF11E0A1B11AE1") + QByteArray(600, '\0')},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new reader for each case, so that no state of an earlier refusal can hide a missing
        // error text.
        WorkbookReader r;
        EXPECT_FALSE(r.read(write(c.name, c.data)));
        EXPECT_FALSE(r.error().isEmpty());
        EXPECT_TRUE(r.sheets().isEmpty());
    }
    WorkbookReader r;
    // The second argument caps the unpacked size. The sample exceeds 1000 bytes, so a valid file
    // is refused for its size alone, which the word in the error confirms.
    EXPECT_FALSE(r.read(good, 1000));
    EXPECT_TRUE(r.error().contains(QLatin1String("unpacks"))) << qPrintable(r.error());
    EXPECT_TRUE(r.sheets().isEmpty());
    // The same reader succeeds without the cap, so a refusal must not leave it unusable.
    EXPECT_TRUE(r.read(good));
}

// Files of the 97-2003 format, made from the sample by tests/platform/office/fixtures/make-xls.sh.
TEST(Workbook, ReadsXlsFiles)
{
    WorkbookReader r;
    // The expected values are those of the xlsx test, so both formats must yield the same names,
    // kinds, texts and serials.
    ASSERT_TRUE(r.read(fixtureDir() + QStringLiteral("/sample.xls"))) << qPrintable(r.error());
    ASSERT_EQ(r.sheetNames(), QStringList({QStringLiteral("客户"), QStringLiteral("明细／2024")}));
    const auto &rows = r.sheets()[0].rows;
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0][1].text, QStringLiteral("金额"));
    EXPECT_EQ(rows[1][0].text, QStringLiteral("甲公司"));
    EXPECT_EQ(rows[1][1].kind, CellKind::Number);
    EXPECT_EQ(rows[1][1].text, QStringLiteral("1234.5"));
    EXPECT_EQ(rows[1][2].kind, CellKind::Date);
    EXPECT_EQ(rows[1][2].text, QStringLiteral("2024-03-09"));
    EXPECT_NEAR(rows[1][2].number, 45360, 1e-9);
    // The blank between two filled cells must come back as an empty cell and not shift the date.
    EXPECT_EQ(rows[2][1].kind, CellKind::Empty);
    EXPECT_EQ(rows[2][2].kind, CellKind::DateTime);
    EXPECT_EQ(rows[2][2].text, QStringLiteral("2024-03-09 08:30:05"));
}

// Damaged .xls files that make the workbook library read outside its own buffers (found by fuzzing):
// the cells are read by a process of their own, so such a file is refused with a reason (or read)
// and this program goes on unharmed, sanitised or not.
TEST(Workbook, XlsDamageStaysWithTheReaderProcess)
{
    for (const char *name : {"overread-refused.xls", "overread-read.xls"}) {
        SCOPED_TRACE(name);
        WorkbookReader r;
        const bool read = r.read(fixtureDir() + u'/' + QLatin1String(name));
        // Whichever way the read goes, a refusal has to be complete: a reason is given and no
        // half-read sheets remain.
        if (!read) {
            EXPECT_FALSE(r.error().isEmpty());
            EXPECT_TRUE(r.sheets().isEmpty());
        }
        // Only this file has a fixed outcome; the other may be read or refused.
        if (QLatin1String(name) == QLatin1String("overread-refused.xls"))
            EXPECT_FALSE(read);
    }
    // and the next file reads as ever
    WorkbookReader r;
    ASSERT_TRUE(r.read(fixtureDir() + QStringLiteral("/sample.xls"))) << qPrintable(r.error());
    EXPECT_EQ(r.sheets()[0].rows[1][0].text, QStringLiteral("甲公司"));
}

namespace {

// Wraps rows in a minimal sheet part. The x14ac prefix is declared because some cases use it; y14
// is left undeclared, and one case relies on that.
QByteArray sheetXml(const char *rows)
{
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                      "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                      "xmlns:x14ac=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac\">"
                      "<sheetData>") + rows + "</sheetData></worksheet>";
}

QByteArray stringsXml(const char *items)
{
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">") + items + "</sst>";
}

// Flattens a sheet to one comparable string, with each cell as row,column:kind:text:number and a
// closing bar. Row and column count from 0, and an empty row shows only through the gap in the row
// numbers.
QString cellsText(const Sheet &s)
{
    QString out;
    for (qsizetype r = 0; r < s.rows.size(); ++r)
        for (qsizetype c = 0; c < s.rows[r].size(); ++c) {
            const Cell &cell = s.rows[r][c];
            // Seventeen significant digits tell any two different doubles apart, so a last-bit
            // difference between the two readers becomes visible.
            out += QStringLiteral("%1,%2:%3:%4:%5|").arg(r).arg(c).arg(int(cell.kind)).arg(cell.text).arg(cell.number, 0, 'g', 17);
        }
    return out;
}

}  // namespace

// The pass over the sheet parts' bytes gives the cells the stream reader gives, or leaves the part to it.
TEST(Workbook, SheetPartsReadBothWaysAlike)
{
    // Cells refer to these items by position, so the two empty ones must keep their places 3 and
    // 4. Item 1 joins its runs, keeps the spaces marked as preserved and leaves out the phonetic
    // text in rPh. Item 5 contains an escaped A and reads as xAy.
    const QByteArray strings = stringsXml(
        "<si><t>名称</t></si>"
        "<si><r><rPr><b/></rPr><t>甲</t></r><r><t xml:space=\"preserve\"> 公司 </t></r><rPh sb=\"0\" eb=\"1\"><t>コウ</t></rPh></si>"
        "<si><t>a &amp; b &lt;c&gt; &quot;d&quot; &apos;e&apos; &#20013;&#x6587; &#x1F600;</t></si>"
        "<si><t/></si><si/>"
        "<si><t>x_x0041_y</t></si>");
    parts::Styles styles;
    // The s attribute of a cell indexes this list: s="1" makes 45360 a date, and s="2" makes a
    // fractional serial a date with time.
    styles.kinds = {CellKind::Number, CellKind::Date, CellKind::DateTime};
    // The fast flag states whether the byte pass has to take the part or decline it. It must
    // decline whatever it might read differently from a full XML parser, such as comments, CDATA,
    // foreign prefixes or carriage returns, and also broken input such as a string index of 99 in
    // a list of six.
    const struct {
        const char *name;
        QByteArray strings, sheet;
        bool fast;
    } cases[] = {
        {"shared, rich text, entities", strings,
         sheetXml("<row r=\"1\" spans=\"1:6\" x14ac:dyDescent=\"0.25\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
                  "<c r=\"C1\" t=\"s\"><v>2</v></c><c r=\"D1\" t=\"s\"><v>3</v></c><c r=\"E1\" t=\"s\"><v>4</v></c>"
                  "<c r=\"F1\" t=\"s\"><v>5</v></c></row>"),
         true},
        {"numbers, dates, booleans, errors, formulas", strings,
         sheetXml("<row r=\"2\"><c r=\"A2\"><v>1234.5</v></c><c r=\"B2\" s=\"1\"><v>45360</v></c>"
                  "<c r=\"C2\" s=\"2\"><v>45360.354224537</v></c><c r=\"D2\" t=\"b\"><v>1</v></c><c r=\"E2\" t=\"b\"><v>0</v></c>"
                  "<c r=\"F2\" t=\"e\"><v>#DIV/0!</v></c><c r=\"G2\"><f>A2*2</f><v>2469</v></c>"
                  "<c r=\"H2\" t=\"str\"><f>\"a\"&amp;\"b\"</f><v>ab</v></c><c r=\"I2\"><v>-1.5E-3</v></c><c r=\"J2\"><v>abc</v></c></row>"),
         true},
        {"inline strings, empty cells, cells and rows without r", QByteArray(),
         sheetXml("<row><c t=\"inlineStr\"><is><t>行一</t></is></c><c/><c r=\"D1\" s=\"0\"/><c t=\"inlineStr\"><is><r><t>富</t></r><r><t>文本</t></r></is></c></row>"
                  "<row/><row r=\"5\"><c><v>7</v></c><c><is><t>内</t></is></c><c t=\"inlineStr\"><is/></c></row>\n"),
         true},
        {"self-closed texts and values", strings,
         sheetXml("<row r=\"1\"><c r=\"A1\"><v/></c><c r=\"B1\" t=\"inlineStr\"><is><t/></is></c><c r=\"C1\" t=\"s\"><v>5</v></c></row>"),
         true},
        {"a comment", strings,
         sheetXml("<row r=\"1\"><!-- note --><c r=\"A1\"><v>1</v></c></row>"), false},
        {"CDATA", strings,
         sheetXml("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t><![CDATA[a<b]]></t></is></c></row>"), false},
        {"an entity of a document type", strings,
         sheetXml("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>&nbsp;</t></is></c></row>"), false},
        {"prefixed elements", strings,
         sheetXml("<row r=\"1\"><c r=\"A1\"><x14ac:v>1</x14ac:v><v>2</v></c></row>"), false},
        {"a carriage return", strings,
         sheetXml("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>a\r\nb</t></is></c></row>"), false},
        {"an undeclared prefix", strings,
         sheetXml("<row r=\"1\" y14:dy=\"1\"><c r=\"A1\"><v>1</v></c></row>"), false},
        {"a reference without letters", strings,
         sheetXml("<row r=\"1\"><c r=\"11\"><v>1</v></c></row>"), false},
        {"a shared string beyond the list", strings,
         sheetXml("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>99</v></c></row>"), false},
        {"rows out of order", strings,
         sheetXml("<row r=\"3\"><c><v>1</v></c></row><row r=\"1\"><c><v>1</v></c></row>"), false},
        {"unclosed elements", strings,
         QByteArray("<worksheet><sheetData><row r=\"1\"><c><v>1</c></row></sheetData></worksheet>"), false},
        {"invalid UTF-8", strings,
         sheetXml("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>\xC3\x28</t></is></c></row>"), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList fastStrings, streamStrings;
        QString xmlError;
        // A case without strings still needs a well-formed part, so an empty list stands in.
        const bool stringsFast = parts::SharedStringsFast(c.strings.isEmpty() ? stringsXml("") : c.strings, fastStrings);
        const bool stringsStream = parts::SharedStringsStream(c.strings.isEmpty() ? stringsXml("") : c.strings,
                                                              streamStrings, xmlError);
        ASSERT_TRUE(stringsFast);
        ASSERT_TRUE(stringsStream) << qPrintable(xmlError);
        EXPECT_EQ(fastStrings, streamStrings);
        Sheet fast, stream;
        // Both sheet readers get the same string list, so a difference can come only from how they
        // read the sheet.
        const bool fastRead = parts::SheetFast(c.sheet, streamStrings, styles, fast);
        const parts::SheetRead streamRead = parts::SheetStream(c.sheet, streamStrings, styles, stream, xmlError);
        EXPECT_EQ(fastRead, c.fast);
        // When the pass declines, nothing is asked of the stream result, because some of these
        // parts are not valid XML and cannot be read by either.
        if (fastRead) {
            EXPECT_EQ(streamRead, parts::SheetRead::Done);
            EXPECT_EQ(cellsText(fast).toStdString(), cellsText(stream).toStdString());
            // Two empty results would compare equal, so at least one cell is required.
            EXPECT_FALSE(cellsText(fast).isEmpty());
        }
    }
    // What the items and cells hold, read once by the pass.
    QStringList s;
    ASSERT_TRUE(parts::SharedStringsFast(strings, s));
    EXPECT_EQ(s, (QStringList{QStringLiteral("名称"), QStringLiteral("甲 公司 "),
                              QStringLiteral("a & b <c> \"d\" 'e' 中文 \U0001F600"), QString(), QString(),
                              QStringLiteral("xAy")}));
    Sheet sheet;
    // Case 1 holds numbers, dates, booleans, errors and formulas. Its row has r="2" and so lands
    // at index 1, with nothing before it. Booleans, errors and the unparsable abc become text with
    // number 0, and formulas give their stored result, as in 2469 for A2*2.
    ASSERT_TRUE(parts::SheetFast(cases[1].sheet, s, styles, sheet));
    EXPECT_EQ(cellsText(sheet).toStdString(),
              QStringLiteral("1,0:2:1234.5:1234.5|1,1:3:2024-03-09:45360|1,2:5:2024-03-09 08:30:05:45360.354224536997|"
                             "1,3:1:TRUE:0|1,4:1:FALSE:0|1,5:1:#DIV/0!:0|1,6:2:2469:2469|1,7:1:ab:0|1,8:2:-0.0015:-0.0015|1,9:1:abc:0|").toStdString());
}
