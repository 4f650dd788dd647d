/*
 * Converts the definition of a data object between memory, a fixed-layout binary file and an
 * editable text. The binary form is one object block followed by equally sized field records; two
 * slot tables give the place and width of each text, and the same tables drive the text form.
 * Access goes by slot index, so a table and its pointer array must keep the same order. The text
 * form can hold texts longer than a slot, which encoding cuts silently; CheckSlotWidths reports
 * them and has to be called before encoding.
 */
#include "core/data/DataDefineFile.h"

#include <QtEndian>
#include <cmath>
#include <cstring>

namespace kpdd {

// Each entry is name, byte offset and width in UTF-16 units of two bytes. tableName takes 128
// units, or 256 bytes, so dataSource starts at 256. The names are also the "@" keys of the text
// form.
const QList<SlotInfo> &doSlots()
{
    static const QList<SlotInfo> s = {
        {"tableName", 0, 128},       {"dataSource", 256, 128},     {"doAttrs", 512, 2048},
        {"formWidthCfg", 4608, 16},  {"hasSum", 4640, 8},          {"selectListJet", 4656, 1024},
        {"selectListSql", 6704, 1024}, {"fixedCdtn", 8752, 1024},  {"sqlTail", 10800, 1024},
        {"dupCheckCfg", 12848, 256}, {"uniqueCfg", 13360, 256},
    };
    return s;
}

// The order is also the column order of a field line in the text form. keyType at index 3 is a
// single unit without a terminator, which is why the loops treat it separately.
const QList<SlotInfo> &fieldSlots()
{
    static const QList<SlotInfo> s = {
        {"fldName", 0, 128},  {"fldCNName", 256, 128}, {"fkCfg", 512, 128},    {"keyType", 768, 1},
        {"dataType", 770, 64}, {"length", 898, 16},    {"optional", 930, 6},   {"span", 942, 16},
        {"width", 974, 16},   {"align", 1006, 16},     {"attrText", 1038, 1024}, {"selType", 3086, 64},
        {"inputCtrl", 3214, 64},
    };
    return s;
}

namespace {

// Follows the last text slot directly: uniqueCfg starts at 13360 and takes 256 units, 512 bytes,
// which ends at 13872.
constexpr int kColsPerRowOff = 13872;
// inputCtrl ends at 3342; two unused bytes bring the double to a multiple of 8.
constexpr int kSumValOff = 3344;

// The array must list the members in the order of doSlots(), since callers pass the same index to
// both.
QString *doSlot(_st_adbdd_do_ &b, int i)
{
    QString *p[] = {&b.tableName, &b.dataSource, &b.doAttrs, &b.formWidthCfg, &b.hasSum,
                    &b.selectListJet, &b.selectListSql, &b.fixedCdtn, &b.sqlTail,
                    &b.dupCheckCfg, &b.uniqueCfg};
    return p[i];
}

// Text sl of a field record except keyType (index 3), which is a QChar.
QString *fldSlot(_st_adbdd_field_ &f, int i)
{
    QString *p[] = {&f.fldName, &f.fldCNName, &f.fkCfg, nullptr, &f.dataType, &f.length,
                    &f.optional, &f.span, &f.width, &f.align, &f.attrText, &f.selType,
                    &f.inputCtrl};
    return p[i];
}

// Writes at most width - 1 units and cuts the rest without notice. dst must already be zeroed, as
// no terminator is written here.
void putText(char *dst, int width, const QString &s)
{
    const int n = std::min<int>(s.size(), width - 1);
    for (int i = 0; i < n; ++i)
        qToLittleEndian<quint16>(s.at(i).unicode(), dst + 2 * i);
    // the rest of the slot (terminator included) stays zero
}

QString getText(const char *src, int width)
{
    QString s;
    // the last character of a slot is its terminator, whatever the file holds there
    for (int i = 0; i < width - 1; ++i) {
        const quint16 u = qFromLittleEndian<quint16>(src + 2 * i);
        if (u == 0)
            break;
        s.append(QChar(u));
    }
    return s;
}

// Reverses escape(). A backslash before a character without a meaning of its own yields that
// character, which is how "\\", "\@" and "\#" come back. A single backslash at the end of the text
// is kept.
QString unescape(const QString &s)
{
    if (!s.contains(u'\\'))
        return s;
    QString r;
    r.reserve(s.size());
    for (int i = 0; i < s.size(); ++i) {
        QChar c = s.at(i);
        if (c == u'\\' && i + 1 < s.size()) {
            const QChar n = s.at(++i);
            if (n == u't')
                r.append(u'\t');
            else if (n == u'n')
                r.append(u'\n');
            else if (n == u'r')
                r.append(u'\r');
            else if (n == u'0')
                r.append(QChar(0));
            else if (n == u'-')
                ;  // an empty text written so it is seen
            else if (n == u'u' && i + 4 < s.size()) {
                bool ok = false;
                const ushort u = s.mid(i + 1, 4).toUShort(&ok, 16);
                if (ok) {
                    r.append(QChar(u));
                    i += 4;
                } else {
                    r.append(n);
                }
            } else
                r.append(n);
        } else {
            r.append(c);
        }
    }
    return r;
}

// Keeps a value on one line and in one column by writing tabs and line breaks as escapes.
// lineStart is set for the first column of a field line, where the first character decides the
// kind of line.
QString escape(const QString &s, bool lineStart = true)
{
    QString r;
    r.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        const bool paired = c.isHighSurrogate() ? i + 1 < s.size() && s.at(i + 1).isLowSurrogate()
                            : c.isLowSurrogate() ? i > 0 && s.at(i - 1).isHighSurrogate()
                                                 : true;
        if (!paired)
            r.append(QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QChar(u'0')));
        else if (c == QChar(0))
            r.append(QLatin1String("\\0"));
        else if (c == u'\\')
            r.append(QLatin1String("\\\\"));
        else if (c == u'\t')
            r.append(QLatin1String("\\t"));
        else if (c == u'\n')
            r.append(QLatin1String("\\n"));
        else if (c == u'\r')
            r.append(QLatin1String("\\r"));
        else
            r.append(c);
    }
    // a leading '@' or '#' would change the line's kind; an empty field name must still be seen
    if (lineStart && !r.isEmpty() && (r.at(0) == u'@' || r.at(0) == u'#'))
        r.prepend(u'\\');
    else if (lineStart && r.isEmpty())
        r = QStringLiteral("\\-");
    return r;
}

QString numText(double v)
{
    if (std::isnan(v)) {  // every NaN keeps its bits
        quint64 bits;
        std::memcpy(&bits, &v, sizeof bits);
        return QStringLiteral("0x%1").arg(bits, 16, 16, QChar(u'0'));
    }
    // 17 significant digits are enough for a double to read back exactly; 0.1 is written as
    // 0.10000000000000001.
    return QString::number(v, 'g', 17);
}

// Takes both forms numText writes: "0x" plus the bits of the double, or a decimal number. ok
// reports whether the text could be read.
double defineNumValue(const QString &t, bool *ok)
{
    if (t.startsWith(QLatin1String("0x"))) {
        const quint64 bits = t.mid(2).toULongLong(ok, 16);
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    return t.toDouble(ok);
}

}  // namespace

// Looks a field's text up by its slot name. An unknown name gives an empty text, the same as an
// empty slot, and a null keyType is also returned as empty.
QString FieldSlot(const _st_adbdd_field_ &fld, const char *name)
{
    const auto &sl = fieldSlots();
    for (int i = 0; i < sl.size(); ++i) {
        if (std::strcmp(sl[i].name, name) == 0) {
            if (i == 3)
                return fld.keyType.isNull() ? QString() : QString(fld.keyType);
            return *fldSlot(const_cast<_st_adbdd_field_ &>(fld), i);
        }
    }
    return QString();
}

// Starts from zeroed bytes, so terminators and gaps need no writing. Numbers are stored
// little-endian whatever the machine.
QByteArray EncodeDOBlock(const _st_adbdd_do_ &blk)
{
    QByteArray out(kDOBlockSize, '\0');
    const auto &sl = doSlots();
    for (int i = 0; i < sl.size(); ++i)
        putText(out.data() + sl[i].offset, sl[i].width,
                *doSlot(const_cast<_st_adbdd_do_ &>(blk), i));
    qToLittleEndian<qint32>(blk.colsPerRow, out.data() + kColsPerRowOff);
    return out;
}

void DecodeDOBlock(const char *data, _st_adbdd_do_ &blk)
{
    const auto &sl = doSlots();
    for (int i = 0; i < sl.size(); ++i)
        *doSlot(blk, i) = getText(data + sl[i].offset, sl[i].width);
    blk.colsPerRow = qFromLittleEndian<qint32>(data + kColsPerRowOff);
}

QByteArray EncodeFieldRec(const _st_adbdd_field_ &fld)
{
    QByteArray out(kFieldRecSize, '\0');
    const auto &sl = fieldSlots();
    for (int i = 0; i < sl.size(); ++i) {
        if (i == 3) {
            qToLittleEndian<quint16>(fld.keyType.unicode(), out.data() + sl[i].offset);
            continue;
        }
        putText(out.data() + sl[i].offset, sl[i].width,
                *fldSlot(const_cast<_st_adbdd_field_ &>(fld), i));
    }
    qToLittleEndian<double>(fld.sumVal, out.data() + kSumValOff);
    return out;
}

void DecodeFieldRec(const char *data, _st_adbdd_field_ &fld)
{
    const auto &sl = fieldSlots();
    for (int i = 0; i < sl.size(); ++i) {
        if (i == 3) {
            fld.keyType = QChar(qFromLittleEndian<quint16>(data + sl[i].offset));
            continue;
        }
        *fldSlot(fld, i) = getText(data + sl[i].offset, sl[i].width);
    }
    fld.sumVal = qFromLittleEndian<double>(data + kSumValOff);
    // Links between fields are not part of the file, so each record comes out unlinked and the
    // caller has to chain them if it needs the list.
    fld.next = nullptr;
}

QByteArray EncodeFile(const _st_adbdd_do_ &blk, const QList<_st_adbdd_field_> &flds)
{
    QByteArray out = EncodeDOBlock(blk);
    out.reserve(kDOBlockSize + flds.size() * kFieldRecSize);
    for (const auto &f : flds)
        out.append(EncodeFieldRec(f));
    return out;
}

// Accepts a file only if whole field records, at least one, follow the block. On failure flds is
// already empty while blk is unchanged.
bool DecodeFile(const QByteArray &bytes, _st_adbdd_do_ &blk, QList<_st_adbdd_field_> &flds)
{
    flds.clear();
    const qint64 rest = qint64(bytes.size()) - kDOBlockSize;
    // The first test also catches a file shorter than the block, where rest is negative.
    if (rest < kFieldRecSize || rest % kFieldRecSize != 0)
        return false;
    DecodeDOBlock(bytes.constData(), blk);
    const int n = int(rest / kFieldRecSize);
    flds.resize(n);
    for (int i = 0; i < n; ++i)
        DecodeFieldRec(bytes.constData() + kDOBlockSize + qint64(i) * kFieldRecSize, flds[i]);
    return true;
}

// Reads the lines in one pass: "#" lines and blank ones are skipped, "@" lines set block items,
// and others are field records. It stops at the first error with a line number counted from 1, and
// out may then be partly filled. A repeated "@" item overwrites the earlier one. doName is not
// set, since it appears only in a "#" line.
bool ParseDefineText(const QString &text, DefineText &out, QString *err)
{
    out.blk = _st_adbdd_do_();
    out.flds.clear();
    const QStringList lines = text.split(u'\n');
    auto fail = [&](int line, const QString &msg) {
        if (err)
            *err = QStringLiteral("line %1: %2").arg(line).arg(msg);
        return false;
    };
    for (int ln = 0; ln < lines.size(); ++ln) {
        QString line = lines.at(ln);
        // Accepts Windows line ends. A carriage return belonging to a value is written as "\r", so
        // it is not lost here.
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.trimmed().isEmpty() || line.startsWith(u'#'))
            continue;
        const QStringList cols = line.split(u'\t');
        if (line.startsWith(u'@')) {
            const QString key = cols.at(0).mid(1);
            const QString val = cols.size() > 1 ? unescape(cols.mid(1).join(u'\t')) : QString();
            // A tab inside a block value must be written as "\t"; a raw one is rejected.
            if (cols.size() > 2)
                return fail(ln + 1, QStringLiteral("block value holds a tab: %1").arg(key));
            if (key == QLatin1String("colsPerRow")) {
                bool ok = false;
                out.blk.colsPerRow = val.isEmpty() ? 0 : val.toInt(&ok);
                if (!val.isEmpty() && !ok)
                    return fail(ln + 1, QStringLiteral("colsPerRow is not a number"));
                continue;
            }
            const auto &sl = doSlots();
            int i = 0;
            for (; i < sl.size(); ++i)
                if (key == QLatin1String(sl[i].name))
                    break;
            if (i == sl.size())
                return fail(ln + 1, QStringLiteral("unknown block item %1").arg(key));
            *doSlot(out.blk, i) = val;
            continue;
        }
        const int nText = fieldSlots().size();
        // At most 14 columns: the 13 slots and sumVal after them. Fewer are allowed, and the
        // missing ones keep the defaults of a new record.
        if (cols.size() > nText + 1)
            return fail(ln + 1, QStringLiteral("%1 columns, at most %2").arg(cols.size()).arg(nText + 1));
        _st_adbdd_field_ f;
        for (int i = 0; i < cols.size(); ++i) {
            const QString v = unescape(cols.at(i));
            if (i == 3) {
                if (v.size() > 1)
                    return fail(ln + 1, QStringLiteral("keyType is one character"));
                // An empty column means the character "0", whereas the escape "\0" yields the null
                // character, so both can be expressed.
                f.keyType = v.isEmpty() ? QChar(u'0') : v.at(0);
            } else if (i == nText) {
                bool ok = false;
                f.sumVal = v.isEmpty() ? 0 : defineNumValue(v, &ok);
                if (!v.isEmpty() && !ok)
                    return fail(ln + 1, QStringLiteral("sumVal is not a number"));
            } else {
                *fldSlot(f, i) = v;
            }
        }
        // A line with three columns or fewer never reaches index 3, so the same default is set
        // here.
        if (cols.size() <= 3)
            f.keyType = u'0';
        // Tests the raw column, not the unescaped one: "\-" passes and gives an empty name on
        // purpose, while a line starting with a tab is refused.
        if (cols.at(0).isEmpty())
            return fail(ln + 1, QStringLiteral("empty field name"));
        out.flds.append(f);
    }
    if (out.flds.isEmpty())
        return fail(lines.size(), QStringLiteral("no field records"));
    return true;
}

// Writes the form ParseDefineText reads. The two "#" lines are for the human reader only.
QString FormatDefineText(const DefineText &def)
{
    QString t;
    t += QStringLiteral("# data object %1\n").arg(def.doName);
    const auto &sl = doSlots();
    for (int i = 0; i < sl.size(); ++i) {
        const QString v = *doSlot(const_cast<_st_adbdd_do_ &>(def.blk), i);
        t += u'@' + QLatin1String(sl[i].name) + u'\t' + escape(v, false) + u'\n';
    }
    t += QStringLiteral("@colsPerRow\t%1\n").arg(def.blk.colsPerRow);
    t += QStringLiteral("# fldName\tfldCNName\tfkCfg\tkeyType\tdataType\tlength\toptional\tspan\twidth\talign\tattrText\tselType\tinputCtrl\tsumVal\n");
    for (const auto &f : def.flds) {
        QStringList cols;
        // Only the first column is escaped as a line start; a "#" in a later column cannot be
        // mistaken for a comment line.
        for (int i = 0; i < fieldSlots().size(); ++i)
            cols << escape(i == 3 ? QString(f.keyType) : *fldSlot(const_cast<_st_adbdd_field_ &>(f), i), i == 0);
        cols << numText(f.sumVal);
        t += cols.join(u'\t') + u'\n';
    }
    return t;
}

// Lists the texts that putText would cut, one entry each; an empty list means all of them fit. A
// tableName of 130 characters is reported as "tableName (130 > 127)", because one of the 128 units
// is the terminator. Entries for fields carry the field name in front.
QStringList CheckSlotWidths(const DefineText &def)
{
    QStringList bad;
    const auto &ds = doSlots();
    for (int i = 0; i < ds.size(); ++i) {
        const QString v = *doSlot(const_cast<_st_adbdd_do_ &>(def.blk), i);
        if (v.size() > ds[i].width - 1)
            bad << QStringLiteral("%1 (%2 > %3)").arg(ds[i].name).arg(v.size()).arg(ds[i].width - 1);
    }
    const auto &fs = fieldSlots();
    for (const auto &f : def.flds) {
        for (int i = 0; i < fs.size(); ++i) {
            if (i == 3)
                continue;
            const QString v = *fldSlot(const_cast<_st_adbdd_field_ &>(f), i);
            if (v.size() > fs[i].width - 1)
                bad << QStringLiteral("%1.%2 (%3 > %4)").arg(f.fldName, fs[i].name).arg(v.size()).arg(fs[i].width - 1);
        }
    }
    return bad;
}

}  // namespace kpdd
