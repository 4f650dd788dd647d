// Fuzzes the INI reader and writer: any bytes read without a crash; a document left as read keeps its
// bytes; an edited document's bytes read back as the same text.
#include "tests/fuzz/ByteFuzz.h"
#include "platform/sys/IniFile.h"

using namespace kp::sys;

int main(int argc, char **argv)
{
    return kpfuzz::RunByteFuzz(argc, argv, "ini", [](const QByteArray &in) {
        IniFile doc = IniFile::fromBytes(in);
        // Must come before the edits below, as only an untouched document owes its exact bytes.
        if (doc.toBytes() != in) {
            std::fprintf(stderr, "an unchanged document changed its bytes\n");
            return false;
        }
        for (const QString &s : doc.sections())
            for (const QString &k : doc.keys(s))
                (void)doc.value(s, k);
        // The input also supplies the section, key and value, so brackets, "=" or line breaks can
        // land in each. Cutting at 12 bytes may split a UTF-8 character, which then decodes to a
        // replacement character.
        const QString some = QString::fromUtf8(in.left(12));
        doc.setValue(some, QStringLiteral("k") + some, some + QStringLiteral("值"));
        doc.removeKey(QStringLiteral("a"), QStringLiteral("k"));
        const IniFile back = IniFile::fromBytes(doc.toBytes());
        // Texts are compared here, not bytes: after an edit the document need only keep its
        // meaning when written and read back.
        if (back.toText() != doc.toText()) {
            const QString a = doc.toText(), b = back.toText();
            // Finds the first difference. If one text is the start of the other, i stops at the
            // shorter one's length and its unit there prints as 0000.
            qsizetype i = 0;
            while (i < a.size() && i < b.size() && a[i] == b[i])
                ++i;
            std::fprintf(stderr, "written and read back differ at %lld of %lld/%lld: %04x %04x %04x / %04x %04x %04x\n",
                         qlonglong(i), qlonglong(a.size()), qlonglong(b.size()), i > 0 ? a[i - 1].unicode() : 0,
                         i < a.size() ? a[i].unicode() : 0, i + 1 < a.size() ? a[i + 1].unicode() : 0,
                         i > 0 ? b[i - 1].unicode() : 0, i < b.size() ? b[i].unicode() : 0,
                         i + 1 < b.size() ? b[i + 1].unicode() : 0);
            return false;
        }
        return true;
    });
}
