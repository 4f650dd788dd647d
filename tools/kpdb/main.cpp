// kpdb: the server databases of the network edition (docs/network.md).
//   kpdb create URI                     makes the database of the system on the server (once)
//   kpdb check URI                      says whether the database is one of this build
//   kpdb setup APP URI                  points the application folder APP directly at the database
//   kpdb setup APP --login-server HOST:PORT
//                                       or at the login server
//   kpdb single APP                     points APP back at its own SQLite database
//   kpdb copy FILE.db URI               copies every table of an SQLite account set into the database
// URI: postgresql://user[:password]@host[:port]/name. A password given there goes into the password
// file of the application folder (setup) or is used once; it is never written anywhere else.
#include "tools/kpdb/KpDbTool.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString out, err;
    const int rc = KpDbRun(args, &out, &err);
    if (!out.isEmpty())
        std::fprintf(stdout, "%s", out.toLocal8Bit().constData());
    if (!err.isEmpty())
        std::fprintf(stderr, "kpdb: %s\n", err.toLocal8Bit().constData());
    return rc;
}
