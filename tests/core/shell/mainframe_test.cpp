// The main frame: opening data objects (rights, re-activation, navigation kinds), window messages,
// timers, titles, login, logout and the forced logout.
#include "tests/core/shell/frame_fixture.h"
#include "core/data/Diagnose.h"
#include "tests/common/EventPump.h"


#include <QDockWidget>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>

// Own namespace: the fixture's names stay out of the other files of this program.
namespace mainframe_test {
using namespace kpft;
using kp::test::MessageBoxScript;

namespace {
// Compared as a whole with the text of the refusal box, so any change of wording in the frame
// fails the rights test.
const QString kFrameNoRight = QStringLiteral("您没有执行该操作的权限。");
}

// Runs one open per row and checks two outcomes: a child window when the open is allowed, or no
// window plus the information box when it is refused.
TEST_F(FrameTest, OpeningNeedsOneRightUnlessNoneIsControlled)
{
    // Each row gives the object, the rights granted and whether it opens. Bit 0x800 counts on
    // neither side: granting it does not open DO_CUSTOMER, and controlling nothing else leaves
    // DO_HIGH open to a user with no rights.
    struct Case { quint32 doid; quint32 granted; bool opens; } cases[] = {
        {DO_CUSTOMER, 0, false},
        {DO_CUSTOMER, KP_RIGHT_QRY, true},
        {DO_CUSTOMER, 0x800, false}, // outside the mask
        {DO_FREE, 0, true},
        {DO_HIGH, 0, true},          // only 0x800 controlled
    };
    for (const Case &c : cases) {
        // Clears the window left by the previous row, so that the count below can be exactly 0 or
        // 1.
        frame->CloseAllDocuments();
        grant(c.doid, c.granted);
        MessageBoxScript boxes;
        if (!c.opens)
            boxes.answer(IDOK);
        frame->ProcDOCmd(c.doid);
        // The object number and the rights are streamed into the failure text, because three rows
        // share DO_CUSTOMER and could not be told apart otherwise.
        EXPECT_EQ(frame->ChildFrames().size(), c.opens ? 1 : 0) << c.doid << " " << c.granted;
        if (!c.opens) {
            EXPECT_EQ(boxes.last().text, kFrameNoRight);
            EXPECT_EQ(boxes.last().type, MB_ICONINFORMATION);
            EXPECT_EQ(boxes.last().caption, QStringLiteral("Lumarin装饰装修管理软件"));
        }
        // Takes the right back, so that the next row for the same object starts from nothing.
        grant(c.doid, 0);
    }
}

// Checks what the view holds after opening: its object number and flags, and in firstParam the
// parameter it was opened with. The second half repeats the open without a parameter.
TEST_F(FrameTest, OpenedViewIsBoundBeforeItsFirstUpdate)
{
    grant(DO_STAT, KP_RIGHT_QRY);
    _stViewOpenParam p;
    // The command comes back unchanged in firstParam below, so opening must pass the caller's page
    // on as it is.
    p.SetPageCommand(QStringLiteral("about:blankstat?1;3"));
    frame->ProcDOCmdEx(DO_STAT, &p);
    FakePageView *v = onlyView();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->m_nDOID, DO_STAT);
    EXPECT_EQ(v->m_nStatDO, DO_STAT);
    EXPECT_EQ(v->m_nStatKind, 2);
    EXPECT_EQ(v->initialUpdates, 1);
    EXPECT_EQ(v->firstParam.pageCommand, QStringLiteral("about:blankstat?1;3"));
    EXPECT_TRUE(calls.log.contains(QStringLiteral("load %1").arg(DO_STAT)));
    CKpChildFrame *f = frame->ChildFrames().first();
    EXPECT_TRUE(f->isMaximized());
    // The child is maximized in a tabbed area and must have no system menu of its own.
    EXPECT_EQ(f->systemMenu(), nullptr);
    EXPECT_EQ(f->windowTitle(), QStringLiteral("统计"));
    EXPECT_EQ(frame->GetClientWnd()->viewMode(), QMdiArea::TabbedView);

    // A null parameter gives a zeroed copy and the page views get the catalogue flags' low byte.
    grant(DO_BILL, KP_RIGHT_ADD);
    frame->ProcDOCmd(DO_BILL);
    FakePageView *bill = viewOf(frame->ChildFrames().last());
    // Equality with a default-constructed parameter shows that nothing from the earlier DO_STAT
    // open leaks into this one.
    EXPECT_EQ(bill->firstParam, _stViewOpenParam());
    EXPECT_EQ(bill->m_nDOFlags, 0x11);
    // An empty parameter still has a page to start with: the blank one.
    EXPECT_EQ(KP_FirstPageOf(bill->firstParam), QStringLiteral("about:blank"));
}

// With setWinForMod(0) a second open of the same object reuses its window. With setWinForMod(1)
// the same call adds another.
TEST_F(FrameTest, OneWindowPerObjectIsReactivatedWithTheNewParameter)
{
    grant(DO_CUSTOMER, KP_RIGHT_QRY);
    grant(DO_FREE, KP_RIGHT_QRY);
    setWinForMod(0);
    frame->ProcDOCmd(DO_CUSTOMER);
    // Opened second, so DO_CUSTOMER is no longer the newest window when it is asked for again. The
    // check on the active frame below depends on this.
    frame->ProcDOCmd(DO_FREE);
    ASSERT_EQ(frame->ChildFrames().size(), 2);
    _stViewOpenParam p;
    p.SetRecordKey(QStringLiteral("KH-0001"));
    // Two windows are open and two must remain: the call finds the DO_CUSTOMER window, replaces
    // its stored parameter and brings it to the front.
    frame->ProcDOCmdEx(DO_CUSTOMER, &p);
    ASSERT_EQ(frame->ChildFrames().size(), 2);
    CKpChildFrame *first = frame->ChildFrames().first();
    FakePageView *v = viewOf(first);
    EXPECT_EQ(v->m_stOpenParam.recordKey, QStringLiteral("KH-0001"));
    // The list holds exactly one page, so the record key caused a single navigation, to the page
    // for changing a record.
    EXPECT_EQ(v->pages, QStringList{QStringLiteral("about:blankmdfyass")});
    EXPECT_EQ(frame->ActiveChildFrame(), first);
    // Still 1 after the second open: re-activation navigates the existing view and must not run
    // its first update again.
    EXPECT_EQ(v->initialUpdates, 1);

    // Any number of windows: a new one every time.
    setWinForMod(1);
    // DO_CUSTOMER already has a window, yet the count goes from 2 to 3.
    frame->ProcDOCmd(DO_CUSTOMER);
    EXPECT_EQ(frame->ChildFrames().size(), 3);
}

// A form view takes a new condition through OnNav, where the page views of the previous test are
// sent to a page. The counter tells opening (0) from re-activation (1).
TEST_F(FrameTest, ReactivatedFormViewGetsOnNav)
{
    grant(DO_CUSTOM, KP_RIGHT_QRY);
    setWinForMod(0);
    frame->ProcDOCmd(DO_CUSTOM);
    FakePageView *v = onlyView();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->navCalls, 0); // not at opening
    _stViewOpenParam p;
    p.SetNavCondition(QStringLiteral("a|b"));
    frame->ProcDOCmdEx(DO_CUSTOM, &p);
    EXPECT_EQ(frame->ChildFrames().size(), 1);
    EXPECT_EQ(v->navCalls, 1);
    EXPECT_EQ(v->m_stOpenParam.navCondition, QStringLiteral("a|b"));
}

// Two ways an open can fail although the right is granted: the load reports failure, or no view
// can be made for the object. Neither may leave an empty child window behind.
TEST_F(FrameTest, MissingFieldDefinitionsOrViewClassOpenNothing)
{
    grant(DO_CUSTOMER, KP_RIGHT_QRY);
    loadOk = 0;
    frame->ProcDOCmd(DO_CUSTOMER);
    EXPECT_TRUE(frame->ChildFrames().isEmpty());
    // A failed open must leave the layout enabled, since this flag has to read 1 after the early
    // exit as well.
    EXPECT_EQ(frame->m_bLayoutEnabled, 1);

    loadOk = 1;
    // Registers an empty factory under the class name, which makes the view for DO_CONFIG
    // impossible to create.
    KP_RegisterViewClass(QStringLiteral("CConfigView"), {});
    grant(DO_CONFIG, KP_RIGHT_QRY);
    MessageBoxScript boxes;
    boxes.answer(IDOK);
    CDiagnose log(dir.path());
    // The log is a local object, so the global pointer must be put back before this function ends
    // or it would point to a destroyed object.
    CDiagnose *const savedLog = g_pDiagnose;
    g_pDiagnose = &log;
    frame->ProcDOCmd(DO_CONFIG);
    // Restored ahead of the checks, because a failing ASSERT returns from the test at once and
    // would skip a later restore.
    g_pDiagnose = savedLog;
    EXPECT_TRUE(frame->ChildFrames().isEmpty());
    // the user reads what cannot open; the run log names the missing view class
    EXPECT_TRUE(boxes.last().text.endsWith(QStringLiteral("在本版本中还不能打开。"))) << qPrintable(boxes.last().text);
    EXPECT_FALSE(boxes.last().text.contains(QStringLiteral("CConfigView")));
    QFile f(log.GetPath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains("CConfigView"));
}

// Sends WM_NAV with the kind and the object number, and steers the result through the last
// navigation command, the node's target and its condition. Most objects are navigated twice,
// because a new view gets its page in the opening parameter while an existing one is sent to it.
TEST_F(FrameTest, NavigationKinds)
{
    // -100 is a marker that none of the commands below carries, so finding it unchanged means that
    // OnChgMod was not called.
    int module = -100;
    // Records module changes and commands. OnCommand still calls the base class, so the frame's
    // own handling runs as well.
    class ModFrame : public CKpMainFrame
    {
    public:
        explicit ModFrame(int *m) : m_mod(m) {}
        void OnChgMod(int m) override { *m_mod = m; }
        bool OnCommand(unsigned id) override
        {
            commands.append(id);
            return CKpMainFrame::OnCommand(id);
        }
        int *m_mod;
        QList<unsigned> commands;
    };
    // The fixture's frame has to go first, since the overrides work only in a frame created as
    // ModFrame.
    delete frame.data();
    auto *mf = new ModFrame(&module);
    frame = mf;
    // The application must know the replacement as its main window, not the deleted frame.
    app->SetMainWnd(frame);
    QString lastCmd;
    quint32 target = 0;
    KpCoreServices &s = KP_Services();
    // The services capture the locals by reference. Assigning lastCmd or target later changes what
    // the frame reads at the next message, and the lambdas must not be called once the test has
    // returned.
    s.navLastCommand = [&] { return lastCmd; };
    s.navNodeTarget = [&] { return target; };
    s.navNodeCondition = [] { return QStringLiteral("x=1"); };
    s.dataBackup = [this](QWidget *) { calls.log << QStringLiteral("backup"); };

    // kind 0: module change by the number after "?"
    lastCmd = QStringLiteral("chgMod?7");
    kp::win::SendFrameMessage(frame, WM_NAV, 0, 0);
    EXPECT_EQ(module, 7);
    lastCmd = QStringLiteral("onClickTN?-1");   // the my-desktop node: no module
    kp::win::SendFrameMessage(frame, WM_NAV, 0, 0);
    EXPECT_EQ(module, -1);
    // Back to the marker, so that a command with nothing after the "?" can be seen to change no
    // module.
    module = -100;
    lastCmd = QStringLiteral("chgMod?");
    kp::win::SendFrameMessage(frame, WM_NAV, 0, 0);
    EXPECT_EQ(module, -100);

    // out of range does nothing
    kp::win::SendFrameMessage(frame, WM_NAV, 1, 0);
    // Valid object numbers lie strictly between 0 and DO_COUNT; both ends are tried.
    kp::win::SendFrameMessage(frame, WM_NAV, 1, DO_COUNT);
    EXPECT_TRUE(frame->ChildFrames().isEmpty());

    // function items (the backup needs its right 1)
    grant(DO_BACKUP, KP_RIGHT_ADD);
    kp::win::SendFrameMessage(frame, WM_NAV, 1, DO_BACKUP);
    EXPECT_TRUE(calls.log.contains(QStringLiteral("backup")));
    kp::win::SendFrameMessage(frame, WM_NAV, 1, DO_SMS);
    // The list holds DO_SMS alone, so the backup sent before it ran through its service and did
    // not pass through OnCommand.
    EXPECT_EQ(mf->commands, QList<unsigned>{DO_SMS});

    // kind 1, query case: a new view starts at its query page
    lastCmd.clear();
    grant(DO_CUSTOMER, KP_RIGHT_QRY);
    setWinForMod(0);
    kp::win::SendFrameMessage(frame, WM_NAV, 1, DO_CUSTOMER);
    FakePageView *v = onlyView();
    ASSERT_NE(v, nullptr);
    // The query page travels in the opening parameter, so the view starts there without a second
    // navigation.
    EXPECT_EQ(v->firstParam.pageCommand, QStringLiteral("about:blankquery?1;3"));
    // ... and the same view is sent to it again
    kp::win::SendFrameMessage(frame, WM_NAV, 1, DO_CUSTOMER);
    EXPECT_EQ(frame->ChildFrames().size(), 1);
    EXPECT_EQ(v->pages.last(), QStringLiteral("about:blankquery?1;3"));

    // input case: a user who may only add gets the input page
    grant(DO_BILL, KP_RIGHT_ADD);
    kp::win::SendFrameMessage(frame, WM_NAV, 1, DO_BILL);
    FakePageView *bill = viewOf(frame->ChildFrames().last());
    // The input page needs no command: an empty one leads to the blank page, which the second
    // message then names outright.
    EXPECT_TRUE(bill->firstParam.pageCommand.isEmpty());
    kp::win::SendFrameMessage(frame, WM_NAV, 1, DO_BILL);
    EXPECT_EQ(bill->pages.last(), QStringLiteral("about:blank"));

    // kind 2 on a bill whose node targets a detail object
    frame->CloseAllDocuments();
    // The target number becomes the first value of the page command: 42 gives
    // "detailquery?42;1;3".
    target = 42;
    grant(DO_BILL, KP_RIGHT_QRY);
    kp::win::SendFrameMessage(frame, WM_NAV, 2, DO_BILL);
    bill = onlyView();
    ASSERT_NE(bill, nullptr);
    EXPECT_EQ(bill->firstParam.pageCommand, QStringLiteral("about:blankdetailquery?42;1;3"));
    kp::win::SendFrameMessage(frame, WM_NAV, 2, DO_BILL);
    EXPECT_EQ(bill->pages.last(), QStringLiteral("about:blankdetailquery?42;1;3"));

    // kind 2 on a statistics list empties its condition
    grant(DO_STAT, KP_RIGHT_QRY);
    // Here the node targets the list itself, and the page command carries no target number.
    target = DO_STAT;
    kp::win::SendFrameMessage(frame, WM_NAV, 2, DO_STAT);
    FakePageView *stat = viewOf(frame->ChildFrames().last());
    EXPECT_EQ(stat->firstParam.pageCommand, QStringLiteral("about:blankstat?1;3"));
    // Plants a condition by hand, so that the next message has something to clear.
    stat->m_stOpenParam.SetNavCondition(QStringLiteral("old"));
    kp::win::SendFrameMessage(frame, WM_NAV, 2, DO_STAT);
    EXPECT_TRUE(stat->m_stOpenParam.navCondition.isEmpty());
    EXPECT_EQ(stat->pages.last(), QStringLiteral("about:blankstat?1;3"));

    // kind 2 on a custom view: the node's condition
    grant(DO_CUSTOM, KP_RIGHT_QRY);
    kp::win::SendFrameMessage(frame, WM_NAV, 2, DO_CUSTOM);
    FakePageView *form = viewOf(frame->ChildFrames().last());
    // The first message delivers the condition inside the opening parameter and OnNav stays at 0.
    // The second finds the view open and calls OnNav once.
    EXPECT_EQ(form->firstParam.navCondition, QStringLiteral("x=1"));
    EXPECT_EQ(form->navCalls, 0);
    kp::win::SendFrameMessage(frame, WM_NAV, 2, DO_CUSTOM);
    EXPECT_EQ(form->navCalls, 1);
}

// While a preview is shown it is the child's active view. A navigation message has to remove it
// and make the page view active again, or the page would change behind the preview.
TEST_F(FrameTest, NavigationClosesThePrintPreviewFirst)
{
    grant(DO_CUSTOMER, KP_RIGHT_QRY);
    setWinForMod(0);
    frame->ProcDOCmd(DO_CUSTOMER);
    CKpChildFrame *f = frame->ChildFrames().first();
    FakePageView *v = viewOf(f);
    f->ShowPreview(new CKpPreviewView(v, nullptr));
    ASSERT_NE(f->GetPreview(), nullptr);
    EXPECT_EQ(f->GetActiveView(), f->GetPreview());
    kp::win::SendFrameMessage(frame, WM_NAV, 1, DO_CUSTOMER);
    EXPECT_EQ(f->GetPreview(), nullptr);
    EXPECT_EQ(f->GetActiveView(), v);
    EXPECT_EQ(v->pages.last(), QStringLiteral("about:blankquery?1;3"));
}

// Shows the same preview twice, to prove that the texts are set at every show and not just at the
// first.
TEST_F(FrameTest, PreviewButtonsCarryChineseTextsEveryTimeShown)
{
    CKpPreviewView preview(nullptr, nullptr);
    for (int round = 0; round < 2; ++round) {
        preview.show();
        EXPECT_EQ(preview.Button(AFX_ID_PREVIEW_PRINT)->text(), QStringLiteral("打印(&P)"));
        EXPECT_EQ(preview.Button(AFX_ID_PREVIEW_NEXT)->text(), QStringLiteral("下一页(&N)"));
        EXPECT_EQ(preview.Button(AFX_ID_PREVIEW_PREV)->text(), QStringLiteral("前一页(&V)"));
        EXPECT_EQ(preview.Button(AFX_ID_PREVIEW_ZOOMIN)->text(), QStringLiteral("放大(&I)"));
        EXPECT_EQ(preview.Button(AFX_ID_PREVIEW_ZOOMOUT)->text(), QStringLiteral("缩小(&O)"));
        EXPECT_EQ(preview.Button(AFX_ID_PREVIEW_CLOSE)->text(), QStringLiteral("关闭(&C)"));
        preview.hide();
        // Spoils one text at the end of the round, so the second round passes only if showing the
        // window writes it again.
        preview.Button(AFX_ID_PREVIEW_PRINT)->setText(QStringLiteral("Print"));
    }
}

TEST_F(FrameTest, TitleVariants)
{
    login();
    frame->OnSetTitle();
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("Lumarin装饰装修管理软件标准版 V2.5.0    当前登录用户：张三"));
    // With the flag at 0 the product name and version are left out and the title is just the user
    // part.
    g_bTitleFlag = 0;
    frame->OnSetTitle();
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("当前登录用户：张三"));
    // The flag is a global, so it is set back to 1 for whatever runs next.
    g_bTitleFlag = 1;
    EXPECT_EQ(KP_VersionShort(QStringLiteral("2.5.0.0")), QStringLiteral("2.5"));
}

// Sends each message to the frame and checks what reaches the service, the message box or the log.
// The steps share one frame, and the exit comes last because it ends the program.
TEST_F(FrameTest, FrameMessagesReachTheirHandlers)
{
    KpCoreServices &s = KP_Services();
    quint32 card = 0;
    QString area, number;
    s.readCard = [&](quint32 c) { card = c; };
    s.phoneCalled = [&](const QString &a, const QString &n) { area = a; number = n; };

    EXPECT_EQ(kp::win::SendFrameMessage(frame, WM_READ_CARD, 123456, 0), 0);
    EXPECT_EQ(card, 123456u);

    // posted with a heap text that the handler owns
    kp::win::PostFrameMessage(frame, WM_PHONE_CALLED, quintptr(new QString(QStringLiteral("0571-88886666"))), 0);
    // A posted message waits in the queue, so it is delivered here before the results are read.
    // The text is split at the "-" into area and number.
    QCoreApplication::sendPostedEvents(frame);
    EXPECT_EQ(area, QStringLiteral("0571"));
    EXPECT_EQ(number, QStringLiteral("88886666"));
    // without "-" the text is the number
    kp::win::SendFrameMessage(frame, WM_PHONE_CALLED, quintptr(new QString(QStringLiteral("13912345678"))), 0);
    // The area still held 0571 from the call before, so the handler must pass an empty area and
    // not leave it out.
    EXPECT_TRUE(area.isEmpty());
    EXPECT_EQ(number, QStringLiteral("13912345678"));

    {
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        // Unlike the phone text, this one is a local object passed by address. The handler may
        // read it but must not delete it.
        const QString text = QStringLiteral("短信发送失败");
        kp::win::SendFrameMessage(frame, WM_BG_SMS, quintptr(&text), 0);
        EXPECT_EQ(boxes.last().text, text);
        EXPECT_EQ(boxes.last().type, MB_ICONINFORMATION);
    }

    // plain logout (-1, -1): devices, user log, login server, documents, then the login dialog
    grant(DO_FREE, 0);
    // An open window is needed here, so that the empty list after the logout proves something.
    frame->ProcDOCmd(DO_FREE);
    login();
    // Drops the entries of the first login, leaving just those of the logout and the login that
    // follows it.
    calls.log.clear();
    kp::win::SendFrameMessage(frame, WM_FORCE_LOGOUT, quintptr(-1), -1);
    // The whole list is compared, so the order counts too: devices are closed and the login server
    // is told before the login dialog comes up, and the backup and reminders are started after it.
    EXPECT_EQ(calls.log, (QStringList{QStringLiteral("closeCard"), QStringLiteral("closePhone"),
                                      QStringLiteral("userlog 注销→ 成功"), QStringLiteral("lslogout"),
                                      QStringLiteral("login"), QStringLiteral("scheduleBackup"),
                                      QStringLiteral("reminders")}));
    EXPECT_TRUE(frame->ChildFrames().isEmpty());
    EXPECT_TRUE(frame->isVisible());
    EXPECT_TRUE(frame->windowTitle().endsWith(QStringLiteral("当前登录用户：张三")));

    // exit from the top bar: the question, Cancel keeps everything
    {
        MessageBoxScript boxes;
        boxes.answer(IDCANCEL);
        // The result tells the sender what happened: 1 when the user cancels, 0 when the program
        // is ending.
        EXPECT_EQ(kp::win::SendFrameMessage(frame, WM_APP_EXIT, 0, 0), 1);
        EXPECT_EQ(boxes.last().text, QStringLiteral("确定要退出系统吗？"));
        EXPECT_EQ(boxes.last().type, MB_OKCANCEL | MB_ICONQUESTION);
        EXPECT_EQ(app->quits, 0);
        EXPECT_TRUE(frame->isVisible());
    }
    {
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        EXPECT_EQ(kp::win::SendFrameMessage(frame, WM_APP_EXIT, 0, 0), 0);
        EXPECT_EQ(boxes.count(), 1); // the exit does not ask again
        EXPECT_EQ(app->quits, 1);
        EXPECT_EQ(app->GetMainWnd(), nullptr);
    }
}

// Calls OnTimer directly to check the conditions, then arms a real timer to check that it arrives.
TEST_F(FrameTest, TimersCallTheirServices)
{
    KpCoreServices &s = KP_Services();
    int connected = 1;
    s.loginServerConnected = [&] { return connected; };
    s.loginServerHeartbeat = [this] { calls.log << QStringLiteral("heartbeat"); };
    s.timedReminder = [this] { calls.log << QStringLiteral("remind"); };
    s.scheduledBackup = [this](int fired) { calls.log << QStringLiteral("backup %1").arg(fired); };

    frame->OnTimer(KP_TIMER_HEARTBEAT); // run mode 0: nothing
    // The heartbeat needs both a run mode other than 0 and a live link. Each is missing once
    // before the third call, so a single "heartbeat" is expected in the log.
    g_nRunMode = 2;
    connected = 0;
    frame->OnTimer(KP_TIMER_HEARTBEAT); // link down: nothing
    connected = 1;
    frame->OnTimer(KP_TIMER_HEARTBEAT);
    frame->OnTimer(KP_TIMER_REMIND);
    frame->OnTimer(KP_TIMER_BACKUP);
    EXPECT_EQ(calls.log, (QStringList{QStringLiteral("heartbeat"), QStringLiteral("remind"),
                                      QStringLiteral("backup 0")}));

    // an armed timer reaches OnTimer; the login dialog stops the reminder timer
    calls.log.clear();
    frame->SetTimer(KP_TIMER_REMIND, 1);
    EXPECT_TRUE(kp::win::HasWindowTimer(frame, KP_TIMER_REMIND));
    // Runs the event loop until the timer has fired, for at most 5000 ms, so a slow machine does
    // not fail the test.
    QTRY_VERIFY_WITH_TIMEOUT(calls.log.contains(QStringLiteral("remind")), 5000);
    frame->DisplayLoginDlg();
    EXPECT_FALSE(kp::win::HasWindowTimer(frame, KP_TIMER_REMIND));
}

// Follows the frame through each result of the silent login. Here the message carries (0, 1),
// where the plain logout sends (-1, -1).
TEST_F(FrameTest, LostLoginServerLink)
{
    KpCoreServices &s = KP_Services();
    QList<int> answers;
    int tries = 0;
    // Gives the scripted answers in turn: 0 is a failed try, 1 a restored link, 2 a newer server.
    // An empty list goes on answering 0.
    s.silentRelogin = [&] {
        ++tries;
        return answers.isEmpty() ? 0 : answers.takeFirst();
    };
    s.forcedUpdate = [this](QWidget *) { calls.log << QStringLiteral("update"); };
    grant(DO_FREE, 0);
    login();

    // back on the second try: the user stays, the views stay
    frame->ProcDOCmd(DO_FREE);
    // The first try fails and the second succeeds, so the frame must stop after two and never
    // reach the login dialog.
    answers = {0, 1};
    kp::win::SendFrameMessage(frame, WM_FORCE_LOGOUT, 0, 1);
    EXPECT_EQ(tries, 2);
    EXPECT_EQ(frame->ChildFrames().size(), 1);
    EXPECT_FALSE(calls.log.contains(QStringLiteral("login")));

    // the server is newer: the forced update
    {
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        answers = {2};
        kp::win::SendFrameMessage(frame, WM_FORCE_LOGOUT, 0, 1);
        EXPECT_EQ(boxes.last().text, QStringLiteral("服务器已升级到更高的版本，需要升级客户端才能登录。"));
        EXPECT_TRUE(calls.log.contains(QStringLiteral("update")));
    }

    // three failures: the message, then the login dialog without the other user's views
    {
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        // The answers are used up by now, so every try fails and the frame gives up after the
        // third.
        tries = 0;
        kp::win::SendFrameMessage(frame, WM_FORCE_LOGOUT, 0, 1);
        EXPECT_EQ(tries, 3);
        EXPECT_EQ(boxes.last().text,
                  QStringLiteral("与登录服务器之间的连接已断开，并且未能自动恢复连接！\n\n请稍后重新登录！"));
        EXPECT_TRUE(calls.log.contains(QStringLiteral("closeCard")));
        EXPECT_TRUE(calls.log.contains(QStringLiteral("login")));
        // The devices are closed as in a plain logout, but the login server is not told, because
        // the link to it is already gone.
        EXPECT_FALSE(calls.log.contains(QStringLiteral("lslogout")));
        EXPECT_TRUE(frame->ChildFrames().isEmpty());
    }

    // missing login configuration, declined: nothing else happens
    {
        calls.log.clear();
        s.savedServerAddress = [] { return QStringLiteral("0.0.0.0"); };
        s.reloadLoginConfig = [] { return 0; };
        s.startConfigTool = [this] { calls.log << QStringLiteral("tovask"); };
        MessageBoxScript boxes;
        boxes.answer(IDNO);
        tries = 0;
        kp::win::SendFrameMessage(frame, WM_FORCE_LOGOUT, 0, 1);
        EXPECT_EQ(boxes.last().text, QStringLiteral("登录软件之前需首先填写登录配置！是否现在填写?"));
        EXPECT_EQ(tries, 0);
        // An empty log shows that after No neither the configuration tool, the login dialog nor
        // the closing of devices was started.
        EXPECT_TRUE(calls.log.isEmpty());
    }
}

// A failed login makes DisplayLoginDlg return 0, quits the application once and leaves it without
// a main window.
TEST_F(FrameTest, CancelledLoginEndsTheProgram)
{
    loginOk = 0;
    EXPECT_EQ(frame->DisplayLoginDlg(), 0);
    EXPECT_EQ(app->quits, 1);
    EXPECT_EQ(app->GetMainWnd(), nullptr);
}

// Clicks points given in picture coordinates at two window sizes, and checks both the commands
// sent and that the picture is shown uncut.
TEST_F(FrameTest, HotAreaClickSendsItsCommand)
{
    // Swallows the commands: it returns true without calling the base class, so a click is
    // recorded and opens nothing.
    class CmdFrame : public CKpMainFrame
    {
    public:
        bool OnCommand(unsigned id) override
        {
            commands.append(id);
            return true;
        }
        QList<unsigned> commands;
    };
    delete frame.data();
    auto *cf = new CmdFrame;
    frame = cf;
    cf->show();
    QImage pic(864, 595, QImage::Format_RGB32);
    pic.fill(Qt::white);
    // The first four numbers are left, top, right and bottom in picture pixels, the fifth is the
    // command. The empty last entry is not counted, so two areas remain.
    const _stHtArea areas[] = {{65, 89, 158, 113, 43, 0, 0, 2, 0}, {358, 405, 413, 423, 3, 0, 0xF80B05, 1, 0}, {}};
    CKpMainClientArea *client = cf->GetClientWnd();
    client->SetBGBmp(pic);
    client->SetHtArear(areas);
    ASSERT_EQ(client->HtAreas().size(), 2);
    // a window wider than the picture, and one narrower (a 1024x768 screen beside the bar)
    client->SetCrBg(0);   // black around the white picture
    // At 1200 the picture keeps its full width of 864. At 700 it cannot, and has to be scaled
    // down.
    const struct { QSize size; bool whole; } cases[] = {{QSize(1200, 800), true}, {QSize(700, 640), false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.size.width());
        cf->commands.clear();
        cf->resize(c.size);
        // Waits on the viewport's width and not the frame's, because the client area gets its new
        // size later and is narrower than the window.
        ASSERT_TRUE(pumpUntil([&] { const int w = client->viewport()->width(); return c.whole ? w >= 864 : w > 0 && w < 864; }, 30000));
        const QRect r = client->PictureRect();
        EXPECT_TRUE(client->viewport()->rect().contains(r)) << r.width() << "x" << r.height();
        EXPECT_EQ(r.width() == 864, c.whole);
        // ToViewport turns picture points into window points, so the same clicks fit both sizes.
        // (100, 100) lies in the first area, (360, 410) in the second and (5, 5) in neither,
        // giving 43 and then 3.
        QTest::mouseClick(client->viewport(), Qt::LeftButton, {}, client->ToViewport(QPoint(100, 100)));
        QTest::mouseClick(client->viewport(), Qt::LeftButton, {}, client->ToViewport(QPoint(360, 410)));
        QTest::mouseClick(client->viewport(), Qt::LeftButton, {}, client->ToViewport(QPoint(5, 5)));
        EXPECT_EQ(cf->commands, (QList<unsigned>{43, 3}));
        // the picture shows whole: its right edge is painted, not cut
        const QImage shown = client->viewport()->grab().toImage();
        // Takes the pixel one column inside the right edge, at half height. White is the picture
        // and black the background, so a picture drawn too narrow would show black here.
        EXPECT_EQ(QColor(shown.pixel(r.right() - 1, r.center().y())), QColor(Qt::white));
    }
}

}  // namespace mainframe_test
