// Named PDF printers, device modes, pictures on the device context and the preview.
#include "platform/print/KpPrinters.h"

#include "core/base/KpFormView.h"
#include "core/base/SysInfo.h"
#include "core/data/KpGlobals.h"
#include "core/forms/HtmlUtil.h"

#include <QDir>
#include <QFile>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace kpprinters_test {

// Runs a program and returns its standard output as text, waiting at most 30 seconds. Exit code
// and error output are not looked at, so a program that did not start is seen as empty output.
QString tool(const QString &name, const QStringList &args)
{
    QProcess p;
    p.start(name, args);
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Looks for pdftoppm alone and takes it to stand for the whole poppler set, of which pdfinfo and
// pdftotext are called too.
bool havePoppler() { return !QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty(); }

// Red top half, blue bottom half, wider than high.
QImage asymmetric()
{
    // Two stacked colours betray a flip: upside down, the blue half would come out on top.
    QImage img(60, 30, QImage::Format_RGB32);
    img.fill(Qt::blue);
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 60; ++x)
            img.setPixel(x, y, qRgb(255, 0, 0));
    return img;
}

// Gives each test its own printers.ini with three printers, their folders below one temporary
// folder. KpPrinters keeps the config path between calls, so SetUp sets it and TearDown takes it
// out before dir and its files go.
class PdfPrinters : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // A plain file in the path of the third printer: blocker/sub cannot be created below it,
        // so opening that printer has to fail.
        QFile blocker(dir.filePath(QStringLiteral("blocker")));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QFile f(dir.filePath(QStringLiteral("printers.ini")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // One arg call fills in every %1. The first printer names its paper, the second gives its
        // size in millimetres.
        f.write(QStringLiteral("[Office PDF]\nfolder=%1/pdf\npaper=A4\noffsetXmm=5\noffsetYmm=10\ndpi=300\ndefault=1\n"
                               "[窄票]\nfolder=%1/st\nwidthMm=80\nheightMm=200\ndpi=203\n"
                               "[Broken]\nfolder=%1/blocker/sub\n")
                    .arg(dir.path())
                    .toUtf8());
        f.close();
        KpPrinters::SetConfigFile(dir.filePath(QStringLiteral("printers.ini")));
    }
    void TearDown() override { KpPrinters::SetConfigFile(QString()); }
    QTemporaryDir dir;
};

TEST_F(PdfPrinters, ListedWithTheirGeometry)
{
    // The list may hold printers of the system too, so the PDF ones are picked out; they must keep
    // the order of the config file.
    QList<KpPrinterInfo> all;
    ASSERT_TRUE(KpPrinters::List(all));
    QStringList pdf;
    for (const KpPrinterInfo &p : all)
        if (p.isPdf)
            pdf << p.name;
    EXPECT_EQ(pdf, QStringList({QStringLiteral("Office PDF"), QStringLiteral("窄票"), QStringLiteral("Broken")}));
    KpPrinterInfo st;
    ASSERT_TRUE(KpPrinters::Find(QStringLiteral("窄票"), st));
    // A size given in millimetres is reported under paper code 256 in tenths of a millimetre: 80
    // becomes 800 and 200 becomes 2000.
    EXPECT_EQ(st.devMode.paperCode, 256);
    EXPECT_EQ(st.devMode.paperWidth, 800);
    EXPECT_EQ(st.devMode.paperLength, 2000);
    EXPECT_EQ(st.resolution, 203);
    // The entry marked default=1 is expected only where the system names no default printer, so
    // the check depends on the machine.
    if (QPrinterInfo::defaultPrinterName().isEmpty()) {
        EXPECT_EQ(KpPrinters::DefaultPrinter(), QStringLiteral("Office PDF"));
    }
    // Part of a name is not enough to find a printer.
    EXPECT_FALSE(KpPrinters::Find(QStringLiteral("Office"), st));
}

TEST_F(PdfPrinters, TwipsLandWhereExpectedAndDeviceModesApplyPerPage)
{
    if (!havePoppler())
        GTEST_SKIP() << "poppler-utils missing";
    QPrinter pr(QPrinter::HighResolution);
    // The name is matched without regard to case. The slash in the title must not turn into a
    // subfolder of the output path.
    ASSERT_TRUE(KpPrinters::Open(pr, QStringLiteral("office pdf"), KpDevMode(), QStringLiteral("合同/第1页")));
    const QString file = KpPrinters::LastPdfFile();
    EXPECT_EQ(QFileInfo(file).dir().path(), dir.filePath(QStringLiteral("pdf")));
    EXPECT_FALSE(QFileInfo(file).fileName().contains(u'/'));
    CDC dc;
    ASSERT_TRUE(dc.StartDoc(&pr, QStringLiteral("twips")));
    ASSERT_TRUE(dc.StartPage());
    EXPECT_EQ(dc.GetDeviceCaps(KP_LOGPIXELSX), 300);
    EXPECT_NEAR(dc.GetDeviceCaps(KP_PHYSICALOFFSETX), 59, 1);    // 5 mm at 300 dpi
    EXPECT_NEAR(dc.GetDeviceCaps(KP_PHYSICALOFFSETY), 118, 1);   // 10 mm
    // A4 is 210 mm wide: 210 / 25.4 * 300 gives 2480 dots.
    EXPECT_NEAR(dc.GetDeviceCaps(KP_PHYSICALWIDTH), 2480, 1);
    dc.SetMapMode(KP_MM_TWIPS);
    // 240 twips are 12 points. In this map mode y grows upwards, hence the negative y of the text
    // below.
    dc.SelectFont({CDC::PrintFace(false), -240, 400});
    dc.TextOut(2880, -1440, QStringLiteral("Mark"));   // 2 inches across, 1 down
    dc.EndPage();
    KpDevMode land;
    land.orientation = KP_DMORIENT_LANDSCAPE;
    land.paperCode = 13;   // B5
    // Called between EndPage and StartPage, so the new paper holds from the second page on and the
    // first stays A4 portrait.
    dc.ResetDC(land);
    ASSERT_TRUE(dc.StartPage());
    dc.TextOut(1440, -1440, QStringLiteral("Second"));
    dc.EndPage();
    ASSERT_TRUE(dc.EndDoc());

    const QString info = tool(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                                          QStringLiteral("2"), file});
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Page\\s+1 size:\\s+595 x 842")))) << info.toStdString();
    // B5 is 182 x 257 mm here, or 516 x 729 points; landscape puts the longer side first.
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Page\\s+2 size:\\s+729 x 516")))) << info.toStdString();
    const QString bbox = tool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), file, QStringLiteral("-")});
    const auto m = QRegularExpression(QStringLiteral("xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\"[^>]*>Mark<")).match(bbox);
    ASSERT_TRUE(m.hasMatch()) << bbox.toStdString();
    // The origin is the corner of the printable area, not of the sheet: 5 mm are 14.2 points, plus
    // 2 inches gives about 158.2. Downwards it is 28.3 + 72, about 100.3.
    EXPECT_NEAR(m.captured(1).toDouble(), 5 / 25.4 * 72 + 144, 1.5);
    EXPECT_NEAR(m.captured(2).toDouble(), 10 / 25.4 * 72 + 72, 3);
}

TEST_F(PdfPrinters, FailedStartsHoldNothing)
{
    QPrinter pr(QPrinter::HighResolution);
    EXPECT_FALSE(KpPrinters::Open(pr, QStringLiteral("Broken"), KpDevMode(), QStringLiteral("x")));
    // An unknown name fails and does not fall back to the default printer.
    EXPECT_FALSE(KpPrinters::Open(pr, QStringLiteral("nobody"), KpDevMode(), QStringLiteral("x")));
    // A folder that vanished between opening and the start of the job.
    ASSERT_TRUE(KpPrinters::Open(pr, QStringLiteral("窄票"), KpDevMode(), QStringLiteral("gone")));
    ASSERT_TRUE(QDir(dir.filePath(QStringLiteral("st"))).removeRecursively());
    // The temporary QFile closes at the end of the statement but leaves an empty file, so the
    // folder cannot simply be made again.
    QFile(dir.filePath(QStringLiteral("st"))).open(QIODevice::WriteOnly);   // a file where the folder was
    CDC dc;
    EXPECT_FALSE(dc.StartDoc(&pr, QStringLiteral("gone")));
    // After the failed start the context must hold no painter and refuse pages, as if StartDoc had
    // not been called.
    EXPECT_FALSE(dc.IsPrinting());
    EXPECT_EQ(dc.Painter(), nullptr);
    EXPECT_FALSE(dc.StartPage());
}

TEST_F(PdfPrinters, LogoAndFittedPicturesUpright)
{
    if (!havePoppler())
        GTEST_SKIP() << "poppler-utils missing";
    // The logo is a global shared with other code, so it is saved here and put back once the
    // document is written.
    const QImage savedLogo = g_imgLogo;
    g_imgLogo = asymmetric();
    QPrinter pr(QPrinter::HighResolution);
    ASSERT_TRUE(KpPrinters::Open(pr, QStringLiteral("Office PDF"), KpDevMode(), QStringLiteral("pictures")));
    const QString file = KpPrinters::LastPdfFile();
    CDC dc;
    ASSERT_TRUE(dc.StartDoc(&pr, QStringLiteral("pictures")));
    dc.StartPage();
    dc.SetMapMode(KP_MM_TWIPS);
    // The logo 2.54 cm from the top and left of the printable area, 60 x 30 dots at 96 dpi.
    EXPECT_EQ(PrintLogo(dc.Painter(), 0, 2.54, 2.54), 1);
    // A wide picture fitted into a 1 x 2 inch box (twips, height downwards): 1 inch wide, centred.
    const QImage pic = asymmetric();
    EXPECT_TRUE(DrawImageFit(&dc, 1440 * 3, -1440, 1440, -2880, &pic));
    // A box without width is refused.
    EXPECT_FALSE(DrawImageFit(&dc, 0, 0, 0, -100, &pic));
    dc.EndPage();
    ASSERT_TRUE(dc.EndDoc());
    g_imgLogo = savedLogo;
    const QString png = dir.filePath(QStringLiteral("pictures"));
    // At 72 dpi one pixel is one point, so positions in points serve directly as pixel positions.
    // With -singlefile the output is named by the given root plus .png, without a page number.
    tool(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("72"),
                                      QStringLiteral("-singlefile"), file, png});
    const QImage page(png + QStringLiteral(".png"));
    ASSERT_FALSE(page.isNull());
    const double ox = 5 / 25.4 * 72, oy = 10 / 25.4 * 72;
    // The logo: 45 x 22.5 points at (72, 72) of the printable area.
    struct Probe { double x, y; bool red; } probes[] = {
        {ox + 72 + 20, oy + 72 + 4, true}, {ox + 72 + 20, oy + 72 + 19, false},
        // The picture: 72 x 36 points, its top at 72 + (144 - 36) / 2.
        {ox + 216 + 36, oy + 72 + 54 + 6, true}, {ox + 216 + 36, oy + 72 + 54 + 30, false},
    };
    // The probes keep clear of the colour borders, at 11.25 points in the logo and 18 in the
    // picture. The limits 200 and 80 leave room for smoothing.
    for (const Probe &p : probes) {
        const QColor c = page.pixelColor(int(p.x), int(p.y));
        EXPECT_GT(p.red ? c.red() : c.blue(), 200) << p.x << "," << p.y;
        EXPECT_LT(p.red ? c.blue() : c.red(), 80) << p.x << "," << p.y;
    }
    // Above and below the fitted picture the box stays white.
    EXPECT_GT(page.pixelColor(int(ox + 252), int(oy + 72 + 40)).green(), 200);
    // The box is 144 points high and the picture covers 54 to 90, so 40 and 104 lie in the empty
    // strips. Green tells white from both red and blue.
    EXPECT_GT(page.pixelColor(int(ox + 252), int(oy + 72 + 104)).green(), 200);
}

TEST(KpPreview, PagesDrawnThroughTheDeviceContextOffscreen)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(QPageSize(QPageSize::A5));
    CKpPreviewView view(nullptr, &printer);
    int calls = 0;
    // The view hands over its printer and the handler runs a whole print job on it, just as for
    // paper; the pages end up in the preview.
    QObject::connect(&view, &CKpPreviewView::paintRequested, [&](QPrinter *p) {
        ++calls;
        CDC dc;
        ASSERT_TRUE(dc.StartDoc(p, QStringLiteral("preview")));
        for (int page = 0; page < 2; ++page) {
            dc.StartPage();
            dc.SetMapMode(KP_MM_TWIPS);
            dc.SelectPen({30, Qt::black});
            dc.Rectangle(200, -200, 5000, -6000);
            dc.SelectFont({CDC::PrintFace(true), -600, 700});
            dc.TextOut(600, -600, QStringLiteral("预览 %1").arg(page + 1));
            dc.EndPage();
        }
        dc.EndDoc();
    });
    view.resize(600, 800);
    view.show();
    view.PreviewWidget()->updatePreview();
    // The handler may run more than once, as showing the view can ask for pages too, so at least
    // one call is required. The wait keeps events running.
    EXPECT_TRUE(QTest::qWaitFor([&] { return calls >= 1; }, 30000));
    EXPECT_EQ(view.PreviewWidget()->pageCount(), 2);
    const QImage shot = view.grab().toImage();
    // With KP_BINARY_DIR set, a picture is kept for a look by eye; the test result does not depend
    // on it.
    const QString bin = qEnvironmentVariable("KP_BINARY_DIR");
    if (!bin.isEmpty()) {
        QDir().mkpath(bin + QStringLiteral("/screenshots"));
        shot.save(bin + QStringLiteral("/screenshots/print_preview.png"));
    }
    // Samples every second pixel both ways and adds 1 for a dark one, proof that the black frame
    // and text reached the screen.
    int dark = 0;
    for (int y = 0; y < shot.height(); y += 2)
        for (int x = 0; x < shot.width(); x += 2)
            dark += qGray(shot.pixel(x, y)) < 60;
    EXPECT_GT(dark, 50);
}

} // namespace kpprinters_test
