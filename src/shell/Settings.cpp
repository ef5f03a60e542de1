#include "shell/Settings.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "base/Files.h"
#include "base/JsonMapping.h"

namespace scribolta::shell {

namespace {

// Far above the largest file this program writes (about 120 bytes), for
// members added by hand or by later versions.
constexpr std::size_t kSettingsLimit = 64 * 1024;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// JSON's grammar for a number: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
bool isJsonNumber(std::string_view t) {
    std::size_t i = 0;
    auto digits = [&] {
        std::size_t from = i;
        while (i < t.size() && isDigit(t[i])) ++i;
        return i > from;
    };
    if (i < t.size() && t[i] == '-') ++i;
    if (i < t.size() && t[i] == '0')
        ++i;
    else if (!digits())
        return false;
    if (i < t.size() && t[i] == '.' && (++i, !digits())) return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        if (!digits()) return false;
    }
    return i == t.size();
}

bool overflows(std::string_view number) {
    std::string copy(number);
    errno = 0;
    double d = std::strtod(copy.c_str(), nullptr);
    return errno == ERANGE && std::isinf(d);
}

// A number too large for any number type ("X": 1e400) is valid JSON, and
// for its member merely a value of the wrong type, skipped as any other;
// the JSON reader refuses such a number as text, which would throw the
// whole file away. It becomes null, which leaves its member as it is.
std::string withoutOverflowingNumbers(std::string_view text) {
    std::string out(text);
    for (std::size_t i = 0; i < out.size();) {
        char c = out[i];
        if (c == '"') {
            for (++i; i < out.size() && out[i] != '"'; ++i)
                if (out[i] == '\\') ++i;
            ++i;
            continue;
        }
        if (c != '-' && !isDigit(c)) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < out.size() && (isDigit(out[end]) || std::string_view("+-.eE").find(out[end]) !=
                                                             std::string_view::npos))
            ++end;
        std::string_view token(out.data() + i, end - i);
        // Any number that overflows is longer than "null".
        if (token.size() >= 4 && isJsonNumber(token) && overflows(token))
            out.replace(i, end - i, "null" + std::string(end - i - 4, ' '));
        i = end;
    }
    return out;
}

}  // namespace

Result<std::string> settingsPath() {
    return TRY(userDir()) + "/settings.json";
}

bool decodeSettings(std::string_view text, settings& config) {
    std::string cleaned = withoutOverflowingNumbers(text);
    // Decode into a copy so that a file that is not JSON changes nothing.
    settings read = config;
    auto ok = json::withParsed(
        cleaned,
        [&](json::Value root) -> Result<void> {
            (void)json::read(root, read, {.skipWrongTypes = true});
            return {};
        },
        /*checkFirst=*/true);
    if (!ok) return false;
    config = read;
    return true;
}

bool loadSettings(settings& config) {
    auto path = settingsPath();
    if (!path) return false;
    auto bytes = readFile(*path, kSettingsLimit);
    if (!bytes) return false;
    return decodeSettings(
        std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), config);
}

Result<void> storeSettings(const settings& config) {
    auto text = TRY(json::encode(config, json::Style::Indented));
    auto dir = TRY(ensureUserDir());
    // Through a temporary file: a crash during a direct write would lose the
    // settings.
    return replaceFile(dir + "/settings.json", text);
}

}  // namespace scribolta::shell
