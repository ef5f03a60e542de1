#pragma once
// The records every party of a shared session exchanges as JSON: the shared
// view's marks and members, the session snapshot, commands, join requests and
// replies, and the presenter's frame. Coordinates are fractions of the shared
// monitor; times on the wire are Unix milliseconds unless a field says
// seconds.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/Error.h"
#include "base/JsonFields.h"
#include "base/Random.h"

namespace scribolta::collab {

struct Point {
    double X = 0;
    double Y = 0;

    bool operator==(const Point&) const = default;
    static constexpr auto jsonFields() {
        return std::tuple{json::field("x", &Point::X), json::field("y", &Point::Y)};
    }
};

namespace detail {
struct PointBuffer {
    std::vector<Point> points;
    mutable std::once_flag once;
    mutable std::string json;  // written once, on the first encoding
};
}  // namespace detail

// The points of a mark. A mark's points never change once it is made: a
// growing stroke is sent again as a new mark. So the list shares one
// immutable buffer between copies, which makes handing out snapshots of the
// shared view cheap, and remembers its own JSON text once it has been written.
class PointList {
  public:
    PointList();
    PointList(std::vector<Point> points);  // NOLINT: a list of points is a point list
    PointList(std::initializer_list<Point> points);

    std::size_t size() const { return impl_->points.size(); }
    bool empty() const { return impl_->points.empty(); }
    const Point& operator[](std::size_t i) const { return impl_->points[i]; }
    const Point& front() const { return impl_->points.front(); }
    const Point& back() const { return impl_->points.back(); }
    auto begin() const { return impl_->points.cbegin(); }
    auto end() const { return impl_->points.cend(); }
    std::span<const Point> span() const { return impl_->points; }
    const std::vector<Point>& vector() const { return impl_->points; }

    // The list as a JSON array, written once per buffer; empty when a point
    // cannot be written (NaN or an infinity).
    const std::string& encoded() const;

    friend bool operator==(const PointList& a, const PointList& b) {
        return a.impl_ == b.impl_ || a.impl_->points == b.impl_->points;
    }

  private:
    std::shared_ptr<const detail::PointBuffer> impl_;
};

}  // namespace scribolta::collab

namespace scribolta::json {

template <>
struct Codec<collab::PointList> {
    static void write(Writer& w, const collab::PointList& v);
    static Result<void> read(Value v, collab::PointList& out, const ReadOptions& opt);
    static bool isEmpty(const collab::PointList& v) { return v.empty(); }
};

}  // namespace scribolta::json

namespace scribolta::collab {

struct Mark {
    std::string ID;
    std::string AuthorID;
    std::string Author;
    std::string Email;
    std::string Color;
    std::string Tool;
    double Width = 0;
    PointList Points;
    std::string Text;
    double FontSize = 0;
    bool Done = false;
    std::int64_t Created = 0;
    std::uint64_t Epoch = 0;

    bool operator==(const Mark&) const = default;
    static constexpr auto jsonFields() {
        return std::tuple{json::field("id", &Mark::ID),
                          json::field("authorId", &Mark::AuthorID),
                          json::field("author", &Mark::Author),
                          json::field("email", &Mark::Email),
                          json::field("color", &Mark::Color),
                          json::field("tool", &Mark::Tool),
                          json::field("width", &Mark::Width),
                          json::field("points", &Mark::Points),
                          json::field("text", &Mark::Text, json::OmitEmpty),
                          json::field("fontSize", &Mark::FontSize, json::OmitEmpty),
                          json::field("done", &Mark::Done),
                          json::field("created", &Mark::Created),
                          json::field("epoch", &Mark::Epoch)};
    }
};

struct Member {
    std::string ID;
    std::string Name;
    std::string Email;
    std::string Color;
    bool Host = false;
    bool Online = false;
    bool CanDraw = false;
    std::optional<Point> Cursor;

    bool operator==(const Member&) const = default;
    static constexpr auto jsonFields() {
        return std::tuple{json::field("id", &Member::ID),
                          json::field("name", &Member::Name),
                          json::field("email", &Member::Email),
                          json::field("color", &Member::Color),
                          json::field("host", &Member::Host),
                          json::field("online", &Member::Online),
                          json::field("canDraw", &Member::CanDraw),
                          json::field("cursor", &Member::Cursor, json::OmitEmpty)};
    }
};

struct Screen {
    std::string ID;
    std::string Name;
    std::int64_t Left = 0;
    std::int64_t Top = 0;
    std::int64_t Width = 0;
    std::int64_t Height = 0;

    bool operator==(const Screen&) const = default;
    static constexpr auto jsonFields() {
        return std::tuple{
            json::field("id", &Screen::ID),       json::field("name", &Screen::Name),
            json::field("left", &Screen::Left),   json::field("top", &Screen::Top),
            json::field("width", &Screen::Width), json::field("height", &Screen::Height)};
    }
};

struct State {
    std::string ID;
    std::uint64_t Revision = 0;
    std::uint64_t InkRevision = 0;
    std::uint64_t Epoch = 0;
    collab::Screen Screen;
    std::string HostID;
    std::vector<Member> Members;
    std::vector<Mark> Marks;
    bool Closed = false;
    std::string ClearReason;

    bool operator==(const State&) const = default;
    static constexpr auto jsonFields() {
        return std::tuple{json::field("id", &State::ID),
                          json::field("revision", &State::Revision),
                          json::field("inkRevision", &State::InkRevision),
                          json::field("epoch", &State::Epoch),
                          json::field("screen", &State::Screen),
                          json::field("hostId", &State::HostID),
                          json::field("members", &State::Members),
                          json::field("marks", &State::Marks),
                          json::field("closed", &State::Closed),
                          json::field("clearReason", &State::ClearReason)};
    }
};

struct Command {
    std::string Kind;
    std::uint64_t Epoch = 0;
    std::optional<collab::Mark> Mark;
    std::string ID;
    std::optional<Point> Cursor;

    bool operator==(const Command&) const = default;
    static constexpr auto jsonFields() {
        return std::tuple{json::field("kind", &Command::Kind),
                          json::field("epoch", &Command::Epoch),
                          json::field("mark", &Command::Mark, json::OmitEmpty),
                          json::field("id", &Command::ID, json::OmitEmpty),
                          json::field("cursor", &Command::Cursor, json::OmitEmpty)};
    }
};

struct HostInfo {
    std::string Address;
    std::string Name;
    std::string Session;
    std::string Certificate;
    std::string Pin;

    bool operator==(const HostInfo&) const = default;
    static constexpr auto jsonFields() {
        return std::tuple{
            json::field("address", &HostInfo::Address), json::field("name", &HostInfo::Name),
            json::field("session", &HostInfo::Session),
            json::field("certificate", &HostInfo::Certificate), json::field("pin", &HostInfo::Pin)};
    }
};

struct JoinRequest {
    std::string Name;
    std::string Email;
    std::string Public;
    std::string Nonce;
    std::int64_t At = 0;  // Unix seconds
    std::string Signature;

    bool operator==(const JoinRequest&) const = default;
    static constexpr auto jsonFields() {
        return std::tuple{json::field("name", &JoinRequest::Name),
                          json::field("email", &JoinRequest::Email),
                          json::field("public", &JoinRequest::Public),
                          json::field("nonce", &JoinRequest::Nonce),
                          json::field("at", &JoinRequest::At),
                          json::field("signature", &JoinRequest::Signature)};
    }
};

struct JoinReply {
    std::string Status;
    std::string ID;
    std::string Code;
    std::string Token;
    std::string Message;

    // True while this PC takes part in another PC's session.
    bool UsesSharedView() const;

    bool operator==(const JoinReply&) const = default;
    static constexpr auto jsonFields() {
        return std::tuple{json::field("status", &JoinReply::Status),
                          json::field("id", &JoinReply::ID), json::field("code", &JoinReply::Code),
                          json::field("token", &JoinReply::Token, json::OmitEmpty),
                          json::field("message", &JoinReply::Message, json::OmitEmpty)};
    }
};

struct Pending {
    std::string ID;
    std::string Name;
    std::string Email;
    std::string Code;
    std::int64_t Created = 0;

    bool operator==(const Pending&) const = default;
    static constexpr auto jsonFields() {
        return std::tuple{json::field("id", &Pending::ID), json::field("name", &Pending::Name),
                          json::field("email", &Pending::Email),
                          json::field("code", &Pending::Code),
                          json::field("created", &Pending::Created)};
    }
};

// The latest image of the shared monitor. The bytes are shared and never
// change after publication, so handing a frame out does not copy them.
struct Frame {
    std::shared_ptr<const Bytes> JPEG;
    std::uint64_t Epoch = 0;
    std::uint64_t Seq = 0;
    std::int64_t Captured = 0;
};

// The JSON text of a State, as json::encode writes it, held in pieces: the
// points of each mark are the text that its point list keeps, shared rather
// than copied. A state of 350 marks of 4,096 points is some 60 MB of text,
// nearly all of it points that were written once when the mark arrived; a
// poll then costs only the few fields around them, and the host sends the
// pieces as they are.
class EncodedState {
  public:
    // The pieces in order; valid while this object lives.
    std::vector<std::string_view> pieces() const;
    std::size_t size() const;
    std::string text() const;

  private:
    friend Result<EncodedState> encodeState(const State& state);
    std::string fields_;  // everything but the points
    // Where each mark's points go in fields_, and the points themselves.
    std::vector<std::pair<std::size_t, PointList>> points_;
};

Result<EncodedState> encodeState(const State& state);

// Wire names of the drawing tools.
namespace tool {
inline constexpr std::string_view Pen = "pen";
inline constexpr std::string_view Pencil = "pencil";
inline constexpr std::string_view Marker = "marker";
inline constexpr std::string_view Brush = "brush";
inline constexpr std::string_view Highlight = "highlight";
inline constexpr std::string_view Arrow = "arrow";
inline constexpr std::string_view Eraser = "eraser";
inline constexpr std::string_view Text = "text";
// Known to the panel only: it draws nothing and is never the tool of a mark.
inline constexpr std::string_view Pointer = "pointer";
}  // namespace tool

// Meeting-relay peers have no e-mail of their own; they get their member ID
// at this domain, which lies under the reserved top-level domain "invalid"
// and so can never reach anybody.
inline constexpr std::string_view teamsPeerDomain = "relay.scribolta.invalid";
inline constexpr std::string_view teamsPeerPrefix = "teams-";

// 24 random bytes as 32 base64url characters.
using scribolta::RandomID;

// SHA-256 of the raw 32-byte public key, as 64 lower-case hexadecimal digits.
std::string KeyID(std::span<const std::uint8_t> publicKey);

// The device code people compare: the first 12 characters of a member ID.
std::string deviceCode(std::string_view memberID);

}  // namespace scribolta::collab
