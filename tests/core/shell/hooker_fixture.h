// A copy of the template database, a small catalogue with field lists, for the tests of the
// hooker base, the approval service, the framework hookers and the core service interface.
#pragma once

#include "core/base/KpCatalog.h"
#include "core/shell/KpCoreApp.h"
#include "core/base/KpCoreServices.h"
#include "core/base/KpHookerServices.h"
#include "core/data/DataAgent.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpRs.h"
#include "core/base/DataDefine.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace kphk {

// The ids are the indexes into g_va. DO_USER is 14, slot 15 is the empty closing record, and so
// DO_COUNT is 16; a new object has to keep an empty slot at the end.
enum : quint32 {
    DO_CUSTOMER = 1, // single table
    DO_BILL = 2,     // bill with a detail object
    DO_BILLDET = 3,  // its detail rows (no view)
    DO_VBILL = 4,    // a view whose approval is the bill's
    DO_STAT = 5,     // statistics list
    DO_CONFIG = 6,   // configuration record
    DO_FUNC = 7,     // function item
    DO_CUSTOM = 8,   // custom view
    DO_LOG = 9,      // log (flags 0x20)
    DO_BILLAUDIT = 10,
    DO_SYSINFO = 11,
    DO_ATTACH = 12,
    DO_ROLE = 13,
    DO_USER = 14,
    DO_COUNT = 16,   // records 0..15, the last one empty
};

// Global because KP_SetCatalog gets the addresses of these arrays; tests change a record here
// directly, for example to grant a right.
inline _VIEW_ATTR_ g_va[DO_COUNT];
inline _st_kpModule_ g_mods[3];
inline _VIEW_SPECIAL_ATTR_ g_spec[1];

// Filled by position, so a row of three texts has no attributes, no control and key '0'. To set
// the key, the two texts before it must be written out even when empty, as for detId.
struct FieldSpec
{
    const char16_t *name;
    const char16_t *caption;
    const char16_t *type;
    const char16_t *attr = u"";
    const char16_t *ctrl = u"";
    char16_t key = u'0';
};

// Builds a field list as the loader does (one array, chained).
inline _st_adbdd_field_ *makeFields(std::initializer_list<FieldSpec> specs)
{
    // One allocation holds all the fields, so the list can only be freed as a whole with delete[]
    // on its head, never field by field. Needs at least one spec, as the first element is the
    // head.
    auto *arr = new _st_adbdd_field_[specs.size()];
    int i = 0;
    for (const FieldSpec &s : specs) {
        _st_adbdd_field_ &f = arr[i];
        f.fldName = QString::fromUtf16(s.name);
        f.fldCNName = QString::fromUtf16(s.caption);
        f.dataType = QString::fromUtf16(s.type);
        f.attrText = QString::fromUtf16(s.attr);
        f.inputCtrl = QString::fromUtf16(s.ctrl);
        f.keyType = QChar(s.key);
        // Each field points to its neighbour in the array and the last one to null. With the six
        // fields of DO_BILL, elements 0 to 4 are linked onwards and element 5 ends the chain.
        f.next = i + 1 < int(specs.size()) ? &arr[i + 1] : nullptr;
        ++i;
    }
    return arr;
}

// Gives each test its own database file and puts the globals it replaces back afterwards. SetUp
// goes from the file to the agent, then to the catalogue, the field lists and the services, since
// each step uses the ones before it.
class HookerDb : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        QDir app(tmp.path());
        app.mkpath(QStringLiteral("data"));
        app.mkpath(QStringLiteral("temp"));
        app.mkpath(QStringLiteral("config"));
        const QString db = app.filePath(QStringLiteral("data/decoration.db"));
        // A test writes to this copy and leaves the template unchanged. KP_BINARY_DIR must be set;
        // if the copy fails, SetUp stops and the test body does not run.
        ASSERT_TRUE(QFile::copy(qEnvironmentVariable("KP_BINARY_DIR") + QStringLiteral("/appdata/data/template/decoration.db"), db));
        // QFile::copy carries over the permissions of the source, so a copy of a read-only
        // template could not be written to.
        QFile(db).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        // Both are kept for TearDown, because the next lines point the path and the agent at
        // objects that live only as long as this test.
        savedPath = g_strAppPath;
        savedAgent = g_pDataAgent;
        g_strAppPath = tmp.path();
        agent = std::make_unique<CDataAgent>();
        ASSERT_EQ(agent->SetDbFile(db, 1), 1);
        g_pDataAgent = agent.get();
        buildCatalogue();
        KP_SetCatalog(DO_COUNT, 2, g_va, g_spec, g_mods);
        // Must come before buildFields, which stores the lists in these definitions and writes to
        // the block of DO_VBILL.
        KP_AllocDODefines(DO_COUNT);
        buildFields();
        KP_Services() = KpCoreServices();
        // An object counts as loaded when it has a field list. DO_BILL gives 1; an object that
        // buildFields leaves out gives 0.
        KP_Services().ensureDOLoaded = [](quint32 doid) { return GetDOFields(doid) ? 1 : 0; };
        KP_HookerServices() = KpHookerServices();
        g_bAuditFunc = 0;
        g_nSysInfoDOID = 0;
        // The column names are those of the DO_BILL list in buildFields, and the next table
        // matches DO_BILLDET. A column added on one side is needed on the other too.
        exec(QStringLiteral("create table testBill (billId TEXT(20) NOT NULL PRIMARY KEY, billDate DATETIME, custName TEXT(50), "
                            "amount DOUBLE, img LONGBINARY, isAudited LONG)"));
        exec(QStringLiteral("create table testBillDet (detId LONG NOT NULL PRIMARY KEY, billId TEXT(20), item TEXT(50), qty DOUBLE)"));
        // Tests that count users, roles, rights or reminders start from none, whatever the
        // template holds.
        for (const char16_t *t : {u"kpUser", u"kpRole", u"kpRights", u"kpRoleRights", u"_tq_remindTrans"})
            exec(QStringLiteral("delete from %1").arg(QString::fromUtf16(t)));
    }

    void TearDown() override
    {
        KP_FreeDODefines();
        KP_Services() = KpCoreServices();
        KP_HookerServices() = KpHookerServices();
        // Restored before agent.reset, so the global never points to a destroyed agent.
        g_pDataAgent = savedAgent;
        agent.reset();
        g_strAppPath = savedPath;
        g_strCurrUserID.clear();
        g_strCurrUserName.clear();
        g_bAuditFunc = 0;
        g_nSysInfoDOID = 0;
        g_arrSOSelList.clear();
        // The items are changed only while the queue's own lock is held; it is released when
        // TearDown returns.
        QMutexLocker lock(&g_smsQueue.lock);
        g_smsQueue.items.clear();
    }

    // All objects get every right controlled and none granted, so a right is refused until the
    // test sets granted on the record.
    static void buildCatalogue()
    {
        auto rec = [](quint32 i, const char16_t *name, const char16_t *caption, int kind, int flags) {
            _VIEW_ATTR_ &v = g_va[i];
            v = _VIEW_ATTR_{};
            v.doName = QString::fromUtf16(name);
            v.caption = QString::fromUtf16(caption);
            v.viewKind = kind;
            v.flags = flags;
            v.controlled = KP_RIGHT_ALL_CONTROLLED;
        };
        rec(0, u"", u"", -1, -1);
        rec(DO_CUSTOMER, u"customer", u"客户信息", 0, 0x11);
        rec(DO_BILL, u"testBill", u"测试单据", 2, 0x01);
        // Ties the detail rows to the bill. It stands after rec because rec clears the record.
        g_va[DO_BILL].detailDO[0] = DO_BILLDET;
        rec(DO_BILLDET, u"testBillDet", u"测试单据明细", -1, -1);
        rec(DO_VBILL, u"v_testBill", u"测试单据查询", 0, 0x01);
        rec(DO_STAT, u"v_stat", u"统计", 4, 0x01);
        rec(DO_CONFIG, u"cfgRec", u"配置", 3, 0x01);
        rec(DO_FUNC, u"dataBackup", u"数据备份", 6, 0);
        rec(DO_CUSTOM, u"constructLog", u"施工日志", 0, 0x04);
        rec(DO_LOG, u"opLog", u"操作日志", 0, 0x21);
        rec(DO_BILLAUDIT, u"billAudit", u"审批", -1, -1);
        rec(DO_SYSINFO, u"sysInfo", u"系统信息", 3, 0x01);
        rec(DO_ATTACH, u"billAttach", u"附件", 0, 0x01);
        rec(DO_ROLE, u"kpRole", u"角色管理", 0, 0x01);
        rec(DO_USER, u"kpUser", u"用户与权限", 0, 0x01);
        // Slot 15, the closing record, is filled like slot 0: no name, kind and flags -1.
        rec(15, u"", u"", -1, -1);
        g_mods[0] = {0, 1, 5, QStringLiteral("客户管理"), 0};
        g_mods[1] = {1, 6, 14, QStringLiteral("系统管理"), 0};
        g_mods[2] = {2, 0, 0, QString(), 0};
        g_spec[0] = {0, QString()};
    }

    static void buildFields()
    {
        KP_SetDOFields(DO_BILL, makeFields({{u"billId", u"单据编号", u"varchar", u"|"},
                                            {u"billDate", u"单据日期", u"date", u"|beBillDate|"},
                                            {u"custName", u"客户名称", u"varchar"},
                                            {u"amount", u"金额", u"money"},
                                            {u"img", u"图片", u"image"},
                                            {u"isAudited", u"已审批", u"int"}}));
        // Only detId has key '1'; the fields of the other lists keep the default '0'.
        KP_SetDOFields(DO_BILLDET, makeFields({{u"detId", u"明细编号", u"int", u"", u"", u'1'},
                                               {u"billId", u"单据编号", u"varchar"},
                                               {u"item", u"项目", u"varchar"},
                                               {u"qty", u"数量", u"double"}}));
        KP_SetDOFields(DO_VBILL, makeFields({{u"billId", u"单据编号", u"varchar"}}));
        // The view names testBill as the object that holds its approval. The text keeps the form
        // the attributes have here, between bars and with a semicolon after the value.
        GetDOBlock(DO_VBILL)->doAttrs = QStringLiteral("|assAuditDO=testBill;|");
        KP_SetDOFields(DO_BILLAUDIT, makeFields({{u"billAuditId", u"编号", u"int"}}));
        KP_SetDOFields(DO_ATTACH, makeFields({{u"billAttachId", u"编号", u"int"},
                                              {u"doName", u"单据类型", u"varchar"},
                                              {u"billId", u"单据编号", u"varchar"}}));
        KP_SetDOFields(DO_CUSTOMER, makeFields({{u"custId", u"客户编号", u"varchar"},
                                                {u"custName", u"客户名称", u"varchar"}}));
    }

    // Returns nothing because ASSERT_EQ needs a void function. A failed statement ends only this
    // helper: the test is marked failed but goes on with its next line.
    void exec(const QString &sql) { ASSERT_EQ(agent->Execute(sql), 1) << sql.toStdString(); }
    // First column of the first row. A failed query, an empty result and an empty value all give
    // an empty string, so a test that expects "" cannot tell them apart.
    QString one(const QString &sql)
    {
        CKpRs rs;
        QString v;
        if (rs.GetRs(sql) && !rs.IsEOF())
            rs.GetFldVal(short(0), v);
        return v;
    }
    // First column of all rows, in the order of the query; a query without ORDER BY promises none.
    // A failed query gives an empty list.
    QStringList column(const QString &sql)
    {
        CKpRs rs;
        QStringList out;
        if (!rs.GetRs(sql))
            return out;
        for (; !rs.IsEOF(); rs.MoveNext()) {
            // Declared inside the loop, so a row whose value is not filled in adds an empty text
            // and not the one of the row before.
            QString v;
            rs.GetFldVal(short(0), v);
            out << v;
        }
        return out;
    }

    // Declared before the agent and so destroyed after it: the database is closed before its
    // folder is removed.
    QTemporaryDir tmp;
    QString savedPath;
    CDataAgent *savedAgent = nullptr;
    std::unique_ptr<CDataAgent> agent;
};

} // namespace kphk

using HookerDb = kphk::HookerDb;
