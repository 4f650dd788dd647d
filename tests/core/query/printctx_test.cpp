// The print context: style, title texts, text bands and the printer device.
#include "core/query/PrintCtx.h"

#include "core/base/KpCatalog.h"
#include "core/data/KpGlobals.h"
#include "core/base/DataDefine.h"
#include "platform/html/DomDocument.h"
#include "platform/print/KpPrinters.h"
#include "tests/common/FieldList.h"
#include "tests/common/MessageBoxScript.h"
#include "tests/common/QtPrint.h"

#include <QFile>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace printctx_test {

// Fills in just the column name and the caption; the other members keep whatever the type's own
// construction gives them.
_st_adbdd_field_ fld(const char16_t *name, const char16_t *caption)
{
    _st_adbdd_field_ f;
    f.fldName = QString::fromUtf16(name);
    f.fldCNName = QString::fromUtf16(caption);
    return f;
}

// Sets up a catalogue of three data objects in which only object 1 gets fields, so a case can ask
// for the same caption on an object that lacks it. The catalogue, the field definitions and the
// current user's name are global, so TearDown has to undo all three or later tests would see them.
class PrintCtxTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KP_SetCatalog(3, 0, va, nullptr, nullptr);
        KP_AllocDODefines(3);
        KP_SetDOFields(1, KP_TestFieldList({fld(u"custName", u"客户名称"), fld(u"operator", u"操作员"),
                                            fld(u"addr", u"地址"), fld(u"memo", u"Memo")}));
        savedUser = g_strCurrUserName;
        g_strCurrUserName = QStringLiteral("王工");
        // The page has no input for operator, so a text that shows 王工 can only have taken it from
        // g_strCurrUserName. The bar inside 张|三 is there to catch an expansion that scans inserted
        // values again.
        doc.writePage(QStringLiteral("<html><body><input name='custName' value='张|三'>"
                                     "<input name='addr' value='长江路88号'><input name='memo' value='m'></body></html>"));
    }
    void TearDown() override
    {
        KP_FreeDODefines();
        KP_SetCatalog(0, 0, nullptr, nullptr, nullptr);
        g_strCurrUserName = savedUser;
    }
    _VIEW_ATTR_ va[3] = {};
    QString savedUser;
    kp::html::DomDocument doc;
};

TEST_F(PrintCtxTest, ExpandPrintText)
{
    // U+3000 is the full-width space. The two characters backslash and t in a text become four of
    // these, while a real tab character becomes four ordinary spaces; the third case has both.
    const QString sp4(4, QChar(0x3000));
    // A placeholder that names no field stays in the text with its bars, and a last bar without a
    // partner takes the rest of the text as its name, as in 地址：|地址. Names match whatever their
    // case, but only in full: |MEMO| gives m and |Mem| is left alone.
    struct Case { const char16_t *text; int doIdx; QString expect; } cases[] = {
        // the "|" of an inserted value is not taken as a bar of the placeholder after it
        {u"|客户名称|\\t|操作员|", 1, QStringLiteral("张|三") + sp4 + QStringLiteral("王工")},
        {u"单位:|未知|-|地址|", 1, QStringLiteral("单位:|未知|-长江路88号")},
        {u"a\tb\\t|客户名称|", 0, QStringLiteral("a    b") + sp4 + QStringLiteral("|客户名称|")},
        {u"地址：|地址", 1, QStringLiteral("地址：长江路88号")},
        {u"|memo|/|MEMO|/|Mem|", 1, QStringLiteral("m/m/|Mem|")},
        {u"|客户名称|", 2, QStringLiteral("|客户名称|")},   // a data object without that field
        {u"no bars", 1, QStringLiteral("no bars")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ExpandPrintText(QString::fromUtf16(c.text), c.doIdx, &doc), c.expect)
            << QString::fromUtf16(c.text).toStdString();
    // Without a page the field values are empty; the user's name still comes.
    EXPECT_EQ(ExpandPrintText(QStringLiteral("|地址|,|操作员|"), 1, nullptr), QStringLiteral(",王工"));
}

TEST(PrintCtx, StyleFontsAndPens)
{
    CPrintCtx ctx;
    const QColor pen(0x40, 0x00, 0x40);
    // As in a Windows LOGFONT, a negative height is the character height without the internal
    // leading. Taken in twips, 350 is 17.5 points.
    EXPECT_EQ(ctx.titleFont.height, -350);
    EXPECT_EQ(ctx.titleFont.weight, 500);
    EXPECT_EQ(ctx.fnFont.height, -200);
    EXPECT_EQ(ctx.fvFont.height, -180);
    EXPECT_EQ(ctx.fvFont.weight, 200);
    EXPECT_EQ(ctx.gridPen.width, 10);
    EXPECT_EQ(ctx.borderPen.width, 17);
    EXPECT_EQ(ctx.gridPen.color, pen);
    EXPECT_EQ(ctx.titleFont.face, QStringLiteral("Noto Sans Mono CJK SC"));
    _stPrintStyle s;
    s.tlfHeight = 400;   // a positive height is a cell height and is kept as given
    s.fvfWeight = 700;
    s.bdrWidth = 30;
    EXPECT_EQ(SetPrintStyle(&s, &ctx), 1);
    EXPECT_EQ(ctx.titleFont.height, 400);
    EXPECT_EQ(ctx.fvFont.weight, 700);
    EXPECT_EQ(ctx.borderPen.width, 30);
    // The style was given a border width but no colour, and the pen keeps its default colour when
    // the width changes.
    EXPECT_EQ(ctx.borderPen.color, pen);
    // The column arrays follow the list, however wide.
    ctx.SizeColumns(300, 2);
    // SizeColumns sets both arrays in one call, 300 columns and 2 upper ones, and the column
    // widths all start at 0.
    EXPECT_EQ(ctx.colWidths.size(), 300);
    EXPECT_EQ(ctx.upperColWidths.size(), 2);
    EXPECT_EQ(ctx.colWidths.count(0), 300);
}

// A band on the recording output at 1440 dpi: one twip is one device dot.
struct Band
{
    // Must stay declared before dc: members are initialised in the order of declaration, and dc
    // takes the address of this list.
    QStringList rec;
    CDC dc{&rec, 1440};
    _stPrintTextBlock b;
    KpTextMetrics tm;
    Band(const QString &text, int width, int lineHeight)
    {
        // The mapping mode comes before the font because the height of -240 is in logical units,
        // here 12 points in twips. The metrics are read last, since they describe the font
        // selected at that moment.
        dc.SetMapMode(KP_MM_TWIPS);
        dc.SelectFont({CDC::PrintFace(false), -240, 400});
        tm = dc.GetTextMetrics();
        // The block points at the dc of this same Band, and dc at its rec, so a Band is meant to
        // be used where it was built and not copied.
        b.pDC = &dc;
        b.left = 1000;
        b.right = 1000 + width;
        b.y = -500;
        // In this mapping mode y falls towards the foot of the page, so bottom is the smaller
        // number. This value is far enough down that only the cases that set their own bottom run
        // out of room.
        b.bottom = -100000;
        b.lineHeight = lineHeight;
        b.draw = 1;
        b.text = text;
    }
    // (x, y, text) of each line drawn.
    QList<std::tuple<int, int, QString>> lines() const
    {
        QList<std::tuple<int, int, QString>> out;
        // Records other than TextOut are passed over. The minus sign must be allowed, because
        // positions below the top of the page are negative.
        const QRegularExpression re(QStringLiteral("^TextOut (-?\\d+) (-?\\d+) (.*)$"));
        for (const QString &l : rec) {
            const auto m = re.match(l);
            if (m.hasMatch())
                out.append({m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3)});
        }
        return out;
    }
};

TEST(PrintTextBlock, FullPageSkipsAndLineHeights)
{
    {   // the first line does not fit: nothing drawn, nothing counted
        Band t(QStringLiteral("装修合同"), 5000, 400);
        // Leaves 399 twips for a line that needs 400, one too few.
        t.b.bottom = t.b.y - 399;
        EXPECT_EQ(PrintTextBlock(&t.b), 0);
        // The whole record is empty, which also shows that setting the mapping mode and the font
        // in Band leaves no entry behind.
        EXPECT_TRUE(t.rec.isEmpty());
        EXPECT_EQ(t.b.lineCount, 0);
        EXPECT_EQ(t.b.y, -500);
    }
    {   // three lines skipped: not drawn and y stays; the empty paragraph gives no line
        // Mixes both kinds of line end. Six paragraphs, one of them empty, make five lines.
        Band t(QStringLiteral("一\n二\r\n\n三\n四\n五"), 5000, 400);
        EXPECT_EQ(PrintTextBlock(&t.b), 1);
        const auto all = t.lines();
        EXPECT_EQ(t.b.printed, 5);
        Band s(t.b.text, 5000, 400);
        s.b.skip = 3;
        EXPECT_EQ(PrintTextBlock(&s.b), 1);
        const auto l = s.lines();
        ASSERT_EQ(l.size(), 2);
        EXPECT_EQ(std::get<2>(l[0]), QStringLiteral("四"));
        // The first line drawn after the skip sits where the very first line would have been, so
        // skipped lines use up no height.
        EXPECT_EQ(std::get<1>(l[0]), std::get<1>(all[0]));
        // lineCount runs over skipped lines as well, while printed leaves them out: 5 against 5 -
        // 3 = 2.
        EXPECT_EQ(s.b.lineCount, 5);
        EXPECT_EQ(s.b.printed, 2);
        // Lines 400 apart, each inset by half the spare height.
        const int inset = (400 - t.tm.height) / 2;
        EXPECT_EQ(std::get<1>(all[0]), -500 - inset);
        EXPECT_EQ(std::get<1>(all[1]) - std::get<1>(all[2]), 400 - (400 - t.tm.height) % 2);
        EXPECT_EQ(t.b.y, -500 - 5 * (t.tm.height + 2 * inset));
    }
    {   // a line height below the character height: lines follow at the character height
        Band t(QStringLiteral("一\n二\n三"), 5000, 100);
        EXPECT_EQ(PrintTextBlock(&t.b), 1);
        const auto l = t.lines();
        ASSERT_EQ(l.size(), 3);
        // The spare height would be negative here, yet the first line starts exactly at y, so no
        // inset is applied.
        EXPECT_EQ(std::get<1>(l[0]), -500);
        EXPECT_EQ(std::get<1>(l[0]) - std::get<1>(l[1]), t.tm.height);
        EXPECT_EQ(std::get<1>(l[1]) - std::get<1>(l[2]), t.tm.height);
    }
    {   // a full page part-way: the counter says how far it got
        Band t(QStringLiteral("一\n二\n三\n四"), 5000, 400);
        // Bottom is -1310. Two lines end at -1300 or just above it, and a third would go well past
        // the limit.
        t.b.bottom = -500 - 2 * 400 - 10;
        EXPECT_EQ(PrintTextBlock(&t.b), 0);
        EXPECT_EQ(t.b.lineCount, 2);
        EXPECT_EQ(t.lines().size(), 2);
    }
    {   // measuring only
        Band t(QStringLiteral("一\n二"), 5000, 400);
        t.b.draw = 0;
        EXPECT_EQ(PrintTextBlock(&t.b), 1);
        EXPECT_TRUE(t.rec.isEmpty());
        // With draw at 0 the lines are still laid out and counted, so printed tells how many
        // fitted and not how many reached the output.
        EXPECT_EQ(t.b.printed, 2);
    }
}

TEST(PrintTextBlock, AlignmentAndBudget)
{
    // An empty band, built only to read the average character width that the widths below are
    // multiples of.
    Band probe(QString(), 0, 0);
    const int ave = probe.tm.aveCharWidth;
    ASSERT_GT(ave, 100);
    // An ideograph counts as two average widths and a Latin letter as one, so 装修AB takes 2 * 2 + 2
    // = 6. In a band of 20 that leaves 14: none of it goes before left-aligned text, 7 before
    // centred and 14 before right-aligned.
    struct Case { int align; int x; int used; } cases[] = {
        {0, 1000, 6 * ave}, {1, 1000 + (20 * ave - 6 * ave) / 2, 6 * ave}, {2, 1000 + 20 * ave - 6 * ave, 6 * ave},
    };
    for (const Case &c : cases) {
        Band t(QStringLiteral("装修AB"), 20 * ave, 400);
        t.b.align = qint16(c.align);
        EXPECT_EQ(PrintTextBlock(&t.b), 1);
        ASSERT_EQ(t.lines().size(), 1);
        EXPECT_EQ(std::get<0>(t.lines()[0]), c.x) << c.align;
        EXPECT_EQ(t.b.usedWidth, c.used);
    }
    // A long mixed text: every line within its budget, nothing lost, the width used is the right edge.
    const QString text = QStringLiteral("装修工程合同AB12，包括水电改造、木工、油漆与WWMM验收的全部项目。") .repeated(3);
    Band t(text, 11 * ave, 300);
    EXPECT_EQ(PrintTextBlock(&t.b), 1);
    QString joined;
    const auto placed = t.lines();
    for (int i = 0; i < placed.size(); ++i) {
        const QString &l = std::get<2>(placed[i]);
        EXPECT_LE(GetGBByteLen(l), 11) << l.toStdString();
        if (i + 1 < placed.size()) {
            // One unit may stay free, because an ideograph needs two and cannot be split. The last
            // line is exempt, as it holds whatever is left.
            EXPECT_GE(GetGBByteLen(l), 10) << l.toStdString();   // cut as late as fits
        }
        joined += l;
    }
    EXPECT_EQ(joined, text);
    // For this wrapped text usedWidth holds the x of the right edge, 1000 + 11 * ave, where the
    // one-line cases above get the bare text width.
    EXPECT_EQ(t.b.usedWidth, t.b.right);
    // A band narrower than one ideograph: one per line.
    Band n(QStringLiteral("装修工a"), ave + ave / 2, 300);
    // The budget is one unit and an ideograph needs two. Each line still takes at least one
    // character, or the layout would never get past the first.
    EXPECT_EQ(PrintTextBlock(&n.b), 1);
    QStringList got;
    for (const auto &l : n.lines())
        got << std::get<2>(l);
    EXPECT_EQ(got, QStringList({QStringLiteral("装"), QStringLiteral("修"), QStringLiteral("工"), QStringLiteral("a")}));
}

TEST(PrintTextBlock, CutPrintLine)
{
    // The result is the index just after the last character of the line, counted from the start of
    // the whole text, while the budget counts GB bytes. With a budget of 5, two ideographs use 4
    // and a third would need 6, so the cut is at 2. A budget too small for one character still
    // moves on by one, and a start at the end of the text returns that same index.
    struct Case { const char16_t *text; int start; int budget; int end; } cases[] = {
        {u"abcdef", 0, 4, 4}, {u"装修工程", 0, 4, 2}, {u"装修工程", 0, 5, 2}, {u"装修工程", 0, 1, 1},
        {u"a装修", 0, 2, 1}, {u"a装修", 1, 2, 2}, {u"abc", 0, 0, 1}, {u"abc", 3, 5, 3}, {u"ab", 0, 9, 2},
    };
    for (const Case &c : cases)
        EXPECT_EQ(KP_CutPrintLine(QString::fromUtf16(c.text), c.start, c.budget), c.end)
            << QString::fromUtf16(c.text).toStdString() << " " << c.start << " " << c.budget;
}

// Waits at most 30 seconds and returns standard output only. A tool that cannot be started gives
// an empty string, so callers must check that they got something.
QString runTool(const QString &tool, const QStringList &args)
{
    QProcess p;
    p.start(tool, args);
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

class NamedPrinterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ini = dir.filePath(QStringLiteral("printers.ini"));
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The offsets are chosen to come out as whole dots at 300 dpi: 6.35 mm is 75 dots and
        // 4.233333 mm is 50.
        f.write(QStringLiteral("[票据PDF]\r\nfolder=%1/out\r\npaper=A4\r\noffsetXmm=6.35\r\noffsetYmm=4.233333\r\n"
                               "dpi=300\r\n").arg(dir.path()).toUtf8());
        // Closed before the path is handed on, so that the buffered text is on disk when the
        // settings are read.
        f.close();
        KpPrinters::SetConfigFile(ini);
    }
    // Runs before the fixture's members are destroyed, so the printer settings let go of the file
    // before dir deletes its folder.
    void TearDown() override { KpPrinters::SetConfigFile(QString()); }
    QTemporaryDir dir;
    QString ini;
};

TEST_F(NamedPrinterTest, PrintableSizeAndBandsInsideTheirWidth)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "poppler-utils missing";
    QPrinter pr(QPrinter::HighResolution);
    // The name is given in another case than in the settings file, and the printer is still found.
    ASSERT_TRUE(KpPrinters::Open(pr, QStringLiteral("票据pdf"), KpDevMode(), QStringLiteral("bands")));
    CDC dc;
    ASSERT_TRUE(dc.StartDoc(&pr, QStringLiteral("bands")));
    ASSERT_TRUE(dc.StartPage());
    // Passed in as the paper size in centimetres and changed in place to the printable size. The
    // margin is taken off twice, once for each side: 2 * 0.635 = 1.27 across and 2 * 0.42333 =
    // 0.8467 down.
    double w = 21.0, h = 29.7;
    GetPrintableSize(&dc, w, h);
    EXPECT_NEAR(w, 21.0 - 1.27, 0.01);     // 75 dots at 300 dpi on each side
    EXPECT_NEAR(h, 29.7 - 0.8467, 0.01);
    dc.SetMapMode(KP_MM_TWIPS);
    CPrintCtx ctx;
    // W, M and mixed lines in both fonts stay inside a band 2 inches wide starting 1 inch in.
    const QStringList texts = {QStringLiteral("WWWWWWWWWWWWWWWWWWWWWWWWWWWWWW"),
                               QStringLiteral("MMMMMMMMMMMMMMMMMMMMMMMMMMMMMM"),
                               QStringLiteral("装修W工程M合同WM水电ABCD木工油漆")};
    int y = -200;
    for (const KpDCFont &font : {ctx.fnFont, ctx.fvFont}) {
        dc.SelectFont(font);
        for (const QString &t : texts) {
            _stPrintTextBlock b;
            b.pDC = &dc;
            b.left = 1440;
            b.right = 1440 * 3;
            b.y = y;
            b.bottom = -15000;
            b.lineHeight = 300;
            b.draw = 1;
            b.text = t;
            // Must stop the test on failure, because the next block starts from the y this call
            // leaves behind.
            ASSERT_EQ(PrintTextBlock(&b), 1);
            y = b.y - 100;
        }
    }
    dc.EndPage();
    // The document has to be ended before the file is read, since the PDF is complete only then.
    ASSERT_TRUE(dc.EndDoc());
    const QString file = KpPrinters::LastPdfFile();
    ASSERT_TRUE(file.startsWith(dir.path() + QStringLiteral("/out/bands_"))) << file.toStdString();
    const QString bbox = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), file, QStringLiteral("-")});
    const QRegularExpression re(QStringLiteral("xMin=\"([\\d.]+)\" yMin=\"[\\d.]+\" xMax=\"([\\d.]+)\""));
    // pdftotext gives word boxes in points. The offset is 18, so the band from 1 to 3 inches runs
    // from 90 to 234, with half a point of tolerance.
    const double off = 6.35 / 25.4 * 72;
    int words = 0;
    for (auto it = re.globalMatch(bbox); it.hasNext();) {
        const auto m = it.next();
        EXPECT_GE(m.captured(1).toDouble(), off + 72 - 0.5);
        EXPECT_LE(m.captured(2).toDouble(), off + 72 * 3 + 0.5) << bbox.toStdString();
        ++words;
    }
    // Two fonts with three texts each give at least six words. Without this check an empty tool
    // output would pass, as the loop would never run.
    EXPECT_GE(words, 6);
}

TEST_F(NamedPrinterTest, GetPrinterDeviceAndItsFailures)
{
    void *names = nullptr, *mode = nullptr;
    EXPECT_EQ(GetPrinterDevice(QStringLiteral("票据PDF"), &names, &mode), 1);
    // The caller owns both results. They arrive as void pointers, so they must be cast back to
    // their real types before they can be deleted.
    std::unique_ptr<KpDevNames> n(static_cast<KpDevNames *>(names));
    std::unique_ptr<KpDevMode> m(static_cast<KpDevMode *>(mode));
    ASSERT_TRUE(n && m);
    EXPECT_EQ(n->device, QStringLiteral("票据PDF"));
    EXPECT_EQ(n->driver, QStringLiteral("PDF"));
    EXPECT_EQ(n->port, dir.path() + QStringLiteral("/out"));
    // 9 is the Windows paper code for A4, and the sizes are in tenths of a millimetre.
    EXPECT_EQ(m->paperCode, 9);
    EXPECT_EQ(m->paperWidth, 2100);
    EXPECT_EQ(m->paperLength, 2970);

    // The first case names a printer that exists, so its failure comes from the missing output
    // pointers alone.
    struct Case { const char *printer; bool giveOut; const char16_t *msg; } cases[] = {
        {"票据PDF", false, u"GetPrinterDevice:需要提供phDevNames 和phDevMode！"},
        {"no such printer", true, u"GetPrinterDevice:OpenPrinter 失败！"},
        {"", true, u"GetPrinterDevice:OpenPrinter 失败！"},
    };
    for (const Case &c : cases) {
        kp::test::MessageBoxScript box;
        box.answer(1);
        void *a = nullptr, *b = nullptr;
        EXPECT_EQ(GetPrinterDevice(QString::fromUtf8(c.printer), c.giveOut ? &a : nullptr, c.giveOut ? &b : nullptr), 0);
        EXPECT_EQ(box.texts(), QStringList{QString::fromUtf16(c.msg)});
        // In a Windows message box type these bits select the icon, and 0x40 is the information
        // icon.
        EXPECT_EQ(box.last().type & 0xF0u, 0x40u);
        EXPECT_EQ(a, nullptr);
        EXPECT_EQ(b, nullptr);
    }
}

} // namespace printctx_test
