/*
 * Converts the login configuration record between its struct and a fixed byte layout, and moves it
 * to and from disk. save() writes what encode() builds; load() reads the whole file and leaves it
 * to decode() to tell the form by its length. check() stands apart: save() does not call it, and
 * encode() cuts long texts silently, so a caller runs check() first.
 */
#include "LsCnfgFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtEndian>

namespace lscnfg {

namespace {

// Writes at most chars - 1 units, 63 of 64. The terminating zero is not written but comes from the
// buffer, which must be zero-filled.
void putField(QByteArray &b, int offset, const QString &text, int chars)
{
    const QString t = text.left(chars - 1);
    for (qsizetype i = 0; i < t.size(); ++i)
        qToLittleEndian<quint16>(t.at(i).unicode(), b.data() + offset + 2 * i);
}

// Ends at the first zero or after chars units, so a field without a terminator does not run into
// the next one.
QString getField(const QByteArray &b, int offset, int chars)
{
    QString s;
    for (int i = 0; i < chars; ++i) {
        const quint16 c = qFromLittleEndian<quint16>(b.constData() + offset + 2 * i);
        if (c == 0)
            break;
        s += QChar(c);
    }
    return s;
}

}  // namespace

QByteArray encode(const LsCnfg &c)
{
    // Each field takes 64 * 2 = 128 bytes after the 4 of the version: 4, 132, 260, 388, 516,
    // ending at 644.
    QByteArray b(kRecordSize, '\0');
    qToLittleEndian<quint32>(c.version, b.data());
    putField(b, 4, c.note, kFieldChars);
    putField(b, 132, c.server, kFieldChars);
    putField(b, 260, c.userName, kFieldChars);
    putField(b, 388, c.password, kFieldChars);
    putField(b, 516, c.port, kFieldChars);
    return b;
}

bool decode(const QByteArray &bytes, LsCnfg *out)
{
    LsCnfg c;
    // The larger size is tested first, since 644 bytes would also pass the test for the older
    // form. Lengths from 320 to 643 are read as the older form, which leaves version and note at
    // their defaults. *out is untouched on failure.
    if (bytes.size() >= kRecordSize) {
        c.version = qFromLittleEndian<quint32>(bytes.constData());
        c.note = getField(bytes, 4, kFieldChars);
        c.server = getField(bytes, 132, kFieldChars);
        c.userName = getField(bytes, 260, kFieldChars);
        c.password = getField(bytes, 388, kFieldChars);
        c.port = getField(bytes, 516, kFieldChars);
    } else if (bytes.size() >= kOldRecordSize) {
        c.server = getField(bytes, 64, 32);
        c.userName = getField(bytes, 128, 32);
        c.password = getField(bytes, 192, 32);
        c.port = getField(bytes, 256, 32);
    } else {
        return false;
    }
    *out = c;
    return true;
}

QString filePath(const QString &appFolder)
{
    return QDir(appFolder).filePath(QStringLiteral("config/sys/inter/lsCnfg"));
}

bool load(const QString &path, LsCnfg *out)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    return decode(f.readAll(), out);
}

bool save(const QString &path, const LsCnfg &c, QString *error)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        if (error)
            *error = QStringLiteral("无法创建文件夹：%1").arg(QFileInfo(path).absolutePath());
        return false;
    }
    QSaveFile f(path);
    // The first failing step skips the rest. Without a commit QSaveFile drops its temporary file,
    // and the existing one stays as it was.
    if (!f.open(QIODevice::WriteOnly) || f.write(encode(c)) != kRecordSize || !f.commit()) {
        if (error)
            *error = f.errorString();
        return false;
    }
    return true;
}

QString check(const LsCnfg &c)
{
    const QString server = c.server.trimmed();
    if (server.isEmpty())
        return QStringLiteral("请填写登录服务器的地址！");
    if (server.size() >= kFieldChars)
        return QStringLiteral("服务器地址不能超过 63 个字符！");
    if (c.userName.size() >= kFieldChars || c.note.size() >= kFieldChars)
        return QStringLiteral("用户名和备注不能超过 63 个字符！");
    bool ok = false;
    const int port = c.port.trimmed().toInt(&ok);
    if (!ok || port <= 0 || port > 65535)
        return QStringLiteral("端口必须是 1 到 65535 之间的数字！");
    return QString();
}

}  // namespace lscnfg
