// Every data object with a form of its own opened in the real main frame, on SQLite (and a few on PostgreSQL, in the direct run mode): its first page stands
// without script errors or run-log entries; its inputs, captions and grid rows fit the form at
// 1440x900 and 1024x768; its
// query list opens with the records there are and again with the one record then typed and saved
// as a user enters it (a bill with a detail row, listed by its detail query); a configuration
// record saved; a statistic run. A screenshot of each input page. Beside it, every object with
// field definitions names only columns of its table or view.
// Each form is a case of its own (Sweep/SweepPage.Form/Sqlite_402) on a fresh copy of the seeded
// database (the base records) with the records its own seed statements add.
#include "core/base/KpUserHooker.h"
#include "core/shell/SOInfo.h"
#include "core/base/DataDefine.h"
#include "core/forms/FormEnv.h"
#include "core/views/LVStatView.h"
#include "core/query/DlgFkInfo.h"
#include "tests/app/FramePageTest.h"

#include <QApplication>
#include <QFile>
#include <QSet>
#include <QTimer>
#include <QScopeGuard>
#include <gtest/gtest.h>

namespace sweep_pagetest {

using kp::test::MessageBoxScript;
using kp::test::SaveScreenshot;
using kp::test::SettlePage;
using namespace Qt::StringLiterals;

// walk() takes Single and Bill through the same steps: check the pickers, query, type, save, query
// again and open the saved record. What a bill has beyond that comes from the detail and
// detailQuery fields of its case and not from the kind. Config saves in place and reads the value
// back from the table, and Stat runs the statistic without saving a record.
enum class Kind { Single, Bill, Config, Stat };

// One value for one form control. enter() types the entries in list order, so a control that fills
// others or loads rows has to stand before the values that go into what it loads. The first entry
// has a second job: walk() looks for its value in the list to find the saved record and then
// compares it on the modify page.
struct Typed
{
    // The control's name in frmMain. In a detail grid the row number is appended, so staffName_0
    // is the staffName control of the first row; the cases type into row 0 only.
    const char *name;
    // UTF-8 text, entered as written and later compared as written: the modify page has to give
    // the first entry back character for character.
    const char *value;
};

// The rows of sweepCases() fill this aggregate by position, and trailing fields that a row leaves
// out take the defaults below. A new field therefore belongs at the end. Put between two of the
// const char* fields, it would still compile while the texts of the existing rows moved into the
// wrong members.
struct SweepCase
{
    // Index into g_arrViewAttr, and also the number at the end of the case's test name, so an
    // object should have one row only.
    quint32 doid;
    Kind kind;
    // Waited for when the object opens and again whenever a Single or Bill walk returns to the
    // input page, so those kinds need the name of a real input. The Stat cases leave it blank, and
    // openCase() then waits for the finished page.
    const char *first;          // an input of the first page ("" for none to wait for)
    // The first entry should be a value that the query list shows in a cell, since the saved
    // record is found by it. For a configuration the first name must also be a column of the
    // table, because it is selected from there.
    QList<Typed> typed;         // what the user types for a record (a bill's detail rows included)
    // Counted before and after the save, and the count must grow by exactly one. A configuration's
    // table must hold one row after its save.
    const char *table = "";     // where the saved record lands
    // walk() also searches this text for "into project " with the blank at the end. A match makes
    // it give the user the projects in the table, so a seed that writes the statement as "into
    // project(" would leave the user's scope as it was.
    const char *seed = "";      // statements run before the object opens (";" separated)
    // After the save this table must hold exactly one row in total, not one more than before, so a
    // seed must not put rows of its own into it.
    const char *detail = "";    // a bill's detail table that gets the typed row
    // The object's doName is used as the name of the view that is counted, and the list of the
    // detail query must show that many rows. Zero skips the step.
    quint32 detailQuery = 0;    // the bill's detail query, listing that row
    const char *noSave = "";    // why the record is not saved here
    bool pg = false;            // walked on PostgreSQL too
    // Has to equal the whole text of one cell in the first level's list; a part of a cell does not
    // match. Case 386 gives "2026-11", the month of the refund and the payment in PRVD_SEED.
    const char *statShows = ""; // a text of the statistic's first level (from the records saved before)
    // Goes before the search of the seed for projects: with this set the scope is P9 alone, even
    // when the seed inserts a project.
    bool branch = false;        // the user chose project P9 at login (the project scope of rows and lists)
    // With a question here walk() expects exactly two boxes, this text and then the saved message,
    // and answers Yes to both. Without one the save is left to saveAndContinue().
    const char *ask = "";       // a question of the save, answered Yes before its message
};

// The attendance cases' staff member.
#define ATT_STAFF "delete from staff where staffId='YG-SW104';insert into staff (staffId,staffName) values ('YG-SW104','考勤员工')"

// The rent cases' project, managed by the user (the lists and pickers of the rent bills take it).
#define P8_SCOPE "delete from project where projectId='P8';insert into project (projectId, projectName, operator) values ('P8', '西区工程', '系统管理员')"

// The finance cases' project, made by the loan's seed and managed by the user (the project pickers and
// their checks take only the user's projects once a walked project form has granted one).
// The contract postings' project, managed by the user.
#define P7_SCOPE "delete from project where projectId='P7';insert into project (projectId, projectName, operator) values ('P7', '南区工程', '系统管理员')"

// The contract of one line that the contract postings claim, progress and settle.
#define P7_CONT P7_SCOPE ";" \
    "insert into projCont (projContId, contDate, projectId, contTtlAmt, isSettled) values ('HTSW-1', #2026-01-05#, 'P7', 300, '否');" \
    "insert into projContDet (projContId, projectId, subProjectId, subProjectName, price, quantity, contAmt) " \
    "values ('HTSW-1', 'P7', 'SW1', '主体', 100, 3, 300)"

// The salary cases' staff: one of the head office, one of the finance cases' project.
// (with the finance project: the user then manages every project, the head office's staff included)
#define SLRY_STAFF FIN_SCOPE ";delete from staff where staffId in ('YG-00501','YG-00502');" \
    "insert into staff (staffId, staffName, isIncumbency, isInUse, projectId, basicSalary) values ('YG-00501', '钱七', '是', '是', '00', 3000);" \
    "insert into staff (staffId, staffName, isIncumbency, isInUse, projectId, projectName, basicSalary) values ('YG-00502', '孙八', '是', '是', 'GC-0195', '财务工地', 2000)"

// The stock-in that the finance cases' payment pays.
#define FIN_INSTOCK "insert into mtrlInstock (instockId, inStockDate, projectId, providerId, totalAmount) values ('CLCG-0091', #2026-12-01#, 'GC-0195', 'WLDW-00091', 300)"

// SLRY_STAFF above already names this macro, which works because macros are expanded where the
// case table uses them and not where they are defined. The delete in front lets the scope stand
// twice in one seed: case 24 joins FIN_SCOPE and SLRY_STAFF, which begins with FIN_SCOPE again,
// and the second pass replaces the project instead of inserting it a second time.
#define FIN_SCOPE "delete from project where projectId='GC-0195';insert into project (projectId, projectName, isEnable) values ('GC-0195', '财务工地', '是')"
// A cash receipt of the finance site and its day-book row.
#define FIN_PAYIN FIN_SCOPE ";" \
    "insert into payIn (payInId, payInDate, projectId, projectName, payType, payInValue) values ('SK-SW336', #2026-12-01#, 'GC-0195', '财务工地', '现金', 500);" \
    "insert into cashDayBookRow (dayBookDate, digest, billId, tblName, projectId, projectName, debit) " \
    "values (#2026-12-01#, '收款', 'SK-SW336', 'payIn', 'GC-0195', '财务工地', 500)"

// The suppliers of the supplier bills: a material supplier, a processor, a lessor.
#define SUPPLIERS "delete from provider where providerId in ('GYS-09001','GYS-09002','GYS-09003');" \
    "insert into provider (providerId, provider) values ('GYS-09001', '东方建材');" \
    "insert into provider (providerId, provider) values ('GYS-09002', '华兴加工');" \
    "insert into provider (providerId, provider) values ('GYS-09003', '宏达租赁')"

// The supplier statistics' payables: a stock-in, a refund and a payment of one supplier over two months,
// at the head office (a project of their own would enter the project lists walked later).
#define PRVD_SEED "delete from provider where providerId='GYS-SW385';" \
    "insert into provider (providerId, provider, prvdType) values ('GYS-SW385', '远航钢材', '钢材');" \
    "delete from v_spoBill where busOrgId='GYS-SW385';" \
    "insert into v_spoBill (tblName,billDate,billType,billId,totalAmount,settleAmt,balanceAmt,busOrgId,projectId) values " \
    "('mtrlInstock',#2026-10-12#,'材料采购','CLCG-SW385',1200,0,1200,'GYS-SW385','00');" \
    "insert into v_spoBill (tblName,billDate,billType,billId,totalAmount,settleAmt,balanceAmt,busOrgId,projectId) values " \
    "('mtrlRefund',#2026-11-03#,'材料退货','CLTH-SW385',-200,null,-200,'GYS-SW385','00');" \
    "insert into v_spoBill (tblName,billDate,billType,billId,totalAmount,settleAmt,balanceAmt,busOrgId,projectId) values " \
    "('payOut',#2026-11-20#,'付款单','FKD-SW385',null,600,-600,'GYS-SW385','00')"

// The cost plans' project, chosen at login.
#define P9_SCOPE "delete from project where projectId='P9';insert into project (projectId, projectName, operator) values ('P9', '东区工程', '系统管理员')"
// The material of the cost-plan cases.
#define MCP_MTRL "delete from materialInfo where materialInfoId='M7';insert into materialInfo (materialInfoId, materialName, unit) values ('M7', '钢筋', '吨')"

// The rent cases' contract, and a rent-in of ten of its material.
#define RI_CONT P8_SCOPE ";" \
    "insert into riContract (riContractId, projectId, projectName, providerId, provider, dayCountType, isEnd) " \
    "values ('ZRHT-SW', 'P8', '西区工程', 'GYS-09003', '宏达租赁', '算头算尾', '否')"
// Names the contract ZRHT-SW and the project P8, so the cases put RI_CONT in front of it. It has
// no delete of its own, and a seed that named it twice would insert the same rent-in twice. Ten
// pieces at a rate of 1 make the quantity 10, of which the return in case 308 gives back 4.
#define RI_RENTIN "insert into mtrlRentIn (rentInId, rentInDate, riContractId, projectId, projectName, providerId, provider) " \
    "values ('ZRSW-1', #2026-12-01#, 'ZRHT-SW', 'P8', '西区工程', 'GYS-09003', '宏达租赁');" \
    "insert into mtrlRentInDet (rentInId, materialInfoId, materialName, unit, inPiece, qRate, inQtty) values ('ZRSW-1', 'M8', '钢管', '米', 10, 1, 10)"

// The after-sales cases' customer and project.
#define AS_SCOPE "delete from project where projectId='GC-0096';delete from customer where custId='KH-0096';" \
                 "insert into customer (custId, custName, operator) values ('KH-0096', '钱七', '系统管理员');" \
                 "insert into project (projectId, projectName, custId, custName, isEnable, operator) values ('GC-0096', '六号工地', 'KH-0096', '钱七', '是', '系统管理员')"
// and a complaint of it
#define AS_COMPL AS_SCOPE ";delete from custCompl where complId='KHTS-0096';" \
    "insert into custCompl (complId, complDate, custId, custName, projectId, projectName, complCtnt, solveCondit) " \
    "values ('KHTS-0096', #2026-12-01#, 'KH-0096', '钱七', 'GC-0096', '六号工地', '卫生间漏水', '未解决')"

// clang-format off
const QList<SweepCase> &sweepCases()
{
    // A static inside the function and not a global, because sweepFormsRegistered reads the list
    // during static initialisation, before main(). It is built at the first call, and the same
    // list then serves the registration, the grants of SetUp() and the walks. The registered tests
    // keep only an index into it, so it has to stay unchanged while the program runs.
    static const QList<SweepCase> cases = {
        {1,   Kind::Single, "deptName",      {{"deptName", "工程部"}, {"manager", "王经理"}}, "biDept"},
        {2,   Kind::Single, "postName",      {{"postName", "项目经理"}}, "staffPost"},
        {11,  Kind::Single, "staffAttType",  {{"staffAttType", "早班"}, {"beginTime", "6:00"}, {"endTime", "7:00"}, {"attDays", "1"}}, "staffAttCfg",
         "delete from staffAttCfg"},
        {13,  Kind::Single, "staffId",       {{"staffId", "YG-SW104"}, {"staffName", "考勤员工"}, {"staffAttType", "早班"},
                                              {"attDateTime", "2026-05-06 06:30:00"}, {"attDays", "1"}}, "staffAtt",
         ATT_STAFF},
        {14,  Kind::Stat,   "",              {}, "", ATT_STAFF ";insert into staffAtt (staffId, staffName, staffAttType, attDateTime, attDays) "
                                             "values ('YG-SW104', '考勤员工', '早班', #2026-05-06 06:30:00#, 1)", "", 0, "", false, "考勤员工"},
        {43,  Kind::Single, "custName",      {{"custName", "蓝湾花园业主"}, {"mobile", "13912345678"}}, "customer", "", "", 0, "", true},
        {392, Kind::Single, "noteTitle",     {{"noteTitle", "周一例会"}, {"noteDate", "2026-12-16"}}, "psnlNotepad"},
        {394, Kind::Single, "sortName",      {{"sortName", "工作"}}, "psnlNotepadSort"},
        {393, Kind::Single, "groupName",     {{"groupName", "供应商"}}, "psnlAddrGroup"},
        {391, Kind::Single, "psnName",       {{"psnName", "赵经理"}, {"company", "远航钢材"}, {"mobile", "13800001111"}, {"isShare", "是"}},
                                             "psnlAddrBook", "", "", 0, "", true},
        {395, Kind::Single, "custType",      {{"custType", "家装客户"}}, "custType"},
        {396, Kind::Single, "workGroup",     {{"workGroup", "木工一班"}, {"leader", "王师傅"}}, "workGroup"},
        {447, Kind::Single, "machineName",   {{"machineName", "前台考勤机"}, {"ipAddr", "192.0.2.10"}}, "attMachineInfo"},
        {399, Kind::Single, "MT1",           {{"MT1", "五金"}}, "materialType"},
        // the type as its picker fills it
        {402, Kind::Single, "materialName",  {{"materialName", "细木工板"}, {"mtrlTypeId", "7"}, {"MTId", "001000000"},
                                              {"materialType", "板材"}, {"unit", "张"}}, "materialInfo",
                                             "insert into materialType (mtrlTypeId, MTId, materialType, MT1, MT1No) values (7, '001000000', '板材', '板材', '001');"
                                             "delete from _tq_unit where unit='张';insert into _tq_unit (unit) values ('张')"},
        {407, Kind::Single, "surchargeName", {{"surchargeName", "运输费"}}, "surchargeInfo"},
        {408, Kind::Single, "solatiumName",  {{"materialName", "钢管"}, {"solatiumName", "丢失"}}, "solatiumInfo"},
        {409, Kind::Single, "stockName",     {{"stockName", "一号仓库"}}, "stockInfo"},
        {411, Kind::Single, "businessOrg",   {{"businessOrg", "海天建材"}}, "busOrg"},
        {383, Kind::Single, "provider",      {{"provider", "远航钢材"}, {"prvdType", "钢材"}}, "provider"},
        // the suppliers' payables per month, per supplier and for the stage typed (no dates: every row)
        {386, Kind::Stat,   "",              {}, "", PRVD_SEED, "", 0, "", true, "2026-11"},
        {388, Kind::Stat,   "",              {}, "", PRVD_SEED, "", 0, "", false, "远航钢材"},
        {390, Kind::Stat,   "",              {}, "", PRVD_SEED, "", 0, "", true, "远航钢材"},
        {412, Kind::Single, "acnTitleName",  {{"acnTitleName", "材料款"}, {"titleType", "支出"}}, "acnTitleType"},
        {413, Kind::Single, "accountName",   {{"accountId", "ICBC-02"}, {"accountName", "建行一般户"}}, "bankAccount"},
        {414, Kind::Single, "unit",          {{"unit", "平方米"}}, "_tq_unit"},
        {415, Kind::Single, "quotaType",     {{"quotaType", "木作"}}, "quotaType"},
        {416, Kind::Single, "levelName",     {{"levelName", "中档"}}, "levelManage"},
        {418, Kind::Single, "roleName",      {{"roleId", "R01"}, {"roleName", "材料员"}}, "kpRole"},
        {419, Kind::Single, "userName",      {{"userID", "zhang"}, {"userName", "张三"}, {"password", "Abc12345"}}, "kpUser", "", "", 0, "", true},
        {426, Kind::Single, "projectId",     {{"initQuantity", "10"}}, "initMtrlStock"},
        {3,   Kind::Bill,   "staffName",     {{"staffName", "李四"}, {"school_0", "建筑学院"}}, "staff", "", "staffEdu"},
        {45,  Kind::Bill,   "custName",      {{"custName", "甲公司"}, {"custId", "C1"}, {"consulCtnt", "客厅吊顶报价"},
                                              {"visitDate_0", "2026-12-18"}, {"visitor_0", "李四"}}, "custConsul",
                                             "insert into customer (custId, custName, operator) values ('C1', '甲公司', '系统管理员')",
                                             "custConsulDet", 47, "", true},
        // the new project's grant answered: the project enters the scope in which its parts are listed
        {50,  Kind::Bill,   "projectName",   {{"projectName", "蓝湾花园12栋"}, {"PP1_0", "客厅"}}, "project", "", "projPartDet", 52,
                                             "", false, "", false, "是否授予当前用户管理新增工程“蓝湾花园12栋”的权限？"},
        {54,  Kind::Bill,   "projectName",   {{"projectName", "一号工地"}, {"projectId", "GC-0091"}, {"staffName_0", "张三"},
                                              {"staffId_0", "YG-00091"}, {"mobile_0", "13900000091"}}, "projPsnList",
                                             "insert into project (projectId, projectName, isEnable) values ('GC-0091', '一号工地', '是');"
                                             "insert into staff (staffId, staffName, isIncumbency) values ('YG-00091', '张三', '是')",
                                             "projStaffDet", 56},
        {62,  Kind::Bill,   "projectId",     {{"projectId", "GC-0092"}, {"projectName", "二号工地"}, {"materialInfoId_0", "M7"},
                                              {"stockLower_0", "5"}}, "projMtrlInfo",
                                             "insert into project (projectId, projectName, isEnable) values ('GC-0092', '二号工地', '是');" MCP_MTRL,
                                             "projMtrlInfoDet", 64},
        {91,  Kind::Bill,   "projectName",   {{"projectName", "三号工地"}, {"projectId", "GC-0093"}, {"contTtlAmt", "100000"}}, "projCostPlan",
                                             "insert into project (projectId, projectName, isEnable) values ('GC-0093', '三号工地', '是')"},
        {116, Kind::Bill,   "projectName",   {{"projectName", "四号工地"}, {"projectId", "GC-0094"}, {"checkItem_0", "防水层"}}, "superAccep",
                                             "insert into project (projectId, projectName, isEnable) values ('GC-0094', '四号工地', '是')",
                                             "superAccepDet", 118},
        {120, Kind::Bill,   "projectName",   {{"projectName", "五号工地"}, {"projectId", "GC-0095"}, {"guaraCtnt", "墙面开裂保修"}},
                                             "guaraRepaiList",
                                             "insert into project (projectId, projectName, isEnable) values ('GC-0095', '五号工地', '是')"},
        {397, Kind::Bill,   "quotaName",     {{"quotaName", "木地板铺设"}}, "quotaInfo"},
        {159, Kind::Single, "subcontractor", {{"subcontractor", "张三班组"}}, "subcontractor", "", "", 0, "", true},
        {162, Kind::Bill,   "projectId",     {{"projectId", "P9"}, {"subcontractorId", "FBS-9001"}, {"subletType", "劳务分包"}, {"contType", "其他"}, {"subProjectName_0", "主体结构"},
                                              {"price_0", "300"}, {"quantity_0", "1"}}, "subletCont",
                                             P9_SCOPE,
                                             "subletContSubProjDet", 164, "", true, "", true},
        {168, Kind::Bill,   "subletContId",  {{"subletContId", "FBHT-1"}, {"projectId", "P9"}, {"subProjectName_0", "门窗"},
                                              {"price_0", "80"}, {"quantity_0", "1"}}, "subletContChg",
                                             "insert into subletCont (subletContId, contDate, projectId, subcontractorId, contType) values ('FBHT-1', #2026-12-01#, 'P9', 'FBS-9001', '其他')",
                                             "slCtSubProjChgDet", 170, "", true, "", true},
        {174, Kind::Bill,   "subletContId",  {{"subletContId", "FBHT-2"}, {"projectId", "P9"}, {"subcontractorId", "FBS-9001"},
                                              {"subProjectName_0", "返工"}, {"price_0", "50"}, {"quantity_0", "1"}}, "subletClaim",
                                             "insert into subletCont (subletContId, contDate, projectId, subcontractorId, contType) values ('FBHT-2', #2026-12-01#, 'P9', 'FBS-9001', '其他')",
                                             "subletClaimDet", 176, "", true, "", true},
        {93,  Kind::Bill,   "projectId",     {{"projectId", "P9"}, {"subProjectName_0", "土方开挖"}, {"price_0", "120"}, {"quantity_0", "10"}}, "projCont", "",
                                             "projContDet", 95, "", true, "", true},
        {98,  Kind::Bill,   "projContId",    {{"projContId", "GCCBHT-9"}, {"projectId", "P9"}, {"subProjectName_0", "吊顶"},
                                              {"price_0", "80"}, {"quantity_0", "1"}}, "projContChg",
                                             "insert into projCont (projContId, contDate, projectId, contTtlAmt) values ('GCCBHT-9', #2026-12-01#, 'P9', 0)",
                                             "projContChgDet", 100, "", true, "", true},
        // a measure-item contract names a measure item of its project's client contract
        {281, Kind::Bill,   "projectId",     {{"projectId", "P9"}, {"providerId", "GYS-09001"}, {"contType", "其他"}, {"subProjectName_0", "脚手架"},
                                              {"subProjectId_0", "PTZKP-9001"}, {"price_0", "100"}, {"quantity_0", "1"}}, "measureSubletCont",
                                             SUPPLIERS ";delete from project where projectId='P9';insert into project (projectId, projectName, operator) values ('P9', '东区工程', '系统管理员');"
                                             "insert into projContDet (projContId, projectId, subProjectId, subProjectName, subProjType) values ('PC-9001', 'P9', 'PTZKP-9001', '脚手架', '措施项目')",
                                             "msuSbltCntSubProjDet", 283, "", true, "", true},
        {186, Kind::Stat,   "",              {}},
        {292, Kind::Stat,   "",              {}},
        // the cost plans of project P9 chosen at login, each with one line
        {75,  Kind::Bill,   "projectId",     {{"projectId", "P9"}, {"subProjectName_0", "墙面抹灰"}, {"price_0", "100"}, {"quantity_0", "2"}},
                                             "laborCostPlan", P9_SCOPE, "laborCostPlanDet", 77, "", true, "", true},
        {78,  Kind::Bill,   "projectId",     {{"projectId", "P9"}, {"subProjectName_0", "幕墙"}, {"price_0", "300"}, {"quantity_0", "1"}},
                                             "subletCostPlan", P9_SCOPE, "subletCostPlanDet", 80, "", true, "", true},
        {81,  Kind::Bill,   "projectId",     {{"projectId", "P9"}, {"subProjectName_0", "门套加工"}, {"price_0", "50"}, {"quantity_0", "4"}},
                                             "processCostPlan", P9_SCOPE, "processCostPlanDet", 83, "", true, "", true},
        {84,  Kind::Bill,   "projectId",     {{"projectId", "P9"}, {"subProjectName_0", "脚手架"}, {"price_0", "20"}, {"quantity_0", "10"}},
                                             "measureCostPlan", P9_SCOPE, "measureCostPlanDet", 86, "", true, "", true},
        {88,  Kind::Bill,   "projectId",     {{"projectId", "P9"}, {"subProjectName_0", "办公费"}, {"price_0", "500"}, {"quantity_0", "1"}},
                                             "manageCostPlan", P9_SCOPE, "manageCostPlanDet", 90, "", true, "", true},
        // the material cost plan and a change of it, each with one line of a material of its own
        {69,  Kind::Bill,   "projectId",     {{"projectId", "P9"}, {"materialInfoId_0", "M7"}, {"materialName_0", "钢筋"}, {"price_0", "10"}, {"quantity_0", "5"}},
                                             "mtrlCostPlan", P9_SCOPE ";" MCP_MTRL, "mtrlCostPlanDet", 71, "", true, "", true},
        {72,  Kind::Bill,   "projectId",     {{"projectId", "P9"}, {"materialInfoId_0", "M7"}, {"materialName_0", "钢筋"}, {"price_0", "10"}, {"quantity_0", "-1"}},
                                             "mtrlCostPlanChg", P9_SCOPE ";" MCP_MTRL, "mtrlCostPlanChgDet", 74, "", true, "", true},
        // the project material statistics (the stock bills walked below post into their sources)
        {130, Kind::Stat,   "",              {}},
        {132, Kind::Stat,   "",              {}},
        {135, Kind::Stat,   "",              {}},
        {137, Kind::Stat,   "",              {}},
        {140, Kind::Stat,   "",              {}},
        {142, Kind::Stat,   "",              {}, "", "", "", 0, "", true},
        {144, Kind::Stat,   "",              {}},
        {145, Kind::Stat,   "",              {}},
        {146, Kind::Stat,   "",              {}, "", "", "", 0, "", true},
        {148, Kind::Stat,   "",              {}, "", "", "", 0, "", true},
        {150, Kind::Stat,   "",              {}, "", "", "", 0, "", true},
        {153, Kind::Stat,   "",              {}, "", "", "", 0, "", true},
        {155, Kind::Stat,   "",              {}, "", "", "", 0, "", true},
        // the after-sales records of a customer's project
        {432, Kind::Single, "projectName",   {{"projectName", "六号工地"}, {"projectId", "GC-0096"}, {"custId", "KH-0096"}, {"custName", "钱七"},
                                              {"complCtnt", "卫生间漏水"}}, "custCompl", AS_SCOPE, "", 0, "", true},
        {434, Kind::Single, "complId",       {{"complId", "KHTS-0096"}, {"maintainer", "孙师傅"}, {"mainteCtnt", "更换防水层"}}, "mainteRecord",
                                             AS_COMPL,
                                             "", 0, "", true},
        {435, Kind::Single, "projectName",   {{"projectName", "六号工地"}, {"projectId", "GC-0096"}, {"custId", "KH-0096"}, {"custName", "钱七"},
                                              {"remarks", "师傅很负责"}}, "aftSalSurv", AS_SCOPE, "", 0, "", true},
        {123, Kind::Stat,   "",              {}},
        {126, Kind::Stat,   "",              {}},
        // (the statistics of the cases' projects take them into the user's scope: a project form walked before
        // leaves the user only its own project)
        {436, Kind::Stat,   "",              {}, "", AS_COMPL, "", 0, "", false, "钱七"},
        // the stock bills, each with one line of a material (the project P9 chosen at login, the seed's material)
        {221, Kind::Bill,   "projectName",   {{"projectName", "东区工程"}, {"projectId", "P9"}, {"providerId", "GYS-09001"},
                                              {"materialInfoId_0", "M1"}, {"materialName_0", "水泥"}, {"price_0", "300"}, {"quantity_0", "2"}},
                                             "mtrlInstock", SUPPLIERS, "mtrlInstockDetail", 223, "", false, "", true},
        {243, Kind::Bill,   "srcProjName",   {{"srcProjName", "东区工程"}, {"srcProjId", "P9"}, {"desProjName", "公司总部"}, {"desProjId", "00"},
                                              {"materialInfoId_0", "M1"}, {"materialName_0", "水泥"}, {"preInPrice_0", "300"}, {"quantity_0", "1"}},
                                             "mtrlMove", "", "mtrlMoveDetail", 245, "", false, "", true},
        {246, Kind::Bill,   "projectName",   {{"projectName", "东区工程"}, {"projectId", "P9"}, {"subcontractor", "王五班组"},
                                              {"materialInfoId_0", "M1"}, {"materialName_0", "水泥"}, {"preInPrice_0", "300"}, {"quantity_0", "1"}},
                                             "mtrlConsume", "", "mtrlConsumeDetail", 248, "", false, "", true},
        {249, Kind::Bill,   "projectName",   {{"projectName", "东区工程"}, {"projectId", "P9"},
                                              {"materialInfoId_0", "M1"}, {"materialName_0", "水泥"}, {"preInPrice_0", "300"}, {"quantity_0", "1"}},
                                             "mtrlReturnInstock", "", "mtrlReturnInStockDetail", 251, "", false, "", true},
        {252, Kind::Bill,   "projectName",   {{"projectName", "东区工程"}, {"projectId", "P9"},
                                              {"materialInfoId_0", "M1"}, {"materialName_0", "水泥"}, {"preInPrice_0", "300"}, {"quantity_0", "1"}},
                                             "mtrlLoss", "", "mtrlLossDetail", 254, "", false, "", true},
        {261, Kind::Bill,   "projectName",   {{"projectName", "东区工程"}, {"projectId", "P9"}, {"providerId", "GYS-09001"},
                                              {"materialInfoId_0", "M1"}, {"materialName_0", "水泥"}, {"price_0", "300"}, {"quantity_0", "1"}},
                                             "mtrlRefund", SUPPLIERS, "mtrlRefundDetail", 263, "", false, "", true},
        // processing: a contract with a processed-goods row, a requisition of raw material, a delivery of processed goods
        {225, Kind::Bill,   "projectName",   {{"projectName", "东区工程"}, {"projectId", "P9"}, {"providerId", "GYS-09002"},
                                              {"subProjectName_0", "门窗加工"}, {"price_0", "50"}, {"quantity_0", "2"}},
                                             "mtrlProcessCont", SUPPLIERS, "processSubProjDet", 228, "", false, "", true},
        {230, Kind::Bill,   "projectName",   {{"projectName", "东区工程"}, {"projectId", "P9"},
                                              {"orgMaterialInfoId_0", "M1"}, {"orgMaterialName_0", "水泥"}, {"price_0", "300"}, {"quantity_0", "1"}},
                                             "orgMtrlDelivery", "", "orgMtrlDeliveryDet", 232, "", false, "", true},
        {234, Kind::Bill,   "projectName",   {{"projectName", "东区工程"}, {"projectId", "P9"}, {"providerId", "GYS-09002"},
                                              {"subProjectName_0", "门窗加工"}, {"price_0", "50"}, {"quantity_0", "2"}},
                                             "finishedDelivery", SUPPLIERS, "finishedDeliveryDet", 236, "", false, "", true},
        // the purchase chain: a take-off list of each kind, a plan, a contract
        {191, Kind::Bill,   "projectName",   {{"projectName", "东区工程"}, {"projectId", "P9"},
                                              {"materialInfoId_0", "M1"}, {"materialName_0", "水泥"}, {"price_0", "300"}, {"quantity_0", "1"}},
                                             "WJFrwdPrcasList", "", "WJFrwdPrcasListDet", 193, "", false, "", true},
        {194, Kind::Bill,   "projectName",   {{"projectName", "东区工程"}, {"projectId", "P9"},
                                              {"materialInfoId_0", "M1"}, {"materialName_0", "水泥"}, {"price_0", "300"}, {"quantity_0", "1"}},
                                             "BCFrwdPrcasList", "", "BCFrwdPrcasListDet", 196, "", false, "", true},
        {197, Kind::Bill,   "projectName",   {{"projectName", "东区工程"}, {"projectId", "P9"},
                                              {"materialInfoId_0", "M1"}, {"materialName_0", "水泥"}, {"price_0", "300"}, {"quantity_0", "1"}},
                                             "XCFrwdPrcasList", "", "XCFrwdPrcasListDet", 199, "", false, "", true},
        {200, Kind::Bill,   "projectName",   {{"projectName", "东区工程"}, {"projectId", "P9"},
                                              {"materialInfoId_0", "M1"}, {"materialName_0", "水泥"}, {"price_0", "300"}, {"quantity_0", "1"}},
                                             "JLFrwdPrcasList", "", "JLFrwdPrcasListDet", 202, "", false, "", true},
        {203, Kind::Bill,   "projectName",   {{"projectName", "东区工程"}, {"projectId", "P9"},
                                              {"materialInfoId_0", "M1"}, {"materialName_0", "水泥"}, {"price_0", "300"}, {"quantity_0", "1"}},
                                             "JGFrwdPrcasList", "", "JGFrwdPrcasListDet", 205, "", false, "", true},
        {206, Kind::Bill,   "projectName",   {{"projectName", "东区工程"}, {"projectId", "P9"},
                                              {"materialInfoId_0", "M1"}, {"materialName_0", "水泥"}, {"price_0", "300"}, {"quantity_0", "1"}},
                                             "FBFrwdPrcasList", "", "FBFrwdPrcasListDet", 208, "", false, "", true},
        {209, Kind::Bill,   "projectName",   {{"projectName", "东区工程"}, {"projectId", "P9"},
                                              {"materialInfoId_0", "M1"}, {"materialName_0", "水泥"}, {"price_0", "300"}, {"quantity_0", "1"}},
                                             "QTFrwdPrcasList", "", "QTFrwdPrcasListDet", 211, "", false, "", true},
        {214, Kind::Bill,   "projectName",   {{"projectName", "东区工程"}, {"projectId", "P9"},
                                              {"materialInfoId_0", "M1"}, {"materialName_0", "水泥"}, {"price_0", "300"}, {"quantity_0", "1"}},
                                             "mtrlPurchasePlan", "", "mtrlPurchasePlanDet", 216, "", false, "", true},
        {217, Kind::Bill,   "projectName",   {{"projectName", "东区工程"}, {"projectId", "P9"}, {"providerId", "GYS-09001"},
                                              {"materialInfoId_0", "M1"}, {"materialName_0", "水泥"}, {"price_0", "300"}, {"quantity_0", "1"}},
                                             "mtrlPurCont", SUPPLIERS, "mtrlPurContDet", 219, "", false, "", true},
        // a stocktaking of the project's stock (it seals the project's bills of the day)
        {255, Kind::Bill,   "projectName",   {{"projectName", "东区工程"}, {"projectId", "P9"}, {"stockName", "一号仓库"},
                                              {"materialInfoId_0", "M1"}, {"materialName_0", "水泥"}, {"preInPrice_0", "300"}, {"realQtty_0", "1"}},
                                             "mtrlStockInvt", "insert into stockInfo (stockName) values ('一号仓库')", "mtrlStockInvtDet", 257, "", false, "", true},
        // its statistic: the stocktaking, its material types and lines
        {258, Kind::Stat,   "",              {}, "", "insert into mtrlStockInvt (invtId, invtDate, projectId, projectName, stockName) "
                                             "values ('PD-SW258', #2026-12-01#, 'P9', '东区工程', '一号仓库')", "", 0, "", false, "东区工程", true},
        // the rent module: a contract with a price row, a rent-in and a return of its material, a stop bill
        {295, Kind::Bill,   "projectName",   {{"projectName", "西区工程"}, {"projectId", "P8"}, {"providerId", "GYS-09003"}, {"provider", "宏达租赁"},
                                              {"materialName_0", "钢管"}, {"rentPrice_0", "0.05"}}, "riContract",
                                             SUPPLIERS ";" P8_SCOPE,
                                             "RIPriceDet", 297},
        {303, Kind::Bill,   "riContractId",  {{"riContractId", "ZRHT-SW"}, {"projectId", "P8"}, {"projectName", "西区工程"},
                                              {"materialInfoId_0", "M8"}, {"materialName_0", "钢管"}, {"inPiece_0", "10"}, {"inQtty_0", "10"}},
                                             "mtrlRentIn", RI_CONT,
                                             "mtrlRentInDet", 305},
        {308, Kind::Bill,   "riContractId",  {{"riContractId", "ZRHT-SW"}, {"projectId", "P8"}, {"projectName", "西区工程"},
                                              {"materialInfoId_0", "M8"}, {"materialName_0", "钢管"}, {"outPiece_0", "4"}, {"outQtty_0", "4"}},
                                             "RIReturn", RI_CONT ";" RI_RENTIN, "RIReturnDet", 310},
        {315, Kind::Single, "riContractId",  {{"riContractId", "ZRHT-SW"}, {"projectId", "P8"}, {"projectName", "西区工程"},
                                              {"beginDate", "2027-01-20"}, {"endDate", "2027-01-25"}}, "RIStopBill", RI_CONT ";" RI_RENTIN},
        // the contract postings on a contract of one line: a claim of that line, a progress bill and a settlement whose
        // rows the contract loads, the statistic over them
        {102, Kind::Bill,   "projContId",    {{"projContId", "HTSW-1"}, {"projectId", "P7"}, {"subProjectName_0", "主体"},
                                              {"price_0", "10"}, {"quantity_0", "2"}}, "projClaim", P7_CONT,
                                             "projClaimDet", 104},
        {107, Kind::Bill,   "projContId",    {{"projContId", "HTSW-1"}, {"projectId", "P7"}, {"prgAmt_0", "100"}}, "projPrg", P7_CONT, "projPrgDet", 109},
        {111, Kind::Bill,   "projContId",    {{"projContId", "HTSW-1"}, {"projectId", "P7"}}, "projSettle", P7_CONT, "projSettleDet", 113},
        {114, Kind::Stat,   "",              {}, "", P7_CONT, "", 0, "", false, "南区工程"},
        {68,  Kind::Config, "laborUse",      {{"laborUse", "是"}}, "costPlanCfg"},
        {189, Kind::Config, "stockNumUse",   {{"stockNumUse", "是"}}, "mtrlManageCfg"},
        {417, Kind::Config, "corpName",      {{"corpName", "蓝湾装饰工程有限公司"}}, "sysInfo", "", "", 0, "", true},
        {48,  Kind::Stat,   "",              {}, "", "insert into customer (custId, custName, operator) values ('C1', '甲公司', '系统管理员');"
                                             "insert into custConsul (custConsulId, consulDate, custId, custName, consulCtnt) "
                                             "values ('ZX-SW48', #2026-12-18#, 'C1', '甲公司', '客厅吊顶报价')", "", 0, "", false, "甲公司"},
        // the project costs for the user who chose P9 at login: its rows only, on both engines
        {121, Kind::Stat,   "",              {}, "", "insert into v_dayProjCost (tblName,costDate,billType,billId,projectId,actCost,laborCost) "
                                                     "values ('projClaim',#2026-12-01#,'工程承包索赔','GCSP-9','P9',100,100)", "", 0, "", true, "P9", true},
        {375, Kind::Stat,   "",              {}, "", "", "", 0, "", true},
        // the purchase and stock statistics; 269 over a ledger row of its own
        {264, Kind::Stat,   "",              {}},
        {267, Kind::Stat,   "",              {}},
        {269, Kind::Stat,   "",              {}, "", "delete from v_mtrlBill where billId='SW-0269';insert into v_mtrlBill (tblName,stockDate,billType,"
                                             "billId,inQtty,outQtty,addQtty,materialInfoId,projectId,stockName,materialname,spec,unit,price) values "
                                             "('mtrlInstock',#2026-11-02#,'材料入库','SW-0269',5,0,5,'SWM-0269','00','总库','扫描钢管','Φ48','根',12)",
                                             "", 0, "", true, "扫描钢管"},
        {272, Kind::Stat,   "",              {}},
        {275, Kind::Stat,   "",              {}},
        {278, Kind::Stat,   "",              {}},
        {279, Kind::Stat,   "",              {}},
        // the project and company day books by month and by stage
        {367, Kind::Stat,   "",              {}},
        {370, Kind::Stat,   "",              {}},
        {371, Kind::Stat,   "",              {}},
        {374, Kind::Stat,   "",              {}},
        {378, Kind::Stat,   "",              {}},
        {379, Kind::Stat,   "",              {}, "", "", "", 0, "", true},
        {382, Kind::Stat,   "",              {}},
        {317, Kind::Stat,   "",              {}, "", RI_CONT ";" RI_RENTIN, "", 0, "", false, "西区工程"},
        {320, Kind::Stat,   "",              {}, "", RI_CONT ";" RI_RENTIN, "", 0, "", false, "西区工程"},
        {355, Kind::Single, "provider",      {{"provider", "远航建材"}, {"providerId", "WLDW-00091"}, {"orgType", "供应商"}, {"projectId", "GC-0195"},
                                              {"projectName", "财务工地"}, {"payType", "现金"}, {"lendValue", "100"}}, "lend",
                                             "delete from project where projectId in ('GC-0195','GC-0196');"
                                             "insert into project (projectId, projectName, isEnable) values ('GC-0195', '财务工地', '是');"
                                             "insert into project (projectId, projectName, isEnable) values ('GC-0196', '财务二号工地', '是');"
                                             FIN_INSTOCK,
                                             "", 0, "", true},
        {356, Kind::Single, "provider",      {{"provider", "远航建材"}, {"providerId", "WLDW-00091"}, {"orgType", "供应商"}, {"projectId", "GC-0195"},
                                              {"projectName", "财务工地"}, {"payType", "现金"}, {"repayValue", "60"}, {"totalAmount", "60"}}, "repay", FIN_SCOPE},
        {321, Kind::Bill,   "projectName",   {{"projectName", "财务工地"}, {"projectId", "GC-0195"}, {"provider", "远航建材"}, {"providerId", "WLDW-00091"},
                                              {"payType", "现金"}, {"payOutValue", "100"}, {"billId_0", "CLCG-0091"}, {"payAmt_0", "100"}},
                                             "payOut", FIN_SCOPE ";" FIN_INSTOCK, "payOutDet1", 323, "", true},
        {335, Kind::Single, "projectName",   {{"projectName", "财务工地"}, {"projectId", "GC-0195"}, {"payType", "现金"}, {"payInValue", "500"}}, "payIn",
                                             FIN_SCOPE, "", 0, "", true},
        {343, Kind::Bill,   "projectName",   {{"projectName", "财务工地"}, {"projectId", "GC-0195"}, {"titleName", "其他"}, {"payType", "现金"},
                                              {"payValue", "50"}, {"payedAmount", "50"}}, "otherPayOut", FIN_SCOPE},
        {346, Kind::Single, "projectName",   {{"projectName", "财务工地"}, {"projectId", "GC-0195"}, {"payType", "现金"}, {"taxValue", "20"}}, "taxFee", FIN_SCOPE},
        {361, Kind::Single, "accountId",     {{"accountId", "ICBC-01"}, {"amount", "30"}}, "collection"},
        {362, Kind::Single, "accountId",     {{"accountId", "ICBC-01"}, {"amount", "10"}}, "deposit"},
        {365, Kind::Single, "srcProjId",     {{"srcProjId", "GC-0195"}, {"vireAmount", "5"}, {"srcProjName", "财务工地"}, {"desProjId", "GC-0196"},
                                              {"desProjName", "财务二号工地"}}, "virement", FIN_SCOPE, "", 0, "", true},
        {366, Kind::Single, "projectName",   {{"projectName", "财务工地"}, {"projectId", "GC-0195"}, {"adjustAmount", "3"}}, "balanceAdjust", FIN_SCOPE},
        {334, Kind::Single, "projectName",   {{"projectName", "财务工地"}, {"projectId", "GC-0195"}, {"provider", "远航建材"}, {"providerId", "WLDW-00091"},
                                              {"debtAmount", "15"}}, "debtRelief", FIN_SCOPE},
        {429, Kind::Single, "projectName",   {{"projectName", "财务工地"}, {"projectId", "GC-0195"}, {"initCash", "1000"}}, "initCash", FIN_SCOPE, "", 0, "", true},
        {430, Kind::Single, "projectName",   {{"accountId", "ICBC-01"}, {"projectName", "财务工地"}, {"projectId", "GC-0195"}, {"initDeposit", "2000"}},
                                             "initDeposit", FIN_SCOPE},
        {427, Kind::Single, "projectId",     {{"projectId", "GC-0195"}, {"providerId", "WLDW-00091"}, {"initPayInAmt", "800"}},
                                             "initSPI", FIN_SCOPE},
        {428, Kind::Single, "projectId",     {{"projectId", "GC-0195"}, {"providerId", "WLDW-00091"}, {"initPayOutAmt", "600"}},
                                             "initSPO", FIN_SCOPE},
        {431, Kind::Single, "projectName",   {{"projectName", "财务工地"}, {"projectId", "GC-0195"}, {"actCost", "100"}}, "initProjectStat", FIN_SCOPE},
        {357, Kind::Stat,   "",              {}},
        {359, Kind::Stat,   "",              {}},
        // labour workers: a day wage of today, a work order, a workload priced by that wage, a payment, a deduction
        {31,  Kind::Bill,   "projectName",   {{"projectName", "财务工地"}, {"projectId", "GC-0195"}, {"beginDate", "2026-01-01"},
                                              {"endDate", "2027-12-31"}, {"staffId_0", "YG-00391"},
                                              {"staffName_0", "赵六"}, {"daySalary_0", "200"}}, "workerDaySalary",
                                             FIN_SCOPE ";delete from staff where staffId='YG-00391';"
                                             "insert into staff (staffId, staffName, isIncumbency, projectId, projectName) values ('YG-00391', '赵六', '是', 'GC-0195', '财务工地')",
                                             "workerDaySalaryDet", 33},
        {34,  Kind::Single, "projectName",   {{"projectName", "财务工地"}, {"projectId", "GC-0195"}, {"budgetAmount", "1000"}}, "giveWork", FIN_SCOPE},
        {35,  Kind::Single, "staffId",       {{"staffId", "YG-00391"}, {"staffName", "赵六"}, {"projectName", "财务工地"}, {"projectId", "GC-0195"},
                                              {"peon", "1.5"}, {"job", "20"}}, "workload", FIN_SCOPE ";"
                                             "insert into workerDaySalary (workerDaySalaryId, projectId, projectName, beginDate, endDate) "
                                             "values ('RGZ-SW35', 'GC-0195', '财务工地', #2026-01-01#, #2027-12-31#);"
                                             "insert into workerDaySalaryDet (workerDaySalaryId, staffId, staffName, daySalary) values ('RGZ-SW35', 'YG-00391', '赵六', 200)"},
        {36,  Kind::Single, "projectName",   {{"staffId", "YG-00391"}, {"staffName", "赵六"}, {"projectName", "财务工地"}, {"projectId", "GC-0195"},
                                              {"payWorkerAmount", "100"}}, "payWorker", FIN_SCOPE},
        {37,  Kind::Single, "projectName",   {{"staffId", "YG-00391"}, {"staffName", "赵六"}, {"projectName", "财务工地"}, {"projectId", "GC-0195"},
                                              {"deductAmount", "10"}}, "deductWorker", FIN_SCOPE},
        // salaries: an adjustment, a reward, a head-office and a project salary bill of this month
        {17,  Kind::Single, "staffId",       {{"staffId", "YG-00501"}, {"staffName", "钱七"}, {"behinAdjSala", "3500"}}, "salaryAdjust", SLRY_STAFF},
        {18,  Kind::Single, "staffId",       {{"staffId", "YG-00501"}, {"staffName", "钱七"}, {"rewarAmount", "100"}}, "rewarAndPunish", SLRY_STAFF},
        {19,  Kind::Bill,   "salaryMonth",   {{"salaryMonth", "2026-11"}, {"staffId_0", "YG-00501"}, {"staffName_0", "钱七"}, {"paySlry_0", "3000"}},
                                             "staffSalary", SLRY_STAFF ";update staff set isInUse='否' where staffId<>'YG-00501'", "staffSalaryDet", 21},
        {24,  Kind::Bill,   "projectName",   {{"projectName", "财务工地"}, {"projectId", "GC-0195"}, {"salaryMonth", "2026-11"},
                                              {"staffId_0", "YG-00502"}, {"staffName_0", "孙八"}, {"paySlry_0", "2000"}},
                                             "projStaffSalary", FIN_SCOPE ";" SLRY_STAFF, "projStaffSalaryDet", 26},
        // the salary statistics: the month of the two bills above, every staff member
        {27,  Kind::Stat,   "",              {}, "", "insert into staffSalary (staffSalaryId, salaryMonth) values ('GZ-SW27', '2026-11');"
                                             "insert into staffSalaryDet (staffSalaryId, staffId, staffName, paySlry) values ('GZ-SW27', 'YG-00501', '钱七', 3000)",
                                             "", 0, "", false, "2026-11"},
        {29,  Kind::Stat,   "",              {}, "", SLRY_STAFF, "", 0, "", false, "钱七"},
        {38,  Kind::Stat,   "",              {}},
        {41,  Kind::Stat,   "",              {}},
        {330, Kind::Stat,   "",              {}, "", FIN_SCOPE ";" FIN_INSTOCK ";"
                                             "insert into v_spoBill (tblName,billDate,billType,billId,totalAmount,settleAmt,balanceAmt,busOrgId,projectId) "
                                             "values ('mtrlInstock',#2026-12-01#,'材料采购','CLCG-0091',300,0,300,'WLDW-00091','GC-0195')", "", 0, "", false, "远航建材"},
        {336, Kind::Stat,   "",              {}, "", FIN_PAYIN, "", 0, "", true, "财务工地"},
        {339, Kind::Stat,   "",              {}, "", FIN_SCOPE ";"
                                             "insert into v_spiBill (tblName,billDate,billType,billId,totalAmount,settleAmt,balanceAmt,custId,projectId) "
                                             "values ('lend',#2026-12-01#,'借出款','JCK-SW339',100,0,100,'WLDW-00091','GC-0195')", "", 0, "", false, "远航建材"},
        {347, Kind::Stat,   "",              {}, "", "", "", 0, "", true},
        {350, Kind::Stat,   "",              {}},
        {351, Kind::Stat,   "",              {}, "", FIN_PAYIN, "", 0, "", true, "财务工地"},
        {353, Kind::Stat,   "",              {}, "", FIN_PAYIN, "", 0, "", false, "财务工地"},
    };
    return cases;
}
// Objects with field definitions and no form of their own that this sweep reaches elsewhere, or
// not at all yet, and why.
const QList<std::pair<quint32, const char *>> &notWalked()
{
    // EveryDefinedObjectIsAccountedFor reads these rows. An object that gets a case of its own, or
    // becomes a detail or detail query of a walked one, has to leave this list, or that test fails
    // and prints the reason given here. The reason has no other use in the code, so it may be
    // worded freely.
    static const QList<std::pair<quint32, const char *>> rows = {
        {6, "a linked-record source, listed by the record picker"},   {7, "a linked-record source"},
        {8, "a linked-record source"},                                 {9, "a linked-record source"},
        {23, "the allocation rows' query, a second detail query of bill 19"},
        {44, "a linked-record source"},                                {53, "a linked-record source"},
        {67, "a linked-record source"},                                {400, "a linked-record source"},
        {401, "a linked-record source"},                               {403, "a linked-record source"},
        {404, "a linked-record source"},                               {405, "a linked-record source"},
        {406, "a linked-record source"},                               {410, "a linked-record source"},
        {420, "a linked-record source"},
        {237, "a linked-record source of the transfer"},              {238, "a linked-record source of the transfer"},
        {239, "a linked-record source of the transfer"},              {240, "a linked-record source of the transfer"},
        {241, "a linked-record source of the transfer"},              {242, "a linked-record source of the transfer"},
        {325, "the loan offsets' query, a second detail query of bill 321"},
        {345, "the loan offsets' query of the other payment 343"},
        {363, "a linked-record source of the transfer"},               {364, "a linked-record source of the transfer"},
        {354, "a linked-record source of the receipt"},
        {348, "the income and expense by day, a level of no statistic"},
        {352, "the projects' income and expense by day, a level of no statistic"},
        {326, "a linked-record source"},                               {327, "a linked-record source"},
        {328, "a linked-record source"},                               {329, "a linked-record source"},
        {422, "the bills' own settings, read by the bill views"},
        {423, "the bills' attachments, read by the bill views"},
        {424, "the bills' approval records, read by the bill views"},
        {425, "the approvals list of the navigation bar"},
        {96, "a linked-record source"},                                {97, "a linked-record source"},
        {106, "a linked-record source"},
        {87, "a linked-record source of the management plans"},       {433, "a linked-record source of the after-sales records"},
        {101, "a linked-record source of the claim rows"},
        {105, "the contracts' cumulated lines, loaded by the progress bills"},
        {110, "the contracts' lines to settle, loaded by the settlements"},
        {384, "the supplier types, a linked-record source"},
        {160, "a linked-record source"},                               {161, "a linked-record source"},
        {167, "a linked-record source"},                               {173, "a linked-record source"},
        {177, "the contracts' cumulated rows, read by the progress bills"},
        {178, "a linked-record source"},
        {179, "walked from the frame by subletprg_pagetest (its rows come from the contract's auto-load)"},
        {180, "the rows of bill 179"},                                  {184, "the rows of bill 183"},
        {181, "the progress rows' query, walked by subletprg_pagetest"},
        {182, "the settlement's auto-load source"},
        {183, "walked from the frame by subletprg_pagetest (its rows come from the contract's auto-load)"},
        {185, "the settlement rows' query, a detail query of bill 183"},
        {280, "a linked-record source of the measure-item contract rows"},
        {284, "the measure-item contracts' rows, read by the progress bills"},
        {285, "walked from the frame by subletprg_pagetest (its rows come from the contract's auto-load)"},
        {286, "the rows of bill 285"},                                  {290, "the rows of bill 289"},
        {287, "the measure-item progress rows' query, a detail query of bill 285"},
        {288, "the measure-item settlement's auto-load source"},
        {289, "walked from the frame by subletprg_pagetest (its rows come from the contract's auto-load)"},
        {291, "the measure-item settlement rows' query, a detail query of bill 289"},
        {166, "the contracts' material rows' query, a second detail query of bill 162"},
        {172, "the changes' material rows' query, a second detail query of bill 168"},
        {444, "a log, viewed only: listed by backup_pagetest"},       {445, "a log, viewed only: listed by backup_pagetest"},
        {59, "a linked-record source"},                                {60, "a linked-record source"},
        {61, "a linked-record source"},                                {66, "a linked-record source"},
        {92, "a linked-record source"},                                {119, "a linked-record source"},
        {58, "the labour rows' detail query, beside the managers' (56) that the staff list's walk lists"},
        {299, "the contract's compensation prices' query, a second detail query of bill 295"},
        {301, "the contract's surcharge prices' query, a third detail query of bill 295"},
        {302, "a linked-record source of the rent bills"},
        {307, "the rent-in's surcharges' query, a second detail query of bill 303"},
        {312, "the return's compensation rows' query, a second detail query of bill 308"},
        {314, "the return's surcharges' query, a third detail query of bill 308"},
        {316, "the settlement record, shown by the rent settlement view"},
        {224, "a linked-record source of the processing bills"},      {233, "a linked-record source of the delivery lines"},
        {229, "the raw materials' query, a second detail query of bill 225"},
        {212, "a linked-record source of the purchase plans"},         {213, "the take-off lines of every kind, read by the purchase control"},
        {220, "a linked-record source of the stock-in bills"},
    };
    return rows;
}
// clang-format on

// The objects with field definitions in the build.
QList<quint32> definedObjects(const QString &appFolder)
{
    // A defined object has a name in g_arrViewAttr and a file of that name, without an extension,
    // in the application's datadefine folder. Counting starts at 1 because 0 stands for "no
    // object", as in the unused places of detailDO.
    QList<quint32> out;
    for (quint32 d = 1; d < KP_DO_COUNT; ++d)
        if (!g_arrViewAttr[d].doName.isEmpty() && QFile::exists(appFolder + u"/datadefine/"_s + g_arrViewAttr[d].doName))
            out << d;
    return out;
}

// The objects whose definitions the sources hold (data/fields).
int sourceDefinitionCount()
{
    // Same loop and same name test as definedObjects(), but over the .fld sources under
    // KP_SOURCE_DIR. Two tests compare this number with the built definitions, so a source that
    // was not built shows up as a difference of one. The variable has to point at the source tree,
    // since nothing else tells the function where to look.
    int n = 0;
    for (quint32 d = 1; d < KP_DO_COUNT; ++d)
        if (!g_arrViewAttr[d].doName.isEmpty()
            && QFile::exists(qEnvironmentVariable("KP_SOURCE_DIR") + u"/data/fields/"_s + g_arrViewAttr[d].doName + u".fld"_s))
            ++n;
    return n;
}

// Serves two kinds of test. The TEST_P cases below run on it once per engine, and SweepForm
// derives from it to walk one form. The steps that can be shared are methods here: openCase()
// gives the view, the check methods and enter() work on that view, and walk() sets their order.
// Failures inside the helpers are mostly EXPECTs, so a walk goes on after a fault and reports the
// later ones too.
class SweepPage : public kp::test::FramePageTest
{
protected:
    // Every test gets the rights for the objects of all the cases and not just for its own, so
    // that the frame is the same for each form. The base frame is made first; the view templates,
    // hookers and form environment set after it are taken back in TearDown().
    void SetUp() override
    {
        // A plain list, in which an object may stand several times when it is both a case and the
        // detail of another one.
        QList<quint32> granted;
        for (const SweepCase &c : sweepCases()) {
            granted << c.doid;
            // detailDO has a fixed number of places, and zeros mark the unused ones. They are left
            // out so that no right is asked for object 0.
            for (quint32 d : g_arrViewAttr[c.doid].detailDO)
                if (d)
                    granted << d;
            // A statistic may take its levels from another object. That object and its details
            // then need rights too, or the result page would be opened without the right to read
            // its levels. A statistic that names itself is already covered above.
            if (const quint32 s = g_arrViewAttr[c.doid].statDO; s && s != c.doid) {
                granted << s;
                for (quint32 d : g_arrViewAttr[s].detailDO)
                    if (d)
                        granted << d;
            }
        }
        // Opens the frame at 1440x900, the larger of the two sizes that checkLayout() tries and
        // the one it goes back to.
        SetUpSeededFrame(u"sweep"_s, granted, 1440, 900);
        // A skip or a fatal failure inside SetUpSeededFrame() ends only that function and not this
        // one. Without the test the lines below would go on without a working frame.
        if (IsSkipped() || HasFatalFailure())
            return;
        // PostgreSQL as a workstation of the direct run mode reaches it (no login server)
        if (pg())
            g_nRunMode = 1;
        // The view class is given by its name as text. The walk depends on both registrations:
        // openCase() expects a view for the configuration and statistic objects, and the statistic
        // branch casts that view to CLVStatView.
        KP_SetCoreTemplate(KP_VK_CONFIG, new CKpCoreMDTemplate(KP_VK_CONFIG, u"CConfigView"_s));
        KP_SetCoreTemplate(KP_VK_STAT, new CKpCoreMDTemplate(KP_VK_STAT, u"CLVStatView"_s));
        // the users and the roles have the framework's own hooker, as the program installs it
        savedUserDO = {g_nUserDOID, g_nRoleDOID};
        // Overwritten only after the line above has kept the old pair, which TearDown() writes
        // back. The numbers are those of the user and role forms in the case table.
        g_nUserDOID = kUserDO;
        g_nRoleDOID = kRoleDO;
        // The global table now points at members of this fixture. The pointers have to be cleared
        // before the fixture is destroyed, which TearDown() does for both objects.
        g_arrViewAttr[kUserDO].hooker = &userHooker;
        g_arrViewAttr[kRoleDO].hooker = &roleHooker;
        // the program's product: projects are the branch object
        programEnv.soDOID = 50;
        programEnv.showCapsSum = 1;
        // Hands over the address of a member, so it may be called early only because TearDown()
        // sets the environment back to null while the member still exists.
        KP_SetFormEnv(&programEnv);
    }
    // Takes back what SetUp() put into global state, since the next test in the process starts
    // from the same globals. The form environment and the two templates go first, then the base
    // closes the frame, and only then are the hookers and the two object ids reset.
    void TearDown() override
    {
        KP_SetFormEnv(nullptr);
        KP_SetCoreTemplate(KP_VK_CONFIG, nullptr);
        KP_SetCoreTemplate(KP_VK_STAT, nullptr);
        // The user and role objects still have their hookers while the base takes the frame down;
        // the pointers are cleared right after it.
        FramePageTest::TearDown();
        g_arrViewAttr[kUserDO].hooker = nullptr;
        g_arrViewAttr[kRoleDO].hooker = nullptr;
        // first is the user object's id and second the role object's, in the order in which
        // SetUp() stored them.
        g_nUserDOID = savedUserDO.first;
        g_nRoleDOID = savedUserDO.second;
    }
    // Must match the rows for kpUser (419) and kpRole (418) in sweepCases(), since it is those two
    // forms that need the hookers.
    static constexpr quint32 kUserDO = 419, kRoleDO = 418;
    // Held by value in the fixture, so they live exactly as long as one test. g_arrViewAttr holds
    // plain pointers to them in between.
    CKpUserHooker userHooker{1}, roleHooker{0};
    std::pair<quint32, quint32> savedUserDO;
    KpFormEnv programEnv;

    // What the run log holds beyond `from` bytes.
    QString logSince(qint64 from) const
    {
        // The offset counts bytes, and the file is opened without text translation so that seek()
        // lands where logSize() measured. The part after it is decoded only once it is read. A
        // file that cannot be opened, or that has not grown past the offset, gives an empty
        // string.
        QFile f(log->GetPath());
        if (!f.open(QIODevice::ReadOnly) || f.size() <= from)
            return QString();
        f.seek(from);
        return QString::fromLocal8Bit(f.readAll());
    }
    // Taken before a walk as the mark for logSince(). For a log that does not exist yet the size
    // is 0, and whatever is written later then counts as new.
    qint64 logSize() const { return QFile(log->GetPath()).size(); }

    int count(const char *table)
    {
        // The name goes into the statement as it is, so a view works as well as a table; walk()
        // also counts the views of the detail queries this way. If the select gives no row,
        // value(0) is an empty string and the result is 0.
        return rows(u"select count(*) from "_s + QLatin1String(table)).value(0).toInt();
    }
    // "query" with the page's query-all entry; the list's rows once `expected` stand or the load ended.
    int queryList(CCtrlAndWBView *v, int expected)
    {
        // Clearing comes first, because a value left in the form would act as a condition and
        // shorten the list.
        js(v, u"onClear(true);onQuery(1,1)"_s);
        // The page mode alone is not enough: the view may be in query mode while its list is still
        // loading. Load state 0 is treated as "not loaded yet", here as in checkPickers().
        EXPECT_TRUE(pumpUntil([&] { return v->m_nCurrMode == KP_PM_QUERY && v->GetList()->GetLoadState() != 0; }, 10000));
        // The result of this wait is not checked on purpose of the count below: if the rows do not
        // come to the expected number, the wait runs out and the caller's comparison reports the
        // number that did arrive.
        pumpUntil([&] { return v->GetList()->GetItemCount() == expected; }, kp::test::kPageIdleCapMs);
        SettlePage(150);
        return v->GetList()->GetItemCount();
    }
    // Opens the object as a menu command would and returns its view once the first page can be
    // used. The EXPECTs do not stop the function, so the null child is handled by hand, and a view
    // of another class gives nullptr, on which walk() ends.
    CCtrlAndWBView *openCase(const SweepCase &c)
    {
        frame->ProcDOCmd(c.doid);
        CKpChildFrame *child = frame->ActiveChildFrame();
        EXPECT_TRUE(child);
        auto *v = child ? qobject_cast<CCtrlAndWBView *>(child->GetView()) : nullptr;
        EXPECT_TRUE(v);
        if (!v)
            return nullptr;
        // A named input has to appear; a page without one has only its form and its load state to
        // go by.
        if (*c.first) {
            EXPECT_TRUE(waitInput(v, c.first));
        } else {
            // The expression yields false until frmMain exists and the ready state after that, so
            // only a fully loaded page that has the form ends the wait. A blank page that has
            // finished loading does not pass.
            EXPECT_TRUE(pumpUntil([&] { return js(v, u"!!window.frmMain && document.readyState"_s) == "complete"_L1; }, 15000));
            SettlePage(300);
        }
        return v;
    }
    // The form's controls that reach beyond its right edge or the window's, and the captions that
    // are cut or broken over lines.
    static QString layoutFaults(CCtrlAndWBView *v)
    {
        // Returns the faults joined by '|', or an empty string for a good page. The right limit is
        // the smaller of the table's edge and the window's, plus one pixel for rounding. Captions
        // are cells without controls, tables or pictures and with at least two characters. Pieces
        // of text whose tops differ by less than half their height count as one line, and a
        // caption on several lines is a fault only up to 16 characters, as longer texts may wrap.
        return js(v, uR"((function(){
var out=[], f=document.forms.frmMain||document.body, t=f.querySelector('table')||f;
var right=Math.min(t.getBoundingClientRect().right, document.documentElement.clientWidth)+1;
var els=f.querySelectorAll('input,select,textarea,button');
for(var i=0;i<els.length;i++){var e=els[i]; if(e.type=='hidden'||e.offsetParent===null) continue;
 var r=e.getBoundingClientRect(); if(r.width>0&&r.right>right) out.push('outside:'+(e.name||e.id)+':'+Math.round(r.right)+'>'+Math.round(right));}
var cells=f.querySelectorAll('td,th');
for(var i=0;i<cells.length;i++){var c=cells[i]; if(c.offsetParent===null||c.querySelector('input,select,textarea,table,img')) continue;
 var txt=c.innerText.trim(); if(txt.length<2) continue;
 var w=document.createTreeWalker(c, NodeFilter.SHOW_TEXT), n, lines=[], lh=0;
 while((n=w.nextNode())){ if(!n.data.trim()) continue; var rg=document.createRange(); rg.selectNodeContents(n);
  var l=rg.getClientRects(); for(var k=0;k<l.length;k++){ if(l[k].width<=0) continue; lh=Math.max(lh,l[k].height);
   var y=l[k].top, seen=false; for(var m=0;m<lines.length;m++) if(Math.abs(lines[m]-y)<l[k].height/2) seen=true; if(!seen) lines.push(y);}}
 if(lines.length>1&&txt.length<=16) out.push('wrapped:'+txt);
 var cs=getComputedStyle(c); if(c.scrollWidth>c.clientWidth+1&&(cs.overflow!='visible'||cs.whiteSpace=='nowrap')) out.push('cut:'+txt);}
var t0=document.querySelector('[id^=tdfn_]'); t0=t0&&t0.closest('table');
if(t0){var carry=[],sums=[],count={},grid=0;
 for(var i=0;i<t0.rows.length;i++){var n=carry[i]||0,cs=t0.rows[i].cells;
  for(var k=0;k<cs.length;k++){n+=cs[k].colSpan; for(var j=1;j<cs[k].rowSpan;j++) carry[i+j]=(carry[i+j]||0)+cs[k].colSpan;}
  sums.push(n); count[n]=(count[n]||0)+1; if(!grid||count[n]>count[grid]) grid=n;}
 var tt=t0.querySelector('.tdFormTitle'); if(tt) grid=tt.colSpan;
 for(var i=0;i<sums.length;i++) if(sums[i]>grid||(sums[i]<grid&&i<sums.length-1)) out.push('row '+i+' takes '+sums[i]+' of '+grid+' columns');}
return out.join('|');})())"_s);
    }
    // The loop must end with the smaller size, because the screenshot after it is taken at
    // whatever size stands then and is named _1024. Afterwards the window goes back to 1440x900
    // for the rest of the walk.
    void checkLayout(CCtrlAndWBView *v, const SweepCase &c, const QString &picture)
    {
        for (const QSize &size : {QSize(1440, 900), QSize(1024, 768)}) {
            frame->resize(size);
            // The page lays itself out again after a resize, and measuring at once would still
            // give the positions of the old size.
            SettlePage(150);
            // The string also covers the column grid of the form's table. The script adds up the
            // colspans of each row, a cell of two rows counting in both, and compares the sum with
            // the title cell's colspan or, without a title, with the commonest sum. With a grid of
            // 6, a row of 4+2 fits, 4+3 is reported as 7 of 6 columns, and 4 alone is reported
            // unless it is the last row.
            EXPECT_EQ(layoutFaults(v).toStdString(), "") << c.doid << " at " << size.width() << "x" << size.height();
        }
        EXPECT_TRUE(SaveScreenshot(frame, picture + u"_1024"_s));
        frame->resize(1440, 900);
        SettlePage(150);
    }

    // The form's linked fields (one per name, detail rows by their first row).
    static QStringList linkedFields(CCtrlAndWBView *v)
    {
        // A linked field is known by a double-click handler that calls onGetFkInfo; read-only and
        // hidden controls are passed over. Names ending in a row number from 1 up are skipped, so
        // staffId_0 stays and staffId_1 or staffId_12 does not, as the rows of a grid share their
        // pickers. Dropping empty parts matters for a form without linked fields: splitting its
        // empty string would otherwise give one field with no name.
        return js(v, uR"((function(){var out=[],l=frmMain.elements;
for(var i=0;i<l.length;i++){var e=l[i],d=e.getAttribute&&e.getAttribute('ondblclick');
 if(!d||d.indexOf('onGetFkInfo')<0||e.readOnly||e.offsetParent===null) continue;
 if(/_[1-9][0-9]*$/.test(e.name)) continue; out.push(e.name);}
return out.join(',');})())"_s).split(u',', Qt::SkipEmptyParts);
    }
    // Each linked field's record picker opens on a double-click without a message box and is closed.
    void checkPickers(CCtrlAndWBView *v)
    {
        // The picker is a modal dialog, so the code that opens it cannot also be relied on to
        // close it. A timer started beforehand looks for the dialog while its own event loop runs,
        // checks it and rejects it. The flag and the timer are made anew for each field, so one
        // field's result cannot pass for the next one's.
        for (const QString &name : linkedFields(v)) {
            SCOPED_TRACE(name.toStdString());
            bool opened = false;
            QTimer poll;
            poll.setInterval(20);
            QObject::connect(&poll, &QTimer::timeout, [&] {
                // The cast lets through a record picker only. Another modal window, such as a
                // message box, is not taken for one, and the field is then reported with "no
                // picker".
                auto *d = qobject_cast<CDlgFkInfo *>(QApplication::activeModalWidget());
                // Waits until the candidates are loaded, not just until the window shows, so that
                // the picker's query has run and its errors would reach the run log. The opened
                // flag keeps a late tick from handling the dialog twice.
                if (opened || !d || !d->isVisible() || !d->CandList() || d->CandList()->GetLoadState() == 0)
                    return;
                opened = true;
                poll.stop();
                EXPECT_FALSE(d->windowTitle().isEmpty());
                // Rejecting chooses no record, so the form keeps its values and the walk can go on
                // with the same page.
                d->reject();
            });
            poll.start();
            // Calls the handler directly, so the test does not depend on the field's place on the
            // screen or on scrolling.
            js(v, u"frmMain.elements['%1'].ondblclick()"_s.arg(name));
            // Usually true at once, as the timer has already set the flag by the time the script
            // call returns; the wait covers a picker that opens later.
            EXPECT_TRUE(pumpUntil([&] { return opened; }, 10000)) << "no picker";
            poll.stop();
            SettlePage(100);
        }
    }
    // Saves a configuration record with its link: one box.
    void saveConfig(CCtrlAndWBView *v)
    {
        // The script has to exist before the click, because the box appears during the save.
        MessageBoxScript boxes;
        boxes.answerRest(IDOK);
        click(v, "a_save");
        // Waits for at least one box and not exactly one, so that an additional box shows up in
        // the comparison of the texts below, where its wording is seen.
        ASSERT_TRUE(pumpUntil([&] { return boxes.count() >= 1; }, 10000));
        // A configuration's message ends after the first sentence. The saves of records also ask
        // whether to clear the form and enter the next one, which makes no sense for a table of
        // one record.
        EXPECT_EQ(boxes.texts(), QStringList{u"保存成功！"_s});
    }
    void enter(CCtrlAndWBView *v, const SweepCase &c, const QString &picture)
    {
        // The test below reads the control's onchange handler as text, and a control without a
        // handler gives "null", which does not match. Case 107 shows why the pause is needed:
        // projContId names the contract whose lines become the rows, and prgAmt_0 can be typed
        // only when row 0 of them stands. Without the pause the loaded rows could also overwrite a
        // value typed too early.
        for (const Typed &t : c.typed) {
            typeInto(v, t.name, QString::fromUtf8(t.value));
            // a control that loads detail rows: they stand before the next value goes in
            if (js(v, u"String(frmMain.elements['%1'].onchange)"_s.arg(QLatin1String(t.name))).contains(u"autoload|"_s))
                SettlePage(1000);
        }
        // Taken before the save, which clears the page.
        EXPECT_TRUE(SaveScreenshot(frame, picture));
    }

    // The whole of one case. It runs the seed, sets the user's project scope, marks the end of the
    // run log, opens the form and checks its first page. The branch for the case's kind follows,
    // and at the end the script errors and the log are looked at once more. The order at the start
    // matters: the scope is read from the projects the seed has made, and the log is marked after
    // the seed, so that only the form's own entries count.
    void walk(const SweepCase &c)
    {
        SCOPED_TRACE(testing::Message() << "data object " << c.doid << " " << g_arrViewAttr[c.doid].doName.toStdString());
        // Runs before the scope is built, because that step reads the project table.
        if (*c.seed)
            run(QString::fromUtf8(c.seed));
        // Kept for the guard below. An ASSERT or the early return leaves this function in the
        // middle, and the guard then still puts the login scope back and rebuilds the lists made
        // from it.
        const QStringList loginSO = g_arrSOSelList;
        const auto restoreSO = qScopeGuard([&] {
            g_arrSOSelList = loginSO;
            KP_RebuildSOSelLists();
        });
        // Three ways to a scope: P9 alone for a case marked branch, the projects in the table for
        // a seed that inserts one, and otherwise the scope of the login as it was.
        if (c.branch) {
            // The list is flat and holds pairs, first the id and then the name of a project. P9
            // and its name are the ones in P9_SCOPE.
            g_arrSOSelList = QStringList{u"P9"_s, u"东区工程"_s};
        } else if (QString::fromUtf8(c.seed).contains(u"into project "_s)) {
            // a case that makes projects: the user manages them (the project pickers and lists take them)
            g_arrSOSelList.clear();
            // Reads the whole table, so the projects of the seeded database come into the scope
            // together with the new one. For P7_SCOPE the pair "P7", "南区工程" is among them.
            CKpRs projects;
            if (projects.GetRs(u"select projectId,projectName from project"_s))
                for (; !projects.IsEOF(); projects.MoveNext()) {
                    // The columns are read by position, so their order in the select decides which
                    // is the id and which the name.
                    QString id, name;
                    projects.GetFldVal(short(0), id);
                    projects.GetFldVal(short(1), name);
                    g_arrSOSelList << id << name;
                }
        }
        // Needed after each direct change of g_arrSOSelList, as the lists built from it do not
        // follow by themselves.
        KP_RebuildSOSelLists();
        // From here on a line in the run log counts against the form.
        const qint64 logFrom = logSize();
        CCtrlAndWBView *v = openCase(c);
        if (!v)
            return;
        // Checked before anything is clicked or typed, so an error reported here belongs to the
        // loading of the page.
        expectNoScriptErrors(v);
        const QString picture = shot(u"sweep_"_s + g_arrViewAttr[c.doid].doName);
        // Measured on the empty form as it opens, before the pickers and the typed values can
        // change it.
        checkLayout(v, c, picture);
        if (c.kind == Kind::Single || c.kind == Kind::Bill) {
            checkPickers(v);
            // The rows of the seeded database and the seed. The number is taken anew for each case
            // and not written into the table of cases, so a change of the base records needs no
            // change here.
            const int before = count(c.table);
            // The list is held to the count of the whole table. That works only if all the rows
            // lie within the user's scope, which is why seeds that add projects also bring them
            // into the scope.
            EXPECT_EQ(queryList(v, before), before);
            // The view is in query mode now. Leaving the page for about:blank is how the test gets
            // a fresh input page, and waitInput() waits until its first input is there.
            v->NavigateTo(u"about:blank"_s);
            EXPECT_TRUE(waitInput(v, c.first));
            enter(v, c, picture);
            if (*c.noSave) {
                std::cout << "[ no save  ] data object " << c.doid << ": " << c.noSave << "\n";
            } else {
                // The saves that ask a question first need their own script of answers; the rest
                // go through saveAndContinue().
                if (*c.ask) {
                    MessageBoxScript boxes;
                    // One Yes for the question and one for the saved message, which asks whether
                    // to clear the form and go on.
                    boxes.answer(IDYES).answer(IDYES);
                    click(v, "a_save");
                    // Stops the walk if the boxes do not come, printing those that did, since the
                    // checks after it would only repeat the same failure.
                    ASSERT_TRUE(pumpUntil([&] { return boxes.count() == 2; }, 10000)) << qPrintable(boxes.texts().join(u'|'));
                    EXPECT_EQ(boxes.texts(), (QStringList{QString::fromUtf8(c.ask), u"保存成功！\n\n是否清空当前内容并继续录入下条数据？"_s}));
                    SettlePage(800);
                    // The second Yes empties the form for the next record. The page counts as
                    // ready when the view is in input mode and the form's beInited field says 1;
                    // querying earlier would meet a page that is still being set up.
                    EXPECT_TRUE(pumpUntil([&] { return v->m_nCurrMode == KP_PM_INPUT && js(v, u"frmMain.beInited.value"_s) == "1"_L1; }, 10000));
                } else {
                    saveAndContinue(v);
                }
                // Asks the database and not the page, so a success message without a stored row is
                // found out.
                EXPECT_EQ(count(c.table), before + 1);
                if (*c.detail) {
                    // The record's detail rows are saved with it, and one row was typed. A second
                    // row here would mean that an empty grid line was saved too.
                    EXPECT_EQ(count(c.detail), 1);
                }
                // The new record must be listed as well as stored, so it has to fall into the
                // user's scope.
                EXPECT_EQ(queryList(v, before + 1), before + 1);
                // the saved record opens from the list on its modify page
                int row = -1;
                // a typed number is listed with its field's places ("10" as "10.000")
                const QString typed = QString::fromUtf8(c.typed.first().value);
                bool number = false;
                const double typedNumber = typed.toDouble(&number);
                // Ends at the first row that matches, and rows that show the text itself are
                // preferred to the numeric comparison within the same row.
                for (int r = 0; r < v->GetList()->GetItemCount() && row < 0; ++r) {
                    if (listRowShows(v, r, typed))
                        row = r;
                    // Column 0 is left out of the comparison by value.
                    for (int k = 1; number && row < 0 && k < v->GetList()->GetColumnCount(); ++k) {
                        bool ok = false;
                        const QString cell = v->GetList()->GetItemText(r, k);
                        // Only a cell with a decimal point is taken, so that a plain whole number
                        // in another column does not pass for the typed quantity. Group separators
                        // are removed first: "1,000.000" becomes 1000, which equals a typed
                        // "1000". The ok flag keeps a text that is not a number, which converts to
                        // 0, from matching a typed 0.
                        if (cell.contains(u'.') && QString(cell).remove(u',').toDouble(&ok) == typedNumber && ok)
                            row = r;
                    }
                }
                EXPECT_GE(row, 0) << "the saved record is not listed";
                // Guarded because the EXPECT above does not stop the walk, and there is no row to
                // open when the record was not found.
                if (row >= 0) {
                    openRow(v, row);
                    // The modify page has to show the value exactly as it was entered, without the
                    // decimal places the list adds.
                    EXPECT_EQ(js(v, u"frmMain.%1.value"_s.arg(QLatin1String(c.typed.first().name))),
                              QString::fromUtf8(c.typed.first().value));
                    expectNoScriptErrors(v);
                    // The modify page is built separately from the input page, so its layout is
                    // measured too, at the one size of 1440x900.
                    EXPECT_EQ(layoutFaults(v).toStdString(), "") << "modify page";
                    EXPECT_TRUE(SaveScreenshot(frame, picture + u"_modify"_s));
                }
                // The expected number comes from the view behind the query, so rows that were
                // there before count on both sides.
                if (c.detailQuery) {
                    // from the emptied input page, as its menu runs it: the rows of the query's view
                    const int listed = count(qPrintable(g_arrViewAttr[c.detailQuery].doName));
                    // Guards against a comparison of nothing with nothing: an empty view and an
                    // empty list would otherwise agree.
                    EXPECT_GE(listed, 1);
                    v->NavigateTo(u"about:blank"_s);
                    EXPECT_TRUE(waitInput(v, c.first));
                    // Cleared first for the same reason as in queryList(): a value in the form
                    // would narrow the rows.
                    js(v, u"onClear(true);onDetailQuery(%1,1,1)"_s.arg(c.detailQuery));
                    // The mode alone would not tell which detail query is shown, as a bill may
                    // have several, so the object's id is compared too.
                    EXPECT_TRUE(pumpUntil([&] { return v->m_nCurrMode == KP_PM_DETAILQUERY && v->m_nDetailDOID == c.detailQuery; }, 10000));
                    // the rows of the view, and the total row of a list with sums
                    auto shown = [&] { return v->GetList()->GetItemCount() - (v->GetList()->HasSumRow() ? 1 : 0); };
                    // A list with sums has one more item than it has records. With one saved row
                    // it holds 2 items, and shown() gives 1. The count is worked out at every
                    // look, because the total row may come only with the loaded data.
                    pumpUntil([&] { return v->GetList()->GetLoadState() != 0 && shown() == listed; }, 10000);
                    EXPECT_EQ(shown(), listed) << "detail query " << c.detailQuery;
                }
            }
        } else if (c.kind == Kind::Config) {
            // The form opened above is still the fresh one, as no query has been run, so the
            // values go straight into it.
            enter(v, c, picture);
            saveConfig(v);
            // A configuration is one record. Saving it over an existing one must change that row
            // and not add a second.
            EXPECT_EQ(count(c.table), 1);
            // The first typed value is read back from its column, which shows that it was stored
            // and not only shown by the form.
            const Typed &t = c.typed.first();
            EXPECT_EQ(rows(u"select %1 from %2"_s.arg(QLatin1String(t.name), QLatin1String(c.table))),
                      QStringList{QString::fromUtf8(t.value)});
        } else {
            // For a statistic this is the page with its conditions, which are left empty; the
            // picture of the result is taken at the end of the branch.
            EXPECT_TRUE(SaveScreenshot(frame, picture));
            // the ordinary statistic of the empty conditions: its result page with the lists
            auto *stat = qobject_cast<CLVStatView *>(v);
            // An ASSERT, since everything after it in this branch goes through the pointer.
            ASSERT_TRUE(stat);
            js(v, u"onStat(1,1)"_s);
            // Page mode 5 is the state in which the levels' lists are looked at; the lists
            // themselves may still be filling then.
            EXPECT_TRUE(pumpUntil([&] { return stat->m_nPageMode == 5; }, 10000));
            SettlePage(300);
            if (*c.statShows) {
                // Level 0 is the outermost list of the result page. The case's text is looked for
                // there only, not in the deeper levels.
                CAdvListCtrl *first = stat->LevelList(0);
                ASSERT_TRUE(first);
                // The cells are searched again at each turn, because the rows may arrive after the
                // page. The comparison takes the whole cell, so a longer name that contains the
                // text does not end the wait.
                EXPECT_TRUE(pumpUntil([&] {
                    for (int r = 0; r < first->GetItemCount(); ++r)
                        for (int k = 0; k < first->GetColumnCount(); ++k)
                            if (first->GetItemText(r, k) == QString::fromUtf8(c.statShows))
                                return true;
                    return false;
                }, kp::test::kPageIdleCapMs)) << c.statShows;
            }
            EXPECT_TRUE(SaveScreenshot(frame, picture + u"_result"_s));
        }
        // The second look takes in what the scripts did while querying, typing, saving or running
        // the statistic, after the first one covered the opening.
        expectNoScriptErrors(v);
        // Compared as text and not as a size, so that a failure prints the lines that were
        // written.
        EXPECT_EQ(logSince(logFrom).toStdString(), "");
        // Comes after the log has been read, so entries written while the windows close are not
        // counted.
        closeAll();
    }
};

// One form on one engine: the seeded database, the case's own seed, the walk.
class SweepForm : public SweepPage
{
public:
    // Keeps the position of the case and not a copy. The object is made when the test is run, long
    // after the registration, and the list is still the same then.
    SweepForm(DbEngine engine, qsizetype index) : engine(engine), index(index) {}
    // RegisterTest() gives a test no parameter, so the engine has to come from the member. SetUp()
    // asks this method too, which is how a PostgreSQL case gets the direct run mode.
    bool pg() const override { return engine == DbEngine::Postgres; }
    // The fixture's SetUp() has already made the frame by now, so the walk can begin with the
    // seed.
    void TestBody() override { walk(sweepCases()[index]); }

private:
    DbEngine engine;
    qsizetype index;
};

// Sweep/SweepPage.Form/Sqlite_402: each case on SQLite, those marked on PostgreSQL too.
const bool sweepFormsRegistered = [] {
    // Runs while the program's globals are initialised, because googletest has to know its tests
    // before they are run. The SQLite cases are registered first and the PostgreSQL ones after
    // them.
    for (const DbEngine e : {DbEngine::Sqlite, DbEngine::Postgres})
        for (qsizetype i = 0; i < sweepCases().size(); ++i) {
            const SweepCase &c = sweepCases()[i];
            // A case without the mark is not registered for PostgreSQL at all, so it does not
            // appear there as a skipped test.
            if (e == DbEngine::Postgres && !c.pg)
                continue;
            // For object 402 on SQLite this gives Form/Sqlite_402, which can be used in a test
            // filter to run one form. The factory below returns the fixture type SweepPage, since
            // googletest wants one fixture class for all the tests of a suite, and it copies the
            // engine and the index because it is called only later.
            const std::string name = std::string("Form/") + TestDb::engineName(e) + "_" + std::to_string(c.doid);
            ::testing::RegisterTest("Sweep/SweepPage", name.c_str(), nullptr, nullptr, __FILE__, __LINE__,
                                    [=]() -> SweepPage * { return new SweepForm(e, i); });
        }
    // The value has no meaning; the variable exists so that the registration runs.
    return true;
}();

// Each object with field definitions is walked, walked within a walked object, or named above.
TEST_P(SweepPage, EveryDefinedObjectIsAccountedFor)
{
    if (pg())
        GTEST_SKIP() << "the catalogue and the definitions are the same on both engines";
    // Gathers what the walks touch, by the same route as SetUp() gathers the rights: the case, its
    // details, and a borrowed statistic with its levels. The detail query of a case is added on
    // top.
    QSet<quint32> reached;
    for (const SweepCase &c : sweepCases()) {
        reached << c.doid;
        // Zeros for unused places go in as well. They do no harm, because definedObjects() starts
        // at 1 and 0 is never looked up.
        for (quint32 d : g_arrViewAttr[c.doid].detailDO)
            reached << d;
        // a statistic whose levels are another object's: that object and its levels
        if (const quint32 s = g_arrViewAttr[c.doid].statDO; s && s != c.doid) {
            reached << s;
            for (quint32 d : g_arrViewAttr[s].detailDO)
                reached << d;
        }
        if (c.detailQuery)
            reached << c.detailQuery;
    }
    // Keeps the list of exceptions honest in both directions. An object that is walked by now
    // fails here and its row has to go, and since each number is added to the set at once, a
    // number named twice fails as well.
    for (const auto &[d, why] : notWalked()) {
        EXPECT_FALSE(reached.contains(d)) << d << " is walked: " << why;
        reached << d;
    }
    // Holds number and name, so the failure tells directly which objects need a case above or a
    // row in notWalked().
    QStringList left;
    for (quint32 d : definedObjects(app.path()))
        if (!reached.contains(d))
            left << QString::number(d) + u' ' + g_arrViewAttr[d].doName;
    EXPECT_EQ(left.join(u", "_s).toStdString(), "");
    // every definition of the sources was built
    EXPECT_EQ(definedObjects(app.path()).size(), sourceDefinitionCount());
}

// Every object with field definitions, a form of its own or not (pickers, ledgers, details, detail
// queries): each field it shows or saves is a column of its table or view.
TEST_P(SweepPage, EveryDefinitionNamesColumnsOfItsSource)
{
    // Unlike the test above, this one runs on both engines, because the columns are read from the
    // live database and each engine has tables and views of its own.
    int checked = 0;
    for (quint32 d : definedObjects(app.path())) {
        const QString &name = g_arrViewAttr[d].doName;
        SCOPED_TRACE(testing::Message() << "data object " << d << " " << name.toStdString());
        // The fields are read through GetDOFields() further down, so the definition has to be
        // loaded first. An ASSERT ends the whole test at the first object that will not load.
        ASSERT_EQ(KP_CoreEnsureDOLoaded(d), 1);
        // a detail's data source names its master's key: the detail reads its own table
        const _st_adbdd_do_ *blk = GetDOBlock(d);
        // Filled by ParseDOSource() from the definition's data source, with args and function as
        // its other results. It stays empty when there is no block or when the data source
        // contains a point, and the object's own table is used then. The same happens when the
        // source is a function, which cannot stand after "from" here as a plain name.
        QString source;
        QStringList args;
        int function = 0;
        if (blk && !blk->dataSource.contains(u'.'))
            ParseDOSource(d, source, &args, function);
        if (function || source.isEmpty())
            source = GetDOTableName(d);
        CKpRs rs;
        // The condition is never true, so no row is read, but the result still carries the column
        // names. This also shows that the table or view exists and can be selected from.
        ASSERT_TRUE(rs.GetRs(u"select * from %1 where 1=0"_s.arg(source))) << source.toStdString();
        // Lower case on both sides, because PostgreSQL folds unquoted names: a column created as
        // staffId comes back as staffid, while SQLite keeps the spelling.
        QSet<QString> columns;
        for (int i = 0; i < rs.GetFldCount(); ++i)
            columns << rs.GetFldName(i).toLower();
        // Separators hold no data, and print-only fields, marked by their data type or in their
        // input control, need no column. What is left must be found, or a query or save built from
        // the definition would name a column that does not exist.
        QStringList missing;
        for (const _st_adbdd_field_ *f = GetDOFields(d); f; f = f->next)
            if (!KP_IsSeparatorField(f) && f->dataType.compare(u"printonly"_s, Qt::CaseInsensitive) != 0
                && !f->inputCtrl.contains(u"|printonly|"_s) && !columns.contains(f->fldName.toLower()))
                missing << f->fldName;
        // Lists all the faulty fields of an object at once, and the loop goes on to the next
        // object, so one run shows the whole extent.
        EXPECT_EQ(missing.join(u',').toStdString(), "") << "not columns of " << source.toStdString();
        ++checked;
    }
    // An empty or partly built datadefine folder would give a short loop without a fault. The
    // count against the sources makes that a failure.
    EXPECT_EQ(checked, sourceDefinitionCount());
}

// Applies to the two TEST_P tests only, which run as Engines/SweepPage with the engine's name at
// the end. The forms belong to Sweep/SweepPage and bring their engine with them, so they are not
// doubled by this line.
INSTANTIATE_TEST_SUITE_P(Engines, SweepPage, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         [](const ::testing::TestParamInfo<DbEngine> &i) { return TestDb::engineName(i.param); });

#undef PRVD_SEED
#undef FIN_PAYIN
#undef RI_CONT
#undef RI_RENTIN
#undef AS_COMPL
#undef ATT_STAFF
#undef FIN_INSTOCK
#undef P7_CONT
#undef FIN_SCOPE
#undef AS_SCOPE
#undef P9_SCOPE
#undef P7_SCOPE
#undef P8_SCOPE

} // namespace sweep_pagetest
