// The version check and the upgrade scripts on both engines.
#include "tests/core/data/AgentFixture.h"
#include "core/data/DbUpgrade.h"

using kp::test::MessageBoxScript;

namespace {

class Upgrade : public AgentTest
{
protected:
    void SetUp() override
    {
        AgentTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        folder = UpgradeScriptFolder();
        QDir().mkpath(folder);
        g_stDbEnv.hookAfterDBUPd = [this](quint32 step) {
            after << UnpackDbVer(step);
            return failAfter == step ? 0 : 1;
        };
        g_stDbEnv.hookBeforeDBUPd = [this](quint32 step) {
            before << UnpackDbVer(step);
            return 1;
        };
    }
    void script(const QString &name, const QStringList &stmts)
    {
        QFile f(folder + u'/' + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(WriteStringArchive(stmts));
    }
    void setDbVer(const QString &v)
    {
        CDataAgent a;
        a.Connect(QString());
        ASSERT_EQ(agent->Execute(QStringLiteral("update _tq_kpSys set dbVer='%1'").arg(v)), 1);
    }
    QString dbVer()
    {
        QString v;
        GetDbVer(v);
        return v;
    }
    QString folder;
    QStringList before, after;
    quint32 failAfter = 0;
};

TEST(UpgradeVersion, PackingAndTheArchiveForm)
{
    quint32 v = 0;
    EXPECT_EQ(PackDbVer(QStringLiteral("1.0.6.0"), &v), 1);
    EXPECT_EQ(v, 0x01000600u);
    EXPECT_EQ(UnpackDbVer(0x01000600u), QStringLiteral("1.0.6.0"));
    EXPECT_EQ(PackDbVer(QStringLiteral("1.0.256.0"), &v), 0);
    EXPECT_EQ(PackDbVer(QStringLiteral("1.0.6"), &v), 0);
    for (const char *bad : {"2.6.0.0/../x", "2.6.0.0x", "2.x.0.0", "2.6.0.0.1", "0002.6.0.0", "-1.0.0.0", ""})
        EXPECT_EQ(PackDbVer(QString::fromLatin1(bad), &v), 0) << bad;
    EXPECT_EQ(PackDbVer(QStringLiteral("1.2.3.4"), &v), 1);
    EXPECT_EQ(v, 0x01020304u);
    EXPECT_EQ(PackDbVer(QStringLiteral(" 255.255.255.255 "), &v), 1);
    EXPECT_EQ(v, 0xFFFFFFFFu);
    EXPECT_EQ(UnpackDbVer(0x0100FF00u + 256), QStringLiteral("1.1.0.0"));   // the carry of a step

    QStringList in{QStringLiteral("alter table a add b long"), QString(300, u'x'), QString(), QStringLiteral("中文")};
    QByteArray bytes = WriteStringArchive(in);
    EXPECT_EQ(bytes.left(2), QByteArray("\x04\x00", 2));
    EXPECT_EQ(bytes.mid(2, 4), QByteArray("\xFF\xFE\xFF\x18", 4));
    QStringList out;
    ASSERT_TRUE(ReadStringArchive(bytes, out));
    EXPECT_EQ(out, in);
    // single-byte strings without the marker
    ASSERT_TRUE(ReadStringArchive(QByteArray("\x01\x00\x03" "abc", 6), out));
    EXPECT_EQ(out, QStringList{QStringLiteral("abc")});
}

TEST_P(Upgrade, CurrentOrNewerDatabaseIsLeftAlone)
{
    script(QStringLiteral("1.0.8.0_1.0.9.0"), {QStringLiteral("create table never (a long)")});
    EXPECT_EQ(CheckAndUpgradeDB(), 1);
    setDbVer(QStringLiteral("1.0.9.0"));
    EXPECT_EQ(CheckAndUpgradeDB(), 1);
    EXPECT_EQ(dbVer(), QStringLiteral("1.0.9.0"));
    EXPECT_TRUE(before.isEmpty());
}

TEST_P(Upgrade, ScriptsRunInOrderAndStepsWithoutFilesReachTheHook)
{
    setDbVer(QStringLiteral("1.0.5.0"));
    script(QStringLiteral("1.0.5.0_1.0.6.0"), {QStringLiteral("create table up6 (id counter, a text(10))"),
                                               QStringLiteral("insert into up6 (a) values ('x')")});
    script(QStringLiteral("1.0.7.0_1.0.8.0"), {QStringLiteral("  "), QStringLiteral("alter table up6 add b currency")});
    EXPECT_EQ(CheckAndUpgradeDB(), 1);
    EXPECT_EQ(dbVer(), QStringLiteral("1.0.8.0"));
    EXPECT_EQ(before, (QStringList{QStringLiteral("1.0.5.0"), QStringLiteral("1.0.7.0")}));
    EXPECT_EQ(after, (QStringList{QStringLiteral("1.0.5.0"), QStringLiteral("1.0.6.0"), QStringLiteral("1.0.7.0")}));
    EXPECT_EQ(one(QStringLiteral("select count(*) from up6 where b is null")), QStringLiteral("1"));
}

TEST_P(Upgrade, ASpanningScriptIsNotFollowedByOlderOnes)
{
    setDbVer(QStringLiteral("1.0.5.0"));
    script(QStringLiteral("1.0.5.0_1.0.8.0"), {QStringLiteral("create table span (a long)")});
    script(QStringLiteral("1.0.6.0_1.0.7.0"), {QStringLiteral("drop table span")});
    EXPECT_EQ(CheckAndUpgradeDB(), 1);
    EXPECT_EQ(dbVer(), QStringLiteral("1.0.8.0"));
    EXPECT_EQ(one(QStringLiteral("select count(*) from span")), QStringLiteral("0"));
    EXPECT_EQ(after, (QStringList{QStringLiteral("1.0.5.0"), QStringLiteral("1.0.6.0"), QStringLiteral("1.0.7.0")}));
}

TEST_P(Upgrade, StepsCarryIntoTheSecondNumber)
{
    setDbVer(QStringLiteral("1.0.255.0"));
    g_stDbEnv.strProductVer = QStringLiteral("1.1.1.0");
    script(QStringLiteral("1.1.0.0_1.1.1.0"), {QStringLiteral("create table carry (a long)")});
    EXPECT_EQ(CheckAndUpgradeDB(), 1);
    EXPECT_EQ(dbVer(), QStringLiteral("1.1.1.0"));
    EXPECT_EQ(after, (QStringList{QStringLiteral("1.0.255.0"), QStringLiteral("1.1.0.0")}));
}

TEST_P(Upgrade, FailedStatementRollsTheScriptBack)
{
    setDbVer(QStringLiteral("1.0.6.0"));
    script(QStringLiteral("1.0.6.0_1.0.7.0"), {QStringLiteral("create table half (a long)"), QStringLiteral("insert into nowhere values (1)")});
    MessageBoxScript boxes;
    boxes.answer(IDOK).answer(IDOK);
    EXPECT_EQ(CheckAndUpgradeDB(), 0);
    EXPECT_EQ(boxes.texts().value(1), QStringLiteral("执行升级脚本 1.0.6.0_1.0.7.0 失败！"));
    EXPECT_EQ(dbVer(), QStringLiteral("1.0.6.0"));
    EXPECT_EQ(agent->GetTransDepth(), 0);
    CKpRs rs;
    {
        MessageBoxScript more;
        more.answer(IDOK);
        EXPECT_EQ(rs.GetRs(QStringLiteral("select * from half")), 0);
    }
}

TEST_P(Upgrade, CommentsOfJetScripts)
{
    if (pg())
        GTEST_SKIP() << "comments are checked in the Jet folder only";
    setDbVer(QStringLiteral("1.0.7.0"));
    script(QStringLiteral("1.0.7.0_1.0.8.0"), {QStringLiteral("/* only a note */"),
                                               QStringLiteral("/* then */ create table afterNote (a long)")});
    EXPECT_EQ(CheckAndUpgradeDB(), 1);
    EXPECT_EQ(one(QStringLiteral("select count(*) from afterNote")), QStringLiteral("0"));

    setDbVer(QStringLiteral("1.0.7.0"));
    script(QStringLiteral("1.0.7.0_1.0.8.0"), {QStringLiteral("/* never closed create table x (a long)")});
    MessageBoxScript boxes;
    boxes.answer(IDOK).answer(IDOK);
    EXPECT_EQ(CheckAndUpgradeDB(), 0);
    EXPECT_EQ(boxes.texts().value(0), QStringLiteral("升级语句 /* never closed create table x (a long) 格式不正确，注释没有以 */ 结束！"));
}

TEST_P(Upgrade, BadTargetEmptyScriptAndBadVersion)
{
    setDbVer(QStringLiteral("1.0.7.0"));
    script(QStringLiteral("1.0.7.0_1.0.8"), {QStringLiteral("create table t (a long)")});
    {
        MessageBoxScript boxes;
        boxes.answer(IDOK).answer(IDOK);
        EXPECT_EQ(CheckAndUpgradeDB(), 0);
        EXPECT_EQ(boxes.texts().value(0), QStringLiteral("升级文件 1.0.7.0_1.0.8 中指定的目标版本号不正确！"));
        EXPECT_TRUE(before.isEmpty());
    }
    QFile::remove(folder + QStringLiteral("/1.0.7.0_1.0.8"));
    script(QStringLiteral("1.0.7.0_1.0.8.0"), {});
    EXPECT_EQ(CheckAndUpgradeDB(), 1);
    EXPECT_EQ(dbVer(), QStringLiteral("1.0.7.0"));   // nothing to run, the version stays

    setDbVer(QStringLiteral("x.y"));
    MessageBoxScript boxes;
    boxes.answer(IDOK);
    EXPECT_EQ(CheckAndUpgradeDB(), 0);
    EXPECT_EQ(boxes.last().text, QStringLiteral("数据库版本错误"));
}

TEST_P(Upgrade, FailingHookStopsTheUpgradeAndConnectFails)
{
    setDbVer(QStringLiteral("1.0.7.0"));
    script(QStringLiteral("1.0.7.0_1.0.8.0"), {QStringLiteral("create table hooked (a long)")});
    failAfter = 0x01000700;
    MessageBoxScript boxes;
    boxes.answerRest(IDOK);
    agent->CloseConn();
    EXPECT_EQ(agent->Connect(), 0);   // the check runs inside the first connect
    EXPECT_EQ(boxes.texts(), (QStringList{QStringLiteral("执行升级脚本 1.0.7.0_1.0.8.0 的HookAfterDBUPd失败！"),
                                          QStringLiteral("执行升级脚本 1.0.7.0_1.0.8.0 失败！"), QStringLiteral("升级数据库失败！")}));
    failAfter = 0;
    EXPECT_EQ(dbVer(), QStringLiteral("1.0.7.0"));
}

KP_AGENT_ENGINES(Upgrade);

} // namespace
