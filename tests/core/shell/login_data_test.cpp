// Branch lists, the ID map, the system information with its logo, and the password change.
#include "login_fixture.h"

#include "core/shell/DlgMdfyPwd.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QPainter>

// Own namespace: the fixture's names stay out of the other files of this program.
namespace login_data_test {
using namespace kplt;
using kp::test::MessageBoxScript;

// The users keep their branches as a comma-separated list of names. The user u2 has 甲乙, a name
// that contains two others, to show that renaming and deleting compare whole entries and not parts
// of the text.
TEST_P(LoginSOTest, RenameAndDeleteByWholeNames)
{
    ASSERT_EQ(exec(QStringLiteral("insert into project values ('a','甲',null)")), 1);
    ASSERT_EQ(exec(QStringLiteral("insert into project values ('b','乙',null)")), 1);
    ASSERT_EQ(exec(QStringLiteral("insert into project values ('c','丙',null)")), 1);
    addUser(QStringLiteral("u1"), QStringLiteral("一"), QStringLiteral("pw"), QString(), QStringLiteral("甲,乙,丙"));
    addUser(QStringLiteral("u2"), QStringLiteral("二"), QStringLiteral("pw"), QString(), QStringLiteral("甲乙"));
    addUser(QStringLiteral("u3"), QStringLiteral("三"), QStringLiteral("pw"), QString(), QStringLiteral("甲"));
    ASSERT_EQ(CKpCoreApp::LoadSOInfo(0), 1);
    // Key and name alternate in the list, so three branches make six entries and index 3 is the
    // name of the second branch.
    EXPECT_EQ(g_arrSOList.size(), 6);

    QString b = QStringLiteral("b"), ding = QStringLiteral("丁");
    EXPECT_EQ(CKpCoreApp::UpdSO(b, ding), 1);
    EXPECT_EQ(one(QStringLiteral("select projectName from kpUser where userID='u1'")), QStringLiteral("甲,丁,丙"));
    EXPECT_EQ(g_arrSOList[3], QStringLiteral("丁"));

    // Renaming 甲 changes u3, whose entry is exactly that name, and leaves 甲乙 of u2 alone.
    QString a = QStringLiteral("a"), wu = QStringLiteral("戊");
    EXPECT_EQ(CKpCoreApp::UpdSO(a, wu), 1);
    EXPECT_EQ(one(QStringLiteral("select projectName from kpUser where userID='u2'")), QStringLiteral("甲乙"));
    EXPECT_EQ(one(QStringLiteral("select projectName from kpUser where userID='u3'")), QStringLiteral("戊"));
    // The test gives the project row its new name itself, so that the table agrees with the users'
    // lists before the branch is deleted.
    ASSERT_EQ(exec(QStringLiteral("update project set projectName='戊' where projectId='a'")), 1);

    CKpConfig::SetConfigString(interMain(), QStringLiteral("main"), QStringLiteral("SOListSeled"), QStringLiteral("c,"));
    // The list of u1 goes from 戊,丁,丙 to 丁,丙 with no stray comma, and u3, who had only this branch,
    // is left with an empty text. The branch list drops one pair, from 6 entries to 4.
    EXPECT_EQ(CKpCoreApp::DelSO(a), 1);
    EXPECT_EQ(one(QStringLiteral("select projectName from kpUser where userID='u1'")), QStringLiteral("丁,丙"));
    EXPECT_EQ(one(QStringLiteral("select projectName from kpUser where userID='u3'")), QString());
    EXPECT_EQ(savedSelection(), QStringLiteral("c,")); // not selected: untouched
    EXPECT_EQ(g_arrSOList.size(), 4);

    // A key that no branch has gives 0.
    QString none = QStringLiteral("zz");
    EXPECT_EQ(CKpCoreApp::DelSO(none), 0);
}

// The last argument of AddNewSO says whether the new branch is also selected. All three enter the
// branch list, but only 7 and 8 enter the selection.
TEST_P(LoginSOTest, AddAndSelect)
{
    CKpConfig::SetConfigString(interMain(), QStringLiteral("main"), QStringLiteral("SOListSeled"), QString());
    QString id = QStringLiteral("7"), name = QStringLiteral("O'Site");
    EXPECT_EQ(CKpCoreApp::AddNewSO(id, name, 1), 1);
    // The selection is kept in two forms: quoted for SQL in the globals, where the quote in O'Site
    // is doubled, and plain in the configuration with a comma after each key, as in 7,8,.
    EXPECT_EQ(g_strSOSelIdList, QStringLiteral("'7'"));
    EXPECT_EQ(g_strSOSelNameList, QStringLiteral("'O''Site'"));
    QString id2 = QStringLiteral("8"), name2 = QStringLiteral("乙");
    CKpCoreApp::AddNewSO(id2, name2, 1);
    QString id3 = QStringLiteral("9"), name3 = QStringLiteral("丙");
    CKpCoreApp::AddNewSO(id3, name3, 0);
    EXPECT_EQ(g_strSOSelIdList, QStringLiteral("'7','8'"));
    EXPECT_EQ(savedSelection(), QStringLiteral("7,8,"));
    EXPECT_EQ(g_arrSOList.size(), 6);
    // Gives the branch a row in the table before it is deleted by its key.
    ASSERT_EQ(exec(QStringLiteral("insert into project values ('7','O''Site',null)")), 1);
    EXPECT_EQ(CKpCoreApp::DelSO(id), 1);
    // Deleting a selected branch also takes it out of the selection, both in the global and in the
    // saved text.
    EXPECT_EQ(g_strSOSelIdList, QStringLiteral("'8'"));
    EXPECT_EQ(savedSelection(), QStringLiteral("8,"));
}

// The table has a row, but with the argument 1 the call leaves the list empty and still reports
// success.
TEST_P(LoginTest, SingleBranchModeLoadsNothing)
{
    ASSERT_EQ(exec(QStringLiteral("insert into project values ('1','甲',null)")), 1);
    EXPECT_EQ(CKpCoreApp::LoadSOInfo(1), 1);
    EXPECT_TRUE(g_arrSOList.isEmpty());
}

// A field of idInfo may hold the number of a row in idType, and the map then gets that row's
// format: 1 becomes %Y%m%d. A number without a row, like 7, is kept as it is, and so is plain text
// like XS.
TEST_P(LoginTest, IdInfoTranslatesTypes)
{
    ASSERT_EQ(exec(QStringLiteral("insert into idType values (1,'%Y%m%d','年月日')")), 1);
    ASSERT_EQ(exec(QStringLiteral("insert into idInfo (separater,billNoType,prefix,stockType) values ('-','1','XS','7')")), 1);
    ASSERT_EQ(CKpCoreApp::LoadIdInfo(), 1);
    EXPECT_EQ(g_mapIdInfo.value(QStringLiteral("billNoType")), QStringLiteral("%Y%m%d"));
    EXPECT_EQ(g_mapIdInfo.value(QStringLiteral("stockType")), QStringLiteral("7")); // no such type: raw value
    EXPECT_EQ(g_mapIdInfo.value(QStringLiteral("prefix")), QStringLiteral("XS"));
    // The separator field is left out of the map; the size below counts the other three fields and
    // the key.
    EXPECT_FALSE(g_mapIdInfo.contains(QStringLiteral("separater")));
    EXPECT_EQ(g_mapIdInfo.size(), 4); // the key field too
}

TEST_P(LoginTest, SysInfoValues)
{
    // Each row holds the four stored texts and then the values expected from them. An empty
    // alignment means center but an unknown one means right; the logo area is hidden only by 否;
    // the title and main-site flags are 0 for 否 and for an empty text.
    struct Case { const char16_t *align, *disFL, *title, *main; const char *wantAlign; int shown, titleFlag, mainSite; };
    const Case cases[] = {
        {u"居右", u"", u"", u"是", "right", 1, 0, 1},
        {u"居左", u"否", u"是", u"否", "left", 0, 1, 0},
        {u"", u"是", u"否", u"", "center", 1, 0, 0},
        {u"居中", u"x", u"1", u"1", "center", 1, 1, 1},
        {u"别的", u"否", u"否", u"否", "right", 0, 0, 0},
    };
    ASSERT_EQ(exec(QStringLiteral("insert into sysInfo (corpName,siteId,siteName) values ('甲公司','S1','总部')")), 1);
    // All cases update the same row, and neighbouring cases differ in their results, so a global
    // that LoadSysInfo failed to set would show the value of the case before.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.wantAlign);
        ASSERT_EQ(exec(QStringLiteral("update sysInfo set mTFldNameAlign='%1',disFL='%2',showFLInTitle='%3',beMainSite='%4'")
                           .arg(QString::fromUtf16(c.align), QString::fromUtf16(c.disFL), QString::fromUtf16(c.title),
                                QString::fromUtf16(c.main))),
                  1);
        ASSERT_EQ(LoadSysInfo(), 1);
        EXPECT_EQ(g_strFldNameAlign, QLatin1String(c.wantAlign));
        EXPECT_EQ(g_bShowLogoArea, c.shown);
        EXPECT_EQ(g_bTitleFlag, c.titleFlag);
        EXPECT_EQ(g_bMainSite, c.mainSite);
    }
    EXPECT_EQ(g_strCorpName, QStringLiteral("甲公司"));
    EXPECT_EQ(g_strSiteId, QStringLiteral("S1"));
    EXPECT_EQ(g_strSiteName, QStringLiteral("总部"));

    // A missing row is not an error: the call reports 1 and sets defaults. The title flag is then
    // 1, unlike for a row with an empty field, where it is 0.
    ASSERT_EQ(exec(QStringLiteral("delete from sysInfo")), 1);
    EXPECT_EQ(LoadSysInfo(), 1);
    EXPECT_EQ(g_bTitleFlag, 1);
    EXPECT_EQ(g_strFldNameAlign, QStringLiteral("center"));
}

// The picture goes from the table to a file in the temp folder and into g_imgLogo, and from there
// to the page.
TEST_P(LoginTest, LogoFileAndDrawing)
{
    QImage pic(40, 20, QImage::Format_RGB32);
    pic.fill(Qt::red);
    QByteArray png;
    QBuffer buf(&png);
    // QBuffer has to be open for writing before the picture can be saved into it as PNG.
    buf.open(QIODevice::WriteOnly);
    pic.save(&buf, "PNG");
    struct Case { const char *ext; const char *fileSuffix; };
    // Only png, in either case, becomes a suffix. Other texts, the one with path parts included,
    // give a name without suffix, and the picture loads all the same.
    const Case cases[] = {{"png", ".png"}, {"", ""}, {"PNG", ".png"}, {"../../x.sh", ""}, {"exe", ""}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ext);
        // The table holds one row at a time, so the picture read is that of the current case.
        ASSERT_EQ(exec(QStringLiteral("delete from sysInfo")), 1);
        ASSERT_EQ(agent->ExecuteParams(QStringLiteral("insert into sysInfo (corpName,logoImg,logoImgFExt) values ('c',?,?)"),
                                       {png, QString::fromLatin1(c.ext)}),
                  1);
        ASSERT_EQ(LoadSysInfo(), 1); // releases the picture
        EXPECT_TRUE(g_imgLogo.isNull());
        ASSERT_EQ(LoadLogoImage(), 1);
        ASSERT_FALSE(g_imgLogo.isNull());
        EXPECT_EQ(g_imgLogo.size(), QSize(40, 20));
        const QFileInfo fi(g_strLogoPath);
        // The file must lie directly in the temp folder, whatever the extension field contains.
        EXPECT_EQ(fi.absolutePath(), QFileInfo(dir.path() + QStringLiteral("/temp")).absoluteFilePath());
        EXPECT_EQ(fi.fileName(), QStringLiteral("C78AB582-05B7-47cb-B597-84F8B68C712F") + QLatin1String(c.fileSuffix));
    }
    QImage page(400, 300, QImage::Format_RGB32);
    page.fill(Qt::white);
    // 3780 dots per metre are 96 dpi, which makes one centimetre 37.8 pixels.
    page.setDotsPerMeterX(3780);
    page.setDotsPerMeterY(3780);
    {
        // The painter lives in its own block, so it has finished with the page before the pixels
        // are read.
        QPainter p(&page);
        // The top margin comes before the left one: 1.0 is the distance from the top, 2.0 the one
        // from the left.
        EXPECT_EQ(PrintLogo(&p, 0, 1.0, 2.0), 1);
    }
    // 2 cm from the left and 1 cm from the top at 96 dpi: about (76, 38).
    EXPECT_EQ(page.pixelColor(85, 45), QColor(Qt::red));
    // On the same row but 16 pixels left of the picture's edge, so a logo drawn too far left would
    // be noticed.
    EXPECT_EQ(page.pixelColor(60, 45), QColor(Qt::white));

    // Having no logo is a normal state: loading reports 1 and the picture stays null.
    ASSERT_EQ(exec(QStringLiteral("update sysInfo set logoImg=null")), 1);
    LoadSysInfo();
    EXPECT_EQ(LoadLogoImage(), 1);
    EXPECT_TRUE(g_imgLogo.isNull());
}

// Sixteen bytes and a closing zero, hence the 17 places. Spaces between the pairs are skipped and
// both cases of the letters are read.
TEST(LoginHex, HexTextToBytes)
{
    unsigned char out[17];
    EXPECT_EQ(HexTextToBytes(out, QStringLiteral("00 11 22 33 44 55 66 77 88 99 aa bb cc dd ee FF")), 1);
    EXPECT_EQ(out[0], 0x00);
    EXPECT_EQ(out[10], 0xAA);
    EXPECT_EQ(out[15], 0xFF);
    EXPECT_EQ(out[16], 0);
    // One digit short: 31 digits cannot make 16 bytes. The next text has the full length but
    // contains a g.
    EXPECT_EQ(HexTextToBytes(out, QStringLiteral("00112233445566778899aabbccddeeF")), 0);
    EXPECT_EQ(HexTextToBytes(out, QStringLiteral("0011223344556677g899aabbccddeeff")), 0);
    EXPECT_EQ(out[0], 0x00);
    // The first bytes look valid although the call failed, so a caller must go by the result and
    // not by the buffer.
    EXPECT_EQ(out[7], 0x77);
}

// The user key contains a quote, so each statement that uses it has to double or bind it.
TEST_P(LoginTest, PasswordChange)
{
    addUser(QStringLiteral("u'1"), QStringLiteral("张三"), QStringLiteral("Old"));
    g_strCurrUserID = QStringLiteral("u'1");
    struct Case { const char *oldPwd, *newPwd, *repeat; const char16_t *text; bool closed; };
    // The order matters, as the cases share one user: the refused ones leave Old in place, and
    // only the last one changes it to Neu. The old password is compared with its case, so old is
    // wrong, and ABC does not repeat abc.
    const Case cases[] = {
        {"", "a", "a", u"请输入旧密码", false},
        {"Old", "", "a", u"请输入新密码", false},
        {"Old", "a", "", u"请重复新密码", false},
        {"Old", "abc", "ABC", u"两次输入的新密码不一致", false},
        {"old", "x", "x", u"旧密码错误！", false},
        {"Old", "Old", "Old", u"密码修改成功！", true}, // the same password again is accepted
        {"Old", "Neu", "Neu", u"密码修改成功！", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.newPwd);
        MessageBoxScript boxes;
        boxes.answerRest(IDOK);
        CDlgMdfyPwd dlg;
        dlg.OldEdit()->setText(QLatin1String(c.oldPwd));
        dlg.NewEdit()->setText(QLatin1String(c.newPwd));
        dlg.RepeatEdit()->setText(QLatin1String(c.repeat));
        // Starts from a result that is not Accepted, so the check below sees what OnOK did.
        dlg.setResult(0);
        dlg.OnOK();
        // Compares the whole list: each case shows exactly one message, so the first failed check
        // ends the attempt.
        EXPECT_EQ(boxes.texts(), QStringList(QString::fromUtf16(c.text)));
        EXPECT_EQ(dlg.result() == QDialog::Accepted, c.closed);
    }
    // The table holds the digest of the password and not its text.
    EXPECT_EQ(one(QStringLiteral("select password from kpUser where userID='u''1'")), digest(QStringLiteral("Neu")));
    // The change goes into the sync journal when the journal is kept.
    agent->SetSynData(1);
    {
        // The block ends this script before the one for the login begins.
        MessageBoxScript boxes;
        boxes.answerRest(IDOK);
        CDlgMdfyPwd dlg;
        dlg.OldEdit()->setText(QStringLiteral("Neu"));
        dlg.NewEdit()->setText(QStringLiteral("Z"));
        dlg.RepeatEdit()->setText(QStringLiteral("Z"));
        dlg.OnOK();
        EXPECT_EQ(boxes.texts(), QStringList(QStringLiteral("密码修改成功！")));
    }
    // One change makes one journal row; the changes before the journal was switched on left none.
    EXPECT_EQ(one(QStringLiteral("select count(*) from _tq_waitSyn")), QStringLiteral("1"));
    agent->SetSynData(0);

    // And the login takes the new password.
    MessageBoxScript boxes;
    boxes.answerRest(IDOK);
    // The user signs in by name, not by key, with the password from the journalled change.
    CDlgLogin login;
    login.OnInitDialog();
    login.UserEdit()->setText(QStringLiteral("张三"));
    login.PwdEdit()->setText(QStringLiteral("Z"));
    login.OnOK();
    EXPECT_EQ(login.result(), QDialog::Accepted);
}

// When the database refuses the update, the user gets a message, the dialog is not accepted and
// the old password stays valid.
TEST_P(LoginTest, FailedPasswordUpdateKeepsTheDialog)
{
    if (pg())
        GTEST_SKIP() << "the refusing trigger is written for SQLite";
    addUser(QStringLiteral("u1"), QStringLiteral("张三"), QStringLiteral("Old"));
    g_strCurrUserID = QStringLiteral("u1");
    // The trigger refuses updates of kpUser and nothing else, so reading the old password still
    // works and only the write fails.
    ASSERT_EQ(exec(QStringLiteral("create trigger noPwd before update on kpUser begin select raise(abort,'refused'); end")), 1);
    MessageBoxScript boxes;
    boxes.answerRest(IDOK);
    CDlgMdfyPwd dlg;
    dlg.OldEdit()->setText(QStringLiteral("Old"));
    dlg.NewEdit()->setText(QStringLiteral("New"));
    dlg.RepeatEdit()->setText(QStringLiteral("New"));
    dlg.setResult(0);
    dlg.OnOK();
    // Only the last message is compared, so a message before it would not fail the test.
    EXPECT_EQ(boxes.texts().last(), QStringLiteral("密码修改失败！"));
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(one(QStringLiteral("select password from kpUser where userID='u1'")), digest(QStringLiteral("Old")));
}

// A picture of the dialog for a person to look at: <build>/screenshots/login_dialog.png.
TEST_P(LoginSOTest, Screenshot)
{
    if (pg())
        GTEST_SKIP() << "one picture is enough";
    ASSERT_EQ(exec(QStringLiteral("insert into project values ('00','公司总部',null)")), 1);
    ASSERT_EQ(exec(QStringLiteral("insert into project values ('01','城东花园一期',null)")), 1);
    // The saved selection names the first branch, so the picture shows one branch selected and one
    // not.
    CKpConfig::SetConfigString(interMain(), QStringLiteral("main"), QStringLiteral("SOListSeled"), QStringLiteral("00,"));
    CDlgLogin dlg;
    // OnInitDialog is not called here: the dialog has to initialise itself when it is shown and
    // its events are processed, which IsInitialised checks.
    dlg.show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(dlg.IsInitialised());
    const QImage shot = dlg.grab().toImage();
    // grab gives device pixels, so the size matches the dialog's 500 x 350 only at a pixel ratio
    // of 1.
    EXPECT_EQ(shot.size(), QSize(500, 350));
    const QString out = qEnvironmentVariable("KP_BINARY_DIR", QDir::currentPath()) + QStringLiteral("/screenshots");
    // Creates missing parent folders too and does no harm when the folder exists; save would fail
    // without it.
    QDir().mkpath(out);
    EXPECT_TRUE(shot.save(out + QStringLiteral("/login_dialog.png")));
    CDlgMdfyPwd pwd;
    pwd.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(pwd.grab().toImage().save(out + QStringLiteral("/password_dialog.png")));
}

}  // namespace login_data_test
