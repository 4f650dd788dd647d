// Statements of a bill's detail rows from pages made by the row builders: the consultation bill
// (45 with its detail 46), its attachments (423) and its batch page, run in a transaction on SQLite
// and PostgreSQL.
#include "core/base/KpDOHooker.h"
#include "core/base/KpCoreApi.h"
#include "core/data/BoundStmt.h"
#include "core/data/MD5Checksum.h"
#include "core/base/DetailNames.h"
#include "core/forms/FormEnv.h"
#include "core/forms/FormalID.h"
#include "core/views/MainDetailUtil.h"
#include "platform/html/DomDocument.h"
#include "tests/common/QtPrint.h"
#include "tests/core/views/ViewFixture.h"

#include <QDateTime>

namespace detailsave_test {

using namespace kpvt;
using kp::html::DomDocument;
using kp::test::MessageBoxScript;

enum : quint32 { DO_ATTACH = 423 };

// Records the framework's calls; refuses where told.
class RecHooker : public CKpDOHooker
{
public:
    // Called for each row number up to the page's count, even where the row's controls are gone,
    // so the log shows which rows the save walked through. Returning 0 makes the save stop with
    // -1.
    int VerifyBeforeCreateSql() override
    {
        calls << QStringLiteral("before %1/%2").arg(m_strRowIdx, m_strRealRowIdx);
        return m_strRowIdx != refuseBefore;
    }
    int VerifyIns() override
    {
        // Logged only for rows that become an insert, so a "before" entry without its "ins" entry
        // is a deleted, blank or refused row.
        calls << QStringLiteral("ins %1/%2").arg(m_strRowIdx, m_strRealRowIdx);
        return 1;
    }
    void AdjustFldVal(const QString &field, QString &value) override
    {
        // Reacts to a single marker value, so the other tests can use this hooker without their
        // values being altered.
        if (field == QLatin1String("visitResult") && value == QLatin1String("adjust"))
            value = QStringLiteral("adjusted");
    }
    int CommonProc(const QString &cmd, QStringList &in, QStringList &) override
    {
        return cmd == KpHookCmd::isDetRecUpdRO && in.value(0) == roKey ? 1 : 0;
    }
    QStringList calls;
    // A word that cannot equal a row index, so nothing is refused until a test writes a zero-based
    // index here.
    QString refuseBefore = QStringLiteral("none");
    QString roKey;
};

// An empty Row still puts its controls on the page with their defaults. An empty optional in the
// page's list writes no controls at all and just leaves a gap in the numbering.
struct Row {
    QHash<QString, QString> values;  // field -> typed value; fields not named keep the row's default
};

// Fixture for the way from page to table: page or modifyPage fills dom, insert or update turns dom
// into stmts and pairs, runAll executes them, and details reads the table back. The order matters,
// because both save helpers read whatever page was written last.
class DetailSave : public ViewDbTest
{
protected:
    void SetUp() override
    {
        ViewDbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        CKpRs rs;
        ASSERT_TRUE(EnsureDOLoaded(int(DO_ATTACH), rs));
        ASSERT_TRUE(EnsureDOLoaded(int(DO_CONSUL_DET), rs));
        g_strCurrUserName = QStringLiteral("张三");
        run(QStringLiteral("delete from billAttach"));  // the server database is shared by the program's tests
        KP_GetViewAttr(DO_CONSUL_DET)->hooker = &hooker;
    }
    void TearDown() override
    {
        KP_GetViewAttr(DO_CONSUL_DET)->hooker = nullptr;
        // Changed by the test for refused rows. Globals are put back here and not in the test
        // bodies, since a failed ASSERT leaves a body early.
        KP_GetViewAttr(DO_CONSUL)->detailDO[1] = 0;
        g_strCurrUserName.clear();
        g_mapIdInfo.clear();
        ViewDbTest::TearDown();
    }
    _st_adbdd_field_ *fld(quint32 doid, const char *name) { return FindField(GetDOFields(doid), QString::fromLatin1(name)); }

    // A page with the main form's key and the rows (an empty optional is a row deleted on the page).
    void page(quint32 detail, const QList<std::optional<Row>> &rows, const QString &storedHtml = QString(), int storedCount = 0,
              const QString &deleted = QString(), bool batch = false)
    {
        QString html = QStringLiteral("<html><body><form name=frmMain><input name=custConsulId value='ZX-001'><table>") + storedHtml;
        // Added rows are numbered on from the stored ones: with five stored rows the first added
        // row has index 5. A row deleted on the page writes nothing but keeps its index.
        for (int r = storedCount; r < rows.size() + storedCount; ++r)
            if (rows.at(r - storedCount))
                util.GetInputDetailRowsHtml(html, int(detail), quint16(r), 0, nullptr, 0, batch);
        // The row count includes deleted rows, so with three rows of which one is missing it still
        // says 3. The save needs this upper bound to reach the rows after a gap.
        html += QStringLiteral("</table><input type=hidden name=maxRowIdx_%1 value='%2'>").arg(detail).arg(rows.size() + storedCount);
        html += QStringLiteral("<input type=hidden name=deletedRowsID_%1 value='%2'>").arg(detail).arg(deleted) + extraHtml
                + QStringLiteral("</form></body></html>");
        dom.writePage(html);
        // Typed values are set on the finished document and not written into the HTML text, so
        // quotes and tags in a test value need no escaping and reach the save exactly as given.
        for (int r = storedCount; r < rows.size() + storedCount; ++r)
            if (const auto &row = rows.at(r - storedCount))
                for (auto it = row->values.begin(); it != row->values.end(); ++it)
                    set(kpdt::RowCtrl(it.key(), r), it.value());
    }
    void set(const QString &name, const QString &value)
    {
        const kp::html::HtmlElem e = dom.element(name);
        // A field name that is not on the page fails the test here; otherwise the value would be
        // lost unnoticed and the save would be tested with a default.
        ASSERT_TRUE(e) << qPrintable(name);
        dom.setAttribute(e, QStringLiteral("value"), value);
    }
    int insert(quint32 detail, QStringList *issued = nullptr, int batch = 0, int manual = 0, quint32 main = DO_CONSUL)
    {
        // Both lists are emptied first, so after a refusal their content comes from this call and
        // not from an earlier save.
        stmts.clear();
        pairs.clear();
        return util.CreateDetailInsertSql(int(main), int(detail), &dom, stmts, pairs, QStringLiteral("ZX-001"),
                                          QStringLiteral("ZX-001"), issued, batch, manual);
    }
    int update(const QString &billKey = QStringLiteral("ZX-001"))
    {
        stmts.clear();
        pairs.clear();
        return util.CreateDetailUpdateSql(int(DO_CONSUL), int(DO_CONSUL_DET), &dom, stmts, pairs, QString(), billKey);
    }
    // The statements in one transaction.
    void runAll()
    {
        ASSERT_TRUE(agent->BeginTrans());
        for (const QString &s : stmts)
            ASSERT_TRUE(agent->Execute(s)) << qPrintable(s);
        ASSERT_TRUE(agent->CommitTrans());
    }
    QStringList table(const QString &sql)
    {
        CKpRs rs;
        EXPECT_TRUE(rs.GetRs(sql)) << qPrintable(sql);
        QStringList out;
        for (; !rs.IsEOF(); rs.MoveNext()) {
            QStringList cells;
            for (short i = 0; i < short(rs.GetFldCount()); ++i) {
                QString v;
                // Cells are compared as text, and a null column reads as an empty one: the update
                // that sets visitResult to null shows up as nothing after the last bar.
                rs.GetFldVal(i, v);
                cells << v;
            }
            out << cells.join(u'|');
        }
        return out;
    }
    QStringList details()
    {
        return table(QStringLiteral("select custConsulId,visitDate,visitWay,visitor,visitCtnt,visitResult from custConsulDet "
                                    "order by custConsulDetId"));
    }
    QStringList storedKeys()
    {
        QStringList keys;
        for (const QString &r : table(QStringLiteral("select custConsulDetId from custConsulDet order by custConsulDetId")))
            keys << r;
        return keys;
    }
    // The modify page's rows of bill ZX-001, then the added rows.
    void modifyPage(const QList<std::optional<Row>> &added, const QString &deleted, const QHash<int, Row> &edits,
                    const QList<int> &dropped = {})
    {
        CKpRs rs;
        ASSERT_TRUE(rs.GetRs(QStringLiteral("select * from custConsulDet where custConsulId='ZX-001' order by custConsulDetId")));
        QString stored, script;
        int n = 0;
        for (; !rs.IsEOF(); rs.MoveNext(), ++n) {
            QString one;
            // A dropped row is built too, but its HTML is left out. The counter n still advances,
            // so the rows after it keep the indexes they had when the page was opened.
            util.GetModifyDetailRowsHtml(one, int(DO_CONSUL_DET), rs, quint16(n), 0, script);
            if (!dropped.contains(n))
                stored += one;
        }
        page(DO_CONSUL_DET, added, stored, n, deleted);
        // Edits come after page, which writes the whole document anew and would discard anything
        // set earlier. The keys of edits are zero-based indexes, the same as in the control names.
        for (auto it = edits.begin(); it != edits.end(); ++it)
            for (auto v = it->values.begin(); v != it->values.end(); ++v)
                set(kpdt::RowCtrl(v.key(), it.key()), v.value());
    }

    CMainDetailUtil util;
    DomDocument dom;
    QString extraHtml;  // controls of the page beyond the detail rows
    RecHooker hooker;
    QStringList stmts, pairs;
};

Row row(std::initializer_list<std::pair<const char *, const char *>> v)
{
    Row r;
    for (const auto &p : v)
        r.values.insert(QString::fromLatin1(p.first), QString::fromUtf8(p.second));
    return r;
}

TEST_P(DetailSave, NewRowsOfABillBecomeInserts)
{
    // Three rows are declared but the middle one has no controls. The others carry a date with
    // single digits and slashes, quotes and markup in text, the word 期初 and the marker value that
    // the hooker rewrites.
    page(DO_CONSUL_DET, {row({{"visitDate", "2024/3/5"}, {"visitor", "O'Neil"}, {"visitCtnt", "'\"<>&</script>"}}), std::nullopt,
                         row({{"visitDate", "期初"}, {"visitWay", "上门"}, {"visitResult", "adjust"}})});
    ASSERT_EQ(insert(DO_CONSUL_DET), 2);
    // row 1 was deleted on the page: rows 0 and 2 with the displayed numbers 1 and 2
    EXPECT_EQ(pairs, (QStringList{"0", "1", "2", "2"}));
    EXPECT_EQ(util.m_arrRowIdx, (QStringList{"0", "2"}));
    EXPECT_EQ(util.m_arrRealRowIdx, (QStringList{"1", "2"}));
    // The deleted row is announced with the number 2, but the number is not used up, so the
    // following row gets 2 as well.
    EXPECT_EQ(hooker.calls, (QStringList{"before 0/1", "ins 0/1", "before 1/2", "before 2/2", "ins 2/2"}));
    // the master link takes the bill's number: the bill's key is a bill number
    EXPECT_EQ(stmts.value(0), QStringLiteral("insert into custConsulDet ([custConsulId],[visitDate],[visitor],[visitCtnt]) "
                                             "values ('ZX-001','2024-03-05','O''Neil','''\"<>&</script>')"));
    runAll();
    // 期初 is stored as 1900-01-01, and adjust became adjusted through AdjustFldVal, so the hooker's
    // change reaches the statement. The columns left out of the insert read back empty.
    EXPECT_EQ(details(), (QStringList{"ZX-001|2024-03-05||O'Neil|'\"<>&</script>|", "ZX-001|1900-01-01|上门|||adjusted"}));

    // no rows at all: nothing, without the duplicate checks
    page(DO_CONSUL_DET, {});
    EXPECT_EQ(insert(DO_CONSUL_DET), 0);
    EXPECT_TRUE(stmts.isEmpty());
}

TEST_P(DetailSave, RefusedRowsNameRowAndField)
{
    _st_adbdd_field_ *result = fld(DO_CONSUL_DET, "visitResult");
    // Makes visitResult numeric so that the case with letters in it has a format to violate.
    result->dataType = QStringLiteral("money");
    struct Case {
        const char *what;
        Row typed;
        int secondDetail;
        const char *message, *focus;
    } cases[] = {
        {"required empty", row({{"visitDate", ""}, {"visitor", "x"}}), 0, "第 2 行的 “回访日期” 不能为空！", "visitDate_1"},
        {"with a second detail table", row({{"visitDate", ""}, {"visitor", "x"}}), 1, "【咨询回访记录】 第 2 行的 “回访日期” 不能为空！",
         "visitDate_1"},
        {"a date that is no date", row({{"visitDate", "2024-13-45"}}), 0, "第 2 行的“回访日期”格式不正确，请重新填写！", "visitDate_1"},
        {"letters in money", row({{"visitResult", "12元"}}), 0, "第 2 行的“回访结果”格式不正确，请重新填写！", "visitResult_1"},
        {"made required by the page", row({{"visitWay", "网络"}}), 0, "第 2 行的 “回访人” 不能为空！", "visitor_1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // With a second detail table on the bill the message has to say which table it means, so
        // it starts with the detail's name. With 0 in this slot the prefix is gone.
        KP_GetViewAttr(DO_CONSUL)->detailDO[1] = c.secondDetail ? quint32(DO_ATTACH) : 0u;
        // The first row is valid and the faulty one has index 1, so the messages must speak of row
        // 2: they count from one while control names count from zero.
        page(DO_CONSUL_DET, {row({{"visitor", "a"}}), c.typed});
        // The attribute makes the field required for this one control; the field definition itself
        // is not changed.
        if (QLatin1String(c.what) == QLatin1String("made required by the page"))
            dom.setAttribute(dom.element(QStringLiteral("visitor_1")), QStringLiteral("kpExtAttr"), QStringLiteral("|optional=false|"));
        MessageBoxScript mb;
        mb.answerRest(IDOK);
        EXPECT_EQ(insert(DO_CONSUL_DET), -1);
        EXPECT_EQ(mb.texts(), QStringList{QString::fromUtf8(c.message)});
        // After a refusal the control still holds what was typed, for example 2024-13-45. Cutting
        // the control name at the underscore gives the field name; for visitor_1 nothing was
        // typed, so an empty value is expected.
        EXPECT_EQ(dom.attribute(dom.element(QString::fromLatin1(c.focus)), QStringLiteral("value")),
                  c.typed.values.value(QString::fromLatin1(c.focus).section(u'_', 0, 0)));
    }
    // a hooker's refusal stops without a word of its own
    hooker.refuseBefore = QStringLiteral("1");
    // The hooker refuses index 1, which is the second row. Although the first row is valid, the
    // result is -1 for the whole table.
    page(DO_CONSUL_DET, {row({{"visitor", "a"}}), row({{"visitor", "b"}})});
    MessageBoxScript quiet;
    EXPECT_EQ(insert(DO_CONSUL_DET), -1);
    EXPECT_EQ(quiet.count(), 0);
}

// A row control that another control of the page shares its name with (a second detail table's
// field of the same name) is no row deleted on the page: the save is refused, new or modified.
TEST_P(DetailSave, RowControlsNamedTwiceRefuseTheSave)
{
    for (bool modify : {false, true}) {
        SCOPED_TRACE(modify ? "modify" : "input");
        extraHtml.clear();
        page(DO_CONSUL_DET, {row({{"visitor", "李四"}, {"visitDate", "2024-01-02"}})});
        // The modify round needs a stored row first. It is saved before the extra control is
        // added, because the duplicate name would refuse this preparing save as well.
        if (modify) {
            ASSERT_EQ(insert(DO_CONSUL_DET), 1);
            runAll();
        }
        extraHtml = QStringLiteral("<input name=visitor_0 value='x'>");
        if (modify)
            modifyPage({}, QString(), {});
        else
            page(DO_CONSUL_DET, {row({{"visitWay", "上门"}, {"visitDate", "2024-01-02"}})});
        // Makes sure the page really holds the name twice; otherwise a refusal would prove nothing
        // about shared names.
        ASSERT_EQ(dom.elementCount(QStringLiteral("visitor_0")), 2);
        MessageBoxScript mb;
        mb.answerRest(IDOK);
        EXPECT_EQ(modify ? update() : insert(DO_CONSUL_DET), -1);
        EXPECT_EQ(mb.texts(), QStringList{QStringLiteral("【咨询回访记录】第 1 行的“回访人”在页面上不止一个，保存失败！")});
        EXPECT_TRUE(stmts.isEmpty());
    }
    extraHtml.clear();
}

TEST_P(DetailSave, BlankRowsAreSkippedButCounted)
{
    // a row of defaults whose required date was cleared is blank; a hidden value alone does not fill it
    fld(DO_CONSUL_DET, "visitResult")->inputCtrl = QStringLiteral("hidden");
    // The first row holds only the hidden x and an empty date, so it counts as blank and its
    // missing required date raises no message. The second row is filled and saved.
    page(DO_CONSUL_DET, {row({{"visitDate", ""}, {"visitResult", "x"}}), row({{"visitor", "李四"}, {"visitDate", "2024-01-02"}})});
    ASSERT_EQ(insert(DO_CONSUL_DET), 1);
    // The filled row has index 1 and number 2: a blank row is still visible on the page and uses
    // up a number, unlike a row that was deleted there.
    EXPECT_EQ(pairs, (QStringList{"1", "2"}));
    EXPECT_EQ(hooker.calls, (QStringList{"before 0/1", "before 1/2", "ins 1/2"}));
}

TEST_P(DetailSave, DuplicateRows)
{
    _st_adbdd_do_ *blk = GetDOBlock(DO_CONSUL_DET);
    // Fields in dup are compared one by one, fields in unique as a combination. The cases show
    // that case and trailing spaces are ignored (abc and "ABC "), that empty values do not clash,
    // that an unknown field name has no effect, and that a combination clashes even if one of its
    // fields is empty. The confirm prefix turns the refusal into a question.
    struct Case {
        const char *dup, *unique;
        QList<Row> rows;
        QList<int> answers;
        int result;
        const char *message;
    } cases[] = {
        {"visitor", "", {row({{"visitor", "abc"}}), row({{"visitor", ""}}), row({{"visitor", "ABC "}})}, {}, -1,
         "【咨询回访记录】第 3 行和第 1 行的 “回访人” 重复！"},
        {"visitor,noSuchField", "", {row({{"visitor", ""}, {"visitCtnt", "x"}}), row({{"visitor", ""}, {"visitCtnt", "x"}})}, {}, 2,
         nullptr},
        {"", "visitWay,visitor", {row({{"visitor", "a"}}), row({{"visitor", "A"}})}, {}, -1,
         "【咨询回访记录】第 2 行和第 1 行的 “回访方式”，“回访人” 都相同，不能继续录入"},
        {"", "visitor,visitCtnt", {row({{"visitResult", "a"}}), row({{"visitResult", "b"}})}, {}, 2, nullptr},
        {"", "|confirm|visitWay,visitor", {row({{"visitor", "a"}}), row({{"visitor", "a"}})}, {IDNO}, -1,
         "【咨询回访记录】第 2 行和第 1 行的“回访方式”，“回访人” 都相同，是否要继续录入当前信息？"},
        {"", "|confirm|visitWay,visitor", {row({{"visitor", "a"}}), row({{"visitor", "a"}})}, {IDYES}, 2,
         "【咨询回访记录】第 2 行和第 1 行的“回访方式”，“回访人” 都相同，是否要继续录入当前信息？"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.dup) + " / " + c.unique);
        blk->dupCheckCfg = QString::fromLatin1(c.dup);
        blk->uniqueCfg = QString::fromLatin1(c.unique);
        QList<std::optional<Row>> rows;
        for (const Row &r : c.rows)
            rows << r;
        page(DO_CONSUL_DET, rows);
        MessageBoxScript mb;
        // The scripted answers are used first: IDNO gives -1, IDYES lets both rows through. The
        // IDOK set afterwards covers plain messages.
        for (int a : c.answers)
            mb.answer(a);
        mb.answerRest(IDOK);
        EXPECT_EQ(insert(DO_CONSUL_DET), c.result);
        EXPECT_EQ(mb.texts(), c.message ? QStringList{QString::fromUtf8(c.message)} : QStringList());
    }
}

TEST_P(DetailSave, AttachmentRowsLinkToTheBill)
{
    run(QStringLiteral("delete from billAttach"));   // PostgreSQL's database is shared by the program's tests
    // The last row is an empty one whose upload time the page wrote some seconds before the save.
    const QDateTime now = QDateTime::currentDateTime();
    // Five seconds back, but not past midnight: at 00:00:02 the result is 00:00:00 of today and
    // not 23:59:57 of yesterday. The value therefore keeps today's date whenever the test runs.
    const QByteArray earlier = qMax(now.addSecs(-5), QDateTime(now.date(), QTime(0, 0))).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLatin1();
    page(DO_ATTACH, {row({{"attachName", "合同扫描件"}, {"operator", "王五"}}), row({}), row({{"lastUploadDate", earlier.constData()}})});
    // Only the row with a name is saved. The second has nothing but defaults and the third just an
    // older upload time, which does not make a row count as filled.
    ASSERT_EQ(insert(DO_ATTACH), 1);
    // Only the column list is compared, because the upload time among the values depends on the
    // clock. The first three columns have no controls on the page and are added by the save.
    EXPECT_EQ(stmts.value(0).left(stmts.value(0).indexOf(QLatin1String(" values"))),
              QStringLiteral("insert into billAttach ([doName],[billType],[billId],[attachName],[lastUploadDate],[operator])"));
    runAll();
    const QStringList rows = table(QStringLiteral("select doName,billType,billId,attachName,operator from billAttach"));
    // The link columns hold the bill's object name, its title and its number. The operator is the
    // typed 王五 and not the current user 张三.
    EXPECT_EQ(rows, QStringList{QStringLiteral("custConsul|客户咨询|ZX-001|合同扫描件|王五")});
}

TEST_P(DetailSave, BatchRowsNumbersAndManualNumbering)
{
    // PostgreSQL's database keeps the numbers other tests of the program issued
    DbRows seq;
    // The table is looked up before it is emptied, since a delete from a missing table would fail.
    // The name is in lower case because PostgreSQL folds unquoted names that way in its catalogue.
    if (pg() && agent->ExecuteQuery(QStringLiteral("select count(*) from information_schema.tables where table_name='_tq_billidseq'"), seq)
        && !seq.isEOF() && seq.value(0).toInt() > 0)
        run(QStringLiteral("delete from _tq_billIdSeq"));
    run(QStringLiteral("insert into customer (custId,custName) values ('C1','甲公司')"));
    // On the batch page each row is a whole bill, so 45 is passed as the detail and, in the insert
    // calls below, as the main object too. The last argument makes the rows carry their own key
    // control.
    auto batchPage = [&](const QString &key0, const QString &key1) {
        page(DO_CONSUL, {row({{"custName", "甲公司"}, {"custId", "C1"}, {"custConsulId", key0.toUtf8().constData()}}),
                         row({{"custName", "甲公司"}, {"custId", "C1"}, {"custConsulId", key1.toUtf8().constData()}})},
             QString(), 0, QString(), true);
    };
    // system numbering (the shipped settings): one number per row, the operator is the user
    batchPage(QString(), QString());
    QStringList issued;
    ASSERT_EQ(insert(DO_CONSUL, &issued, 1, 0, DO_CONSUL), 2) << qPrintable(stmts.join(u'\n'));
    // numbers drawn earlier in the program's run on the shared server database count
    ASSERT_EQ(issued.size(), 2);
    EXPECT_TRUE(issued.at(0).startsWith(QLatin1String("KHZX-"))) << qPrintable(issued.at(0));
    // The prefix KHZX- has five characters, so mid(5) leaves the number. Only the step between the
    // two rows is checked, because the starting number depends on what was drawn before.
    EXPECT_EQ(issued.at(1).mid(5).toInt(), issued.at(0).mid(5).toInt() + 1);
    // The operator was not typed; the save fills in the current user, and the row's drawn number
    // stands last.
    EXPECT_TRUE(stmts.value(1).endsWith(QStringLiteral(",'张三','%1')").arg(issued.at(1)))) << qPrintable(stmts.value(1));
    runAll();
    EXPECT_EQ(table(QStringLiteral("select custConsulId,custId,operator from custConsul order by custConsulId")),
              (QStringList{issued.at(0) + QStringLiteral("|C1|张三"), issued.at(1) + QStringLiteral("|C1|张三")}));
    // Copied now because the list is cleared for the cases below, one of which needs a number that
    // is already in the table.
    const QString stored = issued.at(1);

    struct Case {
        const char *key0, *key1, *message, *focus;
    } cases[] = {
        {"M-1", "", "【客户咨询】现在采用手工编号方式，请填写第 2 行的“咨询单号”！", "custConsulId_1"},
        {"M-1", "", "“咨询单号”等于“%1”的【客户咨询】已存在，请重新填写第 2 行的“咨询单号”！", "custConsulId_1"},
        {"M-1", "m-1", "第 2 行和第 1 行的 “咨询单号” 重复！", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        // A placeholder in the message marks the case whose second key must be the stored number.
        // The other cases use their own key: an empty one, and m-1, which clashes with M-1
        // although the case differs.
        const bool existing = QString::fromUtf8(c.message).contains(QLatin1String("%1"));
        batchPage(QString::fromUtf8(c.key0), existing ? stored : QString::fromUtf8(c.key1));
        MessageBoxScript mb;
        mb.answerRest(IDOK);
        issued.clear();
        EXPECT_EQ(insert(DO_CONSUL, &issued, 1, 1, DO_CONSUL), -1);
        EXPECT_EQ(mb.texts(), QStringList{existing ? QString::fromUtf8(c.message).arg(stored) : QString::fromUtf8(c.message)});
    }
    batchPage(QStringLiteral("M-1"), QStringLiteral("M-2"));
    issued.clear();
    EXPECT_EQ(insert(DO_CONSUL, &issued, 1, 1, DO_CONSUL), 2);
    // With manual numbering the list returns the typed numbers in row order, so a caller reads it
    // the same way as with drawn numbers.
    EXPECT_EQ(issued, (QStringList{"M-1", "M-2"}));
}

TEST_P(DetailSave, KeysOfDeletedRows)
{
    // Both are copies, so changing the type of the text key leaves the loaded definition of 46
    // alone. They differ only in type, which decides whether the keys are quoted.
    _st_adbdd_field_ intKey = *GetDOFields(DO_CONSUL_DET), textKey = intKey;
    textKey.dataType = QStringLiteral("varchar");
    // The page ends its list with a comma, and that one is accepted. An empty item within the
    // list, a list of just a comma, or a non-number for a numeric key refuses the whole list and
    // leaves the result empty; a text key has its quotes doubled.
    struct Case {
        const _st_adbdd_field_ *key;
        const char *keys;
        bool ok;
        const char *list;
    } cases[] = {
        {&intKey, "12,15,", true, "12,15"}, {&textKey, "12,15,", true, "'12','15'"},
        {&textKey, "a'b,", true, "'a''b'"}, {&intKey, "12,1) or (1=1,", false, ""},
        {&intKey, "12,,15,", false, ""},    {&intKey, ",", false, ""},
    };
    for (const Case &c : cases) {
        QString list;
        EXPECT_EQ(KP_DeletedKeysInList(c.key, QString::fromLatin1(c.keys), list), c.ok) << c.keys;
        EXPECT_EQ(list, QString::fromLatin1(c.list)) << c.keys;
    }
}

TEST_P(DetailSave, ModifiedBillRows)
{
    const char *ins = "insert into custConsulDet (custConsulId,visitDate,visitWay,visitor,visitCtnt,visitResult) values ";
    run(QString::fromLatin1(ins) + QStringLiteral("('ZX-001','2024-03-05','上门','甲','a','')"));
    run(QString::fromLatin1(ins) + QStringLiteral("('ZX-001','1900-01-01','电话','乙','b','')"));
    run(QString::fromLatin1(ins) + QStringLiteral("('ZX-001','2024-03-07','网络','丙','c','')"));
    run(QString::fromLatin1(ins) + QStringLiteral("('ZX-001','2024-03-08','网络','丁','d','')"));
    run(QString::fromLatin1(ins) + QStringLiteral("('ZX-001','2024-03-09','网络','戊','e','')"));
    run(QString::fromLatin1(ins) + QStringLiteral("('ZX-002','2024-03-09','网络','其他单','f','')"));
    const QStringList keys = storedKeys();
    ASSERT_EQ(keys.size(), 6);
    // The fourth stored row is declared read-only; it has to come through the save without any
    // statement.
    hooker.roKey = keys.at(3);
    // stored row 0 deleted on the page (with a forged key of the other bill), row 1 untouched
    // (its " 期初" goes back as 1900), row 2 changed, row 3 read-only, row 4 emptied; one row added
    modifyPage({row({{"visitor", "新"}, {"visitDate", "2024-04-01"}})}, keys.at(0) + u',' + keys.at(5) + u',',
               {{2, row({{"visitor", "丙2"}, {"visitCtnt", ""}})},
                {4, row({{"visitDate", ""}, {"visitWay", ""}, {"visitor", ""}, {"visitCtnt", ""}, {"visitResult", ""}})}},
               {0});
    ASSERT_EQ(dom.attribute(dom.element(QStringLiteral("visitDate_1")), QStringLiteral("value")), QStringLiteral(" 期初"));
    // The result counts the statements for rows: two updates, one delete for the emptied row and
    // one insert. The leading delete for the page's list is not counted, so stmts has five
    // entries.
    ASSERT_EQ(update(), 4) << qPrintable(stmts.join(u'\n'));
    // The other bill's key is taken into the list, but the condition on the bill's number keeps
    // its row from matching. The row of ZX-002 is still there in the final comparison.
    EXPECT_EQ(stmts.value(0), QStringLiteral("delete from [custConsulDet] where [custConsulId]='ZX-001' and [custConsulDetId] in (%1,%2)")
                                  .arg(keys.at(0), keys.at(5)));
    // Two entries per statement, index and shown number, with an empty pair for the leading
    // delete. Row 1 has number 1 since row 0 is gone; the read-only row 3 has no entry but used up
    // number 3, so row 4 has number 4.
    EXPECT_EQ(pairs, (QStringList{"", "", "1", "1", "2", "2", "4", "4", "5", "5"}));
    // An untouched row is written in full. Unlike an insert, the update names empty columns as
    // well and sets them to null, so a value cleared on the page is cleared in the table.
    EXPECT_EQ(stmts.value(1), QStringLiteral("update [custConsulDet] set [custConsulId]='ZX-001',[visitDate]='1900-01-01',"
                                             "[visitWay]='电话',[visitor]='乙',[visitCtnt]='b',[visitResult]=null where "
                                             "([custConsulDetId]=%1) and [custConsulId]='ZX-001'")
                                  .arg(keys.at(1)));
    EXPECT_EQ(stmts.value(3), QStringLiteral("delete from [custConsulDet] where [custConsulId]='ZX-001' and custConsulDetId in (%1)")
                                  .arg(keys.at(4)));
    EXPECT_TRUE(stmts.value(4).startsWith(QLatin1String("insert into [custConsulDet] (custConsulId,visitDate,"))) << qPrintable(stmts.value(4));
    // The hooker receives the keys of the page's list without its last comma, followed by the key
    // of the row that was emptied.
    EXPECT_EQ(hooker.m_strDeledID, keys.at(0) + u',' + keys.at(5) + u',' + keys.at(4));
    runAll();
    EXPECT_EQ(details(), (QStringList{"ZX-001|1900-01-01|电话|乙|b|", "ZX-001|2024-03-07|网络|丙2||", "ZX-001|2024-03-08|网络|丁|d|",
                                      "ZX-002|2024-03-09|网络|其他单|f|", "ZX-001|2024-04-01||新||"}));
}

TEST_P(DetailSave, ModifiedBillRefusalsPasswordsAndAll)
{
    _st_adbdd_field_ *visitor = fld(DO_CONSUL_DET, "visitor");
    visitor->inputCtrl = QStringLiteral("password");
    // The password is required, yet a stored one is not shown on the page, so an empty control on
    // the modify page has to mean "unchanged" and must not be refused.
    visitor->optional = QStringLiteral("false");
    // An MD5 digest written in hexadecimal has 32 characters, so the field must allow that many.
    visitor->length = QStringLiteral("32");   // the digest is stored
    run(QStringLiteral("insert into custConsulDet (custConsulId,visitDate,visitWay,visitor,visitCtnt,visitResult) values "
                       "('ZX-001','2024-03-05','上门','0cc175b9c0f1b6a831c399e269772661','a','r')"));
    run(QStringLiteral("insert into custConsulDet (custConsulId,visitDate,visitWay,visitor,visitCtnt,visitResult) values "
                       "('ZX-002','2024-03-05','上门','x','other','r')"));
    // the page leaves the password empty: the row is updated without it
    modifyPage({}, QString(), {{0, row({{"visitCtnt", "改"}})}});
    ASSERT_EQ(update(), 1);
    EXPECT_FALSE(stmts.value(0).contains(QLatin1String("[visitor]"))) << qPrintable(stmts.value(0));
    // a typed password is stored as its digest
    modifyPage({}, QString(), {{0, row({{"visitor", "b"}})}});
    ASSERT_EQ(update(), 1);
    const QString digest = CMD5Checksum::DigestHexOfText(QStringLiteral("b"));
    EXPECT_TRUE(stmts.value(0).contains(QStringLiteral("[visitor]='%1'").arg(digest))) << qPrintable(stmts.value(0));
    runAll();
    // The content is still a and not 改, because the first update was only built and never run;
    // modifyPage then read the row from the table again.
    EXPECT_EQ(table(QStringLiteral("select visitor,visitCtnt from custConsulDet order by custConsulDetId")),
              (QStringList{digest + QStringLiteral("|a"), QStringLiteral("x|other")}));

    // one required field cleared while another is still filled: refused, never deleted
    modifyPage({}, QString(), {{0, row({{"visitDate", ""}})}});
    {
        MessageBoxScript mb;
        mb.answerRest(IDOK);
        // An emptied row is deleted, but this one still has other values, so the missing date is
        // an input error and the row stays.
        EXPECT_EQ(update(), -1);
        EXPECT_EQ(mb.texts(), QStringList{QStringLiteral("第 1 行的 “回访日期” 不能为空！")});
    }
    // a key that is no number, a bill without key
    modifyPage({}, QStringLiteral("1) or (1=1,"), {});
    {
        MessageBoxScript mb;
        mb.answerRest(IDOK);
        // One bracketed text among the keys is enough to refuse the save. The call after it has no
        // bill key, without which the statements could not be limited to one bill; each of the two
        // calls shows one message.
        EXPECT_EQ(update(), -1);
        EXPECT_EQ(update(QString()), -1);
        EXPECT_EQ(mb.count(), 2);
    }
    // "all" deletes the bill's rows only
    modifyPage({}, QStringLiteral("ALL"), {}, {0});
    // The word is accepted in capitals. The result is 0 because no row statement follows, although
    // stmts holds the one delete, which is again limited to this bill.
    ASSERT_EQ(update(), 0);
    EXPECT_EQ(stmts, QStringList{QStringLiteral("delete from [custConsulDet] where [custConsulId]='ZX-001'")});
    EXPECT_EQ(pairs, (QStringList{"", ""}));
    // With "all" there is no list of keys, so the hooker is given none.
    EXPECT_EQ(hooker.m_strDeledID, QString());
    runAll();
    EXPECT_EQ(details(), QStringList{QStringLiteral("ZX-002|2024-03-05|上门|x|other|r")});
}

TEST_P(DetailSave, RowCountsThatLieSaveEveryFilledRowOrNone)
{
    const QString count = kpdt::MaxRowIdx(DO_CONSUL_DET);
    const QString refused = QStringLiteral("【咨询回访记录】的明细行数“%1”与页面上的行不符，保存失败！");
    // The count must be plain digits, spaces around them aside, and lie between the rows present
    // and 65535. So 7 saves the three rows there are, while 2 would cut one off and is refused, as
    // are 65536, 1e9 and +3.
    struct Case {
        const char *count;
        int result;   // statements, or -1 refused with the message
    } cases[] = {
        {"3", 3}, {" 3 ", 3}, {"7", 3}, {"65535", 3},                                  // true, or above the rows: all rows
        {"0", -1}, {"", -1}, {"abc", -1}, {"2", -1}, {"-1", -1}, {"65536", -1}, {"1e9", -1}, {"+3", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.count);
        page(DO_CONSUL_DET, {row({{"visitor", "a"}}), row({{"visitor", "b"}}), row({{"visitor", "c"}})});
        set(count, QString::fromLatin1(c.count));
        MessageBoxScript mb;
        mb.answerRest(IDOK);
        EXPECT_EQ(insert(DO_CONSUL_DET), c.result);
        // The message shows the count without surrounding spaces, hence the trimmed text in the
        // expectation.
        EXPECT_EQ(mb.texts(), c.result < 0 ? QStringList{refused.arg(QString::fromLatin1(c.count).trimmed())} : QStringList());
        if (c.result < 0)
            EXPECT_TRUE(stmts.isEmpty());
    }

    // the modify page: the edit of row 2 is never dropped, a huge count ends at once
    const char *ins = "insert into custConsulDet (custConsulId,visitDate,visitWay,visitor,visitCtnt,visitResult) values ";
    for (const char *who : {"甲", "乙", "丙"})
        run(QString::fromLatin1(ins) + QStringLiteral("('ZX-001','2024-03-05','上门','%1','x','')").arg(QString::fromUtf8(who)));
    // The edited row has index 2, so a count of 2 already ends before it. Refusing is the only
    // outcome that does not lose the edit silently.
    for (const char *lie : {"0", "1", "2", "-5", "abc", "1000000"}) {
        SCOPED_TRACE(lie);
        modifyPage({}, QString(), {{2, row({{"visitCtnt", "改"}})}});
        set(count, QString::fromLatin1(lie));
        MessageBoxScript mb;
        mb.answerRest(IDOK);
        EXPECT_EQ(update(), -1);
        EXPECT_EQ(mb.texts(), QStringList{refused.arg(QString::fromLatin1(lie))});
    }
    modifyPage({}, QString(), {{2, row({{"visitCtnt", "改"}})}});
    set(count, QStringLiteral("9"));
    // A count above the rows is accepted here too. Three statements come out, since the two
    // untouched rows are updated along with the edited one.
    ASSERT_EQ(update(), 3);
    runAll();
    EXPECT_EQ(table(QStringLiteral("select visitCtnt from custConsulDet order by custConsulDetId")), (QStringList{"x", "x", "改"}));
}

TEST_P(DetailSave, RowValuesPassTheSaveEngineChecks)
{
    _st_adbdd_field_ *result = fld(DO_CONSUL_DET, "visitResult");
    // The length goes into the expected message and the type is put back at the end, because the
    // cases overwrite it in the loaded definition.
    const QString type = result->dataType, length = result->length;
    const QString big(1 << 20, u'长');
    // Each case meets a different check: 1.5 fails the integer format, the 20-digit number has the
    // right form but exceeds 64 bits, and -5 is an integer below zero. The last two values hold a
    // null character and half of a surrogate pair, which cannot be stored as text.
    struct Case {
        const char *type;
        QString value;
        const char *message;
    } cases[] = {
        {"varchar", big, "第 1 行的“回访结果” 的长度不能超过 %1 个字节\n\n说明：每个汉字占两个字节"},
        {"int", QStringLiteral("1.5"), "第 1 行的“回访结果”格式不正确，请重新填写！"},
        {"int", QStringLiteral("12345678901234567890"), "第 1 行的“回访结果” 必须是整数"},
        {"int", QStringLiteral("-5"), "第 1 行的“回访结果” 必须是大于等于0的整数"},
        {"money", QStringLiteral("-0.5"), "第 1 行的“回访结果” 必须是大于等于0的数值"},
        {"money", QStringLiteral("1000000000000000"), "第 1 行的“回访结果” 必须是数值"},
        {"varchar", QStringLiteral("a") + QChar(0) + QStringLiteral("b"), "第 1 行的“回访结果” 中含有无法保存的字符（空字符或不成对的代理项）"},
        {"varchar", QStringLiteral("a") + QChar(0xD800), "第 1 行的“回访结果” 中含有无法保存的字符（空字符或不成对的代理项）"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        result->dataType = QString::fromLatin1(c.type);
        for (bool modify : {false, true}) {
            if (modify) {
                // The table is emptied for each case, so the modify page has exactly one stored
                // row and its controls end in _0, as on the input page.
                run(QStringLiteral("delete from custConsulDet"));
                run(QStringLiteral("insert into custConsulDet (custConsulId,visitDate,visitor) values ('ZX-001','2024-03-05','甲')"));
                modifyPage({}, QString(), {});
            } else {
                page(DO_CONSUL_DET, {row({{"visitor", "a"}})});
            }
            set(kpdt::RowCtrl(QStringLiteral("visitResult"), 0), c.value);
            MessageBoxScript mb;
            mb.answerRest(IDOK);
            EXPECT_EQ(modify ? update() : insert(DO_CONSUL_DET), -1);
            // Only the length message has a placeholder; the other texts come out of arg
            // unchanged.
            EXPECT_EQ(mb.texts(), QStringList{QString::fromUtf8(c.message).arg(length)});
            EXPECT_EQ(dom.focusedElement(), dom.element(QStringLiteral("visitResult_0")));
        }
    }
    // a decimal loses its trailing zeros, as the engine stores it
    result->dataType = QStringLiteral("money");
    page(DO_CONSUL_DET, {row({{"visitor", "a"}, {"visitResult", "12.50"}})});
    ASSERT_EQ(insert(DO_CONSUL_DET), 1);
    // 12.50 is written as 12.5 and without quotes, since the column is treated as a number.
    EXPECT_TRUE(stmts.value(0).endsWith(QLatin1String(",12.5)"))) << qPrintable(stmts.value(0));
    result->dataType = type;
}

TEST_P(DetailSave, HookersDrawFormalNumbersWithoutAPage)
{
    KP_InstallFormServices();
    CKpCoreApi api;
    QString first, second;
    // The bill's date is handed over by field name, as there is no form control to read it from.
    QHash<QString, QString> values{{QStringLiteral("consulDate"), QStringLiteral("2024-03-05")}};
    ASSERT_EQ(api.GetFormalIDForJet(DO_CONSUL, first, QString(), nullptr, &values), 1);
    ASSERT_EQ(api.GetFormalIDForJet(DO_CONSUL, second, QString(), nullptr, &values), 1);
    EXPECT_TRUE(first.startsWith(QLatin1String("KHZX-"))) << qPrintable(first);
    // Both calls use the same date, and the second number must follow the first directly. The five
    // skipped characters are the prefix KHZX-.
    EXPECT_EQ(second.mid(5).toInt(), first.mid(5).toInt() + 1) << qPrintable(second);
}

// The rows as fixed text and values (the bill save's form) are the statements written out, and store
// what those store; a money cell takes numbers of every form.
TEST_P(DetailSave, BoundRowsAreTheStatementsAndStoreTheSame)
{
    _st_adbdd_field_ *result = fld(DO_CONSUL_DET, "visitResult");
    const QString type = result->dataType;
    result->dataType = QStringLiteral("money");
    // The rows mix what could differ between written text and bound values: quotes of both kinds,
    // Chinese text, 期初, a decimal without a leading zero, a number of 14 digits and cleared
    // fields.
    page(DO_CONSUL_DET, {row({{"visitDate", "2024/3/5"}, {"visitor", "O'Neil"}, {"visitCtnt", "'\"<>&''中文"}, {"visitResult", "12.50"}}),
                         row({{"visitDate", "期初"}, {"visitWay", "上门"}, {"visitor", ""}, {"visitResult", ".5"}}),
                         row({{"visitDate", "2024-12-31"}, {"visitor", "乙"}, {"visitResult", "12345678901234"}}),
                         row({{"visitDate", "2024-12-31"}, {"visitor", "丙"}, {"visitCtnt", ""}})});
    ASSERT_EQ(insert(DO_CONSUL_DET), 4);
    const QStringList texts = stmts;
    QList<KpDetailRowInsert> rowInserts;
    QStringList none, boundPairs;
    // The same page is read a second time. Given a list for the row inserts, the save puts its
    // rows there and leaves the statement list empty, while the pairs stay the same.
    ASSERT_EQ(util.CreateDetailInsertSql(int(DO_CONSUL), int(DO_CONSUL_DET), &dom, none, boundPairs, QStringLiteral("ZX-001"),
                                         QStringLiteral("ZX-001"), nullptr, 0, 0, nullptr, &rowInserts),
              4);
    EXPECT_TRUE(none.isEmpty());
    EXPECT_EQ(boundPairs, pairs);
    QList<CKpBoundStmt> bound;
    QStringList written;
    for (const KpDetailRowInsert &r : rowInserts) {
        // bind fills a statement whose statement() gives the complete SQL text, so the bound form
        // can be compared with the plain one. A null from lifted() would mean that the values were
        // not taken out of the text.
        r.bind(bound.emplaceBack());
        written << bound.last().statement();
        EXPECT_NE(bound.last().lifted(), nullptr) << qPrintable(written.last());
    }
    EXPECT_EQ(written, texts);
    runAll();
    const QStringList byText = table(QStringLiteral("select custConsulId,visitDate,visitWay,visitor,visitCtnt,visitResult from custConsulDet "
                                                    "order by custConsulDetId"));
    // Emptied between the two runs, so the second reading contains just the bound rows. The
    // generated keys differ from run to run and are used for sorting only, not compared.
    run(QStringLiteral("delete from custConsulDet"));
    ASSERT_TRUE(agent->BeginTrans());
    for (const CKpBoundStmt &b : bound)
        ASSERT_TRUE(agent->ExecuteBound(b, 1)) << qPrintable(b.statement());
    ASSERT_TRUE(agent->CommitTrans());
    EXPECT_EQ(table(QStringLiteral("select custConsulId,visitDate,visitWay,visitor,visitCtnt,visitResult from custConsulDet "
                                   "order by custConsulDetId")),
              byText);
    EXPECT_EQ(byText.size(), 4);
    result->dataType = type;
}

// Values a hooker gives a row's insert: a column the row fills takes the value, one it leaves out is
// added; the rows store what the same values typed store.
TEST_P(DetailSave, RowsTakeTheTextsAHookerGives)
{
    _st_adbdd_field_ *result = fld(DO_CONSUL_DET, "visitResult");
    const QString type = result->dataType;
    result->dataType = QStringLiteral("money");
    page(DO_CONSUL_DET, {row({{"visitDate", "2024-03-05"}, {"visitor", "甲"}, {"visitWay", "电话"}}),
                         row({{"visitDate", "2024-03-06"}, {"visitor", "乙"}})});
    QList<KpDetailRowInsert> rows;
    QStringList none, rowPairs;
    ASSERT_EQ(util.CreateDetailInsertSql(int(DO_CONSUL), int(DO_CONSUL_DET), &dom, none, rowPairs, QStringLiteral("ZX-001"),
                                         QStringLiteral("ZX-001"), nullptr, 0, 0, nullptr, &rows),
              2);
    // The name is given in capitals and still replaces the visitor already in the row, so columns
    // are matched without regard to case. The two calls below name columns that their rows left
    // out, which adds them; the last argument is true for the texts and false for the number.
    rows[0].set(QStringLiteral("VISITOR"), QStringLiteral("O'Neil"), true);
    rows[0].set(QStringLiteral("visitResult"), QStringLiteral("12.5"), false);
    rows[1].set(QStringLiteral("visitWay"), QStringLiteral("上门"), true);
    ASSERT_TRUE(agent->BeginTrans());
    // One statement object serves all rows, so bind has to replace everything the previous row
    // left in it.
    CKpBoundStmt stmt;
    for (const KpDetailRowInsert &r : rows) {
        r.bind(stmt);
        ASSERT_TRUE(agent->ExecuteBound(stmt, 1)) << qPrintable(stmt.statement());
    }
    ASSERT_TRUE(agent->CommitTrans());
    const QStringList given = details();
    run(QStringLiteral("delete from custConsulDet"));
    // The same values typed on a page give the reference result. The first reading was kept in
    // given before the table was emptied.
    page(DO_CONSUL_DET, {row({{"visitDate", "2024-03-05"}, {"visitor", "O'Neil"}, {"visitWay", "电话"}, {"visitResult", "12.5"}}),
                         row({{"visitDate", "2024-03-06"}, {"visitor", "乙"}, {"visitWay", "上门"}})});
    ASSERT_EQ(insert(DO_CONSUL_DET), 2);
    runAll();
    EXPECT_EQ(given, details());
    EXPECT_EQ(given.size(), 2);
    result->dataType = type;
}

KPVT_ENGINES(DetailSave);

} // namespace detailsave_test
