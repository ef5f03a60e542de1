/*
 * Exercises the streaming multipart form parser, the boundary taken from a Content-Type header and
 * the content-type sniffer. Bodies built from part() go to MultipartParser whole, in fixed chunks
 * or one byte at a time. finish() then gives either the form or an error whose text must be
 * badFormText. The parse checks require the same result wherever chunks end. The size checks look
 * at which file contents stay in memory and which land in a file that is read back through its
 * descriptor.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "net/MimeSniff.h"
#include "net/Multipart.h"
#include "support/Matchers.h"

namespace scribolta::net {
namespace {

using scribolta::testing::ErrorIs;
using scribolta::testing::Succeeds;

// Views a string's bytes as unsigned bytes for feed(). The view owns nothing, so the string must
// outlive the call.
std::span<const std::uint8_t> bytes(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Builds one part: the boundary line for XyZ, the headers, a blank line, then the content followed
// by CRLF. The closing "--XyZ--" is left to the caller, and an empty type writes no Content-Type
// line.
std::string part(std::string_view disposition, std::string_view content,
                 std::string_view type = "") {
    std::string s = "--XyZ\r\nContent-Disposition: " + std::string(disposition) + "\r\n";
    if (!type.empty()) s += "Content-Type: " + std::string(type) + "\r\n";
    return s + "\r\n" + std::string(content) + "\r\n";
}

// The form has a preamble and an epilogue that must be skipped, and a file name whose quoted value
// holds backslash escapes. Its file content contains "--XyZnot" and "--", which must not end the
// part. The last field is an empty value.
std::string sampleForm() {
    return "preamble\r\n" + part("form-data; name=\"project\"", "abc") +
           part("form-data; name=\"file\"; filename=\"C:\\\\x\\\\rel \\\"1\\\".pdf\"",
                "%PDF-1.4\r\n--XyZnot\r\n-- body", "application/pdf") +
           part("form-data; name=\"shot\"", "true") + part("form-data; name=\"text\"", "") +
           "--XyZ--\r\nepilogue";
}

// Reads a file part back whether it stayed in memory or went to a file. pread at offset 0 reads
// all of it without moving the descriptor's offset.
std::string contentOf(const FormFile& f) {
    if (!f.content.inFile()) return std::string(f.content.memory());
    std::string out(f.content.size(), '\0');
    EXPECT_EQ(::pread(f.content.fd(), out.data(), out.size(), 0), static_cast<ssize_t>(out.size()));
    return out;
}

// Tries every cut from 0 to the full length. The first cut bytes go in one feed and the rest one
// byte at a time, so the boundary, the headers and the CRLF before a boundary are split at each
// possible place. Cut 0 feeds an empty span first.
TEST(MultipartTest, SameFormWhereverTheChunksEnd) {
    const std::string body = sampleForm();
    for (std::size_t cut = 0; cut <= body.size(); ++cut) {
        MultipartParser parser("XyZ");
        ASSERT_THAT(parser.feed(bytes(std::string_view(body).substr(0, cut))), Succeeds());
        for (char c : body.substr(cut))
            ASSERT_THAT(parser.feed(bytes(std::string_view(&c, 1))), Succeeds());
        auto form = parser.finish();
        ASSERT_THAT(form, Succeeds()) << cut;
        EXPECT_EQ(form->value("project"), "abc");
        EXPECT_EQ(form->value("shot"), "true");
        EXPECT_EQ(form->value("text"), "");
        // An absent name gives an empty value, just as the empty field "text" does.
        EXPECT_EQ(form->value("missing"), "");
        const FormFile* file = form->file("file");
        ASSERT_NE(file, nullptr);
        // The escapes in the quoted filename are undone: each doubled backslash becomes one, and
        // each escaped quote becomes a plain quote.
        EXPECT_EQ(file->fileName, "C:\\x\\rel \"1\".pdf");
        EXPECT_EQ(file->contentType, "application/pdf");
        EXPECT_EQ(contentOf(*file), "%PDF-1.4\r\n--XyZnot\r\n-- body");
    }
}

// Each body is fed whole and must fail at finish() with badFormText, whatever feed() returned.
// Among the cases are a disposition other than form-data, a part with no name, and a header of
// 20000 bytes that never ends.
TEST(MultipartTest, MalformedFormsAreRefused) {
    const std::string cases[] = {
        "",                                                              // no boundary at all
        part("form-data; name=\"a\"", "1"),                              // no closing boundary
        "--XyZ\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1",  // cut in a part
        "--XyZ\r\nContent-Disposition form-data\r\n\r\n1\r\n--XyZ--",    // header without colon
        "--XyZ\r\nContent-Disposition: attachment; name=\"a\"\r\n\r\n1\r\n--XyZ--",
        "--XyZ\r\nContent-Disposition: form-data\r\n\r\n1\r\n--XyZ--",            // no name
        "--XyZ\r\nContent-Disposition: form-data; name=\"a\r\n\r\n1\r\n--XyZ--",  // open quote
        "--XyZjunk\r\n",  // boundary followed by junk
        "--XyZ\r\nContent-Disposition: form-data; name=a\r\n" + std::string(20000, 'h'),
    };
    for (const auto& body : cases) {
        MultipartParser parser("XyZ");
        auto fed = parser.feed(bytes(body));
        auto form = parser.finish();
        EXPECT_THAT(form, ErrorIs(badFormText)) << body.substr(0, 80);
        (void)fed;
    }
}

// A limit must give the same answer whether the form comes whole or a byte
// at a time.
TEST(MultipartTest, LimitsHoldWhereverTheChunksEnd) {
    // With these limits the header line may be 64 bytes but not 65. The boundary line is expected
    // to accept up to 256 trailing spaces and to refuse 257.
    const MultipartLimits limits{.maxMemory = 256, .maxParts = 50, .maxPartHeaderBytes = 64};
    auto form = [](std::size_t headerBytes, std::size_t blanks) {
        std::string header = "Content-Disposition: form-data; name=\"a\"";
        // The padding makes the header exactly headerBytes long. The fixed text is 40 bytes, ";
        // x=" adds 4, and the rest is h's, so 64 gives 20 h's. headerBytes must exceed 44 for the
        // unsigned count to be meaningful.
        header += "; x=" + std::string(headerBytes - header.size() - 4, 'h');
        return "--XyZ" + std::string(blanks, ' ') + "\r\n" + header + "\r\n\r\n1\r\n--XyZ--";
    };
    struct Case {
        std::size_t headerBytes, blanks;
        bool ok;
    };
    for (const Case c :
         {Case{64, 0, true}, Case{65, 0, false}, Case{50, 256, true}, Case{50, 257, false}}) {
        const std::string body = form(c.headerBytes, c.blanks);
        MultipartParser whole("XyZ", limits);
        (void)whole.feed(bytes(body));
        MultipartParser byByte("XyZ", limits);
        // The byte-by-byte parser stops at its first refused feed, and finish() must still report
        // the failure.
        for (char ch : body)
            if (!byByte.feed(bytes(std::string_view(&ch, 1)))) break;
        auto a = whole.finish(), b = byByte.finish();
        EXPECT_EQ(a.has_value(), c.ok) << c.headerBytes << " " << c.blanks;
        EXPECT_EQ(b.has_value(), c.ok) << c.headerBytes << " " << c.blanks;
    }
}

TEST(MultipartTest, LargeFilesMoveToUnnamedFilesAndValuesStayBounded) {
    // The cases imply that at most 1 MiB of file content is held in memory per form. One part of
    // exactly 1 MiB stays in memory. Of two 600 KiB parts, the second would bring the total to
    // 1200 KiB, so it goes to a file.
    const std::string big(3 << 20, 'b');
    const std::string small(600 << 10, 's');
    struct Case {
        std::vector<std::string> contents;
        std::vector<bool> inFile;
    };
    const Case cases[] = {
        {{small}, {false}},
        {{std::string(1 << 20, 'x')}, {false}},  // exactly the limit
        {{big}, {true}},
        {{small, small}, {false, true}},  // together beyond the limit
    };
    for (const auto& c : cases) {
        std::string body;
        for (std::size_t i = 0; i < c.contents.size(); ++i)
            body += part("form-data; name=\"f\"; filename=\"f" + std::to_string(i) + "\"",
                         c.contents[i]);
        body += "--XyZ--\r\n";
        MultipartParser parser("XyZ");
        // Feeds 64 KiB chunks. substr clips the last chunk at the end of the body.
        for (std::size_t at = 0; at < body.size(); at += 65536)
            ASSERT_THAT(parser.feed(bytes(std::string_view(body).substr(at, 65536))), Succeeds());
        auto form = parser.finish();
        ASSERT_THAT(form, Succeeds());
        const auto& files = form->files["f"];
        ASSERT_EQ(files.size(), c.contents.size());
        for (std::size_t i = 0; i < files.size(); ++i) {
            EXPECT_EQ(files[i].content.inFile(), c.inFile[i]) << i;
            EXPECT_TRUE(contentOf(files[i]) == c.contents[i]);
            // head(4) gives the first bytes whichever way the content is held.
            EXPECT_EQ(files[i].content.head(4), c.contents[i].substr(0, 4));
        }
    }
    // A value cannot spill: beyond the limit the form is refused.
    MultipartParser parser("XyZ");
    (void)parser.feed(bytes(part("form-data; name=\"text\"", big) + "--XyZ--"));
    EXPECT_THAT(parser.finish(), ErrorIs(badFormText));
}

TEST(MultipartTest, TooManyParts) {
    std::string body;
    // With the default limits, 1001 parts of one value each must be refused.
    for (int i = 0; i < 1001; ++i) body += part("form-data; name=\"v\"", "1");
    body += "--XyZ--";
    MultipartParser parser("XyZ");
    (void)parser.feed(bytes(body));
    EXPECT_THAT(parser.finish(), ErrorIs(badFormText));
}

// formBoundary is expected to accept multipart/form-data in any letter case and to find the
// boundary after other parameters and unquote it. It gives nullopt for another multipart subtype
// and for a missing, empty or unterminated quoted boundary.
TEST(MultipartTest, BoundaryFromContentType) {
    struct Case {
        const char* header;
        std::optional<std::string> boundary;
    };
    const Case cases[] = {
        {"multipart/form-data; boundary=----WebKitFormBoundaryA1", "----WebKitFormBoundaryA1"},
        {"Multipart/Form-Data; charset=utf-8; boundary=\"a b\"", "a b"},
        {"multipart/mixed; boundary=x", std::nullopt},
        {"multipart/form-data", std::nullopt},
        {"multipart/form-data; boundary=", std::nullopt},
        {"multipart/form-data; boundary=\"open", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(formBoundary(c.header), c.boundary) << c.header;
}

TEST(MultipartTest, SniffedTypes) {
    using namespace std::string_view_literals;
    struct Case {
        std::string_view first;
        std::string_view type;
    };
    const Case cases[] = {
        {"\x89PNG\r\n\x1a\n\0\0"sv, "image/png"},    {"\xFF\xD8\xFF\xE0"sv, "image/jpeg"},
        {"GIF89a\x01\x00"sv, "image/gif"},           {"%PDF-1.7"sv, "application/pdf"},
        {" %PDF-1.7"sv, "application/octet-stream"}, {"\x89PNG"sv, "application/octet-stream"},
        {""sv, "application/octet-stream"},
    };
    // Only the leading bytes decide. A recognised signature at offset 0 gives its type, while a
    // leading space, a signature cut short or empty input give application/octet-stream.
    for (const auto& c : cases) EXPECT_EQ(sniffContentType(c.first), c.type);
}

}  // namespace
}  // namespace scribolta::net
