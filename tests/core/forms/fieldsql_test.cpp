// Field SQL and linked-record helpers; the key conditions run on SQLite and PostgreSQL.
#include "core/forms/FieldSql.h"
#include "platform/html/DomDocument.h"
#include "tests/common/MessageBoxScript.h"
#include "tests/common/QtPrint.h"
#include "tests/core/data/AgentFixture.h"
#include "tests/core/forms/fhelp_fixture.h"

#include <gtest/gtest.h>

using fhelp::F;
using kp::test::MessageBoxScript;

namespace {
// Sets the database kind and run mode for one scope. The destructor puts the old values back, also
// when a failed ASSERT returns early.
struct ModeGuard {
    // Member initialisers run before the constructor body, so the old values are saved before they
    // are overwritten.
    int kind = g_nDbKind, mode = g_nRunMode;
    ModeGuard(int k, int m) { g_nDbKind = k; g_nRunMode = m; }
    ~ModeGuard() { g_nDbKind = kind; g_nRunMode = mode; }
};
} // namespace

TEST(FieldSql, UpdateTableAndRowKey)
{
    fhelp::Catalog cat;
    cat.add(1, "v_x", {F("id")});
    // The view v_x is updated through the table named before the dot of its data source.
    cat.blk(1)->dataSource = QStringLiteral("x.id");
    EXPECT_EQ(GetDOUpdTable(1), QStringLiteral("x"));
    // The notChgDSTbl mark keeps the object's own name as the update table.
    cat.blk(1)->dataSource = QStringLiteral("x.id|notChgDSTbl|");
    EXPECT_EQ(GetDOUpdTable(1), QStringLiteral("v_x"));
    cat.add(2, "plain", {F("billId")});
    // A data source alone is not enough: plain lacks the v_ prefix and keeps its own name.
    cat.blk(2)->dataSource = QStringLiteral("y.id");
    EXPECT_EQ(GetDOUpdTable(2), QStringLiteral("plain"));

    // Without idCols the first field is the row key, and a single key column gets the alias
    // kpRowID.
    EXPECT_EQ(GetDOSelectClause(2, false), QStringLiteral("billId as kpRowID"));
    cat.add(3, "multi", {F("a"), F("b", "date"), F("c", "int")});
    cat.blk(3)->doAttrs = QStringLiteral("x|idCols=|a,b,c|y");
    cat.blk(3)->selectListJet = QStringLiteral("a, t.b, c");
    cat.blk(3)->selectListSql = QStringLiteral("a, b, c*2 as c");
    // With false the key columns are joined by bare name; with true each is turned into text that
    // can be concatenated, as the next two blocks show.
    EXPECT_EQ(GetDOSelectClause(3, false), QStringLiteral("a+'|'+b+'|'+c"));
    {
        // Kind 0 reads the Jet list, so b appears as t.b, and uses Jet functions. Nulls become
        // empty text, since a null operand could otherwise spoil the whole key.
        ModeGuard g(0, 0);
        EXPECT_EQ(GetDOSelectClause(3, true), QStringLiteral("iif(isnull(a),'',a)+'|'+CStr(t.b)+'|'+iif(isnull(c),'',c)"));
    }
    {
        // Kind 3 with mode 2 reads the other list and uses isnull and convert instead.
        ModeGuard g(3, 2);
        EXPECT_EQ(GetDOSelectClause(3, true), QStringLiteral("isnull(a,'')+'|'+convert(varchar(20),b,120)+'|'+c*2 as c"));
    }
    // A key column absent from the select list cannot be built, so the clause comes back empty
    // after the message.
    cat.blk(3)->doAttrs = QStringLiteral("idCols=|a,zz|");
    MessageBoxScript box;
    box.answer(1);
    EXPECT_EQ(GetDOSelectClause(3, true), QString());
    EXPECT_EQ(box.last().text, QStringLiteral("DO multi 的select 子句必须包含 ID 字段 zz！"));
}

TEST(FieldSql, KeyConditionValues)
{
    fhelp::Catalog cat;
    cat.add(1, "t", {F("a"), F("b", "date"), F("n", "float"), F("z", "int|nullForZero"), F("m", "month"), F("tm", "time")});
    ModeGuard g(3, 2);
    // Keys are split at the quoted bar and values at the plain one, then paired by position.
    // Values are brought to one form first: 2024/3/5 becomes 2024-03-05, 1900-1- becomes 1900-01,
    // 9:5 becomes 09:05:00 and .5 becomes 0.5. Quotes in text are doubled. A zero in a nullForZero
    // field is looked up as null, and the alias in "z as zz" is dropped.
    struct Case { const char *keys, *values, *cdtn; } cases[] = {
        {"a+'|'+b", "x|1900-01-01", "([a] = 'x')  and ([b] is not null and convert(varchar(10),[b],120) = '1900-01-01')  "},
        {"a+'|'+b", "o'k|2024/3/5", "([a] = 'o''k')  and ([b] is not null and convert(varchar(10),[b],120) = '2024-03-05')  "},
        {"n", ".5", "([n]=0.5)  "},
        {"n", "-.5", "([n]=-0.5)  "},
        {"z as zz", "0", "([z] is null)  "},
        {"m", "1900-1-", "([m] = '1900-01')  "},
        {"m", "2024/03", "([m] = '2024-03')  "},
        {"tm", "9:5", "([tm] is not null and convert(varchar(8),[tm],120) = '09:05:00')  "},
    };
    for (const Case &c : cases) {
        QString out;
        EXPECT_TRUE(GetIDColsCdtn(QString::fromUtf8(c.keys), 1, QString::fromUtf8(c.values), out)) << c.values;
        EXPECT_EQ(out, QString::fromUtf8(c.cdtn)) << c.values << " got " << qPrintable(out);
    }
    QString out;
    // a number cut from a page is checked
    EXPECT_FALSE(GetIDColsCdtn(QStringLiteral("n"), 1, QStringLiteral("1 or 1=1"), out));
    EXPECT_FALSE(GetIDColsCdtn(QStringLiteral("nope"), 1, QStringLiteral("1"), out));
    MessageBoxScript box;
    box.answer(1);
    // Two key columns meet one value, so the pairing fails.
    EXPECT_FALSE(GetIDColsCdtn(QStringLiteral("a+'|'+b"), 1, QStringLiteral("x"), out));
    EXPECT_EQ(box.last().text, QStringLiteral("ID 列的列数必须大于 0 ，并且列名与列值的数量必须相等"));
}

TEST(FieldSql, BranchConditions)
{
    fhelp::Catalog cat;
    cat.add(5, "so", {F("soID"), F("soName")});
    // Four variants of a branch field: required, optional, multiple choice, and one that stores
    // the name instead of the id.
    _st_adbdd_field_ req = F("soID"), opt = F("soID"), multi = F("soID"), byName = F("soName");
    opt.optional = QStringLiteral("true");
    multi.fkCfg = QStringLiteral("so|multiSelect|");
    cat.add(1, "a", {F("id"), req});
    cat.add(2, "b", {F("id"), opt});
    cat.add(3, "c", {F("id"), multi});
    cat.add(4, "d", {F("id"), byName});
    cat.add(6, "e", {F("id")});
    cat.env.soDOID = 5;
    const QString pre = QStringLiteral("t.");

    // With no branch selected, a required field yields a condition that matches no row, while an
    // optional one still lets rows without a branch through.
    EXPECT_EQ(GetValueListCdtn(nullptr, 1, false, 1), QStringLiteral(" (1=0)  and "));
    EXPECT_EQ(GetValueListCdtn(&pre, 2, false, 2), QStringLiteral(" (t.[soID] is null)  and  "));
    // Ids and names alternate, so this is two branches; the quote in the second id must come out
    // doubled.
    g_arrSOSelList = {QStringLiteral("S1"), QStringLiteral("一"), QStringLiteral("S'2"), QStringLiteral("二")};
    EXPECT_EQ(GetValueListCdtn(nullptr, 1, false, 1), QStringLiteral(" ([soID] in ('S1','S''2'))  and "));
    EXPECT_EQ(GetValueListCdtn(nullptr, 2, false, 1), QStringLiteral(" ( [soID] is null or  ([soID] in ('S1','S''2'))  )  and "));
    // The column holds several ids joined by commas. Commas are put around both sides so that S1
    // cannot match inside a longer id: ",S10," does not contain ",S1,".
    EXPECT_EQ(GetValueListCdtn(nullptr, 3, false, 1),
              QStringLiteral("( ','+[soID]+',' like '%,S1,%' or  ','+[soID]+',' like '%,S''2,%')") + QStringLiteral(" and "));
    EXPECT_EQ(GetValueListCdtn(nullptr, 4, false, 1), QStringLiteral(" ([soName] in ('一','二'))  and "));
    EXPECT_EQ(GetValueListCdtn(nullptr, 6, false, 1), QString());
    // The branch object itself is filtered only when the third argument is true.
    EXPECT_EQ(GetValueListCdtn(nullptr, 5, false, 1), QString());
    EXPECT_EQ(GetValueListCdtn(nullptr, 5, true, 1), QStringLiteral(" ([soID] in ('S1','S''2'))  and "));
    // Either a set g_nUserDOID or the single-branch setting lifts the filter. The first is cleared
    // again so that the second is checked on its own.
    g_nUserDOID = 1;
    EXPECT_EQ(GetValueListCdtn(nullptr, 1, false, 1), QString());
    g_nUserDOID = 0;
    cat.env.singleSO = 1;
    EXPECT_EQ(GetValueListCdtn(nullptr, 1, false, 1), QString());
}

TEST(FieldSql, OwnRecordConditions)
{
    fhelp::Catalog cat;
    g_strCurrUserName = QStringLiteral("O'Neil");
    const quint32 both = KP_RIGHT_QRY_OTHER | KP_RIGHT_UPD_OTHER;
    cat.add(1, "bill", {F("id"), F("operator")});
    // The rights to other users' records are controlled but not yet granted, so the query is
    // limited to the user's own rows.
    cat.va[1].controlled = both;
    const QString pre = QStringLiteral("b.");
    EXPECT_EQ(GetOperatorFilter(1, false, 1, &pre), QStringLiteral(" (b.[operator]='O''Neil') and "));
    EXPECT_EQ(GetOperatorFilter(1, false, 2, nullptr), QStringLiteral(" ([operator]='O''Neil') and  "));
    // Granting the query right alone lifts the filter, although the update right is still
    // withheld.
    cat.va[1].granted = KP_RIGHT_QRY_OTHER;
    EXPECT_EQ(GetOperatorFilter(1, false, 1, nullptr), QString());
    // No rights are set up for this object; the isShare field is enough to bring the condition,
    // which then also admits shared rows.
    cat.add(2, "shared", {F("id"), F("operator"), F("isShare")});
    EXPECT_EQ(GetOperatorFilter(2, false, 1, nullptr), QStringLiteral(" ([operator]='O''Neil' or isShare='是') and "));
    cat.add(3, "personal", {F("id"), F("OPERATOR")});
    // The personal flag limits rows without any controlled right. The field name matches in any
    // letter case and is written in lower case.
    cat.va[3].flags = KP_DOF_RECORD | KP_DOF_PERSONAL;
    EXPECT_EQ(GetOperatorFilter(3, false, 1, nullptr), QStringLiteral(" ([operator]='O''Neil') and "));
    cat.add(4, "noop", {F("id")});
    EXPECT_EQ(GetOperatorFilter(4, false, 1, nullptr), QString());

    // a view takes the rights of the object under it; an unknown one its own after the message
    cat.add(6, "v_bill", {F("id"), F("operator")});
    cat.blk(6)->dataSource = QStringLiteral("bill.id");
    // The grant is withdrawn again, as the view below must inherit the restriction from bill.
    cat.va[1].granted = 0;
    EXPECT_EQ(GetOperatorFilter(6, false, 1, nullptr), QStringLiteral(" ([operator]='O''Neil') and "));
    cat.blk(6)->dataSource = QStringLiteral("nothing.id");
    MessageBoxScript box;
    box.answer(1).answer(1);
    EXPECT_EQ(GetOperatorFilter(6, false, 1, nullptr), QString());
    EXPECT_EQ(box.last().text, QStringLiteral("为“v_bill”指定的主表属性“nothing.id”没有对应的DO ！"));
    // a detail query takes the rights of the bill whose detail it shows
    cat.add(7, "billDt", {F("id")});
    // This makes billDt a detail of bill. For v_billDt_dq the name between v_ and _dq leads to
    // billDt, and from there to the rights of bill.
    cat.va[1].detailDO[0] = 7;
    cat.add(8, "v_billDt_dq", {F("id"), F("operator")});
    EXPECT_EQ(GetOperatorFilter(8, false, 1, nullptr), QStringLiteral(" ([operator]='O''Neil') and "));
    cat.add(9, "v_zzz_dq", {F("id"), F("operator")});
    EXPECT_EQ(GetOperatorFilter(9, false, 1, nullptr), QString());
    EXPECT_EQ(box.last().text, QStringLiteral("DO “v_zzz_dq” 的命名不正确，没有对应的细表DO！"));
}

TEST(FieldSql, LinkedRecordTexts)
{
    fhelp::Catalog cat;
    _st_adbdd_field_ a = F("a"), b = F("b"), c = F("c"), d = F("d");
    // The condition field is found with or without the word where, and CONDITION matches in any
    // letter case. A fixCdtn entry holds ready SQL and no field, so it must clear the output left
    // by the call before.
    a.fkCfg = QStringLiteral("condition|where|proj|projType|x");
    b.fkCfg = QStringLiteral("CONDITION|proj|projType");
    c.fkCfg = QStringLiteral("condition|fixCdtn|proj|x=1");
    d.fkCfg = QStringLiteral("proj|multiSelect|MLSort,t1.t2.t3|canAdd|optional|canMR");
    cat.add(1, "t", {a, b, c, d});
    QString cdtn;
    GetFKCondition(1, QStringLiteral("a"), cdtn);
    EXPECT_EQ(cdtn, QStringLiteral("projType,"));
    GetFKCondition(1, QStringLiteral("b"), cdtn);
    EXPECT_EQ(cdtn, QStringLiteral("projType,"));
    GetFKCondition(1, QStringLiteral("c"), cdtn);
    EXPECT_EQ(cdtn, QString());
    QStringList cols;
    QString opt;
    // The sort columns are parted by dots; the optional last argument receives the whole option
    // with its bars.
    EXPECT_TRUE(GetMLSortCols(cols, cat.fld(1, "d"), &opt));
    EXPECT_EQ(cols, QStringList({QStringLiteral("t1"), QStringLiteral("t2"), QStringLiteral("t3")}));
    EXPECT_EQ(opt, QStringLiteral("|MLSort,t1.t2.t3|"));
    EXPECT_FALSE(GetMLSortCols(cols, cat.fld(1, "a"), nullptr));
    QString cfg = cat.fld(1, "d")->fkCfg;
    // The text is changed in place, hence the copy. The four option words go, and MLSort stays
    // with its columns.
    StripFKOptions(cfg);
    EXPECT_EQ(cfg, QStringLiteral("proj|MLSort,t1.t2.t3"));
}

TEST(FieldSql, ParseFKConfigForms)
{
    fhelp::Catalog cat;
    _st_adbdd_field_ f = F("pick");
    cat.add(1, "bill", {F("id"), f, F("kind", "int", "类别"), F("nm", "varchar", "名称"), F("dt", "date", "日期")});
    cat.add(2, "A", {F("id"), F("kind", "int")});
    cat.add(3, "B", {F("id"), F("kind", "int")});
    cat.add(4, "proj", {F("id"), F("operator")});
    // These rights add the own-records condition of proj to each link that leads there.
    cat.va[4].controlled = KP_RIGHT_QRY_OTHER | KP_RIGHT_UPD_OTHER;
    auto cfg = [&](const char *text) { cat.fld(1, "pick")->fkCfg = QString::fromUtf8(text); };
    QString linked, cdtn, readable;
    int multi = -1;
    QHash<QString, QString> values;
    // With no page given, field values are taken from the map.
    auto parse = [&]() { return ParseFKConfig(1, nullptr, QStringLiteral("pick"), linked, cdtn, multi, readable, nullptr, &values); };

    // An empty configuration is valid and means no link. multi starts at -1, so the 0 must come
    // from the call.
    cfg("");
    EXPECT_TRUE(parse());
    EXPECT_TRUE(linked.isEmpty() && cdtn.isEmpty() && multi == 0);

    cfg("proj|multiSelect|");
    EXPECT_TRUE(parse());
    EXPECT_EQ(linked, QStringLiteral("proj"));
    EXPECT_EQ(multi, 1);
    EXPECT_EQ(cdtn, QStringLiteral("( ([operator]='张三'))"));

    // rules in order; "<" and ">" compare numbers as numbers
    cfg("x|table|kind,limitCtnt|类别|A<5|B>5");
    struct Rule { const char *value; bool ok; const char *linked; } rules[] = {
        {"3", true, "A"}, {"7", true, "B"}, {"10", true, "B"}, {"5", false, ""}};
    for (const Rule &r : rules) {
        values[QStringLiteral("kind")] = QString::fromUtf8(r.value);
        EXPECT_EQ(parse(), r.ok) << r.value;
        if (r.ok) {
            EXPECT_EQ(linked, QString::fromUtf8(r.linked)) << r.value;
            EXPECT_EQ(cdtn, QStringLiteral("(([kind]=%1) )").arg(QString::fromUtf8(r.value)));
        }
    }
    // Text that is not a number does not reach the SQL; the condition becomes one that matches no
    // row, yet the call succeeds.
    values[QStringLiteral("kind")] = QStringLiteral("3 or 1=1");
    EXPECT_TRUE(parse());
    EXPECT_EQ(cdtn, QStringLiteral("((1=0) )"));

    // nullIsValid also admits linked rows whose nm is empty, and like and gt choose the operator.
    // The canEmpty fields have no value here, so they drop out of the condition but still show in
    // the readable text.
    cfg("x|where|proj|nm,nullIsValid,like|kind,canEmpty,gt|bill.dt,canEmpty");
    values.clear();
    values[QStringLiteral("nm")] = QStringLiteral("o'k");
    EXPECT_TRUE(parse());
    EXPECT_EQ(linked, QStringLiteral("proj"));
    EXPECT_EQ(cdtn, QStringLiteral("( ([nm] is null or [nm]='' or ([nm] like '%o''k%') )  and  ([operator]='张三'))")) << qPrintable(cdtn);
    EXPECT_EQ(readable, QStringLiteral("名称like “o'k”，类别> “”，日期= “”，"));

    // nm has no canEmpty, so its missing value fails the call; nullIsValid concerns the linked
    // rows, not the input. The reason is returned in readable.
    values.clear();
    EXPECT_FALSE(parse());
    EXPECT_EQ(readable, QStringLiteral("“名称”的值不能为空！"));

    cfg("x|fixCdtn|proj|[a]=1");
    EXPECT_TRUE(parse());
    EXPECT_EQ(cdtn, QStringLiteral("( [a]=1  and  ([operator]='张三'))"));

    MessageBoxScript box;
    box.answerRest(1);
    cfg("a|bad|b");
    EXPECT_FALSE(parse());
    EXPECT_EQ(box.last().text, QStringLiteral("指定的外键方式 a|bad|b 不正确！"));
    // The map is still empty, so the rules have no value to test and the user is asked for it.
    cfg("x|table|kind|类别|A<5");
    EXPECT_FALSE(parse());
    EXPECT_EQ(box.last().text, QStringLiteral("请首先输入 “类别” "));
    cfg("x|where|proj|zz");
    EXPECT_FALSE(parse());
    EXPECT_EQ(box.last().text, QStringLiteral("指定的限定条件字段 zz 在 DO bill 中不存在！"));
    cfg("nothing");
    EXPECT_FALSE(parse());
    EXPECT_EQ(box.last().text, QStringLiteral("为 bill 的 pick 字段指定的外键配置 nothing 不正确，名为 nothing 的 DO 不存在"));
}

// The key conditions and row keys of both dialects find their rows.
class FieldSqlDb : public AgentTest
{
protected:
    void SetUp() override
    {
        AgentTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(agent->Execute(QStringLiteral("create table bill (billId text(20), d datetime, n double, m text(7))")));
        ASSERT_TRUE(agent->Execute(QStringLiteral("insert into bill values ('B''1', '2024-03-05', 0.5, '2024-03')")));
        ASSERT_TRUE(agent->Execute(QStringLiteral("insert into bill values ('B2', '1900-01-01', -0.5, '1900-01')")));
        cat = std::make_unique<fhelp::Catalog>();
        cat->add(1, "bill", {F("billId"), F("d", "date"), F("n", "float"), F("m", "month")});
        cat->blk(1)->doAttrs = QStringLiteral("idCols=|billId,d|");
        // Both select lists are a star, so the key columns are found whichever list the engine
        // uses.
        cat->blk(1)->selectListJet = cat->blk(1)->selectListSql = QStringLiteral("*");
    }
    void TearDown() override
    {
        cat.reset();
        AgentTest::TearDown();
    }
    std::unique_ptr<fhelp::Catalog> cat;
};

TEST_P(FieldSqlDb, KeyConditionsFindTheirRows)
{
    // Each value is written differently from the stored one or needs quoting, so a row is found
    // only if the normalised form suits the engine.
    struct Case { const char *keys, *values, *expect; } cases[] = {
        {"billId+'|'+d", "B'1|2024-3-5", "B'1"},
        {"billId+'|'+d", "B2|1900-01-01", "B2"},
        {"n", ".5", "B'1"},
        {"n", "-.5", "B2"},
        {"m+'|'+billId", "1900-01|B2", "B2"},
    };
    for (const Case &c : cases) {
        QString cdtn;
        ASSERT_TRUE(GetIDColsCdtn(QString::fromUtf8(c.keys), 1, QString::fromUtf8(c.values), cdtn)) << c.values;
        EXPECT_EQ(one(QStringLiteral("select billId from bill where ") + cdtn), QString::fromUtf8(c.expect)) << qPrintable(cdtn);
    }
    const QString key = GetDOSelectClause(1, true);
    ASSERT_FALSE(key.isEmpty());
    // "B2|1900-01-01" is 13 characters, 2+1+10; cutting there ignores a time part that may follow
    // the date.
    EXPECT_EQ(one(QStringLiteral("select %1 as kpRowID from bill where billId='B2'").arg(key)).left(13), QStringLiteral("B2|1900-01-01"));
}

KP_AGENT_ENGINES(FieldSqlDb);

TEST(FieldSql, ParseFKConfigReadsThePage)
{
    fhelp::Catalog cat;
    _st_adbdd_field_ f = F("pick");
    // Neither field has canEmpty, so both must be filled in on the page.
    f.fkCfg = QStringLiteral("x|where|proj|nm|kind");
    cat.add(1, "bill", {F("id"), f, F("kind", "int", "类别"), F("nm", "varchar", "名称")});
    cat.add(4, "proj", {F("id")});
    kp::html::DomDocument doc;
    // The inputs carry the suffix _3, which has to be passed along for nm and kind to be found.
    doc.writePage(QStringLiteral("<form name='frmMain'><input name='nm_3' value='甲' onfocus='x()'>"
                                 "<input name='kind_3' value='' onfocus='x()'></form>"));
    QString linked, cdtn, readable;
    int multi = 0;
    const QString suffix = QStringLiteral("_3");
    MessageBoxScript box;
    box.answer(1);
    // A null value map makes the parser read the page. nm is filled there, so the message is about
    // kind.
    EXPECT_FALSE(ParseFKConfig(1, &doc, QStringLiteral("pick"), linked, cdtn, multi, readable, &suffix, nullptr));
    EXPECT_EQ(box.last().text, QStringLiteral("请首先输入 “类别” "));
    doc.setAttribute(doc.element(QStringLiteral("kind_3")), QStringLiteral("value"), QStringLiteral("2"));
    EXPECT_TRUE(ParseFKConfig(1, &doc, QStringLiteral("pick"), linked, cdtn, multi, readable, &suffix, nullptr));
    // Text is quoted and the number is not. proj has no operator field, so no own-records
    // condition is added.
    EXPECT_EQ(cdtn, QStringLiteral("(([nm] = '甲')  and ([kind]=2) )"));
}
