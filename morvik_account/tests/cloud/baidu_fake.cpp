/*
 * Serves the netdisk, upload and token endpoints from in-memory maps that one mutex guards. Each
 * handler takes the lock itself, while tokenOk, stamp and touchParents expect it to be held
 * already. Files enter through putFile or upload, which share one id counter and one clock, so
 * listings, metas and downloads see them at once. A download takes three requests: metas turns an
 * fs_id into a link, /file/dl checks the token and redirects, and /file/cdn sends the bytes. A
 * successful refresh replaces both tokens, so the ones handed out before are refused from then on.
 */
#include "baidu_fake.h"

#include <QCryptographicHash>

#include <nlohmann/json.hpp>

namespace cloudtest {

namespace {

using Json = nlohmann::ordered_json;
using Response = wrenly::testing::FakeHttpServer::Response;

// Gives "/a" for "/a/b" and "/" for "/a", for "/" itself and for a name without a slash, so
// walking upwards always ends at the root.
std::string parentOf(const std::string &path)
{
    const auto slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

// The netdisk's content hash, as its listings and upload answers carry it.
std::string md5Of(const std::string &bytes)
{
    return QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Md5).toHex().toStdString();
}

// The outcome is carried in the body's errno, 0 for success; the HTTP status is the same either
// way.
Response errnoAnswer(int code)
{
    return Response::json(Json{{"errno", code}, {"request_id", 1}}.dump());
}

} // namespace

BaiduFake::BaiduFake()
{
    // The root must exist from the start: listing "/" of an empty fake has to succeed, and
    // touchParents stops at it.
    m_dirs.insert("/");
    server.setHandler("GET", "/rest/2.0/xpan/file", [this](const Request &r) { return list(r); });
    server.setHandler("POST", "/rest/2.0/xpan/file", [this](const Request &r) { return fileOp(r); });
    server.setHandler("GET", "/rest/2.0/xpan/multimedia", [this](const Request &r) { return metas(r); });
    server.setHandler("POST", "/rest/2.0/pcs/file", [this](const Request &r) { return upload(r); });
    // Both legs of a download share one handler, which tells them apart by the request path.
    server.setHandler("GET", "/file/dl", [this](const Request &r) { return download(r); });
    server.setHandler("GET", "/file/cdn", [this](const Request &r) { return download(r); });
    server.setHandler("GET", "/api/oauth/baidu/refresh", [this](const Request &r) { return refresh(r); });
    server.setHandler("GET", "/api/oauth/baidu/token", [this](const Request &r) { return ticket(r); });
}

// Returns a copy made under the lock, so a later refresh does not change what the caller holds.
std::string BaiduFake::accessToken() const
{
    std::lock_guard lock(m_mutex);
    return m_access;
}

std::string BaiduFake::refreshToken() const
{
    std::lock_guard lock(m_mutex);
    return m_refresh;
}

int BaiduFake::refreshCalls() const
{
    std::lock_guard lock(m_mutex);
    return m_refreshCalls;
}

// The serial behind generated tokens is left alone: on a new fake, setting "a" and "b" and then
// refreshing with "b" gives "access-2".
void BaiduFake::setTokens(const std::string &access, const std::string &refresh)
{
    std::lock_guard lock(m_mutex);
    m_access = access;
    m_refresh = refresh;
}

void BaiduFake::freezeClock(bool frozen)
{
    std::lock_guard lock(m_mutex);
    m_frozen = frozen;
}

void BaiduFake::setStaleTokenStatus(int status)
{
    std::lock_guard lock(m_mutex);
    m_staleStatus = status;
}

// Works once. The redirect and a 404 do not use it up; only a reply that carries a file's bytes
// does.
void BaiduFake::cutNextDownload()
{
    std::lock_guard lock(m_mutex);
    m_cutNext = true;
}

// Two writes on a new fake get 1750000000 and 1750000001, or 1750000000 twice when the clock is
// frozen. The caller holds m_mutex.
long long BaiduFake::stamp()
{
    return m_frozen ? m_now : m_now++;
}

void BaiduFake::touchParents(const std::string &path)
{
    // For "/a/b/c.txt" this adds "/a/b", then "/a". It may stop at the first directory already
    // present, because the parents of that one were added along with it.
    for (std::string dir = parentOf(path); m_dirs.insert(dir).second && dir != "/"; dir = parentOf(dir)) {
    }
}

void BaiduFake::putFile(const std::string &path, const std::string &bytes)
{
    std::lock_guard lock(m_mutex);
    // Writing to an existing path gives the file a new id, so a link made from the old id no
    // longer finds it.
    m_files[path] = File{bytes, m_nextFsId++, stamp()};
    touchParents(path);
}

std::map<std::string, BaiduFake::File> BaiduFake::files() const
{
    std::lock_guard lock(m_mutex);
    return m_files;
}

// Fills the refusal only when it returns false. The caller holds m_mutex.
bool BaiduFake::tokenOk(const Request &request, Response &refusal) const
{
    if (request.param("access_token") == m_access) {
        return true;
    }
    refusal = Response::json(Json{{"errno", -6}, {"errmsg", "Invalid Bduss"}}.dump(), m_staleStatus);
    return false;
}

Response BaiduFake::list(const Request &request)
{
    std::lock_guard lock(m_mutex);
    Response refusal;
    if (!tokenOk(request, refusal)) {
        return refusal;
    }
    const std::string dir = request.param("dir");
    // An unknown directory is an error, while a known one without children gives errno 0 and an
    // empty list.
    if (!m_dirs.count(dir)) {
        return errnoAnswer(-9);
    }
    Json entries = Json::array();
    // The closing slash keeps "/ab/x" out of a listing of "/a"; the root already ends in one.
    const std::string prefix = dir == "/" ? "/" : dir + "/";
    for (const std::string &sub : m_dirs) {
        // Direct children only: nothing after the prefix may hold another slash. The comparison
        // with dir keeps the root out of its own listing.
        if (sub != dir && sub.rfind(prefix, 0) == 0 && sub.find('/', prefix.size()) == std::string::npos) {
            entries.push_back(Json{{"fs_id", 1}, {"path", sub}, {"isdir", 1}, {"server_mtime", 0}});
        }
    }
    for (const auto &[path, file] : m_files) {
        if (path.rfind(prefix, 0) == 0 && path.find('/', prefix.size()) == std::string::npos) {
            entries.push_back(Json{{"fs_id", file.fsId}, {"path", path}, {"isdir", 0}, {"server_mtime", file.mtime},
                                   {"size", file.bytes.size()}, {"md5", md5Of(file.bytes)}});
        }
    }
    // The leading "0" lets an absent parameter parse as 0, where std::stoul would throw on empty
    // text. An absent limit therefore gives an empty page.
    const size_t start = std::stoul("0" + request.param("start"));
    const size_t limit = std::stoul("0" + request.param("limit"));
    Json page = Json::array();
    // Directories come first, then files, both in path order, so pages stay consistent between
    // requests. With five entries, start=2 and limit=2 give the third and fourth.
    for (size_t i = start; i < entries.size() && i < start + limit; ++i) {
        page.push_back(entries[i]);
    }
    return Response::json(Json{{"errno", 0}, {"list", page}}.dump());
}

Response BaiduFake::fileOp(const Request &request)
{
    std::lock_guard lock(m_mutex);
    Response refusal;
    if (!tokenOk(request, refusal)) {
        return refusal;
    }
    if (request.param("method") == "create") {
        const std::string path = request.param("path");
        if (m_dirs.count(path)) {
            return errnoAnswer(-8);
        }
        m_dirs.insert(path);
        touchParents(path);
        return errnoAnswer(0);
    }
    if (request.param("method") == "filemanager" && request.param("opera") == "delete") {
        // Parsing without exceptions turns bad text into a discarded value, which the array check
        // below then refuses.
        const Json list = Json::parse(request.param("filelist"), nullptr, false);
        if (!list.is_array()) {
            return errnoAnswer(2);
        }
        for (const Json &path : list) {
            // A path that names no file is passed over, and the answer is still errno 0.
            m_files.erase(path.get<std::string>());
        }
        return errnoAnswer(0);
    }
    return errnoAnswer(2);
}

Response BaiduFake::metas(const Request &request)
{
    std::lock_guard lock(m_mutex);
    Response refusal;
    if (!tokenOk(request, refusal)) {
        return refusal;
    }
    const Json ids = Json::parse(request.param("fsids"), nullptr, false);
    Json found = Json::array();
    for (const auto &[path, file] : m_files) {
        // Only the first id of the list is looked up. The check for an empty array must come
        // before front(), which needs an element.
        if (ids.is_array() && !ids.empty() && ids.front() == file.fsId) {
            found.push_back(Json{{"fs_id", file.fsId},
                                 {"path", path},
                                 {"dlink", server.baseUrl().toString().toStdString() + "/file/dl?fid="
                                               + std::to_string(file.fsId)}});
        }
    }
    if (found.empty()) {
        return Response::json(Json{{"errno", 12}, {"list", found}}.dump());
    }
    return Response::json(Json{{"errno", 0}, {"list", found}}.dump());
}

Response BaiduFake::download(const Request &request)
{
    std::lock_guard lock(m_mutex);
    if (request.path == "/file/dl") {
        Response refusal;
        if (!tokenOk(request, refusal)) {
            return refusal;
        }
        Response moved = Response::text("", 302);
        // The target is relative and carries the fid but no token, so a client that adds its token
        // while following the redirect runs into the 400 below.
        moved.headers.push_back({"Location", "/file/cdn?fid=" + request.param("fid") + "&sign=s1"});
        return moved;
    }
    // The file server never sees the access token.
    if (!request.param("access_token").empty()) {
        return Response::text("token leaked", 400);
    }
    for (const auto &[path, file] : m_files) {
        if (std::to_string(file.fsId) == request.param("fid")) {
            Response bytes = Response::text(file.bytes, 200, "application/octet-stream");
            if (m_cutNext) {
                // Cleared before answering, so a retry gets the whole file. Of 7 bytes, the cut
                // answer sends 3.
                m_cutNext = false;
                bytes.chunks = {file.bytes.substr(0, file.bytes.size() / 2)};
                bytes.cutAfterChunks = true;
            }
            return bytes;
        }
    }
    return Response::text("gone", 404);
}

Response BaiduFake::upload(const Request &request)
{
    std::lock_guard lock(m_mutex);
    Response refusal;
    if (!tokenOk(request, refusal)) {
        return refusal;
    }
    const auto part = request.files.find("file");
    // Refused before an id or a time is used up, so a bad upload leaves the state as it was.
    if (part == request.files.end() || request.param("ondup") != "overwrite") {
        return Response::json(Json{{"error_code", 31062}, {"error_msg", "file name is invalid"}}.dump(), 400);
    }
    const std::string path = request.param("path");
    File file{part->second, m_nextFsId++, stamp()};
    m_files[path] = file;
    touchParents(path);
    return Response::json(Json{{"fs_id", file.fsId},
                               {"md5", md5Of(file.bytes)},
                               {"mtime", file.mtime},
                               {"path", path},
                               {"size", file.bytes.size()}}
                              .dump());
}

Response BaiduFake::refresh(const Request &request)
{
    std::lock_guard lock(m_mutex);
    // Counted before the token is checked, so refused attempts show up in refreshCalls too.
    ++m_refreshCalls;
    if (request.param("refresh_token") != m_refresh) {
        return Response::json(Json{{"success", false}, {"error", "invalid_grant"}}.dump(), 401);
    }
    // From the initial state, "refresh-1" yields "access-2" and "refresh-2"; sending "refresh-1"
    // again then gets the 401 above.
    ++m_tokenSerial;
    m_access = "access-" + std::to_string(m_tokenSerial);
    m_refresh = "refresh-" + std::to_string(m_tokenSerial);
    return Response::json(Json{{"success", true},
                               {"access_token", m_access},
                               {"refresh_token", m_refresh},
                               {"expires_in", 2592000},
                               {"scope", "basic netdisk"}}
                              .dump());
}

Response BaiduFake::ticket(const Request &request)
{
    std::lock_guard lock(m_mutex);
    // One fixed ticket, for the app "reader", is exchanged for the current pair. Nothing is
    // rotated, so it can be exchanged repeatedly.
    if (request.param("ticket") != "5f0c2a1e-77aa-4b1e-9c55-3d0e8a7b6c21" || request.param("app") != "reader") {
        return Response::json(Json{{"success", false}, {"error", "凭证已过期"}}.dump());
    }
    return Response::json(
        Json{{"success", true}, {"access_token", m_access}, {"refresh_token", m_refresh}, {"scope", "basic netdisk"}}
            .dump());
}

} // namespace cloudtest
