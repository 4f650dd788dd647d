/*
 * Draws the rights tree on the user and role pages, turns ticked boxes into rights rows, and
 * refuses changes that would leave nobody able to manage users. One object serves either users or
 * roles: m_bUserMode picks the key field and the table, kpRights or kpRoleRights. On a modify page
 * the key field has to be drawn first, because that loads m_mapRights, which the checkbox fields
 * then read. Saving needs the same order: the key field queues the delete of old rows, the
 * checkbox fields queue inserts after it. Role renames and deletions are carried into the users'
 * role lists by carryRoleName.
 */
#include "core/base/KpUserHooker.h"

#include "core/base/KpCatalog.h"
#include "core/data/KpCoreFuncs.h"
#include "core/base/KpHookerServices.h"
#include "core/data/DataAgent.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpRs.h"
#include "core/data/KpString.h"
#include "core/base/DataDefine.h"
#include "core/data/DataDefineFile.h"
#include "platform/html/HtmlDocument.h"

#include <QSet>

const QList<_stKpRightDef> &KP_RightsTable()
{
    // The bits are distinct so that one number stores a whole combination: add and qry together
    // are 0x1 | 0x8 = 9. An ordinary data object's boxes are drawn in this order.
    static const QList<_stKpRightDef> t{
        {u"add", 0x1, u"添加"},          {u"qry", 0x8, u"查询"},
        {u"upd", 0x4, u"修改"},          {u"del", 0x2, u"删除"},
        {u"prnt_bill", 0x10, u"打印单据"}, {u"prnt_stat", 0x20, u"打印查询结果"},
        {u"import", 0x400, u"导入"},       {u"export", 0x40, u"导出"},
        {u"qryOther", 0x80, u"查询他人数据"}, {u"updOther", 0x100, u"修改他人数据"},
        {u"delOther", 0x200, u"删除他人数据"},
    };
    return t;
}

namespace {

// The add bit 0x1 and the upd bit 0x4 combined. Either one is enough: 0xC & 0x5 gives 4 and
// counts, 0x8 & 0x5 gives 0 and does not.
const quint32 kManage = 0x5;

QString userQuote(const QString &v) { return CKpString::QuoteValue(v); }

bool isCheckbox(const _st_adbdd_field_ *f)
{
    return f && f->inputCtrl.startsWith(QLatin1String("checkbox"), Qt::CaseInsensitive);
}

bool userIsSeparator(const _st_adbdd_field_ *f) { return KP_IsSeparatorField(f); }

quint32 userFindDO(const QString &name) { return KP_FindDO(name); }

// The name of the role with that id (empty when there is none); false when the query fails.
bool roleNameOf(const QString &id, QString &name)
{
    name.clear();
    CKpRs rs;
    if (!rs.GetRs(QStringLiteral("select roleName from kpRole where roleId='%1'").arg(userQuote(id))))
        return false;
    if (!rs.IsEOF())
        rs.GetFldVal(short(0), name);
    return true;
}

// The kind of data object the tree draws: 1 one "add" box, 2 configuration, 3 statistics, 0 others.
int boxKind(const _VIEW_ATTR_ &va)
{
    // A flags value of -1 has all its bits set, so it would pass the KP_DOF_CUSTOM test; it is
    // excluded explicitly.
    if ((va.viewKind != KP_VK_NONE && (va.flags & KP_DOF_CUSTOM) && va.flags != -1) || va.viewKind == KP_VK_FUNC
        || va.viewKind == KP_VK_PAGE)
        return 1;
    if (va.viewKind == KP_VK_CONFIG)
        return 2;
    if (va.viewKind == KP_VK_STAT)
        return 3;
    return 0;
}

bool importAllowed(const _VIEW_ATTR_ &va) { return va.flags != -1 && (va.flags & KP_DOF_IMPORT); }

// Rights boxes of a data object: name, caption (overriding the table's when given).
QList<QPair<QString, QString>> boxesOf(const _VIEW_ATTR_ &va)
{
    QList<QPair<QString, QString>> out;
    switch (boxKind(va)) {
    case 1:
        out << qMakePair(QStringLiteral("add"), QStringLiteral("执行"));
        break;
    case 2:
        // The name, not the caption, decides the stored bit: the 修改 box of a configuration is
        // saved as add (0x1), not as upd (0x4).
        out << qMakePair(QStringLiteral("add"), QStringLiteral("修改")) << qMakePair(QStringLiteral("qry"), QStringLiteral("查询"));
        break;
    case 3:
        out << qMakePair(QStringLiteral("qry"), QStringLiteral("查询"))
            << qMakePair(QStringLiteral("prnt_stat"), QStringLiteral("打印统计结果"))
            << qMakePair(QStringLiteral("export"), QStringLiteral("导出"));
        break;
    default:
        for (const _stKpRightDef &r : KP_RightsTable())
            out << qMakePair(QString::fromUtf16(r.name), QString::fromUtf16(r.caption));
    }
    return out;
}

quint32 bitOf(const QString &name)
{
    for (const _stKpRightDef &r : KP_RightsTable()) {
        if (name == QString::fromUtf16(r.name))
            return r.bit;
    }
    return 0;
}

QStringList splitList(const QString &list)
{
    QStringList out;
    for (const QString &s : list.split(u','))
        if (!s.isEmpty())
            out << s;
    return out;
}

} // namespace

QString CKpUserHooker::keyName() const { return m_bUserMode ? QStringLiteral("userId") : QStringLiteral("roleId"); }

QString CKpUserHooker::keyValue()
{
    // the page's control carries the key field's name as the definitions spell it ("userID")
    QString control = keyName();
    // The field GetDOFields returns is compared regardless of case, and its spelling is then used
    // for the lookup. Where the page supplies no value, the row id stands in.
    if (const _st_adbdd_field_ *f = GetDOFields(m_bUserMode ? g_nUserDOID : g_nRoleDOID);
        f && f->fldName.compare(control, Qt::CaseInsensitive) == 0)
        control = f->fldName;
    const QString v = GetMainCtrlAttr(control);
    return v.isEmpty() ? m_strRowID : v;
}

int CKpUserHooker::IsAddRsFieldIdx(_st_adbdd_field_ *field) { return isCheckbox(field) ? 0 : 1; }

int CKpUserHooker::ProcQryCdtnField(QString &, QString &, _st_adbdd_field_ *field, quint32)
{
    return isCheckbox(field) ? 1 : 0;
}

// Handles three kinds of field: the key field loads the stored rights, a separator draws a module
// box, and a checkbox field draws the data object's summary box. Returns 1 when html has been set
// here, 0 when it was left alone. Members carry counts from one field to the next, so a module's
// separator must come before its checkboxes.
int CKpUserHooker::GetFNTdHtml(QString &html, _st_adbdd_field_ *field, QString &, QString &, QString &colSpan,
                               int input, int readOnly)
{
    if (!field)
        return 0;
    if (field->fldName.compare(keyName(), Qt::CaseInsensitive) == 0 && !input) {
        m_mapRights.clear();
        CKpRs rs;
        const QString sql = m_bUserMode
            ? QStringLiteral("select doName,rights from kpRights  where userId='%1'").arg(userQuote(keyValue()))
            : QStringLiteral("select doName,rights from kpRoleRights  where roleId='%1'").arg(userQuote(keyValue()));
        if (!rs.GetRs(sql)) {
            html.clear();
            return 1;
        }
        for (; !rs.IsEOF(); rs.MoveNext()) {
            QString n, r;
            rs.GetFldVal(short(0), n);
            rs.GetFldVal(short(1), r);
            m_mapRights.insert(n, r);
        }
        return 0;
    }
    if (userIsSeparator(field)) {
        m_strModName = field->fldName;
        m_nUnSelCount = 0;
        // The module name is the part after the last underscore, so "a_b" looks for module b;
        // without an underscore the whole field name is used.
        const QString modName = field->fldName.section(u'_', -1);
        int count = 0;
        for (quint32 m = 0; m < KP_GetModuleCount(); ++m) {
            const _st_kpModule_ &mod = KP_GetModuleArray()[m];
            if (mod.name != modName || mod.name.isEmpty())
                continue;
            for (const quint32 d : KP_ModuleDOs(mod)) {
                const _VIEW_ATTR_ *va = KP_GetViewAttr(d);
                if (va && (va->viewKind != KP_VK_NONE || va->flags == 4))
                    ++count;
            }
            break;
        }
        m_nModDOCount = count;
        html = QStringLiteral("%1<input type=checkbox style='width:18;height=18' onClick='onClickCheck(this,1)' "
                              "name='%2' value='.' kpLevel='1' kpModCount='%3' kpUnSelModCount='%3'>")
                   .arg(kp::html::escapeHtmlText(field->fldCNName), field->fldName)
                   .arg(count);
        colSpan = QStringLiteral("6"); // the module row spans the form
        return 1;
    }
    if (!isCheckbox(field))
        return 0;
    const quint32 doid = userFindDO(field->fldName);
    const _VIEW_ATTR_ *va = KP_GetViewAttr(doid);
    if (!va)
        return 0;
    m_nCurrDO = int(doid);
    const QList<QPair<QString, QString>> boxes = boxesOf(*va);
    int n = boxes.size();
    // The rights table has 11 entries; where import is not allowed its box is drawn disabled, so
    // the page counts with 10.
    if (boxKind(*va) == 0 && !importAllowed(*va))
        n = 10;
    const QString indent = QStringLiteral("&nbsp;&nbsp;&nbsp;");
    const QString caption = kp::html::escapeHtmlText(field->fldCNName);
    if (input) {
        html = QStringLiteral("%1<input type=checkbox name='%2' kpParentName='%3' style='width:18;height=18'  "
                              "onClick='onClickCheck(this,1)' value='.'  kpLevel='2' kpModCount='%4' kpUnSelModCount='%4'>%5")
                   .arg(indent, field->fldName, m_strModName)
                   .arg(n)
                   .arg(caption);
    } else {
        const quint32 r = m_mapRights.value(va->doName).toUInt();
        m_nCurrRights = int(r);
        int u = 0;
        // u counts the rights still missing. With rights 9 (add and qry) a configuration has u = 0
        // and its box is ticked, while an ordinary data object without import has u = 10 - 2 = 8
        // and stays unticked.
        for (const auto &b : boxes) {
            if (b.first == QLatin1String("import") && !importAllowed(*va))
                continue;
            if (!(r & bitOf(b.first)))
                ++u;
        }
        html = QStringLiteral("%1<input type=checkbox name='%2' kpParentName='%3' style='width:18;height=18'  "
                              "onClick='onClickCheck(this,1)'  value='%4'  kpLevel='2' kpModCount='%5' kpUnSelModCount='%6' %7 %8>%9")
                   .arg(indent, field->fldName, m_strModName, u == 0 ? QStringLiteral("1") : QStringLiteral("."))
                   .arg(n)
                   .arg(u)
                   .arg(readOnly ? QStringLiteral("disabled") : QString(), u == 0 ? QStringLiteral("checked") : QString(),
                        caption);
        if (u)
            ++m_nUnSelCount;
        // Only at the module's end is m_nUnSelCount final, and the module box is already written
        // by then, so a script corrects it. If one of three data objects is incomplete, the count
        // becomes 1 and the box stays unticked.
        if (!field->next || userIsSeparator(field->next)) {
            if (m_nUnSelCount == 0)
                html += QStringLiteral("<script language=javascript>document.frmMain.%1.checked=true;"
                                       "document.frmMain.%1.kpUnSelModCount=%2;</script>")
                            .arg(m_strModName)
                            .arg(m_nUnSelCount);
            else
                html += QStringLiteral("<script language=javascript>document.frmMain.%1.kpUnSelModCount=%2;</script>")
                            .arg(m_strModName)
                            .arg(m_nUnSelCount);
        }
    }
    return 1;
}

// Draws one box per right for a checkbox field. On a modify page m_mapRights must already hold the
// record's rights, loaded when GetFNTdHtml handled the key field; on an input page the boxes start
// empty.
int CKpUserHooker::GetFVTdHtml(QString &html, _st_adbdd_field_ *field, QString &, QString &, QString &, int input,
                               int readOnly)
{
    if (!isCheckbox(field))
        return 0;
    const quint32 doid = userFindDO(field->fldName);
    const _VIEW_ATTR_ *va = KP_GetViewAttr(doid);
    if (!va)
        return 0;
    const quint32 r = input ? 0 : m_mapRights.value(va->doName).toUInt();
    const quint32 ownDO = m_bUserMode ? g_nUserDOID : g_nRoleDOID;
    const int flags = va->flags == -1 ? 0 : va->flags;
    html.clear();
    for (const auto &b : boxesOf(*va)) {
        const quint32 bit = bitOf(b.first);
        bool disabled = readOnly != 0;
        if (boxKind(*va) == 0) {
            if (b.first == QLatin1String("import") && !(flags & KP_DOF_IMPORT))
                disabled = true;
            if ((flags & KP_DOF_LOG)
                && (b.first == QLatin1String("add") || b.first == QLatin1String("upd") || b.first == QLatin1String("updOther")))
                disabled = true;
            if ((flags & 0x40) && (b.first == QLatin1String("del") || b.first == QLatin1String("delOther")))
                disabled = true;
        }
        // Ticking follows the stored bit alone, so a right already held shows as ticked even in a
        // disabled box.
        const bool on = !input && (r & bit);
        // The control name, such as "add_kpUser", is the one rightsStatements asks for on saving,
        // so the two must change together. The doid attribute carries the user or role data
        // object, not the one the rights apply to.
        html += QStringLiteral("<input type=checkbox name='%1_%2' kpParentName='%2' doid='%3' kpLevel='3' "
                               "style='width:18;height=18' onClick='onClickCheck(this,1)' value='%4' %5 %6>%7&nbsp;")
                    .arg(b.first, va->doName)
                    .arg(ownDO)
                    .arg(on ? QStringLiteral("1") : QStringLiteral("."), on ? QStringLiteral("checked") : QString(),
                         disabled ? QStringLiteral("disabled") : QString(), b.second);
    }
    return 1;
}

// Shared by inserting and updating. A checkbox field returns 1 and adds at most one insert; the
// key field queues the delete and returns 0, as do fields unrelated to rights.
int CKpUserHooker::rightsStatements(_st_adbdd_field_ *field, QStringList &statements)
{
    if (isCheckbox(field)) {
        const _VIEW_ATTR_ *va = KP_GetViewAttr(userFindDO(field->fldName));
        const QString doName = va ? va->doName : field->fldName;
        quint32 bits = 0;
        for (const _stKpRightDef &r : KP_RightsTable()) {
            const QString name = QString::fromUtf16(r.name);
            if (name == QLatin1String("import") && !(va && importAllowed(*va)))
                continue;
            if (GetMainCtrlAttr(QStringLiteral("%1_%2").arg(name, doName)) == QLatin1String("1"))
                bits |= r.bit;
        }
        // No ticked box means no row, and after the queued delete that leaves the data object
        // without rights. Ticking add, qry and upd stores 1 | 8 | 4 = 13.
        if (bits)
            statements << (m_bUserMode ? QStringLiteral("insert into kpRights values ('%1','%2',%3)")
                                       : QStringLiteral("insert into kpRoleRights values ('%1','%2',%3)"))
                              .arg(userQuote(keyValue()), userQuote(doName))
                              .arg(bits);
        return 1;
    }
    if (field && field->fldName.compare(keyName(), Qt::CaseInsensitive) == 0) {
        // The list is emptied, so the key field has to be processed before the checkbox fields or
        // their inserts would be lost.
        statements.clear();
        statements << (m_bUserMode ? QStringLiteral("delete from kpRights where userId='%1'")
                                   : QStringLiteral("delete from kpRoleRights where roleId='%1'"))
                          .arg(userQuote(keyValue()));
    }
    return 0;
}

int CKpUserHooker::ProcInsert(QString &, QString &, _st_adbdd_field_ *field, QStringList &statements)
{
    return rightsStatements(field, statements);
}

int CKpUserHooker::ProcUpdate(QString &, QString &, _st_adbdd_field_ *field, QStringList &statements)
{
    return rightsStatements(field, statements);
}

// exceptUser is a user id, and a null string means no exception; exceptRole is a role name, since
// kpUser stores names. Direct rights are tried first, and one match ends the search.
int CKpUserHooker::anyManager(const QString &exceptUser, const QString &exceptRole)
{
    CKpRs rs;
    const QString direct = exceptUser.isNull()
        ? QStringLiteral("select rights from kpRights where  doName='kpUser' ")
        : QStringLiteral("select rights from kpRights where userId<>'%1' and doName='kpUser' ").arg(userQuote(exceptUser));
    if (!rs.GetRs(direct))
        return -1;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        QString v;
        rs.GetFldVal(short(0), v);
        if (v.toUInt() & kManage)
            return 1;
    }
    // Roles the users hold.
    const QString users = exceptUser.isNull()
        ? QStringLiteral("select roleName from kpUser")
        : QStringLiteral("select roleName from kpUser where userId<>'%1'  ").arg(userQuote(exceptUser));
    if (!rs.GetRs(users))
        return -1;
    QSet<QString> held;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        QString v;
        rs.GetFldVal(short(0), v);
        for (const QString &r : splitList(v))
            held.insert(r);
    }
    // Taking the name out of the set treats the role as already gone for the users who hold it.
    if (!exceptRole.isEmpty())
        held.remove(exceptRole);
    for (const QString &name : held) {
        if (!rs.GetRs(QStringLiteral("select roleId from kpRole where roleName='%1'").arg(userQuote(name))))
            return -1;
        QStringList ids;
        for (; !rs.IsEOF(); rs.MoveNext()) {
            QString id;
            rs.GetFldVal(short(0), id);
            ids << id;
        }
        for (const QString &id : ids) {
            CKpRs rr;
            if (!rr.GetRs(QStringLiteral("select rights from kpRoleRights where roleId='%1' and doName='kpUser' ").arg(userQuote(id))))
                return -1;
            for (; !rr.IsEOF(); rr.MoveNext()) {
                QString v;
                rr.GetFldVal(short(0), v);
                if (v.toUInt() & kManage)
                    return 1;
            }
        }
    }
    return 0;
}

// Returning 1 allows the deletion. A failed query refuses it without a message, so an unknown
// answer is not taken for a yes.
int CKpUserHooker::VerifyDel()
{
    if (m_bUserMode) {
        const int r = anyManager(m_strRowID, QString());
        if (r < 0)
            return 0;
        if (r == 0) {
            KP_AfxMessageBox(QStringLiteral("不能删除最后一名能够操作【用户与权限】的用户！"), 0x40);
            return 0;
        }
        return 1;
    }
    CKpRs rs;
    if (!rs.GetRs(QStringLiteral("select rights from kpRoleRights where roleId='%1' and doName='kpUser' ").arg(userQuote(m_strRowID))))
        return 0;
    bool manages = false;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        QString v;
        rs.GetFldVal(short(0), v);
        manages = manages || (v.toUInt() & kManage);
    }
    // A role without add or upd on kpUser is not what keeps user management possible, so the wider
    // search is skipped.
    if (!manages)
        return 1;
    QString name;
    if (!roleNameOf(m_strRowID, name))
        return 0;
    const int r = anyManager(QString(), name);
    if (r < 0)
        return 0;
    if (r == 0) {
        KP_AfxMessageBox(QStringLiteral("由于删除当前角色将导致所有用户都无法再操作【用户与权限】，删除失败！"), 0x40);
        return 0;
    }
    return 1;
}

// Nobody is excluded here: the check reads the tables as they stand, so it judges the new rights
// only once their rows have been written.
int CKpUserHooker::TrgForUpd()
{
    // Rights held through roles count as well, as for deleting.
    const int r = anyManager(QString(), QString());
    if (r < 0)
        return 0;
    if (r == 0) {
        KP_AfxMessageBox(m_bUserMode ? QStringLiteral("这是最后一名能够添加或修改【用户与权限】的用户，不能把该用户的这两项权限取消掉！")
                                     : QStringLiteral("现在对当前角色所做的修改将导致所有用户都无法再操作【用户与权限】，修改失败！"),
                         0x40);
        return 0;
    }
    if (m_bUserMode) {
        const QString user = keyValue();
        // Users who edit their own record get the new rights loaded at once, provided the service
        // is set.
        if (!user.isEmpty() && user == g_strCurrUserID) {
            if (const auto &load = KP_HookerServices().loadUserRights)
                load(user);
        }
    }
    return 1;
}

// Renames a role in the users' lists, or removes it when newName is empty. The two names must
// differ, since replacing a name by itself would keep the loop below running; TrgInsteadUpd checks
// this before calling.
int CKpUserHooker::carryRoleName(const QString &oldName, const QString &newName)
{
    if (oldName.isEmpty())
        return 1;
    CKpRs rs;
    if (!rs.GetRs(QStringLiteral("select userId,roleName from kpUser")))
        return 0;
    QStringList stmts;
    // Commas on both sides make only whole names match: b is found in ",a,b," but not in ",ab,".
    // Renaming b to x turns "a,b,c" into "a,x,c"; removing it leaves "a,c".
    const QString from = u',' + oldName + u',';
    const QString to = newName.isEmpty() ? QStringLiteral(",") : u',' + newName + u',';
    for (; !rs.IsEOF(); rs.MoveNext()) {
        QString id, list;
        rs.GetFldVal(short(0), id);
        rs.GetFldVal(short(1), list);
        QString wrapped = u',' + list + u',';
        if (!wrapped.contains(from))
            continue;
        // One pass misses a repeated neighbour because the two share a comma: removing b from
        // ",b,b," gives ",b," first and "," on the second pass, which ends as an empty list.
        while (wrapped.contains(from))
            wrapped.replace(from, to);
        wrapped = wrapped.mid(1);
        wrapped.chop(1);
        stmts << QStringLiteral("update [kpUser] set [roleName]='%1' where [userId]='%2'").arg(userQuote(wrapped), userQuote(id));
    }
    for (const QString &s : stmts) {
        if (!Execute(s, 0))
            return 0;
    }
    return 1;
}

// Has to run while kpRole still holds the old name, which is compared with the one on the page.
// The outcome is reported through ok; the return value is 0 on each path.
int CKpUserHooker::TrgInsteadUpd(int *ok)
{
    if (ok)
        *ok = 1;
    if (m_bUserMode)
        return 0;
    QString old;
    if (!roleNameOf(keyValue(), old)) {
        if (ok)
            *ok = 0;
        return 0;
    }
    const QString now = GetMainCtrlAttr(QStringLiteral("roleName"));
    // A failure while carrying the new name fails the save.
    if (old != now && !carryRoleName(old, now) && ok)
        *ok = 0;
    return 0;
}

// The name is read from the row being deleted, so this must come before the row goes. TrgForDel
// clears the role's rights separately, by id.
int CKpUserHooker::TrgInsteadDel(int *ok)
{
    if (ok)
        *ok = 1;
    if (m_bUserMode)
        return 0;
    QString old;
    if (!roleNameOf(m_strRowID, old)) {
        if (ok)
            *ok = 0;
        return 0;
    }
    if (!carryRoleName(old, QString()) && ok)
        *ok = 0;
    return 0;
}

// Gives a new user a personal copy of the _tq_remindTrans rows that have no user; roles return 1
// at once.
int CKpUserHooker::TrgForIns()
{
    if (!m_bUserMode)
        return 1;
    CKpRs rs;
    if (!rs.GetRs(QStringLiteral("select * from _tq_remindTrans where userId is null or userId=''")))
        return 0;
    const QString user = keyValue();
    QStringList stmts;
    int n = 0;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        // Columns 1 to 13 are copied. Column 0 is skipped because the copy gets its own key, and a
        // missing column leaves its text empty.
        QString c[15];
        for (short i = 1; i < 14 && i < rs.GetFldCount(); ++i)
            rs.GetFldVal(i, c[i]);
        auto num = [&](int i) { return QString::number(c[i].toInt()); };
        const QString remDate = c[7].isEmpty() ? QStringLiteral("null") : u'\'' + userQuote(c[7]) + u'\'';
        // The insert names no columns, so the 15 values must follow the table's order: key, 13
        // copied columns, user id. User li gets the keys li-0001, li-0002 and so on. Passing the
        // texts in one arg call keeps a % inside them from being taken as a placeholder.
        stmts << QStringLiteral("insert into _tq_remindTrans values ('%1', %2,%3,'%4',  %5,'%6', %7,%8,'%9',")
                         .arg(userQuote(QStringLiteral("%1-%2").arg(user).arg(++n, 4, 10, QLatin1Char('0'))), num(1), num(2),
                              userQuote(c[3]), num(4), userQuote(c[5]), num(6), remDate, userQuote(c[8]))
                + QStringLiteral("'%1',  '%2','%3','%4','%5', '%6') ")
                      .arg(userQuote(c[9]), userQuote(c[10]), userQuote(c[11]), userQuote(c[12]), userQuote(c[13]), userQuote(user));
    }
    for (const QString &s : stmts) {
        if (!Execute(s, 0))
            return 0;
    }
    return 1;
}

int CKpUserHooker::TrgForDel()
{
    const QStringList stmts = m_bUserMode
        ? QStringList{QStringLiteral("delete from kpRights where userId='%1'").arg(userQuote(m_strRowID)),
                      QStringLiteral("delete from _tq_remindTrans where userId='%1'").arg(userQuote(m_strRowID))}
        : QStringList{QStringLiteral("delete from kpRoleRights where roleId='%1'").arg(userQuote(m_strRowID))};
    for (const QString &s : stmts) {
        if (!Execute(s, 0))
            return 0;
    }
    return 1;
}
