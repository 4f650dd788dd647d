// The choice of a bill print's contents on the program's catalogue and database.
#include "core/query/DlgBillPrintSetup.h"

#include "core/shell/KpCoreHookers.h"
#include "core/data/KpConfig.h"
#include "platform/html/DomDocument.h"
#include "platform/print/KpPrinters.h"
#include "tests/core/views/ViewFixture.h"

#include <QCheckBox>
#include <QPushButton>

namespace billprint_test {

using namespace kpvt;

// The staff record with a third detail table for the test: staffEdu, staffJob, staffPost.
enum : quint32 { DO_STAFF = 3, DO_STAFF_POST = 2 };

// Fixture for the bill print dialog on the real staff and customer objects. SetUp adds a third
// detail slot to staff and writes one configuration row per detail table; page() then sets the
// mode of the HTML page, audit() switches approval on, and param() builds the parameter block
// handed to the dialog. stored() reads back what the dialog wrote to the object's configuration
// file. The catalogue array, the audit flag and the printer configuration path are globals, so
// TearDown puts them back for the tests that follow.
class BillPrintTest : public ViewDbTest
{
protected:
    void SetUp() override
    {
        ViewDbTest::SetUp();
        // GoogleTest runs TearDown even after a skip or a fatal failure here, so leaving early
        // must keep changedDetails false. Otherwise TearDown would copy the zeros of savedDetails
        // over the catalogue.
        if (IsSkipped() || HasFatalFailure())
            return;
        std::copy(std::begin(g_arrViewAttr[DO_STAFF].detailDO), std::end(g_arrViewAttr[DO_STAFF].detailDO), savedDetails);
        // Slot 2 is the third detail entry. With entry 1 hidden by its configuration row, this
        // gives a gap between entries 0 and 2, which the tests use to tell a box's position from
        // its flag bit.
        g_arrViewAttr[DO_STAFF].detailDO[2] = DO_STAFF_POST;
        changedDetails = true;
        CKpRs rs;
        ASSERT_TRUE(EnsureDOLoaded(int(DO_STAFF), rs));
        ASSERT_TRUE(EnsureDOLoaded(int(DO_STAFF_POST), rs));
        // Entries 0 and 2 shown, entry 1 hidden.
        run(QStringLiteral("delete from _tq_sysModDTCfg where doName='staff';"
                           "insert into _tq_sysModDTCfg (doName, dtName, dtCNName, ctmDtCNName, isShow, defRowCount) "
                           "values ('staff', 'staffEdu', '教育经历', '', '是', 3);"
                           "insert into _tq_sysModDTCfg (doName, dtName, dtCNName, ctmDtCNName, isShow, defRowCount) "
                           "values ('staff', 'staffJob', '工作经历', '', '否', 3);"
                           "insert into _tq_sysModDTCfg (doName, dtName, dtCNName, ctmDtCNName, isShow, defRowCount) "
                           "values ('staff', 'staffPost', '职位信息', '职位', '是', 3)"));
        // Saved before audit() can set it to 1; TearDown writes this value back.
        savedAudit = g_bAuditFunc;
        KpPrinters::SetConfigFile(app.filePath(QStringLiteral("none.ini")));
    }
    void TearDown() override
    {
        // The staff rows have to go while the database is still in use, so this runs before the
        // base class's TearDown.
        if (!IsSkipped() && agent)
            run(QStringLiteral("delete from _tq_sysModDTCfg where doName='staff'"));
        if (changedDetails)
            std::copy(std::begin(savedDetails), std::end(savedDetails), g_arrViewAttr[DO_STAFF].detailDO);
        g_bAuditFunc = savedAudit;
        KpPrinters::SetConfigFile(QString());
        ViewDbTest::TearDown();
    }
    // Writes a page whose currMode input holds the given mode. Call it before the dialog is built:
    // in the tests below "modify" lets the approval box appear once approval is configured, while
    // "input" keeps it hidden.
    void page(const char *mode)
    {
        doc.writePage(QStringLiteral("<html><body><input name='currMode' value='%1'></body></html>").arg(QLatin1String(mode)));
    }
    // The block points at the fixture's doc, so a later page() call also changes what an earlier
    // block refers to. The object index goes into both the block and its nested setup.
    _stBillPrintParam param(quint32 doid, int receipt = 0)
    {
        _stBillPrintParam p;
        p.doIndex = int(doid);
        p.htmlDoc = &doc;
        p.setup.forBill = 1;
        p.setup.forReceipt = receipt;
        p.setup.doIndex = int(doid);
        return p;
    }
    // Reads a key from the main section of the object's configuration file. The default of -1
    // marks a key that was not stored, which keeps it apart from a stored 0.
    int stored(quint32 doid, const char *key)
    {
        const QString table = GetDOBlock(doid)->tableName;
        return CKpConfig::GetConfigInt(CBillPrintCfgHooker::CfgFile(table), QStringLiteral("main"), QLatin1String(key), -1);
    }
    // Turns the approval function on and gives the object one approval step. It is not undone
    // within a test, so checks without approval have to come first.
    void audit(const char *doName)
    {
        g_bAuditFunc = 1;
        run(QStringLiteral("insert into _tq_auditCfg (doName, auditStep, auditorType) values ('%1', 1, '指定人')")
                .arg(QLatin1String(doName)));
    }
    int savedAudit = 0;
    quint32 savedDetails[5] = {};
    bool changedDetails = false;
    kp::html::DomDocument doc;
};

TEST_P(BillPrintTest, SingleTableBill)
{
    page("modify");
    // The order matters: the pass without approval must run before audit() adds the step.
    for (bool withAudit : {false, true}) {
        if (withAudit)
            audit("customer");
        _stBillPrintParam p = param(DO_CUSTOMER);
        CDlgBillPrintSetup dlg(&p);
        dlg.Create();
        // A bill with no detail tables has one possible content, so its box is ticked and locked
        // and the other five are hidden.
        EXPECT_EQ(dlg.ContentBox(0)->text(), QStringLiteral("客户信息"));
        EXPECT_TRUE(dlg.ContentBox(0)->isChecked());
        EXPECT_FALSE(dlg.ContentBox(0)->isEnabled());
        for (int i = 1; i < 6; ++i)
            EXPECT_TRUE(dlg.ContentBox(i)->isHidden());
        EXPECT_EQ(dlg.AuditBox()->isHidden(), !withAudit);
        if (withAudit)
            dlg.AuditBox()->click();
        dlg.OnOK();   // the print-after-save path: never shown
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        // Bit 0 stands for the main table and 0x8000 for the approval part, so the flag is 1
        // without approval and 0x8001 with it.
        EXPECT_EQ(p.printFlag, withAudit ? 0x8001 : 1);
        EXPECT_EQ(p.setup.rowHeight, 18);   // the setup was loaded
    }
}

TEST_P(BillPrintTest, DetailEntriesTakeTheBoxesInOrder)
{
    page("modify");
    audit("staff");
    {
        _stBillPrintParam p = param(DO_STAFF);
        CDlgBillPrintSetup dlg(&p);
        dlg.show();
        EXPECT_EQ(p.notPrompt, 0);
        EXPECT_EQ(dlg.ContentBox(0)->text(), QStringLiteral("员工信息"));
        EXPECT_TRUE(dlg.ContentBox(0)->isEnabled());
        // Boxes are filled without gaps: entry 0 takes box 1 and entry 2 takes box 2, as entry 1
        // is hidden. Entry 2 shows its custom name 职位 rather than 职位信息; entry 0 has an empty
        // custom name and falls back to its standard one.
        EXPECT_EQ(dlg.ContentBox(1)->text(), QStringLiteral("教育经历"));
        EXPECT_EQ(dlg.ContentBox(2)->text(), QStringLiteral("职位"));
        for (int i = 3; i < 6; ++i)
            EXPECT_TRUE(dlg.ContentBox(i)->isHidden());
        EXPECT_FALSE(dlg.AuditBox()->isHidden());
        // Focus can be checked only if the window is active, which an offscreen run may not
        // provide.
        EXPECT_TRUE(dlg.PreviewButton()->hasFocus() || !dlg.isActiveWindow());
        // Each click is stored at once: entries 0 and 2 are bits 1 and 3.
        dlg.ContentBox(1)->click();
        dlg.ContentBox(2)->click();
        // Detail entry i is bit i + 1, whatever box it sits in: box 2 holds entry 2 and so sets
        // 0x8, not 0x4. Together with the main table that is 0xB, and the approval box makes it
        // 0x800B.
        EXPECT_EQ(stored(DO_STAFF, "printFlag"), 0x1 | 0x2 | 0x8);
        dlg.AuditBox()->click();
        EXPECT_EQ(stored(DO_STAFF, "printFlag"), 0x800B);
        const QString dir = qEnvironmentVariable("KP_BINARY_DIR");
        if (!dir.isEmpty()) {
            EXPECT_TRUE(dlg.grab().save(dir + QStringLiteral("/screenshots/print_billsetup.png")));
        }
        // Unticking and cancelling keeps the new choice.
        dlg.ContentBox(2)->click();
        dlg.CancelButton()->click();
        EXPECT_EQ(dlg.result(), QDialog::Rejected);
        // 0x800B without bit 3 is 0x8003. The result is Rejected, yet the click had already been
        // stored; notPrompt was not written.
        EXPECT_EQ(stored(DO_STAFF, "printFlag"), 0x8003);
        EXPECT_EQ(stored(DO_STAFF, "notPrompt"), -1);
    }
    {   // the stored choice ticks the boxes again; the input page has no approval box
        page("input");
        _stBillPrintParam p = param(DO_STAFF);
        CDlgBillPrintSetup dlg(&p);
        EXPECT_EQ(p.printFlag, 0x8003);
        dlg.show();
        EXPECT_TRUE(dlg.ContentBox(1)->isChecked());
        EXPECT_FALSE(dlg.ContentBox(2)->isChecked());
        EXPECT_TRUE(dlg.AuditBox()->isHidden());
        dlg.OkButton()->click();
        // The loaded flag still carries 0x8000 from the earlier choice. With the approval box
        // hidden, OK drops that bit and returns 0x0003.
        EXPECT_EQ(p.printFlag, 0x0003);
        EXPECT_EQ(p.preview, 0);
    }
    {   // an empty choice is refused
        _stBillPrintParam p = param(DO_STAFF);
        CDlgBillPrintSetup dlg(&p);
        dlg.show();
        // Boxes 0 and 1 are the two still ticked from the stored choice, so these clicks leave no
        // content selected.
        dlg.ContentBox(0)->click();
        dlg.ContentBox(1)->click();
        kp::test::MessageBoxScript box;
        box.answer(1);
        dlg.OkButton()->click();
        EXPECT_EQ(box.texts(), QStringList{QStringLiteral("请至少选择一项打印内容")});
        EXPECT_TRUE(dlg.isVisible());
    }
}

TEST_P(BillPrintTest, DoNotAskIsStoredByOkOnly)
{
    page("modify");
    // Bills and receipts keep the setting under separate keys. The bill pass runs first, so in the
    // receipt pass notPrompt is already 1.
    for (int receipt : {0, 1}) {
        const char *key = receipt ? "STNotPrompt" : "notPrompt";
        {
            _stBillPrintParam p = param(DO_STAFF, receipt);
            CDlgBillPrintSetup dlg(&p);
            dlg.show();
            dlg.NotPromptBox()->click();
            dlg.PreviewButton()->click();
            EXPECT_EQ(dlg.result(), QDialog::Accepted);
            EXPECT_EQ(p.preview, 1);
            // Preview accepts the dialog but leaves the key unwritten, so the next dialog starts
            // unticked and one click ticks the box again.
            EXPECT_EQ(stored(DO_STAFF, key), -1);
        }
        _stBillPrintParam p = param(DO_STAFF, receipt);
        CDlgBillPrintSetup dlg(&p);
        EXPECT_EQ(p.setup.rowHeight, receipt ? 12 : 18);
        dlg.show();
        dlg.NotPromptBox()->click();
        dlg.OkButton()->click();
        EXPECT_EQ(stored(DO_STAFF, key), 1);
        // In the bill pass the receipt key must still be missing (-1); in the receipt pass the
        // bill key keeps the 1 from the pass before.
        EXPECT_EQ(stored(DO_STAFF, receipt ? "notPrompt" : "STNotPrompt"), receipt ? 1 : -1);
        _stBillPrintParam again = param(DO_STAFF, receipt);
        CDlgBillPrintSetup next(&again);
        // Building a dialog is enough to load the stored setting into the block, so a caller can
        // read notPrompt without showing it.
        EXPECT_EQ(again.notPrompt, 1);
    }
}

// The TEST_P bodies above run only through an instantiation of the suite such as this one.
KPVT_ENGINES(BillPrintTest);

} // namespace billprint_test
