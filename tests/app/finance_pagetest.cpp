// The finance bills in the real browser engine inside the main frame, on SQLite and PostgreSQL: a
// loan (355), a repayment (356), a payment settling a stock-in (321), a receipt (335), an other
// payment with a loan offset (343), a transfer (365) and an opening cash balance (429) opened from
// the frame, typed, saved, listed, changed and deleted; after each step the cash day book read as
// the statistic 375 shows it down to its entries (377), their balances against a running sum of the
// rows (the opening cash in the month of its opening date); what the pages compute read, never typed
// (the repayment's total, the offset totals, the arrears); the cost, receivable and payable ledgers'
// rows compared after each step; a second opening cash of the same project refused. Screenshots.
#include "tests/app/FramePageTest.h"

#include "core/shell/SOInfo.h"
#include "core/views/LVStatView.h"
#include "core/views/MainDetailView.h"
#include "core/views/SingleTableView.h"

#include <QMap>

namespace finance_pagetest {

using kp::test::MessageBoxScript;
using kp::test::SaveScreenshot;
using kp::test::SettlePage;
using namespace Qt::StringLiterals;

enum : quint32 { DO_PAYOUT = 321, DO_LEND = 355, DO_REPAY = 356, DO_PAYIN = 335, DO_OTHERPAY = 343, DO_VIREMENT = 365, DO_INITCASH = 429,
                 DO_CASHSTAT = 375 };

struct Typed
{
    const char *name, *value;
};

// A bill of the walk: what is typed, the change, and its cash rows (digest|debit|crebit) after the
// save and after the change.
struct FinCase
{
    quint32 doid;
    const char *first;
    QList<Typed> typed;
    const char *table, *key;
    Typed change;
    QStringList saved, changed;
    QList<Typed> computed{};    // what the page computes from the typed values
    QList<Typed> recomputed{};  // and after the change
    // the cost and receivable/payable ledgers' rows (see ledgerRows) after the save and the change
    QStringList ledgersSaved{}, ledgersChanged{};
};

class FinancePage : public kp::test::FramePageTest
{
protected:
    void SetUp() override
    {
        QStringList reset;
        for (const char *t : {"payOut", "payOutDet1", "payOutDet", "lend", "repay", "payIn", "otherPayOut", "otherPayOutDet", "virement",
                              "initCash", "initDeposit", "bankAccount", "cashDayBookRow", "depositDayBookRow", "dayBookOpening", "dayBookDayOpening", "v_spiBill", "v_spoBill", "v_dayProjCost",
                              "v_daySubProjCost", "v_consSiteCost", "mtrlInstock", "mtrlRentIn", "RISettle", "busOrg", "staff", "_tq_oplog", "_tq_sysmodcfg",
                              "billauditstate", "_tq_auditcfg"})
            reset << u"delete from "_s + QString::fromLatin1(t).toLower();
        reset << u"delete from project where projectId<>'00'"_s << u"drop table if exists _tq_billidseq"_s;
        QList<quint32> granted{DO_CASHSTAT, 376, 377, 50, 51, 52, 53, 402, 409, 413, 379, 380, 381};
        for (quint32 d = 321; d <= 366; ++d)
            granted << d;
        for (quint32 d = 426; d <= 431; ++d)
            granted << d;
        SetUpFrame(u"finpage"_s, reset, granted, 1280, 860);
        if (IsSkipped() || HasFatalFailure())
            return;
        UseStatView();
        run(u"insert into project (projectId,projectName,operator,isEnable) values ('P1','蓝湾花园','系统管理员','是');"
            "insert into project (projectId,projectName,operator,isEnable) values ('P2','金沙小区','系统管理员','是');"
            "insert into busOrg (busOrgId,businessOrg,orgType) values ('GYS1','华新建材','供应商');"
            "insert into staff (staffId,staffName) values ('YG1','王五');"
            "insert into mtrlInstock (instockId,inStockDate,projectId,providerId,totalAmount) values ('CG1',#2026-12-01#,'P1','GYS1',1000)"_s);
        SetUserProjects({u"P1"_s, u"蓝湾花园"_s, u"P2"_s, u"金沙小区"_s});
    }

    // The bill's cash rows as digest|debit|crebit.
    // An employee's loan (by bank transfer) that the payments offset.
    void employeeLoan()
    {
        run(u"insert into lend (lendId,lendDate,lendType,provider,providerId,orgType,projectId,projectName,payType,lendValue) "
            "values ('JKYG1',#2026-12-01#,'借出','王五','YG1','员工','P1','蓝湾花园','转账',200)"_s);
    }
    QStringList cashRows(const QString &tbl)
    {
        return table(u"select digest,debit,crebit from v_cashDayBook where tblName='%1' order by dayBookDate,dayBookOrder"_s.arg(tbl));
    }
    // The bill's rows of the project cost ledger (D|project|POValue|SPIValue|SPOValue|PIValue|otherCost|
    // actCost), the receivable (I|...) and payable ledger (O|total|settled|balance|party|project).
    QStringList ledgerRows(const QString &tbl)
    {
        QStringList out;
        for (const QString &r : table(u"select projectId,POValue,SPIValue,SPOValue,PIValue,otherCost,actCost from v_dayProjCost where tblName='%1'"_s.arg(tbl)))
            out << u"D|"_s + r;
        for (const QString &r : table(u"select totalAmount,settleAmt,balanceAmt,custId,projectId from v_spiBill where tblName='%1'"_s.arg(tbl)))
            out << u"I|"_s + r;
        for (const QString &r : table(u"select totalAmount,settleAmt,balanceAmt,busOrgId,projectId from v_spoBill where tblName='%1'"_s.arg(tbl)))
            out << u"O|"_s + r;
        return out;
    }
    // The values the page computed, as the user reads them.
    void expectComputed(CCtrlAndWBView *v, const QList<Typed> &want)
    {
        for (const Typed &t : want)
            EXPECT_TRUE(pumpUntil([&] { return js(v, u"frmMain.%1.value"_s.arg(QLatin1String(t.name))).toDouble() == QString::fromLatin1(t.value).toDouble(); },
                                  kp::test::kPageIdleCapMs))
                << t.name << " shows " << qPrintable(js(v, u"frmMain.%1.value"_s.arg(QLatin1String(t.name)))) << ", not " << t.value;
    }
    // Every balance the book shows equals the running sum of its rows, of the book and of the project.
    void expectRunningBalances()
    {
        KpMoney book;
        QMap<QString, KpMoney> proj;
        for (const QString &r : table(u"select projectId,debit,crebit,balance,soBalance from v_cashDayBook order by dayBookDate,dayBookOrder"_s)) {
            const QStringList c = r.split(u'|');
            const KpMoney move = KpMoney::fromDb(c[1]) - KpMoney::fromDb(c[2]);
            book += move;
            proj[c[0]] += move;
            EXPECT_EQ(KpMoney::fromDb(c[3]).toString(), book.toString()) << qPrintable(r);
            EXPECT_EQ(KpMoney::fromDb(c[4]).toString(), proj[c[0]].toString()) << qPrintable(r);
        }
    }
    // The cash statistic 375 run, the month of the bills chosen, its day, and the day's entries
    // (377) as the list shows them: billId|balance, beside the book's rows of that day.
    void readCashBookThrough375(const QString &picture)
    {
        expectRunningBalances();
        const QStringList want = table(u"select billId,balance from v_cashDayBook where dayBookDate=#2026-12-10# order by dayBookOrder"_s);
        frame->ProcDOCmd(DO_CASHSTAT);
        CKpChildFrame *child = frame->ActiveChildFrame();
        ASSERT_TRUE(child);
        auto *stat = qobject_cast<CLVStatView *>(child->GetView());
        ASSERT_TRUE(stat);
        ASSERT_TRUE(pumpUntil([&] { return js(stat, u"!!window.frmMain && document.readyState"_s) == "complete"_L1; }, kp::test::kPageIdleCapMs));
        SettlePage();
        js(stat, u"onStat(1,1)"_s);
        ASSERT_TRUE(pumpUntil([&] { return stat->m_nPageMode == 5; }, kp::test::kPageIdleCapMs));
        CAdvListCtrl *months = stat->LevelList(0), *days = stat->LevelList(1), *entries = stat->LevelList(2);
        // (no month when the book has no bill of the day)
        EXPECT_TRUE(pumpUntil([&] { return want.isEmpty() || months->GetItemCount() > 0; }, kp::test::kPageIdleCapMs)) << "no month listed";
        SettlePage();
        int month = -1;
        for (int r = 0; r < months->GetItemCount() && month < 0; ++r)
            if (listRowText(months, r).contains(u"|2026-12|"_s))
                month = r;
        // every bill here, the opening balance too, is dated in 2026-12
        for (int r = 0; r < months->GetItemCount(); ++r)
            EXPECT_FALSE(listRowText(months, r).contains(u"|1900-01|"_s)) << qPrintable(listRowText(months, r));
        if (want.isEmpty()) {
            EXPECT_LT(month, 0) << "a month of the bills is listed";
        } else {
            ASSERT_GE(month, 0) << qPrintable(listRowText(months, 0));
            clickRow(months, month);
            ASSERT_TRUE(pumpUntil([&] {
                for (int r = 0; r < days->GetItemCount(); ++r)
                    if (listRowText(days, r).contains(u"|2026-12-10|"_s))
                        return true;
                return false;
            }, kp::test::kPageIdleCapMs));
            for (int r = 0; r < days->GetItemCount(); ++r)
                if (listRowText(days, r).contains(u"|2026-12-10|"_s)) {
                    clickRow(days, r);
                    break;
                }
            EXPECT_TRUE(pumpUntil([&] { return entries->GetItemCount() == int(want.size()); }, kp::test::kPageIdleCapMs));
            QStringList shown;
            for (int r = 0; r < entries->GetItemCount(); ++r) {
                const QString bill = entries->GetItemText(r, 4);
                if (bill.isEmpty())
                    continue;  // the total row
                shown << bill + u'|' + KpMoney::fromDb(QString(entries->GetItemText(r, 7)).remove(u','), nullptr).toString();
            }
            EXPECT_EQ(shown.join(u'\n').toStdString(), want.join(u'\n').toStdString());
        }
        EXPECT_TRUE(SaveScreenshot(frame, shot(picture)));
        child->close();
        EXPECT_TRUE(pumpUntil([&] { return frame->ActiveChildFrame() != child; }, kp::test::kPageIdleCapMs)) << "the tab stays";
        SettlePage();
    }
    static QString listRowText(CAdvListCtrl *l, int row)
    {
        QStringList cells;
        for (int c = 0; c < l->GetColumnCount(); ++c)
            cells << l->GetItemText(row, c);
        return u'|' + cells.join(u'|') + u'|';
    }
    static void clickRow(CAdvListCtrl *l, int row)
    {
        const QRect r = l->visualRect(l->model()->index(row, 1));
        QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, r.center());
        SettlePage();
    }
    bool modifyPageStands(CCtrlAndWBView *v)
    {
        return pumpUntil([&] { return v->m_nCurrMode == KP_PM_MODIFY && js(v, u"frmMain.beInited.value"_s) == "1"_L1; }, kp::test::kPageIdleCapMs);
    }
    QString shot(const QString &name) const { return FramePageTest::shot(u"finance_"_s + name); }

    // Opens the bill from the frame, types it, saves it; lists, opens, changes and saves it; deletes
    // it from the list; the cash book after each step.
    void walk(const FinCase &c)
    {
        const QString name = g_arrViewAttr[c.doid].doName;
        SCOPED_TRACE(name.toStdString());
        frame->ProcDOCmd(c.doid);
        CKpChildFrame *child = frame->ActiveChildFrame();
        ASSERT_TRUE(child);
        auto *v = qobject_cast<CCtrlAndWBView *>(child->GetView());
        ASSERT_TRUE(v);
        ASSERT_TRUE(waitInput(v, c.first));
        for (const Typed &t : c.typed)
            typeInto(v, t.name, QString::fromUtf8(t.value));
        SettlePage();
        expectComputed(v, c.computed);
        EXPECT_TRUE(SaveScreenshot(frame, shot(name + u"_input"_s)));
        saveAndStay(v);
        EXPECT_EQ(rows(u"select count(*) from %1"_s.arg(QLatin1String(c.table))), QStringList{u"1"_s});
        EXPECT_EQ(cashRows(name).join(u'\n').toStdString(), c.saved.join(u'\n').toStdString());
        if (!c.ledgersSaved.isEmpty())
            EXPECT_EQ(ledgerRows(name).join(u'\n').toStdString(), c.ledgersSaved.join(u'\n').toStdString());
        ASSERT_EQ(queryAll(v), 1);
        openRow(v, 0);
        ASSERT_TRUE(modifyPageStands(v));
        typeInto(v, c.change.name, QString::fromUtf8(c.change.value));
        SettlePage();
        expectComputed(v, c.recomputed);
        EXPECT_TRUE(SaveScreenshot(frame, shot(name + u"_modify"_s)));
        {
            MessageBoxScript boxes;
            boxes.answer(IDOK);
            click(v, "a_save");
            ASSERT_TRUE(pumpUntil([&] { return boxes.count() == 1; }, kp::test::kPageIdleCapMs));
            EXPECT_EQ(boxes.last().text, u"保存成功！"_s);
        }
        ASSERT_TRUE(modifyPageStands(v));
        EXPECT_EQ(cashRows(name).join(u'\n').toStdString(), c.changed.join(u'\n').toStdString());
        if (!c.ledgersChanged.isEmpty())
            EXPECT_EQ(ledgerRows(name).join(u'\n').toStdString(), c.ledgersChanged.join(u'\n').toStdString());
        closeTabs();
        readCashBookThrough375(name + u"_changed"_s);
        frame->ProcDOCmd(c.doid);
        child = frame->ActiveChildFrame();
        ASSERT_TRUE(child);
        v = qobject_cast<CCtrlAndWBView *>(child->GetView());
        ASSERT_TRUE(v);
        ASSERT_TRUE(waitInput(v, c.first));
        ASSERT_EQ(queryAll(v), 1);
        deleteAll(v);
        EXPECT_EQ(rows(u"select count(*) from %1"_s.arg(QLatin1String(c.table))), QStringList{u"0"_s});
        EXPECT_EQ(cashRows(name), QStringList());
        EXPECT_EQ(ledgerRows(name), QStringList());
        expectNoScriptErrors(v);
        closeTabs();
    }
};

// The loan, the repayment and a payment settling a stock-in and offsetting an employee loan in two
// rows (the page adds them up into the offset total): saved, changed and deleted through their
// pages, the cash book read through 375 after each.
TEST_P(FinancePage, LoansRepaymentsAndPayments)
{
    const QList<FinCase> cases = {
        {DO_LEND, "provider",
         {{"lendDate", "2026-12-10"}, {"lendType", "借入"}, {"provider", "华新建材"}, {"providerId", "GYS1"}, {"orgType", "供应商"},
          {"projectId", "P1"}, {"projectName", "蓝湾花园"}, {"payType", "现金"}, {"lendValue", "500"}},
         "lend", "lendId", {"lendValue", "600"}, {"从 华新建材 处借款（现金）|500|"}, {"从 华新建材 处借款（现金）|600|"}, {}, {},
         {"D|P1|||500|||", "O|500||500|GYS1|P1"}, {"D|P1|||600|||", "O|600||600|GYS1|P1"}},
        {DO_REPAY, "provider",
         {{"repayDate", "2026-12-10"}, {"repayType", "还出"}, {"provider", "华新建材"}, {"providerId", "GYS1"}, {"orgType", "供应商"},
          {"projectId", "P1"}, {"projectName", "蓝湾花园"}, {"payType", "现金"}, {"repayValue", "5000"}, {"interest", "100"}},
         "repay", "repayId", {"repayValue", "6000"}, {"还 华新建材 借款（现金）||5100"}, {"还 华新建材 借款（现金）||6100"},
         {{"totalAmount", "5100"}}, {{"totalAmount", "6100"}},
         {"D|P1|5100||100||100|100", "O|100|5100|-5000|GYS1|P1"}, {"D|P1|6100||100||100|100", "O|100|6100|-6000|GYS1|P1"}},
        {DO_PAYOUT, "projectName",
         {{"payOutDate", "2026-12-10"}, {"projectId", "P1"}, {"projectName", "蓝湾花园"}, {"provider", "华新建材"}, {"providerId", "GYS1"},
          {"payType", "现金"}, {"payOutValue", "300"}, {"billId_0", "CG1"}, {"tblName_0", "mtrlInstock"}, {"billType_0", "材料采购"},
          {"ttlAmt_0", "1000"}, {"payAmt_0", "300"}, {"lendId_0", "JKYG1"}, {"lendValue_0", "200"}, {"chgAgnst_0", "30"},
          {"lendId_1", "JKYG1"}, {"lendValue_1", "200"}, {"chgAgnst_1", "20"}},
         "payOut", "payOutId", {"memo", "改"}, {"支付 华新建材 材料款 支付方式（现金）||250"}, {"支付 华新建材 材料款 支付方式（现金）||250"},
         {{"ttlCgAgnst", "50"}}, {{"ttlCgAgnst", "50"}}, {"D|P1|300|||||", "O||300|-300|GYS1|P1"}, {"D|P1|300|||||", "O||300|-300|GYS1|P1"}},
    };
    for (const FinCase &c : cases) {
        if (c.doid == DO_PAYOUT)
            employeeLoan();
        walk(c);
        if (c.doid == DO_PAYOUT)
            EXPECT_EQ(rows(u"select count(*) from mtrlInstock where instockId='CG1' and (payRat is null or payRat=0)"_s), QStringList{u"1"_s})
                << "the paid ratio goes with the payment";
    }
    readCashBookThrough375(u"empty"_s);
}

// The receipt, an other payment offsetting an employee loan (the offset total added up by the page),
// a transfer between two projects and the opening cash (a second one of the project refused).
TEST_P(FinancePage, ReceiptsOtherPaymentsTransfersAndOpeningCash)
{
    const QList<FinCase> cases = {
        {DO_PAYIN, "projectName",
         {{"payInDate", "2026-12-10"}, {"projectId", "P1"}, {"projectName", "蓝湾花园"}, {"titleName", "工程款"}, {"costName", "工程进度款"},
          {"payType", "现金"}, {"payInValue", "800"}},
         "payIn", "payInId", {"payInValue", "900"}, {"收 工程进度款  收款方式（现金）|800|"}, {"收 工程进度款  收款方式（现金）|900|"}, {}, {},
         {"D|P1||||800||", "I||800|-800||P1"}, {"D|P1||||900||", "I||900|-900||P1"}},
        {DO_OTHERPAY, "projectName",
         {{"payDate", "2026-12-10"}, {"projectId", "P1"}, {"projectName", "蓝湾花园"}, {"titleName", "其他"}, {"payType", "现金"},
          {"payValue", "500"}, {"payedAmount", "500"}, {"lendId_0", "JKYG1"}, {"lendValue_0", "200"}, {"chgAgnst_0", "100"}},
         "otherPayOut", "payOutId", {"payedAmount", "450"}, {"支付 其他 （现金）||400"}, {"支付 其他 （现金）||350"},
         {{"ttlCgAgnst", "100"}, {"arrearAmount", "0"}}, {{"ttlCgAgnst", "100"}, {"arrearAmount", "50"}},
         {"D|P1|500||500||500|500"}, {"D|P1|450||500||500|500", "O|500|450|50||P1"}},
        {DO_VIREMENT, "srcProjId",
         {{"virementDate", "2026-12-10"}, {"vireAmount", "50"}, {"srcProjId", "P1"}, {"srcProjName", "蓝湾花园"}, {"desProjId", "P2"},
          {"desProjName", "金沙小区"}},
         "virement", "virementId", {"vireAmount", "80"},
         {"现金转账：从 蓝湾花园 转到 金沙小区 ||50", "现金转账：从 蓝湾花园 转到 金沙小区 |50|"},
         {"现金转账：从 蓝湾花园 转到 金沙小区 ||80", "现金转账：从 蓝湾花园 转到 金沙小区 |80|"}},
        {DO_INITCASH, "projectName", {{"projectId", "P1"}, {"projectName", "蓝湾花园"}, {"initCash", "1000"}, {"initDate", "2026-12-10"}}, "initCash", "initCashId",
         {"initCash", "1200"}, {" 蓝湾花园 ：期初余额|1000|"}, {" 蓝湾花园 ：期初余额|1200|"}},
    };
    employeeLoan();
    for (const FinCase &c : cases)
        walk(c);

    // the opening cash of P1 once more, saved; a second one refused by the unique configuration
    frame->ProcDOCmd(DO_INITCASH);
    auto *v = qobject_cast<CCtrlAndWBView *>(frame->ActiveChildFrame()->GetView());
    ASSERT_TRUE(v);
    for (const char *amount : {"1000", "2000"}) {
        ASSERT_TRUE(waitInput(v, "projectName"));
        typeInto(v, "projectId", u"P1"_s);
        typeInto(v, "projectName", u"蓝湾花园"_s);
        typeInto(v, "initCash", QString::fromLatin1(amount));
        SettlePage();
        if (QLatin1String(amount) == "1000"_L1) {
            saveAndContinue(v);
            continue;
        }
        MessageBoxScript boxes;
        boxes.answerRest(IDOK);
        click(v, "a_save");
        ASSERT_TRUE(pumpUntil([&] { return boxes.count() >= 1; }, kp::test::kPageIdleCapMs));
        SettlePage();
        EXPECT_TRUE(boxes.texts().join(u'|').contains(u"已经存在"_s)) << qPrintable(boxes.texts().join(u'|'));
        EXPECT_TRUE(SaveScreenshot(frame, shot(u"initCash_second"_s)));
    }
    EXPECT_EQ(table(u"select projectId,initCash from initCash"_s), QStringList{u"P1|1000"_s});
    EXPECT_EQ(cashRows(u"initCash"_s), QStringList{u" 蓝湾花园 ：期初余额|1000|"_s});
    expectNoScriptErrors(v);
    closeTabs();
    expectRunningBalances();
}

// The payment's bill picker offers the payable bills of the party typed, with an amount, each with
// what is still open: another supplier's stock-in and rent settlement and a rent-in without amount
// are not offered; the bill taken fills its table, kind and amount.
TEST_P(FinancePage, ThePaymentsBillPickerOffersThePartysOpenBills)
{
    run(u"insert into busOrg (busOrgId,businessOrg,orgType) values ('GYS2','海天建材','供应商');"
        "insert into mtrlInstock (instockId,inStockDate,projectId,providerId,totalAmount) values ('CG2',#2026-12-02#,'P1','GYS2',500);"
        "insert into mtrlInstock (instockId,inStockDate,projectId,providerId,totalAmount) values ('CG3',#2026-12-03#,'P1','GYS1',400);"
        "insert into mtrlRentIn (rentInId,rentInDate,projectId,providerId) values ('ZR1',#2026-12-04#,'P1','GYS1');"
        "insert into RISettle (RISettleId,rentSettleDate,projectId,providerId,settleTotalAmount) values ('JS1',#2026-12-05#,'P1','GYS2',800);"
        "insert into payOutDet1 (payOutId,billId,tblName,billType,ttlAmt,payAmt) values ('FK0','CG3','mtrlInstock','材料采购',400,150)"_s);
    auto *pay = openDO<CMainDetailView>(DO_PAYOUT, "projectName");
    ASSERT_TRUE(pay);
    typeInto(pay, "projectId", u"P1"_s);
    typeInto(pay, "projectName", u"蓝湾花园"_s);
    typeInto(pay, "provider", u"华新建材"_s);
    typeInto(pay, "providerId", u"GYS1"_s);
    const QStringList bills = pickRow(pay, u"billId_0"_s, u"CG3"_s, shot(u"payout_bill_picker"_s));
    QStringList ids;
    for (const QString &r : bills)
        ids << r.section(u'|', 1, 1);  // after the row number
    EXPECT_EQ(ids, (QStringList{u"CG1"_s, u"CG3"_s})) << qPrintable(bills.join(u'\n'));
    const QString cg3 = bills.value(ids.indexOf(u"CG3"_s));
    EXPECT_TRUE(cg3.contains(u"|400.00|150.00|250.00|"_s)) << qPrintable(cg3) << ": paid 150, open 250";
    EXPECT_EQ(js(pay, u"frmMain.billId_0.value"_s), u"CG3"_s);
    EXPECT_EQ(js(pay, u"frmMain.tblName_0.value"_s), u"mtrlInstock"_s);
    EXPECT_EQ(js(pay, u"frmMain.ttlAmt_0.value"_s).toDouble(), 400.0);
    expectNoScriptErrors(pay);
    closeTabs();
}

// The cell of the list's row under the column of that caption (empty without one).
static QString cellUnder(CAdvListCtrl *l, int row, const QString &caption)
{
    for (int c = 0; c < l->GetColumnCount(); ++c)
        if (l->model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString() == caption)
            return l->GetItemText(row, c);
    return QString();
}
static QString listAmount(const QString &cell) { return KpMoney::fromDb(QString(cell).remove(u','), nullptr).toString(); }

// Two bank accounts entered and renamed on their page, an opening deposit on the first dated by its
// opening date, a bank transfer between them (refused at 0, changed, then deleted), a receipt: the bank book's
// rows and balances, the bank book summary 379 down to the day's entries, the receipts and payments
// by month 347 (the receipt only: no transfer between the company's own accounts) down to its
// entries, by project and month 351 (the transfer between projects, not the one inside a project)
// and the receipts by project 336 as the lists show them.
TEST_P(FinancePage, BankAccountsTransfersAndTheBankBook)
{
    auto *acc = openDO<CSingleTableView>(413, "accountId");
    ASSERT_TRUE(acc);
    for (const auto &[id, name] : {std::pair{"A1", "基本户"}, std::pair{"A2", "一般户"}}) {
        ASSERT_TRUE(waitInput(acc, "accountId"));
        typeInto(acc, "accountId", QString::fromLatin1(id));
        typeInto(acc, "accountName", QString::fromUtf8(name));
        typeInto(acc, "bankName", u"工商银行"_s);
        if (QLatin1String(id) == "A1"_L1)
            saveAndContinue(acc);
        else
            saveAndStay(acc);
    }
    ASSERT_EQ(queryAll(acc), 2);
    int a2 = listRowShows(acc, 0, u"A2"_s) ? 0 : 1;
    openRow(acc, a2);
    typeInto(acc, "accountName", u"一般存款户"_s);
    saveModified(acc);
    EXPECT_EQ(table(u"select accountId,accountName,bankName from bankAccount order by accountId"_s),
              (QStringList{u"A1|基本户|工商银行"_s, u"A2|一般存款户|工商银行"_s}));
    expectNoScriptErrors(acc);
    closeTabs();

    auto *init = openDO<CSingleTableView>(430, "projectName");
    ASSERT_TRUE(init);
    for (const auto &[name, value] : {std::pair{"accountId", "A1"}, std::pair{"projectId", "P1"}, std::pair{"projectName", "蓝湾花园"},
                                      std::pair{"initDeposit", "5000"}, std::pair{"initDate", "2026-12-01"}})
        typeInto(init, name, QString::fromUtf8(value));
    saveAndStay(init);
    closeTabs();

    auto *vire = openDO<CSingleTableView>(DO_VIREMENT, "srcProjId");
    ASSERT_TRUE(vire);
    for (const auto &[name, value] : {std::pair{"virementDate", "2026-12-10"}, std::pair{"vireAmount", "800"}, std::pair{"srcAccountId", "A1"},
                                      std::pair{"srcProjId", "P1"}, std::pair{"srcProjName", "蓝湾花园"}, std::pair{"desAccountId", "A2"},
                                      std::pair{"desProjId", "P2"}, std::pair{"desProjName", "金沙小区"}})
        typeInto(vire, name, QString::fromUtf8(value));
    // a transfer of nothing is refused, not reported as saved
    typeInto(vire, "vireAmount", u"0"_s);
    {
        MessageBoxScript boxes;
        boxes.answerRest(IDOK);
        click(vire, "a_save");
        ASSERT_TRUE(pumpUntil([&] { return boxes.count() >= 1; }, 10000));
        SettlePage(300);
        EXPECT_EQ(boxes.texts().value(0), u"转账金额不能为 0，请重新填写！"_s);
        EXPECT_FALSE(boxes.texts().join(u'|').contains(u"保存成功"_s)) << qPrintable(boxes.texts().join(u'|'));
        EXPECT_EQ(rows(u"select count(*) from virement"_s), QStringList{u"0"_s});
    }
    typeInto(vire, "vireAmount", u"800"_s);
    EXPECT_TRUE(SaveScreenshot(frame, shot(u"virement_bank_input"_s)));
    saveAndStay(vire);
    const QString book = u"select accountId,dayBookDate,digest,debit,crebit,balance,soBalance from v_depositDayBook order by accountId,dayBookDate,dayBookOrder"_s;
    auto bankRows = [&](const char *amount, const char *a1) {
        return QStringList{u"A1|2026-12-01 00:00:00| 蓝湾花园 ：期初余额|5000||5000|5000"_s,
                           u"A1|2026-12-10 00:00:00|银行转账：从账号A1转到账号A2||%1|%2|%2"_s.arg(QLatin1String(amount), QLatin1String(a1)),
                           u"A2|2026-12-10 00:00:00|银行转账：从账号A1转到账号A2|%1||%1|%1"_s.arg(QLatin1String(amount))};
    };
    auto dayOnly = [](QStringList rows) {
        for (QString &r : rows)
            r.replace(u" 00:00:00"_s, QString());
        return rows;
    };
    EXPECT_EQ(dayOnly(table(book)), dayOnly(bankRows("800", "4200")));
    ASSERT_EQ(queryAll(vire), 1);
    openRow(vire, 0);
    typeInto(vire, "vireAmount", u"900"_s);
    saveModified(vire);
    EXPECT_EQ(dayOnly(table(book)), dayOnly(bankRows("900", "4100")));
    closeTabs();

    // a receipt by bank transfer into the second account
    auto *in = openDO<CSingleTableView>(DO_PAYIN, "projectName");
    ASSERT_TRUE(in);
    for (const auto &[name, value] : {std::pair{"payInDate", "2026-12-10"}, std::pair{"projectId", "P2"}, std::pair{"projectName", "金沙小区"},
                                      std::pair{"titleName", "工程款"}, std::pair{"costName", "工程进度款"}, std::pair{"payType", "转账"},
                                      std::pair{"accountId", "A2"}, std::pair{"payInValue", "300"}})
        typeInto(in, name, QString::fromUtf8(value));
    saveAndStay(in);
    closeTabs();
    EXPECT_EQ(table(u"select balance from v_depositDayBook where tblName='payIn'"_s), QStringList{u"1200"_s});

    // the bank book summary: the months of each account, A2's day, its entries with their balances
    CLVStatView *stat = runStat(379);
    ASSERT_TRUE(stat);
    CAdvListCtrl *months = stat->LevelList(0), *days = stat->LevelList(1), *entries = stat->LevelList(2);
    ASSERT_TRUE(pumpUntil([&] { return months->GetItemCount() >= 2; }, kp::test::kPageIdleCapMs));
    QStringList monthRows;
    int a2Month = -1;
    for (int r = 0; r < months->GetItemCount(); ++r) {
        const QString acct = cellUnder(months, r, u"账户编号"_s);
        if (acct.isEmpty())
            continue;  // the total row
        monthRows << acct + u'|' + cellUnder(months, r, u"月份"_s) + u'|' + listAmount(cellUnder(months, r, u"收入"_s)) + u'|'
                         + listAmount(cellUnder(months, r, u"支出"_s)) + u'|' + listAmount(cellUnder(months, r, u"净额"_s));
        if (acct == u"A2"_s)
            a2Month = r;
    }
    EXPECT_EQ(monthRows, (QStringList{u"A1|2026-12|5000|900|4100"_s, u"A2|2026-12|1200|0|1200"_s}));
    ASSERT_GE(a2Month, 0);
    clickRow(months, a2Month);
    ASSERT_TRUE(pumpUntil([&] { return days->GetItemCount() > 0; }, kp::test::kPageIdleCapMs));
    clickRow(days, 0);
    ASSERT_TRUE(pumpUntil([&] { return entries->GetItemCount() >= 2; }, kp::test::kPageIdleCapMs));
    QStringList shown;
    for (int r = 0; r < entries->GetItemCount(); ++r)
        if (!cellUnder(entries, r, u"单据编号"_s).isEmpty())
            shown << cellUnder(entries, r, u"摘要"_s) + u'|' + listAmount(cellUnder(entries, r, u"余额"_s));
    EXPECT_EQ(shown, (QStringList{u"银行转账：从账号A1转到账号A2|900"_s, u"收 工程进度款  收款方式（转账）|1200"_s}));
    EXPECT_TRUE(SaveScreenshot(frame, shot(u"bank_book_379"_s)));
    closeTabs();

    // a second transfer, between the two accounts of one project
    vire = openDO<CSingleTableView>(DO_VIREMENT, "srcProjId");
    ASSERT_TRUE(vire);
    for (const auto &[name, value] : {std::pair{"virementDate", "2026-12-10"}, std::pair{"vireAmount", "100"}, std::pair{"srcAccountId", "A2"},
                                      std::pair{"srcProjId", "P2"}, std::pair{"srcProjName", "金沙小区"}, std::pair{"desAccountId", "A1"},
                                      std::pair{"desProjId", "P2"}, std::pair{"desProjName", "金沙小区"}})
        typeInto(vire, name, QString::fromUtf8(value));
    saveAndStay(vire);
    EXPECT_EQ(rows(u"select count(*) from v_depositDayBook where tblName='virement'"_s), QStringList{u"4"_s});
    closeTabs();

    // month|entries|income|expense|net of a statistic's first level (the project first where it has one)
    auto pioRows = [&](CAdvListCtrl *l) {
        QStringList out;
        for (int r = 0; r < l->GetItemCount(); ++r)
            if (!cellUnder(l, r, u"月份"_s).isEmpty()) {
                const QString proj = cellUnder(l, r, u"工程编号"_s);
                out << (proj.isEmpty() ? QString() : proj + u'|') + cellUnder(l, r, u"月份"_s) + u'|' + cellUnder(l, r, u"笔数"_s) + u'|'
                           + listAmount(cellUnder(l, r, u"收入"_s)) + u'|' + listAmount(cellUnder(l, r, u"支出"_s)) + u'|'
                           + listAmount(cellUnder(l, r, u"净额"_s));
            }
        return out;
    };
    auto entryDigests = [&](CAdvListCtrl *l) {
        QStringList out;
        for (int r = 0; r < l->GetItemCount(); ++r)
            if (!cellUnder(l, r, u"单据编号"_s).isEmpty())
                out << cellUnder(l, r, u"摘要"_s) + u'|' + listAmount(cellUnder(l, r, u"收入"_s)) + u'|' + listAmount(cellUnder(l, r, u"支出"_s));
        out.sort();
        return out;
    };
    // receipts and payments by month: the company's money moved in or out, the receipt only (a
    // transfer between its own accounts, of one project or two, is neither); its entries the same
    stat = runStat(347);
    ASSERT_TRUE(stat);
    months = stat->LevelList(0);
    ASSERT_TRUE(pumpUntil([&] { return months->GetItemCount() > 0; }, kp::test::kPageIdleCapMs));
    EXPECT_EQ(pioRows(months), QStringList{u"2026-12|1|300|0|300"_s});
    clickRow(months, 0);
    entries = stat->LevelList(1);
    ASSERT_TRUE(pumpUntil([&] { return entries->GetItemCount() > 0; }, kp::test::kPageIdleCapMs));
    SettlePage();
    EXPECT_EQ(entryDigests(entries), QStringList{u"收 工程进度款  收款方式（转账）|300|0"_s});
    EXPECT_TRUE(SaveScreenshot(frame, shot(u"pio_month_347"_s)));
    closeTabs();

    // by project: the transfer between the two projects moves money out of P1 and into P2, the
    // transfer inside P2 does not count
    stat = runStat(351);
    ASSERT_TRUE(stat);
    months = stat->LevelList(0);
    ASSERT_TRUE(pumpUntil([&] { return months->GetItemCount() >= 2; }, kp::test::kPageIdleCapMs));
    EXPECT_EQ(pioRows(months), (QStringList{u"P1|2026-12|1|0|900|-900"_s, u"P2|2026-12|2|1200|0|1200"_s}));
    int p2 = -1;
    for (int r = 0; r < months->GetItemCount(); ++r)
        if (cellUnder(months, r, u"工程编号"_s) == u"P2"_s)
            p2 = r;
    ASSERT_GE(p2, 0);
    clickRow(months, p2);
    entries = stat->LevelList(1);
    ASSERT_TRUE(pumpUntil([&] { return entries->GetItemCount() >= 2; }, kp::test::kPageIdleCapMs));
    SettlePage();
    EXPECT_EQ(entryDigests(entries), (QStringList{u"收 工程进度款  收款方式（转账）|300|0"_s, u"银行转账：从账号A1转到账号A2|900|0"_s}));
    EXPECT_TRUE(SaveScreenshot(frame, shot(u"pio_project_month_351"_s)));
    closeTabs();

    // the receipts by project: the one receipt of P2
    stat = runStat(336);
    ASSERT_TRUE(stat);
    CAdvListCtrl *projects = stat->LevelList(0);
    ASSERT_TRUE(pumpUntil([&] { return projects->GetItemCount() > 0; }, kp::test::kPageIdleCapMs));
    QStringList receipts;
    for (int r = 0; r < projects->GetItemCount(); ++r)
        if (!cellUnder(projects, r, u"工程编号"_s).isEmpty())
            receipts << cellUnder(projects, r, u"工程编号"_s) + u'|' + cellUnder(projects, r, u"工程名称"_s) + u'|' + cellUnder(projects, r, u"笔数"_s)
                            + u'|' + listAmount(cellUnder(projects, r, u"收款金额"_s));
    EXPECT_EQ(receipts, QStringList{u"P2|金沙小区|1|300"_s});
    EXPECT_TRUE(SaveScreenshot(frame, shot(u"payin_stat_336"_s)));
    closeTabs();

    // the transfer deleted: the bank book keeps the opening and the receipt, balances follow
    vire = openDO<CSingleTableView>(DO_VIREMENT, "srcProjId");
    ASSERT_TRUE(vire);
    ASSERT_EQ(queryAll(vire), 2);
    deleteAll(vire);
    EXPECT_EQ(dayOnly(table(book)), (QStringList{u"A1|2026-12-01| 蓝湾花园 ：期初余额|5000||5000|5000"_s,
                                                 u"A2|2026-12-10|收 工程进度款  收款方式（转账）|300||300|300"_s}));
    closeTabs();
}

INSTANTIATE_TEST_SUITE_P(Engines, FinancePage, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         [](const ::testing::TestParamInfo<DbEngine> &i) { return TestDb::engineName(i.param); });

}  // namespace finance_pagetest
