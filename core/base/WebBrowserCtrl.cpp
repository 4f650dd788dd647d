/*
 * Hosts a page document inside a plain child widget and turns the page's events into notification
 * records for the parent widget. CreateBrowser builds the document and connects its events to the
 * virtual On... operations; each fills a record and gives it to notify, which stamps the sender
 * and passes it on. Only the answer to the before-navigate record is used. Page text goes the
 * other way: OpenDoc empties the accumulated text, WriteHtml adds to it and writes the page anew,
 * which has an effect only once the document is ready.
 */
#include "core/base/WebBrowserCtrl.h"

#include <QResizeEvent>
#include <QWebEngineView>

qintptr KP_SendWebCtrlNotify(QWidget *parent, int ctrlId, const _stWebCtrlNotify &notify)
{
    // A null parent, or one that does not implement the interface, gives a null cast and so 0,
    // which lets a navigation go on.
    auto *target = dynamic_cast<CWebCtrlNotifyTarget *>(parent);
    return target ? target->OnWebCtrlNotify(ctrlId, &notify) : 0;
}

CWebBrowserCtrl::CWebBrowserCtrl() = default;

CWebBrowserCtrl::~CWebBrowserCtrl() { delete m_pDoc; }

int CWebBrowserCtrl::CreateBrowser(QWidget *parent, const QRect &rect)
{
    // A second call reports success but ignores the new parent and rectangle.
    if (m_pDoc)
        return 1;
    setParent(parent);
    setGeometry(rect);
    setProperty("ctrlId", IDC_WEBBROWSER);
    m_pDoc = new kp::html::WebDocument(this);
    if (!m_pDoc->view()) {
        // Deleting the document also nulls the guarded pointer, so a later call can start over.
        delete m_pDoc;
        return 0;
    }
    m_pDoc->view()->setGeometry(0, 0, rect.width(), rect.height());
    m_pDoc->view()->setProperty("ctrlId", AFX_IDW_PANE_FIRST);
    KP_ConnectDocEvents(m_pDoc.data(), this);
    show();
    // Wait for the blank document.
    return m_pDoc->waitReady() ? 1 : 0;
}

void CWebBrowserCtrl::NavigateBlank()
{
    if (m_pDoc)
        m_pDoc->navigateBlank();
}

kp::html::HtmlDocument *KP_ReadyDoc(kp::html::WebDocument *doc)
{
    return doc && doc->isReady() ? doc : nullptr;
}

// The accumulated text is dropped in both cases; a document that is not ready is waited for
// instead of being sent to the blank page.
void KP_OpenDoc(kp::html::WebDocument *doc, QString &written)
{
    if (!doc)
        return;
    written.clear();
    if (!doc->isReady()) {
        doc->waitReady();
        return;
    }
    doc->navigateBlank();
}

void KP_WriteDoc(kp::html::WebDocument *doc, QString &written, const QString &html)
{
    if (!KP_ReadyDoc(doc))
        return;
    // The whole text is written each time: after OpenDoc, writing "a" and then "b" passes "a" and
    // then "ab" to writePage.
    written += html;
    doc->writePage(written);
}

kp::html::HtmlDocument *CWebBrowserCtrl::GetHtmlDoc() const { return KP_ReadyDoc(m_pDoc); }

void CWebBrowserCtrl::OpenDoc() { KP_OpenDoc(m_pDoc, m_strWritten); }

void CWebBrowserCtrl::WriteHtml(const QString &html) { KP_WriteDoc(m_pDoc, m_strWritten, html); }

qintptr CWebBrowserCtrl::notify(int code, const _stWebCtrlNotify &n)
{
    QWidget *parent = parentWidget();
    if (!parent)
        return 0;
    _stWebCtrlNotify rec = n;
    rec.hdr.hwndFrom = this;
    rec.hdr.idFrom = m_nCtrlId;
    rec.hdr.code = code;
    rec.strHeaders.clear();
    return KP_SendWebCtrlNotify(parent, m_nCtrlId, rec);
}

_stWebCtrlNotify KP_UrlNotify(const QString &url)
{
    _stWebCtrlNotify n;
    n.strUrl = url;
    return n;
}

_stWebCtrlNotify KP_TextNotify(const QString &text)
{
    _stWebCtrlNotify n;
    n.strText = text;
    return n;
}

_stWebCtrlNotify KP_ProgressNotify(long progress, long progressMax)
{
    _stWebCtrlNotify n;
    n.nProgress = progress;
    n.nProgressMax = progressMax;
    return n;
}

bool CWebBrowserCtrl::OnBeforeNavigate2(QString url, QString frame, QByteArray postData, quint32 postLen, QString)
{
    _stWebCtrlNotify n;
    n.strUrl = url;
    n.strFrame = frame;
    // The record points into postData's own buffer, so a receiver must copy the bytes it wants to
    // keep after the notification.
    n.pPostData = postData.isEmpty() ? nullptr : postData.constData();
    n.dwPostLen = postLen;
    return notify(WBN_BEFORENAVIGATE, n) != 0;
}

void CWebBrowserCtrl::OnDocumentComplete(QString url)
{
    notify(WBN_DOCUMENTCOMPLETE, KP_UrlNotify(url));
}

void CWebBrowserCtrl::OnDownloadBegin() { notify(WBN_DOWNLOADBEGIN, {}); }

void CWebBrowserCtrl::OnProgressChange(long progress, long progressMax)
{
    notify(WBN_PROGRESSCHANGE, KP_ProgressNotify(progress, progressMax));
}

void CWebBrowserCtrl::OnDownloadComplete() { notify(WBN_DOWNLOADCOMPLETE, {}); }

void CWebBrowserCtrl::OnNavigateComplete2(QString url)
{
    notify(WBN_NAVIGATECOMPLETE, KP_UrlNotify(url));
}

void CWebBrowserCtrl::OnStatusTextChange(QString text)
{
    notify(WBN_STATUSTEXTCHANGE, KP_TextNotify(text));
}

void CWebBrowserCtrl::OnTitleChange(QString text)
{
    notify(WBN_TITLECHANGE, KP_TextNotify(text));
}

void CWebBrowserCtrl::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    if (m_pDoc && m_pDoc->view()) {
        m_pDoc->view()->setGeometry(0, 0, e->size().width(), e->size().height());
        m_pDoc->view()->update();
    }
}

void ReplaceCtrlWithBrowser(QWidget *pDlg, CWebBrowserCtrl *pBrowser)
{
    if (!pDlg || !pBrowser)
        return;
    QWidget *item = nullptr;
    for (QWidget *w : pDlg->findChildren<QWidget *>()) {
        // The browser carries the same "ctrlId" once it is created, so it must be left out of the
        // search.
        if (w != pBrowser && w->property("ctrlId").toInt() == IDC_WEBBROWSER) {
            item = w;
            break;
        }
    }
    if (!item)
        return;
    // The item may lie deeper than a direct child, so its corner is mapped to the dialog; this
    // must happen before the item is deleted.
    const QRect rect(item->mapTo(pDlg, QPoint(0, 0)), item->size());
    delete item;
    pBrowser->CreateBrowser(pDlg, rect);
}
