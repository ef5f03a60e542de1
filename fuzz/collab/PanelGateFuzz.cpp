// A request to the panel from any bytes: lines for the method, the target,
// and the Host, Cookie, Origin and X-Scribolta-CSRF fields. Whatever gets
// through named the panel's exact address (in the Host field, or in the
// target itself) and carried the sign-in cookie, and a POST under /api/ also
// the panel's origin and token; only the exact token signs in; every answer
// carries the security headers.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "collab/PanelGate.h"
#include "net/HttpMessage.h"

using namespace scribolta;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const collab::PanelSecrets secrets{.address = "127.0.0.1:41234",
                                              .csrf = "Zq3-vX_0aBcDeFgHiJkLmNoPqRsTuVwX",
                                              .cookieName = "scribolta_beta_abcdefghijkl"};
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> lines;
    while (lines.size() < 6) {
        auto nl = input.find('\n');
        lines.emplace_back(input.substr(0, nl));
        input = nl == std::string_view::npos ? std::string_view{} : input.substr(nl + 1);
    }
    net::Request request;
    request.method = lines[0];
    request.target = lines[1];
    if (!net::detail::splitTarget(request.target, request.path, request.query)) return 0;
    const char* const names[] = {"Host", "Cookie", "Origin", "X-Scribolta-CSRF"};
    for (int i = 0; i < 4; ++i)
        if (!lines[2 + i].empty()) request.headers.add(names[i], lines[2 + i]);

    const auto answer = collab::panelGate(request, secrets);
    // An absolute-form target names the host in place of the Host field.
    std::string named = lines[2];
    for (std::string prefix : {"http://", "https://"}) {
        std::string start = request.target.substr(0, prefix.size());
        for (char& c : start) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (start == prefix) {
            named = request.target.substr(prefix.size());
            named = named.substr(0, named.find_first_of("/?#"));
            break;
        }
    }
    const bool hostNamed = named == secrets.address;
    if (!answer) {
        if (!hostNamed || lines[3].find(secrets.csrf) == std::string::npos) std::abort();
        if (request.method == "POST" && request.path.starts_with("/api/") &&
            (lines[4] != "http://" + secrets.address || lines[5] != secrets.csrf))
            std::abort();
        return 0;
    }
    if (answer->headers.get("Content-Security-Policy") != collab::panelContentSecurityPolicy)
        std::abort();
    if (answer->status == 303 &&
        (!hostNamed || request.method != "GET" || request.path != "/start" ||
         answer->headers.get("Set-Cookie") !=
             secrets.cookieName + "=" + secrets.csrf + "; Path=/; HttpOnly; SameSite=Strict"))
        std::abort();
    return 0;
}
