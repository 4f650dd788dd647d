// kp: shows the start picture at once, then loads the program (libkpProgram.so beside it) and runs it.
// Only Qt's widgets are linked here, so the picture comes before the browser engine is loaded.
#include "platform/sys/HeapTuning.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QLibrary>
#include <QPainter>
#include <QScreen>
#include <QWidget>
#include <cstdio>

namespace {

class StartPicture : public QWidget
{
public:
    explicit StartPicture(const QImage &image)
        : QWidget(nullptr, Qt::FramelessWindowHint | Qt::SplashScreen), m_image(image)
    {
        setAttribute(Qt::WA_ShowWithoutActivating);
        resize(image.size());
        if (QScreen *s = QGuiApplication::primaryScreen())
            move(s->availableGeometry().center() - rect().center());
    }
    bool painted() const { return m_painted; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).drawImage(QPoint(0, 0), m_image);
        m_painted = true;
    }

private:
    QImage m_image;
    bool m_painted = false;
};

void startMark(const char *what)
{
    if (!qEnvironmentVariableIsEmpty("KP_STARTUP_TRACE")) {
        std::fprintf(stderr, "kp-startup %s\n", what);
        std::fflush(stderr);
    }
}

}  // namespace

int main(int argc, char **argv)
{
    kp::sys::TuneHeap();
    QElapsedTimer clock;
    clock.start();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);   // for the browser engine
    QApplication qapp(argc, argv);
    // the program's own splash shows the same picture with its texts; the application folder is
    // the working folder
    StartPicture *picture = nullptr;
    const QImage image(QDir::current().absoluteFilePath(QStringLiteral("interface/bmp/2201.png")));
    if (!image.isNull()) {
        picture = new StartPicture(image);
        picture->show();
        QElapsedTimer waited;
        waited.start();
        while (!picture->painted() && waited.elapsed() < 200)
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
        startMark("splash");
    }
    QLibrary program(QCoreApplication::applicationDirPath() + QStringLiteral("/libkpProgram.so"));
    using ProgramMain = int (*)(QWidget *, long long);
    auto run = reinterpret_cast<ProgramMain>(program.resolve("kp_program_main"));
    if (!run) {
        std::fprintf(stderr, "kp: %s\n", qPrintable(program.errorString()));
        delete picture;
        return 1;
    }
    return run(picture, picture ? clock.elapsed() : 0);
}
