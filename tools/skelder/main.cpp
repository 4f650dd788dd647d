// Skelder APP_FOLDER PROGRAM: installs the update unpacked in APP_FOLDER/update/<lastVer>/tmp once the
// program has ended, then starts PROGRAM again in APP_FOLDER. Every file is written beside its target
// and renamed into place; the replaced files are kept aside until all are in place, so a failure puts
// the old ones back. Its steps go to APP_FOLDER/log/skelder.log.
#include "core/shell/InstanceName.h"
#include "platform/sys/IniFile.h"
#include "platform/win/SingleInstance.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <cstdio>

namespace {

// Set once in main, before the first logLine.
QString g_logPath;

// Opens and closes the file for each line, so the steps so far stay on disk if the process dies.
// When the log cannot be opened the line is dropped and the update goes on.
void logLine(const QString &text)
{
    QFile f(g_logPath);
    if (f.open(QIODevice::Append))
        f.write((QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss ")) + text + u'\n').toUtf8());
}

bool isVersion(const QString &v)
{
    static const QRegularExpression re(QStringLiteral("^(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})$"));
    const QRegularExpressionMatch m = re.match(v);
    if (!m.hasMatch())
        return false;
    for (int i = 1; i <= 4; ++i)
        if (m.captured(i).toInt() > 255)
            return false;
    return true;
}

// The slash keeps a neighbour such as /opt/app2 from counting as inside /opt/app. The root itself
// is not inside. It compares text only, so both paths must already be cleaned or canonical.
bool inside(const QString &path, const QString &root)
{
    return path.startsWith(root + u'/');
}

// QFile::rename refuses an existing target, while rename on POSIX replaces it in one step. Both
// names must be on the same file system, which holds for names in one folder.
bool renameOver(const QString &from, const QString &to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// One file of the update. The two flags record how far its swap got, and the way back in install()
// depends on them.
struct Item
{
    QString target;
    QString fresh;    // written beside the target
    QString aside;    // the replaced file, while the others go in
    bool replaced = false;
    bool placed = false;
};

// Copies the unpacked files into the folder; 1 when all are in place, 0 with everything as before.
int install(const QString &root, const QString &source)
{
    // Works in three passes: check all paths, copy all files beside their targets, then swap them
    // in by renaming. The slow copying, where a full disk would show, is over before the first
    // installed file is touched.
    QList<Item> items;
    QStringList files;
    // Hidden and System bring in dot files and entries such as broken links, so that these meet
    // the checks below too.
    QDirIterator it(source, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    // From here files and items run in parallel: files.at(n) is the source of items.at(n).
    files.sort();
    // Every path is checked before anything is written.
    for (const QString &from : files) {
        const QString rel = QDir(source).relativeFilePath(from);
        const QString target = QDir::cleanPath(root + u'/' + rel);
        if (QFileInfo(from).isSymLink() || rel.startsWith(QLatin1String("..")) || QDir::isAbsolutePath(rel)
            || !inside(target, root)) {
            logLine(QStringLiteral("refused: %1 leaves the application folder").arg(rel));
            return 0;
        }
        // a link already in the folder must not lead the copy outside
        QString parent = QFileInfo(target).absolutePath();
        // Folders that the update brings do not exist yet and have no canonical path, so climb to
        // the nearest one that does. For a/b/c.txt with only a present, the parent goes from a/b
        // to a.
        while (!QFileInfo::exists(parent) && parent.size() > root.size())
            parent = QFileInfo(parent).absolutePath();
        const QString realParent = QFileInfo(parent).canonicalFilePath();
        const QFileInfo t(target);
        // root must be canonical, as main passes it, or this comparison would refuse every file.
        if ((realParent != root && !inside(realParent, root)) || t.isSymLink()) {
            logLine(QStringLiteral("refused: %1 leads outside the application folder").arg(rel));
            return 0;
        }
        if (t.isDir()) {
            logLine(QStringLiteral("refused: %1 is a folder").arg(target));
            return 0;
        }
        Item item;
        item.target = target;
        item.fresh = target + QStringLiteral(".skelder-new");
        item.aside = target + QStringLiteral(".skelder-old");
        items.append(item);
    }
    for (qsizetype n = 0; n < items.size(); ++n) {
        const Item &item = items.at(n);
        QDir().mkpath(QFileInfo(item.target).absolutePath());
        // QFile::copy does not overwrite, so a leftover of an interrupted run would make it fail.
        QFile::remove(item.fresh);
        if (!QFile::copy(files.at(n), item.fresh)) {
            logLine(QStringLiteral("cannot write %1").arg(item.fresh));
            for (const Item &i : items)
                QFile::remove(i.fresh);
            return 0;
        }
        const QFileInfo old(item.target);
        // A replaced file keeps the permissions it had in the folder, such as its executable bit;
        // a new one takes those of the unpacked file.
        QFile(item.fresh).setPermissions(old.exists() ? QFile(item.target).permissions() : QFile(files.at(n)).permissions());
    }
    bool failed = false;
    for (Item &i : items) {
        if (QFileInfo::exists(i.target)) {
            QFile::remove(i.aside);
            if (!renameOver(i.target, i.aside)) {
                logLine(QStringLiteral("cannot move aside %1").arg(i.target));
                failed = true;
                break;
            }
            // Set only after the rename succeeded: from now until the next rename the target's
            // name is vacant and the old file exists only as aside.
            i.replaced = true;
        }
        if (!renameOver(i.fresh, i.target)) {
            logLine(QStringLiteral("cannot put %1 in place").arg(i.target));
            failed = true;
            break;
        }
        i.placed = true;
        logLine(QStringLiteral("replaced %1").arg(i.target));
    }
    // Say the second of three files cannot be put in place. The first has both flags: its new file
    // is removed and the old one renamed back. The second is only replaced, so its old file
    // returns. The third has neither and loses just its fresh copy. A file that had no predecessor
    // is simply removed.
    if (failed) {
        for (Item &i : items) {
            if (i.placed)
                QFile::remove(i.target);
            if (i.replaced)
                renameOver(i.aside, i.target);
            QFile::remove(i.fresh);
        }
        logLine(QStringLiteral("the old files are back in place"));
        return 0;
    }
    for (const Item &i : items)
        QFile::remove(i.aside);
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication a(argc, argv);
    const QStringList args = a.arguments();
    const QString here = QFileInfo(a.applicationFilePath()).absolutePath();
    // Without an argument the root is the folder above the one holding this executable.
    // canonicalFilePath resolves links, which install() relies on, and is empty when the folder
    // does not exist.
    const QString root = QFileInfo(args.value(1, here + QStringLiteral("/.."))).canonicalFilePath();
    if (root.isEmpty())
        return 2;
    const QString program = args.value(2, root + QStringLiteral("/kp"));
    // Opening the log does not create its folder, so this comes before the first logLine.
    QDir(root).mkpath(QStringLiteral("log"));
    g_logPath = root + QStringLiteral("/log/skelder.log");
    logLine(QStringLiteral("update of %1").arg(root));

    // The program must have ended: its single-instance lock is free.
    kp::win::SingleInstance lock(QString::fromUtf16(kKpInstanceGuid), QString::fromUtf16(kKpProductCode));
    const int waitMs = qEnvironmentVariableIntValue("SKELDER_WAIT_MS") > 0 ? qEnvironmentVariableIntValue("SKELDER_WAIT_MS") : 120000;
    // With a limit of 1000 the lock is tried at 0, 200 and so on up to 1000, six times in all,
    // before giving up. Once taken, it is held through the whole installation.
    for (int waited = 0; !lock.tryLock(); waited += 200) {
        if (waited >= waitMs) {
            logLine(QStringLiteral("the program is still running; nothing done"));
            return 3;
        }
        if (waited == 0)
            logLine(QStringLiteral("waiting for the program to end"));
        QThread::msleep(200);
    }

    const QString ini = root + QStringLiteral("/config/sys/upd/update.ini");
    const QString lastVer = kp::sys::iniReadString(ini, QStringLiteral("main"), QStringLiteral("lastVer"), QString()).trimmed();
    const QString finished = kp::sys::iniReadString(ini, QStringLiteral("main"), QStringLiteral("copyFinished"), QString()).trimmed();
    int rc = 0;
    // Only an explicit "false" means that an update is ready. A missing file or key gives an empty
    // text and ends here with rc 0, and the program is still started.
    if (finished.compare(QLatin1String("false"), Qt::CaseInsensitive) != 0) {
        logLine(QStringLiteral("no update waits"));
    } else if (!isVersion(lastVer)) {
        logLine(QStringLiteral("refused: lastVer \"%1\" is not a version").arg(lastVer));
        rc = 4;
    } else {
        const QString source = root + QStringLiteral("/update/") + lastVer + QStringLiteral("/tmp");
        if (!QFileInfo(source).isDir()) {
            logLine(QStringLiteral("no unpacked update in %1").arg(source));
            rc = 4;
        } else if (install(root, source)) {
            // Marked only after install() succeeded: a failed update stays at "false" and is tried
            // again at the next run. The mark comes before the removal, so an interruption between
            // them leaves just unneeded files.
            kp::sys::iniWriteString(ini, QStringLiteral("main"), QStringLiteral("copyFinished"), QStringLiteral("true"));
            QDir(source).removeRecursively();
            logLine(QStringLiteral("update %1 installed").arg(lastVer));
        } else {
            logLine(QStringLiteral("update %1 not installed").arg(lastVer));
            rc = 5;
        }
    }
    // Must come before the start, or the new program would find its own lock taken.
    lock.release();
    if (!QProcess::startDetached(program, {}, root)) {
        logLine(QStringLiteral("cannot start %1").arg(program));
        // An update error (4 or 5) outranks the failed start; 6 is returned only when the update
        // part had no error.
        return rc ? rc : 6;
    }
    logLine(QStringLiteral("started %1").arg(program));
    return rc;
}
