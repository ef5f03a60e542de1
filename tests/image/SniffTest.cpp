/*
 * Checks sniffFormat on byte prefixes. Each format is recognised only once its full signature is
 * present: eight PNG bytes, three JPEG bytes, "GIF87a" or "GIF89a", or a PDF header longer than
 * "%PDF". Shorter, altered, shifted or empty input gives Unknown.
 */
#include <gtest/gtest.h>

#include "TestImages.h"
#include "image/Sniff.h"

namespace scribolta::image {
namespace {

using fixtures::bytes;

TEST(SniffTest, RecognisesFilesByTheirFirstBytes) {
    struct Case {
        std::string_view data;
        Format format;
    };
    using namespace std::string_view_literals;
    // string_view literals keep embedded NUL bytes, which would end a plain C string early.
    constexpr Case cases[] = {
        {"\x89PNG\r\n\x1a\n\0\0\0\rIHDR"sv, Format::Png},
        {"\x89PNG\r\n\x1a\n"sv, Format::Png},
        {"\x89PNG\r\n\x1a"sv, Format::Unknown},
        {"\x89PNG\n\x1a\n\0"sv, Format::Unknown},
        {"\xff\xd8\xff\xe0\0\x10JFIF"sv, Format::Jpeg},
        {"\xff\xd8\xff"sv, Format::Jpeg},
        {"\xff\xd8"sv, Format::Unknown},
        {"GIF87a\x01\0"sv, Format::Gif},
        {"GIF89a"sv, Format::Gif},
        {"GIF88a"sv, Format::Unknown},
        {"%PDF-1.7\n"sv, Format::Pdf},
        {"%PDF"sv, Format::Unknown},
        {" %PDF-1.7"sv, Format::Unknown},
        {""sv, Format::Unknown},
    };
    for (const auto& c : cases) {
        // Prints the bytes escaped, so a failing case is identifiable.
        SCOPED_TRACE(::testing::PrintToString(std::string(c.data)));
        EXPECT_EQ(sniffFormat(bytes(c.data)), c.format);
    }
}

}  // namespace
}  // namespace scribolta::image
