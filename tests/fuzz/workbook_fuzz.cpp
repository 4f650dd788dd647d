// Fuzzes the workbook reader with damaged .xls and .xlsx files: any bytes are read or refused with a
// reason, never a crash; what is read has rows of cells whose kinds carry their texts.
#include "tests/fuzz/ByteFuzz.h"
#include "platform/office/Workbook.h"

#include <QTemporaryDir>

using namespace kp::office;

int main(int argc, char **argv)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("in.bin"));
    return kpfuzz::RunByteFuzz(argc, argv, "workbook", [&path](const QByteArray &in) {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(in) != in.size())
            return true;
        f.close();
        WorkbookReader r;
        // a small unpack limit: a damaged archive cannot ask for much memory
        if (!r.read(path, qint64(16) << 20)) {
            if (r.error().isEmpty()) {
                std::fprintf(stderr, "a refused workbook without a reason\n");
                return false;
            }
            return true;
        }
        for (const Sheet &s : r.sheets()) {
            if (r.sheet(s.name) == nullptr) {
                std::fprintf(stderr, "a sheet not found by its own name\n");
                return false;
            }
            for (const QList<Cell> &row : s.rows)
                for (const Cell &c : row)
                    if (c.kind != CellKind::Empty && c.kind != CellKind::Text && c.text.isEmpty()) {
                        std::fprintf(stderr, "a number or date cell without its text\n");
                        return false;
                    }
        }
        return true;
    });
}
