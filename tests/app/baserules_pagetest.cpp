// Base data in the real browser engine inside the program's main frame, on SQLite and PostgreSQL: a
// supplier and a business organisation renamed on their modify pages with the day-book digests
// rewritten, a built-in account title refused on delete while a later one goes and opened read-only,
// and a login that registers the staff card-swipe notice under a top bar without the on-line update
// entry. Screenshots.
#include "app/MainFrame.h"
#include "app/finance/StaffFPAttHdlr.h"
#include "core/devices/ObjNotice.h"
#include "core/shell/TopBar.h"
#include "core/views/SingleTableView.h"
#include "tests/app/FramePageTest.h"

namespace baserules_pagetest {

using kp::test::MessageBoxScript;

// Module numbers as used by openDO; SetUpFrame is given the same three.
enum : quint32 { DO_PROVIDER = 383, DO_BUSORG = 411, DO_TITLE = 412 };

// Fixture for base data edited through its pages. The account titles up to KMBH-010 are the
// built-in ones and stay in the database; a test adds its own above that id, and both set-up and
// tear-down remove those.
class BaseRulesPage : public kp::test::FramePageTest
{
protected:
    void SetUp() override
    {
        SetUpFrame(QStringLiteral("baserulespage"),
                   {QStringLiteral("delete from provider"), QStringLiteral("delete from busorg"), QStringLiteral("delete from cashdaybookrow"),
                    QStringLiteral("delete from depositdaybookrow"), QStringLiteral("delete from acntitletype where acntitleid>'KMBH-010'"),
                    QStringLiteral("delete from _tq_oplog"), QStringLiteral("delete from _tq_sysmodcfg"),
                    QStringLiteral("delete from billauditstate")},
                   {DO_PROVIDER, DO_BUSORG, DO_TITLE});
    }
    void TearDown() override
    {
        // The notice registrations are held outside the frame, so one made by a test would
        // otherwise still be there for the next.
        KP_ResetSCNoticeInfo();
        // A skipped test has no database to clean. The deletes have to run before the base class's
        // tear-down, as they still need the connection.
        if (!IsSkipped())
            run(QStringLiteral("delete from provider;delete from busOrg;delete from acnTitleType where acnTitleId>'KMBH-010'"));
        FramePageTest::TearDown();
    }
    CKpMainFrame *makeFrame() override { return new CMainFrame; }
    // The marker keeps a query without rows apart from one whose first value is empty.
    QString one(const QString &sql) { return rows(sql).value(0, QStringLiteral("<none>")); }
    // This overload hides the one of the base class, hence the qualified call. The prefix keeps
    // these pictures apart from those of other page tests.
    QString shot(const char *name) const { return FramePageTest::shot(QStringLiteral("baserules_") + QLatin1String(name)); }
    // The list row whose key is id (-1 when none).
    static int rowOf(CCtrlAndWBView *v, const QString &id)
    {
        for (int r = 0; r < v->GetList()->GetItemCount(); ++r)
            if (v->GetList()->GetRowID(r) == id)
                return r;
        return -1;
    }
    // Deletes the list's row as the user does; the boxes shown (all answered OK).
    QStringList deleteRow(CCtrlAndWBView *v, int row)
    {
        MessageBoxScript boxes;
        // The same answer serves the question before the delete and the message after it.
        boxes.answerRest(IDOK);
        CAdvListCtrl *list = v->GetList();
        // The delete works on ticked rows, so the others are unticked explicitly; a tick left from
        // an earlier call would delete more than the row asked for.
        for (int r = 0; r < list->GetItemCount(); ++r)
            list->CheckItem(quint32(r), r == row ? 1 : 0);
        kp::test::SettlePage();
        js(v, QStringLiteral("onDelete()"));
        // Two boxes make a finished attempt, the question and then the outcome, whether the row
        // was deleted or refused. Returning after the first would lose the outcome.
        EXPECT_TRUE(pumpUntil([&] { return boxes.count() >= 2; }, kp::test::kPageIdleCapMs)) << "no message";
        kp::test::SettlePage();
        return boxes.texts();
    }
};

TEST_P(BaseRulesPage, PartnersRenamedWithTheirDigests)
{
    // Both modules must treat the day books alike, so they share one run; only the table, the
    // input's name and the picture differ.
    struct Partner { quint32 doid; const char *ctrl, *insert, *select, *shot; } partners[] = {
        {DO_PROVIDER, "provider", "insert into provider (providerId,provider,prvdType) values ('GYS-00001','华丰建材','材料')",
         "select provider from provider", "provider"},
        {DO_BUSORG, "businessOrg", "insert into busOrg (busOrgId,businessOrg,orgType) values ('WLDW-00001','华丰建材','供应商')",
         "select businessOrg from busOrg", "busorg"},
    };
    for (const Partner &p : partners) {
        SCOPED_TRACE(p.ctrl);
        // FK1 and FK2 carry the name between two spaces, one in each book. FK3 begins with the
        // name and so shows which digests the rename leaves alone.
        run(QStringLiteral("delete from provider;delete from busOrg;delete from cashDayBookRow;delete from depositDayBookRow;") + QString::fromUtf8(p.insert)
            + QStringLiteral(";insert into cashDayBookRow (dayBookDate,billId,digest) values (#2024-03-01#,'FK1','付款 华丰建材 第1期');"
                             "insert into depositDayBookRow (dayBookDate,billId,accountId,digest) values (#2024-03-02#,'FK2','ZH-1','预付 华丰建材 货款');"
                             "insert into depositDayBookRow (dayBookDate,billId,accountId,digest) values (#2024-03-03#,'FK3','ZH-1','华丰建材 货款')"));
        auto *v = openDO<CSingleTableView>(p.doid, p.ctrl);
        ASSERT_TRUE(v);
        ASSERT_EQ(queryAll(v), 1);
        openRow(v, 0);
        EXPECT_EQ(js(v, QStringLiteral("frmMain.%1.value").arg(QLatin1String(p.ctrl))), QStringLiteral("华丰建材"));
        typeInto(v, p.ctrl, QStringLiteral("华丰建材集团"));
        saveModified(v);
        EXPECT_EQ(rows(QString::fromUtf8(p.select)), QStringList{QStringLiteral("华丰建材集团")});
        // The union puts both books in one list ordered by bill. FK1 and FK2 show the new name,
        // while FK3 keeps the old one because no space stands before it.
        EXPECT_EQ(table(QStringLiteral("select billId,digest from v_cashDayBook union all select billId,digest from v_depositDayBook order by 1")),
                  (QStringList{QStringLiteral("FK1|付款 华丰建材集团 第1期"), QStringLiteral("FK2|预付 华丰建材集团 货款"),
                               QStringLiteral("FK3|华丰建材 货款")}));
        EXPECT_TRUE(listRowShows(v, 0, QStringLiteral("华丰建材集团")));
        EXPECT_TRUE(kp::test::SaveScreenshot(frame, shot(p.shot)));
        expectNoScriptErrors(v);
        // The next pass empties and refills the tables, so no view on the present rows is left
        // open.
        closeAll();
    }
}

TEST_P(BaseRulesPage, BuiltInTitleRefusedOnDelete)
{
    run(QStringLiteral("insert into acnTitleType (acnTitleId,acnTitleName,titleType,costName) values ('KMBH-011','差旅费','支出','差旅费')"));
    auto *v = openDO<CSingleTableView>(DO_TITLE, "acnTitleName");
    ASSERT_TRUE(v);
    // Ten built-in titles, KMBH-001 to KMBH-010, and the one inserted above.
    ASSERT_EQ(queryAll(v), 11);
    EXPECT_TRUE(kp::test::SaveScreenshot(frame, shot("titles")));
    // The row is found by its key, so the test does not depend on how the list is sorted.
    const int builtIn = rowOf(v, QStringLiteral("KMBH-010"));
    ASSERT_GE(builtIn, 0);
    const QStringList refused = deleteRow(v, builtIn);
    // The question comes before the refusal, so the text is looked for among the boxes and not
    // compared with the whole list.
    EXPECT_TRUE(refused.contains(QStringLiteral("不能删除系统预定义的科目信息！"))) << qPrintable(refused.join(u'|'));
    EXPECT_EQ(one(QStringLiteral("select acnTitleName from acnTitleType where acnTitleId='KMBH-010'")), QStringLiteral("措施费支出"));
    EXPECT_EQ(v->GetList()->GetItemCount(), 11);
    // Looked up again, as the row numbers may have changed if the list was filled anew after the
    // first attempt.
    const int later = rowOf(v, QStringLiteral("KMBH-011"));
    ASSERT_GE(later, 0);
    EXPECT_EQ(deleteRow(v, later), (QStringList{QStringLiteral("记录被删除后无法恢复，确定要删除选中的记录吗？"), QStringLiteral("删除成功！")}));
    EXPECT_EQ(one(QStringLiteral("select count(*) from acnTitleType")), QStringLiteral("10"));
    // The list may be refreshed after the success message has been answered, so its new length is
    // waited for.
    EXPECT_TRUE(pumpUntil([&] { return v->GetList()->GetItemCount() == 10; }, kp::test::kPageIdleCapMs));
    // a built-in title opens read-only
    openRow(v, rowOf(v, QStringLiteral("KMBH-009")));
    EXPECT_EQ(js(v, QStringLiteral("frmMain.acnTitleId.value")), QStringLiteral("KMBH-009"));
    // The double negation turns the element, or null, into a boolean that js() returns as the text
    // true or false. A read-only page has no save link.
    EXPECT_EQ(js(v, QStringLiteral("!!document.getElementById('a_save')")), QStringLiteral("false"));
    EXPECT_EQ(js(v, QStringLiteral("frmMain.costName.readOnly")), QStringLiteral("true"));
    EXPECT_TRUE(kp::test::SaveScreenshot(frame, shot("title_readonly")));
    expectNoScriptErrors(v);
}

TEST_P(BaseRulesPage, LoginRegistersTheStaffNoticeUnderTheTopBar)
{
    // a registration of an earlier login goes
    _stNoticeRegInfo other;
    // Any valid registration other than the staff one will do here. It takes a slot first, so the
    // test can tell a replacement from an addition.
    other.personKind = QStringLiteral("客户");
    other.numberCols = QStringLiteral("cardNO");
    other.nameCol = QStringLiteral("custName");
    other.personDO = 43;
    KP_ResetSCNoticeInfo();
    ASSERT_EQ(KP_RegSCNoticeInfo(&other), 1);
    if (!frame->TopBar())
        ASSERT_TRUE(frame->LoadFrame());  // the bars, as at start-up
    KP_Services().loginDialog = [](QWidget *) { return 1; };
    // The logout goes on to the login dialog replaced above. Its answer 1 counts as a login, and
    // that is the step which registers the staff notice.
    frame->OnLogout();
    const KpNoticeSlots &regs = KP_NoticeSlots(KP_NOTICE_CARD);
    const _stNoticeRegInfo &staff = KP_StaffNoticeInfo();
    // A slot with personDO 0 is free. If the staff notice itself had 0, the comparison with slot 0
    // would also hold when nothing had been registered.
    ASSERT_NE(staff.personDO, 0u);
    EXPECT_EQ(regs.reg[0].personDO, staff.personDO);
    EXPECT_EQ(regs.reg[0].personKind, staff.personKind);
    EXPECT_EQ(regs.reg[0].numberCols, staff.numberCols);
    // The remaining slots must be free, which shows that the customer registration was dropped and
    // not just moved along.
    for (int i = 1; i < KP_NOTICE_SLOTS; ++i)
        EXPECT_EQ(regs.reg[i].personDO, 0u) << i;

    // the top bar keeps the about entry and has no on-line update
    auto *top = qobject_cast<CTopBar *>(frame->TopBar());
    ASSERT_NE(top, nullptr);
    top->LoadPage();
    // The page is ready once its clock element exists. Without this wait the missing update link
    // below could simply mean that nothing had been loaded yet.
    ASSERT_TRUE(pumpUntil([&] { return top->document()->evaluate(QStringLiteral("!!document.getElementById('currTime')")).toBool(); }, kp::test::kPageIdleCapMs));
    kp::test::SettlePage();
    EXPECT_TRUE(top->document()->evaluate(QStringLiteral("!!document.querySelector(\"a[href='aboutSW']\")")).toBool());
    EXPECT_FALSE(top->document()->evaluate(QStringLiteral("!!document.querySelector(\"a[href='OLUpd']\")")).toBool());
    EXPECT_TRUE(kp::test::SaveScreenshot(frame, shot("after_login")));
}

INSTANTIATE_TEST_SUITE_P(Engines, BaseRulesPage, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         [](const auto &info) { return std::string(TestDb::engineName(info.param)); });

}  // namespace baserules_pagetest
