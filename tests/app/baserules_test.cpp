// Base-data rules on SQLite and PostgreSQL, with value maps and on pages: supplier and organisation
// renames in both day books, work groups and quotas in use, the built-in account titles, the data
// initialisation of titles and of the system record, and the top bar's questions.
#include "app/finance/DHBaseData.h"
#include "core/maint/DataInit.h"
#include "core/shell/TopBar.h"
#include "platform/html/DomDocument.h"
#include "tests/common/RowTexts.h"
#include "tests/app/PostFixture.h"

#include <functional>
#include <memory>

using kp::test::MessageBoxScript;

namespace baserules_test {

// How the hooker reads its form: a value map (messages into the hooker) or a page (message boxes).
enum class Form { ValueMap, Page };
// The rules are run once for each way, since a hooker has to give the same answer whether its
// values come from a map or from inputs.
const Form kForms[] = {Form::ValueMap, Form::Page};

// Fixture that calls the hookers directly, without a main frame. A test sets form, binds the
// hooker with bindForm, gives it the record's id in m_strRowID and then asks its question, through
// check where the refusal text matters. The map, the page and the hook live here because the
// hooker is given only pointers to them.
class BaseRulesTest : public CataloguePostTest
{
protected:
    bool onPage() const { return form == Form::Page; }

    void SetUp() override
    {
        CataloguePostTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Ids compare as text, so the condition keeps KMBH-001 to KMBH-010 and removes what sorts
        // after them, KMBH-011 as well as KMBH-0100.
        run(QStringLiteral("delete from provider;delete from busOrg;delete from workGroup;delete from workGroupLog;"
                           "delete from quotaInfo;delete from prjBudgetDet2;"
                           "delete from acnTitleType where acnTitleId>'KMBH-010'"));
    }
    void TearDown() override
    {
        // The same tables are emptied again, as other tests use this database and should not find
        // rows left here.
        if (!IsSkipped())
            run(QStringLiteral("delete from provider;delete from busOrg;delete from workGroup;delete from workGroupLog;"
                               "delete from quotaInfo;delete from prjBudgetDet2;delete from acnTitleType where acnTitleId>'KMBH-010'"));
        CataloguePostTest::TearDown();
    }

    // Binds the hooker to the form's values: a value map, or inputs of a page.
    void bindForm(CKpDOHooker &h, const QHash<QString, QString> &values)
    {
        // Copied into the fixture because m_pValMap points to it: the argument is often a
        // temporary that is gone when the hooker reads its values.
        map = values;
        // One hooker serves several cases, and a refusal left from the case before would be taken
        // for this one's.
        h.m_strMsg.clear();
        if (!onPage()) {
            h.m_bUseValMap = 1;
            h.m_pValMap = &map;
            return;
        }
        QString inputs;
        // Escaping keeps a double quote or an angle bracket in a value from ending the attribute.
        // An apostrophe, as in O'Neil, does no harm between double quotes.
        for (auto it = values.begin(); it != values.end(); ++it)
            inputs += QStringLiteral("<input name=%1 value=\"%2\">").arg(it.key(), it.value().toHtmlEscaped());
        // This destroys the page of the previous binding, so the hook is filled anew and handed to
        // Init before the hooker is asked anything.
        doc = std::make_unique<kp::html::DomDocument>();
        doc->writePage(QStringLiteral("<html><body><form>%1</form></body></html>").arg(inputs));
        hook = _st_kpDOHook();
        hook.pDocInter = doc.get();
        h.m_bUseValMap = 0;
        h.m_pValMap = nullptr;
        h.Init(&hook);
    }
    // The check's result and its refusal (from the hooker's message or the boxes shown).
    QPair<int, QString> check(CKpDOHooker &h, const std::function<int()> &call)
    {
        // The script has to exist before the call, or a message box on a page would wait for an
        // answer.
        MessageBoxScript boxes;
        boxes.answerRest(IDOK);
        const int r = call();
        // On a page the refusal is whatever the boxes showed, joined by a bar; with a value map it
        // is m_strMsg, and a permitted action leaves either one empty.
        return {r, onPage() ? boxes.texts().join(u'|') : h.m_strMsg};
    }

    Form form = Form::ValueMap;
    QHash<QString, QString> map;
    std::unique_ptr<kp::html::DomDocument> doc;
    _st_kpDOHook hook;
};

TEST_P(BaseRulesTest, PartnerRenamesReachBothDayBooks)
{
    struct Partner {
        const char *name;
        // A factory, because every pass needs a fresh hooker that has not been bound to the other
        // form.
        std::function<CKpDOHooker *()> make;
        const char *insert;
        const char *id;
        const char *ctrl;
    };
    const Partner partners[] = {
        {"supplier", [] { return new CDHProvider; }, "insert into provider (providerId,provider) values ('GYS-00001','华丰建材')", "GYS-00001", "provider"},
        {"organisation", [] { return new CDHBusOrg; }, "insert into busOrg (busOrgId,businessOrg) values ('WLDW-00001','华丰建材')", "WLDW-00001",
         "businessOrg"},
    };
    struct Digest { const char *before, *after; };
    // Only the first occurrence standing between two spaces is replaced. The second digest has the
    // name twice and changes once, the third has no space before it, and in the fourth the name is
    // just the beginning of a longer one. The apostrophe in the new name must survive being
    // written through SQL.
    const Digest digests[] = {
        {"付款 华丰建材 第1期", "付款 华丰 O'Neil建材 第1期"},
        {"付款 华丰建材 与 华丰建材 ", "付款 华丰 O'Neil建材 与 华丰建材 "},
        {"华丰建材 付款", "华丰建材 付款"},
        {"付款 华丰建材二厂 x", "付款 华丰建材二厂 x"},
    };
    for (Form f : kForms)
        for (const Partner &p : partners) {
            form = f;
            SCOPED_TRACE(std::string(p.name) + (onPage() ? " on a page" : " in a value map"));
            run(QStringLiteral("delete from provider;delete from busOrg;delete from cashDayBookRow;delete from depositDayBookRow;")
                + QString::fromUtf8(p.insert));
            int n = 0;
            for (const Digest &d : digests) {
                const QString digest = QString::fromUtf8(d.before);
                ++n;
                // The first arg fills both %1 and the second both %2, so each book gets the same
                // digest under the same bill number, B1 to B4.
                run(QStringLiteral("insert into cashDayBookRow (dayBookDate,billId,digest) values (#2024-01-01#,'B%1','%2');"
                                   "insert into depositDayBookRow (dayBookDate,billId,accountId,digest) values (#2024-01-01#,'B%1','ZH-1','%2')")
                        .arg(n)
                        .arg(digest));
            }
            std::unique_ptr<CKpDOHooker> h(p.make());
            // The form holds the new name while the table still has the old one, so the hooker can
            // find out what to replace from the row named by m_strRowID.
            bindForm(*h, {{QString::fromLatin1(p.ctrl), QStringLiteral("华丰 O'Neil建材")}});
            h->m_strRowID = QString::fromLatin1(p.id);
            QStringList in, out;
            // An answer of 0 with an empty out list means that the save may go on; a failure
            // answers 1 and puts -1 into the list, as the next test shows.
            EXPECT_EQ(h->CommonProc(KpHookCmd::OnFKUpd, in, out), 0);
            EXPECT_TRUE(out.isEmpty()) << qPrintable(out.join(u','));
            n = 0;
            for (const Digest &d : digests) {
                ++n;
                for (const char *book : {"v_cashDayBook", "v_depositDayBook"})
                    EXPECT_EQ(one(QStringLiteral("select digest from %1 where billId='B%2'").arg(QLatin1String(book)).arg(n)), QString::fromUtf8(d.after))
                        << book << " " << d.before;
            }
            // a record that is not stored, and the other questions, change nothing
            h->m_strRowID = QStringLiteral("X' or '1'='1");
            EXPECT_EQ(h->CommonProc(KpHookCmd::OnFKUpd, in, out), 0);
            EXPECT_EQ(h->CommonProc(KpHookCmd::canDelDQRec, in, out), 0);
            EXPECT_TRUE(out.isEmpty());
            // B1 must read as it did after the first rename, so neither question touched the
            // digests.
            EXPECT_EQ(one(QStringLiteral("select digest from v_cashDayBook where billId='B1'")), QString::fromUtf8(digests[0].after));
        }
}

TEST_P(BaseRulesTest, AFailedDigestRewriteFailsTheSave)
{
    // Only the deposit book gets a row, so the failure comes from that book and the hooker has to
    // pass it on.
    run(QStringLiteral("insert into provider (providerId,provider) values ('GYS-00001','华丰建材');"
                       "insert into busOrg (busOrgId,businessOrg) values ('WLDW-00001','华丰建材');"
                       "insert into depositDayBookRow (dayBookDate,billId,accountId,digest) values (#2024-01-01#,'B1','ZH-1','付款 华丰建材 x')"));
    // the deposit book refuses every change
    const QString block = pg() ? QStringLiteral("create rule zzKeep as on update to depositdaybookrow do instead select 1/0")
                               : QStringLiteral("create trigger zzKeep before update on depositDayBookRow begin select raise(abort, 'kept'); end");
    // Both engines are made to fail on the update itself: PostgreSQL by a rule that divides by
    // zero in its place, SQLite by a trigger that aborts.
    ASSERT_TRUE(agent->Execute(block));
    CDHProvider provider;
    CDHBusOrg org;
    // The casts give both elements the same pointer type, without which the list's type could not
    // be deduced.
    for (CKpDOHooker *h : {static_cast<CKpDOHooker *>(&provider), static_cast<CKpDOHooker *>(&org)}) {
        // Both input names are bound, so one map suits either hooker.
        bindForm(*h, {{QStringLiteral("provider"), QStringLiteral("华丰")}, {QStringLiteral("businessOrg"), QStringLiteral("华丰")}});
        h->m_strRowID = h == &provider ? QStringLiteral("GYS-00001") : QStringLiteral("WLDW-00001");
        QStringList in, out;
        // Each hooker fails within a transaction of its own, as in a save. PostgreSQL refuses
        // further statements after an error until the rollback, so the second hooker could not be
        // tested without it.
        ASSERT_TRUE(agent->BeginTrans());
        MessageBoxScript boxes;  // the database error is reported
        boxes.answerRest(IDOK);
        EXPECT_EQ(h->CommonProc(KpHookCmd::OnFKUpd, in, out), 1);
        EXPECT_EQ(out, QStringList{QStringLiteral("-1")});
        EXPECT_EQ(boxes.count(), 1);
        EXPECT_TRUE(agent->RollbackTrans());
    }
    // The rule or trigger is part of the database and would outlive the test, making later updates
    // of the deposit book fail.
    EXPECT_TRUE(agent->Execute(pg() ? QStringLiteral("drop rule zzKeep on depositdaybookrow") : QStringLiteral("drop trigger zzKeep")));
    EXPECT_EQ(one(QStringLiteral("select digest from v_depositDayBook where billId='B1'")), QStringLiteral("付款 华丰建材 x"));
}

TEST_P(BaseRulesTest, WorkGroupsAndQuotasInUseStay)
{
    // The work log refers to a group by its name and the budget refers to a quota by its id, so
    // for a group the name must first be read from the row being deleted. The doubled apostrophe
    // stores O'Neil班 and checks that this name can be searched for.
    run(QStringLiteral("insert into workGroup (workGroupId,workGroup) values ('BZXX-00001','木工班');"
                       "insert into workGroup (workGroupId,workGroup) values ('BZXX-00002','O''Neil班');"
                       "insert into workGroup (workGroupId,workGroup) values ('BZXX-00003','瓦工班');"
                       "insert into workGroupLog (workGroup,subProjectName) values ('木工班','主体');"
                       "insert into workGroupLog (workGroup,subProjectName) values ('O''Neil班','主体');"
                       "insert into quotaInfo (quotaId,quotaName) values ('DEXX-0001','砌砖');"
                       "insert into quotaInfo (quotaId,quotaName) values ('DEXX-0002','抹灰');"
                       "insert into prjBudgetDet2 (quotaId,projectId) values ('DEXX-0001','P1')"));
    struct Case { const char *id; int ok; const char *message; } groups[] = {
        {"BZXX-00001", 0, "不能删除 “木工班” 的班组信息，该班组已经在【工程施工日志】中使用！"},
        {"BZXX-00002", 0, "不能删除 “O'Neil班” 的班组信息，该班组已经在【工程施工日志】中使用！"},
        {"BZXX-00003", 1, ""},
    }, quotas[] = {
        {"DEXX-0001", 0, "定额DEXX-0001已经在招标预算中使用，不能删除！"},
        {"DEXX-0002", 1, ""},
        {"DEXX-0002' or '1'='1", 1, ""},
    };
    for (Form f : kForms) {
        form = f;
        SCOPED_TRACE(onPage() ? "on a page" : "in a value map");
        CDHWorkGroup group;
        for (const Case &c : groups) {
            // Nothing is bound, as a delete check has only the record's id to go by.
            bindForm(group, {});
            group.m_strRowID = QString::fromUtf8(c.id);
            // VerifyDel gives its verdict as the return value, 1 for allowed and 0 for refused.
            EXPECT_EQ(check(group, [&] { return group.VerifyDel(); }), qMakePair(c.ok, QString::fromUtf8(c.message))) << c.id;
        }
        CDHQuotaInfo quota;
        for (const Case &c : quotas) {
            bindForm(quota, {});
            quota.m_strRowID = QString::fromUtf8(c.id);
            // TrgInsteadDel returns 0 in each of these cases and gives the verdict through the
            // pointer. Starting from -1 reveals a call that never set it.
            int ok = -1;
            EXPECT_EQ(check(quota, [&] { return quota.TrgInsteadDel(&ok); }), qMakePair(0, QString::fromUtf8(c.message))) << c.id;
            EXPECT_EQ(ok, c.ok) << c.id;
        }
    }
}

TEST_P(BaseRulesTest, BuiltInTitlesAndReservedCostNames)
{
    // The one title outside the built-in range, so that a permitted delete is asked about a row
    // that exists.
    run(QStringLiteral("insert into acnTitleType (acnTitleId,acnTitleName,titleType,costName) values ('KMBH-011','差旅费','支出','差旅费')"));
    const QString refused = QStringLiteral("不能添加或修改系统预定义的科目信息！");
    // The whole name has to match: 其他管理费 is reserved, while 其他管理费用 is not, though it begins with
    // the same characters. An empty name is allowed.
    struct Name { const char *costName; bool reserved; } names[] = {
        {"其他管理费", true}, {"工程预付款", true}, {"材料租赁押金", true}, {"差旅费", false}, {"其他管理费用", false}, {"", false},
    };
    for (Form f : kForms) {
        form = f;
        SCOPED_TRACE(onPage() ? "on a page" : "in a value map");
        CDHAcnTitleType h;
        // Inserting and updating follow the same rule, so each name is asked both ways, 0 for the
        // insert and 1 for the update.
        for (const Name &n : names)
            for (int update = 0; update < 2; ++update) {
                bindForm(h, {{QStringLiteral("costName"), QString::fromUtf8(n.costName)}});
                const auto r = check(h, [&] { return update ? h.VerifyUpd() : h.VerifyIns(); });
                EXPECT_EQ(r, qMakePair(n.reserved ? 0 : 1, n.reserved ? refused : QString())) << n.costName << " update " << update;
            }
        // KMBH-010 is the last built-in title. KMBH-0100 merely begins like it and stays free, so
        // a comparison by prefix would be wrong. The last id contains a quote and must be taken as
        // plain text, which is no built-in title.
        struct Id { const char *id; int deletable; int readOnly; } ids[] = {
            {"KMBH-001", 0, 1}, {"KMBH-010", 0, 1}, {"KMBH-011", 1, 0}, {"KMBH-0100", 1, 0}, {"KMBH-010' or '1'='1", 1, 0},
        };
        for (const Id &i : ids) {
            bindForm(h, {});
            h.m_strRowID = QString::fromUtf8(i.id);
            EXPECT_EQ(check(h, [&] { return h.VerifyDel(); }),
                      qMakePair(i.deletable, i.deletable ? QString() : QStringLiteral("不能删除系统预定义的科目信息！")))
                << i.id;
            // The two rules go together: a title that cannot be deleted also opens read-only.
            EXPECT_EQ(h.IsUpdRO(), i.readOnly) << i.id;
        }
    }
}

TEST_P(BaseRulesTest, DataInitialisationKeepsTheBuiltInRows)
{
    run(QStringLiteral("insert into acnTitleType (acnTitleId,acnTitleName) values ('KMBH-011','差旅费');"
                       "insert into acnTitleType (acnTitleId,acnTitleName) values ('KMBH-012','招待费')"));
    ASSERT_TRUE(agent->BeginTrans());  // the shared database gets its rows back
    CDHAcnTitleType titles;
    CDHSysInfo sys;
    // CtmInit is the hooker's own way of initialising its table, and 1 reports success. It is
    // called directly here; BaseInitTest reaches the same result through KP_InitData.
    EXPECT_EQ(titles.CtmInit(), 1);
    EXPECT_EQ(sys.CtmInit(), 1);
    QStringList builtIn;
    // The number is padded to three digits, so 1 gives KMBH-001 and 10 gives KMBH-010.
    for (int i = 1; i <= 10; ++i)
        builtIn << QStringLiteral("KMBH-%1").arg(i, 3, 10, QLatin1Char('0'));
    EXPECT_EQ(rows(QStringLiteral("select acnTitleId from acnTitleType order by acnTitleId")), builtIn);
    // The columns are joined by bars: 否 for disFL and nothing for the other two. Just one row may
    // come back, so the system record is started again and not removed.
    EXPECT_EQ(rows(QStringLiteral("select disFL,corpName,showFLInTitle from sysInfo")), QStringList{QStringLiteral("否||")});
    EXPECT_TRUE(agent->RollbackTrans());
}

TEST_P(BaseRulesTest, SystemRecordAnswersTheTopBarOnly)
{
    // Only topBarCustom together with hideOLUpd is answered with 1. The empty list shows that the
    // command must not count on having an argument, and the audit and attachment commands must
    // stay at 0.
    struct Case { const char *cmd; QStringList in; int answer; } cases[] = {
        {"topBarCustom", {QStringLiteral("hideOLUpd")}, 1},
        {"topBarCustom", {QStringLiteral("hideAbout")}, 0},
        {"topBarCustom", {}, 0},
        {"setAuditFunction", {}, 0},
        {"setAttachFunction", {}, 0},
        {"addAuditorType", {QStringLiteral("162")}, 0},
        {"verifyAuditCfgRow", {QStringLiteral("1"), QStringLiteral("财务"), QString(), QString()}, 0},
    };
    CDHSysInfo sys;
    for (const Case &c : cases) {
        // The input is copied, so the table of cases stays as written whatever the call does with
        // its list.
        QStringList in = c.in, out;
        EXPECT_EQ(sys.CommonProc(QString::fromLatin1(c.cmd), in, out), c.answer) << c.cmd;
        EXPECT_TRUE(out.isEmpty()) << c.cmd;
    }
    // the program's top bar (on a single-workstation database) has the about entry and no on-line update
    const int dbKind = g_nDbKind;
    // The value is global, so it is put back right after the page is built and before the
    // expectations, where other code could see it.
    g_nDbKind = 0;
    CTopBar bar;
    const QString page = bar.BuildPage(QDateTime(QDate(2024, 5, 1), QTime(9, 0)));
    g_nDbKind = dbKind;
    EXPECT_TRUE(page.contains(QLatin1String("href='aboutSW'")));
    EXPECT_FALSE(page.contains(QLatin1String("href='OLUpd'")));
}

KP_POST_ENGINES(BaseRulesTest);

// The program's data initialisation (a database of its own: it empties the business tables).
class BaseInitTest : public TemplateAgentTest
{
protected:
    // The steps depend on each other: the definitions must lie in the application folder before
    // the program is pointed to it, and the catalogue must be set before KP_AllocDODefines makes
    // room for its modules.
    void SetUp() override
    {
        SetUpTemplateAgent(QStringLiteral("baseinit"), {});
        if (IsSkipped() || HasFatalFailure())
            return;
        kp::test::copyTree(kp::test::buildDir() + QStringLiteral("/appdata/datadefine"), app.path() + QStringLiteral("/datadefine"));
        kp::sys::AppPaths::setAppFolder(app.path());
        KP_SetCatalog(KP_DO_COUNT, KP_MODULE_COUNT, g_arrViewAttr, g_arrViewSpecialAttr, g_arrKpModule);
        KP_AllocDODefines(KP_DO_COUNT);
    }
    void TearDown() override
    {
        // Freed before the base class's tear-down, in the reverse order of the set-up.
        KP_FreeDODefines();
        TemplateAgentTest::TearDown();
    }
    QStringList rows(const QString &sql)
    {
        return kp::test::rowTexts(sql);
    }
};

TEST_P(BaseInitTest, InitialisationKeepsTheBuiltInTitlesAndStartsTheSystemRecordAgain)
{
    // Each statement leaves something for the initialisation to undo: a title beyond the built-in
    // ones, a changed system record and a row in an ordinary table.
    run(QStringLiteral("delete from acnTitleType where acnTitleId>'KMBH-010';"
                       "insert into acnTitleType (acnTitleId,acnTitleName) values ('KMBH-011','差旅费');"
                       "update sysInfo set corpName='蓝湾装饰',disFL='是';"
                       "insert into workGroup (workGroupId,workGroup) values ('BZXX-09999','木工班')"));
    QString message;
    // The run ends the test when it fails, with the message it gave, since the checks below would
    // then only repeat the failure.
    ASSERT_EQ(KP_InitData(0, {}, &message), 1) << qPrintable(message);
    QStringList builtIn;
    for (int i = 1; i <= 10; ++i)
        builtIn << QStringLiteral("KMBH-%1").arg(i, 3, 10, QLatin1Char('0'));
    EXPECT_EQ(rows(QStringLiteral("select acnTitleId from acnTitleType order by acnTitleId")), builtIn);
    EXPECT_EQ(rows(QStringLiteral("select disFL,corpName,showFLInTitle from sysInfo")), QStringList{QStringLiteral("否||")});
    // A work group has no built-in rows to keep, so its table must end up empty, unlike that of
    // the titles.
    EXPECT_TRUE(rows(QStringLiteral("select workGroupId from workGroup")).isEmpty());
}

KP_POST_ENGINES(BaseInitTest);

}  // namespace baserules_test
