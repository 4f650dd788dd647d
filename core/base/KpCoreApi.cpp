/*
 * Offers helpers to business code: tidying typed schedules of weekdays, month days and times,
 * finding the bounds of weeks, months and quarters, writing a record with its details as insert
 * statements, and saving a stored picture to a file. Dialogs, printing and navigation are passed
 * on to functions held in KP_HookerServices; where one is not set, the call gives 0 or does
 * nothing. Calls that read field definitions load the data object first and then walk its field
 * chain. CommonProc reaches several small services by a command name.
 */
#include "core/base/KpCoreApi.h"

#include "core/base/KpCatalog.h"
#include "core/base/KpProduct.h"
#include "core/data/KpCoreFuncs.h"
#include "core/base/KpCoreServices.h"
#include "core/base/KpHookerServices.h"
#include "core/data/DataAgent.h"
#include "core/data/Diagnose.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpRs.h"
#include "core/data/KpString.h"
#include "core/base/DataDefine.h"
#include "platform/sys/AppPaths.h"

#include <QAudioOutput>
#include <QCoreApplication>
#include <QFile>
#include <QAudioDevice>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QThread>
#include <QUrl>

#include <algorithm>

namespace {

QString joinSep(const QStringList &items, const QString &sep) { return items.join(sep); }

// Leading decimal number as wcstol reads it (0 when none).
int apiLeadingNumber(const QString &s)
{
    int i = 0;
    while (i < s.size() && s.at(i).isSpace())
        ++i;
    bool neg = false;
    if (i < s.size() && (s.at(i) == u'+' || s.at(i) == u'-')) {
        neg = s.at(i) == u'-';
        ++i;
    }
    qint64 v = 0;
    // Capped at 1000000, so a long row of digits cannot overflow; AdjustMonth drops all above 31
    // in the end.
    for (; i < s.size() && s.at(i) >= u'0' && s.at(i) <= u'9'; ++i)
        v = std::min<qint64>(v * 10 + (s.at(i).unicode() - u'0'), 1000000);
    return int(neg ? -v : v);
}

QDateTime monthStart(int year, int month) { return QDateTime(QDate(year, month, 1), QTime(0, 0)); }

QDateTime monthEnd(const QDateTime &first)
{
    // first must be the first day of a month. 31 days on lies in the next month, whose first day
    // less one is the answer: 2024-02-01 goes to 2024-03-03, 2024-03-01 and 2024-02-29. The time
    // stays 00:00.
    QDateTime d = first.addDays(31);
    d = monthStart(d.date().year(), d.date().month());
    return d.addDays(-1);
}

bool quotedType(const QString &type)
{
    static const char *const kinds[] = {"char", "varchar", "month", "datetime", "date", "endDate", "time"};
    for (const char *k : kinds) {
        if (type.startsWith(QLatin1String(k), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace

int CKpCoreApi::AdjustWeek(QString &rule, const QString &separator, int numeric)
{
    QString t = rule;
    t.replace(QStringLiteral("每"), QString());
    // "周末" has to be replaced before "周" is taken out, or the weekend would be lost.
    t.replace(QStringLiteral("周末"), QStringLiteral("六,日"));
    t.replace(QStringLiteral("周"), QString());
    t.replace(QStringLiteral("星期"), QString());
    t.replace(QStringLiteral("礼拜"), QString());
    t.replace(QStringLiteral("七"), QStringLiteral("日"));
    const QString cn = QStringLiteral("一二三四五六");
    QString valid;
    // Digits and characters are brought to one form, and valid lists that form from Monday to
    // Sunday, so a position in it is the day's rank. In the numeric form "每周三,周一" becomes "3,1"
    // here and "1,3" after the sort.
    if (numeric) {
        for (int i = 0; i < 6; ++i)
            t.replace(cn.at(i), QChar(u'1' + i));
        t.replace(QStringLiteral("日"), QStringLiteral("7"));
        valid = QStringLiteral("1234567");
    } else {
        for (int i = 0; i < 6; ++i)
            t.replace(QChar(u'1' + i), cn.at(i));
        t.replace(u'7', QStringLiteral("日"));
        valid = QStringLiteral("一二三四五六日");
    }
    QList<int> found;
    for (QChar c : t) {
        const int pos = valid.indexOf(c);
        if (pos >= 0 && !found.contains(pos))
            found << pos;
    }
    std::sort(found.begin(), found.end());
    QStringList parts;
    for (int p : found)
        parts << QString(valid.at(p));
    rule = joinSep(parts, separator);
    return 1;
}

int CKpCoreApi::AdjustMonth(QString &rule, const QString &separator)
{
    QString t = rule;
    t.replace(QStringLiteral("每"), QString());
    t.replace(QStringLiteral("，"), QStringLiteral(","));
    t.replace(u' ', u',');
    QList<int> days;
    for (const QString &p : t.split(u',')) {
        // Text behind the number is ignored: "15日，3 40" splits into "15日", "3" and "40", and the
        // result is "3,15" for the separator ",".
        const int d = apiLeadingNumber(p);
        if (d >= 1 && d <= 31 && !days.contains(d))
            days << d;
    }
    std::sort(days.begin(), days.end());
    QStringList parts;
    for (int d : days)
        parts << QString::number(d);
    rule = joinSep(parts, separator);
    return 1;
}

int CKpCoreApi::AdjustTime(QString &times, const QString &separator)
{
    QString t = times;
    t.replace(QStringLiteral("，"), QStringLiteral(","));
    t.replace(QStringLiteral("："), QStringLiteral(":"));
    t.replace(u' ', u',');
    QStringList out;
    for (const QString &p : t.split(u',')) {
        const QStringList hm = p.split(u':');
        // Parts without exactly one colon, or out of range, are skipped without a message; "8:5
        // 25:00" leaves "08:05".
        if (hm.size() != 2)
            continue;
        bool okH = false, okM = false;
        const int h = hm.at(0).trimmed().toInt(&okH);
        const int m = hm.at(1).trimmed().toInt(&okM);
        if (!okH || !okM || h < 0 || h > 23 || m < 0 || m > 59)
            continue;
        const QString v = QStringLiteral("%1:%2").arg(h, 2, 10, QLatin1Char('0')).arg(m, 2, 10, QLatin1Char('0'));
        if (!out.contains(v))
            out << v;
    }
    // Two digits on both sides of the colon make the order of texts the order of times.
    out.sort();
    times = joinSep(out, separator);
    return 1;
}

void CKpCoreApi::GetWeekBound(const QDateTime &date, QDateTime &monday, QDateTime &sunday)
{
    const int d = date.date().dayOfWeek() - 1;   // Monday 0 .. Sunday 6
    monday = date.addDays(-d);
    sunday = monday.addDays(6);
}

void CKpCoreApi::GetSeasonBound(const QDateTime &date, QDateTime &first, QDateTime &last)
{
    // An invalid date stands for the first quarter of the current year.
    const int y = date.date().isValid() ? date.date().year() : QDate::currentDate().year();
    const int m = date.date().isValid() ? date.date().month() : 1;
    // August: (8 - 1) / 3 is 2, times 3 plus 1 gives July as the first month.
    const int start = m >= 4 && m <= 12 ? ((m - 1) / 3) * 3 + 1 : 1;
    first = monthStart(y, start);
    last = monthEnd(monthStart(y, start + 2));
}

void CKpCoreApi::OffsetMonth(const QDateTime &date, int n, QDateTime &first, QDateTime &last)
{
    // Division and remainder cut towards 0, so month values of 0 and below need the correction.
    // November 2023 plus 3 gives 14, so February 2024; February 2024 minus 3 gives -1, so month 11
    // of 2023.
    const int k = date.date().month() + n;
    int year = date.date().year() + k / 12;
    int month = k % 12;
    if (month <= 0) {
        month += 12;
        year -= 1;
    }
    first = monthStart(year, month);
    last = monthEnd(first);
}

void CKpCoreApi::OffsetSeason(const QDateTime &date, int n, QDateTime &first, QDateTime &last)
{
    const int q = (date.date().month() + 2) / 3;
    const int k = q + n;
    int year = date.date().year() + k / 4;
    const int r = k % 4;
    int month;
    // r counts the quarter within the year; at 0 and below it belongs to the year before. May 2024
    // (quarter 2) plus 2 gives k 4 and r 0: 2025 goes back to 2024, month 10. The first quarter
    // minus 2 gives r -1: month 7 of the year before.
    if (r > 0) {
        month = 3 * r - 2;
    } else {
        year -= 1;
        month = 3 * r + 10;
    }
    first = monthStart(year, month);
    const QDateTime lastFirst = first.addMonths(2);
    last = monthEnd(lastFirst);
}

int CKpCoreApi::CreateInsStmtForBill(QStringList &out, quint32 doid, const QString &key, int append, int withDetails,
                                     const QHash<QString, QString> *overrides, const QString &connStr)
{
    if (doid < 1 || doid >= KP_GetDOCount()) {
        KP_AfxMessageBox(QStringLiteral("为指定单据创建insert语句失败，错误的DOID！"), 0x40);
        return 0;
    }
    // A connection opened here lives until the function returns; a nested call for a detail record
    // opens its own from the same connStr.
    std::unique_ptr<CDataAgent> own;
    CDataAgent *agent = g_pDataAgent;
    if (!connStr.isEmpty()) {
        own = std::make_unique<CDataAgent>();
        if (!own->Connect(connStr)) {
            KP_AfxMessageBox(QStringLiteral("为指定单据创建insert语句失败，连接数据源失败！"), 0x40);
            return 0;
        }
        agent = own.get();
    }
    if (!append)
        out.clear();
    const _VIEW_ATTR_ *va = KP_GetViewAttr(doid);
    // The field chain is read after the loading call, and its first field is used as the record's
    // key.
    KP_CoreEnsureDOLoaded(doid);
    const _st_adbdd_field_ *head = GetDOFields(doid);
    if (!head || !agent)
        return 0;
    // Details come first, so their statements stand in out before the one of the record. A failure
    // further on leaves the lines added so far in out.
    if (withDetails) {
        for (quint32 det : va->detailDO) {
            if (!det)
                break;
            KP_CoreEnsureDOLoaded(det);
            const _st_adbdd_field_ *dk = GetDOFields(det);
            const _VIEW_ATTR_ *dv = KP_GetViewAttr(det);
            if (!dk || !dv)
                return 0;
            CKpRs rs;
            // The detail table must have a column named like the record's key field, as that ties
            // the rows to it; the detail's own first field gives the keys for the next level.
            if (!rs.GetRs(agent, QStringLiteral("select %1 from %2 where %3='%4'")
                                     .arg(dk->fldName, dv->doName, head->fldName, CKpString::QuoteValue(key))))
                return 0;
            // The keys are read to the end before the nested calls run queries of their own.
            QStringList keys;
            for (; !rs.IsEOF(); rs.MoveNext()) {
                QString k;
                rs.GetFldVal(short(0), k);
                keys << k;
            }
            for (const QString &k : keys) {
                // append is 1 to keep what is in out, withDetails 1 to go down the levels, and the
                // overrides hold for the top record alone.
                if (!CreateInsStmtForBill(out, det, k, 1, 1, nullptr, connStr))
                    return 0;
            }
        }
    }
    QString cdtn;
    CKpString::GetCdtnExpr(cdtn, head, head->fldName, QStringLiteral("="), key, QString());
    CKpRs rs;
    if (!rs.GetRs(agent, QStringLiteral("select * from %1 where %2").arg(va->doName, cdtn)) || rs.IsEOF()) {
        KP_AfxMessageBox(QStringLiteral("为指定单据创建insert语句失败，未能打开指定单据对应的结果集！"), 0x40);
        return 0;
    }
    QString cols, vals;
    QStringList blobs;
    for (const _st_adbdd_field_ *f = head; f; f = f->next) {
        if (f->keyType == u'1' || f->dataType.compare(QLatin1String("separater"), Qt::CaseInsensitive) == 0
            || f->dataType.compare(QLatin1String("printonly"), Qt::CaseInsensitive) == 0
            || f->fldName.startsWith(QLatin1String("separater_")) || f->attrText.contains(QLatin1String("|printonly|")))
            continue;
        if (f->dataType.contains(QLatin1String("image"), Qt::CaseInsensitive)
            || f->dataType.contains(QLatin1String("attach"), Qt::CaseInsensitive)) {
            // Pictures and attachments cannot stand in the insert text; their lines go behind the
            // insert, when the row they name is there.
            blobs << QStringLiteral("updateBlob %1 %2 %3 %4 0").arg(va->doName, head->fldName, key, f->fldName);
            continue;
        }
        QString v;
        // An override replaces the stored value, and an empty one drops the column, since empty
        // values are not written.
        if (overrides && overrides->contains(f->fldName))
            v = overrides->value(f->fldName);
        else if (!rs.GetFldVal(f->fldName, v))
            return 0;
        if (v.isEmpty())
            continue;
        cols += f->fldName + u',';
        if (quotedType(f->dataType)) {
            vals += u'\'' + CKpString::QuoteValue(v) + QStringLiteral("',");
        } else {
            // Numbers go in bare only when they read as numbers.
            bool ok = false;
            v.trimmed().toDouble(&ok);
            vals += (ok ? v.trimmed() : u'\'' + CKpString::QuoteValue(v) + u'\'') + u',';
        }
    }
    cols.chop(1);
    vals.chop(1);
    out << QStringLiteral("insert into %1 (%2) values (%3)").arg(va->doName, cols, vals);
    out << blobs;
    return 1;
}

int CKpCoreApi::GetFormalIDForJet(quint32 doid, QString &out, const QString &suffix, QStringList *issued,
                                  QHash<QString, QString> *values)
{
    out.clear();
    const auto &f = KP_HookerServices().formalIdForJet;
    const int r = f ? f(doid, out, suffix, issued, values) : 0;
    // out stays empty on failure, whatever the service left in it.
    if (!r)
        out.clear();
    return r;
}

int CKpCoreApi::GetNewGUID(QString &out, int withDashes) { return CKpString::GetNewGUID(out, withDashes); }

QString CKpCoreApi::GetAppDir() { return g_strAppPath; }

QString CKpCoreApi::GetCurrUserName() { return g_strCurrUserName; }

int CKpCoreApi::IsDOIncField(quint32 doid, const QString &field)
{
    if (doid == 0 || doid >= KP_GetDOCount() || !KP_CoreEnsureDOLoaded(doid))
        return 0;
    for (const _st_adbdd_field_ *f = GetDOFields(doid); f; f = f->next) {
        if (f->fldName.compare(field, Qt::CaseInsensitive) == 0)
            return 1;
    }
    return 0;
}

int CKpCoreApi::GetImgFormDBToFile(const QString &table, const QString &cdtn, const QString &imgField,
                                   const QString &extField, const QString &path, int silent)
{
    // Returns 0 so that a failing step can report and leave in one line.
    auto say = [&](const char16_t *t) {
        if (!silent)
            KP_AfxMessageBox(QString::fromUtf16(t), 0x40);
        return 0;
    };
    CKpRs rs;
    if (!rs.GetRs(QStringLiteral("select [%1],[%2] from [%3] where [%4]").arg(imgField, extField, table, cdtn)))
        return say(u"打开结果集失败，未能读取图片字段内容！");
    if (rs.IsEOF())
        return say(u"没应与指定条件对应的记录！");
    if (rs.IsFldNull(0))
        return say(u"指定条件所对应记录的图片字段没有内容！");
    QString ext;
    rs.GetFldVal(short(1), ext);
    QString name = path;
    if (!ext.isEmpty())
        name += u'.' + ext;
    const QString native = kp::sys::AppPaths::nativePath(name);
    QFile::remove(native);
    QByteArray bytes;
    rs.GetFldBytes(0, bytes);
    QFile f(native);
    // A short write counts as a failure like a file that does not open; the log is written even
    // with silent.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
        WriteDiagLog(g_pDiagnose, QStringLiteral("写图片文件失败：%1").arg(native));
        return say(u"把图片内容写入文件时发生异常");
    }
    return 1;
}

int CKpCoreApi::OpenAndGetFKInfo(_stDlgFkInfoParam *param, QWidget *parent)
{
    // The service may be unset; then the answer is 0, as in the calls after it.
    const auto &f = KP_HookerServices().fkPicker;
    return f ? f(param, parent) : 0;
}

int CKpCoreApi::OpenAndGetAdvPrintCfg(_stAdvPrintSetup *setup, QWidget *parent)
{
    const auto &f = KP_HookerServices().advPrintCfg;
    return f ? f(setup, parent) : 0;
}

int CKpCoreApi::GetPrinterCfg(_stAdvPrintSetup *setup, quint32 doid)
{
    // The count itself names the catalogue's empty last record and is accepted.
    if (!setup || doid == 0 || doid > KP_GetDOCount())
        return 0;
    const auto &f = KP_HookerServices().getPrinterCfg;
    return f ? f(setup) : 0;
}

int CKpCoreApi::GetPrinterDevice(const QString &printer, void **devNames, void **devMode)
{
    const auto &f = KP_HookerServices().getPrinterDevice;
    return f ? f(printer, devNames, devMode) : 0;
}

QString CKpCoreApi::AudioPath(const QString &file)
{
    if (file.isEmpty())
        return QString();
    // A colon or a leading "/" marks a full path; the rest is taken from the program's folder,
    // "snd\a.wav" with a "\" put between.
    if (file.contains(u':') || file.startsWith(u'/'))
        return file;
    return g_strAppPath + (file.startsWith(u'\\') ? QString() : QStringLiteral("\\")) + file;
}

void CKpCoreApi::PlayAudio(const QString &file)
{
    const QString path = AudioPath(file);
    QCoreApplication *app = QCoreApplication::instance();
    // The player belongs to the application object, so calls from other threads are dropped.
    if (path.isEmpty() || !app || QThread::currentThread() != app->thread())
        return;
    // nothing to play on (a workstation without sound, a test run)
    if (QMediaDevices::audioOutputs().isEmpty())
        return;
    // play returns at once, so the player must outlive this function: it is a child of app and
    // deletes itself at the end or on an error, through deleteLater because that runs inside its
    // own signals. The output goes with it as its child.
    auto *player = new QMediaPlayer(app);
    auto *out = new QAudioOutput(player);
    player->setAudioOutput(out);
    QObject::connect(player, &QMediaPlayer::mediaStatusChanged, player, [player](QMediaPlayer::MediaStatus s) {
        if (s == QMediaPlayer::EndOfMedia || s == QMediaPlayer::InvalidMedia)
            player->deleteLater();
    });
    QObject::connect(player, &QMediaPlayer::errorOccurred, player, [player] { player->deleteLater(); });
    player->setSource(QUrl::fromLocalFile(kp::sys::AppPaths::nativePath(path)));
    player->play();
}

void CKpCoreApi::SendMsg(QStringList *recipients, CKpDOHooker *owner)
{
    if (const auto &f = KP_HookerServices().smsDialog)
        f(recipients, owner, KP_GetMainWnd());
}

void CKpCoreApi::SetNavNodeDisCdtn(const QString &node, const QString &cdtn)
{
    if (const auto &f = KP_HookerServices().setNavNodeDisCdtn)
        f(node, cdtn);
}

int CKpCoreApi::SetLNBElementStyle(const QString &elem, const QString &style, const QString &value)
{
    const auto &f = KP_HookerServices().setLNBElementStyle;
    return f ? f(elem, style, value) : 0;
}

int CKpCoreApi::CommonProc(const QString &cmd, QStringList &in, QStringList &out)
{
    // Cleared before the input is read, so in and out must be two lists.
    out.clear();
    auto is = [&](const char *n) { return cmd.compare(QLatin1String(n), Qt::CaseInsensitive) == 0; };
    if (is("GetPYHelperCode")) {
        if (in.isEmpty())
            return 0;
        QString code;
        CKpString::GetPYHelperCode(in.at(0), code);
        out << code;
        return 1;
    }
    if (is("pickDate")) {
        const bool single = in.size() > 0 && in.at(0) != QLatin1String("false");
        // A missing second flag counts as false, like an empty input.
        const bool defPeriod = in.size() > 1 && in.at(1) != QLatin1String("false");
        const auto &f = KP_HookerServices().pickDate;
        // out gets one entry even when there is no picker or it gives nothing.
        out << (f ? f(single, defPeriod) : QString());
        return 1;
    }
    if (is("getFldNameByCNName")) {
        if (in.size() < 2)
            return 0;
        const quint32 doid = in.at(0).toUInt();
        if (doid == 0 || doid >= KP_GetDOCount() || !KP_CoreEnsureDOLoaded(doid))
            return 0;
        for (const _st_adbdd_field_ *f = GetDOFields(doid); f; f = f->next) {
            if (f->fldCNName == in.at(1)) {
                out << f->fldName;
                return 1;
            }
        }
        return 0;
    }
    if (is("outLog")) {
        if (in.isEmpty())
            return 0;
        WriteDiagLog(g_pDiagnose, in.at(0));
        return 1;
    }
    if (is("saveMsgTemplate")) {
        if (in.isEmpty())
            return 0;
        // in holds the content first and the type second, the reverse of the columns.
        const QString sql = in.size() > 1
            ? QStringLiteral("insert into [msgTmpInfo] ([msgType],[msgCtnt]) values ('%1','%2')")
                  .arg(CKpString::QuoteValue(in.at(1)), CKpString::QuoteValue(in.at(0)))
            : QStringLiteral("insert into [msgTmpInfo] ([msgCtnt]) values ('%1')").arg(CKpString::QuoteValue(in.at(0)));
        if (!g_pDataAgent || !g_pDataAgent->Execute(sql, 1)) {
            KP_AfxMessageBox(QStringLiteral("保存失败！"), 0x40);
            return 0;
        }
        return 1;
    }
    if (is("loadMsgTemplate")) {
        QString chosen;
        const auto &f = KP_HookerServices().msgTemplateDialog;
        // chosen goes into out whatever the answer; an answer other than 0 is handed on as 1.
        const int r = f ? f(chosen, KP_GetMainWnd()) : 0;
        out << chosen;
        return r == 0 ? 0 : 1;
    }
    // A name that matches no command also ends here, with 1 and an empty out.
    return 1;
}
