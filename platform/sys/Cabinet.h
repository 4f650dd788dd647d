// Cabinet (.cab) files: list the entries and extract them into a folder.
#pragma once
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>

namespace kp::sys {

struct CabEntry {
    QString name;         // as stored, with "\\" separators
    QString relativePath; // native path below the target folder; empty when the entry would leave it
    quint32 size = 0;
    QDateTime modified;
    unsigned attribs = 0;
};

// Called before each entry is written: entries begun so far (this one included) and the sum of their sizes.
using CabProgress = std::function<void(int entries, quint64 bytes)>;

class Cabinet {
public:
    // 1 and the entries in order; 0 when the file is not a readable cabinet. A cabinet that names a
    // next one continues with it (same folder; a name with a separator is refused), so a set is listed
    // whole from its first cabinet.
    static int list(const QString &cabPath, QList<CabEntry> &entries, QString *error = nullptr);
    // Extracts every entry of the cabinet (or set) below folder (created when missing). An entry that is
    // absolute, names a drive, climbs out with ".." or would be written through a link leading outside
    // refuses the whole cabinet: 0 and nothing written. The files get the entries' times (local time) as
    // modification times; a read-only entry loses its write permissions; an existing read-only file is
    // replaced. written receives the native paths of the files.
    static int extractAll(const QString &cabPath, const QString &folder, QStringList *written = nullptr,
                          QString *error = nullptr, const CabProgress &progress = {});
    // The entry name as a path below the folder; empty when it would leave it.
    static QString safeRelativePath(const QString &entryName);
};

} // namespace kp::sys
