// Picture fields of form pages loaded from the database into the temp folder, on both engines.
#include "core/forms/PubViewUtil.h"
#include "platform/html/DomDocument.h"
#include "tests/core/views/ViewFixture.h"

#include <QBuffer>
#include <QImage>

namespace pubviewutil_test {
using namespace kpvt;

// Adds nothing to ViewDbTest, which supplies the names used below without a declaration, such as
// app, agent and run.
class PicField : public ViewDbTest
{
};

TEST_P(PicField, LoadImageFieldWritesOnlyIntoTemp)
{
    // The picture is 40 by 20 and the cell in the page below is 20 by 20. Fitting the width halves
    // both sides, so the image element must end up 20 by 10.
    QImage pic(40, 20, QImage::Format_RGB32);
    pic.fill(Qt::blue);
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    pic.save(&buf, "PNG");
    _st_adbdd_field_ *logo = FindField(GetDOFields(DO_SYSINFO), QStringLiteral("logoImg"));
    ASSERT_TRUE(logo);
    const QString temp = app.path() + QStringLiteral("/temp/");
    // ext goes into the row next to the picture, file is the name expected in the temp folder. The
    // null case has no file name, so the loop must continue before it reads c.file.
    struct Case { bool null; const char *ext; const char *file; } cases[] = {
        {false, "png", "sysInfo_logoImg.png"},
        {false, "", "sysInfo_logoImg"},
        {false, "../../x", "sysInfo_logoImg"},     // a hostile extension is dropped
        {false, "p\\..\\q", "sysInfo_logoImg"},
        {true, "png", nullptr},                    // null: hidden, no file
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ext);
        // Each case starts without the temp folder, so a file found later comes from this load,
        // which also has to bring the folder back.
        QDir(temp).removeRecursively();
        run(QStringLiteral("delete from sysInfo"));
        // The null picture is a null variant of the byte array type, so the parameter keeps its
        // type while carrying no value.
        ASSERT_EQ(agent->ExecuteParams(QStringLiteral("insert into sysInfo (sysInfoId,corpName,logoImg,logoImgFExt) values (7,'c',?,?)"),
                                       {c.null ? QVariant(QMetaType(QMetaType::QByteArray)) : QVariant(png), QString::fromLatin1(c.ext)}),
                  1);
        kp::html::DomDocument doc;
        doc.writePage(QStringLiteral("<html><body><form name='frmMain'><table><tr>"
                                     "<td id='td_logoImg' clientWidth='20' clientHeight='20'><img name='logoImg' src=''></td>"
                                     "</tr></table></form></body></html>"));
        ASSERT_TRUE(CPubViewUtil::LoadImageField(DO_SYSINFO, &doc, DO_SYSINFO, logo, QStringLiteral("7")));
        ASSERT_FALSE(doc.scriptCalls().isEmpty());
        EXPECT_EQ(doc.scriptCalls().last().function, QStringLiteral("setlogoImgVisible"));
        EXPECT_EQ(doc.scriptCalls().last().args, QStringList({c.null ? "hidden" : "visible"}));
        const QStringList files = QDir(temp).entryList(QDir::Files);
        if (c.null) {
            EXPECT_TRUE(files.isEmpty());
            EXPECT_TRUE(doc.attribute(doc.element(QStringLiteral("logoImg")), QStringLiteral("src")).isEmpty());
            continue;
        }
        // The whole list is compared, so a second file in temp fails the case as well as a wrong
        // name.
        EXPECT_EQ(files, QStringList({QString::fromLatin1(c.file)}));
        EXPECT_TRUE(QDir(app.path()).entryList({QStringLiteral("x*")}, QDir::Files).isEmpty());
        const kp::html::HtmlElem img = doc.element(QStringLiteral("logoImg"));
        // Only the part up to the question mark is fixed here; what follows it in the address is
        // left open.
        EXPECT_TRUE(doc.attribute(img, QStringLiteral("src")).startsWith(temp + QString::fromLatin1(c.file) + u'?'));
        EXPECT_EQ(doc.attribute(img, QStringLiteral("width")), QStringLiteral("20"));
        EXPECT_EQ(doc.attribute(img, QStringLiteral("height")), QStringLiteral("10"));
        QFile f(temp + QString::fromLatin1(c.file));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), png);
    }

    // No record: the page stays as it was.
    kp::html::DomDocument doc;
    // The table still holds only record 7 from the last case, so key 8 finds nothing. That counts
    // as success: the result is true and no script is called.
    doc.writePage(QStringLiteral("<html><body><img name='logoImg' src='a'></body></html>"));
    EXPECT_TRUE(CPubViewUtil::LoadImageField(DO_SYSINFO, &doc, DO_SYSINFO, logo, QStringLiteral("8")));
    EXPECT_TRUE(doc.scriptCalls().isEmpty());

    // A statement that cannot run gives the message.
    _st_adbdd_do_ *blk = GetDOBlock(DO_SYSINFO);
    // The test changes the block that the load reads its table name from, so the name is kept and
    // put back. The checks in between are EXPECT, because a failing ASSERT would return before the
    // name is restored.
    const QString table = blk->tableName;
    blk->tableName = QStringLiteral("noSuchTable");
    {
        kp::test::MessageBoxScript mb;
        mb.answerRest(1);
        EXPECT_FALSE(CPubViewUtil::LoadImageField(DO_SYSINFO, &doc, DO_SYSINFO, logo, QStringLiteral("7")));
        EXPECT_TRUE(mb.texts().contains(QStringLiteral("由于无法打开结果集，调取公司标志失败！"))) << qPrintable(mb.texts().join(u'|'));
    }
    blk->tableName = table;
}

KPVT_ENGINES(PicField);

} // namespace pubviewutil_test
