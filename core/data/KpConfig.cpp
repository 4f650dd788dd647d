#include "core/data/KpConfig.h"
#include "core/data/KpGlobals.h"
#include "platform/sys/AppPaths.h"
#include "platform/sys/IniFile.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

using kp::sys::AppPaths;

namespace {
// A native absolute path; empty for a path on a drive letter, which has no meaning here.
QString resolve(const QString &path)
{
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
    if (drive.match(path).hasMatch())
        return QString();
    return AppPaths::absolutePath(path);
}

void putField(QByteArray &out, int offset, int units, const QString &text)
{
    const int n = int(std::min<qsizetype>(text.size(), units - 1));
    for (int i = 0; i < n; ++i) {
        const char16_t u = text.at(i).unicode();
        out[offset + 2 * i] = char(u & 0xFF);
        out[offset + 2 * i + 1] = char(u >> 8);
    }
}

QString getField(const QByteArray &in, int offset, int units)
{
    QString s;
    for (int i = 0; i < units && offset + 2 * i + 1 < in.size(); ++i) {
        const char16_t u = char16_t(uchar(in[offset + 2 * i]) | uchar(in[offset + 2 * i + 1]) << 8);
        if (u == 0)
            break;
        s.append(QChar(u));
    }
    return s;
}
} // namespace

QByteArray _stConnCfg::encode() const
{
    QByteArray out(kSize, '\0');
    for (int i = 0; i < 4; ++i)
        out[i] = char((quint32(version) >> (8 * i)) & 0xFF);
    for (int f = 0; f < 5; ++f)
        putField(out, 4 + 128 * f, 64, field[f]);
    return out;
}

_stConnCfg _stConnCfg::decode(const QByteArray &bytes)
{
    _stConnCfg c;
    if (bytes.size() < kSize)
        return c;
    quint32 v = 0;
    for (int i = 0; i < 4; ++i)
        v |= quint32(uchar(bytes[i])) << (8 * i);
    c.version = qint32(v);
    for (int f = 0; f < 5; ++f)
        c.field[f] = getField(bytes, 4 + 128 * f, 64);
    return c;
}

_stConnCfg _stConnCfg::decodeOld(const QByteArray &bytes)
{
    _stConnCfg c;
    c.version = kVersion;
    for (int f = 0; f < 4; ++f)
        c.field[f + 1] = getField(bytes, 64 + 64 * f, 32);
    return c;
}

int CKpConfig::EnsureDirPath(const QString &path, int create)
{
    const QString native = resolve(path);
    if (native.isEmpty())
        return 0;
    const QFileInfo fi(native);
    if (fi.isDir())
        return 1;
    if (fi.exists() || !create)
        return 0;
    return QDir().mkpath(native) ? 1 : 0;
}

int CKpConfig::EnsureFile(const QString &path, int create)
{
    const QString native = resolve(path);
    if (native.isEmpty())
        return 0;
    const QFileInfo fi(native);
    if (!EnsureDirPath(fi.absolutePath(), create))
        return 0;
    if (fi.isFile())
        return 1;
    if (fi.exists() || create != 1)
        return 0;
    QFile f(native);
    return f.open(QIODevice::WriteOnly | QIODevice::NewOnly) || QFileInfo(native).isFile() ? 1 : 0;
}

void CKpConfig::EmptyFolder(const QString &folder)
{
    if (!EnsureDirPath(folder, 1))
        return;
    QDir dir(resolve(folder));
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        dir.remove(name);
}

int CKpConfig::GetConfigInt(const QString &file, const QString &section, const QString &key, int def)
{
    if (!EnsureFile(file, 1))
        return def;
    return kp::sys::iniReadInt(resolve(file), section, key, def);
}

int CKpConfig::GetConfigBool(const QString &file, const QString &section, const QString &key, int def)
{
    if (!EnsureFile(file, 1))
        return def;
    return kp::sys::iniReadInt(resolve(file), section, key, def ? 1 : 0) != 0 ? 1 : 0;
}

int CKpConfig::GetConfigStr(const QString &file, const QString &section, const QString &key, char16_t *buffer,
                            int size)
{
    if (!buffer || size <= 0)
        return 0;
    buffer[0] = 0;
    if (!EnsureFile(file, 1))
        return 0;
    const QString v = kp::sys::iniReadString(resolve(file), section, key).left(size - 1);
    std::copy(v.utf16(), v.utf16() + v.size(), buffer);
    buffer[v.size()] = 0;
    return v.isEmpty() ? 0 : 1;
}

int CKpConfig::GetConfigStr(const QString &file, const QString &section, const QString &key, QString &out, int size)
{
    if (!EnsureFile(file, 1)) {
        out.clear();
        return 0;
    }
    const QString v = kp::sys::iniReadString(resolve(file), section, key).left(std::max(size, 0));
    if (v.isEmpty())
        return 0;
    out = v;
    return 1;
}

int CKpConfig::SetConfigInt(const QString &file, const QString &section, const QString &key, int value)
{
    if (!EnsureFile(file, 1))
        return 0;
    return kp::sys::iniWriteInt(resolve(file), section, key, value);
}

int CKpConfig::SetConfigBool(const QString &file, const QString &section, const QString &key, int value)
{
    if (!EnsureFile(file, 1))
        return 0;
    return kp::sys::iniWriteString(resolve(file), section, key, value == 1 ? QStringLiteral("1") : QStringLiteral("0"));
}

int CKpConfig::SetConfigString(const QString &file, const QString &section, const QString &key, const QString &text)
{
    if (!EnsureFile(file, 1))
        return 0;
    return kp::sys::iniWriteString(resolve(file), section, key, text);
}

int CKpConfig::WriteConnCfg(const QString &path, const _stConnCfg &cfg)
{
    _stConnCfg stored = cfg;
    stored.field[3].clear(); // no password in the clear on disk
    const QString native = resolve(path);
    if (native.isEmpty() || !EnsureDirPath(QFileInfo(native).absolutePath(), 1))
        return 0;
    QFile f(native);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    const QByteArray bytes = stored.encode();
    return f.write(bytes) == bytes.size() && f.flush() ? 1 : 0;
}

int CKpConfig::TransCfg(QByteArray &buffer, const QString &appFolder, int which)
{
    const QString path = AppPaths::nativePath(appFolder + (which ? QStringLiteral("\\config\\sys\\inter\\lsCnfg")
                                                                 : QStringLiteral("\\config\\sys\\db\\kp_dbcfg")));
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray bytes = f.read(_stConnCfg::kSize);
    f.close();
    if (bytes.size() >= _stConnCfg::kSize) {
        buffer = bytes;
        return 1;
    }
    if (bytes.size() < _stConnCfg::kOldSize)
        return 0;
    const _stConnCfg cfg = _stConnCfg::decodeOld(bytes);
    if (!WriteConnCfg(path, cfg))
        return 0;
    buffer = cfg.encode(); // the caller still gets the password the old file held
    return 1;
}

int CKpConfig::TransCfg(_stConnCfg &cfg, const QString &appFolder, int which)
{
    QByteArray buf;
    if (!TransCfg(buf, appFolder, which))
        return 0;
    cfg = _stConnCfg::decode(buf);
    return 1;
}

QString KP_InterMainPath()
{
    return g_strAppPath + QStringLiteral("\\config\\sys\\inter\\interMain");
}
