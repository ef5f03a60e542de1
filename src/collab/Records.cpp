/*
 * Encodes the session records. Point lists write their JSON once and share that text between
 * copies. encodeState writes a State by hand, leaving out each mark's points and recording where
 * they go. EncodedState then interleaves that text with the point lists' cached arrays, so
 * encoding a new state copies only the fields around the points. OpenSSL's SHA-256 backs KeyID.
 */
#include "collab/Records.h"

#include <openssl/evp.h>

#include <cstdlib>
#include <mutex>

#include "base/Hex.h"
#include "base/JsonMapping.h"
#include "collab/Digest.h"

namespace scribolta::collab {

namespace {

// One empty buffer is shared by every default-made list, so default construction allocates nothing
// after the first call.
std::shared_ptr<const detail::PointBuffer> emptyPoints() {
    static const auto empty = std::make_shared<const detail::PointBuffer>();
    return empty;
}

}  // namespace

PointList::PointList() : impl_(emptyPoints()) {}

// The buffer is filled while still mutable and only then stored as a pointer to const, so no list
// can change it afterwards.
PointList::PointList(std::vector<Point> points) {
    auto impl = std::make_shared<detail::PointBuffer>();
    impl->points = std::move(points);
    impl_ = std::move(impl);
}

PointList::PointList(std::initializer_list<Point> points) : PointList(std::vector<Point>(points)) {}

const std::string& PointList::encoded() const {
    // Several threads may encode the same snapshot at once; the first one
    // writes the text and the others wait for it.
    std::call_once(impl_->once, [this] {
        std::string out;
        // Forty bytes per point is a guess for {"x":…,"y":…} plus a comma. The 2 covers the
        // brackets.
        out.reserve(impl_->points.size() * 40 + 2);
        out += '[';
        bool first = true;
        for (const Point& p : impl_->points) {
            if (!first) out += ',';
            first = false;
            out += "{\"x\":";
            // On NaN or an infinity the lambda returns before assigning, so json stays empty.
            // call_once still marks the call done, so that list's encoding stays empty from then
            // on.
            if (!json::appendNumber(out, p.X)) return;
            out += ",\"y\":";
            if (!json::appendNumber(out, p.Y)) return;
            out += '}';
        }
        out += ']';
        impl_->json = std::move(out);
    });
    return impl_->json;
}

namespace {

// This is the same text that Codec<PointList>::write reports, so a non-finite value fails alike
// through encodeState and through json::encode.
constexpr std::string_view notANumber =
    "json: valore numerico non rappresentabile (NaN o infinito)";

// Writes the comma first, so it serves every member after "id", which is written directly.
void appendKey(std::string& out, std::string_view key) {
    out += ',';
    json::appendString(out, key);
    out += ':';
}

Result<void> appendFloat(std::string& out, double v) {
    if (!json::appendNumber(out, v)) return failure(std::string(notANumber));
    return {};
}

// One mark as Codec<Mark> writes it, except that the points are left out and
// their place is remembered.
Result<void> appendMark(std::string& out, std::vector<std::pair<std::size_t, PointList>>& points,
                        const Mark& m) {
    out += "{\"id\":";
    json::appendString(out, m.ID);
    appendKey(out, "authorId");
    json::appendString(out, m.AuthorID);
    appendKey(out, "author");
    json::appendString(out, m.Author);
    appendKey(out, "email");
    json::appendString(out, m.Email);
    appendKey(out, "color");
    json::appendString(out, m.Color);
    appendKey(out, "tool");
    json::appendString(out, m.Tool);
    appendKey(out, "width");
    TRY(appendFloat(out, m.Width));
    appendKey(out, "points");
    // An empty encoding means a non-finite point, which fails the whole state.
    if (m.Points.encoded().empty()) return failure(std::string(notANumber));
    // The offset is taken right after "points":. For example, if out holds 120 bytes here,
    // pieces() emits bytes 0–119, then this array, then the text from byte 120 on.
    points.emplace_back(out.size(), m.Points);
    // Text and fontSize are left out when empty or zero, matching the OmitEmpty rule of the
    // generic codec.
    if (!m.Text.empty()) {
        appendKey(out, "text");
        json::appendString(out, m.Text);
    }
    if (m.FontSize != 0) {
        appendKey(out, "fontSize");
        TRY(appendFloat(out, m.FontSize));
    }
    appendKey(out, "done");
    out += m.Done ? "true" : "false";
    appendKey(out, "created");
    json::appendInt(out, m.Created);
    appendKey(out, "epoch");
    json::appendUint(out, m.Epoch);
    out += '}';
    return {};
}

}  // namespace

Result<EncodedState> encodeState(const State& state) {
    EncodedState encoded;
    std::string& out = encoded.fields_;
    // A capacity guess: 512 bytes for the fixed fields, 200 per member and 300 per mark, not
    // counting points.
    out.reserve(512 + state.Members.size() * 200 + state.Marks.size() * 300);
    out += "{\"id\":";
    json::appendString(out, state.ID);
    appendKey(out, "revision");
    json::appendUint(out, state.Revision);
    appendKey(out, "inkRevision");
    json::appendUint(out, state.InkRevision);
    appendKey(out, "epoch");
    json::appendUint(out, state.Epoch);
    appendKey(out, "screen");
    out += TRY(json::encode(state.Screen));
    appendKey(out, "hostId");
    json::appendString(out, state.HostID);
    appendKey(out, "members");
    out += '[';
    for (std::size_t i = 0; i < state.Members.size(); ++i) {
        if (i) out += ',';
        out += TRY(json::encode(state.Members[i]));
    }
    out += ']';
    appendKey(out, "marks");
    out += '[';
    encoded.points_.reserve(state.Marks.size());
    for (std::size_t i = 0; i < state.Marks.size(); ++i) {
        if (i) out += ',';
        TRY(appendMark(out, encoded.points_, state.Marks[i]));
    }
    out += ']';
    appendKey(out, "closed");
    out += state.Closed ? "true" : "false";
    appendKey(out, "clearReason");
    json::appendString(out, state.ClearReason);
    out += '}';
    return encoded;
}

// Each recorded offset closes the text piece before it. For example, two marks give five pieces:
// text, points, text, points, text.
std::vector<std::string_view> EncodedState::pieces() const {
    std::vector<std::string_view> out;
    out.reserve(points_.size() * 2 + 1);
    std::string_view fields = fields_;
    std::size_t from = 0;
    for (const auto& [at, points] : points_) {
        out.push_back(fields.substr(from, at - from));
        out.push_back(points.encoded());
        from = at;
    }
    out.push_back(fields.substr(from));
    return out;
}

// Adds each mark's cached array length to the length of the fields. After the first encoding,
// encoded() writes nothing new.
std::size_t EncodedState::size() const {
    std::size_t n = fields_.size();
    for (const auto& [_, points] : points_) n += points.encoded().size();
    return n;
}

std::string EncodedState::text() const {
    std::string out;
    out.reserve(size());
    for (std::string_view piece : pieces()) out += piece;
    return out;
}

bool JoinReply::UsesSharedView() const {
    return Status == "pending" || Status == "connected" || Status == "connecting" ||
           Status == "reconnecting";
}

namespace detail {

std::array<std::uint8_t, 32> sha256(std::span<const std::uint8_t> data) {
    std::array<std::uint8_t, 32> out{};
    unsigned int length = 0;
    // One-shot SHA-256 cannot fail short of memory exhaustion; an empty
    // digest handed on would silently collide, so stop instead.
    if (EVP_Digest(data.data(), data.size(), out.data(), &length, EVP_sha256(), nullptr) != 1 ||
        length != out.size())
        std::abort();
    return out;
}

}  // namespace detail

std::string KeyID(std::span<const std::uint8_t> publicKey) {
    return hexEncode(detail::sha256(publicKey));
}

// A member ID shorter than 12 characters is returned whole, and an empty ID gives an empty code.
std::string deviceCode(std::string_view memberID) {
    return std::string(memberID.substr(0, 12));
}

}  // namespace scribolta::collab

namespace scribolta::json {

// Writes the cached array raw instead of encoding each point. An empty cache means a non-finite
// coordinate, so the writer fails.
void Codec<collab::PointList>::write(Writer& w, const collab::PointList& v) {
    const std::string& text = v.encoded();
    if (text.empty()) {
        w.fail("json: valore numerico non rappresentabile (NaN o infinito)");
        return;
    }
    w.raw(text);
}

// Reads into a plain vector and wraps it in a fresh buffer. Its text is made only when first
// written.
Result<void> Codec<collab::PointList>::read(Value v, collab::PointList& out,
                                            const ReadOptions& opt) {
    std::vector<collab::Point> points;
    TRY(Codec<std::vector<collab::Point>>::read(v, points, opt));
    out = collab::PointList(std::move(points));
    return {};
}

}  // namespace scribolta::json
