/*
 * Checks the export of query lists and grids to xlsx by running the worker and its dialog and
 * reading the written workbooks back. The fixture seeds bills and visits in the database and
 * mirrors the bills in a list control; main rows come from that control, visit rows from the
 * database. exportList fills a parameter block, copies the source, runs the worker and joins it,
 * so block, status texts and file can be read afterwards. The dialog test drives the buttons and
 * waits through the event loop, and its steps build on one another.
 */
#include "core/query/DlgExportQryData.h"
#include "core/query/ExportQryData.h"

#include "core/lists/AdvListCtrl.h"
#include "kpCtrl/KpGridCtrl.h"
#include "platform/office/Workbook.h"
#include "platform/win/MessageBoxService.h"
#include "tests/common/MessageBoxScript.h"
#include "tests/common/Openpyxl.h"
#include "tests/common/PageTest.h"
#include "tests/core/views/ViewFixture.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QThread>
#include <thread>

namespace export_test {
using namespace kpvt;
using kp::office::CellKind;
using kp::office::WorkbookReader;

// Six consultation bills C1..C6; bill Ck has k visits; C2 and C4 are signed.
class ExportTest : public ViewDbTest
{
protected:
    void SetUp() override
    {
        ViewDbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // With no configuration row the detail sheet is shown under its default name; the test of
        // that table adds its own rows.
        run(QStringLiteral("delete from _tq_sysModDTCfg"));
        // Even k below 6 are signed, which leaves C6 out, so the condition test has exactly C2 and
        // C4 to find.
        for (int k = 1; k <= 6; ++k) {
            run(QStringLiteral("insert into custConsul (custConsulId, custName, consulState, isAudited) values ('C%1', '客户%1', '%2', %3)")
                    .arg(k)
                    .arg(k % 2 == 0 && k < 6 ? QStringLiteral("已签约") : QStringLiteral("跟进中"))
                    .arg(k * 10));
            // The first visit gets an amount and the later ones a word: C2 has 2.5 and then 好. The
            // six bills hold 1+2+...+6 = 21 visits.
            for (int v = 1; v <= k; ++v)
                run(QStringLiteral("insert into custConsulDet (custConsulId, visitor, visitResult) values ('C%1', 'v%1-%2', '%3')")
                        .arg(k)
                        .arg(v)
                        .arg(v == 1 ? QStringLiteral("%1.5").arg(k) : QStringLiteral("好")));
        }
        // The result column holds amounts here: number cells, texts that are no number stay texts.
        FindField(GetDOFields(DO_CONSUL_DET), QStringLiteral("visitResult"))->dataType = QStringLiteral("money");
        list = std::make_unique<CAdvListCtrl>();
        QStringList captions{QStringLiteral("咨询单号"), QStringLiteral("客户名称"), QStringLiteral("已审批")};
        _st_ALCInitParam ip;
        ip.doIdx = int(DO_CONSUL);
        ip.fields = &captions;
        list->Init(&ip);
        // Each row starts with its row number for column 0, so the bill number sits in column 1;
        // the last argument is the row ID.
        for (int k = 1; k <= 6; ++k)
            list->AddRow({QString::number(k), QStringLiteral("C%1").arg(k), QStringLiteral("客户%1").arg(k),
                          QString::number(k * 10)},
                         QStringLiteral("C%1").arg(k));
    }

    void TearDown() override
    {
        list.reset();
        ViewDbTest::TearDown();
    }

    // Runs the worker on a thread of its own, as the dialog does.
    QString exportList(CAdvListCtrl *l, int first, int last, int all, const QString &cdtn = QString())
    {
        block = std::make_unique<_stExpQDThreadParam>();
        block->pList = l;
        block->nDOIdx = int(DO_CONSUL);
        block->nFirstRec = first;
        block->nLastRec = last;
        block->bAllRec = all;
        block->strCdtn = cdtn;
        block->strFile = app.filePath(QStringLiteral("out.xlsx"));
        // The worker calls this on its own thread, hence the lock around the list; setting bCancel
        // here stops the export at a chosen row.
        block->status = [this](const QString &t) {
            std::lock_guard<std::mutex> lock(statusMutex);
            statuses << t;
            // An empty cancelAt is ruled out first: any text starts with the empty string, so the
            // export would be cancelled at its first status.
            if (cancelAt.size() && t.startsWith(cancelAt))
                block->bCancel = 1;
        };
        // The source is copied on the calling thread before the worker starts, so the copy is
        // complete when the worker first looks at the block.
        CopyExportSource(*block);
        // Reset before the start: done later, it could wipe out a signal the worker has already
        // given.
        block->hEndEvent.Reset();
        std::thread t([this] { ExportQryDataThread(block.get()); });
        // After the join the worker can no longer touch the block or the statuses, so the tests
        // read both without the lock.
        t.join();
        return block->strFile;
    }

    // The column of a sheet, from the row after the header.
    static QStringList columnOf(const kp::office::Sheet &s, int col)
    {
        QStringList out;
        // value() gives an empty cell for a row shorter than col, so a missing cell shows up as an
        // empty text.
        for (int r = 1; r < s.rows.size(); ++r)
            out << s.rows[r].value(col).text;
        return out;
    }

    std::unique_ptr<CAdvListCtrl> list;
    std::unique_ptr<_stExpQDThreadParam> block;
    std::mutex statusMutex;
    QStringList statuses;
    // Start of the status text at which to cancel; empty lets the export run to its end.
    QString cancelAt;
};

TEST_P(ExportTest, ListAndDetailRows)
{
    struct Case {
        const char *name;
        int first, last, all;
        const char *cdtn;
        QStringList bills;     // main rows
        QStringList visited;   // bills of the detail rows, in order
    };
    // Record numbers count from 1 and include both ends. Range 3-5 gives 3+4+5 = 12 visits. The
    // condition narrows the visits alone: all six bills stay on the main sheet while just C2 and
    // C4 bring visits, 2+4 = 6 rows. Its prefix a stands for the bill table, which holds
    // consulState. The empty case must still give both sheets with their header rows.
    const Case cases[] = {
        {"range 3-5", 3, 5, 0, "", {"C3", "C4", "C5"},
         {"C3", "C3", "C3", "C4", "C4", "C4", "C4", "C5", "C5", "C5", "C5", "C5"}},
        {"all, with the condition", 1, 6, 1, "a.consulState='已签约'", {"C1", "C2", "C3", "C4", "C5", "C6"},
         {"C2", "C2", "C4", "C4", "C4", "C4"}},
        {"empty", 0, 0, 1, "", {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = exportList(list.get(), c.first, c.last, c.all, QString::fromUtf8(c.cdtn));
        EXPECT_EQ(block->bDone.load(), 1);
        ASSERT_EQ(block->bSuccess.load(), 1) << qPrintable(statuses.join(u'\n'));
        EXPECT_EQ(statuses.last(), QStringLiteral("导出成功"));
        WorkbookReader r;
        ASSERT_TRUE(r.read(path)) << qPrintable(r.error());
        ASSERT_EQ(r.sheetNames(), QStringList({QStringLiteral("客户咨询"), QStringLiteral("咨询回访记录")}));
        const auto &main = r.sheets()[0];
        ASSERT_FALSE(main.rows.isEmpty());
        // The list's row number is not exported: sheet column 0 is list column 1.
        EXPECT_EQ(main.rows[0].value(0).text, QStringLiteral("咨询单号"));
        EXPECT_EQ(main.rows[0].value(2).text, QStringLiteral("已审批"));
        EXPECT_EQ(columnOf(main, 0), c.bills);
        const auto &det = r.sheets()[1];
        ASSERT_FALSE(det.rows.isEmpty());
        EXPECT_EQ(det.rows[0].value(0).text, QStringLiteral("咨询单号"));
        EXPECT_EQ(columnOf(det, 0), c.visited);
        // Without this, last() could return the final text of the case before.
        statuses.clear();
    }
}

TEST_P(ExportTest, CellsWidthsAndAlignment)
{
    GetDOBlock(DO_CONSUL)->hasSum = QStringLiteral("1");
    list->AddSumLine();
    // Record 7 is the sum line, so the sheet has 1 header, 6 bills and 1 sum row: 8 rows.
    const QString path = exportList(list.get(), 1, 7, 1);
    ASSERT_EQ(block->bSuccess.load(), 1) << qPrintable(statuses.join(u'\n'));
    WorkbookReader r;
    ASSERT_TRUE(r.read(path)) << qPrintable(r.error());
    const auto &main = r.sheets()[0];
    ASSERT_EQ(main.rows.size(), 8);
    EXPECT_EQ(main.rows[7].value(0).text, QStringLiteral("合计"));
    EXPECT_EQ(main.rows[1].value(2).kind, CellKind::Number);
    EXPECT_EQ(main.rows[1].value(2).number, 10);
    const auto &det = r.sheets()[1];
    // Detail columns: 咨询单号, 回访日期, 回访方式, 回访人, 回访内容, 回访结果 (the hidden int key is left out).
    ASSERT_EQ(det.rows[0].size(), 6);
    EXPECT_EQ(det.rows[0][5].text, QStringLiteral("回访结果"));
    EXPECT_EQ(det.rows[1][5].kind, CellKind::Number);
    EXPECT_EQ(det.rows[1][5].number, 1.5);
    // Row 3 is the second visit of C2, after one row for C1 and the first for C2; its 好 cannot be
    // a number.
    EXPECT_EQ(det.rows[3][5].kind, CellKind::Text);
    // The visit content was not seeded, and a NULL must give an empty cell.
    EXPECT_EQ(det.rows[1][4].kind, CellKind::Empty);

    // Widths (pixels / 7) and alignments in the file, seen by an independent reader.
    QString err;
    const QJsonArray wb = kp::test::ReadWithOpenpyxl(path, &err);
    ASSERT_EQ(wb.size(), 2) << qPrintable(err);
    const QJsonObject m = wb[0].toObject();
    EXPECT_NEAR(m["widths"].toObject()["A"].toDouble(), list->GetColumnWidth(1) / 7 + 0.71, 0.01);
    EXPECT_EQ(m["headAlign"].toObject()["C"].toString(), QStringLiteral("center"));
    EXPECT_EQ(m["bodyAlign"].toObject()["A"].toString(), QStringLiteral("left"));
    EXPECT_EQ(m["bodyAlign"].toObject()["C"].toString(), QStringLiteral("right"));
    EXPECT_EQ(m["rows"].toArray()[1].toArray()[2].toDouble(), 10);
    const QJsonObject d = wb[1].toObject();
    // Integer division comes first: 160 / 7 is 22, so 22.71 is expected, and 80 / 7 gives 11.71
    // for the date column.
    EXPECT_NEAR(d["widths"].toObject()["A"].toDouble(), 160 / 7 + 0.71, 0.01);   // the main key's width
    EXPECT_NEAR(d["widths"].toObject()["B"].toDouble(), 80 / 7 + 0.71, 0.01);
    EXPECT_EQ(d["bodyAlign"].toObject()["B"].toString(), QStringLiteral("center"));
    // Kept for a person to open.
    const QString kept = binDir() + QStringLiteral("/office-samples");
    QDir().mkpath(kept);
    // QFile::copy does not overwrite, so an earlier sample has to go first.
    QFile::remove(kept + QStringLiteral("/export.xlsx"));
    QFile::copy(path, kept + QStringLiteral("/export.xlsx"));
}

// Date columns of the list and of the detail sheet are date cells with the date format, which a
// spreadsheet sorts and filters; a value that is no date stays text.
TEST_P(ExportTest, DatesAreDateCells)
{
    run(QStringLiteral("update custConsulDet set visitDate='2024-03-05' where custConsulId='C1'"));
    CAdvListCtrl dated;
    QStringList captions{QStringLiteral("咨询单号"), QStringLiteral("咨询日期")};
    _st_ALCInitParam ip;
    ip.doIdx = int(DO_CONSUL);
    ip.fields = &captions;
    dated.Init(&ip);
    ASSERT_EQ(dated.GetColInfo(2)->dataKind, 2);
    dated.AddRow({QStringLiteral("1"), QStringLiteral("C1"), QStringLiteral("2024-03-01")}, QStringLiteral("C1"));
    // A text that is no date must survive in a date column and not be dropped or turned into some
    // day.
    dated.AddRow({QStringLiteral("2"), QStringLiteral("C2"), QStringLiteral(" 期初")}, QStringLiteral("C2"));
    const QString path = exportList(&dated, 1, 2, 0);
    ASSERT_EQ(block->bSuccess.load(), 1) << qPrintable(statuses.join(u'\n'));
    WorkbookReader r;
    ASSERT_TRUE(r.read(path)) << qPrintable(r.error());
    const auto &main = r.sheets()[0];
    ASSERT_EQ(main.rows.size(), 3);
    EXPECT_EQ(main.rows[1].value(1).kind, CellKind::Date);
    EXPECT_EQ(main.rows[1].value(1).text, QStringLiteral("2024-03-01"));
    EXPECT_EQ(main.rows[2].value(1).kind, CellKind::Text);
    const auto &det = r.sheets()[1];
    EXPECT_EQ(det.rows[1].value(1).kind, CellKind::Date);
    EXPECT_EQ(det.rows[1].value(1).text, QStringLiteral("2024-03-05"));
    // an independent reader sees dates too
    QString err;
    const QJsonArray wb = kp::test::ReadWithOpenpyxl(path, &err);
    ASSERT_EQ(wb.size(), 2) << qPrintable(err);
    // The reader returns a date cell with its time, hence midnight; a text cell would come back as
    // the bare 2024-03-01.
    EXPECT_EQ(wb[0].toObject()["rows"].toArray()[1].toArray()[1].toString(), QStringLiteral("2024-03-01 00:00:00"));
    EXPECT_EQ(wb[1].toObject()["rows"].toArray()[1].toArray()[1].toString(), QStringLiteral("2024-03-05 00:00:00"));
}

// The configuration row renames the detail sheet from its dtCNName to its ctmDtCNName, and 否 in
// isShow removes the sheet.
TEST_P(ExportTest, DetailTableConfiguration)
{
    struct Case { const char *isShow; QStringList sheets; };
    const Case cases[] = {
        {"是", {QStringLiteral("客户咨询"), QStringLiteral("回访")}},
        {"否", {QStringLiteral("客户咨询")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.isShow);
        run(QStringLiteral("delete from _tq_sysModDTCfg"));
        run(QStringLiteral("insert into _tq_sysModDTCfg (doName, dtName, dtCNName, ctmDtCNName, isShow, defRowCount) "
                           "values ('custConsul', 'custConsulDet', '咨询回访记录', '回访', '%1', 3)")
                .arg(QString::fromUtf8(c.isShow)));
        const QString path = exportList(list.get(), 1, 2, 0);
        ASSERT_EQ(block->bSuccess.load(), 1) << qPrintable(statuses.join(u'\n'));
        WorkbookReader r;
        ASSERT_TRUE(r.read(path));
        EXPECT_EQ(r.sheetNames(), c.sheets);
        if (c.sheets.size() == 2) {
            // One header, one visit of C1 and two of C2 make 4 rows; the defRowCount of 3 does not
            // change that.
            EXPECT_EQ(r.sheets()[1].rows.size(), 1 + 1 + 2);
        }
    }
}

TEST_P(ExportTest, CancelKeepsTheRowsWritten)
{
    // The callback raises bCancel at this text; row 3 is still written, and the export stops
    // before row 4.
    cancelAt = QStringLiteral("正在导出主表的第 3 行");
    const QString path = exportList(list.get(), 1, 6, 1);
    EXPECT_EQ(block->bDone.load(), 1);
    EXPECT_EQ(statuses.last(), QStringLiteral("导出操作被取消"));
    WorkbookReader r;
    ASSERT_TRUE(r.read(path)) << qPrintable(r.error());
    EXPECT_EQ(columnOf(r.sheets()[0], 0), QStringList({"C1", "C2", "C3"}));
    EXPECT_EQ(r.sheets()[1].rows.size(), 1);
}

TEST_P(ExportTest, Grid)
{
    CKpGridCtrl grid;
    grid.SetColCount(3);
    grid.SetRowCount(3);
    // Row 0 is the header and column 0 the row head, so the data cells are rows 1-2 in columns
    // 1-2.
    grid.SetHeadRowCount(1);
    grid.SetCellText(0, 1, QStringLiteral("名称"));
    grid.SetCellText(0, 2, QStringLiteral("金额"));
    grid.SetColWidth(2, 140);
    grid.SetColHAlign(2, 2);
    for (int r = 1; r <= 2; ++r) {
        grid.SetCellText(r, 1, QStringLiteral("n%1").arg(r));
        grid.SetCellText(r, 2, QStringLiteral("%1").arg(r * 100));
    }
    // Kind 1 puts the row head in front as an extra column, headed by the sheet title; kind 0
    // starts with the first data column.
    for (int kind : {1, 0}) {
        SCOPED_TRACE(kind);
        block = std::make_unique<_stExpQDThreadParam>();
        block->pGrid = &grid;
        block->nKind = kind;
        block->nFirstRec = 1;
        block->nLastRec = 2;
        block->strSheetTitle = QStringLiteral("统计");
        block->strFile = app.filePath(QStringLiteral("grid.xlsx"));
        CopyExportSource(*block);
        ExportQryDataThread(block.get());
        ASSERT_EQ(block->bSuccess.load(), 1);
        WorkbookReader r;
        ASSERT_TRUE(r.read(block->strFile));
        const auto &s = r.sheets()[0];
        EXPECT_EQ(s.name, QStringLiteral("统计"));
        QString order;
        grid.GetOrderColText(1, order);
        const QList<QStringList> want = kind ? QList<QStringList>{{"统计", "名称", "金额"}, {order, "n1", "100"}}
                                             : QList<QStringList>{{"名称", "金额"}, {"n1", "100"}};
        for (int row = 0; row < 2; ++row)
            for (int col = 0; col < want[row].size(); ++col)
                EXPECT_EQ(s.rows[row].value(col).text, want[row][col]) << row << "," << col;
        const QString xml = QString::fromUtf8(WorkbookReader::xlsxPart(block->strFile, QStringLiteral("xl/worksheets/sheet1.xml")));
        // Column numbers in the sheet XML count from 1; the extra head column moves the amounts
        // from 2 to 3.
        const int amountCol = kind ? 3 : 2;
        // 140 pixels give 140 / 7 + 0.71 = 20.71; comparing just the start leaves the last digits
        // open.
        EXPECT_TRUE(xml.contains(QStringLiteral("<col min=\"%1\" max=\"%1\" width=\"20.7").arg(amountCol))) << qPrintable(xml.left(500));
    }
}

// The dialog offscreen: file checks, the final messages and a second export after a cancel.
TEST_P(ExportTest, Dialog)
{
    CAdvListCtrl detailList;
    // Each slot stands for a table; a null slot hides its control, as the check of IDC_TABLE1 + 2
    // shows.
    CAdvListCtrl *lists[4] = {list.get(), &detailList, nullptr, nullptr};
    CExpQDParam param;
    param.nFileDOIdx = int(DO_CONSUL);
    param.nDOIdx = int(DO_CONSUL);
    param.pLists = lists;
    // Pretends that no program for xlsx is installed: the closing message is then the same on each
    // machine and nothing is opened.
    CDlgExportQryData::SetXlsxAppProbe([] { return false; });
    CDlgExportQryData dlg(&param);
    EXPECT_EQ(dlg.TemplateId(), CDlgExportQryData::IDD_WITH_TABLES);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("导出【客户咨询】"));
    EXPECT_FALSE(dlg.Ctrl(CDlgExportQryData::IDC_TABLE1 + 1)->isHidden());
    EXPECT_TRUE(dlg.Ctrl(CDlgExportQryData::IDC_TABLE1 + 2)->isHidden());
    auto *file = static_cast<QLineEdit *>(dlg.Ctrl(CDlgExportQryData::IDC_FILE));
    auto *begin = static_cast<QPushButton *>(dlg.Ctrl(CDlgExportQryData::IDC_BEGIN));
    // Waits for the begin button, which is enabled again when an export ends. qWaitFor keeps the
    // event loop running, so the dialog can react to its worker in the meantime.
    auto waitDone = [begin] {
        EXPECT_TRUE(QTest::qWaitFor([begin] { return begin->isEnabled(); }, 30000)) << "the export did not end";
    };
    dlg.show();

    {
        kp::test::MessageBoxScript box;
        box.answer(IDOK);
        dlg.OnBegin();
        EXPECT_EQ(box.texts(), QStringList({QStringLiteral("请首先输入或选择数据文件！")}));
    }
    {
        kp::test::MessageBoxScript box;
        box.answer(IDOK);
        // /dev/null is no directory, so a folder below it cannot be created whatever rights the
        // test has.
        file->setText(QStringLiteral("/dev/null/sub/out.xls"));
        dlg.OnBegin();
        EXPECT_EQ(box.texts(), QStringList({QStringLiteral("指定的路径不存在，且未能自动创建，请重新指定数据文件！")}));
        EXPECT_TRUE(begin->isEnabled());
    }
    {
        // A name without a folder lands in the application folder, as .xlsx.
        kp::test::MessageBoxScript box;
        box.answer(IDOK);
        file->setText(QStringLiteral("客户.xls"));
        dlg.OnBegin();
        waitDone();
        EXPECT_EQ(file->text(), QDir(app.path()).filePath(QStringLiteral("客户.xlsx")));
        EXPECT_EQ(box.texts(), QStringList({QStringLiteral("导出成功！但由于当前计算机没有安装Excel，所以无法打开刚导出的文件！")}));
    }
    {
        kp::test::MessageBoxScript box;
        // The file from the step before exists now. Answering No must end the attempt without
        // starting an export, so the button is enabled at once.
        box.answer(IDNO);
        dlg.OnBegin();
        EXPECT_EQ(box.texts(), QStringList({QStringLiteral("指定的数据文件已存在，导出到该文件会删除其原有数据，是否继续？")}));
        EXPECT_TRUE(begin->isEnabled());
    }
    {
        // The range checks.
        kp::test::MessageBoxScript box;
        // One answer for each of the two attempts: 5-3 fails on the order, 5-9 on the upper limit,
        // as the list has 6 rows.
        box.answer(IDOK).answer(IDOK);
        static_cast<QRadioButton *>(dlg.Ctrl(CDlgExportQryData::IDC_SETREC))->click();
        static_cast<QLineEdit *>(dlg.Ctrl(CDlgExportQryData::IDC_FIRSTREC))->setText(QStringLiteral("5"));
        static_cast<QLineEdit *>(dlg.Ctrl(CDlgExportQryData::IDC_LASTREC))->setText(QStringLiteral("3"));
        dlg.OnBegin();
        static_cast<QLineEdit *>(dlg.Ctrl(CDlgExportQryData::IDC_LASTREC))->setText(QStringLiteral("9"));
        dlg.OnBegin();
        EXPECT_EQ(box.texts(), QStringList({QStringLiteral("起始记录不能大于结束记录！"), QStringLiteral("结束记录必须介于 1-6 之间！")}));
        static_cast<QRadioButton *>(dlg.Ctrl(CDlgExportQryData::IDC_ALLREC))->click();
    }
    {
        // A long export cancelled at once; a second one waits for the first worker's end.
        for (int k = 7; k <= 30000; ++k)
            list->AddRow({QString::number(k), QStringLiteral("X%1").arg(k), QStringLiteral("客户"), QStringLiteral("1")},
                         QStringLiteral("X%1").arg(k));
        kp::test::MessageBoxScript box;
        box.answer(IDOK);
        file->setText(app.filePath(QStringLiteral("first.xlsx")));
        dlg.OnBegin();
        dlg.OnCancel();
        file->setText(app.filePath(QStringLiteral("second.xlsx")));
        static_cast<QRadioButton *>(dlg.Ctrl(CDlgExportQryData::IDC_SETREC))->click();
        static_cast<QLineEdit *>(dlg.Ctrl(CDlgExportQryData::IDC_FIRSTREC))->setText(QStringLiteral("1"));
        static_cast<QLineEdit *>(dlg.Ctrl(CDlgExportQryData::IDC_LASTREC))->setText(QStringLiteral("2"));
        dlg.OnBegin();
        // The first worker has ended and closed its file before the second began.
        WorkbookReader first;
        ASSERT_TRUE(first.read(app.filePath(QStringLiteral("first.xlsx")))) << qPrintable(first.error());
        // A full export would have 30000 records and a header, 30001 rows; fewer proves that the
        // cancel took effect.
        EXPECT_LT(first.sheets()[0].rows.size(), 30001);
        waitDone();
        WorkbookReader second;
        ASSERT_TRUE(second.read(app.filePath(QStringLiteral("second.xlsx"))));
        EXPECT_EQ(second.sheets()[0].rows.size(), 3);
        EXPECT_EQ(box.texts(), QStringList({QStringLiteral("导出成功！但由于当前计算机没有安装Excel，所以无法打开刚导出的文件！")}));
    }
    kp::test::SaveScreenshot(&dlg, QStringLiteral("export_dialog"));
    dlg.OnQuit();
    // The probe is static, so it is cleared for dialogs made by later tests.
    CDlgExportQryData::SetXlsxAppProbe({});
}

KPVT_ENGINES(ExportTest);

}  // namespace export_test
