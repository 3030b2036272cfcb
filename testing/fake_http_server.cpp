/*
 * Serves scripted answers over a real local socket, using cpp-httplib on a thread of its own. One
 * dispatch function takes the requests of all registered methods: it copies and records the
 * request, waits while answers are held, picks an answer, waits out its delay and then sends it
 * whole or in chunks. Requests are handled on the library's worker threads while the test scripts
 * and inspects from its own, so the shared state is guarded by one mutex. One condition variable
 * ends both holds and delays, which lets the destructor stop the server without sitting them out.
 */
#include "fake_http_server.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <stdexcept>

namespace wrenly::testing {

std::string FakeHttpServer::Request::header(const std::string &name) const
{
    // Header names compare without regard to case. The first match wins, and a missing header
    // gives an empty string, just like one with an empty value.
    for (const auto &[key, value] : headers) {
        if (key.size() == name.size()
            && std::equal(key.begin(), key.end(), name.begin(), [](char a, char b) {
                   // tolower() is undefined for negative values, which a plain char above 127 can
                   // be, hence the casts.
                   return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
               })) {
            return value;
        }
    }
    return {};
}

std::string FakeHttpServer::Request::param(const std::string &name) const
{
    // Unlike header(), the name must match in case. If a parameter is repeated, which of its
    // values comes back is not specified.
    auto it = params.find(name);
    return it == params.end() ? std::string() : it->second;
}

FakeHttpServer::Response FakeHttpServer::Response::json(const std::string &body, int status)
{
    Response response;
    response.status = status;
    response.body = body;
    return response;
}

FakeHttpServer::Response FakeHttpServer::Response::text(const std::string &body, int status,
                                                        const std::string &contentType)
{
    Response response;
    response.status = status;
    response.body = body;
    response.contentType = contentType;
    return response;
}

FakeHttpServer::FakeHttpServer()
    : m_server(std::make_unique<httplib::Server>())
{
    auto dispatch = [this](const httplib::Request &raw, httplib::Response &out) {
        Request request;
        request.method = raw.method;
        request.path = raw.path;
        request.body = raw.body;
        for (const auto &[key, value] : raw.headers) {
            request.headers.emplace(key, value);
        }
        for (const auto &[key, value] : raw.params) {
            request.params.emplace(key, value);
        }
        for (const auto &[key, file] : raw.files) {
            // Keeps just the content of each part; its file name and content type are dropped.
            request.files.emplace(key, file.content);
        }
        // Taken from the raw target, so the query stays undecoded: "/a?x=%20" gives "x=%20".
        // Without a question mark it stays empty.
        const auto queryStart = raw.target.find('?');
        if (queryStart != std::string::npos) {
            request.query = raw.target.substr(queryStart + 1);
        }
        {
            // Recorded before any hold or delay, so a test can see a request that is still
            // unanswered. The block releases the mutex before waitWhileHeld() locks it again; it
            // is not recursive.
            std::lock_guard lock(m_mutex);
            m_requests.push_back(request);
        }
        if (!waitWhileHeld()) {
            return;
        }
        Response response = answer(request);
        if (response.delayMs > 0 && !sleepUnlessStopping(response.delayMs)) {
            return;
        }
        out.status = response.status;
        for (const auto &[key, value] : response.headers) {
            out.set_header(key, value);
        }
        // Chunks take precedence: once there are any, the response's body is ignored.
        if (response.chunks.empty()) {
            out.set_content(response.body, response.contentType);
            return;
        }
        // The library calls the provider after this function has returned, so the chunks need an
        // owner that outlives it. Shared ownership also keeps copies of the provider from copying
        // the data.
        auto chunks = std::make_shared<std::vector<std::string>>(std::move(response.chunks));
        const int delay = response.chunkDelayMs;
        const bool cut = response.cutAfterChunks;
        const bool endless = response.endless;
        // Each call sends at most one chunk. With chunks "a" and "b" and a delay of 50, the first
        // call writes "a" at once, the second waits 50 ms and writes "b", and the third finds
        // index 2 and finishes.
        auto provide = [this, chunks, delay, cut, endless, index = size_t(0), sent = size_t(0)](size_t,
                                                                                                httplib::DataSink &sink) mutable {
            // Wraps before the end check, so an endless answer reaches neither the cut nor done().
            // The list is not empty here, so index 0 is valid.
            if (endless && index >= chunks->size()) {
                index = 0;
            }
            if (index >= chunks->size()) {
                if (cut) {
                    // Returning false makes the library give up the answer and drop the
                    // connection; done() would end it properly.
                    return false;
                }
                sink.done();
                return true;
            }
            // Counts chunks sent instead of testing index, which goes back to 0 in endless
            // answers: the pause is skipped before the very first chunk alone.
            if (sent++ > 0 && delay > 0 && !sleepUnlessStopping(delay)) {
                return false;
            }
            const std::string &chunk = (*chunks)[index++];
            // A failed write means the client has gone. Answers broken off because the server
            // stops return above and are not counted.
            if (!sink.write(chunk.data(), chunk.size())) {
                std::lock_guard lock(m_mutex);
                ++m_abandonedStreams;
                return false;
            }
            return true;
        };
        if (cut) {
            // A length the chunks never reach: the client knows the body was cut.
            size_t total = 1024;
            // Chunks of 3 and 5 bytes announce 1032, leaving the client 1024 bytes short when the
            // provider gives up.
            for (const std::string &chunk : *chunks) {
                total += chunk.size();
            }
            // The library's provider for a known length takes an extra length argument, which this
            // wrapper drops. The offset is unused too, since provide keeps its own position.
            out.set_content_provider(total, response.contentType,
                                     [provide](size_t offset, size_t, httplib::DataSink &sink) mutable {
                                         return provide(offset, sink);
                                     });
        } else if (response.closeDelimited) {
            out.set_content_provider(response.contentType, std::move(provide));
        } else {
            out.set_chunked_content_provider(response.contentType, std::move(provide));
        }
    };
    // HEAD is answered from the GET route by the library itself.
    const std::string anyPath = ".*";
    // The pattern matches any path, so the choice of answer is left to answer(). A HEAD request
    // arrives here with its own method name, so its answer must be scripted under "HEAD", not
    // "GET".
    m_server->Get(anyPath, dispatch);
    m_server->Post(anyPath, dispatch);
    m_server->Put(anyPath, dispatch);
    m_server->Delete(anyPath, dispatch);
    m_server->Patch(anyPath, dispatch);
    m_server->Options(anyPath, dispatch);
    // Binding comes before the thread starts, so the port is known when the constructor returns. A
    // failure throws while there is no thread yet to join.
    m_port = m_server->bind_to_any_port("127.0.0.1");
    if (m_port <= 0) {
        throw std::runtime_error("fake HTTP server could not bind 127.0.0.1");
    }
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // stop() is ignored until the accept loop runs; wait for it so the
    // destructor can always end the thread.
    for (int waited = 0; !m_server->is_running() && waited < 5000; ++waited) {
        // Polls about once a millisecond for up to 5000 rounds, then goes on even if the loop is
        // not running.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

FakeHttpServer::~FakeHttpServer()
{
    {
        // Set under the mutex so that a handler between testing the flag and going to sleep cannot
        // miss the wake-up that follows.
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    // Wakes held and delayed requests before the join; otherwise the server thread would wait for
    // their handlers to finish.
    m_stopCondition.notify_all();
    m_server->stop();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

QUrl FakeHttpServer::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port));
}

void FakeHttpServer::enqueue(const std::string &method, const std::string &path, Response response)
{
    std::lock_guard lock(m_mutex);
    // Answers for the same method and path pile up in order, whereas setHandler() replaces the
    // earlier handler.
    m_queued[{method, path}].push_back(std::move(response));
}

void FakeHttpServer::setHandler(const std::string &method, const std::string &path, Handler handler)
{
    std::lock_guard lock(m_mutex);
    m_handlers[{method, path}] = std::move(handler);
}

void FakeHttpServer::setFallback(Handler handler)
{
    std::lock_guard lock(m_mutex);
    m_fallback = std::move(handler);
}

std::vector<FakeHttpServer::Request> FakeHttpServer::requests() const
{
    std::lock_guard lock(m_mutex);
    // Returns a copy made under the lock, so the caller can walk through it while more requests
    // come in.
    return m_requests;
}

std::vector<FakeHttpServer::Request> FakeHttpServer::requestsTo(const std::string &path) const
{
    std::lock_guard lock(m_mutex);
    std::vector<Request> matching;
    for (const auto &request : m_requests) {
        // The path carries no query, so "/a?x=1" is found under "/a".
        if (request.path == path) {
            matching.push_back(request);
        }
    }
    return matching;
}

int FakeHttpServer::abandonedStreams() const
{
    std::lock_guard lock(m_mutex);
    return m_abandonedStreams;
}

void FakeHttpServer::clearRequests()
{
    std::lock_guard lock(m_mutex);
    m_requests.clear();
}

FakeHttpServer::Response FakeHttpServer::answer(const Request &request)
{
    Handler handler;
    {
        std::lock_guard lock(m_mutex);
        const auto key = std::make_pair(request.method, request.path);
        auto queued = m_queued.find(key);
        // A used-up queue stays in the map, so finding the key is not enough.
        if (queued != m_queued.end() && !queued->second.empty()) {
            Response response = std::move(queued->second.front());
            queued->second.pop_front();
            return response;
        }
        auto found = m_handlers.find(key);
        if (found != m_handlers.end()) {
            // Copied so that it can be called after the lock is released. A handler may therefore
            // call back into this server, for instance to enqueue, without deadlock, but requests
            // in parallel can run it on several threads at once.
            handler = found->second;
        } else {
            handler = m_fallback;
        }
    }
    if (handler) {
        return handler(request);
    }
    return Response::text("not found", 404);
}

void FakeHttpServer::holdAnswers()
{
    std::lock_guard lock(m_mutex);
    // Affects requests that have yet to pass waitWhileHeld(); those already past it are answered
    // as usual.
    m_holding = true;
}

void FakeHttpServer::releaseAnswers()
{
    {
        std::lock_guard lock(m_mutex);
        m_holding = false;
    }
    // Also wakes requests in a delay, but they test m_stopping alone and go back to sleep for the
    // rest of their time.
    m_stopCondition.notify_all();
}

int FakeHttpServer::heldRequests() const
{
    std::lock_guard lock(m_mutex);
    return m_held;
}

bool FakeHttpServer::waitWhileHeld()
{
    std::unique_lock lock(m_mutex);
    // Raised even when nothing is held. The wait then returns without releasing the mutex, so
    // heldRequests() never sees such a passing request.
    ++m_held;
    m_stopCondition.wait(lock, [this] { return !m_holding || m_stopping; });
    --m_held;
    return !m_stopping;
}

bool FakeHttpServer::sleepUnlessStopping(int ms)
{
    std::unique_lock lock(m_mutex);
    // wait_for() returns the predicate's value: true when stopping, false when the time ran out.
    // Negated, true means the full delay has passed and the answer may go on.
    return !m_stopCondition.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stopping; });
}

} // namespace wrenly::testing
