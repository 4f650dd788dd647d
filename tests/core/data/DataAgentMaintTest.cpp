// The maintenance operations of CDataAgent on both engines.
#include "tests/core/data/AgentFixture.h"
#include "core/data/DataDefineFile.h"

using kp::test::MessageBoxScript;

namespace {

// Adds a table photo with one row, key 7, and the field definitions that the binary field calls
// need. The tests pass data object 1, but the look-ups set here answer the same for every index.
class Maint : public AgentTest
{
protected:
    void SetUp() override
    {
        AgentTest::SetUp();
        // A skip or a fatal failure in the base SetUp only returns from that function. Without
        // this check the code below would go on with an agent that was never made.
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_EQ(agent->Execute(QStringLiteral("create table photo (photoId long, img longbinary, imgFExt text(10), att longbinary, attName text(100))")), 1);
        ASSERT_EQ(agent->Execute(QStringLiteral("insert into photo (photoId) values (7)")), 1);
        key.fldName = QStringLiteral("photoId");
        key.dataType = QStringLiteral("int");
        img.fldName = QStringLiteral("img");
        img.fldCNName = QStringLiteral("照片");
        img.dataType = QStringLiteral("image");
        // The field after a binary one describes its file: imgFExt gives the extension of the
        // image, and attName below gives the file name of the attachment. The chain must keep this
        // order.
        img.next = &ext;
        ext.fldName = QStringLiteral("imgFExt");
        att.fldName = QStringLiteral("att");
        att.fldCNName = QStringLiteral("附件");
        att.dataType = QStringLiteral("attach");
        att.next = &attName;
        attName.fldName = QStringLiteral("attName");
        g_stDbEnv.doTable = [](int) { return QStringLiteral("photo"); };
        // Hands out a pointer to a member of this fixture. The base TearDown resets g_stDbEnv
        // while the fixture is still alive, so the pointer does not outlast it.
        g_stDbEnv.doKeyField = [this](int) { return &key; };
    }
    // The file is closed when f goes at the return, so its bytes are written out before a caller
    // hands the path on.
    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        QString path = app.path() + u'/' + name;
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }
    _st_adbdd_field_ key, img, ext, att, attName;
};

TEST_P(Maint, CountsAndDuplicates)
{
    QString n;
    // The return value tells success and the count comes back through the first argument, as text
    // or as a number; an empty table is thus 1 with "0".
    ASSERT_EQ(agent->GetRecCount(n, QStringLiteral("_tq_waitSyn"), QString()), 1);
    EXPECT_EQ(n, QStringLiteral("0"));
    quint32 k = 0;
    ASSERT_EQ(agent->GetRecCount(k, QStringLiteral("kpUser"), QStringLiteral("amt > 1")), 1);
    EXPECT_EQ(k, 2u);
    _st_adbdd_field_ name;
    name.fldName = QStringLiteral("userName");
    name.dataType = QStringLiteral("varchar");
    // The stored name is Admin, so the match ignores case. The next call leaves out user 1 by its
    // condition, as for a record checked against all others, and finds no duplicate. The last name
    // has a quote, which must not break the statement.
    EXPECT_EQ(agent->IsDup(QStringLiteral("kpUser"), &name, QStringLiteral("ADMIN"), QString()), 1);
    EXPECT_EQ(agent->IsDup(QStringLiteral("kpUser"), &name, QStringLiteral("admin"), QStringLiteral("userID<>'1'")), 0);
    EXPECT_EQ(agent->IsDup(QStringLiteral("kpUser"), &name, QStringLiteral("O'Hara"), QString()), 0);
}

TEST_P(Maint, BinaryFieldToFileAndBack)
{
    // The length is given because the bytes contain a zero; without it the array would end after
    // PNG.
    QByteArray bytes("\x89PNG\x00\x01\x02", 7);
    QDir(app.path()).mkpath(QStringLiteral("My Files"));
    writeFile(QStringLiteral("My Files/a.jpg"), bytes);
    const QString url = QStringLiteral("file:///") + app.path().mid(1) + QStringLiteral("/My%20Files/a.jpg");
    ASSERT_EQ(agent->SvBLOBFieldByFile(1, &img, QStringLiteral("7"), QStringLiteral("file:///") + QStringLiteral("/") + url.mid(8)), 1);
    ASSERT_EQ(agent->Execute(QStringLiteral("update photo set imgFExt='jpg'")), 1);
    QString out;
    ASSERT_EQ(agent->LoadBLOBFieldToFile(1, &img, QStringLiteral("7"), out), 1);
    // The path comes back with backslashes, so it has to go through nativePath before QFile can
    // open it.
    EXPECT_TRUE(out.endsWith(QLatin1String("\\temp\\photo_img.jpg"))) << qPrintable(out);
    QFile f(kp::sys::AppPaths::nativePath(out));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), bytes);

    // an empty path empties the field
    ASSERT_EQ(agent->SvBLOBFieldByFile(1, &img, QStringLiteral("7"), QString()), 1);
    out.clear();
    // No MessageBoxScript is live here, so any message box would fail the test: an empty image
    // gives 0 silently, while an empty attachment reports itself with a box.
    EXPECT_EQ(agent->LoadBLOBFieldToFile(1, &img, QStringLiteral("7"), out), 0);
    // an empty key is refused
    EXPECT_EQ(agent->LoadBLOBFieldToFile(1, &img, QString(), out), 0);
}

TEST_P(Maint, AttachmentNamesStayInsideTemp)
{
    const QString file = writeFile(QStringLiteral("doc.txt"), "hello");
    ASSERT_EQ(agent->SvBLOBFieldByFile(1, &att, QStringLiteral("7"), file), 1);
    // Only the last part of the stored name may be used: ../../etc/evil.txt must become
    // photo_att_evil.txt in the temp folder, with table and field in front.
    ASSERT_EQ(agent->Execute(QStringLiteral("update photo set attName='../../etc/evil.txt'")), 1);
    QString out;
    ASSERT_EQ(agent->LoadBLOBFieldToFile(1, &att, QStringLiteral("7"), out), 1);
    EXPECT_EQ(kp::sys::AppPaths::nativePath(out), app.path() + QStringLiteral("/temp/photo_att_evil.txt"));
    {
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        // A path to a file that does not exist gives 0 and one message; the inner block ends this
        // script before the next one starts.
        EXPECT_EQ(agent->SvBLOBFieldByFile(1, &att, QStringLiteral("7"), app.path() + QStringLiteral("/missing.txt")), 0);
        EXPECT_TRUE(boxes.last().text.startsWith(QStringLiteral("文件 ")));
    }
    ASSERT_EQ(agent->Execute(QStringLiteral("update photo set att=null")), 1);
    MessageBoxScript boxes;
    boxes.answer(IDOK);
    out.clear();
    EXPECT_EQ(agent->LoadBLOBFieldToFile(1, &att, QStringLiteral("7"), out), 0);
    EXPECT_EQ(boxes.last().text, QStringLiteral("附件当前没有内容！"));
}

TEST_P(Maint, BinaryFieldIsJournaled)
{
    agent->SetSynData(1);
    const QString file = writeFile(QStringLiteral("doc.txt"), "x");
    ASSERT_EQ(agent->SvBLOBFieldByFile(1, &att, QStringLiteral("7"), file), 1);
    // The journal holds a command naming table, key field, key value and binary field, not the
    // bytes themselves. The inserts of SetUp ran before SetSynData, so this is the first entry.
    EXPECT_EQ(one(QStringLiteral("select opStmt from _tq_waitSyn")), QStringLiteral("updateBlob photo photoId 7 att 0"));
}

TEST_P(Maint, CheckIfDbExistCreatesFromTheTemplate)
{
    // PostgreSQL gets a name of its own so that the shared database stays untouched; SQLite uses
    // the configured name, whose file is moved away below.
    QString name = pg() ? QStringLiteral("agentnew") : g_stDbEnv.strDbName;
    const QString tplDir = app.path() + QStringLiteral("/data/template");
    QDir().mkpath(tplDir);
    if (pg()) {
        // The server outlives a single test, so a database left by an earlier run is dropped
        // first; otherwise the first look-up would find it.
        PgServer::instance().dropDatabase(name);
        QFile f(tplDir + QStringLiteral("/pgcreate.sql"));
        f.open(QIODevice::WriteOnly);
        f.write("create table _tq_kpSys (dbVer citext); insert into _tq_kpSys values ('1.0.8.0');");
    } else {
        const QString data = kp::sys::AppPaths::nativePath(CDataAgent::SystemDbFile());
        // The live system file becomes the template and is removed only after the copy succeeded,
        // so the database made from it again has the version row read below.
        ASSERT_TRUE(QFile::copy(data, tplDir + QStringLiteral("/kp.db")));
        QFile::remove(data);
    }
    int exists = -1, created = -1;
    // With 0 the call only looks: it returns 0 and creates nothing. Both flags start at -1, so the
    // zeros show that the call has set them.
    EXPECT_EQ(agent->CheckIfDbExist(name, 0, &exists, &created), 0);
    EXPECT_EQ(exists, 0);
    EXPECT_EQ(created, 0);
    if (pg())
        g_stDbEnv.sqlCfg.field[4] = name;
    // With 1 a missing database is made from the template and both flags become 1. The call after
    // it finds the database there and reports created as 0.
    EXPECT_EQ(agent->CheckIfDbExist(name, 1, &exists, &created), 1);
    EXPECT_EQ(exists, 1);
    EXPECT_EQ(created, 1);
    EXPECT_EQ(g_stDbEnv.sqlCfg.field[4], pg() ? name : QString());
    EXPECT_EQ(one(QStringLiteral("select dbVer from _tq_kpSys")), QStringLiteral("1.0.8.0"));
    EXPECT_EQ(agent->CheckIfDbExist(name, 0, &exists, &created), 1);
    EXPECT_EQ(created, 0);
    if (pg()) {
        EXPECT_TRUE(agent->GetDsnStr().contains(QLatin1String("Initial Catalog=agentnew;")));
        // The settings go back to the shared database and the connection is reset before the
        // delete, as PostgreSQL refuses to drop a database that still has sessions.
        g_stDbEnv.sqlCfg.field[4] = db->name();
        agent->ResetConn();
        EXPECT_EQ(agent->DeleteDatabase(name), 1);
        int e = -1;
        EXPECT_EQ(agent->CheckIfDbExist(name, 0, &e, nullptr), 0);
        EXPECT_EQ(g_stDbEnv.sqlCfg.field[4], db->name());   // restored after the failed look-up
        EXPECT_EQ(agent->CheckIfProcExist(QStringLiteral("kp_val")), 1);
        EXPECT_EQ(agent->CheckIfProcExist(QStringLiteral("noSuchProc")), 0);
    }
}

TEST_P(Maint, CompactionKeepsTheData)
{
    if (pg())
        GTEST_SKIP() << "the server compacts its own files";
    const QString data = kp::sys::AppPaths::nativePath(CDataAgent::SystemDbFile());
    // A backup left from an earlier run must not stop the compaction, and no .bak file may remain
    // after it.
    QFile stale(data + QStringLiteral(".bak"));
    stale.open(QIODevice::WriteOnly);
    stale.write("stale");
    stale.close();
    // Fifty users with ids 10 to 59 and notes of 500 characters, deleted again right after, leave
    // free space in the file for the compaction to work on.
    for (int i = 0; i < 50; ++i)
        agent->Execute(QStringLiteral("insert into kpUser (userID, note) values ('%1', '%2')").arg(i + 10).arg(QString(500, u'x')));
    agent->Execute(QStringLiteral("delete from kpUser where userID not in ('1', '2')"));
    EXPECT_EQ(agent->CompactJetDB(), 1);
    EXPECT_FALSE(QFile::exists(data + QStringLiteral(".bak")));
    EXPECT_EQ(one(QStringLiteral("select count(*) from kpUser")), QStringLiteral("2"));
    // A write after the compaction shows that the agent can use the database again and that the
    // file is not left locked.
    EXPECT_EQ(agent->Execute(QStringLiteral("update kpUser set amt=9 where userID='1'")), 1);
}

KP_AGENT_ENGINES(Maint);

} // namespace

namespace {

class ParamQuery : public AgentTest {};

TEST_P(ParamQuery, StoredQueryWithBoundParameters)
{
    ASSERT_EQ(agent->Execute(QStringLiteral("create table _tq_paramQry (qryName text(64), qrySql memo)")), 1);
    // The question marks are filled in the order of the names in the data source: minAmt first,
    // then skipName.
    ASSERT_EQ(agent->Execute(QStringLiteral("insert into _tq_paramQry values ('fn_userAmt', 'select userID, userName, amt from kpUser where amt >= ? and userName <> ?')")), 1);
    // Index 5 has a source with parameters; any other index is a plain table, which the last query
    // uses with index 6.
    g_stDbEnv.doSource = [](int doIndex) { return doIndex == 5 ? QStringLiteral("fn_userAmt(minAmt,skipName)") : QStringLiteral("kpUser"); };
    DbRows rs;
    // With minAmt 1 and skipName 'bob', Admin passes with an amount of 1.5, and bob, though his 10
    // is enough, is left out by name. The outer condition on userID keeps Admin, so one row
    // remains.
    ASSERT_EQ(agent->GetRsFromParamQry(QStringLiteral("select * from fn_userAmt(minAmt,skipName) where userID <> '9' order by userID"),
                                       rs, 5, {QStringLiteral("minAmt=1"), QStringLiteral("skipName='bob'")}), 1);
    ASSERT_EQ(rs.rowCount(), 1);
    EXPECT_EQ(rs.value(QStringLiteral("userName")).toString(), QStringLiteral("Admin"));
    // a parameter without a value fails; a plain data source runs the statement as it is
    EXPECT_EQ(agent->GetRsFromParamQry(QStringLiteral("select * from fn_userAmt(minAmt,skipName)"), rs, 5, {QStringLiteral("minAmt=1")}), 0);
    ASSERT_EQ(agent->GetRsFromParamQry(QStringLiteral("select count(*) from kpUser"), rs, 6, {}), 1);
    EXPECT_EQ(rs.value(0).toLongLong(), 2);
}

KP_AGENT_ENGINES(ParamQuery);

} // namespace

namespace {

class ColumnProp : public AgentTest {};

TEST_P(ColumnProp, NullableOnTheServerNothingToDoInSqlite)
{
    ASSERT_EQ(agent->Execute(QStringLiteral("create table cp (a text(10) not null)")), 1);
    // Success is expected on both engines, but only PostgreSQL is then tested with a null, which
    // the column refused when it was created.
    EXPECT_EQ(agent->ChgColumnProp(QStringLiteral("cp"), QStringLiteral("a"), QStringLiteral("Nullable"), 1), 1);
    if (pg()) {
        EXPECT_EQ(agent->Execute(QStringLiteral("insert into cp values (null)")), 1);
    }
}

KP_AGENT_ENGINES(ColumnProp);

} // namespace
