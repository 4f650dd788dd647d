/*
 * Routes message boxes to a script that records each one and picks its answer, with
 * failOnMessageBox() as the last resort. The mutex guards the queue and the record, as boxes and
 * queries may come from different threads.
 */
#include "tests/common/MessageBoxScript.h"

#include <gtest/gtest.h>

namespace kp::test {

using kp::win::MessageBoxRequest;
using kp::win::MessageBoxService;

int failOnMessageBox(const MessageBoxRequest &req)
{
    ADD_FAILURE() << "unexpected message box: caption \"" << req.caption.toStdString() << "\", text \""
                  << req.text.toStdString() << "\", type 0x" << std::hex << req.type;
    // ADD_FAILURE does not stop the test, so the code under test still needs an answer to go on.
    return req.defaultAnswer();
}

// Keeps the former responder before replacing it, so scripts can nest if they end in reverse
// order.
MessageBoxScript::MessageBoxScript() : m_previous(MessageBoxService::responder())
{
    MessageBoxService::setResponder([this](const MessageBoxRequest &r) { return respond(r); });
}

MessageBoxScript::~MessageBoxScript()
{
    // Put back first, because the installed lambda holds this object's address.
    MessageBoxService::setResponder(m_previous);
    QMutexLocker lock(&m_mutex);
    EXPECT_TRUE(m_answers.isEmpty()) << m_answers.size() << " scripted message box answer(s) not used";
}

MessageBoxScript &MessageBoxScript::answer(int id)
{
    QMutexLocker lock(&m_mutex);
    m_answers.append(id);
    return *this;
}

MessageBoxScript &MessageBoxScript::answerRest(int id)
{
    QMutexLocker lock(&m_mutex);
    m_rest = id;
    return *this;
}

int MessageBoxScript::respond(const MessageBoxRequest &req)
{
    QMutexLocker lock(&m_mutex);
    m_shown.append(req);
    if (!m_answers.isEmpty())
        return m_answers.takeFirst();
    // Tests whether a value was set, so answerRest(0) counts as well.
    if (m_rest)
        return *m_rest;
    lock.unlock();
    return failOnMessageBox(req);
}

QList<MessageBoxRequest> MessageBoxScript::shown() const
{
    QMutexLocker lock(&m_mutex);
    return m_shown;
}

int MessageBoxScript::count() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_shown.size());
}

MessageBoxRequest MessageBoxScript::last() const
{
    QMutexLocker lock(&m_mutex);
    return m_shown.isEmpty() ? MessageBoxRequest{} : m_shown.last();
}

QStringList MessageBoxScript::texts() const
{
    QMutexLocker lock(&m_mutex);
    QStringList out;
    for (const MessageBoxRequest &r : m_shown)
        out.append(r.text);
    return out;
}

} // namespace kp::test
