// INSERT and UPDATE from form pages: statements from page values, run on both engines and read back.
#include "tests/common/MessageBoxScript.h"
#include "tests/common/TemplateAgentTest.h"
#include "tests/core/forms/fhelp_fixture.h"
#include "tests/core/views/ViewFixture.h"

#include "core/base/KpDOHooker.h"
#include "core/save/DOSave.h"
#include "core/data/KpRs.h"
#include "core/data/MD5Checksum.h"
#include "core/devices/SmsClient.h"
#include "core/forms/FormEnv.h"
#include "core/forms/FormRows.h"
#include "core/forms/FormSql.h"
#include "platform/html/DomDocument.h"

#include <QScopeGuard>
#include <gtest/gtest.h>

namespace formsql_test {

using fhelp::F;
using kp::html::DomDocument;
using Inputs = QList<QPair<QString, QString>>;

// The page the form rows write for doid (the modify page of record when given) with the inputs typed;
// a control the rows do not write (print-only, the auto number of an input page) is forged.
void writeFormPage(DomDocument &page, quint32 doid, const Inputs &inputs, CKpRs *record = nullptr)
{
    // The asserts below return only from this helper, which is why it is void. A caller carries on
    // after a failure here, so the first reported failure is the one to read.
    QString js;
    QString rows = record ? GetModifyFieldRowsHtml(*record, js, doid, 0) : GetInputFieldRowsHtml(js, doid);
    // The test looks for the exact markup name='x' in the generated rows. An input whose control
    // is already there keeps the generated one, and only a missing one gets a plain text input, so
    // a name never ends up on the page twice through this loop.
    for (const auto &p : inputs)
        if (!rows.contains(QStringLiteral("name='%1'").arg(p.first)))
            rows += QStringLiteral("<tr><td><input name='%1' onfocus='1'></td></tr>").arg(p.first);
    ASSERT_EQ(page.writePage(QStringLiteral("<html><body><form name=frmMain><table>") + rows +
                             QStringLiteral("</table></form></body></html>")),
              1);
    // Values are set through the DOM rather than pasted into the markup, so quotes, control
    // characters and a value of a million characters reach the statement builder exactly as given.
    for (const auto &p : inputs) {
        const auto e = page.element(p.first);
        ASSERT_TRUE(e) << qPrintable(p.first);
        page.setAttribute(e, QStringLiteral("value"), p.second);
    }
}

// The first field conditions the UPDATE itself.
class KeyHooker : public CKpDOHooker
{
public:
    // Called with the field being processed. Returning 0 leaves it to the normal handling.
    // Returning 1 after extending where makes this condition stand in place of the one built from
    // the caller's key, as the end of UpdateStatements checks.
    int ProcUpdate(QString &, QString &where, _st_adbdd_field_ *field, QStringList &statements) override
    {
        // Only the key column is taken over, so the other fields still go through the normal SET
        // list.
        if (field->fldName != QLatin1String("id"))
            return 0;
        where += QStringLiteral("[id]=") + keyText;
        statements << QStringLiteral("extra");
        return 1;
    }
    // Appended to the condition without quotes, so it must hold the text of a number, as the id
    // column is a counter.
    QString keyText;
};

// Fixture with one table, formRec, and one object definition, number 1, that has a field for each
// kind of value. A test types values with write(), builds a statement from the shared page, then
// runs it and reads the row back with stored(). Each write() replaces the page, so a statement
// must be built before the next one.
class FormSql : public TemplateAgentTest
{
protected:
    void SetUp() override
    {
        // A skip or fatal failure inside the base setup does not leave this function by itself,
        // hence the test after it. Without the early return the statements below would run with no
        // usable agent.
        SetUpTemplateAgent(QStringLiteral("formsql"), {});
        if (IsSkipped() || HasFatalFailure())
            return;
        {
            // The table may not exist yet, so the drop is allowed to fail: its result is ignored
            // and message boxes are answered. The script lives only in this block, so it does not
            // also answer boxes raised by the create statement.
            kp::test::MessageBoxScript quiet;
            quiet.answerRest(1);
            agent->Execute(QStringLiteral("drop table formRec"));
        }
        run(QStringLiteral("create table formRec (id COUNTER NOT NULL PRIMARY KEY, billNo TEXT(20), name TEXT(50), "
                           "amt DOUBLE, qty LONG, opt TEXT(20), d DATETIME, dt DATETIME, tm TEXT(8), mon TEXT(7), "
                           "pwd TEXT(32), pwdPlain TEXT(32), chk TEXT(2), memo TEXT(50), operator TEXT(20))"));
        // The numeric key. It is absent from the column list of an insert, and in an update it
        // appears only in the condition, never in the SET list.
        _st_adbdd_field_ id = F("id", "int", "编号");
        id.keyType = u'1';
        id.inputCtrl = QStringLiteral("hidden");
        // The record number. An insert takes it from the caller's argument, not from the page,
        // while an update writes the page's value back.
        _st_adbdd_field_ bill = F("billNo", "varchar", "单号");
        bill.keyType = u'2';
        _st_adbdd_field_ opt = F("opt", "varchar", "可空");
        opt.optional = QStringLiteral("true");
        // An encrypted password: a typed value is stored as its MD5 digest, and an empty one drops
        // the column from the update. The digest is 32 hex characters, more than the 20 bytes that
        // the refusals below show as the limit of a field with no length of its own, so the length
        // is set here.
        _st_adbdd_field_ pwd = F("pwd", "varchar", "密码");
        pwd.inputCtrl = QStringLiteral("password");
        pwd.optional = QStringLiteral("true");
        pwd.length = QStringLiteral("32");   // the digest is stored
        // The notEnc part of the control text makes the value go into the statement as typed, in
        // contrast to the field above.
        _st_adbdd_field_ plain = F("pwdPlain", "varchar", "明文");
        plain.inputCtrl = QStringLiteral("password|notEnc");
        plain.optional = QStringLiteral("true");
        _st_adbdd_field_ chk = F("chk", "varchar", "选中");
        chk.inputCtrl = QStringLiteral("checkbox");
        chk.attrText = QStringLiteral("1");   // the ticked value
        // Print-only fields stay out of both statements even when the page holds a value and the
        // table has a column of that name.
        _st_adbdd_field_ po = F("memo", "printonly", "打印");
        // The order of this list is the order of the columns in the generated statements, so
        // moving an entry changes the expected SQL texts in both tests.
        QList<_st_adbdd_field_> fields = {id, bill, F("name", "varchar", "名称"), F("amt", "money", "金额"),
                                          F("qty", "int", "数量"), opt, F("d", "date", "日期"),
                                          F("dt", "datetime", "时间"), F("tm", "time", "时刻"), F("mon", "month", "月份"),
                                          pwd, plain, chk, po, F("Operator", "varchar", "操作员")};
        // Only fields with no setting are filled in, so that a test can type a few values and
        // leave the rest empty without being refused.
        for (auto &f : fields)
            if (f.optional.isEmpty())
                f.optional = QStringLiteral("true");
        // This relies on the name field standing at index 2 of the list above. It has to follow
        // the loop, which sets the field to optional first.
        fields[2].optional = QStringLiteral("false");   // name is required
        cat.add(1, "formRec", fields);
        // The quote in the user name shows that the operator value is escaped like typed text: it
        // must arrive in the statement as 'O''Neil'.
        g_strCurrUserName = QStringLiteral("O'Neil");
    }
    void TearDown() override
    {
        // The hooker of UpdateStatements is a local of that test and is already destroyed here, so
        // the catalog's pointer is cleared before the base class tears down.
        cat.va[1].hooker = nullptr;
        TemplateAgentTest::TearDown();
    }

    // Writes the page of object 1. A non-empty optExtAttr is put on the control of opt as an extra
    // attribute, which lets a page require a field that the definition leaves optional.
    void write(const Inputs &inputs, const QString &optExtAttr = QString(), CKpRs *record = nullptr)
    {
        writeFormPage(page, 1, inputs, record);
        if (!optExtAttr.isEmpty())
            page.setAttribute(page.element(QStringLiteral("opt")), QStringLiteral("kpExtAttr"), optExtAttr);
    }
    // Gives the name of the focused control, or an empty string when nothing has the focus.
    QString focused()
    {
        const auto f = page.focusedElement();
        return f ? page.attribute(f, QStringLiteral("name")) : QString();
    }
    // Runs the statement and reads the row back: column -> text.
    QHash<QString, QString> stored(const QString &sql, const QString &where)
    {
        EXPECT_EQ(agent->Execute(sql), 1) << qPrintable(sql);
        return read(where);
    }
    // An empty hash means that no row matched, and value() then gives empty text for each column.
    // A check for an empty column therefore proves something only beside a check for a filled one.
    QHash<QString, QString> read(const QString &where)
    {
        CKpRs rs;
        QHash<QString, QString> out;
        EXPECT_TRUE(rs.GetRs(QStringLiteral("select * from formRec where ") + where));
        if (rs.IsEOF())
            return out;
        // Columns are read by name, so their order in the table does not matter. memo is left out
        // because the statements do not write it.
        for (const char *c : {"id", "billNo", "name", "amt", "qty", "opt", "d", "dt", "tm", "mon", "pwd", "pwdPlain",
                              "chk", "operator"}) {
            QString v;
            rs.GetFldVal(QString::fromLatin1(c), v);
            out.insert(QString::fromLatin1(c), v);
        }
        return out;
    }

    fhelp::Catalog cat;
    DomDocument page;
};

TEST_P(FormSql, InsertStatements)
{
    // Each value takes a different path: opt is empty and drops out of the insert, 8:05 gains
    // seconds, the checkbox text \"..\" is stored as one dot, memo is print-only, and the typed
    // Operator gives way to the current user.
    const Inputs full = {{"name", "O'Brien"}, {"amt", "12.5"}, {"qty", "3"}, {"opt", ""}, {"d", "2024/3/5"},
                         {"dt", "2024-3-5 8:05"}, {"tm", "8:05"}, {"mon", "2024/3"}, {"pwd", "secret"},
                         {"pwdPlain", "open"}, {"chk", ".."}, {"memo", "x"}, {"Operator", "forged"}};
    write(full);
    QStringList extra;
    const QString sql = CreateInsertSql(extra, QStringLiteral("B'1"), 1, &page);
    const QString md5 = CMD5Checksum::DigestHexOfText(QStringLiteral("secret"));
    // The whole text is compared, so column order, quoting and literal forms are all pinned.
    // Numbers stand without quotes, 2024/3/5 becomes '2024-03-05', and 2024-3-5 8:05 becomes
    // '2024-03-05 08:05:00'.
    EXPECT_EQ(sql, QStringLiteral("insert into formRec ([billNo],[name],[amt],[qty],[d],[dt],[tm],[mon],[pwd],[pwdPlain],"
                                  "[chk],Operator) values ('B''1','O''Brien',12.5,3,'2024-03-05','2024-03-05 08:05:00',"
                                  "'08:05:00','2024-03','%1','open','.','O''Neil')")
                       .arg(md5));
    const auto row = stored(sql, QStringLiteral("billNo='B''1'"));
    EXPECT_EQ(row.value("name"), QStringLiteral("O'Brien"));
    // Compared as a number because the text of a DOUBLE may differ between the engines. The date
    // below is compared by its start, since a time may follow it.
    EXPECT_EQ(row.value("amt").toDouble(), 12.5);
    EXPECT_TRUE(row.value("d").startsWith(QStringLiteral("2024-03-05"))) << qPrintable(row.value("d"));
    EXPECT_EQ(row.value("pwd"), md5);
    EXPECT_EQ(row.value("chk"), QStringLiteral("."));
    EXPECT_EQ(row.value("operator"), QStringLiteral("O'Neil"));
    EXPECT_TRUE(row.value("opt").isEmpty());

    // "期初" is the 1900 value of its type.
    write({{"name", "期初单"}, {"d", "期初"}, {"dt", "期初"}, {"mon", "期初"}});
    // The three values sit side by side because d, dt and mon are neighbours in the field list
    // once the empty tm between them drops out. Running the statement then shows that both engines
    // accept a 1900 date.
    const QString first = CreateInsertSql(extra, QStringLiteral("B2"), 1, &page);
    EXPECT_TRUE(first.contains(QLatin1String("'1900-01-01','1900-01-01 00:00:00','1900-01'"))) << qPrintable(first);
    EXPECT_TRUE(stored(first, QStringLiteral("billNo='B2'")).value("dt").startsWith(QStringLiteral("1900-01-01")));

    // Refusals: a message with the caption, the focus on the control, no statement.
    struct Refusal { Inputs in; const char *optExtra; const char *text; const char *focus; };
    // Each row gives the input, an extra attribute for opt, the expected message and the expected
    // focus. Length counts a Chinese character as two bytes, so eleven of them make 22 against a
    // limit of 20. For whole numbers, 1e3 fails as a format, while 1.5 and a 20-digit number pass
    // that check and fail as integers.
    const Refusal refusals[] = {
        // (the form check words the required test)
        {{{"name", ""}}, "", " “名称” 不能为空 ！", "name"},
        {{{"name", "a"}, {"opt", ""}}, "|optional=false|", " “可空” 不能为空 ！", "opt"},
        {{{"name", "a"}, {"amt", "12a"}}, "", "“金额”的格式不正确，请重新填写！", "amt"},
        {{{"name", "a"}, {"qty", "1e3"}}, "", "“数量”的格式不正确，请重新填写！", "qty"},
        {{{"name", "a"}, {"d", "2024-02-30"}}, "", "“日期”的格式不正确，请重新填写！", "d"},
        {{{"name", "a"}, {"dt", "2024-02-30 10:00"}}, "", "“时间”的格式不正确，请重新填写！", "dt"},
        {{{"name", "a"}, {"mon", "2024-13"}}, "", "“月份”的格式不正确，请重新填写！", "mon"},
        // the save engine's checks: length in bytes, integer and sign, the 32-bit column, unstorable characters
        {{{"name", QString(1 << 20, u'x')}}, "", "“名称” 的长度不能超过 20 个字节\n\n说明：每个汉字占两个字节", "name"},
        {{{"name", "一二三四五六七八九十甲"}}, "", "“名称” 的长度不能超过 20 个字节\n\n说明：每个汉字占两个字节", "name"},
        {{{"name", "a"}, {"qty", "1.5"}}, "", "“数量” 必须是整数", "qty"},
        {{{"name", "a"}, {"qty", "12345678901234567890"}}, "", "“数量” 必须是整数", "qty"},
        {{{"name", "a"}, {"qty", "-3"}}, "", "“数量” 必须是大于等于0的整数", "qty"},
        {{{"name", "a"}, {"amt", "-0.5"}}, "", "“金额” 必须是大于等于0的数值", "amt"},
        {{{"name", QStringLiteral("a") + QChar(0) + u'b'}}, "", "“名称” 中含有无法保存的字符（空字符或不成对的代理项）", "name"},
        {{{"name", QStringLiteral("a") + QChar(0xDC00)}}, "", "“名称” 中含有无法保存的字符（空字符或不成对的代理项）", "name"},
    };
    for (const Refusal &r : refusals) {
        write(r.in, QString::fromUtf8(r.optExtra));
        // A new script for each row, so last() can only return a box raised by this row and not
        // one left from the row before.
        kp::test::MessageBoxScript mb;
        mb.answerRest(1);
        EXPECT_TRUE(CreateInsertSql(extra, QStringLiteral("B9"), 1, &page).isEmpty()) << r.text;
        EXPECT_EQ(mb.last().text, QString::fromUtf8(r.text));
        EXPECT_EQ(focused(), QString::fromUtf8(r.focus)) << r.text;
    }
}

TEST_P(FormSql, UpdateStatements)
{
    // The second record is the control: the update of U1 must leave it as it is, even though the
    // page names its key.
    run(QStringLiteral("insert into formRec (billNo,name,pwd,amt) values ('U1','old','stored',1)"));
    run(QStringLiteral("insert into formRec (billNo,name,pwd,amt) values ('U2','other','stored2',2)"));
    QString id1, id2;
    {
        CKpRs rs;
        ASSERT_TRUE(rs.GetRs(QStringLiteral("select id from formRec where billNo='U1'")));
        rs.GetFldVal(short(0), id1);
        ASSERT_TRUE(rs.GetRs(QStringLiteral("select id from formRec where billNo='U2'")));
        rs.GetFldVal(short(0), id2);
    }
    // The modify page of U1 whose key control is forged to the other record: the view's key decides.
    CKpRs u1;
    // u1 must hold the record while the page is written, because the modify rows are generated
    // from it.
    ASSERT_TRUE(u1.GetRs(QStringLiteral("select * from formRec where billNo='U1'")));
    write({{"id", id2}, {"billNo", "U1"}, {"name", "O'Brien"}, {"amt", "12.5"}, {"qty", ""}, {"pwd", ""},
           {"pwdPlain", "new"}, {"chk", "1"}, {"memo", "p"}, {"d", "2024-3-5"}}, QString(), &u1);
    QStringList extra;
    QHash<QString, QString> shown;
    const QString sql = CreateUpdateSql(extra, &shown, 1, &page, id1);
    // Unlike an insert, an update writes empty fields as null, so clearing qty on the page clears
    // the column. The exception is the empty pwd, which is missing from the list. The condition
    // uses id1, the caller's key, although the id control holds id2.
    EXPECT_EQ(sql, QStringLiteral("update formRec set [billNo]='U1',[name]='O''Brien',[amt]=12.5,[qty]=null,[opt]=null,"
                                  "[d]='2024-03-05',[dt]=null,[tm]=null,[mon]=null,[pwdPlain]='new',[chk]='1',"
                                  "Operator='O''Neil' where [id]=%1")
                       .arg(id1));
    // The map holds display text, not stored values: passwords are masked whether or not one was
    // typed, and the ticked checkbox shows as a mark instead of its stored 1.
    EXPECT_EQ(shown.value("pwd"), QStringLiteral("******"));
    EXPECT_EQ(shown.value("pwdPlain"), QStringLiteral("******"));
    EXPECT_EQ(shown.value("chk"), QStringLiteral("√"));
    EXPECT_EQ(shown.value("memo"), QString());
    // value() also gives an empty string for an absent key, so this check is what proves that memo
    // has an entry of its own.
    EXPECT_TRUE(shown.contains("memo"));
    EXPECT_EQ(shown.value("Operator"), QStringLiteral("O'Neil"));
    auto row = stored(sql, QStringLiteral("id=") + id1);
    EXPECT_EQ(row.value("name"), QStringLiteral("O'Brien"));
    EXPECT_EQ(row.value("pwd"), QStringLiteral("stored"));   // an untouched password keeps its digest
    EXPECT_EQ(read(QStringLiteral("id=") + id2).value("name"), QStringLiteral("other"));

    // A typed password is hashed; a key that is no number is refused, never written into the statement.
    write({{"name", "n"}, {"pwd", "p2"}});
    // The display map is optional, and passing nullptr skips it. The digest is compared with one
    // computed here from the same text, p2.
    const QString typed = CreateUpdateSql(extra, nullptr, 1, &page, id1);
    EXPECT_TRUE(typed.contains(QStringLiteral("[pwd]='%1'").arg(CMD5Checksum::DigestHexOfText(QStringLiteral("p2")))));
    {
        kp::test::MessageBoxScript mb;
        mb.answer(1);
        // The key stands in the condition without quotes, so text that is not a number has to stop
        // the statement. The result is empty and the message names the key field by its caption.
        EXPECT_TRUE(CreateUpdateSql(extra, nullptr, 1, &page, QStringLiteral("1 or 1=1")).isEmpty());
        EXPECT_EQ(mb.last().text, QStringLiteral("“编号”的格式不正确，请重新填写！"));
    }

    // A hooker that conditions the key itself: its condition stands, its statements are collected.
    KeyHooker hooker;
    // The hooker points at the second record while the caller passes the first one's key, so the
    // end of the statement shows which of the two was used.
    hooker.keyText = id2;
    cat.va[1].hooker = &hooker;
    // The list is appended to by the hooker and was shared by the earlier calls, so it is emptied
    // to make the exact comparison below valid.
    extra.clear();
    const QString hooked = CreateUpdateSql(extra, nullptr, 1, &page, id1);
    EXPECT_TRUE(hooked.endsWith(QStringLiteral(" where [id]=") + id2)) << qPrintable(hooked);
    EXPECT_EQ(extra, QStringList({"extra"}));
    EXPECT_EQ(stored(hooked, QStringLiteral("id=") + id2).value("name"), QStringLiteral("n"));
}

// Turns the engine parameter into the suffix of the test name, so a failure report tells which
// engine it came from.
inline std::string engineName(const ::testing::TestParamInfo<DbEngine> &i) { return TestDb::engineName(i.param); }
INSTANTIATE_TEST_SUITE_P(Engines, FormSql, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres), engineName);

// The shipped customer and consultation definitions saved from their pages.
class FormSqlShipped : public kpvt::ViewDbTest
{
};

// The steps build on each other: KH001 is inserted, KH002 joins it as the duplicate name and the
// untouched neighbour, KH001 is renamed to O'Hara, and the consultation at the end refers to that
// new name. Reordering them breaks the later checks.
TEST_P(FormSqlShipped, CustomerAndConsultation)
{
    g_strCurrUserName = QStringLiteral("张三");
    DomDocument page;
    auto write = [&page](quint32 doid, const Inputs &inputs, CKpRs *record = nullptr) {
        writeFormPage(page, doid, inputs, record);
    };
    // Returns the first column of the first row, or an empty string when the query fails or finds
    // nothing, so a missing row shows up as a failed comparison.
    auto one = [](const QString &sql) {
        CKpRs rs;
        QString v;
        if (rs.GetRs(sql) && !rs.IsEOF())
            rs.GetFldVal(short(0), v);
        return v;
    };
    QStringList extra;
    // The page shows a temporary number; the statement takes the caller's.
    write(kpvt::DO_CUSTOMER, {{"custId", "临时1"}, {"custName", "O'Brien"}, {"createDate", "2024/3/5"}, {"infoSource", "网络"}});
    const QString ins = CreateInsertSql(extra, QStringLiteral("KH001"), kpvt::DO_CUSTOMER, &page);
    ASSERT_EQ(agent->Execute(ins), 1) << qPrintable(ins);
    EXPECT_EQ(one(QStringLiteral("select custName from customer where custId='KH001'")), QStringLiteral("O'Brien"));
    EXPECT_EQ(one(QStringLiteral("select operator from customer where custId='KH001'")), QStringLiteral("张三"));
    // Inserted directly, without a page, so that its name exists before the refusal below and its
    // key can be typed into the modify page later.
    run(QStringLiteral("insert into customer (custId,custName) values ('KH002','other')"));
    // The unique name of the definitions.
    {
        kp::test::MessageBoxScript mb;
        mb.answer(1);
        write(kpvt::DO_CUSTOMER, {{"custId", "临时2"}, {"custName", "other"}});
        EXPECT_TRUE(CreateInsertSql(extra, QStringLiteral("KH003"), kpvt::DO_CUSTOMER, &page).isEmpty());
        EXPECT_EQ(mb.last().text, QStringLiteral("客户名称=“other” 的 【客户信息】 已经存在"));
    }

    // The modify page's key control names another customer: the view's record is changed.
    CKpRs kh1;
    ASSERT_TRUE(kh1.GetRs(QStringLiteral("select * from customer where custId='KH001'")));
    write(kpvt::DO_CUSTOMER, {{"custId", "KH002"}, {"custName", "O'Hara"}, {"createDate", "期初"}}, &kh1);
    // The page says KH002 and the argument says KH001. The checks after it read both rows, to see
    // that the first changed and the second kept its name.
    const QString upd = CreateUpdateSql(extra, nullptr, kpvt::DO_CUSTOMER, &page, QStringLiteral("KH001"));
    ASSERT_EQ(agent->Execute(upd), 1) << qPrintable(upd);
    EXPECT_EQ(one(QStringLiteral("select custName from customer where custId='KH001'")), QStringLiteral("O'Hara"));
    EXPECT_TRUE(one(QStringLiteral("select createDate from customer where custId='KH001'")).startsWith(QStringLiteral("1900-01-01")));
    EXPECT_EQ(one(QStringLiteral("select custName from customer where custId='KH002'")), QStringLiteral("other"));

    write(kpvt::DO_CONSUL, {{"custConsulId", "临时3"}, {"consulDate", "2024-3-6"}, {"custName", "O'Hara"}, {"custId", "KH001"},
                            {"isAudited", "0"}});
    const QString consul = CreateInsertSql(extra, QStringLiteral("ZX001"), kpvt::DO_CONSUL, &page);
    ASSERT_EQ(agent->Execute(consul), 1) << qPrintable(consul);
    EXPECT_TRUE(one(QStringLiteral("select consulDate from custConsul where custConsulId='ZX001'")).startsWith(QStringLiteral("2024-03-06")));
    g_strCurrUserName.clear();
}

// Each value class of the shipped objects, saved from the pages the form rows write: the input page
// of a new record, then the modify page of the stored one.
TEST_P(FormSqlShipped, ShippedObjectsFromTheirPages)
{
    // The underlying type matches the doid parameter of writeFormPage. The same two numbers stand
    // in the list of definitions loaded below, so the two places must change together.
    enum : quint32 { DO_STAFF = 3, DO_USER = 419 };
    CKpRs loaded;
    for (int d : {3, 419, 1, 2, 44, 50, 53})
        ASSERT_TRUE(EnsureDOLoaded(d, loaded)) << d;
    g_strCurrUserName = QStringLiteral("O'Neil");
    // The PostgreSQL database serves the whole program: this test's rows go again at its end.
    auto clean = [this] {
        // Quotes inside the literals are doubled, so u''9 here is the same key as the u'9 in the
        // cases. A new case that leaves rows behind needs its own line here.
        run(QStringLiteral("delete from staff where staffId='YG9'"));
        run(QStringLiteral("delete from kpUser where userID='u''9'"));
        run(QStringLiteral("delete from sysInfo where corpName='O''Corp'"));
    };
    // Run once before the test as well, since rows left by an interrupted run would collide with
    // the inserts.
    clean();
    // The guard also runs when an ASSERT leaves the test early, which a plain call at the end
    // would miss.
    const auto cleanAtEnd = qScopeGuard(clean);
    // The consultation case types only the customer name. This row is where its expected custId,
    // KH1, comes from.
    run(QStringLiteral("insert into customer (custId,custName) values ('KH1','O''Hara')"));
    // (the branch object's lookups keep to the projects the manager manages)
    const kpvt::ManagedProjects projects(*agent);

    DomDocument page;
    auto stored = [](const QString &table, const QString &key, const QString &id, const char *column) {
        CKpRs rs;
        QString v;
        // The three values are replaced in a single arg call, so a percent sign inside one of them
        // is not taken for another placeholder. The key has its quotes doubled first.
        EXPECT_TRUE(rs.GetRs(QStringLiteral("select * from %1 where %2='%3'").arg(table, key, QString(id).replace(u'\'', QStringLiteral("''")))));
        if (!rs.IsEOF())
            rs.GetFldVal(QString::fromLatin1(column), v);
        // the system information's hooker protects the short-message password reversibly
        QString clear;
        // If the stored text can be unprotected, the clear text is returned, which lets the cases
        // compare with what was typed. Otherwise the raw column value is returned, and the raw
        // form is checked separately after the loop.
        if (qstrcmp(column, "smsPwd") == 0 && UnprotectSmsPwd(v, clear))
            return clear;
        return v;
    };
    struct Stored { const char *column, *value; };
    // A value matches exactly or when a space follows it: 2024-03-05 accepts \"2024-03-05
    // 00:00:00\", whereas KH1 does not accept KH10.
    auto expectStored = [&stored](const QString &table, const QString &key, const QString &id, const QList<Stored> &want) {
        for (const Stored &s : want) {
            const QString v = stored(table, key, id, s.column);
            // dates come back with a time on some engines
            EXPECT_TRUE(v == QString::fromUtf8(s.value) || v.startsWith(QString::fromUtf8(s.value) + u' '))
                << s.column << " = " << qPrintable(v);
        }
    };
    // The cases keep bare pointers into this array, so it must stay alive and unchanged until the
    // loop is done.
    const QByteArray digest = CMD5Checksum::DigestHexOfText(QStringLiteral("secret")).toLatin1();
    // billNo is the number handed to the insert, and id is the key value under which the row is
    // read back. They differ where the key is typed on the page: billNo is then empty and id
    // repeats the typed text.
    struct Case {
        quint32 doid;
        const char *table, *key, *billNo, *id;
        Inputs input;
        QList<Stored> afterInsert;
        Inputs modify;
        QList<Stored> afterUpdate;
    };
    // afterInsert also lists values that nobody typed, such as the sex and state defaults or the
    // P2 that follows from the project name. afterUpdate repeats some columns absent from modify,
    // to show that the modify page carries the stored values through: the customer stays O'Brien
    // when only the date and mail change.
    const Case cases[] = {
        {kpvt::DO_CUSTOMER, "customer", "custId", "KH9", "KH9",
         {{"custId", "临时"}, {"custName", "O'Brien"}, {"createDate", "2024/3/5"}, {"infoSource", "网络"}},
         {{"custName", "O'Brien"}, {"createDate", "2024-03-05"}, {"infoSource", "网络"}, {"operator", "O'Neil"}},
         {{"createDate", "期初"}, {"email", "a@b"}},
         {{"createDate", "1900-01-01"}, {"email", "a@b"}, {"custName", "O'Brien"}}},
        // month; the hidden customer key follows the linked name
        {kpvt::DO_CONSUL, "custConsul", "custConsulId", "ZX9", "ZX9",
         {{"consulDate", "2024-3-6"}, {"custName", "O'Hara"}, {"followMonth", "2024/3"}},
         {{"consulDate", "2024-03-06"}, {"custId", "KH1"}, {"followMonth", "2024-03"}, {"consulState", "跟进中"}},
         {{"followMonth", "期初"}, {"receiver", ""}},
         {{"followMonth", "1900-01"}, {"receiver", ""}, {"custName", "O'Hara"}}},
        // dates, an end date, money and whole numbers, the branch key and name, a picture left out
        {DO_STAFF, "staff", "staffId", "YG9", "YG9",
         {{"staffName", "O'Brien"}, {"birthday", "1990/5/6"}, {"entryDate", "期初"}, {"leaveDate", "2024-1-31"},
          {"basicSalary", "12.5"}, {"cardNO", "7"}, {"projectName", "李's 工程"}},
         {{"birthday", "1990-05-06"}, {"entryDate", "1900-01-01"}, {"leaveDate", "2024-01-31"},
          {"basicSalary", "12.5"}, {"cardNO", "7"}, {"projectId", "P2"}, {"projectName", "李's 工程"},
          {"sex", "男"}, {"isIncumbency", "是"}},
         // (the name's blur command keeps the hidden key in step)
         {{"basicSalary", "3000"}, {"cardNO", ""}, {"projectName", "一号工程"}, {"projectId", "P1"}},
         {{"basicSalary", "3000"}, {"cardNO", ""}, {"projectId", "P1"}, {"birthday", "1990-05-06"}}},
        // the password's digest; the modify page leaves it empty, so the digest stays; the branch list
        {DO_USER, "kpUser", "userID", "", "u'9",
         {{"userID", "u'9"}, {"password", "secret"}, {"userName", "O'Neil"}, {"projectName", "一号工程,李's 工程"}},
         {{"password", digest.constData()}, {"userName", "O'Neil"}, {"projectName", "一号工程,李's 工程"}},
         {{"projectName", "一号工程"}},
         {{"password", digest.constData()}, {"projectName", "一号工程"}}},
        // a password kept as typed
        {kpvt::DO_SYSINFO, "sysInfo", "corpName", "", "O'Corp",
         {{"corpName", "O'Corp"}, {"smsAcctId", "acct"}, {"smsPwd", "open'pw"}},
         {{"smsPwd", "open'pw"}, {"smsAcctId", "acct"}},
         {{"smsPwd", "new'pw"}},
         {{"smsPwd", "new'pw"}, {"smsAcctId", "acct"}}},
    };
    // Each case runs the full round: input page, insert, check, modify page of the stored record,
    // update, check. The page and the id lookups are shared, so the order within a round is fixed.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.table);
        const QString table = QString::fromLatin1(c.table), key = QString::fromLatin1(c.key),
                      id = QString::fromUtf8(c.id);
        writeFormPage(page, c.doid, c.input);
        QStringList extra;
        const QString ins = CreateInsertSql(extra, QString::fromUtf8(c.billNo), int(c.doid), &page);
        ASSERT_EQ(agent->Execute(ins), 1) << qPrintable(ins);
        expectStored(table, key, id, c.afterInsert);

        CKpRs rs;
        // The row is read again after the insert because the modify page must show what the
        // database holds, including defaults and linked keys, not what was typed.
        ASSERT_TRUE(rs.GetRs(QStringLiteral("select * from %1 where %2='%3'").arg(table, key, QString(id).replace(u'\'', QStringLiteral("''")))));
        ASSERT_FALSE(rs.IsEOF());
        writeFormPage(page, c.doid, c.modify, &rs);
        // The system information is looked up by corpName but updated by its own key column, so
        // that key is taken from the record just read. For the other objects the lookup key is
        // also the record key.
        QString recordKey = id;
        if (c.doid == kpvt::DO_SYSINFO)
            rs.GetFldVal(QStringLiteral("sysInfoId"), recordKey);
        const QString upd = CreateUpdateSql(extra, nullptr, int(c.doid), &page,
                                            c.doid == kpvt::DO_SYSINFO ? recordKey : QString(id));
        ASSERT_EQ(agent->Execute(upd), 1) << qPrintable(upd);
        expectStored(table, key, id, c.afterUpdate);
    }

    {
        CKpRs rs;
        QString raw;
        ASSERT_TRUE(rs.GetRs(QStringLiteral("select smsPwd from sysInfo where corpName='O''Corp'")));
        ASSERT_FALSE(rs.IsEOF());
        rs.GetFldVal(short(0), raw);
        // The lookup helper above returns clear text, so it cannot show whether the column is
        // protected. This reads the column directly.
        EXPECT_TRUE(IsProtectedSmsPwd(raw)) << qPrintable(raw);
    }

    // A branch list naming a project that does not exist is refused.
    writeFormPage(page, DO_USER, {{"userID", "u2"}, {"password", "x"}, {"userName", "u2"}, {"projectName", "一号工程,无此工程"}});
    kp::test::MessageBoxScript mb;
    mb.answer(1);
    QStringList extra;
    // One of the two listed projects exists. The message must name only the other, so each name in
    // the list is looked up on its own and one bad name refuses the whole record.
    EXPECT_TRUE(CreateInsertSql(extra, QString(), DO_USER, &page).isEmpty());
    EXPECT_TRUE(mb.last().text.startsWith(QStringLiteral("可管理的项目部=“无此工程” 的 【工程信息】 无效！"))) << qPrintable(mb.last().text);
    g_strCurrUserName.clear();
}

KPVT_ENGINES(FormSqlShipped);

// Checks the date normalizer directly, with no database or page, so a failure here points at the
// conversion rather than at the statement builder.
TEST(FormDate, StoredForms)
{
    struct Case { const char *type, *in, *out; };
    // The type decides what is kept: a date drops a valid time, a datetime without one gets
    // midnight, and a month accepts a full date and cuts it to 2024-03. Text after a bar in the
    // type, as in date|beBillDate, does not change the result.
    const Case ok[] = {
        {"date", "2024/3/5", "2024-03-05"},       {"date", "2024-03-05 10:00", "2024-03-05"},
        {"endDate", "2024-1-31", "2024-01-31"},   {"datetime", "2024/3/5", "2024-03-05 00:00:00"},
        {"datetime", "2024-3-5 8:5:9", "2024-03-05 08:05:09"}, {"time", "8:05", "08:05:00"},
        {"month", "2024/3", "2024-03"},           {"month", "2024-03-05", "2024-03"},
        {"date|beBillDate", "期初", "1900-01-01"}, {"datetime", "期初", "1900-01-01 00:00:00"},
        {"month", "期初", "1900-01"},
    };
    for (const Case &c : ok) {
        QString out;
        EXPECT_TRUE(kpsave::NormalizeFormDate(QString::fromUtf8(c.type), QString::fromUtf8(c.in), out)) << c.in;
        EXPECT_EQ(out, QString::fromUtf8(c.out)) << c.in;
    }
    // A year and month alone are not enough for a date, the year must come first, and the time
    // part has to be valid even though a date would drop it, so 25:00 is refused.
    for (const char *bad : {"2024-02-30", "3/5/2024", "2024-3", "abc", "2024-03-05 25:00"}) {
        QString out;
        EXPECT_FALSE(kpsave::NormalizeFormDate(QStringLiteral("date"), QString::fromUtf8(bad), out)) << bad;
    }
    QString out;
    // The opening word stands for a day or month in 1900, so a pure time has no value for it and
    // the call fails.
    EXPECT_FALSE(kpsave::NormalizeFormDate(QStringLiteral("time"), QStringLiteral("期初"), out));
    EXPECT_FALSE(kpsave::NormalizeFormDate(QStringLiteral("month"), QStringLiteral("2024-13"), out));
}

}  // namespace formsql_test
