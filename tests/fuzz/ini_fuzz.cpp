// Fuzzes the INI reader and writer: any bytes read without a crash; a document left as read keeps its
// bytes; an edited document's bytes read back as the same text.
#include "tests/fuzz/ByteFuzz.h"
#include "platform/sys/IniFile.h"

using namespace kp::sys;

int main(int argc, char **argv)
{
    return kpfuzz::RunByteFuzz(argc, argv, "ini", [](const QByteArray &in) {
        IniFile doc = IniFile::fromBytes(in);
        if (doc.toBytes() != in)
            return false;
        for (const QString &s : doc.sections())
            for (const QString &k : doc.keys(s))
                (void)doc.value(s, k);
        const QString some = QString::fromUtf8(in.left(12));
        doc.setValue(some, QStringLiteral("k") + some, some + QStringLiteral("值"));
        doc.removeKey(QStringLiteral("a"), QStringLiteral("k"));
        const IniFile back = IniFile::fromBytes(doc.toBytes());
        return back.toText() == doc.toText();
    });
}
