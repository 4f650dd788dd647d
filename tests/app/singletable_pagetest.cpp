// The single-table view in the real browser engine inside the main frame, on SQLite and PostgreSQL:
// customer type 395 (auto-numbered key) and customer 43 (bill number, unique name, linked type)
// opened as the frame opens them, typed into, saved, listed by "query" and deleted; the date picker
// and the linked-record picker of the customer page; screenshots.
#include "core/query/DlgFkInfo.h"
#include "core/forms/PickerDlgs.h"
#include "core/views/SingleTableView.h"
#include "tests/app/FramePageTest.h"

#include <QApplication>
#include <QDateEdit>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace singletable_pagetest {

using kp::test::MessageBoxScript;
using namespace Qt::StringLiterals;

enum : quint32 { DO_CUSTOMER = 43, DO_CUSTTYPE = 395 };

class SingleTablePage : public kp::test::FramePageTest
{
protected:
    void SetUp() override
    {
        SetUpFrame(QStringLiteral("stpage"),
                   {QStringLiteral("delete from customer"), QStringLiteral("delete from custtype"),
                    QStringLiteral("delete from _tq_oplog"), QStringLiteral("delete from _tq_sysmodcfg"),
                    QStringLiteral("delete from billauditstate")},
                   {DO_CUSTOMER, DO_CUSTTYPE});
    }
    CSingleTableView *openDO(quint32 doid, const char *firstInput)
    {
        return FramePageTest::openDO<CSingleTableView>(doid, firstInput);
    }
    QString shot(const char *name) const
    {
        return FramePageTest::shot(QStringLiteral("singletable_") + QLatin1String(name));
    }
    // Runs `act` on the first visible modal dialog of class Dlg once `ready` holds for it; whether
    // it ran within ms.
    template <class Dlg>
    static bool onModal(const std::function<void()> &open, const std::function<bool(Dlg *)> &ready,
                        const std::function<void(Dlg *)> &act, int ms = 15000)
    {
        bool done = false;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto *d = qobject_cast<Dlg *>(QApplication::activeModalWidget());
            if (done || !d || !d->isVisible() || !ready(d))
                return;
            done = true;
            poll.stop();
            act(d);
        });
        poll.start();
        open();
        pumpUntil([&] { return done; }, ms);
        return done;
    }
};

TEST_P(SingleTablePage, EnterListAndDeleteRecords)
{
    // A customer type: the database numbers it.
    CSingleTableView *types = openDO(DO_CUSTTYPE, "custType");
    ASSERT_TRUE(types);
    typeInto(types, "custType", QStringLiteral("家装客户"));
    typeInto(types, "memo", QStringLiteral("个人住宅装修"));
    EXPECT_TRUE(kp::test::SaveScreenshot(frame, shot("custtype_input")));
    saveAndContinue(types);
    EXPECT_EQ(rows(QStringLiteral("select custType from custType")), QStringList{QStringLiteral("家装客户")});
    ASSERT_EQ(queryAll(types), 1);
    EXPECT_TRUE(kp::test::SaveScreenshot(frame, shot("custtype_list")));
    deleteAll(types);
    EXPECT_TRUE(rows(QStringLiteral("select custType from custType")).isEmpty());
    EXPECT_TRUE(types->GetBrowser()->document()->scriptErrors().isEmpty())
        << qPrintable(types->GetBrowser()->document()->scriptErrors().join(u'\n'));
    // The page's exit closes the view.
    js(types, QStringLiteral("onExit()"));
    ASSERT_TRUE(pumpUntil([&] { return frame->ChildFrames().isEmpty(); }, kp::test::kPageIdleCapMs));

    // A customer of a type: a bill number, shown on the page after the save.
    run(QStringLiteral("insert into custType (custType) values ('家装客户')"));
    CSingleTableView *cust = openDO(DO_CUSTOMER, "custName");
    ASSERT_TRUE(cust);
    const QString odd = QStringLiteral("O'Brien \"<b>x</b>\"</script>");
    typeInto(cust, "custName", odd);
    typeInto(cust, "custType", QStringLiteral("家装客户"));
    typeInto(cust, "mobile", QStringLiteral("13912345678"));
    EXPECT_TRUE(kp::test::SaveScreenshot(frame, shot("customer_input")));
    saveAndStay(cust);
    const QStringList ids = rows(QStringLiteral("select custId from customer"));
    ASSERT_EQ(ids.size(), 1);
    EXPECT_EQ(js(cust, QStringLiteral("frmMain.custId.value")), ids.first());
    EXPECT_EQ(rows(QStringLiteral("select custName from customer")), QStringList{odd});
    EXPECT_EQ(rows(QStringLiteral("select custType from customer")), QStringList{QStringLiteral("家装客户")});
    EXPECT_TRUE(kp::test::SaveScreenshot(frame, shot("customer_saved")));

    // The saved page is the record's own now; a new record of the same name is refused and the page
    // keeps what was typed.
    EXPECT_EQ(cust->m_nCurrMode, KP_PM_MODIFY);
    cust->NavigateTo(QStringLiteral("about:blank"));
    ASSERT_TRUE(waitInput(cust, "custName"));
    typeInto(cust, "custName", odd);
    typeInto(cust, "mobile", QStringLiteral("13800000000"));
    {
        MessageBoxScript boxes;
        boxes.answerRest(IDOK);
        click(cust, "a_save");
        ASSERT_TRUE(pumpUntil([&] { return boxes.count() >= 1; }, kp::test::kPageIdleCapMs));
        EXPECT_TRUE(boxes.last().text.contains(QStringLiteral("已经存在"))) << qPrintable(boxes.last().text);
    }
    EXPECT_EQ(js(cust, QStringLiteral("frmMain.custName.value")), odd);
    EXPECT_EQ(js(cust, QStringLiteral("frmMain.mobile.value")), QStringLiteral("13800000000"));
    EXPECT_EQ(rows(QStringLiteral("select custId from customer")).size(), 1);

    // The list shows the record as text.
    ASSERT_EQ(queryAll(cust), 1);
    bool found = false;
    for (int c = 0; c < cust->GetList()->GetColumnCount(); ++c)
        found = found || cust->GetList()->GetItemText(0, c) == odd;
    EXPECT_TRUE(found);
    EXPECT_TRUE(kp::test::SaveScreenshot(frame, shot("customer_list")));
    deleteAll(cust);
    EXPECT_TRUE(rows(QStringLiteral("select custId from customer")).isEmpty());
    EXPECT_TRUE(cust->GetBrowser()->document()->scriptErrors().isEmpty())
        << qPrintable(cust->GetBrowser()->document()->scriptErrors().join(u'\n'));
}

// With the sync journal kept, the journal's own row (it has a generated key too) is written after each
// insert: the record the database numbered is still the one the operation log names.
TEST_P(SingleTablePage, NumberedRecordKeepsItsKeyWithTheSyncJournal)
{
    run(QStringLiteral("delete from _tq_waitSyn"));
    for (const char *t : {"甲", "乙", "丙"})
        run(QStringLiteral("insert into custType (custType) values ('%1')").arg(QString::fromUtf8(t)));
    agent->SetSynData(1);
    // a workstation's journal (an earlier login may have left the head office's flag set)
    struct JournalOff
    {
        CDataAgent *a;
        int mainSite = g_bMainSite;
        ~JournalOff()
        {
            a->SetSynData(0);
            g_bMainSite = mainSite;
        }
    } off{agent.get()};
    g_bMainSite = 0;
    CSingleTableView *types = openDO(DO_CUSTTYPE, "custType");
    ASSERT_TRUE(types);
    for (const char *t : {"家装客户", "工装客户"}) {
        typeInto(types, "custType", QString::fromUtf8(t));
        saveAndContinue(types);
        const QStringList id = rows(QStringLiteral("select custTypeId from custType where custType='%1'").arg(QString::fromUtf8(t)));
        ASSERT_EQ(id.size(), 1) << t;
        EXPECT_EQ(rows(QStringLiteral("select billID from _tq_opLog where operation='添加' and billID='%1'").arg(id.first())), id) << t;
    }
    EXPECT_EQ(rows(QStringLiteral("select count(*) from _tq_opLog where operation='添加'")), QStringList{QStringLiteral("2")});
    EXPECT_GE(rows(QStringLiteral("select count(*) from _tq_waitSyn where opStmt like 'insert into custType%'")).value(0).toInt(), 2);
    EXPECT_TRUE(kp::test::SaveScreenshot(frame, shot("custtype_journal")));
}

TEST_P(SingleTablePage, SaveWritesNothingWhenThePageDoesNotAnswer)
{
    CSingleTableView *types = openDO(DO_CUSTTYPE, "custType");
    ASSERT_TRUE(types);
    typeInto(types, "custType", QStringLiteral("家装客户"));
    typeInto(types, "memo", QStringLiteral("个人住宅装修"));
    const QStringList boxes = saveUnanswered(types, attributeColumnRead);
    EXPECT_EQ(boxes, QStringList{QString::fromUtf16(kPageNoAnswerText)});
    EXPECT_TRUE(rows(QStringLiteral("select custType from custType")).isEmpty());
    // the page as it was: the same page, what was typed still there, and a save that now goes through
    EXPECT_EQ(types->m_nCurrMode, KP_PM_INPUT);
    EXPECT_EQ(js(types, QStringLiteral("frmMain.custType.value")), QStringLiteral("家装客户"));
    EXPECT_EQ(js(types, QStringLiteral("frmMain.memo.value")), QStringLiteral("个人住宅装修"));
    EXPECT_TRUE(kp::test::SaveScreenshot(frame, shot("custtype_unanswered")));
    saveAndContinue(types);
    EXPECT_EQ(rows(QStringLiteral("select memo from custType where custType='家装客户'")),
              QStringList{QStringLiteral("个人住宅装修")});
}

// With the values unread, the required-field check would find the filled field empty: the message
// says that the page did not answer, and it is the only one.
TEST_P(SingleTablePage, UnreadValuesTellThatThePageDidNotAnswer)
{
    CSingleTableView *types = openDO(DO_CUSTTYPE, "custType");
    ASSERT_TRUE(types);
    typeInto(types, "custType", QStringLiteral("家装客户"));
    EXPECT_EQ(saveUnanswered(types, valueColumnRead), QStringList{QString::fromUtf16(kPageNoAnswerText)});
    EXPECT_TRUE(rows(QStringLiteral("select custType from custType")).isEmpty());
    EXPECT_EQ(js(types, QStringLiteral("frmMain.custType.value")), QStringLiteral("家装客户"));
}

TEST_P(SingleTablePage, ModifyFromTheListAndBatchInput)
{
    run(QStringLiteral("insert into customer (custId, custName, operator) values ('K1', '蓝湾', '系统管理员');"
                       "insert into customer (custId, custName, operator) values ('K2', '海天', '系统管理员')"));
    CSingleTableView *v = openDO(DO_CUSTOMER, "custName");
    ASSERT_TRUE(v);
    ASSERT_EQ(queryAll(v), 2);
    // Enter on the list opens the selected record.
    CAdvListCtrl *list = v->GetList();
    list->clearSelection();
    list->SetSelectedItem(0, 1);
    list->setFocus();
    const QString first = list->GetRowID(0);
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_TRUE(pumpUntil([&] { return v->m_nCurrMode == KP_PM_MODIFY && js(v, QStringLiteral("frmMain.beInited.value")) == QLatin1String("1"); }, kp::test::kPageIdleCapMs));
    EXPECT_EQ(js(v, QStringLiteral("frmMain.custId.value")), first);
    typeInto(v, "custName", QStringLiteral("蓝湾装饰工程"));
    EXPECT_TRUE(kp::test::SaveScreenshot(frame, shot("customer_modify")));
    {
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        click(v, "a_save");
        ASSERT_TRUE(pumpUntil([&] { return boxes.count() == 1; }, kp::test::kPageIdleCapMs));
        EXPECT_EQ(boxes.last().text, QStringLiteral("保存成功！"));
    }
    EXPECT_EQ(rows(QStringLiteral("select custName from customer where custId='%1'").arg(first)),
              QStringList{QStringLiteral("蓝湾装饰工程")});
    bool listed = false;
    for (int c = 0; c < list->GetColumnCount(); ++c)
        listed = listed || list->GetItemText(0, c) == QStringLiteral("蓝湾装饰工程");
    EXPECT_TRUE(listed);
    // Next record and back.
    js(v, QStringLiteral("onTraverse(3)"));
    ASSERT_TRUE(pumpUntil([&] { return js(v, QStringLiteral("frmMain.custId.value")) == list->GetRowID(1); }, kp::test::kPageIdleCapMs));
    js(v, QStringLiteral("onTraverse(2)"));
    ASSERT_TRUE(pumpUntil([&] { return js(v, QStringLiteral("frmMain.custId.value")) == first; }, kp::test::kPageIdleCapMs));

    // Batch input: three rows typed and saved.
    v->NavigateTo(QStringLiteral("about:blankbatinp"));
    ASSERT_TRUE(pumpUntil([&] { return v->m_nCurrMode == KP_PM_BATINP && js(v, QStringLiteral("!!frmMain.custName_2")) == QLatin1String("true"); }, kp::test::kPageIdleCapMs));
    kp::test::SettlePage();
    const char *names[] = {"绿城", "万科", "龙湖"};
    for (int r = 0; r < 3; ++r)
        js(v, QStringLiteral("frmMain.custName_%1.value='%2'").arg(r).arg(QString::fromUtf8(names[r])));
    saveAndStay(v);
    EXPECT_EQ(rows(QStringLiteral("select custId from customer")).size(), 5);
    for (int r = 0; r < 3; ++r)
        EXPECT_FALSE(js(v, QStringLiteral("frmMain.custId_%1.value").arg(r)).isEmpty()) << r;
    EXPECT_TRUE(kp::test::SaveScreenshot(frame, shot("customer_batch")));
    EXPECT_TRUE(v->GetBrowser()->document()->scriptErrors().isEmpty())
        << qPrintable(v->GetBrowser()->document()->scriptErrors().join(u'\n'));
}

// The customer page's date picker and linked-record commands reach their handlers through the
// view: a double-click on the date opens the date dialog, on the customer type the record picker
// over the types; what they choose stands in the page and is saved.
TEST_P(SingleTablePage, DatePickerAndLinkedRecordCommandsOfTheCustomerPage)
{
    run(QStringLiteral("insert into custType (custType) values ('家装客户');"
                       "insert into custType (custType) values ('公装客户')"));
    CSingleTableView *v = openDO(DO_CUSTOMER, "custName");
    ASSERT_TRUE(v);
    typeInto(v, "custName", QStringLiteral("蓝湾"));

    // The date: the control's own double-click handler sends the command.
    EXPECT_TRUE(onModal<CDlgDate>(
        [&] { js(v, QStringLiteral("frmMain.createDate.ondblclick()")); }, [](CDlgDate *) { return true; },
        [&](CDlgDate *d) {
            d->StartPicker()->setDate(QDate(2026, 3, 9));
            EXPECT_TRUE(kp::test::SaveScreenshot(d, shot("customer_datepicker")));
            d->OnOK();
        }));
    ASSERT_TRUE(pumpUntil([&] { return js(v, QStringLiteral("frmMain.createDate.value")) == QLatin1String("2026-03-09"); }, kp::test::kPageIdleCapMs))
        << qPrintable(js(v, QStringLiteral("frmMain.createDate.value")));
    EXPECT_EQ(GetHtmlElemAttr(QStringLiteral("createDate"), v->GetHtmlDocument(), QStringLiteral("oldValue")),
              QStringLiteral("2026-03-09"));

    // The type: the record picker lists both types; the user takes 公装客户.
    QStringList listed;
    EXPECT_TRUE(onModal<CDlgFkInfo>(
        [&] { js(v, QStringLiteral("frmMain.custType.ondblclick()")); },
        [](CDlgFkInfo *d) { return d->CandList()->GetItemCount() == 2; },
        [&](CDlgFkInfo *d) {
            int row = -1;
            for (int r = 0; r < 2; ++r)
                for (int c = 0; c < d->CandList()->GetColumnCount(); ++c)
                    if (d->CandList()->GetItemText(r, c) == QStringLiteral("公装客户"))
                        row = r;
            listed << QString::number(row);
            EXPECT_TRUE(kp::test::SaveScreenshot(d, shot("customer_fkpicker")));
            d->CandList()->clearSelection();
            if (row >= 0)
                d->CandList()->SetSelectedItem(row, 1);
            d->OnOK();
        }));
    ASSERT_EQ(listed.size(), 1);
    EXPECT_NE(listed.first(), QStringLiteral("-1")) << "公装客户 not listed";
    ASSERT_TRUE(pumpUntil([&] { return js(v, QStringLiteral("frmMain.custType.value")) == QStringLiteral("公装客户"); }, kp::test::kPageIdleCapMs))
        << qPrintable(js(v, QStringLiteral("frmMain.custType.value")));

    // Both stand in the saved record.
    saveAndStay(v);
    EXPECT_EQ(rows(QStringLiteral("select custType from customer")), QStringList{QStringLiteral("公装客户")});
    const QStringList dates = rows(QStringLiteral("select createDate from customer"));
    ASSERT_EQ(dates.size(), 1);
    EXPECT_TRUE(dates.first().startsWith(QLatin1String("2026-03-09"))) << qPrintable(dates.first());
    expectNoScriptErrors(v);
}

// The batch page after a save answered 否: its stored rows stay, read-only, and a second 保存 enters
// none of them again (nothing new: "没有可以保存的数据"; a row typed below: that row alone); 清空 gives
// empty rows. A customer (bill number, unique name) and a customer type (numbered by the database).
TEST_P(SingleTablePage, BatchRowsStoredOnceWhenTheUserStays)
{
    struct Case {
        quint32 doid;
        const char *field, *table;
    } cases[] = {{DO_CUSTOMER, "custName", "customer"}, {DO_CUSTTYPE, "custType", "custType"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.table);
        const QString field = QString::fromLatin1(c.field);
        const QString count = u"select count(*) from "_s + QString::fromLatin1(c.table);
        CSingleTableView *v = openDO(c.doid, c.field);
        ASSERT_TRUE(v);
        click(v, "a_BatInp");   // 批量录入
        ASSERT_TRUE(pumpUntil([&] { return v->m_nCurrMode == KP_PM_BATINP && js(v, u"!!frmMain.%1_2"_s.arg(field)) == "true"_L1; },
                              kp::test::kPageIdleCapMs));
        kp::test::SettlePage();
        typeInto(v, field + u"_0"_s, u"甲%1"_s.arg(c.doid));
        typeInto(v, field + u"_1"_s, u"乙%1"_s.arg(c.doid));
        saveAndStay(v);
        EXPECT_EQ(rows(count), QStringList{u"2"_s});
        EXPECT_EQ(js(v, u"frmMain.%1_0.readOnly && frmMain.%1_1.readOnly && !frmMain.%1_2.readOnly"_s.arg(field)), "true"_L1);
        EXPECT_TRUE(kp::test::SaveScreenshot(frame, shot(c.doid == DO_CUSTOMER ? "batch_stored_customer" : "batch_stored_custtype")));
        {
            MessageBoxScript boxes;
            boxes.answerRest(IDOK);
            click(v, "a_save");
            ASSERT_TRUE(pumpUntil([&] { return boxes.count() >= 1; }, kp::test::kPageIdleCapMs));
            kp::test::SettlePage();
            EXPECT_EQ(boxes.texts(), QStringList{u"没有可以保存的数据"_s});
        }
        EXPECT_EQ(rows(count), QStringList{u"2"_s});
        typeInto(v, field + u"_2"_s, u"丙%1"_s.arg(c.doid));
        saveAndStay(v);
        EXPECT_EQ(rows(count), QStringList{u"3"_s});
        EXPECT_EQ(rows(u"select count(*) from %1 where %2 like '甲%'"_s.arg(QString::fromLatin1(c.table), field)), QStringList{u"1"_s});
        // 清空: a page of empty rows that a save enters anew
        click(v, "a_clear");
        ASSERT_TRUE(pumpUntil([&] { return js(v, u"!!window.frmMain && !!frmMain.%1_0 && frmMain.%1_0.value == '' && !frmMain.%1_0.readOnly"_s.arg(field)) == "true"_L1; },
                              kp::test::kPageIdleCapMs));
        kp::test::SettlePage();
        typeInto(v, field + u"_0"_s, u"丁%1"_s.arg(c.doid));
        saveAndStay(v);
        EXPECT_EQ(rows(count), QStringList{u"4"_s});
        expectNoScriptErrors(v);
        closeTabs();
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, SingleTablePage, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         [](const ::testing::TestParamInfo<DbEngine> &i) { return TestDb::engineName(i.param); });

} // namespace singletable_pagetest
