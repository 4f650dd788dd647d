// Fuzzes the data-definition loader and its text form: a file the loader accepts dumps to text that
// compiles back to the same bytes; any text is parsed without a crash.
#include "tests/fuzz/ByteFuzz.h"
#include "core/data/DataDefineFile.h"

using namespace kpdd;

int main(int argc, char **argv)
{
    return kpfuzz::RunByteFuzz(argc, argv, "datadefine", [](const QByteArray &in) {
        DefineText text;
        (void)ParseDefineText(QString::fromUtf8(in), text, nullptr);
        DefineText def;
        if (!DecodeFile(in, def.blk, def.flds))
            return true;
        const QByteArray canonical = EncodeFile(def.blk, def.flds);
        // the dump leaves the tool as UTF-8
        const QString dumped = QString::fromUtf8(FormatDefineText(def).toUtf8());
        DefineText again;
        QString err;
        if (!ParseDefineText(dumped, again, &err)) {
            std::fprintf(stderr, "does not compile back: %s\n", qPrintable(err));
            return false;
        }
        return EncodeFile(again.blk, again.flds) == canonical;
    });
}
