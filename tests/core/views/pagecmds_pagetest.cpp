// The shared page commands in the real browser engine: the date picker placed at its control, the
// linked-record pick filling detail rows through the page's own row script, a typed text that
// matches two records, and a picture of the temp folder shown in the page.
#include "core/base/KpHookerServices.h"
#include "core/forms/HtmlUtil.h"
#include "core/forms/PubViewUtil.h"
#include "core/query/DlgFkInfo.h"
#include "core/views/CtrlAndWBView.h"
#include "core/forms/PickerDlgs.h"
#include "tests/core/views/RowsPageFixture.h"

#include <QApplication>
#include <QBuffer>
#include <QDateEdit>
#include <QImage>
#include <QTimer>

namespace pagecmds_pagetest {
using formrows_pagetest::DO_QUOTA;
using formrows_pagetest::DO_QUOTA_DET;
using formrows_pagetest::DO_STAFF;
enum : quint32 { DO_MATERIAL = 402 };
using kp::test::PageEnv;

// The host of the commands: a view without a browser of its own over the reused page; its
// navigations go back through the page like a browser view's.
class HostView : public CCtrlAndWBView
{
public:
    const KpPageCommandList &PageCommands() const override { return KP_SharedPageCommands(); }
    kp::html::HtmlDocument *GetHtmlDocument() const override { return PageEnv::page(); }
    void NavigateTo(const QString &address) override { PageEnv::page()->navigate(address); }
    void OnNavigateComplete2(const QString &) override {}
};

class PageCmds : public formrows_pagetest::RowsPage
{
protected:
    void SetUp() override
    {
        RowsPage::SetUp();
        if (HasFatalFailure())
            return;
        host.m_nDOID = DO_QUOTA;
        // The linked object's definitions, from the copied data-definition files.
        const QString appPath = g_strAppPath;
        g_strAppPath = app.path();
        CKpRs rs;
        ASSERT_TRUE(EnsureDOLoaded(int(DO_MATERIAL), rs));
        g_strAppPath = appPath;
        // Commands go to the host as they leave the page, after the engine's callback returned.
        doc().setBeforeNavigate([this](const QString &url) {
            commands << url;
            return KP_DispatchPageCommand(KP_SharedPageCommands(), &host, &doc(), url) || true;
        });
        saved = KP_HookerServices().fkPicker;
        KP_HookerServices().fkPicker = [this](_stDlgFkInfoParam *p, QWidget *) {
            picks << *p->fldValue;
            return answer ? answer(p) : 0;
        };
    }
    void TearDown() override
    {
        KP_HookerServices().fkPicker = saved;
        RowsPage::TearDown();
    }
    void quotaPage(int startRows)
    {
        QString script;
        const QString rows = GetInputFieldRowsHtml(script, DO_QUOTA);
        const QString details = detailTable(DO_QUOTA, DO_QUOTA_DET, false, false, script, startRows) + QStringLiteral("</table>")
                                + GetAddRowJs(DO_QUOTA_DET, 1, 0) + GetCommonPageJs(0, DO_QUOTA, 0)
                                + QStringLiteral("<table>");
        show(page(QStringLiteral("input"), rows, script, details));
    }
    // Materials of the (empty) current user: the picker's own-record filter lets them through.
    void materials()
    {
        exec(QStringLiteral("delete from materialInfo"));
        exec(QStringLiteral("insert into materialInfo (materialInfoId,materialName,price,pyHelperCode,operator) values ('M1','水泥',.5,'sn1','')"));
        exec(QStringLiteral("insert into materialInfo (materialInfoId,materialName,price,pyHelperCode,operator) values ('M2','钢筋',2,'gj','')"));
        exec(QStringLiteral("insert into materialInfo (materialInfoId,materialName,price,pyHelperCode,operator) values ('M3','水泥',3,'sn2','')"));
    }

    HostView host;
    QStringList picks;
    std::function<int(_stDlgFkInfoParam *)> answer;
    std::function<int(_stDlgFkInfoParam *, QWidget *)> saved;
};

TEST_F(PageCmds, DatePickerOpensAtItsControlAndOkFiresOnchange)
{
    show(QStringLiteral("<html><head>%1</head><body style='margin:0'><input type=hidden name=currMode value='input'>"
                        "<input name='startDate' style='position:absolute;left:200px;top:120px;width:90px' value='' oldValue=''"
                        " onchange=\"this.title='changed:'+this.value\"></body></html>")
             .arg(KP_PageTexts(KpPageKind::Form).script));
    QWebEngineView *wv = doc().view();
    wv->setZoomFactor(1.5);
    kp::test::SettlePage();
    QPoint at;
    // The page is read in nested loops before the dialog opens: wait for it.
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *d = qobject_cast<CDlgDate *>(QApplication::activeModalWidget());
        if (!d || !d->isVisible())
            return;
        poll.stop();
        at = d->pos();
        d->StartPicker()->setDate(QDate(2026, 5, 6));
        kp::test::SaveScreenshot(d, QStringLiteral("pagecmds_datepicker"));
        d->OnOK();
    });
    poll.start();
    CPubViewInfo::OnPickDate(&doc(), QStringLiteral("pickdate?startDate;onlyOne"), PageEnv::window());
    EXPECT_FALSE(poll.isActive());
    wv->setZoomFactor(1.0);
    // The page position scaled by the zoom, in the browser's place on the screen.
    EXPECT_EQ(at, wv->mapToGlobal(QPoint(300, 180)));
    EXPECT_EQ(val(QStringLiteral("startDate")), QStringLiteral("2026-05-06"));
    EXPECT_EQ(js(QStringLiteral("document.getElementsByName('startDate')[0].title")), QStringLiteral("changed:2026-05-06"));
    EXPECT_EQ(GetHtmlElemAttr(QStringLiteral("startDate"), &doc(), QStringLiteral("oldValue")), QStringLiteral("2026-05-06"));
}

TEST_F(PageCmds, ManyRecordsAddTheirRowsThroughThePageScript)
{
    materials();
    quotaPage(3);
    answer = [](_stDlgFkInfoParam *p) {
        return p->fkRs->GetRs(QStringLiteral("select * from materialInfo order by materialInfoId"), 3, 1, 1, 1);
    };
    js(QStringLiteral("document.getElementsByName('materialInfoId_0')[0].value='x';"
                      "var c=document.getElementsByName('materialInfoId_1')[0];onGetFkInfo(c,'398')"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !picks.isEmpty() && val(QStringLiteral("materialInfoId_3")) == QStringLiteral("M3"); }, kp::test::kPageIdleCapMs));
    EXPECT_EQ(val(QStringLiteral("materialInfoId_0")), QStringLiteral("x"));
    EXPECT_EQ(val(QStringLiteral("materialInfoId_1")), QStringLiteral("M1"));
    EXPECT_EQ(val(QStringLiteral("price_1")), QStringLiteral("0.5"));
    EXPECT_EQ(val(QStringLiteral("materialInfoId_2")), QStringLiteral("M2"));
    EXPECT_EQ(val(QStringLiteral("materialName_3")), QStringLiteral("水泥"));
    EXPECT_EQ(js(QStringLiteral("document.getElementsByName('maxRowIdx_398')[0].value")), QStringLiteral("4"));
    kp::test::SaveScreenshot(PageEnv::window(), QStringLiteral("pagecmds_canmr_rows"));
}

TEST_F(PageCmds, TypedTextOfTwoRecordsOpensThePickerWithIt)
{
    materials();
    quotaPage(2);
    // The material link picks several records as a record set: the user takes one.
    answer = [](_stDlgFkInfoParam *p) {
        return p->canMR ? p->fkRs->GetRs(QStringLiteral("select * from materialInfo where materialInfoId='M3'"), 3, 1, 1, 1) : 0;
    };
    js(QStringLiteral("var c=document.getElementsByName('materialInfoId_0')[0];c.value='sn';c.onblur()"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !picks.isEmpty(); }, kp::test::kPageIdleCapMs)) << qPrintable(commands.join(u' '));
    EXPECT_EQ(picks, QStringList{"sn"});
    ASSERT_TRUE(QTest::qWaitFor([this] { return val(QStringLiteral("materialInfoId_0")) == QStringLiteral("M3"); }, kp::test::kPageIdleCapMs));
    EXPECT_EQ(val(QStringLiteral("materialName_0")), QStringLiteral("水泥"));
    EXPECT_EQ(GetHtmlElemAttr(QStringLiteral("materialInfoId_0"), &doc(), QStringLiteral("oldValue")), QStringLiteral("M3"));
    // The second command went through the page: fkblur, then the encoded getfkinfo.
    ASSERT_GE(commands.size(), 2);
    EXPECT_TRUE(commands.at(0).contains(QLatin1String("fkblur?materialInfoId_0|398"))) << qPrintable(commands.at(0));
    EXPECT_EQ(commands.at(1), QStringLiteral("about:blankgetfkinfo?materialInfoId%5F0%7Csn%7C398"));
}

TEST_F(PageCmds, PictureOfTheTempFolderShowsAndOtherPathsStayRefused)
{
    QImage pic(60, 80, QImage::Format_RGB32);
    pic.fill(QColor(40, 120, 200));
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    pic.save(&buf, "PNG");
    ASSERT_EQ(agent->ExecuteParams(QStringLiteral("insert into staff (staffId,staffName,photo,photoFExt) values ('S1','林',?,'png')"),
                                   {QVariant(png)}),
              1);
    QString script;
    const QString rows = GetInputFieldRowsHtml(script, DO_STAFF);
    show(page(QStringLiteral("input"), rows, script));
    const _st_adbdd_field_ *photo = FindField(GetDOFields(DO_STAFF), QStringLiteral("photo"));
    ASSERT_TRUE(photo);
    ASSERT_TRUE(CPubViewUtil::LoadImageField(DO_STAFF, &doc(), DO_STAFF, photo, QStringLiteral("S1")));
    ASSERT_TRUE(QTest::qWaitFor([this] { return js(QStringLiteral("String(document.getElementById('photo').naturalWidth)")) == QStringLiteral("60"); }, kp::test::kPageIdleCapMs));
    EXPECT_EQ(js(QStringLiteral("document.getElementById('photo').style.visibility")), QStringLiteral("visible"));
    kp::test::SaveScreenshot(PageEnv::window(), QStringLiteral("pagecmds_temp_picture"));
    // The same picture outside temp and interface is not served.
    QFile::copy(CPubViewUtil::ImageTempPath(QStringLiteral("staff"), QStringLiteral("photo"), QStringLiteral("png")),
                app.path() + QStringLiteral("/outside.png"));
    SetHtmlElemAttr(QStringLiteral("photo"), &doc(), QStringLiteral("src"), app.path() + QStringLiteral("/outside.png"));
    kp::test::SettlePage();
    EXPECT_EQ(js(QStringLiteral("String(document.getElementById('photo').naturalWidth)")), QStringLiteral("0"));
}

} // namespace pagecmds_pagetest
