// The settings file: what it changes when read, and where it is written.
#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>

#include "shell/Settings.h"
#include "support/Matchers.h"
#include "support/TempDir.h"

namespace scribolta::shell {
namespace {

using scribolta::testing::ScopedEnv;
using scribolta::testing::TempDir;

// parsed is what decodeSettings should return; x, y and color are the expected fields after it
// runs.
struct DecodeCase {
    const char* name;
    const char* text;
    bool parsed;
    std::int32_t x, y;
    std::int64_t color;
};

TEST(Settings, AMemberOfTheWrongTypeOrOutOfRangeIsSkippedAlone) {
    // An unreadable member keeps its earlier value while its neighbours still apply, e.g. X stays
    // 10 and Y becomes 5; when the whole text is not JSON, every field keeps its starting value.
    const DecodeCase cases[] = {
        {"number too large for any type", R"({"X": 1e400, "Y": 5, "Color": 2})", true, 10, 5, 2},
        {"negative too", R"({"X": -1e999, "Y": 6})", true, 10, 6, 1},
        {"in a member nobody reads", R"({"Later": [1e400, {"a": -5e309}], "Color": 3})", true, 10,
         20, 3},
        {"out of range for the member", R"({"X": 12345678901, "Y": 8})", true, 10, 8, 1},
        {"a string that reads like one", R"({"X": "1e400", "Y": 9, "Name": "\"1e400"})", true, 10,
         9, 1},
        {"not JSON around it", R"({"X": 1e400, "Y": tru})", false, 10, 20, 1},
        {"not a number either", R"({"X": 01e400, "Y": 4})", false, 10, 20, 1},
    };
    for (const auto& c : cases) {
        settings config;
        // Non-default starting values, so a skipped member shows as unchanged rather than reset.
        config.X = 10;
        config.Y = 20;
        config.Color = 1;
        EXPECT_EQ(decodeSettings(c.text, config), c.parsed) << c.name;
        EXPECT_EQ(config.X, c.x) << c.name;
        EXPECT_EQ(config.Y, c.y) << c.name;
        EXPECT_EQ(config.Color, c.color) << c.name;
    }
}

class SettingsFile : public ::testing::Test {
  protected:
    // The data folder comes from XDG_DATA_HOME, which the data member points at the temporary
    // folder.
    std::string file() { return dir.path() + "/ScriboltaBeta/settings.json"; }

    TempDir dir;
    // Declared after dir so the folder exists when its path is read.
    ScopedEnv data{"XDG_DATA_HOME", dir.path().c_str()};
};

TEST_F(SettingsFile, AFolderInItsPlaceIsAnErrorAndLeavesNoTemporaryFile) {
    // A folder that has contents stands where the file goes, so renaming the .tmp file over it
    // fails.
    std::filesystem::create_directories(file() + "/inside");
    EXPECT_THAT(storeSettings(settings{}),
                scribolta::testing::ErrorStartsWith("rename " + file() + ".tmp: "));
    EXPECT_FALSE(std::filesystem::exists(file() + ".tmp"));
    settings config;
    EXPECT_FALSE(loadSettings(config));
}

TEST_F(SettingsFile, AFileThatNeverEndsIsNotRead) {
    std::filesystem::create_directories(dir.path() + "/ScriboltaBeta");
    // An endless stream of zero bytes stands in for the file.
    std::filesystem::create_symlink("/dev/zero", file());
    settings config;
    EXPECT_FALSE(loadSettings(config));
    // A file far larger than any settings is not read either.
    std::filesystem::remove(file());
    std::ofstream(file()) << R"({"Color": 2, "Padding": ")" << std::string(100000, 'x') << "\"}";
    EXPECT_FALSE(loadSettings(config));
    // Color is 0, not the file's 2, so nothing from the oversized file was applied.
    EXPECT_EQ(config.Color, 0);
}

}  // namespace
}  // namespace scribolta::shell
