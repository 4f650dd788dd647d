/*
 * Prints to PDF files through the CDC drawing class and checks the outcome from two sides.
 * Coordinate mapping, font metrics and the results of calls out of order are asked of the class
 * itself. Page count, text, colours and word positions are read from the finished file with the
 * poppler tools. Drawing sits between StartDoc and StartPage on one side and EndPage and EndDoc on
 * the other, and the file is inspected only after EndDoc. The field item test reuses the printer
 * setup and tool runner of the first namespace.
 */
#include "platform/print/KpDC.h"

#include "core/query/PrintFieldItems.h"

#include <QDir>
#include <QFile>
#include <QPageSize>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace kpdc_test {

// Returns the tool's standard output, or an empty string if it does not start or takes over 30
// seconds. The exit code is not looked at, so callers must judge by the content.
QString runTool(const QString &tool, const QStringList &args)
{
    QProcess p;
    p.start(tool, args);
    if (!p.waitForFinished(30000))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Resolution, paper and margins are fixed here because the pixel and point values expected in the
// tests are calculated from them.
void pdfPrinter(QPrinter &pr, const QString &file)
{
    pr.setOutputFormat(QPrinter::PdfFormat);
    pr.setOutputFileName(file);
    pr.setResolution(600);
    pr.setPageSize(QPageSize(QPageSize::A4));
    pr.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
}

TEST(KpDC, TwipsMapToDevicePixelsWithYUpward)
{
    QTemporaryDir dir;
    QPrinter pr(QPrinter::HighResolution);
    pdfPrinter(pr, dir.filePath(QStringLiteral("map.pdf")));
    CDC dc;
    ASSERT_TRUE(dc.StartDoc(&pr, QStringLiteral("map")));
    ASSERT_TRUE(dc.StartPage());
    // SetMapMode returns the mode it replaces, which shows that a new page starts in KP_MM_TEXT.
    EXPECT_EQ(dc.SetMapMode(KP_MM_TWIPS), KP_MM_TEXT);
    // One inch right and half an inch down: 600 and 300 device pixels at 600 dpi.
    EXPECT_EQ(dc.LPtoDP(1440, -720), QPointF(600, 300));
    dc.SetMapMode(KP_MM_LOMETRIC);
    // The unit is now a tenth of a millimetre: 254 of them are 25.4 mm, one inch, so the same
    // device point results.
    EXPECT_EQ(dc.LPtoDP(254, -127), QPointF(600, 300));
    EXPECT_EQ(dc.GetDeviceCaps(KP_LOGPIXELSX), 600);
    EXPECT_EQ(dc.GetDeviceCaps(KP_LOGPIXELSY), 600);
    // A4 (595 x 842 pt) at 600 dpi with 10 mm (28 pt) margins; the printable area is the rest.
    EXPECT_EQ(dc.GetDeviceCaps(KP_PHYSICALWIDTH), 4958);
    // 842 / 72 * 600 is 7016.7, rounded to 7017; the width of 595 points gives 4958 and the margin
    // of 28 points gives 233.
    EXPECT_EQ(dc.GetDeviceCaps(KP_PHYSICALHEIGHT), 7017);
    EXPECT_EQ(dc.GetDeviceCaps(KP_PHYSICALOFFSETX), 233);
    EXPECT_EQ(dc.GetDeviceCaps(KP_PHYSICALOFFSETY), 233);
    EXPECT_EQ(dc.GetDeviceCaps(KP_HORZRES), 4958 - 2 * 233);
    EXPECT_TRUE(dc.EndPage());
    EXPECT_TRUE(dc.EndDoc());
    EXPECT_FALSE(dc.IsPrinting());
}

TEST(KpDC, MonoFaceKeepsTheHalfWidthBudgetAndSelectionsReturnThePrevious)
{
    QTemporaryDir dir;
    QPrinter pr(QPrinter::HighResolution);
    pdfPrinter(pr, dir.filePath(QStringLiteral("m.pdf")));
    CDC dc;
    ASSERT_TRUE(dc.StartDoc(&pr, QStringLiteral("m")));
    dc.StartPage();
    dc.SetMapMode(KP_MM_TWIPS);
    for (bool bold : {false, true}) {
        // 240 twips are 12 points. The negative sign asks for the height of the characters
        // themselves, without the leading, which is why the line height below may be larger but
        // not smaller.
        KpDCFont f{CDC::PrintFace(bold), -240, bold ? 700 : 400};
        // Keeps the font that was selected before, so that the end of the loop can put it back and
        // the next weight starts from the same state.
        const KpDCFont old = dc.SelectFont(f);
        EXPECT_EQ(dc.GetFont().height, -240);
        const KpTextMetrics tm = dc.GetTextMetrics();
        EXPECT_GT(tm.ascent, 0);
        EXPECT_GT(tm.descent, 0);
        EXPECT_EQ(tm.height, tm.ascent + tm.descent);
        EXPECT_GE(tm.height, 240);
        EXPECT_NEAR(tm.aveCharWidth, 120, 2);   // half the em of an ideograph
        // Latin W, M and mixed text stay inside GB2312 bytes times the average width.
        for (const QString &s : {QStringLiteral("WWWWWWWWWW"), QStringLiteral("MMMMMMMMMM"),
                                 QStringLiteral("装修W工程M合同")}) {
            int bytes = 0;
            // Counts as GB2312 does, one byte for Latin and two for an ideograph. The mixed text
            // has six ideographs and two letters, so 14 bytes. The extra unit per byte in the
            // limit absorbs rounding.
            for (QChar c : s)
                bytes += c.unicode() < 0x100 ? 1 : 2;
            EXPECT_LE(dc.GetTextExtent(s), long(bytes) * tm.aveCharWidth + bytes) << s.toStdString();
            EXPECT_EQ(dc.GetFitCount(s, long(bytes) * tm.aveCharWidth + bytes), s.size());
        }
        // An ideograph is about 240 twips wide, so 200 holds none and 250 holds exactly one.
        EXPECT_EQ(dc.GetFitCount(QStringLiteral("装修"), 200), 0);   // narrower than one ideograph
        EXPECT_EQ(dc.GetFitCount(QStringLiteral("装修"), 250), 1);
        dc.SelectFont(old);
    }
    const KpDCPen oldPen = dc.SelectPen({20, Qt::red});
    EXPECT_EQ(oldPen.width, 0);
    // Selecting the old pen hands back the red one, so this line both checks the selection and
    // undoes it.
    EXPECT_EQ(dc.SelectPen(oldPen).color, QColor(Qt::red));
    dc.EndPage();
    dc.EndDoc();
}

TEST(KpDC, FailedStartHoldsNothing)
{
    QPrinter pr(QPrinter::HighResolution);
    pdfPrinter(pr, QStringLiteral("/nonexistent-folder/x/out.pdf"));
    CDC dc;
    // The folder does not exist, so the job cannot open its output. The later calls must then fail
    // as well instead of acting on a job that was never started.
    EXPECT_FALSE(dc.StartDoc(&pr, QStringLiteral("bad")));
    EXPECT_FALSE(dc.IsPrinting());
    EXPECT_FALSE(dc.StartPage());
    EXPECT_FALSE(dc.EndDoc());
    EXPECT_FALSE(dc.StartDoc(nullptr, QString()));
}

TEST(KpDC, TestPageReadsBackWithPoppler)
{
    // The other two tools used below come from the same package, so looking for one is enough.
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "poppler-utils missing";
    QTemporaryDir tmp;
    const QString bin = qEnvironmentVariable("KP_BINARY_DIR");
    // With KP_BINARY_DIR set the PDF and picture stay for viewing; otherwise they vanish with the
    // temporary folder.
    const QString shots = bin.isEmpty() ? tmp.path() : bin + QStringLiteral("/screenshots");
    QDir().mkpath(shots);
    const QString file = shots + QStringLiteral("/print_testpage.pdf");
    QPrinter pr(QPrinter::HighResolution);
    pdfPrinter(pr, file);
    CDC dc;
    ASSERT_TRUE(dc.StartDoc(&pr, QStringLiteral("test page")));
    for (int page = 1; page <= 2; ++page) {
        ASSERT_TRUE(dc.StartPage());
        dc.SetMapMode(KP_MM_TWIPS);
        // Eleven lines each way, 720 twips apart, enclose ten by ten cells with a side of 7200
        // twips, or five inches.
        for (int i = 0; i <= 10; ++i) {   // a grid of half-inch cells
            dc.MoveTo(0, -720 * i);
            dc.LineTo(7200, -720 * i);
            dc.MoveTo(720 * i, 0);
            dc.LineTo(720 * i, -7200);
        }
        dc.SelectFont({CDC::PrintFace(false), -240, 400});
        dc.TextOut(100, -100, QStringLiteral("装修工程合同 Page %1").arg(page));
        dc.SelectFont({CDC::PrintFace(true), -240, 700});
        // The box is given as left, top, right, bottom. With y upward the bottom is the smaller
        // number, here -1440 under -720.
        dc.DrawText(QStringLiteral("居中"), 0, -720, 7200, -1440, KP_DT_CENTER | KP_DT_VCENTER | KP_DT_SINGLELINE);
        dc.DrawText(QStringLiteral("右对齐"), 0, -1440, 7200, -2160, KP_DT_RIGHT | KP_DT_VCENTER | KP_DT_SINGLELINE);
        QImage img(40, 20, QImage::Format_RGB32);   // asymmetric: red top, blue bottom
        img.fill(Qt::blue);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 40; ++x)
                img.setPixel(x, y, qRgb(255, 0, 0));
        // The target is 1440 by 720 twips, the same 2:1 shape as the 40 by 20 image, so nothing is
        // distorted.
        dc.DrawImage(img, 720, -2880, 2160, -3600);
        dc.Rectangle(720, -2880, 2160, -3600);
        ASSERT_TRUE(dc.EndPage());
    }
    ASSERT_TRUE(dc.EndDoc());

    const QString info = runTool(QStringLiteral("pdfinfo"), {file});
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+2")))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("595 x 842 pts"))) << info.toStdString();
    // The CJK faces share glyphs with the Kangxi radicals; compare in compatibility form.
    const QString text = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")})
                             .normalized(QString::NormalizationForm_KC);
    for (const char16_t *t : {u"装修工程合同 Page 1", u"装修工程合同 Page 2", u"居中", u"右对"})
        EXPECT_TRUE(text.contains(QString::fromUtf16(t))) << text.toStdString();
    // The picture is upright: red above blue at the picture's place (1 inch across, 2 down, plus margin).
    runTool(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("72"),
                                         QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
                                         QStringLiteral("-singlefile"), file, shots + QStringLiteral("/print_testpage")});
    // The -singlefile option keeps the page number out of the output name, so the path is known.
    // At 72 dpi one pixel is one point, which lets the positions below serve as pixel indexes.
    const QImage png(shots + QStringLiteral("/print_testpage.png"));
    ASSERT_FALSE(png.isNull());
    const double m = 10 / 25.4 * 72;   // margin in points
    // The margin is about 28.3 points, so the picture runs from y 172 to 208 with its middle at
    // 190. The samples at 178 and 202 fall one in each half, six points clear of the outline drawn
    // around it.
    const QColor top = png.pixelColor(int(m + 72 * 1.0), int(m + 72 * 2.0 + 6));
    const QColor bottom = png.pixelColor(int(m + 72 * 1.0), int(m + 72 * 2.5 - 6));
    EXPECT_GT(top.red(), 200);
    EXPECT_LT(top.blue(), 80);
    EXPECT_GT(bottom.blue(), 200);
    EXPECT_LT(bottom.red(), 80);
}

} // namespace kpdc_test

namespace kpdc_fields_test {

TEST(KpPrintFieldItems, TextsLandAtTheirTwipPositions)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "poppler-utils missing";
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("fields.pdf"));
    QPrinter pr(QPrinter::HighResolution);
    kpdc_test::pdfPrinter(pr, file);
    CDC dc;
    // The first item keeps the default font weight and height, while the second sets its own, so
    // both ways are covered.
    QList<KpPrintFieldItem> items(2);
    items[0].x = 1440;   // one inch across, one down
    items[0].y = -1440;
    items[0].text = QStringLiteral("Alpha");
    items[1].x = 2880;
    items[1].y = -2880;
    items[1].fontWeight = 700;
    items[1].fontHeight = -360;
    items[1].text = QStringLiteral("Beta");
    EXPECT_EQ(KP_PrintFieldItems(&dc, items), 0);   // no job open
    ASSERT_TRUE(dc.StartDoc(&pr, QStringLiteral("fields")));
    dc.StartPage();
    EXPECT_EQ(KP_PrintFieldItems(&dc, items), 1);
    EXPECT_EQ(dc.GetMapMode(), KP_MM_TEXT);   // the caller's mapping is restored
    dc.EndPage();
    dc.EndDoc();
    // The -bbox option lists each word with its box in points, measured from the top left corner
    // of the page.
    const QString bbox = kpdc_test::runTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), file, QStringLiteral("-")});
    const double m = 28.0;   // 10 mm margin in whole points
    for (const auto &[word, inch] : {std::pair{QStringLiteral("Alpha"), 1.0}, std::pair{QStringLiteral("Beta"), 2.0}}) {
        // The pattern takes the left and top edges and skips the other attributes up to the end of
        // the tag, where the word itself must follow.
        const QRegularExpression re(QStringLiteral("xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\"[^>]*>%1<").arg(word));
        const auto mt = re.match(bbox);
        ASSERT_TRUE(mt.hasMatch()) << bbox.toStdString();
        // 1440 twips are 72 points, so Alpha is expected at 28 + 72 = 100 and Beta at 28 + 144 =
        // 172. The tolerance allows for the space between a glyph and its box.
        EXPECT_NEAR(mt.captured(1).toDouble(), m + 72 * inch, 3) << word.toStdString();
        EXPECT_NEAR(mt.captured(2).toDouble(), m + 72 * inch, 4) << word.toStdString();
    }
}

} // namespace kpdc_fields_test
