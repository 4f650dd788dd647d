// Fuzzes the cabinet reader: any file is listed without a crash, and an extraction writes only files
// below its folder, or nothing at all.
#include "tests/fuzz/ByteFuzz.h"
#include "platform/sys/Cabinet.h"

#include <QDirIterator>
#include <QTemporaryDir>

using namespace kp::sys;

int main(int argc, char **argv)
{
    QTemporaryDir tmp;
    const QString cab = tmp.filePath(QStringLiteral("in.cab"));
    const QString out = tmp.filePath(QStringLiteral("out"));
    return kpfuzz::RunByteFuzz(argc, argv, "cabinet", [&](const QByteArray &in) {
        QFile f(cab);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(in) != in.size())
            return false;
        f.close();
        QList<CabEntry> entries;
        if (Cabinet::list(cab, entries) != 1)
            return true;
        QDir(out).removeRecursively();
        QStringList written;
        const int ok = Cabinet::extractAll(cab, out, &written);
        const QString root = QDir(out).canonicalPath();
        for (const QString &w : written) {
            const QString c = QFileInfo(w).canonicalFilePath();
            if (!c.isEmpty() && !c.startsWith(root + u'/'))
                return false;
        }
        if (!ok) {  // refused: nothing left behind
            QDirIterator it(out, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            if (it.hasNext())
                return false;
        }
        // nothing appeared beside the folder
        return QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size() <= 2;
    });
}
