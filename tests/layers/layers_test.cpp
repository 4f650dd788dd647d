// Every quoted include of the product code points to its own folder or to a lower row of the layer
// table in docs/architecture.md ("## Layers"); a private header (*Priv.h) stays inside its folder.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

namespace layers_test {

// Result of reading the table. A non-empty error means that no rows were found, so callers check
// it before using rowOf.
struct LayerTable
{
    QHash<QString, int> rowOf; // folder -> row, 1 at the bottom
    QString error;
};

// The rows of the first table after the heading "## Layers": "| row | `folder`, `folder` | … |".
LayerTable ReadLayerTable(const QString &markdown)
{
    LayerTable t;
    const QStringList lines = markdown.split(u'\n');
    // The heading must match the whole line; a heading with more words or a trailing blank is not
    // found.
    qsizetype i = lines.indexOf(QStringLiteral("## Layers"));
    if (i < 0) {
        t.error = QStringLiteral("no \"## Layers\" heading");
        return t;
    }
    static const QRegularExpression folderRx(QStringLiteral("`([^`]+)`"));
    for (++i; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        // The next heading of the same level ends the search, so tables of later sections add
        // nothing.
        if (line.startsWith(QLatin1String("## ")))
            break;
        if (!line.startsWith(u'|'))
            continue;
        const QStringList cells = line.split(u'|');
        // A row such as "| 1 | `lib` | x |" splits into five pieces with an empty one at each end.
        // The row number is therefore piece 1 and the folders are piece 2.
        if (cells.size() < 4)
            continue;
        bool ok = false;
        const int row = cells[1].trimmed().toInt(&ok);
        if (!ok)
            continue; // the header and the separator
        // One row may name several folders; each name in backticks gets the same row number.
        for (auto m = folderRx.globalMatch(cells[2]); m.hasNext();)
            t.rowOf.insert(m.next().captured(1), row);
    }
    if (t.rowOf.isEmpty())
        t.error = QStringLiteral("the layer table has no rows");
    return t;
}

// The table folder a path lies in (the longest that is a prefix of it), or empty.
QString FolderOf(const LayerTable &t, const QString &path)
{
    QString best;
    // The hash has no order, so lengths are compared: with both "core" and "core/data" listed,
    // core/data/X.h belongs to the latter. The added slash keeps a folder named "lib" from
    // claiming "library/X.h".
    for (auto it = t.rowOf.cbegin(); it != t.rowOf.cend(); ++it)
        if ((path.startsWith(it.key() + u'/')) && it.key().size() > best.size())
            best = it.key();
    return best;
}

// Violations as "file:line: includes header (why)", for the sources under the given top folders.
QStringList CheckIncludes(const QString &root, const LayerTable &t, const QStringList &tops)
{
    QStringList out;
    // Takes quoted includes only, with blanks allowed around the # sign. Includes in angle
    // brackets do not match and are not checked.
    static const QRegularExpression incRx(QStringLiteral("^\\s*#\\s*include\\s+\"([^\"]+)\""));
    const QDir rootDir(root);
    for (const QString &top : tops) {
        QDirIterator it(rootDir.filePath(top), {QStringLiteral("*.h"), QStringLiteral("*.cpp"), QStringLiteral("*.c")},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = rootDir.relativeFilePath(it.next());
            const QString from = FolderOf(t, file);
            // Reported once for the file, and its includes are not read, since without a row there
            // is nothing to compare them with.
            if (from.isEmpty()) {
                out << QStringLiteral("%1: lies in a folder the layer table does not list").arg(file);
                continue;
            }
            QFile f(rootDir.filePath(file));
            if (!f.open(QIODevice::ReadOnly))
                continue;
            QTextStream in(&f);
            int lineNo = 0;
            while (!in.atEnd()) {
                const QString line = in.readLine();
                ++lineNo;
                const auto m = incRx.match(line);
                if (!m.hasMatch())
                    continue;
                // A path with a slash that exists under the root is used as written. Otherwise the
                // header is looked for beside the including file. A path found in neither place
                // goes on unchanged, so "late/L.h" is still reported although no such file exists.
                QString header = m.captured(1);
                const QString dir = QFileInfo(file).path();
                if (!header.contains(u'/') || !QFileInfo::exists(rootDir.filePath(header))) {
                    // a bare name: beside the file; a generated file (moc) is not in the tree
                    const QString beside = QDir::cleanPath(dir + u'/' + header);
                    if (QFileInfo::exists(rootDir.filePath(beside)))
                        header = beside;
                    else if (!header.contains(u'/'))
                        continue;
                }
                const QString to = FolderOf(t, header);
                const QString where = QStringLiteral("%1:%2: includes %3").arg(file).arg(lineNo).arg(header);
                if (to.isEmpty()) {
                    out << where + QStringLiteral(" (a folder the layer table does not list)");
                    continue;
                }
                // Compares real directories, not table folders, and runs before the same-folder
                // test. A private header is therefore refused even between two subfolders of one
                // table folder.
                if (header.endsWith(QLatin1String("Priv.h")) && QFileInfo(header).path() != dir) {
                    out << where + QStringLiteral(" (a private header of another folder)");
                    continue;
                }
                if (to == from)
                    continue;
                // A target in a lower row passes silently. Equal rows are an error here because
                // includes within one folder have already been passed over.
                const int rf = t.rowOf.value(from), rt = t.rowOf.value(to);
                if (rt > rf)
                    out << where + QStringLiteral(" (%1 is above %2)").arg(to, from);
                else if (rt == rf)
                    out << where + QStringLiteral(" (%1 and %2 share a row and may not include each other)").arg(to, from);
            }
        }
    }
    out.sort();
    return out;
}

QString ReadText(const QString &path)
{
    // A file that cannot be opened reads as empty text, which ReadLayerTable then reports as a
    // missing heading.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

TEST(Layers, EveryIncludeOfTheProductPointsDown)
{
    const QString src = qEnvironmentVariable("KP_SOURCE_DIR");
    ASSERT_FALSE(src.isEmpty());
    const LayerTable t = ReadLayerTable(ReadText(src + QStringLiteral("/docs/architecture.md")));
    ASSERT_TRUE(t.error.isEmpty()) << t.error.toStdString();
    // Makes sure that the table was really read and still names the main folders, before its
    // silence about includes is taken as success.
    for (const char *top : {"platform", "kpCtrl", "core/data", "core/base", "core/shell", "app"})
        EXPECT_TRUE(t.rowOf.contains(QString::fromLatin1(top))) << top;
    // The whole of core is scanned, not just the three folders named above, so a new folder under
    // it must be added to the table.
    const QStringList v = CheckIncludes(src, t, {QStringLiteral("platform"), QStringLiteral("kpCtrl"),
                                                 QStringLiteral("core"), QStringLiteral("app")});
    EXPECT_TRUE(v.isEmpty()) << v.join(u'\n').toStdString();
}

void WriteFile(const QDir &root, const QString &path, const QString &text)
{
    // Creates the parent folders first, because opening a file for writing does not. The ASSERT
    // below returns from this helper only; the calling test runs on.
    QDir().mkpath(QFileInfo(root.filePath(path)).path());
    QFile f(root.filePath(path));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
}

TEST(Layers, FixtureTreeNamesEachWrongInclude)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QDir root(tmp.path());
    const LayerTable t = ReadLayerTable(QStringLiteral(
        "# x\n## Layers\n| row | folders | holds |\n|---|---|---|\n"
        "| 1 | `lib` | bottom |\n| 2 | `mid/a`, `mid/b` | beside each other |\n| 3 | `top` | the program |\n"
        "## Next\n| 4 | `late` | not in the table |\n"));
    ASSERT_TRUE(t.error.isEmpty());
    // lib, mid/a, mid/b and top: the second row counts twice, and "late" stands behind the next
    // heading.
    EXPECT_EQ(t.rowOf.size(), 4);
    EXPECT_FALSE(t.rowOf.contains(QStringLiteral("late")));

    WriteFile(root, QStringLiteral("lib/Low.h"), QStringLiteral("#pragma once\n"));
    WriteFile(root, QStringLiteral("lib/LowPriv.h"), QStringLiteral("#pragma once\n"));
    // Three includes that must pass: a bare name found beside the file, a private header of its
    // own folder, and a generated file that is absent from the tree.
    WriteFile(root, QStringLiteral("lib/Low.cpp"), QStringLiteral("#include \"Low.h\"\n#include \"lib/LowPriv.h\"\n#include \"Low.moc\"\n"));
    WriteFile(root, QStringLiteral("mid/a/A.h"), QStringLiteral("#include \"lib/Low.h\"\n"));
    WriteFile(root, QStringLiteral("mid/b/B.h"), QStringLiteral("#pragma once\n"));
    WriteFile(root, QStringLiteral("top/Top.h"), QStringLiteral("#pragma once\n"));
    WriteFile(root, QStringLiteral("top/Top.cpp"), QStringLiteral("#include \"top/Top.h\"\n#include \"mid/a/A.h\"\n#include \"lib/Low.h\"\n#include <vector>\n"));
    EXPECT_TRUE(CheckIncludes(root.path(), t, {QStringLiteral("lib"), QStringLiteral("mid"), QStringLiteral("top")}).isEmpty());

    // an upward include, one across a row, a private header of another folder, an unlisted folder
    WriteFile(root, QStringLiteral("lib/Up.cpp"), QStringLiteral("// x\n#include \"top/Top.h\"\n"));
    // The second line has blanks around the # and must still be recognised. In the third, lib is a
    // lower row, so only the rule for private headers can object.
    WriteFile(root, QStringLiteral("mid/b/B.cpp"), QStringLiteral("#include \"B.h\"\n  #  include \"mid/a/A.h\"\n#include \"lib/LowPriv.h\"\n"));
    WriteFile(root, QStringLiteral("top/Late.cpp"), QStringLiteral("#include \"late/L.h\"\n"));
    WriteFile(root, QStringLiteral("other/X.cpp"), QStringLiteral("\n"));
    // "other" joins the scanned folders here; being absent from the table, it yields a message
    // without a line number.
    const QStringList v = CheckIncludes(root.path(), t,
                                        {QStringLiteral("lib"), QStringLiteral("mid"), QStringLiteral("top"), QStringLiteral("other")});
    const QStringList expected = {
        QStringLiteral("lib/Up.cpp:2: includes top/Top.h (top is above lib)"),
        QStringLiteral("mid/b/B.cpp:2: includes mid/a/A.h (mid/a and mid/b share a row and may not include each other)"),
        QStringLiteral("mid/b/B.cpp:3: includes lib/LowPriv.h (a private header of another folder)"),
        QStringLiteral("other/X.cpp: lies in a folder the layer table does not list"),
        QStringLiteral("top/Late.cpp:1: includes late/L.h (a folder the layer table does not list)"),
    };
    EXPECT_EQ(v, expected) << v.join(u'\n').toStdString();
}

TEST(Layers, TableWithoutHeadingOrRowsIsAnError)
{
    // First a row without the heading, then the heading without a row; either one has to set
    // error.
    EXPECT_FALSE(ReadLayerTable(QStringLiteral("| 1 | `lib` | x |\n")).error.isEmpty());
    EXPECT_FALSE(ReadLayerTable(QStringLiteral("## Layers\ntext only\n")).error.isEmpty());
}

} // namespace layers_test
