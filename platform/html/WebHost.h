// The object of the host that the bridge script of a page talks to over the web channel.
#pragma once

#include <QObject>

namespace kp::html {

class WebDocument;

class WebHost : public QObject
{
    Q_OBJECT
public:
    explicit WebHost(WebDocument *doc, QObject *parent = nullptr);
    void bind(WebDocument *doc) { m_doc = doc; }
    Q_INVOKABLE void navigate(const QString &url);
    Q_INVOKABLE void refuse(const QString &url);
    // The page written last has drawn its first frame.
    Q_INVOKABLE void framed();

private:
    WebDocument *m_doc;
};

} // namespace kp::html
