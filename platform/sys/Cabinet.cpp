#include "platform/sys/Cabinet.h"

#include "platform/sys/Gbk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <mspack.h>

namespace kp::sys {
namespace {

struct Decompressor {
    mscab_decompressor *d = mspack_create_cab_decompressor(nullptr);
    mscabd_cabinet *cab = nullptr;
    QByteArray fileName; // the library keeps a pointer to it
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
    dc.fileName = QFile::encodeName(cabPath);
    dc.cab = dc.d->open(dc.d, dc.fileName.constData());
    if (!dc.cab) {
        if (error)
            *error = QStringLiteral("not a readable cabinet (error %1): %2").arg(dc.d->last_error(dc.d)).arg(cabPath);
        return false;
    }
    return true;
}

bool isInside(const QString &path, const QString &folder)
{
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

} // namespace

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
        e.modified = QDateTime(QDate(f->date_y, f->date_m, f->date_d), QTime(f->time_h, f->time_m, f->time_s));
        entries.append(e);
    }
    return 1;
}

int Cabinet::extractAll(const QString &cabPath, const QString &folder, QStringList *written, QString *error)
{
    if (written)
        written->clear();
    QList<CabEntry> entries;
    if (!list(cabPath, entries, error))
        return 0;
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
    const QString root = QFileInfo(folder).canonicalFilePath();
    // links already in the folder must not lead outside
    for (const CabEntry &e : entries) {
        QString parent = QFileInfo(root + QLatin1Char('/') + e.relativePath).absolutePath();
        while (!QFileInfo::exists(parent) && parent.size() > root.size())
            parent = QFileInfo(parent).absolutePath();
        const QString target = root + QLatin1Char('/') + e.relativePath;
        const QFileInfo tf(target);
        if (!isInside(QFileInfo(parent).canonicalFilePath(), root) || tf.isSymLink()) {
            if (error)
                *error = QStringLiteral("entry leaves the folder: %1").arg(e.name);
            return 0;
        }
    }
    Decompressor dc;
    if (!openCab(dc, cabPath, error))
        return 0;
    int i = 0;
    for (const mscabd_file *f = dc.cab->files; f; f = f->next, ++i) {
        const QString target = root + QLatin1Char('/') + entries.at(i).relativePath;
        if (!QDir().mkpath(QFileInfo(target).absolutePath())) {
            if (error)
                *error = QStringLiteral("cannot create the folder of %1").arg(target);
            return 0;
        }
        int rc = dc.d->extract(dc.d, const_cast<mscabd_file *>(f), QFile::encodeName(target).constData());
        if (rc != MSPACK_ERR_OK) {
            if (error)
                *error = QStringLiteral("cannot extract %1 (error %2)").arg(entries.at(i).name).arg(rc);
            return 0;
        }
        if (written)
            written->append(target);
    }
    return 1;
}

} // namespace kp::sys
