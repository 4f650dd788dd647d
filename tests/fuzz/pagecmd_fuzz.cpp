// Fuzzes the page-command address parser and the command lookup: any address is either no command or
// the command text after "about:blank"/"about:", the first listed name it begins with runs with that
// text, and URI-encoded texts decode back to what was encoded.
#include "tests/fuzz/ByteFuzz.h"
#include "core/forms/HtmlUtil.h"
#include "core/views/CtrlAndWBView.h"

namespace {

bool pageCmdCheck(const QByteArray &in)
{
    const QString url = QString::fromUtf8(in);
    QString command;
    const bool isCmd = KP_GetPageCommand(url, command);
    if (isCmd != url.startsWith(QLatin1String("about:"), Qt::CaseInsensitive) || (!isCmd && !command.isEmpty())
        || !url.endsWith(command) || (isCmd && command.size() > url.size() - 6)) {
        std::fprintf(stderr, "address parsed wrongly\n");
        return false;
    }
    static const char *names[] = {"save", "savemdfy", "query", "detailquery", "getfkinfo", "date", "s"};
    KpPageCommandList list;
    QString ran, got;
    for (const char *n : names)
        list.append({QString::fromLatin1(n), KpPageCommand::Action, [&ran, &got, n](CCtrlAndWBView *, kp::html::HtmlDocument *, const QString &c) {
                         ran = QString::fromLatin1(n);
                         got = c;
                         return 1;
                     }});
    const bool cancelled = KP_DispatchPageCommand(list, nullptr, nullptr, url);
    const KpPageCommand *first = isCmd ? KP_FindPageCommand(list, command) : nullptr;
    if (cancelled != (first != nullptr) || (first && (ran != first->name || got != command))) {
        std::fprintf(stderr, "dispatch ran the wrong command\n");
        return false;
    }
    for (const KpPageCommand &c : list) {
        if (&c == first)
            break;
        if (command.startsWith(c.name, Qt::CaseInsensitive)) {
            std::fprintf(stderr, "an earlier name matched\n");
            return false;
        }
    }
    QString coded = url;
    EncodeURIText(coded);
    QString back = coded;
    DecodeURIText(back);
    if (back != url) {
        std::fprintf(stderr, "encoded text decodes differently\n");
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char **argv)
{
    return kpfuzz::RunByteFuzz(argc, argv, "pagecmd", pageCmdCheck);
}
