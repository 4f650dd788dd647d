// A short-message gateway on loopback for tests: unscrambles every request and answers scripted codes.
#pragma once

#include "core/devices/SmsClient.h"
#include "tests/common/HttpTestServer.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QThread>
#include <gtest/gtest.h>

#include <deque>
#include <initializer_list>
#include <mutex>

namespace kp::test {

// Plays the gateway's side of the short-message exchange on a loopback HTTP server. A test scripts
// replies and delays with the setters, answer() picks one by the end of the request's target, and
// calls() later decodes the requests the server recorded. The scripted replies and delays are
// guarded by mx, so they can be changed while requests come in.
class SmsGateway
{
public:
    SmsGateway()
        : server([this](const HttpTestServer::Request &r) { return answer(r); })
    {
    }
    bool start() { return server.start(); }

    struct Call
    {
        QString page;
        QStringList fields;
    };
    // Decodes the recorded requests anew each time, on a copy of each body; scrambling a second
    // time restores the text. The page is what follows the last slash: "/kpm/acctCheck.asp" gives
    // "acctCheck.asp". A malformed request fails the test but stays in the list.
    QList<Call> calls() const
    {
        QList<Call> out;
        for (const HttpTestServer::Request &r : server.requests()) {
            QByteArray b = r.body;
            ScrambleSmsBody(b);
            Call c;
            c.page = QString::fromLatin1(r.target.mid(r.target.lastIndexOf('/') + 1));
            EXPECT_TRUE(ParseSmsRequest(b, c.fields));
            EXPECT_TRUE(r.target.startsWith("/kpm/"));
            out << c;
        }
        return out;
    }
    QList<Call> calls(const QString &page) const
    {
        QList<Call> out;
        for (const Call &c : calls())
            if (c.page == page)
                out << c;
        return out;
    }
    // The reply of "acctCheck.asp", given after delayMs.
    void setCheckReply(const QByteArray &r, int delayMs = 0)
    {
        std::lock_guard<std::mutex> lk(mx);
        checkReply = r;
        checkDelayMs = delayMs;
    }
    // The replies of the other pages, one each, in order; "0" once they are used up.
    void queueSendCodes(std::initializer_list<const char *> codes)
    {
        // Codes are added behind those still waiting; an earlier list is not replaced.
        std::lock_guard<std::mutex> lk(mx);
        for (const char *c : codes)
            sendCodes.push_back(c);
    }
    // A pause before each reply of the other pages.
    void setSendDelay(int ms)
    {
        std::lock_guard<std::mutex> lk(mx);
        sendDelayMs = ms;
    }
    int status = 200;

    HttpTestServer server;

private:
    // Account checks leave the queue alone. With "1" and "2" queued, a send, a check and two more
    // sends get "1", the check reply, "2" and "0".
    HttpTestServer::Response answer(const HttpTestServer::Request &r)
    {
        HttpTestServer::Response res;
        res.status = status;
        int delay = 0;
        {
            std::lock_guard<std::mutex> lk(mx);
            if (r.target.endsWith("acctCheck.asp")) {
                res.body = checkReply;
                delay = checkDelayMs;
            } else {
                delay = sendDelayMs;
                if (!sendCodes.empty()) {
                    res.body = sendCodes.front();
                    sendCodes.pop_front();
                } else {
                    res.body = "0";
                }
            }
        }
        // Sleeps after the lock is released, so a slow reply does not hold up the setters or other
        // requests.
        if (delay)
            QThread::msleep(delay);
        return res;
    }
    std::mutex mx;
    QByteArray checkReply = "0|100|5";
    int checkDelayMs = 0;
    int sendDelayMs = 0;
    std::deque<QByteArray> sendCodes;
};

} // namespace kp::test
