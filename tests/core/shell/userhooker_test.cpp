// The user and rights hooker: the rights tree, the rights rows, role names and the last manager.
#include "hooker_fixture.h"

#include "core/base/KpUserHooker.h"
#include "platform/html/DomDocument.h"
#include "tests/common/MessageBoxScript.h"

using namespace Qt::StringLiterals;
// Own namespace: the fixture's names stay out of the other files of this program.
namespace userhooker_test {
using namespace kphk;

namespace {

// Gives the hooker a small user form of two modules, and helpers that build its cells or insert
// rows for users, roles and rights. The two global object ids are swapped for the test's own and
// put back.
class UserHooker : public HookerDb
{
protected:
    void SetUp() override
    {
        HookerDb::SetUp();
        savedUser = g_nUserDOID;
        savedRole = g_nRoleDOID;
        g_nUserDOID = DO_USER;
        g_nRoleDOID = DO_ROLE;
        // Order carries meaning: a separater row opens a module and the checkbox rows after it are
        // its objects, so customer and v_stat fall under 客户管理 and the next three under 系统管理.
        // userId and operator are plain fields.
        KP_SetDOFields(DO_USER, makeFields({{u"userId", u"用户编号", u"varchar"},
                                            {u"separater_客户管理", u"客户管理", u"separater"},
                                            {u"customer", u"客户信息", u"int", u"", u"checkbox"},
                                            {u"v_stat", u"统计", u"int", u"", u"checkbox"},
                                            {u"separater_系统管理", u"系统管理", u"separater"},
                                            {u"cfgRec", u"配置", u"int", u"", u"checkbox"},
                                            {u"dataBackup", u"数据备份", u"int", u"", u"checkbox"},
                                            {u"opLog", u"操作日志", u"int", u"", u"checkbox"},
                                            {u"operator", u"操作员", u"varchar"}}));
    }
    void TearDown() override
    {
        g_nUserDOID = savedUser;
        g_nRoleDOID = savedRole;
        HookerDb::TearDown();
    }
    quint32 savedUser = 0, savedRole = 0;
    _st_adbdd_field_ *field(const char16_t *name) { return FindField(GetDOFields(DO_USER), QString::fromUtf16(name)); }
    // Builds the cell holding the object's own box. input 1 asks for the input page and 0 for the
    // modify page; the call must answer 1, meaning that the hooker wrote the cell itself.
    QString name(CKpUserHooker &h, const char16_t *f, int input, int ro = 0)
    {
        QString html, value, s1, s2;
        EXPECT_EQ(h.GetFNTdHtml(html, field(f), value, s1, s2, input, ro), 1) << QString::fromUtf16(f).toStdString();
        return html;
    }
    QString value(CKpUserHooker &h, const char16_t *f, int input, int ro = 0)
    {
        QString html, v, s1, s2;
        EXPECT_EQ(h.GetFVTdHtml(html, field(f), v, s1, s2, input, ro), 1);
        return html;
    }
    // roles is a comma-separated list of role names, not ids, which is why renaming a role must
    // rewrite it.
    void user(const char *id, const char16_t *roles) { exec(QStringLiteral("insert into kpUser (userID,roleName) values ('%1','%2')").arg(QLatin1String(id), QString::fromUtf16(roles))); }
    void role(const char *id, const char16_t *name) { exec(QStringLiteral("insert into kpRole (roleId,roleName) values ('%1','%2')").arg(QLatin1String(id), QString::fromUtf16(name))); }
    // The bits apply to the object kpUser alone, so these rows decide who may manage users.
    void rights(const char *user, int bits) { exec(QStringLiteral("insert into kpRights values ('%1','kpUser',%2)").arg(QLatin1String(user)).arg(bits)); }
    void roleRights(const char *r, int bits) { exec(QStringLiteral("insert into kpRoleRights values ('%1','kpUser',%2)").arg(QLatin1String(r)).arg(bits)); }
};

} // namespace

TEST_F(UserHooker, TreeOnTheInputPage)
{
    CKpUserHooker h(1);
    QString html, v, rows = u"1"_s, span = u"1"_s;
    EXPECT_EQ(h.GetFNTdHtml(html, field(u"separater_客户管理"), v, rows, span, 1, 0), 1);
    // the module row spans the form's six columns and one row
    EXPECT_EQ(rows, u"1");
    EXPECT_EQ(span, u"6");
    // customer, v_testBill... : objects of the module's range with a view (the detail object has none)
    EXPECT_TRUE(html.contains(u"name='separater_客户管理' value='.' kpLevel='1' kpModCount='4' kpUnSelModCount='4'"_s)) << html.toStdString();
    html = name(h, u"customer", 1);
    EXPECT_TRUE(html.contains(u"kpParentName='separater_客户管理'"_s));
    EXPECT_TRUE(html.contains(u"kpModCount='11' kpUnSelModCount='11'>客户信息"_s)) << html.toStdString();
    // count is the number of boxes in the value cell; boxes names some of them as right_object,
    // add_customer for instance.
    struct Case { const char16_t *field; int count; QStringList boxes; };
    const Case cases[] = {
        {u"customer", 11, {u"add_customer"_s, u"import_customer"_s, u"delOther_customer"_s}},
        {u"v_stat", 3, {u"qry_v_stat"_s, u"prnt_stat_v_stat"_s, u"export_v_stat"_s}},
        {u"cfgRec", 2, {u"add_cfgRec"_s, u"qry_cfgRec"_s}},
        {u"dataBackup", 1, {u"add_dataBackup"_s}},
    };
    for (const Case &c : cases) {
        const QString cell = value(h, c.field, 1);
        EXPECT_EQ(cell.count(u"type=checkbox"_s), c.count) << QString::fromUtf16(c.field).toStdString();
        for (const QString &b : c.boxes)
            EXPECT_TRUE(cell.contains(u"name='"_s + b + u'\'')) << b.toStdString();
        EXPECT_FALSE(cell.contains(u"checked"_s));
        EXPECT_TRUE(cell.contains(QStringLiteral("doid='%1'").arg(DO_USER)));
    }
    EXPECT_TRUE(value(h, u"dataBackup", 1).contains(u">执行"_s));
    // A log object: its add, upd and updOther boxes are disabled.
    kp::html::DomDocument doc;
    doc.writePage(value(h, u"opLog", 1));
    for (const char *b : {"add", "upd", "updOther"})
        EXPECT_TRUE(doc.hasAttribute(doc.element(QStringLiteral("%1_opLog").arg(QLatin1String(b))), u"disabled"_s)) << b;
    for (const char *b : {"qry", "del", "export"})
        EXPECT_FALSE(doc.hasAttribute(doc.element(QStringLiteral("%1_opLog").arg(QLatin1String(b))), u"disabled"_s)) << b;
    // import is disabled for objects without 0x10
    EXPECT_TRUE(doc.hasAttribute(doc.element(u"import_opLog"_s), u"disabled"_s));
}

TEST_F(UserHooker, TreeOnTheModifyPageAndTheRowsSaved)
{
    // 2047 is eleven set bits, matching customer's eleven boxes; 8 in the next row is a single bit
    // and ticks one of v_stat's three.
    exec(u"insert into kpRights values ('u1','customer',2047)"_s);
    exec(u"insert into kpRights values ('u1','v_stat',8)"_s);
    kp::html::DomDocument page;
    // The page supplies the user whose rights are loaded; no row id is set here.
    page.writePage(u"<input name=userId value='u1'>"_s);
    CKpUserHooker h(1);
    _st_kpDOHook b;
    b.nPageKind = KP_PK_MODIFY;
    b.pDocInter = &page;
    h.Init(&b);
    QString html, v, s1, s2;
    // This call answers 0, unlike the calls for rights cells, and the rights rows must be in
    // m_mapRights by the time it returns, before the tree's cells ask for them.
    EXPECT_EQ(h.GetFNTdHtml(html, field(u"userId"), v, s1, s2, 0, 0), 0);
    EXPECT_EQ(h.m_mapRights.value(u"customer"_s), u"2047");
    name(h, u"separater_客户管理", 0);
    html = name(h, u"customer", 0);
    EXPECT_TRUE(html.contains(u"value='1'  kpLevel='2' kpModCount='11' kpUnSelModCount='0'  checked>"_s)) << html.toStdString();
    html = name(h, u"v_stat", 0, 1);
    EXPECT_TRUE(html.contains(u"kpModCount='3' kpUnSelModCount='2' disabled >"_s)) << html.toStdString();
    // Last object of the module: the module box's script.
    EXPECT_TRUE(html.endsWith(u"<script language=javascript>document.frmMain.separater_客户管理.kpUnSelModCount=1;</script>"_s));
    const QString cell = value(h, u"v_stat", 0);
    EXPECT_TRUE(cell.contains(u"name='qry_v_stat' kpParentName='v_stat'"_s));
    kp::html::DomDocument boxes;
    boxes.writePage(cell);
    // A box's value is 1 when ticked and a dot when not; the right 8 belongs to qry.
    EXPECT_EQ(boxes.attribute(boxes.element(u"qry_v_stat"_s), u"value"_s), u"1");
    EXPECT_EQ(boxes.attribute(boxes.element(u"export_v_stat"_s), u"value"_s), u".");

    // Saving: the key's delete first, one row per object with a ticked box.
    QHash<QString, QString> map{{u"userId"_s, u"u'2"_s}, {u"add_customer"_s, u"1"_s}, {u"import_customer"_s, u"1"_s},
                                {u"del_customer"_s, u"."_s}, {u"import_opLog"_s, u"1"_s}};
    h.m_bUseValMap = 1;
    h.m_pValMap = &map;
    // An old entry shows that ProcInsert empties the list before adding its delete.
    QStringList stmts{u"stale"_s};
    QString c, val;
    EXPECT_EQ(h.ProcInsert(c, val, field(u"userId"), stmts), 0);
    // customer gives add 1 plus import 1024, so 1025. v_stat has no ticked box and gets no row;
    // neither does opLog, whose only tick is the import right it does not offer.
    for (const char16_t *f : {u"customer", u"v_stat", u"opLog"})
        EXPECT_EQ(h.ProcUpdate(c, val, field(f), stmts), 1);
    EXPECT_EQ(h.ProcUpdate(c, val, field(u"operator"), stmts), 0);
    EXPECT_EQ(stmts, (QStringList{u"delete from kpRights where userId='u''2'"_s,
                                  u"insert into kpRights values ('u''2','customer',1025)"_s}));
    EXPECT_EQ(h.IsAddRsFieldIdx(field(u"customer")), 0);
    EXPECT_EQ(h.IsAddRsFieldIdx(field(u"operator")), 1);
}

TEST_F(UserHooker, LastManagerThroughRoles)
{
    kp::test::MessageBoxScript boxes;
    boxes.answerRest(1);
    role("r1", u"管理员");
    roleRights("r1", 4);
    user("u1", u"管理员");
    user("u2", u"");
    // The argument picks the kind of record: 1 for users, 0 for roles.
    CKpUserHooker users(1), roles(0);
    // u1 manages only through a role: deleting u2 keeps a manager, deleting u1 does not.
    users.SetRowID(u"u2"_s);
    EXPECT_EQ(users.VerifyDel(), 1);
    users.SetRowID(u"u1"_s);
    EXPECT_EQ(users.VerifyDel(), 0);
    EXPECT_EQ(boxes.last().text, u"不能删除最后一名能够操作【用户与权限】的用户！");
    // The role is the only way anybody manages users.
    roles.SetRowID(u"r1"_s);
    EXPECT_EQ(roles.VerifyDel(), 0);
    // A direct right of u2 now keeps a manager without the role, so both the role and u1 may go.
    rights("u2", 1);
    EXPECT_EQ(roles.VerifyDel(), 1);
    users.SetRowID(u"u1"_s);
    EXPECT_EQ(users.VerifyDel(), 1);
    // After an update, rights held through roles count.
    exec(u"delete from kpRights"_s);
    users.SetRowID(u"u2"_s);
    EXPECT_EQ(users.TrgForUpd(), 1);
    // 2 does not count as managing users, while 4 in the role and 1 in the direct right did. Both
    // hookers must now refuse, with one box apiece.
    exec(u"update kpRoleRights set rights=2"_s);
    const int before = boxes.count();
    EXPECT_EQ(users.TrgForUpd(), 0);
    EXPECT_EQ(roles.TrgForUpd(), 0);
    EXPECT_EQ(boxes.count(), before + 2);
    EXPECT_EQ(boxes.last().text, u"现在对当前角色所做的修改将导致所有用户都无法再操作【用户与权限】，修改失败！");
}

TEST_F(UserHooker, RoleNamesInTheUsersLists)
{
    role("r1", u"A");
    user("u1", u"A,C");
    // AB contains A as text but is another role; names are compared whole, so this row stays
    // unchanged.
    user("u2", u"AB,C");
    user("u3", u"C,A,D");
    kp::html::DomDocument page;
    // The new name is in the page while kpRole still holds A, as the trigger runs before the
    // update. It needs both: the old name to find and the new one to put in.
    page.writePage(u"<input name=roleId value='r1'><input name=roleName value='B'>"_s);
    CKpUserHooker h(0);
    _st_kpDOHook b;
    b.pDocInter = &page;
    h.Init(&b);
    h.SetRowID(u"r1"_s);
    int ok = 0;
    // 0 means that the trigger has not replaced the update itself, so the role's own row is still
    // unchanged; the test updates it by hand below.
    EXPECT_EQ(h.TrgInsteadUpd(&ok), 0);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(column(u"select roleName from kpUser order by userID"_s), (QStringList{u"B,C"_s, u"AB,C"_s, u"C,B,D"_s}));
    exec(u"update kpRole set roleName='B'"_s);
    EXPECT_EQ(h.TrgInsteadDel(&ok), 0);
    EXPECT_EQ(ok, 1);
    // A removed name takes its comma along: "B,C" becomes "C" and "C,B,D" becomes "C,D".
    EXPECT_EQ(column(u"select roleName from kpUser order by userID"_s), (QStringList{u"C"_s, u"AB,C"_s, u"C,D"_s}));
}

TEST_F(UserHooker, NewUserGetsTemplateRemindersAndDeletionCleansUp)
{
    // A reminder without a user is a template, whether userId is null as here or an empty string
    // as in the next row. The doubled quote checks that copying escapes the text again.
    exec(u"insert into _tq_remindTrans (transId,transType,transStatus,tipCtnt,remDate,userId) values ('t1',1,0,'它''s',null,null)"_s);
    exec(u"insert into _tq_remindTrans (transId,transType,transStatus,tipCtnt,remDate,userId) values ('t2',2,1,'b','2008-01-02','')"_s);
    QHash<QString, QString> map{{u"userId"_s, u"u9"_s}};
    CKpUserHooker h(1);
    h.Init(nullptr);
    h.m_bUseValMap = 1;
    h.m_pValMap = &map;
    ASSERT_EQ(h.TrgForIns(), 1);
    // Copies are numbered under the new user's id: t1 becomes u9-0001 and t2 becomes u9-0002.
    EXPECT_EQ(column(u"select transId from _tq_remindTrans where userId='u9' order by transId"_s),
              (QStringList{u"u9-0001"_s, u"u9-0002"_s}));
    EXPECT_EQ(one(u"select tipCtnt from _tq_remindTrans where transId='u9-0001'"_s), u"它's");
    EXPECT_EQ(one(u"select remDate from _tq_remindTrans where transId='u9-0002'"_s), u"2008-01-02");
    rights("u9", 5);
    // From here the user comes from the row id, not from the value map.
    h.m_bUseValMap = 0;
    h.SetRowID(u"u9"_s);
    ASSERT_EQ(h.TrgForDel(), 1);
    EXPECT_EQ(one(u"select count(*) from _tq_remindTrans where userId='u9'"_s), u"0");
    EXPECT_EQ(one(u"select count(*) from kpRights"_s), u"0");
}

}  // namespace userhooker_test
