// The application folder and the conversion of the system's "\\" paths to native ones.
#pragma once
#include <QString>

namespace kp::sys {

class AppPaths {
public:
    // Remembers the current folder as the application folder; later calls keep the first value.
    static QString initAppFolder();
    // The application folder (remembered at the first call of this or initAppFolder), without a trailing "/".
    static QString appFolder();
    // Replaces the remembered folder (tests, tools).
    static void setAppFolder(const QString &folder);

    // "\\"-separated system path -> native path: separators become "/", repeated ones collapse.
    static QString nativePath(const QString &systemPath);
    // Native path -> the system's "\\" form.
    static QString systemPath(const QString &nativePath);
    // Native path; a relative path is taken inside the application folder.
    static QString absolutePath(const QString &systemPath);
    // A path inside the application folder: appPath("config\\sys\\inter\\interMain").
    static QString appPath(const QString &relative);

    // The application's temporary folder ("temp" of the application folder, emptied at exit).
    static QString tempFolder();
    // The system's temporary folder.
    static QString systemTempFolder();

    // The last component of name (either separator); empty for "", "." and "..".
    static QString baseName(const QString &name);
    // folder + "/" + baseName(name); empty when the name has no usable base name.
    static QString safeJoin(const QString &folder, const QString &name);
};

} // namespace kp::sys
