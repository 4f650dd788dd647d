#include "platform/sys/HeapTuning.h"
#include <QApplication>
#include <QWebEngineView>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>

namespace {
// The baseline of the start-up benchmark: a bare application showing one browser view.
int bareView(int argc, char **argv)
{
    QApplication app(argc, argv);
    std::fprintf(stderr, "kp-startup app\n");
    std::fflush(stderr);
    QWebEngineView view;
    QObject::connect(&view, &QWebEngineView::loadFinished, [] {
        std::fprintf(stderr, "kp-startup view\n");
        std::fflush(stderr);
    });
    view.setHtml(QStringLiteral("<html><body>kp</body></html>"));
    view.show();
    return app.exec();
}
} // namespace

int main(int argc, char **argv)
{
    kp::sys::TuneHeap();
    // Widgets (and the browser engine of the page benchmarks) without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (argc > 1 && std::strcmp(argv[1], "--kp-bare-view") == 0)
        return bareView(argc, argv);
    QApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    if (::benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
