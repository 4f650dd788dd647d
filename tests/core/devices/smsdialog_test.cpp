// The bulk short-message dialog, the template dialog, the list checks and the service password
// change, offscreen against the loopback gateway, on SQLite and PostgreSQL.
#include "core/base/KpCoreApi.h"
#include "core/base/KpCoreServices.h"
#include "core/base/KpDOHooker.h"
#include "core/base/KpHookerServices.h"
#include "core/data/KpConfig.h"
#include "core/data/KpRs.h"
#include "core/devices/DeviceServices.h"
#include "core/devices/DlgMdfyMsgPwd.h"
#include "core/devices/DlgMsgTemplate.h"
#include "core/devices/DlgSendMsg.h"
#include "core/devices/SmsClient.h"
#include "core/devices/SmsListHooker.h"
#include "core/lists/AdvListCtrl.h"
#include "platform/office/Workbook.h"
#include "platform/sys/AppPaths.h"
#include "tests/common/EventPump.h"
#include "tests/common/MessageBoxScript.h"
#include "tests/common/ModalDialog.h"
#include "tests/common/SmsGateway.h"
#include "tests/common/TemplateAgentTest.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace smsdialog_test {

using kp::test::MessageBoxScript;
using kp::test::onModal;
using kp::test::SmsGateway;

// An owner hooker that records the batches it is told of.
class OwnerHooker : public CKpDOHooker
{
public:
    // Keeps each call as one string, the command, a colon and the arguments joined with "|", so a
    // test can compare a whole batch at once or split it back into fields. The result 1 and the
    // emptied out list answer the dialog without giving it any data.
    int CommonProc(const QString &cmd, QStringList &in, QStringList &out) override
    {
        calls << cmd + u':' + in.join(u'|');
        out.clear();
        return 1;
    }
    QStringList calls;
};


// Fixture of the tests below, run for one database engine at a time. It gives each test its own
// loopback gateway, a stored account, and service tables filled with the device services.
// googletest builds a new fixture object for every test, so the gateway's request counts start at
// zero each time.
class SmsDialogTest : public TemplateAgentTest
{
protected:
    // The steps depend on each other: the application folder must be set before the configuration
    // is written, the gateway must be listening before its base URL is stored, and the old service
    // tables must be saved before they are overwritten.
    void SetUp() override
    {
        SetUpTemplateAgent(QStringLiteral("smsdialog"), {QStringLiteral("delete from msgTmpInfo")});
        // A skip or a fatal failure inside a called function only leaves that function, so the
        // state has to be asked for here; otherwise the rest would run without a database.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The configuration folder is created inside the test's own folder, which then becomes the
        // application folder, so the smsServer and distNum values written by the tests go there.
        QDir(app.path()).mkpath(QStringLiteral("config/sys/inter"));
        kp::sys::AppPaths::setAppFolder(app.path());
        ASSERT_TRUE(gw.start());
        ASSERT_EQ(CKpConfig::SetConfigString(KP_InterMainPath(), QStringLiteral("main"), QStringLiteral("smsServer"),
                                             gw.server.baseUrl()),
                  1);
        // The password is stored in its protected form, as the dialogs expect to read it, and
        // contains a non-ASCII character so that the encoding is covered on the way to the
        // gateway. The empty distNum makes the tests start without an area code.
        run(QStringLiteral("update sysInfo set smsAcctId='acct01', smsPwd='%1', distNum=''").arg(ProtectSmsPwd(QStringLiteral("pw密1"))));
        savedCore = KP_Services();
        savedHooker = KP_HookerServices();
        // Both tables are emptied before the device services are installed, so nothing registered
        // earlier can answer in place of what is tested.
        KP_Services() = KpCoreServices();
        KP_HookerServices() = KpHookerServices();
        KP_InstallDeviceServices();
    }
    void TearDown() override
    {
        // The service tables are global to the process, so they are put back before the base class
        // takes its part down; later tests in the same run would otherwise see this fixture's
        // services.
        KP_Services() = savedCore;
        KP_HookerServices() = savedHooker;
        TemplateAgentTest::TearDown();
    }
    // Puts a row straight into the list, past the checks of OnAddRow, which is how the send tests
    // get numbers of a wrong length into it. The first cell is the row number counted from 1.
    static void addRow(CDlgSendMsg &d, const QString &name, const QString &number)
    {
        d.List()->AddRow({QString::number(d.List()->GetItemCount() + 1), name, number}, number);
    }
    // Sends and waits for the result box; the boxes shown.
    static QStringList sendAndWait(CDlgSendMsg &d)
    {
        MessageBoxScript boxes;
        boxes.answerRest(IDOK);
        // OnSend gives 1 as soon as the sending has started and does not wait for its end, so what
        // follows has to pump events until the result arrives.
        EXPECT_EQ(d.OnSend(), 1);
        // Both conditions are needed: the result box alone does not show that the sending thread
        // has ended, and the caller may destroy the dialog right after this function.
        EXPECT_TRUE(pumpUntil([&] { return boxes.count() >= 1 && d.SendEnded(); }, 15000));
        // The send button comes back separately from the end of the thread, so it gets its own
        // wait.
        EXPECT_TRUE(pumpUntil([&] { return d.Button(1288)->isEnabled(); }, 30000)) << "send stays disabled";
        return boxes.texts();
    }
    // Reads the stored templates back from the database as "category|text" in the order of their
    // ids. A template without a category therefore begins with "|", as in "|明天见".
    QStringList templates()
    {
        CKpRs rs;
        QStringList out;
        EXPECT_TRUE(rs.GetRs(QStringLiteral("select msgType, msgCtnt from msgTmpInfo order by msgTmpId")));
        for (; !rs.IsEOF(); rs.MoveNext()) {
            QString a, b;
            rs.GetFldVal(short(0), a);
            rs.GetFldVal(short(1), b);
            out << a + u'|' + b;
        }
        return out;
    }

    SmsGateway gw;
    KpCoreServices savedCore;
    KpHookerServices savedHooker;
};

TEST_P(SmsDialogTest, OpensWithTheStoredAccountAndTheAreaCode)
{
    {
        // The dialog reads the account, password and area code when it is built, so each change of
        // the stored values below is followed by a new dialog.
        CDlgSendMsg d(nullptr);
        EXPECT_EQ(d.windowTitle(), QStringLiteral("群发短信"));
        EXPECT_EQ(d.Edit(1279)->text(), QStringLiteral("acct01"));
        // the clear text, masked, never copied out
        EXPECT_EQ(d.Edit(1032)->text(), QStringLiteral("pw密1"));
        EXPECT_EQ(d.Edit(1032)->echoMode(), QLineEdit::Password);
        EXPECT_EQ(d.Edit(1286)->text(), QString());
        EXPECT_FALSE(d.Button(1012)->isEnabled());
        EXPECT_TRUE(d.Button(1288)->isEnabled());
        EXPECT_EQ(d.StatusLine()->text(), QStringLiteral("当前状态："));
        // Controls carry their id as object name, here "1057" for the list. SendChecksInTheirOrder
        // relies on the same rule to find the widget that should have the focus.
        EXPECT_EQ(d.findChild<CAdvListCtrl *>(QStringLiteral("1057")), d.List());
        // shown at its opening size, each edit holds what it is for
        d.show();
        QApplication::processEvents();
        const struct { int id; const char16_t *sample; } fits[] = {
            {1279, u"corp8888"}, {1246, u"王大锤某"}, {1287, u"013800000000"}, {1286, u"05710000"}};
        for (const auto &f : fits) {
            const QLineEdit *e = d.Edit(f.id);
            // The sample text must fit in the font really used, with 8 pixels to spare for the
            // frame and margins of the edit. The layout must have run first, hence the show and
            // the event processing above.
            EXPECT_GE(e->width(), e->fontMetrics().horizontalAdvance(QString::fromUtf16(f.sample)) + 8) << f.id;
        }
    }
    // the area code of the system information, unless the workstation has its own
    run(QStringLiteral("update sysInfo set distNum='0571', smsPwd='$kp1$AAAA'"));
    {
        CDlgSendMsg d(nullptr);
        EXPECT_EQ(d.Edit(1286)->text(), QStringLiteral("0571"));
        // The test has just replaced the stored password with a value that cannot be unprotected.
        // The dialog still opens, with an empty password edit, and does not show the raw value.
        EXPECT_EQ(d.Edit(1032)->text(), QString()) << "a value that does not unprotect gives no password";
    }
    // sysInfo still holds 0571 at this point, so the 010 read below can only come from the
    // workstation's configuration, which takes precedence.
    ASSERT_EQ(CKpConfig::SetConfigString(KP_InterMainPath(), QStringLiteral("main"), QStringLiteral("distNum"), QStringLiteral("010")), 1);
    CDlgSendMsg d(nullptr);
    EXPECT_EQ(d.Edit(1286)->text(), QStringLiteral("010"));
    // callers' recipients: an odd last element is dropped
    const QStringList given{QStringLiteral("张三"), QStringLiteral("13800000001"), QStringLiteral("李四"),
                            QStringLiteral("13800000002"), QStringLiteral("王五")};
    // The list is flat, name then number. Five elements make two rows, and the fifth, a name with
    // no number after it, is left out.
    CDlgSendMsg withList(&given);
    ASSERT_EQ(withList.List()->GetItemCount(), 2);
    EXPECT_EQ(withList.List()->GetItemText(1, 1), QStringLiteral("李四"));
    EXPECT_EQ(withList.List()->GetItemText(1, 2), QStringLiteral("13800000002"));
}

TEST_P(SmsDialogTest, AddingARowChecksTheNumberLength)
{
    CDlgSendMsg d(nullptr);
    // A null message marks an accepted number. Lengths 7, 8, 11 and 12 are taken; 0, 1 to 6 and
    // the other lengths each have their own text. The cases include both sides of the limits, such
    // as 6 and 7, 8 and 9, 12 and 13.
    const struct { const char *number; const char16_t *message; } cases[] = {
        {"", u"手机号不能为空！"},
        {"123456", u"手机号码不能少于7位，请重新填写！"},
        {"1234567", nullptr},
        {"12345678", nullptr},
        {"123456789", u"手机号码位数不正确，请重新填写！"},
        {"1234567890", u"手机号码位数不正确，请重新填写！"},
        {"13800138000", nullptr},
        {"057188888888", nullptr},
        {"0571888888889", u"手机号码位数不正确，请重新填写！"},
    };
    int rows = 0;
    for (const auto &c : cases) {
        MessageBoxScript boxes;
        if (c.message)
            boxes.answer(IDOK);
        d.Edit(1246)->setText(QStringLiteral("某人"));
        d.Edit(1287)->setText(QString::fromLatin1(c.number));
        d.OnAddRow();
        if (c.message) {
            EXPECT_EQ(boxes.last().text, QString::fromUtf16(c.message)) << c.number;
            // After a refusal the focus is on the number edit, ready for a correction, and the
            // list is unchanged.
            EXPECT_EQ(d.focusWidget(), d.Edit(1287)) << c.number;
            EXPECT_EQ(d.List()->GetItemCount(), rows) << c.number;
        } else {
            // The expected count goes up inside the assertion, which evaluates its arguments once.
            // After four accepted numbers rows is 4, the last row has index 3 and shows "4" in its
            // first cell.
            ASSERT_EQ(d.List()->GetItemCount(), ++rows) << c.number;
            EXPECT_EQ(d.List()->GetItemText(rows - 1, 0), QString::number(rows));
            EXPECT_EQ(d.List()->GetItemText(rows - 1, 2), QString::fromLatin1(c.number));
            EXPECT_TRUE(d.Edit(1287)->text().isEmpty() && d.Edit(1246)->text().isEmpty()) << c.number;
        }
    }
    // the number edit takes digits only
    d.Edit(1287)->clear();
    // Keys are sent one by one because QLineEdit::setText does not go through a validator; only
    // typed input shows that the letters of "13a8b" are dropped.
    QTest::keyClicks(d.Edit(1287), QStringLiteral("13a8b"));
    EXPECT_EQ(d.Edit(1287)->text(), QStringLiteral("138"));
    // deleting: the ticked rows, else the message
    {
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        d.OnDelete();
        EXPECT_EQ(boxes.last().text, QStringLiteral("请选择要删除的记录！"));
    }
    // The list holds 1234567, 12345678, 13800138000 and 057188888888. Ticking rows 0 and 2, which
    // are not neighbours, shows that removing one row does not make the deletion miss or confuse
    // the next; the second and fourth numbers must remain.
    d.List()->CheckItem(0, 1);
    d.List()->CheckItem(2, 1);
    d.OnDelete();
    ASSERT_EQ(d.List()->GetItemCount(), 2);
    EXPECT_EQ(d.List()->GetItemText(0, 2), QStringLiteral("12345678"));
    EXPECT_EQ(d.List()->GetItemText(1, 2), QStringLiteral("057188888888"));
}

TEST_P(SmsDialogTest, SendChecksInTheirOrder)
{
    struct Case
    {
        const char *label;
        // Spoils a dialog that could otherwise send: it already has a text and one valid row when
        // this is called.
        std::function<void(CDlgSendMsg &)> prepare;
        QString message;
        int focus;   // control id; 0 the list
    };
    const QString ok = QStringLiteral("测试短信");
    // Each case breaks one thing. Since the first row is valid, a bad number added by a case is
    // reported as row 2. A number of 7 or 8 digits is wrong only for want of an area code, so the
    // focus goes to the area code edit 1286 and not to the list.
    const std::vector<Case> cases = {
        {"no account", [](CDlgSendMsg &d) { d.Edit(1279)->setText(QStringLiteral("  ")); }, QStringLiteral("请输入账号或密码！"), 1279},
        {"no password", [](CDlgSendMsg &d) { d.Edit(1032)->clear(); }, QStringLiteral("请输入账号或密码！"), 1279},
        {"no text", [](CDlgSendMsg &d) { d.TextEdit()->clear(); }, QStringLiteral("请填写短信内容！"), 1284},
        {"quote", [](CDlgSendMsg &d) { d.TextEdit()->setPlainText(QStringLiteral("it's")); },
         QStringLiteral("短信内容不能包含英文单引号、小于号和大于号都特殊字符！"), 1284},
        {"less than", [](CDlgSendMsg &d) { d.TextEdit()->setPlainText(QStringLiteral("a<b")); },
         QStringLiteral("短信内容不能包含英文单引号、小于号和大于号都特殊字符！"), 1284},
        {"greater than", [](CDlgSendMsg &d) { d.TextEdit()->setPlainText(QStringLiteral("a>b")); },
         QStringLiteral("短信内容不能包含英文单引号、小于号和大于号都特殊字符！"), 1284},
        {"no rows", [](CDlgSendMsg &d) { d.List()->DeleteAllRows(); }, QStringLiteral("请添加要发送短信的手机号码！"), 1287},
        {"202 characters", [](CDlgSendMsg &d) { d.TextEdit()->setPlainText(QString(202, u'字')); },
         QStringLiteral("短信内容太长，请重新填写！"), 1284},
        {"6 digits", [](CDlgSendMsg &d) { addRow(d, QString(), QStringLiteral("123456")); },
         QStringLiteral("第 2 行的目标号码不正确，电话号码不能少于7位，请重新填写！"), 0},
        {"7 digits without area code", [](CDlgSendMsg &d) { addRow(d, QString(), QStringLiteral("1234567")); },
         QStringLiteral("第 2 行的目标号码是小灵通号码，但没有提供区号，请填写本地区号！"), 1286},
        {"8 digits without area code", [](CDlgSendMsg &d) { addRow(d, QString(), QStringLiteral("12345678")); },
         QStringLiteral("第 2 行的目标号码是小灵通号码，但没有提供区号，请填写本地区号！"), 1286},
        {"9 digits", [](CDlgSendMsg &d) { addRow(d, QString(), QStringLiteral("123456789")); },
         QStringLiteral("第 2 行的目标号码位数不正确，请重新填写！"), 0},
        {"12 without 0", [](CDlgSendMsg &d) { addRow(d, QString(), QStringLiteral("157188888888")); },
         QStringLiteral("第 2 行的目标号码不正确，小灵通号码的第一位必须是0，请重新填写！"), 0},
        {"13 digits", [](CDlgSendMsg &d) { addRow(d, QString(), QStringLiteral("0571888888889")); },
         QStringLiteral("第 2 行的目标号码位数不正确，电话号码不能超过12位，请重新填写！"), 0},
    };
    for (const Case &c : cases) {
        // A new dialog for each case, so that an edit cleared by one case does not trip the check
        // of the next.
        CDlgSendMsg d(nullptr);
        d.TextEdit()->setPlainText(ok);
        addRow(d, QStringLiteral("甲"), QStringLiteral("13800000001"));
        c.prepare(d);
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        EXPECT_EQ(d.OnSend(), 0) << c.label;
        EXPECT_EQ(boxes.last().text, c.message) << c.label;
        // An id is looked up by object name; 0 stands for the list, which gets the focus when the
        // fault is in a row.
        QWidget *focus = c.focus ? d.findChild<QWidget *>(QString::number(c.focus)) : d.List();
        EXPECT_EQ(d.focusWidget(), focus) << c.label;
        EXPECT_TRUE(d.Button(1288)->isEnabled()) << c.label;
    }
    // Counted after all the cases: a refused sending must not reach the gateway at all.
    EXPECT_TRUE(gw.calls().isEmpty());
    // what passes: 7 and 8 digits behind an area code, 10, 11, and 12 beginning with 0
    CDlgSendMsg d(nullptr);
    // The blanks around the text are there to be removed; the request below must carry the bare
    // text.
    d.TextEdit()->setPlainText(QStringLiteral("  ") + ok + QStringLiteral(" "));
    // The area code is put before 7 and 8 digit numbers and left off the longer ones: 0571 and
    // 1234567 give 05711234567, while 13800000001 goes out as it is.
    d.Edit(1286)->setText(QStringLiteral("0571"));
    for (const char *n : {"1234567", "12345678", "1234567890", "13800000001", "057188888888"})
        addRow(d, QString(), QString::fromLatin1(n));
    EXPECT_EQ(sendAndWait(d), QStringList{QStringLiteral("发送成功！")});
    const auto sent = gw.calls(QStringLiteral("sendMsg.asp"));
    ASSERT_EQ(sent.size(), 1);
    ASSERT_EQ(sent.at(0).fields.size(), 6);
    EXPECT_EQ(sent.at(0).fields.mid(0, 3), (QStringList{QStringLiteral("acct01"), QStringLiteral("pw密1"), ok}));
    // 36 characters are the 32 hexadecimal digits of a UUID and its four dashes.
    EXPECT_EQ(sent.at(0).fields.at(3).size(), 36) << "a send id with dashes";
    // A row without a name is sent as 无, not as nothing, and a comma follows every entry. Names
    // and numbers are two separate fields, so an entry must stand in each for every row to keep
    // them in step.
    EXPECT_EQ(sent.at(0).fields.at(4), QStringLiteral("无,无,无,无,无,"));
    EXPECT_EQ(sent.at(0).fields.at(5), QStringLiteral("05711234567,057112345678,1234567890,13800000001,057188888888,"));
}

TEST_P(SmsDialogTest, LongTextsAskAboutBilling)
{
    // 69 characters go out without a question. 70 are billed as 2 and the question is answered No,
    // so nothing is sent. 135 are billed as 3 and the answer is Yes; that is one character more
    // than two parts of 67, the length that fits in each part of a split Unicode message.
    const struct { int length; int billed; int answer; } cases[] = {{69, 0, 0}, {70, 2, IDNO}, {135, 3, IDYES}};
    int requests = 0;
    for (const auto &c : cases) {
        CDlgSendMsg d(nullptr);
        d.TextEdit()->setPlainText(QString(c.length, u'字'));
        addRow(d, QStringLiteral("甲"), QStringLiteral("13800000001"));
        MessageBoxScript boxes;
        if (c.billed)
            boxes.answer(c.answer);
        // The scripted answer belongs to the billing question, which comes first; the rest covers
        // the result box that follows when the sending goes on.
        boxes.answerRest(IDOK);
        const int started = d.OnSend();
        if (c.billed) {
            EXPECT_EQ(boxes.shown().at(0).text,
                      QStringLiteral("短信的内容超过了70个字符，每条将被拆分为 %1 条并按 %1 条计费，是否继续发送？").arg(c.billed));
            // The low four bits of a message box type hold its set of buttons; icon and default
            // button flags lie above them and are masked off.
            EXPECT_EQ(boxes.shown().at(0).type & 0xF, unsigned(MB_YESNO));
        }
        EXPECT_EQ(started, c.answer == IDNO ? 0 : 1) << c.length;
        if (started) {
            ++requests;
            // The dialog is destroyed at the end of this pass, so the thread must have ended and
            // the success box must have been shown before then.
            ASSERT_TRUE(pumpUntil([&] { return d.SendEnded() && !boxes.texts().filter(QStringLiteral("发送成功")).isEmpty(); }, 10000));
        }
        // The gateway is shared by the three dialogs and its calls add up: 1 after the first case,
        // still 1 after the No, 2 at the end.
        EXPECT_EQ(gw.calls(QStringLiteral("sendMsg.asp")).size(), requests) << c.length;
    }
}

TEST_P(SmsDialogTest, SendsTenNumbersARequestAndTellsTheOwner)
{
    QStringList given;
    for (int i = 1; i <= 25; ++i) {
        // Recipients 3, 4 and 5 are the special ones: a name with a comma, an empty name, and a 7
        // digit number that needs the area code.
        given << (i == 3 ? QStringLiteral("王,五") : i == 4 ? QString() : QStringLiteral("人%1").arg(i));
        // The counter is padded with zeros to two digits, so 138000000 and 01 make an 11 digit
        // number.
        given << (i == 5 ? QStringLiteral("8765432") : QStringLiteral("138000000%1").arg(i, 2, 10, QLatin1Char('0')));
    }
    OwnerHooker owner;
    CDlgSendMsg d(&given, nullptr, &owner);
    d.Edit(1286)->setText(QStringLiteral("0571"));
    d.TextEdit()->setPlainText(QStringLiteral("开会通知"));
    EXPECT_EQ(sendAndWait(d), QStringList{QStringLiteral("发送成功！")});
    const auto sent = gw.calls(QStringLiteral("sendMsg.asp"));
    ASSERT_EQ(sent.size(), 3);
    // 25 recipients in groups of ten give 10, 10 and 5. A comma follows each number, so the commas
    // in the field count the numbers.
    const int counts[] = {10, 10, 5};
    for (int b = 0; b < 3; ++b)
        EXPECT_EQ(sent.at(b).fields.at(5).count(u','), counts[b]) << b;
    EXPECT_EQ(sent.at(0).fields.at(3), sent.at(2).fields.at(3)) << "one send id for the sending";
    // The comma separates the entries, so one inside a name is replaced by the full-width form;
    // left alone, 王,五 would count as two names and shift those after it against their numbers.
    EXPECT_TRUE(sent.at(0).fields.at(4).startsWith(QStringLiteral("人1,人2,王，五,无,人5,")));
    EXPECT_TRUE(sent.at(0).fields.at(5).contains(QStringLiteral(",05718765432,")));
    // The status line holds just its latest text, so the progress messages are checked in the
    // dialog's log. The percentage is what was sent before the batch began: 0, 10 and 20 of 25 are
    // 0%, 40% and 80%.
    const QStringList &log = d.StatusTexts();
    for (const char16_t *s : {u"当前状态：正在向第 1-10 个手机号发送短信，共有 25 个手机号，已发送 0%",
                              u"当前状态：正在向第 11-20 个手机号发送短信，共有 25 个手机号，已发送 40%",
                              u"当前状态：正在向第 21-25 个手机号发送短信，共有 25 个手机号，已发送 80%"})
        EXPECT_TRUE(log.contains(QString::fromUtf16(s))) << qPrintable(log.join(u'\n'));
    EXPECT_EQ(d.StatusLine()->text(), QStringLiteral("当前状态：发送成功！"));
    ASSERT_EQ(owner.calls.size(), 3);
    // The owner is told the values as they were sent, with the comma replaced, 无 for the empty
    // name and the area code in front, and not what the caller passed in.
    EXPECT_TRUE(owner.calls.at(0).startsWith(QStringLiteral("onMsgSent:人1|13800000001|人2|13800000002|王，五|13800000003|无|13800000004|人5|05718765432|")));
    // The last batch has five recipients, each a name and a number, which makes 10 fields; the
    // command stays attached to the first field by its colon.
    EXPECT_EQ(owner.calls.at(2).split(u'|').size(), 10);
    EXPECT_FALSE(d.Button(1012)->isEnabled());
    EXPECT_TRUE(d.List()->isEnabled() && d.TextEdit()->isEnabled());
}

TEST_P(SmsDialogTest, AFailingBatchStopsTheSending)
{
    QStringList given;
    for (int i = 1; i <= 25; ++i)
        given << QStringLiteral("人%1").arg(i) << QStringLiteral("1380000%1").arg(i, 4, 10, QLatin1Char('0'));
    {
        // The first batch is accepted and the second refused with code 4. The third is not tried,
        // so the gateway sees two requests, and the owner hears of the first batch alone.
        gw.queueSendCodes({"0", "4"});
        OwnerHooker owner;
        CDlgSendMsg d(&given, nullptr, &owner);
        d.TextEdit()->setPlainText(QStringLiteral("通知"));
        EXPECT_EQ(sendAndWait(d), QStringList{QStringLiteral("发送失败！")});
        EXPECT_EQ(gw.calls(QStringLiteral("sendMsg.asp")).size(), 2);
        EXPECT_EQ(d.StatusLine()->text(), QStringLiteral("当前状态：在向第 11-20 个手机号发送短信时失败，原因是：当前余额不足，请充值！"));
        EXPECT_EQ(owner.calls.size(), 1);
    }
    {
        // Code 12 has no text of its own and is reported as 未知. This dialog also has no owner
        // hooker, which must not hinder the sending.
        gw.queueSendCodes({"12"});
        CDlgSendMsg d(&given);
        d.TextEdit()->setPlainText(QStringLiteral("通知"));
        EXPECT_EQ(sendAndWait(d), QStringList{QStringLiteral("发送失败！")});
        EXPECT_EQ(d.StatusLine()->text(), QStringLiteral("当前状态：在向第 1-10 个手机号发送短信时失败，原因是：未知"));
    }
    // A failing HTTP status differs from a refusal by the gateway: the message speaks of the
    // connection and names no range of numbers.
    gw.status = 500;
    CDlgSendMsg d(&given);
    d.TextEdit()->setPlainText(QStringLiteral("通知"));
    EXPECT_EQ(sendAndWait(d), QStringList{QStringLiteral("发送失败！")});
    EXPECT_EQ(d.StatusLine()->text(), QStringLiteral("当前状态：提交发送请求失败，请确定本机能够正常连接互联网！"));
}

TEST_P(SmsDialogTest, CancelReportsTheBatchesSentAndANewSendWaits)
{
    QStringList given;
    for (int i = 1; i <= 25; ++i)
        given << QStringLiteral("人%1").arg(i) << QStringLiteral("1380000%1").arg(i, 4, 10, QLatin1Char('0'));
    // The slow reply keeps the first batch under way long enough for Esc to arrive during it.
    gw.setSendDelay(500);
    CDlgSendMsg d(&given);
    d.TextEdit()->setPlainText(QStringLiteral("通知"));
    // No answer is prepared, because a cancelled sending is reported in the status line and shows
    // no box. For the same reason sendAndWait, which waits for a box, cannot be used here.
    MessageBoxScript boxes;
    ASSERT_EQ(d.OnSend(), 1);
    EXPECT_TRUE(d.Button(1012)->isEnabled());
    EXPECT_FALSE(d.Button(1288)->isEnabled() || d.List()->isEnabled() || d.TextEdit()->isEnabled());
    // Esc must come after the first request has reached the gateway; a cancel before that would
    // leave no batch to report as sent.
    ASSERT_TRUE(pumpUntil([&] { return gw.server.requests().size() == 1; }));
    // Esc asks the send to stop; the dialog stays
    QTest::keyClick(&d, Qt::Key_Escape);
    ASSERT_TRUE(pumpUntil([&] { return !d.Button(1012)->isEnabled(); }));
    EXPECT_TRUE(d.List()->isEnabled() && d.TextEdit()->isEnabled());
    // The thread may already have ended by now, depending on timing, so these two checks apply
    // just while it is still running. The text and list are usable again at once, but a second
    // sending must not start beside the first.
    if (!d.SendEnded()) {
        EXPECT_FALSE(d.Button(1288)->isEnabled()) << "no new send before the old thread ended";
        EXPECT_EQ(d.OnSend(), 0);
    }
    ASSERT_TRUE(pumpUntil([&] { return d.SendEnded(); }));
    EXPECT_TRUE(pumpUntil([&] { return d.Button(1288)->isEnabled(); }, 30000));
    // The batch under way at the cancel was completed and counts as sent, hence 10; the other 15
    // numbers were not tried.
    EXPECT_EQ(d.StatusLine()->text(), QStringLiteral("当前状态：发送被取消，之前已成功发送给了 10 个手机号"));
    EXPECT_EQ(gw.calls(QStringLiteral("sendMsg.asp")).size(), 1);
    EXPECT_EQ(boxes.count(), 0);
    // quitting during a send waits for its thread
    ASSERT_EQ(d.OnSend(), 1);
    ASSERT_TRUE(pumpUntil([&] { return gw.server.requests().size() == 2; }));
    // SendEnded is checked right after this call without pumping events, so OnQuit itself has to
    // wait for the thread. Otherwise the thread could outlive the dialog it works for.
    d.OnQuit();
    EXPECT_TRUE(d.SendEnded());
    EXPECT_EQ(d.result(), int(QDialog::Rejected));
    // One request from the cancelled sending and one from this: quitting also stops the batches
    // still to come.
    EXPECT_EQ(gw.calls(QStringLiteral("sendMsg.asp")).size(), 2);
}

TEST_P(SmsDialogTest, BalanceQuery)
{
    struct Case
    {
        const char *reply;
        int status;
        QString message, amount, count;
    };
    // A good reply is code, amount and price for one message. 100 at 0.08 gives 1250 messages. A
    // price of zero or below must not be divided by; the expected counts are those of a price of
    // 0.1, so 12.5 gives 125 and 7 gives 70. A refusal empties both edits, a failed request leaves
    // them alone.
    const Case cases[] = {
        {"0|100|0.08", 200, QString(), QStringLiteral("100.00"), QStringLiteral("1250")},
        {"0|12.5|0", 200, QString(), QStringLiteral("12.50"), QStringLiteral("125")},
        {"0|7|-1", 200, QString(), QStringLiteral("7.00"), QStringLiteral("70")},
        {"3", 200, QStringLiteral("查询失败！原因是：账号或密码错误，请重新输入！"), QString(), QString()},
        {"9", 200, QStringLiteral("查询失败！原因是：未知原因。"), QString(), QString()},
        {"0", 500, QStringLiteral("提交查询请求失败，请确定本机能够正常连接互联网！"), QStringLiteral("old"), QStringLiteral("old")},
    };
    for (const Case &c : cases) {
        gw.setCheckReply(c.reply);
        gw.status = c.status;
        CDlgSendMsg d(nullptr);
        // The preset text tells an edit that was emptied from one that was not touched.
        d.Edit(1280)->setText(QStringLiteral("old"));
        d.Edit(1281)->setText(QStringLiteral("old"));
        MessageBoxScript boxes;
        if (!c.message.isEmpty())
            boxes.answer(IDOK);
        d.OnQueryBalance();
        // For the replies that show no box the expected message is empty, and last() gives an
        // empty text when nothing was shown.
        EXPECT_EQ(boxes.last().text, c.message) << c.reply;
        EXPECT_EQ(d.Edit(1280)->text(), c.amount) << c.reply;
        EXPECT_EQ(d.Edit(1281)->text(), c.count) << c.reply;
    }
    gw.status = 200;
    const auto checks = gw.calls(QStringLiteral("acctCheck.asp"));
    EXPECT_EQ(checks.last().fields, (QStringList{QStringLiteral("acct01"), QStringLiteral("pw密1")}));
    // The count is taken before the two refused queries and compared after them: an empty account
    // or password is caught before anything is posted.
    const int posted = int(gw.server.requests().size());
    const struct { int clear; const char16_t *message; } refused[] = {{1279, u"请输入正确的账号！"}, {1032, u"请输入密码！"}};
    for (const auto &r : refused) {
        CDlgSendMsg d(nullptr);
        d.Edit(r.clear)->clear();
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        d.OnQueryBalance();
        EXPECT_EQ(boxes.last().text, QString::fromUtf16(r.message));
        EXPECT_EQ(d.focusWidget(), d.Edit(r.clear));
    }
    EXPECT_EQ(gw.server.requests().size(), posted);
}

TEST_P(SmsDialogTest, PasswordChange)
{
    struct Case
    {
        const char *oldPwd, *newPwd, *repeat, *reply;
        int status;
        QString message;
        int focus;
        bool changed;
    };
    // A focus other than 0 marks a case refused by the dialog itself, with nothing posted. The
    // last case shows that a new password equal to the old one is accepted.
    const Case cases[] = {
        {"", "n1", "n1", "0", 200, QStringLiteral("请输入原密码！"), 1033, false},
        {"o1", "", "n1", "0", 200, QStringLiteral("请输入新密码！"), 1034, false},
        {"o1", "n1", "", "0", 200, QStringLiteral("请输入重复新密码！"), 1035, false},
        {"o1", "n1", "n2", "0", 200, QStringLiteral("两次输入新密码不一致！"), 1034, false},
        {"o1", "n1", "n1", "3", 200, QStringLiteral("账号或密码错误，请重新输入！"), 0, false},
        {"o1", "n1", "n1", "0", 500, QStringLiteral("发送修改密码请求失败！"), 0, false},
        {"same", "same", "same", "0", 200, QStringLiteral("密码修改成功！"), 0, true},
    };
    int posted = 0;
    for (const Case &c : cases) {
        gw.status = c.status;
        // A reply is queued only for a case that reaches the gateway; one left unused would be
        // taken by a later case and give it the wrong answer.
        if (!c.focus)
            gw.queueSendCodes({c.reply});
        // The dialog writes the new password through this pointer, and must do so only after the
        // gateway has accepted it; every refusal and failure leaves "unchanged" in place.
        QString pwd = QStringLiteral("unchanged");
        CDlgMdfyMsgPwd d(nullptr, QStringLiteral("acct01"), &pwd);
        EXPECT_EQ(d.windowTitle(), QStringLiteral("修改短信账号密码"));
        d.Edit(1033)->setText(QString::fromLatin1(c.oldPwd));
        d.Edit(1034)->setText(QString::fromLatin1(c.newPwd));
        d.Edit(1035)->setText(QString::fromLatin1(c.repeat));
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        d.OnOK();
        EXPECT_EQ(boxes.last().text, c.message) << c.oldPwd << c.repeat;
        if (c.focus) {
            EXPECT_EQ(d.focusWidget(), d.Edit(c.focus)) << qPrintable(c.message);
        }
        // When the two entries differ both are emptied, since it is not known which was mistyped;
        // the old password need not be typed again.
        if (c.message == QStringLiteral("两次输入新密码不一致！")) {
            EXPECT_TRUE(d.Edit(1034)->text().isEmpty() && d.Edit(1035)->text().isEmpty());
        }
        EXPECT_EQ(pwd, c.changed ? QStringLiteral("same") : QStringLiteral("unchanged"));
        if (!c.focus)
            ++posted;
        EXPECT_EQ(gw.server.requests().size(), posted);
    }
    gw.status = 200;
    EXPECT_EQ(gw.calls(QStringLiteral("updPwd.asp")).last().fields,
              (QStringList{QStringLiteral("acct01"), QStringLiteral("same"), QStringLiteral("same")}));
    // through the bulk dialog: the password edit shows the new one; the stored value is kept
    const QString stored = ProtectSmsPwd(QStringLiteral("pw密1"));
    CDlgSendMsg bulk(nullptr);
    // OnModifyPwd blocks while its dialog is open, so the second function works on that dialog
    // from inside its event loop. The checks after this call run once it has closed.
    EXPECT_TRUE(onModal<CDlgMdfyMsgPwd>([&] { bulk.OnModifyPwd(); }, [](CDlgMdfyMsgPwd *p) {
        p->Edit(1033)->setText(QStringLiteral("pw密1"));
        p->Edit(1034)->setText(QStringLiteral("新的"));
        p->Edit(1035)->setText(QStringLiteral("新的"));
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        p->Button(1)->click();
        EXPECT_EQ(boxes.last().text, QStringLiteral("密码修改成功！"));
        p->Button(2)->click();
    }));
    EXPECT_EQ(bulk.Edit(1032)->text(), QStringLiteral("新的"));
    CKpRs rs;
    ASSERT_TRUE(rs.GetRs(QStringLiteral("select smsPwd from sysInfo")));
    QString now;
    rs.GetFldVal(short(0), now);
    QString clear;
    // The stored value is unprotected and compared as clear text. It is still the old password:
    // the change reaches the gateway and the open dialog, but not sysInfo.
    EXPECT_TRUE(UnprotectSmsPwd(now, clear));
    EXPECT_EQ(clear, QStringLiteral("pw密1"));
}

TEST_P(SmsDialogTest, CellChecksOfBothLists)
{
    struct Case
    {
        const char *owner;
        int col;
        QString previous, typed;
        QString message, after;   // empty message: accepted
        bool atEnd = false;       // checked when the edit ends, not while typing
    };
    const QString t210(210, u'字'), t211(211, u'字');
    // Upper limits are checked while typing, but a number that is too short, has 9 digits or
    // starts wrongly is refused only at the end of the edit, as every longer number passes through
    // such states. A refused cell returns to its previous text cut to the limit: 14 characters
    // become the first 10, a 13 digit number its first 12.
    const Case cases[] = {
        {"CDlgMsgTemplate", 1, QStringLiteral("通知"), QStringLiteral("12345678901"), QStringLiteral("短信类别的长度不能大于10个字符，请重新输入！"), QStringLiteral("通知")},
        {"CDlgMsgTemplate", 1, QStringLiteral("01234567890123"), QStringLiteral("012345678901234"), QStringLiteral("短信类别的长度不能大于10个字符，请重新输入！"), QStringLiteral("0123456789")},
        {"CDlgMsgTemplate", 1, QString(), QStringLiteral("1234567890"), QString(), QString()},
        {"CDlgMsgTemplate", 2, QString(), t211, QStringLiteral("短信内容的长度不能大于210个字符，请重新输入！"), QString()},
        {"CDlgMsgTemplate", 2, QString(), t210, QString(), QString()},
        {"CDlgSendMsg", 1, QStringLiteral("甲"), QStringLiteral("12345678901"), QStringLiteral("姓名的长度不能大于10个字符，请重新输入！"), QStringLiteral("甲")},
        {"CDlgSendMsg", 2, QStringLiteral("13800000001"), QStringLiteral("123456"), QStringLiteral("目标号码不能小于7位，请重新输入！"), QStringLiteral("13800000001"), true},
        {"CDlgSendMsg", 2, QStringLiteral("13800000001"), QStringLiteral("123456789"), QStringLiteral("目标号码不能是9位，请重新输入！"), QStringLiteral("13800000001"), true},
        {"CDlgSendMsg", 2, QStringLiteral("13800000001"), QStringLiteral("23800000001"),
         QStringLiteral("目标号码必须是1开头的手机号，或者0开头的小灵通区号，请重新输入！"), QStringLiteral("13800000001"), true},
        {"CDlgSendMsg", 2, QStringLiteral("0571888888889"), QStringLiteral("05718888888890"), QStringLiteral("目标号码不能大于12位，请重新输入！"), QStringLiteral("057188888888")},
        {"CDlgSendMsg", 2, QStringLiteral("13800000001"), QStringLiteral("1234567"), QString(), QString()},
        {"CDlgSendMsg", 2, QStringLiteral("13800000001"), QStringLiteral("1234567890"), QString(), QString()},
        {"CDlgSendMsg", 2, QStringLiteral("13800000001"), QStringLiteral("057188888888"), QString(), QString()},
        {"CDlgSendMsg", 2, QStringLiteral(" 12 "), QStringLiteral("12"), QString(), QString()},
    };
    for (const Case &c : cases) {
        QWidget host;
        CAdvListCtrl list(&host);
        const _st_AdvLCColsInfo cols[2] = {SmsListColumn(u"甲", "a", 100, "left"), SmsListColumn(u"乙", "b", 100, "left")};
        // The owner name selects the rules: the same column 2 is a message text for
        // CDlgMsgTemplate and a phone number for CDlgSendMsg. The column titles play no part,
        // which is why 甲 and 乙 will do.
        auto hooker = InitSmsList(&list, 1057, QString::fromLatin1(c.owner), cols);
        host.resize(300, 200);
        list.resize(300, 200);
        host.show();
        QStringList cells{QStringLiteral("1"), QString(), QString()};
        cells[c.col] = c.previous;
        list.AddRow(cells, QStringLiteral("r"));
        list.SetCellFocus(0, c.col);
        MessageBoxScript boxes;
        if (!c.message.isEmpty())
            boxes.answer(IDOK);
        QString typed = c.typed;
        // The hooker is called directly, with the cell still holding its previous text, so each
        // rule is tested apart from the list's own editing.
        const int r = c.atEnd ? hooker->OnEditCellEnd(0, c.col, typed) : hooker->OnEditCellValChg(0, c.col, typed);
        if (c.atEnd) {
            // while typing the same text passes
            QString again = c.typed;
            MessageBoxScript quiet;
            EXPECT_EQ(hooker->OnEditCellValChg(0, c.col, again), 1);
            EXPECT_EQ(quiet.count(), 0);
        }
        EXPECT_EQ(r, c.message.isEmpty() ? 1 : 0) << qPrintable(c.typed);
        EXPECT_EQ(boxes.last().text, c.message) << qPrintable(c.typed);
        if (!c.message.isEmpty()) {
            EXPECT_EQ(list.GetItemText(0, c.col), c.after) << qPrintable(c.typed);
            // After a refusal the user must be able to go on at once, so the editor is open on the
            // same cell and shows the restored text.
            ASSERT_TRUE(list.GetActiveEditor()) << "the editor is open again";
            EXPECT_EQ(list.GetCellEdit()->text(), c.after);
            EXPECT_EQ(list.GetEditRow(), 0);
            EXPECT_EQ(list.GetEditCol(), c.col);
        }
        // The hooker variable is declared after the list and so ends before it; the list is made
        // to let go of it first.
        list.RegHooker(nullptr);
    }
    // a number typed as the user does: no message digit by digit; a short one when the edit ends (Enter),
    // the cell back and its editor open again; a whole number taken
    {
        QWidget host;
        CAdvListCtrl list(&host);
        const _st_AdvLCColsInfo cols[2] = {SmsListColumn(u"姓名", "name", 100, "left"), SmsListColumn(u"号码", "mobile", 100, "left")};
        auto hooker = InitSmsList(&list, 1057, QStringLiteral("CDlgSendMsg"), cols);
        host.resize(300, 200);
        list.resize(300, 200);
        host.show();
        list.AddRow(QStringList{QStringLiteral("1"), QStringLiteral("甲"), QString()}, QStringLiteral("r"));
        list.SetCellFocus(0, 2);
        ASSERT_TRUE(list.GetCellEdit());
        MessageBoxScript boxes;
        // One answer for the whole scene: just the short number may bring a box, and the count
        // must stay at 1 to the end.
        boxes.answer(IDOK);
        QTest::keyClicks(list.GetCellEdit(), QStringLiteral("138"));
        EXPECT_EQ(boxes.count(), 0);
        EXPECT_EQ(list.GetCellEdit()->text(), QStringLiteral("138"));
        QTest::keyClick(list.GetCellEdit(), Qt::Key_Return);
        EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("目标号码不能小于7位，请重新输入！")});
        EXPECT_EQ(list.GetItemText(0, 2), QString());
        ASSERT_TRUE(list.GetActiveEditor());
        EXPECT_EQ(list.GetEditRow(), 0);
        EXPECT_EQ(list.GetEditCol(), 2);
        // No new focus is set; the keys go to the editor that the refusal reopened. It is empty,
        // as the cell was before, so the 11 digits form the whole number.
        QTest::keyClicks(list.GetCellEdit(), QStringLiteral("13800000001"));
        EXPECT_EQ(boxes.count(), 1);
        QTest::keyClick(list.GetCellEdit(), Qt::Key_Return);
        EXPECT_EQ(boxes.count(), 1);
        EXPECT_EQ(list.GetItemText(0, 2), QStringLiteral("13800000001"));
        list.RegHooker(nullptr);
    }
    // typed as the user does: the eleventh character of a category brings the message
    QString chosen;
    CDlgMsgTemplate t(chosen);
    t.show();
    t.OnNew();
    ASSERT_TRUE(t.List()->GetCellEdit());
    MessageBoxScript boxes;
    boxes.answer(IDOK);
    // Ten characters are exactly the limit and pass without a message.
    QTest::keyClicks(t.List()->GetCellEdit(), QStringLiteral("abcdefghij"));
    EXPECT_EQ(boxes.count(), 0);
    QTest::keyClicks(t.List()->GetCellEdit(), QStringLiteral("k"));
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("短信类别的长度不能大于10个字符，请重新输入！")});
    // The cell returns to what it held before the edit, which was nothing, so the ten characters
    // that had been accepted while typing are gone as well.
    EXPECT_EQ(t.List()->GetItemText(0, 1), QString());
    EXPECT_EQ(t.List()->GetCellEdit()->text(), QString());
}

TEST_P(SmsDialogTest, ImportFromWorkbooks)
{
    using kp::office::WorkbookWriter;
    // Writes the rows as text cells to a workbook with one sheet in the test's own folder and
    // gives its path. The book is closed before that, so the import opens a finished file.
    auto workbook = [&](const QString &name, const QList<QStringList> &rows) {
        WorkbookWriter w;
        const QString path = app.filePath(name);
        EXPECT_TRUE(w.open(path));
        const int s = w.addSheet(QStringLiteral("名单"));
        for (int r = 0; r < rows.size(); ++r)
            for (int c = 0; c < rows.at(r).size(); ++c)
                w.writeText(s, r, c, rows.at(r).at(c));
        EXPECT_TRUE(w.close());
        return path;
    };
    // Two headings match as phone columns, and the numbers must come from the last, not the "x" in
    // the one before. Blanks around name and number are removed. The rows with 6 and 13 digits are
    // left out without a message, so two of the four are added.
    const QString withName = workbook(QStringLiteral("a.xlsx"), {{"姓名", "部门", "手机号码", "办公电话"},
                                                                 {" 张三 ", "甲", "x", " 13800000001 "},
                                                                 {"李四", "乙", "", "123456"},
                                                                 {"王五", "丙", "", "0571888888889"},
                                                                 {"赵六", "丁", "", "8765432"}});
    // 名字 is not taken as the name column, so the row is imported with an empty name; 联系手机 counts
    // as a phone column because it contains 手机.
    const QString noName = workbook(QStringLiteral("b.xlsx"), {{"名字", "联系手机"}, {"张三", "13800000002"}});
    const QString noNumber = workbook(QStringLiteral("c.xlsx"), {{"姓名", "地址"}, {"张三", "杭州"}});
    const QString notBook = app.filePath(QStringLiteral("d.xls"));
    {
        // The inner block closes the file, which flushes it to disk before the import reads it.
        QFile f(notBook);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a workbook");
    }
    // The environment variable KP_SOURCE_DIR must point to the source tree, or this fixture is not
    // found and the case fails with another message.
    const QString sampleXls = qEnvironmentVariable("KP_SOURCE_DIR") + QStringLiteral("/tests/platform/office/fixtures/sample.xls");
    CDlgSendMsg d(nullptr);
    addRow(d, QStringLiteral("已有"), QStringLiteral("13900000000"));
    const QString noColumn = QStringLiteral("指定的Excel文件没有提供手机号码列，无法导入手机号！\n\n提示：手机号码列的列名必须包含“手机”或“电话”");
    const struct { QString path; QString message; QStringList added; } cases[] = {
        {withName, QString(), {QStringLiteral("张三:13800000001"), QStringLiteral("赵六:8765432")}},
        {noName, QString(), {QStringLiteral(":13800000002")}},
        {noNumber, noColumn, {}},
        {sampleXls, noColumn, {}},
        {notBook, QStringLiteral("\r\n\r\n无法打开指定的Excel文件"), {}},
    };
    for (const auto &c : cases) {
        // All cases import into the same dialog, so only the rows from this index on belong to the
        // current one.
        const int before = d.List()->GetItemCount();
        MessageBoxScript boxes;
        if (!c.message.isEmpty())
            boxes.answer(IDOK);
        d.ImportList(c.path);
        EXPECT_EQ(boxes.last().text, c.message) << qPrintable(c.path);
        QStringList added;
        for (int r = before; r < d.List()->GetItemCount(); ++r)
            added << d.List()->GetItemText(r, 1) + u':' + d.List()->GetItemText(r, 2);
        EXPECT_EQ(added, c.added) << qPrintable(c.path);
    }
    EXPECT_EQ(d.List()->GetItemText(0, 2), QStringLiteral("13900000000"));
    // One row was there before, two came from the first workbook and one from the second; the
    // numbering goes on to 4 and the existing row stays first.
    EXPECT_EQ(d.List()->GetItemText(3, 0), QStringLiteral("4"));
}

TEST_P(SmsDialogTest, TemplatesAreSavedDeletedAndTaken)
{
    // The dialog holds this string by reference. The value shows that saving leaves it alone; only
    // taking a template may replace it.
    QString chosen = QStringLiteral("caller's");
    {
        CDlgMsgTemplate t(chosen);
        EXPECT_EQ(t.windowTitle(), QStringLiteral("短信模板设置"));
        EXPECT_EQ(t.List()->GetItemCount(), 0);
        t.OnNew();
        t.List()->ProcOrgEditCell(-1, -1);
        t.List()->SetItemText(0, 1, QStringLiteral("节日"));
        t.List()->SetItemText(0, 2, QStringLiteral("节日快乐"));
        t.OnNew();
        t.List()->ProcOrgEditCell(-1, -1);
        // The apostrophe would end an SQL string literal if it were not escaped, so the text must
        // come back whole on both engines. The category is left empty on purpose, as it is
        // optional.
        t.List()->SetItemText(1, 2, QStringLiteral("O'Brien 你好"));
        // An empty row id marks a row not yet in the database. Saving fills it in, and that is how
        // the second save below can update the two rows and not add two more.
        EXPECT_TRUE(t.RowId(0).isEmpty());
        MessageBoxScript boxes;
        boxes.answer(IDOK).answer(IDOK);
        ASSERT_EQ(t.OnSave(), 1);
        EXPECT_FALSE(t.RowId(0).isEmpty());
        EXPECT_FALSE(t.RowId(1).isEmpty());
        EXPECT_NE(t.RowId(0), t.RowId(1));
        // a second save updates
        t.List()->SetItemText(0, 2, QStringLiteral("新年快乐"));
        ASSERT_EQ(t.OnSave(), 1);
        EXPECT_EQ(boxes.texts(), (QStringList{QStringLiteral("保存成功！"), QStringLiteral("保存成功！")}));
        EXPECT_EQ(templates(), (QStringList{QStringLiteral("节日|新年快乐"), QStringLiteral("|O'Brien 你好")}));
        EXPECT_EQ(chosen, QStringLiteral("caller's"));
    }
    {
        // the third row empty: the first two are saved, then the message
        CDlgMsgTemplate t(chosen);
        ASSERT_EQ(t.List()->GetItemCount(), 2);
        // This change to the second row is how the test sees that rows before the faulty one are
        // stored: 问候 must be in the database although OnSave gives 0.
        t.List()->SetItemText(1, 1, QStringLiteral("问候"));
        t.OnNew();
        t.OnNew();
        t.List()->ProcOrgEditCell(-1, -1);
        t.List()->SetItemText(3, 2, QStringLiteral("第四行"));
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        // Rows are checked and stored one after another, not all or none. The save stops at the
        // empty third row, so the fourth does not reach the database although its text is valid.
        EXPECT_EQ(t.OnSave(), 0);
        EXPECT_EQ(boxes.last().text, QStringLiteral("模板内容不能为空，请填写第 3 行的模板内容！"));
        EXPECT_EQ(templates(), (QStringList{QStringLiteral("节日|新年快乐"), QStringLiteral("问候|O'Brien 你好")}));
        const struct { const char *label; QString type, text, message; } bad[] = {
            {"category", QString(11, u'类'), QStringLiteral("x"), QStringLiteral("模板类别不能超过10个字符！，请重新填写第 3 行的模板类别！")},
            {"211", QString(), QString(211, u'长'), QStringLiteral("模板内容不能超过210个字符！，请重新填写第 3 行的模板内容！")},
        };
        for (const auto &b : bad) {
            t.List()->SetItemText(2, 1, b.type);
            t.List()->SetItemText(2, 2, b.text);
            MessageBoxScript more;
            more.answer(IDOK);
            EXPECT_EQ(t.OnSave(), 0) << b.label;
            EXPECT_EQ(more.last().text, b.message) << b.label;
        }
        EXPECT_EQ(templates().size(), 2);
        // deleting: none ticked, then the first and the unsaved third
        {
            MessageBoxScript more;
            more.answer(IDOK);
            t.OnDelete();
            EXPECT_EQ(more.last().text, QStringLiteral("请选择要删除的记录！提示：如果要删除某条记录，请首先选中该记录前面的复选框。"));
        }
        // One ticked row is in the database and the other was never saved; both must leave the
        // list. The deletion is stored at once, without OnSave, which leaves 问候 as the single
        // template.
        t.List()->CheckItem(0, 1);
        t.List()->CheckItem(2, 1);
        t.OnDelete();
        ASSERT_EQ(t.List()->GetItemCount(), 2);
        EXPECT_EQ(t.List()->GetItemText(0, 2), QStringLiteral("O'Brien 你好"));
        EXPECT_EQ(templates(), QStringList{QStringLiteral("问候|O'Brien 你好")});
        // a click shows the row's text, OK takes the edited one
        t.List()->SetSelectedItem(0, 1);
        t.OnRowClick();
        EXPECT_EQ(t.TextEdit()->toPlainText(), QStringLiteral("O'Brien 你好"));
        t.TextEdit()->setPlainText(QStringLiteral("  改过的  "));
        // OK hands over the text from the edit, trimmed, and not the row's own. The edited text is
        // not stored either: the double click further down still gives the old one.
        t.OnOK();
        EXPECT_EQ(chosen, QStringLiteral("改过的"));
        EXPECT_EQ(t.result(), int(QDialog::Accepted));
    }
    // "loadMsgTemplate" through the real dialog: a double click takes a row; quitting gives nothing
    CKpCoreApi api;
    QStringList in, out;
    EXPECT_TRUE(onModal<CDlgMsgTemplate>([&] { EXPECT_EQ(api.CommonProc(QStringLiteral("loadMsgTemplate"), in, out), 1); },
                                         [](CDlgMsgTemplate *t) { t->OnRowDblClk(0); }));
    EXPECT_EQ(out, QStringList{QStringLiteral("O'Brien 你好")});
    EXPECT_TRUE(onModal<CDlgMsgTemplate>([&] { EXPECT_EQ(api.CommonProc(QStringLiteral("loadMsgTemplate"), in, out), 0); },
                                         [](CDlgMsgTemplate *t) { t->Button(1159)->click(); }));
    // Quitting gives the result 0 and one empty string, not an empty list, so a caller may read
    // the first element in both cases.
    EXPECT_EQ(out, QStringList{QString()});
    // the bulk dialog's template buttons
    CDlgSendMsg d(nullptr);
    EXPECT_TRUE(onModal<CDlgMsgTemplate>([&] { d.OnLoadTemplate(); }, [](CDlgMsgTemplate *t) { t->OnRowDblClk(0); }));
    EXPECT_EQ(d.TextEdit()->toPlainText(), QStringLiteral("O'Brien 你好"));
    // The rows are the templates expected in the database after each try. Blanks alone count as no
    // text, 211 characters are one over the limit, and only the third text adds to the one
    // template left.
    const struct { QString text, message; int rows; } saves[] = {
        {QStringLiteral("   "), QStringLiteral("请填写短信内容！"), 1},
        {QString(211, u'长'), QStringLiteral("短信内容不能超过210个字符！"), 1},
        {QStringLiteral(" 明天见 "), QStringLiteral("保存成功！"), 2},
    };
    for (const auto &s : saves) {
        d.TextEdit()->setPlainText(s.text);
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        d.OnSaveTemplate();
        EXPECT_EQ(boxes.last().text, s.message);
        EXPECT_EQ(templates().size(), s.rows);
    }
    // A template saved from the bulk dialog is trimmed and has no category. It comes last because
    // templates() sorts by id.
    EXPECT_EQ(templates().last(), QStringLiteral("|明天见"));
}

// Runs every test above once on each engine and puts the engine's name into the test name, so a
// failure shows where it happened.
INSTANTIATE_TEST_SUITE_P(Engines, SmsDialogTest, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         [](const auto &i) { return TestDb::engineName(i.param); });

} // namespace smsdialog_test
