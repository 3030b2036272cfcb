#pragma once

#include "pdf_error.h"

#include <QFuture>
#include <QPromise>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>

namespace wren {

// One thread that runs a document's jobs first in, first out. PDF libraries are
// not safe to call on one document from several threads, so every call for a
// document goes through its worker.
class PdfWorker
{
public:
    PdfWorker();
    // Fails the jobs still queued with PdfError::Kind::closed, raises the stop
    // flag for the running one and waits for it to end.
    ~PdfWorker();

    PdfWorker(const PdfWorker &) = delete;
    PdfWorker &operator=(const PdfWorker &) = delete;

    // Queues `job`; its result or exception arrives through the future.
    template<typename Job>
    auto run(Job job) -> QFuture<std::invoke_result_t<Job>>
    {
        using Result = std::invoke_result_t<Job>;
        auto promise = std::make_shared<QPromise<Result>>();
        QFuture<Result> future = promise->future();
        promise->start();
        post([promise, job = std::move(job)](bool cancelled) mutable {
            try {
                if (cancelled) {
                    throw PdfError(PdfError::Kind::closed);
                }
                promise->addResult(job());
            } catch (...) {
                promise->setException(std::current_exception());
            }
            promise->finish();
        });
        return future;
    }

    // Raised when the worker is being torn down; long jobs poll it to stop early.
    const std::atomic_bool &stopFlag() const { return m_stop; }

private:
    void post(std::function<void(bool cancelled)> job);
    void loop();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void(bool cancelled)>> m_jobs;
    std::atomic_bool m_stop = false;
    std::thread m_thread;
};

} // namespace wren
