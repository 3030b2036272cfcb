/*
 * Runs posted jobs one by one on a single thread; after a stop, jobs still queued are called with
 * cancelled set, and the thread ends once the queue is empty.
 */
#include "pdf_worker.h"

namespace wren {

PdfWorker::PdfWorker()
    : m_thread([this] { loop(); })
{
}

PdfWorker::~PdfWorker()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void PdfWorker::post(std::function<void(bool cancelled)> job)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_stop) {
            m_jobs.push_back(std::move(job));
            // A moved-from std::function has no specified state, so null marks the job as queued.
            job = nullptr;
        }
    }
    if (job) {
        job(true);
        return;
    }
    m_wake.notify_one();
}

void PdfWorker::loop()
{
    for (;;) {
        std::function<void(bool cancelled)> job;
        bool cancelled = false;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
            if (m_jobs.empty()) {
                return;
            }
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
            cancelled = m_stop;
        }
        // Jobs run outside the lock, so post never waits for one.
        job(cancelled);
    }
}

} // namespace wren
