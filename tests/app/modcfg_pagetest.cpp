// The module configuration inside the main frame with the program's catalogue, on SQLite and
// PostgreSQL: opened from the navigation node and from the "配置" link of the customer and
// consultation input pages; the field page's restore of defaults; an object without definitions.
#include "core/base/KpProduct.h"
#include "core/maint/DlgModCfg.h"
#include "core/maint/PageAuditCfg.h"
#include "core/maint/PageFields.h"
#include "core/maint/PageModAttr.h"
#include "core/maint/PageSTPrint.h"
#include "core/lists/AdvListBox.h"
#include "core/views/MainDetailView.h"
#include "core/views/SingleTableView.h"
#include "kpCtrl/AdvComboBox.h"
#include "tests/app/FramePageTest.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>
#include <QFile>
#include <QTabWidget>
#include <QTimer>
#include <gtest/gtest.h>

namespace modcfg_pagetest {

using kp::test::MessageBoxScript;

// These numbers are the object ids passed to openDO and OnNav. DO_CONSUL also serves as an index
// into g_arrViewAttr, so it must stay equal to the position of the consultation in that table.
enum : quint32 { DO_CUSTOMER = 43, DO_CONSUL = 45, DO_MODCFG = 421 };

// Collects the entries in index order, so a comparison checks the texts, their order and their
// number at once. An empty combo box gives an empty list.
QStringList items(const QComboBox *cb)
{
    QStringList out;
    for (int i = 0; i < cb->count(); ++i)
        out << cb->itemText(i);
    return out;
}

// Fixture for the tests of the modal configuration dialog. A test prepares rows, opens a page or
// the navigation node, and does its work on the dialog in a callback passed to onDialog.
// Afterwards it checks the rebuilt page and the stored rows. SetUp and TearDown bracket the
// process-wide globals that the dialog and the views read, so a test that changes another such
// global has to have it restored here too.
class ModCfgPage : public kp::test::FramePageTest
{
protected:
    void SetUp() override
    {
        // The statements clear what an earlier test may have left: customers, field and module
        // settings, approval and receipt settings, consultations and departments. The custom
        // column and the approval record table are dropped with "if exists" because just some of
        // the tests create them, and a test stopped by an ASSERT does not reach its own cleanup.
        SetUpFrame(QStringLiteral("modcfgpage"),
                   {QStringLiteral("delete from customer"), QStringLiteral("delete from _tq_sysmodcfgflds"),
                    QStringLiteral("delete from _tq_sysmoddtcfg"), QStringLiteral("delete from _tq_sysmodcfg"),
                    QStringLiteral("alter table customer drop column if exists kpctmfldcustomer0001"),
                    QStringLiteral("delete from _tq_auditcfg"), QStringLiteral("delete from billauditstate"),
                    QStringLiteral("delete from _tq_stprintcfg"), QStringLiteral("delete from _tq_stprintflds"),
                    QStringLiteral("delete from custconsul"), QStringLiteral("delete from custconsuldet"),
                    QStringLiteral("drop table if exists custconsul_auditrec"), QStringLiteral("delete from bidept")},
                   {DO_CUSTOMER, DO_CONSUL, DO_MODCFG});
        // The old value has to be read before the next line overwrites it, since TearDown puts it
        // back from this field.
        savedModCfg = g_nModCfgDOID;
        g_nModCfgDOID = DO_MODCFG;
    }
    void TearDown() override
    {
        // These globals outlive the fixture object. The approval test switches on g_bAuditFunc and
        // adds a flag to the consultation; left in place, both would carry over into the following
        // tests, which expect the dialog without the approval and receipt tabs. The approval
        // switch goes back to 0, not to a remembered value.
        g_bAuditFunc = 0;
        g_arrViewAttr[DO_CONSUL].flags = savedConsulFlags;
        g_nModCfgDOID = savedModCfg;
        FramePageTest::TearDown();
    }
    // Runs act on the dialog once its field page shows its grid; whether it ran.
    bool onDialog(const std::function<void()> &open, const std::function<void(CDlgModCfg *)> &act)
    {
        // The dialog runs while open() may still be on the stack, so the test cannot simply act
        // after that call. A timer ticking every 20 ms looks for the dialog from inside whatever
        // event loop is running. The result tells that act was started, not that its checks
        // passed: an ASSERT inside act leaves just the callback, and the caller goes on with true.
        bool done = false;
        QTimer poll;
        poll.setInterval(20);
        // The lambda holds references to locals of this function. That works because poll is a
        // local as well, declared after done: it is destroyed first, and the connection ends with
        // it.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto *d = qobject_cast<CDlgModCfg *>(QApplication::activeModalWidget());
            // The order of the tests matters, as each pointer is checked before it is used. Until
            // the field page exists a tick does nothing, and the next one tries again.
            if (done || !d || !d->isVisible() || !d->FieldPage() || !d->FieldPage()->IsCreated())
                return;
            // Set and stopped before act runs, because act itself spins the event loop through
            // message boxes and pumpUntil. A tick arriving there would otherwise start act a
            // second time on the same dialog.
            done = true;
            poll.stop();
            act(d);
            // Runs even when an ASSERT ended act early, so a failed check does not leave the modal
            // dialog open with open() waiting on it.
            d->OnCancel();
        });
        poll.start();
        open();
        // A click on a page link can return before the dialog appears, so the wait continues here.
        // If no dialog with a ready field page turns up within the cap, done is still false and
        // the caller's check on the result fails.
        pumpUntil([&] { return done; }, kp::test::kPageIdleCapMs);
        return done;
    }
    // Looks in the rendered text of the page, which holds captions but not the values typed into
    // inputs. The text is placed in a single-quoted script literal, so it must contain no quote or
    // backslash.
    static bool pageShows(CCtrlAndWBView *v, const QString &text)
    {
        return js(v, QStringLiteral("document.body.innerText.indexOf('%1') >= 0").arg(text)) == QLatin1String("true");
    }
    quint32 savedModCfg = 0;
    // Initialised when the fixture object is constructed, hence before SetUp and the test body, so
    // it holds the flags as they were before the approval test adds its own.
    int savedConsulFlags = g_arrViewAttr[DO_CONSUL].flags;
};
// Runs each test once per engine, with the engine's name as the suffix of the test name.
INSTANTIATE_TEST_SUITE_P(Engines, ModCfgPage, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         [](const auto &info) { return std::string(TestDb::engineName(info.param)); });

TEST_P(ModCfgPage, NavigationNodeOpensTheFirstModule)
{
    const bool ran = onDialog([&] { frame->OnNav(1, DO_MODCFG); }, [&](CDlgModCfg *d) {
        EXPECT_EQ(d->BigModuleList()->currentText(), QStringLiteral("员工管理"));
        EXPECT_EQ(d->ModuleList()->currentIndex(), 0);
        EXPECT_EQ(d->TabTitles(), (QStringList{"字段配置", "模块配置"}));
        CAdvListCtrl *g = d->FieldPage()->Grid();
        // The module list keeps the object id as item data, and the field page must be working on
        // that same object.
        EXPECT_EQ(d->FieldPage()->DataObject(), d->ModuleList()->itemData(0).toInt());
        EXPECT_GT(g->GetItemCount(), 0);
        EXPECT_TRUE(kp::test::SaveScreenshot(d, shot(QStringLiteral("modcfg_fields"))));

        // an object without field definitions (its file taken away): the loader's message once, an empty
        // grid that cannot be saved
        const int at = d->ModuleList()->findText(QStringLiteral("员工考勤配置"));
        ASSERT_GE(at, 0);
        ASSERT_TRUE(QFile::remove(app.path() + QStringLiteral("/datadefine/staffAttCfg")));
        MessageBoxScript boxes;
        // Answers however many boxes come up, so a message shown twice is reported by the count
        // below and does not leave a box waiting for an answer.
        boxes.answerRest(IDOK);
        d->ModuleList()->setCurrentIndex(at);
        // The handler is called explicitly after the index is set. The count of 1 that follows
        // covers both calls together, so the missing definition may be reported once for the whole
        // change of module.
        d->OnSelChangeModule();
        EXPECT_EQ(boxes.count(), 1);
        EXPECT_EQ(g->GetItemCount(), 0);
        EXPECT_FALSE(d->FieldPage()->Control(CPageFields::IDC_SAVE)->isEnabled());
    });
    // The checks above sit in a callback, so without this line a dialog that did not open would
    // let the test pass with nothing checked.
    EXPECT_TRUE(ran);
}

TEST_P(ModCfgPage, CustomerLinkRestoresTheDefaultPage)
{
    // a renamed caption and a custom column, stored before the page is built
    run(QStringLiteral("alter table customer add column KPCTMFLDcustomer0001 text(50) null"));
    // The three rows share this column list. The third value is the default caption and the fourth
    // the custom one: custId has an empty custom caption and keeps its default, custName is
    // renamed from 客户名称 to 业主名称, and the custom field has no default caption at all.
    const QString cols = QStringLiteral("insert into _tq_sysModCfgFlds (doName,fldName,defFldCNName,ctmFldCNName,dataType,length,"
                                        "width,align,isMandatory,isShow,selectVals,defVal,isInpRO,isUpdRO,defFldCol,ctmFldCol,"
                                        "defFldRow,ctmFldRow,trigAutoLoad) values ");
    run(cols + QStringLiteral("('customer','custId','客户编号','','字符串','20','160','居左','是','是','','','否','否','1','','1','','')"));
    run(cols + QStringLiteral("('customer','custName','客户名称','业主名称','字符串','100','200','居左','是','是','','','否','否','1','','1','','')"));
    run(cols + QStringLiteral("('customer','KPCTMFLDcustomer0001','','装修面积','字符串','50','80','居左','否','是','','','否','否','1','','1','','')"));
    CSingleTableView *v = openDO<CSingleTableView>(DO_CUSTOMER, "custName");
    ASSERT_TRUE(v);
    EXPECT_TRUE(pageShows(v, QStringLiteral("业主名称")));
    EXPECT_TRUE(pageShows(v, QStringLiteral("装修面积")));

    const bool ran = onDialog([&] { click(v, "a_modCfg"); }, [&](CDlgModCfg *d) {
        EXPECT_EQ(d->BigModuleList()->currentText(), QStringLiteral("客户管理"));
        EXPECT_EQ(d->ModuleList()->currentText(), QStringLiteral("客户信息"));
        // The customer has no detail table, so the list holds one entry; the consultation below
        // has two.
        EXPECT_EQ(items(d->TableList()), QStringList{"客户信息"});
        CAdvListCtrl *g = d->FieldPage()->Grid();
        // The grid shows the stored rows, not the full definition: three were inserted, and
        // indexes 0, 1 and 2 are custId, custName and the custom field.
        ASSERT_EQ(g->GetItemCount(), 3);
        EXPECT_EQ(g->GetItemText(1, CPageFields::COL_CTM_NAME), QStringLiteral("业主名称"));
        EXPECT_EQ(g->GetRowID(2), QStringLiteral("KPCTMFLDcustomer0001"));
        EXPECT_TRUE(kp::test::SaveScreenshot(d, shot(QStringLiteral("modcfg_customer"))));
        MessageBoxScript boxes;
        // Two boxes are expected, one before the restore and one with its result. The text at
        // index 1 is therefore the success message, and value() gives an empty string if the
        // second box did not come.
        boxes.answer(IDOK).answer(IDOK);
        static_cast<QPushButton *>(d->FieldPage()->Control(CPageFields::IDC_RESTORE))->click();
        EXPECT_EQ(boxes.texts().value(1), QStringLiteral("恢复成功！"));
        // The definition's 13 fields have replaced the three stored rows.
        EXPECT_EQ(g->GetItemCount(), 13);
    });
    ASSERT_TRUE(ran);
    // the flag was set: the view builds its page again, with the definition's captions
    ASSERT_TRUE(pumpUntil([&] { return waitInput(v, "custName", 200) && !pageShows(v, QStringLiteral("业主名称")); }, kp::test::kPageIdleCapMs));
    EXPECT_TRUE(pageShows(v, QStringLiteral("客户名称")));
    EXPECT_FALSE(pageShows(v, QStringLiteral("装修面积")));
    // Restoring deletes the stored rows and does not write default ones, so an object without rows
    // is one that uses its definition.
    EXPECT_EQ(rows(QStringLiteral("select count(*) from _tq_sysModCfgFlds")), QStringList{"0"});
    // the input page saves without the dropped column
    typeInto(v, "custName", QStringLiteral("李四"));
    saveAndStay(v);
    // Reading through the view also shows that it still answers after the custom column is gone
    // from the table.
    EXPECT_EQ(rows(QStringLiteral("select custName from v_alCustomer")), QStringList{"李四"});
}

TEST_P(ModCfgPage, ConsultationLinkPresetsTheBill)
{
    CMainDetailView *v = openDO<CMainDetailView>(DO_CONSUL, "custName");
    ASSERT_TRUE(v);
    const bool ran = onDialog([&] { click(v, "a_modCfg"); }, [&](CDlgModCfg *d) {
        EXPECT_EQ(d->ModuleList()->currentText(), QStringLiteral("客户咨询"));
        EXPECT_EQ(items(d->TableList()), (QStringList{"客户咨询", "咨询回访记录"}));
        d->TableList()->setCurrentIndex(1);
        d->OnSelChangeTable();
        CAdvListCtrl *g = d->FieldPage()->Grid();
        ASSERT_GT(g->GetItemCount(), 0);
        // The first row is a field of the detail table, so the field page has followed the table
        // list. The attribute page checked next stays on the bill, because its settings belong to
        // the whole object and not to the chosen table.
        EXPECT_EQ(g->GetRowID(0), QStringLiteral("visitDate"));
        EXPECT_EQ(d->AttrPage()->DataObject(), int(DO_CONSUL));
    });
    EXPECT_TRUE(ran);
}

TEST_P(ModCfgPage, CustomFieldAndManualNumberOfTheCustomerPage)
{
    CSingleTableView *v = openDO<CSingleTableView>(DO_CUSTOMER, "custName");
    ASSERT_TRUE(v);
    const bool ran = onDialog([&] { click(v, "a_modCfg"); }, [&](CDlgModCfg *d) {
        CPageFields *p = d->FieldPage();
        CAdvListCtrl *g = p->Grid();
        p->OnAddFld();
        // The new row is the last one. With the definition's 13 fields it has index 13, which the
        // messages below count from one as row 14.
        const int r = g->GetItemCount() - 1;
        g->SetItemText(r, CPageFields::COL_LENGTH, QStringLiteral("50"));
        // bad input: the message on the cell, nothing stored
        struct Bad { const char16_t *caption, *length, *defVal, *message; int col; } bad[] = {
            {u"面积[平米]", u"50", u"", u"“定制名称”不能包含中括号和英文小括号，请重新填写第 14 行的“定制名称”！", CPageFields::COL_CTM_NAME},
            {u"装修面积", u"abc", u"", u"字符串的长度必须是1-8000之间的整数，请重新填写第 14 行的数据长度！", CPageFields::COL_LENGTH},
            {u"装修面积", u"4", u"一百平米", u"第 14 行的默认值设置不正确，默认值的长度不能超过字段长度（该字段的长度是 4 个字节）！\n\n提示：每个汉字占两个字节",
             CPageFields::COL_DEFVAL},
        };
        // Each case writes all three cells, so just one value is wrong at a time: brackets in the
        // caption, a length that is no number, then a default that is too long. In the last case
        // four Chinese characters at two bytes each make 8 bytes against a length of 4.
        for (const Bad &b : bad) {
            g->SetItemText(r, CPageFields::COL_CTM_NAME, QString::fromUtf16(b.caption));
            g->SetItemText(r, CPageFields::COL_LENGTH, QString::fromUtf16(b.length));
            g->SetItemText(r, CPageFields::COL_DEFVAL, QString::fromUtf16(b.defVal));
            MessageBoxScript boxes;
            boxes.answer(IDOK);
            static_cast<QPushButton *>(p->Control(CPageFields::IDC_SAVE))->click();
            EXPECT_EQ(boxes.last().text, QString::fromUtf16(b.message));
            // A refused save also opens the offending cell for editing, so row and column must
            // both point to it.
            EXPECT_EQ(g->GetEditRow(), r);
            EXPECT_EQ(g->GetEditCol(), b.col);
        }
        EXPECT_TRUE(kp::test::SaveScreenshot(d, shot(QStringLiteral("modcfg_refused"))));
        EXPECT_EQ(rows(QStringLiteral("select count(*) from _tq_sysModCfgFlds")), QStringList{"0"});
        // The last bad case left length 4 and a default value in the row, so all three cells are
        // set again before the save that must succeed.
        g->SetItemText(r, CPageFields::COL_CTM_NAME, QStringLiteral("装修面积"));
        g->SetItemText(r, CPageFields::COL_LENGTH, QStringLiteral("50"));
        g->SetItemText(r, CPageFields::COL_DEFVAL, QString());
        {
            // The braces end this script before the one for the attribute page is made, so each
            // script sees the boxes of a single save.
            MessageBoxScript boxes;
            boxes.answer(IDOK);
            static_cast<QPushButton *>(p->Control(CPageFields::IDC_SAVE))->click();
            EXPECT_EQ(boxes.last().text, QStringLiteral("保存成功！"));
        }
        // the attribute page: typed numbers
        d->PropertySheet()->setCurrentWidget(d->AttrPage());
        // The page builds its controls once its tab is shown, so the buttons may be used after
        // this wait and not before.
        ASSERT_TRUE(pumpUntil([&] { return d->AttrPage()->IsCreated(); }, kp::test::kPageIdleCapMs));
        CPageModAttr *a = d->AttrPage();
        EXPECT_TRUE(a->Button(CPageModAttr::IDC_AUTO_NO)->isChecked());
        a->Button(CPageModAttr::IDC_MANUAL_NO)->setChecked(true);
        EXPECT_TRUE(kp::test::SaveScreenshot(d, shot(QStringLiteral("modcfg_attributes"))));
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        static_cast<QPushButton *>(a->Control(CPageModAttr::IDC_SAVE))->click();
        EXPECT_EQ(boxes.last().text, QStringLiteral("保存成功！"));
    });
    ASSERT_TRUE(ran);
    // the page is built again with the custom field and a typed number
    ASSERT_TRUE(pumpUntil([&] { return waitInput(v, "KPCTMFLDcustomer0001", 200); }, kp::test::kPageIdleCapMs));
    EXPECT_TRUE(pageShows(v, QStringLiteral("装修面积")));
    // The number can be typed because the manual choice was saved above; the value read back from
    // the table must be exactly this one.
    typeInto(v, "custId", QStringLiteral("C100"));
    typeInto(v, "custName", QStringLiteral("李四"));
    typeInto(v, "KPCTMFLDcustomer0001", QStringLiteral("120平"));
    saveAndStay(v);
    EXPECT_EQ(rows(QStringLiteral("select custId || ':' || KPCTMFLDcustomer0001 from customer")), QStringList{"C100:120平"});
    // the list shows it
    ASSERT_EQ(queryAll(v), 1);
    // The column is found by its title, as its position in the list is not fixed here. A missing
    // column gives -1, and the next check stops the test before that is used as an index.
    const int col = [&] {
        for (int c = 0; c < v->GetList()->GetColumnCount(); ++c)
            if (v->GetList()->GetColumnTitle(c) == QStringLiteral("装修面积"))
                return c;
        return -1;
    }();
    ASSERT_GE(col, 0);
    EXPECT_EQ(v->GetList()->GetItemText(0, col), QStringLiteral("120平"));
    // Removes the custom column from the shared database. The rows in the settings tables are left
    // for the next SetUp, which also drops the column if the test stopped before this line.
    run(QStringLiteral("delete from customer;alter table customer drop column KPCTMFLDcustomer0001"));
}

TEST_P(ModCfgPage, DetailCaptionAndRowsOfTheConsultationBill)
{
    CMainDetailView *v = openDO<CMainDetailView>(DO_CONSUL, "custName");
    ASSERT_TRUE(v);
    // Detail inputs are numbered from 0, so visitor_4 means that the page starts with at least
    // five rows. With the row count set to 2, visitor_1 must remain and visitor_2 must be gone.
    EXPECT_EQ(js(v, QStringLiteral("!!frmMain.visitor_4")), QStringLiteral("true"));
    const bool ran = onDialog([&] { click(v, "a_modCfg"); }, [&](CDlgModCfg *d) {
        d->PropertySheet()->setCurrentWidget(d->AttrPage());
        ASSERT_TRUE(pumpUntil([&] { return d->AttrPage()->IsCreated(); }, kp::test::kPageIdleCapMs));
        CAdvListCtrl *g = d->AttrPage()->Grid();
        ASSERT_EQ(g->GetItemCount(), 1);
        g->SetItemText(0, CPageModAttr::COL_CTM_NAME, QStringLiteral("回访"));
        g->SetItemText(0, CPageModAttr::COL_ROWS, QStringLiteral("2"));
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        d->AttrPage()->SaveModAttr();
        EXPECT_EQ(boxes.last().text, QStringLiteral("保存成功！"));
    });
    ASSERT_TRUE(ran);
    // The old page also has custName, so waiting for that input alone could succeed before the
    // rebuild. The absence of visitor_2 is what tells the new page from the old one.
    ASSERT_TRUE(pumpUntil([&] { return waitInput(v, "custName", 200) && js(v, QStringLiteral("!!frmMain.visitor_2")) == QLatin1String("false"); }, kp::test::kPageIdleCapMs));
    EXPECT_EQ(js(v, QStringLiteral("!!frmMain.visitor_1")), QStringLiteral("true"));
    // the table list names the detail table by its custom caption
    EXPECT_TRUE(onDialog([&] { click(v, "a_modCfg"); }, [&](CDlgModCfg *d) {
        EXPECT_EQ(items(d->TableList()), (QStringList{"客户咨询", "回访"}));
    }));
}

TEST_P(ModCfgPage, ApprovalAndReceiptOfTheConsultationBill)
{
    // approval switched on and the receipt flag given to the consultation by the test
    g_bAuditFunc = 1;
    g_arrViewAttr[DO_CONSUL].flags |= 0x80;
    // The department supplies the manager for the second approval step, and the customer is the
    // one typed into the bill further down.
    run(QStringLiteral("insert into biDept (deptName,manager) values ('工程部','系统管理员');"
                       "insert into customer (custId,custName) values ('K1','王先生')"));
    const bool ran = onDialog([&] { frame->OnNav(1, DO_MODCFG); }, [&](CDlgModCfg *d) {
        // The node opens the dialog on the first module, so the test moves to the consultation
        // itself. The group is changed and its handler run first, because the module is then
        // looked up in the list belonging to that group.
        d->BigModuleList()->setCurrentIndex(d->BigModuleList()->findText(QStringLiteral("客户管理")));
        d->OnSelChangeBigModule();
        d->ModuleList()->setCurrentIndex(d->ModuleList()->findText(QStringLiteral("客户咨询")));
        d->OnSelChangeModule();
        EXPECT_EQ(d->TabTitles(), (QStringList{"字段配置", "模块配置", "审批配置", "小票打印配置"}));

        d->PropertySheet()->setCurrentWidget(d->AuditPage());
        ASSERT_TRUE(pumpUntil([&] { return d->AuditPage()->IsCreated(); }, kp::test::kPageIdleCapMs));
        CPageAuditCfg *a = d->AuditPage();
        CAdvListCtrl *g = a->Grid();
        ASSERT_EQ(g->GetItemCount(), 16);
        // bad input: an approver type without its approver, then without its department
        g->SetItemText(0, CPageAuditCfg::COL_TYPE, QStringLiteral("指定人员之一"));
        g->SetItemText(1, CPageAuditCfg::COL_TYPE, QStringLiteral("指定部门的经理"));
        for (const auto &[text, col] : {std::pair{QStringLiteral("请填写第 1 行的审批人！"), int(CPageAuditCfg::COL_AUDITOR)},
                                        std::pair{QStringLiteral("请填写第 2 行的部门！"), int(CPageAuditCfg::COL_DEPT)}}) {
            MessageBoxScript boxes;
            boxes.answer(IDOK);
            static_cast<QPushButton *>(a->Control(CPageAuditCfg::IDC_SAVE))->click();
            EXPECT_EQ(boxes.last().text, text);
            EXPECT_EQ(g->GetEditCol(), col);
            g->SetItemText(0, CPageAuditCfg::COL_AUDITOR, QStringLiteral("系统管理员"));
        }
        EXPECT_EQ(rows(QStringLiteral("select count(*) from _tq_auditCfg")), QStringList{"0"});
        g->SetItemText(1, CPageAuditCfg::COL_DEPT, QStringLiteral("工程部"));
        EXPECT_TRUE(kp::test::SaveScreenshot(d, shot(QStringLiteral("modcfg_audit"))));
        {
            MessageBoxScript boxes;
            boxes.answer(IDOK);
            static_cast<QPushButton *>(a->Control(CPageAuditCfg::IDC_SAVE))->click();
            EXPECT_EQ(boxes.last().text, QStringLiteral("保存成功！"));
        }

        // the receipt page: two fields of the bill
        d->PropertySheet()->setCurrentWidget(d->STPrintPage());
        ASSERT_TRUE(pumpUntil([&] { return d->STPrintPage()->IsCreated(); }, kp::test::kPageIdleCapMs));
        CPageSTPrint *st = d->STPrintPage();
        for (const char16_t *caption : {u"客户名称", u"咨询方式"}) {
            // OnAdd works on the selection, so the previous caption is deselected first and each
            // pass adds one field. The order of the passes becomes the stored field order checked
            // below.
            st->Available()->clearSelection();
            const auto found = st->Available()->findItems(QString::fromUtf16(caption), Qt::MatchExactly);
            ASSERT_EQ(found.size(), 1);
            found.first()->setSelected(true);
            st->OnAdd();
        }
        EXPECT_TRUE(kp::test::SaveScreenshot(d, shot(QStringLiteral("modcfg_receipt"))));
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        static_cast<QPushButton *>(st->Control(CPageSTPrint::IDC_SAVE))->click();
        EXPECT_EQ(boxes.last().text, QStringLiteral("保存成功！"));
    });
    ASSERT_TRUE(ran);
    // Two of the 16 grid rows are stored, as the others were left untouched. The second has an
    // empty approver: a step given to a department's manager is saved without that manager's name.
    EXPECT_EQ(rows(QStringLiteral("select auditor from _tq_auditCfg order by auditStep")), (QStringList{"系统管理员", ""}));
    EXPECT_EQ(rows(QStringLiteral("select fldName from _tq_stPrintFlds where doName='custConsul' order by fldOrder")),
              (QStringList{"custName", "consulWay"}));
    // the made record table takes the step of a new bill
    CMainDetailView *v = openDO<CMainDetailView>(DO_CONSUL, "custName");
    ASSERT_TRUE(v);
    typeInto(v, "custName", QStringLiteral("王先生"));
    typeInto(v, "visitor_0", QStringLiteral("李四"));
    saveAndStay(v);
    // The new bill starts at the first step, whose approver was named in the configuration.
    EXPECT_EQ(rows(QStringLiteral("select currAuditor from billAuditState where doName='custConsul'")), QStringList{"系统管理员"});
    ASSERT_EQ(queryAll(v), 1);
    openRow(v, 0);
    EXPECT_EQ(js(v, QStringLiteral("document.getElementsByName('AuditRecAuditStep_0').length")), QStringLiteral("1"));
    MessageBoxScript boxes;
    boxes.answerRest(IDOK);
    // Row 0 of the record table is its heading, so row 1 is the first step; the approval link is
    // in its eighth cell. A change to the table's columns has to be followed here.
    js(v, QStringLiteral("document.getElementById('custConsul_auditRecTbl').rows[1].cells[7].getElementsByTagName('a')[0].click()"));
    ASSERT_TRUE(pumpUntil([&] { return boxes.count() >= 1; }, kp::test::kPageIdleCapMs));
    EXPECT_EQ(boxes.texts().last(), QStringLiteral("审批成功！"));
    EXPECT_EQ(rows(QStringLiteral("select auditStep from custConsul_auditRec")), QStringList{"1"});
    // Approving step 1 writes it to the record table and moves the bill on to step 2.
    EXPECT_EQ(rows(QStringLiteral("select currAuditStep from billAuditState")), QStringList{"2"});
}

} // namespace modcfg_pagetest
