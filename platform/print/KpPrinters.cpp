/*
 * Merges the print system's queues with PDF printers described by sections of an ini file, and
 * sets up a QPrinter for either kind. List gathers both into KpPrinterInfo records, Find builds
 * that list afresh on each call, and Open uses the record found to choose native or PDF output.
 * The ini path and the last PDF path are globals behind one mutex, which is not recursive, so code
 * holding it must not call ConfigFile or LastPdfFile.
 */
#include "platform/print/KpPrinters.h"

#include "platform/print/PaperTable.h"
#include "platform/sys/AppPaths.h"
#include "platform/sys/IniFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QPageLayout>
#include <QPrinter>
#include <QPrinterInfo>

namespace {
QMutex g_prnMutex;
QString g_prnConfig;
QString g_lastPdf;

// Device mode of a paper name of printers.ini (or its own size in millimetres).
KpDevMode prnPaper(const kp::sys::IniFile &ini, const QString &sec)
{
    KpDevMode dm;
    const QString paper = ini.value(sec, QStringLiteral("paper"));
    const double w = ini.value(sec, QStringLiteral("widthMm")).toDouble();
    const double h = ini.value(sec, QStringLiteral("heightMm")).toDouble();
    // A paper name wins; the millimetres count only when it is empty and both are positive.
    if (paper.isEmpty() && w > 0 && h > 0) {
        dm.paperCode = 256;
        // Tenths of a millimetre, rounded by the added half: 210 mm gives 2100.
        dm.paperWidth = int(w * 10 + 0.5);
        dm.paperLength = int(h * 10 + 0.5);
        return dm;
    }
    // An unknown name gives entry 0; an empty one matches the table's empty entry, so code and
    // size stay 0.
    const KpPaperEntry &e = KP_PaperEntry(GetPaperIdx(paper));
    dm.paperCode = e.devCode;
    dm.paperWidth = int(e.widthCm * 100 + 0.5);
    dm.paperLength = int(e.heightCm * 100 + 0.5);
    dm.formName = QString::fromUtf16(e.name);
    return dm;
}

bool prnReadPdf(QList<KpPrinterInfo> &out, int *errCode)
{
    const QString file = KpPrinters::ConfigFile();
    // A missing file is no error, it just means there are no PDF printers.
    if (!QFileInfo::exists(file))
        return true;
    kp::sys::IniFile ini;
    if (!ini.load(file)) {
        // load tells only success or failure, so the file is opened again for a code: the open's
        // own error, or ReadError if it opens this time.
        if (errCode) {
            QFile f(file);
            *errCode = f.open(QIODevice::ReadOnly) ? int(QFileDevice::ReadError) : int(f.error());
        }
        return false;
    }
    for (const QString &sec : ini.sections()) {
        KpPrinterInfo p;
        p.name = sec;
        p.isPdf = true;
        p.isDefault = ini.value(sec, QStringLiteral("default")).toInt() == 1;
        QString folder = ini.value(sec, QStringLiteral("folder"), QStringLiteral("pdf"));
        p.outputFolder = kp::sys::AppPaths::absolutePath(folder);
        p.offsetXmm = qMax(0.0, ini.value(sec, QStringLiteral("offsetXmm")).toDouble());
        p.offsetYmm = qMax(0.0, ini.value(sec, QStringLiteral("offsetYmm")).toDouble());
        const int dpi = ini.value(sec, QStringLiteral("dpi")).toInt();
        // A missing or non-numeric dpi reads as 0, falls outside the range and becomes 600.
        p.resolution = dpi >= 72 && dpi <= 4800 ? dpi : 600;
        p.devMode = prnPaper(ini, sec);
        out.append(p);
    }
    return true;
}

QString prnFileName(const QString &folder, const QString &docName)
{
    QString base = docName.trimmed();
    for (QChar &c : base)
        if (QStringLiteral("/\\:*?\"<>|").contains(c) || c.unicode() < 0x20)
            c = u'_';
    // A leading dot would make the file hidden on Unix.
    if (base.isEmpty() || base.startsWith(u'.'))
        base = QStringLiteral("print");
    base += QDateTime::currentDateTime().toString(QStringLiteral("_yyyyMMdd-HHmmss"));
    QString path = folder + u'/' + base + QStringLiteral(".pdf");
    // The time stamp has whole seconds, so a repeat within the same second can find the first file
    // there and takes "-2".
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = QStringLiteral("%1/%2-%3.pdf").arg(folder, base).arg(n);
    return path;
}
} // namespace

QString KpPrinters::ConfigFile()
{
    QMutexLocker lock(&g_prnMutex);
    return g_prnConfig.isEmpty() ? kp::sys::AppPaths::appPath(QStringLiteral("config\\printers.ini")) : g_prnConfig;
}

void KpPrinters::SetConfigFile(const QString &nativePath)
{
    QMutexLocker lock(&g_prnMutex);
    g_prnConfig = nativePath;
}

bool KpPrinters::List(QList<KpPrinterInfo> &out, int *errCode)
{
    out.clear();
    const QString def = QPrinterInfo::defaultPrinterName();
    for (const QPrinterInfo &pi : QPrinterInfo::availablePrinters()) {
        KpPrinterInfo p;
        p.name = pi.printerName();
        p.isDefault = p.name == def;
        p.port = pi.location();
        p.resolution = 0;
        const QPageSize ps = pi.defaultPageSize();
        if (ps.isValid()) {
            const QSizeF mm = ps.size(QPageSize::Millimeter);
            p.devMode.paperCode = 256;
            p.devMode.paperWidth = int(mm.width() * 10 + 0.5);
            p.devMode.paperLength = int(mm.height() * 10 + 0.5);
            p.devMode.formName = ps.name();
            // A4 gets the code the paper table uses for it; other sizes keep 256 and are described
            // by width and length.
            if (ps.id() == QPageSize::A4)
                p.devMode.paperCode = 9;
        }
        out.append(p);
    }
    // The queues are already in out, so they stay usable when the ini file cannot be read and
    // false is returned.
    return prnReadPdf(out, errCode);
}

QString KpPrinters::DefaultPrinter()
{
    const QString def = QPrinterInfo::defaultPrinterName();
    if (!def.isEmpty())
        return def;
    QList<KpPrinterInfo> pdf;
    prnReadPdf(pdf, nullptr);
    for (const KpPrinterInfo &p : pdf)
        if (p.isDefault)
            return p.name;
    return QString();
}

bool KpPrinters::Find(const QString &name, KpPrinterInfo &out)
{
    if (name.isEmpty())
        return false;
    QList<KpPrinterInfo> all;
    List(all);
    for (const KpPrinterInfo &p : all) {
        // The first match wins, and queues come before PDF printers, so a queue hides a PDF
        // printer of the same name.
        if (p.name.compare(name, Qt::CaseInsensitive) == 0) {
            out = p;
            return true;
        }
    }
    return false;
}

bool KpPrinters::Open(QPrinter &printer, const QString &name, const KpDevMode &dm, const QString &docName)
{
    KpPrinterInfo p;
    if (!Find(name, p))
        return false;
    if (!p.isPdf) {
        printer.setOutputFormat(QPrinter::NativeFormat);
        printer.setPrinterName(p.name);
        KP_ApplyDevMode(printer, dm);
        return printer.isValid();
    }
    if (!QDir().mkpath(p.outputFolder))
        return false;
    const QString file = prnFileName(p.outputFolder, docName);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    printer.setResolution(p.resolution);
    printer.setFullPage(false);
    KP_ApplyDevMode(printer, dm);
    // The margins are left, top, right, bottom, so each offset serves two opposite edges.
    printer.setPageMargins(QMarginsF(p.offsetXmm, p.offsetYmm, p.offsetXmm, p.offsetYmm), QPageLayout::Millimeter);
    printer.setDocName(docName);
    {
        // Stored before anything is printed, so LastPdfFile can name a file that does not exist
        // yet.
        QMutexLocker lock(&g_prnMutex);
        g_lastPdf = file;
    }
    return true;
}

QString KpPrinters::LastPdfFile()
{
    QMutexLocker lock(&g_prnMutex);
    return g_lastPdf;
}
