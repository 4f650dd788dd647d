// Print setups: loading stored setups of each kind, the advanced setup dialog and its saving.
#include "core/query/DlgAdvPrintSetup.h"

#include "core/base/KpCatalog.h"
#include "core/base/SysInfo.h"
#include "core/data/KpGlobals.h"
#include "core/base/DataDefine.h"
#include "kpCtrl/AdvComboBox.h"
#include "platform/print/KpPrinters.h"
#include "tests/common/FieldList.h"
#include "tests/common/MessageBoxScript.h"
#include "tests/common/QtPrint.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrinterInfo>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace advprint_test {

// Checks print setups from file to record and, through the dialog, back to file. The fixture
// points the global program path at a temporary folder and fills a small catalog with one bill and
// one list, leaving index 0 empty. Cases write settings, load them with KP_GetPrinterCfg and
// compare the record; the dialog cases edit the controls, call accept() and read the files again.
// The kind flags together with the object's names decide which files belong to a setup.
enum { DO_BILL = 1, DO_LIST = 2 };

class AdvPrintTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(app.isValid());
        // The paths and the corporation name are globals shared by the whole test program, so
        // TearDown puts them back.
        savedApp = g_strAppPath;
        savedCorp = g_strCorpName;
        g_strAppPath = app.path();
        g_strCorpName = QStringLiteral("华艺装饰");
        va[DO_BILL].doName = QStringLiteral("custConsul");
        va[DO_BILL].caption = QStringLiteral("客户咨询");
        va[DO_BILL].viewKind = 2;
        va[DO_LIST].doName = QStringLiteral("v_consulStat");
        va[DO_LIST].caption = QStringLiteral("咨询统计");
        va[DO_LIST].viewKind = 4;
        KP_SetCatalog(3, 0, va, nullptr, nullptr);
        // Has to run before the table names and fields are set, since those go into the blocks
        // allocated here. The count matches the catalog's.
        KP_AllocDODefines(3);
        // The table name forms the names of the text files, such as consulTbl.ttlctnt, while
        // doName forms that of the settings file, such as custConsul.
        g_pDOBlock[DO_BILL].tableName = QStringLiteral("consulTbl");
        g_pDOBlock[DO_LIST].tableName = QStringLiteral("statTbl");
        _st_adbdd_field_ f;
        f.fldName = QStringLiteral("id");
        KP_SetDOFields(DO_BILL, KP_TestFieldList({f}));
        KP_SetDOFields(DO_LIST, KP_TestFieldList({f}));
        // The order of the sections matters, because the dialog lists printers from the last to
        // the first.
        write(QStringLiteral("printers.ini"),
              "[Office PDF]\nfolder=pdf\npaper=A4\ndefault=1\n[小票机]\nfolder=st\nwidthMm=80\nheightMm=200\n"
              "[Draft PDF]\nfolder=draft\n");
        KpPrinters::SetConfigFile(app.filePath(QStringLiteral("printers.ini")));
        // The expected default printer depends on the machine. Where the system has none, it is
        // the one marked default=1 above.
        sysDefault = QPrinterInfo::defaultPrinterName();
        if (sysDefault.isEmpty())
            sysDefault = QStringLiteral("Office PDF");
    }
    void TearDown() override
    {
        KpPrinters::SetConfigFile(QString());
        KP_FreeDODefines();
        // The catalog was given va, a member of this fixture, so it is emptied while va still
        // exists.
        KP_SetCatalog(0, 0, nullptr, nullptr, nullptr);
        g_strAppPath = savedApp;
        g_strCorpName = savedCorp;
    }
    void write(const QString &rel, const QByteArray &bytes)
    {
        const QString p = app.filePath(rel);
        QDir().mkpath(QFileInfo(p).path());
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray read(const QString &rel) const
    {
        QFile f(app.filePath(rel));
        // The marker keeps a missing file from passing as an empty one.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    static _stAdvPrintSetup kind(int forBill, int forReceipt, int forAttSlip, int doIndex)
    {
        // A receipt or a slip is a bill with one more flag set. With all three flags at 0 the
        // setup is that of a list.
        _stAdvPrintSetup s;
        s.forBill = forBill;
        s.forReceipt = forReceipt;
        s.forAttSlip = forAttSlip;
        s.doIndex = doIndex;
        return s;
    }
    QTemporaryDir app;
    QString savedApp, savedCorp, sysDefault;
    _VIEW_ATTR_ va[3] = {};
};

TEST_F(AdvPrintTest, DefaultsOfEachKind)
{
    struct Case { int bill, receipt, slip, doIdx; double top, bottom, side; int row, dir; const char16_t *title; } cases[] = {
        {1, 0, 0, DO_BILL, 1.4111111111111112, 0.3527777777777778, 1.000125, 18, 0, u"华艺装饰  客户咨询"},
        {1, 1, 0, DO_BILL, 0, 0, 0, 12, 0, u"华艺装饰  客户咨询"},
        {1, 0, 1, DO_BILL, 0, 0, 0, 12, 0, u"华艺装饰  考勤小票"},
        {0, 0, 0, DO_LIST, 1.4111111111111112, 0.3527777777777778, 1.000125, 16, 1, u"华艺装饰  咨询统计"},
    };
    for (const Case &c : cases) {
        _stAdvPrintSetup s = kind(c.bill, c.receipt, c.slip, c.doIdx);
        // Values put in beforehand show which fields loading replaces: the row height must change
        // for every kind, the bottom text only for some.
        s.btmCtnt = QStringLiteral("caller's");
        s.rowHeight = 77;
        ASSERT_EQ(KP_GetPrinterCfg(&s), 1);
        EXPECT_DOUBLE_EQ(s.topMargin, c.top);
        EXPECT_DOUBLE_EQ(s.bottomMargin, c.bottom);
        EXPECT_DOUBLE_EQ(s.leftMargin, c.side);
        EXPECT_DOUBLE_EQ(s.rightMargin, c.side);
        EXPECT_EQ(s.rowHeight, c.row);
        EXPECT_EQ(s.direction, c.dir);
        EXPECT_EQ(s.paperType.str(), QStringLiteral("A4"));
        EXPECT_DOUBLE_EQ(s.paperWidth, 21.0);
        EXPECT_DOUBLE_EQ(s.paperHeight, 29.7);
        // The title is the corporation's name, two spaces and the object's caption. The slip has a
        // fixed text in place of the caption.
        EXPECT_EQ(s.titleCtnt.str(), QString::fromUtf16(c.title));
        // The bottom text is the caller's for the slip and the list, empty for the bill's prints.
        EXPECT_EQ(s.btmCtnt.str(), c.slip || !c.bill ? QStringLiteral("caller's") : QString());
        EXPECT_EQ(s.defPrinter.str(), sysDefault);
        EXPECT_EQ(s.autoLoadTemplate, 0);
        EXPECT_EQ(s.titleAlign, 1);
        EXPECT_EQ(s.bottomAlign, 2);
        EXPECT_EQ(s.defCount, 1);
    }
    // The settings files were made where each kind keeps them.
    for (const char *f : {"config/AdvBillPrintCfg/custConsul", "config/AdvBillPrintCfg/custConsul_st",
                          "config/AdvBillPrintCfg/custConsul_attst", "config/AdvQryPrintCfg/v_consulStat"})
        EXPECT_TRUE(QFile::exists(app.filePath(QString::fromUtf8(f)))) << f;
    // Without a corporation name the two separating spaces must go as well.
    g_strCorpName.clear();
    for (int slip : {0, 1}) {
        _stAdvPrintSetup s = kind(1, 0, slip, DO_BILL);
        KP_GetPrinterCfg(&s);
        EXPECT_EQ(s.titleCtnt.str(), slip ? QStringLiteral("考勤小票") : QStringLiteral("客户咨询"));
    }
}

TEST_F(AdvPrintTest, StoredSetups)
{
    // Good and bad values are mixed on purpose. Negative or unreadable margins load as 0, and a
    // row height of 0 falls back to the default of 18.
    const QByteArray keys = "topMargin=-1\nbottomMargin=0.5\nleftMargin=2.0\nrightMargin=abc\ndefCount=3\n"
                            "rowHeight=0\ndirection=1\ntitleAlign=0\nbottomAlign=1\nnotPrintGridLine=1\n"
                            "printHeadFirstPage=1\nprintLogo=1\nlogoTopMargin=1.25\nlogoLeftMargin=-2\n"
                            "defPrinter=Draft PDF\n";
    // An unknown paper becomes A4 with its sizes. "自定义" takes its sizes from the file, even with a
    // space before the number. A known paper uses its own sizes, so the 99 for B5 is ignored.
    // Names match regardless of case but are kept as written, as "b4" shows.
    struct Case { const char *extra; const char *paper; double w, h; int row; } cases[] = {
        {"autoLoadTemplate=1\npaperType=Letter\n", "A4", 21.0, 29.7, 18},
        {"autoLoadTemplate=1\npaperType=自定义\npaperWidth=8\npaperHeight= 15.5\n", "自定义", 8, 15.5, 18},
        {"autoLoadTemplate=1\npaperType=B5\npaperWidth=99\n", "B5", 18.2, 25.7, 18},
        {"autoLoadTemplate=2\npaperType=b4\nrowHeight=22\n", "b4", 25.0, 35.4, 22},
    };
    for (const Case &c : cases) {
        // The extra lines stand before the common ones, so the last row's rowHeight=22 wins over
        // the rowHeight=0 that follows.
        write(QStringLiteral("config/AdvBillPrintCfg/custConsul"),
              "[main]\n" + QByteArray(c.extra) + keys);   // the first rowHeight counts
        _stAdvPrintSetup s = kind(1, 0, 0, DO_BILL);
        KP_GetPrinterCfg(&s);
        EXPECT_EQ(s.paperType.str(), QString::fromUtf8(c.paper)) << c.extra;
        EXPECT_DOUBLE_EQ(s.paperWidth, c.w) << c.extra;
        EXPECT_DOUBLE_EQ(s.paperHeight, c.h) << c.extra;
        EXPECT_EQ(s.rowHeight, c.row) << c.extra;
        EXPECT_EQ(s.topMargin, 0);
        EXPECT_DOUBLE_EQ(s.bottomMargin, 0.5);
        EXPECT_DOUBLE_EQ(s.leftMargin, 2.0);
        EXPECT_EQ(s.rightMargin, 0);
        EXPECT_EQ(s.defCount, 3);
        EXPECT_EQ(s.direction, 1);
        EXPECT_EQ(s.titleAlign, 0);
        EXPECT_EQ(s.bottomAlign, 1);
        EXPECT_EQ(s.notPrintGridLine, 1);
        EXPECT_EQ(s.printHeadFirstPage, 1);
        EXPECT_EQ(s.printLogo, 1);
        EXPECT_DOUBLE_EQ(s.logoTopMargin, 1.25);
        EXPECT_EQ(s.logoLeftMargin, 0);
        EXPECT_EQ(s.defPrinter.str(), QStringLiteral("Draft PDF"));
        // Any value above 0 switches the stored setup on; the last row has 2.
        EXPECT_GT(s.autoLoadTemplate, 0);
        EXPECT_EQ(s.titleCtnt.str(), QStringLiteral("华艺装饰  客户咨询"));   // no title file
    }
    // Without autoLoadTemplate (or 0) only the printer comes from the file.
    for (const char *flag : {"", "autoLoadTemplate=0\n"}) {
        write(QStringLiteral("config/AdvBillPrintCfg/custConsul"), "[main]\n" + QByteArray(flag) + keys);
        _stAdvPrintSetup s = kind(1, 0, 0, DO_BILL);
        KP_GetPrinterCfg(&s);
        // The printer is still taken although everything else in the same file is passed over and
        // keeps its default.
        EXPECT_EQ(s.defPrinter.str(), QStringLiteral("Draft PDF"));
        EXPECT_EQ(s.rowHeight, 18);
        EXPECT_EQ(s.defCount, 1);
        EXPECT_EQ(s.direction, 0);
        EXPECT_DOUBLE_EQ(s.topMargin, 1.4111111111111112);
    }
    // Text files: UTF-16LE without mark or terminator, at most 1023 characters read.
    write(QStringLiteral("config/AdvBillPrintCfg/custConsul"), "[main]\nautoLoadTemplate=1\n");
    // Eight characters repeated 200 times make 1600, well over the limit, so the loaded title must
    // be cut to the first 1023.
    const QString longTitle = QStringLiteral("合同|客户名称|").repeated(200);
    write(QStringLiteral("config/AdvBillPrintCfg/consulTbl.ttlctnt"),
          QByteArray(reinterpret_cast<const char *>(longTitle.utf16()), longTitle.size() * 2));
    // The length is given because the last byte is zero. Read with the low byte first, the four
    // bytes are U+4E3A and "K".
    write(QStringLiteral("config/AdvBillPrintCfg/consulTbl.btmctnt"), QByteArray("\x3a\x4e\x4b\x00", 4));
    _stAdvPrintSetup s = kind(1, 0, 0, DO_BILL);
    KP_GetPrinterCfg(&s);
    EXPECT_EQ(s.titleCtnt.str(), longTitle.left(1023));
    EXPECT_EQ(s.btmCtnt.str(), QString(QChar(0x4E3A)) + QLatin1Char('K'));
}

TEST_F(AdvPrintTest, ReceiptPrinterChain)
{
    // The workstation's receipt printer is used when a receipt or slip setup names no printer, as
    // in the files written below.
    write(QStringLiteral("config/sys/inter/interMain"), "[main]\ndefSTPrinter=小票机\n");
    for (int slip : {0, 1}) {
        // Round 0 is the receipt and round 1 the slip; exactly one of the two flags is set each
        // time.
        _stAdvPrintSetup r = kind(1, 1 - slip, slip, DO_BILL);
        r.titleCtnt = QStringLiteral("kept");
        write(slip ? QStringLiteral("config/AdvBillPrintCfg/custConsul_attst") : QStringLiteral("config/AdvBillPrintCfg/custConsul_st"),
              "[main]\nautoLoadTemplate=1\nrowHeight=-5\n");
        KP_GetPrinterCfg(&r);
        EXPECT_EQ(r.defPrinter.str(), QStringLiteral("小票机"));
        // The stored -5 is not a usable height, so the default of these two kinds, 12, stays.
        EXPECT_EQ(r.rowHeight, 12);
        // No text file: a receipt's and a slip's texts stay as they were (the default title here).
        EXPECT_EQ(r.titleCtnt.str(), slip ? QStringLiteral("华艺装饰  考勤小票") : QStringLiteral("华艺装饰  客户咨询"));
    }
    // A full bill does not fall back on the receipt printer but goes to the default one.
    _stAdvPrintSetup f = kind(1, 0, 0, DO_BILL);
    KP_GetPrinterCfg(&f);
    EXPECT_EQ(f.defPrinter.str(), sysDefault);
}

TEST_F(AdvPrintTest, DeviceModeOfASetup)
{
    // A4 has a paper code of its own, while the divided 241 form and the custom size share 256,
    // the code for a user-defined size. There the width and length have to carry the real paper. A
    // copy count of 0 becomes 1.
    struct Case { const char16_t *paper; double w, h; int dir, copies; int code, dmDir, dmCopies; } cases[] = {
        {u"A4", 21.0, 29.7, 0, 2, 9, KP_DMORIENT_PORTRAIT, 2},
        {u"241二等分", 21.8, 13.95, 1, 0, 256, KP_DMORIENT_LANDSCAPE, 1},
        {u"自定义", 8.0, 20.05, 0, 1, 256, KP_DMORIENT_PORTRAIT, 1},
    };
    for (const Case &c : cases) {
        _stAdvPrintSetup s;
        s.paperType = QString::fromUtf16(c.paper);
        s.paperWidth = c.w;
        s.paperHeight = c.h;
        s.direction = c.dir;
        s.defCount = c.copies;
        const KpDevMode dm = KP_DevModeOfSetup(s);
        EXPECT_EQ(dm.paperCode, c.code);
        // Sizes go from centimetres to hundredths, so 20.05 becomes 2005. Rounding matters because
        // the product may fall just below the whole number and truncation would then lose a unit.
        EXPECT_EQ(dm.paperWidth, int(std::lround(c.w * 100)));
        EXPECT_EQ(dm.paperLength, int(std::lround(c.h * 100)));
        EXPECT_EQ(dm.formName, s.paperType.str());
        EXPECT_EQ(dm.orientation, c.dmDir);
        EXPECT_EQ(dm.copies, c.dmCopies);
    }
}

// The dialog, shown offscreen.
struct ShownSetup
{
    // The dialog works on a pointer to this copy, so rec must stay declared before dlg: members
    // are constructed in that order and destroyed in reverse.
    _stAdvPrintSetup rec;
    CDlgAdvPrintSetup dlg;
    explicit ShownSetup(const _stAdvPrintSetup &s) : rec(s), dlg(&rec) { dlg.show(); }
};

void saveShot(QWidget &w, const QString &name)
{
    const QString bin = qEnvironmentVariable("KP_BINARY_DIR");
    // Without the build folder in the environment no picture is taken, and the test goes on.
    if (bin.isEmpty())
        return;
    QDir().mkpath(bin + QStringLiteral("/screenshots"));
    EXPECT_TRUE(w.grab().save(bin + QStringLiteral("/screenshots/") + name));
}

TEST_F(AdvPrintTest, DialogOpensForEachKind)
{
    {
        ShownSetup d(kind(1, 0, 0, DO_BILL));
        CDlgAdvPrintSetup &dlg = d.dlg;
        QStringList papers;
        for (int i = 0; i < dlg.PaperList()->count(); ++i)
            papers << dlg.PaperList()->itemText(i);
        EXPECT_EQ(papers, QStringList({"A3", "A4", "B4", "B5", "241", "241二等分", "241三等分", "自定义"}));
        // Printers from the last to the first, the record's one chosen.
        ASSERT_GE(dlg.PrinterList()->count(), 3);
        // Draft PDF is the last section of printers.ini and therefore comes first here. The saving
        // test relies on this when it picks index 0.
        EXPECT_EQ(dlg.PrinterList()->itemText(0), QStringLiteral("Draft PDF"));
        EXPECT_EQ(dlg.PrinterList()->currentText(), sysDefault);
        EXPECT_EQ(dlg.PaperList()->currentText(), QStringLiteral("A4"));
        EXPECT_TRUE(dlg.PaperList()->isEnabled());
        EXPECT_FALSE(dlg.PaperWidthBox()->isEnabled());
        // Sizes are shown six characters wide with two decimals, hence the leading space.
        EXPECT_EQ(dlg.PaperWidthBox()->text(), QStringLiteral(" 21.00"));
        // The stored 1.4111 is shown with one decimal. Saving writes the shown precision, so an
        // untouched margin is stored as 1.4.
        EXPECT_EQ(dlg.MarginBox(0)->text(), QStringLiteral("1.4"));
        EXPECT_EQ(dlg.RowHeightBox()->text(), QStringLiteral("18"));
        EXPECT_TRUE(dlg.AlignButton(true, 1)->isChecked());
        EXPECT_TRUE(dlg.AlignButton(false, 2)->isChecked());
        // Only a bill's texts offer field names between bars; the list's title further down
        // carries just the hint about \t.
        EXPECT_TRUE(dlg.TitleGroup()->title().contains(QStringLiteral("|字段名|")));
        EXPECT_FALSE(dlg.LogoTopBox()->isEnabled());
        dlg.LogoCheck()->click();
        EXPECT_TRUE(dlg.LogoTopBox()->isEnabled());
        // Paper changes: a table paper fills and locks the sizes; "自定义" empties and opens them.
        dlg.PaperList()->setCurrentIndex(dlg.PaperList()->findText(QStringLiteral("B5")));
        EXPECT_EQ(dlg.PaperWidthBox()->text(), QStringLiteral(" 18.20"));
        EXPECT_EQ(dlg.PaperHeightBox()->text(), QStringLiteral(" 25.70"));
        dlg.PaperList()->setCurrentIndex(dlg.PaperList()->findText(QStringLiteral("自定义")));
        // The old sizes are cleared, so the user has to type both before a save can succeed.
        EXPECT_TRUE(dlg.PaperWidthBox()->text().isEmpty());
        EXPECT_TRUE(dlg.PaperWidthBox()->isEnabled());
        dlg.PaperWidthBox()->setText(QStringLiteral("8"));
        dlg.PaperHeightBox()->setText(QStringLiteral("15"));
        // The doubled backslash puts the two characters \t into the box, the notation for four
        // spaces, and not a tab.
        dlg.TitleBox()->setPlainText(QStringLiteral("华艺装饰  |客户名称|\\t|操作员|"));
        saveShot(dlg, QStringLiteral("print_advsetup_bill.png"));
    }
    for (int slip : {0, 1}) {
        ShownSetup d(kind(1, 1 - slip, slip, DO_BILL));
        CDlgAdvPrintSetup &dlg = d.dlg;
        // The dialog shows a receipt or slip as custom paper, although the record loads with A4 by
        // default. Size, direction, grid and heading controls are locked, while the logo stays
        // open.
        EXPECT_EQ(dlg.PaperList()->currentText(), QStringLiteral("自定义"));
        for (QWidget *w : std::initializer_list<QWidget *>{dlg.PaperList(), dlg.PaperWidthBox(), dlg.PaperHeightBox(),
                                                           dlg.PortraitButton(), dlg.LandscapeButton(),
                                                           dlg.HeadFirstPageCheck(), dlg.NoGridCheck()})
            EXPECT_FALSE(w->isEnabled()) << slip;
        EXPECT_TRUE(dlg.LogoCheck()->isEnabled());
        EXPECT_EQ(dlg.RowHeightBox()->text(), QStringLiteral("12"));
    }
    ShownSetup l(kind(0, 0, 0, DO_LIST));
    EXPECT_EQ(l.dlg.TitleGroup()->title(), QStringLiteral("标题内容（\\t表示4个空格）"));
    EXPECT_EQ(l.dlg.BottomGroup()->title(), QStringLiteral("表底内容（\\t表示4个空格）"));
    EXPECT_TRUE(l.dlg.LandscapeButton()->isChecked());
    saveShot(l.dlg, QStringLiteral("print_advsetup_list.png"));
}

TEST_F(AdvPrintTest, SpinStepsAndKeys)
{
    ShownSetup d(kind(1, 1, 0, DO_BILL));   // receipt: margins 0
    CDlgAdvPrintSetup &dlg = d.dlg;
    KpStepBox *top = dlg.MarginBox(0);
    // One step down from 0 would give -0.1. The box goes to its smallest value by stepping, 0.1,
    // and three steps up then lead to 0.4.
    top->stepBy(-1);
    EXPECT_EQ(top->text(), QStringLiteral("0.1"));   // never below the step
    top->stepBy(3);
    EXPECT_EQ(top->text(), QStringLiteral("0.4"));
    top->setFocus();
    QTest::keyClick(top, Qt::Key_Up);
    EXPECT_EQ(top->text(), QStringLiteral("0.5"));
    QTest::keyClick(top, Qt::Key_Down);
    EXPECT_EQ(top->text(), QStringLiteral("0.4"));
    // The limit applies to stepping only. Typed values are therefore checked when the dialog
    // saves.
    top->setText(QStringLiteral("-3"));   // typing may set any value
    EXPECT_EQ(top->text(), QStringLiteral("-3"));
    KpStepBox *row = dlg.RowHeightBox();
    // Row height moves in steps of 1, so 1 is its lower end: Down leaves it there and Up gives 2.
    row->setText(QStringLiteral("1"));
    QTest::keyClick(row, Qt::Key_Down);
    EXPECT_EQ(row->text(), QStringLiteral("1"));
    QTest::keyClick(row, Qt::Key_Up);
    EXPECT_EQ(row->text(), QStringLiteral("2"));
    // Five steps down from one copy stay at 1.
    dlg.CopiesBox()->stepBy(-5);
    EXPECT_EQ(dlg.CopiesBox()->text(), QStringLiteral("1"));
}

TEST_F(AdvPrintTest, SavingChecksEverythingBeforeWriting)
{
    const QString cfg = QStringLiteral("config/AdvBillPrintCfg/custConsul");
    const QString ttl = QStringLiteral("config/AdvBillPrintCfg/consulTbl.ttlctnt");
    const QString btm = QStringLiteral("config/AdvBillPrintCfg/consulTbl.btmctnt");
    // A key the dialog does not know must survive the save.
    write(cfg, "[main]\r\nkeep=1\r\n");
    // "old" as UTF-16LE, six bytes. The length is given because the text contains zero bytes.
    write(ttl, QByteArray("o\0l\0d\0", 6));
    {   // a title of exactly 1023 characters is stored as 2046 bytes; keys in "%.1f" and "%d"
        ShownSetup d(kind(1, 0, 0, DO_BILL));
        d.dlg.TitleBox()->setPlainText(QString(1023, QChar(u'标')));
        d.dlg.BottomBox()->setPlainText(QStringLiteral("第一行\n第二行"));
        // Written with one decimal, 0.26 becomes 0.3, both in the file and in the setup loaded
        // again below.
        d.dlg.MarginBox(1)->setText(QStringLiteral("0.26"));
        d.dlg.PrinterList()->setCurrentIndex(0);
        d.dlg.PaperList()->setCurrentIndex(d.dlg.PaperList()->findText(QStringLiteral("自定义")));
        d.dlg.PaperWidthBox()->setText(QStringLiteral("8.5"));
        d.dlg.PaperHeightBox()->setText(QStringLiteral("12"));
        d.dlg.accept();
        EXPECT_EQ(d.dlg.result(), QDialog::Accepted);
        EXPECT_EQ(read(ttl).size(), 2046);
        // The line break of the text box is stored as CR LF: 3 + 2 + 3 characters at two bytes
        // each make 16.
        EXPECT_EQ(read(btm), QByteArray(reinterpret_cast<const char *>(u"第一行\r\n第二行"), 16));
        const QString text = QString::fromUtf8(read(cfg));
        // The typed paper sizes keep their form, 8.5 and 12, while the logo margin is written with
        // two decimals.
        for (const char *k : {"keep=1", "defPrinter=Draft PDF", "topMargin=1.4", "bottomMargin=0.3", "leftMargin=1.0",
                              "defCount=1", "paperType=自定义", "paperWidth=8.5", "paperHeight=12", "autoLoadTemplate=1",
                              "rowHeight=18", "direction=0", "titleAlign=1", "bottomAlign=2", "logoTopMargin=0.00"})
            EXPECT_TRUE(text.contains(QString::fromUtf8(k))) << k << "\n" << text.toStdString();
        EXPECT_EQ(d.rec.paperWidth, 8.5);
        // Saving also switches the stored setup on. Without this flag the next load would take
        // only the printer from the file.
        EXPECT_EQ(d.rec.autoLoadTemplate, 1);
        // Loaded again, the stored setup comes back.
        _stAdvPrintSetup again = kind(1, 0, 0, DO_BILL);
        KP_GetPrinterCfg(&again);
        EXPECT_EQ(again.titleCtnt.str(), QString(1023, QChar(u'标')));
        EXPECT_EQ(again.btmCtnt.str(), QStringLiteral("第一行\r\n第二行"));
        EXPECT_EQ(again.paperType.str(), QStringLiteral("自定义"));
        EXPECT_DOUBLE_EQ(again.bottomMargin, 0.3);
        EXPECT_EQ(again.defPrinter.str(), QStringLiteral("Draft PDF"));
    }
    // The files of the successful save above serve as the reference, and after each refusal they
    // must be the same byte for byte.
    const QByteArray cfgBefore = read(cfg), ttlBefore = read(ttl), btmBefore = read(btm);
    // Each row spoils one field of an otherwise valid setup. The texts are one character over the
    // limit, and an emptied width is refused like a width of 0.
    struct Refusal { const char16_t *msg; std::function<void(CDlgAdvPrintSetup &)> edit; } refusals[] = {
        {u"标题内容长度不能超过 1023 个字符！", [](CDlgAdvPrintSetup &d) { d.TitleBox()->setPlainText(QString(1024, u'x')); }},
        {u"表底内容长度不能超过 1023 个字符！", [](CDlgAdvPrintSetup &d) { d.BottomBox()->setPlainText(QString(1024, u'x')); }},
        {u"行高必须大于0！", [](CDlgAdvPrintSetup &d) { d.RowHeightBox()->setText(QStringLiteral("0")); }},
        {u"纸型中的宽度和高度必须大于0！", [](CDlgAdvPrintSetup &d) { d.PaperWidthBox()->clear(); }},
        {u"打印企业标识（LOGO）的上边距和左边距不能小于0！",
         [](CDlgAdvPrintSetup &d) {
             // The logo is off in the loaded setup, so this click turns it on before the negative
             // margin is set.
             d.LogoCheck()->click();
             d.LogoLeftBox()->setText(QStringLiteral("-0.5"));
         }},
    };
    for (const Refusal &r : refusals) {
        ShownSetup d(kind(1, 0, 0, DO_BILL));
        // Taken after the dialog has loaded the stored setup into the record, so it is the state
        // to which a refused save must leave it equal.
        const _stAdvPrintSetup loaded = d.rec;
        // A valid edit beside the bad one must not slip into the record or the files.
        d.dlg.MarginBox(0)->setText(QStringLiteral("3.3"));
        r.edit(d.dlg);
        kp::test::MessageBoxScript box;
        box.answer(1);
        d.dlg.accept();
        EXPECT_EQ(box.texts(), QStringList{QString::fromUtf16(r.msg)});
        // The dialog stays open after a refusal, so the user can correct the value.
        EXPECT_TRUE(d.dlg.isVisible());
        EXPECT_EQ(read(cfg), cfgBefore) << QString::fromUtf16(r.msg).toStdString();
        EXPECT_EQ(read(ttl), ttlBefore);
        EXPECT_EQ(read(btm), btmBefore);
        EXPECT_EQ(d.rec, loaded);
    }
    {   // a text file that cannot be written fails the save, and nothing is written
        ASSERT_TRUE(QFile::remove(app.filePath(btm)));
        // A folder of that name makes opening the bottom text for writing fail.
        ASSERT_TRUE(QDir().mkpath(app.filePath(btm)));   // a folder in its place
        ShownSetup d(kind(1, 0, 0, DO_BILL));
        d.dlg.TitleBox()->setPlainText(QStringLiteral("新标题"));
        kp::test::MessageBoxScript box;
        box.answer(1);
        d.dlg.accept();
        EXPECT_EQ(box.texts(), QStringList{QStringLiteral("无法打开配置文件，保存失败")});
        EXPECT_TRUE(d.dlg.isVisible());
        EXPECT_EQ(read(cfg), cfgBefore);
        // The title file could have been written. That it is unchanged shows that both text files
        // must prove writable before the first one is altered.
        EXPECT_EQ(read(ttl), ttlBefore);
    }
}

TEST_F(AdvPrintTest, CancelLeavesTheRecordLoadedAndReceiptPrinterShared)
{
    write(QStringLiteral("config/AdvBillPrintCfg/custConsul_st"), "[main]\nautoLoadTemplate=1\nrowHeight=25\n");
    _stAdvPrintSetup rec = kind(1, 1, 0, DO_BILL);
    rec.rowHeight = 99;
    // KP_OpenAdvPrintCfg does not return until the dialog closes, so the closing is queued
    // beforehand and runs in the dialog's own event loop.
    QTimer::singleShot(0, [] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = dynamic_cast<CDlgAdvPrintSetup *>(w); d && d->isVisible())
                d->reject();
    });
    EXPECT_EQ(KP_OpenAdvPrintCfg(&rec, nullptr), 0);
    // Cancel returns 0, yet the record now holds the stored 25 instead of the caller's 99, because
    // loading happens before the dialog is shown.
    EXPECT_EQ(rec.rowHeight, 25);
    // Saving a receipt setup also names the workstation's receipt printer.
    QTimer::singleShot(0, [] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = dynamic_cast<CDlgAdvPrintSetup *>(w); d && d->isVisible()) {
                // The printer is found by its name, since its index depends on which printers are
                // listed.
                d->PrinterList()->setCurrentIndex(d->PrinterList()->findText(QStringLiteral("小票机")));
                d->accept();
            }
    });
    EXPECT_EQ(KP_OpenAdvPrintCfg(&rec, nullptr), 1);
    // This is the same key from which ReceiptPrinterChain expects receipts and slips without a
    // printer of their own to take one, so one save affects both kinds.
    EXPECT_TRUE(QString::fromUtf8(read(QStringLiteral("config/sys/inter/interMain"))).contains(QStringLiteral("defSTPrinter=小票机")));
    EXPECT_EQ(rec.defPrinter.str(), QStringLiteral("小票机"));
}

} // namespace advprint_test
