// Writes uncompressed (stored) cabinets for tests, coded field by field; one cabinet of a set names
// its neighbours.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QtEndian>

namespace kp::test {

// One file to pack; makeCab lays the data of all files end to end in list order.
struct CabFile
{
    QByteArray name; // as stored
    QByteArray data;
    // Adds bit 0x80 to the attributes, which marks the name as UTF-8; the name bytes themselves
    // are written unchanged.
    bool utf8 = false;
    quint16 attribs = 0x20;   // archive; 0x01 read-only
};

struct CabSetLinks
{
    QByteArray prev;   // the previous cabinet's file name, empty for none
    QByteArray next;
    quint16 index = 0; // the cabinet's number in its set
};

// Cabinet fields are little-endian, so the value is converted whatever the byte order of the host.
inline void cabPut16(QByteArray &b, quint16 v)
{
    char c[2];
    qToLittleEndian(v, c);
    b.append(c, 2);
}
inline void cabPut32(QByteArray &b, quint32 v)
{
    char c[4];
    qToLittleEndian(v, c);
    b.append(c, 4);
}

// A single-folder stored cabinet; every entry dated 2024-05-17 13:45:30.
inline QByteArray makeCab(const QList<CabFile> &files, const CabSetLinks &links = {})
{
    QByteArray all;
    for (const CabFile &f : files)
        all += f.data;
    QByteArray cffiles;
    quint32 offset = 0;
    for (const CabFile &f : files) {
        cabPut32(cffiles, quint32(f.data.size()));
        // Where the file starts in the joined data: files of 10 and 5 bytes get offsets 0 and 10.
        cabPut32(cffiles, offset);
        cabPut16(cffiles, 0); // folder 0
        // Years count from 1980 in the top seven bits, then month and day: 44, 5 and 17 give
        // 0x58B1.
        cabPut16(cffiles, quint16(((2024 - 1980) << 9) | (5 << 5) | 17));
        // Seconds are kept in units of two, so 30 is stored as 15 and the word is 0x6DAF.
        cabPut16(cffiles, quint16((13 << 11) | (45 << 5) | (30 / 2)));
        cabPut16(cffiles, quint16(f.attribs | (f.utf8 ? 0x80 : 0)));
        cffiles += f.name;
        cffiles += '\0';
        offset += quint32(f.data.size());
    }
    QByteArray blocks;
    int nblocks = 0;
    // A block holds at most 32768 bytes, so 40000 bytes make blocks of 32768 and 7232. The second
    // condition writes one empty block when there is no data.
    for (qsizetype at = 0; at < all.size() || nblocks == 0; at += 32768, ++nblocks) {
        QByteArray chunk = all.mid(at, 32768);
        cabPut32(blocks, 0); // no checksum
        cabPut16(blocks, quint16(chunk.size()));
        // Packed and unpacked sizes are equal because the data is stored.
        cabPut16(blocks, quint16(chunk.size()));
        blocks += chunk;
    }
    QByteArray names;
    quint16 flags = 0;
    if (!links.prev.isEmpty()) {
        flags |= 0x0001;
        // Each neighbour adds two zero-terminated strings, cabinet name and disk label, with the
        // previous one first; the flag bits tell a reader which pairs are present.
        names += links.prev + '\0' + "disk" + '\0';
    }
    if (!links.next.isEmpty()) {
        flags |= 0x0002;
        names += links.next + '\0' + "disk" + '\0';
    }
    const quint32 headerSize = 36 + quint32(names.size()), folderSize = 8;
    // For one file named a.txt without links this is 36 + 8 + 22 = 66, the entry being 16 fixed
    // bytes plus the name and its zero.
    const quint32 dataStart = headerSize + folderSize + quint32(cffiles.size());
    QByteArray cab("MSCF");
    cabPut32(cab, 0);
    cabPut32(cab, dataStart + quint32(blocks.size()));
    cabPut32(cab, 0);
    cabPut32(cab, headerSize + folderSize);
    cabPut32(cab, 0);
    cab += char(3);
    cab += char(1);
    cabPut16(cab, 1);
    cabPut16(cab, quint16(files.size()));
    cabPut16(cab, flags);
    // The set id is the same in every cabinet, so linked ones count as one set.
    cabPut16(cab, 0x1234);
    cabPut16(cab, links.index);
    cab += names;
    cabPut32(cab, dataStart);
    cabPut16(cab, quint16(nblocks));
    cabPut16(cab, 0); // stored
    return cab + cffiles + blocks;
}

// Returns the full path of the written cabinet, or an empty string if the file cannot be opened.
inline QString writeCab(const QString &folder, const QString &name, const QList<CabFile> &files,
                        const CabSetLinks &links = {})
{
    const QString p = folder + QLatin1Char('/') + name;
    QFile f(p);
    if (!f.open(QIODevice::WriteOnly))
        return QString();
    f.write(makeCab(files, links));
    return p;
}

} // namespace kp::test
