// Reading PDF files back with poppler's tools (poppler-utils): texts, page count and size, and a
// PNG of a page for a person to look at.
#pragma once

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSizeF>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace kp::test {

inline bool HavePdfTools()
{
    return !QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty()
        && !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()
        && !QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty();
}

// The tool's standard output, compatibility-normalised (the PDF's CJK compatibility forms read as
// the typed characters; the fonts map 户, 门 and 页 to radicals that normalise to other characters
// or to none).
inline QString PdfTool(const QString &prog, const QStringList &args)
{
    QProcess pc;
    pc.start(prog, args);
    pc.waitForFinished(30000);
    QString out = QString::fromUtf8(pc.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
    out.replace(QChar(0x6236), QChar(0x6237)).replace(QChar(0x2ED4), QChar(0x95E8)).replace(QChar(0x2EDA), QChar(0x9875));
    return out;
}

// The text of the file, or of one page (from 1).
inline QString PdfText(const QString &file, int page = 0)
{
    QStringList args;
    if (page > 0)
        args << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l") << QString::number(page);
    return PdfTool(QStringLiteral("pdftotext"), args << file << QStringLiteral("-"));
}

inline int PdfPages(const QString &file)
{
    const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(PdfTool(QStringLiteral("pdfinfo"), {file}));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// The first page's size in millimetres; empty when unreadable.
inline QSizeF PdfPageSizeMm(const QString &file)
{
    const auto m = QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+) pts"))
                       .match(PdfTool(QStringLiteral("pdfinfo"), {file}));
    return m.hasMatch() ? QSizeF(m.captured(1).toDouble() / 72 * 25.4, m.captured(2).toDouble() / 72 * 25.4) : QSizeF();
}

// The rendering of a page (from 1) as <build>/screenshots/<name>.png, the file itself beside it as
// <name>.pdf; true when the picture is there.
inline bool PdfPageScreenshot(const QString &file, const QString &name, int page = 1, int dpi = 60)
{
    const QString dir = qEnvironmentVariable("KP_BINARY_DIR") + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    const QString out = dir + u'/' + name;
    QFile::remove(out + QStringLiteral(".png"));
    QFile::remove(out + QStringLiteral(".pdf"));
    QFile::copy(file, out + QStringLiteral(".pdf"));
    QProcess::execute(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"),
                                                   QString::number(page), QStringLiteral("-l"), QString::number(page),
                                                   QStringLiteral("-singlefile"), file, out});
    return !QImage(out + QStringLiteral(".png")).isNull();
}

} // namespace kp::test
