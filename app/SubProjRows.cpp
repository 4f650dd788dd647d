#include "app/SubProjRows.h"

#include "app/BillRules.h"
#include "app/PostingCommon.h"
#include "app/PostingHelpers.h"
#include "core/data/KpRs.h"

using namespace kppost;

namespace {

QString subProjLatin(const char *s) { return QString::fromLatin1(s); }

// The row's key as a number's text; empty when it is none.
QString subProjKey(const QString &rowId)
{
    return isIntText(rowId) ? QString::number(rowId.trimmed().toLongLong()) : QString();
}

}  // namespace

QString CKpSubProjRowBase::BillValue(const char *col)
{
    if (QLatin1String(col) == QLatin1String(m_family.billKeyCol))
        return m_strMainDORowID.trimmed();
    return GetMainCtrlAttr(subProjLatin(col)).trimmed();
}

QString CKpSubProjRowBase::RowProject()
{
    QString project = GetMainCtrlAttr(QStringLiteral("projectId")).trimmed();
    if (project.isEmpty() && !m_strMainDORowID.isEmpty())
        first(QStringLiteral("select projectId from %1 where %2='%3'")
                  .arg(subProjLatin(m_family.billTable), subProjLatin(m_family.billKeyCol), q(m_strMainDORowID)),
              &project);
    // a change's or claim's page names its contract
    const QString contId = GetMainCtrlAttr(QStringLiteral("projContId")).trimmed();
    if (project.isEmpty() && !contId.isEmpty())
        first(QStringLiteral("select projectId from projCont where projContId='%1'").arg(q(contId)), &project);
    if (project.isEmpty())
        project = GetCtrlAttr(QStringLiteral("projectId")).trimmed();
    else
        setCtrl(this, QStringLiteral("projectId"), project);
    return project;
}

int CKpSubProjRowBase::TrgInsteadIns(int *ok)
{
    *ok = 1;
    const QString project = RowProject();
    if (!ResolveSubProjectId(QStringLiteral("insteadIns"), subProjLatin(m_family.table), subProjLatin(m_family.keyCol),
                             subProjLatin(m_family.lookupView), subProjLatin(m_family.laterView), project,
                             GetCtrlAttr(QStringLiteral("subProjectId")).trimmed(),
                             GetCtrlAttr(QStringLiteral("subProjectName")).trimmed(), this))
        *ok = 0;
    return 0;
}

int CKpSubProjRowBase::TrgInsteadUpd(int *ok)
{
    *ok = 1;
    if (!kpbill::postsNow(this, m_family.billDO))
        return 0;
    m_strKeptSubProjId.clear();
    const QString key = subProjKey(m_strRowID);
    if (key.isEmpty()) {
        *ok = 0;
        return 0;
    }
    const QString project = RowProject();
    const QString table = subProjLatin(m_family.table), keyCol = subProjLatin(m_family.keyCol);
    QString kept;
    int r = 0;
    // a row whose stored name is a sub-project of the level before keeps its own id
    if (*m_family.earlierView)
        r = first(QStringLiteral("select subProjectId from %1 where %2=%3 and subProjectName in(select subProjectName from %4 where projectId='%5')")
                      .arg(table, keyCol, key, subProjLatin(m_family.earlierView), q(project)),
                  &kept);
    // else the id of another row of the project with the stored name
    if (r == 0)
        r = first(QStringLiteral("select top 1 subProjectId from %1 where subProjectName in(select subProjectName from %1 where %2=%3) and projectId='%4' and %2<>%3")
                      .arg(table, keyCol, key, q(project)),
                  &kept);
    if (r < 0) {
        *ok = 0;
        return 0;
    }
    if (r > 0)
        m_strKeptSubProjId = kept;
    if (!ResolveSubProjectId(QStringLiteral("insteadUpd"), table, keyCol, subProjLatin(m_family.lookupView), subProjLatin(m_family.laterView),
                             project, GetCtrlAttr(QStringLiteral("subProjectId")).trimmed(),
                             GetCtrlAttr(QStringLiteral("subProjectName")).trimmed(), this))
        *ok = 0;
    return 0;
}

int CKpSubProjRowBase::TrgForIns()
{
    const QString key = subProjKey(m_strRowID);
    if (key.isEmpty())
        return 0;
    const QString table = subProjLatin(m_family.table), keyCol = subProjLatin(m_family.keyCol);
    const QString project = RowProject();
    // the row's bill links, which the page does not fill
    QString links = QStringLiteral("projectId='%1'").arg(q(project));
    if (*m_family.contCol) {
        const QString contId = BillValue(m_family.contCol);
        if (!contId.isEmpty())
            links += QStringLiteral(",%1='%2'").arg(subProjLatin(m_family.contCol), q(contId));
    }
    if (!exec(this, QStringLiteral("update %1 set %2 where %3=%4").arg(table, links, keyCol, key)))
        return 0;
    // a new name that the instead-insert found nowhere takes the prefix and the row's key
    if (GetCtrlAttr(QStringLiteral("subProjectId")).trimmed().isEmpty() && !SetNewSubProjectId(table, keyCol, key, this))
        return 0;
    const QString id = GetCtrlAttr(QStringLiteral("subProjectId")).trimmed();
    const QString name = GetCtrlAttr(QStringLiteral("subProjectName")).trimmed();
    const QString status = GetCtrlAttr(QStringLiteral("spStatus")).trimmed();
    if (!ResolveSubProjectId(QStringLiteral("forIns"), QString(), QString(), subProjLatin(m_family.lookupView), QString(), project, id, name,
                             this))
        return 0;
    // every row of the project with this name takes the row's id (those that carry it already stay)
    if (!exec(this, QStringLiteral("update %1 set subProjectId='%2' where projectId='%3' and subProjectName='%4' and (subProjectId is null or subProjectId<>'%2')")
                        .arg(table, q(id), q(project), q(name))))
        return 0;
    if (!kpbill::lineConsSite(this, table))
        return 0;
    if (!m_family.statusTables[0] || (m_family.statusGated && !kpbill::postsNow(this, m_family.billDO)))
        return 1;
    const QString site = GetCtrlAttr(QStringLiteral("consSite"));
    const QString siteCdtn = site.isEmpty() ? QStringLiteral(" and (consSite='' or consSite is null) ")
                                            : QStringLiteral(" and consSite='%1' ").arg(q(site));
    const QString scope = subProjLatin(m_family.statusScope);
    const QString scopeValue = scope == QLatin1String("projectId") ? project : BillValue(m_family.statusScope);
    for (const char *t : m_family.statusTables)
        if (t && !exec(this, QStringLiteral("update %1 set spStatus='%2' where %3='%4' and subProjectName='%5' %6")
                                 .arg(subProjLatin(t), q(status), scope, q(scopeValue), q(name), siteCdtn)))
            return 0;
    return 1;
}

int CKpSubProjRowBase::VerifyDel()
{
    m_strInUseIds.clear();
    QString project;
    const QString billTable = subProjLatin(m_family.billTable), billKey = subProjLatin(m_family.billKeyCol);
    if (first(QStringLiteral("select projectId from %1 where %2='%3' ").arg(billTable, billKey, q(m_strMainDORowID)), &project) <= 0)
        return 0;
    const QString table = subProjLatin(m_family.table), keyCol = subProjLatin(m_family.keyCol);
    const bool rowsListed = !m_strDeledID.trimmed().isEmpty();
    // rows without a level before are asked about only when single rows go
    if (!rowsListed && !*m_family.earlierView)
        return 1;
    QString inSet, outSet;
    if (rowsListed) {
        if (!isIntList(m_strDeledID))
            return 0;
        inSet = QStringLiteral("%1 in(%2)").arg(keyCol, m_strDeledID);
        outSet = QStringLiteral("%1 not in(%2)").arg(keyCol, m_strDeledID);
    } else {
        inSet = QStringLiteral("%1='%2'").arg(billKey, q(m_strMainDORowID));
        outSet = QStringLiteral("%1<>'%2'").arg(billKey, q(m_strMainDORowID));
    }
    const QString pid = q(project);
    QStringList sqls;
    QString notEarlier;
    // the ids of the rows in question that are sub-projects of the level before, and those that rows
    // of the project outside them also carry
    if (*m_family.earlierView) {
        const QString earlier = QStringLiteral("select subProjectId from %1 where projectId='%2'").arg(subProjLatin(m_family.earlierView), pid);
        sqls << QStringLiteral("select distinct subProjectId from %1 where %2 and subProjectId in(%3)").arg(table, inSet, earlier);
        notEarlier = QStringLiteral(" and subProjectId not in(%1)").arg(earlier);
    }
    sqls << QStringLiteral("select distinct subProjectId from %1 where %2%3 and subProjectId in(select subProjectId from %1 where projectId='%4' and %5)")
                .arg(table, inSet, notEarlier, pid, outSet);
    for (const QString &sql : sqls) {
        CKpRs rs;
        if (!rs.GetRs(sql))
            return 0;
        for (; !rs.IsEOF(); rs.MoveNext()) {
            QString id;
            rs.GetFldVal(short(0), id);
            m_strInUseIds += id + QStringLiteral("','");
        }
    }
    return 1;
}

int CKpSubProjRowBase::CommonProc(const QString &cmd, QStringList &in, QStringList &)
{
    if (cmd == KpHookCmd::CtmCheckIfInfoUsed) {
        if (m_strInUseIds.isEmpty() || in.size() < 3 || !isIntText(in.at(2)))
            return 0;
        QStringList quoted;
        for (const QString &id : m_strInUseIds.left(m_strInUseIds.size() - 3).split(QStringLiteral("','")))
            quoted << q(id);
        return first(QStringLiteral("select * from %1 where %2=%3 and subProjectId in('%4')")
                         .arg(subProjLatin(m_family.table), subProjLatin(m_family.keyCol), subProjKey(in.at(2)),
                              quoted.join(QStringLiteral("','"))))
                   > 0
            ? 1
            : 0;
    }
    if (cmd == KpHookCmd::OnFKUpd) {
        // the id the update kept: the referring rows keep theirs
        const QString now = GetCtrlAttr(QStringLiteral("subProjectId")).trimmed();
        const QString stored = m_pOldVals ? m_pOldVals->value(QStringLiteral("subProjectId")).trimmed() : QString();
        return stored != now && !m_strKeptSubProjId.isEmpty() && m_strKeptSubProjId == now ? 1 : 0;
    }
    return 0;
}
