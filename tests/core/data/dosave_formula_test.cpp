// Import rules and calculated fields of the record save engine, and the float rewrite, on both engines.
#include "tests/core/data/AgentFixture.h"

#include "core/base/KpCatalog.h"
#include "core/save/DOSave.h"
#include "core/base/DataDefine.h"
#include "tests/core/data/DOSaveFixture.h"

namespace dosave_formula_test {

// These values index g_fva and are also the numbers handed to the KP_* calls. Slot 0 stays blank,
// and DO_N sizes the array and the catalog, so a new entry goes before DO_N and needs its own
// field definition in SetUp.
enum : quint32 { DO_FB = 1, DO_DET = 2, DO_AUDIT = 3, DO_N = 4 };

_VIEW_ATTR_ g_fva[DO_N];
_st_kpModule_ g_fmods[2];
// attrs() rewrites entry 0 after KP_SetCatalog has run and does not register the array again, so
// the tests count on the catalog reading this array in place.
_VIEW_SPECIAL_ATTR_ g_fspec[2];

QString U(const char *s) { return QString::fromUtf8(s); }

// Numbers in the cases come from the rows made in SetUp. Detail rows D1 and D2 give bill B1 a sum
// of 2.5 + 10 = 12.5, and D3 gives bill OLD a sum of 4. Bill OLD is the one row of fb at the start
// of each test; B1 has details but no bill row yet, so a test can insert it.
class FormulaTest : public AgentTest
{
protected:
    void SetUp() override
    {
        // The base class comes first because it provides the agent that the create and insert
        // statements below run on.
        AgentTest::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be tested here before the agent is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The arrays are globals and outlive a test, so whatever the previous test or engine run
        // left in them is cleared first.
        for (auto &v : g_fva)
            v = _VIEW_ATTR_{};
        g_fva[DO_FB].doName = QStringLiteral("fb");
        g_fva[DO_FB].caption = U("单据");
        g_fva[DO_FB].viewKind = 2;
        // Makes fbDet a detail of fb. The aggregate formulas reach it by its doName, as in
        // sum(fbDet.amt), while messages show its caption.
        g_fva[DO_FB].detailDO[0] = DO_DET;
        g_fva[DO_DET].doName = QStringLiteral("fbDet");
        g_fva[DO_DET].caption = U("明细");
        g_fva[DO_AUDIT].doName = QStringLiteral("billAudit");
        g_fmods[0] = {0, 1, 3, U("单据管理"), 0};
        g_fmods[1] = {1, 0, 0, QString(), 0};
        g_fspec[0] = {DO_FB, QString()};
        g_fspec[1] = {0, QString()};
        KP_SetCatalog(DO_N, 1, g_fva, g_fspec, g_fmods);
        KP_AllocDODefines(DO_N);
        // The fifth item, "true", marks a field that may stay empty. billId and cnt lack it, which
        // is why a calculated 0 is written to cnt but leaves total NULL. The types matter as well:
        // price, amount and total carry two decimals, rate is a plain double that keeps six, and
        // canBeNega lets bal hold -1.25 where rate refuses -0.5.
        KP_SetDOFields(DO_FB, dosavetest::fields({{u"billId", u"单据编号", u"varchar", u"20", u""},
                                          {u"cnt", u"行数", u"int", u"", u""},
                                          {u"qty", u"数量", u"int", u"", u"true"},
                                          {u"price", u"单价", u"double|precision(10,2)|", u"", u"true"},
                                          {u"amount", u"金额", u"double|precision(10,2)|", u"", u"true"},
                                          {u"total", u"合计", u"double|precision(12,2)|", u"", u"true"},
                                          {u"rate", u"费率", u"double", u"", u"true"},
                                          {u"bal", u"差额", u"money|canBeNega", u"", u"true"},
                                          {u"note", u"备注", u"varchar", u"40", u"true"},
                                          {u"kind", u"类别", u"varchar", u"20", u"true"},
                                          {u"d1", u"开始", u"date", u"", u"true"},
                                          {u"d2", u"结束", u"date", u"", u"true"}}));
        GetDOBlock(DO_FB)->tableName = QStringLiteral("fb");
        // billId has the same name here as the key of fb; a bill's aggregates cover the detail
        // rows that hold its billId.
        KP_SetDOFields(DO_DET, dosavetest::fields({{u"detId", u"明细编号", u"varchar", u"20", u""},
                                           {u"billId", u"单据编号", u"varchar", u"20", u"true"},
                                           {u"amt", u"金额", u"double", u"", u"true"}}));
        GetDOBlock(DO_DET)->tableName = QStringLiteral("fbDet");
        KP_SetDOFields(DO_AUDIT, dosavetest::fields({{u"billAuditId", u"编号", u"int", u"", u"true"}}));
        // The tables must match the field definitions above by column name, because the tests save
        // through the definitions and then read the columns back with plain SQL. A failing
        // statement prints its own text and ends SetUp, and googletest then does not run the test
        // body.
        for (const char *sql : {
                 "create table _tq_opLog (userID text(20), userName text(50), operation text(20), doName text(50), "
                 "billID text(50))",
                 "create table _tq_sysModCfg (doName text(50), getNoWay long)",
                 "create table _tq_sysModDTCfg (modDTCfgId long, doName text(50), dtName text(50), ctmDtCNName text(50))",
                 "create table fb (billId text(20) not null primary key, cnt long, qty long, price double, amount double, "
                 "total double, rate double, bal currency, note text(40), kind text(20), d1 datetime, d2 datetime)",
                 "create table fbDet (detId text(20) not null primary key, billId text(20), amt double)",
                 "insert into fb (billId, cnt) values ('OLD', 1)",
                 "insert into fbDet values ('D1', 'B1', 2.5)",
                 "insert into fbDet values ('D2', 'B1', 10)",
                 "insert into fbDet values ('D3', 'OLD', 4)",
             })
            ASSERT_TRUE(agent->Execute(QString::fromUtf8(sql))) << sql;
    }
    // Undoes SetUp in reverse: definitions, then catalog, then the base class with its agent.
    // googletest calls TearDown even when SetUp returned early, so these calls also run when no
    // catalog was set.
    void TearDown() override
    {
        KP_FreeDODefines();
        KP_SetCatalog(0, 0, nullptr, nullptr, nullptr);
        AgentTest::TearDown();
    }
    // Replaces the whole attribute text of fb, so a rule set by an earlier case does not add up
    // with the next one. The callers supply the enclosing bars, as in "|impCalc=total=qty*2|".
    static void attrs(const char *text) { g_fspec[0].attrs = QString::fromUtf8(text); }
    // Adds cnt=1 when the caller gives no cnt, because cnt is a required field and its absence
    // would get in the way of the rule under test. A case about a missing cnt therefore can't be
    // built with this helper.
    static KpValueMap vals(std::initializer_list<std::pair<const char *, const char *>> kv)
    {
        KpValueMap m = dosavetest::vals(kv);
        if (!m.contains(QStringLiteral("cnt")))
            m.insert(QStringLiteral("cnt"), QStringLiteral("1"));
        return m;
    }
    // The workbook's sheet of detail rows, a temporary table of the import's connection.
    void loadSheet()
    {
        // Table and columns carry the captions of fbDet, not its field names, since a workbook
        // sheet is headed by captions. A temporary table is visible to the connection that created
        // it, so it has to be made through the same agent that checks the rules.
        ASSERT_TRUE(agent->Execute(U("create temp table [明细] ([单据编号] varchar(20), [金额] double precision)")));
        // B1 adds up to 12.5 here, the figure that the sum rules in ImportRules compare with
        // total. The B2 row would change that figure if the sum were not limited to one bill.
        for (const char *row : {"('B1', 2.5)", "('B1', 10)", "('B2', 1)"})
            ASSERT_TRUE(agent->Execute(U("insert into [明细] values ") + QString::fromUtf8(row)));
    }
};

// The tokenizer only splits and labels; it does not judge whether a formula makes sense. Token
// texts and kinds are parallel lists, joined with bars here so that a case fits on one line.
TEST_P(FormulaTest, TokensOfAnExpression)
{
    struct Case { const char *expr, *tokens, *kinds; };
    // A token's kind depends on its neighbours and its exact spelling. "1.5" splits at the dot, so
    // the 1 is labelled doName like any name before a dot, and plain numbers count as fldName.
    // Lower-case sum is an aggregate, while SUM is taken for a field name. A comma does not split,
    // so "a,b" is one token, and a trailing space becomes a token of its own. An empty expression
    // still yields one empty token, which shows in the kinds.
    const Case cases[] = {
        {"a+b*2", "a|+|b|*|2", "fldName|op|fldName|op|fldName"},
        {"sum(fbDet.amt)/3", "sum|(|fbDet|.|amt|)|/|3", "aggreFunc|op|doName|dot|fldName|op|op|fldName"},
        {"1.5", "1|.|5", "doName|dot|fldName"},
        {"", "", "fldName"},
        {"SUM(x)%cast(y)", "SUM|(|x|)|%|cast|(|y|)", "fldName|op|fldName|op|op|innerFunc|op|fldName|op"},
        {"datediff(a,b) ", "datediff|(|a,b|)| ", "innerFunc|op|fldName|op|fldName"},
    };
    for (const Case &c : cases) {
        QStringList shown, value, kinds;
        // The return value is 1 for all these inputs, the empty one included, so a caller can't
        // use it to detect an empty formula.
        EXPECT_EQ(TokenizeFormula(U(c.expr), shown, value, kinds), 1);
        EXPECT_EQ(value.join(u'|'), U(c.tokens)) << c.expr;
        EXPECT_EQ(shown, value) << c.expr;
        EXPECT_EQ(kinds.join(u'|'), U(c.kinds)) << c.expr;
    }
}

// impCalc before the insert: results go into the record and the row; refusals write nothing.
TEST_P(FormulaTest, CalculatedFieldsOnInsert)
{
    // An empty err means that the insert must succeed and column must hold stored. Otherwise err
    // is the full message, and errField names the field it is attached to, or is empty when there
    // is none.
    struct Case { const char *calc; KpValueMap values; const char *column, *stored, *err, *errField; };
    // Arithmetic cases each guard one trap: 10 - (-5) = 15 needs the negative value kept apart
    // from the minus, since two dashes start an SQL comment; 10 / 4 = 2.5 must not become integer
    // division; 100000 * 100000 does not fit 32 bits. An empty operand counts as 0 in a sum, but
    // an empty or zero divisor is refused. Formulas run from left to right, so rate=total/8 sees
    // the total of 20 just calculated and gives 2.5.
    const Case cases[] = {
        {"total=sum(fbDet.amt)", vals({{"billId", "B1"}}), "total", "12.5", "", ""},
        {"total=sum(fbDet.amt)", vals({{"billId", "B9"}}), "total", "", "", ""},      // optional 0 stays NULL
        {"cnt=sum(fbDet.amt)", vals({{"billId", "B9"}}), "cnt", "0", "", ""},         // required 0 is written
        {"total=count(fbDet.amt)*amount", vals({{"billId", "B1"}, {"amount", "3"}}), "total", "6", "", ""},
        {"total=amount-bal", vals({{"billId", "B3"}, {"amount", "10"}, {"bal", "-5"}}), "total", "15", "", ""},
        {"total=amount*1.5+qty", vals({{"billId", "B3"}, {"amount", "10"}}), "total", "15", "", ""},
        {"total=amount*2;rate=total/8", vals({{"billId", "B3"}, {"amount", "10"}}), "rate", "2.5", "", ""},
        {"total=amount/qty", vals({{"billId", "B3"}, {"amount", "10"}, {"qty", "4"}}), "total", "2.5", "", ""},
        {"total=amount%qty", vals({{"billId", "B3"}, {"amount", "10"}, {"qty", "4"}}), "total", "2", "", ""},
        {"total=qty*amount", vals({{"billId", "B3"}, {"qty", "100000"}, {"amount", "100000"}}), "total", "10000000000", "", ""},
        {"total=amount/0.5", vals({{"billId", "B3"}, {"amount", "10"}}), "total", "20", "", ""},
        // a text is quoted, never part of the statement
        {"total=note", vals({{"billId", "B4"}, {"note", "2);delete from fb where (1=1"}}), "total", "2", "", ""},
        {"total=amount/qty", vals({{"billId", "B3"}, {"amount", "10"}}), "", "",
         "公式“金额/数量”中的除数“数量”为空或为0，无法计算！", "qty"},
        {"total=amount/qty", vals({{"billId", "B3"}, {"amount", "10"}, {"qty", "0"}}), "", "",
         "公式“金额/数量”中的除数“数量”为空或为0，无法计算！", "qty"},
        {"total=amount/0", vals({{"billId", "B3"}, {"amount", "10"}}), "", "",
         "公式“金额/0”中的除数为空或为0，无法计算！", "total"},
        {"total=amount/(qty-2)", vals({{"billId", "B3"}, {"amount", "10"}, {"qty", "2"}}), "", "",
         "公式“金额/(数量-2)”中的除数为空或为0，无法计算！", "total"},
        {"total=amount/sum(fbDet.amt)", vals({{"billId", "B9"}, {"amount", "10"}}), "", "",
         "公式“金额/sum(明细.金额)”中的除数“金额”为空或为0，无法计算！", "total"},
        {"total= amount", vals({{"billId", "B3"}}), "", "", "公式“ amount”中的字段名“ amount”没有对应的字段！", "total"},
        {"total=", vals({{"billId", "B3"}}), "", "", "公式“”中的字段名“”没有对应的字段！", "total"},
        {"total=SUM(fbDet.amt)", vals({{"billId", "B3"}}), "", "", "公式“SUM(fbDet.amt)”中的字段名“SUM”没有对应的字段！", "total"},
        {"total=datediff(d1,d2)", vals({{"billId", "B3"}}), "", "", "公式“datediff(d1,d2)”中的字段名“d1,d2”没有对应的字段！", "total"},
        {"total amount", vals({{"billId", "B3"}}), "", "", "公式“total amount”格式不正确，缺少等号！", ""},
        {"nofld=amount", vals({{"billId", "B3"}}), "", "", "公式“nofld=amount”中的字段名“nofld”没有对应的字段！", ""},
        {"total=sum(nodo.amt)", vals({{"billId", "B3"}}), "", "", "公式“sum(nodo.amt)”格式不正确，聚合函数中指定目标DO不正确！", "total"},
        {"total=sum(amt)", vals({{"billId", "B3"}}), "", "", "公式“sum(amt)”格式不正确，聚合函数应指定目标DO！", "total"},
        {"total=amount+sum", vals({{"billId", "B3"}}), "", "", "公式“amount+sum”格式不正确，聚合函数应指定目标DO！", "total"},
        {"total=sum(fbDet.amt", vals({{"billId", "B3"}}), "", "",
         "公式“sum(fbDet.amt”格式不正确，聚合函数应写成“sum(目标DO.字段名)”！", "total"},
        {"total=sum(fbDet.nofld)", vals({{"billId", "B3"}}), "", "", "公式“sum(fbDet.nofld)”中的字段名“nofld”没有对应的字段！", "total"},
    };
    // When a divisor is a plain field, the error points at that field, such as qty. For a literal,
    // a bracketed term or an aggregate it points at the target, total. If the target itself can't
    // be found, as in "total amount" or "nofld=amount", no field is reported.
    for (const Case &c : cases) {
        // The rule has to be in the catalog before the record is prepared and inserted, as neither
        // call is given the formula.
        attrs((std::string("|impCalc=") + c.calc + "|").c_str());
        _stDOSaveParam rec;
        // A null context means an ordinary save rather than an import, so impForm rules play no
        // part here.
        ASSERT_EQ(PrepareDOSaveParam(nullptr, DO_FB, rec, DO_FB, c.values.keys()), 1) << qPrintable(rec.strErr);
        QString key;
        const int ok = InsertDORecord(rec, key, c.values, 1, 1);
        const QString id = c.values.value(QStringLiteral("billId"));
        EXPECT_EQ(rec.strErr, U(c.err)) << c.calc;
        if (*c.err) {
            EXPECT_EQ(ok, 0) << c.calc;
            // pErrField may be null, which is mapped to an empty string so that it can be compared
            // with the table.
            EXPECT_EQ(rec.pErrField ? rec.pErrField->fldName : QString(), U(c.errField)) << c.calc;
            // A refused formula must stop before the insert. The count can be compared with 0
            // because successful cases delete their row again, so B3 and B9 are free when they are
            // reused.
            EXPECT_EQ(one(QStringLiteral("select count(*) from fb where billId='%1'").arg(id)), QStringLiteral("0")) << c.calc;
            continue;
        }
        ASSERT_EQ(ok, 1) << c.calc;
        // The value is read back from the database rather than from the record, which proves that
        // the result reached the insert statement. NULL reads as an empty text.
        EXPECT_EQ(one(QStringLiteral("select %1 from fb where billId='%2'").arg(U(c.column), id)), U(c.stored)) << c.calc;
        // billId is the primary key and many cases share B3, so the row has to go before the next
        // insert.
        ASSERT_TRUE(agent->Execute(QStringLiteral("delete from fb where billId='%1'").arg(id)));
    }
    // the old row survived the text that looked like SQL
    EXPECT_EQ(one(QStringLiteral("select count(*) from fb")), QStringLiteral("1"));
}

// Results are formatted by the type of the target. 12.5 / 3 = 4.1666... becomes 4.17 for total
// with its two decimals, while rate and the text field kind get six. Trailing zeros stay in a
// calculated result, 3.000000, although an entered value of 1.50 is shortened to 1.5 in
// FloatValuesTakeTheNumberFormat.
TEST_P(FormulaTest, ResultsUseTheNumberFormat)
{
    attrs("|impCalc=total=sum(fbDet.amt)/3;rate=amount*2;kind=amount+1|");
    _stDOSaveParam rec;
    KpValueMap v = vals({{"billId", "B1"}, {"amount", "1.5"}});
    ASSERT_EQ(PrepareDOSaveParam(nullptr, DO_FB, rec, DO_FB, v.keys()), 1);
    QString key;
    ASSERT_EQ(InsertDORecord(rec, key, v, 1, 1), 1) << qPrintable(rec.strErr);
    // mapValues holds the results after the insert, so the caller's record shows what was stored.
    EXPECT_EQ(rec.mapValues.value("total"), QStringLiteral("4.17"));
    EXPECT_EQ(rec.mapValues.value("rate"), QStringLiteral("3.000000"));
    EXPECT_EQ(rec.mapValues.value("kind"), QStringLiteral("2.500000"));
    EXPECT_EQ(one(QStringLiteral("select total from fb where billId='B1'")), QStringLiteral("4.17"));
}

// After rows were appended: results written to the row, journalled, aggregates read from the database.
TEST_P(FormulaTest, CalculatedFieldsWrittenToTheRow)
{
    attrs("|impCalc=total=sum(fbDet.amt)+qty;rate=qty*2|");
    // Turns on the journal, so that the update made by ApplyImpCalc leaves an entry in _tq_waitSyn
    // for the check below.
    agent->SetSynData(1);
    _stDOSaveParam rec;
    // The record is filled by hand instead of by PrepareDOSaveParam; for this call the main index
    // and the values are enough.
    rec.dwMainDOIdx = DO_FB;
    // qty is set in the record while the row OLD has none in the database. Plain fields are thus
    // shown to come from the record and the aggregate from fbDet: total = 4 + 1 = 5 and rate = 1 *
    // 2 = 2.
    rec.mapValues.insert(QStringLiteral("qty"), QStringLiteral("1"));
    ASSERT_EQ(ApplyImpCalc(rec, DO_FB, QStringLiteral("OLD"), 1, nullptr), 1) << qPrintable(rec.strErr);
    EXPECT_EQ(one(QStringLiteral("select total from fb where billId='OLD'")), QStringLiteral("5"));
    EXPECT_EQ(one(QStringLiteral("select rate from fb where billId='OLD'")), QStringLiteral("2"));
    EXPECT_EQ(one(QStringLiteral("select count(*) from _tq_waitSyn where opStmt like '%total%'")), QStringLiteral("1"));
    // an optional 0 clears the column; a key with a quote is matched as written
    rec.mapValues.clear();
    // The text "null" stands for an empty value, so qty counts as 0 and rate becomes an optional
    // 0, which replaces the 2 stored before.
    rec.mapValues.insert(QStringLiteral("qty"), QStringLiteral("null"));
    ASSERT_EQ(ApplyImpCalc(rec, DO_FB, QStringLiteral("OLD"), 1, nullptr), 1) << qPrintable(rec.strErr);
    EXPECT_EQ(one(QStringLiteral("select rate from fb where billId='OLD'")), QString());
    // The quote is doubled because this is SQL text. ApplyImpCalc below is given the bare key O'K
    // and has to do its own quoting, otherwise neither the details nor the row would be found.
    ASSERT_TRUE(agent->Execute(QStringLiteral("insert into fb (billId, cnt) values ('O''K', 1)")));
    ASSERT_TRUE(agent->Execute(QStringLiteral("insert into fbDet values ('D9', 'O''K', 7)")));
    ASSERT_EQ(ApplyImpCalc(rec, DO_FB, QStringLiteral("O'K"), 1, nullptr), 1) << qPrintable(rec.strErr);
    EXPECT_EQ(one(QStringLiteral("select total from fb where billId='O''K'")), QStringLiteral("7"));
    // a numeric value that is no number never reaches the statement
    rec.mapValues.insert(QStringLiteral("qty"), QStringLiteral("1)+(select 5"));
    EXPECT_EQ(ApplyImpCalc(rec, DO_FB, QStringLiteral("OLD"), 1, nullptr), 0);
    EXPECT_EQ(rec.strErr, U("公式“sum(fbDet.amt)+qty”中“数量”的值“1)+(select 5”不是数值！"));
    // The pointer is that of the shared definition of qty, not of a copy, so a form can find the
    // field from it.
    EXPECT_EQ(rec.pErrField, FindField(GetDOFields(DO_FB), QStringLiteral("qty")));
}

// A statement the database refuses stops the formula with its message (after the database error box).
TEST_P(FormulaTest, FailingQueries)
{
    // workbook selects the path: 0 runs impCalc against a table name swapped in from table, and 1
    // runs impForm against a sheet, where table is not used.
    struct Case { const char *attr, *table; int workbook; const char *err; };
    // The first case points fb at fbDet, which has no rate column; the second points the detail at
    // a table that does not exist. The messages differ: a failed plain calculation shows captions,
    // while a failed aggregate shows the formula as written.
    const Case cases[] = {
        {"|impCalc=rate=qty*2|", "fbDet", 0, "计算公式“费率=数量*2”失败！"},
        {"|impCalc=rate=sum(fbDet.amt)|", "noTable", 0, "计算公式“sum(fbDet.amt)”时发生异常！"},
        {"|impForm=total=sum(fbDet.amt)|", "fbDet", 1, "验证公式“sum(fbDet.amt)”时发生异常！"},
    };
    for (const Case &c : cases) {
        attrs(c.attr);
        // The script answers the database error box, and its count later proves that one box
        // appeared, not one for each retry or layer.
        kp::test::MessageBoxScript box;
        box.answer(IDOK);
        _stDOSaveParam rec;
        int ok;
        if (c.workbook) {
            _stImpRunCtx ctx;
            ctx.saSheetNames = QStringList{U("单据"), U("明细")};  // no table was loaded for the sheet
            const KpValueMap v = vals({{"billId", "B1"}});
            ASSERT_EQ(PrepareDOSaveParam(&ctx, DO_FB, rec, DO_FB, v.keys()), 1);
            ok = VerifyDORecord(rec, v);
        } else {
            rec.dwMainDOIdx = DO_FB;
            // The first letter of the table name decides which block is redirected: noTable
            // replaces the detail's table, anything else the bill's.
            GetDOBlock(c.table[0] == 'n' ? DO_DET : DO_FB)->tableName = QString::fromUtf8(c.table);
            ok = ApplyImpCalc(rec, DO_FB, QStringLiteral("OLD"), 1, nullptr);
            // Both names are put back before the checks, whichever was changed, so the next case
            // starts from the normal tables.
            GetDOBlock(DO_FB)->tableName = QStringLiteral("fb");
            GetDOBlock(DO_DET)->tableName = QStringLiteral("fbDet");
        }
        EXPECT_EQ(ok, 0) << c.attr;
        EXPECT_EQ(rec.strErr, U(c.err)) << c.attr;
        EXPECT_EQ(box.count(), 1) << c.attr;
    }
}

// impForm rules of an imported record; aggregates read the workbook's sheet.
TEST_P(FormulaTest, ImportRules)
{
    loadSheet();
    struct Case { const char *form; KpValueMap values; const char *err; };
    // An equation holds when both sides agree: 3 * 2.5 = 7.5 passes, 7.49 is refused, and with all
    // fields empty both sides count as equal. notNull(note)=condition demands note only while the
    // condition is true, so an empty qty does not trigger qty>5. The operands must be of the same
    // kind, and this is checked even when one is empty, as in d1<kind. "=>" is not an operator but
    // raises no error; the condition is just never met. Quoted text compares by case, so X does
    // not match 'x'.
    const Case cases[] = {
        {"amount=qty*price", vals({{"billId", "B1"}, {"qty", "3"}, {"price", "2.5"}, {"amount", "7.5"}}), ""},
        {"amount=qty*price", vals({{"billId", "B1"}, {"qty", "3"}, {"price", "2.5"}, {"amount", "7.49"}}),
         "数据不满足“金额=数量*单价”"},
        {"amount=qty*price", vals({{"billId", "B1"}}), ""},
        {"amount=qty/price", vals({{"billId", "B1"}, {"qty", "3"}}), "公式“数量/单价”中的除数“单价”为空或为0，无法计算！"},
        {"total=sum(fbDet.amt)", vals({{"billId", "B1"}, {"total", "12.5"}}), ""},
        {"total=sum(fbDet.amt)", vals({{"billId", "B1"}, {"total", "12"}}), "数据不满足“合计=sum(明细.金额)”"},
        {"total=sum(fbDet.amt)", vals({{"billId", "B'1"}}), ""},
        {"amount", vals({{"billId", "B1"}}), "公式“amount”格式不正确，缺少等号"},
        {"notNull(note)=qty>5", vals({{"billId", "B1"}, {"qty", "7"}}), "在“数量”>“5”的情况下，“备注”的值不能为空"},
        {"notNull(note)=qty>5", vals({{"billId", "B1"}, {"qty", "3"}}), ""},
        {"notNull(note)=qty>5", vals({{"billId", "B1"}}), ""},
        {"notNull(note)=qty>5", vals({{"billId", "B1"}, {"qty", "7"}, {"note", "x"}}), ""},
        {"notNull(note)=qty>=5", vals({{"billId", "B1"}, {"qty", "5"}}), "在“数量”>=“5”的情况下，“备注”的值不能为空"},
        {"notNull(note)=qty=>5", vals({{"billId", "B1"}, {"qty", "9"}}), ""},
        {"notNull(note)=kind='x'", vals({{"billId", "B1"}, {"kind", "x"}}), "在“类别”=“x”的情况下，“备注”的值不能为空"},
        {"notNull(note)=kind='x'", vals({{"billId", "B1"}, {"kind", "X"}}), ""},
        {"notNull(note)=kind='x", vals({{"billId", "B1"}, {"kind", "x"}}), "公式“kind='x”不正确，比较对象没有以单引号结束！"},
        {"notNull(note)=d1<d2", vals({{"billId", "B1"}, {"d1", "2024-01-09"}, {"d2", "2024-02-01"}}),
         "在“开始”<“结束”的情况下，“备注”的值不能为空"},
        {"notNull(note)=d1<d2", vals({{"billId", "B1"}, {"d1", "2024-03-09"}, {"d2", "2024-02-01"}}), ""},
        {"notNull(note)=d1<kind", vals({{"billId", "B1"}, {"d1", "2024-01-09"}}),
         "公式“d1<kind”不正确，日期型字段不能与非日期型字段进行比较！"},
        {"notNull(note)=qty>kind", vals({{"billId", "B1"}, {"qty", "1"}}), "公式“qty>kind”不正确，数值型字段不能与非数值型字段进行比较！"},
        {"notNull(note)=kind>qty", vals({{"billId", "B1"}, {"kind", "a"}}), "公式“kind>qty”不正确，字符串型字段不能与非字符串型字段进行比较！"},
        {"notNull(note)=qty>abc", vals({{"billId", "B1"}, {"qty", "1"}}), "公式“qty>abc”不正确，比较对象必须是字符串、数值或字段名！"},
        {"notNull(note)=qty", vals({{"billId", "B1"}}), "公式“qty”不正确，没有指定逻辑运算符或者逻辑运算符的位置不正确！"},
        {"notNull(note)=qty>", vals({{"billId", "B1"}}), "公式“qty>”不正确，没有指定逻辑运算符或者逻辑运算符的位置不正确！"},
        {"notNull(note)=qty>=", vals({{"billId", "B1"}}), "公式“qty>=”不正确，没有指定逻辑运算的比较对象！"},
        {"notNull(note)=nofld>1", vals({{"billId", "B1"}}), "公式“nofld>1”中的字段名“nofld”没有对应的字段！"},
        {"notNull()=qty>5", vals({{"billId", "B1"}}), "公式“notNull()=qty>5”格式不正确，notNull部分需要指定字段名"},
        {"notNull(x)=qty>5", vals({{"billId", "B1"}}), "公式“notNull(x)=qty>5”不正确，【单据】不包含名为“x”的字段！"},
        {"notNull(note)=", vals({{"billId", "B1"}}), "公式“notNull(note)=”格式不正确，没有指定条件"},
    };
    for (const Case &c : cases) {
        attrs((std::string("|impForm=") + c.form + "|").c_str());
        // The sheet names equal the captions of fb and fbDet, which is how an aggregate finds the
        // table made by loadSheet.
        _stImpRunCtx ctx;
        ctx.saSheetNames = QStringList{U("单据"), U("明细")};
        _stDOSaveParam rec;
        ASSERT_EQ(PrepareDOSaveParam(&ctx, DO_FB, rec, DO_FB, c.values.keys()), 1) << qPrintable(rec.strErr);
        // Expected result and message come from the same column, so a case can't be refused
        // silently or pass with a leftover message.
        EXPECT_EQ(VerifyDORecord(rec, c.values), *c.err ? 0 : 1) << c.form;
        EXPECT_EQ(rec.strErr, U(c.err)) << c.form;
    }
    // without a sheet of the detail an aggregate counts 0; without an import the rules are not checked
    attrs("|impForm=total=sum(fbDet.amt)|");
    const KpValueMap v = vals({{"billId", "B1"}, {"total", "12"}});
    // This name hides the one() query helper for the rest of the test, so a database lookup added
    // below would not compile.
    _stImpRunCtx one;
    one.saSheetNames = QStringList{U("单据")};
    _stDOSaveParam a, b;
    ASSERT_EQ(PrepareDOSaveParam(&one, DO_FB, a, DO_FB, v.keys()), 1);
    EXPECT_EQ(VerifyDORecord(a, v), 0);
    EXPECT_EQ(a.strErr, U("数据不满足“合计=sum(明细.金额)”"));
    // The same values that were just refused pass here, because the record is prepared without an
    // import context.
    ASSERT_EQ(PrepareDOSaveParam(nullptr, DO_FB, b, DO_FB, v.keys()), 1);
    EXPECT_EQ(VerifyDORecord(b, v), 1) << qPrintable(b.strErr);
}

// The same pair can compare differently by type, which is why the rule checker must choose the
// function from the field. "10" < "9" holds as text, since 1 sorts before 9, but not as a number.
TEST_P(FormulaTest, ComparisonsByOperator)
{
    struct Case { const char *value, *op, *operand; int text, num, date; };
    // The dates are compared by value, so the unpadded 2024-1-10 is later than 2024-01-02. An
    // operand that is no date, such as x, gives 0. An unknown operator gives 0 in all three
    // functions, even for equal values; this is what makes a rule written with "=>" never apply.
    const Case cases[] = {
        {"10", "<", "9", 1, 0, 0},
        {"10", ">=", "10", 1, 1, 0},
        {"b", "<>", "B", 1, 0, 0},
        {"2024-01-02", "<", "2024-1-10", 1, 0, 1},
        {"2024-01-02", "=", "x", 0, 0, 0},
        {"5", "=>", "5", 0, 0, 0},
        {"5", "==", "5", 0, 0, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(CompareTextByOp(U(c.value), U(c.op), U(c.operand)), c.text) << c.value << c.op << c.operand;
        EXPECT_EQ(CompareNumByOp(U(c.value), U(c.op), U(c.operand)), c.num) << c.value << c.op << c.operand;
        EXPECT_EQ(CompareDateByOp(U(c.value), U(c.op), U(c.operand)), c.date) << c.value << c.op << c.operand;
    }
}

// Float and double values are rewritten with the field's number format before the decimal test.
TEST_P(FormulaTest, FloatValuesTakeTheNumberFormat)
{
    struct Case { const char *field, *value, *stored, *err; };
    // Rounding follows the field: price keeps two decimals, so 1.234 becomes 1.23, and rate keeps
    // six, so 0.1234567 becomes 0.123457. Trailing zeros are dropped and a missing leading zero is
    // added. A lone minus and the exponent form 1e3 do not count as numbers. The sign is checked
    // separately, with its own message.
    const Case cases[] = {
        {"price", "1.234", "1.23", ""},
        {"price", "2.5", "2.5", ""},
        {"price", ".5", "0.5", ""},
        {"rate", "1", "1", ""},
        {"rate", "0.1234567", "0.123457", ""},
        {"bal", "1.50", "1.5", ""},
        {"bal", "-1.25", "-1.25", ""},
        {"price", "-", "", "“单价” 必须是数值"},
        {"price", "abc", "", "“单价” 必须是数值"},
        {"price", "1e3", "", "“单价” 必须是数值"},
        {"rate", "-0.5", "", "“费率” 必须是大于等于0的数值"},
    };
    for (const Case &c : cases) {
        _stDOSaveParam rec;
        KpValueMap v = vals({{"billId", "F1"}});
        v.insert(U(c.field), U(c.value));
        ASSERT_EQ(PrepareDOSaveParam(nullptr, DO_FB, rec, DO_FB, v.keys()), 1);
        // Verification alone does the rewriting and stores nothing, so the same billId can serve
        // all the cases.
        EXPECT_EQ(VerifyDORecord(rec, v), *c.err ? 0 : 1) << c.field << " " << c.value;
        EXPECT_EQ(rec.strErr, U(c.err)) << c.field << " " << c.value;
        if (!*c.err) {
            // The rewritten text is found in the record; the map given by the caller still holds
            // the value as entered.
            EXPECT_EQ(rec.mapValues.value(U(c.field)), U(c.stored)) << c.field << " " << c.value;
        }
    }
}

// Value-parameterized tests do not run until the suite is instantiated, so without this line none
// of the cases above would be executed.
KP_AGENT_ENGINES(FormulaTest);

}  // namespace dosave_formula_test
