/*
 * Draws bytes from getrandom and turns them into identifiers and digit strings; every function
 * here takes its randomness through secureRandom.
 */
#include "base/Random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdlib>

#include "base/Hex.h"

namespace scribolta {

void secureRandom(std::span<std::uint8_t> out) {
    std::size_t done = 0;
    while (done < out.size()) {
        // getrandom can return fewer bytes than asked, so the loop carries on from where it
        // stopped, and an interrupted call is retried.
        ssize_t n = getrandom(out.data() + done, out.size() - done, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            std::abort();
        }
        done += static_cast<std::size_t>(n);
    }
}

Bytes secureRandomBytes(std::size_t n) {
    Bytes b(n);
    secureRandom(b);
    return b;
}

std::string RandomID() { return base64UrlEncode(secureRandomBytes(24)); }

std::string newHexID() { return hexEncode(secureRandomBytes(16)); }

bool isHexID(std::string_view id) {
    if (id.size() != 32) return false;
    for (char c : id)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

std::string randomDigits(std::size_t count) {
    std::string out;
    while (out.size() < count) {
        std::uint8_t b;
        secureRandom({&b, 1});
        // 250 is 25 × 10, so each digit comes from exactly 25 byte values; bytes 250 to 255 are
        // drawn again.
        if (b < 250) out += static_cast<char>('0' + b % 10);  // 250 keeps the digits uniform
    }
    return out;
}

}  // namespace scribolta
