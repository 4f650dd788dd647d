// The background short-message sender: the queue of (text, name, number) triples and the thread
// that sends them one request each, reporting to the top bar and the main window.
#pragma once

#include <QObject>
#include <QStringList>

// Appends whole triples (text, recipient's name, mobile number) to the queue.
void EnqueueSms(const QStringList &texts);
// Moves the whole queue into texts (emptied first).
void DrainSmsQueue(QStringList &texts);
// Asks the running sender to stop after what is queued.
void StopSmsSender();
// 1 while no sender runs.
int IsSmsSenderStopped();
// Starts a sender thread reporting to topBar (and the main window); the flags are cleared first.
void StartSmsSender(QObject *topBar);
// Waits until every sender thread has ended (for the exit, after the stopped flag); a failure text
// a sender still shows is let through.
void JoinSmsSenders();
// Asks the sender to stop, waits in 500 ms steps until it has, then waits for its thread.
void StopSmsSenderAndWait();
// The thread procedure; 0.
quint32 SmsSenderThread(QObject *topBar);
// Puts the sender's functions on the core's service table (done when the library loads).
void KP_InstallSmsServices();
