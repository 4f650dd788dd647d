/*
 * Checks how a statistic's SELECT is put together from the view's statement, the user's conditions
 * and a hooker's clauses, and how those conditions reach the detail lists. KP_StatBuildQuery
 * splits the sql of a KpStatQuery, adds the conditions and writes back the statement, a readable
 * text, a value map and one condition per detail level. KP_StatLevelSql turns such a condition and
 * the key of the chosen row into the statement of one level, while a KpStatChain carries the keys
 * between calls. Most expected strings are compared whole, so a change in the blanks fails too.
 */
#include "core/base/KpDOHooker.h"
#include "core/views/StatQuery.h"
#include "tests/core/forms/fhelp_fixture.h"

#include <QMap>
#include <gtest/gtest.h>

namespace statquery_test {
using fhelp::F;

// Answers the clauses it was given and records the value map it saw.
class StatHooker : public CKpDOHooker
{
public:
    // For where, from and group by, handled = 1 makes the clause replace the view's part, and 0
    // adds it to that part.
    struct Answer {
        QString clause;
        int handled = 0;
    };
    QMap<QString, Answer> answers;
    QHash<QString, QString> seen;
    int asked = 0;
    int SetStatClause(const QString &kind, QString &clause, int *handled) override
    {
        ++asked;
        // The caller binds these members before it asks. The checks also run when the hooker
        // belongs to a detail level.
        EXPECT_EQ(m_bForStat, 1);
        EXPECT_EQ(m_nPageKind, KP_PK_STAT);
        // Copied, because the pointer is set back to null once the command is done.
        if (m_pStatVal)
            seen = *m_pStatVal;
        // Returning 0 means no answer, and the statement keeps the part it had.
        if (!answers.contains(kind))
            return 0;
        clause = answers[kind].clause;
        *handled = answers[kind].handled;
        return 1;
    }
};

// Catalog indexes: the statistic itself, the object its level-0 rows come from, and the two detail
// levels below those rows.
enum { STAT = 1, SRC = 2, DET1 = 3, DET2 = 4 };

class StatQueryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_nDbKind = 0;
        g_nRunMode = 0;
        // When set, this adds an approval condition to some statements, so it is cleared before
        // and after each test.
        g_bAuditFunc = 0;
        cat.add(STAT, "v_custConsulStat",
                {F("custName", "varchar", "客户"), F("consulDate", "date", "咨询日期"), F("memo", "varchar", "备注")},
                "咨询统计");
        cat.add(SRC, "v_custConsulStat", {F("custName", "varchar", "客户"), F("n", "int", "次数")});
        cat.add(DET1, "custConsul", {F("billId"), F("custName", "varchar", "客户"), F("amount", "money")});
        cat.add(DET2, "consulLine", {F("lineId"), F("amount", "money")});
        // The detail levels hang on the source object, not on the statistic: STAT leads to SRC,
        // and SRC to DET1 and DET2.
        cat.va[STAT].statDO = SRC;
        cat.va[SRC].detailDO[0] = DET1;
        cat.va[SRC].detailDO[1] = DET2;
    }
    void TearDown() override
    {
        // The hookers are locals of the tests, so no view may keep a pointer to one.
        for (auto &v : cat.va)
            v.hooker = nullptr;
        g_bAuditFunc = 0;
    }
    KpStatQuery query(int type, const char *openCdtn = "")
    {
        KpStatQuery q;
        q.doid = STAT;
        q.srcDoid = SRC;
        q.qryType = type;
        // The view's own statement comes out in lower case, as custname, while conditions put in
        // later keep their case, as [custName].
        q.sql = QStringLiteral("select custName,count(*) as n from v_custConsulStat group by custName");
        q.openCdtn = QString::fromUtf8(openCdtn);
        return q;
    }
    fhelp::Catalog cat;
};

TEST_F(StatQueryTest, HandedOverPairsFilterLevelZeroAndTheDetailLevels)
{
    // An odd count drops the last item; a name that is no field is skipped; quotes are doubled.
    KpStatQuery q = query(KP_STAT_HANDED, "custName|O'K<b>|nofield|1|memo");
    // One value is needed in three forms: with the quote doubled in the SQL, with the angle
    // brackets escaped in the readable text, and unchanged in the value map.
    ASSERT_EQ(KP_StatBuildQuery(q), 1);
    EXPECT_EQ(q.sql, QStringLiteral("select custname,count(*) as n from v_custconsulstat where [custName] = 'O''K<b>'  "
                                    "group by custname    "));
    EXPECT_EQ(q.cdtnText, QString::fromUtf8(" 客户 等于 O'K&lt;b&gt;"));
    ASSERT_EQ(q.qryCdtn.size(), 1);
    EXPECT_EQ(q.qryCdtn[0].field, cat.fld(STAT, "custName"));
    EXPECT_EQ(GetMatchWay(q.qryCdtn[0].matchIdx).caption, QString::fromUtf8("等于"));
    EXPECT_EQ(q.statVal.value(QStringLiteral("custName")), QStringLiteral("O'K<b>"));
    EXPECT_FALSE(q.statVal.contains(QStringLiteral("nofield")));
    ASSERT_EQ(q.levelCdtn.size(), 2);
    // A level takes only the pairs whose names are among its own fields. DET1 has custName; DET2
    // does not, so its entry stays empty but is still there to keep the indexes aligned.
    EXPECT_EQ(q.levelCdtn[0], QStringLiteral(" and ( [custName]='O''K<b>')"));
    EXPECT_EQ(q.levelCdtn[1], QString());
    EXPECT_TRUE(q.openCdtn.isEmpty());  // used once
}

TEST_F(StatQueryTest, BarConditionsJoinDateRangesInTheValueMap)
{
    StatHooker h;
    cat.va[STAT].hooker = &h;
    KpStatQuery q = query(KP_STAT_BAR);
    _st_QryCdtn from, to, memo;
    from.field = to.field = cat.fld(STAT, "consulDate");
    from.matchObj = QStringLiteral("2026-01-01");
    to.matchObj = QStringLiteral("2026-01-31");
    memo.field = cat.fld(STAT, "memo");
    memo.matchObj = QStringLiteral("x");
    q.bar.cdtns = {from, to, memo};
    // The bar ends each part with its joining word. The builder has to cut the last "and" from
    // where and having and the last 并且 from the readable text, or the statement would end in a
    // dangling "and".
    q.bar.where = QStringLiteral("[consulDate]>='2026-01-01'  and  [consulDate]<='2026-01-31'  and  ");
    q.bar.having = QStringLiteral("count(*)>1  and  ");
    q.bar.readable = QString::fromUtf8("咨询日期 从 2026-01-01 <b>并且</b> ");
    ASSERT_EQ(KP_StatBuildQuery(q), 1);
    EXPECT_EQ(q.sql, QStringLiteral("select custname,count(*) as n from v_custconsulstat where "
                                    "[consulDate]>='2026-01-01'  and  [consulDate]<='2026-01-31'  group by custname "
                                    "having count(*)>1   "));
    // Two conditions on the same field become one map entry joined by 至, since the map holds one
    // value per field name.
    EXPECT_EQ(h.seen.value(QStringLiteral("consulDate")), QString::fromUtf8("2026-01-01至2026-01-31"));
    EXPECT_EQ(h.seen.value(QStringLiteral("memo")), QStringLiteral("x"));
    EXPECT_EQ(q.cdtnText, QString::fromUtf8("咨询日期 从 2026-01-01"));
    EXPECT_EQ(q.qryCdtn.size(), 3);
    EXPECT_EQ(h.m_bForStat, 0);  // unbound after the command
    EXPECT_EQ(h.m_pStatVal, nullptr);

    // An empty bar: no where at all, and the readable text "全部".
    q = query(KP_STAT_BAR);
    ASSERT_EQ(KP_StatBuildQuery(q), 1);
    EXPECT_EQ(q.sql, QStringLiteral("select custname,count(*) as n from v_custconsulstat   group by custname    "));
    EXPECT_EQ(q.cdtnText, QString::fromUtf8("全部"));
}

TEST_F(StatQueryTest, HookerClausesAddToOrReplaceTheViewsParts)
{
    struct Case {
        const char *what;
        QMap<QString, StatHooker::Answer> answers;
        const char *sql, *text;
    };
    // An added where clause is joined with "and" and loses its own trailing one; an added from or
    // group by part follows after a comma. A userCdtn answer takes the place of the pairs' text
    // with either handled value, so both rows expect 本月 alone.
    const Case cases[] = {
        {"where added", {{"where", {"a.flag=1 and ", 0}}},
         "select custname,count(*) as n from v_custconsulstat where [custName] = 'k'   and  a.flag=1 "
         "group by custname    ", " 客户 等于 k"},
        {"where handled", {{"where", {"a.flag=1 and ", 1}}},
         "select custname,count(*) as n from v_custconsulstat where a.flag=1 group by custname    ", " 客户 等于 k"},
        {"from and group by added", {{"from", {"extra x", 0}}, {"group by", {"x.k", 0}}},
         "select custname,count(*) as n from v_custconsulstat,extra x where [custName] = 'k'  "
         "group by custname,x.k    ", " 客户 等于 k"},
        {"from and group by replaced", {{"from", {"other", 1}}, {"group by", {"g", 1}}},
         "select custname,count(*) as n from other where [custName] = 'k'  group by g    ", " 客户 等于 k"},
        {"readable text added", {{"userCdtn", {"本月 <b>并且</b> ", 0}}},
         "select custname,count(*) as n from v_custconsulstat where [custName] = 'k'  group by custname    ", "本月"},
        {"readable text handled", {{"userCdtn", {"本月", 1}}},
         "select custname,count(*) as n from v_custconsulstat where [custName] = 'k'  group by custname    ", "本月"},
    };
    for (const Case &c : cases) {
        // A new hooker for each case keeps the recorded values of one case out of the next. The
        // view's pointer is set again before it is used.
        StatHooker h;
        h.answers = c.answers;
        cat.va[STAT].hooker = &h;
        KpStatQuery q = query(KP_STAT_HANDED, "custName|k");
        ASSERT_EQ(KP_StatBuildQuery(q), 1) << c.what;
        EXPECT_EQ(q.sql, QString::fromUtf8(c.sql)) << c.what << "\n" << qPrintable(q.sql);
        EXPECT_EQ(q.cdtnText, QString::fromUtf8(c.text)) << c.what;
        EXPECT_EQ(h.seen.value(QStringLiteral("custName")), QStringLiteral("k")) << c.what;
    }
}

// A hooker that normalises a value of the map: the rewritten entry comes back for the query page.
class PeriodHooker : public CKpDOHooker
{
public:
    int SetStatClause(const QString &kind, QString &clause, int *handled) override
    {
        if (kind != QLatin1String("from") || !m_pStatVal)
            return 0;
        // Writes through the bound pointer into the query's own map, replacing the 2013 that was
        // handed over.
        m_pStatVal->insert(QStringLiteral("consulDate"), QString::fromUtf8("2013-01-01至2013-12-31"));
        clause = QStringLiteral("v_custConsulStat");
        *handled = 1;
        return 1;
    }
};

TEST_F(StatQueryTest, ValuesTheHookerRewritesGoBackToTheQueryPage)
{
    PeriodHooker h;
    cat.va[STAT].hooker = &h;
    KpStatQuery q = query(KP_STAT_HANDED, "custName|k|consulDate|2013");
    ASSERT_EQ(KP_StatBuildQuery(q), 1);
    EXPECT_EQ(q.statVal.value(QStringLiteral("consulDate")), QString::fromUtf8("2013-01-01至2013-12-31"));
    // statBack holds only the entries that differ after the hooker ran; custName was left alone
    // and is missing from it.
    EXPECT_EQ(q.statBack, (QHash<QString, QString>{{QStringLiteral("consulDate"), QString::fromUtf8("2013-01-01至2013-12-31")}}));

    // Nothing rewritten: nothing to take back.
    cat.va[STAT].hooker = nullptr;
    q = query(KP_STAT_HANDED, "custName|k|consulDate|2013");
    ASSERT_EQ(KP_StatBuildQuery(q), 1);
    EXPECT_TRUE(q.statBack.isEmpty());
}

TEST_F(StatQueryTest, DetailLevelHookersAndFixedConditions)
{
    StatHooker h1;
    h1.answers = {{"where", {"d.ok=1", 1}}};
    cat.va[DET1].hooker = &h1;
    // The blanks around the fixed condition are trimmed before it is put in brackets.
    cat.blk(DET2)->fixedCdtn = QStringLiteral(" amount>0 ");
    KpStatQuery q = query(KP_STAT_HANDED, "custName|k|amount|5");
    ASSERT_EQ(KP_StatBuildQuery(q), 1);
    ASSERT_EQ(q.levelCdtn.size(), 2);
    // A handled clause keeps the page's pairs off the level.
    EXPECT_EQ(q.levelCdtn[0], QStringLiteral(" and (d.ok=1) "));
    // amount is no field of STAT, yet it filters this level, because the pairs are checked against
    // the fields of DET2. The fixed condition follows them.
    EXPECT_EQ(q.levelCdtn[1], QStringLiteral(" and ( [amount]='5') and (amount>0)"));
    EXPECT_EQ(h1.m_bForStat, 0);

    // From the query dialog's conditions.
    cat.va[DET1].hooker = nullptr;
    // With the dialog the conditions arrive ready in qryCdtn instead of being read from a pair
    // string. DET2 lacks custName and so keeps just its fixed condition.
    q = query(KP_STAT_DIALOG);
    _st_QryCdtn c;
    c.field = cat.fld(STAT, "custName");
    c.matchObj = QStringLiteral("k");
    q.qryCdtn = {c};
    q.cdtnText = QString::fromUtf8("客户 等于 k ");
    ASSERT_EQ(KP_StatBuildQuery(q), 1);
    EXPECT_EQ(q.levelCdtn[0], QStringLiteral(" and (([custName] = 'k') )"));
    EXPECT_EQ(q.levelCdtn[1], QStringLiteral(" and (amount>0)"));
    EXPECT_EQ(q.cdtnText, QString::fromUtf8("客户 等于 k "));  // the dialog's text is kept whole
}

TEST_F(StatQueryTest, ApprovalFilterQuotesTheUserName)
{
    // The filter depends on the name of the data object, not on the table in the SQL, which is
    // still v_custConsulStat here.
    cat.va[STAT].doName = QStringLiteral("v_billAuditStateInfo");
    g_bAuditFunc = 1;
    g_strCurrUserName = QStringLiteral("O'Neil");
    KpStatQuery q = query(KP_STAT_BAR);
    ASSERT_EQ(KP_StatBuildQuery(q), 1);
    // The commas around the name make the pattern match a whole entry of the operator list: a user
    // Ann would not match ",Anna,".
    EXPECT_EQ(q.sql, QStringLiteral("select custname,count(*) as n from v_custconsulstat where  (operator like "
                                    "'%,O''Neil,%'  and  currAuditStep<=auditStepCfged ) group by custname    "));
}

TEST_F(StatQueryTest, AnSqlTextThatCannotBeSplitCancels)
{
    KpStatQuery q = query(KP_STAT_BAR);
    q.sql = QStringLiteral("nothing here");
    // The result 0 tells the caller that there is no statement to run.
    EXPECT_EQ(KP_StatBuildQuery(q), 0);
}

TEST_F(StatQueryTest, DetailLevelStatementsFollowTheKindsKeyChain)
{
    // A column's expression is looked up in the select list, so amount comes out as amount*2. With
    // "*" the plain field names are used.
    cat.blk(DET1)->selectListJet = QStringLiteral("billId, custName, amount*2 as amount");
    cat.blk(DET1)->sqlTail = QStringLiteral("order by billId");
    cat.blk(DET2)->selectListJet = QStringLiteral("*");
    KpStatChain c;
    c.srcDoid = SRC;
    c.levelCdtn = {QStringLiteral(" and (x=1)"), QString()};
    // levelCdtn starts at the first detail level, but cols keeps index 0 for level 0. Level
    // argument 0 therefore goes with levelCdtn[0] and cols[1].
    c.cols[1] = {QString::fromUtf8("客户"), QStringLiteral("amount")};
    c.cols[2] = {QStringLiteral("amount")};

    struct Case {
        int kind;
        const char *level1, *level2;
    };
    const Case cases[] = {
        // kind 0: both levels under the level-0 row
        {0, "select billId as kpRowID,custName,amount*2 as amount from custConsul where  ([custName] = 'k')    and (x=1)  order by billId",
         "select lineId as kpRowID,amount from consulLine where  ([custName] = 'k')     "},
        // kind 1: level 2 under the row of level 1
        {1, "select billId as kpRowID,custName,amount*2 as amount from custConsul where  ([custName] = 'k')    and (x=1)  order by billId",
         "select lineId as kpRowID,amount from consulLine where  ([billId] = 'b1')     "},
        // kind 2: level 2 under both rows
        {2, "select billId as kpRowID,custName,amount*2 as amount from custConsul where  ([custName] = 'k')    and (x=1)  order by billId",
         "select lineId as kpRowID,amount from consulLine where  ([custName] = 'k')   and ([billId] = 'b1')     "},
    };
    for (const Case &k : cases) {
        c.statKind = k.kind;
        // The calls store their key conditions in the chain, so the keys of the previous kind have
        // to go first.
        c.keyCdtn.clear();
        EXPECT_EQ(KP_StatLevelSql(c, 0, DET1, SRC, QStringLiteral("k"), false), QString::fromUtf8(k.level1)) << k.kind;
        // The key is compared with the first field of the object it comes from: SRC gives
        // [custName] = 'k', DET1 gives [billId] = 'b1'. Kind 0 hangs both levels on the level-0
        // row and so passes SRC twice.
        const quint32 keyDO = k.kind == 0 ? SRC : DET1;
        const QString key = k.kind == 0 ? QStringLiteral("k") : QStringLiteral("b1");
        EXPECT_EQ(KP_StatLevelSql(c, 1, DET2, keyDO, key, false), QString::fromUtf8(k.level2)) << k.kind;
    }
    // kind 2: choosing another row in level 1 cuts the chain back to the level-0 key.
    ASSERT_EQ(c.keyCdtn.size(), 2);
    // Takes out the billId = 'b1' entry, so the next statement holds b2 alone beside the customer.
    KP_StatCutKeyChain(c, DET1);
    EXPECT_EQ(c.keyCdtn.size(), 1);
    EXPECT_EQ(KP_StatLevelSql(c, 1, DET2, DET1, QStringLiteral("b2"), false),
              QStringLiteral("select lineId as kpRowID,amount from consulLine where  ([custName] = 'k')   and ([billId] = 'b2')     "));

    // Without a key (an empty row id) the level keeps only its own condition.
    c.statKind = 1;
    // With no key condition in front of it, the level's condition loses its leading "and", and
    // where starts directly with (x=1).
    EXPECT_EQ(KP_StatLevelSql(c, 0, DET1, SRC, QString(), true),
              QStringLiteral("select billId as kpRowID,custName,amount*2 as amount from custConsul where (x=1) order by billId"));

    // A hooker's from text comes before the table, or replaces it; it reads the statistic's values.
    StatHooker h;
    h.answers = {{"from", {"extra e,", 0}}};
    cat.va[DET2].hooker = &h;
    c.statVal = {{QStringLiteral("consulDate"), QString::fromUtf8("2009-03-01至2009-03-31")}};
    EXPECT_TRUE(KP_StatLevelSql(c, 1, DET2, DET1, QStringLiteral("b1"), false).contains(QStringLiteral("from extra e,consulLine ")));
    EXPECT_EQ(h.seen, c.statVal);
    h.answers = {{"from", {"other", 1}}};
    EXPECT_TRUE(KP_StatLevelSql(c, 1, DET2, DET1, QStringLiteral("b1"), false).contains(QStringLiteral("from other ")));
    EXPECT_EQ(h.m_bForStat, 0);
}

TEST(StatQuery, PairsAndComposedStatements)
{
    // Five items make two pairs, and the lone "c" is dropped; a single item gives no pair at all.
    const auto pairs = KP_StatSplitPairs(QStringLiteral("a|1|b|2|c"));
    ASSERT_EQ(pairs.size(), 2);
    EXPECT_EQ(pairs[1], (QPair<QString, QString>{"b", "2"}));
    EXPECT_TRUE(KP_StatSplitPairs(QStringLiteral("a")).isEmpty());
    // An empty part leaves out its keyword as well, but the separating blanks stay, which is where
    // the trailing blanks in the expected statements come from.
    EXPECT_EQ(KP_StatComposeSql("x", "t", "", "", "", ""), QStringLiteral("select x from t        "));
    EXPECT_EQ(KP_StatComposeSql("x", "t", "a=1", "x", "count(*)>1", "x"),
              QStringLiteral("select x from t where a=1 group by x having count(*)>1 order by x"));
}
} // namespace statquery_test
