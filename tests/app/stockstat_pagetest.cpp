// The stock statistic by material (269) and the project stage cash book (370) in the real main frame
// with the catalogue, on SQLite and PostgreSQL: opened from their navigation nodes, run from the input
// page with a month, a row drilled into down to its bill list, the period the statistic used shown on
// the input page again.
#include "app/MainFrame.h"
#include "core/lists/LeftNavBar.h"
#include "core/forms/PickerDlgs.h"
#include "core/shell/SOInfo.h"
#include "tests/common/ModalDialog.h"

#include <QRadioButton>
#include "tests/app/FramePageTest.h"

namespace stockstat_pagetest {

using kp::test::SaveScreenshot;
using kp::test::SettlePage;
using namespace Qt::StringLiterals;

// Drives statistic views through the real frame: SetUp fills a small ledger and cash book and
// opens the module permissions, openFromNodes clicks its way to a view and leaves it on its input
// page, runWith starts the statistic, and the cell and column readers check the lists level by
// level. Pages load asynchronously, so a step is followed by a wait on m_nPageMode (1 for the
// input page, 5 for the result), on a form field or on a row count before the next one reads
// anything. The module permissions are state outside the fixture, so TearDown takes them back.
class StockStatPage : public kp::test::FramePageTest
{
protected:
    void SetUp() override
    {
        QStringList reset;
        // Each table is emptied before the frame is set up, so the figures below depend only on
        // the rows inserted here. The names are lowercased for the delete statements.
        for (const char *t : {"v_mtrlBill", "materialInfo", "materialType", "cashDayBookRow", "depositDayBookRow", "dayBookOpening", "dayBookDayOpening"})
            reset << u"delete from "_s + QString::fromLatin1(t).toLower();
        // The project '00' is kept; the other projects go, which frees the ids P1 and P2 for the
        // inserts below.
        reset << u"delete from project where projectId<>'00'"_s;
        SetUpFrame(u"stockstatpage"_s, reset, {269, 270, 271, 370, 368, 369, 320, 318, 319}, 1280, 860);
        // The base set-up may have skipped or failed, and the inserts below must not run then.
        if (IsSkipped() || HasFatalFailure())
            return;
        // A negative result means no module for that id, so it must not be used as an index. The
        // array outlives the test; TearDown sets the same entries back to 0.
        for (quint32 d : grantedDOs)
            if (int m = KP_GetDOModule(d); m >= 0)
                KP_GetModuleArray()[m].permitted = 1;
        UseStatView();
        run(u"insert into project (projectId,projectName,operator,isEnable) values ('P1','江景花园','系统管理员','是');"
            "insert into project (projectId,projectName,operator,isEnable) values ('P2','城南小学','系统管理员','是');"
            "insert into materialType (mtrlTypeId,materialType,MT1,MT2,MT3) values (1,'钢材/螺纹钢/HRB400','钢材','螺纹钢','HRB400');"
            "insert into materialInfo (materialInfoId,materialName,mtrlTypeId,spec,unit) values ('M1','钢筋',1,'Φ12','吨');"
            "insert into materialInfo (materialInfoId,materialName,mtrlTypeId,spec,unit) values ('M2','钢筋',1,'Φ16','吨')"_s);
        struct Stock {
            const char *date, *mtrl, *spec, *stock, *bill;
            double in, out;
        };
        // The rows sit on the edges of March 2009: QC-0001 of 1900-01-01 is the opening stock,
        // RK-0002 on the 31st still counts and RK-0003 on 1 April must not. If the April row
        // slipped in, M1 would close at 126 instead of 26.
        const Stock stock[] = {
            {"1900-01-01", "M1", "Φ12", "A库", "QC-0001", 10, 0}, {"2009-03-05", "M1", "Φ12", "A库", "RK-0001", 20, 0},
            {"2009-03-20", "M1", "Φ12", "A库", "CK-0001", 0, 8},  {"2009-03-31", "M1", "Φ12", "B库", "RK-0002", 4, 0},
            {"2009-04-01", "M1", "Φ12", "A库", "RK-0003", 100, 0}, {"2009-03-15", "M2", "Φ16", "A库", "RK-0004", 6, 0},
        };
        // The amount is stored as 0 in each row, so an expected amount such as 2600 has to come
        // from quantity times the price 100. addQtty is in minus out, for example -8 for CK-0001.
        for (const Stock &r : stock)
            run(u"insert into v_mtrlBill (tblName,stockDate,billType,billId,inQtty,outQtty,addQtty,materialInfoId,projectId,stockName,"
                "materialname,spec,unit,price,amount) values ('mtrlInstock',#%1#,'材料入库','%2',%3,%4,%5,'%6','P1','%7','钢筋','%8','吨',100,0)"_s
                    .arg(QLatin1String(r.date), QLatin1String(r.bill)).arg(r.in).arg(r.out).arg(r.in - r.out)
                    .arg(QLatin1String(r.mtrl), QString::fromUtf8(r.stock), QString::fromUtf8(r.spec)));
        struct Cash {
            const char *date, *project, *name, *bill;
            double debit, crebit;
        };
        const Cash cash[] = {
            {"1900-01-01", "P1", "江景花园", "QC-0001", 1000, 0}, {"2010-03-05", "P1", "江景花园", "SK-0001", 500, 0},
            {"2010-03-05", "P1", "江景花园", "FK-0001", 0, 120},  {"2010-03-20", "P1", "江景花园", "FK-0002", 0, 300},
            {"2010-04-02", "P1", "江景花园", "SK-0002", 50, 0},   {"2010-03-10", "P2", "城南小学", "SK-0003", 80, 0},
        };
        // One running number over both projects: on 2010-03-05 SK-0001 gets 2 and FK-0001 gets 3,
        // the order in which the cash test expects that day's rows.
        int order = 0;
        // A side of 0 is written as null, not as 0, so each row has a value in just one of debit
        // and crebit.
        for (const Cash &r : cash)
            run(u"insert into cashDayBookRow (dayBookDate,dayBookOrder,digest,billId,debit,crebit,balance,tblName,projectId,projectName,"
                "soBalance,dbPeriod) values (#%1#,%2,'收支','%3',%4,%5,0,'payIn','%6','%7',0,0)"_s
                    .arg(QLatin1String(r.date)).arg(++order).arg(QLatin1String(r.bill))
                    .arg(r.debit ? QString::number(r.debit) : u"null"_s, r.crebit ? QString::number(r.crebit) : u"null"_s,
                         QLatin1String(r.project), QString::fromUtf8(r.name)));
        SetUserProjects({u"P1"_s, u"江景花园"_s, u"P2"_s, u"城南小学"_s});
    }
    void TearDown() override
    {
        // gtest calls TearDown after a skipped or failed SetUp too, so this loop must also cope
        // with permissions that were never set. It runs before the base TearDown, while grantedDOs
        // and the module array are still as the test used them.
        for (quint32 d : grantedDOs)
            if (int m = KP_GetDOModule(d); m >= 0)
                KP_GetModuleArray()[m].permitted = 0;
        FramePageTest::TearDown();
    }
    CKpMainFrame *makeFrame() override { return programFrameWithBars(); }
    // The statistic opened through the module, group and leaf nodes; its view back on the input page.
    CLVStatView *openFromNodes(const QStringList &nodes, const char *firstInput)
    {
        CLeftNavBar *bar = loadNavBar();
        if (!bar)
            return nullptr;
        clickNodes(bar, nodes);
        EXPECT_TRUE(pumpUntil([&] { return frame->ActiveChildFrame() != nullptr; }, kp::test::kPageIdleCapMs));
        // The cast gives null when the active child holds another kind of view; the callers then
        // stop at their ASSERT_TRUE(v).
        auto *v = frame->ActiveChildFrame() ? qobject_cast<CLVStatView *>(frame->ActiveChildFrame()->GetView()) : nullptr;
        EXPECT_TRUE(v);
        if (!v)
            return nullptr;
        // the leaf runs the statistic of the bar's conditions; its input page is one step back
        EXPECT_TRUE(pumpUntil([&] { return v->m_nPageMode == 5; }, kp::test::kPageIdleCapMs));
        SettlePage();
        EXPECT_TRUE(SaveScreenshot(frame, shot(u"stockstat_%1_opened"_s.arg(v->m_nDOID))));
        v->NavigateTo(u"about:blankbacktoinput"_s);
        EXPECT_TRUE(pumpUntil([&] { return v->m_nPageMode == 1; }, kp::test::kPageIdleCapMs));
        // The page mode alone does not show that the form can be typed into, so the field itself
        // is looked for in the document. The double negation turns the object into a plain true,
        // which js hands back as text.
        EXPECT_TRUE(pumpUntil([&] { return js(v, u"!!(window.frmMain && frmMain.%1)"_s.arg(QLatin1String(firstInput))) == u"true"_s; }, kp::test::kPageIdleCapMs));
        SettlePage();
        return v;
    }
    // Types the period and runs the ordinary statistic; true once the result page stands.
    bool runWith(CLVStatView *v, const char *field, const QString &period)
    {
        // The view must stand on the input page here. If the mode were still 5 from an earlier
        // run, the first wait below would pass at once. A statistic without rows ends in false
        // when the second wait runs out.
        typeInto(v, field, period);
        js(v, u"onStat(1,1)"_s);
        return pumpUntil([&] { return v->m_nPageMode == 5; }, kp::test::kPageIdleCapMs) && pumpUntil([&] { return v->LevelList(0)->GetItemCount() > 0; }, kp::test::kPageIdleCapMs);
    }
    // The cell of the row whose key is given, in the captioned column.
    static QString cell(CLVStatView *v, int level, const QString &key, const char *caption)
    {
        CAdvListCtrl *l = v->LevelList(level);
        const qsizetype col = v->m_arrCols[level].indexOf(QString::fromUtf8(caption));
        for (int r = 0; r < l->GetItemCount(); ++r)
            if (l->GetRowID(r) == key && col >= 0)
                return l->GetItemText(r, int(col) + 1).remove(u',');
        return u"<none>"_s;
    }
    static int rowOf(CAdvListCtrl *l, const QString &key)
    {
        for (int r = 0; r < l->GetItemCount(); ++r)
            if (l->GetRowID(r) == key)
                return r;
        return -1;
    }
    static void clickRow(CAdvListCtrl *l, int row)
    {
        // Catches the -1 that rowOf returns for a missing key. The assertion leaves only this
        // function; the caller goes on to its next wait.
        ASSERT_GE(row, 0);
        const QRect r = l->visualRect(l->model()->index(row, 1));
        QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, r.center());
        SettlePage();
    }
    static QStringList column(CLVStatView *v, int level, const char *caption)
    {
        CAdvListCtrl *l = v->LevelList(level);
        const qsizetype col = v->m_arrCols[level].indexOf(QString::fromUtf8(caption));
        QStringList out;
        // Rows without a key are left out, so the size of the result can be compared with the
        // number of expected data rows.
        for (int r = 0; r < l->GetItemCount(); ++r)
            if (!l->GetRowID(r).isEmpty())
                out << l->GetItemText(r, int(col) + 1);
        return out;
    }
    // Back to the input page: the period the statistic used stands in its field.
    void expectPeriodShown(CLVStatView *v, const char *field, const QString &period)
    {
        v->NavigateTo(u"about:blankbacktoinput"_s);
        ASSERT_TRUE(pumpUntil([&] { return v->m_nPageMode == 1; }, kp::test::kPageIdleCapMs));
        ASSERT_TRUE(pumpUntil([&] { return js(v, u"!!(window.frmMain && frmMain.%1)"_s.arg(QLatin1String(field))) == u"true"_s; }, kp::test::kPageIdleCapMs));
        SettlePage();
        // The typed month comes back as the full range: 2009-03 reads 2009-03-01至2009-03-31.
        EXPECT_EQ(js(v, u"frmMain.%1.value"_s.arg(QLatin1String(field))), period);
    }
};

TEST_P(StockStatPage, StockByMaterialForAMonthDownToTheLedgerRows)
{
    CLVStatView *v = openFromNodes({u"4"_s, u"4_5"_s, u"4_5_269"_s}, "stockDate");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->m_nDOID, 269u);
    EXPECT_TRUE(SaveScreenshot(frame, shot(u"stockstat_269_input"_s)));
    ASSERT_TRUE(runWith(v, "stockDate", u"2009-03"_s));
    // M1: opening 10 before March, 20 + 4 in and 8 out in March, 26 at its end; M2: 6 in
    EXPECT_EQ(cell(v, 0, u"M1"_s, "期初数量").toDouble(), 10);
    EXPECT_EQ(cell(v, 0, u"M1"_s, "入库数量").toDouble(), 24);
    EXPECT_EQ(cell(v, 0, u"M1"_s, "出库数量").toDouble(), 8);
    EXPECT_EQ(cell(v, 0, u"M1"_s, "期末数量").toDouble(), 26);
    EXPECT_EQ(cell(v, 0, u"M1"_s, "期末金额").toDouble(), 2600);
    EXPECT_EQ(cell(v, 0, u"M2"_s, "期末数量").toDouble(), 6);
    // M1 chosen: its stocks with the month's figures
    CAdvListCtrl *materials = v->LevelList(0), *stocks = v->LevelList(1), *bills = v->LevelList(2);
    clickRow(materials, rowOf(materials, u"M1"_s));
    ASSERT_TRUE(pumpUntil([&] { return column(v, 1, "仓库").size() == 2; }, kp::test::kPageIdleCapMs));
    // Stock A holds 10 + 20 - 8 = 22 and B the 4 of the 31st, together the 26 of the level above.
    EXPECT_EQ(cell(v, 1, u"M1|A库"_s, "期末数量").toDouble(), 22);
    EXPECT_EQ(cell(v, 1, u"M1|B库"_s, "期末数量").toDouble(), 4);
    // the stock A chosen: its ledger rows of March
    clickRow(stocks, rowOf(stocks, u"M1|A库"_s));
    // Four ledger rows belong to M1 in stock A, but the opening row and the April row lie outside
    // the month, which leaves two.
    ASSERT_TRUE(pumpUntil([&] { return column(v, 2, "单据编号").size() == 2; }, kp::test::kPageIdleCapMs)) << qPrintable(column(v, 2, "单据编号").join(u','));
    QStringList billIds = column(v, 2, "单据编号");
    // Sorted because the order of the ledger rows is not part of this check.
    billIds.sort();
    EXPECT_EQ(billIds, (QStringList{u"CK-0001"_s, u"RK-0001"_s}));
    EXPECT_GT(bills->GetItemCount(), 0);
    EXPECT_TRUE(SaveScreenshot(frame, shot(u"stockstat_269_result"_s)));
    expectPeriodShown(v, "stockDate", u"2009-03-01至2009-03-31"_s);
    EXPECT_TRUE(SaveScreenshot(frame, shot(u"stockstat_269_back"_s)));
    expectNoScriptErrors(v);
    closeAll();
}

TEST_P(StockStatPage, ProjectStageCashForAMonthDownToTheBookRows)
{
    CLVStatView *v = openFromNodes({u"7"_s, u"7_6"_s, u"7_6_370"_s}, "dayBookDate");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->m_nDOID, 370u);
    ASSERT_TRUE(runWith(v, "dayBookDate", u"2010-03"_s));
    // P1: 500 in, 420 out in March, 1000 + 80 at its end; P2: 80
    EXPECT_EQ(cell(v, 0, u"P1"_s, "收入").toDouble(), 500);
    EXPECT_EQ(cell(v, 0, u"P1"_s, "支出").toDouble(), 420);
    EXPECT_EQ(cell(v, 0, u"P1"_s, "阶段余额").toDouble(), 80);
    EXPECT_EQ(cell(v, 0, u"P1"_s, "期末余额").toDouble(), 1080);
    EXPECT_EQ(cell(v, 0, u"P2"_s, "期末余额").toDouble(), 80);
    // P1 chosen: its days of March; the 5th chosen: that day's two rows
    CAdvListCtrl *projects = v->LevelList(0), *days = v->LevelList(1);
    clickRow(projects, rowOf(projects, u"P1"_s));
    // P1 has three rows in March, two of them on the 5th, so the second level groups them into two
    // days.
    ASSERT_TRUE(pumpUntil([&] { return column(v, 1, "日期").size() == 2; }, kp::test::kPageIdleCapMs)) << qPrintable(column(v, 1, "日期").join(u','));
    EXPECT_EQ(column(v, 1, "日期"), (QStringList{u"2010-03-05"_s, u"2010-03-20"_s}));
    // Row 0 is the 5th, as the comparison just above has made sure.
    clickRow(days, 0);
    ASSERT_TRUE(pumpUntil([&] { return column(v, 2, "单据编号").size() == 2; }, kp::test::kPageIdleCapMs)) << qPrintable(column(v, 2, "单据编号").join(u','));
    EXPECT_EQ(column(v, 2, "单据编号"), (QStringList{u"SK-0001"_s, u"FK-0001"_s}));
    EXPECT_TRUE(SaveScreenshot(frame, shot(u"stockstat_370_result"_s)));
    expectPeriodShown(v, "dayBookDate", u"2010-03-01至2010-03-31"_s);
    expectNoScriptErrors(v);
    closeAll();
}

// The rent stage statistic's date field: a double-click opens the date picker over the input page; the
// period taken stands in the field and the statistic runs over it.
TEST_P(StockStatPage, InputPageDatePickerFillsThePeriod)
{
    CLVStatView *v = openFromNodes({u"5"_s, u"5_2"_s, u"5_2_320"_s}, "billDate");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->m_nDOID, 320u);
    // The first function opens the dialog from the page's own handler, the second works on it
    // while it is open.
    EXPECT_TRUE(kp::test::onModal<CDlgDate>([&] { js(v, u"frmMain.billDate.ondblclick()"_s); }, [&](CDlgDate *d) {
        d->StartPicker()->setDate(QDate(2026, 11, 1));
        const QList<QRadioButton *> radios = d->findChildren<QRadioButton *>();
        // Guards the access to the second button below.
        ASSERT_EQ(radios.size(), 2);
        // The second button is chosen before the end date is set; the field then receives a range
        // with both dates.
        radios.at(1)->click();
        d->EndPicker()->setDate(QDate(2026, 11, 30));
        EXPECT_TRUE(SaveScreenshot(d, shot(u"stockstat_320_datepicker"_s)));
        d->OnOK();
    }));
    ASSERT_TRUE(pumpUntil([&] { return js(v, u"frmMain.billDate.value"_s) == u"2026-11-01至2026-11-30"_s; }, kp::test::kPageIdleCapMs))
        << qPrintable(js(v, u"document.body ? document.body.innerText : ''"_s));
    // Taking a period only fills the field; the statistic has not started yet.
    EXPECT_EQ(v->m_nPageMode, 1);
    // runWith is not used here: it would type over the picked period and then wait for result
    // rows, while SetUp inserts no rent bills. The check is therefore that the result page names
    // the start date.
    js(v, u"onStat(1,1)"_s);
    EXPECT_TRUE(pumpUntil([&] { return v->m_nPageMode == 5; }, kp::test::kPageIdleCapMs));
    SettlePage();
    EXPECT_TRUE(SaveScreenshot(frame, shot(u"stockstat_320_result"_s)));
    EXPECT_TRUE(js(v, u"document.body.innerText"_s).contains(u"2026-11-01"_s)) << qPrintable(js(v, u"document.body.innerText"_s));
    expectNoScriptErrors(v);
    closeAll();
}

// Runs each test of the fixture once per engine, with the engine's name as the suffix of the test
// name.
INSTANTIATE_TEST_SUITE_P(Engines, StockStatPage, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         [](const ::testing::TestParamInfo<DbEngine> &i) { return TestDb::engineName(i.param); });

} // namespace stockstat_pagetest
