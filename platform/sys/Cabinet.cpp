/*
 * Reads cabinets through libmspack, to list their entries or to write them below a folder. openCab
 * opens the first cabinet and appends each successor it names, so callers walk one file list for
 * the whole set. extractAll opens the set twice: it first lists it and checks the names and the
 * links already on disk, and only then opens it again to write.
 */
#include "platform/sys/Cabinet.h"

#include "platform/sys/Gbk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <mspack.h>

namespace kp::sys {
namespace {

// Owns the library handle and the opened set. The cabinet is closed first because closing needs
// the decompressor, and the destructor body runs before fileNames is destroyed, so the names
// outlive the cabinets that point to them.
struct Decompressor {
    mscab_decompressor *d = mspack_create_cab_decompressor(nullptr);
    mscabd_cabinet *cab = nullptr;        // the first cabinet; closing it closes the set appended to it
    QList<QByteArray> fileNames;          // the library keeps pointers to them
    ~Decompressor()
    {
        if (d && cab)
            d->close(d, cab);
        if (d)
            mspack_destroy_cab_decompressor(d);
    }
};

QString entryName(const mscabd_file *f)
{
    if (f->attribs & MSCAB_ATTRIB_UTF_NAME)
        return QString::fromUtf8(f->filename);
    return fromGbk(QByteArray(f->filename)); // names of older cabinets are in the writer's code page
}

bool openCab(Decompressor &dc, const QString &cabPath, QString *error)
{
    if (!dc.d) {
        if (error)
            *error = QStringLiteral("cannot create the cabinet decompressor");
        return false;
    }
    // The byte array's data stays in place when the list grows, so the pointer handed to the
    // library remains valid.
    dc.fileNames.append(QFile::encodeName(cabPath));
    dc.cab = dc.d->open(dc.d, dc.fileNames.last().constData());
    if (!dc.cab) {
        if (error)
            *error = QStringLiteral("not a readable cabinet (error %1): %2").arg(dc.d->last_error(dc.d)).arg(cabPath);
        return false;
    }
    // The rest of a set: each cabinet names the next one, in the same folder.
    const QString folder = QFileInfo(cabPath).absolutePath();
    // Without this list a set whose second cabinet names the first again would be followed for
    // ever.
    QStringList seen{QFileInfo(cabPath).fileName()};
    for (mscabd_cabinet *last = dc.cab; last->nextname;) {
        const QString next = fromGbk(QByteArray(last->nextname));
        if (next.isEmpty() || next.contains(QLatin1Char('/')) || next.contains(QLatin1Char('\\'))
            || next == QLatin1String("..") || seen.contains(next, Qt::CaseInsensitive)) {
            if (error)
                *error = QStringLiteral("bad next cabinet name: %1").arg(next);
            return false;
        }
        seen.append(next);
        dc.fileNames.append(QFile::encodeName(folder + QLatin1Char('/') + next));
        mscabd_cabinet *c = dc.d->open(dc.d, dc.fileNames.last().constData());
        if (!c) {
            if (error)
                *error = QStringLiteral("next cabinet missing or unreadable: %1").arg(next);
            return false;
        }
        if (dc.d->append(dc.d, last, c) != MSPACK_ERR_OK) {
            // It has not joined the set, so the destructor's close would not reach it.
            dc.d->close(dc.d, c);
            if (error)
                *error = QStringLiteral("cabinet does not continue the set: %1").arg(next);
            return false;
        }
        last = c;
    }
    return true;
}

bool isInside(const QString &path, const QString &folder)
{
    // The added "/" keeps "/out2" from counting as inside "/out".
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

} // namespace

// Rebuilds the path from its components, so "a/./b//c" gives "a/b/c". A ".." refuses the name even
// where the path would stay inside, as in "a/../b". A name made only of "." gives an empty path,
// which extractAll refuses as well.
QString Cabinet::safeRelativePath(const QString &entryName)
{
    QString n = entryName;
    n.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (n.isEmpty() || n.startsWith(QLatin1Char('/')) || n.contains(QChar(0)))
        return {};
    QStringList parts;
    for (const QString &p : n.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (p == QLatin1String(".."))
            return {};
        if (p == QLatin1String("."))
            continue;
        // parts is still empty after a leading ".", so "./c:/x" is caught too.
        if (parts.isEmpty() && p.contains(QLatin1Char(':')))
            return {}; // a drive
        parts.append(p);
    }
    return parts.join(QLatin1Char('/'));
}

int Cabinet::list(const QString &cabPath, QList<CabEntry> &entries, QString *error)
{
    entries.clear();
    Decompressor dc;
    if (!openCab(dc, cabPath, error))
        return 0;
    for (const mscabd_file *f = dc.cab->files; f; f = f->next) {
        CabEntry e;
        e.name = entryName(f);
        e.relativePath = safeRelativePath(e.name);
        e.size = f->length;
        e.attribs = unsigned(f->attribs);
        // The stored time has no zone and is taken as local time. An impossible date makes the
        // value invalid, and extractAll then leaves the file's time alone.
        e.modified = QDateTime(QDate(f->date_y, f->date_m, f->date_d), QTime(f->time_h, f->time_m, f->time_s));
        entries.append(e);
    }
    return 1;
}

int Cabinet::extractAll(const QString &cabPath, const QString &folder, QStringList *written, QString *error,
                        const CabProgress &progress)
{
    if (written)
        written->clear();
    QList<CabEntry> entries;
    if (!list(cabPath, entries, error))
        return 0;
    // All names are checked before the folder is created, so a refused name leaves nothing on
    // disk.
    for (const CabEntry &e : entries) {
        if (e.relativePath.isEmpty()) {
            if (error)
                *error = QStringLiteral("entry leaves the folder: %1").arg(e.name);
            return 0;
        }
    }
    if (!QDir().mkpath(folder)) {
        if (error)
            *error = QStringLiteral("cannot create %1").arg(folder);
        return 0;
    }
    // With links resolved, root can be compared with the canonical paths below.
    const QString root = QFileInfo(folder).canonicalFilePath();
    // links already in the folder must not lead outside
    for (const CabEntry &e : entries) {
        QString parent = QFileInfo(root + QLatin1Char('/') + e.relativePath).absolutePath();
        // Climbs to the nearest folder that exists, since that one decides where new folders land.
        // For a/b/c.txt with only a present, parent ends at root/a; the size test stops the climb
        // at root.
        while (!QFileInfo::exists(parent) && parent.size() > root.size())
            parent = QFileInfo(parent).absolutePath();
        const QString target = root + QLatin1Char('/') + e.relativePath;
        const QFileInfo tf(target);
        // A link at the target itself is refused wherever it points, because writing to it would
        // follow it.
        if (!isInside(QFileInfo(parent).canonicalFilePath(), root) || tf.isSymLink()) {
            if (error)
                *error = QStringLiteral("entry leaves the folder: %1").arg(e.name);
            return 0;
        }
    }
    Decompressor dc;
    if (!openCab(dc, cabPath, error))
        return 0;
    // a cabinet that fails part way leaves none of its files behind
    QStringList done;
    // Removes the files finished so far and the partial one; folders stay. It returns 0 so that
    // the caller can return its result directly.
    auto undo = [&done](const QString &partial) {
        for (const QString &f : std::as_const(done))
            QFile::remove(f);
        QFile::remove(partial);
        return 0;
    };
    int i = 0;
    quint64 bytes = 0;
    const QFileDevice::Permissions writeBits =
        QFileDevice::WriteOwner | QFileDevice::WriteUser | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    // Entries are paired by position: list filled entries from the same chain, so i fits as long
    // as the cabinet does not change between the two openings.
    for (const mscabd_file *f = dc.cab->files; f; f = f->next, ++i) {
        const CabEntry &e = entries.at(i);
        const QString target = root + QLatin1Char('/') + e.relativePath;
        // The current entry is included: sizes 100 and 50 are reported as 100, then 150.
        bytes += e.size;
        if (progress)
            progress(i + 1, bytes);
        if (!QDir().mkpath(QFileInfo(target).absolutePath())) {
            if (error)
                *error = QStringLiteral("cannot create the folder of %1").arg(target);
            return 0;
        }
        QFile existing(target);
        // The library opens the target for writing, which a read-only file would refuse.
        if (existing.exists() && !(existing.permissions() & QFileDevice::WriteOwner))
            existing.setPermissions(existing.permissions() | QFileDevice::WriteOwner | QFileDevice::WriteUser);
        int rc = dc.d->extract(dc.d, const_cast<mscabd_file *>(f), QFile::encodeName(target).constData());
        if (rc != MSPACK_ERR_OK) {
            if (error)
                *error = QStringLiteral("cannot extract %1 (error %2)").arg(e.name).arg(rc);
            if (written)
                written->clear();
            return undo(target);
        }
        done.append(target);
        QFile out(target);
        // setFileTime needs an open file, and ReadWrite opens it without truncating what was just
        // extracted.
        if (e.modified.isValid() && out.open(QIODevice::ReadWrite)) {
            out.setFileTime(e.modified, QFileDevice::FileModificationTime);
            out.close();
        }
        // Done after the time is set, because a file without write permission may not open for
        // that.
        if (e.attribs & MSCAB_ATTRIB_RDONLY)
            out.setPermissions(out.permissions() & ~writeBits);
        if (written)
            written->append(target);
    }
    return 1;
}

} // namespace kp::sys
