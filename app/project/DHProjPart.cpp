// Construction parts: the level numbers and part id of each row, the completeness and uniqueness of
// the paths, and the copies of a changed part in the bills that name it.
#include "app/project/DHProjPart.h"

#include "app/PostingCommon.h"
#include "core/data/DataAgent.h"
#include "core/data/Diagnose.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpRs.h"
#include "platform/sys/Gbk.h"

#include <QHash>
#include <QMutex>
#include <QSet>

using namespace kppost;

namespace {

// Numbers the rows of a project's part tree, checks them and carries changes into the bills.
// Before a row is written, NumberAndWrite settles a number for each level, joins the numbers into
// PPId and stores the row itself by its own insert or update. TrgForIns then checks the stored row
// for gaps and duplicates. After an update, CommonProc copies PPId and the joined names into the
// tables listed by PartCopyTables, using the m_strPPId that the update left behind. Values come
// either from page controls or, when useValMap holds, from the save engine.
constexpr int kPartLevels = 5;
const QString kPartLevelCaption[kPartLevels] = {QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三"), QStringLiteral("四"),
                                        QStringLiteral("五")};

bool partIsCmd(const QString &cmd, const QString &name) { return cmd.compare(name, Qt::CaseInsensitive) == 0; }

QString partNameCtrl(int n) { return QStringLiteral("PP%1").arg(n); }
QString partNumberCtrl(int n) { return QStringLiteral("PP%1No").arg(n); }

// A refusal with the row number on a page, without it under the save engine.
int partRefuseRow(CKpDOHooker *h, const QString &pageText, const QString &recordText)
{
    return refuse(h, useValMap(h) ? recordText : pageText);
}

// The rows' texts of the first column; false when the query failed.
bool partFirstColumn(const QString &sql, QStringList &out)
{
    CKpRs rs;
    if (!rs.GetRs(sql))
        return false;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        QString v;
        rs.GetFldVal(short(0), v);
        out << v;
    }
    return true;
}

// The leading digits of a text as a number (0 without any), as the C run time reads it.
qint64 partLeadingNumber(const QString &text)
{
    qint64 v = 0;
    for (QChar c : text.trimmed()) {
        if (c < u'0' || c > u'9')
            break;
        v = v * 10 + (c.unicode() - u'0');
        if (v > 1000000000)
            break;
    }
    return v;
}

// 1 when the database in use has the table, 0 when not, -1 when that cannot be read; the tables are
// read once per connection.
int partTableKnown(const QString &table)
{
    static QMutex mutex;
    static QHash<QString, QSet<QString>> byConn;
    if (!g_pDataAgent || !g_pDataAgent->Connect())
        return -1;
    // The connection's address is part of the key, so another connection with the same data source
    // text gets its own entry.
    const QString connKey = g_pDataAgent->GetDsnStr() + u'|'
                            + QString::number(reinterpret_cast<quintptr>(g_pDataAgent->GetConn()), 16);
    QMutexLocker lock(&mutex);
    auto it = byConn.find(connKey);
    if (it == byConn.end()) {
        QStringList names;
        // MSysObjects is the Access catalogue; type 1 with flags 0 selects the ordinary local
        // tables. A failed reading is not cached, so the next call tries again.
        if (!partFirstColumn(QStringLiteral("select name from MSysObjects where type=1 and flags=0"), names))
            return -1;
        QSet<QString> set;
        for (const QString &n : names)
            set.insert(n.toLower());
        it = byConn.insert(connKey, set);
        // the tables that come with later parts of the system are left out, said once
        QStringList missing;
        for (const QString &t : CDHProjPartDet::PartCopyTables()) {
            // srcMtrlMove and desMtrlMove are list entries for two column sets of the one table
            // mtrlMove, so that name is looked up, and reported at most once.
            const QString real = t.endsWith(QLatin1String("MtrlMove")) ? QStringLiteral("mtrlMove") : t;
            if (!set.contains(real.toLower()) && !missing.contains(real))
                missing << real;
        }
        if (!missing.isEmpty())
            WriteDiagLog(g_pDiagnose, QStringLiteral("工程部位：数据库中没有表 %1，修改部位时不更新其部位信息").arg(missing.join(u',')));
    }
    return it->contains(table.toLower()) ? 1 : 0;
}

}  // namespace

// A table added here must have the columns projDetId, PPId and consSite, because CommonProc
// updates it by them; the two move entries have statements of their own.
const QStringList &CDHProjPartDet::PartCopyTables()
{
    static const QStringList tables = QString::fromLatin1(
                                          "projContDet projContChgDet projClaimDet projPrgDet projSettleDet subletContSubProjDet "
                                          "slCtSubProjChgDet subletClaimDet subletPrgDet srcMtrlMove desMtrlMove subletSettleDet "
                                          "mtrlPurchasePlanDet mtrlInstockDetail mtrlRefundDetail mtrlConsumeDetail "
                                          "mtrlReturnInStockDetail laborCostPlanDet subletCostPlanDet projStaffSalary giveWork "
                                          "workload payWorker deductWorker measureCostPlanDet processCostPlanDet processSubProjDet "
                                          "orgMtrlDeliveryDet finishedDeliveryDet msuSbltCntSubProjDet measureSubletPrgDet "
                                          "mesuSbltSettleDet payOut payIn otherPayOut taxFee")
                                          .split(u' ', Qt::SkipEmptyParts);
    return tables;
}

// On a page the key is the main record's row id. Under the save engine it is looked up by project
// name, and the projectId value serves only when no project has that name. Returns 0 only when the
// query fails.
int CDHProjPartDet::ProjectKey(QString &key)
{
    if (!useValMap(this)) {
        key = m_strMainDORowID;
        return 1;
    }
    QStringList found;
    if (!partFirstColumn(QStringLiteral("select projectId from project where projectName='%1'")
                         .arg(q(GetMainCtrlAttr(QStringLiteral("projectName"), QStringLiteral("value")))),
                     found))
        return 0;
    key = found.isEmpty() ? GetMainCtrlAttr(QStringLiteral("projectId"), QStringLiteral("value")) : found.first();
    return 1;
}

// Returns 1 when the row was written or deliberately skipped, and 0 when a query failed or the row
// was refused. The levels are worked from the top down, because each level's number is looked for
// only below the names and numbers already settled.
int CDHProjPartDet::NumberAndWrite(bool update)
{
    QString project;
    if (!ProjectKey(project))
        return 0;
    // The row id goes into the SQL without quotes, so only an integer text is let through.
    if (update && !isIntText(m_strRowID))
        return 0;
    // An update leaves its own row out of the name and number comparisons; otherwise its stored
    // number would be found again and could not be changed.
    const QString self = update ? QStringLiteral(" and projDetId<>%1").arg(m_strRowID.trimmed()) : QString();
    QString namePath = self, numberPath = self, parentPath;
    const QString base = QStringLiteral(" from projPartDet where projectId='%1'").arg(q(project));
    const QString row = realRowIdx(this);
    QString names[kPartLevels], numbers[kPartLevels], partId;
    for (int n = 1; n <= kPartLevels; ++n) {
        names[n - 1] = GetCtrlAttr(partNameCtrl(n), QStringLiteral("value"));
        numbers[n - 1] = GetCtrlAttr(partNumberCtrl(n), QStringLiteral("value"));
    }
    if (names[0].isEmpty()) {
        // a row without a level-1 name is not stored
        m_bRowNotStored = 1;
        return 1;
    }
    for (int n = 1; n <= kPartLevels; ++n) {
        const QString &name = names[n - 1];
        QString number = numbers[n - 1];
        qint64 largest = -1;
        const QString noCol = partNumberCtrl(n);
        // A level with neither name nor number adds nothing to the paths and ends up as "000" in
        // the part id.
        if (!(name.isEmpty() && number.isEmpty())) {
            namePath += QStringLiteral(" and PP%1='%2'").arg(n).arg(q(name));
            QStringList existing;
            if (!partFirstColumn(QStringLiteral("select %1").arg(noCol) + base + namePath
                                 + QStringLiteral(" and %1 is not null and %1<>''").arg(noCol),
                             existing))
                return 0;
            // The same names down to this level already have a number in another row. That number
            // wins over a typed one, so one part does not get two numbers.
            if (!existing.isEmpty()) {
                number = existing.first().right(3);
            } else if (!number.isEmpty()) {
                // A typed "7" becomes "007", the form in which it is compared and stored.
                number = number.rightJustified(3, u'0').right(3);
                QStringList dup;
                if (!partFirstColumn(QStringLiteral("select count(*)") + base + numberPath
                                     + QStringLiteral(" and %1='%2'").arg(noCol, q(number)),
                                 dup)
                    || dup.isEmpty())
                    return 0;
                // No other row with these names has a number here, so a hit under the same upper
                // numbers belongs to a part with another name.
                if (dup.first().toLongLong() > 0)
                    return partRefuseRow(this,
                                     QStringLiteral("第 %1 行的 %2级部位编号与同级其他部位的编号重复，请重新填写或清空由系统自动生成！")
                                         .arg(row, kPartLevelCaption[n - 1]),
                                     QStringLiteral(" %1级部位编号与同级其他部位的编号重复，请重新填写或清空由系统自动生成！")
                                         .arg(kPartLevelCaption[n - 1]));
            } else {
                if (n >= 2)
                    parentPath += QStringLiteral(" and PP%1='%2'").arg(n - 1).arg(q(names[n - 2]));
                QStringList used;
                if (!partFirstColumn(QStringLiteral("select %1").arg(noCol) + base + parentPath, used))
                    return 0;
                largest = 0;
                for (const QString &u : used)
                    largest = qMax(largest, partLeadingNumber(u));
                // Used numbers "007" and "12A" give "013"; with none used the first is "001".
                number = QStringLiteral("%1").arg(largest + 1, 3, 10, QLatin1Char('0'));
            }
            numberPath += QStringLiteral(" and %1='%2'").arg(noCol, q(number));
        }
        // The number is put into the control before the length check, so it also shows there when
        // the row is then refused.
        setCtrl(this, noCol, number);
        numbers[n - 1] = number;
        // After 999 the next number would be "1000", which no longer fits the three places a level
        // has in PPId. The length is counted in GBK bytes, where a Chinese character takes two.
        if (largest == 999 || kp::sys::gbkByteLen(number) > 3)
            return partRefuseRow(this,
                             QStringLiteral("第 %1 行的 %2级部位编号已超出三位（一个汉字占两个字节），请使用字符与数字的混合编号或重新调整同级部位编号的最大值！")
                                 .arg(row, kPartLevelCaption[n - 1]),
                             QStringLiteral(" %1级部位编号已超出三位（一个汉字占两个字节），请使用字符与数字的混合编号或重新调整同级部位编号的最大值！")
                                 .arg(kPartLevelCaption[n - 1]));
        // Numbers "001" and "012" with three empty levels give 001012000000000.
        partId += number.isEmpty() ? QStringLiteral("000") : number;
    }
    // the memo of the row is kept with it
    const QString memo = GetCtrlAttr(QStringLiteral("partMemo"), QStringLiteral("value"));
    // cols and vals run in parallel and must grow together. The values are escaped here and get
    // their quotes when the statement is joined.
    QStringList cols{QStringLiteral("projectId"), QStringLiteral("PPId")}, vals{q(project), q(partId)};
    for (int n = 1; n <= kPartLevels; ++n) {
        cols << partNumberCtrl(n) << partNameCtrl(n);
        vals << q(numbers[n - 1]) << q(names[n - 1]);
    }
    cols << QStringLiteral("partMemo");
    vals << q(memo);
    QString sql;
    if (update) {
        QStringList sets;
        // Joined with + and not with arg, so a percent sign in a name or memo stays as it is.
        for (int i = 0; i < cols.size(); ++i)
            sets << cols.at(i) + QStringLiteral("='") + vals.at(i) + u'\'';
        sql = QStringLiteral("update projPartDet set ") + sets.join(u',') + QStringLiteral(" where projDetId=") + m_strRowID.trimmed();
    } else {
        sql = QStringLiteral("insert into projPartDet (") + cols.join(u',') + QStringLiteral(") values ('") + vals.join(QStringLiteral("','"))
              + QStringLiteral("')");
    }
    if (!exec(this, sql))
        return 0;
    setCtrl(this, QStringLiteral("PPId"), partId);
    // CommonProc later writes this id into the bills, so it must be the new one and not the one
    // loaded with the row.
    if (update)
        m_strPPId = partId;
    return 1;
}

// The result is 1 on success and on failure alike; a failure travels only through ok.
int CDHProjPartDet::TrgInsteadIns(int *ok)
{
    if (!NumberAndWrite(false))
        *ok = 0;
    return 1;
}

int CDHProjPartDet::TrgInsteadUpd(int *ok)
{
    if (!NumberAndWrite(true))
        *ok = 0;
    return 1;
}

// Works on the row as already written by NumberAndWrite, because the duplicate count below
// includes it. Returns 1 when the row may stay and 0 when a query failed.
int CDHProjPartDet::TrgForIns()
{
    QString project;
    if (!ProjectKey(project))
        return 0;
    QString names[kPartLevels];
    for (int n = 1; n <= kPartLevels; ++n)
        names[n - 1] = GetCtrlAttr(partNameCtrl(n), QStringLiteral("value"));
    if (names[0].isEmpty())
        return 1;
    const QString row = realRowIdx(this);
    QString path;
    int deepest = 1;
    for (int n = 1; n <= kPartLevels; ++n) {
        const QString &name = names[n - 1];
        // Levels must be filled without a gap: names at levels 1 and 3 with level 2 empty are
        // refused at level 3.
        if (n >= 2 && !name.isEmpty() && names[n - 2].isEmpty())
            return partRefuseRow(this, QStringLiteral("请将第 %1 行 %2级部位 之前的各级部位信息填写完整！").arg(row, kPartLevelCaption[n - 1]),
                             QStringLiteral("请将 %1级部位 之前的各级部位信息填写完整！").arg(kPartLevelCaption[n - 1]));
        // NumberAndWrite accepts a number without a name, so it is caught here. On a page the PPId
        // already set is cleared again along with the refusal.
        if (n >= 2 && name.isEmpty() && !GetCtrlAttr(partNumberCtrl(n), QStringLiteral("value")).isEmpty()) {
            if (!useValMap(this))
                setCtrl(this, QStringLiteral("PPId"), QString());
            return partRefuseRow(this, QStringLiteral("第 %1 行的 %2级部位名称 不能为空，请填写完整！").arg(row, kPartLevelCaption[n - 1]),
                             QStringLiteral(" %1级部位名称 不能为空，请填写完整！").arg(kPartLevelCaption[n - 1]));
        }
        if (name.isEmpty()) {
            // Empty levels are part of the comparison, stored as null or as an empty text. A row
            // A/B is thus no duplicate of A/B/C.
            path += QStringLiteral(" and (PP%1 is null or PP%1='')").arg(n);
        } else {
            path += QStringLiteral(" and PP%1='%2'").arg(n).arg(q(name));
            deepest = n;
        }
    }
    QStringList count;
    if (!partFirstColumn(QStringLiteral("select count(*) from projPartDet where projectId='%1'").arg(q(project)) + path, count)
        || count.isEmpty())
        return 0;
    // The row itself is counted, so 1 is the normal result and only a second row with the same
    // full path is a duplicate.
    if (count.first().toLongLong() > 1) {
        if (!useValMap(this))
            setCtrl(this, QStringLiteral("PPId"), QString());
        return partRefuseRow(this, QStringLiteral("第 %1 行定义的 %2级部位名称 有重复记录或已经存在，请修改该记录！").arg(row, kPartLevelCaption[deepest - 1]),
                         QStringLiteral("定义的 %1级部位名称 有重复记录或已经存在，请修改该记录！").arg(kPartLevelCaption[deepest - 1]));
    }
    return 1;
}

// The qualified call runs the base class's deletion, even if a derived class overrides
// TrgInsteadDel. Its outcome becomes the return value.
int CDHProjPartDet::TrgCancelFinishAudit()
{
    int ok = 1;
    CKpDOHooker::TrgInsteadDel(&ok);
    return ok;
}

// Handles the change of a part that bills refer to. Success returns 0 with out left empty, just
// like a command that does not apply; a failure returns 1 with "-1" in out.
int CDHProjPartDet::CommonProc(const QString &cmd, QStringList &, QStringList &out)
{
    if (!partIsCmd(cmd, KpHookCmd::OnFKUpd) || m_strRowID.isEmpty())
        return 0;
    if (!isIntText(m_strRowID)) {
        out << QStringLiteral("-1");
        return 1;
    }
    QString site;
    for (int n = 1; n <= kPartLevels; ++n) {
        const QString name = GetCtrlAttr(partNameCtrl(n), QStringLiteral("value"));
        // The joined text ends at the first empty level: names A, B and C give A/B/C.
        if (name.isEmpty())
            break;
        site += (n > 1 ? QStringLiteral("/") : QString()) + name;
    }
    const QString key = m_strRowID.trimmed(), id = q(m_strPPId), text = q(site);
    for (const QString &t : PartCopyTables()) {
        // A material move names two parts, its source and its destination. mtrlMove is therefore
        // updated twice, each time by its own key column and into its own copies.
        const bool src = t == QLatin1String("srcMtrlMove"), des = t == QLatin1String("desMtrlMove");
        const QString table = src || des ? QStringLiteral("mtrlMove") : t;
        const int known = partTableKnown(table);
        if (known == 0)
            continue;   // a table that comes with a later part of the system
        QString sql;
        if (src)
            sql = QStringLiteral("update mtrlMove set srcPPId='%1',srcConsSite='%2' where srcProjDetId=%3").arg(id, text, key);
        else if (des)
            sql = QStringLiteral("update mtrlMove set desPPId='%1',desConsSite='%2' where desProjDetId=%3").arg(id, text, key);
        else
            sql = QStringLiteral("update %1 set PPId='%2',consSite='%3' where projDetId=%4").arg(table, id, text, key);
        // An unreadable table list counts as a failure and not as a missing table; skipping would
        // leave old part texts in the bills without a word.
        if (known < 0 || !exec(this, sql)) {
            out << QStringLiteral("-1");
            return 1;
        }
    }
    return 0;
}

// Puts two texts into out for a part that is not found: what the data is called, and the advice to
// enter the parts in the project's detail table first.
int CDHProjPartDetDq::CommonProc(const QString &cmd, QStringList &, QStringList &out)
{
    if (!partIsCmd(cmd, KpHookCmd::msgForInvalidFK))
        return 0;
    out << QStringLiteral("工程部位信息") << QStringLiteral("请先在【工程信息】的细表中填写需要用到的“工程施工部位”！");
    return 1;
}
