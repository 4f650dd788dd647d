// The node of the in-memory page document (shared by the document and its markup reader).
#pragma once

#include "platform/html/DomDocument.h"

#include <QList>
#include <QPair>
#include <QString>
#include <string_view>

namespace kp::html {

// Attribute names repeat all over a page: one shared text per lower-case name (per thread; the
// reference holds until the next call).
const QString &domSharedAttrName(std::u16string_view lower);

struct DomDocument::Node
{
    enum Kind { Document, Element, Text, Comment };
    Kind kind = Element;
    QString tag;                              // lower case
    QList<QPair<QString, QString>> attrs;     // names lower case, in markup order
    QString text;                             // text and comment nodes
    Node *parent = nullptr;
    QList<Node *> children;
    HtmlElemMetrics metrics;
    HtmlElem id = 0;

    int attrIndex(const QString &name) const
    {
        // names of other lengths differ in any case; a name asked in lower case matches as it is kept
        for (int i = 0; i < attrs.size(); ++i)
            if (attrs[i].first.size() == name.size()
                && (attrs[i].first == name || attrs[i].first.compare(name, Qt::CaseInsensitive) == 0))
                return i;
        return -1;
    }
    QString attr(const QString &name) const
    {
        int i = attrIndex(name);
        return i < 0 ? QString() : attrs[i].second;
    }
    void setAttr(const QString &name, const QString &value)
    {
        int i = attrIndex(name);
        if (i < 0)
            attrs.append({name.toLower(), value});
        else
            attrs[i].second = value;
    }
    void removeAttr(const QString &name)
    {
        int i = attrIndex(name);
        if (i >= 0)
            attrs.removeAt(i);
    }
    void detach()
    {
        if (parent)
            parent->children.removeOne(this);
        parent = nullptr;
    }
    void append(Node *c)
    {
        c->detach();
        c->parent = this;
        children.append(c);
    }
    void insertBefore(Node *c, Node *ref)
    {
        c->detach();
        c->parent = this;
        int i = children.indexOf(ref);
        children.insert(i < 0 ? children.size() : i, c);
    }
    bool attached() const
    {
        const Node *n = this;
        while (n->parent)
            n = n->parent;
        return n->kind == Document;
    }
};

} // namespace kp::html
