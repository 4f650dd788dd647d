#include "core/app/WebBrowserCtrl.h"

#include <QResizeEvent>
#include <QWebEngineView>

qintptr KP_SendWebCtrlNotify(QWidget *parent, int ctrlId, const _stWebCtrlNotify &notify)
{
    auto *target = dynamic_cast<CWebCtrlNotifyTarget *>(parent);
    return target ? target->OnWebCtrlNotify(ctrlId, &notify) : 0;
}

CWebBrowserCtrl::CWebBrowserCtrl() = default;

CWebBrowserCtrl::~CWebBrowserCtrl() { delete m_pDoc; }

int CWebBrowserCtrl::CreateBrowser(QWidget *parent, const QRect &rect)
{
    if (m_pDoc)
        return 1;
    setParent(parent);
    setGeometry(rect);
    setProperty("ctrlId", IDC_WEBBROWSER);
    m_pDoc = new kp::html::WebDocument(this);
    if (!m_pDoc->view()) {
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

kp::html::HtmlDocument *CWebBrowserCtrl::GetHtmlDoc() const
{
    return m_pDoc && m_pDoc->isReady() ? m_pDoc.data() : nullptr;
}

void CWebBrowserCtrl::OpenDoc()
{
    if (!m_pDoc)
        return;
    m_strWritten.clear();
    if (!m_pDoc->isReady()) {
        m_pDoc->waitReady();
        return;
    }
    m_pDoc->navigateBlank();
}

void CWebBrowserCtrl::WriteHtml(const QString &html)
{
    if (!GetHtmlDoc())
        return;
    // The document holds everything written since it was opened.
    m_strWritten += html;
    m_pDoc->writePage(m_strWritten);
}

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

bool CWebBrowserCtrl::OnBeforeNavigate2(QString url, QString frame, QByteArray postData, quint32 postLen, QString)
{
    _stWebCtrlNotify n;
    n.strUrl = url;
    n.strFrame = frame;
    n.pPostData = postData.isEmpty() ? nullptr : postData.constData();
    n.dwPostLen = postLen;
    return notify(WBN_BEFORENAVIGATE, n) != 0;
}

void CWebBrowserCtrl::OnDocumentComplete(QString url)
{
    _stWebCtrlNotify n;
    n.strUrl = url;
    notify(WBN_DOCUMENTCOMPLETE, n);
}

void CWebBrowserCtrl::OnDownloadBegin() { notify(WBN_DOWNLOADBEGIN, {}); }

void CWebBrowserCtrl::OnProgressChange(long progress, long progressMax)
{
    _stWebCtrlNotify n;
    n.nProgress = progress;
    n.nProgressMax = progressMax;
    notify(WBN_PROGRESSCHANGE, n);
}

void CWebBrowserCtrl::OnDownloadComplete() { notify(WBN_DOWNLOADCOMPLETE, {}); }

void CWebBrowserCtrl::OnNavigateComplete2(QString url)
{
    _stWebCtrlNotify n;
    n.strUrl = url;
    notify(WBN_NAVIGATECOMPLETE, n);
}

void CWebBrowserCtrl::OnStatusTextChange(QString text)
{
    _stWebCtrlNotify n;
    n.strText = text;
    notify(WBN_STATUSTEXTCHANGE, n);
}

void CWebBrowserCtrl::OnTitleChange(QString text)
{
    _stWebCtrlNotify n;
    n.strText = text;
    notify(WBN_TITLECHANGE, n);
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
        if (w != pBrowser && w->property("ctrlId").toInt() == IDC_WEBBROWSER) {
            item = w;
            break;
        }
    }
    if (!item)
        return;
    const QRect rect(item->mapTo(pDlg, QPoint(0, 0)), item->size());
    delete item;
    pBrowser->CreateBrowser(pDlg, rect);
}
