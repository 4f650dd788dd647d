// The embedded browser: a child window hosting a page document, reporting its events to the parent.
#pragma once

#include "platform/html/WebDocument.h"

#include <QByteArray>
#include <QPointer>
#include <QWidget>

inline constexpr int IDC_WEBBROWSER = 1165;   // the dialog's placeholder item
inline constexpr int AFX_IDW_PANE_FIRST = 0xE900;

// Notification codes.
inline constexpr int WBN_BEFORENAVIGATE = 0;
inline constexpr int WBN_DOCUMENTCOMPLETE = 1;
inline constexpr int WBN_DOWNLOADBEGIN = 2;
inline constexpr int WBN_PROGRESSCHANGE = 3;
inline constexpr int WBN_DOWNLOADCOMPLETE = 4;
inline constexpr int WBN_NAVIGATECOMPLETE = 5;
inline constexpr int WBN_STATUSTEXTCHANGE = 6;
inline constexpr int WBN_TITLECHANGE = 7;

struct _stNotifyHdr
{
    QWidget *hwndFrom = nullptr;
    int idFrom = 0;
    int code = 0;
};

// The event record the browser hosts pass to their parent; it lives only during the notification.
struct _stWebCtrlNotify
{
    _stNotifyHdr hdr;
    QString strUrl;
    QString strFrame;
    const char *pPostData = nullptr;
    quint32 dwPostLen = 0;
    QString strHeaders;   // always empty
    long nProgress = 0;
    long nProgressMax = 0;
    QString strText;
};

// Records of the events that carry one value: an address, a text or a progress.
_stWebCtrlNotify KP_UrlNotify(const QString &url);
_stWebCtrlNotify KP_TextNotify(const QString &text);
_stWebCtrlNotify KP_ProgressNotify(long progress, long progressMax);

// A parent that wants the browser's events implements this (the old WM_NOTIFY); the result of code 0 not 0
// cancels the navigation.
class CWebCtrlNotifyTarget
{
public:
    virtual ~CWebCtrlNotifyTarget() = default;
    virtual qintptr OnWebCtrlNotify(int ctrlId, const _stWebCtrlNotify *notify) = 0;
};

// Sends the record to the parent when it implements CWebCtrlNotifyTarget; 0 otherwise.
qintptr KP_SendWebCtrlNotify(QWidget *parent, int ctrlId, const _stWebCtrlNotify &notify);

class CWebBrowserCtrl : public QWidget
{
    Q_OBJECT
public:
    CWebBrowserCtrl();
    ~CWebBrowserCtrl() override;

    int CreateBrowser(QWidget *parent, const QRect &rect);
    void NavigateBlank();
    // The current document; null without a control.
    kp::html::HtmlDocument *GetHtmlDoc() const;
    void OpenDoc();
    void WriteHtml(const QString &html);

    virtual bool OnBeforeNavigate2(QString url, QString frame, QByteArray postData, quint32 postLen, QString headers);
    virtual void OnDocumentComplete(QString url);
    virtual void OnDownloadBegin();
    virtual void OnProgressChange(long progress, long progressMax);
    virtual void OnDownloadComplete();
    virtual void OnNavigateComplete2(QString url);
    virtual void OnStatusTextChange(QString text);
    virtual void OnTitleChange(QString text);

    kp::html::WebDocument *document() const { return m_pDoc; }
    int ctrlId() const { return m_nCtrlId; }

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    qintptr notify(int code, const _stWebCtrlNotify &n);

    QPointer<kp::html::WebDocument> m_pDoc;
    int m_nCtrlId = IDC_WEBBROWSER;
    QString m_strWritten;   // the text written since OpenDoc
};

// The page services that the browser window and the bars share: the document once it is ready,
// opening it empty, and writing (the document holds everything written since it was opened).
kp::html::HtmlDocument *KP_ReadyDoc(kp::html::WebDocument *doc);
void KP_OpenDoc(kp::html::WebDocument *doc, QString &written);
void KP_WriteDoc(kp::html::WebDocument *doc, QString &written, const QString &html);

// Puts a browser in place of the dialog's item 1165 (a child whose "ctrlId" property is 1165).
void ReplaceCtrlWithBrowser(QWidget *pDlg, CWebBrowserCtrl *pBrowser);

// Connects a page document's events to the eight virtual operations of a host (browser window or bar).
template <typename Host>
void KP_ConnectDocEvents(kp::html::WebDocument *doc, Host *host)
{
    using kp::html::WebDocument;
    doc->setBeforeNavigate([host](const QString &url) {
        return host->OnBeforeNavigate2(url, QString(), QByteArray(), 0, QString());
    });
    QObject::connect(doc, &WebDocument::documentComplete, host, [host](const QString &u) { host->OnDocumentComplete(u); });
    QObject::connect(doc, &WebDocument::downloadBegin, host, [host] { host->OnDownloadBegin(); });
    QObject::connect(doc, &WebDocument::progressChange, host,
                     [host](int p, int m) { host->OnProgressChange(long(p), long(m)); });
    QObject::connect(doc, &WebDocument::downloadComplete, host, [host] { host->OnDownloadComplete(); });
    QObject::connect(doc, &WebDocument::navigateComplete, host, [host](const QString &u) { host->OnNavigateComplete2(u); });
    QObject::connect(doc, &WebDocument::statusTextChange, host, [host](const QString &t) { host->OnStatusTextChange(t); });
    QObject::connect(doc, &WebDocument::titleChange, host, [host](const QString &t) { host->OnTitleChange(t); });
}
