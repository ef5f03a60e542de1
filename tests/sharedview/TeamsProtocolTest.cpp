/*
 * Tests how links are registered and checked. desktopExecProgram quotes the program path for an
 * Exec line, and teamsDesktopEntry builds the desktop entry. configureTeamsProtocol decides on
 * FakeShell whether to take over the scheme, and acceptableForwardedLink applies size and encoding
 * limits to a link passed on from another start.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/fake/FakePlatform.h"
#include "sharedview/TeamsProtocol.h"
#include "support/Matchers.h"

namespace scribolta::sharedview {
namespace {

using scribolta::testing::ErrorIs;
using scribolta::testing::Succeeds;

TEST(TeamsProtocolTest, ExecQuotesThePathByTheDesktopEntryRules) {
    struct Case {
        std::string path, exec;
    };
    const std::vector<Case> cases{
        {"/opt/scribolta/scribolta", "/opt/scribolta/scribolta"},
        {"/home/anna/I miei programmi/scribolta", R"("/home/anna/I miei programmi/scribolta")"},
        {"/home/anna/100%/scribolta", "/home/anna/100%%/scribolta"},
        {"/home/anna/a \"b\"/x", R"("/home/anna/a \\"b\\"/x")"},
        {"/home/anna/$HOME`x`/x", R"("/home/anna/\\$HOME\\`x\\`/x")"},
        {R"(/home/anna/a\b)", R"("/home/anna/a\\\\b")"},
        {"/home/anna/l'app/x", R"("/home/anna/l'app/x")"},
        {"/home/anna/caffè/x", "/home/anna/caffè/x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(desktopExecProgram(c.path).value_or("?"), c.exec) << c.path;
    // Refused: empty, a newline, an embedded NUL (the length-4 string keeps it) and the byte 0xFF,
    // which is not valid UTF-8.
    for (const std::string& bad :
         std::vector<std::string>{"", "/a\nb", std::string("/a\0b", 4), "/a\xff"})
        EXPECT_FALSE(desktopExecProgram(bad).has_value()) << bad;
}

TEST(TeamsProtocolTest, TheEntryOpensSchemeLinksWithTheProgram) {
    // The path with a space is quoted, and %u hands the opened link to the program.
    auto entry = teamsDesktopEntry("/opt/my app/scribolta").value();
    EXPECT_THAT(entry, ::testing::StartsWith("[Desktop Entry]\n"));
    EXPECT_THAT(entry, ::testing::HasSubstr("\nType=Application\n"));
    EXPECT_THAT(entry, ::testing::HasSubstr("\nExec=\"/opt/my app/scribolta\" %u\n"));
    EXPECT_THAT(entry, ::testing::HasSubstr("\nMimeType=x-scheme-handler/scribolta;\n"));
    EXPECT_THAT(entry, ::testing::HasSubstr("\nNoDisplay=true\n"));
}

TEST(TeamsProtocolTest, RegistersUnlessAnotherProgramOwnsTheScheme) {
    enum class Outcome { Registered, Left, Refused };
    struct Case {
        std::string current;
        bool queryFails;
        Outcome outcome;
    };
    // The scheme is registered when it is unset, already ours, or when the query fails. The
    // package's own entry is left alone with success, and any other owner is refused with an
    // error. In both cases the handler stays as it was and no entry is written.
    const std::vector<Case> cases{
        {"", false, Outcome::Registered},
        {"scribolta-link.desktop", false, Outcome::Registered},  // ours, from an earlier start
        {"", true, Outcome::Registered},
        {"scribolta.desktop", false, Outcome::Left},  // the installed package's
        {"other-app.desktop", false, Outcome::Refused},
    };
    for (const Case& c : cases) {
        platform::fake::FakeShell shell;
        if (!c.current.empty()) shell.schemeHandlers["scribolta"] = c.current;
        shell.handlerQueryFails = c.queryFails;
        auto done = configureTeamsProtocol(shell, "/opt/scribolta/scribolta");
        if (c.outcome == Outcome::Registered) {
            EXPECT_THAT(done, Succeeds());
            EXPECT_EQ(shell.schemeHandlers["scribolta"], "scribolta-link.desktop");
            EXPECT_THAT(shell.desktopEntries["scribolta-link.desktop"],
                        ::testing::HasSubstr("Exec=/opt/scribolta/scribolta %u"));
            continue;
        }
        if (c.outcome == Outcome::Left)
            EXPECT_THAT(done, Succeeds()) << c.current;
        else
            EXPECT_THAT(done, ErrorIs("Il collegamento scribolta è usato da un altro programma"));
        EXPECT_EQ(shell.schemeHandlers["scribolta"], c.current);
        EXPECT_TRUE(shell.desktopEntries.empty());
    }
}

TEST(TeamsProtocolTest, AForwardedLinkIsLookedAtOnlyWhenWellFormed) {
    EXPECT_TRUE(acceptableForwardedLink("scribolta://link?server=x&code=y"));
    // 4096 characters is the largest length accepted. Also refused: empty, 4097 characters, an
    // embedded NUL, and 0xC3, a UTF-8 lead byte with nothing after it.
    EXPECT_TRUE(acceptableForwardedLink(std::string(4096, 'a')));
    for (const std::string& bad : std::vector<std::string>{
             "", std::string(4097, 'a'), std::string("scribolta://\0x", 14), "scribolta://\xc3"})
        EXPECT_FALSE(acceptableForwardedLink(bad)) << bad.size();
}

}  // namespace
}  // namespace scribolta::sharedview
