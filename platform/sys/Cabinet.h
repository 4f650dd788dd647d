// Cabinet (.cab) files: list the entries and extract them into a folder.
#pragma once
#include <QDateTime>
#include <QList>
#include <QString>

namespace kp::sys {

struct CabEntry {
    QString name;         // as stored, with "\\" separators
    QString relativePath; // native path below the target folder; empty when the entry would leave it
    quint32 size = 0;
    QDateTime modified;
    unsigned attribs = 0;
};

class Cabinet {
public:
    // 1 and the entries in order; 0 when the file is not a readable cabinet.
    static int list(const QString &cabPath, QList<CabEntry> &entries, QString *error = nullptr);
    // Extracts every entry below folder (created when missing). An entry that is absolute, names a drive,
    // climbs out with ".." or would be written through a link leading outside refuses the whole cabinet:
    // 0 and nothing written. written receives the native paths of the files.
    static int extractAll(const QString &cabPath, const QString &folder, QStringList *written = nullptr,
                          QString *error = nullptr);
    // The entry name as a path below the folder; empty when it would leave it.
    static QString safeRelativePath(const QString &entryName);
};

} // namespace kp::sys
