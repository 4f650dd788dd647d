// An XML document with lookups by attribute, over Qt's DOM.
#pragma once
#include <QDomDocument>
#include <QDomNode>
#include <QString>

class CXMLFile
{
public:
    CXMLFile();
    virtual ~CXMLFile();
    CXMLFile(const CXMLFile &) = delete;
    CXMLFile &operator=(const CXMLFile &) = delete;

    // Loads the text into a new document; on a parse error shows the error box and keeps the old one.
    int LoadXml(const QString &xml);
    // Without a start node the search starts at the root element. Recursive: the first match in
    // document order (the start node included); otherwise the start node, then its direct children.
    int FindNodeByAttr(const QDomNode &start, const QString &attrName, const QString &value, int recursive,
                       QDomNode &found);

    QDomDocument *m_pDoc = nullptr; // null until a load succeeded
};

// Loads a file into a new document stored in *doc (the old one is deleted); on a parse error shows
// the error box and leaves *doc as it was.
int LoadXmlDocFile(const QString &path, QDomDocument **doc);
// The text of the node's named attribute; 0 (and an empty text) when it has none.
int GetNodeAttrText(QString &out, const QDomNode &node, const QString &attrName);
// The same for an element; out is empty when the node is no element.
int GetElemAttr(const QDomNode &node, const QString &attrName, QString &out);
