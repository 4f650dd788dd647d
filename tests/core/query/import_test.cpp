/*
 * Drives the workbook import end to end and compares its log, status texts, message boxes and
 * stored rows with what is expected. A test describes sheets as lists of texts, writeWorkbook
 * turns them into an .xlsx, and the fixture runs ImportDataThread on it in the test's own thread,
 * so the result can be read as soon as the call returns. The Dialog test instead starts the worker
 * through the dialog and has to wait for it. Tests that alter the shared object blocks, field
 * links or view attributes put them back themselves, since the worker reads the same ones.
 */
#include "core/query/DlgImportData.h"
#include "core/query/ImportData.h"

#include "core/data/KpConfig.h"
#include "core/views/CtrlAndWBView.h"
#include "core/views/ListRecordCmds.h"
#include "platform/office/Workbook.h"
#include "platform/win/MessageBoxService.h"
#include "tests/common/MessageBoxScript.h"
#include "tests/common/PageTest.h"
#include "tests/core/views/ViewFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QThread>
#include <QTimer>

namespace import_test {
using namespace kpvt;
using kp::office::WorkbookWriter;

// A sheet: its name and rows of texts; a text starting with "#" is written as a number.
struct SheetSpec
{
    // The worker matches a sheet to the bill table or a detail table by this name; in
    // BillsWithDetails a sheet with an unrelated name is ignored with a log line.
    QString name;
    // The first row holds the headings, so rows[2] is what the messages call row 3. A row may be
    // shorter than the headings, and an empty list leaves a blank row in the sheet.
    QList<QStringList> rows;
};

// Returns an empty string on success and the writer's error text otherwise, so callers compare the
// result with QString().
QString writeWorkbook(const QString &path, const QList<SheetSpec> &sheets)
{
    WorkbookWriter w;
    if (!w.open(path))
        return w.error();
    for (const SheetSpec &s : sheets) {
        const int i = w.addSheet(s.name);
        for (int r = 0; r < s.rows.size(); ++r)
            for (int c = 0; c < s.rows[r].size(); ++c) {
                const QString &t = s.rows[r][c];
                // The mark is cut off before converting: "#1.5" becomes the number 1.5. An empty
                // text writes no cell at all, which differs from " ", a cell holding a blank; the
                // case "refused by the import's check alone" depends on that difference.
                if (t.startsWith(u'#'))
                    w.writeNumber(i, r, c, t.mid(1).toDouble());
                else if (!t.isEmpty())
                    w.writeText(i, r, c, t);
            }
    }
    return w.close() ? QString() : w.error();
}

// Rows in the tests follow this column order and often stop before the last column, which leaves
// the state without a cell.
const QStringList kMainHead{"咨询单号", "咨询日期", "客户名称", "状态"};
// The first heading is the same as in the main sheet: it is the key that ties a detail row to its
// bill, and a detail sheet without it is refused.
const QStringList kDetHead{"咨询单号", "回访日期", "回访人"};

// GoogleTest makes a new fixture object for each test, so the two switches at the end start from
// their defaults; inside one test they stay as set until the test resets them.
class ImportTest : public ViewDbTest
{
protected:
    void SetUp() override
    {
        ViewDbTest::SetUp();
        // A skip or a fatal failure in the base only returns from the base's SetUp, so it has to
        // be asked for here before any SQL is run.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Starts without stored module settings; the Dialog test relies on this when it first
        // opens the dialog and later adds its own numbering row.
        run(QStringLiteral("delete from _tq_sysModDTCfg; delete from _tq_sysModCfg"));
        // The customers the bills name (a linked field).
        run(QStringLiteral("insert into customer (custId, custName) values ('K01', '甲');"
                           "insert into customer (custId, custName) values ('K02', '乙');"
                           "insert into customer (custId, custName) values ('K03', '丙')"));
    }

    // Runs the worker on this thread (its sheet tables live on this thread's connection).
    QString import(const QList<SheetSpec> &sheets, int mode, int keep = 1)
    {
        const QString path = app.filePath(QStringLiteral("in.xlsx"));
        EXPECT_EQ(writeWorkbook(path, sheets), QString());
        return importFile(path, mode, keep);
    }
    // Fills the parameter block as the worker expects it and calls the worker like a plain
    // function. The callbacks capture locals and the fixture by reference, which holds because
    // they are used before this function returns. The log arrives through finished, the progress
    // texts collect in statuses, which then describes the latest import alone.
    QString importFile(const QString &path, int mode, int keep)
    {
        _stImpThreadParam p;
        p.dwDOIdx = DO_CONSUL;
        p.strFile = path;
        p.nOption = mode;
        p.bResBillID = keep;
        p.bPassesApart = passesApart;
        // Set before the worker starts, so a cancelled run is reproducible and does not depend on
        // timing.
        p.bCancel = cancelAtStart;
        statuses.clear();
        p.status = [this](const QString &t) { statuses << t; };
        QString log;
        p.finished = [&log](const QString &l) { log = l; };
        // Cleared first, so that finding it set afterwards proves the worker signalled its end.
        p.hIdleEvent.Reset();
        ImportDataThread(&p);
        EXPECT_TRUE(p.hIdleEvent.IsSet());
        // The sheet tables are gone.
        CKpRs rs;
        {
            // The query is expected to fail because the table no longer exists, and a box it may
            // raise is answered here. Thanks to this inner script such a box stays out of an outer
            // script's texts, where OnePassAsThePassesApart counts exactly one box.
            kp::test::MessageBoxScript quiet;
            quiet.answerRest(IDOK);
            EXPECT_FALSE(rs.GetRs(QStringLiteral("select count(*) from [客户咨询]")));
        }
        return log;
    }
    // Reads the first field of every row as text, in the query's order. A query that finds nothing
    // gives an empty list, while one that fails is reported together with its SQL.
    QStringList column(const QString &sql)
    {
        QStringList out;
        CKpRs rs;
        EXPECT_TRUE(rs.GetRs(sql)) << qPrintable(sql);
        for (; !rs.IsEOF(); rs.MoveNext()) {
            QString v;
            rs.GetFldVal(short(0), v);
            out << v;
        }
        return out;
    }
    QStringList bills() { return column(QStringLiteral("select custConsulId from custConsul order by custConsulId")); }
    // One text per detail row, such as "C2:李". Sorting by visitor as well makes the result
    // independent of the order in the sheet: 张 (U+5F20) comes before 王 (U+738B).
    QStringList visits() { return column(QStringLiteral("select custConsulId || ':' || visitor from custConsulDet order by custConsulId, visitor")); }

    QStringList statuses;
    // 1 makes the worker validate everything before it imports, 0 lets it join the two passes
    // where it may. Read anew at each import.
    int passesApart = 0;
    bool cancelAtStart = false;
};

TEST_P(ImportTest, BillsWithDetails)
{
    // The first key is typed with blanks around it and a quote inside. It must be stored as C'1,
    // be found by the detail rows that have no blanks, and survive being put into SQL. Its two
    // visits are separated by one of C2, so details need not be grouped by bill.
    const QString log = import({{"客户咨询", {kMainHead, {" C'1 ", "2024-03-01", "甲", "跟进中"}, {"C2", "2024-03-02", "乙"}}},
                                {"咨询回访记录", {kDetHead, {"C'1", "2024-03-05", "张"}, {"C2", "2024-03-06", "李"}, {"C'1", "2024-03-07", "王"}}},
                                {"备忘", {{"x"}}}},
                               1);
    EXPECT_TRUE(log.contains(QStringLiteral("导入成功！"))) << qPrintable(log);
    EXPECT_TRUE(log.contains(QStringLiteral("由于数据表格【备忘】的名称与当前要导入数据的模块没有关系，所以该表格被忽略。")));
    EXPECT_EQ(statuses.last(), QStringLiteral("导入成功！详细信息请查看日志"));
    EXPECT_EQ(bills(), QStringList({"C'1", "C2"}));
    EXPECT_EQ(visits(), QStringList({"C'1:张", "C'1:王", "C2:李"}));
}

// A detail row reads its bill's columns from the main sheet by its key, as the sheet table compares
// texts: SQLite folds ASCII letters only, so keys differing in other letters' case are two bills.
TEST_P(ImportTest, DetailRowsFindTheirBillAsTheSheetComparesKeys)
{
    if (pg())
        GTEST_SKIP() << "PostgreSQL folds every letter: these keys would be one bill";
    // The detail rows stand in another order than the bills, and each has its own visitor, so a
    // visit attached to the bill with the other letter case would show up in the result.
    const QString log = import({{"客户咨询", {kMainHead, {"Ä1", "2024-03-01", "甲"}, {"ä1", "2024-03-02", "乙"}, {"B1", "2024-03-03", "丙"}}},
                                {"咨询回访记录", {kDetHead, {"ä1", "2024-03-05", "张"}, {"B1", "2024-03-06", "李"}, {"Ä1", "2024-03-07", "王"}}}},
                               1);
    EXPECT_TRUE(log.contains(QStringLiteral("导入成功！"))) << qPrintable(log);
    // The order is by character code: B (U+0042), Ä (U+00C4), ä (U+00E4).
    EXPECT_EQ(bills(), QStringList({"B1", "Ä1", "ä1"}));
    EXPECT_EQ(visits(), QStringList({"B1:李", "Ä1:王", "ä1:张"}));
}

TEST_P(ImportTest, RefusedWorkbooks)
{
    struct Case { const char *name; QList<SheetSpec> sheets; const char *text; };
    // Row numbers in the expected texts count the heading as row 1. With "C1 " and " C1" both keys
    // trim to C1, and the second one, in row 3, is named as the repeat; the detail with C9 is the
    // first below its heading and so is row 2.
    const Case cases[] = {
        {"no main sheet", {{"客户", {kMainHead, {"C1", "2024-03-01", "甲"}}}},
         "数据文件没有提供主表【客户咨询】对应的数据表格！未能通过验证。"},
        {"number column into a text field", {{"客户咨询", {kMainHead, {"C1", "2024-03-01", "#12"}}}},
         "数据表格【客户咨询】的“客户名称”列现在是数值型，需要首先修改成文本型"},
        {"detail without the key", {{"客户咨询", {kMainHead, {"C1", "2024-03-01", "甲"}}}, {"咨询回访记录", {{"回访日期"}, {"2024-03-05"}}}},
         "数据文件包含明细【咨询回访记录】对应的数据表格，但由于缺少“咨询单号”，所以不能从中导入数据。"},
        {"keys equal but for blanks", {{"客户咨询", {kMainHead, {"C1 ", "2024-03-01", "甲"}, {" C1", "2024-03-02", "乙"}}}},
         "表格【客户咨询】第 3 行的“咨询单号”与之前的记录重复！未能通过验证。"},
        {"detail of a missing bill", {{"客户咨询", {kMainHead, {"C1", "2024-03-01", "甲"}}}, {"咨询回访记录", {kDetHead, {"C9", "2024-03-05", "张"}}}},
         "表格【咨询回访记录】的第 2 行数据指定的值为“C9”的【咨询单号】在主表中不存在，为无效数据！"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString log = import(c.sheets, 4);
        EXPECT_TRUE(log.contains(QString::fromUtf8(c.text))) << qPrintable(log);
        // Searched without the exclamation mark, so any wording that begins as the success message
        // does would fail the test too.
        EXPECT_FALSE(log.contains(QStringLiteral("导入成功")));
        EXPECT_TRUE(bills().isEmpty());
    }
    // A damaged file: the open failure, nothing imported.
    const QString bad = app.filePath(QStringLiteral("bad.xlsx"));
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The content begins with the signature of a zip archive, which an .xlsx is, but no archive
    // follows. Opening therefore has to fail on the structure and not merely on the first bytes.
    f.write("PK\x03\x04 not really");
    f.close();
    EXPECT_TRUE(importFile(bad, 1, 1).contains(QStringLiteral("无法打开指定的Excel文件")));
    EXPECT_TRUE(bills().isEmpty());
}

// The modes on a workbook whose second bill lacks the customer name (a required field).
TEST_P(ImportTest, Modes)
{
    // The empty customer name in C2 writes no cell. The faulty bill stands between two good ones,
    // so the stored rows tell whether a mode stops at it, skips it or takes everything back.
    const QList<SheetSpec> sheets{
        {"客户咨询", {kMainHead, {"C1", "2024-03-01", "甲"}, {"C2", "2024-03-02", ""}, {"C3", "2024-03-03", "丙"}}},
        {"咨询回访记录", {kDetHead, {"C1", "2024-03-05", "张"}, {"C2", "2024-03-06", "李"}, {"C3", "2024-03-07", "王"}}}};
    struct Case { int mode; QStringList bills, visits; const char *text; };
    // Modes 0, 1 and 4 leave nothing stored. Mode 2 drops C2 with its visit and goes on to C3.
    // Mode 3 stops at C2 and keeps C1, which came before it, so C3 is absent although it is valid.
    const Case cases[] = {
        {0, {}, {}, "未能通过验证。"},
        {1, {}, {}, "现在验证【客户咨询】数据"},
        {2, {"C1", "C3"}, {"C1:张", "C3:王"}, "之前导入的 在原Excel数据文件中咨询单号=“C2”的各种明细已经被删除。"},
        {3, {"C1"}, {"C1:张"}, "成功保留了已导入的有效数据。"},
        {4, {}, {}, "由于没有通过验证，未能完成导入。"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        // Mode 2 leaves C1 and C3 behind; without this, mode 3 would meet an existing C1 instead
        // of the missing name. Details go before the bills they belong to.
        run(QStringLiteral("delete from custConsulDet; delete from custConsul"));
        const QString log = import(sheets, c.mode);
        EXPECT_TRUE(log.contains(QString::fromUtf8(c.text))) << qPrintable(log);
        EXPECT_EQ(bills(), c.bills);
        EXPECT_EQ(visits(), c.visits);
    }
}

TEST_P(ImportTest, EmptySheetAndWorkbookDuplicates)
{
    // A sheet with headings and no rows is a refusal with its own message, not an import of zero
    // bills.
    EXPECT_TRUE(import({{"客户咨询", {kMainHead}}}, 1).contains(QStringLiteral("没有可供导入的数据")));
    EXPECT_TRUE(bills().isEmpty());
    // Values differing only in case are duplicates, as the sheet tables compare them.
    GetDOBlock(DO_CONSUL)->dupCheckCfg = QStringLiteral("custName");
    const QString log = import({{"客户咨询", {kMainHead, {"C1", "2024-03-01", "ABC"}, {"C2", "2024-03-02", "abc"}}}}, 1);
    // Cleared as soon as the import is done: the worker reads this shared block, so later imports
    // would otherwise check customer names for duplicates as well.
    GetDOBlock(DO_CONSUL)->dupCheckCfg.clear();
    // The expected text ends before the value, so the message may show either spelling, ABC or
    // abc.
    EXPECT_TRUE(log.contains(QStringLiteral("表格【客户咨询】有多条 客户名称=“"))) << qPrintable(log);
    EXPECT_TRUE(bills().isEmpty());
}

TEST_P(ImportTest, KeptNumberOfAnExistingBill)
{
    run(QStringLiteral("insert into custConsul (custConsulId, custName) values ('C1', '旧')"));
    // The sheet's number is kept by default, so it collides with the stored C1. The old customer
    // name checked below shows that the stored bill was neither replaced nor updated.
    const QString log = import({{"客户咨询", {kMainHead, {"C1", "2024-03-01", "甲"}}}}, 1);
    EXPECT_TRUE(log.contains(QStringLiteral("咨询单号=“C1”的 【客户咨询】已存在！未能通过验证。"))) << qPrintable(log);
    EXPECT_EQ(column(QStringLiteral("select custName from custConsul")), QStringList({"旧"}));
}

// Among many sheet keys a stored bill is found wherever it stands (past the first 200), and its key is
// compared as the table compares it.
TEST_P(ImportTest, StoredBillAmongManyKeys)
{
    run(QStringLiteral("insert into custConsul (custConsulId, custName) values ('C1', '旧')"));
    for (const QString &typed : {QStringLiteral("C1"), QStringLiteral("c1")}) {
        // Asks the engine itself whether the typed key equals the stored C1, and the expectations
        // below follow that answer. For "c1" the outcome may thus differ between engines without
        // the test having to know which one folds case.
        const bool stored = !column(QStringLiteral("select custConsulId from custConsul where custConsulId='%1'").arg(typed)).isEmpty();
        QList<QStringList> rows{kMainHead};
        for (int i = 0; i < 250; ++i)
            rows << QStringList{QStringLiteral("N%1").arg(i), QStringLiteral("2024-03-01"), QStringLiteral("甲")};
        // Index 0 is the heading, so the typed key goes in after N0 to N229 and becomes the 231st
        // key, beyond the first 200.
        rows.insert(231, {typed, QStringLiteral("2024-03-01"), QStringLiteral("甲")});
        const QString log = import({{"客户咨询", rows}}, 1);
        EXPECT_EQ(log.contains(QStringLiteral("咨询单号=“%1”的 【客户咨询】已存在！未能通过验证。").arg(typed)), stored) << qPrintable(log);
        EXPECT_EQ(log.contains(QStringLiteral("导入成功！")), !stored) << qPrintable(log);
        // A refusal leaves just the old bill. Otherwise there are 252: the old one, the 250 N
        // bills and the typed one.
        EXPECT_EQ(column(QStringLiteral("select count(*) from custConsul")), QStringList({stored ? "1" : "252"}));
        // Removes what was imported and keeps the old bill, which the next spelling has to be
        // compared with.
        run(QStringLiteral("delete from custConsul where custName<>'旧'"));
    }
    EXPECT_EQ(column(QStringLiteral("select custName from custConsul")), QStringList({"旧"}));
}

TEST_P(ImportTest, SystemNumbers)
{
    // Without kept numbers the bills get numbers of the system; details follow their bill.
    const QString log = import({{"客户咨询", {kMainHead, {"K1", "2024-03-01", "甲"}, {"K2", "2024-03-02", "乙"}}},
                                {"咨询回访记录", {kDetHead, {"K2", "2024-03-05", "张"}}}},
                               1, 0);
    EXPECT_TRUE(log.contains(QStringLiteral("导入成功！"))) << qPrintable(log);
    const QStringList b = bills();
    ASSERT_EQ(b.size(), 2);
    // The sheet's number serves only to connect the sheets here; it must not end up as the stored
    // number.
    EXPECT_FALSE(b.contains(QStringLiteral("K1")));
    const QStringList v = visits();
    ASSERT_EQ(v.size(), 1);
    // The detail was typed for K2, whose customer is 乙. The new number is looked up through that
    // customer, and the visit must carry it. Should no such bill exist, value(0) gives an empty
    // text and the comparison fails without reading past the list.
    EXPECT_EQ(column(QStringLiteral("select custConsulId from custConsul where custName='乙'")).value(0) + QStringLiteral(":张"), v[0]);
}

// Mode 1 checks each row once and writes it in the same pass where nothing the import writes can
// change a check's answer (SQLite, no hooker, no linked field, ...): its log, its refusals and its rows
// are those of every row validated before any is imported.
TEST_P(ImportTest, OnePassAsThePassesApart)
{
    // the customer links read other records: without them the bills qualify
    _st_adbdd_field_ *linked[] = {FindField(GetDOFields(DO_CONSUL), QStringLiteral("custId")),
                                  FindField(GetDOFields(DO_CONSUL), QStringLiteral("custName"))};
    QString links[2];
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(linked[i]);
        // The link texts live in the shared field definitions, so they are saved here and written
        // back before the last import of the test.
        links[i] = linked[i]->fkCfg;
        linked[i]->fkCfg.clear();
    }
    // nor may a hooker take part (another test of the program may have set the bill's)
    CKpDOHooker *hookers[] = {KP_GetViewAttr(DO_CONSUL)->hooker, KP_GetViewAttr(DO_CONSUL_DET)->hooker};
    KP_GetViewAttr(DO_CONSUL)->hooker = KP_GetViewAttr(DO_CONSUL_DET)->hooker = nullptr;
    _st_adbdd_do_ *blk = GetDOBlock(DO_CONSUL);
    // Besides three bills there is a blank row after C1, which must neither end the import nor
    // count as a bill without a name. The visits of C1 stand on both sides of the one of C3.
    const QList<SheetSpec> good{
        {"客户咨询", {kMainHead, {"C1", "2024-03-01", "甲", "跟进中"}, {}, {"C2", "2024-03-02", "乙"}, {"C3", "2024-03-03", "丙"}}},
        {"咨询回访记录", {kDetHead, {"C1", "2024-03-05", "张"}, {"C3", "2024-03-06", "李"}, {"C1", "2024-03-07", "王"}}}};
    struct Case
    {
        const char *name;
        QList<SheetSpec> sheets;
        // 1 keeps the sheet's bill numbers, 0 has the system assign them.
        int keep;
        const char *dupCheck;   // the bills' fields checked for stored duplicates
        const char *unique;     // the bills' group of fields
        const char *before;     // stored first
        bool twice;             // the same workbook imported a second time
        bool cancel;
        bool passes;            // the passes are reached (not refused before them)
        bool done;              // imported
    };
    // The last two flags place the outcome. False and false is a refusal before the passes, as
    // with C3 already stored; true and false is a refusal or a cancel within them. Importing the
    // same sheet twice shows both: kept numbers collide before the passes, whereas system numbers
    // do not collide and only the duplicate check on the customer name refuses.
    const Case cases[] = {
        {"bills with details", good, 1, "", "", "", false, false, true, true},
        {"system numbers", good, 0, "", "", "", false, false, true, true},
        {"empty detail sheet", {good[0], {"咨询回访记录", {kDetHead}}}, 1, "", "", "", false, false, true, true},
        {"row refused in the validation",
         {{"客户咨询", {kMainHead, {"C1", "2024-03-01", "甲"}, {"C2", "2024-03-02", ""}}}, good[1]}, 1, "", "", "", false, false, true, false},
        // the list's check runs in the validation alone
        {"a state outside its list",
         {{"客户咨询", {kMainHead, {"C1", "2024-03-01", "甲", "未知"}}}, {"咨询回访记录", {kDetHead, {"C1", "2024-03-05", "张"}}}}, 1, "", "", "", false, false,
         true, false},
        // the list's check runs in the validation alone
        {"a state outside its list",
         {{"客户咨询", {kMainHead, {"C1", "2024-03-01", "甲", "未知"}}}, {"咨询回访记录", {kDetHead, {"C1", "2024-03-05", "张"}}}}, 1, "", "", "", false, false,
         true, false},
        {"detail of a missing bill", {good[0], {"咨询回访记录", {kDetHead, {"C3", "2024-03-05", "张"}, {"C9", "2024-03-06", "李"}}}},
         1, "", "", "", false, false, true, false},
        {"a stored bill of the same customer", good, 1, "custName", "", "insert into custConsul (custConsulId, custName) values ('X1', '丙')",
         false, false, true, false},
        {"a bill that exists", good, 1, "", "", "insert into custConsul (custConsulId, custName) values ('C3', '旧')", false, false, false, false},
        {"the same sheet again, kept numbers", good, 1, "", "", "", true, false, false, false},
        {"the same sheet again, system numbers", good, 0, "custName", "", "", true, false, true, false},
        // a blank cell and an empty one are two groups to the sheet, one to the stored bills: only the
        // import's own check, beside the bill imported before, refuses
        {"refused by the import's check alone", {{"客户咨询", {kMainHead, {"C1", "2024-03-01", "甲"}, {"C2", "2024-03-02", "甲", " "}}}},
         1, "", "custName,consulState", "", false, false, true, false},
        {"cancelled", good, 1, "", "", "", false, true, true, false},
    };
    // Gives the stored bills and visits as texts that two runs can be compared by. System numbers
    // may differ between the runs, so they are left out then, and a visit is named by its bill's
    // customer instead of its number. The coalesce calls are needed because joining a null with ||
    // makes the whole text null.
    auto stored = [this](int keep) {
        const QString key = keep ? QStringLiteral("c.custConsulId || '|' || ") : QString();
        return column(QStringLiteral("select %1custName || '|' || consulDate || '|' || coalesce(consulState,'') || '|' || "
                                     "coalesce(operator,'') from custConsul c order by 1").arg(key)) +
               column(QStringLiteral("select c.custName || ':' || d.visitor || ':' || d.visitDate from custConsulDet d "
                                     "join custConsul c on c.custConsulId=d.custConsulId order by 1"));
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        blk->dupCheckCfg = QString::fromUtf8(c.dupCheck);
        blk->uniqueCfg = QString::fromUtf8(c.unique);
        QString logs[2];
        QStringList rows[2], shown[2], logged[2];
        // Run 0 leaves the choice to the worker, run 1 forces the passes apart. Both start from
        // the same emptied tables, the operation log included, so any difference in the results
        // comes from the passes.
        for (int apart = 0; apart < 2; ++apart) {
            run(QStringLiteral("delete from custConsulDet; delete from custConsul; delete from _tq_opLog"));
            if (*c.before)
                run(QString::fromUtf8(c.before));
            passesApart = apart;
            if (c.twice)
                import(c.sheets, 1, c.keep);
            // Set after the preparing import, so that one always runs to its end, and taken back
            // right after the import that is examined.
            cancelAtStart = c.cancel;
            logs[apart] = import(c.sheets, 1, c.keep);
            cancelAtStart = false;
            // Copied at once, since the next import clears the list.
            shown[apart] = statuses;
            rows[apart] = stored(c.keep);
            // Sorted and limited to the operation and the object, so the comparison does not
            // depend on when or in what order the entries were written.
            logged[apart] = column(QStringLiteral("select operation || ':' || doName from _tq_opLog order by 1"));
        }
        passesApart = 0;
        EXPECT_EQ(logs[0], logs[1]);
        EXPECT_EQ(rows[0], rows[1]);
        EXPECT_EQ(logged[0], logged[1]);
        // Only the final status is compared; the progress texts before it differ by design, as the
        // two checks below show.
        EXPECT_EQ(shown[0].last(), shown[1].last());
        // the validation's own texts show where its pass ran: not where one pass imported or was cancelled
        auto validated = [](const QStringList &texts) {
            for (const QString &t : texts)
                if (t.startsWith(QStringLiteral("现在验证")))
                    return true;
            return false;
        };
        // On SQLite a good import shows no validation text because one pass did it all, while a
        // refused row does show it, since the validation then runs to report the refusal. On
        // PostgreSQL the passes are apart whenever they are reached.
        EXPECT_EQ(validated(shown[0]), c.passes && (pg() || !(c.done || c.cancel))) << qPrintable(shown[0].join(u'\n'));
        // With the passes forced apart the validation announces itself even in the cancelled case,
        // so here it depends solely on whether the passes were reached.
        EXPECT_EQ(validated(shown[1]), c.passes);
        EXPECT_EQ(logs[0].contains(QStringLiteral("导入成功！")), c.done) << qPrintable(logs[0]);
        // Guards against comparing two empty results where rows stored beforehand must have
        // survived the refusal.
        if (c.twice || *c.before)
            EXPECT_FALSE(rows[0].isEmpty());
    }
    blk->dupCheckCfg.clear();
    blk->uniqueCfg.clear();
    // A row the database itself refuses (no check of the bill's knows the index): its box and its
    // message come once, as in the passes apart.
    run(QStringLiteral("create unique index kpImpOneName on custConsul (custName)"));
    QString logs[2];
    QStringList boxes[2];
    for (int apart = 0; apart < 2; ++apart) {
        run(QStringLiteral("delete from custConsulDet; delete from custConsul"));
        passesApart = apart;
        kp::test::MessageBoxScript script;
        script.answerRest(IDOK);
        logs[apart] = import({{"客户咨询", {kMainHead, {"C1", "2024-03-01", "甲"}, {"C2", "2024-03-02", "甲"}}}}, 1);
        // Read while the script of this run still exists; each run has its own, so the boxes do
        // not mix.
        boxes[apart] = script.texts();
    }
    passesApart = 0;
    run(QStringLiteral("drop index kpImpOneName"));
    EXPECT_EQ(logs[0], logs[1]);
    EXPECT_TRUE(logs[0].contains(QStringLiteral("表格【客户咨询】的第 3 行数据无效。"))) << qPrintable(logs[0]);
    EXPECT_EQ(boxes[0], boxes[1]);
    EXPECT_EQ(boxes[0].size(), 1) << qPrintable(boxes[0].join(u'\n'));
    // Looks at what the second run left: C1 was acceptable by itself, yet it is not kept when C2
    // is refused in mode 1.
    EXPECT_TRUE(bills().isEmpty());
    for (int i = 0; i < 2; ++i)
        linked[i]->fkCfg = links[i];
    // with its links the bill keeps the passes apart
    import(good, 1);
    EXPECT_TRUE(statuses.contains(QStringLiteral("现在验证【客户咨询】数据")));
    EXPECT_EQ(bills(), QStringList({"C1", "C2", "C3"}));
    // The hookers come back only now, so in the import just above it is the links alone that keep
    // the passes apart on SQLite.
    KP_GetViewAttr(DO_CONSUL)->hooker = hookers[0];
    KP_GetViewAttr(DO_CONSUL_DET)->hooker = hookers[1];
}

// Sheet tables: number columns sum on both engines, text columns compare without case.
TEST_P(ImportTest, SheetTables)
{
    const QString path = app.filePath(QStringLiteral("t.xlsx"));
    // The columns cover the ways a type and a name are found. 金额 holds numbers alone and becomes a
    // number column; 备注 mixes the number 1 with the text 二 and becomes text; the third has no
    // heading and is named F3 after its position.
    ASSERT_EQ(writeWorkbook(path, {{"金额表", {{"名称", "金额", "", "备注"}, {"ABC", "#1.5", "x", "#1"}, {"b", "#2", "", "二"}}}}), QString());
    kp::office::WorkbookReader r;
    ASSERT_TRUE(r.read(path));
    QStringList cols, nums;
    QString err;
    ASSERT_TRUE(LoadSheetTable(r.sheets()[0], cols, nums, err)) << qPrintable(err);
    EXPECT_EQ(cols, QStringList({"名称", "金额", "F3", "备注"}));
    EXPECT_EQ(nums, QStringList({"金额"}));
    // The sum is 1.5 + 2, which needs the values stored as numbers and not as texts.
    EXPECT_EQ(column(QStringLiteral("select sum([金额]) from [金额表]")), QStringList({"3.5"}));
    // The typed "abc" must find the row "ABC", and the number 1 in the text column must read as
    // "1", not as "1.0".
    EXPECT_EQ(column(QStringLiteral("select [备注] from [金额表] where [名称]='abc'")), QStringList({"1"}));
    DropSheetTable(QStringLiteral("金额表"));
    kp::test::MessageBoxScript quiet;
    quiet.answerRest(IDOK);
    CKpRs rs;
    EXPECT_FALSE(rs.GetRs(QStringLiteral("select count(*) from [金额表]")));
}

// A 97-2003 workbook (made from <build>/office-samples/import.xlsx by
// tests/platform/office/fixtures/make-xls.sh) imports like its .xlsx.
TEST_P(ImportTest, XlsWorkbook)
{
    // The workbook written here is the source for the script and is not what gets imported. The
    // import reads the ready .xls from the source tree, so changing these rows also means making
    // that file again, or the expectations below no longer match it.
    const QString kept = binDir() + QStringLiteral("/office-samples");
    QDir().mkpath(kept);
    writeWorkbook(kept + QStringLiteral("/import.xlsx"),
                  {{"客户咨询", {kMainHead, {"X1", "2024-03-01", "甲"}, {"X2", "2024-03-02", "乙"}}},
                   {"咨询回访记录", {kDetHead, {"X2", "2024-03-05", "张"}}}});
    const QString log = importFile(qEnvironmentVariable("KP_SOURCE_DIR") + QStringLiteral("/tests/core/query/fixtures/import.xls"), 1, 1);
    EXPECT_TRUE(log.contains(QStringLiteral("导入成功！"))) << qPrintable(log);
    EXPECT_EQ(bills(), QStringList({"X1", "X2"}));
    EXPECT_EQ(visits(), QStringList({"X2:张"}));
}

// The dialog offscreen with its settings, Escape and Exit.
TEST_P(ImportTest, Dialog)
{
    _stImpParam param;
    param.dwDOIdx = DO_CONSUL;
    const QString cfg = app.filePath(QStringLiteral("config/impCfg/custConsul"));
    QDir().mkpath(QFileInfo(cfg).path());
    {
        QFile f(cfg);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Option 7 is no valid mode, and the dialog is expected to fall back to mode 1. The two
        // zeros must leave their boxes unticked.
        f.write("[main]\nresBillID=0\noption=7\nsaveSel=0\n");
    }
    {
        // This first dialog lives in its own block, so it is gone before the numbering setting
        // changes; the second dialog reads the new setting when it is built.
        CDlgImportData dlg(&param);
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("导入【客户咨询】"));
        EXPECT_EQ(dlg.Mode(), 1);
        EXPECT_FALSE(static_cast<QCheckBox *>(dlg.Ctrl(CDlgImportData::IDC_RESBILLID))->isChecked());
        EXPECT_FALSE(static_cast<QCheckBox *>(dlg.Ctrl(CDlgImportData::IDC_SAVESEL))->isChecked());
        EXPECT_TRUE(dlg.Ctrl(CDlgImportData::IDC_LOG)->isHidden());
    }
    // Manual numbering: the box is ticked and fixed, and the import keeps the numbers.
    run(QStringLiteral("insert into _tq_sysModCfg (doName, getNoWay) values ('custConsul', 1)"));
    const QString path = app.filePath(QStringLiteral("dlg.xlsx"));
    QList<QStringList> rows{kMainHead};
    // Numbers are padded to three digits, M001 to M400. The many rows give Escape a chance to
    // arrive while the worker is still busy.
    for (int i = 1; i <= 400; ++i)
        rows << QStringList{QStringLiteral("M%1").arg(i, 3, 10, QLatin1Char('0')), "2024-03-01", "甲"};
    ASSERT_EQ(writeWorkbook(path, {{"客户咨询", rows}}), QString());
    CDlgImportData dlg(&param);
    auto *keep = static_cast<QCheckBox *>(dlg.Ctrl(CDlgImportData::IDC_RESBILLID));
    EXPECT_TRUE(keep->isChecked());
    EXPECT_FALSE(keep->isEnabled());
    static_cast<QRadioButton *>(dlg.Ctrl(CDlgImportData::IDC_MODE2))->setChecked(true);
    static_cast<QCheckBox *>(dlg.Ctrl(CDlgImportData::IDC_SAVESEL))->setChecked(true);
    dlg.show();
    {
        // A missing file is reported in one box and no run starts. The script ends with this
        // block, so it does not answer boxes of the real run.
        kp::test::MessageBoxScript box;
        box.answer(IDOK);
        static_cast<QLineEdit *>(dlg.Ctrl(CDlgImportData::IDC_FILE))->setText(app.filePath(QStringLiteral("none.xlsx")));
        dlg.OnBegin();
        EXPECT_EQ(box.texts(), QStringList({QStringLiteral("指定的数据文件不存在！")}));
    }
    static_cast<QLineEdit *>(dlg.Ctrl(CDlgImportData::IDC_FILE))->setText(path);
    dlg.OnBegin();
    // Saving the choices was ticked, so starting the run replaces the stored option 7 by 2.
    EXPECT_EQ(CKpConfig::GetConfigInt(cfg, QStringLiteral("main"), QStringLiteral("option"), -1), 2);
    // The box was ticked by the manual numbering although the settings file says 0; the worker
    // must get the ticked value.
    EXPECT_EQ(dlg.Block().bResBillID, 1);
    // Escape cancels the running import; the dialog stays.
    QTest::keyClick(&dlg, Qt::Key_Escape);
    EXPECT_EQ(dlg.Block().bCancel.load(), 1);
    EXPECT_TRUE(dlg.isVisible());
    // OnBegin returns while the worker is still running. Waiting for its end is followed by
    // processEvents, so that what it posted to this thread reaches the log box and the buttons
    // before they are read.
    dlg.WaitForIdle();
    QCoreApplication::processEvents();
    const QString log = static_cast<QPlainTextEdit *>(dlg.Ctrl(CDlgImportData::IDC_LOG))->toPlainText();
    // Either outcome is accepted, because the worker may have finished its 400 rows before it
    // looked at the cancel flag.
    EXPECT_TRUE(log.contains(QStringLiteral("导入过程被取消！")) || log.contains(QStringLiteral("导入成功"))) << qPrintable(log);
    EXPECT_TRUE(dlg.Ctrl(CDlgImportData::IDC_BEGIN)->isEnabled());
    EXPECT_FALSE(dlg.Ctrl(CDlgImportData::IDC_CANCEL)->isEnabled());
    // the log takes the options' place in a dialog of the same size, and gives it back
    const QSize shown = dlg.size();
    // Measured while the options are still shown, as the width the log has to reach once it takes
    // their place.
    const int optionsWidth = dlg.Ctrl(CDlgImportData::IDC_FILE)->parentWidget()->width();
    dlg.OnViewLog();
    QCoreApplication::processEvents();
    EXPECT_FALSE(dlg.Ctrl(CDlgImportData::IDC_LOG)->isHidden());
    EXPECT_EQ(dlg.size(), shown);
    EXPECT_GE(dlg.Ctrl(CDlgImportData::IDC_LOG)->width(), optionsWidth);
    kp::test::SaveScreenshot(&dlg, QStringLiteral("import_dialog_log"));
    dlg.OnViewLog();
    QCoreApplication::processEvents();
    EXPECT_EQ(dlg.size(), shown);
    kp::test::SaveScreenshot(&dlg, QStringLiteral("import_dialog"));
    // Exit during a run waits for the worker.
    run(QStringLiteral("delete from custConsul"));
    dlg.OnBegin();
    dlg.OnQuit();
    EXPECT_TRUE(dlg.Block().hIdleEvent.IsSet());
    EXPECT_FALSE(dlg.isVisible());
}

// The list commands open their dialogs only with the rights.
TEST_P(ImportTest, ListCommandsNeedTheirRights)
{
    CCtrlAndWBView view;
    view.m_nDOID = DO_CONSUL;
    _VIEW_ATTR_ *va = KP_GetViewAttr(DO_CONSUL);
    // A copy of the whole attribute block, written back at the end, because the cases overwrite
    // flags and rights that other tests read.
    const _VIEW_ATTR_ saved = *va;
    struct Case { int flags; quint32 granted; int import, exp; };
    // The import needs both the import flag and the right: the third case has the right without
    // the flag. The log flag rules it out even with both. Export opens in the first case alone, as
    // no other grants its right.
    const Case cases[] = {
        {KP_DOF_RECORD | KP_DOF_IMPORT, KP_RIGHT_IMPORT | KP_RIGHT_EXPORT, 1, 1},
        {KP_DOF_RECORD | KP_DOF_IMPORT, 0, 0, 0},
        {KP_DOF_RECORD, KP_RIGHT_IMPORT, 0, 0},
        {KP_DOF_RECORD | KP_DOF_IMPORT | KP_DOF_LOG, KP_RIGHT_IMPORT, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.flags << "/" << c.granted);
        va->flags = c.flags;
        // Putting both rights under control makes the granted set decide; in the second case
        // nothing is granted and neither dialog may open.
        va->controlled = KP_RIGHT_IMPORT | KP_RIGHT_EXPORT;
        va->granted = c.granted;
        // every dialog that comes is closed once it shows
        QStringList opened;
        QTimer closer;
        closer.setInterval(10);
        // A modal dialog keeps the command from returning, so it has to be closed from within its
        // own event loop, which still serves this timer. The class name is noted first; an
        // unexpected box would be noted as well and make the comparison with want fail.
        QObject::connect(&closer, &QTimer::timeout, [&opened] {
            if (QWidget *w = QApplication::activeModalWidget()) {
                opened << QString::fromLatin1(w->metaObject()->className());
                static_cast<QDialog *>(w)->done(0);
            }
        });
        closer.start();
        EXPECT_EQ(OnImportData(&view), c.import);
        EXPECT_EQ(OnExportList(&view), c.exp);
        closer.stop();
        QStringList want;
        if (c.import)
            want << QStringLiteral("CDlgImportData");
        if (c.exp)
            want << QStringLiteral("CDlgExportQryData");
        // The list also fixes the order, import before export, and that no dialog appeared for a
        // command that returned 0.
        EXPECT_EQ(opened, want);
    }
    // The list page's commands reach the same handlers.
    va->flags = KP_DOF_RECORD | KP_DOF_IMPORT;
    va->granted = KP_RIGHT_IMPORT | KP_RIGHT_EXPORT;
    // The two commands come with different prefixes, "about:blank" and "about:", and both must
    // lead to their handler.
    for (const char *cmd : {"about:blankimportData", "about:expQryData"}) {
        QString opened;
        QTimer closer;
        closer.setInterval(10);
        QObject::connect(&closer, &QTimer::timeout, [&opened] {
            if (QWidget *w = QApplication::activeModalWidget()) {
                opened = QString::fromLatin1(w->metaObject()->className());
                static_cast<QDialog *>(w)->done(0);
            }
        });
        closer.start();
        EXPECT_TRUE(KP_DispatchPageCommand(KP_ListViewCommands(), &view, nullptr, QString::fromLatin1(cmd)));
        closer.stop();
        EXPECT_EQ(opened, QString::fromLatin1(cmd).endsWith(QLatin1String("importData")) ? "CDlgImportData" : "CDlgExportQryData");
    }
    *va = saved;
}

// Supplies the engines the TEST_P bodies run on. GoogleTest does not run a parameterized test
// without such an instantiation, and the pg() branches above depend on which engine is current.
KPVT_ENGINES(ImportTest);

}  // namespace import_test
