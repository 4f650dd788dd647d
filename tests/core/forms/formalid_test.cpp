// Formal bill numbers on SQLite and PostgreSQL.
#include "core/base/KpDOHooker.h"
#include "core/forms/FormalID.h"
#include "platform/html/DomDocument.h"
#include "tests/common/MessageBoxScript.h"
#include "tests/common/QtPrint.h"
#include "tests/core/data/AgentFixture.h"
#include "tests/core/forms/fhelp_fixture.h"

#include <gtest/gtest.h>
#include <thread>

using fhelp::F;
using kp::test::MessageBoxScript;

namespace {
// Takes the numbering over from the configured settings: block 1 still has the prefix HT when this
// is installed, yet the test expects H-4, built from the row suffix 4 alone.
class NumberingHooker : public CKpDOHooker
{
public:
    int GetFormalIDForJet(QString &id, const QString &arg, QStringList *, int *result) override
    {
        id = QStringLiteral("H-") + arg;
        *result = 1;
        return 1;
    }
};
} // namespace

// Gives each test two bill tables, ht and cg, and a catalog that describes them. Tests then set
// the numbering rules themselves, through g_mapIdInfo or the special attributes of a block.
class FormalIdDb : public AgentTest
{
protected:
    void SetUp() override
    {
        AgentTest::SetUp();
        // A skip or fatal failure in the base SetUp only leaves that function, so it has to be
        // tested here before agent is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(agent->Execute(QStringLiteral("create table ht (billId text(30), billDate datetime, soID text(20))")));
        ASSERT_TRUE(agent->Execute(QStringLiteral("create table cg (billId text(30), mon text(7))")));
        cat = std::make_unique<fhelp::Catalog>();
        _st_adbdd_field_ key = F("billId");
        key.keyType = u'2';
        // The beBillDate tag marks the field whose value fills the date pattern of the number;
        // leaving that field empty makes numbering fail. Tests that need no date overwrite the
        // type to drop the tag.
        cat->add(1, "ht", {key, F("billDate", "date|beBillDate", "签订日期"), F("soID")}, "合同");
        cat->add(2, "cg", {key, F("mon", "month|beBillDate", "月份")}, "采购");
        cat->add(5, "so", {F("soID"), F("soName")});
        // The map is global, so settings left by an earlier test would otherwise still apply.
        g_mapIdInfo.clear();
    }
    void TearDown() override
    {
        cat.reset();
        AgentTest::TearDown();
    }
    // Asks for a number without a page, taking field values from the hash. The id starts as junk,
    // so a test that expects an empty id after a failure also proves that GetFormalID cleared it.
    QString make(quint32 doid, const QHash<QString, QString> &values = {}, QStringList *batch = nullptr, int expect = 1)
    {
        QString id = QStringLiteral("junk");
        EXPECT_EQ(GetFormalID(doid, nullptr, id, QString(), batch, &values), expect);
        return id;
    }
    // Stores a bill with nothing but its number, which is enough for the next request to count it
    // as used.
    void save(const char *table, const QString &id)
    {
        ASSERT_TRUE(agent->Execute(QStringLiteral("insert into %1 (billId) values ('%2')").arg(QString::fromUtf8(table), id)));
    }
    std::unique_ptr<fhelp::Catalog> cat;
};

TEST_P(FormalIdDb, IdInfoSettings)
{
    cat->add(9, "idInfo", {F("id")});
    // The keys are the object name followed by Len, Pre, Date and Type. Here they give HT, the
    // current year and month, and a three-digit counter, joined by dashes.
    g_mapIdInfo = {{"htLen", "3"}, {"htPre", "HT"}, {"htDate", "sysDate"}, {"htType", "%y%m"}};
    const QString month = QDate::currentDate().toString(QStringLiteral("yyMM"));
    const QString first = make(1);
    EXPECT_EQ(first, QStringLiteral("HT-%1-001").arg(month));
    save("ht", first);
    EXPECT_EQ(make(1), QStringLiteral("HT-%1-002").arg(month));

    // the date of a field of the bill
    g_mapIdInfo = {{"htLen", "3"}, {"htPre", "HT"}, {"htDate", "billDate"}, {"htType", "%y%m"}};
    // March 2024 turns %y%m into 2403. Counting is per prefix, so it starts at 001 again despite
    // the number already saved for the current month.
    EXPECT_EQ(make(1, {{"billDate", "2024-03-15"}}), QStringLiteral("HT-2403-001"));

    // the AICfgPre prefix selects the settings; Len 0 gives the pattern alone, once
    cat->special(1, QStringLiteral("|AICfgPre=xx|"));
    g_mapIdInfo = {{"xxLen", "0"}, {"xxPre", "HT"}, {"xxDate", "sysDate"}, {"xxType", "%y%m"}};
    EXPECT_EQ(make(1), QStringLiteral("HT-%1").arg(month));
    // Without a counter the pattern can yield just this one number, so once it is stored the next
    // request must fail.
    save("ht", QStringLiteral("HT-%1").arg(month));
    MessageBoxScript box;
    box.answer(1);
    make(1, {}, nullptr, 0);
    EXPECT_EQ(box.last().text, QStringLiteral("正式 ID HT-%1 已经存在，无法生成新的正式 ID 。").arg(month));
}

TEST_P(FormalIdDb, SpecialAttributesAndDates)
{
    cat->special(1, QStringLiteral("|billIdPrefix=CG%y%m|billIdOrderLen=3|"));
    EXPECT_EQ(make(1, {{"billDate", "2024-03-15"}}), QStringLiteral("CG2403001"));
    // The counter may outgrow its configured length: 999 is followed by 1000, giving CG24031000.
    // Had the longer id below been counted, the result would differ.
    save("ht", QStringLiteral("CG2403999"));
    save("ht", QStringLiteral("CG24030001"));  // longer than prefix and length: not counted
    EXPECT_EQ(make(1, {{"billDate", "2024/3/15"}}), QStringLiteral("CG24031000"));

    // The quote in the prefix has to come through the table look-up as plain text. %Y gives the
    // four-digit year, and a month field without a day is enough for the pattern.
    cat->special(2, QStringLiteral("|billIdPrefix=O'%Y%m-|billIdOrderLen=2|"));
    EXPECT_EQ(make(2, {{"mon", "2024-03"}}), QStringLiteral("O'202403-01"));

    // a page gives the date of a detail row
    kp::html::DomDocument doc;
    // The row suffix 2 is joined to the field name by an underscore, so the date comes from
    // billDate_2.
    doc.writePage(QStringLiteral("<form><input name='billDate_2' value='2025-01-02'></form>"));
    QString id;
    EXPECT_EQ(GetFormalID(1, &doc, id, QStringLiteral("2"), nullptr, nullptr), 1);
    EXPECT_EQ(id, QStringLiteral("CG2501001"));

    MessageBoxScript box;
    box.answerRest(1);
    EXPECT_TRUE(make(1, {{"billDate", "15.x.2024"}}, nullptr, 0).isEmpty());
    EXPECT_EQ(box.last().text, QStringLiteral("日期 15.x.2024 的格式不正确，无法生成正式 ID "));
    // A month value is completed with -01 before it is checked, which is why the message shows
    // 2024-13-01.
    EXPECT_TRUE(make(2, {{"mon", "2024-13"}}, nullptr, 0).isEmpty());
    EXPECT_EQ(box.last().text, QStringLiteral("日期 2024-13-01 的格式不正确，无法生成正式 ID "));
    // an empty date makes no number: a failure, not an empty success
    EXPECT_TRUE(make(1, {}, nullptr, 0).isEmpty());
    EXPECT_EQ(box.last().text, QStringLiteral("没有填写“签订日期”，无法生成正式 ID "));
    // No prefix and no counter leave nothing to build from. The date is missing here too, yet the
    // configuration message appears, so the settings are judged before the date.
    cat->special(1, QStringLiteral("|billIdOrderLen=0|"));
    make(1, {}, nullptr, 0);
    EXPECT_EQ(box.last().text, QStringLiteral("无法得到 合同 的 ID 配置信息，以致无法生成正式 ID 。"));
}

TEST_P(FormalIdDb, BatchBranchAndHooker)
{
    cat->special(1, QStringLiteral("|billIdPrefix=HT|billIdOrderLen=3|"));
    cat->blk(1)->tableName = QStringLiteral("ht");
    cat->fld(1, "billDate")->dataType = QStringLiteral("date");
    save("ht", QStringLiteral("HT009"));
    // Only ht002 counts, matched regardless of case, so the answer is HT003; the stored HT009
    // would have led to HT010.
    QStringList batch{QStringLiteral("HT0"), QStringLiteral("ht002"), QStringLiteral("X")};
    EXPECT_EQ(make(1, {}, &batch), QStringLiteral("HT003"));  // continues the batch, not the table
    cat->special(1, QStringLiteral("|billIdOrderLen=3|"));
    QStringList any{QStringLiteral("HT008"), QStringLiteral("005")};
    EXPECT_EQ(make(1, {}, &any), QStringLiteral("006"));  // an empty prefix takes the last entry

    cat->special(1, QStringLiteral("|billIdPrefix=HT|billIdOrderLen=3|"));
    cat->env.soDOID = 5;
    cat->env.soInBillId = 1;
    // The part of GS-07 after the dash goes in front of the prefix. No stored number begins with
    // 07-HT, so the counter starts at 001.
    EXPECT_EQ(make(1, {{"soID", "GS-07"}}), QStringLiteral("07-HT001"));
    // A multi-select branch field adds no branch part, so the number follows the stored HT009.
    cat->fld(1, "soID")->fkCfg = QStringLiteral("so|multiSelect|");
    EXPECT_EQ(make(1, {{"soID", "GS-07"}}), QStringLiteral("HT010"));

    NumberingHooker hooker;
    cat->va[1].hooker = &hooker;
    QString id;
    EXPECT_EQ(GetFormalID(1, nullptr, id, QStringLiteral("4"), nullptr, nullptr), 1);
    EXPECT_EQ(id, QStringLiteral("H-4"));
    // The hooker is a local object while the catalog lives until TearDown, so the pointer must not
    // stay behind.
    cat->va[1].hooker = nullptr;
}

// The first number of a database, asked inside a save: the reservation table is made on the way.
TEST_P(FormalIdDb, FirstNumberInsideASave)
{
    cat->special(2, QStringLiteral("|billIdPrefix=CG|billIdOrderLen=4|"));
    // Drops the beBillDate tag, because the requests below supply no date.
    cat->fld(2, "mon")->dataType = QStringLiteral("month");
    ASSERT_TRUE(agent->BeginTrans());
    QString id;
    ASSERT_EQ(GetFormalID(2, nullptr, id, QString(), nullptr, nullptr), 1);
    save("cg", id);
    ASSERT_TRUE(agent->CommitTrans());
    EXPECT_EQ(id, QStringLiteral("CG0001"));
    EXPECT_EQ(one(QStringLiteral("select count(*) from cg")), QStringLiteral("1"));
    EXPECT_EQ(make(2), QStringLiteral("CG0002"));
}

// Two connections saving at once never receive the same number.
TEST_P(FormalIdDb, TwoConnectionsGetDistinctNumbers)
{
    cat->special(1, QStringLiteral("|billIdPrefix=HT|billIdOrderLen=3|"));
    cat->fld(1, "billDate")->dataType = QStringLiteral("date");
    const QHash<QString, QString> none;

    // a number handed out but not saved yet
    QString a, b;
    ASSERT_EQ(GetFormalID(1, nullptr, a, QString(), nullptr, &none), 1);
    // HT001 was never saved, yet this thread must get HT002: handing a number out already reserves
    // it. The join makes b ready to read.
    std::thread([&] { GetFormalID(1, nullptr, b, QString(), nullptr, &none); }).join();
    EXPECT_EQ(a, QStringLiteral("HT001"));
    EXPECT_EQ(b, QStringLiteral("HT002"));

    // a save in progress on this connection while the other one asks
    ASSERT_TRUE(agent->BeginTrans());
    ASSERT_EQ(GetFormalID(1, nullptr, a, QString(), nullptr, &none), 1);
    save("ht", a);
    QString c;
    int r = 0;
    std::thread other([&] { r = GetFormalID(1, nullptr, c, QString(), nullptr, &none); });
    // Commit has to come before the join: the other thread may be waiting for this open save, and
    // joining first could then block both.
    ASSERT_TRUE(agent->CommitTrans());
    other.join();
    EXPECT_EQ(r, 1);
    EXPECT_EQ(a, QStringLiteral("HT003"));
    EXPECT_EQ(c, QStringLiteral("HT004"));

    // a save that is rolled back gives its number back
    ASSERT_TRUE(agent->BeginTrans());
    ASSERT_EQ(GetFormalID(1, nullptr, a, QString(), nullptr, &none), 1);
    // The reservation belongs to the transaction, so rolling back frees HT005 and the next request
    // receives it again.
    ASSERT_TRUE(agent->RollbackTrans());
    EXPECT_EQ(a, QStringLiteral("HT005"));
    ASSERT_EQ(GetFormalID(1, nullptr, a, QString(), nullptr, &none), 1);
    EXPECT_EQ(a, QStringLiteral("HT005"));
}

KP_AGENT_ENGINES(FormalIdDb);
