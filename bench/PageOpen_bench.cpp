// A view opened through the whole program's main frame (the frame command a navigation node sends),
// timed until its page is written, its set-up script has run and its first frame is painted: the
// customer table (single table), a consultation bill of 20 stored detail rows on its modify page and
// the cash day book's condition page (statistics). The first view after the login apart from the later
// ones; beside a bare browser view on the same profile showing the same finished page (its scripts
// taken out) from memory, in the same run.
#include "bench/BenchProgram.h"
#include "core/base/KpViewOpenParam.h"
#include "core/data/KpRs.h"
#include "core/views/CtrlAndWBView.h"
#include "platform/html/WebDocument.h"

#include <QWebEnginePage>
#include <QWebEngineView>
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>

namespace {

enum : quint32 { kPoCustomer = 43, kPoConsul = 45, kPoDayBook = 375 };
constexpr int kPoBillRows = 20;

// Read on the engine's page itself: the view's document (its bridge, its snapshot) is left alone.
QString poJs(CCtrlAndWBView *v, const QString &script)
{
    QWebEnginePage *page = v->GetBrowser()->document()->page();
    auto answer = std::make_shared<std::optional<QVariant>>();
    page->runJavaScript(script, [answer](const QVariant &value) { *answer = value; });
    if (!pumpUntil([&] { return answer->has_value(); }, 5000) || !(*answer)->isValid())
        return QString();
    return (*answer)->toString();
}

// The page as it stands, its scripts left out.
const QString kPoFinished = QStringLiteral(
    "(function(){var d=document.documentElement.cloneNode(true),s=d.getElementsByTagName('script');"
    "while(s.length)s[0].parentNode.removeChild(s[0]);return '<!DOCTYPE html>'+d.outerHTML;})()");

// The page's condition of standing: the set-up script done (statistics: the condition page complete).
QString poReady(quint32 doid)
{
    return doid == kPoDayBook ? QStringLiteral("!!(window.frmMain && document.readyState=='complete')")
                              : QStringLiteral("!!(window.frmMain && frmMain.beInited && frmMain.beInited.value=='1')");
}

// The bare view: a new browser view on the program's profile, the page given from memory; milliseconds
// until its first frame is painted, or -1.
double poBare(QWebEngineProfile *profile, const QString &html, const QSize &size)
{
    QElapsedTimer t;
    t.start();
    QWebEngineView view;
    auto *page = new QWebEnginePage(profile, &view);
    view.setPage(page);
    view.resize(size);
    bool loaded = false;
    QObject::connect(page, &QWebEnginePage::loadFinished, [&loaded](bool) { loaded = true; });
    page->setHtml(html, QUrl(QStringLiteral("kpres://app/blank")));
    view.show();
    if (!pumpUntil([&] { return loaded; }, 20000))
        return -1;
    bool painted = false;
    auto probe = [&] {
        bool answered = false;
        QVariant v;
        page->runJavaScript(kKpBenchPaintProbe, [&](const QVariant &r) {
            v = r;
            answered = true;
        });
        pumpUntil([&] { return answered; }, 5000);
    };
    probe();
    const bool ok = pumpUntil([&] {
        bool answered = false;
        page->runJavaScript(QStringLiteral("window.__kpPainted"), [&](const QVariant &r) {
            painted = r.toInt() == 1;
            answered = true;
        });
        pumpUntil([&] { return answered; }, 5000);
        return painted;
    }, 20000);
    return ok ? double(t.nsecsElapsed()) / 1e6 : -1;
}

struct PoOpened
{
    double ms = -1;
    double bareMs = -1;
};

// Opens the view, times it to the painted page, measures the bare view on its finished page, closes it.
PoOpened poOpen(KpBenchProgram &program, quint32 doid, const QString &billKey)
{
    PoOpened out;
    CMainFrame *frame = program.app->MainFrame();
    QElapsedTimer t;
    t.start();
    if (billKey.isEmpty()) {
        frame->ProcDOCmd(doid);
    } else {
        _stViewOpenParam open;
        open.SetRecordKey(billKey);
        frame->ProcDOCmdEx(doid, &open);
    }
    CKpChildFrame *child = frame->ActiveChildFrame();
    auto *v = child ? qobject_cast<CCtrlAndWBView *>(child->GetView()) : nullptr;
    if (!v || !pumpUntil([&] { return poJs(v, poReady(doid)) == u"true"; }, 30000))
        return out;
    poJs(v, kKpBenchPaintProbe);
    // painted and shown: a page held until its links' pictures have loaded counts from when it shows
    if (!pumpUntil([&] { return poJs(v, QStringLiteral("window.__kpPainted==1&&!(window.__kp&&__kp.held)")) == u"true"; }, 20000))
        return out;
    const double ms = double(t.nsecsElapsed()) / 1e6;
    if (!billKey.isEmpty() && poJs(v, QStringLiteral("frmMain.visitor_%1 ? frmMain.visitor_%1.value : ''").arg(kPoBillRows - 1)).isEmpty())
        return out;   // the stored rows must be on the page
    const QString html = poJs(v, kPoFinished);
    QWebEngineProfile *profile = v->GetBrowser()->document()->page()->profile();
    const QSize size = v->GetBrowser()->document()->view()->size();
    child->close();
    pumpUntil([&] { return frame->ActiveChildFrame() == nullptr; }, 5000);
    // the bare view on a machine as quiet as the program's view had it: the page the program loads
    // ahead in the background stands first
    pumpUntil([] { return kp::html::WebDocument::spareReady(); }, 5000);
    out.ms = ms;
    out.bareMs = poBare(profile, html, size);
    return out;
}

void BM_PageOpen(benchmark::State &state)
{
    const quint32 doid = quint32(state.range(0));
    KpBenchProgram program(false);
    if (!program.error.isEmpty())
        return state.SkipWithError(qPrintable(program.error));
    QString key;
    if (doid == kPoConsul) {
        // a bill of 20 rows saved through its page (untimed), opened by its key
        if (program.saveOne(1, kPoBillRows) < 0)
            return state.SkipWithError(qPrintable(QStringLiteral("the bill was not saved: ") + program.boxes.join(u'|')));
        CKpRs rs;
        if (!rs.GetRs(QStringLiteral("select custConsulId from custConsul")) || rs.IsEOF() || !rs.GetFldVal(short(0), key))
            return state.SkipWithError("the saved bill is not stored");
    }
    double first = -1, firstBare = -1, later = 0, laterBare = 0, worst = 0;
    int n = 0;
    for (auto _ : state) {
        const PoOpened o = poOpen(program, doid, key);
        if (o.ms < 0 || o.bareMs < 0) {
            state.SkipWithError(qPrintable(QStringLiteral("the page did not stand: ") + program.boxes.join(u'|')));
            break;
        }
        state.SetIterationTime(o.ms / 1000);
        if (first < 0) {
            first = o.ms;
            firstBare = o.bareMs;
            continue;
        }
        later += o.ms;
        laterBare += o.bareMs;
        worst = std::max(worst, o.ms);
        ++n;
    }
    state.counters["first_view_ms"] = first;
    state.counters["first_bare_ms"] = firstBare;
    if (n > 0) {
        state.counters["later_view_ms"] = later / n;
        state.counters["later_bare_ms"] = laterBare / n;
        state.counters["later_worst_ms"] = worst;
        state.counters["later_ratio"] = laterBare > 0 ? later / laterBare : 0;
    }
    state.SetLabel(doid == kPoCustomer ? "single table" : doid == kPoConsul ? "bill, 20 rows" : "statistics");
}
BENCHMARK(BM_PageOpen)->Arg(kPoCustomer)->Arg(kPoConsul)->Arg(kPoDayBook)->Iterations(8)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
