// Saving a new consultation bill (45 with its visits 46 and attachments 423) from its input page, on
// SQLite and PostgreSQL: order of the rows and the hooks, numbering, refusals, append mode, printing.
#include "core/base/KpDOHooker.h"
#include "core/views/BillSave.h"
#include "core/views/MainDetailUtil.h"
#include "core/data/Diagnose.h"
#include "platform/html/DomDocument.h"
#include "platform/sys/Gbk.h"
#include "tests/common/QtPrint.h"
#include "tests/core/views/ViewFixture.h"

namespace billsave_test {

using namespace kpvt;
using kp::html::DomDocument;
using kp::test::MessageBoxScript;

// The object number also becomes text on the page and in the expectations: the attachments' row
// count sits in maxRowIdx_423, and the stored pictures are logged as "423:k:0".
enum : quint32 { DO_ATTACH = 423 };

// Both hookers append here, so the relative order of main and detail calls can be compared as one
// list. SetUp empties it, and the append test empties it again before each case, so its last check
// sees the final case alone.
QStringList g_billSaveLog;  // the hooks of every hooker, in call order

// Records the calls the save makes for the main record. The insert hooks write nothing themselves;
// appendable and appendOk steer whether rows may go to a stored bill and whether that append is
// then accepted.
class MainHooker : public CKpDOHooker
{
public:
    // Answering 0 leaves the insert to the save: the first test finds both this entry in the log
    // and the bill in the table.
    int TrgInsteadIns(int *) override
    {
        g_billSaveLog << QStringLiteral("main instead %1").arg(m_strRowID);
        return 0;
    }
    // Runs after the insert, so m_strRowID is filled even when the database makes the number; the
    // auto-number test compares this entry with the stored id.
    int TrgForIns() override
    {
        g_billSaveLog << QStringLiteral("main for %1").arg(m_strRowID);
        return 1;
    }
    // The message is set on both paths, but the append test looks for it only where appendOk is 0
    // and the append is refused.
    int TrgForAppendDTRec() override
    {
        g_billSaveLog << QStringLiteral("append %1").arg(m_strRowID);
        m_strMsg = QStringLiteral("不能追加到已审批的单据");
        return appendOk;
    }
    // Answers 1 just for canAppendDTRec with appendable set, and 0 for any other command. With the
    // default 0 the other tests are never offered an append.
    int CommonProc(const QString &cmd, QStringList &, QStringList &) override { return cmd == KpHookCmd::canAppendDTRec && appendable; }
    int appendable = 0, appendOk = 1;
};

// Records the calls made for the detail rows, whichever detail object they belong to in the log's
// eyes, and can refuse one row by its number.
class DetHooker : public CKpDOHooker
{
public:
    // Two row numbers arrive here: m_strRowIdx counts from 0 and m_strRealRowIdx from 1, so the
    // first row logs "0/1". The bill's number is already known at this point, which the log proves
    // through m_strMainDORowID.
    int TrgInsteadIns(int *ok) override
    {
        g_billSaveLog << QStringLiteral("det instead %1/%2 of %3").arg(m_strRowIdx, m_strRealRowIdx, m_strMainDORowID);
        // The refusal goes through ok and not through the return value, which stays 0 either way.
        // The comparison uses the number counted from 1, so "2" refuses the second row, and the
        // default "none" matches no row.
        if (m_strRealRowIdx == refuseRow)
            *ok = 0;
        return 0;
    }
    int TrgForIns() override
    {
        // Logs just whether the row has a key by now, so the expected lists do not depend on the
        // id the database gave it.
        g_billSaveLog << QStringLiteral("det for %1").arg(m_strRowID.isEmpty() ? QString() : QStringLiteral("key"));
        return 1;
    }
    QString refuseRow = QStringLiteral("none");
};

// Stands in for the view that owns the page. SetUp points the save's host at this object's
// members, page() writes the form into dom, and the tests read results back from three places: the
// page, the message boxes and the tables.
class BillSave : public ViewDbTest
{
protected:
    void SetUp() override
    {
        ViewDbTest::SetUp();
        // A skip or fatal failure in the base SetUp returns from that function only, so this one
        // has to stop by itself before it touches the database.
        if (IsSkipped() || HasFatalFailure())
            return;
        CKpRs rs;
        ASSERT_TRUE(EnsureDOLoaded(int(DO_ATTACH), rs));
        ASSERT_TRUE(EnsureDOLoaded(int(DO_CONSUL_DET), rs));
        g_strCurrUserName = QStringLiteral("张三");
        // Rows left by another case would change the outcome: a _tq_sysModCfg row from
        // ManualNumbering, for instance, would ask the next case for a typed number.
        run(QStringLiteral("delete from billAttach;delete from _tq_opLog;delete from _tq_sysModCfg"));
        run(QStringLiteral("insert into customer (custId,custName) values ('C1','甲公司')"));
        // The catalogue gets plain pointers to members of this fixture. TearDown has to clear them
        // before the fixture is destroyed.
        KP_GetViewAttr(DO_CONSUL)->hooker = &mainHooker;
        KP_GetViewAttr(DO_CONSUL_DET)->hooker = &detHooker;
        savedGranted = KP_GetViewAttr(DO_CONSUL)->granted;
        KP_GetViewAttr(DO_CONSUL)->granted = 0xffffffffu;
        g_billSaveLog.clear();
        host.mainDO = DO_CONSUL;
        host.doc = &dom;
        host.util = &util;
        host.printKind = &printKind;
        host.printFromSave = &printFromSave;
        // Packs both values into one number, kind times ten plus the flag: kind 0 printed by the
        // save gives 1, kind 1 with the flag gives 11.
        host.print = [this] { printed << printKind * 10 + printFromSave; };
        host.newInput = [this] { ++fresh; };
    }
    void TearDown() override
    {
        KP_GetViewAttr(DO_CONSUL)->hooker = nullptr;
        KP_GetViewAttr(DO_CONSUL_DET)->hooker = nullptr;
        // Undoes the attachments table that two tests add as the second detail. It is reset here
        // so that a test ended early by an assertion does not pass it on.
        KP_GetViewAttr(DO_CONSUL)->detailDO[1] = 0;
        KP_GetViewAttr(DO_CONSUL)->granted = savedGranted;
        // TearDown also runs after a skipped or failed SetUp, when there may be no agent.
        if (agent)
            agent->Execute(QStringLiteral("delete from billAttach"));  // the server database is shared by the program's tests
        g_strCurrUserName.clear();
        ViewDbTest::TearDown();
    }
    // The input page: the main form and the rows of each detail table (field -> value).
    void page(const QString &key, const QHash<quint32, QList<QHash<QString, QString>>> &rows,
              const QHash<QString, QString> &main = {})
    {
        // Defaults for a valid bill. The entries of main replace them by key, so a case passes
        // just the field it wants different, such as a bad consulDate.
        QHash<QString, QString> m{{"custConsulId", key}, {"consulDate", "2024-03-05"}, {"custId", "C1"}, {"custName", "甲公司"},
                                  {"consulWay", "电话"}, {"consulCtnt", ""}, {"consulState", "跟进中"}};
        for (auto it = main.begin(); it != main.end(); ++it)
            m.insert(it.key(), it.value());
        QString html = QStringLiteral("<html><body><form name=frmMain>");
        // The inputs are written without values; these are set through the document further down.
        // Text such as a quote or a closing script tag therefore reaches the field unchanged and
        // needs no escaping here.
        for (auto it = m.begin(); it != m.end(); ++it)
            html += QStringLiteral("<input name='%1' onfocus='1'>").arg(it.key());
        // Both tables and their row counts are written even when a case gives no rows;
        // rows.value() then yields an empty list and the count is 0.
        for (quint32 d : {quint32(DO_CONSUL_DET), quint32(DO_ATTACH)}) {
            const auto list = rows.value(d);
            html += QStringLiteral("<table>");
            for (int r = 0; r < list.size(); ++r)
                util.GetInputDetailRowsHtml(html, int(d), quint16(r), 0, nullptr, 0, false);
            html += QStringLiteral("</table><input type=hidden name=maxRowIdx_%1 value='%2'>").arg(d).arg(list.size());
        }
        dom.writePage(html + QStringLiteral("</form></body></html>"));
        // Must follow writePage, since the elements exist only from then on.
        for (auto it = m.begin(); it != m.end(); ++it)
            dom.setAttribute(dom.element(it.key()), QStringLiteral("value"), it.value());
        for (quint32 d : {quint32(DO_CONSUL_DET), quint32(DO_ATTACH)}) {
            const auto list = rows.value(d);
            // Row r of a detail carries the suffix _r, so the visitor of the second row goes into
            // visitor_1.
            for (int r = 0; r < list.size(); ++r)
                for (auto it = list.at(r).begin(); it != list.at(r).end(); ++it)
                    dom.setAttribute(dom.element(it.key() + u'_' + QString::number(r)), QStringLiteral("value"), it.value());
        }
    }
    // Returns each record as its fields joined by a bar, for example "OLD-1|甲|" where the last
    // field is empty, so whole tables compare as string lists.
    QStringList table(const QString &sql)
    {
        CKpRs rs;
        EXPECT_TRUE(rs.GetRs(sql)) << qPrintable(sql);
        QStringList out;
        for (; !rs.IsEOF(); rs.MoveNext()) {
            QStringList cells;
            for (short i = 0; i < short(rs.GetFldCount()); ++i) {
                // Declared for each cell, so nothing carries over from the cell before it.
                QString v;
                rs.GetFldVal(i, v);
                cells << v;
            }
            out << cells.join(u'|');
        }
        return out;
    }
    QStringList bills() { return table(QStringLiteral("select custConsulId,custName,operator from custConsul order by custConsulId")); }
    // Ordered by the detail key, which puts the rows in the order they were inserted and lets the
    // tests check that order.
    QStringList visits()
    {
        return table(QStringLiteral("select custConsulId,visitor,visitCtnt from custConsulDet order by custConsulDetId"));
    }
    QString value(const char *name) { return dom.attribute(dom.element(QString::fromLatin1(name)), QStringLiteral("value")); }

    MainHooker mainHooker;
    DetHooker detHooker;
    CMainDetailUtil util;
    DomDocument dom;
    KpBillSaveHost host;
    // printKind starts at 1 on purpose for the printing test: a save that left it alone would
    // record 11 instead of the expected 1.
    int printKind = 1, printFromSave = 0, fresh = 0;
    quint32 savedGranted = 0;
    QList<int> printed;
};

// An omitted text is set as an empty string, not left out, so the field on the page is overwritten
// with an empty value.
QHash<QString, QString> visit(const char *who, const char *what = "")
{
    return {{QStringLiteral("visitor"), QString::fromUtf8(who)}, {QStringLiteral("visitCtnt"), QString::fromUtf8(what)}};
}

// Covers the normal path: number, detail rows, main record, log entry, commit, and then the
// question about a fresh page.
TEST_P(BillSave, DetailRowsFirstThenTheBillUnderItsFormalNumber)
{
    page(QString(), {{DO_CONSUL_DET, {visit("李四", "'\"<>&</script>"), visit("王五")}}});
    MessageBoxScript mb;
    // No keeps the page as it is, so newInput is not called and the new number can still be read
    // from the form.
    mb.answer(IDNO);
    ASSERT_EQ(KP_SaveNewBill(host, 0), 1);
    EXPECT_EQ(mb.texts(), QStringList{QStringLiteral("保存成功！\n\n是否清空当前内容并继续录入下条数据？")});
    EXPECT_EQ(fresh, 0);
    const QString no = value("custConsulId");
    ASSERT_TRUE(no.startsWith(QLatin1String("KHZX-"))) << qPrintable(no);
    // The detail rows come first, each already under the final number, and the main record is
    // inserted last. A hook that expects to find the bill in its table while a row is inserted
    // would not find it.
    EXPECT_EQ(g_billSaveLog, (QStringList{QStringLiteral("det instead 0/1 of %1").arg(no), "det for key",
                                          QStringLiteral("det instead 1/2 of %1").arg(no), "det for key",
                                          QStringLiteral("main instead %1").arg(no), QStringLiteral("main for %1").arg(no)}));
    EXPECT_EQ(bills(), QStringList{no + QStringLiteral("|甲公司|张三")});
    EXPECT_EQ(visits(), (QStringList{no + QStringLiteral("|李四|'\"<>&</script>"), no + QStringLiteral("|王五|")}));
    EXPECT_EQ(table(QStringLiteral("select operation,billID from _tq_opLog")), QStringList{QStringLiteral("添加|") + no});
    // Depth 0 shows that the transaction opened by the save was closed again.
    EXPECT_EQ(g_pDataAgent->GetTransDepth(), 0);

    // the same page saved again is a second bill with a new number; Yes asks for a fresh page
    MessageBoxScript again;
    again.answer(IDYES);
    ASSERT_EQ(KP_SaveNewBill(host, 0), 1);
    EXPECT_EQ(fresh, 1);
    // The page still held the first number when it was saved again. Under automatic numbering that
    // value is replaced, not reported as a duplicate.
    EXPECT_NE(value("custConsulId"), no);
    EXPECT_EQ(bills().size(), 2);
    EXPECT_EQ(visits().size(), 4);
}

TEST_P(BillSave, AVerboseRunLogNotesTheSaveSteps)
{
    // Reads the whole log file, decodes it from GBK, keeps lines containing " data " and cuts off
    // what stands before the first tab. The trailing blank of the notes is part of the text
    // compared later.
    const auto notes = [this] {
        QFile f(log->GetPath());
        const QString text = f.open(QIODevice::ReadOnly) ? kp::sys::fromGbk(f.readAll()) : QString();
        QStringList found;
        for (const QString &line : text.split(QStringLiteral("\r\n")))
            if (line.contains(QLatin1String(" data ")))
                found << line.section(u'\t', 1);
        return found;
    };
    page(QString(), {{DO_CONSUL_DET, {visit("李四")}}});
    {
        MessageBoxScript mb;
        mb.answer(IDNO);
        ASSERT_EQ(KP_SaveNewBill(host, 0), 1);
    }
    EXPECT_EQ(notes(), QStringList());
    log->SetVerbose(true);
    {
        MessageBoxScript mb;
        mb.answer(IDNO);
        ASSERT_EQ(KP_SaveNewBill(host, 0), 1);
    }
    // The file holds the lines of both saves, so exactly three notes also prove that the first
    // save added none.
    log->SetVerbose(false);
    EXPECT_EQ(notes(), (QStringList{QStringLiteral("before insert detail data "), QStringLiteral("before insert main data "),
                                    QStringLiteral("after insert main data ")}));
}

// Each case must end with result 0, no bill, no visit and no open transaction, whatever stage the
// save had reached when it was refused.
TEST_P(BillSave, RefusalsWriteNothing)
{
    struct Case {
        const char *what;
        QList<QHash<QString, QString>> rows;
        QHash<QString, QString> main;
        const char *refuseRow;
        QStringList messages;
    } cases[] = {
        {"a detail hooker refuses row 2", {visit("甲"), visit("乙")}, {}, "2", {QStringLiteral("保存失败！")}},
        {"a row with an empty required field", {{{"visitDate", ""}, {"visitor", "甲"}}}, {}, "none",
         {QStringLiteral("第 1 行的 “回访日期” 不能为空！")}},
        {"a date that is no date", {{{"visitDate", "2024-02-30"}}}, {}, "none", {QStringLiteral("第 1 行的“回访日期”格式不正确，请重新填写！")}},
        {"the bill's own date", {visit("甲")}, {{"consulDate", "明天"}}, "none", {QStringLiteral("日期 明天 的格式不正确，无法生成正式 ID ")}},
        {"a picture field that cannot be stored", {visit("甲")}, {}, "none",
         {QStringLiteral("未能保存【咨询回访记录】中的图片或附件字段，保存失败！"), QStringLiteral("保存失败！")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        page(QString(), {{DO_CONSUL_DET, c.rows}}, c.main);
        // Set for each case, so the refusal of the first one does not reach the later ones.
        detHooker.refuseRow = QString::fromLatin1(c.refuseRow);
        // The picture case is recognised by its two messages. Its callback fails for the visits
        // (46) and succeeds for other objects, so the save gets as far as the stored pictures
        // before it has to undo its work.
        if (c.messages.size() > 1)
            host.saveImages = [](quint32 doid, const QString &, const QString &) { return doid == DO_CONSUL_DET ? 0 : 1; };
        MessageBoxScript mb;
        mb.answerRest(IDOK);
        EXPECT_EQ(KP_SaveNewBill(host, 0), 0);
        host.saveImages = nullptr;
        // Compares just the last boxes: with three shown and two expected, mid(1) is taken.
        // Earlier boxes are tolerated, and fewer than expected fail the comparison.
        EXPECT_EQ(mb.texts().mid(qMax(0, int(mb.texts().size() - c.messages.size()))), c.messages) << qPrintable(mb.texts().join(u'\n'));
        EXPECT_TRUE(bills().isEmpty());
        EXPECT_TRUE(visits().isEmpty());
        EXPECT_EQ(g_pDataAgent->GetTransDepth(), 0);
    }
}

// With getNoWay 1 the number comes from the form. An empty or used one is refused with a single
// message and the focus is put on the key field; a free one is taken as typed.
TEST_P(BillSave, ManualNumbering)
{
    run(QStringLiteral("insert into _tq_sysModCfg (doName,getNoWay) values ('custConsul',1)"));
    run(QStringLiteral("insert into custConsul (custConsulId,custName) values ('M-1','甲公司')"));
    struct Case {
        const char *key, *message;
    } cases[] = {
        {"", "【客户咨询】现在采用手工编号方式，请填写“咨询单号”！"},
        {"M-1", "“咨询单号”等于“M-1”的【客户咨询】已存在，请重新填写“咨询单号”！"},
    };
    for (const Case &c : cases) {
        page(QString::fromUtf8(c.key), {{DO_CONSUL_DET, {visit("甲")}}});
        MessageBoxScript mb;
        mb.answerRest(IDOK);
        EXPECT_EQ(KP_SaveNewBill(host, 0), 0);
        EXPECT_EQ(mb.texts(), QStringList{QString::fromUtf8(c.message)});
        EXPECT_EQ(dom.focusedElement(), dom.element(QStringLiteral("custConsulId")));
    }
    page(QStringLiteral("M-2"), {{DO_CONSUL_DET, {visit("甲")}}});
    MessageBoxScript mb;
    mb.answer(IDNO);
    ASSERT_EQ(KP_SaveNewBill(host, 0), 1);
    EXPECT_EQ(visits(), QStringList{QStringLiteral("M-2|甲|")});
}

TEST_P(BillSave, AttachmentsAndPrinting)
{
    // Makes the attachments a second detail table of the bill; TearDown takes it out again.
    KP_GetViewAttr(DO_CONSUL)->detailDO[1] = DO_ATTACH;
    page(QString(), {{DO_CONSUL_DET, {visit("甲")}}, {DO_ATTACH, {{{"attachName", "现场照片"}}}}});
    QStringList stored;
    // Logs the object, whether a key was given, and the row. The row is empty for the main record,
    // hence "45:k:" at the end of the expected list.
    host.saveImages = [&stored](quint32 doid, const QString &key, const QString &row) {
        stored << QStringLiteral("%1:%2:%3").arg(doid).arg(key.isEmpty() ? QStringLiteral("-") : QStringLiteral("k")).arg(row);
        return 1;
    };
    MessageBoxScript mb;
    mb.answer(IDNO);
    // "svAndPrint" with the receipt as the default print: print kind 0, flagged as printed by the save
    run(QStringLiteral("insert into _tq_sysModCfg (doName,getNoWay,defPrintST) values ('custConsul',0,0)"));
    ASSERT_EQ(KP_SaveNewBill(host, 1), 1);
    // 0 * 10 + 1: the kind was switched from 1 to 0 and the flag was set while the print ran.
    EXPECT_EQ(printed, QList<int>{1});
    // The flag is back at 0 afterwards, so a later print would not pass for one made by the save.
    EXPECT_EQ(printFromSave, 0);
    const QString no = value("custConsulId");
    EXPECT_EQ(table(QStringLiteral("select doName,billType,billId,attachName from billAttach")),
              QStringList{QStringLiteral("custConsul|客户咨询|%1|现场照片").arg(no)});
    EXPECT_EQ(stored, (QStringList{"46:k:0", "423:k:0", "45:k:"}));
}

TEST_P(BillSave, AppendingToAStoredBill)
{
    // These two settings make the save look for duplicates: a bill with the same custName leads to
    // the question about appending, and a visitor may occur once under a bill.
    GetDOBlock(DO_CONSUL)->dupCheckCfg = QStringLiteral("custName");
    GetDOBlock(DO_CONSUL_DET)->dupCheckCfg = QStringLiteral("visitor");
    mainHooker.appendable = 1;
    run(QStringLiteral("insert into custConsul (custConsulId,custName) values ('OLD-1','甲公司')"));
    run(QStringLiteral("insert into custConsulDet (custConsulId,visitDate,visitor) values ('OLD-1','2024-01-01','甲')"));
    const QString question = QStringLiteral("客户名称=“甲公司” 的【客户咨询】已经存在，请问是要追加细表记录吗？");
    struct Case {
        const char *who;
        int answer, appendOk, result;
        const char *lastMessage;
    } cases[] = {
        {"乙", IDNO, 1, 0, nullptr},
        {"甲", IDYES, 1, 0, "保存失败！"},  // a visitor twice under the bill after appending
        {"乙", IDYES, 0, 0, "保存失败！"},  // the main hooker refuses, with its own text first
        {"乙", IDYES, 1, 1, "保存成功！\n\n是否清空当前内容并继续录入下条数据？"},
    };
    // The order matters, as the cases share one database. The three refused ones must leave the
    // visits untouched, or the last would find its visitor already there and fail.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.who);
        mainHooker.appendOk = c.appendOk;
        page(QString(), {{DO_CONSUL_DET, {visit(c.who)}}});
        MessageBoxScript mb;
        // The first answer is for the append question; later boxes get No, which also declines the
        // fresh page after the successful save.
        mb.answer(c.answer);
        mb.answerRest(IDNO);
        g_billSaveLog.clear();
        EXPECT_EQ(KP_SaveNewBill(host, 0), c.result);
        EXPECT_EQ(mb.texts().value(0), question);
        if (c.lastMessage)
            EXPECT_EQ(mb.texts().last(), QString::fromUtf8(c.lastMessage));
        if (!c.appendOk)
            EXPECT_TRUE(mb.texts().contains(QStringLiteral("不能追加到已审批的单据")));
    }
    // The operator stays empty, which shows that appending does not rewrite the stored bill.
    EXPECT_EQ(bills(), QStringList{QStringLiteral("OLD-1|甲公司|")});
    EXPECT_EQ(visits(), (QStringList{"OLD-1|甲|", "OLD-1|乙|"}));
    // No insert hook of the main record runs when rows are appended. TrgForAppendDTRec takes their
    // place, after the rows are in.
    EXPECT_EQ(g_billSaveLog, (QStringList{"det instead 0/1 of OLD-1", "det for key", "append OLD-1"}));
    EXPECT_EQ(table(QStringLiteral("select operation,billID from _tq_opLog")), QStringList{QStringLiteral("添加|OLD-1")});
}

TEST_P(BillSave, ABillNumberedByTheDatabaseLendsItToItsRows)
{
    // no shipped bill has an auto-number key: the consultation bill on a table of its own that has one
    run(QStringLiteral("create table tAutoBill (custConsulId counter primary key, consulDate datetime, custId text(20), "
                       "custName text(100), consulWay text(20), consulCtnt text(255), followMonth text(7), receiver text(20), "
                       "consulState text(10), isAudited long, memo text(255), operator text(20))"));
    // Points the bill's definition at the new table; the next lines turn its first field, the key,
    // into an integer that the database numbers itself.
    GetDOBlock(DO_CONSUL)->tableName = QStringLiteral("tAutoBill");
    _st_adbdd_field_ *key = GetDOFields(DO_CONSUL);
    key->keyType = u'1';
    key->dataType = QStringLiteral("int");
    KP_GetViewAttr(DO_CONSUL)->detailDO[1] = DO_ATTACH;
    // A foreign visit without a bill number. The new rows have no number either until the bill is
    // inserted, so this one shows that just the rows of this save get it afterwards.
    run(QStringLiteral("insert into custConsulDet (custConsulId,visitDate,visitor) values ('','2024-01-01','别的单据')"));
    page(QString(), {{DO_CONSUL_DET, {visit("甲"), visit("乙")}}, {DO_ATTACH, {{{"attachName", "合同"}}}}});
    MessageBoxScript mb;
    mb.answer(IDNO);
    ASSERT_EQ(KP_SaveNewBill(host, 0), 1);
    const QStringList bill = table(QStringLiteral("select custConsulId from tAutoBill"));
    ASSERT_EQ(bill.size(), 1);
    // The foreign visit keeps its empty number, while both new rows carry the id the bill
    // received.
    EXPECT_EQ(visits(), (QStringList{"|别的单据|", bill.at(0) + QStringLiteral("|甲|"), bill.at(0) + QStringLiteral("|乙|")}));
    EXPECT_EQ(table(QStringLiteral("select billId from billAttach")), bill);
    EXPECT_EQ(g_billSaveLog.last(), QStringLiteral("main for %1").arg(bill.at(0)));
    run(QStringLiteral("drop table tAutoBill"));
}

KPVT_ENGINES(BillSave);

} // namespace billsave_test
