/*
 * Connects a view with its page and its frame: it reads the page mode, moves the focus, starts
 * pop-ups and sets up print previews. The page's "popFlag" control is the shared state, set to 0
 * on activation and to 1 by a pop-up request before the page's handler is called.
 */
#include "core/forms/PubViewInfo.h"

#include "core/data/KpCoreFuncs.h"
#include "core/base/KpFormView.h"
#include "core/base/KpFormView.h"
#include "core/forms/HtmlUtil.h"
#include "platform/win/MessageBoxService.h"
#include "platform/win/Process.h"

#include <QApplication>
#include <QPrinter>
#include <QUrl>
#include <QWidget>

void CPubViewInfo::GetCurrPageKind(kp::html::HtmlDocument *doc, int &kind)
{
    const QString mode = GetHtmlElemAttr(QStringLiteral("currMode"), doc, QStringLiteral("value"));
    static const QHash<QString, int> kinds = {
        {QStringLiteral("input"), 0}, {QStringLiteral("batInp"), 1},  {QStringLiteral("query"), 2},
        {QStringLiteral("detailQuery"), 3}, {QStringLiteral("modify"), 4}, {QStringLiteral("detail"), 4},
    };
    // The lookup is case-sensitive, and callers have to set kind beforehand because an unknown
    // mode leaves it alone.
    const auto it = kinds.constFind(mode);
    if (it != kinds.constEnd())
        kind = it.value();
}

void CPubViewInfo::OnActivateView(QWidget *view, kp::html::HtmlDocument *doc, bool activate)
{
    if (!activate)
        return;
    if (doc)
        SetHtmlElemAttr(QStringLiteral("popFlag"), doc, QStringLiteral("value"), QStringLiteral("0"));
    // A child that has the focus keeps it, so activation does not pull the cursor out of the page.
    if (view && !view->hasFocus() && !view->isAncestorOf(QApplication::focusWidget()))
        view->setFocus(Qt::ActiveWindowFocusReason);
}

void CPubViewInfo::OnReqPop(QWidget *view, kp::html::HtmlDocument *doc, const QString &command)
{
    const QString name = command.mid(7);
    if (view)
        view->repaint();
    if (!doc)
        return;
    SetHtmlElemAttr(QStringLiteral("popFlag"), doc, QStringLiteral("value"), QStringLiteral("1"));
    CHtmlUtil::CallJScript(doc, QStringLiteral("CallCtrlEventMethod"), {name, QStringLiteral("onmouseover")});
}

void CPubViewInfo::TellPrintedFiles(const QStringList &files)
{
    if (files.isEmpty())
        return;
    if (KP_AfxMessageBox(QStringLiteral("已打印到文件：\n%1\n\n是否现在打开？").arg(files.join(u'\n')), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    for (const QString &f : files)
        kp::win::OpenUrl(QUrl::fromLocalFile(f).toString());
}

int CPubViewInfo::ShowPrintPreview(QWidget *view, std::function<void(QPrinter *)> paint, std::function<void()> print)
{
    CKpChildFrame *frame = nullptr;
    // Walks up from the view itself to the nearest child frame.
    for (QWidget *w = view; w && !frame; w = w->parentWidget())
        frame = qobject_cast<CKpChildFrame *>(w);
    // The frame must currently show this very view, since the preview is put into that frame.
    if (!view || !frame || frame->GetView() != view || !paint) {
        KP_AfxMessageBox(QStringLiteral("命令执行失败。"), MB_OK | MB_ICONERROR);
        return 0;
    }
    auto *printer = new QPrinter(QPrinter::HighResolution);
    auto *preview = new CKpPreviewView(view, printer);
    QObject::connect(preview, &CKpPreviewView::paintRequested, preview, [paint](QPrinter *p) { paint(p); });
    // The preview paints on the printer, which has no owner of its own, so it is freed when the
    // preview is destroyed.
    QObject::connect(preview, &QObject::destroyed, [printer] { delete printer; });
    preview->SetPrintHandler(std::move(print));
    frame->ShowPreview(preview);
    return 1;
}
