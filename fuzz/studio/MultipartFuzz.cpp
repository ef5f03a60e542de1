// Any bytes as a multipart body, fed whole and in pieces of a size the first
// byte chooses, with a small memory limit so that files spill: both readings
// must agree on the form, or both refuse it.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "net/Multipart.h"

using namespace scribolta::net;

namespace {

std::string contentOf(const FormFile& f) {
    if (!f.content.inFile()) return std::string(f.content.memory());
    std::string out(f.content.size(), '\0');
    if (::pread(f.content.fd(), out.data(), out.size(), 0) != static_cast<ssize_t>(out.size()))
        std::abort();
    return out;
}

std::string describe(const Form& form) {
    std::string out;
    for (const auto& [name, values] : form.values)
        for (const auto& v : values) out += "v:" + name + "=" + v + "\n";
    for (const auto& [name, files] : form.files)
        for (const auto& f : files) {
            if (f.content.head(16) != contentOf(f).substr(0, 16)) std::abort();
            out += "f:" + name + ":" + f.fileName + ":" + f.contentType + "=" + contentOf(f) + "\n";
        }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t piece = 1 + data[0] % 64;
    std::span<const std::uint8_t> body(data + 1, size - 1);
    const MultipartLimits limits{.maxMemory = 256, .maxParts = 50, .maxPartHeaderBytes = 512};

    MultipartParser whole("XyZ", limits);
    (void)whole.feed(body);
    auto a = whole.finish();

    MultipartParser pieces("XyZ", limits);
    for (std::size_t at = 0; at < body.size(); at += piece)
        if (!pieces.feed(body.subspan(at, std::min(piece, body.size() - at)))) break;
    auto b = pieces.finish();

    if (a.has_value() != b.has_value()) std::abort();
    if (a && describe(*a) != describe(*b)) std::abort();
    return 0;
}
