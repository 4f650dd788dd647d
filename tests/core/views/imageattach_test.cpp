// Image and attachment fields on the system information (417, logo with its extension field) and the
// attachment rows (423) of the consultation bill (45), on pages in DomDocument, with the file dialogs,
// the camera and the desktop answered by doubles: SQLite and PostgreSQL.
#include "core/base/KpHookerServices.h"
#include "core/forms/FormRows.h"
#include "core/views/CtrlAndWBView.h"
#include "core/views/ImageAttach.h"
#include "platform/html/DomDocument.h"
#include "platform/win/Process.h"
#include "tests/core/views/ViewFixture.h"

#include <QImage>
#include <QUrl>

namespace imageattach_test {

using namespace kpvt;
using kp::html::DomDocument;
using kp::test::MessageBoxScript;

// Sends the page commands procImg and procAttach through OnProcImgAttach to a page held in memory,
// then checks what they leave on the page, in the temp folder and in the database. A picture
// reaches its column only when SaveImagesAndAttachs runs afterwards, while an attachment row that
// carries a recId is written by the command itself. The fixture queues the paths that the file
// dialog will return and records the dialog requests and the opened files. A test therefore fills
// the queue before a command that asks for a file, and scripts the answers for the message boxes
// it expects.
enum : quint32 { DO_ATTACH = 423 };

// Supplies the page from the test instead of from a browser. The pointer is not owned and stays
// null until SetUp sets it to the fixture's document.
class IaView : public CCtrlAndWBView
{
public:
    kp::html::HtmlDocument *GetHtmlDocument() const override { return doc; }
    DomDocument *doc = nullptr;
};

// Holds the page, the view and the doubles for one test. Rights, the user name, the two hooks and
// the camera are shared by the whole program, so whatever SetUp or a test changes there must be
// put back in TearDown.
class ImageAttach : public ViewDbTest
{
protected:
    void SetUp() override
    {
        ViewDbTest::SetUp();
        // A fatal failure or a skip in the base SetUp returns only from that function, so it has
        // to be checked here before the database is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        CKpRs rs;
        ASSERT_TRUE(EnsureDOLoaded(int(DO_ATTACH), rs));
        // PostgreSQL's database is shared by the tests of the program
        run(QStringLiteral("delete from billAttach;update sysInfo set logoImg=null, logoImgFExt=null"));
        // The old user name and rights are taken before they are overwritten, because TearDown
        // restores them from these copies.
        savedUser = g_strCurrUserName;
        savedGranted = KP_GetViewAttr(DO_CONSUL)->granted;
        KP_GetViewAttr(DO_CONSUL)->granted = KP_RIGHT_MASK;
        g_strCurrUserName = QStringLiteral("张三");
        view.doc = &dom;
        view.m_nDOID = DO_SYSINFO;
        files.setAutoRemove(true);
        // Each request is recorded before the answer is given, so a cancelled dialog counts too.
        // Paths are handed out in order, and an empty queue acts as Cancel.
        KP_SetImgAttachFileChooser([this](const KpIaFileRequest &r) {
            requests << r;
            return chosen.isEmpty() ? QString() : chosen.takeFirst();
        });
        // Only the local path is noted and success reported, so no program starts on the desktop
        // during the tests.
        kp::win::SetUrlOpener([this](const QUrl &u) {
            opened << u.toLocalFile();
            return true;
        });
        DbRows r;
        ASSERT_TRUE(agent->ExecuteQuery(QStringLiteral("select sysInfoId from sysInfo"), r));
        ASSERT_FALSE(r.isEOF());
        // Key of the system information row whose logo the tests save and read back.
        sysKey = r.value(0).toString();
    }
    void TearDown() override
    {
        // The chooser and the opener capture this fixture, so they must be removed before it is
        // destroyed.
        KP_SetImgAttachFileChooser({});
        kp::win::SetUrlOpener({});
        KP_HookerServices().videoCapture = {};
        g_strCurrUserName = savedUser;
        // TearDown also runs after a SetUp that stopped early, when the attributes may not be
        // there, hence the test for null.
        if (KP_GetViewAttr(DO_CONSUL))
            KP_GetViewAttr(DO_CONSUL)->granted = savedGranted;
        ViewDbTest::TearDown();
    }

    // The system information's input form, its picture cell 200 x 100.
    void sysInfoPage()
    {
        QString script;
        ASSERT_EQ(dom.writePage(QStringLiteral("<html><body><form name=frmMain><table>")
                                + GetInputFieldRowsHtml(script, DO_SYSINFO) + QStringLiteral("</table></form></body></html>")),
                  1);
        // The cell's size is set by hand, and the picture sizes expected by the tests follow from
        // it: 400 x 100 is halved to 200 x 50, and 50 x 200 is halved to 25 x 100.
        kp::html::HtmlElemMetrics m;
        m.clientWidth = 200;
        m.clientHeight = 100;
        dom.setMetrics(dom.element(QStringLiteral("td_logoImg")), m);
        // Forgets the calls made so far, so that a test sees only those its own command causes.
        dom.clearScriptCalls();
    }
    // An attachment row of a stored bill: row 0 with the given recId.
    void attachPage(const QString &recId, bool roRow = false)
    {
        // Moves the view from the system information, where SetUp left it, to a stored bill in
        // modify mode.
        view.m_nDOID = DO_CONSUL;
        view.m_strRecordKey = QStringLiteral("ZX0001");
        view.m_nCurrMode = KP_PM_MODIFY;
        // A test may call this several times, so the bill is removed before it is inserted again
        // under the same key.
        run(QStringLiteral("delete from custConsul"));
        run(QStringLiteral("insert into custConsul (custConsulId, consulDate, custName, operator) values "
                           "('ZX0001', '2026-12-01', '蓝湾装饰', '张三')"));
        // Element names end in the row number, here _0. An empty recId makes the row a new one,
        // and a filled one makes it a stored one. The name 旧.pdf is there to show whether a
        // command touched the page.
        ASSERT_EQ(dom.writePage(QStringLiteral("<html><body><form name=frmMain><table><tr %1 id='KPTRID_0'><td>"
                                               "<input name=attachFile_0 doid='423' recId='%2'><input name=attachName_0 value='旧.pdf'>"
                                               "<input name=lastUploadDate_0><input name=operator_0></td></tr></table></form></body></html>")
                                    .arg(roRow ? QStringLiteral("isRecUpdRO='1'") : QString(), recId)),
                  1);
    }
    QString attr(const char *name, const char *a) { return GetHtmlElemAttr(QString::fromLatin1(name), &dom, QString::fromLatin1(a)); }
    // Writes the bytes under the test's own folder, replacing a file of the same name. The data is
    // flushed when the QFile goes out of scope, before the caller gets to use the path.
    QString file(const QString &name, const QByteArray &bytes)
    {
        const QString p = files.filePath(name);
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return p;
    }
    QString picture(const QString &name, QSize size, const char *format = "PNG")
    {
        QImage img(size, QImage::Format_RGB32);
        img.fill(QColor(30, 90, 160));
        const QString p = files.filePath(name);
        EXPECT_TRUE(img.save(p, format));
        return p;
    }
    // Returns the first column of the first row as bytes. No row and a null value both give an
    // empty array, so an empty result does not tell them apart.
    QByteArray stored(const QString &sql)
    {
        DbRows r;
        EXPECT_TRUE(agent->ExecuteQuery(sql, r)) << qPrintable(sql);
        return r.isEOF() || r.isNull(0) ? QByteArray() : r.value(0).toByteArray();
    }
    QByteArray storedLogo() { return stored(QStringLiteral("select logoImg from sysInfo where sysInfoId=") + sysKey); }
    // A file that cannot be opened reads as empty.
    static QByteArray content(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The last argument is 1 for picture commands and 0 for attachment commands.
    int cmd(const char *text, int image = 1) { return OnProcImgAttach(&view, QString::fromUtf8(text), image); }
    // Gives the loaded field definition itself, so a test can change a limit or a name through the
    // pointer.
    _st_adbdd_field_ *fld(quint32 d, const char *name) { return FindField(GetDOFields(d), QString::fromLatin1(name)); }

    // Declared before the view, which points to it, so the view is destroyed first.
    DomDocument dom;
    IaView view;
    QTemporaryDir files;
    // Paths still to be returned by the file dialog, and paths handed to the desktop so far.
    QStringList chosen, opened;
    QList<KpIaFileRequest> requests;
    QString savedUser, sysKey;
    quint32 savedGranted = 0;
};

TEST_P(ImageAttach, SizeChecksAtTheLimits)
{
    sysInfoPage();
    // The first number is the hard limit and the second the advised one. With 2K|1K, 1024 bytes
    // pass silently, 2048 bytes raise the question and 2049 bytes are refused.
    fld(DO_SYSINFO, "logoImg")->length = QStringLiteral("2K|1K");
    const QString ask = QStringLiteral("建议公司标志的大小不要超过 1K ，本张公司标志的大小已达到 2K ，是否使用该公司标志？");
    struct Case {
        int bytes;
        int answer;          // 0: no question expected
        const char *message; // refusal, or null
        bool shown;
    } cases[] = {
        {1024, 0, nullptr, true},
        {2048, IDYES, nullptr, true},
        {2048, IDNO, nullptr, false},
        {2049, 0, "公司标志的大小不能超过 2K ！", false},
    };
    for (const Case &c : cases) {
        // A fresh page for each case, so that a picture shown by the case before cannot be
        // mistaken for this one's.
        sysInfoPage();
        // The content is only a run of x, not a real PNG. The size decides here, and the extension
        // comes from the file name.
        chosen = {file(QStringLiteral("logo%1.png").arg(c.bytes), QByteArray(c.bytes, 'x'))};
        MessageBoxScript boxes;
        if (c.answer)
            boxes.answer(c.answer);
        else if (c.message)
            boxes.answer(IDOK);
        // The result is 1 even when the picture is refused: it tells that the command was
        // understood, not that a picture was loaded.
        EXPECT_EQ(cmd("procImg?load;417;td_logoImg"), 1);
        if (c.answer) {
            EXPECT_EQ(boxes.last().text, ask) << c.bytes;
            // The second button, No, is the default, so pressing Enter does not accept an
            // oversized logo.
            EXPECT_TRUE(boxes.last().type & MB_DEFBUTTON2);
        }
        if (c.message)
            EXPECT_EQ(boxes.last().text, QString::fromUtf8(c.message));
        // The picture and its extension change together: either both are set or both stay empty.
        EXPECT_EQ(!attr("logoImg", "src").isEmpty(), c.shown) << c.bytes << c.answer;
        EXPECT_EQ(attr("logoImgFExt", "value"), c.shown ? QStringLiteral("png") : QString()) << c.bytes;
    }
    // a file that is not there
    chosen = {files.filePath(QStringLiteral("gone.png"))};
    MessageBoxScript boxes;
    boxes.answer(IDOK);
    cmd("procImg?load;417;td_logoImg");
    EXPECT_EQ(boxes.last().text, QStringLiteral("未能获取文件的大小，判断文件大失败！"));
}

TEST_P(ImageAttach, LoadAndSnapShowTheFittedPictureFromTemp)
{
    sysInfoPage();
    const QString src = picture(QStringLiteral("wide.png"), QSize(400, 100));
    chosen = {src};
    // The text after the \x01 character must not become part of the element name. The escape ends
    // before the i, which is not a hex digit.
    EXPECT_EQ(cmd("procImg?load;417;td_logoImg\x01ignored"), 1);
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].defExt, QStringLiteral("jpg"));
    EXPECT_EQ(requests[0].filter, g_strImgFileFilter);
    // The cell is 200 x 100 and the picture 400 x 100, so the width sets the scale: 200 / 400 =
    // 0.5, which gives 200 x 50.
    EXPECT_EQ(attr("logoImg", "width"), QStringLiteral("200"));
    EXPECT_EQ(attr("logoImg", "height"), QStringLiteral("50"));
    EXPECT_EQ(attr("logoImgFExt", "value"), QStringLiteral("png"));
    // Stops the test here if nothing was called, since last() must not be used on an empty list.
    ASSERT_FALSE(dom.scriptCalls().isEmpty());
    EXPECT_EQ(dom.scriptCalls().last().function, QStringLiteral("setlogoImgVisible"));
    EXPECT_EQ(dom.scriptCalls().last().args, QStringList{QStringLiteral("visible")});
    // shown from a copy in temp, which is the file the view keeps
    const QString shown = KP_PageFileOf(&view, QStringLiteral("logoImg"), attr("logoImg", "src"));
    EXPECT_TRUE(shown.startsWith(QDir::cleanPath(app.path() + QStringLiteral("/temp/")))) << qPrintable(shown);
    EXPECT_EQ(content(shown), content(src));

    // the camera: nothing without one; with one, its JPEG under the element's name
    sysInfoPage();
    EXPECT_EQ(cmd("procImg?snap;417;td_logoImg"), 1);
    EXPECT_TRUE(attr("logoImg", "src").isEmpty());
    QString asked;
    // The double writes the picture to the path it is given and returns 1 for success, as the
    // command then reads the file from there.
    KP_HookerServices().videoCapture = [&](const QString &path, QWidget *) {
        asked = path;
        QImage img(QSize(100, 100), QImage::Format_RGB32);
        img.fill(Qt::red);
        return img.save(path, "JPG") ? 1 : 0;
    };
    EXPECT_EQ(cmd("procImg?snap;417;td_logoImg"), 1);
    // The snapshot's file is named from the table and the field, so its path is known beforehand.
    EXPECT_EQ(asked, QDir::cleanPath(app.path() + QStringLiteral("/temp/sysInfo_logoImg.jpg")));
    // A 100 x 100 picture already fits the 200 x 100 cell and keeps its size.
    EXPECT_EQ(attr("logoImg", "width"), QStringLiteral("100"));
    EXPECT_EQ(attr("logoImgFExt", "value"), QStringLiteral("jpg"));
    EXPECT_EQ(KP_PageFileOf(&view, QStringLiteral("logoImg"), attr("logoImg", "src")), asked);
    // a cancelled snapshot changes nothing
    KP_HookerServices().videoCapture = [](const QString &, QWidget *) { return 0; };
    const QString before = attr("logoImg", "src");
    cmd("procImg?snap;417;td_logoImg");
    EXPECT_EQ(attr("logoImg", "src"), before);
    // malformed commands and unknown objects do nothing
    for (const char *bad : {"procImg?load;417", "procImg?load;99999;td_logoImg", "procImg?clear;x;td_logoImg"})
        EXPECT_EQ(cmd(bad), 0) << bad;
}

TEST_P(ImageAttach, SaveStoresOnlyTheFileTheViewPutThere)
{
    sysInfoPage();
    const QString src = picture(QStringLiteral("logo.png"), QSize(40, 20));
    chosen = {src};
    cmd("procImg?load;417;td_logoImg");
    // Loading changes only the page and temp. This call is what moves the bytes into the column.
    ASSERT_EQ(SaveImagesAndAttachs(&view, int(DO_SYSINFO), sysKey), 1);
    EXPECT_EQ(storedLogo(), content(src));

    struct Case {
        const char *what;
        // The value written over the src that the view had set. The first two name the very
        // picture the user chose, yet they are not the temp copy the view keeps, so they must not
        // be stored.
        QString src;
    } cases[] = {
        {"forged path", QStringLiteral("file:///") + QString(src).replace(u'/', u'\\')},
        {"another local file", files.filePath(QStringLiteral("logo.png"))},
        {"cleared", QStringLiteral("file:///")},
    };
    for (const Case &c : cases) {
        // Loads and saves a good picture first, so the column is known to be filled and its
        // emptying below can come only from the changed src.
        chosen = {src};
        cmd("procImg?load;417;td_logoImg");
        ASSERT_EQ(SaveImagesAndAttachs(&view, int(DO_SYSINFO), sysKey), 1);
        ASSERT_FALSE(storedLogo().isEmpty());
        // Changes the page without going through a command, so the src no longer matches the file
        // the view remembers.
        SetHtmlElemAttr(QStringLiteral("logoImg"), &dom, QStringLiteral("src"), c.src);
        ASSERT_EQ(SaveImagesAndAttachs(&view, int(DO_SYSINFO), sysKey), 1);
        EXPECT_TRUE(storedLogo().isEmpty()) << c.what;
    }
    // "clear" empties the page and the column on the next save
    chosen = {src};
    cmd("procImg?load;417;td_logoImg");
    cmd("procImg?clear;417;td_logoImg");
    EXPECT_EQ(attr("logoImg", "src"), QStringLiteral("file:///"));
    EXPECT_TRUE(attr("logoImgFExt", "value").isEmpty());
    EXPECT_EQ(dom.scriptCalls().last().args, QStringList{QStringLiteral("hidden")});
    ASSERT_EQ(SaveImagesAndAttachs(&view, int(DO_SYSINFO), sysKey), 1);
    EXPECT_TRUE(storedLogo().isEmpty());
}

TEST_P(ImageAttach, StoredPictureShownOpenedAndSavedAs)
{
    const QString src = picture(QStringLiteral("logo.png"), QSize(50, 200));
    sysInfoPage();
    chosen = {src};
    cmd("procImg?load;417;td_logoImg");
    ASSERT_EQ(SaveImagesAndAttachs(&view, int(DO_SYSINFO), sysKey), 1);
    // The extension column is set directly here. The temp name expected below ends in it.
    run(QStringLiteral("update sysInfo set logoImgFExt='png'"));

    // a new page: the stored picture comes back from temp, not runnable
    sysInfoPage();
    EXPECT_EQ(LoadPageImages(&view, int(DO_SYSINFO), sysKey), 1);
    const QString shown = KP_PageFileOf(&view, QStringLiteral("logoImg"), attr("logoImg", "src"));
    EXPECT_EQ(shown, QDir::cleanPath(app.path() + QStringLiteral("/temp/sysInfo_logoImg.png")));
    EXPECT_EQ(content(shown), content(src));
    EXPECT_FALSE(QFileInfo(shown).isExecutable());
    // The height sets the scale this time: 100 / 200 = 0.5, so 50 x 200 becomes 25 x 100.
    EXPECT_EQ(attr("logoImg", "height"), QStringLiteral("100"));
    EXPECT_EQ(attr("logoImg", "width"), QStringLiteral("25"));
    // The page was written anew with an empty extension field, and both opening and saving as
    // depend on that field.
    SetHtmlElemAttr(QStringLiteral("logoImgFExt"), &dom, QStringLiteral("value"), QStringLiteral("png"));

    cmd("procImg?open;417;td_logoImg");
    EXPECT_EQ(opened, QStringList{shown});

    // save as: new target, then an existing one kept (No) and one that cannot be deleted
    const QString target = files.filePath(QStringLiteral("copy.png"));
    {
        MessageBoxScript boxes;
        // Yes to opening the saved copy, which is why the target is the last path in opened.
        boxes.answer(IDYES);
        chosen = {target};
        cmd("procImg?save;417;td_logoImg");
        EXPECT_EQ(boxes.last().text, QStringLiteral("另存成功！是否打开刚另存的文件？"));
        EXPECT_TRUE(boxes.last().type & MB_DEFBUTTON2);
        EXPECT_EQ(content(target), content(src));
        EXPECT_EQ(opened.last(), target);
        EXPECT_EQ(requests.last().defExt, QStringLiteral("png"));
    }
    {
        // Puts different bytes in the target, so that an overwrite in spite of the No would show.
        file(QStringLiteral("copy.png"), "old");
        MessageBoxScript boxes;
        boxes.answer(IDNO);
        chosen = {target};
        cmd("procImg?save;417;td_logoImg");
        // Comparing the whole list also proves that no success message follows the No.
        EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("指定的目标文件已经存在，是否覆盖该文件？")});
        EXPECT_TRUE(boxes.last().type & MB_DEFBUTTON2);
        EXPECT_EQ(content(target), QByteArray("old"));
    }
    {
        // A folder with something inside it exists, so the overwrite question comes up, but it
        // cannot be removed in one step, so the deletion fails.
        const QString busy = files.filePath(QStringLiteral("busy"));
        QDir().mkpath(busy + QStringLiteral("/inside"));
        MessageBoxScript boxes;
        // The answers are used in order: Yes to overwriting, then OK to the failure message.
        boxes.answer(IDYES).answer(IDOK);
        chosen = {busy};
        cmd("procImg?save;417;td_logoImg");
        EXPECT_EQ(boxes.last().text, QStringLiteral("未能删除原有的同名文件，另存失败！"));
        EXPECT_TRUE(QFileInfo(busy).isDir());
    }
}

TEST_P(ImageAttach, ImageWithoutExtensionField)
{
    sysInfoPage();
    // Renaming the definition leaves the logo without the extension field that belongs to its
    // name.
    fld(DO_SYSINFO, "logoImgFExt")->fldName = QStringLiteral("logoKind");
    chosen = {picture(QStringLiteral("a.png"), QSize(10, 10))};
    cmd("procImg?load;417;td_logoImg");
    // The picture is still loaded and shown without that field.
    EXPECT_FALSE(attr("logoImg", "src").isEmpty());
    {
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        cmd("procImg?open;417;td_logoImg");
        // The picture is on the page, but with no extension known it is not opened.
        EXPECT_EQ(boxes.last().text, QStringLiteral("请首先选择或拍照图形文件！"));
    }
    // The load above used up the only queued path, so this dialog returns nothing. The request is
    // recorded all the same, and it falls back to jpg.
    cmd("procImg?save;417;td_logoImg");   // cancelled dialog
    EXPECT_EQ(requests.last().defExt, QStringLiteral("jpg"));
    EXPECT_TRUE(opened.isEmpty());
    // without any picture
    sysInfoPage();
    // Writing the page again dropped the picture, so there is nothing to save.
    MessageBoxScript boxes;
    boxes.answer(IDOK);
    cmd("procImg?save;417;td_logoImg");
    EXPECT_EQ(boxes.last().text, QStringLiteral("请首先选择图形文件"));
}

TEST_P(ImageAttach, UploadIntoNewAndStoredRows)
{
    const QString doc1 = file(QStringLiteral("合同.pdf"), "%PDF-1.4 contract");
    // a new row (no recId) on the modify page: shown, stored with the record on save
    attachPage(QString());
    {
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        chosen = {doc1};
        // The command carries object 0 here, while the row's own doid attribute holds 423.
        EXPECT_EQ(cmd("procAttach?upload;0;attachFile_0", 0), 1);
        EXPECT_EQ(boxes.last().text, QStringLiteral("提示：本行附件信息属于新增内容，需要点击保存按钮才能保存到数据库！"));
    }
    // Unlike pictures, attachments may be of any kind, so the dialog gets neither a filter nor a
    // default extension.
    EXPECT_TRUE(requests.last().filter.isEmpty());
    EXPECT_TRUE(requests.last().defExt.isEmpty());
    // For a new row the page keeps the path of the chosen file, and the save below stores that
    // file's content.
    EXPECT_EQ(attr("attachFile_0", "value"), QDir::cleanPath(doc1));
    EXPECT_EQ(attr("attachName_0", "value"), QStringLiteral("合同.pdf"));
    EXPECT_EQ(attr("lastUploadDate_0", "value"), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    EXPECT_EQ(attr("operator_0", "value"), QStringLiteral("张三"));
    run(QStringLiteral("insert into billAttach (doName, billId, attachName) values ('custConsul', 'ZX0001', '合同.pdf')"));
    // The row was inserted by hand in place of the record's save. Its key is needed to store the
    // file in it.
    const QString id = QString::fromLatin1(stored(QStringLiteral("select billAttachId from billAttach")));
    // The last argument is the row number that ends the element names, so "0" selects
    // attachFile_0.
    ASSERT_EQ(SaveImagesAndAttachs(&view, int(DO_ATTACH), id, QStringLiteral("0")), 1);
    EXPECT_EQ(stored(QStringLiteral("select attachFile from billAttach")), content(doc1));

    // a stored row: written at once
    run(QStringLiteral("update billAttach set attachFile=null, attachName='', operator=''"));
    // With a recId on the row, the same upload now writes to the database, into the columns just
    // emptied.
    attachPage(id);
    const QString doc2 = file(QStringLiteral("报价.xlsx"), "PK sheet");
    {
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        chosen = {doc2};
        const int asked = int(requests.size());
        cmd("procAttach?upload;423;attachFile_0", 0);
        EXPECT_EQ(int(requests.size()), asked + 1);
        // A single box, the success message: the hint about saving the record belongs to new rows
        // only.
        EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("上传成功！")}) << qPrintable(id);
    }
    EXPECT_EQ(stored(QStringLiteral("select attachFile from billAttach")), content(doc2));
    EXPECT_EQ(QString::fromUtf8(stored(QStringLiteral("select attachName from billAttach"))), QStringLiteral("报价.xlsx"));
    EXPECT_EQ(QString::fromUtf8(stored(QStringLiteral("select operator from billAttach"))), QStringLiteral("张三"));
    // Only the start is compared, because the stored value may carry a time after the date.
    EXPECT_TRUE(QString::fromLatin1(stored(QStringLiteral("select lastUploadDate from billAttach")))
                    .startsWith(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))));
    // the stored row is skipped by the record's save
    SetHtmlElemAttr(QStringLiteral("attachFile_0"), &dom, QStringLiteral("value"), QString());
    // The page's file value was emptied just before. If this save handled the stored row, the
    // uploaded content would not survive.
    ASSERT_EQ(SaveImagesAndAttachs(&view, int(DO_ATTACH), id, QStringLiteral("0")), 1);
    EXPECT_EQ(stored(QStringLiteral("select attachFile from billAttach")), content(doc2));
}

TEST_P(ImageAttach, StoredAttachmentOpenSaveAsAndClear)
{
    run(QStringLiteral("insert into billAttach (doName, billId, attachName) values ('custConsul', 'ZX0001', 'run.sh')"));
    const QString id = QString::fromLatin1(stored(QStringLiteral("select billAttachId from billAttach")));
    const QString script = file(QStringLiteral("run.sh"), "#!/bin/sh\necho hi\n");
    const QString pdf = file(QStringLiteral("a.pdf"), "%PDF-1.4 a");
    attachPage(id);
    for (const QString &f : {pdf, script}) {
        // No condition is needed, as SetUp emptied the table and the test inserted one row.
        ASSERT_EQ(agent->ExecuteParams(QStringLiteral("update billAttach set attachFile=?, attachName=?"),
                                       {QVariant(content(f)), QVariant(QFileInfo(f).fileName())}),
                  1);
        // The page still shows 旧.pdf in both rounds, so the refusal of run.sh has to come from the
        // name stored in the database.
        const bool runnable = f == script;
        MessageBoxScript boxes;
        if (runnable)
            boxes.answer(IDOK);
        // Emptied in each round, so the count below belongs to this file alone.
        opened.clear();
        cmd("procAttach?open;423;attachFile_0", 0);
        EXPECT_EQ(opened.size(), runnable ? 0 : 1) << qPrintable(f);
        if (runnable)
            EXPECT_EQ(boxes.last().text, QStringLiteral("该附件可能是可执行程序，为安全起见不能直接打开，请另存后再处理！"));
        else
            EXPECT_EQ(content(opened.value(0)), content(pdf));
    }
    // save as works for any kind; the file name and extension are proposed
    SetHtmlElemAttr(QStringLiteral("attachName_0"), &dom, QStringLiteral("value"), QStringLiteral("run.sh"));
    const QString target = files.filePath(QStringLiteral("saved.sh"));
    {
        MessageBoxScript boxes;
        boxes.answer(IDNO);
        chosen = {target};
        cmd("procAttach?save;423;attachFile_0", 0);
        EXPECT_EQ(boxes.last().text, QStringLiteral("另存成功！是否打开刚另存的文件？"));
        // For attachments the default button is Yes, unlike the same question after saving a
        // picture.
        EXPECT_FALSE(boxes.last().type & MB_DEFBUTTON2);
        EXPECT_EQ(requests.last().fileName, QStringLiteral("run.sh"));
        // The extension proposed for an attachment includes the dot, while the one for a picture
        // does not.
        EXPECT_EQ(requests.last().defExt, QStringLiteral(".sh"));
        EXPECT_EQ(content(target), content(script));
        // Even a shell script is saved without the right to execute.
        EXPECT_FALSE(QFileInfo(target).isExecutable());
    }
    // clear: the row first, then the page
    {
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        cmd("procAttach?clear;423;attachFile_0", 0);
        EXPECT_EQ(boxes.last().text, QStringLiteral("删除成功！"));
    }
    EXPECT_TRUE(stored(QStringLiteral("select attachFile from billAttach")).isEmpty());
    EXPECT_TRUE(stored(QStringLiteral("select attachName from billAttach")).isEmpty());
    EXPECT_TRUE(attr("attachName_0", "value").isEmpty());
    // a failed update keeps the page; no recId: nothing to clear, open or save
    struct Case {
        // The first value is not a plain number. Placed in a condition as it stands it would match
        // every row, so the clear has to report failure.
        QString recId;
        const char *op, *message;
    } cases[] = {
        {QStringLiteral("1 or 1=1"), "clear", "删除失败！"},
        {QString(), "clear", "当前无附件内容，不能删除！"},
        {QString(), "open", "当前无附件内容，不能打开！"},
        {QString(), "save", "当前无附件内容，不能另存！"},
    };
    for (const Case &c : cases) {
        attachPage(c.recId);
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        cmd(QStringLiteral("procAttach?%1;423;attachFile_0").arg(QLatin1String(c.op)).toUtf8().constData(), 0);
        EXPECT_EQ(boxes.last().text, QString::fromUtf8(c.message)) << c.op;
        // None of the four refusals may touch the page, so the old name is still there.
        EXPECT_EQ(attr("attachName_0", "value"), QStringLiteral("旧.pdf")) << c.op;
    }
}

TEST_P(ImageAttach, ReadOnlyBillRefusesTheImmediateWrites)
{
    run(QStringLiteral("insert into billAttach (doName, billId, attachName) values ('custConsul', 'ZX0001', 'a.pdf')"));
    const QString id = QString::fromLatin1(stored(QStringLiteral("select billAttachId from billAttach")));
    const QString doc1 = file(QStringLiteral("b.pdf"), "%PDF b");
    // Each round sets one reason for refusal alone: first the view's log flag, then the row's
    // isRecUpdRO mark with the flag off.
    for (int roRow = 0; roRow < 2; ++roRow) {
        attachPage(id, roRow == 1);
        view.m_nDOFlags = roRow ? 0 : KP_DOF_LOG;
        chosen = {doc1};
        // A path is queued, so an upload that got as far as the dialog would have a file to store.
        // The unchanged count shows that it stops before asking.
        const int asked = int(requests.size());
        cmd("procAttach?upload;423;attachFile_0", 0);
        cmd("procAttach?clear;423;attachFile_0", 0);
        EXPECT_EQ(int(requests.size()), asked) << roRow;
        // Covers both commands: neither the upload's new name nor the clear's empty one may reach
        // the row.
        EXPECT_EQ(QString::fromUtf8(stored(QStringLiteral("select attachName from billAttach"))), QStringLiteral("a.pdf"));
        EXPECT_EQ(attr("attachName_0", "value"), QStringLiteral("旧.pdf"));
    }
}

// Tests written with TEST_P run only once their suite is instantiated, which happens here.
KPVT_ENGINES(ImageAttach);

} // namespace imageattach_test
