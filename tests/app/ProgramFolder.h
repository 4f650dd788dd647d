// What the tests that start the program share: the build's folder, an application folder laid out
// from the build's appdata, and a plain page view to open data objects in.
#pragma once

#include "core/shell/KpDocTemplate.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QWidget>

namespace kp::test {

inline QString buildDir()
{
    return qEnvironmentVariable("KP_BINARY_DIR");
}

inline void copyTree(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        const QString rel = QDir(from).relativeFilePath(f);
        QDir().mkpath(QFileInfo(to + QLatin1Char('/') + rel).path());
        QFile::copy(f, to + QLatin1Char('/') + rel);
    }
}

class PageView : public QWidget, public CKpDOView
{
public:
    using QWidget::QWidget;
    int ViewFamily() const override { return KP_VF_PAGE; }
};

} // namespace kp::test
