// mkdatadefine: compiles the authored data definitions and the navigation definition.
//   mkdatadefine fields OUTDIR FILE.fld...   one binary data-definition file per source, named after it
//   mkdatadefine frame IN.xml OUTFILE        the scrambled navigation definition
//   mkdatadefine dump FILE                   a binary data-definition file back in its text form
#include "core/data/FrameCode.h"
#include "core/data/DataDefineFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>
#include <cstdio>

namespace {

int fail(const QString &msg)
{
    std::fprintf(stderr, "mkdatadefine: %s\n", msg.toLocal8Bit().constData());
    return 1;
}

bool readText(const QString &path, QString &text)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    text = QString::fromUtf8(f.readAll());
    return true;
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(bytes) == bytes.size();
}

int compileFields(const QString &outDir, const QStringList &files)
{
    QDir().mkpath(outDir);
    for (const QString &src : files) {
        QString text;
        if (!readText(src, text))
            return fail(QStringLiteral("cannot read %1").arg(src));
        kpdd::DefineText def;
        def.doName = QFileInfo(src).completeBaseName();
        QString err;
        if (!kpdd::ParseDefineText(text, def, &err))
            return fail(QStringLiteral("%1: %2").arg(src, err));
        const QStringList bad = kpdd::CheckSlotWidths(def);
        if (!bad.isEmpty())
            return fail(QStringLiteral("%1: too long: %2").arg(src, bad.join(QStringLiteral(", "))));
        if (!writeBytes(outDir + u'/' + def.doName, kpdd::EncodeFile(def.blk, def.flds)))
            return fail(QStringLiteral("cannot write %1/%2").arg(outDir, def.doName));
    }
    return 0;
}

int compileFrame(const QString &in, const QString &out)
{
    QString xml;
    if (!readText(in, xml))
        return fail(QStringLiteral("cannot read %1").arg(in));
    QXmlStreamReader rd(xml);
    while (!rd.atEnd())
        rd.readNext();
    if (rd.hasError())
        return fail(QStringLiteral("%1:%2: %3").arg(in).arg(rd.lineNumber()).arg(rd.errorString()));
    QDir().mkpath(QFileInfo(out).absolutePath());
    if (!writeBytes(out, kpnav::ScrambleFrameText(xml)))
        return fail(QStringLiteral("cannot write %1").arg(out));
    return 0;
}

int dump(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read %1").arg(path));
    kpdd::DefineText def;
    def.doName = QFileInfo(path).fileName();
    if (!kpdd::DecodeFile(f.readAll(), def.blk, def.flds))
        return fail(QStringLiteral("%1: not a data-definition file").arg(path));
    std::fputs(kpdd::FormatDefineText(def).toUtf8().constData(), stdout);
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() >= 3 && a[1] == QLatin1String("fields"))
        return compileFields(a[2], a.mid(3));
    if (a.size() == 4 && a[1] == QLatin1String("frame"))
        return compileFrame(a[2], a[3]);
    if (a.size() == 3 && a[1] == QLatin1String("dump"))
        return dump(a[2]);
    return fail(QStringLiteral("usage: mkdatadefine fields OUTDIR FILE... | frame IN OUT | dump FILE"));
}
