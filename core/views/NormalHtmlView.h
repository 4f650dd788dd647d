// The plain page view: a web page or a local page of the application folder shown as a data
// object's view, unchanged and navigating freely (no page commands, no channel to the program).
#pragma once

#include "core/base/KpDOView.h"

#include <QWidget>

class QWebEngineView;

class CNormalHtmlView : public QWidget, public CKpDOView
{
    Q_OBJECT
public:
    explicit CNormalHtmlView(QWidget *parent = nullptr);
    int ViewFamily() const override { return KP_VF_NORMAL_HTML; }
    // The frame's title becomes the object's caption, the main window repaints, the page loads.
    void OnInitialUpdate() override;
    QWebEngineView *Browser() const { return m_pBrowser; }

private:
    QWebEngineView *m_pBrowser;
};
