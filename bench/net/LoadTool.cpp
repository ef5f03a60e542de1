// A load generator for the presenter's HTTPS service: N participants, each
// from its own loopback source address (127.0.0.2, 127.0.0.3, ...) because
// the service limits requests per address, each polling /state and /frame
// on its own schedule over kept-alive connections (libcurl multi). With a
// period of 0 a participant asks again as soon as an answer is in, which
// measures throughput instead of latency.
//
// Runs as its own process so that the benchmark can measure the server's
// CPU time apart from the load's. Prints one line:
//   requests <n> errors <n> bytes <n> seconds <s> state_p50_ms <ms> state_p99_ms <ms>
//
// With --flood N it plays a flood of N idle connections from --flood-source
// instead (Flood.h), prints "flood ready" once all were tried, and at the end
//   flood opened <n> dropped <n> failed <n> open <n>
#include <curl/curl.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Flood.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

struct Options {
    std::string url;         // "https://127.0.0.1:port"
    std::string caFile;      // the one trusted certificate
    std::string serverName;  // resolved to the URL's address
    std::string tokensFile;  // one bearer token per line (used round robin)
    int participants = 64;
    double seconds = 30;
    int statePeriodMs = 170;  // -1: no /state
    int framePeriodMs = 180;  // -1: no /frame
    std::string statePath = "/state";
    std::string framePath = "/frame";
    int firstSource = 2;  // 127.0.0.<firstSource + i>
    int flood = 0;
    std::string floodSource = "127.0.0.2";
    int floodRetryMs = 1000;
};

struct Poller {
    CURL* easy = nullptr;
    bool isState = false;
    int periodMs = 0;
    SteadyClock::time_point due;
    SteadyClock::time_point started;
    bool running = false;
    std::string interface;
    std::string url;
    curl_slist* headers = nullptr;
};

// The sockets libcurl wants watched, and when it wants to be called back.
struct SocketLoop {
    int epoll = ::epoll_create1(EPOLL_CLOEXEC);
    SteadyClock::time_point timeoutAt = SteadyClock::time_point::max();
    ~SocketLoop() { ::close(epoll); }
};

int onSocket(CURL*, curl_socket_t s, int what, void* userp, void*) {
    auto* loop = static_cast<SocketLoop*>(userp);
    if (what == CURL_POLL_REMOVE) {
        ::epoll_ctl(loop->epoll, EPOLL_CTL_DEL, s, nullptr);
        return 0;
    }
    epoll_event ev{};
    ev.data.fd = s;
    ev.events = ((what & CURL_POLL_IN) ? EPOLLIN : 0u) | ((what & CURL_POLL_OUT) ? EPOLLOUT : 0u);
    if (::epoll_ctl(loop->epoll, EPOLL_CTL_MOD, s, &ev) != 0)
        ::epoll_ctl(loop->epoll, EPOLL_CTL_ADD, s, &ev);
    return 0;
}

int onTimer(CURLM*, long timeoutMs, void* userp) {
    auto* loop = static_cast<SocketLoop*>(userp);
    loop->timeoutAt = timeoutMs < 0 ? SteadyClock::time_point::max()
                                    : SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
    return 0;
}

size_t discard(char*, size_t size, size_t count, void*) {
    return size * count;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

int flood(const Options& o) {
    FloodOptions f;
    auto hostStart = o.url.find("://") + 3;
    auto colon = o.url.rfind(':');
    f.host = o.url.substr(hostStart, colon - hostStart);
    f.port = std::atoi(o.url.substr(colon + 1).c_str());
    f.source = o.floodSource;
    f.connections = o.flood;
    f.seconds = o.seconds;
    f.retryMs = o.floodRetryMs;
    auto r = runFlood(f, [] {
        std::printf("flood ready\n");
        std::fflush(stdout);
    });
    std::printf("flood opened %lld dropped %lld failed %lld open %lld\n", r.opened, r.dropped,
                r.failed, r.open);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string k = argv[i], v = argv[i + 1];
        if (k == "--url")
            o.url = v;
        else if (k == "--ca")
            o.caFile = v;
        else if (k == "--name")
            o.serverName = v;
        else if (k == "--tokens")
            o.tokensFile = v;
        else if (k == "--participants")
            o.participants = std::atoi(v.c_str());
        else if (k == "--seconds")
            o.seconds = std::atof(v.c_str());
        else if (k == "--state-period")
            o.statePeriodMs = std::atoi(v.c_str());
        else if (k == "--frame-period")
            o.framePeriodMs = std::atoi(v.c_str());
        else if (k == "--state-path")
            o.statePath = v;
        else if (k == "--frame-path")
            o.framePath = v;
        else if (k == "--first-source")
            o.firstSource = std::atoi(v.c_str());
        else if (k == "--flood")
            o.flood = std::atoi(v.c_str());
        else if (k == "--flood-source")
            o.floodSource = v;
        else if (k == "--flood-retry")
            o.floodRetryMs = std::atoi(v.c_str());
    }
    if (o.flood > 0) return flood(o);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    std::string ca = readFile(o.caFile);
    std::vector<std::string> tokens;
    if (!o.tokensFile.empty()) {
        std::istringstream in(readFile(o.tokensFile));
        for (std::string line; std::getline(in, line);)
            if (!line.empty()) tokens.push_back(line);
    }
    // "https://127.0.0.1:port" → host and port, for the name's resolution.
    auto hostStart = o.url.find("://") + 3;
    auto colon = o.url.rfind(':');
    std::string host = o.url.substr(hostStart, colon - hostStart);
    std::string port = o.url.substr(colon + 1);
    std::string base = "https://" + o.serverName + ":" + port;
    curl_slist* resolve =
        curl_slist_append(nullptr, (o.serverName + ":" + port + ":" + host).c_str());

    CURLM* multi = curl_multi_init();
    curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, static_cast<long>(o.participants * 2 + 8));
    std::vector<Poller> pollers;
    auto start = SteadyClock::now();
    for (int i = 0; i < o.participants; ++i) {
        for (int kind = 0; kind < 2; ++kind) {
            int period = kind == 0 ? o.statePeriodMs : o.framePeriodMs;
            if (period < 0) continue;
            Poller p;
            p.isState = kind == 0;
            p.periodMs = period;
            p.interface = "host!127.0.0." + std::to_string(o.firstSource + i);
            p.url = base + (p.isState ? o.statePath : o.framePath);
            // Spread the first requests over one period.
            p.due =
                start + std::chrono::milliseconds(period > 0 ? (period * i) / o.participants : 0);
            if (!tokens.empty())
                p.headers = curl_slist_append(
                    nullptr, ("Authorization: Bearer " + tokens[i % tokens.size()]).c_str());
            p.easy = curl_easy_init();
            CURL* e = p.easy;
            curl_easy_setopt(e, CURLOPT_URL, p.url.c_str());
            curl_easy_setopt(e, CURLOPT_RESOLVE, resolve);
            curl_easy_setopt(e, CURLOPT_INTERFACE, p.interface.c_str());
            curl_easy_setopt(e, CURLOPT_CAINFO, nullptr);
            curl_easy_setopt(e, CURLOPT_CAPATH, nullptr);
            curl_blob blob{ca.data(), ca.size(), CURL_BLOB_COPY};
            curl_easy_setopt(e, CURLOPT_CAINFO_BLOB, &blob);
            curl_easy_setopt(e, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_3));
            curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, discard);
            curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
            curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, 20000L);
            if (p.headers) curl_easy_setopt(e, CURLOPT_HTTPHEADER, p.headers);
            pollers.push_back(p);
        }
    }
    for (auto& p : pollers) curl_easy_setopt(p.easy, CURLOPT_PRIVATE, &p);

    const auto end = start + std::chrono::duration_cast<SteadyClock::duration>(
                                 std::chrono::duration<double>(o.seconds));
    unsigned long long requests = 0, errors = 0, bytes = 0;
    std::vector<double> stateMs;
    // Event-driven: only the transfers whose sockets are ready are worked
    // on, so that the tool's own cost per request does not grow with the
    // number of participants and the figures measure the server.
    SocketLoop loop;
    curl_multi_setopt(multi, CURLMOPT_SOCKETFUNCTION, onSocket);
    curl_multi_setopt(multi, CURLMOPT_SOCKETDATA, &loop);
    curl_multi_setopt(multi, CURLMOPT_TIMERFUNCTION, onTimer);
    curl_multi_setopt(multi, CURLMOPT_TIMERDATA, &loop);
    int running = 0;
    std::vector<epoll_event> events(256);
    for (;;) {
        auto now = SteadyClock::now();
        bool anyRunning = false;
        for (auto& p : pollers) {
            if (!p.running && now < end && now >= p.due) {
                p.running = true;
                p.started = now;
                curl_multi_add_handle(multi, p.easy);
            }
            anyRunning |= p.running;
        }
        if (now >= end && !anyRunning) break;
        auto wake = std::min(end, loop.timeoutAt);
        for (auto& p : pollers)
            if (!p.running) wake = std::min(wake, p.due);
        int waitMs = static_cast<int>(std::clamp<long long>(
            std::chrono::ceil<std::chrono::milliseconds>(wake - now).count(), 0, 50));
        int ready =
            ::epoll_wait(loop.epoll, events.data(), static_cast<int>(events.size()), waitMs);
        for (int i = 0; i < ready; ++i) {
            const auto& e = events[static_cast<std::size_t>(i)];
            int flags = ((e.events & EPOLLIN) ? CURL_CSELECT_IN : 0) |
                        ((e.events & EPOLLOUT) ? CURL_CSELECT_OUT : 0) |
                        ((e.events & (EPOLLERR | EPOLLHUP)) ? CURL_CSELECT_ERR : 0);
            curl_multi_socket_action(multi, e.data.fd, flags, &running);
        }
        if (SteadyClock::now() >= loop.timeoutAt) {
            loop.timeoutAt = SteadyClock::time_point::max();
            curl_multi_socket_action(multi, CURL_SOCKET_TIMEOUT, 0, &running);
        }
        int queued = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
            if (msg->msg != CURLMSG_DONE) continue;
            Poller* p = nullptr;
            curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &p);
            long status = 0;
            curl_easy_getinfo(p->easy, CURLINFO_RESPONSE_CODE, &status);
            curl_off_t got = 0;
            curl_easy_getinfo(p->easy, CURLINFO_SIZE_DOWNLOAD_T, &got);
            auto done = SteadyClock::now();
            ++requests;
            bool ok =
                msg->data.result == CURLE_OK && (status == 200 || (!p->isState && status == 204));
            if (!ok) {
                ++errors;
                if (errors <= 5)
                    std::fprintf(stderr, "error: %s status %ld: %s\n", p->url.c_str(), status,
                                 curl_easy_strerror(msg->data.result));
            }
            bytes += static_cast<unsigned long long>(got);
            if (p->isState)
                stateMs.push_back(
                    std::chrono::duration<double, std::milli>(done - p->started).count());
            curl_multi_remove_handle(multi, p->easy);
            p->running = false;
            // Fixed rate: the next request is due one period after this
            // one was, or at once when the answer came later than that.
            p->due = std::max(p->due + std::chrono::milliseconds(p->periodMs), done);
            if (p->periodMs == 0) p->due = done;
        }
    }
    double seconds = std::chrono::duration<double>(SteadyClock::now() - start).count();
    std::sort(stateMs.begin(), stateMs.end());
    auto pct = [&](double q) {
        return stateMs.empty() ? 0.0
                               : stateMs[std::min(stateMs.size() - 1,
                                                  static_cast<std::size_t>(q * stateMs.size()))];
    };
    std::printf(
        "requests %llu errors %llu bytes %llu seconds %.3f state_p50_ms %.3f state_p99_ms %.3f\n",
        requests, errors, bytes, seconds, pct(0.50), pct(0.99));
    for (auto& p : pollers) {
        curl_easy_cleanup(p.easy);
        curl_slist_free_all(p.headers);
    }
    curl_multi_cleanup(multi);
    curl_slist_free_all(resolve);
    return 0;
}
