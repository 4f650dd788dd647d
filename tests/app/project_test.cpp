// Projects, staff lists, material limits and construction parts: the rules of their hookers on the
// template database with the program's catalogue and field definitions, on SQLite and PostgreSQL.
#include "app/Catalogue.h"
#include "app/PostingHelpers.h"
#include "app/project/DHProjPart.h"
#include "app/project/DHProject.h"
#include "core/base/DataDefine.h"
#include "core/base/KpCatalog.h"
#include "core/base/KpHookerServices.h"
#include "core/base/KpProduct.h"
#include "core/data/KpConfig.h"
#include "core/data/KpRs.h"
#include "core/shell/SOInfo.h"
#include "platform/html/DomDocument.h"
#include "platform/sys/AppPaths.h"
#include "tests/common/RowTexts.h"
#include "tests/app/ProgramFolder.h"
#include "tests/common/EventPump.h"
#include "tests/common/MessageBoxScript.h"
#include "tests/common/TemplateAgentTest.h"

#include <QThread>

using kp::test::MessageBoxScript;

namespace {

// Fixture that calls the hookers directly, without a frame. In record mode they take their values
// from map; some tests switch to a DomDocument instead. The hookers are shared objects from
// g_arrViewAttr, so what a test sets on them has to be undone in TearDown.
class ProjectRulesTest : public TemplateAgentTest
{
protected:
    void SetUp() override
    {
        // Project 00 and the user admin are kept, since the tests rely on both. The sequence table
        // is emptied along with projcostplan so that key numbering starts afresh.
        SetUpTemplateAgent(QStringLiteral("projrules"),
                           {QStringLiteral("delete from project where projectId<>'00'"), QStringLiteral("delete from projpartdet"),
                            QStringLiteral("delete from projcostplan"), QStringLiteral("delete from _tq_billidseq"),
                            QStringLiteral("delete from constructlog"), QStringLiteral("delete from prjbudget"),
                            QStringLiteral("delete from cashdaybookrow"), QStringLiteral("delete from depositdaybookrow"),
                            QStringLiteral("delete from daybookopening"),
                            QStringLiteral("delete from _tq_auditcfg"), QStringLiteral("delete from projcontdet"),
                            QStringLiteral("delete from projclaimdet"), QStringLiteral("delete from mtrlmove"),
                            QStringLiteral("delete from mtrlconsumedetail"), QStringLiteral("delete from kpuser where userID<>'admin'"),
                            QStringLiteral("update kpuser set projectName=null")});
        // Skips and fatal failures inside the helper do not leave this function by themselves;
        // without the check the setup would go on with no usable database.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The definitions are copied into the test's own folder before the application folder is
        // pointed there, and the catalogue is set before the definitions for its objects are
        // allocated.
        kp::test::copyTree(kp::test::buildDir() + QStringLiteral("/appdata/datadefine"), app.path() + QStringLiteral("/datadefine"));
        kp::sys::AppPaths::setAppFolder(app.path());
        KP_SetCatalog(KP_DO_COUNT, KP_MODULE_COUNT, g_arrViewAttr, g_arrViewSpecialAttr, g_arrKpModule);
        KP_AllocDODefines(KP_DO_COUNT);
        savedProduct = KP_GetProduct();
        _stProduct p = savedProduct;
        p.soDOID = 50;
        KP_SetProduct(p);
        // The grant is written to the record of the current user, and userList reads the same
        // admin record.
        g_strCurrUserID = QStringLiteral("admin");
        g_strCurrUserName = QStringLiteral("系统管理员");
        g_arrSOList.clear();
        g_arrSOSelList.clear();
        // Texts such as g_strSOSelNameList are derived from the lists, so they are rebuilt after
        // the lists have been changed by hand.
        KP_RebuildSOSelLists();
        // The casts are unchecked: the indexes 50 and 51 must go with these two classes. The
        // pointers are borrowed from the table and must not be deleted.
        project = static_cast<CDHProject *>(g_arrViewAttr[50].hooker);
        part = static_cast<CDHProjPartDet *>(g_arrViewAttr[51].hooker);
        ASSERT_TRUE(project && part);
        // Puts both hookers in record mode on the fixture's map and clears what an earlier use may
        // have left: the audit flag, the row suffix and the message.
        for (CKpDOHooker *h : {static_cast<CKpDOHooker *>(project), static_cast<CKpDOHooker *>(part)}) {
            h->m_bUseValMap = 1;
            h->m_pValMap = &map;
            h->m_bInAudit = 0;
            h->SetRowIdx(QString());
            h->m_strMsg.clear();
        }
    }
    void TearDown() override
    {
        for (CKpDOHooker *h : {static_cast<CKpDOHooker *>(project), static_cast<CKpDOHooker *>(part)}) {
            // The pointers are still null when SetUp returned early, so they are tested before
            // use.
            if (!h)
                continue;
            h->m_bUseValMap = 0;
            // The map dies with the fixture while the hooker lives on, so the pointer must not
            // stay behind.
            h->m_pValMap = nullptr;
            h->m_bInAudit = 0;
            _st_kpDOHook none;
            // An empty hook block takes away the page document a test may have set, which is a
            // local object of that test.
            h->Init(&none);
        }
        g_arrSOList.clear();
        g_arrSOSelList.clear();
        KP_RebuildSOSelLists();
        g_strCurrUserID.clear();
        g_strCurrUserName.clear();
        KP_SetProduct(savedProduct);
        KP_FreeDODefines();
        // Drops replaced services such as the recording dialog, whose lambda refers to local
        // variables of a finished test.
        KP_HookerServices() = KpHookerServices();
        TemplateAgentTest::TearDown();
    }

    // One text per row with its columns joined by a bar, so a whole row can be compared at once,
    // as in PA|GCCBJH-00042.
    QStringList rows(const QString &sql)
    {
        return kp::test::rowTexts(sql);
    }
    QString one(const QString &sql)
    {
        const QStringList r = rows(sql);
        return r.isEmpty() ? QStringLiteral("<none>") : r.first();
    }
    QString userList() { return one(QStringLiteral("select projectName from kpUser where userID='admin'")); }
    // Reads the selection kept in the settings. It is a list of ids, each followed by a comma, as
    // in 00,E1, after E1 was added.
    QString savedSelection()
    {
        QString s;
        CKpConfig::GetConfigStr(KP_InterMainPath(), QStringLiteral("main"), QStringLiteral("SOListSeled"), s, 8192);
        return s;
    }

    // A new project's after-insert trigger inside a transaction (committed when commit), the grant
    // answered; the texts of the boxes shown.
    QStringList saveNew(const QString &id, const QString &name, int answer, bool commit = true)
    {
        // The project row is stored before the transaction opens, so with commit false the
        // rollback undoes the work of the trigger and leaves the row itself.
        run(QStringLiteral("insert into project (projectId,projectName) values ('%1','%2')").arg(id, name));
        map.clear();
        map.insert(QStringLiteral("projectId"), id);
        map.insert(QStringLiteral("projectName"), name);
        project->SetRowID(id);
        MessageBoxScript boxes;
        // One answer is queued, for the grant question; the caller decides whether it is yes or
        // no.
        boxes.answer(answer);
        EXPECT_TRUE(agent->BeginTrans());
        const int r = project->TrgForIns();
        EXPECT_EQ(r, 1);
        // Commits only when the caller wants it and the trigger succeeded. The rollback branch is
        // also how the tests check that nothing leaks out of an abandoned save.
        if (commit && r)
            EXPECT_TRUE(agent->CommitTrans());
        else
            agent->RollbackTrans();
        return boxes.texts();
    }

    // One part row in record mode: numbered, written and checked; the refusal text or the row's
    // numbers and part id ("001|001||||001001000000000").
    QString partRow(const QStringList &namesAndNumbers, const QString &updateKey = QString())
    {
        // The map is emptied first so that numbers from the previous row cannot carry over. The
        // project is given by name alone, without an id.
        map.clear();
        map.insert(QStringLiteral("projectName"), QStringLiteral("路桥工程"));
        // The list alternates name and number by level: for level 2 the name is at index 2 and the
        // number at index 3. Indexes past the end give an empty text, so a short list leaves the
        // deeper levels blank.
        for (int n = 1; n <= 5; ++n) {
            map.insert(QStringLiteral("PP%1").arg(n), namesAndNumbers.value(2 * (n - 1)));
            map.insert(QStringLiteral("PP%1No").arg(n), namesAndNumbers.value(2 * (n - 1) + 1));
        }
        part->m_strMsg.clear();
        // An empty key means a new row, and the same key decides below which of the two triggers
        // runs.
        part->SetRowID(updateKey);
        // Cleared because the trigger sets it for a row it passes over, and a flag left from an
        // earlier row would be taken for this one.
        part->m_bRowNotStored = 0;
        int ok = 1;
        EXPECT_TRUE(agent->BeginTrans());
        // The return value is 1 for accepted and refused rows alike; it tells that the trigger did
        // the writing itself. Whether the row was accepted comes back through ok.
        EXPECT_EQ(updateKey.isEmpty() ? part->TrgInsteadIns(&ok) : part->TrgInsteadUpd(&ok), 1);
        // The check after writing runs for new and changed rows, but not for one that was passed
        // over, as there is nothing stored to check.
        if (ok && !part->m_bRowNotStored && !part->TrgForIns())
            ok = 0;
        // A refusal may come after the row was written, so the transaction is rolled back before
        // the message is returned.
        if (!ok) {
            agent->RollbackTrans();
            return part->m_strMsg.isEmpty() ? QStringLiteral("<failed>") : part->m_strMsg;
        }
        EXPECT_TRUE(agent->CommitTrans());
        if (part->m_bRowNotStored)
            return QStringLiteral("<not stored>");
        // The numbers are read from the map because the trigger puts the generated ones there.
        // Five numbers joined give four bars and the id adds a fifth, so two used levels read
        // 001|001|||| and then the id.
        QStringList nums;
        for (int n = 1; n <= 5; ++n)
            nums << map.value(QStringLiteral("PP%1No").arg(n));
        return nums.join(u'|') + u'|' + map.value(QStringLiteral("PPId"));
    }

    // Field values by name, shared by both hookers in record mode. A test that uses one after the
    // other has to refill it.
    QHash<QString, QString> map;
    CDHProject *project = nullptr;
    CDHProjPartDet *part = nullptr;
    _stProduct savedProduct;
};

// Each case goes through the checks for a new and for a changed project with the same values.
TEST_P(ProjectRulesTest, NewAndModifiedProjectsAreCheckedInOrder)
{
    // The texts expected from VerifyIns and VerifyUpd; an empty one means that the values are
    // accepted.
    struct Case { const char *id, *name; QString ins, upd; };
    const QString head = QStringLiteral("“公司总部”为系统内置工程，不能再添加该工程以及该工程的相关信息！");
    const QString headUpd = QStringLiteral("不能修改系统内置的“公司总部”信息！");
    const QString key = QStringLiteral("工程编号无效，保存失败！\n\n提示：工程编号中不能包含逗号！");
    const QString name = QStringLiteral("工程名称无效，保存失败！\n\n提示：工程名称中不能包含逗号！");
    // The head office is refused by its id alone and by its name alone. With commas in both id and
    // name the id is reported first. Quotes and markup in a name are accepted.
    const QList<Case> cases = {
        {"00", "新工程", head, headUpd},
        {"P9", "公司总部", head, headUpd},
        {"P,1", "东,区", key, key},
        {"P1", "东,区", name, name},
        {"P1", "O'Neil <b>楼</b>", QString(), QString()},
    };
    run(QStringLiteral("insert into project (projectId,projectName) values ('P1','旧名')"));
    for (const Case &c : cases) {
        map.clear();
        map.insert(QStringLiteral("projectId"), QString::fromUtf8(c.id));
        map.insert(QStringLiteral("projectName"), QString::fromUtf8(c.name));
        // In record mode the refusal is left in m_strMsg without a box, so the text of the
        // previous case has to be cleared.
        project->m_strMsg.clear();
        EXPECT_EQ(project->VerifyIns(), c.ins.isEmpty() ? 1 : 0) << c.id;
        EXPECT_EQ(project->m_strMsg, c.ins.isEmpty() ? QString() : c.ins) << c.id;
        // the modify checks always show their box
        MessageBoxScript boxes;
        // An answer is queued only where a box is expected, and the comparison of the texts
        // afterwards proves that an accepted change shows none.
        if (!c.upd.isEmpty())
            boxes.answer(IDOK);
        // The record being changed is P1 in each case, whatever id the map proposes for it.
        project->SetRowID(QStringLiteral("P1"));
        EXPECT_EQ(project->VerifyUpd(), c.upd.isEmpty() ? 1 : 0) << c.id;
        EXPECT_EQ(boxes.texts().join(u'|'), c.upd) << c.id;
    }
    // on a page the focus goes to the control at fault
    kp::html::DomDocument doc;
    doc.writePage(QStringLiteral("<html><body><form><input name=projectId value='P,2'><input name=projectName value='甲,乙'>"
                                 "</form></body></html>"));
    _st_kpDOHook b;
    b.pDocInter = &doc;
    // Turns record mode off before Init hands over the page, so the values now come from the form
    // controls.
    project->m_bUseValMap = 0;
    project->Init(&b);
    MessageBoxScript boxes;
    boxes.answer(IDOK);
    // Both controls contain a comma, so the box about the id shows that the order of the checks is
    // the same on a page.
    EXPECT_EQ(project->VerifyIns(), 0);
    EXPECT_EQ(boxes.last().text, key);
    // In a message box type the low four bits are the buttons and the next four the icon, so the
    // mask leaves the icon for the comparison.
    EXPECT_EQ(boxes.last().type & 0xF0u, MB_ICONINFORMATION);
}

TEST_P(ProjectRulesTest, SummaryKeyTakesTheLargestFiveDigitTail)
{
    struct Case { QStringList existing; QString next; };
    // From 41 and 7 the next number is 42, filled up to five digits. With no keys it is 1. A tail
    // with a letter, with six digits or with four digits is not counted, so the third case starts
    // at 1 too.
    const QList<Case> cases = {
        {{QStringLiteral("GCCBJH-00041"), QStringLiteral("GCCBJH-00007")}, QStringLiteral("GCCBJH-00042")},
        {{}, QStringLiteral("GCCBJH-00001")},
        {{QStringLiteral("GCCBJH-12A45"), QStringLiteral("GCCBJH-000001"), QStringLiteral("GCCBJH-0009")}, QStringLiteral("GCCBJH-00001")},
    };
    int n = 0;
    for (const Case &c : cases) {
        // The stored sequence goes together with the summaries, so that the next key depends on
        // the rows of this case and not on the one before.
        run(QStringLiteral("delete from projCostPlan;delete from _tq_billIdSeq"));
        for (const QString &k : c.existing)
            run(QStringLiteral("insert into projCostPlan (projCPId,projectId) values ('%1','X')").arg(k));
        const QString id = QStringLiteral("P%1").arg(++n);
        saveNew(id, QStringLiteral("工程%1").arg(n), IDNO);
        // Also checks that the summary takes over the project's name.
        EXPECT_EQ(one(QStringLiteral("select projCPId,projectName from projCostPlan where projectId='%1'").arg(id)),
                  c.next + QStringLiteral("|工程%1").arg(n));
    }
}

// Both saves want the number after 41. The second must wait for the first to commit and then count
// on from its key; if both read 41, both would arrive at 42.
TEST_P(ProjectRulesTest, TwoConnectionsSavingAtOnceGetTwoKeys)
{
    run(QStringLiteral("insert into projCostPlan (projCPId,projectId) values ('GCCBJH-00041','X')"));
    // Both projects are stored beforehand, so the threads compete over the summary key and not
    // over the project rows.
    run(QStringLiteral("insert into project (projectId,projectName) values ('PA','甲');insert into project (projectId,projectName) values ('PB','乙')"));
    MessageBoxScript boxes;
    boxes.answerRest(IDNO);
    // each thread its own connection and hooker; the first holds its transaction open while the second saves
    QAtomicInt firstDone = 0, release = 0;
    // Runs on a worker thread with a hooker and a map of its own, since the shared hooker carries
    // the state of one record at a time.
    auto save = [&](const QString &id, bool first) {
        CDHProject h;
        QHash<QString, QString> m{{QStringLiteral("projectName"), id}};
        h.m_bUseValMap = 1;
        h.m_pValMap = &m;
        h.SetRowID(id);
        agent->BeginTrans();
        const int r = h.TrgForIns();
        if (first) {
            // Set after the trigger has run and before the commit, so the main thread knows that
            // the key is taken and the transaction still open.
            firstDone = 1;
            // Waits at most 300 times 10 ms, about three seconds, so the thread ends even when the
            // test stops before setting release.
            for (int i = 0; i < 300 && !release.loadRelaxed(); ++i)
                QThread::msleep(10);
        }
        r ? agent->CommitTrans() : agent->RollbackTrans();
        // The connection was opened for this thread, so it is closed before the thread ends.
        agent->CloseConn();
    };
    // the grant questions of the workers are answered on this thread, which keeps its events going
    std::unique_ptr<QThread> a(QThread::create([&] { save(QStringLiteral("PA"), true); }));
    std::unique_ptr<QThread> b(QThread::create([&] { save(QStringLiteral("PB"), false); }));
    a->start();
    ASSERT_TRUE(pumpUntil([&] { return firstDone.loadRelaxed() == 1; }, 10000));
    // Read after the first save has its lock and before the second starts, so a higher count later
    // comes from the second one waiting.
    const quint64 waits = DbSqliteLockWaits();
    b->start();
    // the second save waits for the first one's lock
    ASSERT_TRUE(pumpUntil([&] {
        // PostgreSQL is asked for sessions waiting on a lock in this database; for SQLite the
        // driver's own counter has to have grown.
        return GetParam() == DbEngine::Postgres
                   ? one(QStringLiteral("select count(*) from pg_stat_activity where wait_event_type='Lock' and datname=current_database()")).toInt() > 0
                   : DbSqliteLockWaits() > waits;
    }, 30000));
    // The first transaction may commit now that the second is known to be waiting, which makes the
    // overlap certain and not a matter of timing.
    release = 1;
    ASSERT_TRUE(pumpUntil([&] { return a->isFinished() && b->isFinished(); }, 30000));
    // The first save holds 42 and the second, counting after that commit, gets 43.
    EXPECT_EQ(rows(QStringLiteral("select projectId,projCPId from projCostPlan where projectId<>'X' order by projectId")),
              (QStringList{QStringLiteral("PA|GCCBJH-00042"), QStringLiteral("PB|GCCBJH-00043")}));
}

TEST_P(ProjectRulesTest, GrantAddsTheProjectToTheUsersListAndTheBranches)
{
    struct Case { const char *before; int answer; QString after; };
    // A null and an empty list both become the bare name with no leading comma; a filled list gets
    // the name appended; a refusal leaves the list as it was.
    const QList<Case> cases = {
        {nullptr, IDYES, QStringLiteral("东区")},
        {"", IDYES, QStringLiteral("东区")},
        {"甲,乙", IDYES, QStringLiteral("甲,乙,东区")},
        {"甲", IDNO, QStringLiteral("甲")},
    };
    int n = 0;
    for (const Case &c : cases) {
        run(c.before ? QStringLiteral("update kpUser set projectName='%1' where userID='admin'").arg(QString::fromUtf8(c.before))
                     : QStringLiteral("update kpUser set projectName=null where userID='admin'"));
        CKpConfig::SetConfigString(KP_InterMainPath(), QStringLiteral("main"), QStringLiteral("SOListSeled"), QStringLiteral("00,"));
        g_arrSOList.clear();
        g_arrSOSelList.clear();
        const QString id = QStringLiteral("E%1").arg(++n);
        // Removes the project of the previous case, so there is one project of this name at a
        // time.
        run(QStringLiteral("delete from project where projectName='东区'"));
        const QStringList shown = saveNew(id, QStringLiteral("东区"), c.answer);
        EXPECT_EQ(shown, QStringList{QStringLiteral("是否授予当前用户管理新增工程“东区”的权限？")});
        EXPECT_EQ(userList(), c.after) << c.before;
        // The project enters the full list whatever the answer is; the grant decides only about
        // the selected list and the saved setting.
        EXPECT_EQ(g_arrSOList, (QStringList{id, QStringLiteral("东区")}));
        // Two entries are one project, its id and its name.
        EXPECT_EQ(g_arrSOSelList.size(), c.answer == IDYES ? 2 : 0);
        // A grant appends the id and a comma to the setting, so 00, becomes 00,E1, in the first
        // case.
        EXPECT_EQ(savedSelection(), c.answer == IDYES ? QStringLiteral("00,") + id + u',' : QStringLiteral("00,"));
    }
}

// The lists and the setting live outside the database, which cannot roll them back. They may
// therefore change only once the transaction has been committed.
TEST_P(ProjectRulesTest, RolledBackSavesLeaveBranchListsAndSettings)
{
    CKpConfig::SetConfigString(KP_InterMainPath(), QStringLiteral("main"), QStringLiteral("SOListSeled"), QStringLiteral("00,"));
    run(QStringLiteral("update kpUser set projectName='甲' where userID='admin'"));
    // The grant is answered with yes, so without the rollback all three places checked next would
    // have changed.
    saveNew(QStringLiteral("N1"), QStringLiteral("新区"), IDYES, false);
    EXPECT_TRUE(g_arrSOList.isEmpty());
    EXPECT_EQ(savedSelection(), QStringLiteral("00,"));
    EXPECT_EQ(userList(), QStringLiteral("甲"));
    // a rename and a delete rolled back change nothing either
    run(QStringLiteral("insert into project (projectId,projectName) values ('K1','甲')"));
    // Id and name form one pair, and the derived texts are rebuilt from it, so a rename or a
    // removal would be visible.
    g_arrSOList = QStringList{QStringLiteral("K1"), QStringLiteral("甲")};
    g_arrSOSelList = g_arrSOList;
    KP_RebuildSOSelLists();
    CKpConfig::SetConfigString(KP_InterMainPath(), QStringLiteral("main"), QStringLiteral("SOListSeled"), QStringLiteral("K1,"));
    map.insert(QStringLiteral("projectId"), QStringLiteral("K1"));
    map.insert(QStringLiteral("projectName"), QStringLiteral("乙"));
    project->SetRowID(QStringLiteral("K1"));
    // First the rename from the map, then the delete. Both run against the same starting state, as
    // neither may leave a trace.
    for (bool del : {false, true}) {
        ASSERT_TRUE(agent->BeginTrans());
        EXPECT_EQ(del ? project->VerifyDel() : project->VerifyUpd(), 1);
        agent->RollbackTrans();
        EXPECT_EQ(g_arrSOList, (QStringList{QStringLiteral("K1"), QStringLiteral("甲")}));
        // The derived text holds the names in single quotes, so it would show a rebuild that came
        // too early.
        EXPECT_EQ(g_strSOSelNameList, QStringLiteral("'甲'"));
        EXPECT_EQ(savedSelection(), QStringLiteral("K1,"));
        EXPECT_EQ(userList(), QStringLiteral("甲"));
    }
    // committed, they take effect
    ASSERT_TRUE(agent->BeginTrans());
    // The same rename again, this time committed: the changes held back before now reach the list
    // and the user's record.
    EXPECT_EQ(project->VerifyUpd(), 1);
    ASSERT_TRUE(agent->CommitTrans());
    EXPECT_EQ(g_strSOSelNameList, QStringLiteral("'乙'"));
    EXPECT_EQ(userList(), QStringLiteral("乙"));
}

// With approval switched on, the summary is not made by the save but by the final approval step.
TEST_P(ProjectRulesTest, LastApprovalStepMakesTheSummaryAndAsksNobody)
{
    // The switch is a global, so its value is kept and put back before the results are checked.
    const int savedAudit = g_bAuditFunc;
    g_bAuditFunc = 1;
    // One step with one approver, so the first approval is also the last.
    run(QStringLiteral("insert into _tq_auditCfg (doName,auditStep,auditorType,dept,auditor) values ('project',1,'user','','admin')"));
    saveNew(QStringLiteral("A1"), QStringLiteral("审批工程"), IDNO);
    // The save ran its trigger and was committed, yet no summary exists before the approval.
    EXPECT_EQ(one(QStringLiteral("select count(*) from projCostPlan")), QStringLiteral("0"));
    // the strict responder fails the test on any box
    project->SetRowID(QStringLiteral("A1"));
    project->m_bInAudit = 1;
    ASSERT_TRUE(agent->BeginTrans());
    EXPECT_EQ(project->TrgForFinishAudit(), 1);
    ASSERT_TRUE(agent->CommitTrans());
    project->m_bInAudit = 0;
    g_bAuditFunc = savedAudit;
    EXPECT_EQ(rows(QStringLiteral("select projCPId,projectName from projCostPlan")), QStringList{QStringLiteral("GCCBJH-00001|审批工程")});
    // One pair of id and name: the project is listed once after both the save and the approval
    // have run.
    EXPECT_EQ(g_arrSOList.size(), 2);
    EXPECT_EQ(project->TrgCancelFinishAudit(), 1);
}

TEST_P(ProjectRulesTest, DeleteGuardsInOrder)
{
    // D1 is used in a log and in a budget, so its message shows which check comes first; D2 has
    // the budget alone. D4 has an ordinary id but the name of the head office, so it can be
    // refused only by its name.
    run(QStringLiteral("insert into project (projectId,projectName) values ('D1','有日志');"
                       "insert into project (projectId,projectName) values ('D2','有预算');"
                       "insert into project (projectId,projectName) values ('D3','空');"
                       "insert into project (projectId,projectName) values ('D4','公司总部');"
                       "insert into constructLog (constructLogId,projectId) values ('D1-2026-01-01','D1');"
                       "insert into prjBudget (projectId) values ('D1');"
                       "insert into prjBudget (projectId) values ('D2')"));
    struct Case { const char *id; QString text; };
    const QList<Case> cases = {
        {"00", QStringLiteral("“公司总部”为系统内置工程，不能删除该信息！")},
        {"D4", QStringLiteral("“公司总部”为系统内置工程，不能删除该信息！")},
        {"D1", QStringLiteral("不能删除 “有日志” 的工程信息，该工程已经在【工程施工日志】中使用！")},
        {"D2", QStringLiteral("不能删除 “有预算” 的工程信息，该工程已经在【招标预算】中使用！")},
        {"D3", QString()},
    };
    // The project that may be deleted is put in the list beforehand, so that its removal can be
    // seen at the end.
    g_arrSOList = QStringList{QStringLiteral("D3"), QStringLiteral("空")};
    for (const Case &c : cases) {
        MessageBoxScript boxes;
        // D3 is the case without a text: no answer is queued and no box may appear.
        if (!c.text.isEmpty())
            boxes.answer(IDOK);
        project->SetRowID(QString::fromUtf8(c.id));
        EXPECT_EQ(project->VerifyDel(), c.text.isEmpty() ? 1 : 0) << c.id;
        EXPECT_EQ(boxes.texts().join(u'|'), c.text) << c.id;
    }
    // No transaction is open here, so the accepted delete has already changed the list.
    EXPECT_TRUE(g_arrSOList.isEmpty());
}

TEST_P(ProjectRulesTest, RenameRewritesTheFramedNameInBothDayBooks)
{
    run(QStringLiteral("insert into project (projectId,projectName) values ('R1','东区')"));
    // A name is replaced only with a space on each side. The second digest has no spaces around it
    // and the fourth has none in front, so both stay; the third has the name twice and both places
    // change.
    const QStringList digests = {QStringLiteral("收款 东区 第1期"), QStringLiteral("东区收款"), QStringLiteral("付 东区 和 东区 尾款"),
                                 QStringLiteral("东区 开头")};
    // The counter runs from 1 to 8 across both tables, so the bill ids stay at one digit and
    // sorting them as text keeps the order of the digests.
    int n = 0;
    for (const QString &d : digests)
        for (const char *t : {"cashDayBookRow", "depositDayBookRow"})
            run(QStringLiteral("insert into %1 (billId,digest) values ('B%2','%3')").arg(QLatin1String(t)).arg(++n).arg(d));
    // The map holds the new name while the stored row still has the old one; the rewrite needs
    // both. The quote in the new name must get through the SQL unharmed.
    map.insert(QStringLiteral("projectName"), QStringLiteral("西'区"));
    project->SetRowID(QStringLiteral("R1"));
    QStringList in, out;
    // The command is given in lower case to show that its spelling is matched without regard to
    // case. The answer 0 with an empty out means that nothing failed.
    EXPECT_EQ(project->CommonProc(QStringLiteral("onfkupd"), in, out), 0);
    EXPECT_TRUE(out.isEmpty());
    const QStringList expect = {QStringLiteral("收款 西'区 第1期"), QStringLiteral("东区收款"), QStringLiteral("付 西'区 和 东区 尾款"),
                                QStringLiteral("东区 开头")};
    for (const char *t : {"v_cashDayBook", "v_depositDayBook"})
        EXPECT_EQ(rows(QStringLiteral("select digest from %1 order by billId").arg(QLatin1String(t))), expect) << t;
    // no stored project: the framework goes on; the answers of the other commands
    project->SetRowID(QStringLiteral("none"));
    EXPECT_EQ(project->CommonProc(KpHookCmd::OnFKUpd, in, out), 0);
    struct Ask { QString field; int answer; };
    // The second argument is the field asked about: the customer and the staff name answer 1, and
    // a field without special handling answers 0.
    for (const Ask &a : {Ask{QStringLiteral("custId"), 1}, Ask{QStringLiteral("alStaffName"), 1}, Ask{QStringLiteral("projAddr"), 0}}) {
        QStringList args{QStringLiteral("43"), a.field};
        EXPECT_EQ(project->CommonProc(KpHookCmd::OnFKUpdForFld, args, out), a.answer) << qPrintable(a.field);
    }
    // The field name is missing from the arguments; the call must answer 0 and not read past the
    // end of the list.
    QStringList shortIn{QStringLiteral("43")};
    EXPECT_EQ(project->CommonProc(KpHookCmd::OnFKUpdForFld, shortIn, out), 0);
    EXPECT_EQ(project->CommonProc(QStringLiteral("CANAPPENDDTREC"), in, out), 1);
    EXPECT_EQ(project->CommonProc(KpHookCmd::canDelDQRec, in, out), 0);
}

TEST_P(ProjectRulesTest, InitialisationKeepsTheHeadOfficeOnly)
{
    // The head office survives as a whole entry at the start, in the middle or at the end of the
    // list. A longer name that merely begins with it does not count, and a list without it becomes
    // empty.
    const QList<std::pair<QString, QString>> lists = {
        {QStringLiteral("公司总部"), QStringLiteral("公司总部")},       {QStringLiteral("公司总部,甲"), QStringLiteral("公司总部")},
        {QStringLiteral("甲,公司总部,乙"), QStringLiteral("公司总部")}, {QStringLiteral("甲,公司总部"), QStringLiteral("公司总部")},
        {QStringLiteral("甲,公司总部乙"), QString()},                   {QStringLiteral("甲"), QString()},
    };
    int n = 0;
    for (const auto &l : lists)
        run(QStringLiteral("insert into kpUser (userID,userName,projectName) values ('u%1','用户%1','%2')").arg(++n).arg(l.first));
    run(QStringLiteral("insert into project (projectId,projectName) values ('I1','甲')"));
    EXPECT_EQ(project->CtmInit(), 1);
    // The counter starts again so that the ids u1 to u6 go with the same lists as when they were
    // stored.
    n = 0;
    for (const auto &l : lists)
        EXPECT_EQ(one(QStringLiteral("select projectName from kpUser where userID='u%1'").arg(++n)), l.second) << qPrintable(l.first);
    EXPECT_EQ(rows(QStringLiteral("select projectId from project")), QStringList{QStringLiteral("00")});
}

TEST_P(ProjectRulesTest, StaffListButtonAndBulkMessageRecipients)
{
    auto *list = static_cast<CDHProjPsnList *>(g_arrViewAttr[54].hooker);
    ASSERT_TRUE(list);
    quint32 id = 0;
    QString image, text;
    // The button depends on the rights to object 10. The table is global, so the value is kept and
    // put back once the button checks are done.
    const quint32 savedGranted = g_arrViewAttr[10].granted;
    g_arrViewAttr[10].granted = 0;
    EXPECT_EQ(list->AddBtnBeforeDefBtn(QStringLiteral("print"), QStringLiteral("input"), id, image, text), 0);
    g_arrViewAttr[10].granted = KP_RIGHT_MASK;
    for (const char *page : {"input", "modify"}) {
        // The button is offered ahead of the print button on the input and modify pages. Its id 11
        // is the number that CallCtmID handles below.
        EXPECT_EQ(list->AddBtnBeforeDefBtn(QStringLiteral("print"), QLatin1String(page), id, image, text), 1);
        EXPECT_EQ(id, 11u);
        EXPECT_EQ(image, QStringLiteral("interface\\image\\sendSMS.gif"));
        EXPECT_EQ(text, QStringLiteral("群发短信"));
    }
    // Another button or another page gives no extra button, even with the rights granted.
    EXPECT_EQ(list->AddBtnBeforeDefBtn(QStringLiteral("save"), QStringLiteral("input"), id, image, text), 0);
    EXPECT_EQ(list->AddBtnBeforeDefBtn(QStringLiteral("print"), QStringLiteral("query"), id, image, text), 0);
    g_arrViewAttr[10].granted = savedGranted;

    kp::html::DomDocument doc;
    // The row counts are 3 for staff and 2 for labour. What decides is the number: the second
    // person has an empty one and the last labour row has no number control, so both are left out,
    // while the third row has a number without a name and stays.
    doc.writePage(QStringLiteral("<html><body><form><input name=maxRowIdx_55 value='3'><input name=maxRowIdx_57 value='2'>"
                                 "<input name=staffName_0 value='张三'><input name=mobile_0 value='13900000001'>"
                                 "<input name=staffName_1 value='李四'><input name=mobile_1 value=''>"
                                 "<input name=staffName_2 value=''><input name=mobile_2 value='13900000003'>"
                                 "<input name=laborName_0 value='王五'><input name=lbMobile_0 value='13900000004'>"
                                 "<input name=laborName_1 value='赵六'></form></body></html>"));
    _st_kpDOHook b;
    b.pDocInter = &doc;
    list->Init(&b);
    list->SetRowIdx(QStringLiteral("7"));   // left from a save: the names carry their own row numbers
    QList<QStringList> sent;
    // Records the recipients in place of the dialog and checks that no hooker is passed as its
    // owner.
    KP_HookerServices().smsDialog = [&](QStringList *r, CKpDOHooker *owner, QWidget *) {
        EXPECT_EQ(owner, nullptr);
        sent << *r;
    };
    // An id that is not the button's own must not open the dialog.
    list->CallCtmID(nullptr, 12);
    EXPECT_TRUE(sent.isEmpty());
    list->CallCtmID(nullptr, 11);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.first(), (QStringList{QStringLiteral("张三"), QStringLiteral("13900000001"), QString(), QStringLiteral("13900000003"),
                                         QStringLiteral("王五"), QStringLiteral("13900000004")}));
    // no row with a number: the dialog opens with an empty list
    doc.writePage(QStringLiteral("<html><body><form><input name=maxRowIdx_55 value='1'><input name=staffName_0 value='张三'>"
                                 "</form></body></html>"));
    list->CallCtmID(nullptr, 11);
    ASSERT_EQ(sent.size(), 2);
    EXPECT_TRUE(sent.last().isEmpty());
    _st_kpDOHook none;
    // Takes the local document away from the shared hooker before it is destroyed; the fixture's
    // TearDown resets only the hookers 50 and 51.
    list->Init(&none);
    list->SetRowIdx(QString());
}

TEST_P(ProjectRulesTest, AnswersAndFootTexts)
{
    QStringList in, out;
    struct Case { quint32 doid; QString cmd; int answer; };
    // Object id, command and expected answer. One command is spelled with a capital letter to show
    // that case does not matter here either.
    const QList<Case> cases = {
        {54, KpHookCmd::canAppendDTRec, 1}, {54, KpHookCmd::canDelDQRec, 0}, {56, KpHookCmd::canDelDQRec, 1},
        {58, QStringLiteral("CanDelDQRec"), 1}, {56, KpHookCmd::canAppendDTRec, 0}, {62, KpHookCmd::canAppendDTRec, 1},
        {62, KpHookCmd::canDelDQRec, 0}, {64, KpHookCmd::canDelDQRec, 1}, {64, KpHookCmd::OnFKUpd, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(g_arrViewAttr[c.doid].hooker->CommonProc(c.cmd, in, out), c.answer) << c.doid << qPrintable(c.cmd);
    _st_dhAddInfoParam p;
    EXPECT_EQ(project->SetBillUpdFoot(&p), 1);
    EXPECT_EQ(p.bWrap, 1);
    EXPECT_TRUE(p.strText.startsWith(QStringLiteral("说明：1、部位是指实际工程的物理划分。")));
    // Counts the indented line breaks, which shows that the note is laid out as three lines.
    EXPECT_EQ(p.strText.count(QStringLiteral("\t\t<br>\u3000\u3000\u3000\u3000  ")), 2);
    _st_dhAddInfoParam m;
    EXPECT_EQ(g_arrViewAttr[62].hooker->SetBillInpFoot(&m), 1);
    EXPECT_EQ(m.strText.count(QStringLiteral("\t\t<br>\u3000\u3000\u3000\u3000 \t")), 2);
    EXPECT_TRUE(m.strText.endsWith(QStringLiteral("的值设置为“否”。")));
    // the parts' picker explains an unknown part
    EXPECT_EQ(g_arrViewAttr[52].hooker->CommonProc(KpHookCmd::msgForInvalidFK, in, out), 1);
    EXPECT_EQ(out, (QStringList{QStringLiteral("工程部位信息"), QStringLiteral("请先在【工程信息】的细表中填写需要用到的“工程施工部位”！")}));
}

TEST_P(ProjectRulesTest, PartsAreNumberedCheckedAndKept)
{
    run(QStringLiteral("insert into project (projectId,projectName) values ('LQ','路桥工程')"));
    struct Case { QStringList row; QString expect; };
    const QString dupNo = QStringLiteral(" 一级部位编号与同级其他部位的编号重复，请重新填写或清空由系统自动生成！");
    const QString overflow = QStringLiteral(" 一级部位编号已超出三位（一个汉字占两个字节），请使用字符与数字的混合编号或重新调整同级部位编号的最大值！");
    // The rows build on each other, as accepted ones are committed. 7 becomes 007 and is refused
    // when used again; 1234 keeps its last three digits, 234, so the next free number is 235. A
    // known name at level 1 takes over its number, and a row without level 1 is passed over.
    const QList<Case> cases = {
        {{QStringLiteral("路基"), {}, QStringLiteral("一标段")}, QStringLiteral("001|001||||001001000000000")},
        {{QStringLiteral("路基"), {}, QStringLiteral("二标段")}, QStringLiteral("001|002||||001002000000000")},
        {{QStringLiteral("桥梁"), QStringLiteral("7")}, QStringLiteral("007|||||007000000000000")},
        {{QStringLiteral("隧道"), QStringLiteral("7")}, dupNo},
        {{QStringLiteral("涵洞"), QStringLiteral("1234")}, QStringLiteral("234|||||234000000000000")},
        {{QStringLiteral("房屋"), QStringLiteral("甲")}, overflow},
        {{QStringLiteral("A'<b>"), {}, QStringLiteral("二\"段")}, QStringLiteral("235|001||||235001000000000")},
        {{QString(), {}, QStringLiteral("无一级")}, QStringLiteral("<not stored>")},
        {{QStringLiteral("路面"), {}, QString(), {}, QStringLiteral("三")}, QStringLiteral("请将 三级部位 之前的各级部位信息填写完整！")},
        {{QStringLiteral("路面"), {}, QString(), QStringLiteral("5")}, QStringLiteral(" 二级部位名称 不能为空，请填写完整！")},
        {{QStringLiteral("路基"), {}, QStringLiteral("一标段")}, QStringLiteral("定义的 二级部位名称 有重复记录或已经存在，请修改该记录！")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(partRow(c.row), c.expect) << qPrintable(c.row.join(u'/'));
    // Quotes and markup are stored exactly as they were given.
    EXPECT_EQ(one(QStringLiteral("select PP1,PP2,PPId from projPartDet where PP1No='235'")), QStringLiteral("A'<b>|二\"段|235001000000000"));
    // Five of the eleven rows were accepted: the two sections, 007, 234 and 235. The refused ones
    // left nothing behind.
    EXPECT_EQ(one(QStringLiteral("select count(*) from projPartDet")), QStringLiteral("5"));
    // a stored row saved unchanged keeps its numbers; a number in use at 999 cannot be followed
    const QString first = one(QStringLiteral("select projDetId from projPartDet where PPId='001001000000000'"));
    // The row is compared with the others and not with itself, so its own names and numbers are no
    // duplicate.
    EXPECT_EQ(partRow({QStringLiteral("路基"), QStringLiteral("001"), QStringLiteral("一标段"), QStringLiteral("001")}, first),
              QStringLiteral("001|001||||001001000000000"));
    // After 999 the next number would be 1000, which does not fit the three digits of a level, so
    // a new part without a number is refused.
    run(QStringLiteral("insert into projPartDet (projectId,PPId,PP1,PP1No) values ('LQ','999000000000000','满','999')"));
    EXPECT_EQ(partRow({QStringLiteral("新的")}), overflow);
}

// The control names carry a row suffix, and the trigger must read and write the controls of the
// current row.
TEST_P(ProjectRulesTest, PartOnAPageCarriesRowNumbersAndItsId)
{
    run(QStringLiteral("insert into projPartDet (projectId,PPId,PP1,PP1No) values ('P1','007000000000000','桥','007')"));
    kp::html::DomDocument doc;
    doc.writePage(QStringLiteral("<html><body><form><input name=PP1_3 value='桥2'><input name=PP1No_3 value='7'>"
                                 "<input name=PP1_4 value='路'><input name=PP1No_4 value=''><input name=PP2_4 value='东段'>"
                                 "<input name=PPId_4 value=''></form></body></html>"));
    _st_kpDOHook b;
    b.pDocInter = &doc;
    part->m_bUseValMap = 0;
    part->Init(&b);
    // The page has no project field, so the project comes from the id of the main record.
    part->SetMainDORowID(QStringLiteral("P1"));
    // The row index 3 selects the controls ending in _3, while the real row index 2 is the number
    // the message shows to the user.
    part->SetRowIdx(QStringLiteral("3"));
    part->SetRealRowIdx(QStringLiteral("2"));
    MessageBoxScript boxes;
    boxes.answer(IDOK);
    int ok = 1;
    // A refused row returns 1 with ok at 0, and on a page the reason is shown in a box.
    EXPECT_EQ(part->TrgInsteadIns(&ok), 1);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(boxes.last().text, QStringLiteral("第 2 行的 一级部位编号与同级其他部位的编号重复，请重新填写或清空由系统自动生成！"));
    part->SetRowIdx(QStringLiteral("4"));
    ok = 1;
    // The number of level 1 is empty, so it follows the stored 007; the refused row 3 left none
    // behind.
    EXPECT_EQ(part->TrgInsteadIns(&ok), 1);
    EXPECT_EQ(ok, 1);
    // The generated values are written back to the page. There is no control for the number of
    // level 2, yet the id contains its 001.
    EXPECT_EQ(doc.attribute(doc.element(QStringLiteral("PP1No_4")), QStringLiteral("value")), QStringLiteral("008"));
    EXPECT_EQ(doc.attribute(doc.element(QStringLiteral("PPId_4")), QStringLiteral("value")), QStringLiteral("008001000000000"));
    EXPECT_EQ(one(QStringLiteral("select projectId,PP1,PP2 from projPartDet where PPId='008001000000000'")), QStringLiteral("P1|路|东段"));
}

// A changed part has to reach the records that keep its id and site text as copies, found by their
// part key.
TEST_P(ProjectRulesTest, ChangedPartIsCarriedIntoItsCopies)
{
    run(QStringLiteral("insert into projPartDet (projectId,PPId,PP1,PP1No,PP2,PP2No) values ('P1','001001000000000','路基','001','一标段','001')"));
    const QString key = one(QStringLiteral("select projDetId from projPartDet"));
    // Holds records with this part's key and others with 99999 for a foreign part, which must not
    // change. A move has a source and a destination, so V1 uses the part on one side and V2 on the
    // other.
    run(QStringLiteral("insert into projContDet (projContId,projectId,projDetId,PPId,consSite) values ('C1','P1',%1,'old','old');"
                       "insert into projClaimDet (projClaimId,projectId,projDetId,PPId,consSite) values ('L1','P1',%1,'old','old');"
                       "insert into mtrlConsumeDetail (consumeId,projDetId,PPId,consSite) values ('M1',%1,'old','old');"
                       "insert into mtrlConsumeDetail (consumeId,projDetId,PPId,consSite) values ('M2',99999,'other','other');"
                       "insert into mtrlMove (moveId,srcProjDetId,srcPPId,srcConsSite,desProjDetId,desPPId,desConsSite) values ('V1',%1,'s','s',99999,'d','d');"
                       "insert into mtrlMove (moveId,srcProjDetId,srcPPId,srcConsSite,desProjDetId,desPPId,desConsSite) values ('V2',99999,'s','s',%1,'d','d')")
            .arg(key));
    // the change: level 2 renamed and given a number; the row's update keeps the part id for the copies
    EXPECT_EQ(partRow({QStringLiteral("路基"), QStringLiteral("001"), QStringLiteral("二标段"), QStringLiteral("5")}, key),
              QStringLiteral("001|005||||001005000000000"));
    QStringList in, out;
    ASSERT_TRUE(agent->BeginTrans());
    // Runs after the part's own update, because it passes on the row id and the new part id which
    // partRow left in the hooker and the map.
    EXPECT_EQ(part->CommonProc(KpHookCmd::OnFKUpd, in, out), 0);
    ASSERT_TRUE(agent->CommitTrans());
    EXPECT_TRUE(out.isEmpty());
    // Level 2 now has number 5, so the id reads 001 005 and zeros, and the site text joins the two
    // level names with a slash.
    EXPECT_EQ(one(QStringLiteral("select PPId,consSite from projContDet")), QStringLiteral("001005000000000|路基/二标段"));
    EXPECT_EQ(one(QStringLiteral("select PPId,consSite from projClaimDet")), QStringLiteral("001005000000000|路基/二标段"));
    EXPECT_EQ(rows(QStringLiteral("select consumeId,PPId,consSite from mtrlConsumeDetail order by consumeId")),
              (QStringList{QStringLiteral("M1|001005000000000|路基/二标段"), QStringLiteral("M2|other|other")}));
    // Of each move only the side that points to the changed part is rewritten; the other keeps its
    // old texts.
    EXPECT_EQ(rows(QStringLiteral("select srcPPId,srcConsSite,desPPId,desConsSite from mtrlMove order by moveId")),
              (QStringList{QStringLiteral("001005000000000|路基/二标段|d|d"), QStringLiteral("s|s|001005000000000|路基/二标段")}));
    // without a record key nothing is carried
    part->SetRowID(QString());
    EXPECT_EQ(part->CommonProc(KpHookCmd::OnFKUpd, in, out), 0);
    // a statement that fails fails the change (a column renamed inside a transaction that is rolled back)
    part->SetRowID(key);
    ASSERT_TRUE(agent->BeginTrans());
    DbError err;
    // Renaming a column that the rewrite needs makes its statement fail in a way that works on
    // both engines.
    ASSERT_TRUE(agent->GetConn()->execute(QStringLiteral("alter table projclaimdet rename column conssite to conssite_gone"), &err, {}, true)) << qPrintable(err.message);
    MessageBoxScript dbError;
    dbError.answer(IDOK);
    // A failure answers 1 and puts -1 in out, unlike the 0 with an empty out of a good run, so the
    // caller can give up the change.
    EXPECT_EQ(part->CommonProc(KpHookCmd::OnFKUpd, in, out), 1);
    EXPECT_EQ(out, QStringList{QStringLiteral("-1")});
    // Both engines undo a change of table structure with the transaction, so the column has its
    // name back for the tests that follow.
    agent->RollbackTrans();
    EXPECT_EQ(one(QStringLiteral("select count(*) from projClaimDet")), QStringLiteral("1"));
}

// Registers a suite for both engines, with the engine's name as the ending of each test name.
#define KP_PROJECT_ENGINES(Suite)                                                                      \
    INSTANTIATE_TEST_SUITE_P(Engines, Suite, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres), \
                             [](const auto &info) { return std::string(TestDb::engineName(info.param)); })
KP_PROJECT_ENGINES(ProjectRulesTest);

}  // namespace
