/*
 * Fills the widget with a single browser and, on the initial update, sets the title before loading
 * the address in m_strPageUrl.
 */
#include "core/views/NormalHtmlView.h"

#include "core/base/KpCatalog.h"
#include "core/base/KpFrame.h"

#include <QUrl>
#include <QVBoxLayout>
#include <QWebEngineView>

CNormalHtmlView::CNormalHtmlView(QWidget *parent) : QWidget(parent), m_pBrowser(new QWebEngineView(this))
{
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(m_pBrowser);
}

void CNormalHtmlView::OnInitialUpdate()
{
    // Without view attributes the title stays unset here, but the page still loads.
    if (const _VIEW_ATTR_ *va = KP_GetViewAttr(m_nDOID))
        KP_SetViewTitle(this, va->caption);
    if (CKpFrame *f = CKpFrame::instance())
        f->update();
    m_pBrowser->load(QUrl(m_strPageUrl));
}
