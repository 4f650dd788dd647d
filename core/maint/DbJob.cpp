/*
 * Runs a job record's work on one thread at a time and supplies the progress text and the server
 * database test.
 */
#include "core/maint/DbJob.h"

#include "core/data/KpGlobals.h"

int _stDbJob::Start(std::function<void(_stDbJob *)> work)
{
    if (m_running.exchange(1))
        return 0;
    // A finished worker is still joinable, and assigning to a joinable std::thread calls
    // std::terminate.
    if (m_worker.joinable())
        m_worker.join();
    m_worker = std::thread([this, work = std::move(work)] {
        work(this);
        m_running = 0;
    });
    return 1;
}

void _stDbJob::Join()
{
    if (m_worker.joinable() && m_worker.get_id() != std::this_thread::get_id())
        m_worker.join();
}

QString KP_JobProgress(const QString &line, quint16 &dots, const QString &busy)
{
    if (dots > 6) {
        dots = 0;
        return busy;
    }
    ++dots;
    return line + QStringLiteral("·");
}

bool KP_IsServerDb()
{
    return g_nDbKind != 0 && g_nRunMode != 0;
}
