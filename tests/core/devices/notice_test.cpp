// Card and call notices on SQLite and PostgreSQL: the registrations, the person searches, the rights
// of the actions, the preset values and the card attendance action with a handler of the test's own.
#include "core/base/KpCatalog.h"
#include "core/base/KpProduct.h"
#include "core/data/KpConfig.h"
#include "core/data/KpRs.h"
#include "core/devices/FPRegParam.h"
#include "core/devices/ObjNotice.h"
#include "core/devices/SmsSender.h"
#include "platform/sys/AppPaths.h"
#include "tests/common/FieldList.h"
#include "tests/common/MessageBoxScript.h"
#include "tests/common/TemplateAgentTest.h"

#include <QDir>

namespace notice_test {

using kp::test::MessageBoxScript;

// The values index g_va directly, so the real objects are 1 to 5. DO_N is the count passed to the
// catalogue and also the index of the closing blank entry, so a new object goes in before it.
enum : quint32 { DO_STAFF = 1, DO_INPUT = 2, DO_STAT = 3, DO_CUSTOM = 4, DO_ATT = 5, DO_N = 6 };

// The tests change granted and controlled in this array after KP_SetCatalog and expect the right
// checks to see it, so the catalogue has to go on referring to this storage.
_VIEW_ATTR_ g_va[DO_N + 1];
_st_kpModule_ g_mod[1];
_VIEW_SPECIAL_ATTR_ g_sp[1];

// Runs before each test. The order matters: the catalogue is set first, then the definitions are
// allocated for DO_N objects, and only then can fields be attached to them.
void catalogue()
{
    auto rec = [](quint32 i, const char *name, int kind, int flags) {
        // Starting from a fresh entry drops the rights that an earlier test wrote into the array.
        g_va[i] = _VIEW_ATTR_{};
        g_va[i].doName = QString::fromLatin1(name);
        g_va[i].caption = QString::fromLatin1(name);
        g_va[i].viewKind = kind;
        g_va[i].flags = flags;
        // Everything is controlled, so an object without granted rights refuses its actions until
        // a test grants some.
        g_va[i].controlled = KP_RIGHT_ALL_CONTROLLED;
    };
    // Entries 0 and DO_N have no name and -1 as kind and flags; they frame the real objects.
    rec(0, "", -1, -1);
    rec(DO_STAFF, "staff", 0, 0x11);
    rec(DO_INPUT, "staffEvent", 0, 0x11);
    rec(DO_STAT, "v_staffStat", 4, 0x01);
    rec(DO_CUSTOM, "staffBoard", 0, 0x04);
    rec(DO_ATT, "staffAtt", 0, 0x11);
    rec(DO_N, "", -1, -1);
    KP_SetCatalog(DO_N, 0, g_va, g_sp, g_mod);
    KP_AllocDODefines(DO_N);
    auto f = [](const char *n, const char *type = "text", const char *ctrl = "text") {
        return KP_TestField(QString::fromLatin1(n), type, ctrl);
    };
    _st_adbdd_field_ key = f("staffId");
    key.keyType = u'2';
    // The list mixes plain fields with ones that must not become preset values: a separator, a
    // picture, a print-only field and the operator.
    KP_SetDOFields(DO_STAFF, KP_TestFieldList({key, f("staffName"), f("separater_1", "separater"), f("deptName"),
                                                f("mobile"), f("phone"), f("memo"), f("photo", "image"),
                                                f("address", "text", "text|printonly|"), f("operator")}));
    // STAFFNAME is in capitals on purpose: it must still match the person's staffName. The photo,
    // operator and address are here too, so their absence from the presets comes from the filter
    // and not from a missing field. The address is plain here; only the person's side marks it
    // print-only.
    KP_SetDOFields(DO_INPUT, KP_TestFieldList({f("eventId"), f("STAFFNAME"), f("deptName"), f("photo", "image"),
                                                f("operator"), f("address"), f("memo")}));
    KP_SetDOFields(DO_STAT, KP_TestFieldList({f("staffId"), f("staffName")}));
    KP_SetDOFields(DO_CUSTOM, KP_TestFieldList({f("staffId")}));
    KP_SetDOFields(DO_ATT, KP_TestFieldList({f("staffAttId"), f("staffId")}));
}

// A registration for the staff object with one action in slot 0, which has no handler. Tests vary
// the number columns and add further actions themselves.
_stNoticeRegInfo staffReg(const QString &numberCols)
{
    _stNoticeRegInfo r;
    r.personKind = QStringLiteral("员工");
    r.numberCols = numberCols;
    r.nameCol = QStringLiteral("staffName");
    r.photoCol = QStringLiteral("photo");
    r.personDO = DO_STAFF;
    r.actions[0] = {DO_STAFF, QStringLiteral("员工信息"), nullptr};
    return r;
}

// Writes a row per punch in the action's transaction; the answers are the test's.
class NoticeHandler : public CAttendanceHandler
{
public:
    // The mode is noted even when the answer is 0, so an empty modes list proves that the action
    // stopped before it asked the handler. The branch and slip flags go back through p.
    int SetAttCfg(int mode, _st_FPRegParam *p) override
    {
        modes << mode;
        p->enabled = branches;
        p->printSlip = slipFlag;
        return configured;
    }
    // With slipFlag set, an answer of 0 here stands for a slip without content and must make the
    // whole punch fail.
    int GetAttSTCtnt(int, unsigned, const QDateTime &, QStringList &, QStringList &values) override
    {
        values << QStringLiteral("值");
        return slip;
    }
    // Stands in for the real punch inside the open transaction. It notes its arguments for the
    // test; a result of 0 accepts the punch, another value refuses it, with res as the reason if
    // it is not empty.
    int OnAttendance(QString &res, QString &, QString &, unsigned n, const QString &branch, const QDateTime &t, int mode,
                     QStringList &, QString &voiceOut, QStringList &smsOut) override
    {
        numbers << n;
        seenBranch = branch;
        seenTime = t;
        seenMode = mode;
        // The row is the trace of the transaction: written() counts it afterwards, so a refused or
        // failed punch must leave no extra row.
        EXPECT_TRUE(g_pDataAgent->Execute(QStringLiteral("insert into msgTmpInfo (msgType,msgCtnt) values ('att','%1')").arg(n)));
        // The queue must still be empty while the punch is not committed.
        QStringList q;
        DrainSmsQueue(q);
        // Summed over the calls, so that one check at the end of the test covers them all.
        queuedBefore += int(q.size());
        res = text;
        voiceOut = voice;
        smsOut = sms;
        // Ends the transaction under the action, so that its own commit fails although the handler
        // answers with success.
        if (endTransaction)
            g_pDataAgent->RollbackTrans();
        return result;
    }
    // The defaults describe a plain accepted punch: configured, without branches or slip, result
    // 0. A test sets only what differs.
    int configured = 1, branches = 0, slipFlag = 0, slip = 1, result = 0, queuedBefore = 0, seenMode = -1;
    bool endTransaction = false;
    QString text, voice, seenBranch;
    QStringList sms;
    QDateTime seenTime;
    QList<int> modes;
    QList<unsigned> numbers;
};

class NoticeTest : public TemplateAgentTest
{
protected:
    // Gives each test empty staff and msgTmpInfo tables, a new catalogue, no registrations and an
    // empty message queue.
    void SetUp() override
    {
        SetUpTemplateAgent(QStringLiteral("notice"), {QStringLiteral("delete from staff"), QStringLiteral("delete from msgTmpInfo")});
        // A skip or a fatal failure inside the helper returns only from the helper, so it has to
        // be checked here before the rest uses the database.
        if (IsSkipped() || HasFatalFailure())
            return;
        QDir(app.path()).mkpath(QStringLiteral("temp"));
        kp::sys::AppPaths::setAppFolder(app.path());
        catalogue();
        KP_ResetSCNoticeInfo();
        KP_ResetPhoneNoticeInfo();
        QStringList drained;
        // The queue outlives a test; a message left in it would be counted by the next one.
        DrainSmsQueue(drained);
    }
    // GoogleTest calls this even when SetUp stopped early, so each step must cope with nothing
    // having been set up. The field definitions are freed while the catalogue is still in place,
    // and the base class comes last.
    void TearDown() override
    {
        KP_ResetSCNoticeInfo();
        KP_ResetPhoneNoticeInfo();
        KP_SetProduct(_stProduct());
        g_arrSOSelList.clear();
        g_strCurrUserName.clear();
        KP_FreeDODefines();
        KP_SetCatalog(0, 0, nullptr, nullptr, nullptr);
        QStringList drained;
        DrainSmsQueue(drained);
        TemplateAgentTest::TearDown();
    }
    // Puts the condition into a real statement, as a search would. The check on GetRs matters for
    // cases that expect nobody: an invalid condition fails there instead of passing as an empty
    // result. The order makes the keys comparable as a list.
    QStringList ids(const QString &cdtn)
    {
        CKpRs rs;
        QStringList out;
        EXPECT_TRUE(rs.GetRs(QStringLiteral("select staffId from [staff] where %1 order by staffId").arg(cdtn))) << qPrintable(cdtn);
        for (; !rs.IsEOF(); rs.MoveNext()) {
            QString v;
            rs.GetFldVal(short(0), v);
            out << v;
        }
        return out;
    }
    // Counts the rows that the handler inserted and that survived the action; SetUp empties the
    // table, so the count starts at 0.
    int written()
    {
        CKpRs rs;
        QString v;
        EXPECT_TRUE(rs.GetRs(QStringLiteral("select count(*) from msgTmpInfo")));
        rs.GetFldVal(short(0), v);
        return v.toInt();
    }
};

// Eight registrations per kind; a ninth is refused and leaves them; the reset clears the kind only.
TEST_P(NoticeTest, Registrations)
{
    for (int kind : {int(KP_NOTICE_CARD), int(KP_NOTICE_PHONE)}) {
        SCOPED_TRACE(kind);
        // Both functions have the same signature, so one loop body covers the two kinds.
        auto reg = kind == KP_NOTICE_CARD ? KP_RegSCNoticeInfo : KP_RegPhoneNoticeInfo;
        for (int i = 0; i < KP_NOTICE_SLOTS; ++i) {
            _stNoticeRegInfo r = staffReg(QStringLiteral("c%1").arg(i));
            // Seventeen characters, two more than the 15 that the slot keeps.
            r.personKind = QStringLiteral("一二三四五六七八九十一二三四五六七");
            EXPECT_EQ(reg(&r), 1);
        }
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        _stNoticeRegInfo ninth = staffReg(QStringLiteral("ninth"));
        EXPECT_EQ(reg(&ninth), 0);
        EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("系统最多支持 8 种人员类型，注册%1通知信息失败！")
                                                 .arg(kind == KP_NOTICE_CARD ? QStringLiteral("刷卡") : QStringLiteral("来电"))});
        const KpNoticeSlots &s = KP_NoticeSlots(kind);
        // The last slot still holds c7 and not "ninth", so the refused registration did not
        // overwrite it.
        EXPECT_EQ(s.reg[7].numberCols, QStringLiteral("c7"));
        EXPECT_EQ(s.reg[0].personKind.size(), 15); // cut to its room
    }
    // The call kind's columns in pairs, "2" for a last column without a type.
    EXPECT_EQ(KP_NoticeSlots(KP_NOTICE_PHONE).phoneCols[3], (QList<QPair<QString, QString>>{{QStringLiteral("c3"), QStringLiteral("2")}}));
    // The text alternates column and type. In the searches below, type 0 is a fixed line and 1 a
    // mobile; a column at the end without a type gets 2.
    const struct
    {
        const char *cols;
        QList<QPair<QString, QString>> pairs;
    } cases[] = {
        {"tel|0|mobile|1", {{"tel", "0"}, {"mobile", "1"}}},
        {"tel|0|mobile|1|memo", {{"tel", "0"}, {"mobile", "1"}, {"memo", "2"}}},
        {"mobile", {{"mobile", "2"}}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(KP_NoticePhoneColumns(QString::fromLatin1(c.cols)), c.pairs) << c.cols;
    EXPECT_EQ(KP_ResetSCNoticeInfo(), 1);
    // A personDO of 0 marks a free slot. The call kind's first slot must still be taken after the
    // card reset.
    EXPECT_EQ(KP_NoticeSlots(KP_NOTICE_CARD).reg[0].personDO, 0u);
    EXPECT_EQ(KP_NoticeSlots(KP_NOTICE_PHONE).reg[0].personDO, DO_STAFF);
}

// The person searches as they run on the engine: cards from 2^31, mobile and fixed-line numbers,
// area codes, blanks (PostgreSQL only) and wildcards in the number.
TEST_P(NoticeTest, Searches)
{
    // Each row tests one rule. S8 has a mobile number in the fixed-line column, so the mobile
    // search must miss it. S7 contains 50 followed by other characters, so an unescaped LIKE
    // pattern made from "50%_" would find it along with S6.
    run(QStringLiteral(
        "insert into staff (staffId,mobile,phone,memo,cardNO) values ('S1','13912345678','','',1);"
        "insert into staff (staffId,mobile,phone,memo,cardNO) values ('S2','','025-87654321','',2);"
        "insert into staff (staffId,mobile,phone,memo,cardNO) values ('S3','','87654321','',3);"
        "insert into staff (staffId,mobile,phone,memo,cardNO) values ('S4','','0571-8765 4321','',4);"
        "insert into staff (staffId,mobile,phone,memo,cardNO) values ('S5','','','备用13912345678',5);"
        "insert into staff (staffId,mobile,phone,memo,cardNO) values ('S6','','50%_off','',6);"
        "insert into staff (staffId,mobile,phone,memo,cardNO) values ('S7','','12350999','',7);"
        "insert into staff (staffId,mobile,phone,memo,cardNO) values ('S8','','13912345678','',3000000000)"));
    // The memo column has no type and so gets 2. S5 is found through it by the mobile number, with
    // other text in front of the number.
    const auto cols = KP_NoticePhoneColumns(QStringLiteral("phone|0|mobile|1|memo"));
    const struct
    {
        const char *label, *number, *area;
        QStringList sqlite, postgres;
    } cases[] = {
        {"an 11-digit number searches mobile columns", "13912345678", "", {"S1", "S5"}, {"S1", "S5"}},
        {"an area code needs fixed-line columns and the dash", "87654321", "025", {"S2"}, {"S2"}},
        {"an area code with blanks in the stored number", "87654321", "0571", {}, {"S4"}},
        {"another number searches fixed-line columns", "87654321", "", {"S2", "S3"}, {"S2", "S3", "S4"}},
        {"wildcards are matched as they are", "50%_", "", {"S6"}, {"S6"}},
        {"a quote in the number", "8765'4321", "", {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        const QString cdtn = KP_NoticePhoneCondition(cols, QString::fromUtf8(c.number), QString::fromUtf8(c.area), g_nDbKind);
        // The engines differ only for S4, whose stored number has a blank in it: PostgreSQL finds
        // it, SQLite does not.
        EXPECT_EQ(ids(cdtn).join(u' '), (pg() ? c.postgres : c.sqlite).join(u' ')) << qPrintable(cdtn);
    }
    // Nothing to search: an empty number, or no column of a fitting type.
    EXPECT_TRUE(KP_NoticePhoneCondition(cols, QString(), QString(), g_nDbKind).isEmpty());
    // Eight digits with an area code need a fixed-line column, and there is only a mobile one. The
    // empty condition means that there is nothing to search, not that everybody matches.
    EXPECT_TRUE(KP_NoticePhoneCondition(KP_NoticePhoneColumns(QStringLiteral("mobile|1")), QStringLiteral("87654321"),
                                        QStringLiteral("025"), g_nDbKind).isEmpty());
    // 3000000000 is above 2147483647, the largest signed 32-bit value; read as signed it would
    // become -1294967296 and find nobody.
    EXPECT_EQ(ids(KP_NoticeCardCondition(QStringLiteral("cardNO"), 3000000000u)), QStringList{QStringLiteral("S8")});

    // Registrations in slot order: the first one that finds the person wins; a free slot ends them.
    CDlgObjNotice card(KP_NOTICE_CARD);
    _stNoticeRegInfo byFp = staffReg(QStringLiteral("fpNO"));
    _stNoticeRegInfo byCard = staffReg(QStringLiteral("cardNO"));
    ASSERT_EQ(KP_RegSCNoticeInfo(&byFp), 1);
    ASSERT_EQ(KP_RegSCNoticeInfo(&byCard), 1);
    // The result is the slot that matched. No row has an fpNO, so slot 0 finds nobody and the
    // search goes on to slot 1.
    EXPECT_EQ(card.SearchPerson(3000000000u, QString(), QString()), 1);
    EXPECT_EQ(card.PersonKey(), QStringLiteral("S8"));
    EXPECT_EQ(card.PersonValue(QStringLiteral("phone")), QStringLiteral("13912345678"));
    // Frees slot 0 while slot 1 stays registered. The search now stops at once, and it must also
    // forget S8 from the search before.
    KP_NoticeSlots(KP_NOTICE_CARD).reg[0].personDO = 0;
    EXPECT_EQ(card.SearchPerson(3000000000u, QString(), QString()), -1);
    EXPECT_EQ(card.Matched(), -1);
    EXPECT_TRUE(card.PersonKey().isEmpty());

    CDlgObjNotice call(KP_NOTICE_PHONE);
    _stNoticeRegInfo byPhone = staffReg(QStringLiteral("phone|0|mobile|1"));
    ASSERT_EQ(KP_RegPhoneNoticeInfo(&byPhone), 1);
    EXPECT_EQ(call.SearchPerson(0, QStringLiteral("87654321"), QStringLiteral("025")), 0);
    EXPECT_EQ(call.PersonKey(), QStringLiteral("S2"));
    // Without a number the condition is empty, so the search must answer -1 and not take the first
    // person in the table.
    EXPECT_EQ(call.SearchPerson(0, QString(), QString()), -1);
}

// Who may run an action: the person's own object by the record's operator, statistics by the viewing
// rights, any other object by the add right.
TEST_P(NoticeTest, CanRunNoticeAction)
{
    // A record counts as the user's own when its operator equals this name. An empty operator
    // counts as somebody else's, as the case with the others' update right shows.
    g_strCurrUserName = QStringLiteral("张三");
    const struct
    {
        const char *label;
        quint32 action;
        const char *op;
        quint32 granted;
        int allowed;
    } cases[] = {
        {"own record, query", DO_STAFF, "张三", KP_RIGHT_QRY, 1},
        {"own record, export", DO_STAFF, "张三", KP_RIGHT_EXPORT, 1},
        {"own record, only the others' rights", DO_STAFF, "张三", KP_RIGHT_QRY_OTHER, 0},
        {"another's record, query", DO_STAFF, "李四", KP_RIGHT_QRY, 0},
        {"another's record, others' query", DO_STAFF, "李四", KP_RIGHT_QRY_OTHER, 1},
        {"another's record, others' update", DO_STAFF, "", KP_RIGHT_UPD_OTHER, 1},
        {"statistics, print", DO_STAT, "", KP_RIGHT_PRN_STAT, 1},
        {"statistics, add only", DO_STAT, "", KP_RIGHT_ADD, 0},
        {"another object, add", DO_INPUT, "", KP_RIGHT_ADD, 1},
        {"another object, query", DO_INPUT, "", KP_RIGHT_QRY | KP_RIGHT_UPD, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        // Only the rights of the case are in force during the check, and they are cleared
        // afterwards so that the next case starts with none.
        g_va[c.action].granted = c.granted;
        EXPECT_EQ(KP_CanRunNoticeAction(c.action, DO_STAFF, QString::fromUtf8(c.op)), c.allowed);
        g_va[c.action].granted = 0;
    }
    // An object that controls nothing allows everything.
    g_va[DO_INPUT].controlled = 0;
    // granted is 0 again after the loop, so the permission can only come from controlled being 0.
    EXPECT_EQ(KP_CanRunNoticeAction(DO_INPUT, DO_STAFF, QString()), 1);
}

// Preset values: the hooker's answer alone or in front, the shared fields (without separators,
// pictures, print-only fields and the operator), statistics and custom views, a "|" in a value, 512.
TEST_P(NoticeTest, PresetValues)
{
    // The person's record as pairs of field and value; the presets come out in this order. The
    // address has a value, so its absence from the result is due to the print-only mark and not to
    // an empty text.
    const QList<QPair<QString, QString>> rec = {
        {"staffId", "S1"}, {"staffName", "张三"}, {"deptName", "工程部"}, {"photo", ""}, {"address", "南京"},
        {"operator", "admin"}, {"memo", "备注"}};
    // asked says whether the hooker answered, v holds its values and flag whether they stand
    // alone: "" and "1" keep them alone, "0" puts the derived values behind them.
    auto values = [&](quint32 a, bool asked, const char *v, const char *flag, const QList<QPair<QString, QString>> &r) {
        return KP_NoticeCtrlValues(a, DO_STAFF, QStringLiteral("S1"), r, asked, QString::fromUtf8(v), QString::fromUtf8(flag));
    };
    // Each pair ends with a "|", so the hooker's text and the shared fields can be joined without
    // a separator between them.
    const QString shared = QStringLiteral("staffName|张三|deptName|工程部|memo|备注|");
    EXPECT_EQ(values(DO_INPUT, false, "", "", rec), shared);
    EXPECT_EQ(values(DO_INPUT, true, "x|1|", "", rec), QStringLiteral("x|1|"));
    EXPECT_EQ(values(DO_INPUT, true, "x|1|", "1", rec), QStringLiteral("x|1|"));
    EXPECT_EQ(values(DO_INPUT, true, "x|1|", "0", rec), QStringLiteral("x|1|") + shared);
    // A statistics view gets the person's key as name and value; the custom view below gets an "="
    // between the two.
    EXPECT_EQ(values(DO_STAT, false, "", "", rec), QStringLiteral("staffId|S1|"));
    EXPECT_EQ(values(DO_CUSTOM, true, "x|1|", "0", rec), QStringLiteral("x|1|staffId|=|S1|"));
    // A "|" in a value would shift the later pairs: that pair is left out.
    QList<QPair<QString, QString>> piped = rec;
    piped[2].second = QStringLiteral("工程|部");
    EXPECT_EQ(values(DO_INPUT, false, "", "", piped), QStringLiteral("staffName|张三|memo|备注|"));
    // Stopped before the text would reach 512 characters.
    QList<QPair<QString, QString>> longRec = rec;
    // The staffName pair takes 13 characters and the deptName pair 9 + 485 + 1 = 495, together
    // 508. The memo pair needs 8 more and would make 516, so it is left out whole and not cut.
    longRec[2].second = QString(485, u'长');
    const QString cut = values(DO_INPUT, false, "", "", longRec);
    EXPECT_EQ(cut, QStringLiteral("staffName|张三|deptName|") + QString(485, u'长') + QStringLiteral("|")) << qPrintable(cut.right(20));
    EXPECT_LT(cut.size(), 512);
}

// The card attendance action: success, refusals, a failed slip, a failed commit; the short message
// goes out only after the commit; the branch of on-line attendance.
TEST_P(NoticeTest, CardAttendanceAction)
{
    NoticeHandler h;
    _stNoticeRegInfo reg = staffReg(QStringLiteral("cardNO"));
    // The attendance action is in slot 1, behind the one from staffReg, which is why the calls
    // below pass 1 as the index.
    reg.actions[1] = {DO_ATT, QStringLiteral("刷卡考勤"), &h};
    const QDateTime at(QDate(2026, 12, 17), QTime(8, 0, 1));
    // The handler offers this message on each punch, the refused ones too, so an empty queue after
    // a failure shows that the action held it back.
    h.sms = QStringList{QStringLiteral("您已打卡"), QStringLiteral("张三"), QStringLiteral("13800000000")};
    QString played;
    // No add right, or no attendance configured: nothing happens.
    EXPECT_EQ(KP_RunNoticeAttendance(reg, 1, 7, 0, at), 0);
    EXPECT_TRUE(h.modes.isEmpty());
    g_va[DO_ATT].granted = KP_RIGHT_ADD;
    h.configured = 0;
    // Now the right is there and SetAttCfg is asked, but its answer of 0 must end the action
    // before OnAttendance.
    EXPECT_EQ(KP_RunNoticeAttendance(reg, 1, 7, 0, at), 0);
    EXPECT_TRUE(h.numbers.isEmpty());
    h.configured = 1;
    const struct
    {
        const char *label;
        int result, slipFlag, slip;
        bool endTransaction;
        const char *text, *message, *prompt;
        int ok;
    } cases[] = {
        {"committed", 0, 0, 1, false, "", "考勤成功！", "interface\\validAtt.wav", 1},
        {"refused with a reason", 3, 0, 1, false, "不在考勤时间", "考勤失败！原因：不在考勤时间", "interface\\sysFail.wav", 0},
        {"refused", 1, 0, 1, false, "", "考勤失败！", "interface\\sysFail.wav", 0},
        {"the slip fails", 0, 1, 0, false, "", "由于未能打印考勤小票，考勤失败！", "interface\\sysFail.wav", 0},
        {"the commit fails", 0, 0, 1, true, "", "由于未能提交事务，考勤失败！", "interface\\sysFail.wav", 0},
    };
    // The running total of committed punches. Only a case with ok = 1 raises it, so the other
    // cases must leave the table as it was.
    int rows = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        h.result = c.result;
        h.slipFlag = c.slipFlag;
        h.slip = c.slip;
        h.endTransaction = c.endTransaction;
        h.text = QString::fromUtf8(c.text);
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        EXPECT_EQ(KP_RunNoticeAttendance(reg, 1, 3000000000u, 0, at, &played), c.ok);
        EXPECT_EQ(boxes.texts(), QStringList{QString::fromUtf8(c.message)});
        EXPECT_EQ(played, QString::fromUtf8(c.prompt));
        EXPECT_EQ(h.numbers.last(), 3000000000u);
        EXPECT_EQ(h.seenTime, at);
        EXPECT_EQ(h.seenMode, 0);
        rows += c.ok;
        EXPECT_EQ(written(), rows);
        QStringList q;
        DrainSmsQueue(q);
        // The messages must arrive as the handler gave them, in the same order. Draining here also
        // leaves the queue empty for the next case.
        EXPECT_EQ(q, c.ok ? h.sms : QStringList());
    }
    EXPECT_EQ(h.queuedBefore, 0);
    // A call's number in mode 2, with the handler's own prompt.
    h.endTransaction = false;
    // A prompt from the handler replaces the standard validAtt.wav of a successful punch.
    h.voice = QStringLiteral("interface\\mine.wav");
    {
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        EXPECT_EQ(KP_RunNoticeAttendance(reg, 1, 87654321u, 2, at, &played), 1);
    }
    EXPECT_EQ(h.modes.last(), 2);
    EXPECT_EQ(played, QStringLiteral("interface\\mine.wav"));
    // Branches: none chosen in on-line attendance refuses before the transaction; a chosen one is passed.
    _stProduct prod;
    // A product with an soDOID, together with the handler's branches flag, makes the action ask
    // for a chosen branch.
    prod.soDOID = 50;
    KP_SetProduct(prod);
    g_strSONoun = QStringLiteral("工程");
    // The list holds a key followed by its name. The configuration below stores the name, and the
    // handler must receive the key P1.
    g_arrSOSelList = QStringList{QStringLiteral("P1"), QStringLiteral("一号工地")};
    h.branches = 1;
    const int calls = int(h.numbers.size());
    {
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        EXPECT_EQ(KP_RunNoticeAttendance(reg, 1, 5, 0, at), 0);
        EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("请首先通过员工刷卡考勤模块设置当前所在的工程")});
    }
    // The count has not moved, so the refusal came before OnAttendance was called.
    EXPECT_EQ(h.numbers.size(), calls);
    // The file is made sure of first, then the last chosen branch is written into it, where the
    // action looks it up.
    CKpConfig::EnsureFile(KP_InterMainPath(), 1);
    CKpConfig::SetConfigString(KP_InterMainPath(), QStringLiteral("main"), QStringLiteral("SOLastLogin"), QStringLiteral("一号工地"));
    {
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        EXPECT_EQ(KP_RunNoticeAttendance(reg, 1, 5, 0, at), 1);
    }
    EXPECT_EQ(h.seenBranch, QStringLiteral("P1"));
    // TearDown does not reset this global, so the test clears it itself.
    g_strSONoun.clear();
}

// A caller's number as the line gives it, and as the search takes it (area code, number).
TEST(NoticeNormalise, CallerNumbers)
{
    // The start of a number alone does not decide: 01087654321 has 11 digits and is area 010 with
    // a local number, while 013800000001 has 12 and is a mobile with a 0 in front. Area codes come
    // out with three digits (025) or four (0571), and the local part may have seven or eight.
    const struct
    {
        const char *area, *number, *wantArea, *wantNumber;
    } cases[] = {
        {"", "13800000001", "", "13800000001"},
        {"", "138 0000 0001", "", "13800000001"},
        {"", "013800000001", "", "13800000001"},      // a mobile of another area
        {"", "+8613800000001", "", "13800000001"},
        {"", "008613800000001", "", "13800000001"},
        {"", "02587654321", "025", "87654321"},       // a fixed line with its area code
        {"", "01087654321", "010", "87654321"},
        {"", "057187654321", "0571", "87654321"},
        {"", "05711234567", "0571", "1234567"},
        {"", "87654321", "", "87654321"},             // a local call
        {"", "0123", "", "0123"},                     // too short to hold an area code
        {"025", "8765 4321", "025", "87654321"},
        {"25", "87654321", "025", "87654321"},        // the area code's leading 0 given
        {" 0571 ", "8765-4321", "0571", "87654321"},
        {"", "", "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.area) + "|" + c.number);
        QString area = QString::fromLatin1(c.area), number = QString::fromLatin1(c.number);
        // Both arguments are read and rewritten in place. When the area is given, the number only
        // loses its blanks and dashes, and a missing leading 0 is added to the area.
        KP_NoticeNormalisePhone(area, number);
        EXPECT_EQ(area, QString::fromLatin1(c.wantArea));
        EXPECT_EQ(number, QString::fromLatin1(c.wantNumber));
    }
}

// Runs each NoticeTest case once per engine, with the engine's name as the suffix. The number
// normalising above is a plain TEST because it needs no database.
INSTANTIATE_TEST_SUITE_P(Engines, NoticeTest, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         [](const auto &info) { return std::string(info.param == DbEngine::Sqlite ? "Sqlite" : "Postgres"); });

} // namespace notice_test
