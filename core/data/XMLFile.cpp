/*
 * Loads XML into a Qt DOM tree and finds nodes or attribute texts in it. Both loaders, from a
 * string and from a file, go through loadInto, which replaces the caller's document only after a
 * successful parse. Lookups return 1 or 0 and clear their output first, so a failed call leaves no
 * earlier result behind.
 */
#include "core/data/XMLFile.h"
#include "platform/win/MessageBoxService.h"
#include <QDomElement>
#include <QDomNamedNodeMap>
#include <QFile>

namespace {
// MSXML's code for a document that is not well-formed; Qt gives no codes of its own.
constexpr quint32 kXmlParseErrorCode = 0xC00CE504;

int loadInto(QDomDocument **doc, const QByteArray *bytes, const QString *text)
{
    if (!doc)
        return 0;
    // Parsing goes into a separate document so that a failure leaves *doc intact.
    auto *fresh = new QDomDocument;
    QString reason;
    int line = 0, column = 0;
    // Raw bytes take precedence over text; given bytes, the parser can work out the encoding
    // itself.
    const bool ok = bytes ? fresh->setContent(*bytes, &reason, &line, &column)
                          : fresh->setContent(*text, &reason, &line, &column);
    if (!ok) {
        kp::win::MessageBoxService::show(QString::asprintf("Error 0x%.8X on line %d, position %d\r\nReason: %s",
                                                           unsigned(kXmlParseErrorCode), line, column,
                                                           qUtf8Printable(reason)),
                                         QStringLiteral("Error Loading XML"), MB_OK | MB_ICONWARNING);
        delete fresh;
        return 0;
    }
    delete *doc;
    *doc = fresh;
    return 1;
}

bool hasAttrValue(const QDomNode &node, const QString &attrName, const QString &value)
{
    if (!node.isElement())
        return false;
    const QDomElement e = node.toElement();
    // attribute() yields an empty string for a missing attribute, so without hasAttribute a search
    // for an empty value would match elements that lack it.
    return e.hasAttribute(attrName) && e.attribute(attrName) == value;
}
} // namespace

CXMLFile::CXMLFile() = default;

CXMLFile::~CXMLFile()
{
    delete m_pDoc;
}

int LoadXmlDocFile(const QString &path, QDomDocument **doc)
{
    QFile f(path);
    QByteArray bytes;
    if (f.open(QIODevice::ReadOnly))
        bytes = f.readAll();
    // A missing file reports like an empty document.
    return loadInto(doc, &bytes, nullptr);
}

int CXMLFile::LoadXml(const QString &xml)
{
    return loadInto(&m_pDoc, nullptr, &xml);
}

int CXMLFile::FindNodeByAttr(const QDomNode &start, const QString &attrName, const QString &value, int recursive,
                             QDomNode &found)
{
    // Cleared before start is read, so the two must be different objects.
    found = QDomNode();
    QDomNode node = start;
    if (node.isNull()) {
        if (!m_pDoc)
            return 0;
        node = m_pDoc->documentElement();
        if (node.isNull())
            return 0;
    }
    if (hasAttrValue(node, attrName, value)) {
        found = node;
        return 1;
    }
    for (QDomNode child = node.firstChild(); !child.isNull(); child = child.nextSibling()) {
        if (recursive) {
            // The child is never null here, so the recursion cannot fall back to the document
            // root.
            if (FindNodeByAttr(child, attrName, value, 1, found))
                return 1;
        } else if (hasAttrValue(child, attrName, value)) {
            found = child;
            return 1;
        }
    }
    return 0;
}

int GetNodeAttrText(QString &out, const QDomNode &node, const QString &attrName)
{
    out.clear();
    if (node.isNull())
        return 0;
    const QDomNamedNodeMap attrs = node.attributes();
    // A node that is no element has an empty attribute map, so it ends in the null test below.
    const QDomNode attr = attrs.namedItem(attrName);
    if (attr.isNull() || !attr.isAttr())
        return 0;
    out = attr.nodeValue();
    return 1;
}

int GetElemAttr(const QDomNode &node, const QString &attrName, QString &out)
{
    out.clear();
    if (!node.isElement())
        return 0;
    const QDomElement e = node.toElement();
    // Separates a missing attribute (0) from one that is present with an empty value (1).
    if (!e.hasAttribute(attrName))
        return 0;
    out = e.attribute(attrName);
    return 1;
}
