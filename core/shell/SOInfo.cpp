/*
 * Keeps the branch list, the selected branches and the branch names stored with each user in step
 * with the database. LoadSOInfo fills g_arrSOList from the login server or the branch table; both
 * it and g_arrSOSelList are flat lists of id, name, id, name. AddNewSO, UpdSO and DelSO run as
 * part of a save: user rows are rewritten at once, while the in-memory lists and the saved
 * selection wait for the commit. The quoted SQL lists are derived from g_arrSOSelList and must be
 * rebuilt after it changes. LoadIdInfo separately fills g_mapIdInfo.
 */
#include "core/shell/SOInfo.h"

#include "core/base/KpCatalog.h"
#include "core/shell/KpCoreApp.h"
#include "core/data/KpCoreFuncs.h"
#include "core/base/KpCoreServices.h"
#include "core/shell/LsConnection.h"
#include "core/shell/LsEnv.h"
#include "core/data/DataAgent.h"
#include "core/data/KpConfig.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpRs.h"
#include "core/data/KpString.h"
#include "core/base/DataDefine.h"
#include "core/forms/FormEnv.h"
#include "platform/win/MessageBoxService.h"

#include <QHash>

QString g_strSOSelIdList;
QString g_strSOSelNameList;

namespace {
QString soQuote(const QString &s)
{
    return CKpString::QuoteValue(s);
}

// Walks n steps along the field list of the branch object: 0 is the key, 1 the name. Null when the
// product has no branch object, it cannot be loaded, or the list is shorter.
const _st_adbdd_field_ *soField(int n)
{
    const quint32 doid = KP_GetProduct().soDOID;
    if (!doid || !KP_CoreEnsureDOLoaded(doid))
        return nullptr;
    const _st_adbdd_field_ *f = GetDOFields(doid);
    for (int i = 0; f && i < n; ++i)
        f = f->next;
    return f;
}

// The ids of the selected pairs, each followed by ",".
QString selectionText()
{
    QString s;
    for (qsizetype i = 0; i + 1 < g_arrSOSelList.size(); i += 2)
        s += g_arrSOSelList[i] + u',';
    return s;
}

void writeSelection(const QString &text)
{
    const QString path = KP_InterMainPath();
    if (CKpConfig::EnsureFile(path, 1))
        CKpConfig::SetConfigString(path, QStringLiteral("main"), QStringLiteral("SOListSeled"), text);
}

// Rewrites every user's branch list: the whole name old becomes newName, or goes when remove.
int rewriteUserLists(const QString &id, const QString &newName, bool remove)
{
    // The old name is read from the branch table by id, so this must run while the row still
    // exists and still holds that name. With the row gone the result is 0; with the new name
    // already stored no user list would match.
    const _st_adbdd_field_ *key = soField(0);
    const QString nameFld = KP_SONameField();
    if (!key || nameFld.isEmpty())
        return 0;
    QString cdtn;
    CKpString::GetCdtnExpr(cdtn, key, QString(), QStringLiteral("="), id, QString());
    CKpRs rs;
    if (!rs.GetRs(QStringLiteral("select [%1] from [%2] where %3").arg(nameFld, KP_SOTable(), cdtn)) || rs.IsEOF())
        return 0;
    QString old;
    if (!rs.GetFldVal(short(0), old))
        return 0;
    rs.Close();
    if (!rs.GetRs(QStringLiteral("select * from [kpUser]")))
        return 0;
    // The updates are collected first and run after the recordset is closed, so no table is
    // changed while it is being read. A failed read returns 0 before any update has run.
    QStringList stmts;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        QString user, v;
        if (!rs.GetFldVal(QStringLiteral("userId"), user) || !rs.GetFldVal(nameFld, v))
            return 0;
        // The empty test comes first because KP_SOListHasName finds an empty name in an empty
        // list.
        if (old.isEmpty() || !KP_SOListHasName(v, old))
            continue;
        // With the old name "A", the list "A,AB,B" becomes "AB,B" on removal and "C,AB,B" when
        // renamed to "C".
        QStringList items = v.split(u',');
        if (remove)
            items.removeAll(old);
        else
            for (QString &it : items)
                if (it == old)
                    it = newName;
        // The three-argument arg() fills all places in one pass, so a "%1" inside a name or user
        // ID is left as it is.
        stmts << QStringLiteral("update [kpUser] set [%1]='%2' where [userId]='%3'")
                     .arg(nameFld, soQuote(items.join(u',')), soQuote(user));
    }
    rs.Close();
    // The first failing update ends the run with 0; updates already executed are not undone here
    // but left to the caller's transaction.
    for (const QString &s : stmts) {
        if (!g_pDataAgent || !g_pDataAgent->Execute(s, 0))
            return 0;
    }
    return 1;
}
} // namespace

QString KP_SOTable()
{
    return KP_GetDOName(KP_GetProduct().soDOID);
}

QString KP_SONameField()
{
    const _st_adbdd_field_ *f = soField(1);
    return f ? f->fldName : QString();
}

void KP_RebuildSOSelLists()
{
    QStringList ids, names;
    for (qsizetype i = 0; i + 1 < g_arrSOSelList.size(); i += 2) {
        ids << g_arrSOSelList[i];
        names << g_arrSOSelList[i + 1];
    }
    g_strSOSelIdList = KP_QuotedList(ids);
    g_strSOSelNameList = KP_QuotedList(names);
}

// Commas around both sides prevent partial hits: ",AB,B," does not contain ",A,". The comparison
// is case-sensitive.
int KP_SOListHasName(const QString &list, const QString &name)
{
    return (u',' + list + u',').contains(u',' + name + u',') ? 1 : 0;
}

// Returns 1 at once for a single-branch product and leaves the lists alone. Otherwise the
// selection is cleared along with the branch list, so it must be filled again after each load; on
// failure the lists stay empty.
int CKpCoreApp::LoadSOInfo(int fromServer)
{
    const _stProduct &p = KP_GetProduct();
    if (p.singleSO)
        return 1;
    g_strSOSelIdList.clear();
    g_strSOSelNameList.clear();
    g_arrSOList.clear();
    g_arrSOSelList.clear();
    if (fromServer && p.runMode == 2) {
        _stConnCfg cfg;
        if (!CKpConfig::TransCfg(cfg, g_strAppPath, 1)) {
            if (KP_AfxMessageBox(QStringLiteral("登录软件之前需首先填写登录配置！是否现在填写?"),
                                 MB_YESNO | MB_ICONQUESTION) == IDYES)
                kpStartConfigTool();
            // The load fails even when the configuration tool was started, so the caller has to
            // load again afterwards.
            return 0;
        }
        TheLsConnection().SetBranchObject(KP_SOTable(), g_strSONoun);
        QStringList list;
        if (!LsGetSOList(cfg.field[1], cfg.field[4], list))
            return 0;
        g_arrSOList = list;
        return 1;
    }
    CKpRs rs;
    // A null isEnable counts as enabled. It needs its own test because in SQL a comparison of null
    // with <> is not true.
    if (!rs.GetRs(QStringLiteral("select * from [%1] where [isEnable] is null or [isEnable]<>'否' ").arg(KP_SOTable())))
        return 0;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        QString id, name;
        rs.GetFldVal(short(0), id);
        rs.GetFldVal(short(1), name);
        g_arrSOList << id << name;
    }
    return 1;
}

namespace {
// The branch lists and the saved selection change with the save that changed the branch: after its
// commit, never when it rolls back.
void afterCommit(std::function<void()> action)
{
    // Without a data agent there is no commit to wait for, so the action runs immediately.
    if (g_pDataAgent)
        g_pDataAgent->RunAfterCommit(std::move(action));
    else
        action();
}
} // namespace

int CKpCoreApp::AddNewSO(QString &id, QString &name, int selected)
{
    // The values are captured by copy, since the action may run after the caller's id and name are
    // gone.
    afterCommit([id, name, selected] {
        g_arrSOList << id << name;
        if (selected) {
            g_arrSOSelList << id << name;
            KP_RebuildSOSelLists();
            QString saved;
            CKpConfig::GetConfigStr(KP_InterMainPath(), QStringLiteral("main"), QStringLiteral("SOListSeled"), saved, 8192);
            // The new id is appended to the text on file, which keeps ids saved there but not in
            // memory. The trailing comma makes this work: "1,2," and "3" give "1,2,3,".
            writeSelection(saved + id + u',');
        }
    });
    return 1;
}

int CKpCoreApp::UpdSO(QString &id, QString &newName)
{
    // Comes before the lists are scheduled for change: if the users cannot be rewritten, nothing
    // is queued and the save sees 0.
    if (!rewriteUserLists(id, newName, false))
        return 0;
    afterCommit([id, newName] {
        for (qsizetype i = 0; i + 1 < g_arrSOList.size(); i += 2) {
            if (g_arrSOList[i] == id) {
                g_arrSOList[i + 1] = newName;
                break;
            }
        }
        // The saved selection holds ids only, so a rename has nothing to write there.
        for (qsizetype i = 0; i + 1 < g_arrSOSelList.size(); i += 2) {
            if (g_arrSOSelList[i] == id) {
                g_arrSOSelList[i + 1] = newName;
                KP_RebuildSOSelLists();
                break;
            }
        }
    });
    return 1;
}

int CKpCoreApp::DelSO(QString &id)
{
    if (!rewriteUserLists(id, QString(), true))
        return 0;
    afterCommit([id] {
        for (qsizetype i = 0; i + 1 < g_arrSOList.size(); i += 2) {
            if (g_arrSOList[i] == id) {
                // Removes id and name together; taking one alone would shift every later pair.
                g_arrSOList.remove(i, 2);
                break;
            }
        }
        for (qsizetype i = 0; i + 1 < g_arrSOSelList.size(); i += 2) {
            if (g_arrSOSelList[i] == id) {
                g_arrSOSelList.remove(i, 2);
                KP_RebuildSOSelLists();
                // The saved text is rewritten from memory only when the deleted branch was
                // selected.
                writeSelection(selectionText());
                break;
            }
        }
    });
    return 1;
}

// Fills g_mapIdInfo from the first row of idInfo, with field names as keys. An object number of 0
// means there is nothing to load and counts as success.
int CKpCoreApp::LoadIdInfo()
{
    if (!g_nIdInfoDOID)
        return 1;
    CKpRs rs;
    if (!rs.GetRs(QStringLiteral("select * from [idType]")))
        return 0;
    QHash<QString, QString> tags;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        QString t, tag;
        if (!rs.GetFldVal(QStringLiteral("idType"), t) || !rs.GetFldVal(QStringLiteral("vcTag"), tag))
            return 0;
        tags.insert(t, tag);
    }
    rs.Close();
    if (!rs.GetRs(QStringLiteral("select * from [idInfo]")))
        return 0;
    // Cleared only after both queries have succeeded, so a failed query keeps the old map. A later
    // failure can leave it empty or partly filled.
    g_mapIdInfo.clear();
    if (rs.IsEOF())
        return 1;
    if (!KP_CoreEnsureDOLoaded(g_nIdInfoDOID))
        return 0;
    bool skipped = false;
    for (const _st_adbdd_field_ *f = GetDOFields(g_nIdInfoDOID); f; f = f->next) {
        const bool sep = f->dataType.compare(QLatin1String("separater"), Qt::CaseInsensitive) == 0;
        // Only the first separator is passed over; a later one is read as a field like the others.
        if (sep && !skipped) {
            skipped = true;
            continue;
        }
        QString v;
        if (!rs.GetFldVal(f->fldName, v))
            return 0;
        // For fields whose name ends in "Type" the tag from idType is stored instead of the value;
        // a value without an entry there stays as it is.
        if (f->fldName.size() >= 4 && f->fldName.endsWith(QLatin1String("Type"), Qt::CaseInsensitive)
            && tags.contains(v))
            v = tags.value(v);
        g_mapIdInfo.insert(f->fldName, v);
    }
    return 1;
}
