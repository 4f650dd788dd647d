// Data initialisation on SQLite and PostgreSQL: what is kept, what is emptied, the confirmation and a
// failure in the middle leaving every table as it was.
#include "core/base/KpCatalog.h"
#include "core/base/KpDOHooker.h"
#include "core/maint/DataInit.h"
#include "core/maint/DataRestore.h"
#include "tests/common/EventPump.h"
#include "tests/common/MessageBoxScript.h"
#include "tests/common/TemplateAgentTest.h"
#include "platform/sys/AppPaths.h"

#include <QApplication>
#include <QCheckBox>
#include <QTest>
#include <QLabel>
#include <QLineEdit>

using kp::test::MessageBoxScript;

namespace {

// A hooker that puts its table back to one built-in row.
class ResetHooker : public CKpDOHooker
{
public:
    // Spares the one built-in row. Of the two rows SetUp inserts, 1 is left after this statement;
    // had the table been emptied first, 0 would be left. The counts of custType thus tell a hooked
    // reset from a plain emptying.
    int CtmInit() override { return Execute(QStringLiteral("delete from custType where custType<>'家装客户'"), 0); }
};

// The counts in the tests rest on the rows SetUp inserts: one customer, two custType rows and one
// psnlNotepad row. A test that changes these inserts must change the expected counts too.
class InitTest : public TemplateAgentTest
{
protected:
    void SetUp() override
    {
        SetUpTemplateAgent(QStringLiteral("kp_init"), {QStringLiteral("delete from customer"), QStringLiteral("delete from custType"),
                                                       QStringLiteral("delete from psnlNotepad"), QStringLiteral("delete from _tq_oplog")});
        // A fatal failure or a skip inside the helper only leaves the helper, so without this
        // check the set-up would carry on without a usable database.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Entries 0 and 3 are never filled in, and the other two set only some fields, so all four
        // are value-initialised first.
        for (int i = 0; i < 4; ++i)
            catalogue[i] = _VIEW_ATTR_{};
        catalogue[1].doName = QStringLiteral("custType");
        catalogue[1].caption = QStringLiteral("客户类型");
        catalogue[1].hooker = &reset;
        catalogue[2].doName = QStringLiteral("dataInit");
        // This caption is also the doName by which the operation log row is looked up later.
        catalogue[2].caption = QStringLiteral("数据初始化");
        KP_SetCatalog(4, 0, catalogue, nullptr, nullptr);
        // One custType row is the hooker's built-in one and the other is not, which gives three
        // distinct outcomes: 2 when kept, 1 when reset by the hooker, 0 when emptied.
        run(QStringLiteral("insert into customer (custId, custName) values ('C1', '客户');"
                           "insert into custType (custType) values ('家装客户');"
                           "insert into custType (custType) values ('工装客户');"
                           "insert into psnlNotepad (noteTitle) values ('便笺')"));
    }
    void TearDown() override
    {
        // The catalogue entries and the hooker are members of this fixture and end with it, so the
        // global catalogue is cleared before they go.
        KP_SetCatalog(0, 0, nullptr, nullptr, nullptr);
        TemplateAgentTest::TearDown();
    }
    // The table name goes into the SQL as it stands. If the query fails the expectation is
    // recorded and the test goes on; an unread value converts to 0.
    int count(const char *table)
    {
        CKpRs rs;
        QString v;
        EXPECT_TRUE(rs.GetRs(g_pDataAgent, QStringLiteral("select count(*) from %1").arg(QLatin1String(table))));
        rs.GetFldVal(short(0), v);
        return v.toInt();
    }
    // Runs the dialog with the number typed as given and the question answered; the boxes shown.
    QStringList initialise(bool keepBase, const QString &typed = QString(), int answer = IDYES)
    {
        CDlgDataInit dlg;
        // A null string asks for the number this dialog shows, while an empty but non-null one
        // would be typed as it is.
        static_cast<QLineEdit *>(dlg.Ctrl(CDlgDataInit::IDC_TYPED))->setText(typed.isNull() ? QString::number(dlg.Number()) : typed);
        static_cast<QCheckBox *>(dlg.Ctrl(CDlgDataInit::IDC_KEEPBASE))->setChecked(keepBase);
        MessageBoxScript boxes;
        // Only the first box gets the given answer; later ones get OK, so a result message cannot
        // hold up the run.
        boxes.answer(answer).answerRest(IDOK);
        dlg.OnExecute();
        dlg.reject();   // waits for a running job
        EXPECT_FALSE(dlg.IsBusy());
        QStringList texts = boxes.texts();
        // The question is dropped when it came first, so callers compare only what followed: an
        // empty list after No, the result message after Yes.
        if (!texts.isEmpty() && texts.first().startsWith(QStringLiteral("数据初始化会永久性")))
            texts.removeFirst();
        return texts;
    }
    _VIEW_ATTR_ catalogue[4];
    ResetHooker reset;
};

TEST_P(InitTest, TheConfirmationNumberMustBeTypedAsShown)
{
    CDlgDataInit dlg;
    EXPECT_EQ(static_cast<QLabel *>(dlg.Ctrl(CDlgDataInit::IDC_NUMBER))->text(), QString::number(dlg.Number()));
    EXPECT_TRUE(static_cast<QCheckBox *>(dlg.Ctrl(CDlgDataInit::IDC_KEEPBASE))->isChecked());
    const QString n = QString::number(dlg.Number());
    // A conversion to an integer would read the first three as the number itself, since it skips
    // leading zeros and blanks. They must be refused all the same, so the text has to match
    // exactly.
    for (const QString &typed : {QStringLiteral("0") + n, QStringLiteral(" ") + n, n + QStringLiteral(" "), QStringLiteral("x")})
        EXPECT_EQ(initialise(false, typed), QStringList{QStringLiteral("请正确输入确认数字")}) << qPrintable(typed);
    EXPECT_EQ(initialise(false, QString(), IDNO), QStringList{});
    // One check after all refusals and the No: none of those runs may have deleted a row.
    EXPECT_EQ(count("customer"), 1);
    EXPECT_EQ(count("psnlNotepad"), 1);
}

// The labels' access keys (their underlined letters) take the focus to the box beside them, in the
// initialisation and the restore dialogs.
TEST_P(InitTest, TheLabelsAccessKeysFocusTheirBoxes)
{
    CDlgDataInit init;
    CDlgDataRestore restore;
    // The focus starts on elsewhere because a box that already had it would pass without the key
    // doing anything.
    struct Case {
        QDialog *dlg;
        Qt::Key key;
        QWidget *box, *elsewhere;
    } cases[] = {
        {&init, Qt::Key_C, init.Ctrl(CDlgDataInit::IDC_TYPED), init.Ctrl(CDlgDataInit::IDC_KEEPBASE)},
        {&restore, Qt::Key_F, restore.Ctrl(CDlgDataRestore::IDC_FILE), restore.Ctrl(CDlgDataRestore::IDC_SELFILE)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dlg->windowTitle().toStdString());
        c.dlg->show();
        c.dlg->activateWindow();
        QApplication::setActiveWindow(c.dlg);
        c.elsewhere->setFocus();
        // Focus changes arrive through the event loop, so they are waited for. The assertion stops
        // here because the key press would prove nothing from an unknown starting point.
        ASSERT_TRUE(pumpUntil([&] { return c.elsewhere->hasFocus(); }, 30000));
        QTest::keyClick(c.dlg, c.key, Qt::AltModifier);
        EXPECT_TRUE(c.box->hasFocus());
        // Hidden before the next case, so that the two dialogs do not compete for the active
        // window.
        c.dlg->hide();
    }
}

TEST_P(InitTest, KeepsUsersSystemTablesReservedAndOnRequestTheBaseInformation)
{
    const int users = count("kpUser"), rights = count("kpRights"), sys = count("billInfo"), units = count("_tq_unit");
    // With no users to begin with, the later comparison of the counts would hold even if the table
    // had been emptied.
    ASSERT_GT(users, 0);
    // The run that keeps the base information has to come first, as the second one empties
    // customer for good.
    EXPECT_EQ(initialise(true), QStringList{QStringLiteral("初始化成功！")});
    EXPECT_EQ(count("psnlNotepad"), 0) << "business data emptied";
    EXPECT_EQ(count("customer"), 1) << "base information kept";
    EXPECT_EQ(count("custType"), 2);
    EXPECT_EQ((QList<int>{count("kpUser"), count("kpRights"), count("billInfo"), count("_tq_unit")}), (QList<int>{users, rights, sys, units}));
    // the operation log has the initialisation's row
    CKpRs rs;
    QString bill;
    // SetUp has the log emptied, so a row found here comes from this run; the outcome is read from
    // billID.
    ASSERT_TRUE(rs.GetRs(g_pDataAgent, QStringLiteral("select billID from _tq_opLog where doName='数据初始化'")));
    rs.GetFldVal(short(0), bill);
    EXPECT_EQ(bill, QStringLiteral("成功"));

    // without the base information: emptied, the hooker's table back to its built-in row
    EXPECT_EQ(initialise(false), QStringList{QStringLiteral("初始化成功！")});
    EXPECT_EQ(count("customer"), 0);
    // The row left is '家装客户', the one CtmInit spares.
    EXPECT_EQ(count("custType"), 1);
    EXPECT_EQ(count("kpUser"), users);
    EXPECT_EQ(count("billInfo"), sys) << "a reserved table";
}

TEST_P(InitTest, AFailureInTheMiddleLeavesEveryTableAsItWas)
{
    // a table whose rows cannot go: the walk fails there
    {
        // A separate connection makes the blocking table: PostgreSQL takes the test database's
        // parameters, SQLite the file the agent uses. The block ends before the dialog starts its
        // work.
        DbConnectParams p = pg() ? db->params() : DbConnectParams();
        if (!pg())
            p.path = kp::sys::AppPaths::nativePath(CDataAgent::SystemDbFile());
        DbError err;
        auto c = DbConnection::open(p, &err);
        ASSERT_TRUE(c) << qPrintable(err.message);
        // On PostgreSQL the rule replaces the delete by a division by zero; on SQLite the trigger
        // aborts. The trigger fires per row, so the table needs the row inserted below.
        const QString block = pg() ? QStringLiteral("create rule zzKeep as on delete to zzBlock do instead select 1/0")
                                   : QStringLiteral("create trigger zzKeep before delete on zzBlock begin select raise(abort, 'kept'); end");
        for (const QString &sql : {QStringLiteral("create table zzBlock (id integer)"), QStringLiteral("insert into zzBlock (id) values (1)"), block})
            ASSERT_TRUE(c->execute(sql, &err, {}, true)) << qPrintable(err.message);
    }
    const QStringList boxes = initialise(false);
    // Only the last box matters. With no box at all the index is -1, for which value() returns an
    // empty string, so the check fails without reading outside the list.
    EXPECT_EQ(boxes.value(boxes.size() - 1), QStringLiteral("初始化失败！删除表数据时发生错误。")) << qPrintable(boxes.join(u'|'));
    EXPECT_EQ(count("customer"), 1);
    EXPECT_EQ(count("psnlNotepad"), 1);
    // Both rows must be there, including the one the hooker would delete.
    EXPECT_EQ(count("custType"), 2);
    // Dropping the table also removes its rule or trigger.
    run(QStringLiteral("drop table zzBlock"));
}

// Every test above runs once per engine, and the engine's name becomes the last part of the test's
// name.
INSTANTIATE_TEST_SUITE_P(Engines, InitTest, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         [](const ::testing::TestParamInfo<DbEngine> &i) {
                             return std::string(i.param == DbEngine::Postgres ? "Postgres" : "Sqlite");
                         });

} // namespace
