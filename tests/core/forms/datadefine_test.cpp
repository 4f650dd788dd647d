// The loader of data-definition files and the customisation overlay.
#include "core/base/KpCatalog.h"
#include "core/data/KpGlobals.h"
#include "core/base/DataDefine.h"
#include "tests/common/MessageBoxScript.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using kp::test::MessageBoxScript;

namespace {

// Builds one definition-file record with plain defaults: not a key field ('0') and length 20. The
// text goes through fromUtf8 because captions and attributes hold Chinese literals. The next
// pointer is not set here, since makeList links the records.
_st_adbdd_field_ fld(const char *name, const char *caption, const char *type = "varchar",
                     const char *ctrl = "text", const char *attr = "", const char *sel = "")
{
    _st_adbdd_field_ f;
    f.fldName = QString::fromUtf8(name);
    f.fldCNName = QString::fromUtf8(caption);
    f.dataType = QString::fromUtf8(type);
    f.inputCtrl = QString::fromUtf8(ctrl);
    f.attrText = QString::fromUtf8(attr);
    f.selType = QString::fromUtf8(sel);
    f.keyType = u'0';
    f.length = QStringLiteral("20");
    return f;
}

// A chained list in one array, as the loader makes it.
_st_adbdd_field_ *makeList(const QList<_st_adbdd_field_> &v)
{
    // The whole list is one allocation, so it is released once through its head with
    // KP_FreeFieldList and never record by record. Callers pass at least one field, because the
    // head of an empty array must not be read.
    auto *a = new _st_adbdd_field_[v.size()];
    for (int i = 0; i < v.size(); ++i) {
        a[i] = v[i];
        // The link is set after the copy, since assigning v[i] also overwrites next with the
        // source's value. The last record gets nullptr, which is where the walks over the list
        // stop.
        a[i].next = i + 1 < v.size() ? &a[i + 1] : nullptr;
    }
    return a;
}

// Builds a customisation row in the form the overlay reads: display words such as 是/否 and 居左
// instead of flags, and numbers as text. The defaults describe a visible, optional, editable field
// of one column by one row. A test then changes only the members it is about, and selectVals,
// defVal and the ctm sizes stay empty.
_stModCfgFldRow row(const char *name, const char *defCap, const char *ctmCap = "")
{
    _stModCfgFldRow r;
    r.fldName = QString::fromUtf8(name);
    r.defFldCNName = QString::fromUtf8(defCap);
    r.ctmFldCNName = QString::fromUtf8(ctmCap);
    r.dataType = QStringLiteral("字符串");
    r.length = QStringLiteral("20");
    r.width = QStringLiteral("80");
    r.align = QStringLiteral("居左");
    r.isMandatory = QStringLiteral("否");
    r.isShow = QStringLiteral("是");
    r.isInpRO = QStringLiteral("否");
    r.isUpdRO = QStringLiteral("否");
    r.defFldCol = QStringLiteral("1");
    r.defFldRow = QStringLiteral("1");
    return r;
}

}  // namespace

// GetDefValAttr rewrites the "default=" item inside attrText. Words such as 系统月份 become a getdate
// pattern, and other text becomes a literal.
TEST(DataDefine, GetDefValAttr)
{
    // An existing item is replaced where it stands, so later items such as "form=y" keep their
    // place. An empty default removes the item but leaves the separators, which is why
    // "a|b;default=literal|x;form=y" turns into "a|b;;form=y". Without an existing item the new
    // one is appended after a ";", even to an empty text. The last row shows that the system words
    // must match exactly: with a trailing space 系统日期 is an ordinary literal.
    struct Case { const char *attr, *caption, *expect; } cases[] = {
        {"a|b;default=literal|x;form=y", "系统月份", "a|b;default=getdate|%Y-%m;form=y"},
        {"a|b;default=literal|x;form=y", "", "a|b;;form=y"},
        {"a|b;default=literal|x", "", "a|b;"},
        {"form=y", "", "form=y"},
        {"", "系统日期", ";default=getdate|%Y-%m-%d"},
        {"", "系统日期时间", ";default=getdate|%Y-%m-%d %H:%M:%S"},
        {"x", "系统时间", "x;default=getdate|%H:%M:%S"},
        {"x", "系统年份", "x;default=getdate|%Y"},
        {"x;default=literal|男", "男", "x;default=literal|男"},
        {"x;default=literal|男;t", "女", "x;default=literal|女;t"},
        {"", "系统日期 ", ";default=literal|系统日期 "},
    };
    for (const Case &c : cases) {
        _st_adbdd_field_ f;
        f.attrText = QString::fromUtf8(c.attr);
        GetDefValAttr(QString::fromUtf8(c.caption), f);
        EXPECT_EQ(f.attrText, QString::fromUtf8(c.expect)) << c.attr << " / " << c.caption;
    }
    // the text stays within 1,023 characters
    _st_adbdd_field_ f;
    // ";default=getdate|%Y-%m-%d" has 25 characters, so the full text would be 1020 + 25 = 1045
    // and has to be cut to 1023.
    f.attrText = QString(1020, u'a');
    GetDefValAttr(QStringLiteral("系统日期"), f);
    EXPECT_EQ(f.attrText.size(), 1023);
    // Replacing the value in full would need 1000 + 17 + 100 + 11 = 1128 characters. The text must
    // still end with the ";" and the ten b's, so the shortening happens before the items that
    // follow the default and does not simply chop the end.
    f.attrText = QString(1000, u'a') + QStringLiteral(";default=literal|1;") + QString(10, u'b');
    GetDefValAttr(QString(100, u'z'), f);
    EXPECT_EQ(f.attrText.size(), 1023);
    EXPECT_TRUE(f.attrText.endsWith(QStringLiteral(";bbbbbbbbbb")));
}

// ParseDOSourceText splits a data source into a name and arguments, returning 1 on success and 0
// for a malformed function call.
TEST(DataDefine, ParseDOSource)
{
    // The "fn_" prefix is matched in either case and makes the text a function call, which then
    // needs both parentheses; plain "fn" is still a table name. Empty arguments are dropped, so
    // "fn_getList(a,,b)" gives a and b, and text after the ")" is ignored. A table name ends at
    // the first ".", and an empty source succeeds with an empty name.
    struct Case { const char *src; int res; const char *name; QStringList args; int fn; } cases[] = {
        {"fn_getList(a,,b)", 1, "fn_getList", {"a", "b"}, 1},
        {"FN_x(a)|notChgDSTbl|", 1, "FN_x", {"a"}, 1},
        {"fn_x(", 0, "", {}, 0},
        {"fn_x", 0, "", {}, 0},
        {"fn_x(a", 0, "", {}, 1},
        {"v_table.x", 1, "v_table", {}, 0},
        {"staff", 1, "staff", {}, 0},
        {"", 1, "", {}, 0},
        {"fn", 1, "fn", {}, 0},
    };
    for (const Case &c : cases) {
        // The outputs start with stale values, so a case passes only if the function overwrites
        // them. For "staff", for example, the old argument has to disappear and fn has to go from
        // 7 to 0.
        QString name = QStringLiteral("old");
        QStringList args{QStringLiteral("stale")};
        int fn = 7;
        EXPECT_EQ(ParseDOSourceText(QString::fromUtf8(c.src), name, &args, fn), c.res) << c.src;
        // Name and arguments are checked only on success. The function flag is checked for
        // failures too, as "fn_x(a" fails with the flag at 1 while "fn_x(" fails with it at 0.
        if (c.res == 1) {
            EXPECT_EQ(name, QString::fromUtf8(c.name)) << c.src;
            EXPECT_EQ(args, c.args) << c.src;
        }
        EXPECT_EQ(fn, c.fn) << c.src;
    }
    QString name;
    int fn = 0;
    // The argument list is optional: with nullptr the name is still returned.
    EXPECT_EQ(ParseDOSourceText(QStringLiteral("fn_a(b)"), name, nullptr, fn), 1);
    EXPECT_EQ(name, QStringLiteral("fn_a"));
}

// The last argument of MapDataType gives the direction: 0 turns a field into its display caption,
// 1 turns a caption into a data type.
TEST(DataDefine, MapDataTypeBothWays)
{
    // The data type alone does not decide the caption. A varchar field becomes 分隔条 through a name
    // starting with "Separater", 仅打印 through "printonly" in its control, and 图片 through "|image"
    // after the type. Suffixes such as "|beBillDate" or "|precision(19,2)|" do not disturb the
    // match, and a type without a caption, like attach, gives an empty string.
    struct Case { const char *type, *name, *ctrl, *caption; } cases[] = {
        {"separater", "x", "text", "分隔条"},      {"varchar", "Separater_a", "text", "分隔条"},
        {"PrintOnly", "x", "text", "仅打印"},      {"varchar", "x", "text|printonly|", "仅打印"},
        {"varchar|image", "x", "text", "图片"},    {"date|beBillDate", "x", "text", "日期"},
        {"endDate", "x", "text", "日期"},          {"datetime", "x", "text", "日期（含时间）"},
        {"month", "x", "text", "月份"},            {"char", "x", "text", "字符串"},
        {"money|precision(19,2)|", "x", "text", "货币"}, {"long", "x", "text", "整数"},
        {"double", "x", "text", "小数"},           {"attach", "x", "text", ""},
    };
    for (const Case &c : cases) {
        const _st_adbdd_field_ f = fld(c.name, "", c.type, c.ctrl);
        EXPECT_EQ(MapDataType(&f, QString(), 0), QString::fromUtf8(c.caption)) << c.type;
    }
    // With direction 1 the field is not needed and may be null.
    EXPECT_EQ(MapDataType(nullptr, QStringLiteral("日期（含时间）"), 1), QStringLiteral("datetime"));
    // The two directions are not exact inverses: double is shown as 小数, but 小数 maps back to float.
    EXPECT_EQ(MapDataType(nullptr, QStringLiteral("小数"), 1), QStringLiteral("float"));
    // Unknown captions give an empty string; the integer caption is 整数, not 整型.
    EXPECT_EQ(MapDataType(nullptr, QStringLiteral("整型"), 1), QString());
    // The third argument changes the SQL type for the same caption and length: 256 characters
    // become memo with 0 but stay varchar(256) with 3.
    EXPECT_EQ(GetColumnSqlType(QStringLiteral("字符串"), QStringLiteral("256"), 0), QStringLiteral("memo"));
    EXPECT_EQ(GetColumnSqlType(QStringLiteral("字符串"), QStringLiteral("256"), 3), QStringLiteral("varchar(256)"));
    // Seven characters hold a month written as %Y-%m.
    EXPECT_EQ(GetColumnSqlType(QStringLiteral("月份"), QString(), 0), QStringLiteral("text(7)"));
    EXPECT_EQ(GetColumnSqlType(QStringLiteral("货币"), QStringLiteral("19,2"), 0), QStringLiteral("decimal(19,2)"));
    // A separator has no column, so there is no SQL type for it.
    EXPECT_EQ(GetColumnSqlType(QStringLiteral("分隔条"), QString(), 0), QString());
}

// Runs one overlay over a file list with a field for each rule. The rows decide which fields exist
// and in what order, while the file record supplies what a row does not override. Six of the seven
// file fields have a row and two rows have no file field, which gives eight fields.
TEST(DataDefine, OverlayDecidesFieldsAndOrder)
{
    _st_adbdd_field_ *file = makeList({
        fld("id", "编号", "int", "hidden"),
        fld("name", "名称", "varchar", "text|inpRO|"),
        fld("kind", "类别", "varchar", "text", "x|y;default=literal|z", "given|"),
        fld("note", "备注", "varchar", "textarea(3,2)", "n"),
        fld("gone", "不要", "varchar"),
        fld("auto", "联动", "varchar", "inpHdn|updRO|", "form=autoload|a=b;c;autoload|closedByUser|d=e"),
        fld("pic", "照片", "image", "image(2)"),
    });
    QList<_stModCfgFldRow> rows;
    rows << row("ID", "编号");                              // other case: still the file's field
    rows << row("kind", "类别", "种类");
    rows.last().selectVals = QStringLiteral("a|b|c");       // ignored: the file gives a list
    // The row's default equals the one in the file, so kind keeps "x|y;default=literal|z" while
    // only its caption changes.
    rows.last().defVal = QStringLiteral("z");
    rows << row("name", "名称");
    // Not shown and mandatory are independent settings: the control becomes hidden and optional
    // still becomes "false".
    rows.last().isShow = QStringLiteral("否");
    rows.last().isMandatory = QStringLiteral("是");
    rows.last().align = QStringLiteral("居中");
    rows << row("note", "备注");
    rows.last().selectVals = QStringLiteral("p|q");
    rows.last().ctmFldCol = QStringLiteral("4");
    rows.last().defFldRow = QStringLiteral("3");
    rows.last().defVal = QStringLiteral("系统日期");
    rows.last().isInpRO = QStringLiteral("是");
    // No file field has this name, so the record is built from the row alone.
    rows << row("KPCTMFLDt0001", "", "自定义");
    rows.last().dataType = QStringLiteral("货币");
    rows.last().length = QStringLiteral("18,2");
    rows.last().align = QStringLiteral("居右");
    rows << row("auto", "联动");
    // With automatic loading on, the "closedByUser|" mark has to leave the autoload item while the
    // rest of the attribute text stays.
    rows.last().trigAutoLoad = QStringLiteral("是");
    rows << row("pic", "照片");
    rows.last().length = QStringLiteral("2|3");
    // The customised row count is set while the default stays 1, so the expected 4 in "image(4)"
    // can only come from the customised value.
    rows.last().ctmFldRow = QStringLiteral("4");
    rows << row("extraPic", "");
    rows.last().dataType = QStringLiteral("图片");

    _st_adbdd_field_ *list = BuildModCfgFields(file, rows);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(GetFieldCount(list), rows.size());
    QStringList order;
    for (auto *f = list; f; f = f->next)
        order << f->fldName;
    // "gone" has no row and is dropped, and kind comes before name as in the rows. The names keep
    // the file's spelling: the row says "ID", the result says "id".
    EXPECT_EQ(order, (QStringList{"id", "kind", "name", "note", "KPCTMFLDt0001", "auto", "pic", "extraPic"}));
    EXPECT_EQ(FindField(list, QStringLiteral("gone")), nullptr);

    const _st_adbdd_field_ *id = FindField(list, QStringLiteral("id"));
    EXPECT_EQ(id->inputCtrl, QStringLiteral("text"));  // shown: "hidden" removed, empty becomes text
    EXPECT_EQ(id->dataType, QStringLiteral("int"));

    const _st_adbdd_field_ *kind = FindField(list, QStringLiteral("kind"));
    EXPECT_EQ(kind->fldCNName, QStringLiteral("种类"));
    EXPECT_EQ(kind->attrText, QStringLiteral("x|y;default=literal|z"));  // row's empty default keeps nothing
    EXPECT_EQ(kind->selType, QStringLiteral("given|"));

    const _st_adbdd_field_ *name = FindField(list, QStringLiteral("name"));
    // Hiding replaces the whole control text, so the "|inpRO|" part of the file's control goes as
    // well.
    EXPECT_EQ(name->inputCtrl, QStringLiteral("hidden"));
    EXPECT_EQ(name->optional, QStringLiteral("false"));
    EXPECT_EQ(name->align, QStringLiteral("center"));
    EXPECT_EQ(name->fldCNName, QStringLiteral("名称"));

    const _st_adbdd_field_ *note = FindField(list, QStringLiteral("note"));
    // The file gives no list for note, so the row's values mark it as a fixed list.
    EXPECT_EQ(note->selType, QStringLiteral("fixed|given|"));
    // The parts have a fixed order: the row's list values first, then the file's own text "n",
    // then the default, with 系统日期 turned into its getdate pattern.
    EXPECT_EQ(note->attrText, QStringLiteral("p|q;n;default=getdate|%Y-%m-%d"));
    // The file's size (3,2) is replaced by columns, then rows. The customised column count 4 wins
    // over the default 1, and the default row count 3 is used because no customised one is set.
    // The read-only mark is then added from the row.
    EXPECT_EQ(note->inputCtrl, QStringLiteral("textarea(4,3)|inpRO|"));
    EXPECT_EQ(note->span, QStringLiteral("4"));
    EXPECT_EQ(note->width, QStringLiteral("80"));

    const _st_adbdd_field_ *ctm = FindField(list, QStringLiteral("KPCTMFLDt0001"));
    // The length "18,2" is used twice: whole as the precision in the data type, and cut to the
    // digits before the comma in length.
    EXPECT_EQ(ctm->dataType, QStringLiteral("money|precision(18,2)|"));
    EXPECT_EQ(ctm->length, QStringLiteral("18"));
    EXPECT_EQ(ctm->inputCtrl, QStringLiteral("text"));
    EXPECT_EQ(ctm->fldCNName, QStringLiteral("自定义"));
    EXPECT_EQ(ctm->align, QStringLiteral("right"));
    // A field that comes only from a row has no key type at all, unlike file fields, which carry
    // '0' here.
    EXPECT_TRUE(ctm->keyType.isNull());

    const _st_adbdd_field_ *autoF = FindField(list, QStringLiteral("auto"));
    // "inpHdn" goes because the field is shown and "|updRO" because the row does not ask for it,
    // which leaves "|". That text is not empty, so the fallback to "text" does not apply.
    EXPECT_EQ(autoF->inputCtrl, QStringLiteral("|"));
    EXPECT_EQ(autoF->attrText, QStringLiteral("form=autoload|a=b;c;autoload|d=e;"));

    const _st_adbdd_field_ *pic = FindField(list, QStringLiteral("pic"));
    // For a picture the length text is kept whole, unlike the money length above.
    EXPECT_EQ(pic->length, QStringLiteral("2|3"));
    EXPECT_EQ(pic->inputCtrl, QStringLiteral("image(4)"));
    EXPECT_EQ(FindField(list, QStringLiteral("extraPic"))->inputCtrl, QStringLiteral("image(1)"));

    // The overlay is an allocation of its own, so both lists have to be freed.
    KP_FreeFieldList(list);
    KP_FreeFieldList(file);
    // No file list and no rows give a null list, not an empty array.
    EXPECT_EQ(BuildModCfgFields(nullptr, {}), nullptr);
}

// Checks the show and drop-down rules singly, with one field and one row each, so that no other
// rule can change the text compared.
TEST(DataDefine, OverlayShowAndDropDownRules)
{
    // Hiding a control that already starts with "hidden" leaves it alone, extra parts included,
    // while any other control is replaced by plain "hidden". Showing removes the hidden mark, and
    // if nothing remains the control becomes "text".
    struct Case { const char *ctrl; const char *show; const char *expect; } shows[] = {
        {"text|inpRO|", "否", "hidden"},
        {"inpHdn|updRO|", "是", "|"},  // "|updRO" removed by the row's isUpdRO 否
        {"hidden", "是", "text"},
        {"hidden|x|", "否", "hidden|x|"},
    };
    for (const Case &c : shows) {
        _st_adbdd_field_ *file = makeList({fld("a", "A", "varchar", c.ctrl)});
        auto r = row("a", "A");
        r.isShow = QString::fromUtf8(c.show);
        _st_adbdd_field_ *list = BuildModCfgFields(file, {r});
        EXPECT_EQ(list->inputCtrl, QString::fromUtf8(c.expect)) << c.ctrl;
        KP_FreeFieldList(list);
        KP_FreeFieldList(file);
    }
    // drop-down values on fields whose file record has no list
    struct Drop { const char *sel, *attr, *vals, *expSel, *expAttr; } drops[] = {
        {"", "x|y;default=literal|z", "a|b|c", "fixed|given|", "a|b|c;x|y;default=literal|z"},
        {"", "t", "", "", "t;default=literal|z"},
        {"given|", "x|y;default=literal|q", "a|b|c", "given|", "x|y;default=literal|z"},  // the file's list stays
    };
    // The file's selType decides what happens to the row's values. When it is empty, "a|b|c;" is
    // put in front of the attribute text and the type becomes "fixed|given|". When it is set, type
    // and values stay and only the default changes, here from q to z. Without row values no list
    // is created, but the default is still added.
    for (const Drop &d : drops) {
        _st_adbdd_field_ *file = makeList({fld("a", "A", "varchar", "text", d.attr, d.sel)});
        auto r = row("a", "A");
        r.selectVals = QString::fromUtf8(d.vals);
        r.defVal = QStringLiteral("z");
        _st_adbdd_field_ *list = BuildModCfgFields(file, {r});
        EXPECT_EQ(list->selType, QString::fromUtf8(d.expSel));
        EXPECT_EQ(list->attrText, QString::fromUtf8(d.expAttr));
        KP_FreeFieldList(list);
        KP_FreeFieldList(file);
    }
    // a field built from a row whose list was set before (second row of the same name is a new record)
    auto r = row("new", "");
    r.selectVals = QStringLiteral("a|b|c");
    // A null file list is allowed when there are rows. The values are put in front together with
    // their ";", so an empty attribute text ends up as "a|b|c;".
    _st_adbdd_field_ *list = BuildModCfgFields(nullptr, {r});
    EXPECT_EQ(list->selType, QStringLiteral("fixed|given|"));
    EXPECT_EQ(list->attrText, QStringLiteral("a|b|c;"));
    // without a default the item is cut out, up to its ";"
    auto r2 = row("a", "A");
    _st_adbdd_field_ *file = makeList({fld("a", "A", "varchar", "text", "x|y;default=literal|z")});
    r2.selectVals = QStringLiteral("a|b|c");
    _st_adbdd_field_ *l2 = BuildModCfgFields(file, {r2});
    // Two steps give this text: cutting out the default leaves "x|y;", then the list is placed in
    // front of it.
    EXPECT_EQ(l2->attrText, QStringLiteral("a|b|c;x|y;"));
    KP_FreeFieldList(l2);
    KP_FreeFieldList(file);
    KP_FreeFieldList(list);
}

// Detail queries are recognised by a name of the form v_..._dq in either case, with at least one
// character in between; "v__dq" has none.
TEST(DataDefine, DetailQueryCaptions)
{
    EXPECT_TRUE(IsDetailQueryName(QStringLiteral("v_order_dq")));
    EXPECT_TRUE(IsDetailQueryName(QStringLiteral("V_A_DQ")));
    EXPECT_FALSE(IsDetailQueryName(QStringLiteral("v__dq")));
    EXPECT_FALSE(IsDetailQueryName(QStringLiteral("order_dq")));
    _st_adbdd_field_ *list = makeList({fld("a", "A"), fld("b", "B"), fld("c", "C")});
    // Matching ignores case, so "A" finds field a. The custom caption is preferred, but the one of
    // 128 characters is not taken and b gets its default caption. A row without a field is
    // ignored, and c, which has no row, keeps its own caption.
    ApplyDetailQueryCaptions(list, {{"A", "默认A", "定制A"}, {"b", "默认B", QString(128, u'x')}, {"zz", "x", "y"}});
    EXPECT_EQ(list[0].fldCNName, QStringLiteral("定制A"));
    EXPECT_EQ(list[1].fldCNName, QStringLiteral("默认B"));
    EXPECT_EQ(list[2].fldCNName, QStringLiteral("C"));
    KP_FreeFieldList(list);
}

// Gives the loader a temporary application folder with a datadefine directory and a catalogue
// naming five data objects, index 0 being unused. Files are written with the kpdd encoders, one
// per case: good, without fields, with surplus bytes and without a sum field. "missing" is named
// in the catalogue but never written.
class DataDefineFileLoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        QDir(tmp.path()).mkpath(QStringLiteral("datadefine"));
        // The application path is a global shared with other tests, so it is saved here and put
        // back in TearDown.
        savedPath = g_strAppPath;
        g_strAppPath = tmp.path();
        for (auto &v : va) {
            v = _VIEW_ATTR_{};
            v.viewKind = -1;
        }
        va[1].doName = QStringLiteral("good");
        va[2].doName = QStringLiteral("blockOnly");
        va[3].doName = QStringLiteral("missing");
        va[4].doName = QStringLiteral("odd");
        va[5].doName = QStringLiteral("nosum");
        // The array is a member of the fixture, so it still exists when TearDown clears the
        // catalogue. The count matches the array size and the number of blocks allocated next.
        KP_SetCatalog(6, 0, va, nullptr, nullptr);
        KP_AllocDODefines(6);

        _st_adbdd_do_ blk;
        blk.tableName = QStringLiteral("good");
        // The file says "0" while amt carries capsSum in its type, so a "1" after loading can only
        // have been set by the loader.
        blk.hasSum = QStringLiteral("0");
        QList<_st_adbdd_field_> f{fld("id", "编号"), fld("amt", "金额", "money|capsSum"), fld("c", "C")};
        // A value other than the usual '0' shows that the key type is really read from the file.
        f[0].keyType = u'2';
        f[0].next = &f[1];  // stored values of next are ignored
        write("good", kpdd::EncodeFile(blk, f));
        write("blockOnly", kpdd::EncodeDOBlock(blk));
        // Five surplus bytes do not make up a whole field record, so the file must be rejected
        // although its first records are good.
        write("odd", kpdd::EncodeFile(blk, f) + QByteArray(5, 'x'));
        // "7" is a value the loader does not produce itself; it shows that without a sum field the
        // stored value stays.
        blk.hasSum = QStringLiteral("7");
        write("nosum", kpdd::EncodeFile(blk, {fld("id", "编号")}));
    }
    void TearDown() override
    {
        KP_FreeDODefines();
        KP_SetCatalog(0, 0, nullptr, nullptr, nullptr);
        g_strAppPath = savedPath;
    }
    void write(const char *name, const QByteArray &b)
    {
        // The file is closed when f goes out of scope, so its contents are complete before the
        // loader opens it.
        QFile f(tmp.path() + QStringLiteral("/datadefine/") + QLatin1String(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(b);
    }
    QTemporaryDir tmp;
    QString savedPath;
    _VIEW_ATTR_ va[6];
};

// Loads good files and checks both results: the field list handed to the caller and the global
// block of the data object.
TEST_F(DataDefineFileLoad, ReadsChainsAndSetsHasSum)
{
    _st_adbdd_field_ *list = nullptr;
    ASSERT_TRUE(LoadDataDefineFile(1, list, true));
    ASSERT_EQ(GetFieldCount(list), 3);
    EXPECT_EQ(list->keyType, u'2');
    // The links point into the loaded array itself, so the addresses stored in the file have been
    // replaced.
    EXPECT_EQ(list->next, &list[1]);
    EXPECT_EQ(list[2].next, nullptr);
    EXPECT_EQ(GetDOBlock(1)->tableName, QStringLiteral("good"));
    EXPECT_EQ(GetDOBlock(1)->hasSum, QStringLiteral("1"));
    KP_FreeFieldList(list);

    ASSERT_TRUE(LoadDataDefineFile(5, list, true));
    EXPECT_EQ(GetDOBlock(5)->hasSum, QStringLiteral("7"));
    KP_FreeFieldList(list);

    // without the block the global block is left alone
    GetDOBlock(1)->tableName = QStringLiteral("kept");
    ASSERT_TRUE(LoadDataDefineFile(1, list, false));
    EXPECT_EQ(GetDOBlock(1)->tableName, QStringLiteral("kept"));
    KP_FreeFieldList(list);
}

TEST_F(DataDefineFileLoad, ErrorsShowTheirMessage)
{
    // the file named as a path of this system
    const QString base = tmp.path() + QStringLiteral("/datadefine/");
    struct Case { int doIdx; QString text; } cases[] = {
        {2, QStringLiteral("读取数据定义文件 %1 错误！").arg(base + QStringLiteral("blockOnly"))},
        {3, QStringLiteral("无法打开数据定义文件 %1 ！").arg(base + QStringLiteral("missing"))},
        {4, QStringLiteral("读取数据定义文件 %1 错误！").arg(base + QStringLiteral("odd"))},
    };
    for (const Case &c : cases) {
        MessageBoxScript mb;
        mb.answer(IDOK);
        // The list starts as a non-null dummy pointer, so the check for nullptr proves that a
        // failed load resets it. The dummy is never dereferenced.
        _st_adbdd_field_ *list = reinterpret_cast<_st_adbdd_field_ *>(1);
        EXPECT_FALSE(LoadDataDefineFile(c.doIdx, list, true));
        EXPECT_EQ(list, nullptr);
        // The script is new in each round, so the count covers this case only: one message per
        // failure.
        ASSERT_EQ(mb.count(), 1);
        EXPECT_EQ(mb.last().text, c.text);
        EXPECT_EQ(mb.last().type, MB_ICONINFORMATION);
    }
}
