#include "collab/Records.h"

#include <openssl/evp.h>

#include <cstdlib>
#include <mutex>

#include "base/Hex.h"
#include "collab/Digest.h"

namespace scribolta::collab {

namespace {

std::shared_ptr<const detail::PointBuffer> emptyPoints() {
    static const auto empty = std::make_shared<const detail::PointBuffer>();
    return empty;
}

}  // namespace

PointList::PointList() : impl_(emptyPoints()) {}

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
        out.reserve(impl_->points.size() * 40 + 2);
        out += '[';
        bool first = true;
        for (const Point& p : impl_->points) {
            if (!first) out += ',';
            first = false;
            out += "{\"x\":";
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

std::string deviceCode(std::string_view memberID) {
    return std::string(memberID.substr(0, 12));
}

}  // namespace scribolta::collab
