#pragma once

#include "fake_http_server.h"

#include <QUrl>

#include <map>
#include <mutex>
#include <set>
#include <string>

namespace cloudtest {

// Baidu Pan's netdisk, its upload service and the maker's token endpoints on
// one loopback server: files in memory, paged listings, a download link that
// redirects to the bytes, multipart uploads, single-use refresh tokens. A
// request with a stale access token gets errno -6 (in a 200 answer unless
// `staleTokenStatus` says otherwise). Scripted answers of the underlying
// server (enqueue) come first, so errors, garbage and rate limits can be put
// in front of any endpoint.
class BaiduFake
{
public:
    struct File
    {
        std::string bytes;
        long long fsId = 0;
        long long mtime = 0;
    };

    BaiduFake();

    wrenly::testing::FakeHttpServer server;

    QUrl base() const { return server.baseUrl(); }
    // The maker's API base.
    QUrl apiBase() const { return QUrl(server.baseUrl().toString() + QStringLiteral("/api")); }

    // The tokens the fake accepts now.
    std::string accessToken() const;
    std::string refreshToken() const;
    int refreshCalls() const;
    void setTokens(const std::string &access, const std::string &refresh);

    // Server time in seconds; every write stamps it, then moves it on unless frozen.
    void freezeClock(bool frozen);
    void setStaleTokenStatus(int status);
    // Adds a file directly, as another device would have.
    void putFile(const std::string &path, const std::string &bytes);
    std::map<std::string, File> files() const;
    // A download of the next file answers only half its bytes, then drops the connection.
    void cutNextDownload();

private:
    using Request = wrenly::testing::FakeHttpServer::Request;
    using Response = wrenly::testing::FakeHttpServer::Response;

    bool tokenOk(const Request &request, Response &refusal) const;
    Response list(const Request &request);
    Response fileOp(const Request &request);
    Response metas(const Request &request);
    Response upload(const Request &request);
    Response download(const Request &request);
    Response refresh(const Request &request);
    Response ticket(const Request &request);
    void touchParents(const std::string &path);
    long long stamp();

    mutable std::mutex m_mutex;
    std::map<std::string, File> m_files;
    std::set<std::string> m_dirs;
    long long m_nextFsId = 1000;
    long long m_now = 1750000000;
    bool m_frozen = false;
    int m_staleStatus = 200;
    bool m_cutNext = false;
    std::string m_access = "access-1";
    std::string m_refresh = "refresh-1";
    int m_tokenSerial = 1;
    int m_refreshCalls = 0;
};

} // namespace cloudtest
