#pragma once
// The messages that the program's HTTP servers and clients exchange with
// their handlers and callers. Kept free of Beast and libcurl, so that modules
// which only answer or send requests compile without them.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace scribolta::net {

// Header fields in arrival order; names compare without regard to ASCII case.
class Headers {
  public:
    // The first value of the field, or empty.
    std::string_view get(std::string_view name) const;
    // How many fields carry this name.
    std::size_t count(std::string_view name) const;
    bool has(std::string_view name) const { return count(name) > 0; }
    // Replaces every field of this name with one.
    void set(std::string_view name, std::string_view value);
    void add(std::string_view name, std::string_view value);
    void remove(std::string_view name);

    const std::vector<std::pair<std::string, std::string>>& fields() const { return fields_; }

  private:
    std::vector<std::pair<std::string, std::string>> fields_;
};

bool equalsIgnoringCase(std::string_view a, std::string_view b);

// Takes a request's body as it arrives, instead of the body being gathered
// in memory first: a large upload then never sits whole in memory. Runs on
// the connection's I/O thread, before the handler.
class BodySink {
  public:
    virtual ~BodySink() = default;
    // False stops the reading: the handler runs at once with what came, and
    // the connection closes after the answer.
    virtual bool write(std::span<const std::uint8_t> bytes) = 0;
};

// What a handler sees of one request.
struct Request {
    std::string method;
    std::string target;  // as sent: path and query
    std::string path;    // the percent-decoded path, without the query
    std::string query;   // after "?", undecoded
    Headers headers;
    std::string remoteAddress;  // IP address text of the peer
    std::uint16_t remotePort = 0;
    std::string body;
    // The body was longer than the route's limit: body holds only the first
    // limit bytes and the rest was never read. The connection closes after
    // the answer.
    bool bodyTooLarge = false;
    // Set when the server's sink took the body; body then stays empty.
    std::shared_ptr<BodySink> sink;
};

// A response body that is shared rather than copied: pieces of memory that
// stay valid while owner lives (a published frame, a cached encoding), sent
// one after the other as they are.
struct SharedBytes {
    std::shared_ptr<const void> owner;
    std::vector<std::span<const std::uint8_t>> pieces;

    std::size_t size() const;
    static SharedBytes of(std::string text);
    static SharedBytes of(std::shared_ptr<const std::string> text);
};

// A file answered with Range and conditional request support.
struct FileBody {
    std::filesystem::path path;
    // A file opened beforehand (under the owner's lock, say) is sent instead
    // of opening path again; the answer keeps it open until it is sent.
    std::shared_ptr<const int> opened{};
    // Without validators no ETag or Last-Modified is sent, and only the
    // Range header applies.
    bool validators = true;
};

// Owns an open descriptor for FileBody::opened.
std::shared_ptr<const int> ownDescriptor(int fd);

struct Response {
    int status = 200;
    Headers headers;
    std::string body;  // used when neither of the two below is set
    std::optional<SharedBytes> shared;
    std::optional<FileBody> file;
};

// The caller's limit for an outgoing request: a point in time, a stop token,
// or both.
struct Deadline {
    std::optional<std::chrono::steady_clock::time_point> at;
    std::stop_token stop;

    static Deadline after(std::chrono::steady_clock::duration d, std::stop_token stop = {}) {
        return {std::chrono::steady_clock::now() + d, std::move(stop)};
    }
};

// The reason phrase of a status code ("Not Found").
std::string_view statusText(int status);

}  // namespace scribolta::net
