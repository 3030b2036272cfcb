#pragma once

#include <QUrl>

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
}

namespace wrenly::testing {

// A scripted HTTP peer on 127.0.0.1 for tests of clients that talk to a server:
// queue answers per method and path, or install a handler; every request is
// recorded. Answers can be delayed, split into timed chunks (streaming), or cut.
class FakeHttpServer
{
public:
    struct Request
    {
        std::string method;
        std::string path;
        std::string query;
        std::multimap<std::string, std::string> headers;
        std::multimap<std::string, std::string> params;
        std::string body;
        // The parts of a multipart/form-data body by field name (their content).
        std::multimap<std::string, std::string> files;

        std::string header(const std::string &name) const;
        std::string param(const std::string &name) const;
    };

    struct Response
    {
        int status = 200;
        std::string contentType = "application/json";
        std::string body;
        std::vector<std::pair<std::string, std::string>> headers;
        // Wait this long before answering (a slow server).
        int delayMs = 0;
        // When not empty the body is sent chunked, one chunk at a time, `chunkDelayMs` apart.
        std::vector<std::string> chunks;
        int chunkDelayMs = 0;
        // With chunks: no length and no chunk framing, the body ends when the
        // server closes the connection (an HTTP/1.0-style streamed answer).
        bool closeDelimited = false;
        // With chunks: a length is announced that the chunks do not reach, and
        // the connection is dropped after the last one (a cut stream).
        bool cutAfterChunks = false;
        // With chunks: sent over and over, never ending, until the client goes
        // (counted in abandonedStreams) or the server stops.
        bool endless = false;

        static Response json(const std::string &body, int status = 200);
        static Response text(const std::string &body, int status = 200,
                             const std::string &contentType = "text/plain; charset=utf-8");
    };

    using Handler = std::function<Response(const Request &)>;

    FakeHttpServer();
    ~FakeHttpServer();
    FakeHttpServer(const FakeHttpServer &) = delete;
    FakeHttpServer &operator=(const FakeHttpServer &) = delete;

    // "http://127.0.0.1:<port>" without a trailing slash.
    QUrl baseUrl() const;
    int port() const { return m_port; }

    // Scripted answers are used first, in order; then the handler; else 404.
    void enqueue(const std::string &method, const std::string &path, Response response);
    void setHandler(const std::string &method, const std::string &path, Handler handler);
    // Called for requests that match no queued answer and no handler.
    void setFallback(Handler handler);

    // While held, each request waits unanswered (it is recorded at once) until
    // the answers are let go; then it is answered as scripted.
    void holdAnswers();
    void releaseAnswers();
    // Requests waiting for their answer now.
    int heldRequests() const;

    std::vector<Request> requests() const;
    std::vector<Request> requestsTo(const std::string &path) const;
    void clearRequests();
    // Streamed answers whose client went away before the server had written them whole.
    int abandonedStreams() const;

private:
    Response answer(const Request &request);
    // False when the server stops while the request waits.
    bool waitWhileHeld();
    bool sleepUnlessStopping(int ms);

    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;

    mutable std::mutex m_mutex;
    std::condition_variable m_stopCondition;
    bool m_stopping = false;
    bool m_holding = false;
    int m_held = 0;
    std::map<std::pair<std::string, std::string>, std::deque<Response>> m_queued;
    std::map<std::pair<std::string, std::string>, Handler> m_handlers;
    Handler m_fallback;
    std::vector<Request> m_requests;
    int m_abandonedStreams = 0;
};

} // namespace wrenly::testing
