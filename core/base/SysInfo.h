// The system information record (sysInfo): company name, site, display choices and the logo.
#pragma once

#include <QRect>
#include <QString>

class QPainter;

// Values of the record, kept for the life of the process (the site id, main-site flag and the
// field-name alignment live with the other globals of KpGlobals.h, the title flag in KpCoreApp.h).
extern QString g_strCorpName;
extern QString g_strSiteName;
// The logo area of the main window is shown ("disFL" other than "否").
extern int g_bShowLogoArea;
// Where the main window shows the logo, in pixels.
extern const QRect g_rcLogoArea;

// Loads the record; 1 on success (also without a row), 0 when the query fails or a column is missing.
int LoadSysInfo();
// Loads the logo picture from the record into g_imgLogo; 1 also when there is none.
int LoadLogoImage();
// Draws the logo topCm / leftCm from the page's top-left corner at its natural size (96 dpi
// unless useDevRes); 1 when drawn or when there is no logo, 0 when loading it failed.
int PrintLogo(QPainter *dc, int useDevRes, double topCm, double leftCm);
// The logo's file in temp/: our own name, the stored extension only when it names a picture type.
QString KP_LogoFilePath(const QString &ext);
// 16 bytes from 32 hexadecimal digits (blanks ignored); out receives 17 bytes. 1 when all converted.
int HexTextToBytes(unsigned char *out, const QString &text);
