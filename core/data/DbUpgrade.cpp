#include "core/data/DbUpgrade.h"
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QtEndian>
#include "core/data/DataAgent.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpRs.h"
#include "platform/sys/AppPaths.h"
#include "core/data/KpCoreFuncs.h"
#include "platform/win/MessageBoxService.h"

namespace {

void upMessage(const QString &text)
{
    KP_AfxMessageBox(text, MB_OK | MB_ICONINFORMATION);
}

CDataAgent *agentOr(CDataAgent *agent)
{
    return agent ? agent : g_pDataAgent;
}

int hook(const std::function<int(quint32)> &fn, quint32 step)
{
    return fn ? fn(step) : 1;
}

} // namespace

int PackDbVer(const QString &ver, quint32 *packed)
{
    // Exactly four numbers: the text also names folders and files of the update.
    static const QRegularExpression re(QStringLiteral("^\\s*(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})\\s*$"));
    auto m = re.match(ver);
    if (!m.hasMatch())
        return 0;
    quint32 v = 0;
    for (int i = 1; i <= 4; ++i) {
        bool ok = false;
        int n = m.captured(i).toInt(&ok);
        if (!ok || n < 0 || n > 255)
            return 0;
        v = (v << 8) | quint32(n);
    }
    *packed = v;
    return 1;
}

QString UnpackDbVer(quint32 p)
{
    return QStringLiteral("%1.%2.%3.%4").arg(p >> 24).arg((p >> 16) & 0xFF).arg((p >> 8) & 0xFF).arg(p & 0xFF);
}

QString UpgradeScriptFolder()
{
    QString sub;
    if (g_nDbKind == 0)
        sub = QStringLiteral("\\dbUpd\\access");
    else if (g_nDbKind == 3 || g_nDbKind == 4)
        sub = QStringLiteral("\\dbUpd\\SQLServer2005");
    return kp::sys::AppPaths::nativePath(kp::sys::AppPaths::systemPath(g_strAppPath) + sub);
}

int GetDbVer(QString &out, CDataAgent *agent)
{
    CKpRs rs;
    if (!rs.GetRs(agentOr(agent), QStringLiteral("select dbVer from _tq_kpSys")) || rs.IsEOF())
        return 0;
    return rs.GetFldVal(short(0), out);
}

int CheckAndUpgradeDB(CDataAgent *agent)
{
    QString dbVer;
    if (!GetDbVer(dbVer, agent))
        return 0;
    quint32 prog = 0, db = 0;
    if (!PackDbVer(g_stDbEnv.strProductVer, &prog))
        return 0;
    if (!PackDbVer(dbVer, &db)) {
        upMessage(QStringLiteral("数据库版本错误"));
        return 0;
    }
    if (db >= prog)
        return 1;
    return RunUpgradeScripts(db, prog, agent);
}

int RunUpgradeScripts(quint32 dbVer, quint32 progVer, CDataAgent *agent)
{
    CDataAgent *a = agentOr(agent);
    if (!a)
        return 0;
    const QDir dir(UpgradeScriptFolder());
    a->SetQueryTimeout(0);
    int result = 1;
    quint32 step = dbVer;
    while (step < progVer) {
        const QStringList files = dir.entryList({UnpackDbVer(step) + QStringLiteral("_*")}, QDir::Files, QDir::Name);
        quint32 next = step + 256;
        if (!files.isEmpty()) {
            const QString file = files.first();
            if (!RunUpgradeScript(step, dir.filePath(file), a)) {
                upMessage(QStringLiteral("执行升级脚本 %1 失败！").arg(file));
                result = 0;
                break;
            }
            quint32 target = 0;
            if (PackDbVer(file.section(u'_', 1), &target) && target > step)
                next = target;   // go on from the version the script reached
        } else if (g_stDbEnv.hookAfterDBUPd) {
            // a step without a script still gets the application's work
            if (!a->BeginTrans())
                { result = 0; break; }
            if (!hook(g_stDbEnv.hookAfterDBUPd, step)) {
                upMessage(QStringLiteral("执行升级脚本 %1 的HookAfterDBUPd失败！").arg(UnpackDbVer(step)));
                a->RollbackTrans();
                result = 0;
                break;
            }
            if (!a->CommitTrans())
                { result = 0; break; }
        }
        step = next;
    }
    a->SetQueryTimeout(120);
    return result;
}

int RunUpgradeScript(quint32 step, const QString &file, CDataAgent *agent)
{
    CDataAgent *a = agentOr(agent);
    if (!a)
        return 0;
    QFile f(file);
    QStringList stmts;
    if (f.open(QIODevice::ReadOnly))
        ReadStringArchive(f.readAll(), stmts);
    if (stmts.isEmpty())
        return 1;
    const QString name = QFileInfo(file).fileName();
    const QString targetText = name.section(u'_', 1);
    quint32 target = 0;
    static const QRegularExpression exact(QStringLiteral("^\\d+\\.\\d+\\.\\d+\\.\\d+$"));
    if (!exact.match(targetText).hasMatch() || !PackDbVer(targetText, &target)) {
        upMessage(QStringLiteral("升级文件 %1 中指定的目标版本号不正确！").arg(name));
        return 0;
    }
    if (!a->BeginTrans())
        return 0;
    if (!hook(g_stDbEnv.hookBeforeDBUPd, step)) {
        upMessage(QStringLiteral("执行升级脚本 %1 的HookBeforeDBUPd失败！").arg(name));
        a->RollbackTrans();
        return 0;
    }
    for (QString s : stmts) {
        s = s.trimmed();
        if (s.isEmpty())
            continue;
        if (g_nDbKind == 0 && s.startsWith(QLatin1String("/*"))) {
            int end = int(s.indexOf(QLatin1String("*/")));
            if (end < 0) {
                upMessage(QStringLiteral("升级语句 %1 格式不正确，注释没有以 */ 结束！").arg(s));
                a->RollbackTrans();
                return 0;
            }
            if (end + 2 >= s.size())
                continue;
            s = s.mid(end + 2);
            if (s.trimmed().isEmpty())
                continue;
        }
        if (!a->Execute(s, 0)) {
            a->RollbackTrans();
            return 0;
        }
    }
    // the hook runs for the step and for every step the script passed over
    for (quint32 k = step; k < target || k == step; k += 256) {
        if (!hook(g_stDbEnv.hookAfterDBUPd, k)) {
            upMessage(QStringLiteral("执行升级脚本 %1 的HookAfterDBUPd失败！").arg(name));
            a->RollbackTrans();
            return 0;
        }
    }
    if (!a->Execute(QStringLiteral("update _tq_kpSys set dbVer='%1'").arg(targetText), 0)) {
        a->RollbackTrans();
        return 0;
    }
    return a->CommitTrans();
}

// ---- the archive form of a string array ----

bool ReadStringArchive(const QByteArray &data, QStringList &out)
{
    out.clear();
    const auto *p = reinterpret_cast<const uchar *>(data.constData());
    const qsizetype n = data.size();
    qsizetype i = 0;
    auto need = [&](qsizetype k) { return i + k <= n; };
    if (!need(2))
        return n == 0;
    quint32 count = qFromLittleEndian<quint16>(p + i);
    i += 2;
    if (count == 0xFFFF) {
        if (!need(4)) return false;
        count = qFromLittleEndian<quint32>(p + i);
        i += 4;
    }
    for (quint32 s = 0; s < count; ++s) {
        bool wide = false;
        if (need(3) && p[i] == 0xFF && p[i + 1] == 0xFE && p[i + 2] == 0xFF) {
            wide = true;
            i += 3;
        }
        if (!need(1)) return false;
        quint32 len = p[i++];
        if (len == 0xFF) {
            if (!need(2)) return false;
            len = qFromLittleEndian<quint16>(p + i);
            i += 2;
            if (len == 0xFFFF) {
                if (!need(4)) return false;
                len = qFromLittleEndian<quint32>(p + i);
                i += 4;
            }
        }
        const qsizetype bytes = qsizetype(len) * (wide ? 2 : 1);
        if (!need(bytes)) return false;
        if (wide) {
            QString str(qsizetype(len), Qt::Uninitialized);
            for (quint32 c = 0; c < len; ++c)
                str[c] = QChar(qFromLittleEndian<quint16>(p + i + 2 * c));
            out << str;
        } else {
            out << QString::fromLocal8Bit(reinterpret_cast<const char *>(p + i), bytes);
        }
        i += bytes;
    }
    return true;
}

QByteArray WriteStringArchive(const QStringList &strings)
{
    QByteArray b;
    auto put16 = [&](quint16 v) { b.append(char(v & 0xFF)); b.append(char(v >> 8)); };
    auto put32 = [&](quint32 v) { put16(quint16(v & 0xFFFF)); put16(quint16(v >> 16)); };
    if (strings.size() < 0xFFFF) {
        put16(quint16(strings.size()));
    } else {
        put16(0xFFFF);
        put32(quint32(strings.size()));
    }
    for (const QString &s : strings) {
        b.append("\xFF\xFE\xFF", 3);
        const quint32 len = quint32(s.size());
        if (len < 255) {
            b.append(char(len));
        } else if (len < 0xFFFE) {
            b.append(char(0xFF));
            put16(quint16(len));
        } else {
            b.append(char(0xFF));
            put16(0xFFFF);
            put32(len);
        }
        for (QChar c : s)
            put16(c.unicode());
    }
    return b;
}
