#include "app/SubProjRows.h"

#include "app/BillRules.h"
#include "app/PostingCommon.h"
#include "app/PostingHelpers.h"
#include "core/data/DataAgent.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpRs.h"

#include <QHash>
#include <QMap>
#include <QSet>

#include <optional>

using namespace kppost;

namespace {

QString subProjLatin(const char *s) { return QString::fromLatin1(s); }

// The row's key as a number's text; empty when it is none.
QString subProjKey(const QString &rowId)
{
    return isIntText(rowId) ? QString::number(rowId.trimmed().toLongLong()) : QString();
}

// The texts compare without regard to the case of Latin letters, as the columns do; a text with any
// other letter of two cases is left to the statements themselves.
QString subProjFold(const QString &text) { return text.toLower(); }

bool subProjPlain(const QString &text)
{
    for (QChar c : text)
        if (c.unicode() >= 0x80 && (c.toLower() != c || c.toUpper() != c || c.toCaseFolded() != c))
            return false;
    return true;
}

QString subProjList(const QStringList &quoted) { return quoted.join(u','); }

// A text no engine compares other than letter for letter: ideographs and ASCII other than letters
// (a column that compares letters without their case finds no other text equal to it).
bool subProjCaseless(const QString &text)
{
    for (QChar c : text)
        if (c.unicode() < 0x80 ? c.isLetter() : c.isSurrogate() || c.script() != QChar::Script_Han)
            return false;
    return true;
}

// The batch's statements take at most this many keys, names or parts each.
constexpr qsizetype kSubProjChunk = 200;

}  // namespace

// The project's sub-projects as the look-ups of the bill's rows see them: read once, then kept up with
// each row answered from them, which is the row's own look-ups, insert and after-insert statements
// applied to them. What the rows' after-inserts write waits here and runs once for all rows: a row's
// link and the id of its name, the site text of its part given to the part's rows, and the status of
// the last row of a name and site given to the rows of that name and site. A row the look-ups cannot
// answer exactly (a name of no id or several, a refusal, a part whose rows hold another site text)
// runs the held statements first and then goes its own way.
struct CKpSubProjRowBase::Batch
{
    struct Name
    {
        QSet<QString> ids;     // as stored
        QSet<QString> types;   // folded
        bool blankId = false;
    };
    struct Part
    {
        QString site, foldedSite;
        bool stale = false;    // rows of the table hold another site text
        bool used = false;     // rows of the table name the part
    };
    bool loaded = false, off = false;
    int ownWay = 0;            // rows that went their own way
    int status = -1;           // the rows' status goes into the status tables (-1 not asked yet)
    QString project, scopeValue, contValue;
    // the main form's project, read at the table's first row: nothing between its rows writes it
    std::optional<QString> mainProject;
    QString prefix;            // of a new name's id (empty: not read yet)
    struct Known
    {
        QHash<QString, Name> names;              // by folded name
        QHash<QString, QSet<QString>> idNames;   // folded id -> folded names
        QSet<QString> ids, laterNames, laterIds; // folded
        QHash<qint64, Part> parts;
    } known;
    // the row between its instead-insert and its after-insert
    bool held = false;
    QString rowName, rowFolded, rowType, rowId, rowEntered, rowPart, rowSite, rowFoldedSite;
    qint64 rowPartId = 0;
    bool rowOwnPart = false;   // a part that only the held rows name: its site text goes to the row alone
    QStringList rowTexts;      // what the row's insert is to take: its links, its id when known, its site text
    bool rowTextsTaken = false;
    // what the held rows write
    struct Writes
    {
        QStringList keys;
        QStringList targets;    // the id each held row ends with
        QStringList keySites;   // ... and its part's site text, for a part no other row names
        QList<bool> ownSites;
        QList<bool> inserted;   // the row's insert took its links and site text: its id is left, for a new name
        QMap<qint64, QString> sites;
        // the status of the last row of each name and site: (name, site), status, in the order first met
        QList<QPair<QPair<QString, QString>, QString>> statuses;
        QHash<QPair<QString, QString>, qsizetype> statusAt;  // folded name and site -> place in statuses
    } writes;
};

CKpSubProjRowBase::CKpSubProjRowBase(const KpSubProjRowFamily &family) : m_family(family) {}

CKpSubProjRowBase::~CKpSubProjRowBase() = default;

void CKpSubProjRowBase::BeginRowBatch() { m_batch = std::make_unique<Batch>(); }

int CKpSubProjRowBase::EndRowBatch(bool keep)
{
    const int r = keep && m_batch ? FlushBatch() : 1;
    m_batch.reset();
    return r;
}

bool CKpSubProjRowBase::LoadBatch(const QString &project)
{
    Batch &b = *m_batch;
    b.known = {};
    b.project = project;
    const QString pid = q(project);
    bool plain = true;
    {
        CKpRs rs;
        if (!rs.GetRs(QStringLiteral("select subProjectId,subProjectName,subProjType from %1 where projectId='%2'")
                          .arg(subProjLatin(m_family.lookupView), pid)))
            return false;
        for (; !rs.IsEOF(); rs.MoveNext()) {
            const bool noId = rs.IsFldNull(0), noName = rs.IsFldNull(1), noType = rs.IsFldNull(2);
            const QString id = col(rs, 0), name = col(rs, 1), type = col(rs, 2);
            plain = plain && subProjPlain(id) && subProjPlain(name) && subProjPlain(type);
            if (!noId)
                b.known.ids.insert(subProjFold(id));
            if (noName)
                continue;
            Batch::Name &n = b.known.names[subProjFold(name)];
            if (noId || id.isEmpty())
                n.blankId = true;
            else
                n.ids.insert(id);
            if (!noType)
                n.types.insert(subProjFold(type));
            if (!noId)
                b.known.idNames[subProjFold(id)].insert(subProjFold(name));
        }
    }
    if (*m_family.laterView) {
        CKpRs rs;
        if (!rs.GetRs(QStringLiteral("select subProjectId,subProjectName from %1 where projectId='%2'").arg(subProjLatin(m_family.laterView), pid)))
            return false;
        for (; !rs.IsEOF(); rs.MoveNext()) {
            const QString id = col(rs, 0), name = col(rs, 1);
            plain = plain && subProjPlain(id) && subProjPlain(name);
            if (!rs.IsFldNull(0))
                b.known.laterIds.insert(subProjFold(id));
            if (!rs.IsFldNull(1))
                b.known.laterNames.insert(subProjFold(name));
        }
    }
    {
        CKpRs rs;
        if (!rs.GetRs(QStringLiteral("select projDetId,PP1,PP2,PP3,PP4,PP5 from projPartDet where projectId='%1'").arg(pid)))
            return false;
        for (; !rs.IsEOF(); rs.MoveNext()) {
            QString levels[5];
            for (int i = 0; i < 5; ++i)
                rs.GetFldVal(short(i + 1), levels[i]);
            QString site;
            AppendConsSiteLevels(site, levels);
            Batch::Part &p = b.known.parts[col(rs, 0).toLongLong()];
            p.foldedSite = subProjFold(site);
            p.site = site;
        }
    }
    {
        CKpRs rs;
        if (!rs.GetRs(QStringLiteral("select projDetId,consSite from %1 where projDetId in(select projDetId from projPartDet where projectId='%2') "
                                     "group by projDetId,consSite")
                          .arg(subProjLatin(m_family.table), pid)))
            return false;
        for (; !rs.IsEOF(); rs.MoveNext()) {
            const auto p = b.known.parts.find(col(rs, 0).toLongLong());
            if (p == b.known.parts.end())
                continue;
            p->used = true;
            if (!subProjPlain(col(rs, 1)) || subProjFold(col(rs, 1)) != p->foldedSite)
                p->stale = true;
        }
    }
    // texts of other letters of two cases compare as each engine folds them: the rows go their own way
    b.off = !plain;
    b.scopeValue = QLatin1String(m_family.statusScope) == QLatin1String("projectId") ? project : BillValue(m_family.statusScope);
    b.contValue = *m_family.contCol ? BillValue(m_family.contCol) : QString();
    b.loaded = true;
    return true;
}

bool CKpSubProjRowBase::LoadPart(qint64 part)
{
    Batch::Part p;
    {
        CKpRs rs;
        if (!rs.GetRs(QStringLiteral("select PP1,PP2,PP3,PP4,PP5 from projPartDet where projDetId=%1").arg(part)))
            return false;
        if (!rs.IsEOF()) {
            QString levels[5];
            for (int i = 0; i < 5; ++i)
                rs.GetFldVal(short(i), levels[i]);
            AppendConsSiteLevels(p.site, levels);
        }
    }
    p.foldedSite = subProjFold(p.site);
    CKpRs rs;
    // the part's rows before the row is inserted
    if (!rs.GetRs(QStringLiteral("select consSite from %1 where projDetId=%2 group by consSite").arg(subProjLatin(m_family.table)).arg(part)))
        return false;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        p.used = true;
        p.stale = p.stale || !subProjPlain(col(rs, 0)) || subProjFold(col(rs, 0)) != p.foldedSite;
    }
    m_batch->known.parts.insert(part, p);
    return true;
}

int CKpSubProjRowBase::BatchRowOwnWay()
{
    Batch &b = *m_batch;
    b.held = false;
    const int r = FlushBatch();
    b.loaded = false;
    // a bill whose rows keep going their own way reads the look-ups no more
    if (++b.ownWay > 16)
        b.off = true;
    return r;
}

int CKpSubProjRowBase::BatchInsteadIns()
{
    Batch &b = *m_batch;
    b.held = false;
    if (!b.mainProject)
        b.mainProject = GetMainCtrlAttr(QStringLiteral("projectId")).trimmed();
    const QString &project = *b.mainProject;
    const QString name = GetCtrlAttr(QStringLiteral("subProjectName")).trimmed();
    const QString typed = GetCtrlAttr(QStringLiteral("subProjectId"));
    const QString entered = typed.trimmed();
    const QString type = getCtrl(this, QStringLiteral("subProjType"));
    // the row's texts as the insert stores them, compared as the columns compare them
    const bool plain = !name.isEmpty() && !type.isEmpty() && type == type.trimmed() && subProjPlain(name) && subProjPlain(entered)
        && subProjPlain(type);
    if (b.off || project.isEmpty() || !plain || (b.loaded && project != b.project))
        return BatchRowOwnWay() ? 0 : -1;
    if (!b.loaded && !LoadBatch(project))
        return -1;
    if (b.off)
        return BatchRowOwnWay() ? 0 : -1;
    const QString foldedName = subProjFold(name), foldedType = subProjFold(type);
    const auto n = b.known.names.constFind(foldedName);
    QString id = entered;
    bool known = false;
    if (n != b.known.names.constEnd()) {
        // another type of the name is refused; a name of no id or several ids goes its own way
        for (const QString &t : n->types)
            if (t != foldedType)
                return BatchRowOwnWay() ? 0 : -1;
        if (n->blankId || n->ids.size() != 1)
            return BatchRowOwnWay() ? 0 : -1;
        id = *n->ids.constBegin();
        known = true;
    }
    // names and ids that only later business added are refused
    if (*m_family.laterView && (!known || !entered.isEmpty())) {
        const QString foldedEntered = subProjFold(entered);
        if ((!known && b.known.laterNames.contains(foldedName))
            || (!entered.isEmpty() && !b.known.ids.contains(foldedEntered) && b.known.laterIds.contains(foldedEntered)))
            return BatchRowOwnWay() ? 0 : -1;
    }
    // what the after-insert reads of the row: nothing but the insert runs between
    const QString part = getCtrl(this, QStringLiteral("projDetId")).trimmed();
    if (b.status < 0)
        b.status = m_family.statusTables[0] && !(m_family.statusGated && !kpbill::postsNow(this, m_family.billDO)) ? 1 : 0;
    // an id stored with blanks around it reads back as another text: the row goes its own way
    if (id != id.trimmed() || (!part.isEmpty() && !isIntText(part)) || (part.isEmpty() && !GetCtrlAttr(QStringLiteral("consSite")).trimmed().isEmpty()))
        return BatchRowOwnWay() ? 0 : -1;
    // a new name without an id takes the prefix and the row's key after the insert
    const bool fresh = id.isEmpty();
    if (fresh && b.prefix.isEmpty())
        b.prefix = SubProjectIdPrefix(subProjLatin(m_family.table));
    if (fresh && b.prefix.isEmpty())
        return BatchRowOwnWay() ? 0 : -1;
    // an id another name of the project uses is refused
    if (!fresh && !BatchIdFree(subProjFold(id), foldedName))
        return BatchRowOwnWay() ? 0 : -1;
    QString site, foldedSite;
    qint64 partId = 0;
    if (!part.isEmpty()) {
        partId = part.toLongLong();
        if (!b.known.parts.contains(partId) && !LoadPart(partId))
            return -1;
        const Batch::Part &p = b.known.parts[partId];
        if (b.status && p.stale)
            return BatchRowOwnWay() ? 0 : -1;
        site = p.site;
        foldedSite = p.foldedSite;
        if (!subProjPlain(site))
            return BatchRowOwnWay() ? 0 : -1;
    }
    setCtrl(this, QStringLiteral("projectId"), project);
    // a control that holds the id already is left as it is
    if (id != typed)
        setCtrl(this, QStringLiteral("subProjectId"), id);
    b.held = true;
    b.rowName = name;
    b.rowFolded = foldedName;
    b.rowType = foldedType;
    b.rowId = id;
    b.rowEntered = entered;
    b.rowPart = part;
    b.rowPartId = partId;
    b.rowSite = site;
    b.rowFoldedSite = foldedSite;
    b.rowOwnPart = !part.isEmpty() && !b.known.parts.value(partId).used;
    b.rowTexts = {QStringLiteral("projectId"), project};
    if (!b.contValue.isEmpty())
        b.rowTexts << subProjLatin(m_family.contCol) << b.contValue;
    if (!fresh)
        b.rowTexts << QStringLiteral("subProjectId") << BatchTarget(id);
    if (b.rowOwnPart)
        b.rowTexts << QStringLiteral("consSite") << site;
    b.rowTextsTaken = false;
    return 1;
}

void CKpSubProjRowBase::RowInsertTexts(QStringList &columnsAndTexts)
{
    if (!m_batch || !m_batch->held)
        return;
    columnsAndTexts << m_batch->rowTexts;
    m_batch->rowTextsTaken = true;
}

bool CKpSubProjRowBase::BatchIdFree(const QString &foldedId, const QString &foldedName) const
{
    const auto others = m_batch->known.idNames.constFind(foldedId);
    if (others == m_batch->known.idNames.constEnd())
        return true;
    for (const QString &other : *others)
        if (other != foldedName)
            return false;
    return true;
}

QString CKpSubProjRowBase::BatchTarget(const QString &id) const
{
    const QString &entered = m_batch->rowEntered;
    return !entered.isEmpty() && subProjFold(entered) == subProjFold(id) ? entered : id;
}

int CKpSubProjRowBase::BatchForIns()
{
    Batch &b = *m_batch;
    b.held = false;
    const QString key = subProjKey(m_strRowID);
    // the row's name, id and part as its instead-insert read them: only the insert ran since
    const QString &name = b.rowName, &foldedName = b.rowFolded, &site = b.rowSite, &foldedSite = b.rowFoldedSite;
    QString id = b.rowId;
    if (key.isEmpty())
        return BatchRowOwnWay() ? -1 : 0;
    const bool fresh = id.isEmpty();
    if (fresh) {
        id = b.prefix + key;
        if (!BatchIdFree(subProjFold(id), foldedName))
            return BatchRowOwnWay() ? -1 : 0;
        setCtrl(this, QStringLiteral("subProjectId"), id);
    }
    setCtrl(this, QStringLiteral("consSite"), site);
    // the look-ups see the row from now on
    const QString target = BatchTarget(id);
    const QString foldedId = subProjFold(id);
    Batch::Name &n = b.known.names[foldedName];
    n.ids.insert(target);
    n.types.insert(b.rowType);
    b.known.idNames[foldedId].insert(foldedName);
    b.known.ids.insert(foldedId);
    // a row whose insert took its links, id and site text writes nothing more
    if (!b.rowTextsTaken || fresh) {
        b.writes.keys << key;
        b.writes.targets << target;
        b.writes.keySites << site;
        b.writes.ownSites << b.rowOwnPart;
        b.writes.inserted << b.rowTextsTaken;
    }
    // a part that only the held rows name gives its text to them; else to every row of the part
    if (!b.rowPart.isEmpty() && !b.rowOwnPart)
        b.writes.sites[b.rowPartId] = site;
    if (b.status) {
        QPair<QPair<QString, QString>, QString> status{{name, site}, GetCtrlAttr(QStringLiteral("spStatus")).trimmed()};
        const QPair<QString, QString> nameSite{foldedName, foldedSite};
        if (const auto at = b.writes.statusAt.constFind(nameSite); at != b.writes.statusAt.constEnd()) {
            b.writes.statuses[*at] = std::move(status);
        } else {
            b.writes.statusAt.insert(nameSite, b.writes.statuses.size());
            b.writes.statuses << std::move(status);
        }
    }
    return 1;
}

int CKpSubProjRowBase::FlushBatch()
{
    Batch &b = *m_batch;
    if (b.writes.keys.isEmpty() && b.writes.sites.isEmpty() && b.writes.statuses.isEmpty())
        return 1;
    const QString table = subProjLatin(m_family.table), keyCol = subProjLatin(m_family.keyCol), pid = q(b.project);
    // the rows' links, and the id of its name: the project's other rows of a name the look-ups answered
    // carry it already (a name of no id or of several goes its own way), so the name's rows to take it
    // are the held ones; a row whose insert took its links and site text is left its new name's id
    QString links = QStringLiteral("projectId='%1',").arg(pid);
    if (!b.contValue.isEmpty())
        links += QStringLiteral("%1='%2',").arg(subProjLatin(m_family.contCol), q(b.contValue));
    // on SQLite a statement a row, its values bound into one prepared form (a list of keys per value
    // in one statement is searched for every row, and a statement of every row is prepared anew for
    // each bill); a server takes one statement for the rows of each form (one round trip)
    const bool rowAtATime = g_pDataAgent && g_pDataAgent->GetEngine() == DbEngine::Sqlite;
    if (rowAtATime) {
        for (qsizetype k = 0; k < b.writes.keys.size(); ++k) {
            const bool inserted = b.writes.inserted.at(k);
            QString sets = (inserted ? QString() : links) + QStringLiteral("subProjectId='%1'").arg(q(b.writes.targets.at(k)));
            if (!inserted && b.writes.ownSites.at(k))
                sets += QStringLiteral(",consSite='%1'").arg(q(b.writes.keySites.at(k)));
            if (!exec(this, QStringLiteral("update %1 set %2 where %3=%4").arg(table, sets, keyCol, b.writes.keys.at(k))))
                return 0;
        }
    }
    for (const bool inserted : {false, true}) {
        QList<qsizetype> rows;
        for (qsizetype k = 0; !rowAtATime && k < b.writes.keys.size(); ++k)
            if (b.writes.inserted.at(k) == inserted)
                rows << k;
        for (qsizetype i = 0; i < rows.size(); i += kSubProjChunk) {
            QMap<QString, QStringList> byId, bySite;
            QStringList keys;
            for (qsizetype k : rows.mid(i, kSubProjChunk)) {
                keys << b.writes.keys.at(k);
                byId[b.writes.targets.at(k)] << b.writes.keys.at(k);
                if (!inserted && b.writes.ownSites.at(k))
                    bySite[b.writes.keySites.at(k)] << b.writes.keys.at(k);
            }
            const auto cases = [&keyCol](const QMap<QString, QStringList> &values, const QString &otherwise) {
                QString text = QStringLiteral("case");
                for (auto t = values.cbegin(); t != values.cend(); ++t)
                    text += QStringLiteral(" when %1 in(%2) then '%3'").arg(keyCol, subProjList(t.value()), q(t.key()));
                return text + otherwise + QStringLiteral(" end");
            };
            QString sets = (inserted ? QString() : links) + QStringLiteral("subProjectId=") + cases(byId, QString());
            if (!bySite.isEmpty())
                sets += QStringLiteral(",consSite=") + cases(bySite, QStringLiteral(" else consSite"));
            if (!exec(this, QStringLiteral("update %1 set %2 where %3 in(%4)").arg(table, sets, keyCol, keys.join(u','))))
                return 0;
        }
    }
    // the parts' rows take their site texts
    const QList<qint64> parts = b.writes.sites.keys();
    for (qsizetype i = 0; i < parts.size(); i += kSubProjChunk) {
        QString cases = QStringLiteral("case projDetId");
        QStringList ids;
        for (qint64 p : parts.mid(i, kSubProjChunk)) {
            cases += QStringLiteral(" when %1 then '%2'").arg(p).arg(q(b.writes.sites.value(p)));
            ids << QString::number(p);
        }
        if (!exec(this, QStringLiteral("update %1 set consSite=%2 end where projDetId in(%3)").arg(table, cases, subProjList(ids))))
            return 0;
    }
    // the status of each name and site's last row: per status, the names of one set of sites go in one
    // statement per table
    QMap<QString, QMap<QString, QPair<QString, QMap<QString, QString>>>> byStatus;  // status -> folded name -> name, folded site -> site
    for (const auto &[nameSite, status] : std::as_const(b.writes.statuses)) {
        auto &entry = byStatus[status][subProjFold(nameSite.first)];
        entry.first = nameSite.first;
        entry.second.insert(subProjFold(nameSite.second), nameSite.second);
    }
    for (auto s = byStatus.cbegin(); s != byStatus.cend(); ++s) {
        // rows that carry the status already are left as they are
        const QString unchanged = subProjCaseless(s.key()) ? QStringLiteral(" and (spStatus is null or spStatus<>'%1')").arg(q(s.key())) : QString();
        QMap<QStringList, QPair<QStringList, QStringList>> bySites;  // folded sites -> quoted names, sites
        for (const auto &[name, sites] : *s) {
            auto &entry = bySites[sites.keys()];
            entry.first << QStringLiteral("'%1'").arg(q(name));
            if (entry.second.isEmpty())
                entry.second = sites.values();
        }
        for (const auto &[names, sites] : bySites) {
            QStringList quoted, conds;
            for (const QString &site : sites)
                if (!site.isEmpty())
                    quoted << QStringLiteral("'%1'").arg(q(site));
            if (!quoted.isEmpty())
                conds << QStringLiteral("consSite in(%1)").arg(subProjList(quoted));
            if (quoted.size() < sites.size())
                conds << QStringLiteral("consSite=''") << QStringLiteral("consSite is null");
            for (qsizetype i = 0; i < names.size(); i += kSubProjChunk)
                for (const char *t : m_family.statusTables)
                    if (t && !exec(this, QStringLiteral("update %1 set spStatus='%2' where %3='%4' and subProjectName in(%5) and (%6)%7")
                                             .arg(subProjLatin(t), q(s.key()), subProjLatin(m_family.statusScope), q(b.scopeValue),
                                                  subProjList(names.mid(i, kSubProjChunk)), conds.join(QStringLiteral(" or ")), unchanged)))
                        return 0;
        }
    }
    b.writes = {};
    return 1;
}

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
    if (m_batch) {
        const int held = BatchInsteadIns();
        if (held != 0) {
            *ok = held > 0 ? 1 : 0;
            return 0;
        }
    }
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
    if (m_batch && m_batch->held) {
        const int r = BatchForIns();
        if (r >= 0)
            return r;
    }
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
