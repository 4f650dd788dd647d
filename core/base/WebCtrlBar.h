// A dockable bar of the main frame whose client area is a browser page written by the program; base of the
// top bar and of the left navigation bar.
#pragma once

#include "core/base/WebBrowserCtrl.h"

#include <QDockWidget>
#include <QMainWindow>
#include <QPointer>
#include <QRect>

class QRubberBand;

// Bar styles (the old control-bar flags).
inline constexpr unsigned CBRS_ALIGN_LEFT = 0x1000;
inline constexpr unsigned CBRS_ALIGN_TOP = 0x2000;
inline constexpr unsigned CBRS_ALIGN_RIGHT = 0x4000;
inline constexpr unsigned CBRS_ALIGN_BOTTOM = 0x8000;
inline constexpr unsigned CBRS_BORDER_RIGHT = 0x0400;
inline constexpr unsigned CBRS_HIDE_INPLACE = 0x0008;
inline constexpr unsigned CBRS_SIZE_DYNAMIC = 0x0004;
inline constexpr unsigned CBRS_SIZE_FIXED = 0x0002;

class CWebCtrlBar : public QDockWidget
{
    Q_OBJECT
public:
    static constexpr int kBarHeight = 86;
    static constexpr int kDefaultWidth = 220;
    static constexpr int kSplitter = 5;

    // The command text of a navigation address, or empty when the address passes ("javascript:",
    // "about:blank").
    static QString CommandOf(const QString &url, bool *pass);

    CWebCtrlBar();
    ~CWebCtrlBar() override;

    // Makes the bar in the frame (docked by its style: top or bottom horizontal, else left) with its browser.
    virtual int Create(QMainWindow *pParentWnd, unsigned nIDTemplate, unsigned nStyle, unsigned nID);
    // Size the frame's layout gives the bar.
    QSize CalcFixedLayout(bool bStretch, bool bHorz) const;
    bool IsHorz() const { return (m_nStyle & (CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM)) != 0; }

    void NavigateBlank();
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
    QMainWindow *frame() const { return m_pFrame; }
    unsigned barId() const { return m_nID; }

    // Splitter state (vertical bars).
    QRect m_rcSplitter;
    QRect m_rcTracker;
    int m_bDragging = 0;
    int m_nDragX = 0;
    int m_nWidth = -1;
    QPointer<QWidget> m_hWndFocus;
    QRect m_rcBar;

    // Mouse handling of the splitter strip, in the bar's client coordinates.
    void OnLButtonDown(const QPoint &pt);
    void OnMouseMove(const QPoint &pt);
    void OnLButtonUp(const QPoint &pt);
    bool OnSetCursor(const QPoint &pt);

protected:
    void resizeEvent(QResizeEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;

private:
    qintptr notify(int code, const _stWebCtrlNotify &n);
    void drawTracker();
    void applySize();

    QPointer<QMainWindow> m_pFrame;
    QPointer<kp::html::WebDocument> m_pDoc;
    QWidget *m_pClient = nullptr;
    QWidget *m_pStrip = nullptr;
    QRubberBand *m_pTracker = nullptr;
    unsigned m_nStyle = 0;
    unsigned m_nID = 0;
    QString m_strWritten;
};
