// The save engine and linked records: completion, hidden keys, existence (approved only where the
// target is approved), and a save on a worker thread whose questions the UI thread answers.
#include "tests/core/data/AgentFixture.h"
#include "tests/core/data/DOSaveFixture.h"

#include "core/base/KpCatalog.h"
#include "core/data/KpCoreFuncs.h"
#include "core/base/KpDOHooker.h"
#include "core/save/DOSave.h"
#include "core/base/DataDefine.h"
#include "core/forms/FormEnv.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

namespace dosave_link_test {

using namespace dosavetest;

// billAudit keeps the index the other save-engine suite gives it (the approval service caches it).
enum : quint32 { DO_ORDER = 1, DO_CUST = 2, DO_CONTRACT = 3, DO_AUDIT = 4, DO_TAG = 5, DO_PROJ = 6, DO_COUNT = 7 };

// The arrays are handed to the catalog by address. Tests later set the hooker in an entry without
// registering it again, so they rely on the catalog using these very objects.
_VIEW_ATTR_ g_lva[DO_COUNT];
_st_kpModule_ g_lmods[2];
_VIEW_SPECIAL_ATTR_ g_lspec[1];

// Supplies its own wording when a link has no matching record. It is attached to the link's
// target, not to the record being saved.
class MsgHooker : public CKpDOHooker
{
public:
    // Returning 0 leaves any other command unanswered, so the engine goes on with its default
    // behaviour.
    int CommonProc(const QString &cmd, QStringList &, QStringList &out) override
    {
        if (cmd != KpHookCmd::msgForInvalidFK)
            return 0;
        // The order counts: the first text replaces the target's caption in the message, and the
        // second replaces the hint after it.
        out << QStringLiteral("客户资料") << QStringLiteral("请先在客户管理中录入");
        return 1;
    }
};

// Posts a ledger row after the insert and asks whether to go on.
class AskingHooker : public CKpDOHooker
{
public:
    // These three are written on the worker thread and read by the test after runOnWorker has
    // waited for that thread, so they need no lock.
    QThread *thread = nullptr;
    DbConnection *conn = nullptr;
    int depth = 0;
    int TrgForIns() override
    {
        // The state is recorded before anything can return early, so the test can tell where the
        // trigger ran even if the user then says no.
        thread = QThread::currentThread();
        conn = g_pDataAgent->GetConn();
        depth = g_pDataAgent->GetTransDepth();
        // The posting goes through the agent as seen from this thread, and so joins the
        // transaction that already holds the new row. If the save is refused later, both disappear
        // together.
        if (!g_pDataAgent->Execute(QStringLiteral("insert into lnkLedger (orderId) values ('%1')").arg(m_strRowID)))
            return 0;
        // The trigger runs on the worker, but the box is answered on the UI thread, and this call
        // blocks until the answer arrives. Any answer other than yes cancels the save, and
        // m_strMsg becomes the error text of the record.
        if (KP_AfxMessageBox(QStringLiteral("是否继续保存？"), MB_YESNO | MB_ICONQUESTION) != IDYES) {
            m_strMsg = QStringLiteral("用户选择不保存");
            return 0;
        }
        return 1;
    }
};

// Runs job on a worker thread while this (UI) thread keeps serving the worker's questions.
int runOnWorker(const std::function<int()> &job)
{
    // Stays -1 if the job never ran, which differs from both the 0 and the 1 that a save returns.
    int result = -1;
    // The lambda refers to locals of this function, so the function must not return before the
    // thread has ended.
    std::unique_ptr<QThread> t(QThread::create([&] { result = job(); }));
    QEventLoop loop;
    // Connected before the start so that a short job can't finish unnoticed. The signal comes from
    // the worker and the loop belongs to this thread, so the quit is queued and still arrives if
    // the job ends before exec begins.
    QObject::connect(t.get(), &QThread::finished, &loop, &QEventLoop::quit);
    t->start();
    // The event loop is what lets this thread answer questions. Blocking in wait() here instead
    // would leave the worker waiting for an answer that nobody could give.
    loop.exec();
    // finished is emitted shortly before the thread really ends, and a QThread must not be
    // destroyed while it runs. The wait also makes the result visible to this thread.
    t->wait();
    return result;
}

// Two customers carry most cases: C1 is 张三公司 with phone 111 and is approved, C2 is 李四公司 with phone
// 222 and is not. Contract HT1 belongs to the first and HT2 to the second. Tags 甲 and 乙 exist, and
// lnkProj has no records at all, so any project name is unknown.
class DOSaveLinkTest : public AgentTest
{
protected:
    void SetUp() override
    {
        AgentTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Also clears a hooker pointer, which would otherwise refer to a local object of an
        // earlier test.
        for (auto &v : g_lva)
            v = _VIEW_ATTR_{};
        // The rows follow the enum order, because the loop below copies them by index. A new enum
        // value needs a row at the same position.
        const char16_t *names[DO_COUNT][2] = {{u"", u""},           {u"lnkOrder", u"订单"}, {u"lnkCust", u"客户"},
                                              {u"lnkContract", u"合同"}, {u"billAudit", u""},   {u"lnkTag", u"标签"},
                                              {u"lnkProj", u"工程"}};
        for (quint32 i = 1; i < DO_COUNT; ++i) {
            g_lva[i].doName = QString::fromUtf16(names[i][0]);
            g_lva[i].caption = QString::fromUtf16(names[i][1]);
        }
        g_lmods[0] = {0, 1, 6, QStringLiteral("订单管理"), 0};
        g_lmods[1] = {1, 0, 0, QString(), 0};
        g_lspec[0] = {0, QString()};
        KP_SetCatalog(DO_COUNT, 1, g_lva, g_lspec, g_lmods);
        KP_AllocDODefines(DO_COUNT);
        // The last item of a field describes its link. custName and the hidden custId both point
        // to lnkCust and so are siblings that must select the same record. contractNo is looked up
        // together with custName, tagName holds a comma-separated list, and projName may name a
        // record that does not exist. phone has no link, but it shares its name with a customer
        // field and can be filled from there.
        KP_SetDOFields(DO_ORDER, fields({{u"orderId", u"订单编号", u"varchar", u"20"},
                                         {u"custName", u"客户名称", u"varchar", u"20", u"true", u"", u'0', u"", u"lnkCust"},
                                         {u"custId", u"客户编号", u"varchar", u"20", u"true", u"hidden", u'0', u"", u"lnkCust"},
                                         {u"phone", u"电话", u"varchar", u"20", u"true"},
                                         {u"contractNo", u"合同编号", u"varchar", u"20", u"true", u"", u'0', u"",
                                          u"condition|where|lnkContract|custName"},
                                         {u"tagName", u"标签", u"varchar", u"40", u"true", u"", u'0', u"", u"lnkTag|multiSelect|"},
                                         {u"projName", u"工程名称", u"varchar", u"20", u"true", u"", u'0', u"", u"lnkProj|optional"},
                                         {u"custKey", u"客户查找", u"varchar", u"20", u"true", u"", u'0', u"",
                                          u"lnkCust|MLSort,custName.phone|"},
                                         {u"operator", u"经办人", u"varchar", u"20"}}));
        KP_SetDOFields(DO_CUST, fields({{u"custId", u"客户编号", u"varchar", u"20"},
                                        {u"custName", u"客户名称", u"varchar", u"20"},
                                        {u"phone", u"电话", u"varchar", u"20"}}));
        KP_SetDOFields(DO_CONTRACT, fields({{u"contractNo", u"合同编号", u"varchar", u"20"},
                                            {u"custName", u"客户名称", u"varchar", u"20"}}));
        KP_SetDOFields(DO_AUDIT, fields({{u"billAuditId", u"编号", u"int"}}));
        KP_SetDOFields(DO_TAG, fields({{u"tagName", u"标签", u"varchar", u"20"}}));
        KP_SetDOFields(DO_PROJ, fields({{u"projName", u"工程名称", u"varchar", u"20"}}));
        // Tables are named after their doName, so the SQL in the tests can use the same names as
        // the definitions.
        for (quint32 i = 1; i < DO_COUNT; ++i)
            GetDOBlock(i)->tableName = g_lva[i].doName;
        // Of the link targets, lnkCust alone has an isAudited column; the approval test depends on
        // this difference.
        for (const char *sql : {
                 "create table _tq_opLog (userID text(20), userName text(50), operation text(20), doName text(50), billID text(50))",
                 "create table _tq_sysModCfg (doName text(50), getNoWay long)",
                 "create table _tq_auditCfg (doName text(50), auditStep long)",
                 "create table lnkOrder (orderId text(20) not null primary key, custName text(20), custId text(20), "
                 "phone text(20), contractNo text(20), tagName text(40), projName text(20), custKey text(20), operator text(20))",
                 "create table lnkCust (custId text(20), custName text(20), phone text(20), isAudited long)",
                 "create table lnkContract (contractNo text(20), custName text(20))",
                 "create table lnkTag (tagName text(20))",
                 "create table lnkProj (projName text(20))",
                 "create table lnkLedger (orderId text(20))",
                 "insert into lnkCust values ('C1', '张三公司', '111', 1)",
                 "insert into lnkCust values ('C2', '李四公司', '222', 0)",
                 "insert into lnkContract values ('HT1', '张三公司')",
                 "insert into lnkContract values ('HT2', '李四公司')",
                 "insert into lnkTag values ('甲')",
                 "insert into lnkTag values ('乙')",
             })
            ASSERT_TRUE(agent->Execute(QString::fromUtf8(sql))) << sql;
        g_strCurrUserName = QStringLiteral("张三");
    }
    // Besides the catalog, this resets the globals that single tests switch on: the approval flag,
    // the form environment and the list of managed branches. The environment is a local variable
    // of its test, so the pointer to it must not be kept for the next one.
    void TearDown() override
    {
        g_bAuditFunc = 0;
        KP_SetFormEnv(nullptr);
        g_arrSOSelList.clear();
        KP_FreeDODefines();
        KP_SetCatalog(0, 0, nullptr, nullptr, nullptr);
        g_strCurrUserName.clear();
        AgentTest::TearDown();
    }
    // Returns the live definition rather than a copy. Tests use it to change a link setting in
    // place and to compare pErrField by address.
    _st_adbdd_field_ *field(const char *name) { return FindField(GetDOFields(DO_ORDER), QString::fromUtf8(name)); }
    // The given fields in definition order (the messages list them in the record's order).
    static QStringList names(const KpValueMap &v)
    {
        QStringList out;
        // Walking the definitions instead of the map gives their order, and it silently leaves out
        // any key that has no field in lnkOrder.
        for (const _st_adbdd_field_ *f = GetDOFields(DO_ORDER); f; f = f->next)
            if (v.contains(f->fldName))
                out << f->fldName;
        return out;
    }
    int verify(const KpValueMap &v, _stDOSaveParam &rec)
    {
        // -1 tells a failed preparation from a refusal by the check, so a case that expects 0
        // can't pass for the wrong reason. Nothing is written by this helper.
        if (!PrepareDOSaveParam(nullptr, DO_ORDER, rec, DO_ORDER, names(v)))
            return -1;
        return VerifyDORecord(rec, v);
    }
};

// The blanks and line breaks belong to the expected text, because the messages are compared in
// full.
const char *const kHint = "\n\n 提示：应该首先录入要用到的【%1】，然后这里再调用。 ";

// Builds the ending for targets that need no approval. With approval the wording differs, so that
// test spells it out.
QString hint(const char *caption) { return QString::fromUtf8(kHint).arg(QString::fromUtf8(caption)); }

TEST_P(DOSaveLinkTest, LinkedValuesMustSelectARecord)
{
    struct Case { const char *custName, *contractNo, *tagName, *projName, *projFk; QString err; };
    // The value 甲,乙 is looked up as two tags, and in 甲,丙 only the missing part is reported. HT2
    // exists but belongs to 李四公司, so together with 张三公司 it selects nothing and the message names
    // both fields. A contract without a customer is refused earlier, as the condition has no value
    // to compare with. The quote in 王'五 has to survive both the lookup and the message.
    const Case cases[] = {
        {"张三公司", "HT1", "甲,乙", "无此工程", "lnkProj|optional", QString()},
        {"王'五", "", "", "", "lnkProj|optional", QStringLiteral("客户名称=“王'五” 的 【客户】 无效！") + hint("客户")},
        // the second part of a multi-select value has no record
        {"张三公司", "", "甲,丙", "", "lnkProj|optional", QStringLiteral("标签=“丙” 的 【标签】 无效！") + hint("标签")},
        // the contract must belong to the customer; the parser's description comes first
        {"张三公司", "HT2", "", "", "lnkProj|optional",
         QStringLiteral("客户名称= “张三公司”，合同编号=“HT2” 的 【合同】 无效！") + hint("合同")},
        {"", "HT1", "", "", "lnkProj|optional", QStringLiteral("“客户名称”的值不能为空！")},
        // without "|optional" the link is looked up
        {"张三公司", "", "", "无此工程", "lnkProj", QStringLiteral("工程名称=“无此工程” 的 【工程】 无效！") + hint("工程")},
    };
    for (const Case &c : cases) {
        // Changes the definition itself for the coming check. SetUp builds new definitions for
        // every test, so it needs no restoring.
        field("projName")->fkCfg = QString::fromUtf8(c.projFk);
        _stDOSaveParam rec;
        const KpValueMap v = vals({{"orderId", "D1"}, {"custName", c.custName}, {"contractNo", c.contractNo},
                                   {"tagName", c.tagName}, {"projName", c.projName}});
        EXPECT_EQ(verify(v, rec), c.err.isEmpty() ? 1 : 0) << c.custName << c.tagName << c.projName;
        EXPECT_EQ(rec.strErr, c.err) << c.custName << c.tagName << c.projName;
        // A refused link is reported by text only, unlike the branch check further down, which
        // also names the field.
        EXPECT_EQ(rec.pErrField, nullptr);
    }
}

TEST_P(DOSaveLinkTest, TargetHookerWordsTheRefusal)
{
    MsgHooker h;
    // Set on the customer entry, because the target of the link is asked for the wording even
    // though an order is being verified.
    g_lva[DO_CUST].hooker = &h;
    _stDOSaveParam rec;
    EXPECT_EQ(verify(vals({{"orderId", "D1"}, {"custName", "王五"}}), rec), 0);
    // h is a local object, so the catalog must let go of it before the test returns. The check
    // above is a non-fatal one, so this line is reached even if it fails.
    g_lva[DO_CUST].hooker = nullptr;
    EXPECT_EQ(rec.strErr, QStringLiteral("客户名称=“王五” 的 【客户资料】 无效！\n\n 提示：请先在客户管理中录入"));
}

TEST_P(DOSaveLinkTest, OnlyApprovedRecordsCount)
{
    // Approval takes two settings: this global switch and the row in _tq_auditCfg that names
    // lnkCust. lnkContract has no such row, which the later contract case relies on.
    g_bAuditFunc = 1;
    ASSERT_TRUE(agent->Execute(QStringLiteral("insert into _tq_auditCfg values ('lnkCust', 1)")));
    struct Case { const char *custName; QString err; };
    // The refusal of 李四公司 lists the key C2 although custId was given empty. The field was
    // completed from the customer's record before the check turned that record down for lack of
    // approval.
    const Case cases[] = {
        {"张三公司", QString()},
        // exists, but is not approved
        {"李四公司", QStringLiteral("客户名称=“李四公司”，客户编号=“C2” 的 【客户】 无效！\n\n 提示：应该首先录入和审批要用到的【客户】，然后这里再调用。 ")},
    };
    for (const Case &c : cases) {
        _stDOSaveParam rec;
        // custId is passed as an empty value rather than left out, so that it belongs to the
        // record and can be filled in.
        EXPECT_EQ(verify(vals({{"orderId", "D1"}, {"custName", c.custName}, {"custId", ""}}), rec), c.err.isEmpty() ? 1 : 0);
        EXPECT_EQ(rec.strErr, c.err) << c.custName;
    }
    // the contract target is not approved: any of its records counts
    _stDOSaveParam rec;
    EXPECT_EQ(verify(vals({{"orderId", "D1"}, {"custName", "张三公司"}, {"contractNo", "HT1"}}), rec), 1)
        << qPrintable(rec.strErr);
    // a hidden key is taken from approved records only
    for (int audit : {1, 0}) {
        // With approval on, no approved record fits 李四公司, so the wrong key C1 stays and the check
        // fails. With it off, C2 is found by name and phone, replaces C1, and the record passes.
        g_bAuditFunc = audit;
        _stDOSaveParam hid;
        EXPECT_EQ(verify(vals({{"orderId", "D1"}, {"custName", "李四公司"}, {"phone", "222"}, {"custId", "C1"}}), hid),
                  audit ? 0 : 1);
        EXPECT_EQ(hid.mapValues.value("custId"), audit ? QStringLiteral("C1") : QStringLiteral("C2"));
    }
}

// A hidden key can't be corrected by the user, so the visible values win over it whenever they
// select a record. The key is kept only when they select none.
TEST_P(DOSaveLinkTest, HiddenKeyFollowsItsVisibleSiblings)
{
    struct Case { const char *custName, *custId, *phone, *want; };
    const Case cases[] = {
        {"张三公司", "", "", "C1"},      // found by the name (the phone is filled from the customer first)
        {"张三公司", "C2", "111", "C1"}, // a key that does not fit its siblings is replaced
        {"张三公司", "C1", "111", "C1"},
        {"", "C1", "", "C1"},            // the key's record fills the name, which then fits
        {"", "C9", "", ""},              // no visible sibling holds a value: the hidden key is emptied
        {"李四公司", "C1", "999", "C1"},  // nothing matches: the key stays, and the check refuses it
    };
    for (const Case &c : cases) {
        _stDOSaveParam rec;
        const KpValueMap v = vals({{"orderId", "D1"}, {"custName", c.custName}, {"custId", c.custId}, {"phone", c.phone}});
        // The steps of a verification are called one by one in their working order. This lets the
        // test look at the key before links are checked, a point that the last case would not get
        // past. The order matters, since the key is resolved from siblings that have already been
        // completed.
        ASSERT_EQ(PrepareDOSaveParam(nullptr, DO_ORDER, rec, DO_ORDER, names(v)), 1);
        ASSERT_EQ(NormalizeRecordValues(rec, v), 1);
        ASSERT_EQ(CheckRequiredValues(rec), 1);
        ASSERT_EQ(ResolveHiddenFKFields(rec), 1) << qPrintable(rec.strErr);
        EXPECT_EQ(rec.mapValues.value("custId"), QString::fromUtf8(c.want)) << c.custName << "/" << c.custId;
    }
    {
        // a classification link counts as a sibling: its value may be any of the path's columns
        _stDOSaveParam rec;
        // 222 is the phone of C2, and phone is one of the columns in the path custName.phone of
        // custKey. The key C1 does not fit that value and is replaced.
        EXPECT_EQ(verify(vals({{"orderId", "D1"}, {"custKey", "222"}, {"custId", "C1"}}), rec), 1) << qPrintable(rec.strErr);
        EXPECT_EQ(rec.mapValues.value("custId"), QStringLiteral("C2"));
    }
    _stDOSaveParam rec;
    // The last case of the table again, now through the whole verification. Its key was left alone
    // there, and here the pair 李四公司 and C1 is refused.
    EXPECT_EQ(verify(vals({{"orderId", "D1"}, {"custName", "李四公司"}, {"custId", "C1"}, {"phone", "999"}}), rec), 0);
    EXPECT_EQ(rec.strErr, QStringLiteral("客户名称=“李四公司”，客户编号=“C1” 的 【客户】 无效！") + hint("客户"));
}

TEST_P(DOSaveLinkTest, EmptyFieldsFilledFromTheLinkedRecord)
{
    _stDOSaveParam rec;
    // phone and custId are present but empty, which asks for completion; both are expected in the
    // stored row.
    const KpValueMap v = vals({{"orderId", "D2"}, {"custName", "张三公司"}, {"phone", ""}, {"custId", ""}});
    ASSERT_EQ(PrepareDOSaveParam(nullptr, DO_ORDER, rec, DO_ORDER, names(v)), 1);
    QString key;
    ASSERT_EQ(InsertDORecord(rec, key, v, 1, 1), 1) << qPrintable(rec.strErr);
    EXPECT_EQ(one(QStringLiteral("select phone from lnkOrder where orderId='D2'")), QStringLiteral("111"));
    EXPECT_EQ(one(QStringLiteral("select custId from lnkOrder where orderId='D2'")), QStringLiteral("C1"));
    // a value given by the caller is kept
    _stDOSaveParam own;
    // 333 differs from the customer's own phone, 222, so finding 333 in the row proves that
    // completion did not overwrite it. custId is not passed, so no key has to fit the phone.
    const KpValueMap w = vals({{"orderId", "D3"}, {"custName", "李四公司"}, {"phone", "333"}});
    ASSERT_EQ(PrepareDOSaveParam(nullptr, DO_ORDER, own, DO_ORDER, w.keys()), 1);
    ASSERT_EQ(InsertDORecord(own, key, w, 1, 1), 1) << qPrintable(own.strErr);
    EXPECT_EQ(one(QStringLiteral("select phone from lnkOrder where orderId='D3'")), QStringLiteral("333"));
    // without verification hidden keys are still resolved, but links are not looked up
    struct Case { const char *id, *custName, *custId, *phone, *stored; };
    // In D4 the name and phone select C1, so the key C2 is corrected. In D5 no customer is called
    // 王五, so C7 is stored as given, where a verified save would refuse it.
    const Case cases[] = {{"D4", "张三公司", "C2", "111", "C1"}, {"D5", "王五", "C7", "", "C7"}};
    for (const Case &c : cases) {
        _stDOSaveParam r;
        const KpValueMap x = vals({{"orderId", c.id}, {"custName", c.custName}, {"custId", c.custId}, {"phone", c.phone}});
        ASSERT_EQ(PrepareDOSaveParam(nullptr, DO_ORDER, r, DO_ORDER, names(x)), 1);
        // The final 0 switches verification off for this insert.
        ASSERT_EQ(InsertDORecord(r, key, x, 1, 0), 1) << qPrintable(r.strErr);
        EXPECT_EQ(one(QStringLiteral("select custId from lnkOrder where orderId='%1'").arg(QString::fromUtf8(c.id))),
                  QString::fromUtf8(c.stored));
    }
}

TEST_P(DOSaveLinkTest, BranchValuesOutsideTheManagedList)
{
    KpFormEnv env;
    // Names lnkCust as the kind of record by which access is divided. The list below then holds
    // the managed ones, by key and by name.
    env.soDOID = DO_CUST;
    KP_SetFormEnv(&env);
    g_arrSOSelList = {QStringLiteral("C1"), QStringLiteral("张三公司")};
    // The function argument custId links the orders to that division, so an order's customer is
    // compared with the list.
    GetDOBlock(DO_ORDER)->dataSource = QStringLiteral("fn_lnkCustOrders(custId)");
    struct Case { const char *custName; QString err; };
    // Both customers exist in lnkCust. The second refusal therefore comes from the list and not
    // from a failed lookup.
    const Case cases[] = {
        {"张三公司", QString()},
        {"李四公司", QStringLiteral("没有访问 “李四公司” 的权限")},
    };
    for (const Case &c : cases) {
        _stDOSaveParam rec;
        EXPECT_EQ(verify(vals({{"orderId", "D1"}, {"custName", c.custName}}), rec), c.err.isEmpty() ? 1 : 0);
        EXPECT_EQ(rec.strErr, c.err);
        // This refusal carries the field, and the address must be that of the custName definition.
        EXPECT_EQ(rec.pErrField, c.err.isEmpty() ? nullptr : field("custName"));
    }
}

// An import row on a worker: its own connection, one transaction with the hooker's posting, the
// questions answered on the UI thread while the worker waits.
TEST_P(DOSaveLinkTest, WorkerSaveAsksOnTheUiThread)
{
    AskingHooker h;
    // Attached to the order itself this time, because its insert trigger is what is being tested.
    g_lva[DO_ORDER].hooker = &h;
    // With confirm, a second order for the same customer name raises a question instead of an
    // outright refusal.
    GetDOBlock(DO_ORDER)->uniqueCfg = QStringLiteral("custName|confirm|");
    // D0 is committed in advance so that W3 and W4, which use the same customer, meet the
    // duplicate question. W1 and W2 do not.
    ASSERT_TRUE(agent->Execute(QStringLiteral("insert into lnkOrder (orderId, custName) values ('D0', '李四公司')")));
    struct Case { const char *orderId, *custName; QList<int> answers; const char *err; };
    // The order of the rows matters. W2 is refused and rolled back, so W1 can use the same
    // customer afterwards without a duplicate question. W3 stops at that question and never
    // reaches the trigger. W4 answers yes twice, first for the duplicate and then for the trigger.
    const Case cases[] = {
        {"W2", "张三公司", {IDNO}, "用户选择不保存"},  // the hooker's posting is rolled back with the row
        {"W1", "张三公司", {IDYES}, ""},
        {"W3", "李四公司", {IDNO}, "客户名称=“李四公司” 的 【订单】 已经存在，用户选择了不再导入"},
        {"W4", "李四公司", {IDYES, IDYES}, ""},
    };
    for (const Case &c : cases) {
        QStringList asked;
        QList<int> answers = c.answers;
        QStringList seen;  // what the UI thread sees while the worker waits
        // The responder is global, so the previous one is kept and put back after the run. The new
        // one refers to locals of this pass through the loop and must not remain installed.
        auto previous = kp::win::MessageBoxService::responder();
        kp::win::MessageBoxService::setResponder([&](const kp::win::MessageBoxRequest &req) {
            EXPECT_EQ(QThread::currentThread(), qApp->thread());
            asked << req.text;
            const QString id = QString::fromUtf8(c.orderId);
            // Queried on the UI connection while the worker is stopped inside its save. The
            // expected "0/0" shows that neither the ledger row nor the order is visible before the
            // commit.
            seen << one(QStringLiteral("select count(*) from lnkLedger where orderId='%1'").arg(id)) + u'/' +
                        one(QStringLiteral("select count(*) from lnkOrder where orderId='%1'").arg(id));
            // A question beyond the planned ones gets a no instead of blocking the run, and the
            // comparison of asked.size() then reports it.
            return answers.isEmpty() ? IDNO : answers.takeFirst();
        });
        _stImpRunCtx ctx;
        ctx.strTransName = QStringLiteral("tid1");
        QString key, err;
        // Cleared for each case, so that a value found later proves that the trigger ran in this
        // one. In W3 it stays null and the thread checks are passed over.
        h.thread = nullptr;
        const int ok = runOnWorker([&] {
            _stDOSaveParam rec;
            const KpValueMap v = vals({{"orderId", c.orderId}, {"custName", c.custName}});
            // The insert is not tried if the preparation fails, and the && turns the result into 0
            // or 1.
            int r = PrepareDOSaveParam(&ctx, DO_ORDER, rec, DO_ORDER, v.keys()) && InsertDORecord(rec, key, v, 1, 1);
            err = rec.strErr;
            // Read on the worker, where the agent stands for that thread's connection. Whether the
            // save was committed or refused, no transaction may stay open.
            EXPECT_EQ(g_pDataAgent->GetTransDepth(), 0);
            return r;
        });
        kp::win::MessageBoxService::setResponder(previous);
        EXPECT_EQ(ok, *c.err ? 0 : 1) << c.orderId;
        EXPECT_EQ(err, QString::fromUtf8(c.err)) << c.orderId;
        EXPECT_EQ(asked.size(), c.answers.size()) << c.orderId;
        for (const QString &s : seen)
            EXPECT_EQ(s, QStringLiteral("0/0")) << c.orderId;
        // Where the trigger ran, it must have used another thread and another connection than the
        // UI, inside an open transaction.
        if (h.thread) {
            EXPECT_NE(h.thread, qApp->thread());
            EXPECT_NE(h.conn, agent->GetConn());
            EXPECT_GE(h.depth, 1);
        }
        const QString id = QString::fromUtf8(c.orderId);
        // Order and ledger row share one expected count, because they must be stored together or
        // not at all.
        const QString stored = *c.err ? QStringLiteral("0") : QStringLiteral("1");
        EXPECT_EQ(one(QStringLiteral("select count(*) from lnkOrder where orderId='%1'").arg(id)), stored) << c.orderId;
        EXPECT_EQ(one(QStringLiteral("select count(*) from lnkLedger where orderId='%1'").arg(id)), stored) << c.orderId;
    }
    // h ends with this test, so the catalog entry is cleared first.
    g_lva[DO_ORDER].hooker = nullptr;
    // The UI agent's own transaction depth must be untouched by the work done on the other
    // threads.
    EXPECT_EQ(agent->GetTransDepth(), 0);
}

// Instantiates the suite for the engines; without it googletest would have no parameter to run
// these tests with.
KP_AGENT_ENGINES(DOSaveLinkTest);

}  // namespace dosave_link_test
