// INI files with the semantics of Windows private-profile files.
//
// Sections and keys compare without regard to case; the first of duplicate sections or keys counts.
// Lines starting with ";" are comments. Values are trimmed, and one pair of enclosing quotes is removed.
// Files are read as UTF-16LE (with BOM), UTF-8 (with or without BOM) or, when not valid UTF-8, GBK;
// writing keeps the encoding, the line ends, the comments and the order of everything else.
#pragma once
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace kp::sys {

enum class TextEncoding { Utf8, Utf8Bom, Utf16LE, Gbk };

// One INI document in memory.
class IniFile {
public:
    IniFile() = default;
    static IniFile fromBytes(const QByteArray &bytes);
    static IniFile fromText(const QString &text, TextEncoding encoding = TextEncoding::Utf8);
    // Encoded as the document's encoding (GBK falls back to UTF-8 when a text has no GBK form, or when its
    // GBK bytes would read back as another text). A document left as it was read keeps the bytes it was read from.
    QByteArray toBytes() const;
    QString toText() const;

    // False when the file cannot be read (the document is then empty).
    bool load(const QString &nativePath);
    // Writes atomically, creating the folders.
    bool save(const QString &nativePath) const;

    TextEncoding encoding() const { return m_encoding; }
    void setEncoding(TextEncoding e) { m_encoding = e; }

    bool hasSection(const QString &section) const;
    bool contains(const QString &section, const QString &key) const;
    // The value, or def when the section or key is missing.
    QString value(const QString &section, const QString &key, const QString &def = QString()) const;
    QStringList sections() const;
    QStringList keys(const QString &section) const;

    // Replaces the first key's value, else adds the key at the end of its section (new sections at the end).
    // Line breaks in the value become spaces, so a value cannot add lines to the file.
    // Names the file cannot hold as given (empty, "]" in a section, "=" in a key, line breaks …) are not written.
    void setValue(const QString &section, const QString &key, const QString &value);
    static bool namesFit(const QString &section, const QString &key);
    bool removeKey(const QString &section, const QString &key);
    bool removeSection(const QString &section);

private:
    struct Key {
        QString name;
        QString value;
        int line;
    };
    struct Section {
        QString name;
        int header; // line of "[name]"
        QList<Key> keys;
        QHash<QString, int> index; // folded key -> first entry of keys
    };
    void parse();
    const Section *findSection(const QString &name) const;
    int sectionEnd(int sectionIdx) const; // one past the last non-blank line of the section

    QStringList m_lines;
    QString m_eol = QStringLiteral("\r\n");
    bool m_finalEol = true;
    TextEncoding m_encoding = TextEncoding::Utf8;
    QByteArray m_readBytes; // what fromBytes was given, with the text and encoding it gave
    QString m_readText;
    TextEncoding m_readEncoding = TextEncoding::Utf8;
    QList<Section> m_sections;
    QHash<QString, int> m_sectionIndex; // folded name -> first section
};

// Private-profile operations on a file, as the settings code calls them. Paths may be written with "\\";
// relative ones are taken inside the application folder. Reads are served from a cache that is checked
// against the file's identity and time; all calls are thread safe.

// The key's value; def (trailing blanks removed) when the file, section or key is missing.
QString iniReadString(const QString &file, const QString &section, const QString &key,
                      const QString &def = QString());
// Leading decimal integer of the value ("+"/"-" allowed, 0 when none); def when missing or empty.
int iniReadInt(const QString &file, const QString &section, const QString &key, int def);
bool iniHasKey(const QString &file, const QString &section, const QString &key);
QStringList iniSectionNames(const QString &file);
QStringList iniKeyNames(const QString &file, const QString &section);

// 1 when written; creates the file and its folders. 0 for names the file cannot hold (an empty name,
// "]" in a section, "=" in a key or a key starting with "[" or ";").
int iniWriteString(const QString &file, const QString &section, const QString &key, const QString &value);
int iniWriteInt(const QString &file, const QString &section, const QString &key, int value);
// 1 when the file was written (also when there was nothing to remove and the file exists).
int iniDeleteKey(const QString &file, const QString &section, const QString &key);
int iniDeleteSection(const QString &file, const QString &section);

} // namespace kp::sys
