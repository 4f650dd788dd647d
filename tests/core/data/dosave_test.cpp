// The record save engine: preparation, value checks and the insert, on both engines.
#include "tests/core/data/AgentFixture.h"
#include "tests/core/data/DOSaveFixture.h"

#include "core/base/KpCatalog.h"
#include "core/base/KpDOHooker.h"
#include "core/save/DOSave.h"
#include "core/base/DataDefine.h"
#include "core/lists/AdvListCtrl.h"

namespace dosave_test {

using namespace dosavetest;

// These ids index g_sva as well as naming data objects to the engine. DO_COUNT is 6, so slot 0
// stays blank and slot 5, used as a bare number in SetUp, is the last one.
enum : quint32 { DO_CUST = 1, DO_AUTO = 2, DO_BILL = 3, DO_AUDIT = 4, DO_COUNT = 6 };

// Registered with KP_SetCatalog and then edited in place: tests set hooker here after registration
// and expect the engine to see it.
_VIEW_ATTR_ g_sva[DO_COUNT];
_st_kpModule_ g_smods[2];
_VIEW_SPECIAL_ATTR_ g_sspec[1];

// Hooker whose check and after-trigger can each be made to fail. In both methods a return of 0
// stops the save, and the tests expect m_strMsg to come back as the record's strErr.
class RefusingHooker : public CKpDOHooker
{
public:
    int calls = 0;
    int refuse = 0;
    // Unlike refuse, this fails the save after the row has been inserted, so it exercises the
    // rollback rather than the check.
    int failAfter = 0;
    QString seen;
    int TrgForIns() override
    {
        // The text is set on success too; the return value alone decides whether the save goes on.
        m_strMsg = QStringLiteral("触发器失败");
        return failAfter ? 0 : 1;
    }
    int VerifyIns() override
    {
        ++calls;
        // Without a bound value map this stays empty, so a test comparing seen with the given name
        // also proves the map was bound during the check.
        seen = m_pValMap ? m_pValMap->value(QStringLiteral("custName")) : QString();
        // Writes into the caller's values before the insert statement is made. The new text
        // reaches the table because the test lists memo among its fields.
        if (m_bUseValMap && m_pValMap)
            m_pValMap->insert(QStringLiteral("memo"), QStringLiteral("hooked"));
        m_strMsg = QStringLiteral("不允许");
        return refuse ? 0 : 1;
    }
};

// Builds a small catalog with field definitions and matching tables for each test. Three kinds of
// key are covered: custId given by the caller, an auto number in saveAuto and a formal number in
// sb.
class DOSaveTest : public AgentTest
{
protected:
    void SetUp() override
    {
        AgentTest::SetUp();
        // An ASSERT or skip in the base SetUp leaves only that function, so it has to be asked
        // about here; otherwise the statements below would run without a usable agent.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The array outlives the tests. A test that stops at an ASSERT may leave hooker pointing
        // at its own local object, and this reset drops it.
        for (auto &v : g_sva)
            v = _VIEW_ATTR_{};
        g_sva[DO_CUST].doName = QStringLiteral("saveCust");
        g_sva[DO_CUST].caption = QStringLiteral("客户");
        g_sva[DO_CUST].viewKind = 0;
        g_sva[DO_AUTO].doName = QStringLiteral("saveAuto");
        g_sva[DO_AUTO].caption = QStringLiteral("记录");
        g_smods[0] = {0, 1, 5, QStringLiteral("客户管理"), 0};
        g_smods[1] = {1, 0, 0, QString(), 0};
        g_sspec[0] = {0, QString()};
        g_sva[DO_AUDIT].doName = QStringLiteral("billAudit");
        g_sva[5].doName = QStringLiteral("idInfo");
        // The catalog comes first, then definitions for the same number of objects, and only then
        // the fields and block settings of the single ids.
        KP_SetCatalog(DO_COUNT, 1, g_sva, g_sspec, g_smods);
        KP_AllocDODefines(DO_COUNT);
        // The fifth text "true" lets a field be left empty: memo accepts "", while custName
        // without it is refused. canBeNega in the type of bal allows negative amounts, which qty
        // and price refuse.
        KP_SetDOFields(DO_CUST, fields({{u"custId", u"客户编号", u"varchar", u"20"},
                                        {u"custName", u"客户名称", u"varchar", u"10"},
                                        {u"qty", u"数量", u"int", u"", u"true"},
                                        {u"price", u"单价", u"double", u"", u"true"},
                                        {u"bal", u"余额", u"money|canBeNega", u"", u"true"},
                                        {u"d", u"日期", u"date", u"", u"true"},
                                        {u"kind", u"类别", u"varchar", u"20", u"true", u"hidden"},
                                        {u"memo", u"备注", u"varchar", u"20", u"true"},
                                        {u"card", u"卡号", u"int64", u"", u"true"},
                                        {u"operator", u"经办人", u"varchar", u"20"}}));
        GetDOBlock(DO_CUST)->tableName = QStringLiteral("saveCust");
        // Together with the seeded row C0 this gives the "record already exists" refusal, so other
        // tests must use a custName different from 老客户.
        GetDOBlock(DO_CUST)->dupCheckCfg = QStringLiteral("custName");
        // The trailing '1' makes id a number the database assigns; '2' on billId below asks for a
        // generated formal number. custId has neither, so its value comes from the caller.
        KP_SetDOFields(DO_AUTO, fields({{u"id", u"序号", u"int", u"", u"", u"", u'1'},
                                        {u"title", u"标题", u"varchar", u"20"}}));
        GetDOBlock(DO_AUTO)->tableName = QStringLiteral("saveAuto");
        g_sva[DO_BILL].doName = QStringLiteral("sb");
        g_sva[DO_BILL].caption = QStringLiteral("单据");
        _st_adbdd_field_ *bill = fields({{u"billId", u"单据编号", u"varchar", u"30", u"", u"", u'2'},
                                         {u"title", u"标题", u"varchar", u"20"}});
        KP_SetDOFields(DO_BILL, bill);
        GetDOBlock(DO_BILL)->tableName = QStringLiteral("sb");
        KP_SetDOFields(DO_AUDIT, fields({{u"billAuditId", u"编号", u"int"}}));
        KP_SetDOFields(5, fields({{u"id", u"编号", u"int"}}));
        ASSERT_TRUE(agent->Execute(QStringLiteral(
            "create table _tq_opLog (userID text(20), userName text(50), operation text(20), doName text(50), billID text(50))")));
        ASSERT_TRUE(agent->Execute(QStringLiteral("create table sb (billId text(30) not null primary key, title text(20))")));
        // One text serves all engines of the suite. Words such as currency and counter are not
        // PostgreSQL types, so the agent has to translate them.
        ASSERT_TRUE(agent->Execute(QStringLiteral(
            "create table saveCust (custId text(20) not null primary key, custName text(10), qty long, price double, "
            "bal currency, d datetime, kind text(20), memo text(20), card bigint, operator text(20))")));
        ASSERT_TRUE(agent->Execute(QStringLiteral("create table saveAuto (id counter primary key, title text(20))")));
        ASSERT_TRUE(agent->Execute(QStringLiteral("create table _tq_sysModCfg (doName text(50), getNoWay long)")));
        // The one row present at the start. Tests that must not write compare the count with 1,
        // and the duplicate checks need its name.
        ASSERT_TRUE(agent->Execute(QStringLiteral("insert into saveCust (custId, custName) values ('C0', '老客户')")));
        // The engine fills the operator field from this global, whatever the caller passes for it.
        g_strCurrUserName = QStringLiteral("张三");
    }
    void TearDown() override
    {
        // GoogleTest calls TearDown even when SetUp returned early, so this can run with nothing
        // allocated by the test. The definitions go before the catalog they belong to, and the
        // agent goes last.
        KP_FreeDODefines();
        KP_SetCatalog(0, 0, nullptr, nullptr, nullptr);
        g_strCurrUserName.clear();
        AgentTest::TearDown();
    }
};

// Preparing matches the caller's names to the definitions, adds what the engine needs and refuses
// incomplete lists, before a value is looked at.
TEST_P(DOSaveTest, PrepareCompletesFields)
{
    _stDOSaveParam rec;
    // CUSTNAME matches without regard to case and comes back in the spelling of the definition;
    // nofield is dropped without an error.
    ASSERT_EQ(PrepareDOSaveParam(nullptr, DO_CUST, rec, DO_CUST, {"CUSTNAME", "nofield", "qty"}), 1) << qPrintable(rec.strErr);
    EXPECT_EQ(rec.nFieldCnt, 3);
    EXPECT_EQ(rec.bKeyGiven, 0);
    EXPECT_EQ(rec.bMainRec, 1);
    // caller fields, the key, the hidden field, the operator
    EXPECT_EQ(rec.saFieldNames, QStringList({"custName", "qty", "custId", "kind", "operator"}));
    // Five names were collected, at indexes 0 to 4, so index 5 must be the null that ends the
    // array.
    EXPECT_EQ(rec.pFields[5], nullptr);

    _stDOSaveParam miss;
    // The key alone is not enough: custName may not be empty, so leaving it out is refused here
    // already, with its caption in the message.
    EXPECT_EQ(PrepareDOSaveParam(nullptr, DO_CUST, miss, DO_CUST, {"custId"}), 0);
    EXPECT_EQ(miss.strErr, QStringLiteral("没有提供必填字段“客户名称”"));

    _stImpRunCtx ctx;
    _stDOSaveParam det;
    // The record's id differs from the main id, which makes it a detail record. The empty context
    // holds no table for the main record, so preparing stops.
    EXPECT_EQ(PrepareDOSaveParam(&ctx, DO_AUTO, det, DO_CUST, {"title"}), 0);
    EXPECT_EQ(det.strErr, QStringLiteral("没有提供主表对应的数据表格"));
}

// Puts one bad value at a time into an otherwise valid record and expects VerifyDORecord to refuse
// it with the exact text.
TEST_P(DOSaveTest, FieldValueRefusals)
{
    // value is a std::string because one case has a zero character in the middle, where a plain C
    // string would end.
    struct Case { const char *field; std::string value; const char *err; };
    // Limits are hit just past the edge. Six Chinese characters count as 12 bytes against 10, and
    // 2147483648 is one more than a 32-bit int holds. A huge negative qty gets the sign message,
    // while bal, which may be negative, gets the message for a bad number. A 1 with 400 zeros
    // exceeds the range of a double.
    const Case cases[] = {
        {"custName", "", "“客户名称”的值不能为空"},
        {"custName", "老客户", "客户名称=“老客户” 的记录已存在！"},
        {"custName", "一二三四五六", "“客户名称”的内容过长！应该在 10 字节之内，每个汉字占两字节"},
        {"qty", "-", "“数量” 必须是整数"},
        {"qty", "1.5", "“数量” 必须是整数"},
        {"qty", "-3", "“数量” 必须是大于等于0的整数"},
        {"price", "-", "“单价” 必须是数值"},
        {"price", "1.2.3", "“单价” 必须是数值"},
        {"price", "-0.5", "“单价” 必须是大于等于0的数值"},
        {"d", "2024-13-45", "“日期” 必须是日期，正确格式是“YYYY-MM-DD”"},
        // numbers beyond the column's type, dates with anything after them, texts no engine stores as given
        {"qty", "99999999999999999999", "“数量” 必须是整数"},
        {"qty", "-99999999999999999999", "“数量” 必须是大于等于0的整数"},
        {"qty", "2147483648", "“数量” 必须是整数"},
        {"card", "99999999999999999999", "“卡号” 必须是整数"},
        {"card", "-3", "“卡号” 必须是大于等于0的整数"},
        {"bal", "-99999999999999999999", "“余额” 必须是数值"},
        {"bal", "1000000000000000", "“余额” 必须是数值"},
        {"price", "1" + std::string(400, '0'), "“单价” 必须是数值"},
        {"d", "2026-01-05'; DROP TABLE x; --", "“日期” 必须是日期，正确格式是“YYYY-MM-DD”"},
        {"d", "2026-01-05 12:00 x", "“日期” 必须是日期，正确格式是“YYYY-MM-DD”"},
        {"memo", "a\xED\xA0\x80b", "“备注” 中含有无法保存的字符（空字符或不成对的代理项）"},
        {"memo", std::string("a\0b", 3), "“备注” 中含有无法保存的字符（空字符或不成对的代理项）"},
    };
    for (const Case &c : cases) {
        _stDOSaveParam rec;
        KpValueMap v = vals({{"custId", "C1"}, {"custName", "新客户"}});
        // The size is passed explicitly so that "a\0b" arrives as three characters and not as "a".
        QString value = QString::fromUtf8(c.value.data(), qsizetype(c.value.size()));
        if (c.value == "a\xED\xA0\x80b")  // UTF-8 cannot carry a lone surrogate: make it here
            value = QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b");
        v.insert(QString::fromUtf8(c.field), value);
        // Preparing has to succeed even for bad values, as it sees just the field names; the
        // refusal must come from the next call.
        ASSERT_EQ(PrepareDOSaveParam(nullptr, DO_CUST, rec, DO_CUST, v.keys()), 1) << c.field;
        EXPECT_EQ(VerifyDORecord(rec, v), 0) << c.field << " " << c.value.substr(0, 40);
        EXPECT_EQ(rec.strErr, QString::fromUtf8(c.err)) << c.field << " " << c.value.substr(0, 40);
    }
    // Still just C0: checking a record never stores it, which is also why C1 can be reused in each
    // case.
    EXPECT_EQ(one(QStringLiteral("select count(*) from saveCust")), QStringLiteral("1"));
    // the edges that still fit
    const Case fits[] = {{"qty", "2147483647", ""}, {"qty", "-0", ""}, {"card", "4294967295", ""}, {"bal", "-999999999999999", ""},
                         {"d", "2024-02-03 10:20:30", ""}, {"d", "2024-2-3", ""}, {"memo", "😀", ""}};
    // Counterparts of the refusals above: 2147483647 is the largest int, and fifteen nines pass
    // for bal where 1000000000000000 did not. "-0" is not below zero, a date may lack leading
    // zeros or carry a full time, and the emoji is a proper surrogate pair.
    for (const Case &c : fits) {
        _stDOSaveParam rec;
        KpValueMap v = vals({{"custId", "C1"}, {"custName", "新客户"}});
        v.insert(QString::fromUtf8(c.field), QString::fromStdString(c.value));
        ASSERT_EQ(PrepareDOSaveParam(nullptr, DO_CUST, rec, DO_CUST, v.keys()), 1) << c.field;
        EXPECT_EQ(VerifyDORecord(rec, v), 1) << c.field << " " << c.value << " " << rec.strErr.toStdString();
    }
}

// Follows one record through the whole insert and reads back the row, the operation log and the
// synchronisation journal.
TEST_P(DOSaveTest, InsertNormalisesAndWrites)
{
    _stDOSaveParam rec;
    // Values chosen to be changed on the way: the key has blanks around it, ".50" lacks its
    // leading zero and operator names someone other than the current user.
    KpValueMap v = vals({{"custId", " C2 "}, {"custName", "新客户"}, {"price", ".50"}, {"bal", "-2"},
                         {"qty", "7"}, {"operator", "冒充"}, {"d", "2024-02-03"}, {"card", "4294967295"}});
    // Has to be on before the insert, or no statement would be written to _tq_waitSyn for the last
    // check.
    agent->SetSynData(1);
    ASSERT_EQ(PrepareDOSaveParam(nullptr, DO_CUST, rec, DO_CUST, v.keys()), 1);
    QString key;
    ASSERT_EQ(InsertDORecord(rec, key, v, 1, 1), 1) << qPrintable(rec.strErr);
    // The returned key is the trimmed one. The selects below and the log's billID rely on the same
    // form.
    EXPECT_EQ(key, QStringLiteral("C2"));
    EXPECT_EQ(rec.mapValues.value("price"), QStringLiteral("0.5"));
    EXPECT_EQ(one(QStringLiteral("select operator from saveCust where custId='C2'")), QStringLiteral("张三"));
    EXPECT_EQ(one(QStringLiteral("select qty from saveCust where custId='C2'")), QStringLiteral("7"));
    // 4294967295 does not fit a signed 32-bit number, so this shows that the value stays 64 bits
    // wide all the way into the column.
    EXPECT_EQ(one(QStringLiteral("select card from saveCust where custId='C2'")), QStringLiteral("4294967295"));
    EXPECT_EQ(one(QStringLiteral("select custName from saveCust where custId='C2'")), QStringLiteral("新客户"));
    EXPECT_EQ(one(QStringLiteral("select operation from _tq_opLog where billID='C2'")), QStringLiteral("添加"));
    // the insert is journalled under the key
    EXPECT_EQ(one(QStringLiteral("select count(*) from _tq_waitSyn where opStmt like '%C2%'")), QStringLiteral("1"));
}

// The lists save their new records through the engine.
TEST_P(DOSaveTest, ListSaverRunsTheEngine)
{
    CALCRecordSaver *saver = KP_GetALCRecordSaver();
    ASSERT_NE(saver, nullptr);
    KpValueMap v = vals({{"custId", "L1"}, {"custName", "列表"}, {"price", ".25"}});
    QString id, err, fld;
    // The saver takes a data object id and does the preparing itself. It also changes v in place,
    // so the caller sees the stored form: ".25" becomes "0.25".
    ASSERT_EQ(saver->InsertDORecord(DO_CUST, v.keys(), v, id, err, fld), 1) << qPrintable(err);
    EXPECT_EQ(id, QStringLiteral("L1"));
    EXPECT_EQ(v.value("price"), QStringLiteral("0.25"));
    EXPECT_EQ(one(QStringLiteral("select custName from saveCust where custId='L1'")), QStringLiteral("列表"));
    // a refusal names its field and writes nothing
    KpValueMap bad = vals({{"custId", "L2"}, {"custName", "x"}, {"qty", "-"}});
    // A lone "-" is no integer, so qty fails the check before a statement is run.
    EXPECT_EQ(saver->InsertDORecord(DO_CUST, bad.keys(), bad, id, err, fld), 0);
    EXPECT_FALSE(err.isEmpty());
    EXPECT_EQ(one(QStringLiteral("select count(*) from saveCust where custId='L2'")), QStringLiteral("0"));
}

// Deleting 'b' first leaves a gap in the numbers, so a key guessed from the row count would be
// wrong. The test fixes no number; it just demands that the returned key leads to the new row.
TEST_P(DOSaveTest, AutoNumberKeyIsTheInsertedRow)
{
    ASSERT_TRUE(agent->Execute(QStringLiteral("insert into saveAuto (title) values ('a')")));
    ASSERT_TRUE(agent->Execute(QStringLiteral("insert into saveAuto (title) values ('b')")));
    ASSERT_TRUE(agent->Execute(QStringLiteral("delete from saveAuto where title='b'")));
    for (const char *t : {"x", "y"}) {
        _stDOSaveParam rec;
        KpValueMap v = vals({{"title", t}});
        ASSERT_EQ(PrepareDOSaveParam(nullptr, DO_AUTO, rec, DO_AUTO, v.keys()), 1) << qPrintable(rec.strErr);
        QString key;
        ASSERT_EQ(InsertDORecord(rec, key, v, 1, 1), 1) << qPrintable(rec.strErr);
        // The id goes into the statement unquoted, so an empty or non-numeric key fails here as
        // well.
        EXPECT_EQ(one(QStringLiteral("select title from saveAuto where id=%1").arg(key)), QString::fromUtf8(t));
    }
}

// An instead-insert that leaves its row out: the save goes on without a key (never the last row's)
// and without the after-trigger.
class SkippingHooker : public CKpDOHooker
{
public:
    int after = 0;
    // Replaces the engine's own insert: the hooker stores the row itself, or reports through
    // m_bRowNotStored that it did not.
    int TrgInsteadIns(int *) override
    {
        // Assigned on each call, not just set, because one hooker serves several saves and a
        // skipped row must not mark the next one.
        m_bRowNotStored = m_pValMap && m_pValMap->value(QStringLiteral("title")) == QLatin1String("skip");
        if (!m_bRowNotStored)
            Execute(QStringLiteral("insert into saveAuto (title) values ('") + m_pValMap->value(QStringLiteral("title")) + QStringLiteral("')"), 1);
        // Leaving a row out counts as success. A 0 here would mean a failed save.
        return 1;
    }
    int TrgForIns() override
    {
        ++after;
        return 1;
    }
};

// Saves three records through one hooker, the middle one skipped, so the third also shows that the
// skip leaves no trace.
TEST_P(DOSaveTest, RowLeftOutByTheHookerHasNoKey)
{
    SkippingHooker h;
    g_sva[DO_AUTO].hooker = &h;
    QStringList keys;
    for (const char *t : {"a", "skip", "b"}) {
        _stDOSaveParam rec;
        KpValueMap v = vals({{"title", t}});
        ASSERT_EQ(PrepareDOSaveParam(nullptr, DO_AUTO, rec, DO_AUTO, v.keys()), 1) << qPrintable(rec.strErr);
        // A leftover text, so that the check for an empty key proves the engine cleared it.
        QString key = QStringLiteral("stale");
        ASSERT_EQ(InsertDORecord(rec, key, v, 1, 0), 1) << qPrintable(rec.strErr);
        keys << key;
    }
    g_sva[DO_AUTO].hooker = nullptr;
    EXPECT_EQ(h.after, 2);
    EXPECT_TRUE(keys.at(1).isEmpty()) << qPrintable(keys.join(u','));
    EXPECT_NE(keys.at(0), keys.at(2));
    EXPECT_EQ(one(QStringLiteral("select count(*) from saveAuto")), QStringLiteral("2"));
    // The log stores the caption, here 记录, in its doName column. Two entries for three saves show
    // that the skipped row is not logged.
    EXPECT_EQ(one(QStringLiteral("select count(*) from _tq_opLog where doName='记录'")), QStringLiteral("2"));
}

// Saves twice with the same hooker, refused first and accepted second, and checks after each that
// the binding is gone.
TEST_P(DOSaveTest, HookerBoundInValueMapModeAndReleased)
{
    RefusingHooker h;
    g_sva[DO_CUST].hooker = &h;
    for (int refuse : {1, 0}) {
        h.refuse = refuse;
        _stDOSaveParam rec;
        // memo is passed empty so that it is among the prepared fields; the hooker then replaces
        // its value during the check.
        KpValueMap v = vals({{"custId", refuse ? "C3" : "C4"}, {"custName", "钩子"}, {"memo", ""}});
        ASSERT_EQ(PrepareDOSaveParam(nullptr, DO_CUST, rec, DO_CUST, v.keys()), 1);
        QString key;
        EXPECT_EQ(InsertDORecord(rec, key, v, 1, 1), refuse ? 0 : 1);
        EXPECT_EQ(h.seen, QStringLiteral("钩子"));
        EXPECT_EQ(h.m_bUseValMap, 0);
        // v ends with this pass of the loop, so a pointer kept in the hooker would refer to a
        // destroyed map.
        EXPECT_EQ(h.m_pValMap, nullptr);
        if (refuse) {
            EXPECT_EQ(rec.strErr, QStringLiteral("不允许"));
        }
    }
    g_sva[DO_CUST].hooker = nullptr;
    EXPECT_EQ(one(QStringLiteral("select count(*) from saveCust where custId='C3'")), QStringLiteral("0"));
    // "hooked" in the table proves that the hooker's check runs before the values are put into the
    // insert.
    EXPECT_EQ(one(QStringLiteral("select memo from saveCust where custId='C4'")), QStringLiteral("hooked"));
}

TEST_P(DOSaveTest, FormalNumbersInsideTheTransaction)
{
    // The entries are found by the prefix sb. With them a number is the prefix SB, year and month,
    // and a three-digit counter: in December 2026 the first is SB-2612-001 and the second
    // SB-2612-002.
    g_mapIdInfo = {{"sbLen", "3"}, {"sbPre", "SB"}, {"sbDate", "sysDate"}, {"sbType", "%y%m"}};
    const QString month = QDate::currentDate().toString(QStringLiteral("yyMM"));
    for (int i = 1; i <= 2; ++i) {
        _stDOSaveParam rec;
        KpValueMap v = vals({{"title", "t"}});
        ASSERT_EQ(PrepareDOSaveParam(nullptr, DO_BILL, rec, DO_BILL, v.keys()), 1) << qPrintable(rec.strErr);
        QString key;
        ASSERT_EQ(InsertDORecord(rec, key, v, 1, 1), 1) << qPrintable(rec.strErr);
        EXPECT_EQ(key, QStringLiteral("SB-%1-00%2").arg(month).arg(i));
        EXPECT_EQ(one(QStringLiteral("select title from sb where billId='%1'").arg(key)), QStringLiteral("t"));
    }
    // The map is global, so its entries would otherwise reach later tests.
    g_mapIdInfo.clear();
}

// The check passes and the row goes in, then the after-trigger fails. The whole save must be
// undone and the trigger's message kept.
TEST_P(DOSaveTest, FailingAfterTriggerRollsBack)
{
    RefusingHooker h;
    h.failAfter = 1;
    g_sva[DO_CUST].hooker = &h;
    _stDOSaveParam rec;
    KpValueMap v = vals({{"custId", "C5"}, {"custName", "回滚"}});
    ASSERT_EQ(PrepareDOSaveParam(nullptr, DO_CUST, rec, DO_CUST, v.keys()), 1);
    QString key;
    EXPECT_EQ(InsertDORecord(rec, key, v, 1, 1), 0);
    EXPECT_EQ(rec.strErr, QStringLiteral("触发器失败"));
    EXPECT_EQ(h.m_bUseValMap, 0);
    g_sva[DO_CUST].hooker = nullptr;
    EXPECT_EQ(one(QStringLiteral("select count(*) from saveCust where custId='C5'")), QStringLiteral("0"));
    // A depth other than 0 would mean a transaction left open, and later statements would silently
    // join it.
    EXPECT_EQ(agent->GetTransDepth(), 0);
}

// Covers two settings of a data object: groups of fields that must be unique together, and size
// relations between two fields of one record.
TEST_P(DOSaveTest, UniqueGroupsAndRelations)
{
    // Gives C0 the pair qty 5 and memo m, the existing group that the first three cases collide
    // with.
    ASSERT_TRUE(agent->Execute(QStringLiteral("update saveCust set qty=5, memo='m' where custId='C0'")));
    // An empty err means the record must pass. answer is the button for the confirm box, and 0
    // means that no box may appear.
    struct Case { const char *unique, *attrs, *qty, *price, *err; int answer; };
    // With confirm the user decides: IDYES lets the duplicate pass, IDNO refuses it. Relations
    // compare numbers, not texts: 10 against 9.5 breaks lt, although "10" sorts before "9.5". let
    // accepts equal values, and a date cannot be compared with a number.
    const Case cases[] = {
        {"qty,memo", "", "5", "1", "数量=“5”，备注=“m” 的 【客户】 已经存在！", 0},
        {"qty,memo|confirm|", "", "5", "1", "数量=“5”，备注=“m” 的 【客户】 已经存在，用户选择了不再导入", IDNO},
        {"qty,memo|confirm|", "", "5", "1", "", IDYES},
        {"qty,nofld", "", "5", "1", "指定的不重复字段 nofld 不属于 【客户】", 0},
        {"", "|notEqual=qty,price|", "3", "3", "“数量” 不能与 “单价” 相同", 0},
        {"", "|notEqual=qty,nofld|", "3", "3", "字段大小关系配置错误，指定的字段不存在", 0},
        {"", "|lt=qty,price|", "10", "9.5", "“单价” 必须大于 “数量”", 0},
        {"", "|lt=qty,price|", "9", "9.5", "", 0},
        {"", "|let=qty,price|", "9", "9", "", 0},
        {"", "|lt=qty|", "9", "9", "字段大小关系配置错误", 0},
        {"", "|lt=d,qty|", "9", "9", "字段大小关系配置错误，日期型与非日期型不能比较", 0},
    };
    for (const Case &c : cases) {
        // Both settings are written in each pass, empty ones too, so nothing from the previous
        // case stays in force.
        GetDOBlock(DO_CUST)->uniqueCfg = QString::fromUtf8(c.unique);
        GetDOBlock(DO_CUST)->doAttrs = QString::fromUtf8(c.attrs);
        kp::test::MessageBoxScript box;
        if (c.answer)
            box.answer(c.answer);
        _stDOSaveParam rec;
        KpValueMap v = vals({{"custId", "C9"}, {"custName", "组"}, {"memo", "m"}, {"d", "2024-01-01"}});
        v.insert(QStringLiteral("qty"), QString::fromUtf8(c.qty));
        v.insert(QStringLiteral("price"), QString::fromUtf8(c.price));
        ASSERT_EQ(PrepareDOSaveParam(nullptr, DO_CUST, rec, DO_CUST, v.keys()), 1);
        const int ok = VerifyDORecord(rec, v);
        EXPECT_EQ(ok, *c.err ? 0 : 1) << c.unique << c.attrs;
        EXPECT_EQ(rec.strErr, QString::fromUtf8(c.err)) << c.unique << c.attrs;
        // Catches a box that came up unasked as well as a confirmation that was never shown.
        EXPECT_EQ(box.count(), c.answer ? 1 : 0);
    }
}

TEST_P(DOSaveTest, DropDownValuesMustBeListed)
{
    // These point into the live definitions, so the changes below apply to each record prepared
    // afterwards.
    _st_adbdd_field_ *memo = FindField(GetDOFields(DO_CUST), QStringLiteral("memo"));
    _st_adbdd_field_ *qty = FindField(GetDOFields(DO_CUST), QStringLiteral("qty"));
    memo->selType = QStringLiteral("given|");
    memo->attrText = QStringLiteral("|甲|乙|");
    qty->selType = QStringLiteral("given|");
    qty->attrText = QStringLiteral("|1|2.5|");
    struct Case { const char *memo, *qty, *err; };
    const Case cases[] = {
        {"乙", "2.50", ""},
        {"丙", "1", "备注=“丙” 的【客户】无效！"},
        {"甲", "3", "数量=“3” 的【客户】无效！"},
    };
    for (const Case &c : cases) {
        // qty changes type to suit the value. "2.50" has to be a double to pass the number check,
        // and it then matches the listed 2.5; "3" is a good int but not in the list.
        qty->dataType = QByteArray(c.qty).contains('.') ? QStringLiteral("double") : QStringLiteral("int");
        _stDOSaveParam rec;
        KpValueMap v = vals({{"custId", "C8"}, {"custName", "下拉"}, {"memo", c.memo}, {"qty", c.qty}});
        ASSERT_EQ(PrepareDOSaveParam(nullptr, DO_CUST, rec, DO_CUST, v.keys()), 1);
        EXPECT_EQ(VerifyDORecord(rec, v), *c.err ? 0 : 1) << c.memo;
        EXPECT_EQ(rec.strErr, QString::fromUtf8(c.err)) << c.memo;
    }
}

// TEST_P only registers patterns; without an instantiation none of the tests above would run.
KP_AGENT_ENGINES(DOSaveTest);

}  // namespace dosave_test
