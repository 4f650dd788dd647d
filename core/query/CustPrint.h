// Custom print layouts: an XML file that places fixed texts and page values freely on the paper,
// with repeated lines for the rows of a detail table.
#pragma once

#include "core/query/AdvPrintSetup.h"
#include "core/query/PrintCtx.h"

#include <QDomElement>
#include <QList>
#include <memory>

class CXMLFile;

struct _stCustPrintParam
{
    CDC *pDC = nullptr;               // set by the caller before each walk
    QString layoutPath;
    _stAdvPrintSetup *pSetup = nullptr;
    kp::html::HtmlDocument *pDoc = nullptr;
};

class CCustPrint
{
public:
    CCustPrint();
    ~CCustPrint();

    // 1 loaded (printer and paper written into the setup), 0 after a message.
    int LoadLayout(const _stCustPrintParam *param);
    // Walks the layout: records where pages break and draws the items of page nPage when the device
    // context is printing. result: the number of pages. 1, or 0 after a message.
    int PrintPage(int nPage, int &result);
    // The layout file a path names: "/..." as it is, any other path inside the application folder.
    static QString LayoutFilePath(const QString &path);
    // The device context of the next walks.
    void SetDC(CDC *dc) { m_param.pDC = dc; }

    int preview = 1;
    // Page margins, item defaults (twips), default font.
    int pageLeft = 0, pageTop = 0, pageRight = 0, pageBottom = 0;
    int defLeft = 0, defTop = 0, defRight = 0, defBottom = 0;
    int defWeight = 300, defHeight = 200;
    QString defFace, defAlign, defValign;
    int paperWidth = 0, paperHeight = 0;   // twips

private:
    struct Item
    {
        QString src, content;
        int left = 0, top = 0, right = 0, bottom = 0, colWidth = -1, weight = 0, height = 0;
        QString face, align;
    };
    int readContent(const QDomElement &e, const QString &suffix, Item &it);
    void readLayout(const QDomElement &e, Item &it);
    int layoutItem(const QDomElement &e, const QString &suffix, int &height, int &x, bool draw);
    int measureLine(const QDomElement &first, const QString &suffix, int &lineHeight);
    void breakTest();
    int printItem(const QDomElement &e, const QString &suffix, bool lineStarted = false);
    int printDetailItem(const QDomElement &e);

    _stCustPrintParam m_param;
    std::unique_ptr<CXMLFile> m_xml;
    _stPrintTextBlock m_block;
    int m_x = 0, m_y = 0, m_lineHeight = 0;
    int m_item = 0, m_page = 1, m_drawPage = 0;
};
