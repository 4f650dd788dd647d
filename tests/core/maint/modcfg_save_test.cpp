// The save of the field configuration page through its grid, and the module attribute page, on
// SQLite and PostgreSQL.
#include "core/data/DataAgent.h"
#include "core/forms/ModCfgReader.h"
#include "core/maint/PageModAttr.h"
#include "tests/core/maint/ModCfgFixture.h"

#include <QAbstractButton>

using kp::test::MessageBoxScript;

namespace {

using P = CPageFields;

// Sets cells of a row: (column, text) pairs.
void setCells(CAdvListCtrl *g, int row, std::initializer_list<std::pair<int, const char16_t *>> cells)
{
    // The pairs are applied in list order, so a column named twice ends with its last text.
    for (const auto &c : cells)
        g->SetItemText(row, c.first, QString::fromUtf16(c.second));
}

// A new custom row with a caption, appended; its index.
int addCustom(CPageFields *p, const char16_t *caption, const char16_t *type = u"字符串", const char16_t *length = u"100")
{
    // OnAddFld gives the new row its defaults, among them left alignment and shown. Only caption,
    // type and length are overwritten below, so a number or currency row made here stays aligned
    // left and meets the alignment question on save unless the test sets 居右.
    p->OnAddFld();
    CAdvListCtrl *g = p->Grid();
    // The new row is the last one. The index holds until rows are deleted or the grid is reloaded.
    const int r = g->GetItemCount() - 1;
    setCells(g, r, {{P::COL_CTM_NAME, caption}, {P::COL_TYPE, type}, {P::COL_LENGTH, length}});
    return r;
}

}  // namespace

// Runs the saves of both pages against a real database of each engine. Tests go through save()
// when every box may be answered OK, and script their own MessageBoxScript when a question needs
// Yes or No. stored() then reads back what reached the configuration table.
class ModCfgSaveTest : public ModCfgTest
{
protected:
    // Saves with the boxes answered OK; their texts.
    QStringList save(CPageFields *p)
    {
        // The script has to exist before the save, since it answers the boxes that the save opens.
        // The returned texts let a test check that exactly one box appeared.
        MessageBoxScript boxes;
        boxes.answerRest(IDOK);
        p->OnSaveFieldCfg();
        // value(0) gives an empty string when no box was shown. On a database error the last 1500
        // bytes of the log go to the test output, so that the failed statement can be looked up
        // there.
        if (boxes.texts().value(0).startsWith(QStringLiteral("发生了数据库错误"))) {
            QFile f(log->GetPath());
            f.open(QIODevice::ReadOnly);
            qDebug().noquote() << QString::fromLocal8Bit(f.readAll().right(1500));
        }
        return boxes.texts();
    }
    QStringList stored(const QString &doName)
    {
        // Each stored row becomes one string of name, default caption, custom caption, type and
        // length, such as "custName|客户名称|业主|字符串|100". Empty columns leave nothing between the
        // bars. The order by modCfgFldId makes the list index comparable with the row order of the
        // grid.
        CKpRs rs;
        QStringList out;
        EXPECT_TRUE(rs.GetRs(QStringLiteral("select fldName,defFldCNName,ctmFldCNName,dataType,length from _tq_sysModCfgFlds "
                                            "where doName='%1' order by modCfgFldId").arg(doName)));
        // EXPECT_TRUE does not stop the function, so IsOpen is tested as well before the record
        // set is read.
        for (; rs.IsOpen() && !rs.IsEOF(); rs.MoveNext()) {
            QStringList c;
            for (short i = 0; i < 5; ++i) {
                QString v;
                rs.GetFldVal(i, v);
                c << v;
            }
            out << c.join(u'|');
        }
        return out;
    }
};
// Every TEST_P of this class runs once for each engine, with the engine's name as suffix.
// Expectations that differ between the two branch on pg().
INSTANTIATE_TEST_SUITE_P(Engines, ModCfgSaveTest, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         [](const auto &info) { return std::string(TestDb::engineName(info.param)); });

TEST_P(ModCfgSaveTest, NewCustomFieldAddsItsColumnAndGrows)
{
    auto p = page(43);
    CAdvListCtrl *g = p->Grid();
    // the system rows keep the definition's type and length whatever the grid says
    setCells(g, 1, {{P::COL_TYPE, u"整数"}, {P::COL_LENGTH, u"5"}, {P::COL_CTM_NAME, u"业主's名"}});
    addCustom(p.get(), u"面积说明");
    EXPECT_EQ(save(p.get()), QStringList{"保存成功！"});
    const QStringList rows = stored(QStringLiteral("customer"));
    // The 13 fields of the definition plus the new one. The first save stores the whole list, not
    // just the changed rows.
    ASSERT_EQ(rows.size(), 14);
    // The 整数 and 5 typed into the grid are gone, while the caption is kept with its apostrophe,
    // which has to survive the SQL text.
    EXPECT_EQ(rows.at(1), QStringLiteral("custName|客户名称|业主's名|字符串|100"));
    // A custom field has no default caption, hence the empty second part. Its name is the prefix,
    // the table name and a four-digit number.
    EXPECT_EQ(rows.at(13), QStringLiteral("KPCTMFLDcustomer0001||面积说明|字符串|100"));
    EXPECT_TRUE(columnsOf(QStringLiteral("customer")).contains(QStringLiteral("kpctmfldcustomer0001")));
    // the page and the definitions show the stored configuration
    ASSERT_EQ(g->GetItemCount(), 14);
    // An added row has an empty row ID until it is saved. The name found here is what lets the
    // next save treat the row as an existing field instead of creating another column.
    EXPECT_EQ(g->GetRowID(13), QStringLiteral("KPCTMFLDcustomer0001"));
    EXPECT_EQ(FindField(GetDOFields(43), QStringLiteral("custName"))->fldCNName, QStringLiteral("业主's名"));
    ASSERT_TRUE(FindField(GetDOFields(43), QStringLiteral("KPCTMFLDcustomer0001")));

    // it may grow (text of 300: a long text on SQLite, an altered column on PostgreSQL), not shrink
    g->SetItemText(13, P::COL_LENGTH, QStringLiteral("300"));
    EXPECT_EQ(save(p.get()), QStringList{"保存成功！"});
    EXPECT_EQ(stored(QStringLiteral("customer")).at(13), QStringLiteral("KPCTMFLDcustomer0001||面积说明|字符串|300"));
    // The value of 300 characters shows that the column itself has grown: PostgreSQL would reject
    // it in a varchar(100).
    run(QStringLiteral("insert into customer (custId,custName,KPCTMFLDcustomer0001) values ('C1','甲','%1')").arg(QString(300, u'x')));
    g->SetItemText(13, P::COL_LENGTH, QStringLiteral("200"));
    const QStringList refused = save(p.get());
    // 200 is less than the stored 300, so the save stops. Messages count rows from 1, so grid
    // index 13 is named as row 14.
    EXPECT_EQ(refused, QStringList{"第 14 行字段 面积说明 的原数据长度是 300，新设长度不能小于该值，请重新填写第 14 行的数据长度！"});
    EXPECT_EQ(g->GetEditRow(), 13);
    EXPECT_EQ(g->GetEditCol(), int(P::COL_LENGTH));
    // a second new field takes the next number
    g->SetItemText(13, P::COL_LENGTH, QStringLiteral("300"));
    addCustom(p.get(), u"金额", u"货币", u"18,2");
    // Right alignment avoids the question about left-aligned numbers, which would add a second box
    // to the expected list.
    g->SetItemText(14, P::COL_ALIGN, QStringLiteral("居右"));
    EXPECT_EQ(save(p.get()), QStringList{"保存成功！"});
    EXPECT_EQ(stored(QStringLiteral("customer")).at(14), QStringLiteral("KPCTMFLDcustomer0002||金额|货币|18,2"));
    // The data entered before the second field was added must still be there after the schema
    // change.
    EXPECT_EQ(one(QStringLiteral("select KPCTMFLDcustomer0001 from customer")), QString(300, u'x'));

    // restoring the defaults takes both columns away again
    MessageBoxScript boxes;
    // The first OK confirms the restore, the second closes the box that reports the result.
    boxes.answer(IDOK).answer(IDOK);
    p->OnRestoreDefCfg();
    EXPECT_FALSE(columnsOf(QStringLiteral("customer")).contains(QStringLiteral("kpctmfldcustomer0002")));
}

TEST_P(ModCfgSaveTest, RowRulesRefuseWithTheirMessageOnTheCell)
{
    // An initializer_list only refers to its array. The arrays live as long as cases because they
    // are written inside its braces; a Case copied out of this scope would be left with a dangling
    // list.
    struct Case {
        std::initializer_list<std::pair<int, const char16_t *>> cells;   // of a new row (caption "新字段")
        const char16_t *message;   // %1 is the row number
        // The column where the edit cell must open. It can differ from the column that caused the
        // refusal: a date type with length 10 is reported on the length.
        int col;
    };
    // Each entry must yield exactly one box, so the order of the checks matters too: the 整数, 货币
    // and 小数 entries keep left alignment, and their length message has to come before the
    // alignment question. Some values traced: "5，6" has a full-width comma and asks for 6 decimals
    // in 5 digits; with length 4, 大户 fits with 4 bytes but 特大客户 needs 8; the default 甲乙丙 needs 6.
    const Case cases[] = {
        {{{P::COL_CTM_NAME, u""}}, u"自定义字段必须设置定制名称，请填写第 %1 行的定制名称！", P::COL_CTM_NAME},
        {{{P::COL_CTM_NAME, u"面积[平米]"}}, u"“定制名称”不能包含中括号和英文小括号，请重新填写第 %1 行的“定制名称”！", P::COL_CTM_NAME},
        {{{P::COL_CTM_NAME, u"客户名称"}}, u"第 %1 行的“定制名称”与第 2 行的“默认名称”重复，请重新填写第 %1 行的“定制名称”！", P::COL_CTM_NAME},
        {{{P::COL_TYPE, u""}}, u"数据类型不能为空，请填写第 %1 行的数据类型！", P::COL_TYPE},
        {{{P::COL_LENGTH, u""}}, u"数据长度不能为空，请填写第 %1 行的数据长度！", P::COL_LENGTH},
        {{{P::COL_LENGTH, u"abc"}}, u"字符串的长度必须是1-8000之间的整数，请重新填写第 %1 行的数据长度！", P::COL_LENGTH},
        {{{P::COL_LENGTH, u"8001"}}, u"字符串的长度必须是1-8000之间的整数，请重新填写第 %1 行的数据长度！", P::COL_LENGTH},
        {{{P::COL_LENGTH, u"1234567890,1234567"}}, u"数据长度的位数不能大于15，请重新填写第 %1 行的数据长度！", P::COL_LENGTH},
        {{{P::COL_TYPE, u"日期"}, {P::COL_LENGTH, u"10"}, {P::COL_ALIGN, u"居中"}}, u"日期型字段的长度必须是22，请重新填写第 %1 行的数据长度！", P::COL_LENGTH},
        {{{P::COL_TYPE, u"月份"}, {P::COL_LENGTH, u"7"}}, u"月份型字段的长度必须是16，请重新填写第 %1 行的数据长度！", P::COL_LENGTH},
        {{{P::COL_TYPE, u"整数"}, {P::COL_LENGTH, u"11"}}, u"整数的长度必须是1-10之间的整数，请重新填写第 %1 行的数据长度！", P::COL_LENGTH},
        {{{P::COL_TYPE, u"货币"}, {P::COL_LENGTH, u"18"}}, u"货币型字段的小数位数必须是2，请重新填写第 %1 行的数据长度！", P::COL_LENGTH},
        {{{P::COL_TYPE, u"小数"}, {P::COL_LENGTH, u"5，6"}}, u"小数或货币位数不能超过数据的总长度，请重新填写第 %1 行的数据长度！", P::COL_LENGTH},
        {{{P::COL_WIDTH, u"1001"}}, u"第 %1 行的显示宽度设置不正确，显示宽度必须是0-1000之间的整数！", P::COL_WIDTH},
        {{{P::COL_ALIGN, u""}}, u"对齐方式不能为空，请选择第 %1 行的对齐方式！", P::COL_ALIGN},
        {{{P::COL_MANDATORY, u""}}, u"是否必填属性不能为空，请选择第 %1 行的是否必填属性！", P::COL_MANDATORY},
        {{{P::COL_MANDATORY, u"是"}, {P::COL_SHOW, u"否"}}, u"第 %1 行的是否必填属性为是，这种情况下是否显示属性也必须设置为是！", P::COL_SHOW},
        {{{P::COL_LENGTH, u"4"}, {P::COL_SELECT, u"大户|特大客户"}}, u"第 %1 行下拉表选项中每项的长度不能超过 4 字节，请重新设置第 %1 行的下拉列表选项！", P::COL_SELECT},
        {{{P::COL_LENGTH, u"4"}, {P::COL_DEFVAL, u"甲乙丙"}},
         u"第 %1 行的默认值设置不正确，默认值的长度不能超过字段长度（该字段的长度是 4 个字节）！\n\n提示：每个汉字占两个字节", P::COL_DEFVAL},
        {{{P::COL_SELECT, u"甲|乙"}, {P::COL_DEFVAL, u"丙"}}, u"第 %1 行的默认值配置不正确，有下拉列表选项的情况下默认值必须是下拉列表选项中的一项！", P::COL_DEFVAL},
        {{{P::COL_MANDATORY, u"是"}, {P::COL_INP_RO, u"是"}},
         u"第 %1 行的是否必填设置为是，且没有设置默认值\n\n这种情况下不能把录入时只读设置为是，请重新设置！", P::COL_INP_RO},
        {{{P::COL_CTM_COL, u"4"}}, u"第 %1 行的定制列数设置不正确，定制列数必须是1-3之间的整数！", P::COL_CTM_COL},
        {{{P::COL_CTM_ROW, u"11"}}, u"第 %1 行的定制行数设置不正确，定制行数必须是1-10之间的整数！", P::COL_CTM_ROW},
    };
    auto p = page(43);
    CAdvListCtrl *g = p->Grid();
    for (const Case &c : cases) {
        // A fresh row for each case, so that defaults not named in the case are the same every
        // time.
        const int r = addCustom(p.get(), u"新字段");
        setCells(g, r, c.cells);
        // The page has 13 system rows, so the new row has index 13 and %1 becomes 14. The message
        // about a repeated caption contains the marker twice.
        EXPECT_EQ(save(p.get()), QStringList{QString::fromUtf16(c.message).replace(QStringLiteral("%1"), QString::number(r + 1))})
            << qPrintable(QString::fromUtf16(c.message));
        EXPECT_EQ(g->GetEditRow(), r);
        EXPECT_EQ(g->GetEditCol(), c.col);
        // The refused row was never stored, so removing it from the grid is enough. Left in place,
        // it would make the next save fail on the old fault or on the repeated caption.
        g->DeleteRow(quint32(r));
    }
    // 127 bytes at most, an ideograph counting two
    const int c = addCustom(p.get(), u"新字段");
    // 63 ideographs of two bytes and one letter make 127 bytes, the longest caption accepted.
    g->SetItemText(c, P::COL_CTM_NAME, QString(63, u'名') + QStringLiteral("x"));
    EXPECT_EQ(save(p.get()).value(0), QStringLiteral("保存成功！"));
    {
        // The save above was accepted and stored the field, so a deletion from the grid alone
        // would not undo it.
        MessageBoxScript boxes;   // the defaults again: the column goes
        boxes.answer(IDOK).answer(IDOK);
        p->OnRestoreDefCfg();
    }
    const int c2 = addCustom(p.get(), u"新字段");
    // 64 ideographs make 128 bytes, one over the limit.
    g->SetItemText(c2, P::COL_CTM_NAME, QString(64, u'名'));
    EXPECT_EQ(save(p.get()), QStringList{QStringLiteral("第 %1 行的定制名称设置不正确，定制名称的长度不能超过127 个字节！\n\n提示：每个汉字占两个字节").arg(c2 + 1)});
    g->DeleteRow(quint32(c2));
    // the precision limit of the engine
    const int r = addCustom(p.get(), u"新字段", u"小数", u"30,2");
    g->SetItemText(r, P::COL_ALIGN, QStringLiteral("居右"));
    // 30 digits exceed the 28 allowed on SQLite, while PostgreSQL takes them. The same row is
    // therefore refused on one engine and stored on the other.
    EXPECT_EQ(save(p.get()), pg() ? QStringList{"保存成功！"}
                                  : QStringList{QStringLiteral("小数或货币的长度必须是1-28之间的整数，请重新填写第 %1 行的数据长度！").arg(r + 1)});
}

TEST_P(ModCfgSaveTest, CaptionsQuestionsAndKindsOfTables)
{
    auto p = page(43);
    CAdvListCtrl *g = p->Grid();
    // two rows with one custom caption: the later row is named
    g->SetItemText(2, P::COL_CTM_NAME, QStringLiteral("客户"));
    g->SetItemText(4, P::COL_CTM_NAME, QStringLiteral("客户"));
    // Grid rows 2 and 4 appear as 3 and 5. The message and the edit cell both point to the later
    // one.
    EXPECT_EQ(save(p.get()), QStringList{"第 5 行的“定制名称”与第 3 行的“定制名称”重复，请重新填写第 5 行的“定制名称”！"});
    EXPECT_EQ(g->GetEditRow(), 4);
    // An empty custom caption ends the conflict; otherwise the later saves would stop here.
    g->SetItemText(4, P::COL_CTM_NAME, QString());
    // a number aligned left: the question, No keeps the page without a further box
    const int r = addCustom(p.get(), u"人数", u"整数", u"5");
    {
        // save() answers OK to everything, so the question needs its own script.
        MessageBoxScript boxes;
        boxes.answer(IDNO);
        p->OnSaveFieldCfg();
        EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("数字或货币字段通常都是居右对齐，确定第 %1 行的对齐方式为“居左”吗？").arg(r + 1)});
        // MB_DEFBUTTON2 makes No the default, so a hasty Enter does not confirm the unusual
        // alignment.
        EXPECT_EQ(boxes.last().type, unsigned(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2));
    }
    // Nothing was stored for the table before, so an empty list proves that No stops the save
    // before its first row is written.
    EXPECT_EQ(stored(QStringLiteral("customer")), QStringList());
    {
        MessageBoxScript boxes;
        boxes.answer(IDYES).answer(IDOK);
        p->OnSaveFieldCfg();
        EXPECT_EQ(boxes.texts().last(), QStringLiteral("保存成功！"));
    }
    EXPECT_EQ(stored(QStringLiteral("customer")).last(), QStringLiteral("KPCTMFLDcustomer0001||人数|整数|5"));

    // a detail table takes no new picture or separator; its key and link rows are stored first
    p->LoadFieldCfg(46);
    // The new row keeps the same caption in both rounds, and it is removed at the end of each so
    // that the valid save further down is not refused.
    for (const char16_t *type : {u"图片", u"分隔条"}) {
        const int d = addCustom(p.get(), u"附图", type, u"100");
        EXPECT_EQ(save(p.get()), QStringList{QStringLiteral("细表的数据类型不能配置成“%1”型，请重新填写第 %2 行的数据类型！")
                                                 .arg(QString::fromUtf16(type)).arg(d + 1)});
        g->DeleteRow(quint32(d));
    }
    // the bill's detail query takes the new caption
    CKpRs rs;
    // The view's definitions are loaded before the save, so the check on visitor below shows that
    // saving the table refreshes definitions already in memory.
    ASSERT_TRUE(EnsureDOLoaded(47, rs));
    g->SetItemText(2, P::COL_CTM_NAME, QStringLiteral("客服"));
    EXPECT_EQ(save(p.get()), QStringList{"保存成功！"});
    const QStringList det = stored(QStringLiteral("custConsulDet"));
    // Five rows from the grid, and before them the key and the link field, which the page does not
    // list.
    ASSERT_EQ(det.size(), 7);
    EXPECT_EQ(det.at(0), QStringLiteral("custConsulDetId|编号||整型|20"));
    EXPECT_EQ(det.at(1), QStringLiteral("custConsulId|咨询单号||字符串|20"));
    EXPECT_EQ(FindField(GetDOFields(47), QStringLiteral("visitor"))->fldCNName, QStringLiteral("客服"));

    // a view: rows, no schema statement
    p->LoadFieldCfg(47);
    ASSERT_GT(g->GetItemCount(), 0);
    g->SetItemText(0, P::COL_CTM_NAME, QStringLiteral("回访日"));
    EXPECT_EQ(save(p.get()), QStringList{"保存成功！"});
    // The view also stores one row more than its grid shows.
    EXPECT_EQ(stored(QStringLiteral("v_custConsulDet_dq")).size(), g->GetItemCount() + 1);
}

TEST_P(ModCfgSaveTest, StaleRowsAndFailedStatements)
{
    // a stored row of a field the definition no longer has is dropped from the save
    addRow(QStringLiteral("customer"), QStringLiteral("custId"), QStringLiteral("客户编号"), QString());
    addRow(QStringLiteral("customer"), QStringLiteral("oldField"), QStringLiteral("旧字段"), QString());
    addRow(QStringLiteral("customer"), QStringLiteral("custName"), QStringLiteral("客户名称"), QStringLiteral("业主"));
    CKpRs rs;
    // addRow writes only to the configuration table, so the definitions in memory are loaded again
    // before the page is opened.
    ASSERT_TRUE(LoadDOFields(43, rs, false));
    auto p = page(43);
    // The page still lists the stale field; it is the save that leaves it out.
    ASSERT_EQ(rowIDs(p->Grid()), (QStringList{"custId", "oldField", "custName"}));
    EXPECT_EQ(save(p.get()), QStringList{"保存成功！"});
    // Two rows, not 13: once a configuration is stored, a save does not add the definition's other
    // fields to it.
    EXPECT_EQ(stored(QStringLiteral("customer")),
              (QStringList{"custId|客户编号||字符串|20", "custName|客户名称|业主|字符串|100"}));

    // a failed statement (the column of a deleted custom field is missing): nothing changes
    addRow(QStringLiteral("customer"), QStringLiteral("KPCTMFLDcustomer0001"), QString(), QStringLiteral("面积"));
    ASSERT_TRUE(LoadDOFields(43, rs, true));
    p->LoadFieldCfg(43);
    ASSERT_EQ(p->Grid()->GetItemCount(), 3);
    p->Grid()->CheckItem(2, 1);
    {
        MessageBoxScript boxes;
        boxes.answer(IDYES);
        p->OnDelFld();
    }
    // Deleting on the page only notes the name. The column is dropped by the next save, which is
    // where the failure below arises.
    ASSERT_EQ(p->DeletedCustomFields(), QStringList{"KPCTMFLDcustomer0001"});
    // A failed statement can bring up a database error box before the final one, so only the last
    // text is compared.
    const QStringList texts = save(p.get());
    EXPECT_EQ(texts.last(), QStringLiteral("保存失败！"));
    // Both system rows and the custom one are still stored, so the rows written by the failed save
    // were rolled back.
    EXPECT_EQ(stored(QStringLiteral("customer")).size(), 3);
    EXPECT_EQ(p->Grid()->GetItemCount(), 2);   // the page keeps the user's edits
}

TEST_P(ModCfgSaveTest, CustomColumnsOfTheConfigForANewAccountSet)
{
    auto p = page(43);
    addCustom(p.get(), u"面积说明");
    EXPECT_EQ(save(p.get()), QStringList{"保存成功！"});
    const QStringList sql = KP_CtmColumnsOfConfig(g_pDataAgent);
    ASSERT_EQ(sql.size(), 1);
    // The statement keeps its bracketed names, but the type is already chosen for the engine:
    // varchar(100) or text(100).
    EXPECT_EQ(sql.first(), pg() ? QStringLiteral("alter table [customer] add  [KPCTMFLDcustomer0001] varchar(100) null")
                                : QStringLiteral("alter table [customer] add column [KPCTMFLDcustomer0001] text(100) null"));
    QString last;
    // last is both input and output. Counting starts from the name passed in: an empty one gives
    // 0001 although that field is already stored, so a caller that wants a free name has to pass
    // the highest one in use.
    ASSERT_EQ(CPageFields::GetNextCtmFldName(43, last), 1);
    EXPECT_EQ(last, QStringLiteral("KPCTMFLDcustomer0001"));
    last = QStringLiteral("KPCTMFLDcustomer0009");
    // The number is raised with its carry and keeps four digits, from 0009 to 0010.
    ASSERT_EQ(CPageFields::GetNextCtmFldName(43, last), 1);
    EXPECT_EQ(last, QStringLiteral("KPCTMFLDcustomer0010"));
    last = QStringLiteral("KPCTMFLDcustomer");
    // A name that ends without a number cannot be counted on, and the call returns 0.
    EXPECT_EQ(CPageFields::GetNextCtmFldName(43, last), 0);
}

// ---- the attribute page ----

TEST_P(ModCfgSaveTest, AttributesInsertThenUpdate)
{
    CPageModAttr page(nullptr);
    // The controls have to exist before LoadModAttr can fill them for the checks below.
    page.EnsureCreated();
    page.LoadModAttr(43);
    // a bill-number key: system numbering by default, both buttons offered
    EXPECT_TRUE(page.Button(CPageModAttr::IDC_AUTO_NO)->isChecked());
    EXPECT_TRUE(page.Button(CPageModAttr::IDC_MANUAL_NO)->isEnabled());
    EXPECT_TRUE(page.Button(CPageModAttr::IDC_PRINT_NORMAL)->isChecked());
    // The choice of print form stays disabled until save-and-print is ticked.
    EXPECT_FALSE(page.Button(CPageModAttr::IDC_PRINT_NORMAL)->isEnabled());
    // The attachment box is absent while g_bAttachFunc is 0; the last test switches it on.
    EXPECT_FALSE(page.Control(CPageModAttr::IDC_ATTACH));
    EXPECT_EQ(page.Grid()->GetItemCount(), 0);
    page.Button(CPageModAttr::IDC_MANUAL_NO)->setChecked(true);
    page.Button(CPageModAttr::IDC_SV_PRINT)->setChecked(true);
    // setChecked does not emit a click, so the handler that enables the print choices is called
    // directly.
    page.OnSvAndPrint();
    EXPECT_TRUE(page.Button(CPageModAttr::IDC_PRINT_NORMAL)->isEnabled());
    EXPECT_FALSE(page.Button(CPageModAttr::IDC_PRINT_ST)->isEnabled());   // no receipt flag
    {
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        page.SaveModAttr();
        EXPECT_EQ(boxes.last().text, QStringLiteral("保存成功！"));
    }
    EXPECT_EQ(one(QStringLiteral("select count(*) from _tq_sysModCfg where doName='customer'")), QStringLiteral("1"));
    EXPECT_EQ(one(QStringLiteral("select getNoWay from _tq_sysModCfg where doName='customer'")), QStringLiteral("1"));
    // saved again: an update
    page.Button(CPageModAttr::IDC_AUTO_NO)->setChecked(true);
    {
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        page.SaveModAttr();
    }
    // One string checks both facts: "1:0" means a single row, now with system numbering. max() is
    // there because the query counts without grouping.
    EXPECT_EQ(one(QStringLiteral("select count(*) || ':' || max(getNoWay) from _tq_sysModCfg where doName='customer'")),
              QStringLiteral("1:0"));

    // a row made meanwhile (as the approval page does) is updated, never doubled; stored values clamp
    page.LoadModAttr(395);
    EXPECT_TRUE(page.Button(CPageModAttr::IDC_AUTO_NO)->isChecked());
    EXPECT_FALSE(page.Button(CPageModAttr::IDC_AUTO_NO)->isEnabled());   // an automatic key
    // The page was loaded while custType had no row. The save must look for the row again instead
    // of relying on what it found at load time.
    run(QStringLiteral("insert into _tq_sysModCfg (doName,getNoWay,useSvAndPrint,defPrintST,enableAttach,autoSMSToNextAuditor) "
                       "values ('custType',0,0,1,0,1)"));
    page.Button(CPageModAttr::IDC_SV_PRINT)->setChecked(true);
    {
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        page.SaveModAttr();
    }
    // Still one row; save-and-print went from 0 to 1, and the autoSMSToNextAuditor value written
    // by the other side is kept.
    EXPECT_EQ(one(QStringLiteral("select count(*) || ':' || max(useSvAndPrint) || ':' || max(autoSMSToNextAuditor) from "
                                 "_tq_sysModCfg where doName='custType'")),
              QStringLiteral("1:1:1"));
    // Neither 2 nor -1 is a regular switch value; both must show as ticked.
    run(QStringLiteral("update _tq_sysModCfg set useSvAndPrint=2, defPrintST=-1 where doName='custType'"));
    page.LoadModAttr(395);
    EXPECT_TRUE(page.Button(CPageModAttr::IDC_SV_PRINT)->isChecked());
    EXPECT_TRUE(page.Button(CPageModAttr::IDC_PRINT_ST)->isChecked());
}

TEST_P(ModCfgSaveTest, DetailTablesOfABill)
{
    CPageModAttr page(nullptr);
    page.EnsureCreated();
    page.LoadModAttr(45);
    CAdvListCtrl *g = page.Grid();
    ASSERT_EQ(g->GetItemCount(), 1);
    EXPECT_EQ(g->GetItemText(0, 1) + u'|' + g->GetItemText(0, 2) + u'|' + g->GetItemText(0, 3) + u'|' + g->GetItemText(0, 4),
              QStringLiteral("咨询回访记录||是|5"));
    EXPECT_EQ(g->GetRowID(0), QStringLiteral("custConsulDet"));
    // The cases run in sequence on one row. The caption limit counts characters here, not bytes:
    // 63 ideographs pass and 64 do not. The row count is tried at 0, 1, 100 and 101 around its
    // limits, and col -1 marks an accepted save.
    struct Case { QString caption; const char16_t *rows; const char16_t *message; int col; } cases[] = {
        {QString(64, u'名'), u"5", u"定制细表名称的长度不能超过 63 个字，请重新填写第 1 行的定制细表名称！", CPageModAttr::COL_CTM_NAME},
        {QString(63, u'名'), u"0", u"默认行数必须是1-100之间的整数，请重新填写第 1 行的默认行数！", CPageModAttr::COL_ROWS},
        {QString(63, u'名'), u"101", u"默认行数必须是1-100之间的整数，请重新填写第 1 行的默认行数！", CPageModAttr::COL_ROWS},
        {QString(63, u'名'), u"100", u"保存成功！", -1},
        {QStringLiteral("回访's记录"), u"1", u"保存成功！", -1},
    };
    for (const Case &c : cases) {
        g->SetItemText(0, CPageModAttr::COL_CTM_NAME, c.caption);
        g->SetItemText(0, CPageModAttr::COL_ROWS, QString::fromUtf16(c.rows));
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        page.SaveModAttr();
        EXPECT_EQ(boxes.last().text, QString::fromUtf16(c.message));
        if (c.col >= 0) {
            EXPECT_EQ(g->GetEditCol(), c.col);
        } else {
            // Reading the values back shows that the second accepted save replaced the first, and
            // that the apostrophe in the caption arrives unchanged.
            EXPECT_EQ(one(QStringLiteral("select ctmDtCNName || ':' || defRowCount from _tq_sysModDTCfg where doName='custConsul'")),
                      c.caption + u':' + QString::fromUtf16(c.rows));
        }
    }
    // The arguments are the detail table first, then its bill.
    EXPECT_EQ(GetCtmDetailName(46, 45), QStringLiteral("回访's记录"));
    // the stored rows are what the page shows next
    page.LoadModAttr(45);
    EXPECT_EQ(g->GetItemText(0, 2), QStringLiteral("回访's记录"));
    EXPECT_EQ(g->GetItemText(0, 4), QStringLiteral("1"));
    ModAttrInfo m;
    ASSERT_TRUE(ReadModAttr(45, m));
    // The numbering way was never touched in this test, so the saved attributes hold its default
    // of 0.
    EXPECT_EQ(m.getNoWay, 0);
}

TEST_P(ModCfgSaveTest, AttachmentSwitchMakesABillAndRefreshesBillInfo)
{
    // Set before the page is constructed, because the page takes its template from this switch. It
    // is a global, so the test sets it back at the end.
    g_bAttachFunc = 1;
    // Two bills are entered so that the checks can tell an update of the saved object from one
    // that touches every row.
    run(QStringLiteral("insert into billInfo (doName,billName,enableAttach) values ('customer','客户信息',0)"));
    run(QStringLiteral("insert into billInfo (doName,billName,enableAttach) values ('custConsul','客户咨询',0)"));
    CPageModAttr page(nullptr);
    EXPECT_EQ(page.TemplateID(), int(CPageModAttr::IDD_ATTACH));
    page.EnsureCreated();
    page.LoadModAttr(43);
    ASSERT_TRUE(page.Button(CPageModAttr::IDC_ATTACH));
    page.Button(CPageModAttr::IDC_ATTACH)->setChecked(true);
    {
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        page.SaveModAttr();
        EXPECT_EQ(boxes.last().text, QStringLiteral("保存成功！"));
    }
    // Allowing attachments turns the single table, kind 0, into a bill, kind 2, in the catalogue
    // held in memory. Clearing the box below turns it back.
    EXPECT_EQ(g_arrViewAttr[43].viewKind, 2);
    EXPECT_EQ(one(QStringLiteral("select enableAttach from billInfo where doName='customer'")), QStringLiteral("1"));
    EXPECT_EQ(one(QStringLiteral("select enableAttach from billInfo where doName='custConsul'")), QStringLiteral("0"));
    page.Button(CPageModAttr::IDC_ATTACH)->setChecked(false);
    {
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        page.SaveModAttr();
    }
    EXPECT_EQ(g_arrViewAttr[43].viewKind, 0);
    // The catalogue is shared by the tests of this program, so the kind is reset even when the
    // expectation above has failed.
    g_arrViewAttr[43].viewKind = 0;
    g_bAttachFunc = 0;
}
