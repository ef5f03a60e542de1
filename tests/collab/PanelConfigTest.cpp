#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "collab/PanelConfig.h"
#include "support/Matchers.h"
#include "support/TempDir.h"

namespace scribolta::collab {
namespace {

using scribolta::testing::ErrorIs;
using scribolta::testing::ErrorStartsWith;
using scribolta::testing::TempDir;

// Only the address and pin vary, while the name, session and certificate text stay fixed. Two
// hosts built here are therefore equal exactly when those two arguments are.
HostInfo host(std::string address, std::string pin) {
    return {.Address = std::move(address),
            .Name = "Anna",
            .Session = "s1",
            .Certificate = "-----BEGIN CERTIFICATE-----\nAA\n-----END CERTIFICATE-----\n",
            .Pin = std::move(pin)};
}

// Reads in binary so the bytes on disk can be compared exactly with the string encodeConfig
// returned.
std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeText(const std::string& path, std::string_view text) {
    // The temporary stream is flushed and closed at the end of this statement, so a read right
    // after sees the whole text.
    std::ofstream(path, std::ios::binary) << text;
}

TEST(PanelConfigTest, DefaultsOmitTheEmptyOptionalMembers) {
    // A default Config shows which members are optional. lastHost, teamsURL and teamsScreen are
    // left out entirely. The unset allowed list is still written, as null, and empty maps appear
    // as {}.
    EXPECT_EQ(encodeConfig(Config{}).value(),
              "{\n"
              "  \"name\": \"\",\n"
              "  \"email\": \"\",\n"
              "  \"allowed\": null,\n"
              "  \"trusted\": {},\n"
              "  \"colors\": {},\n"
              "  \"knownHosts\": {},\n"
              "  \"autoJoin\": false,\n"
              "  \"autoClear\": true,\n"
              "  \"theme\": \"classic\"\n"
              "}");
}

TEST(PanelConfigTest, FullConfigIsWrittenInOrderWithSortedKeysAndReadsBack) {
    Config c;
    c.Name = "Anna <A&B>";
    c.Email = "anna@example.it";
    c.Allowed = std::vector<std::string>{"zeta@example.it", "bea@example.it"};
    c.Trusted = {{"zeta@example.it", "m2"}, {"bea@example.it", "m1"}};
    c.Colors = {{"zeta@example.it", "#ff0000"}, {"bea@example.it", "#00ff00"}};
    c.KnownHosts = {{"ff", host("10.0.0.2:9000", "ff")}, {"0a", host("10.0.0.1:9000", "0a")}};
    c.LastHost = host("10.0.0.1:9000", "0a");
    c.AutoJoin = true;
    c.AutoClear = false;
    c.Theme = "case";
    c.TeamsURL = "https://relay.example/scribolta";
    c.TeamsScreen = "screen-1";

    auto text = encodeConfig(c).value();
    // Fragments that must appear in this order. The search below resumes at each match, so a
    // member written out of place fails. The name shows the escaping of '<', '&' and '>'. allowed
    // keeps its insertion order (zeta before bea), while the trusted, colors and knownHosts maps
    // come out sorted by key ("bea" before "zeta", "0a" before "ff").
    const char* const inOrder[] = {
        "\n  \"name\": \"Anna \\u003cA\\u0026B\\u003e\",",
        "\n  \"email\": ",
        "\n  \"allowed\": [\n    \"zeta@example.it\",\n    \"bea@example.it\"\n  ],",
        "\n  \"trusted\": {\n    \"bea@example.it\": \"m1\",\n    \"zeta@example.it\": \"m2\"\n  "
        "},",
        "\n  \"colors\": {\n    \"bea@example.it\"",
        "\n  \"knownHosts\": {\n    \"0a\": {\n      \"address\": \"10.0.0.1:9000\",",
        "\n    \"ff\": {",
        "\n  \"lastHost\": {\n    \"address\": ",
        "\n  \"autoJoin\": true,",
        "\n  \"autoClear\": false,",
        "\n  \"theme\": \"case\",",
        "\n  \"teamsURL\": \"https://relay.example/scribolta\",",
        "\n  \"teamsScreen\": \"screen-1\"\n}"};
    std::size_t at = 0;
    for (const char* piece : inOrder) {
        auto found = text.find(piece, at);
        ASSERT_NE(found, std::string::npos) << piece << "\n" << text;
        // Resuming at the match itself rather than past it still forces each later fragment to
        // start no earlier than this one.
        at = found;
    }
    // The full round trip has to rebuild every member, including both nested HostInfo records.
    EXPECT_EQ(decodeConfig(text).value(), c);

    // An empty list is kept apart from no list.
    c.Allowed = std::vector<std::string>{};
    // An empty vector encodes as [] rather than null, and it decodes back as an empty list, not as
    // an unset one.
    text = encodeConfig(c).value();
    EXPECT_NE(text.find("\"allowed\": [],"), std::string::npos);
    EXPECT_EQ(decodeConfig(text).value(), c);
}

TEST(PanelConfigTest, ReadsOverTheDefaults) {
    // Absent members keep their defaults; unknown members and names in
    // another case are read as JSON decoding has always read them.
    auto c = decodeConfig(R"({"Name":"Bea","theme":"case","future":{"x":[1]},"lastHost":null})");
    // Prints the decoder's error text when the read fails, instead of only reporting a bad
    // optional access.
    ASSERT_TRUE(c.has_value()) << c.error().text();
    EXPECT_EQ(c->Name, "Bea");
    EXPECT_EQ(c->Theme, "case");
    EXPECT_TRUE(c->AutoClear);
    // allowed was absent, so it keeps its unset default.
    EXPECT_FALSE(c->Allowed.has_value());
    // An explicit null for lastHost decodes to no value.
    EXPECT_FALSE(c->LastHost.has_value());
    EXPECT_TRUE(c->KnownHosts.empty());
}

TEST(PanelConfigTest, RefusesTextThatIsNotTheConfiguration) {
    struct Case {
        const char* text;
        const char* error;
    };
    // Each case checks only the shared prefix plus whatever detail is fixed. The inputs are: empty
    // text, an unclosed object, an array at top level, a string where a bool belongs, an array
    // where a map belongs, a number where the pin string belongs, a second value after the first,
    // and a byte that is not valid UTF-8.
    const Case cases[] = {
        {"", "Impostazioni beta non leggibili: json: testo vuoto"},
        {"{\"name\":\"Anna\"", "Impostazioni beta non leggibili: "},
        {"[]", "Impostazioni beta non leggibili: json: atteso un oggetto"},
        {"{\"autoClear\":\"yes\"}",
         "Impostazioni beta non leggibili: json: tipo di valore inatteso"},
        {"{\"trusted\":[\"a\"]}", "Impostazioni beta non leggibili: "},
        {"{\"knownHosts\":{\"ab\":{\"pin\":7}}}", "Impostazioni beta non leggibili: "},
        {"{} {}", "Impostazioni beta non leggibili: "},
        {"{\"name\":\"\xff\"}", "Impostazioni beta non leggibili: json: UTF-8 non valido"},
    };
    for (const auto& c : cases)
        EXPECT_THAT(decodeConfig(c.text), ErrorStartsWith(c.error)) << c.text;
}

TEST(PanelConfigTest, FileSavesThroughTheReplacePatternAndLoadsBack) {
    TempDir dir;
    // The file does not exist yet.
    ConfigFile file(dir.file("beta-settings.json"));
    // A missing file is the defaults, not an error.
    EXPECT_EQ(file.load().value(), Config{});

    Config c;
    c.Name = "Anna";
    c.LastHost = host("10.0.0.1:9000", "0a");
    ASSERT_TRUE(file.save(c).has_value());
    // The saved bytes are exactly encodeConfig's text, with nothing added such as a trailing
    // newline.
    EXPECT_EQ(readText(file.path()), encodeConfig(c).value());
    // No sibling ".tmp" file is left behind after the save completes.
    EXPECT_FALSE(std::filesystem::exists(file.path() + ".tmp"));
    // Masking with perms::all keeps only the permission bits, which must be owner read and write
    // alone (0600).
    EXPECT_EQ((std::filesystem::status(file.path()).permissions() & std::filesystem::perms::all),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // A second, fresh ConfigFile reads the data back, so the check depends only on the disk.
    EXPECT_EQ(ConfigFile(file.path()).load().value(), c);
}

TEST(PanelConfigTest, DamagedFileIsReportedAndNeverOverwritten) {
    TempDir dir;
    const std::string path = dir.file("beta-settings.json");
    struct Case {
        const char* name;
        std::function<void()> damage;
        const char* error;
    };
    // The damage covers truncated JSON, a wrong value type, a file of 9 << 20 = 9,437,184 'a'
    // characters plus quotes, and a folder at the path. The last two fail with the "read " detail,
    // so size and file kind are refused while reading, before any JSON parsing.
    const Case cases[] = {
        {"not JSON", [&] { writeText(path, "{\"name\": \"Anna\", "); },
         "Impostazioni beta non leggibili: "},
        {"wrong type", [&] { writeText(path, "{\"autoJoin\": 1}"); },
         "Impostazioni beta non leggibili: json: tipo di valore inatteso"},
        {"too large", [&] { writeText(path, "{\"name\":\"" + std::string(9 << 20, 'a') + "\"}"); },
         "Impostazioni beta non leggibili: read "},
        {"a folder",
         [&] {
             std::filesystem::remove(path);
             std::filesystem::create_directory(path);
         },
         "Impostazioni beta non leggibili: read "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // remove_all also clears a folder left by the previous case, so each damage starts from
        // nothing.
        std::filesystem::remove_all(path);
        c.damage();
        const bool isFolder = std::filesystem::is_directory(path);
        // A folder has no text to snapshot.
        const std::string before = isFolder ? "" : readText(path);

        ConfigFile file(path);
        EXPECT_THAT(file.load(), ErrorStartsWith(c.error));
        Config fresh;
        fresh.Name = "Bea";
        // The save is refused with the same error the load gave, and the checks below confirm the
        // damaged path is left exactly as it was.
        EXPECT_THAT(file.save(fresh), ErrorStartsWith(c.error));
        EXPECT_EQ(std::filesystem::is_directory(path), isFolder);
        if (!isFolder) {
            EXPECT_EQ(readText(path), before);
        }

        // Once the user has repaired the file, the next load clears the refusal.
        std::filesystem::remove_all(path);
        // Stands for the user repairing the file by hand.
        writeText(path, "{\"name\":\"Carla\"}");
        // This successful load lifts the refusal, so the save after it goes through.
        EXPECT_EQ(file.load().value().Name, "Carla");
        EXPECT_TRUE(file.save(fresh).has_value());
    }
}

}  // namespace
}  // namespace scribolta::collab
