// The printers a workstation can print on: the CUPS queues and the named PDF printers of
// config\printers.ini, each opened as a QPrinter with its geometry.
#pragma once
#include "platform/print/KpDC.h"

#include <QList>
#include <QString>

class QPrinter;

// A printer's description, as the print dialogs take it.
struct KpDevNames
{
    QString driver;  // "CUPS" or "PDF"
    QString device;  // the printer's name
    QString port;    // the CUPS device URI, or the PDF printer's output folder
};

struct KpPrinterInfo
{
    QString name;
    bool isPdf = false;
    bool isDefault = false;
    // PDF printers: where the files go, and the device's geometry.
    QString outputFolder;     // native path
    double offsetXmm = 0;     // unprintable strip at the left and right edges
    double offsetYmm = 0;     // at the top and bottom edges
    int resolution = 600;     // dots per inch
    KpDevMode devMode;        // the printer's default paper, orientation and copies
    QString port;             // CUPS device URI
};

class KpPrinters
{
public:
    // The settings file of the named PDF printers; by default config\printers.ini of the application
    // folder. Each section is a printer: folder (relative to the application folder or absolute),
    // paper (a paper name, or widthMm / heightMm), offsetXmm, offsetYmm, dpi, default=1.
    static QString ConfigFile();
    static void SetConfigFile(const QString &nativePath);   // tests; empty restores the default

    // The CUPS printers in the system's order, then the named PDF printers. False (with the file's
    // error code, a QFileDevice::FileError) when the PDF printers' file exists but cannot be read.
    static bool List(QList<KpPrinterInfo> &out, int *errCode = nullptr);
    // The system's default printer: CUPS's default, else the PDF printer marked default; empty when none.
    static QString DefaultPrinter();
    // The printer of that name, compared without regard to case.
    static bool Find(const QString &name, KpPrinterInfo &out);

    // Points printer at the named printer with its geometry and dm (a PDF printer writes a new file in
    // its folder, named after docName). False for an unknown printer or a PDF folder that cannot be made.
    static bool Open(QPrinter &printer, const QString &name, const KpDevMode &dm, const QString &docName);
    // The file the last Open of a PDF printer chose.
    static QString LastPdfFile();
};
