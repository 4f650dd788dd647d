// Scripted answers for message boxes in tests.
//
// Every test program starts with a strict responder: any box fails the test (and is answered with its
// default button). A MessageBoxScript in scope takes its place, records each box and gives the answers
// queued with answer(); a box beyond the queue fails the test unless answerRest() was given.
// On leaving scope it fails the test when queued answers were not used, and puts back the one before it.
#pragma once
#include "platform/win/MessageBoxService.h"

#include <QList>
#include <QMutex>
#include <optional>

namespace kp::test {

class MessageBoxScript {
public:
    MessageBoxScript();
    ~MessageBoxScript();
    MessageBoxScript(const MessageBoxScript &) = delete;
    MessageBoxScript &operator=(const MessageBoxScript &) = delete;

    // Queue the answer of the next box.
    MessageBoxScript &answer(int id);
    // Answer every box beyond the queue with id instead of failing.
    MessageBoxScript &answerRest(int id);

    QList<kp::win::MessageBoxRequest> shown() const;
    int count() const;
    // The last box shown (empty request when none).
    kp::win::MessageBoxRequest last() const;
    // Texts of all boxes shown, in order.
    QStringList texts() const;

private:
    int respond(const kp::win::MessageBoxRequest &req);

    mutable QMutex m_mutex;
    QList<int> m_answers;
    std::optional<int> m_rest;
    QList<kp::win::MessageBoxRequest> m_shown;
    kp::win::MessageBoxService::Responder m_previous;
};

// The strict responder that test_main installs.
int failOnMessageBox(const kp::win::MessageBoxRequest &req);

} // namespace kp::test
