// Card and fingerprint registration on SQLite and PostgreSQL: the list of persons, the uniqueness
// checks against the list, the person table and a supplier table, the writes in one transaction,
// cards laid on the reader, the upload to a simulated TCP terminal and closing with changes.
#include "core/base/KpCatalog.h"
#include "core/base/KpProduct.h"
#include "core/data/KpRs.h"
#include "core/devices/DlgFPReg.h"
#include "core/devices/FPRegParam.h"
#include "core/lists/AdvListCtrl.h"
#include "kpCtrl/AdvComboBox.h"
#include "platform/devices/DeviceHub.h"
#include "platform/sys/AppPaths.h"
#include "tests/common/MessageBoxScript.h"
#include "tests/common/PageTest.h"
#include "tests/common/TemplateAgentTest.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

namespace fpreg_test {

using kp::test::MessageBoxScript;

// Fixture run once per engine. Each test starts from the same three staff rows and one supplier
// row, with the tests' parameters leaving S3 out of the dialog's list. The tests type into the
// list through edit(), save, upload or close, then read the tables back with stored() to see what
// was really written.
class FPRegTest : public TemplateAgentTest
{
protected:
    void SetUp() override
    {
        SetUpTemplateAgent(QStringLiteral("fpreg"), {QStringLiteral("delete from staff"), QStringLiteral("delete from attMachineInfo")});
        // A skip or fatal failure inside the helper only returns from the helper, so it is tested
        // here; otherwise the statements below would run without a prepared database.
        if (IsSkipped() || HasFatalFailure())
            return;
        QDir(app.path()).mkpath(QStringLiteral("temp"));
        kp::sys::AppPaths::setAppFolder(app.path());
        // A supplier table of the columns the staff list's uniqueness list names, and a person table
        // whose card column refuses 999.
        run(QStringLiteral("create table if not exists tstProvider (providerId TEXT(20) NOT NULL PRIMARY KEY, provider TEXT(50), cardNO BIGINT);"
                           "create table if not exists tstPerson (pid TEXT(20) NOT NULL PRIMARY KEY, pname TEXT(20), cardNO BIGINT CHECK (cardNO <> 999));"
                           "delete from tstProvider; delete from tstPerson"));
        // Each number serves a different clash: 100 belongs to a listed person, 200 to S3, who is
        // not listed, and 300 to a supplier. S2 starts without a card.
        run(QStringLiteral("insert into staff (staffId,staffName,cardNO) values ('S1','张三',100);"
                           "insert into staff (staffId,staffName) values ('S2','李四');"
                           "insert into staff (staffId,staffName,cardNO) values ('S3','王五',200);"
                           "insert into tstProvider (providerId,provider,cardNO) values ('P1','供应商甲',300)"));
        // The array is a member rather than a local of SetUp, so it is still there for as long as
        // the catalogue set from it is in use. The captions given here are the ones the clash
        // messages print between 【 and 】.
        m_va[0] = _VIEW_ATTR_{};
        m_va[1].doName = QStringLiteral("staff");
        m_va[1].caption = QStringLiteral("员工信息");
        m_va[2].doName = QStringLiteral("tstProvider");
        m_va[2].caption = QStringLiteral("供应商");
        KP_SetCatalog(3, 0, m_va, nullptr, nullptr);
    }
    void TearDown() override
    {
        // The catalogue is emptied while m_va still exists, and the devices are shut down before
        // the base class takes down its part.
        KP_SetCatalog(0, 0, nullptr, nullptr, nullptr);
        kp::dev::ShutdownDevices();
        TemplateAgentTest::TearDown();
    }
    // Builds the dialog's parameters for the staff table. With a fingerprint field the uniqueness
    // list stays unset, so the clash cases use param(false).
    static _st_FPRegParam param(bool fingerprint)
    {
        _st_FPRegParam p;
        p.tableName = QStringLiteral("staff");
        p.personKind = QStringLiteral("员工");
        p.idField = QStringLiteral("staffId");
        p.idCaption = QStringLiteral("编号");
        p.nameField = QStringLiteral("staffName");
        p.nameCaption = QStringLiteral("员工姓名");
        p.cardField = QStringLiteral("cardNO");
        // The uniqueness list is read in groups of four parts: table, key column, name column,
        // card column. Here two groups name staff and tstProvider.
        if (fingerprint)
            p.fpField = QStringLiteral("fpNO");
        else
            p.uniqueList = QStringLiteral("staff|staffId|staffName|cardNO|tstProvider|providerId|provider|cardNO");
        // The condition carries its own sort order, so S1 is row 0 and S2 is row 1. Leaving out S3
        // makes its card 200 a clash that only a look into the table can find.
        p.listCondition = QStringLiteral("staffId<>'S3' order by staffId");
        return p;
    }
    // Returns one string per row with the cells joined by |, such as "S2|null|null", so that a
    // whole table state is compared in one expectation.
    QStringList stored(const QString &sql = QStringLiteral("select staffId, cardNO, fpNO from staff order by staffId"))
    {
        CKpRs rs;
        QStringList out;
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot
        // be used in a function that returns one.
        EXPECT_TRUE(rs.GetRs(sql));
        for (; !rs.IsEOF(); rs.MoveNext()) {
            QStringList cells;
            for (int i = 0; i < rs.GetFldCount(); ++i) {
                QString v;
                rs.GetFldVal(short(i), v);
                // NULL is spelled out so that it cannot be mistaken for an empty text or a 0.
                cells << (rs.IsFldNull(short(i)) ? QStringLiteral("null") : v);
            }
            out << cells.join(u'|');
        }
        return out;
    }
    // A missing label yields a text that fails the comparison, instead of a null pointer ending
    // the whole run.
    static QString text(QLabel *l) { return l ? l->text() : QStringLiteral("<none>"); }
    // The cell typed as the user's editor hands it over.
    static void edit(CDlgFPReg &dlg, int row, int col, const QString &value)
    {
        // A copy the hook may be given as a changeable string; whatever it holds afterwards goes
        // into the cell. The hook is called before SetItemText, so at that moment the cell still
        // has its old text.
        QString t = value;
        CAdvListCtrl *l = dlg.List();
        CFPRegHooker hook(&dlg);
        hook.m_pList = l;
        EXPECT_EQ(hook.OnEditCellValChg(row, col, t), 1);
        l->SetItemText(row, col, t);
    }

    _VIEW_ATTR_ m_va[3];
};

TEST_P(FPRegTest, OpeningListsThePersons)
{
    _st_FPRegParam card = param(false);
    CDlgFPReg dlg(&card);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("员工卡号登记"));
    EXPECT_EQ(dlg.Frame()->title(), QStringLiteral("员工列表"));
    EXPECT_EQ(text(dlg.Field(1243)), QStringLiteral("编号："));
    EXPECT_EQ(text(dlg.Field(1245)), QStringLiteral("员工："));
    EXPECT_TRUE(dlg.Button(525)->isHidden());
    EXPECT_TRUE(dlg.Button(1250)->isHidden());
    EXPECT_TRUE(dlg.MachineCombo()->isHidden());
    // Without a fingerprint field there are four columns and the card is column 3; with one there
    // is a fifth, column 4.
    EXPECT_EQ(dlg.List()->GetColumnCount(), 4);
    EXPECT_EQ(dlg.List()->GetColumnWidth(1), 130);
    ASSERT_EQ(dlg.List()->GetItemCount(), 2);
    EXPECT_EQ(dlg.List()->GetRowID(0), QStringLiteral("S1"));
    EXPECT_EQ(dlg.List()->GetItemText(0, 3), QStringLiteral("100"));
    // The detail labels already show the first person, though the test has selected no row.
    EXPECT_EQ(text(dlg.Field(1246)), QStringLiteral("张三"));
    EXPECT_EQ(text(dlg.Field(1272)), QStringLiteral("100"));

    _st_FPRegParam fp = param(true);
    // Widths given in the parameters replace the default: the id column is 90 here against 130
    // above.
    fp.idWidth = 90;
    fp.nameWidth = 120;
    CDlgFPReg both(&fp);
    EXPECT_EQ(both.windowTitle(), QStringLiteral("员工卡号与指纹登记"));
    EXPECT_EQ(both.List()->GetColumnCount(), 5);
    EXPECT_EQ(both.List()->GetColumnWidth(1), 90);
    EXPECT_EQ(both.List()->GetColumnWidth(2), 120);
    EXPECT_FALSE(both.Button(1250)->isHidden());
    // The combo is visible but empty, since no machine has been registered yet.
    EXPECT_EQ(both.MachineCombo()->count(), 0);
}

// Saving card numbers: each case edits the two listed rows (S1, S2) and saves once.
TEST_P(FPRegTest, SavingCardNumbers)
{
    struct Case
    {
        const char *label;
        QString s1, s2;
        QString message;       // empty: saved
        QStringList after;     // staff rows after the save
    };
    const QStringList before{QStringLiteral("S1|100|null"), QStringLiteral("S2|null|null"), QStringLiteral("S3|200|null")};
    // In the moved card case S1 gives up 100 and S2 takes it, so the check must go by the edited
    // list: against the stored rows, 100 would still belong to S1. The upper limit is 2^32-1:
    // 4294967295 is saved and 4294967296 refused. Messages count rows from 1, the list from 0.
    const Case cases[] = {
        {"one card twice", QStringLiteral("500"), QStringLiteral("500"),
         QStringLiteral("第 2 行 李四 的卡号与第 1 行 张三 的卡号相同，请修改后再保存！"), before},
        {"a card moved between listed persons", QString(), QStringLiteral("100"), QString(),
         {QStringLiteral("S1|null|null"), QStringLiteral("S2|100|null"), QStringLiteral("S3|200|null")}},
        {"a card of an unlisted person", QStringLiteral("200"), QString(),
         QStringLiteral("第 1 行 张三 的卡号与【员工信息】中 王五 的卡号相同，请修改后再保存！"), before},
        {"a card of a supplier", QStringLiteral("100"), QStringLiteral("300"),
         QStringLiteral("第 2 行 李四 的卡号与【供应商】中 供应商甲 的卡号相同，请修改后再保存！"), before},
        {"empty and 0 stored as NULL", QStringLiteral("0"), QString(), QString(),
         {QStringLiteral("S1|null|null"), QStringLiteral("S2|null|null"), QStringLiteral("S3|200|null")}},
        {"numbers of 2^31 and above", QStringLiteral("2147483648"), QStringLiteral("4294967295"), QString(),
         {QStringLiteral("S1|2147483648|null"), QStringLiteral("S2|4294967295|null"), QStringLiteral("S3|200|null")}},
        {"letters", QStringLiteral("12a"), QString(), QStringLiteral("卡号必须是正整数，请重新填写第 1 行的卡号！"), before},
        {"negative", QStringLiteral("100"), QStringLiteral("-3"), QStringLiteral("卡号必须是正整数，请重新填写第 2 行的卡号！"), before},
        {"beyond the reader", QStringLiteral("4294967296"), QString(), QStringLiteral("卡号必须是正整数，请重新填写第 1 行的卡号！"), before},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Earlier cases may have saved, so both listed rows are put back before the dialog reads
        // them. S3 is never written and needs no reset.
        run(QStringLiteral("update staff set cardNO=100 where staffId='S1'; update staff set cardNO=NULL where staffId='S2'"));
        _st_FPRegParam p = param(false);
        CDlgFPReg dlg(&p);
        edit(dlg, 0, 3, c.s1);
        edit(dlg, 1, 3, c.s2);
        EXPECT_TRUE(dlg.Modified());
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        // SaveRegistration returns 1 when saved and 0 when refused; either way exactly one box is
        // expected.
        EXPECT_EQ(dlg.SaveRegistration(1, 0, 1), c.message.isEmpty() ? 1 : 0);
        EXPECT_EQ(boxes.texts(), QStringList{c.message.isEmpty() ? QStringLiteral("保存成功！") : c.message});
        EXPECT_EQ(stored(), c.after);
        // A refused save keeps the modified mark, so the edits still count as unsaved.
        EXPECT_EQ(dlg.Modified(), !c.message.isEmpty());
        // The list stays as edited.
        EXPECT_EQ(dlg.List()->GetItemText(0, 3), c.s1);
        EXPECT_EQ(dlg.List()->GetItemText(1, 3), c.s2);
    }
    // Shown unsigned when the list is read again.
    _st_FPRegParam p = param(false);
    // All 32 bits are set in this number; read as a signed 32-bit value it would show as -1.
    run(QStringLiteral("update staff set cardNO=4294967295 where staffId='S2'"));
    CDlgFPReg dlg(&p);
    EXPECT_EQ(dlg.List()->GetItemText(1, 3), QStringLiteral("4294967295"));
    // Nothing modified: saved without writing.
    MessageBoxScript boxes;
    boxes.answer(IDOK);
    EXPECT_EQ(dlg.SaveRegistration(1, 0, 1), 1);
    EXPECT_EQ(dlg.StatusTexts().last(), QStringLiteral("未修改卡号，保存成功"));
}

// A write that fails leaves nothing written and the changes to mend.
TEST_P(FPRegTest, AFailingWriteWritesNothing)
{
    run(QStringLiteral("insert into tstPerson (pid,pname,cardNO) values ('A','甲',5); insert into tstPerson (pid,pname,cardNO) values ('B','乙',6)"));
    _st_FPRegParam p;
    p.tableName = QStringLiteral("tstPerson");
    p.idField = QStringLiteral("pid");
    p.nameField = QStringLiteral("pname");
    p.cardField = QStringLiteral("cardNO");
    p.listCondition = QStringLiteral("1=1 order by pid");
    CDlgFPReg dlg(&p);
    ASSERT_EQ(dlg.List()->GetItemCount(), 2);
    // The first row's 7 is acceptable and only the second row's 999 breaks the table's CHECK. If A
    // came back as 7, the first write would have survived the failure of the second.
    edit(dlg, 0, 3, QStringLiteral("7"));
    edit(dlg, 1, 3, QStringLiteral("999"));
    MessageBoxScript boxes;
    boxes.answerRest(IDOK);
    EXPECT_EQ(dlg.SaveRegistration(1, 0, 1), 0);
    EXPECT_EQ(stored(QStringLiteral("select pid, cardNO from tstPerson order by pid")), (QStringList{QStringLiteral("A|5"), QStringLiteral("B|6")}));
    EXPECT_TRUE(dlg.Modified());
}

// Cards laid one after another fill the rows; a row with a number asks first (numbers unsigned).
TEST_P(FPRegTest, CardsLaidOnTheReader)
{
    // 3000000000 lies above 2147483647, so a signed conversion would show a negative number in the
    // question. S4 makes a third listed row, after S1 and S2.
    run(QStringLiteral("update staff set cardNO=3000000000 where staffId='S1'; insert into staff (staffId,staffName) values ('S4','赵六')"));
    _st_FPRegParam p = param(false);
    CDlgFPReg dlg(&p);
    ASSERT_EQ(dlg.List()->GetItemCount(), 3);
    const QString ask = QStringLiteral("第 1 行的“张三”已有设置卡号 3000000000 ，是否用当前刷卡的卡号 4000000000 代替原卡号？");
    {
        MessageBoxScript boxes;
        boxes.answer(IDNO);
        // Answering No keeps both the number and the current row, which is why the same card laid
        // again below is meant for row 0 once more.
        dlg.OnCardRead(4000000000u);
        EXPECT_EQ(boxes.texts(), QStringList{ask});
        // No is the default, so confirming by reflex does not replace a card.
        EXPECT_EQ(boxes.last().defaultAnswer(), IDNO);
    }
    EXPECT_EQ(dlg.List()->GetItemText(0, 3), QStringLiteral("3000000000"));
    EXPECT_FALSE(dlg.Modified());
    {
        MessageBoxScript boxes;
        boxes.answer(IDYES);
        dlg.OnCardRead(4000000000u);
    }
    // After the Yes the next row is current. Rows 1 and 2 have no number, so 41 and 42 go in
    // without a question.
    dlg.OnCardRead(41);
    dlg.OnCardRead(42);
    EXPECT_EQ(dlg.List()->GetItemText(0, 3), QStringLiteral("4000000000"));
    EXPECT_EQ(dlg.List()->GetItemText(1, 3), QStringLiteral("41"));
    EXPECT_EQ(dlg.List()->GetItemText(2, 3), QStringLiteral("42"));
    // The last row stays selected, as there is none after it to move to.
    EXPECT_EQ(dlg.List()->GetSelectedItem(), 2);
    EXPECT_TRUE(dlg.Modified());
    dlg.show();
    EXPECT_TRUE(kp::test::SaveScreenshot(&dlg, QStringLiteral("fp_reg")));
    // Closing with changes asks; Yes saves.
    MessageBoxScript boxes;
    // The answers are used in order: Yes to the question about the changes, then OK to the message
    // that the save succeeded.
    boxes.answer(IDYES).answer(IDOK);
    dlg.reject();
    EXPECT_EQ(boxes.texts(), (QStringList{QStringLiteral("信息已被修改，是否保存所做的修改？"), QStringLiteral("保存成功！")}));
    EXPECT_EQ(stored(), (QStringList{QStringLiteral("S1|4000000000|null"), QStringLiteral("S2|41|null"), QStringLiteral("S3|200|null"),
                                     QStringLiteral("S4|42|null")}));
    // This proves the closing only because the dialog was shown above.
    EXPECT_FALSE(dlg.isVisible());
}

// Fingerprint numbers uploaded to the terminal as users; the failures' messages.
TEST_P(FPRegTest, UploadToTheTerminal)
{
    _st_FPRegParam p = param(true);
    {
        CDlgFPReg none(&p);
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        none.OnUpload();
        EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("现在还没有配置考勤机信息\n\n请首先通过【考勤机信息】模块（在基本信息下）配置考勤机信息！")});
    }
    // Port 0 lets the system pick a free port, so the machine rows below must take the real one
    // from t->Port().
    kp::dev::ConfigureDevicesText(QStringLiteral("[terminalNet]\nway=network\naddress=127.0.0.1\nport=0\n"), app.path());
    kp::dev::SimAttTerminal *t = kp::dev::TerminalSimulator(QStringLiteral("terminalNet"));
    ASSERT_TRUE(t);
    // Both machines lead to the same simulated terminal and differ only in their number: 1 is
    // accepted, 9 refused.
    auto row = [&](const QString &name, int machine) {
        run(QStringLiteral("insert into attMachineInfo (machineName,machineNum,connWay,rate,com,ipAddr,port) values ('%1',%2,'TCP/IP',0,'','127.0.0.1',%3)")
                .arg(name)
                .arg(machine)
                .arg(t->Port()));
    };
    row(QStringLiteral("甲"), 1);
    row(QStringLiteral("乙"), 9);
    // Created after the machine rows are inserted, because the combo is expected to be filled as
    // soon as the dialog exists.
    CDlgFPReg dlg(&p);
    ASSERT_EQ(dlg.MachineCombo()->count(), 2);
    {
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        // Machines exist now but none is preselected, so the upload asks for a choice.
        dlg.OnUpload();
        EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("请首先选择当前指纹考勤机！")});
    }
    // Column 4 is the fingerprint number. Only S2 gets one, so only that row has something to
    // upload.
    edit(dlg, 1, 4, QStringLiteral("8"));
    dlg.MachineCombo()->setCurrentIndex(dlg.MachineCombo()->findText(QStringLiteral("甲")));
    {
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        dlg.OnUpload();
        EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("上传成功！")});
    }
    // SaveRegistration was not called here, so the 8 in the table was written by the upload
    // itself.
    EXPECT_EQ(stored(), (QStringList{QStringLiteral("S1|100|null"), QStringLiteral("S2|null|8"), QStringLiteral("S3|200|null")}));
    EXPECT_EQ(t->Users().value(8), QStringLiteral("李四"));
    // A finished upload must leave the terminal enabled for its users and the connection closed.
    EXPECT_TRUE(t->Enabled());
    EXPECT_FALSE(dlg.Zkem()->IsOpen());
    // The terminal refuses the machine number: the row's message, the terminal closed.
    dlg.MachineCombo()->setCurrentIndex(dlg.MachineCombo()->findText(QStringLiteral("乙")));
    MessageBoxScript boxes;
    boxes.answer(IDOK);
    dlg.OnUpload();
    // Row 2 is named because S1, without a fingerprint number, is passed over.
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("上传第 2 行李四 的指纹编号失败！")});
    EXPECT_FALSE(dlg.Zkem()->IsOpen());
}

// Runs every test of the fixture once per engine, with the engine's name as suffix so that a
// failure shows which one it came from.
INSTANTIATE_TEST_SUITE_P(Engines, FPRegTest, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         [](const ::testing::TestParamInfo<DbEngine> &i) {
                             return std::string(i.param == DbEngine::Postgres ? "Postgres" : "Sqlite");
                         });

} // namespace fpreg_test
