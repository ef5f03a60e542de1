/*
 * Sends outgoing requests through libcurl, running each one on a pooled easy handle paired with
 * its own multi handle. The multi handle is driven by a perform and poll loop, so the caller's
 * stop token, deadline and the response-header timeout are checked between steps. send parses the
 * URL into a pool key, takes an entry, resets and configures the easy handle, and lets onHeader
 * and onBody fill a Transfer. Once the loop ends it reads the result and puts the entry back only
 * when the body was read whole. The pool is a map of idle entries guarded by a mutex, and an entry
 * is out of the map while a request uses it, so no two requests share a handle.
 */
#include "net/HttpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <stop_token>
#include <vector>

#include "net/Address.h"

namespace scribolta::net {

namespace {

using SteadyClock = std::chrono::steady_clock;

// call_once runs curl_global_init once per process, even when several clients are built at the
// same time.
void initCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// One easy handle with the multi handle that drives it. The multi handle
// keeps the connection cache, so an entry put back into the pool keeps its
// connection alive for the next request to the same host.
struct Entry {
    CURLM* multi = nullptr;
    CURL* easy = nullptr;
    // The easy handle is detached from the multi handle before either is freed, and the multi
    // handle, which holds the cached connection, is freed last.
    ~Entry() {
        if (multi && easy) curl_multi_remove_handle(multi, easy);
        if (easy) curl_easy_cleanup(easy);
        if (multi) curl_multi_cleanup(multi);
    }
};

struct SList {
    curl_slist* list = nullptr;
    ~SList() { curl_slist_free_all(list); }
    // curl_slist_append copies the string and returns the list's head, which the destructor frees.
    void add(const std::string& s) { list = curl_slist_append(list, s.c_str()); }
};

// The callbacks reach the caller's limits through request, which outlives the transfer because
// send holds it for the whole exchange.
struct Transfer {
    const ClientRequest* request;
    ClientResponse response;
    bool headersDone = false;
};

// room is the limit minus what is already held, clamped at zero. With maxBodyBytes 10, 8 bytes
// held and 5 arriving, room is 2: 2 bytes are kept, the body is marked truncated, and returning 0
// makes curl end the transfer with CURLE_WRITE_ERROR, which send accepts in that case.
size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    size_t n = size * count;
    auto& body = t.response.body;
    size_t room = t.request->maxBodyBytes - std::min(t.request->maxBodyBytes, body.size());
    if (n > room) {
        body.append(data, room);
        t.response.bodyTruncated = true;
        return 0;  // stops the transfer: the rest stays unread
    }
    body.append(data, n);
    return n;
}

// curl passes the status line, each header line and the blank line that ends a header block, each
// with its line ending.
size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    size_t n = size * count;
    std::string_view line(data, n);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.starts_with("HTTP/")) {
        // A new status line (after an interim answer): start over.
        t.response.headers = {};
        t.headersDone = false;
    } else if (line.empty()) {
        t.headersDone = true;
    } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
        auto value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
            value.remove_prefix(1);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
            value.remove_suffix(1);
        t.response.headers.add(line.substr(0, colon), value);
    }
    return n;
}

struct UrlParts {
    std::string url;      // what curl is given
    std::string key;      // the pool's host key
    std::string resolve;  // a CURLOPT_RESOLVE entry, or empty
};

Result<UrlParts> prepareUrl(const std::string& url, const ClientSettings& settings) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> u(curl_url(), curl_url_cleanup);
    if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
        return failure("parse \"" + url + "\": invalid URL");
    auto part = [&](CURLUPart p, unsigned flags = 0) -> std::string {
        char* v = nullptr;
        if (curl_url_get(u.get(), p, &v, flags) != CURLUE_OK || !v) return {};
        std::string s = v;
        curl_free(v);
        return s;
    };
    std::string scheme = part(CURLUPART_SCHEME);
    std::string host = part(CURLUPART_HOST);
    std::string port = part(CURLUPART_PORT, CURLU_DEFAULT_PORT);
    UrlParts out;
    if (!settings.serverName) {
        out.url = url;
        out.key = scheme + "://" + host + ":" + port;
        return out;
    }
    std::string bare = host;
    // An IPv6 host arrives in brackets, which are stripped before parsing: "[::1]" becomes "::1".
    if (bare.size() > 2 && bare.front() == '[') bare = bare.substr(1, bare.size() - 2);
    auto ip = parseIp(bare);
    if (!ip) return failure("parse \"" + url + "\": the host must be an IP address");
    std::string name = *settings.serverName;
    if (curl_url_set(u.get(), CURLUPART_HOST, name.c_str(), 0) != CURLUE_OK ||
        curl_url_set(u.get(), CURLUPART_PORT, port.c_str(), 0) != CURLUE_OK)
        return failure("parse \"" + url + "\": invalid server name");
    out.url = part(CURLUPART_URL);
    std::string address = ip->v6 ? "[" + ip->text() + "]" : ip->text();
    out.resolve = name + ":" + port + ":" + address;
    // The address is part of the key, so connections for one name at different addresses are never
    // pooled together.
    out.key = scheme + "://" + name + ":" + port + "@" + address;
    return out;
}

}  // namespace

struct HttpClient::Impl {
    ClientSettings settings;
    std::mutex mu;
    std::map<std::string, std::vector<std::unique_ptr<Entry>>> idle;

    // The lock covers only the lookup, so curl handles are created outside it. The most recently
    // released entry is reused first. When either init fails, the Entry destructor frees whichever
    // handle was made.
    std::unique_ptr<Entry> acquire(const std::string& key) {
        {
            std::lock_guard lock(mu);
            auto it = idle.find(key);
            if (it != idle.end() && !it->second.empty()) {
                auto e = std::move(it->second.back());
                it->second.pop_back();
                return e;
            }
        }
        auto e = std::make_unique<Entry>();
        e->multi = curl_multi_init();
        e->easy = curl_easy_init();
        if (!e->multi || !e->easy) return nullptr;
        // Each multi handle drives a single easy handle, so its cache keeps at most one
        // connection.
        curl_multi_setopt(e->multi, CURLMOPT_MAXCONNECTS, 1L);
        return e;
    }

    // idle[key] creates the host's list on first use. When the list is full, e is destroyed here,
    // which closes its connection.
    void release(const std::string& key, std::unique_ptr<Entry> e) {
        std::lock_guard lock(mu);
        auto& list = idle[key];
        if (list.size() < settings.maxIdlePerHost) list.push_back(std::move(e));
    }
};

HttpClient::HttpClient(ClientSettings settings) : impl_(std::make_unique<Impl>()) {
    initCurlOnce();
    impl_->settings = std::move(settings);
}

HttpClient::~HttpClient() = default;

// The idle entries are swapped out under the lock and destroyed when dropped leaves scope, after
// the lock is released. Entries that requests are using at that moment are not touched and may be
// released to the pool later.
void HttpClient::closeIdleConnections() {
    std::map<std::string, std::vector<std::unique_ptr<Entry>>> dropped;
    {
        std::lock_guard lock(impl_->mu);
        dropped.swap(impl_->idle);
    }
}

Result<ClientResponse> HttpClient::send(const ClientRequest& request, const Deadline& deadline) {
    const auto& settings = impl_->settings;
    auto parts = TRY(prepareUrl(request.url, settings));
    auto entry = impl_->acquire(parts.key);
    if (!entry) return failure("curl: out of memory");
    CURL* easy = entry->easy;
    // Clears the options of the handle's previous request. The multi handle's connection cache is
    // kept.
    curl_easy_reset(easy);

    Transfer transfer{&request, {}, false};
    char errorText[CURL_ERROR_SIZE] = {};
    SList resolve, headers;
    curl_easy_setopt(easy, CURLOPT_URL, parts.url.c_str());
    // Keeps curl from using signals for its timeouts, which matters when several threads send at
    // once.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(settings.connectTimeout.count()));
    // A zero total timeout leaves CURLOPT_TIMEOUT_MS unset after the reset, so there is no overall
    // limit.
    if (settings.totalTimeout.count() > 0)
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS,
                         static_cast<long>(settings.totalTimeout.count()));
    if (!parts.resolve.empty()) {
        resolve.add(parts.resolve);
        curl_easy_setopt(easy, CURLOPT_RESOLVE, resolve.list);
    }
    if (settings.tls13Minimum)
        curl_easy_setopt(easy, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_3));
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (settings.trustedCertificatePEM) {
        // Without clearing both, Debian's libcurl also trusts the system's
        // CA folder next to the blob.
        curl_easy_setopt(easy, CURLOPT_CAINFO, nullptr);
        curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
        // CURL_BLOB_COPY makes curl keep its own copy, so the blob may go out of scope once the
        // option is set.
        curl_blob blob{const_cast<char*>(settings.trustedCertificatePEM->data()),
                       settings.trustedCertificatePEM->size(), CURL_BLOB_COPY};
        curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
    }
    if (request.method == "GET") {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (request.method == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    // POST and PUT always carry a body, empty if none was given, and any other method carries one
    // when it was given. Setting CURLOPT_POSTFIELDS turns the method into POST, so other methods
    // set CUSTOMREQUEST again afterwards. The explicit size lets bodies that contain NUL bytes go
    // out whole.
    if (request.body || request.method == "POST" || request.method == "PUT") {
        const std::string empty;
        const std::string& body = request.body ? *request.body : empty;
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.data());
        if (request.method != "POST")
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    // Fields are sent in the request's own order.
    for (const auto& [name, value] : request.headers.fields()) headers.add(name + ": " + value);
    // The body goes out at once; waiting for "100 Continue" only adds a
    // round trip against servers that answer small requests anyway.
    headers.add("Expect:");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.list);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);

    CURLM* multi = entry->multi;
    if (curl_multi_add_handle(multi, easy) != CURLM_OK)
        return failure("curl: cannot start the transfer");
    const auto start = SteadyClock::now();
    std::optional<SteadyClock::time_point> headerDeadline;
    std::string abortReason;
    {
        // The callback wakes curl_multi_poll from the thread that requests the stop, so
        // cancellation does not wait out the poll. It is deregistered when the block ends, before
        // the entry can go back to the pool.
        std::stop_callback wake(deadline.stop, [multi] { curl_multi_wakeup(multi); });
        for (;;) {
            int running = 0;
            curl_multi_perform(multi, &running);
            // When the transfer has ended, with success or failure, the loop stops before the
            // caller's limits are checked, so an exchange that completes is reported even when the
            // deadline passes at the same moment.
            if (!running) break;
            auto now = SteadyClock::now();
            if (deadline.stop.stop_requested()) {
                abortReason = "context canceled";
                break;
            }
            if (deadline.at && now >= *deadline.at) {
                abortReason = "context deadline exceeded";
                break;
            }
            // The header timeout counts from when the request was sent.
            // CURLINFO_PRETRANSFER_TIME_T stays 0 until the request has been sent, and after that
            // it gives the microseconds from the transfer's start, so a value of 120000 with a 5 s
            // timeout puts the header deadline at start + 5.12 s.
            if (!headerDeadline && settings.responseHeaderTimeout.count() > 0) {
                curl_off_t sentAfter = 0;
                curl_easy_getinfo(easy, CURLINFO_PRETRANSFER_TIME_T, &sentAfter);
                if (sentAfter > 0)
                    headerDeadline = start + std::chrono::microseconds(sentAfter) +
                                     settings.responseHeaderTimeout;
            }
            // The timeout stops applying once the final answer's head has ended, so a slow body is
            // limited only by the other timeouts.
            if (headerDeadline && !transfer.headersDone && now >= *headerDeadline) {
                abortReason = "timeout awaiting response headers";
                break;
            }
            // The wait is at most one second, cut to 1 ms past the nearest deadline so the poll
            // wakes after that deadline and not just before it. A deadline 250.4 ms away gives 250
            // + 1 = 251 ms. While the header deadline is still unknown, the loop polls every 50 ms
            // to check whether the request has been sent. The std::max keeps the timeout at least
            // 1 ms when a deadline has already passed.
            auto wait = std::chrono::milliseconds(1000);
            auto until = [&](SteadyClock::time_point t) {
                wait =
                    std::min(wait, std::chrono::duration_cast<std::chrono::milliseconds>(t - now) +
                                       std::chrono::milliseconds(1));
            };
            if (deadline.at) until(*deadline.at);
            if (headerDeadline && !transfer.headersDone) until(*headerDeadline);
            if (!headerDeadline && settings.responseHeaderTimeout.count() > 0)
                wait = std::min(wait, std::chrono::milliseconds(50));
            curl_multi_poll(multi, nullptr, 0,
                            static_cast<int>(std::max<long long>(wait.count(), 1)), nullptr);
        }
    }
    CURLcode code = CURLE_OK;
    bool finished = false;
    int queued = 0;
    // Drains every queued message, and only a DONE message for this easy handle counts. An aborted
    // loop leaves finished false, but the abort reason is reported first.
    while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
        if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy) {
            code = msg->data.result;
            finished = true;
        }
    }
    // The easy handle is detached from its multi handle before any return. An entry returned early
    // below is destroyed with its connection, so only an exchange that completed with its body
    // read whole goes back to the pool.
    curl_multi_remove_handle(multi, easy);
    if (!abortReason.empty())
        return failure(request.method + " \"" + request.url + "\": " + abortReason);
    if (!finished)
        return failure(request.method + " \"" + request.url + "\": transfer interrupted");
    // A write error caused by onBody's own stop counts as success with a truncated body.
    if (code != CURLE_OK && !(code == CURLE_WRITE_ERROR && transfer.response.bodyTruncated)) {
        // The error buffer is preferred because it carries curl's detailed text, and
        // curl_easy_strerror is used when curl left the buffer empty.
        std::string text = errorText[0] ? errorText : curl_easy_strerror(code);
        return failure(request.method + " \"" + request.url + "\": " + text);
    }
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    transfer.response.status = static_cast<int>(status);
    // A transfer cut short leaves its connection unusable; curl closes it.
    if (!transfer.response.bodyTruncated) impl_->release(parts.key, std::move(entry));
    return std::move(transfer.response);
}

}  // namespace scribolta::net
