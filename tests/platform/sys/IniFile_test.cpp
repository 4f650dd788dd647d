/*
 * Checks reading and writing of ini files, both through the ini functions, which take a path for
 * each call, and through IniFile, which holds one parsed document. Reading follows the rules of
 * Windows private profiles. Writing changes just the affected lines and keeps comments, order,
 * line ends and, where the text allows it, the encoding. The functions cache what they read, so
 * changes made by other means and by several threads are tested as well. Each test works in a
 * temporary folder of its own.
 */
#include "platform/sys/AppPaths.h"
#include "platform/sys/Gbk.h"
#include "platform/sys/IniFile.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

using namespace kp::sys;

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ASSERT_TRUE returns from the function on failure, so it ends this helper and not the calling
// test.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// The encoder writes no byte order mark by default, so it is put in front by hand.
QByteArray utf16le(const QString &s)
{
    QStringEncoder enc(QStringEncoder::Utf16LE);
    return QByteArray("\xFF\xFE", 2) + QByteArray(enc(s));
}

class IniTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const QString &name) const { return dir.path() + QLatin1Char('/') + name; }
};

// Each line stands for one reading rule: keys before a section, blanks around names and values,
// paired and unpaired quotes, a line without an equals sign, duplicates, numbers with a tail, a
// repeated section and a header without its closing bracket.
const char *kSample = "; settings of the workstation\r\n"
                      "top=ignored\r\n"
                      "[Main]\r\n"
                      "  Name =  张三  \r\n"
                      "empty=\r\n"
                      "quoted=\"  spaced  \"\r\n"
                      "single='x'\r\n"
                      "half=\"open\r\n"
                      "noequals\r\n"
                      "eq=a=b\r\n"
                      "dup=first\r\n"
                      "DUP=second\r\n"
                      ";commented=1\r\n"
                      "num=42abc\r\n"
                      "neg=-17\r\n"
                      "plus=+5\r\n"
                      "text=abc\r\n"
                      "\r\n"
                      "[ other ]\r\n"
                      "k=v\r\n"
                      "[main]\r\n"
                      "late=never\r\n"
                      "[nobracket\r\n"
                      "x=1\r\n";

} // namespace

TEST_F(IniTest, ReadsWithPrivateProfileRules)
{
    const QString f = path("a.ini");
    writeAll(f, kSample);
    struct Case {
        const char *section, *key, *def, *expected;
    } cases[] = {
        {"main", "name", "d", "张三"},        // case-insensitive section and key, trimmed
        {"MAIN", "NAME", "d", "张三"},
        {"main", "empty", "d", ""},          // empty value is not the default
        {"main", "quoted", "d", "  spaced  "},
        {"main", "single", "d", "x"},
        {"main", "half", "d", "\"open"},
        {"main", "noequals", "d", ""},
        {"main", "eq", "d", "a=b"},
        {"main", "dup", "d", "first"},       // the first of duplicates counts
        {"main", "commented", "d", "d"},
        {"main", "late", "d", "d"},          // a repeated section is not read
        {"main", "top", "d", "d"},           // keys before any section are not read
        {"main", "missing", "def  ", "def"}, // default loses trailing blanks
        {"other", "k", "d", "v"},
        {" other ", "k", "d", "v"},
        {"nobracket", "x", "d", "1"},
        {"none", "k", "d", "d"},
    };
    // A quote pair is removed but the blanks inside it stay; a lone opening quote belongs to the
    // value. Only the first equals sign separates, so eq gives a=b.
    for (const Case &c : cases)
        EXPECT_EQ(iniReadString(f, QString::fromUtf8(c.section), QString::fromUtf8(c.key), QString::fromUtf8(c.def)),
                  QString::fromUtf8(c.expected))
            << c.section << "/" << c.key;

    struct IntCase {
        const char *key;
        int def, expected;
    } ints[] = {{"num", 7, 42}, {"neg", 7, -17}, {"plus", 7, 5}, {"text", 7, 0}, {"empty", 7, 7}, {"missing", 7, 7}};
    // Leading digits count and the rest is ignored, so 42abc gives 42. Text without digits gives 0
    // and not the default; a missing or empty value gives the default 7.
    for (const IntCase &c : ints)
        EXPECT_EQ(iniReadInt(f, QStringLiteral("main"), QString::fromUtf8(c.key), c.def), c.expected) << c.key;

    // The repeated main is listed once in its first spelling, other without its blanks, and the
    // header without a closing bracket counts.
    EXPECT_EQ(iniSectionNames(f), (QStringList{"Main", "other", "nobracket"}));
    EXPECT_EQ(iniKeyNames(f, "MAIN").mid(0, 4), (QStringList{"Name", "empty", "quoted", "single"}));
    EXPECT_FALSE(iniKeyNames(f, "main").contains("DUP"));
}

TEST_F(IniTest, MissingFileGivesDefaultsAndWriteCreatesFolders)
{
    const QString f = path("deep/er/x.ini");
    EXPECT_EQ(iniReadString(f, "main", "k", "dflt"), "dflt");
    EXPECT_EQ(iniReadInt(f, "main", "k", -3), -3);
    EXPECT_TRUE(iniSectionNames(f).isEmpty());
    // Reading alone must not create the file or its folders.
    EXPECT_FALSE(QFile::exists(f));
    ASSERT_EQ(iniWriteString(f, "main", "k", "值"), 1);
    // A new file starts as UTF-8 without a mark and with CRLF line ends.
    EXPECT_EQ(readAll(f), QByteArray("[main]\r\nk=\xE5\x80\xBC\r\n"));
    EXPECT_EQ(iniReadString(f, "Main", "K"), QString::fromUtf8("值"));
}

TEST_F(IniTest, WriteKeepsCommentsOrderAndLineEnds)
{
    const QString f = path("b.ini");
    writeAll(f, "; head\n[a]\nx=1\n; about y\ny=2\n\n; section b\n[b]\nz=3\n");
    ASSERT_EQ(iniWriteString(f, "A", "Y", "20"), 1); // replaced in place, keeps the file's spelling
    ASSERT_EQ(iniWriteString(f, "a", "new", "n"), 1); // added after the section's last key
    ASSERT_EQ(iniWriteString(f, "c", "w", "4"), 1);   // new section at the end
    ASSERT_EQ(iniWriteInt(f, "b", "z", -9), 1);
    // The new key follows y directly, ahead of the blank line and the comment that leads to the
    // next section. Added lines end in a bare line feed like the rest of the file.
    EXPECT_EQ(readAll(f), QByteArray("; head\n[a]\nx=1\n; about y\ny=20\nnew=n\n\n; section b\n[b]\nz=-9\n[c]\nw=4\n"));

    ASSERT_EQ(iniDeleteKey(f, "a", "X"), 1);
    ASSERT_EQ(iniDeleteSection(f, "B"), 1);
    // Deleting a section starts at its header, so the comment above it stays and now stands before
    // c.
    EXPECT_EQ(readAll(f), QByteArray("; head\n[a]\n; about y\ny=20\nnew=n\n\n; section b\n[c]\nw=4\n"));
    EXPECT_EQ(iniReadString(f, "b", "z", "gone"), "gone");
}

TEST_F(IniTest, FileWithoutFinalLineEndAndInjectedLines)
{
    const QString f = path("c.ini");
    writeAll(f, "[a]\r\nx=1");
    // A line break inside a value would start a new line and so a new key. Breaks become blanks,
    // with CRLF counting as one, and z stays part of the value of y.
    ASSERT_EQ(iniWriteString(f, "a", "y", "line1\r\nz=injected\nq"), 1);
    EXPECT_EQ(readAll(f), QByteArray("[a]\r\nx=1\r\ny=line1 z=injected q\r\n"));
    EXPECT_FALSE(iniHasKey(f, "a", "z"));
    // Names that could not be read back are refused with 0: a blank key, one holding an equals
    // sign or starting like a comment, and a section holding a closing bracket. The file must stay
    // byte for byte the same.
    EXPECT_EQ(iniWriteString(f, "", "k", "v"), 0);
    EXPECT_EQ(iniWriteString(f, "a", " ", "v"), 0);
    EXPECT_EQ(iniWriteString(f, "a", "k=x", "v"), 0);
    EXPECT_EQ(iniWriteString(f, "a", ";k", "v"), 0);
    EXPECT_EQ(iniWriteString(f, "a]", "k", "v"), 0);
    EXPECT_EQ(readAll(f), QByteArray("[a]\r\nx=1\r\ny=line1 z=injected q\r\n"));
}

TEST_F(IniTest, EncodingsAreReadAndKept)
{
    const QString text = QStringLiteral("[主菜单]\r\n名称=装修管理\r\n");
    struct Case {
        const char *name;
        QByteArray bytes;
        TextEncoding enc;
    } cases[] = {
        {"utf16.ini", utf16le(text), TextEncoding::Utf16LE},
        {"utf8bom.ini", QByteArray("\xEF\xBB\xBF") + text.toUtf8(), TextEncoding::Utf8Bom},
        {"utf8.ini", text.toUtf8(), TextEncoding::Utf8},
        {"gbk.ini", toGbk(text), TextEncoding::Gbk},
    };
    // For each encoding the file is recognised from its bytes, read, extended by one key and
    // compared byte by byte, so a silent change of encoding or a lost mark would show.
    for (const Case &c : cases) {
        const QString f = path(c.name);
        writeAll(f, c.bytes);
        EXPECT_EQ(IniFile::fromBytes(c.bytes).encoding(), c.enc) << c.name;
        EXPECT_EQ(iniReadString(f, QStringLiteral("主菜单"), QStringLiteral("名称")), QStringLiteral("装修管理")) << c.name;
        ASSERT_EQ(iniWriteString(f, QStringLiteral("主菜单"), QStringLiteral("新"), QStringLiteral("值")), 1);
        const QString after = text + QStringLiteral("新=值\r\n");
        QByteArray expected;
        switch (c.enc) {
        case TextEncoding::Utf16LE: expected = utf16le(after); break;
        case TextEncoding::Utf8Bom: expected = QByteArray("\xEF\xBB\xBF") + after.toUtf8(); break;
        case TextEncoding::Utf8: expected = after.toUtf8(); break;
        case TextEncoding::Gbk: expected = toGbk(after); break;
        }
        EXPECT_EQ(readAll(f), expected) << c.name;
    }
    // a GBK file that must hold a text GBK has no form for is rewritten whole as UTF-8
    const QString g = path("gbk.ini");
    // Uses the file left by the last round of the loop, which is still GBK at this point.
    ASSERT_EQ(iniWriteString(g, "x", "emoji", QStringLiteral("😀")), 1);
    EXPECT_EQ(IniFile::fromBytes(readAll(g)).encoding(), TextEncoding::Utf8);
    EXPECT_EQ(iniReadString(g, QStringLiteral("主菜单"), QStringLiteral("名称")), QStringLiteral("装修管理"));
    EXPECT_EQ(iniReadString(g, "x", "emoji"), QStringLiteral("😀"));
}

TEST_F(IniTest, WrittenFilesReadBackAsWritten)
{
    // Bytes that are not UTF-8 read as GBK, and their GBK form may be valid UTF-8.
    const QByteArray odd = QByteArray("[") + QStringLiteral("宋体").toUtf8() + QByteArray("\xF8");
    const IniFile doc = IniFile::fromBytes(odd);
    EXPECT_EQ(doc.encoding(), TextEncoding::Gbk);
    EXPECT_EQ(doc.toBytes(), odd); // unchanged: the same bytes
    // The first text holds a replacement character, which GBK lacks. The second begins with
    // U+FEFF, which a reader could take for a byte order mark and drop.
    const QStringList docs = {QString::fromUtf8(odd), QStringLiteral("\uFEFFk=v\r\n"), QStringLiteral("[a]\r\nk=v\r\n")};
    for (TextEncoding e : {TextEncoding::Gbk, TextEncoding::Utf8, TextEncoding::Utf8Bom, TextEncoding::Utf16LE}) {
        IniFile d = IniFile::fromBytes(odd);
        d.setEncoding(e);
        d.setValue(QStringLiteral("s"), QStringLiteral("k"), QStringLiteral("值"));
        // What counts is the text after a round trip. The encoding asked for is not checked, since
        // some of these texts cannot be kept in it.
        const IniFile back = IniFile::fromBytes(d.toBytes());
        EXPECT_EQ(back.toText(), d.toText()) << int(e);
        EXPECT_EQ(back.sections(), d.sections()) << int(e);
        for (const QString &t : docs) {
            const IniFile x = IniFile::fromText(t, e);
            EXPECT_EQ(IniFile::fromBytes(x.toBytes()).toText(), t) << int(e) << " " << t.toStdString();
        }
    }
    // through the file functions: an edit of that file reads back as written
    const QString f = path("odd.ini");
    writeAll(f, odd);
    // The section names of the odd file are taken as they are found; the edit may add s at the end
    // and change nothing else.
    const QStringList before = iniSectionNames(f);
    ASSERT_EQ(iniWriteString(f, QStringLiteral("s"), QStringLiteral("k"), QStringLiteral("v")), 1);
    QStringList after = before;
    after << QStringLiteral("s");
    EXPECT_EQ(iniSectionNames(f), after);
}

TEST_F(IniTest, CacheSeesChangesMadeBehindItsBack)
{
    const QString f = path("d.ini");
    writeAll(f, "[a]\nk=1\n");
    EXPECT_EQ(iniReadString(f, "a", "k"), "1");
    // Neither the size nor, with two writes this close, necessarily the file time tells the
    // versions apart.
    writeAll(f, "[a]\nk=2\n"); // same size, rewritten in place
    EXPECT_EQ(iniReadString(f, "a", "k"), "2");
    // A deleted file must not live on in the cache either.
    QFile::remove(f);
    EXPECT_EQ(iniReadString(f, "a", "k", "none"), "none");
}

TEST_F(IniTest, SystemPathsAreRelativeToTheAppFolder)
{
    // The application folder is shared by the whole process, so it is saved and put back at the
    // end.
    const QString saved = AppPaths::appFolder();
    AppPaths::setAppFolder(dir.path());
    ASSERT_EQ(iniWriteString("config\\sys\\inter\\interMain", "main", "k", "v"), 1);
    EXPECT_TRUE(QFile::exists(dir.path() + "/config/sys/inter/interMain"));
    // The absolute path with mixed separators must reach the same file as the relative one.
    EXPECT_EQ(iniReadString(dir.path() + "\\config\\sys\\inter\\interMain", "main", "k"), "v");
    AppPaths::setAppFolder(saved);
}

TEST_F(IniTest, ConcurrentWritersLoseNothing)
{
    const QString f = path("e.ini");
    QList<QThread *> threads;
    // Each write reads, changes and saves the whole file. Unless these steps are kept together,
    // one thread would overwrite keys another has just added. Every thread has a section of its
    // own, so 4 x 25 keys must be there in the end.
    for (int t = 0; t < 4; ++t)
        threads.append(QThread::create([&, t] {
            for (int i = 0; i < 25; ++i)
                iniWriteInt(f, QStringLiteral("t%1").arg(t), QStringLiteral("k%1").arg(i), i);
        }));
    for (QThread *t : threads)
        t->start();
    // The threads use f by reference, so they are waited for before the results are read and the
    // test returns.
    for (QThread *t : threads) {
        t->wait();
        delete t;
    }
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(iniKeyNames(f, QStringLiteral("t%1").arg(t)).size(), 25);
    IniFile doc;
    ASSERT_TRUE(doc.load(f));
    // The last key written by the last thread, read through IniFile this time.
    EXPECT_EQ(doc.value("t3", "k24"), "24");
}
