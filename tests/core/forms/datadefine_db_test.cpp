// Loading the shipped definitions with the module configuration of a real database, the
// module-configuration readers and the logs.
#include "app/Catalogue.h"
#include "core/base/KpCatalog.h"
#include "core/data/DataAgent.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpRs.h"
#include "core/save/OpLog.h"
#include "core/base/DataDefine.h"
#include "core/forms/ModCfgReader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Runs the definition loader, the module-configuration readers and the log writers against a
// private copy of the shipped definition files and template database, both found below
// KP_BINARY_DIR. SetUp publishes the copy through the global application path and data agent; a
// test then adds configuration rows with plain SQL, calls a loader or reader and checks the
// result. Loaded definitions sit in global tables addressed by object number, so the tables must
// be allocated before a load and are freed in TearDown.
QString binDir() { return qEnvironmentVariable("KP_BINARY_DIR"); }

// Follows the next pointers from the head, so the result keeps list order; a null head gives an
// empty list.
QStringList names(const _st_adbdd_field_ *f)
{
    QStringList out;
    for (; f; f = f->next)
        out << f->fldName;
    return out;
}

// Gives the first column of the first row. A failed query and an empty result both give a null
// string, so a test can't tell them apart here.
QString one(const QString &sql)
{
    CKpRs rs;
    QString v;
    if (rs.GetRs(sql) && !rs.IsEOF())
        rs.GetFldVal(short(0), v);
    return v;
}

}  // namespace

// Gives each test its own folder, database and agent, so rows inserted by one test can't reach
// another. The globals it replaces are kept in the saved members.
class LoadedDefs : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        QDir app(tmp.path());
        app.mkpath(QStringLiteral("datadefine"));
        app.mkpath(QStringLiteral("data"));
        const QString dd = binDir() + QStringLiteral("/appdata/datadefine");
        for (const QString &f : QDir(dd).entryList(QDir::Files))
            ASSERT_TRUE(QFile::copy(dd + u'/' + f, app.filePath(QStringLiteral("datadefine/") + f)));
        const QString db = app.filePath(QStringLiteral("data/decoration.db"));
        ASSERT_TRUE(QFile::copy(binDir() + QStringLiteral("/appdata/data/template/decoration.db"), db));
        // QFile::copy carries the template's permissions over, so write access is granted
        // explicitly for the inserts and updates that follow.
        QFile(db).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        savedPath = g_strAppPath;
        savedAgent = g_pDataAgent;
        g_strAppPath = tmp.path();
        agent = std::make_unique<CDataAgent>();
        ASSERT_EQ(agent->SetDbFile(db, 1), 1);
        g_pDataAgent = agent.get();
        // The catalogue is registered before the definition tables are allocated, and both happen
        // before a test loads anything by object number.
        KP_SetCatalog(KP_DO_COUNT, KP_MODULE_COUNT, g_arrViewAttr, g_arrViewSpecialAttr, g_arrKpModule);
        KP_AllocDODefines(KP_DO_COUNT);
    }
    // The global pointer goes back to the saved agent before this one is destroyed, so it never
    // points to a dead object. The user and run mode are cleared because the log test sets them.
    void TearDown() override
    {
        KP_FreeDODefines();
        g_pDataAgent = savedAgent;
        agent.reset();
        g_strAppPath = savedPath;
        g_strCurrUserID.clear();
        g_strCurrUserName.clear();
        g_nRunMode = 0;
    }
    // Execute returns 1 for success, not a row count: the delete of three customer rows below also
    // expects 1. A failed assertion leaves only this helper, and the calling test runs on.
    void exec(const QString &sql) { ASSERT_EQ(agent->Execute(sql), 1) << sql.toStdString(); }
    // The values are pasted between quotes, so they must not contain an apostrophe. Unlisted
    // settings are the same for each row: width 90, left aligned, shown, optional, writable,
    // column 1 and row 1.
    void addFldRow(const QString &doName, const QString &fld, const QString &defCap, const QString &ctmCap,
                   const QString &type = QStringLiteral("字符串"), const QString &len = QStringLiteral("20"))
    {
        exec(QStringLiteral("insert into _tq_sysModCfgFlds (doName,fldName,defFldCNName,ctmFldCNName,dataType,length,width,align,"
                            "isMandatory,isShow,isInpRO,isUpdRO,defFldCol,defFldRow) values "
                            "('%1','%2','%3','%4','%5','%6','90','居左','否','是','否','否','1','1')")
                 .arg(doName, fld, defCap, ctmCap, type, len));
    }
    QTemporaryDir tmp;
    QString savedPath;
    CDataAgent *savedAgent = nullptr;
    std::unique_ptr<CDataAgent> agent;
};

TEST_F(LoadedDefs, EnsureLoadsTheObjectAndItsDetailsOnce)
{
    CKpRs rs;
    ASSERT_TRUE(EnsureDOLoaded(3, rs));
    EXPECT_NE(GetDOFields(3), nullptr);
    EXPECT_NE(GetDOFields(4), nullptr);
    EXPECT_NE(GetDOFields(5), nullptr);
    EXPECT_EQ(GetDOFields(6), nullptr);
    EXPECT_EQ(GetDOBlock(3)->tableName, QStringLiteral("staff"));
    EXPECT_EQ(GetDOFields(3)->fldName, QStringLiteral("staffId"));
    // a loaded object does not load its details again
    KP_SetDOFields(4, nullptr);
    // The null list set just before acts as a marker: if this call loaded the details again,
    // object 4 would have fields.
    ASSERT_TRUE(EnsureDOLoaded(3, rs));
    EXPECT_EQ(GetDOFields(4), nullptr);
    // function items read no file; their block takes the name
    ASSERT_TRUE(EnsureDOLoaded(421, rs));
    EXPECT_EQ(GetDOBlock(421)->tableName, QStringLiteral("kpSysModCfg"));
    EXPECT_EQ(GetDOFields(421), nullptr);
    // the quota bill has a total row
    ASSERT_TRUE(EnsureDOLoaded(397, rs));
    // Only 397 was asked for; the flag is read from 398, which has to come in with it.
    EXPECT_EQ(GetDOBlock(398)->hasSum, QStringLiteral("1"));
}

// Calls LoadDOFields directly after the first load, since EnsureDOLoaded leaves a loaded object as
// it is and would not see the changed rows.
TEST_F(LoadedDefs, CustomisationDecidesAndAReloadStartsFromTheFile)
{
    CKpRs rs;
    ASSERT_TRUE(EnsureDOLoaded(43, rs));
    const int fileCount = GetFieldCount(GetDOFields(43));
    addFldRow(QStringLiteral("customer"), QStringLiteral("custId"), QStringLiteral("客户编号"), QString());
    addFldRow(QStringLiteral("customer"), QStringLiteral("custName"), QStringLiteral("客户名称"), QStringLiteral("业主名称"));
    addFldRow(QStringLiteral("customer"), QStringLiteral("KPCTMFLDcustomer0001"), QString(), QStringLiteral("面积"),
              QStringLiteral("小数"), QStringLiteral("18,2"));
    ASSERT_TRUE(LoadDOFields(43, rs, true));
    const _st_adbdd_field_ *f = GetDOFields(43);
    // Once the object has rows, the list holds exactly the fields named in them.
    EXPECT_EQ(names(f), (QStringList{"custId", "custName", "KPCTMFLDcustomer0001"}));
    EXPECT_EQ(f->next->fldCNName, QStringLiteral("业主名称"));
    // The type word and the length column are joined into one type string: 小数 with 18,2 becomes
    // float with precision(18,2).
    EXPECT_EQ(f->next->next->dataType, QStringLiteral("float|precision(18,2)|"));

    // the custom caption removed: the file's caption again (not the one customised before)
    exec(QStringLiteral("update _tq_sysModCfgFlds set ctmFldCNName='' where fldName='custName'"));
    ASSERT_TRUE(LoadDOFields(43, rs, true));
    EXPECT_EQ(FindField(GetDOFields(43), QStringLiteral("custName"))->fldCNName, QStringLiteral("客户名称"));

    // all rows removed: the file's definition holds again
    exec(QStringLiteral("delete from _tq_sysModCfgFlds where doName='customer'"));
    ASSERT_TRUE(LoadDOFields(43, rs, true));
    EXPECT_EQ(GetFieldCount(GetDOFields(43)), fileCount);
}

// Object 47 takes its captions from rows stored under other names, custConsulDet and custConsul.
// The second row's caption of 128 characters would leave no room for a terminator in a 128-unit
// caption slot, and the expected caption stays 客户名称.
TEST_F(LoadedDefs, DetailQueryTakesTheBillsCustomCaptions)
{
    addFldRow(QStringLiteral("custConsulDet"), QStringLiteral("visitor"), QStringLiteral("回访人"), QStringLiteral("客服"));
    addFldRow(QStringLiteral("custConsul"), QStringLiteral("custName"), QStringLiteral("客户名称"), QString(128, u'x'));
    CKpRs rs;
    ASSERT_TRUE(EnsureDOLoaded(46, rs));  // the detail's block names its bill in the data source
    ASSERT_TRUE(EnsureDOLoaded(47, rs));
    EXPECT_EQ(FindField(GetDOFields(47), QStringLiteral("visitor"))->fldCNName, QStringLiteral("客服"));
    EXPECT_EQ(FindField(GetDOFields(47), QStringLiteral("custName"))->fldCNName, QStringLiteral("客户名称"));
}

TEST_F(LoadedDefs, ModuleAttributes)
{
    ModAttrInfo m;
    ASSERT_TRUE(ReadModAttr(3, m));  // staff: bill-number key, no row
    EXPECT_EQ(m.getNoWay, 0);
    EXPECT_EQ(m.defPrintST, 1);
    ASSERT_TRUE(ReadModAttr(419, m));  // kpUser: typed key
    EXPECT_EQ(m.getNoWay, 1);
    // Two values lie outside 0..1: getNoWay 5 is read back as 1 and useSvAndPrint -1 as 0, the
    // nearer end each time. The print setting 2 and the attachment flag 1 pass unchanged.
    exec(QStringLiteral("insert into _tq_sysModCfg (doName,getNoWay,useSvAndPrint,defPrintST,enableAttach) values ('staff',5,-1,2,1)"));
    ASSERT_TRUE(ReadModAttr(3, m));
    EXPECT_EQ(m.getNoWay, 1);
    EXPECT_EQ(m.useSvAndPrint, 0);
    EXPECT_EQ(m.defPrintST, 2);
    EXPECT_EQ(m.enableAttach, 1);
    // The row asks for a typed key (1), yet the read must give 0; m still holds 1 from the
    // previous read, so the reader has to overwrite it.
    exec(QStringLiteral("insert into _tq_sysModCfg (doName,getNoWay) values ('biDept',1)"));
    ASSERT_TRUE(ReadModAttr(1, m));  // auto-numbered key: always the system
    EXPECT_EQ(m.getNoWay, 0);
}

TEST_F(LoadedDefs, DetailTablesAndCaptions)
{
    CKpRs rs;
    ASSERT_TRUE(EnsureDOLoaded(3, rs));
    DetailTableCfg cfg[5];
    int shown = -1, last = -1;
    ASSERT_TRUE(ReadDetailTableCfg(3, cfg, shown, last));
    // Without rows both details of staff, objects 4 and 5, count as shown, and last holds object
    // number 5 rather than a slot number.
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(last, 5);
    EXPECT_EQ(cfg[0].dtDOIndex, 4);
    EXPECT_EQ(cfg[0].ctmDtCNName, QStringLiteral("教育经历"));
    EXPECT_EQ(cfg[1].defRowCount, 3);
    ASSERT_TRUE(ReadDetailTableCfg(45, cfg, shown, last));
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(cfg[0].defRowCount, 5);

    // Three rows, three cases: a row count of 0, a hidden detail with an empty custom caption, and
    // a detail name that does not exist.
    exec(QStringLiteral("insert into _tq_sysModDTCfg (doName,dtName,dtCNName,ctmDtCNName,isShow,defRowCount) values ('staff','staffJob','工作经历','履历','是',0)"));
    exec(QStringLiteral("insert into _tq_sysModDTCfg (doName,dtName,dtCNName,ctmDtCNName,isShow,defRowCount) values ('staff','staffEdu','教育经历','','否',100)"));
    exec(QStringLiteral("insert into _tq_sysModDTCfg (doName,dtName,dtCNName,ctmDtCNName,isShow,defRowCount) values ('staff','nosuch','x','','是',1)"));
    ASSERT_TRUE(ReadDetailTableCfg(3, cfg, shown, last));
    // Object 5 now takes slot 0 and the hidden object 4 moves to slot 1. A hidden detail keeps its
    // slot and only drops out of the shown count.
    EXPECT_EQ(cfg[0].dtDOIndex, 5);
    EXPECT_EQ(cfg[0].ctmDtCNName, QStringLiteral("履历"));
    // The stored 0 is not used as a row count; 3 comes back, while 100 in the next slot is kept.
    EXPECT_EQ(cfg[0].defRowCount, 3);
    EXPECT_EQ(cfg[1].dtDOIndex, 4);
    EXPECT_EQ(cfg[1].isShow, 0);
    EXPECT_EQ(cfg[1].defRowCount, 100);
    // The unknown detail name takes no slot, so the third one has object number 0.
    EXPECT_EQ(cfg[2].dtDOIndex, 0);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(last, 5);

    // The custom caption wins; an empty one falls back to the standard caption, and the object
    // itself gives its own name. Object 0 and a parent index one past the last object give an
    // empty string.
    EXPECT_EQ(GetCtmDetailName(5, 3), QStringLiteral("履历"));
    EXPECT_EQ(GetCtmDetailName(4, 3), QStringLiteral("教育经历"));
    EXPECT_EQ(GetCtmDetailName(3, 3), QStringLiteral("员工信息"));
    EXPECT_EQ(GetCtmDetailName(0, 3), QString());
    EXPECT_EQ(GetCtmDetailName(5, int(KP_DO_COUNT)), QString());
}

TEST_F(LoadedDefs, ReceiptSettings)
{
    CKpRs rs;
    ASSERT_TRUE(EnsureDOLoaded(3, rs));
    STPrintCfg c;
    // The 9 is a marker: with no row in the table the reader must still reset the field to 0.
    c.enableSTPrint = 9;
    ASSERT_TRUE(ReadSTPrintCfg(3, c));
    EXPECT_EQ(c.enableSTPrint, 0);
    // Flags are brought into 0..1 here too: 2 is read as 1 and -1 as 0.
    exec(QStringLiteral("insert into _tq_stPrintCfg (doName,enableSTPrint,printWhenSave,dtRowPerRec) values ('staff',2,-1,1)"));
    ASSERT_TRUE(ReadSTPrintCfg(3, c));
    EXPECT_EQ(c.enableSTPrint, 1);
    EXPECT_EQ(c.printWhenSave, 0);
    EXPECT_EQ(c.dtRowPerRec, 1);
    // Inserted in reverse, so the expected list proves sorting by fldOrder; the stale entry proves
    // the list is emptied first.
    exec(QStringLiteral("insert into _tq_stPrintFlds (doName,fldOrder,fldName) values ('staff',1,'staffName')"));
    exec(QStringLiteral("insert into _tq_stPrintFlds (doName,fldOrder,fldName) values ('staff',0,'staffId')"));
    QStringList f{QStringLiteral("stale")};
    ASSERT_TRUE(ReadSTPrintFlds(3, f));
    EXPECT_EQ(f, (QStringList{"staffId", "staffName"}));
}

// The apostrophes in the user name and bill number would end an SQL string early if the writer did
// not quote them.
TEST_F(LoadedDefs, OperationAndUserLogs)
{
    g_strCurrUserID = QStringLiteral("admin");
    g_strCurrUserName = QStringLiteral("O'Neil");
    const quint32 doIdx = 3;
    ASSERT_EQ(WriteOpLog(&doIdx, QStringLiteral("添加"), QStringLiteral("YG'001")), 1);
    // The log stores the object's caption, not its table name staff. The doubled apostrophe is SQL
    // quoting for a single one.
    EXPECT_EQ(one(QStringLiteral("select doName from _tq_opLog where billID='YG''001'")), QStringLiteral("员工信息"));
    EXPECT_EQ(one(QStringLiteral("select userName from _tq_opLog")), QStringLiteral("O'Neil"));

    ASSERT_EQ(WriteUserLog(QStringLiteral("→登录"), QStringLiteral("成功"), QString()), 1);
    EXPECT_EQ(one(QStringLiteral("select count(*) from _tq_userLog where IsrcIP=srcIP and op='→登录'")), QStringLiteral("1"));
    // In run mode 2 the call still reports success but adds no row, so the count stays at 1.
    g_nRunMode = 2;
    ASSERT_EQ(WriteUserLog(QStringLiteral("注销→"), QStringLiteral("成功"), QString()), 1);
    EXPECT_EQ(one(QStringLiteral("select count(*) from _tq_userLog")), QStringLiteral("1"));
}
