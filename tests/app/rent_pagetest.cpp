// The rent module in the real browser engine inside the main frame, on SQLite and PostgreSQL: a
// rent contract (295) with its rent, compensation and surcharge prices, a rent-in of two materials
// with a surcharge (303), a partial return with a lost piece (308) and a stop bill (315) typed and
// saved, their ledger rows checked; the rent-in modified, the return deleted; the month statistic
// (317) run over them. Screenshots.
#include "tests/app/FramePageTest.h"

#include "core/views/LVStatView.h"
#include "core/views/MainDetailView.h"

namespace rent_pagetest {

using kp::test::MessageBoxScript;
using kp::test::SaveScreenshot;
using kp::test::SettlePage;
using namespace Qt::StringLiterals;

// Types rent bills into their real pages, saves them, and compares the posted rows with figures
// worked out by hand. The fixture empties the tables and opens the frame; its typing helpers look
// up the generated control names of a detail table, add rows until the wanted one exists and let
// the page settle after an entry. The main test is one chain: the contract's id is typed into
// rent-in, return and stop, and later checks rest on balances that earlier saves left, so its
// steps cannot be reordered. The other two tests cover the material pickers and refused input.
enum : quint32 {
    DO_CONTRACT = 295, DO_PRICE = 296, DO_SOLPRICE = 298, DO_SURPRICE = 300, DO_CONTINFO = 302, DO_RENTIN = 303,
    DO_RENTIN_DET = 304, DO_RENTIN_SUR = 306, DO_RETURN = 308, DO_RETURN_DET = 309, DO_SOLATIUM = 311, DO_RETURN_SUR = 313,
    DO_STOP = 315, DO_MONTH = 317, DO_MONTH_DET = 318, DO_BILLS = 319
};

class RentPage : public kp::test::FramePageTest
{
protected:
    // The reset statements are handed to SetUpFrame and the seed rows are inserted after it, so
    // the seeds survive the reset. A new table that a test writes to belongs in the list as well.
    void SetUp() override
    {
        QStringList reset;
        // Several checks read a table without naming a bill, such as the contract id taken as the
        // first row of riContract, or the plain row counts. A row left by an earlier test or
        // engine run would change those results, so bills, details, postings and settings are
        // emptied together.
        for (const char *t : {"provider", "riContract", "RIPriceDet", "RISolPriceDet", "RISurPriceDet", "mtrlRentIn", "mtrlRentInDet", "RISurchargeDet",
                              "RIReturn", "RIReturnDet", "RIRSolatiumDet", "RIRSurchargeDet", "RIStopBill", "RISettle", "v_RISettle",
                              "v_RISettle_copy", "v_riDayPrice", "v_mtrlBill", "v_spoBill", "v_dayProjCost", "materialInfo", "surchargeInfo",
                              "solatiumInfo", "stockInfo", "mtrlStockInvt", "_tq_oplog", "_tq_sysmodcfg", "billauditstate", "_tq_auditcfg"})
            reset << u"delete from "_s + QString::fromLatin1(t).toLower();
        // Project '00' is kept while other projects go. The "if exists" lets the reset pass on a
        // database in which _tq_billidseq has not been created yet.
        reset << u"delete from project where projectId<>'00'"_s << u"drop table if exists _tq_billidseq"_s;
        SetUpFrame(u"rentpage"_s, reset,
                   {DO_CONTRACT, DO_PRICE, DO_SOLPRICE, DO_SURPRICE, DO_CONTINFO, DO_RENTIN, DO_RENTIN_DET, DO_RENTIN_SUR, DO_RETURN,
                    DO_RETURN_DET, DO_SOLATIUM, DO_RETURN_SUR, DO_STOP, DO_MONTH, DO_MONTH_DET, DO_BILLS, 50, 53, 402, 403, 404, 407,
                    408, 409},
                   1280, 860);
        // A skip or a fatal failure inside SetUpFrame only returns from that function. Without
        // this check the seeds would run on a database and frame that were not set up.
        if (IsSkipped() || HasFatalFailure())
            return;
        UseStatView();
        // These are the records that linked entries are looked up in. The prices are chosen for
        // easy sums: one trip of transport is 50, and two lost metres of M1 at 20 are 40. Both
        // materials have riMtrl='是', which the picker test relies on.
        run(u"insert into materialInfo (materialInfoId,materialName,spec,unit,riMtrl,isDamage,qRate,rentPriceUnit) values ('M1','钢管','Φ48','米','是','是',1,'米/天');"
            "insert into materialInfo (materialInfoId,materialName,spec,unit,riMtrl,isDamage,qRate,rentPriceUnit) values ('M2','扣件','直角','个','是','否',1,'个/天');"
            "insert into project (projectId,projectName,operator) values ('P1','蓝湾花园','系统管理员');"
            "insert into provider (providerId,provider) values ('GYS-1','宏达租赁');"
            "insert into surchargeInfo (surchargeName,unit,price) values ('运输费','车次',50);"
            "insert into solatiumInfo (materialInfoId,materialName,solatiumName,unit,price) values ('M1','钢管','丢失','米',20)"_s);
    }
    // The rent ledger of the contract: kind, date, material, batch, returned, on rent.
    QStringList ledger()
    {
        // The date is cut to its ten characters in each engine's own way, so one expected text
        // serves both. Rows without a material name, the markers a stop bill writes, are left out.
        // Within a day billOrder decides the sequence.
        return table(u"select tblName,%1,mtrlName,outQtty,inQtty,onrentQtty,billOrder from v_RISettle where mtrlName is not null "
                     "order by mtrlName,thisDate,billOrder"_s.arg(pg() ? u"to_char(thisDate,'YYYY-MM-DD')"_s : u"substr(thisDate,1,10)"_s));
    }
    // The name of the control of `field` in the n-th row (from 0) of the detail table of `detail`.
    static QString rowCtrl(CCtrlAndWBView *v, quint32 detail, const char *field, int n)
    {
        // Collects the controls whose name is the field, an underscore and digits only, in
        // document order, and returns the n-th. So n is a position on the page and not the number
        // in the name. A missing table or too few rows gives an empty string, which the typing
        // helpers take as a sign to add a row.
        return js(v, u"(function(){var t=document.getElementById('DataTable%1'); if(!t) return '';"
                     "var e=t.querySelectorAll('[name^=\"%2_\"]'); var out=[];"
                     "for(var i=0;i<e.length;i++) if(/^%2_[0-9]+$/.test(e[i].name)) out.push(e[i].name);"
                     "return out.length>%3?out[%3]:'';})()"_s.arg(detail).arg(QLatin1String(field)).arg(n));
    }
    // Types into the n-th row of a detail table, adding rows as the user does.
    void typeRow(CCtrlAndWBView *v, quint32 detail, int n, const QList<std::pair<const char *, QString>> &values)
    {
        // The first field decides whether row n exists, so `values` must not be empty. At most
        // three rows are added; if the row is still missing then, the assertion below reports it
        // instead of the loop running on.
        for (int tries = 0; tries < 3 && rowCtrl(v, detail, values.first().first, n).isEmpty(); ++tries) {
            js(v, u"onAddRow_%1()"_s.arg(detail));
            SettlePage();
        }
        for (const auto &[field, value] : values) {
            const QString name = rowCtrl(v, detail, field, n);
            // A fatal assertion in a helper ends only the helper. The calling test goes on, and
            // its later checks fail too.
            ASSERT_FALSE(name.isEmpty()) << field << " row " << n << " of " << detail;
            typeInto(v, name, value);
            SettlePage();
        }
    }
    // Types a linked value and waits for the page to fill `filled` from its record.
    void typeLinked(CCtrlAndWBView *v, const QString &name, const QString &value, const QString &filled, const QString &expect)
    {
        typeInto(v, name, value);
        // Waits for the looked-up value itself instead of a fixed time, up to the idle cap. A
        // wrong or missing fill is a non-fatal failure whose message shows what the control held.
        EXPECT_TRUE(pumpUntil([&] { return js(v, u"frmMain.elements['%1'].value"_s.arg(filled)) == expect; }, kp::test::kPageIdleCapMs))
            << qPrintable(name) << " -> " << qPrintable(filled) << ": " << qPrintable(js(v, u"frmMain.elements['%1'].value"_s.arg(filled)));
        SettlePage();
    }
    // `field` and `filled` are field names in the same row n; their control names are resolved
    // once the row exists. For example, M1 typed into materialInfoId of row 0 must bring 钢管 into
    // materialName of row 0.
    void typeRowLinked(CCtrlAndWBView *v, quint32 detail, int n, const char *field, const QString &value, const char *filled,
                       const QString &expect)
    {
        for (int tries = 0; tries < 3 && rowCtrl(v, detail, field, n).isEmpty(); ++tries) {
            js(v, u"onAddRow_%1()"_s.arg(detail));
            SettlePage();
        }
        const QString name = rowCtrl(v, detail, field, n);
        ASSERT_FALSE(name.isEmpty()) << field;
        typeLinked(v, name, value, rowCtrl(v, detail, filled, n), expect);
    }
    bool modifyPageStands(CMainDetailView *v)
    {
        // Two states must agree: the view's mode, held in C++, and the beInited value, held in the
        // page's form. Waiting for the mode alone could let typing start before the page reports
        // itself ready.
        return pumpUntil([&] { return v->m_nCurrMode == KP_PM_MODIFY && js(v, u"frmMain.beInited.value"_s) == "1"_L1; }, kp::test::kPageIdleCapMs);
    }
    QString shot(const char *name) const { return FramePageTest::shot(u"rent_"_s + QLatin1String(name)); }

    // The contract HT with its prices: 钢管 0.05 and 扣件 0.01 a day, 钢管 lost 20, transport 50 a trip.
    QString typeContract()
    {
        // The function returns a value, so the ASSERT macros cannot be used in it. A page that
        // does not open gives an empty id, and the caller asserts on that.
        auto *v = openDO<CMainDetailView>(DO_CONTRACT, "projectName");
        if (!v)
            return {};
        typeInto(v, "projectId", u"P1"_s);
        typeInto(v, "projectName", u"蓝湾花园"_s);
        typeInto(v, "providerId", u"GYS-1"_s);
        typeInto(v, "provider", u"宏达租赁"_s);
        typeInto(v, "dayCountType", u"算头不算尾"_s);
        typeInto(v, "beginDate", u"2026-11-01"_s);
        typeRow(v, DO_PRICE, 0, {{"materialName", u"钢管"_s}, {"rentPriceUnit", u"米/天"_s}, {"rentPrice", u"0.05"_s}, {"planQtty", u"500"_s}});
        // planQtty is left untyped here; the price list check later expects the empty last field
        // in "new|扣件|0.01|".
        typeRow(v, DO_PRICE, 1, {{"materialName", u"扣件"_s}, {"rentPriceUnit", u"个/天"_s}, {"rentPrice", u"0.01"_s}});
        typeRow(v, DO_SOLPRICE, 0, {{"solatiumName", u"丢失"_s}, {"dmMtrlId", u"M1"_s}, {"dmMtrlName", u"钢管"_s}, {"dmMtrlSpec", u"Φ48"_s},
                                    {"solatiumUnit", u"米"_s}, {"solatiumPrice", u"20"_s}});
        typeRow(v, DO_SURPRICE, 0, {{"surchargeName", u"运输费"_s}, {"surchargeUnit", u"车次"_s}, {"surchargePrice", u"50"_s}});
        SettlePage();
        EXPECT_TRUE(SaveScreenshot(frame, shot("contract")));
        saveAndStay(v);
        expectNoScriptErrors(v);
        // The reset emptied riContract, so the first row is the contract just saved. If nothing
        // was stored, value(0) gives an empty string and the test stops at its first assertion.
        return rows(u"select riContractId from riContract"_s).value(0);
    }
};

// Follows the pipes' balance through the whole life of the bills: 100 rented, 62 after 38
// returned, 60 after 2 lost; with the rent-in raised to 120 the return ends at 80; with the return
// deleted it is 120 again. Each step needs the saved bills before it.
TEST_P(RentPage, ContractBillsTypedSavedModifiedAndDeleted)
{
    const QString ht = typeContract();
    ASSERT_FALSE(ht.isEmpty());
    EXPECT_TRUE(ht.startsWith(u"ZRHT-"_s)) << qPrintable(ht);
    EXPECT_EQ(table(u"select projectId,provider,dayCountType,isEnd from riContract"_s), QStringList{u"P1|宏达租赁|算头不算尾|否"_s});
    // the contract's price list is the next settlement's
    EXPECT_EQ(table(u"select RISettleId,materialName,rentPrice,planQtty from v_riDayPrice order by materialName desc"_s),
              QStringList({u"new|钢管|0.05|500"_s, u"new|扣件|0.01|"_s}));
    EXPECT_EQ(table(u"select dmMtrlId,dmMtrlName,dmMtrlSpec,solatiumName,solatiumPrice from RISolPriceDet"_s),
              QStringList{u"M1|钢管|Φ48|丢失|20"_s});

    // a rent-in of 100 pipes and 200 clamps with one trip of transport
    auto *in = openDO<CMainDetailView>(DO_RENTIN, "riContractId");
    ASSERT_TRUE(in);
    typeInto(in, "rentInDate", u"2026-11-05"_s);
    typeLinked(in, u"riContractId"_s, ht, u"projectName"_s, u"蓝湾花园"_s);
    EXPECT_EQ(js(in, u"frmMain.provider.value"_s), u"宏达租赁"_s);
    typeRowLinked(in, DO_RENTIN_DET, 0, "materialInfoId", u"M1"_s, "materialName", u"钢管"_s);
    // Row 0 exists already, so typeRow adds nothing and types into the row that the material link
    // has just filled.
    typeRow(in, DO_RENTIN_DET, 0, {{"inPiece", u"100"_s}});
    typeRowLinked(in, DO_RENTIN_DET, 1, "materialInfoId", u"M2"_s, "materialName", u"扣件"_s);
    typeRow(in, DO_RENTIN_DET, 1, {{"inPiece", u"200"_s}});
    typeRowLinked(in, DO_RENTIN_SUR, 0, "surchargeName", u"运输费"_s, "surchargePrice", u"50"_s);
    typeRow(in, DO_RENTIN_SUR, 0, {{"surchargeQtty", u"1"_s}});
    SettlePage();
    // Only inPiece was typed; the page itself has to put the 100 into inQtty.
    EXPECT_EQ(js(in, u"frmMain.elements['%1'].value"_s.arg(rowCtrl(in, DO_RENTIN_DET, "inQtty", 0))).toDouble(), 100);
    // The bill's total is the surcharge alone, 1 trip at 50. The rent does not enter it, since it
    // depends on days not yet passed.
    EXPECT_EQ(js(in, u"frmMain.totalAmount.value"_s).toDouble(), 50);
    EXPECT_TRUE(SaveScreenshot(frame, shot("rentin")));
    saveAndStay(in);
    expectNoScriptErrors(in);
    const QString rin = rows(u"select rentInId from mtrlRentIn"_s).value(0);
    ASSERT_TRUE(rin.startsWith(u"CLZR-"_s)) << qPrintable(rin);
    // The rented quantity stands in outQtty and the balance in onrentQtty. Each material has its
    // own balance and its own order count within the day, which is why both rows have order 1.
    EXPECT_EQ(ledger().join(u' ').toStdString(), "mtrlRentIn|2026-11-05|扣件|200|0|200|1 mtrlRentIn|2026-11-05|钢管|100|0|100|1");
    EXPECT_EQ(table(u"select projectId,actCost from v_dayProjCost where tblName='mtrlRentIn'"_s), QStringList{u"P1|50"_s});
    EXPECT_EQ(table(u"select projectId,totalAmount from v_spoBill where tblName='mtrlRentIn'"_s), QStringList{u"P1|50"_s});

    // a partial return of 40 pipes, 2 of them lost (compensation 40), 1 trip of transport
    auto *ret = openDO<CMainDetailView>(DO_RETURN, "riContractId");
    ASSERT_TRUE(ret);
    typeInto(ret, "RIReturnDate", u"2026-11-20"_s);
    typeLinked(ret, u"riContractId"_s, ht, u"projectName"_s, u"蓝湾花园"_s);
    typeRowLinked(ret, DO_RETURN_DET, 0, "materialInfoId", u"M1"_s, "materialName", u"钢管"_s);
    // The 40 pipes are split over two detail tables: 38 come back here and 2 are entered below as
    // lost, which also end their rent.
    typeRow(ret, DO_RETURN_DET, 0, {{"outPiece", u"38"_s}});
    typeRowLinked(ret, DO_SOLATIUM, 0, "solatiumName", u"丢失"_s, "dmMtrlName", u"钢管"_s);
    typeRow(ret, DO_SOLATIUM, 0, {{"dmPiece", u"2"_s}, {"isLost", u"是"_s}});
    typeRowLinked(ret, DO_RETURN_SUR, 0, "surchargeName", u"运输费"_s, "surchargePrice", u"50"_s);
    typeRow(ret, DO_RETURN_SUR, 0, {{"surchargeQtty", u"1"_s}});
    SettlePage();
    // 2 lost metres at 20 plus 1 trip at 50 give 90, the amount that must also reach the payable
    // row checked below.
    EXPECT_EQ(js(ret, u"frmMain.totalAmount.value"_s).toDouble(), 90);
    EXPECT_TRUE(SaveScreenshot(frame, shot("return")));
    saveAndStay(ret);
    expectNoScriptErrors(ret);
    const QString rid = rows(u"select RIReturnId from RIReturn"_s).value(0);
    ASSERT_TRUE(rid.startsWith(u"CLHZ-"_s)) << qPrintable(rid);
    EXPECT_EQ(table(u"select dmMtrlId,dmMtrlName,dmQtty,solatiumAmt,isLost from RIRSolatiumDet"_s), QStringList{u"M1|钢管|2|40|是"_s});
    // The return writes two rows on one day: 38 returned leaves 100 - 38 = 62, then 2 lost leaves
    // 60. billOrder 1 and 2 keep them in that order; swapped, the balances would not follow from
    // each other.
    EXPECT_EQ(ledger().join(u' ').toStdString(), "mtrlRentIn|2026-11-05|扣件|200|0|200|1 mtrlRentIn|2026-11-05|钢管|100|0|100|1 "
                                                  "RIReturn|2026-11-20|钢管|0|38|62|1 RIReturn|2026-11-20|钢管|0|2|60|2");
    EXPECT_EQ(table(u"select projectId,totalAmount from v_spoBill where tblName='RIReturn'"_s), QStringList{u"P1|90"_s});

    // a stop from 12-01 to 12-10: rows at its begin and the day after its end
    auto *stop = openDO<CCtrlAndWBView>(DO_STOP, "riContractId");
    ASSERT_TRUE(stop);
    typeLinked(stop, u"riContractId"_s, ht, u"projectName"_s, u"蓝湾花园"_s);
    typeInto(stop, "beginDate", u"2026-12-01"_s);
    typeInto(stop, "endDate", u"2026-12-10"_s);
    typeInto(stop, "stopReason", u"停工待料"_s);
    SettlePage();
    EXPECT_TRUE(SaveScreenshot(frame, shot("stop")));
    saveAndStay(stop);
    expectNoScriptErrors(stop);
    // Order -1 marks the begin rows of a stop. They carry the balance at that time, 200 clamps
    // untouched by the return and 60 pipes.
    EXPECT_EQ(table(u"select tblName,mtrlName,onrentQtty from v_RISettle where tblName='RIStopBill' and mtrlName is not null and billOrder=-1 "
                    "order by mtrlName"_s),
              QStringList({u"RIStopBill|扣件|200"_s, u"RIStopBill|钢管|60"_s}));
    // Order -2 marks the rows of the day after the stop's end, one for each of the two materials.
    // The name condition leaves out the marker row.
    EXPECT_EQ(rows(u"select count(*) from v_RISettle where tblName='RIStopBill' and billOrder=-2 and mtrlName is not null"_s), QStringList{u"2"_s});

    // the rent-in modified: 120 pipes; the whole bill posted again
    in->NavigateTo(u"about:blank"_s);
    ASSERT_TRUE(waitInput(in, "riContractId"));
    ASSERT_EQ(queryAll(in), 1);
    openRow(in, 0);
    ASSERT_TRUE(modifyPageStands(in));
    typeRow(in, DO_RENTIN_DET, 0, {{"inPiece", u"120"_s}});
    SettlePage();
    EXPECT_TRUE(SaveScreenshot(frame, shot("rentin_modify")));
    {
        // The answer is queued before the click, since the save raises its message box while the
        // test pumps events. The block ends the script's life before the next step.
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        click(in, "a_save");
        ASSERT_TRUE(pumpUntil([&] { return boxes.count() == 1; }, kp::test::kPageIdleCapMs));
        EXPECT_EQ(boxes.last().text, u"保存成功！"_s);
    }
    // Only the rent-in was edited, yet the return's rows must move with it: 120 - 38 - 2 = 80.
    // This shows that later rows of the material are posted again and not just the changed bill.
    EXPECT_EQ(table(u"select onrentQtty from v_RISettle where tblName='mtrlRentIn' and mtrlName='钢管'"_s), QStringList{u"120"_s});
    EXPECT_EQ(table(u"select onrentQtty from v_RISettle where tblName='RIReturn' and billOrder=2"_s), QStringList{u"80"_s});

    // the month statistic over them: the project's quantities
    CLVStatView *stat = runStat(DO_MONTH);
    ASSERT_TRUE(stat);
    CAdvListCtrl *first = stat->LevelList(0);
    ASSERT_TRUE(first);
    ASSERT_TRUE(pumpUntil([&] { return first->GetItemCount() >= 1; }, kp::test::kPageIdleCapMs));
    QStringList shown;
    // The cells of the first row are gathered so that the check does not depend on the column in
    // which the project's name stands.
    for (int k = 0; k < first->GetColumnCount(); ++k)
        shown << first->GetItemText(0, k);
    EXPECT_TRUE(shown.contains(u"蓝湾花园"_s)) << qPrintable(shown.join(u'|'));
    // the project's month and the month's bills below it
    CAdvListCtrl *months = stat->LevelList(1), *bills = stat->LevelList(2);
    ASSERT_TRUE(months && bills);
    // Two bills are expected below the month, the rent-in and the return; the stop bill falls in
    // December and moves no quantity.
    EXPECT_TRUE(pumpUntil([&] { return months->GetItemCount() >= 1 && bills->GetItemCount() >= 2; }, kp::test::kPageIdleCapMs));
    EXPECT_EQ(months->GetItemText(0, 1), u"2026-11"_s);
    SettlePage();
    EXPECT_TRUE(SaveScreenshot(frame, shot("month")));
    // Worked out from the bills: 2 bills, 120 + 200 = 320 rented, 38 returned, 2 lost, 320 - 40 =
    // 280 still on rent, two trips of 50 as surcharge and 2 × 20 as compensation.
    EXPECT_EQ(table(u"select billCount,rentInQtty,returnQtty,lostQtty,onrentQtty,surchargeAmount,solatiumAmount from v_mtrlRIMonthProj"_s),
              QStringList{u"2|320|38|2|280|100|40"_s});
    EXPECT_EQ(table(u"select statMonth,sum(rentInQtty),sum(returnQtty) from v_mtrlRIMonthStat group by statMonth"_s), QStringList{u"2026-11|320|38"_s});

    // the return deleted from its list: its ledger rows and its payable go, the rent-in's stay
    ret->NavigateTo(u"about:blank"_s);
    ASSERT_TRUE(waitInput(ret, "riContractId"));
    ASSERT_EQ(queryAll(ret), 1);
    deleteAll(ret);
    EXPECT_EQ(rows(u"select count(*) from v_RISettle where tblName='RIReturn'"_s), QStringList{u"0"_s});
    EXPECT_EQ(rows(u"select count(*) from v_spoBill where tblName='RIReturn'"_s), QStringList{u"0"_s});
    EXPECT_EQ(rows(u"select count(*) from RIRSolatiumDet"_s), QStringList{u"0"_s});
    // The stop's begin row held 60 when it was saved. With no return before it, it must now show
    // the whole 120, so a deletion also corrects rows of other bills.
    EXPECT_EQ(table(u"select onrentQtty from v_RISettle where tblName='RIStopBill' and mtrlName='钢管' and billOrder=-1"_s), QStringList{u"120"_s});
}

// Letters in a quantity, a date that is no date, a quote in a price's memo: a clear message and
// nothing stored or posted (the quote is stored as typed).
// The material pickers of the rent contract's prices, the rent-in and the return list the rent
// materials only.
TEST_P(RentPage, MaterialPickersListRentMaterialsOnly)
{
    // M3 is marked riMtrl='否', while M1 and M2 are marked '是'. That mark is what must keep it out
    // of the pickers.
    run(u"insert into materialInfo (materialInfoId,materialName,spec,unit,riMtrl) values ('M3','水泥','P.O42.5','吨','否')"_s);
    run(u"insert into riContract (riContractId,projectId,projectName,providerId,provider,dayCountType,isEnd) "
        "values ('ZRHT-T1','P1','蓝湾花园','GYS-1','宏达租赁','算头算尾','否')"_s);
    // For each bill: the detail table with the picker, the control to wait for when the page
    // opens, and the field of row 0 whose picker is opened.
    const struct { quint32 bill, detail; const char *first, *field; } pickers[] = {
        {DO_CONTRACT, DO_PRICE, "projectName", "materialName"},
        {DO_RENTIN, DO_RENTIN_DET, "riContractId", "materialInfoId"},
        {DO_RETURN, DO_RETURN_DET, "riContractId", "materialInfoId"},
    };
    for (const auto &k : pickers) {
        SCOPED_TRACE(k.bill);
        auto *v = openDO<CMainDetailView>(k.bill, k.first);
        ASSERT_TRUE(v);
        const QString ctrl = rowCtrl(v, k.detail, k.field, 0);
        ASSERT_FALSE(ctrl.isEmpty());
        // Both rent materials must be in the list before the absence of 水泥 means anything; an
        // empty picker would pass the second check alone.
        const QString listed = pickRow(v, ctrl, u"钢管"_s, shot(QByteArray("picker_" + QByteArray::number(k.bill)).constData())).join(u',');
        EXPECT_TRUE(listed.contains(u"钢管"_s) && listed.contains(u"扣件"_s)) << qPrintable(listed);
        EXPECT_FALSE(listed.contains(u"水泥"_s)) << qPrintable(listed);
        closeAll();
    }
}

TEST_P(RentPage, BadInputIsRefusedAndQuotesAreKept)
{
    // The contract is inserted directly, so the rent-in has something to link to without typing
    // the contract page first.
    run(u"insert into riContract (riContractId,projectId,projectName,providerId,provider,dayCountType,isEnd) "
        "values ('ZRHT-T1','P1','蓝湾花园','GYS-1','宏达租赁','算头算尾','否')"_s);
    auto *in = openDO<CMainDetailView>(DO_RENTIN, "riContractId");
    ASSERT_TRUE(in);
    typeLinked(in, u"riContractId"_s, u"ZRHT-T1"_s, u"projectName"_s, u"蓝湾花园"_s);
    typeRowLinked(in, DO_RENTIN_DET, 0, "materialInfoId", u"M1"_s, "materialName", u"钢管"_s);
    // The first value has letters in a number; the second has the right shape but names a day
    // February does not have. The caption is the field's label, which the message must contain so
    // the user knows what to correct.
    const struct { const char *field; const char *value; const char *caption; } cases[] = {
        {"inPiece", "12a", "租入件数"}, {"rentInDate", "2026-02-30", "租入日期"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.field);
        // Both fields are set back to good values before one is spoilt. Otherwise the second case
        // could be refused because of the first one's leftover "12a".
        typeRow(in, DO_RENTIN_DET, 0, {{"inPiece", u"10"_s}});
        typeInto(in, "rentInDate", u"2026-11-05"_s);
        // inPiece is a detail field whose control name must be looked up by row; rentInDate is a
        // head field with a control of that very name.
        if (QByteArray(c.field) == "inPiece")
            typeRow(in, DO_RENTIN_DET, 0, {{"inPiece", QString::fromUtf8(c.value)}});
        else
            typeInto(in, c.field, QString::fromUtf8(c.value));
        MessageBoxScript boxes;
        // The number of boxes is not fixed here, so whatever comes is answered with OK; a box left
        // open would hold up the page.
        boxes.answerRest(IDOK);
        click(in, "a_save");
        ASSERT_TRUE(pumpUntil([&] { return boxes.count() >= 1; }, kp::test::kPageIdleCapMs));
        SettlePage();
        EXPECT_TRUE(boxes.texts().join(u'|').contains(QString::fromUtf8(c.caption))) << qPrintable(boxes.texts().join(u'|'));
        // A refused save must leave no trace in either place: no bill head stored and no ledger
        // row posted.
        EXPECT_EQ(rows(u"select count(*) from mtrlRentIn"_s), QStringList{u"0"_s});
        EXPECT_EQ(rows(u"select count(*) from v_RISettle"_s), QStringList{u"0"_s});
    }
    // a quote in the contract's price memo is kept as typed
    auto *ct = openDO<CMainDetailView>(DO_CONTRACT, "projectName");
    ASSERT_TRUE(ct);
    typeInto(ct, "projectId", u"P1"_s);
    typeInto(ct, "projectName", u"蓝湾花园"_s);
    typeInto(ct, "providerId", u"GYS-1"_s);
    typeInto(ct, "provider", u"宏达租赁"_s);
    // A single quote ends a text literal in SQL, so an unescaped memo would break the insert. It
    // passes through two writes, the contract's detail row and its copy in the price list, and
    // both are compared.
    typeRow(ct, DO_PRICE, 0, {{"materialName", u"钢管"_s}, {"rentPrice", u"0.05"_s}, {"riPriceMemo", u"O'Neil 的报价"_s}});
    saveAndStay(ct);
    EXPECT_EQ(table(u"select riPriceMemo from RIPriceDet"_s), QStringList{u"O'Neil 的报价"_s});
    EXPECT_EQ(table(u"select riPriceMemo from v_riDayPrice"_s), QStringList{u"O'Neil 的报价"_s});
}

// Runs each test of the fixture once per engine and puts the engine's name into the test's name.
INSTANTIATE_TEST_SUITE_P(Engines, RentPage, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         [](const ::testing::TestParamInfo<DbEngine> &i) { return TestDb::engineName(i.param); });

}  // namespace rent_pagetest
