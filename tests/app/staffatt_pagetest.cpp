// Attendance in the program's main frame with its catalogue, on SQLite and PostgreSQL: attendance
// types entered on their page (the overlap question), command 12 running card attendance with the
// program's handler and the simulated reader, the records listed on their page, the offer of the
// configuration without a type in use, and the staff list's card registration and group short message.
#include "app/MainFrame.h"
#include "app/ModulePages.h"
#include "app/finance/DHStaff.h"
#include "core/base/KpCatalog.h"
#include "core/base/KpCoreServices.h"
#include "core/base/KpProduct.h"
#include "core/devices/DlgFPReg.h"
#include "core/devices/DlgOnlineAtt.h"
#include "core/devices/DlgSendMsg.h"
#include "core/devices/ObjNotice.h"
#include "core/devices/ScReader.h"
#include "kpCtrl/AdvComboBox.h"
#include "core/views/MainDetailView.h"
#include "core/views/SingleTableView.h"
#include "platform/devices/CardReader.h"
#include "platform/devices/DeviceHub.h"
#include "tests/app/FramePageTest.h"
#include "tests/common/ModalDialog.h"
#include "tests/common/TypeKeys.h"

#include <QApplication>
#include <QFile>
#include <QAbstractItemView>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QWebEngineView>

namespace staffatt_pagetest {

using kp::test::MessageBoxScript;
using kp::test::onModal;
using namespace Qt::StringLiterals;

constexpr quint32 DO_STAFF = 3, DO_SMS = 10, DO_ATT_CFG = 11, DO_CARD_ATT = 12, DO_ATT = 13;

class StaffAttPage : public kp::test::FramePageTest
{
protected:
    void SetUp() override
    {
        SetUpFrame(u"staffattpage"_s, {u"delete from staff"_s, u"delete from staffAtt"_s, u"delete from staffAttCfg"_s},
                   {DO_STAFF, DO_SMS, DO_ATT_CFG, DO_CARD_ATT, DO_ATT});
        if (IsSkipped() || HasFatalFailure())
            return;
        savedProduct = KP_GetProduct();
        _stProduct prod = savedProduct;
        prod.soDOID = 50;
        prod.singleSO = 0;
        KP_SetProduct(prod);
        SetUserProjects({u"00"_s, u"公司总部"_s});
        for (quint32 d : {DO_STAFF, DO_ATT_CFG, DO_ATT})
            savedHookers << g_arrViewAttr[d].hooker;
        g_arrViewAttr[DO_STAFF].hooker = &staffHooker;
        g_arrViewAttr[DO_ATT_CFG].hooker = &cfgHooker;
        g_arrViewAttr[DO_ATT].hooker = &attHooker;
        run(u"update sysInfo set scKey='{00112233-4455-6677-8899-AABBCCDDEEFF}';"
            "insert into staff (staffId,staffName,deptName,sex,projectId,isIncumbency,mobile,cardNO) values ('S1','张三','工程部','男','00','是','13800000001',305419896);"
            "insert into staff (staffId,staffName,deptName,sex,projectId,isIncumbency,mobile) values ('S2','李四','财务部','女','','是','');"
            "insert into staff (staffId,staffName,deptName,sex,projectId,isIncumbency,mobile) values ('S3','王五','设计部','男','','是','13800000003')"_s);
    }
    void TearDown() override
    {
        CloseScReader();
        kp::dev::ShutdownDevices();
        closeAll();
        int i = 0;
        for (quint32 d : {DO_STAFF, DO_ATT_CFG, DO_ATT})
            if (i < savedHookers.size())
                g_arrViewAttr[d].hooker = savedHookers[i++];
        if (!savedHookers.isEmpty())
            KP_SetProduct(savedProduct);
        FramePageTest::TearDown();
    }
    CKpMainFrame *makeFrame() override { return new CMainFrame; }

    void devices(const QString &text)
    {
        const QString path = app.path() + u"/config/devices.ini"_s;
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toUtf8());
        f.close();
        kp::dev::ConfigureDevices(path, app.path());
    }
    CSingleTableView *openTypes()
    {
        return openDO<CSingleTableView>(DO_ATT_CFG, "staffAttType");
    }
    static QString ctmLink(CCtrlAndWBView *v, int id)
    {
        return js(v, u"(function(){var a=document.querySelector(\"a[href='ctmID?%1']\"); return a?a.innerText.trim():'';})()"_s.arg(id));
    }

    CDHStaff staffHooker;
    CDHStaffAttCfg cfgHooker;
    CDHStaffAtt attHooker;
    QList<CKpDOHooker *> savedHookers;
    _stProduct savedProduct;
};
INSTANTIATE_TEST_SUITE_P(Engines, StaffAttPage, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         [](const auto &info) { return std::string(TestDb::engineName(info.param)); });

// Types typed on their page, the second one asked about; command 12 books a card laid on the reader.
TEST_P(StaffAttPage, TypesThenCardAttendanceListedInTheRecords)
{
    CSingleTableView *v = openTypes();
    ASSERT_TRUE(v);
    typeInto(v, "staffAttType", u"上班"_s);
    typeInto(v, "beginTime", u"0:00"_s);
    typeInto(v, "endTime", u"23:59"_s);
    saveAndContinue(v);
    EXPECT_EQ(table(u"select staffAttType,enrolWay,beginTime,endTime,attDays,isInUse from staffAttCfg"_s),
              QStringList{u"上班|记第一次|00:00|23:59|1|是"_s});
    typeInto(v, "staffAttType", u"加班"_s);
    typeInto(v, "beginTime", u"8:30"_s);
    typeInto(v, "endTime", u"9:00"_s);
    {
        MessageBoxScript boxes;
        boxes.answer(IDYES).answer(IDNO);
        click(v, "a_save");
        ASSERT_TRUE(pumpUntil([&] { return boxes.count() == 2; }, kp::test::kPageIdleCapMs));
        EXPECT_EQ(boxes.texts(), (QStringList{u"已录入过 开始时间=00:00，结束时间=23:59 的记录，\n\n当前要录入的信息与该记录冲突，请问还要继续保存吗？"_s,
                                              u"保存成功！\n\n是否清空当前内容并继续录入下条数据？"_s}));
    }
    EXPECT_TRUE(kp::test::SaveScreenshot(frame, shot(u"types"_s)));
    EXPECT_EQ(table(u"select staffAttType,beginTime,endTime from staffAttCfg order by staffAttCfgId"_s),
              (QStringList{u"上班|00:00|23:59"_s, u"加班|08:30|09:00"_s}));

    // command 12 from the staff module's picture (module 0): on-line card attendance with the program's handler
    bool inPicture = false;
    for (const _stHtArea &a : KP_LoadAreaTable(KP_ModulePicture(0)))
        inPicture = inPicture || a.cmdId == int(DO_CARD_ATT);
    EXPECT_TRUE(inPicture);
    const QString key = u"{00112233-4455-6677-8899-AABBCCDDEEFF}"_s;
    // the card stays on the reader: once the dialog gives the reader back, the frame's cards go nowhere here
    KP_Services().readCard = [](quint32) {};
    devices(u"[cardReader]\nline=temp/reader.tty\ncard=305419896,%1,300\n"_s.arg(key));
    bool shown = onModal<CDlgOnlineAtt>([&] { emit static_cast<CKpMainClientArea *>(frame->ClientArea())->areaClicked(DO_CARD_ATT); },
                                        [&](CDlgOnlineAtt *dlg) {
        EXPECT_EQ(dlg->windowTitle(), u"员工刷卡考勤"_s);
        EXPECT_TRUE(dlg->Connected());
        dlg->Combo()->setCurrentIndex(0);
        EXPECT_EQ(dlg->BranchId(), u"00"_s);
        EXPECT_TRUE(pumpUntil([&] { return dlg->List()->GetItemCount() >= 1; }, kp::test::kPageIdleCapMs));
        kp::test::SaveScreenshot(dlg, shot(u"card_att"_s));
        dlg->Button(2)->click();
    });
    ASSERT_TRUE(shown);
    const QStringList booked = table(u"select staffId,staffName,staffAttType,attDays,projectName,operator from staffAtt"_s);
    EXPECT_EQ(booked, QStringList{u"S1|张三|上班|1|公司总部|系统管理员"_s}) << qPrintable(booked.join(u';'));
    auto *records = openDO<CSingleTableView>(DO_ATT, "staffId");
    ASSERT_TRUE(records);
    ASSERT_EQ(queryAll(records), 1);
    EXPECT_TRUE(listRowShows(records, 0, u"张三"_s));
    EXPECT_TRUE(listRowShows(records, 0, u"上班"_s));
    EXPECT_TRUE(kp::test::SaveScreenshot(frame, shot(u"records"_s)));
    expectNoScriptErrors(records);
}

// Without a type in use the command offers the configuration, and Yes opens it.
TEST_P(StaffAttPage, NoTypeInUseOffersTheConfiguration)
{
    run(u"insert into staffAttCfg (staffAttType,enrolWay,beginTime,endTime,attDays,isInUse) values ('午休','记第一次','12:00','13:00',1,'否')"_s);
    {
        MessageBoxScript boxes;
        boxes.answer(IDYES);
        EXPECT_TRUE(frame->OnCommand(DO_CARD_ATT));
        EXPECT_EQ(boxes.texts(), QStringList{u"进行员工刷卡考勤之前需要首先完成考勤配置\n\n是否现在进行员工考勤配置？"_s});
    }
    CKpChildFrame *child = frame->ActiveChildFrame();
    ASSERT_TRUE(child);
    auto *v = qobject_cast<CSingleTableView *>(child->GetView());
    ASSERT_TRUE(v);
    EXPECT_TRUE(waitInput(v, "staffAttType"));
    EXPECT_TRUE(kp::test::SaveScreenshot(frame, shot(u"offer"_s)));
    // without the right to add: told, nothing opens
    closeAll();
    g_arrViewAttr[DO_ATT_CFG].granted = 0;
    {
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        frame->OnCommand(DO_CARD_ATT);
        EXPECT_EQ(boxes.texts(), QStringList{u"进行员工刷卡考勤之前需要首先完成员工考勤配置！"_s});
    }
    EXPECT_FALSE(frame->ActiveChildFrame());
    g_arrViewAttr[DO_ATT_CFG].granted = KP_RIGHT_MASK;
}

// The staff list's two buttons: the card registration and the bulk dialog with the list's recipients.
TEST_P(StaffAttPage, StaffListCardRegistrationAndGroupMessage)
{
    auto *v = openDO<CMainDetailView>(DO_STAFF, "staffId");
    ASSERT_TRUE(v);
    EXPECT_EQ(ctmLink(v, 13), QString());  // the input page has neither
    EXPECT_EQ(ctmLink(v, 11), QString());
    ASSERT_EQ(queryAll(v), 3);
    EXPECT_EQ(ctmLink(v, 13), u"设置卡号"_s);
    EXPECT_EQ(ctmLink(v, 11), u"群发短信"_s);
    EXPECT_TRUE(js(v, u"document.querySelector(\"a[href='ctmID?13'] img\").naturalWidth > 0"_s) == u"true"_s);
    EXPECT_TRUE(kp::test::SaveScreenshot(frame, shot(u"staff_list"_s)));
    bool shown = onModal<CDlgFPReg>([&] { js(v, u"document.querySelector(\"a[href='ctmID?13']\").click()"_s); }, [&](CDlgFPReg *dlg) {
        EXPECT_EQ(dlg->windowTitle(), u"员工卡号登记"_s);
        EXPECT_EQ(dlg->List()->GetItemCount(), 3);
        kp::test::SaveScreenshot(dlg, shot(u"card_reg"_s));
        dlg->Button(2)->click();
    });
    EXPECT_TRUE(shown);
    shown = onModal<CDlgSendMsg>([&] { js(v, u"document.querySelector(\"a[href='ctmID?11']\").click()"_s); }, [&](CDlgSendMsg *d) {
        ASSERT_EQ(d->List()->GetItemCount(), 2);
        QStringList cells;
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < d->List()->GetColumnCount(); ++c)
                cells << d->List()->GetItemText(r, c);
        EXPECT_TRUE(cells.contains(u"张三"_s) && cells.contains(u"13800000001"_s) && cells.contains(u"王五"_s) && cells.contains(u"13800000003"_s))
            << qPrintable(cells.join(u','));
        kp::test::SaveScreenshot(d, shot(u"group_sms"_s));
        d->Button(1159)->click();
    });
    EXPECT_TRUE(shown);
    expectNoScriptErrors(v);
}

// The staff number is given at saving: the input page shows its box read-only with that word, the
// keys typed into it change nothing, the saved record carries the given number.
TEST_P(StaffAttPage, StaffNumberIsGivenAtSaving)
{
    auto *v = openDO<CMainDetailView>(DO_STAFF, "staffId");
    ASSERT_TRUE(v);
    EXPECT_EQ(js(v, u"String(frmMain.staffId.readOnly)"_s), u"true"_s);
    EXPECT_EQ(js(v, u"frmMain.staffId.placeholder"_s), u"保存时自动生成"_s);
    js(v, u"window.kpKeys=0; frmMain.staffId.addEventListener('keypress',function(){kpKeys++;}); frmMain.staffId.focus()"_s);
    kp::test::typeKeys(v->GetBrowser()->document()->view()->focusProxy(), u"E001"_s);
    EXPECT_TRUE(pumpUntil([&] { return js(v, u"String(kpKeys)"_s) == u"4"_s; }));
    EXPECT_EQ(js(v, u"frmMain.staffId.value"_s), QString());
    typeInto(v, "staffName", u"赵六"_s);
    EXPECT_TRUE(kp::test::SaveScreenshot(frame, shot(u"staff_number_input"_s)));
    const QString key = saveNew(v, "staffId");
    EXPECT_TRUE(key.startsWith(u"YG-"_s)) << qPrintable(key);
    EXPECT_EQ(rows(u"select staffId from staff where staffName='赵六'"_s), QStringList{key});
    EXPECT_TRUE(kp::test::SaveScreenshot(frame, shot(u"staff_number_saved"_s)));
    expectNoScriptErrors(v);
}


// The project chosen in command 12 with the mouse is the one a card notice's 刷卡考勤 books under,
// and the command offers it again when it opens next.
TEST_P(StaffAttPage, ProjectChosenInCardAttendanceServesTheCardNotice)
{
    run(u"insert into staffAttCfg (staffAttType,enrolWay,beginTime,endTime,attDays,isInUse) values ('上班','记第一次','00:00','23:59',1,'是')"_s);
    frame->HKAfterLogin(); // the program's card registration of the login
    struct Registrations
    {
        ~Registrations()
        {
            KP_ResetSCNoticeInfo();
            KP_ResetPhoneNoticeInfo();
            KP_FreeNoticeDlgs(); // made with this test's settings
            g_strSONoun.clear();
        }
    } registrations;
    g_strSONoun = u"工程"_s; // the branch noun the program's start-up takes from the project object
    devices(u"[cardReader]\nline=temp/reader.tty\n"_s);
    ASSERT_EQ(StartScReader(frame, 1), 1);
    g_stICCard.interval = 50;
    ASSERT_EQ(LoadScKeyAndStart(1), 1);
    const QByteArray key = QByteArray::fromHex("00112233445566778899AABBCCDDEEFF");
    kp::dev::SimCardReader *reader = kp::dev::CardReaderSimulator();
    ASSERT_TRUE(reader);
    // The card's notice: the header, and the boxes of its action B (刷卡考勤).
    auto punchFromNotice = [&] {
        QStringList texts;
        MessageBoxScript boxes;
        boxes.answerRest(IDOK);
        const bool shown = onModal<CDlgObjNotice>([&] { reader->Lay(305419896u, key); }, [&](CDlgObjNotice *d) {
            EXPECT_EQ(d->Header()->text(), u"卡号:305419896   员工:张三"_s);
            QTest::keyClick(d, Qt::Key_B);
            texts = boxes.texts();
            d->QuitButton()->click();
        }, kp::test::kPageIdleCapMs);
        EXPECT_TRUE(shown);
        reader->Lift(305419896u);
        return texts;
    };
    const QStringList refused = punchFromNotice();
    EXPECT_EQ(refused, QStringList{u"请首先通过员工刷卡考勤模块设置当前所在的工程"_s}) << qPrintable(refused.join(u'|'));
    EXPECT_TRUE(table(u"select staffId from staffAtt"_s).isEmpty());

    // 员工刷卡考勤: the project picked from the combo's list with the mouse, then 确定.
    bool shown = onModal<CDlgOnlineAtt>([&] { emit static_cast<CKpMainClientArea *>(frame->ClientArea())->areaClicked(DO_CARD_ATT); },
                                        [&](CDlgOnlineAtt *dlg) {
        CAdvComboBox *combo = dlg->Combo();
        EXPECT_EQ(combo->currentText(), QString());
        // the click on the box opens the list (its release reaching the box); one on the row's text,
        // over the box, chooses it
        const int grace = QApplication::doubleClickInterval();
        QApplication::setDoubleClickInterval(0);
        const auto restore = qScopeGuard([grace] { QApplication::setDoubleClickInterval(grace); });
        QTest::mouseClick(combo, Qt::LeftButton);
        QAbstractItemView *popup = combo->view();
        ASSERT_TRUE(pumpUntil([&] { return popup->isVisible(); }, kp::test::kPageIdleCapMs));
        QWidget *list = popup->window();
        const QPoint row = popup->viewport()->mapTo(list, popup->visualRect(combo->model()->index(0, 0)).center());
        QTest::mousePress(list->windowHandle(), Qt::LeftButton, {}, row);
        QTest::mouseRelease(list->windowHandle(), Qt::LeftButton, {}, row);
        EXPECT_TRUE(pumpUntil([&] { return !popup->isVisible(); }, kp::test::kPageIdleCapMs));
        EXPECT_EQ(combo->currentText(), u"公司总部"_s);
        EXPECT_EQ(dlg->BranchId(), u"00"_s);
        dlg->Button(1)->click();
    });
    ASSERT_TRUE(shown);
    EXPECT_TRUE(pumpUntil([] { return ScReaderPolling() != 0; }, kp::test::kPageIdleCapMs));
    EXPECT_EQ(punchFromNotice(), QStringList{u"考勤成功！"_s});
    const QStringList booked = table(u"select staffId,staffAttType,projectName from staffAtt"_s);
    EXPECT_EQ(booked, QStringList{u"S1|上班|公司总部"_s}) << qPrintable(booked.join(u';'));
    EXPECT_EQ(rows(u"select projectId from staffAtt"_s), QStringList{u"00"_s});

    // Opened again, the command has the project chosen.
    shown = onModal<CDlgOnlineAtt>([&] { emit static_cast<CKpMainClientArea *>(frame->ClientArea())->areaClicked(DO_CARD_ATT); },
                                   [&](CDlgOnlineAtt *dlg) {
        EXPECT_EQ(dlg->Combo()->currentText(), u"公司总部"_s);
        EXPECT_EQ(dlg->BranchId(), u"00"_s);
        kp::test::SaveScreenshot(dlg, shot(u"card_att_project_kept"_s));
        dlg->Button(2)->click();
    });
    EXPECT_TRUE(shown);
}

} // namespace staffatt_pagetest
