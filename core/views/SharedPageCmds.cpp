// The command entries of the pickers and the linked-record commands that every form view lists.
#include "core/views/CtrlAndWBView.h"

// The table is built on the first call and then shared. Its handlers fit the common signature to
// the pickers' own argument orders and answer 1 whatever the picker does. The two foreign-key
// entries read the view's data object, so they need a view that is not null.
const KpPageCommandList &KP_SharedPageCommands()
{
    using K = KpPageCommand;
    using kp::html::HtmlDocument;
    static const KpPageCommandList cmds = {
        {QStringLiteral("pickdate"), K::Action,
         [](CCtrlAndWBView *v, HtmlDocument *d, const QString &c) { CPubViewInfo::OnPickDate(d, c, v); return 1; }},
        {QStringLiteral("pickmonth"), K::Action,
         [](CCtrlAndWBView *v, HtmlDocument *d, const QString &c) { CPubViewInfo::OnPickMonth(d, c, v); return 1; }},
        {QStringLiteral("picktime"), K::Action,
         [](CCtrlAndWBView *v, HtmlDocument *d, const QString &c) { CPubViewInfo::OnPickTime(d, c, v); return 1; }},
        {QStringLiteral("getfkinfo"), K::Action,
         [](CCtrlAndWBView *v, HtmlDocument *d, const QString &c) {
             CPubViewInfo::OnGetFKInfo(d, v->m_nDOID, c, v);
             return 1;
         }},
        {QStringLiteral("fkblur"), K::Action,
         [](CCtrlAndWBView *v, HtmlDocument *d, const QString &c) {
             CPubViewInfo::OnFKBlur(d, v->m_nDOID, c, v);
             return 1;
         }},
    };
    return cmds;
}

KpPageCommand KP_SharedPageCommand(const char *name)
{
    // The entry is returned as a copy, so a caller may replace its handler without changing the
    // shared table. An unknown name stops a debug build and otherwise gives an entry with an empty
    // handler.
    const KpPageCommand *c = KP_FindPageCommand(KP_SharedPageCommands(), QString::fromLatin1(name));
    Q_ASSERT(c);
    return c ? *c : KpPageCommand{QString::fromLatin1(name), KpPageCommand::Action, {}};
}

const KpPageCommandList &KP_FormPageCommands()
{
    static const KpPageCommandList cmds = [] {
        KpPageCommand fk = KP_SharedPageCommand("getfkinfo");
        // h takes the shared handler before fk.handler is overwritten, so the wrapper calls that
        // one and not itself.
        fk.handler = [h = fk.handler](CCtrlAndWBView *v, kp::html::HtmlDocument *d, const QString &c) {
            v->repaint();   // the picker opens over a painted view
            return h(v, d, c);
        };
        return KpPageCommandList{KP_SharedPageCommand("pickdate"), KP_SharedPageCommand("picktime"),
                                 KP_SharedPageCommand("pickmonth"), fk, KP_SharedPageCommand("fkblur")};
    }();
    return cmds;
}
