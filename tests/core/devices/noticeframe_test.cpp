// A card notice in the main frame with stand-in views, on a copy of the template database: the
// registration dialog takes the card; the active view of each kind gets the person (its record, the
// preset values); else the notice dialog, whose actions open views; the photo's extension checked.
#include "core/data/DataAgent.h"
#include "core/devices/DlgFPReg.h"
#include "core/devices/FPRegParam.h"
#include "core/devices/ObjNotice.h"
#include "core/lists/AdvListCtrl.h"
#include "tests/common/FieldList.h"
#include "tests/common/ModalDialog.h"
#include "tests/core/shell/frame_fixture.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QTest>
#include <QFile>
#include <QLabel>
#include <QPushButton>

using namespace kpft;
using kp::test::MessageBoxScript;

namespace {

constexpr quint32 kCard = 4000000000u;

class NoticeFrameTest : public FrameTest
{
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        g_viewAttr[DO_CUSTOMER].doName = QStringLiteral("staff");
        KP_AllocDODefines(DO_COUNT);
        auto f = [](const char *n, const char *type = "text") { return KP_TestField(QString::fromLatin1(n), type); };
        KP_SetDOFields(DO_CUSTOMER, KP_TestFieldList({f("staffId"), f("staffName"), f("deptName"), f("cardNO", "int64")}));
        KP_SetDOFields(DO_BILL, KP_TestFieldList({f("contId"), f("staffName"), f("deptName")}));
        KP_SetDOFields(DO_STAT, KP_TestFieldList({f("staffId")}));
        KP_SetDOFields(DO_CUSTOM, KP_TestFieldList({f("staffId")}));
        const QString db = dir.filePath(QStringLiteral("sys.db"));
        ASSERT_TRUE(QFile::copy(qEnvironmentVariable("KP_BINARY_DIR") + QStringLiteral("/appdata/data/template/decoration.db"), db));
        QFile(db).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        ASSERT_EQ(g_pDataAgent->SetDbFile(db, 1), 1);
        ASSERT_TRUE(g_pDataAgent->Execute(QStringLiteral(
            "insert into staff (staffId,staffName,deptName,cardNO) values ('S1','张三','工程部',4000000000)")));
        KP_SetNoticeDlgFactory(KP_MakeNoticeDlg);
        KP_ResetSCNoticeInfo();
        _stNoticeRegInfo reg;
        reg.personKind = QStringLiteral("员工");
        reg.numberCols = QStringLiteral("cardNO");
        reg.nameCol = QStringLiteral("staffName");
        reg.photoCol = QStringLiteral("photo");
        reg.personDO = DO_CUSTOMER;
        reg.actions[0] = {DO_CUSTOMER, QStringLiteral("员工信息"), nullptr};
        reg.actions[1] = {DO_BILL, QStringLiteral("签合同"), nullptr};
        reg.actions[2] = {DO_STAT, QStringLiteral("统计"), nullptr};
        reg.actions[3] = {DO_CUSTOM, QStringLiteral("日志"), nullptr};
        ASSERT_EQ(KP_RegSCNoticeInfo(&reg), 1);
        login();
        frame->show();
        QApplication::setActiveWindow(frame);
    }
    void TearDown() override
    {
        KP_ResetSCNoticeInfo();
        KP_FreeNoticeDlgs();
        KP_SetNoticeDlgFactory(nullptr);
        KP_FreeDODefines();
        FrameTest::TearDown();
    }
    FakePageView *open(quint32 doid)
    {
        frame->ProcDOCmd(doid);
        CKpChildFrame *f = frame->ActiveChildFrame();
        return f ? viewOf(f) : nullptr;
    }
    // The card laid: whether the notice dialog opened (closed again at once).
    bool noticeShown()
    {
        return kp::test::onModal<CDlgObjNotice>([] { KP_NoticeReadCard(kCard); }, [](CDlgObjNotice *d) { d->reject(); }, 1500);
    }
};

} // namespace

// The active view of each kind takes the person when an allowed action is on its data object.
TEST_F(NoticeFrameTest, TheActiveViewTakesThePerson)
{
    grant(DO_CUSTOMER, KP_RIGHT_QRY_OTHER);
    grant(DO_BILL, KP_RIGHT_ADD);
    grant(DO_STAT, KP_RIGHT_QRY);
    grant(DO_CUSTOM, KP_RIGHT_ADD);
    const struct
    {
        const char *label;
        quint32 doid;
        const char *page, *recordKey, *presets;
        int navCalls;
    } cases[] = {
        {"the person's own list opens the record", DO_CUSTOMER, "about:blankmdfyass", "S1", "", 0},
        {"another page gets the presets", DO_BILL, "about:blank", "", "staffName|张三|deptName|工程部|", 0},
        {"a statistics list", DO_STAT, "about:blankstat?1;2", "", "staffId|S1|", 0},
        {"a form view", DO_CUSTOM, "", "", "staffId|=|S1|", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        FakePageView *v = open(c.doid);
        ASSERT_TRUE(v);
        const int pages = int(v->pages.size()), navs = v->navCalls;
        KP_NoticeReadCard(kCard);
        EXPECT_EQ(v->pages.mid(pages), c.page[0] ? QStringList{QString::fromLatin1(c.page)} : QStringList());
        EXPECT_EQ(v->navCalls - navs, c.navCalls);
        EXPECT_EQ(v->m_stOpenParam.recordKey, QString::fromUtf8(c.recordKey));
        EXPECT_EQ(v->m_stOpenParam.navCondition, QString::fromUtf8(c.presets));
    }
    // No action on the active view's object, or an action not allowed: the notice dialog.
    ASSERT_TRUE(open(DO_FREE));
    EXPECT_TRUE(noticeShown());
    grant(DO_BILL, KP_RIGHT_QRY);
    FakePageView *bill = open(DO_BILL);
    const int pages = int(bill->pages.size());
    EXPECT_TRUE(noticeShown());
    EXPECT_EQ(bill->pages.size(), pages);
    // A card nobody has.
    MessageBoxScript boxes;
    boxes.answer(IDOK);
    KP_NoticeReadCard(3000000000u);
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("卡号 3000000000 没有对应的人员！")});
}

// The registration dialog, while active, takes the card instead of the search.
TEST_F(NoticeFrameTest, TheRegistrationDialogTakesTheCard)
{
    _st_FPRegParam p;
    p.tableName = QStringLiteral("staff");
    p.personKind = QStringLiteral("员工");
    p.idField = QStringLiteral("staffId");
    p.nameField = QStringLiteral("staffName");
    p.cardField = QStringLiteral("cardNO");
    CDlgFPReg reg(&p, frame);
    reg.show();
    QApplication::setActiveWindow(&reg);
    ASSERT_EQ(QApplication::activeWindow(), &reg);
    MessageBoxScript boxes;
    boxes.answer(IDYES); // replace the card number the row has
    KP_NoticeReadCard(77);
    EXPECT_EQ(reg.List()->GetItemText(0, 3), QStringLiteral("77"));
    reg.SetModified(false);
    reg.hide();
}

// The notice's actions: labels and colours by right, a letter opens the view, the photo by its extension.
TEST_F(NoticeFrameTest, NoticeActionsAndPhoto)
{
    grant(DO_CUSTOMER, KP_RIGHT_QRY_OTHER);
    auto *dlg = qobject_cast<CDlgObjNotice *>(KP_GetNoticeDlg(KP_NOTICE_CARD));
    ASSERT_TRUE(dlg);
    const QByteArray png = [] {
        QImage img(20, 20, QImage::Format_RGB32);
        img.fill(Qt::red);
        QByteArray b;
        QBuffer buf(&b);
        buf.open(QIODevice::WriteOnly);
        img.save(&buf, "PNG");
        return b;
    }();
    const struct
    {
        const char *ext;
        bool written;
    } exts[] = {{"png", true}, {"JPG", true}, {"../x", false}, {"exe", false}, {"", false}};
    for (const auto &e : exts) {
        SCOPED_TRACE(e.ext);
        ASSERT_TRUE(g_pDataAgent->ExecuteParams(QStringLiteral("update staff set photo=?, photoFExt=?"), {png, QString::fromLatin1(e.ext)}));
        ASSERT_EQ(dlg->SearchPerson(kCard, QString(), QString()), 0);
        EXPECT_EQ(dlg->LoadNoticePhoto(), e.written ? 1 : 0);
        EXPECT_EQ(dlg->PhotoPath(), e.written ? dir.filePath(QStringLiteral("temp/staff_photo.%1").arg(QLatin1String(e.ext))) : QString());
    }
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("x"))));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("staff_photo.."))));
    // The dialog: allowed actions blue, the others grey; "A" opens the person's record and closes it.
    const bool shown = kp::test::onModal<CDlgObjNotice>([] { KP_NoticeReadCard(kCard); }, [&](CDlgObjNotice *d) {
        EXPECT_EQ(d->Header()->text(), QStringLiteral("卡号:4000000000   员工:张三"));
        EXPECT_EQ(d->ActionLabel(0)->palette().color(QPalette::WindowText), QColor(0, 0, 255));
        EXPECT_EQ(d->ActionLabel(1)->palette().color(QPalette::WindowText), QColor(172, 168, 153));
        EXPECT_EQ(d->ActionLabel(3)->text(), QStringLiteral("D、日志"));
        EXPECT_TRUE(d->ActionLabel(4)->isHidden());
        QTest::keyClick(d, Qt::Key_B); // not allowed: nothing
        EXPECT_TRUE(d->isVisible());
        QTest::keyClick(d, Qt::Key_A);
        EXPECT_FALSE(d->isVisible());
    });
    ASSERT_TRUE(shown);
    FakePageView *v = onlyView();
    ASSERT_TRUE(v);
    EXPECT_EQ(v->m_nDOID, DO_CUSTOMER);
    EXPECT_EQ(v->firstParam.recordKey, QStringLiteral("S1"));
}

// Calls: the person found by the number shows the notice at once, whatever view is active; nobody:
// the number (with its area code) on the clipboard and the message.
TEST_F(NoticeFrameTest, CallNotices)
{
    ASSERT_TRUE(g_pDataAgent->Execute(QStringLiteral("update staff set mobile='13912345678', phone='025-87654321'")));
    _stNoticeRegInfo reg = KP_NoticeSlots(KP_NOTICE_CARD).reg[0];
    reg.numberCols = QStringLiteral("mobile|1|phone|0");
    ASSERT_EQ(KP_RegPhoneNoticeInfo(&reg), 1);
    grant(DO_BILL, KP_RIGHT_ADD);
    ASSERT_TRUE(open(DO_BILL));
    const struct
    {
        const char *area, *number, *header;
    } found[] = {
        {"", "13912345678", "电话:13912345678   员工:张三"},
        {"025", "87654321", "电话:025-87654321   员工:张三"},
    };
    for (const auto &c : found) {
        SCOPED_TRACE(c.header);
        QString header;
        const bool shown = kp::test::onModal<CDlgObjNotice>(
            [&] { KP_NoticePhoneCalled(QString::fromLatin1(c.area), QString::fromLatin1(c.number)); },
            [&](CDlgObjNotice *d) {
                header = d->Header()->text();
                d->reject();
            }, 30000);
        EXPECT_TRUE(shown);
        EXPECT_EQ(header, QString::fromUtf8(c.header));
    }
    const struct
    {
        const char *area, *number, *clip, *message;
    } nobody[] = {
        {"0571", "87654321", "0571-87654321",
         "有电话打进来，号码是： 0571-87654321 \n\n该号码没有对应的人员！\n\n提示：本号码已复制，可直接按Ctrl+V粘贴到需要的地方。"},
        {"", "13800000000", "13800000000",
         "有电话打进来，号码是： 13800000000 \n\n该号码没有对应的人员！\n\n提示：本号码已复制，可直接按Ctrl+V粘贴到需要的地方。"},
    };
    for (const auto &c : nobody) {
        SCOPED_TRACE(c.clip);
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        KP_NoticePhoneCalled(QString::fromLatin1(c.area), QString::fromLatin1(c.number));
        EXPECT_EQ(boxes.texts(), QStringList{QString::fromUtf8(c.message)});
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromLatin1(c.clip));
    }
}
