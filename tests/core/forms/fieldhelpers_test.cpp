// Display and input helpers of field records.
#include "core/forms/FieldHelpers.h"
#include "tests/common/MessageBoxScript.h"
#include "tests/common/QtPrint.h"
#include "tests/core/data/AgentFixture.h"
#include "tests/core/forms/fhelp_fixture.h"

#include <gtest/gtest.h>

using fhelp::F;
using kp::test::MessageBoxScript;

// Both helpers read the same span text, with the label width before the bar and the value width
// after it.
TEST(FieldHelpers, CellSpans)
{
    // A lone number is the value span and leaves the label at 1, so "3" gives 1 and 3. A
    // separator, known by its type or by a name such as separater_1, has one width for both, so
    // "6|0" gives 6 and 6. A zero or missing width becomes 1.
    struct Case { const char *name, *type, *span; int label, value; } cases[] = {
        {"a", "varchar", "2|3", 2, 3},
        {"a", "varchar", "3", 1, 3},
        {"sep", "separater", "6|0", 6, 6},
        {"separater_1", "varchar", "6", 6, 6},
        {"a", "varchar", "0|0", 1, 1},
        {"a", "varchar", "", 1, 1},
    };
    for (const Case &c : cases) {
        _st_adbdd_field_ f = F(c.name, c.type);
        f.span = QString::fromUtf8(c.span);
        EXPECT_EQ(GetFieldLabelSpan(&f), c.label) << c.span;
        EXPECT_EQ(GetFieldValueSpan(&f), c.value) << c.span;
    }
}

// A field without print spans of its own starts from its normal spans, and its value cell then
// takes over the room of following fields that are skipped in print.
TEST(FieldHelpers, PrintSpansWalkTheRow)
{
    fhelp::Catalog cat;
    auto f = [](const char *name, const char *span, const char *ctrl = "text", const char *type = "varchar") {
        _st_adbdd_field_ x = F(name, type);
        x.span = QString::fromUtf8(span);
        x.inputCtrl = QString::fromUtf8(ctrl);
        return x;
    };
    // The third and fourth numbers are the print label and print value; a third number alone is
    // the print value. A skipped field ahead of a printed one adds its cells, 2+1+1=4, while a
    // walk that reaches a separator fills the row, 6-1=5. Each number is capped at 999, so the
    // last case sums 999+999+999=2997, which fits in 3000 columns.
    struct Case { QList<_st_adbdd_field_> list; int cols, label, value; const char *what; } cases[] = {
        {{f("a", "1|2|2|4")}, 6, 2, 4, "print spans of their own"},
        {{f("a", "1|2|5")}, 6, 1, 5, "print value span only"},
        {{f("a", "1|2"), f("h", "1|1", "hidden"), f("s", "6", "text", "separater")}, 6, 1, 5, "hidden, then separator"},
        {{f("a", "1|2"), f("operator", "1|1"), f("s", "6", "text", "separater")}, 6, 1, 5, "operator, then separator"},
        {{f("a", "1|2"), f("operator", "1|1"), f("b", "1|1")}, 6, 1, 4, "operator, then a printed field"},
        {{f("a", "1|2"), f("b", "1|1"), f("s", "6", "text", "separater")}, 6, 1, 2, "a printed field ends the walk"},
        {{f("a", "1|2"), f("h", "1|1", "|notprint|")}, 6, 1, 2, "end of the list"},
        // numbers beyond any page are held in range: no overflow walking the row
        {{f("a", "|1|2147483647|9"), f("operator", "1|2147483647")}, 6, 999, 9, "huge print label span"},
        {{f("a", "1|2|1|2147483647"), f("operator", "2147483647|2147483647")}, 3000, 1, 2997, "huge spans summed"},
    };
    for (const Case &c : cases) {
        // Each case registers its list under id 1 again, so the lookup must return the latest list
        // and not the previous one.
        cat.add(1, "t", c.list);
        int label = 0, value = 0;
        GetPrintCellSpan(GetDOFields(1), 1, c.cols, label, value);
        EXPECT_EQ(label, c.label) << c.what;
        EXPECT_EQ(value, c.value) << c.what;
    }
}

TEST(FieldHelpers, PrecisionAndNumberFormat)
{
    // Money takes its length plus two decimals, so 12 gives "12,2"; the type matches in any letter
    // case. A float takes both numbers from precision(...), which win over its length and the
    // default. Without them the default counts, so 3 gives "%.3f". The int with default 0 gets a
    // bare "%f", unlike an explicit scale of 0, which gives "%.0f".
    struct Case { const char *type, *length; int def; const char *prec, *fmt; } cases[] = {
        {"money", "12", 0, "12,2", "%.2f"},
        {"float|precision(18,4)|", "8", 2, "18,4", "%.4f"},
        {"float|precision(10,0)", "8", 2, "10,0", "%.0f"},
        {"float", "8", 3, "", "%.3f"},
        {"int", "8", 0, "", "%f"},
        {"Money|x", "9", 0, "9,2", "%.2f"},
    };
    for (const Case &c : cases) {
        _st_adbdd_field_ f = F("a", c.type);
        f.length = QString::fromUtf8(c.length);
        EXPECT_EQ(GetFieldPrecision(&f), QString::fromUtf8(c.prec)) << c.type;
        EXPECT_EQ(GetNumberFormat(&f, c.def), QString::fromUtf8(c.fmt)) << c.type;
    }
}

TEST(FieldHelpers, FormulaChains)
{
    fhelp::Catalog cat;
    _st_adbdd_field_ qty = F("qty", "float|precision(18,3)|");
    // The formulas start after "form=" and end at ";;". The entry using qty_sum comes back in mode
    // 1 and the two plain ones in mode 0, while clearCtrl and autoload come back in both.
    qty.attrText = QStringLiteral("given|;form=amt|qty*price;stock.left|qty;clearCtrl|price;autoload|x|loadOnLoad;amt|qty_sum*2;;tt=t");
    _st_adbdd_field_ amt = F("amt", "money");
    amt.length = QStringLiteral("12");
    cat.add(1, "bill", {qty, amt, F("price", "float")});
    cat.add(2, "stock", {F("left", "float|precision(10,1)|")});
    const _st_adbdd_field_ *f = cat.fld(1, "qty");

    QString chain, precs, js;
    const QString suffix = QStringLiteral("_2");
    FormulaCtx ctx;
    // The context holds a pointer, so suffix must outlive the calls that use it.
    ctx.suffix = &suffix;
    // The object prefix is used for the lookup and then cut, so stock.left|qty comes back as
    // left|qty.
    EXPECT_EQ(GetFormulaJs(chain, 1, f, precs, js, ctx), QStringLiteral("amt|qty*price;left|qty;clearCtrl|price;autoload|x|loadOnLoad"));
    // There is one precision per chain entry; an entry without one gets a single blank, so that
    // positions in both lists still match.
    EXPECT_EQ(precs, QStringLiteral("12,2;10,1; ; "));
    EXPECT_EQ(js, QStringLiteral("CalcFormulas(frmMain.qty_2,'clearCtrl|price',1,';');\n"));

    // Script is appended to js, so the head line must survive, whereas precs starts afresh on each
    // call. With loadOnLoad set, the autoload entry gets a call too, without its loadOnLoad mark.
    js = QStringLiteral("// head\n");
    ctx.loadOnLoad = 1;
    GetFormulaJs(chain, 1, f, precs, js, ctx);
    EXPECT_EQ(js, QStringLiteral("// head\nCalcFormulas(frmMain.qty_2,'clearCtrl|price',1,';');\n"
                                 "CalcFormulas(frmMain.qty_2,'autoload|x',1,';');\n"));

    // A fresh context also drops the suffix and the loadOnLoad setting of the calls above.
    ctx = FormulaCtx();
    ctx.mode = 1;
    js.clear();
    EXPECT_EQ(GetFormulaJs(chain, 1, f, precs, js, ctx), QStringLiteral("clearCtrl|price;autoload|x|loadOnLoad;amt|qty_sum*2"));
    EXPECT_EQ(precs, QStringLiteral(" ; ;12,2"));

    // an unknown data object ends the request after the message
    _st_adbdd_field_ bad = F("a");
    // The first entry is well formed and the second names an unknown object, so a failure midway
    // must discard the whole chain and leave js as it was.
    bad.attrText = QStringLiteral("form=a|x*2;b.c|y;clearCtrl|z");
    cat.add(3, "t3", {bad});
    MessageBoxScript box;
    box.answer(1);
    js = QStringLiteral("keep");
    EXPECT_EQ(GetFormulaJs(chain, 3, cat.fld(3, "a"), precs, js, FormulaCtx()), QString());
    EXPECT_TRUE(chain.isEmpty());
    EXPECT_EQ(js, QStringLiteral("keep"));
    EXPECT_EQ(box.last().text, QStringLiteral("DO t3 的 a 字段指定的公式不正确，没有名为 b 的DO ，请检查公式配置  "));
}

TEST(FieldHelpers, GivenSelectEscapesAndKeepsOutsideValue)
{
    fhelp::Catalog cat;
    _st_adbdd_field_ sex = F("sex");
    sex.selType = QStringLiteral("given|");
    // Bars enclose the values, so the doubled bar is an empty value between the other two. The
    // list ends at the semicolon.
    sex.attrText = QStringLiteral("|男||女|;tt=请选择");
    // The extra attribute text runs up to the doubled bar and reaches the tag without it.
    sex.inputCtrl = QStringLiteral("select|kpExtAttr=|hasFK=false|b=2||");
    cat.add(1, "staff", {sex});
    // The current value is not in the list, so it is added as a last option; without that the
    // control could not show it. Its quote is escaped inside attributes, where it would end the
    // single-quoted value, but stays plain in the option text.
    const QString html = GetSelectCtrlHtml(cat.fld(1, "sex"), 1, QStringLiteral("x'><script>"), QStringLiteral("width:80"),
                                           QStringLiteral("_1"), QStringLiteral(" A "), QStringLiteral(" B "));
    // The empty first option is marked selected as well. In a single select the browser honours
    // the last marked option, so the current value wins.
    EXPECT_EQ(html, QStringLiteral(
                        "<select  style='width:80' name='sex_1' doid='1' oldValue='x&#039;&gt;&lt;script&gt;'   "
                        "onmouseover='onInpMouseOver(this,1)' onmouseout='onInpMouseOut(this,1)' onKeyUp='onEnter(frmMain,this,event)'"
                        " B  A  kpExtAttr='|hasFK=false|b=2'  tt='请选择' >"
                        "<option value='' selected></option>"
                        "<option value='男'>男&nbsp;&nbsp;</option><option value=''>&nbsp;&nbsp;</option>"
                        "<option value='女'>女&nbsp;&nbsp;</option>"
                        "<option value='x&#039;&gt;&lt;script&gt;' selected>x'&gt;&lt;script&gt;&nbsp;&nbsp;</option></select>"));

    QStringList values;
    QString joined;
    int literal = 0;
    // For a fixed list the joined text is the raw list with its bars and literal becomes 1; a list
    // read from a table sets it to 0.
    EXPECT_TRUE(GetSelectValues(cat.fld(1, "sex"), values, joined, literal));
    EXPECT_EQ(values, QStringList({QStringLiteral("男"), QString(), QStringLiteral("女")}));
    EXPECT_EQ(joined, QStringLiteral("|男||女|"));
    EXPECT_EQ(literal, 1);

    _st_adbdd_field_ none = F("n");
    none.selType = QStringLiteral("other");
    cat.add(2, "x", {none});
    // An unknown selection type still yields the closing tag, while a null field yields an empty
    // string.
    EXPECT_EQ(GetSelectCtrlHtml(cat.fld(2, "n"), 2, QString(), QString(), QString(), QString(), QString()), QStringLiteral("</select>"));
    EXPECT_EQ(GetSelectCtrlHtml(nullptr, 2, QString(), QString(), QString(), QString(), QString()), QString());
}

TEST(FieldHelpers, FieldOfDOSelect)
{
    fhelp::Catalog cat;
    _st_adbdd_field_ pick = F("pick");
    pick.selType = QStringLiteral("fieldOfDO|");
    // The object stands before the dot, the kinds of field to offer after it. A datetime passes as
    // date and a float as number, so t and area are listed; cost is left out by name.
    pick.attrText = QStringLiteral("proj.date,number,exclude=cost,;");
    cat.add(1, "bill", {pick});
    cat.add(2, "proj", {F("name", "varchar", "名称"), F("begin", "date", "开工"), F("cost", "money", "造价"),
                        F("area", "float", "面积"), F("t", "datetime", "时刻")});
    // The value differs from the field name in letter case and must still select area.
    const QString html = GetSelectCtrlHtml(cat.fld(1, "pick"), 1, QStringLiteral("AREA"), QString(), QString(), QString(), QString());
    EXPECT_TRUE(html.endsWith(QStringLiteral("<option value='' selected></option><option value='begin' >开工&nbsp;&nbsp;</option>"
                                             "<option value='area'  selected >面积&nbsp;&nbsp;</option>"
                                             "<option value='t' >时刻&nbsp;&nbsp;</option>"
                                             "<option value='sysDate'>系统日期&nbsp;&nbsp;</option></select>")))
        << qPrintable(html);

    // fld returns a pointer into the catalog, so the next call sees this edit. With an unknown
    // object the result is empty, without even a closing tag.
    cat.fld(1, "pick")->attrText = QStringLiteral("nope.date;");
    MessageBoxScript box;
    box.answer(1);
    EXPECT_EQ(GetSelectCtrlHtml(cat.fld(1, "pick"), 1, QString(), QString(), QString(), QString(), QString()), QString());
    EXPECT_EQ(box.last().text, QStringLiteral("您指定了从 DO 的字段中选择，但名为 “nope” 的DO 不存在 "));
}

TEST(FieldHelpers, TextsOfTheField)
{
    fhelp::Catalog cat;
    _st_adbdd_field_ memo = F("memo");
    memo.inputCtrl = QStringLiteral("textarea(40,3)|kpExtAttr=|a=1|b=2||");
    // The tip lies between "tt=" and ";;", so x and y are not part of it.
    memo.attrText = QStringLiteral("x;tt=多行;;y");
    _st_adbdd_field_ pic = F("pic", "image");
    pic.inputCtrl = QStringLiteral("image(120)");
    _st_adbdd_field_ oper = F("Operator", "varchar", "经办人");
    _st_adbdd_field_ py = F("pyCode", "varchar", "助记码");
    cat.add(1, "staff", {memo, pic, oper, py}, "员工");
    // The name given here is in lower case and must still match pyCode, whose tip then quotes the
    // caption of the object.
    cat.special(1, QStringLiteral("|PyHelpCodeFN=pycode|"));

    int cols = 0;
    EXPECT_EQ(GetTextareaCols(cat.fld(1, "memo"), cols), QStringLiteral("40"));
    EXPECT_EQ(cols, 40);
    QString size;
    int n = 0;
    GetImageCtrlSize(cat.fld(1, "pic"), size, &n);
    EXPECT_EQ(size, QStringLiteral("120"));
    EXPECT_EQ(n, 120);
    // The numeric output is optional, so a null pointer must be accepted.
    GetImageCtrlSize(cat.fld(1, "pic"), size, nullptr);
    EXPECT_EQ(GetFieldExtAttr(cat.fld(1, "memo")), QStringLiteral("|a=1|b=2"));
    EXPECT_EQ(GetFieldExtAttr(cat.fld(1, "pic")), QString());
    EXPECT_EQ(GetFieldTipText(1, cat.fld(1, "memo")), QStringLiteral("多行"));
    EXPECT_EQ(GetFieldTipText(1, cat.fld(1, "Operator")), QStringLiteral("“经办人” 由系统根据当前登录用户自动确定，录入时不必填写"));
    // The tabs in the expected string belong to the tip; tidying them away would break the
    // comparison.
    EXPECT_EQ(GetFieldTipText(1, cat.fld(1, "pyCode")),
              QStringLiteral("“助记码”就是汉语拼音首字母的缩写。当用到“员工” 时，\t\t\t\t\t可以使用助记码调出相应的记录"));
    EXPECT_EQ(GetFieldTipText(1, cat.fld(1, "pic")), QString());
}

TEST(FieldHelpers, DefaultsAndTheirCaptions)
{
    // A literal is captioned by its text up to the next semicolon. For getdate the pattern
    // decides: with a day it is the system date, ending at the month it is the system month, and a
    // pure time has no caption.
    struct Case { const char *attr, *caption; } cases[] = {
        {"a;default=literal|男;b", "男"},
        {"default=getdate|%Y-%m-%d", "系统日期"},
        {"default=getdate|%Y-%m", "系统月份"},
        {"default=getdate|%H:%M:%S", ""},
        {"default=other|x", ""},
        {"x", ""},
    };
    for (const Case &c : cases) {
        _st_adbdd_field_ f = F("a");
        f.attrText = QString::fromUtf8(c.attr);
        EXPECT_EQ(GetDefValCaption(&f), QString::fromUtf8(c.caption)) << c.attr;
    }
    fhelp::Catalog cat;
    g_nDbKind = 0;
    _st_adbdd_field_ f = F("a");
    f.attrText = QStringLiteral("default=literal|男");
    EXPECT_EQ(GetFieldDefVal(&f), QStringLiteral("男"));
    f.attrText = QStringLiteral("default=getdate|%Y年%m月");
    EXPECT_EQ(GetFieldDefVal(&f), QDate::currentDate().toString(QStringLiteral("yyyy年MM月")));

    // A "default=" with nothing behind it is an error, unlike a field without one. Both helpers
    // report it, hence the two replies.
    f.attrText = QStringLiteral("x;default=;y");
    MessageBoxScript box;
    box.answer(1).answer(1);
    EXPECT_EQ(GetFieldDefVal(&f), QString());
    EXPECT_EQ(GetDefValCaption(&f), QString());
    EXPECT_EQ(box.texts(), QStringList(2, QStringLiteral("为 a  字段指定的默认值 x;default=;y 不正确")));
}

TEST(FieldHelpers, OneBranchUserGetsItsBranchAsDefault)
{
    fhelp::Catalog cat;
    cat.add(5, "so", {F("soID"), F("soName")});
    cat.env.soDOID = 5;
    // Ids and names alternate, so these two entries are one branch. Its id becomes the default of
    // soID and its name that of soName, in any letter case.
    g_arrSOSelList = {QStringLiteral("S02"), QStringLiteral("二分部")};
    _st_adbdd_field_ id = F("soID"), name = F("SONAME"), other = F("soID");
    // noDefVal suppresses the branch default and the literal default alike.
    other.inputCtrl = QStringLiteral("text|noDefVal");
    other.attrText = QStringLiteral("default=literal|x");
    EXPECT_EQ(GetFieldDefVal(&id), QStringLiteral("S02"));
    EXPECT_EQ(GetFieldDefVal(&name), QStringLiteral("二分部"));
    EXPECT_EQ(GetFieldDefVal(&other), QString());
}

TEST(FieldHelpers, FormAndBatchWidths)
{
    fhelp::Catalog cat;
    auto w = [](const char *name, const char *width, const char *ctrl = "text", const char *type = "varchar") {
        _st_adbdd_field_ f = F(name, type);
        f.width = QString::fromUtf8(width);
        f.inputCtrl = QString::fromUtf8(ctrl);
        return f;
    };
    // Hidden, image and separator fields add no width. The two print-only fields, c by its control
    // and p by its type, count even though the select list below omits them.
    cat.add(1, "t", {w("a", "80"), w("b", "50", "hidden"), w("c", "30", "text|printonly|"), w("d", "20", "text", "image"),
                     w("s", "10", "text", "separater"), w("e", "40"), w("p", "5", "text", "printonly")});
    cat.blk(1)->selectListJet = QStringLiteral("a,b,d,e");
    cat.blk(1)->formWidthCfg = QStringLiteral("x|760|");
    g_nDbKind = 0;
    EXPECT_EQ(GetBatInpTableWidth(1), 80 + 30 + 5);  // e is last in the list, not followed by ","
    // The star, with blanks around it, admits every column, so e now adds its 40 and the sum rises
    // from 115 to 155.
    cat.blk(1)->selectListJet = QStringLiteral(" * ");
    EXPECT_EQ(GetBatInpTableWidth(1), 80 + 30 + 40 + 5);
    EXPECT_EQ(GetBatInpTableWidth(2), 0);
    EXPECT_EQ(GetFormWidth(1), 760);
    // The width is read from between bars, so a bare number gives 0.
    cat.blk(1)->formWidthCfg = QStringLiteral("760");
    EXPECT_EQ(GetFormWidth(1), 0);
}

// The helpers that read the database.
class FieldHelpersDb : public AgentTest
{
protected:
    void SetUp() override
    {
        AgentTest::SetUp();
        // A skip or fatal failure in the base SetUp leaves that function alone, so this one has to
        // stop by itself before it uses the agent.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The repeated kg row separates plain lists from distinct ones, and o'clock exercises
        // quoting. The row for typed sets getNoWay to 1, which removes the automatic-number tip
        // there.
        const char *ddl[] = {
            "create table unit (unitName text(20))",
            "insert into unit values ('kg')",
            "insert into unit values ('o''clock')",
            "insert into unit values ('kg')",
            "create table _tq_sysModCfg (doName text(64), getNoWay text(4), useSvAndPrint text(4), defPrintST text(4), enableAttach text(4))",
            "insert into _tq_sysModCfg values ('typed', '1', '0', '0', '0')",
        };
        for (const char *s : ddl)
            ASSERT_TRUE(agent->Execute(QString::fromUtf8(s))) << s;
        cat = std::make_unique<fhelp::Catalog>();
        _st_adbdd_field_ u = F("unit"), key = F("billId", "varchar", "单号");
        u.selType = QStringLiteral("table|");
        u.attrText = QStringLiteral("base.unit|unitName;x");
        key.keyType = u'2';
        cat->add(1, "bill", {key, u});
        cat->add(2, "typed", {key});
    }
    void TearDown() override
    {
        // The order is the reverse of SetUp. After a skipped SetUp the pointer is still null and
        // reset does nothing.
        cat.reset();
        AgentTest::TearDown();
    }
    std::unique_ptr<fhelp::Catalog> cat;
};

// A drop-down over the table of an approved data object lists its approved rows only.
TEST_P(FieldHelpersDb, TableListOfApprovedObjectShowsApprovedRows)
{
    const char *ddl[] = {
        "create table supplier (supName text(20), isAudited int)",
        "insert into supplier values ('甲', 1)",
        "insert into supplier values ('乙', 0)",
        "create table _tq_auditCfg (doName text(64), auditStep int)",
        "insert into _tq_auditCfg values ('supplier', 1)",
    };
    for (const char *s : ddl)
        ASSERT_TRUE(agent->Execute(QString::fromUtf8(s))) << s;
    _st_adbdd_field_ key = F("billId", "varchar", "单号");
    key.keyType = u'2';
    cat->add(3, "supplier", {key});
    cat->add(4, "billAudit", {key});
    _st_adbdd_field_ *u = cat->fld(1, "unit");
    u->attrText = QStringLiteral("supplier|supName;");
    QStringList values;
    QString joined;
    int literal = 0;
    // The same rows are read with the approval function off and on: off lists both suppliers, on
    // drops the one whose isAudited is 0.
    for (int on : {0, 1}) {
        g_bAuditFunc = on;
        EXPECT_TRUE(GetSelectValues(u, values, joined, literal));
        // SQL promises no row order without an order by, so the values are sorted before they are
        // compared.
        values.sort();
        EXPECT_EQ(values, on ? QStringList({QStringLiteral("甲")}) : QStringList({QStringLiteral("乙"), QStringLiteral("甲")}))
            << "approval " << on;
        const QString html = GetSelectCtrlHtml(u, 1, QString(), QString(), QString(), QString(), QString());
        EXPECT_EQ(html.contains(QStringLiteral("<option value='乙'")), !on) << qPrintable(html);
    }
    // The switch is global and would otherwise stay on for later tests. EXPECT does not leave the
    // function, so this line runs after failed checks too.
    g_bAuditFunc = 0;
}

TEST_P(FieldHelpersDb, TableListsTipsAndServerDefaults)
{
    _st_adbdd_field_ *u = cat->fld(1, "unit");
    const QString html = GetSelectCtrlHtml(u, 1, QStringLiteral("kg"), QString(), QString(), QString(), QString());
    EXPECT_TRUE(html.startsWith(QStringLiteral("<select  name='unit' doid='1' oldValue='kg'  onKeyUp='onEnter(frmMain,this,event)'")))
        << qPrintable(html);
    EXPECT_TRUE(html.contains(QStringLiteral("<option value='o&#039;clock'>o'clock&nbsp;&nbsp;</option>"))) << qPrintable(html);
    // Without distinct both kg rows become options, and each is marked as the current value.
    EXPECT_EQ(html.count(QStringLiteral("<option value='kg' selected>")), 2);

    // With the condition mark the control also carries oldCondition and a focus handler.
    u->attrText = QStringLiteral("unit|unitName|condition;");
    EXPECT_TRUE(GetSelectCtrlHtml(u, 1, QString(), QString(), QString(), QString(), QString())
                    .contains(QStringLiteral("oldCondition='' onfocus='onSelectCtrlFocus(this,1)' ")));

    QStringList values;
    QString joined;
    // Starting at 1 proves that the call sets literal to 0 for a table list.
    int literal = 1;
    u->attrText = QStringLiteral("unit|unitName|distinct|");
    EXPECT_TRUE(GetSelectValues(u, values, joined, literal));
    values.sort();
    EXPECT_EQ(values, QStringList({QStringLiteral("kg"), QStringLiteral("o'clock")}));
    EXPECT_EQ(literal, 0);
    MessageBoxScript box;
    box.answerRest(1);
    // The values of the previous call are still in the list, so the failed query has to empty it.
    u->attrText = QStringLiteral("nothere|unitName");
    EXPECT_FALSE(GetSelectValues(u, values, joined, literal));  // the data layer reports the error
    EXPECT_TRUE(values.isEmpty());
    // Nothing follows the dot, so the table name is empty and the configuration itself is refused.
    u->attrText = QStringLiteral("base.|unitName");
    EXPECT_FALSE(GetSelectValues(u, values, joined, literal));
    EXPECT_EQ(box.last().text, QStringLiteral("为DO “”的“”字段指定的下列表属性格式不正确！"));

    // Both objects have the same key field; the settings row for typed makes the difference.
    EXPECT_EQ(GetFieldTipText(1, cat->fld(1, "billId")), QStringLiteral("“单号” 由系统自动产生，录入时不必填写"));
    EXPECT_EQ(GetFieldTipText(2, cat->fld(2, "billId")), QString());

    _st_adbdd_field_ d = F("d", "date");
    d.attrText = QStringLiteral("default=getdate|%Y");
    EXPECT_EQ(GetFieldDefVal(&d), QString::number(QDate::currentDate().year()));
}

// TEST_P bodies run only once they are instantiated, which this does for the fixture.
KP_AGENT_ENGINES(FieldHelpersDb);
