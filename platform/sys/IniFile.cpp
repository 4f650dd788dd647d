/*
 * Keeps an ini file as its lines plus an index of sections and keys, so an edit changes single
 * lines while comments, order and unread text survive. Bytes are decoded by fromBytes, split by
 * fromText and indexed by parse; each edit changes m_lines and parses again, because line numbers
 * shift. The free functions at the end work on a cache of parsed documents keyed by absolute path.
 * One mutex covers lookup, edit and save there, and a stat on each call tells whether the cached
 * copy still fits the file.
 */
#include "platform/sys/IniFile.h"

#include "platform/sys/AppPaths.h"
#include "platform/sys/Gbk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QTemporaryFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <cstdio>
#include <sys/stat.h>

namespace kp::sys {
namespace {

QString fold(QStringView s) { return s.toString().toLower(); }

QString unquote(QStringView v)
{
    // Takes off one matching pair only. A value with different quotes at its ends, or a single
    // quote character alone, stays as it is.
    if (v.size() >= 2 && (v.front() == QLatin1Char('"') || v.front() == QLatin1Char('\''))
        && v.back() == v.front())
        return v.mid(1, v.size() - 2).toString();
    return v.toString();
}

QString oneLine(const QString &value)
{
    if (!value.contains(QLatin1Char('\n')) && !value.contains(QLatin1Char('\r')))
        return value;
    QString v = value;
    // Goes first so that a "\r\n" becomes one space and not two.
    v.replace(QLatin1String("\r\n"), QLatin1String(" "));
    v.replace(QLatin1Char('\r'), QLatin1Char(' '));
    v.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return v;
}

} // namespace

namespace {

QString iniDecodeBytes(const QByteArray &b, TextEncoding &enc)
{
    // the mark is taken off here; a second one is text
    if (b.startsWith("\xFF\xFE")) {
        enc = TextEncoding::Utf16LE;
        // With this flag the decoder keeps a mark it meets as text; by default it would drop it.
        QStringDecoder dec(QStringDecoder::Utf16LE, QStringDecoder::Flag::ConvertInitialBom);
        return dec(b.mid(2));
    }
    if (b.startsWith("\xEF\xBB\xBF")) {
        enc = TextEncoding::Utf8Bom;
        QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
        return dec(b.mid(3));
    }
    // UTF-8 is tried before GBK because GBK text seldom forms valid UTF-8. Plain ASCII therefore
    // counts as Utf8, and one invalid sequence makes the whole input GBK.
    QStringDecoder dec(QStringDecoder::Utf8);
    QString text = dec(b);
    if (dec.hasError()) {
        enc = TextEncoding::Gbk;
        return fromGbk(b);
    }
    enc = TextEncoding::Utf8;
    return text;
}

QByteArray iniEncodeText(const QString &text, TextEncoding enc)
{
    switch (enc) {
    case TextEncoding::Utf16LE: {
        QStringEncoder e(QStringEncoder::Utf16LE);
        // The encoder writes no mark unless told to, so it is put in front by hand.
        return QByteArray("\xFF\xFE", 2) + QByteArray(e(text));
    }
    case TextEncoding::Utf8Bom:
        return QByteArray("\xEF\xBB\xBF", 3) + text.toUtf8();
    case TextEncoding::Gbk:
        // toGbk would turn characters it cannot hold into "?", so such a text is stored as UTF-8
        // instead.
        if (isGbkEncodable(text))
            return toGbk(text);
        return text.toUtf8();
    case TextEncoding::Utf8:
        break;
    }
    return text.toUtf8();
}

} // namespace

IniFile IniFile::fromBytes(const QByteArray &b)
{
    TextEncoding enc;
    const QString text = iniDecodeBytes(b, enc);  // sets enc
    IniFile f = fromText(text, enc);
    f.m_readBytes = b;
    f.m_readText = f.toText();  // as the document gives it back (line ends made one kind)
    f.m_readEncoding = enc;
    return f;
}

IniFile IniFile::fromText(const QString &text, TextEncoding encoding)
{
    IniFile f;
    f.m_encoding = encoding;
    // Holds the place of the first "\n". The character before it decides the line end that toText
    // uses for all lines.
    qsizetype crlf = text.indexOf(QLatin1Char('\n'));
    if (crlf >= 0)
        f.m_eol = (crlf > 0 && text.at(crlf - 1) == QLatin1Char('\r')) ? QStringLiteral("\r\n") : QStringLiteral("\n");
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        QChar c = text.at(i);
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            f.m_lines.append(text.mid(start, i - start));
            // The pair ends one line; without this step its "\n" would add an empty line.
            if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            start = i + 1;
        }
    }
    // Text after the last line end is a line of its own, and m_finalEol records that toText must
    // not add an end to it.
    if (start < n) {
        f.m_lines.append(text.mid(start));
        f.m_finalEol = false;
    }
    f.parse();
    return f;
}

QString IniFile::toText() const
{
    QString out = m_lines.join(m_eol);
    if (m_finalEol && !m_lines.isEmpty())
        out += m_eol;
    return out;
}

QByteArray IniFile::toBytes() const
{
    const QString text = toText();
    // A document whose text is the same as when read goes back as the very bytes read, which keeps
    // mixed line ends that toText makes uniform.
    if (!m_readBytes.isNull() && m_encoding == m_readEncoding && text == m_readText)
        return m_readBytes;
    // The bytes must read back as the text: GBK bytes can happen to be valid UTF-8, and a text may start
    // with what reads as a byte-order mark.
    for (TextEncoding e : {m_encoding, TextEncoding::Utf8, TextEncoding::Utf8Bom}) {
        // Each form is tested by decoding it again. A text that starts with U+FEFF fails as plain
        // UTF-8, since the mark would be taken off; with a mark in front of it, the second one
        // stays text.
        const QByteArray b = iniEncodeText(text, e);
        TextEncoding back;
        if (iniDecodeBytes(b, back) == text)
            return b;
    }
    // Reached when no other form reads back the same, as with a lone surrogate; UTF-16 stores the
    // units as they are.
    return iniEncodeText(text, TextEncoding::Utf16LE);
}

bool IniFile::load(const QString &nativePath)
{
    QFile f(nativePath);
    // A failed load empties the document, so nothing of an earlier file remains in it.
    if (!f.open(QIODevice::ReadOnly)) {
        *this = IniFile();
        return false;
    }
    *this = fromBytes(f.readAll());
    return true;
}

bool IniFile::save(const QString &nativePath) const
{
    QFileInfo fi(nativePath);
    if (!QDir().mkpath(fi.absolutePath()))
        return false;
    const QByteArray bytes = toBytes();
    // a new file beside the old one, renamed over it: readers never see half a file
    // (no fsync: settings are written often and the file system orders rename after the data)
    QTemporaryFile tmp(nativePath + QStringLiteral(".XXXXXX"));
    // Until the rename succeeds, leaving the function deletes the temporary file.
    tmp.setAutoRemove(true);
    const bool opened = tmp.open();
    // The old file is replaced only after all bytes are written and flushed.
    if (opened && tmp.write(bytes) == bytes.size() && tmp.flush()) {
        // QTemporaryFile creates its file for the owner alone, so without this a rename would take
        // other users' read access away.
        if (fi.exists())
            tmp.setPermissions(QFile(nativePath).permissions());
        else
            tmp.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                               | QFileDevice::ReadOther);
        tmp.close();
        // The system call replaces an existing target in one step, whereas QFile::rename refuses
        // one.
        if (::rename(QFile::encodeName(tmp.fileName()).constData(), QFile::encodeName(nativePath).constData()) == 0) {
            // The file now has its final name, so nothing is left to remove under the temporary
            // one.
            tmp.setAutoRemove(false);
            return true;
        }
    }
    // a folder we may not create files in, but the file itself is writable; a write that failed
    // (a full disk) must not go on to truncate the old file
    if (opened)
        return false;
    // Reached only when no temporary file could be created. This writes in place, so a reader may
    // see the file half written.
    QFile f(nativePath);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(bytes) == bytes.size() && f.flush();
}

// Rebuilds the whole index from m_lines. Pointers, references and iterators into the sections and
// keys are invalid afterwards, so the editing methods finish with them before they call it.
void IniFile::parse()
{
    m_sections.clear();
    m_sectionIndex.clear();
    for (int i = 0; i < m_lines.size(); ++i) {
        QStringView t = QStringView(m_lines.at(i)).trimmed();
        // Only ";" starts a comment; "#a=1" is read as a key named "#a".
        if (t.isEmpty() || t.front() == QLatin1Char(';'))
            continue;
        if (t.front() == QLatin1Char('[')) {
            qsizetype close = t.indexOf(QLatin1Char(']'));
            // Text after the "]" is ignored: in "[pdf] x" close is 4 and the three characters from
            // 1 are the name. Without a "]" the rest of the line is the name.
            QStringView name = (close < 0 ? t.mid(1) : t.mid(1, close - 1)).trimmed();
            m_sections.append(Section{name.toString(), i, {}, {}});
            continue;
        }
        if (m_sections.isEmpty())
            continue; // lines before the first section are not read
        qsizetype eq = t.indexOf(QLatin1Char('='));
        QStringView name = (eq < 0 ? t : t.left(eq)).trimmed();
        if (name.isEmpty())
            continue;
        // The line splits at its first "=", so "a=b=c" has the value "b=c". A line without one is
        // a key with an empty value.
        QString value = eq < 0 ? QString() : unquote(t.mid(eq + 1).trimmed());
        m_sections.last().keys.append(Key{name.toString(), value, i});
    }
    // the first of duplicate sections and keys counts
    for (int s = 0; s < m_sections.size(); ++s) {
        Section &sec = m_sections[s];
        // Duplicates stay in the lists though the index skips them, because removeKey and
        // removeSection must find them as well.
        const QString fs = fold(sec.name);
        if (!m_sectionIndex.contains(fs))
            m_sectionIndex.insert(fs, s);
        for (int k = 0; k < sec.keys.size(); ++k) {
            const QString fk = fold(sec.keys[k].name);
            if (!sec.index.contains(fk))
                sec.index.insert(fk, k);
        }
    }
}

// Ignores case and outer blanks. The pointer holds only until the next parse.
const IniFile::Section *IniFile::findSection(const QString &name) const
{
    auto it = m_sectionIndex.constFind(fold(QStringView(name).trimmed()));
    return it == m_sectionIndex.constEnd() ? nullptr : &m_sections.at(*it);
}

int IniFile::sectionEnd(int s) const
{
    const Section &sec = m_sections.at(s);
    return (sec.keys.isEmpty() ? sec.header : sec.keys.last().line) + 1;
}

bool IniFile::hasSection(const QString &section) const { return findSection(section) != nullptr; }

bool IniFile::contains(const QString &section, const QString &key) const
{
    const Section *s = findSection(section);
    return s && s->index.contains(fold(QStringView(key).trimmed()));
}

QString IniFile::value(const QString &section, const QString &key, const QString &def) const
{
    const Section *s = findSection(section);
    if (!s)
        return def;
    auto it = s->index.constFind(fold(QStringView(key).trimmed()));
    // The default stands in for a missing key only; a key with an empty value returns the empty
    // text.
    return it == s->index.constEnd() ? def : s->keys.at(*it).value;
}

QStringList IniFile::sections() const
{
    QStringList out;
    // The index points to the first section of a name, so later duplicates fail this test and each
    // name comes out once, in file order.
    for (int s = 0; s < m_sections.size(); ++s)
        if (m_sectionIndex.value(fold(m_sections[s].name)) == s)
            out.append(m_sections[s].name);
    return out;
}

QStringList IniFile::keys(const QString &section) const
{
    QStringList out;
    const Section *s = findSection(section);
    if (!s)
        return out;
    for (int k = 0; k < s->keys.size(); ++k)
        if (s->index.value(fold(s->keys[k].name)) == k)
            out.append(s->keys[k].name);
    return out;
}

// Refuses names that parse would read back differently: a "]" would end the section name and a "="
// the key, a key starting with "[" would become a header and one starting with ";" a comment, and
// a line break would split the line.
bool IniFile::namesFit(const QString &section, const QString &key)
{
    const QString sec = section.trimmed(), k = key.trimmed();
    return !(sec.isEmpty() || k.isEmpty() || sec.contains(QLatin1Char(']')) || k.contains(QLatin1Char('='))
             || k.startsWith(QLatin1Char('[')) || k.startsWith(QLatin1Char(';'))
             || (sec + k).contains(QLatin1Char('\n')) || (sec + k).contains(QLatin1Char('\r')));
}

void IniFile::setValue(const QString &section, const QString &key, const QString &value)
{
    if (!namesFit(section, key))
        return;  // the file could not hold these names as given
    const QString sec = section.trimmed();
    const QString k = key.trimmed();
    const QString v = oneLine(value);
    auto it = m_sectionIndex.constFind(fold(sec));
    if (it == m_sectionIndex.constEnd()) {
        // The new section goes to the end of the file. If the old last line had no line end,
        // joining the lines in toText supplies it.
        m_lines.append(QLatin1Char('[') + sec + QLatin1Char(']'));
        m_lines.append(k + QLatin1Char('=') + v);
        m_finalEol = true;
        parse();
        return;
    }
    const int si = *it;
    const Section &s = m_sections.at(si);
    auto kit = s.index.constFind(fold(k));
    if (kit != s.index.constEnd()) {
        const Key &old = s.keys.at(*kit);
        // The key keeps the file's spelling, but blanks around "=" and quotes go: setting "Dpi =
        // '300'" to 600 gives "Dpi=600".
        m_lines[old.line] = old.name + QLatin1Char('=') + v;
    } else {
        const int at = sectionEnd(si);
        // The new key becomes the last line here and gets a line end even if the old last line had
        // none.
        if (at >= m_lines.size())
            m_finalEol = true;
        m_lines.insert(at, k + QLatin1Char('=') + v);
    }
    parse();
}

// Removes every duplicate of the key in the section, since otherwise the next one would become its
// value. It returns false when there was none.
bool IniFile::removeKey(const QString &section, const QString &key)
{
    const Section *s = findSection(section);
    if (!s)
        return false;
    const QString fk = fold(QStringView(key).trimmed());
    // Prepending puts the highest line first, so removing one line does not shift those still to
    // go: 7 is removed before 4.
    QList<int> drop;
    for (const Key &k : s->keys)
        if (fold(k.name) == fk)
            drop.prepend(k.line);
    for (int line : drop)
        m_lines.removeAt(line);
    parse();
    return !drop.isEmpty();
}

bool IniFile::removeSection(const QString &section)
{
    const QString fs = fold(QStringView(section).trimmed());
    bool removed = false;
    // Runs backwards so that the headers of earlier sections keep their line numbers while lines
    // are removed.
    for (int s = int(m_sections.size()) - 1; s >= 0; --s) {
        if (fold(m_sections[s].name) != fs)
            continue;
        const int from = m_sections[s].header;
        // The section reaches to the next header, so comments and blank lines in between go with
        // it.
        const int to = s + 1 < m_sections.size() ? m_sections[s + 1].header : int(m_lines.size());
        m_lines.remove(from, to - from);
        removed = true;
    }
    parse();
    return removed;
}

// ---- file operations with a cache ----
namespace {

// Tells whether a file is still the one that was parsed. Device and inode change when another file
// is renamed over it, as save does; size and modification time show writes in place. The default
// size of -1 fits no real file.
struct FileId {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = -1;
    qint64 sec = 0;
    qint64 nsec = 0;
    bool operator==(const FileId &o) const
    {
        return dev == o.dev && ino == o.ino && size == o.size && sec == o.sec && nsec == o.nsec;
    }
};

bool statFile(const QString &path, FileId &id)
{
    struct stat st;
    // stat follows links, and folders or devices are refused like missing files.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    id.size = st.st_size;
    id.sec = st.st_mtim.tv_sec;
    id.nsec = st.st_mtim.tv_nsec;
    return true;
}

struct CacheEntry {
    FileId id;
    IniFile doc;
};

QMutex g_iniMutex;
QHash<QString, CacheEntry> g_cache;

// With g_iniMutex held. Null when the file cannot be read.
const IniFile *cachedDoc(const QString &path)
{
    // Taken before the file is read: if the file changes in between, the stored id is the older
    // one and the next call reads again.
    FileId id;
    if (!statFile(path, id)) {
        g_cache.remove(path);
        return nullptr;
    }
    auto it = g_cache.find(path);
    if (it != g_cache.end() && it->id == id)
        return &it->doc;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        g_cache.remove(path);
        return nullptr;
    }
    IniFile doc = IniFile::fromBytes(f.readAll());
    // A full cache is dropped whole instead of tracking which entry is oldest. A path that is
    // already cached just replaces its entry.
    if (g_cache.size() >= 64 && it == g_cache.end())
        g_cache.clear();
    // The pointer leads into g_cache, so callers must finish with it before they release the
    // mutex.
    return &(g_cache[path] = CacheEntry{id, std::move(doc)}).doc;
}

// Reads, edits and saves under one lock, so edits from two threads do not overwrite each other;
// other processes are not held off. A missing file starts as an empty document. It returns 1 when
// the file was saved, else 0.
template <typename Edit>
int editFile(const QString &file, Edit edit)
{
    const QString path = AppPaths::absolutePath(file);
    QMutexLocker lock(&g_iniMutex);
    const IniFile *cached = cachedDoc(path);
    // The edit works on a copy, so the cached document never holds a change that was not saved.
    IniFile doc = cached ? *cached : IniFile();
    edit(doc);
    if (!doc.save(path)) {
        // A failed write in place may have changed the file, so the cached copy is dropped.
        g_cache.remove(path);
        return 0;
    }
    // The rename gave the file a new inode, so its identity is taken again; the next read then
    // finds the saved document in the cache.
    FileId id;
    if (statFile(path, id))
        g_cache[path] = CacheEntry{id, std::move(doc)};
    else
        g_cache.remove(path);
    return 1;
}

} // namespace

QString iniReadString(const QString &file, const QString &section, const QString &key, const QString &def)
{
    const QString path = AppPaths::absolutePath(file);
    QMutexLocker lock(&g_iniMutex);
    const IniFile *doc = cachedDoc(path);
    if (doc && doc->contains(section, key))
        return doc->value(section, key);
    // Only the default loses its trailing blanks; a value found in the file is returned as parsed,
    // even when empty.
    QString d = def;
    while (!d.isEmpty() && (d.back() == QLatin1Char(' ') || d.back() == QLatin1Char('\t')))
        d.chop(1);
    return d;
}

// Returns def when the file, the key or its value is missing. Otherwise it reads a sign and the
// digits that follow, so "12abc" gives 12 and "abc" gives 0, not def.
int iniReadInt(const QString &file, const QString &section, const QString &key, int def)
{
    const QString path = AppPaths::absolutePath(file);
    QString v;
    {
        QMutexLocker lock(&g_iniMutex);
        const IniFile *doc = cachedDoc(path);
        if (!doc || !doc->contains(section, key))
            return def;
        v = doc->value(section, key);
    }
    if (v.isEmpty())
        return def;
    qsizetype i = 0;
    bool neg = false;
    if (v.at(0) == QLatin1Char('-') || v.at(0) == QLatin1Char('+')) {
        neg = v.at(0) == QLatin1Char('-');
        ++i;
    }
    quint32 n = 0; // wraps like the 32-bit original
    for (; i < v.size() && v.at(i) >= QLatin1Char('0') && v.at(i) <= QLatin1Char('9'); ++i)
        n = n * 10 + quint32(v.at(i).unicode() - '0');
    // Negating as unsigned avoids signed overflow: "-5" gives 4294967291, which is -5 as int.
    return int(neg ? 0u - n : n);
}

bool iniHasKey(const QString &file, const QString &section, const QString &key)
{
    const QString path = AppPaths::absolutePath(file);
    QMutexLocker lock(&g_iniMutex);
    const IniFile *doc = cachedDoc(path);
    return doc && doc->contains(section, key);
}

QStringList iniSectionNames(const QString &file)
{
    const QString path = AppPaths::absolutePath(file);
    QMutexLocker lock(&g_iniMutex);
    const IniFile *doc = cachedDoc(path);
    // The names are returned as a list of their own, so they stay usable after the lock is
    // released.
    return doc ? doc->sections() : QStringList();
}

QStringList iniKeyNames(const QString &file, const QString &section)
{
    const QString path = AppPaths::absolutePath(file);
    QMutexLocker lock(&g_iniMutex);
    const IniFile *doc = cachedDoc(path);
    return doc ? doc->keys(section) : QStringList();
}

int iniWriteString(const QString &file, const QString &section, const QString &key, const QString &value)
{
    // Checked here because setValue would skip such names silently, and editFile would still save
    // the file and return 1.
    if (!IniFile::namesFit(section, key))
        return 0;
    return editFile(file, [&](IniFile &d) { d.setValue(section, key, value); });
}

int iniWriteInt(const QString &file, const QString &section, const QString &key, int value)
{
    return iniWriteString(file, section, key, QString::number(value));
}

// The 1 says that the file was saved, not that the key was there.
int iniDeleteKey(const QString &file, const QString &section, const QString &key)
{
    return editFile(file, [&](IniFile &d) { d.removeKey(section, key); });
}

// Takes all sections of that name, and returns 1 after a save even when there were none.
int iniDeleteSection(const QString &file, const QString &section)
{
    return editFile(file, [&](IniFile &d) { d.removeSection(section); });
}

} // namespace kp::sys
