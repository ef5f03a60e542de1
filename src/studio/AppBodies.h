#pragma once
// The request bodies of the studio API: JSON records that refuse unknown
// members, and the sinks that take the large bodies as they arrive.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "base/Error.h"
#include "base/JsonMapping.h"
#include "net/Http.h"
#include "net/JsonBody.h"
#include "net/Multipart.h"
#include "net/Spool.h"

namespace scribolta::studio {

struct NameBody {
    std::string Name;
    static constexpr auto jsonFields() { return std::tuple{json::field("name", &NameBody::Name)}; }
};

struct ProjectRef {
    std::string Project;
    static constexpr auto jsonFields() {
        return std::tuple{json::field("project", &ProjectRef::Project)};
    }
};

struct FileRef {
    std::string Project;
    std::string File;
    static constexpr auto jsonFields() {
        return std::tuple{json::field("project", &FileRef::Project),
                          json::field("file", &FileRef::File)};
    }
};

struct SummarizeBody {
    std::string Text;
    std::string Mode;
    std::string Engine;
    static constexpr auto jsonFields() {
        return std::tuple{json::field("text", &SummarizeBody::Text),
                          json::field("mode", &SummarizeBody::Mode),
                          json::field("engine", &SummarizeBody::Engine)};
    }
};

// Exactly one JSON value of the record's members, from at most 4 MiB.
template <class T>
Result<T> decodeBody(const net::Request& request, std::uint64_t limit) {
    const std::string bad = "Richiesta non valida";
    if (request.bodyTooLarge || request.body.size() > limit) return failure(bad);
    std::string_view body = request.body;
    auto end = net::endOfFirstJsonValue(body);
    // Without a complete value the decoder says what is wrong.
    auto decoded = json::decode<T>(end ? body.substr(0, *end) : body, {.refuseUnknown = true});
    if (!decoded) return std::unexpected(decoded.error());
    if (!end || !net::isJsonWhiteSpace(body.substr(*end))) return failure(bad);
    return decoded;
}

// Takes a multipart body as it arrives; a malformed one stops the reading.
class UploadSink final : public net::BodySink {
  public:
    explicit UploadSink(std::string boundary) : parser_(std::move(boundary)) {}
    bool write(std::span<const std::uint8_t> bytes) override {
        if (!parser_.feed(bytes)) return false;
        return true;
    }
    Result<net::Form> finish() { return parser_.finish(); }

  private:
    net::MultipartParser parser_;
};

// Keeps a body in memory up to 1 MiB and in an unnamed file beyond.
class SpoolSink final : public net::BodySink {
  public:
    bool write(std::span<const std::uint8_t> bytes) override {
        failed_ = !spool_.append(bytes, 1 << 20);
        return !failed_;
    }
    const net::Spool& spool() const { return spool_; }
    bool failed() const { return failed_; }

  private:
    net::Spool spool_;
    bool failed_ = false;
};

// For a request that the gate refuses: its body is never read.
class RefusingSink final : public net::BodySink {
  public:
    bool write(std::span<const std::uint8_t>) override { return false; }
};

}  // namespace scribolta::studio
