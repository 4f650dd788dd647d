// Attendance slips: the field configuration on both engines, the slip layout and slips printed on a
// named PDF printer.
#include "core/query/DlgAttSTPrintCfg.h"

#include "core/base/KpDOHooker.h"
#include "core/lists/AdvListBox.h"
#include "core/query/DlgAdvPrintSetup.h"
#include "platform/print/KpPrinters.h"
#include "tests/common/StoredPrintSetup.h"
#include "tests/core/views/ViewFixture.h"

#include <QDir>
#include <QImage>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtEndian>

namespace slipprint_test {

using namespace kpvt;

// Tests attendance slips from choosing their fields to the finished PDF, on two database engines.
// The fixture gives the staff object a hooker that offers four fields, points the application
// folder to a test folder and describes a PDF printer in an ini file there. One test saves and
// reloads the chosen fields through the dialog, one checks the layout on a recording device
// context, and one prints and inspects the files. The hooker, the application folder and the
// printer file are shared program state, so SetUp installs them and TearDown puts them back or
// clears them.
enum : quint32 { DO_STAFF = 3 };

// Offers the slip fields of a person data object.
class SlipFieldsHooker : public CKpDOHooker
{
public:
    int CommonProc(const QString &cmd, QStringList &in, QStringList &out) override
    {
        // Answers one command only; the rest keep the base class's answer.
        if (cmd != KpHookCmd::GetAttSTFields)
            return CKpDOHooker::CommonProc(cmd, in, out);
        EXPECT_TRUE(in.isEmpty());
        // The order matters: the dialog lists its candidates in exactly this order.
        out = {QStringLiteral("工号"), QStringLiteral("姓名"), QStringLiteral("部门"), QStringLiteral("打卡时间")};
        return 1;
    }
};

// Runs each test once per engine. The view attribute holds only a pointer to the hooker member, so
// that pointer must be replaced before the fixture is destroyed.
class SlipTest : public ViewDbTest
{
protected:
    void SetUp() override
    {
        ViewDbTest::SetUp();
        // The return in this SetUp does not come from the base call, so a skipped or failed base
        // setup has to be checked here before the database is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        CKpRs rs;
        // The staff object must be loaded before its view attribute is read below.
        ASSERT_TRUE(EnsureDOLoaded(int(DO_STAFF), rs));
        // Rows left by an earlier run would break the first check, which expects no stored fields.
        g_pDataAgent->Execute(QStringLiteral("delete from [_tq_attSTPrintFlds]"));
        savedHooker = KP_GetViewAttr(DO_STAFF)->hooker;
        KP_GetViewAttr(DO_STAFF)->hooker = &hooker;
        savedFolder = kp::sys::AppPaths::appFolder();
        kp::sys::AppPaths::setAppFolder(app.path());
        // Opening a QFile for writing creates no missing folders, so the folder is made
        // beforehand.
        QDir(app.path()).mkpath(QStringLiteral("config/AdvBillPrintCfg"));
        printers(5);
    }
    void TearDown() override
    {
        // Takes the fixture's hooker out of the shared view attribute while the fixture still
        // exists.
        KP_GetViewAttr(DO_STAFF)->hooker = savedHooker;
        KpPrinters::SetConfigFile(QString());
        // savedFolder is still empty when SetUp returned early; the application folder was not
        // changed then.
        if (!savedFolder.isEmpty())
            kp::sys::AppPaths::setAppFolder(savedFolder);
        ViewDbTest::TearDown();
    }
    // One slip printer, 80 mm wide, whose printable area starts offsetMm inside the paper.
    void printers(double offsetMm)
    {
        QFile ini(app.filePath(QStringLiteral("printers.ini")));
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write(QStringLiteral("[Slip PDF]\nfolder=slips\nwidthMm=80\nheightMm=200\noffsetXmm=%1\ndpi=300\ndefault=1\n")
                      .arg(offsetMm)
                      .toUtf8());
        // Closing flushes the buffered text, so the whole file is on disk before its name is
        // handed over.
        ini.close();
        KpPrinters::SetConfigFile(ini.fileName());
    }
    // The stored slip setup of the staff object, with its title and bottom texts.
    void storeSetup(const QString &printer, double left, double right, int copies, const QString &title,
                    const QString &bottom)
    {
        _stAdvPrintSetup s;
        s.forAttSlip = 1;
        s.doIndex = int(DO_STAFF);
        // Margins are in centimetres. The row height of 12 points is 12 * 20 = 240 twips, the line
        // height that the page length is checked against later.
        ASSERT_TRUE(KP_TestStoreSetup(s, QStringLiteral("defPrinter=%1\ntopMargin=0.5\nleftMargin=%2\nrightMargin=%3\n"
                                                         "rowHeight=12\ndefCount=%4\nprintLogo=0\n")
                                              .arg(printer)
                                              .arg(left)
                                              .arg(right)
                                              .arg(copies)));
        // Both texts are written on each call, so an empty bottom text also replaces one stored
        // earlier.
        for (bool t : {true, false}) {
            QFile f(kp::sys::AppPaths::absolutePath(CDlgAdvPrintSetup::TextFile(s, t)));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            const QString text = t ? title : bottom;
            // The files hold UTF-16 little endian without a byte order mark: two bytes per code
            // unit, in the same order on any host.
            QByteArray b(text.size() * 2, Qt::Uninitialized);
            for (int i = 0; i < text.size(); ++i)
                qToLittleEndian<quint16>(text.at(i).unicode(), b.data() + 2 * i);
            f.write(b);
        }
    }
    QStringList slipFiles() const
    {
        // Sorted by name for a stable order. Before the first slip is printed the folder may not
        // exist, and the list is then empty.
        return QDir(app.filePath(QStringLiteral("slips"))).entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name);
    }
    static QStringList items(const QListWidget *lb)
    {
        QStringList out;
        for (int i = 0; i < lb->count(); ++i)
            out.append(lb->item(i)->text());
        return out;
    }
    // Replaces the whole selection; a text that is not in the list selects nothing.
    static void select(QListWidget *lb, const QStringList &texts)
    {
        lb->clearSelection();
        for (int i = 0; i < lb->count(); ++i)
            lb->item(i)->setSelected(texts.contains(lb->item(i)->text()));
    }

    SlipFieldsHooker hooker;
    CKpDOHooker *savedHooker = nullptr;
    QString savedFolder;
};

TEST_P(SlipTest, FieldConfigurationSavedAndLoaded)
{
    // Starts with an entry to show that loading empties the list even when no rows are stored.
    QStringList loaded{QStringLiteral("stale")};
    ASSERT_EQ(LoadAttSTPrintFlds(int(DO_STAFF), loaded), 1);
    EXPECT_TRUE(loaded.isEmpty());
    {
        CDlgAttSTPrintCfg dlg{int(DO_STAFF)};
        dlg.show();
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("小票打印配置"));
        EXPECT_EQ(items(dlg.CandidateList()), (QStringList{"工号", "姓名", "部门", "打卡时间"}));
        // The two fields are not neighbours, so adding them also shows that the chosen list keeps
        // the candidates' order.
        select(dlg.CandidateList(), {QStringLiteral("姓名"), QStringLiteral("打卡时间")});
        dlg.Button(0)->click();   // 添加 >
        EXPECT_EQ(items(dlg.ChosenList()), (QStringList{"姓名", "打卡时间"}));
        select(dlg.ChosenList(), {QStringLiteral("打卡时间")});
        dlg.Button(4)->click();   // 上移
        EXPECT_EQ(items(dlg.ChosenList()), (QStringList{"打卡时间", "姓名"}));
        const QString shots = binDir() + QStringLiteral("/screenshots");
        QDir().mkpath(shots);
        EXPECT_TRUE(dlg.grab().save(shots + QStringLiteral("/dlg_slip_fields.png")));
        kp::test::MessageBoxScript mb;
        // The answer is queued before the click, because the message box opens inside it.
        mb.answer(IDOK);
        dlg.Button(7)->click();   // 保存
        EXPECT_EQ(mb.last().text, QStringLiteral("保存成功！"));
    }
    ASSERT_EQ(LoadAttSTPrintFlds(int(DO_STAFF), loaded), 1);
    // The order after moving up is what was stored, not the order in which the hooker offers the
    // fields.
    EXPECT_EQ(loaded, (QStringList{"打卡时间", "姓名"}));
    {
        // Opened again: the chosen fields in their order, the others offered.
        CDlgAttSTPrintCfg dlg{int(DO_STAFF)};
        dlg.show();
        EXPECT_EQ(items(dlg.ChosenList()), (QStringList{"打卡时间", "姓名"}));
        EXPECT_EQ(items(dlg.CandidateList()), (QStringList{"工号", "部门"}));
        dlg.Button(3)->click();   // << 全部
        EXPECT_TRUE(items(dlg.ChosenList()).isEmpty());
        kp::test::MessageBoxScript mb;
        mb.answer(IDOK);
        dlg.Button(7)->click();
        EXPECT_EQ(mb.last().text, QStringLiteral("保存成功！"));
    }
    ASSERT_EQ(LoadAttSTPrintFlds(int(DO_STAFF), loaded), 1);
    EXPECT_TRUE(loaded.isEmpty()) << "an empty choice deletes the rows";
    {
        // Without a hooker both lists stay empty.
        KP_GetViewAttr(DO_STAFF)->hooker = nullptr;
        CDlgAttSTPrintCfg dlg{int(DO_STAFF)};
        dlg.show();
        EXPECT_EQ(dlg.CandidateList()->count() + dlg.ChosenList()->count(), 0);
        // Put back at once, since the next dialog needs the offered fields to have something to
        // save.
        KP_GetViewAttr(DO_STAFF)->hooker = &hooker;
    }
    {
        // A failing statement rolls back and says so.
        CDlgAttSTPrintCfg dlg{int(DO_STAFF)};
        dlg.show();
        dlg.Button(2)->click();   // 全部 >>
        // Dropping the table under the open dialog makes the statements of Save fail.
        ASSERT_TRUE(g_pDataAgent->Execute(QStringLiteral("drop table [_tq_attSTPrintFlds]")));
        kp::test::MessageBoxScript mb;
        mb.answerRest(IDOK);
        EXPECT_EQ(dlg.Save(), 0);
        EXPECT_EQ(mb.last().text, QStringLiteral("保存失败！"));
        // Depth 0 shows that the failed save left no transaction open; the CREATE TABLE below
        // would otherwise run inside it.
        EXPECT_EQ(g_pDataAgent->GetTransDepth(), 0);
        // A missing table gives 0, unlike an empty table, which gives 1 and an empty list.
        EXPECT_EQ(LoadAttSTPrintFlds(int(DO_STAFF), loaded), 0);
        // Back as the schema has it (the server's database is shared by the program's tests).
        ASSERT_TRUE(g_pDataAgent->Execute(QStringLiteral("CREATE TABLE _tq_attSTPrintFlds (attSTPrintFldId COUNTER NOT NULL PRIMARY KEY, "
                                                         "doName TEXT(64) NOT NULL, fldOrder LONG, fldName TEXT(128))")));
    }
}

TEST_P(SlipTest, LayoutCaptionsValuesAndLength)
{
    CDlgAttSTPrintCfg dlg{int(DO_STAFF)};
    KpStripGeometry g;
    g.lineHeight = 240;
    g.leftX = 0;
    g.top = 300;
    g.width = 3600;
    QStringList rec;
    // This device context writes each drawing call as a line of text into rec, so the layout can
    // be checked without a printer.
    CDC dc(&rec, 300);
    const QStringList captions{QStringLiteral("工号"), QStringLiteral("姓名"), QStringLiteral("部门")};
    // No title or bottom text (the setup is loaded by printing): three lines, the third without a value.
    const int y = dlg.LayoutSlip(dc, g, captions, {QStringLiteral("A01"), QStringLiteral("张三")}, true);
    // The result is the position below the last line, 300 + 720 = 1020, not the height of the
    // slip.
    EXPECT_EQ(y, 300 + 3 * 240);
    QStringList drawn;
    // Picks the text out of each DrawText record. Six space-separated parts come before it, and
    // section returns everything from there on, so spaces within the text survive.
    for (const QString &l : rec)
        if (l.startsWith(QLatin1String("DrawText")))
            drawn.append(l.section(u' ', 6));
    EXPECT_EQ(drawn, (QStringList{"工号：A01", "姓名：张三", "部门："}));
    // Vertical positions are recorded as negative: the first line runs from 300 to 300 + 240 =
    // 540.
    EXPECT_TRUE(rec.first().startsWith(QStringLiteral("DrawText 0 -300 3600 -540 ")));
    // A long value wraps: the slip grows by a line per row.
    const QString longValue(60, QChar(0x6D4B));
    // Emptied so that the check below sees only what the measuring call records.
    rec.clear();
    const int y2 = dlg.LayoutSlip(dc, g, captions, {QStringLiteral("A01"), longValue}, false);
    EXPECT_TRUE(rec.filter(QStringLiteral("DrawText")).isEmpty()) << "measuring draws nothing";
    // At least two more rows than before: 1020 + 480 = 1500 or further down.
    EXPECT_GE(y2, y + 2 * 240);
    EXPECT_EQ((y2 - 300) % 240, 0);
}

TEST_P(SlipTest, PrintedSlipsCopiesAndFailures)
{
    // The printer's strip (0.5 cm) exceeds the stored left margin: the slip starts at the printable edge.
    storeSetup(QStringLiteral("Slip PDF"), 0.2, 0.3, 2, QStringLiteral("今日考勤"), QStringLiteral("谢谢"));
    QPrinter probe(QPrinter::HighResolution);
    // The paper size is in tenths of a millimetre, 800 by 2000, and matches the 80 by 200 mm of
    // the ini file.
    ASSERT_TRUE(KpPrinters::Open(probe, QStringLiteral("Slip PDF"), KpDevMode{256, 800, 2000, QString(), 1, 1}, QStringLiteral("x")));
    _stAdvPrintSetup s;
    s.leftMargin = 0.2;
    s.rightMargin = 0.3;
    s.topMargin = 0.5;
    s.rowHeight = 12;
    const KpStripGeometry g = KP_StripGeometry(probe, s);
    // At 300 dpi, 5 mm are 59.06 pixels, and one pixel is about 0.0085 cm, so the tolerance covers
    // the rounding.
    EXPECT_NEAR(g.offsetCm, 0.5, 0.015);   // whole device pixels
    // The stored 0.2 cm lies inside the 0.5 cm strip, so no further margin is left to add.
    EXPECT_EQ(g.leftCm, 0.0);
    EXPECT_NEAR(g.paperWidthCm, 8.0, 0.01);
    // The strip counts twice on the right, about 1.0 cm, and replaces the smaller stored margin of
    // 0.3 cm.
    EXPECT_NEAR(g.rightCm, 2 * g.offsetCm, 1e-9);
    // Centimetres to twips, cut to whole numbers: 8 cm give 4535 and 1 cm gives 566. Each term is
    // cut before subtracting, because cutting the difference instead could be off by one.
    auto tw = [](double cm) { return int(cm * 1440 / 2.54); };
    EXPECT_EQ(g.width, tw(g.paperWidthCm) - tw(g.rightCm) - tw(g.leftCm));

    const QStringList captions{QStringLiteral("姓名"), QStringLiteral("打卡时间"), QStringLiteral("备注")};
    // The quotes, angle brackets and ampersand must be printed as they are. There is one value
    // fewer than captions, so 备注 prints with nothing behind it.
    const QStringList values{QStringLiteral("李四 'O\"<>&"), QStringLiteral("2026-12-16 08:59")};
    {
        kp::test::MessageBoxScript mb;
        CDlgAttSTPrintCfg dlg{int(DO_STAFF)};
        EXPECT_EQ(dlg.PrintSlip(int(DO_STAFF), captions, values), 1);
        EXPECT_EQ(mb.count(), 0);
    }
    const QStringList files = slipFiles();
    // An ASSERT, because files[0] is used further down.
    ASSERT_EQ(files.size(), 2) << "two copies, two identical slips";
    const QString shots = binDir() + QStringLiteral("/screenshots");
    QDir().mkpath(shots);
    // Without pdftotext the contents are not inspected; the number of files and the cases below
    // are still checked.
    const bool tools = !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty();
    QStringList bodies;
    for (const QString &f : files) {
        const QString path = app.filePath(QStringLiteral("slips/") + f);
        if (!tools)
            break;
        QProcess pc;
        pc.start(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
        pc.waitForFinished(30000);
        // The PDF font may give radical forms (⽇ for 日): compared in compatibility form.
        bodies.append(QString::fromUtf8(pc.readAllStandardOutput()).normalized(QString::NormalizationForm_KC));
        pc.start(QStringLiteral("pdfinfo"), {path});
        pc.waitForFinished(30000);
        const QString info = QString::fromUtf8(pc.readAllStandardOutput());
        // 80 mm wide; as long as the title, three lines and the bottom text plus the top margin.
        const auto m = QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+) pts")).match(info);
        ASSERT_TRUE(m.hasMatch()) << qPrintable(info);
        // 80 mm are about 226.8 points.
        EXPECT_NEAR(m.captured(1).toDouble(), 80 / 25.4 * 72, 1.0);
        // Five lines of 240 twips are 0.833 inch and the top margin is 0.197 inch, together about
        // 74.2 points. The 200 mm of the printer do not count here.
        EXPECT_NEAR(m.captured(2).toDouble(), (0.5 / 2.54 + 5 * 240 / 1440.0) * 72, 1.0);
    }
    if (tools) {
        ASSERT_EQ(bodies.size(), 2);
        EXPECT_EQ(bodies[0], bodies[1]);
        // The expected texts are normalized as well, since this form also turns the full-width
        // colon into a plain one.
        for (const QString &t : {QStringLiteral("今日考勤"), QStringLiteral("姓名：李四 'O\"<>&"), QStringLiteral("打卡时间：2026-12-16 08:59"),
                                 QStringLiteral("备注："), QStringLiteral("谢谢")})
            EXPECT_TRUE(bodies[0].contains(t.normalized(QString::NormalizationForm_KC))) << qPrintable(t) << qPrintable(bodies[0]);
        // With -singlefile the page number is left out of the name, so the picture is
        // print_slip.png.
        QProcess::execute(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("150"),
                                                       QStringLiteral("-singlefile"), app.filePath(QStringLiteral("slips/") + files[0]),
                                                       shots + QStringLiteral("/print_slip")});
        EXPECT_FALSE(QImage(shots + QStringLiteral("/print_slip.png")).isNull());
    }

    struct Case {
        QString printer;
        double left, right;
        int copies;
        QStringList messages;
        int result;
    };
    // Zero copies count as success. In the last case the margins add up to 10 cm on paper 8 cm
    // wide, so no width is left.
    const QList<Case> cases = {
        {QStringLiteral("Slip PDF"), 0.2, 0.3, 0, {}, 1},   // no copies: nothing printed
        {QStringLiteral("No Such Printer"), 0.2, 0.3, 1,
         {QStringLiteral("GetPrinterDevice:OpenPrinter 失败！"), QStringLiteral("获取指定打印设备的相关信息失败\n")}, 0},
        {QStringLiteral("Slip PDF"), 5.0, 5.0, 1, {QStringLiteral("没有可打印空间，打印小票失败\n")}, 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.printer.toStdString());
        storeSetup(k.printer, k.left, k.right, k.copies, QStringLiteral("今日考勤"), QString());
        kp::test::MessageBoxScript mb;
        mb.answerRest(IDOK);
        CDlgAttSTPrintCfg dlg{int(DO_STAFF)};
        EXPECT_EQ(dlg.PrintSlip(int(DO_STAFF), captions, values), k.result);
        // Compares the complete list, so a missing, additional or reordered message fails the
        // case.
        EXPECT_EQ(mb.texts(), k.messages);
        // The two files are those of the successful print above.
        EXPECT_EQ(slipFiles().size(), 2) << "no further slip";
    }
}

// Without this line the TEST_P bodies would not run; engineName makes the engine part of each
// test's name.
INSTANTIATE_TEST_SUITE_P(Engines, SlipTest, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres), kpvt::engineName);

}  // namespace slipprint_test
