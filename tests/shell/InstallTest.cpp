/*
 * Checks the --install and --uninstall switches of runProgram against a fake platform and a
 * temporary home. The fixture sets XDG_DATA_HOME to a folder whose path holds a quote, a space and
 * a percent sign. It also places a small shell script as the program in a download folder and
 * points the fake's setup folders at the same root. Each test calls run with one option, then
 * inspects the files, the fake's log of closes and starts, its pauses and the texts told to the
 * user. The quoting helpers for desktop entries are checked directly, and the last test runs the
 * real validator and gio launch on the written launchers.
 */
#include <fcntl.h>
#include <gmock/gmock.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "RecordingFeatures.h"
#include "platform/fake/FakePlatform.h"
#include "shell/DesktopEntry.h"
#include "shell/Install.h"
#include "shell/Program.h"
#include "support/TempDir.h"
#include "support/Told.h"

// Declared for posix_spawnp, which passes the test's own environment on, so the spawned tools see
// the changed XDG_DATA_HOME.
extern char** environ;

namespace scribolta::shell::testing {
namespace {

namespace fs = std::filesystem;
using scribolta::testing::textsTold;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// Text expected, compared whole, after each successful install.
constexpr const char* kDone =
    "Installazione completata. Trovi Scribolta sul Desktop e nel menu delle applicazioni.\n\n"
    "Per tenerlo sulla barra delle applicazioni: aprilo, cerca Scribolta nel menu delle "
    "applicazioni, clic destro e scegli Aggiungi alla barra delle applicazioni.\n\n"
    "Quando lo nascondi, resta nell’area vicino all’orologio (anche sotto la freccia delle "
    "icone nascoste).";
// Text expected after an uninstall, even one that found nothing installed.
constexpr const char* kRemoved =
    "Scribolta rimosso. Puoi cancellare anche la cartella ZIP estratta.";
// Icon sizes in pixels; each size has one file in the install folder and one in the icon theme.
constexpr int kSizes[] = {16, 24, 32, 48, 64, 128, 256};

// Reads a whole file as bytes; a missing file gives an empty string because the stream fails at
// once.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Creates missing parent folders first, so tests can place files anywhere under the root.
void put(const std::string& path, const std::string& content) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// A user whose data folder's path holds a single quote, a space and a "%",
// with the program unpacked in a download folder.
class InstallTest : public ::testing::Test {
  protected:
    // Members initialise in declaration order, so root_ exists before env_ uses its path here.
    InstallTest() : env_("XDG_DATA_HOME", (root_.path() + "/it's 100% data").c_str()) {
        fake.setup.folders = {root_.path() + "/menu", root_.path() + "/Scrivania",
                              root_.path() + "/theme/hicolor"};
        fake.setup.executable = download;
        put(download, newProgram);
        // Owner-only read, write and execute, which the install is expected to keep on the copy.
        fs::permissions(download, fs::perms::owner_all);
    }

    // Runs the whole program with one command-line option against the fake ports and recording
    // features.
    int run(const char* option) { return runProgram(fake.ports(), rec.features(), {option}); }

    // Menu launcher first, desktop launcher second; index 1 is the one expected to be trusted and
    // executable.
    std::vector<std::string> launchers() const {
        return {fake.setup.folders.applications + "/ScriboltaBeta.desktop",
                fake.setup.folders.desktop + "/ScriboltaBeta.desktop"};
    }

    std::vector<std::string> iconFiles() const {
        std::vector<std::string> out;
        for (int n : kSizes) {
            // For each size, the copy in the install folder and the theme file scribolta.png under
            // the size's NxN folder.
            out.push_back(installedIconPath(folder, n));
            out.push_back(fake.setup.folders.iconTheme + "/" + std::to_string(n) + "x" +
                          std::to_string(n) + "/apps/scribolta.png");
        }
        return out;
    }

    // Everything installing writes is there, or none of it is.
    void expectInstalled(bool installed) {
        EXPECT_EQ(fs::exists(target), installed);
        for (const auto& path : launchers()) EXPECT_EQ(fs::exists(path), installed) << path;
        for (const auto& path : iconFiles()) EXPECT_EQ(fs::exists(path), installed) << path;
    }

    // The line the fake logs when the installed copy is started in its folder.
    std::string start() const { return "start " + target + " in " + folder; }

    scribolta::testing::TempDir root_;
    scribolta::testing::ScopedEnv env_;
    // The XDG_DATA_HOME set above plus the install folder name.
    const std::string folder = root_.path() + "/it's 100% data/ScriboltaBeta";
    const std::string target = folder + "/scribolta";
    const std::string download = root_.path() + "/Scaricati/scribolta/scribolta";
    // When run, the script writes ran.txt into its working folder, which lets the launcher test
    // see where it was started.
    const std::string newProgram = "#!/bin/sh\necho ran > ran.txt\n";
    platform::fake::FakeInstanceHub instances;
    platform::fake::FakePlatform fake{instances};
    RecordingFeatures rec;
};

TEST_F(InstallTest, InstallCopiesTheProgramWritesIconsAndLaunchersAndStartsTheCopy) {
    EXPECT_EQ(run("--install"), 0);
    expectInstalled(true);
    EXPECT_EQ(slurp(target), newProgram);
    // Only owner bits remain on both the copy and its folder.
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
    // Bytes 1 to 3 of any PNG file read PNG, so this checks an image was written.
    EXPECT_EQ(slurp(installedIconPath(folder, 16)).substr(1, 3), "PNG");
    // Only the desktop launcher is marked trusted, not the menu one.
    EXPECT_EQ(fake.setup.trusted, std::vector<std::string>{launchers()[1]});
    EXPECT_TRUE((fs::status(launchers()[1]).permissions() & fs::perms::owner_exec) !=
                fs::perms::none);
    EXPECT_EQ(slurp(launchers()[0]), slurp(launchers()[1]));
    EXPECT_THAT(textsTold(fake.shell), ElementsAre(kDone));
    EXPECT_THAT(fake.setup.log, ElementsAre(start()));
    EXPECT_FALSE(fake.toolbar.exists()) << "the switch ends the program";
}

struct RunningCopyCase {
    const char* name;
    int looksToClose;
    std::size_t pauses;
};

TEST_F(InstallTest, InstallClosesTheRunningCopyFirstAndReplacesTheFile) {
    // looksToClose is how many checks still find the old copy running; with 3, four pauses are
    // expected, and with -1 the copy never closes, so 30 pauses of 100 ms give the roughly 3 s the
    // case names before install goes on.
    const RunningCopyCase cases[] = {
        {"closes on the fourth look", 3, 4},
        {"never closes: about 3 s, then on", -1, 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        put(target, "old copy");
        fake.setup.running = true;
        fake.setup.looksToClose = c.looksToClose;
        fake.setup.log.clear();
        fake.setup.paused.clear();
        run("--install");
        // The close request always comes before the new copy starts.
        EXPECT_THAT(fake.setup.log, ElementsAre("close", start()));
        EXPECT_EQ(fake.setup.paused.size(), c.pauses);
        EXPECT_EQ(fake.setup.paused.front(), std::chrono::milliseconds(100));
        EXPECT_EQ(slurp(target), newProgram);
    }
}

TEST_F(InstallTest, InstallFromTheInstalledCopyRewritesOnlyIconsAndLaunchers) {
    run("--install");
    fs::remove(launchers()[0]);
    fs::remove(installedIconPath(folder, 48));
    // The copy is written to a .tmp file and renamed, so any rewrite would give the target a new
    // inode.
    struct stat before {};
    ::stat(target.c_str(), &before);
    fake.setup.executable = target;
    fake.setup.running = true;  // the installed copy runs, and stays
    fake.setup.log.clear();
    fake.shell.told.clear();

    run("--install");
    struct stat after {};
    ::stat(target.c_str(), &after);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the program itself is not rewritten";
    // The removed menu launcher and 48-pixel icon are written again.
    expectInstalled(true);
    // No close is logged because the running copy is the one installing, and it is still started
    // again.
    EXPECT_THAT(fake.setup.log, ElementsAre(start()));
    EXPECT_THAT(textsTold(fake.shell), ElementsAre(kDone));
}

TEST_F(InstallTest, InstallFailuresSayWhatFailedAndStop) {
    run("--install");
    put(folder + "/notebook.json", "{}");

    // The copy cannot take the place of a folder, on any of 30 attempts.
    fs::remove(target);
    // A non-empty folder at the target path makes renaming the temporary copy fail.
    fs::create_directories(target + "/inside");
    fake.shell.told.clear();
    fake.setup.log.clear();
    run("--install");
    EXPECT_THAT(textsTold(fake.shell), ElementsAre("Installazione non riuscita: rename " + target +
                                                   ".tmp: is a directory"));
    // Thirty attempts with a pause between each pair give 29 pauses.
    EXPECT_EQ(fake.setup.paused.size(), 29u);
    fs::remove_all(target);

    // The desktop folder is a file: the program is there, the launchers not.
    fs::remove_all(fake.setup.folders.desktop);
    // An empty file where the desktop folder should be makes mkdir fail after the program is
    // already copied.
    put(fake.setup.folders.desktop, "");
    fake.shell.told.clear();
    run("--install");
    ASSERT_EQ(fake.shell.told.size(), 1u);
    EXPECT_THAT(fake.shell.told[0].second,
                StartsWith("Programma copiato, ma collegamenti non creati. Apri " + target +
                           "\nmkdir " + fake.setup.folders.desktop + ": "));
    // The copy made by this attempt is kept although the launchers failed.
    EXPECT_EQ(slurp(target), newProgram);

    // Without its own path the program cannot copy itself.
    fake.setup.executable.clear();
    fake.shell.told.clear();
    run("--install");
    EXPECT_THAT(textsTold(fake.shell), ElementsAre("percorso del programma sconosciuto"));

    // The log was last cleared before the first failure, so this covers all three failed runs.
    EXPECT_THAT(fake.setup.log, IsEmpty()) << "nothing is started after a failure";
}

TEST_F(InstallTest, UninstallRemovesWhatInstallWroteAndKeepsTheUsersDocuments) {
    run("--install");
    put(folder + "/settings.json", "{}");
    put(folder + "/notebook.json", "{}");
    put(folder + "/projects/a/project.json", "{}");
    fake.shell.told.clear();
    fake.setup.log.clear();
    // The running copy is expected to be closed before anything is removed.
    fake.setup.running = true;

    EXPECT_EQ(run("--uninstall"), 0);
    expectInstalled(false);
    // settings.json and the icons go; notebook.json and the projects folder stay as the user's
    // documents.
    EXPECT_FALSE(fs::exists(folder + "/settings.json"));
    EXPECT_FALSE(fs::exists(folder + "/icons"));
    // The size folders are removed too, leaving the theme folder empty.
    EXPECT_TRUE(fs::is_empty(fake.setup.folders.iconTheme));
    EXPECT_TRUE(fs::exists(folder + "/notebook.json"));
    EXPECT_TRUE(fs::exists(folder + "/projects/a/project.json"));
    EXPECT_THAT(fake.setup.log, ElementsAre("close"));
    EXPECT_THAT(textsTold(fake.shell), ElementsAre(kRemoved));
}

TEST_F(InstallTest, UninstallEdgeCases) {
    // Nothing installed: still a success, and no folder is left behind.
    run("--uninstall");
    EXPECT_THAT(textsTold(fake.shell), ElementsAre(kRemoved));
    // Uninstalling must not create the data folder just to find it empty.
    EXPECT_FALSE(fs::exists(folder));

    // From the installed copy: nothing goes.
    run("--install");
    // Uninstalling from the installed copy itself is refused and removes nothing.
    fake.setup.executable = target;
    fake.shell.told.clear();
    run("--uninstall");
    expectInstalled(true);
    EXPECT_THAT(textsTold(fake.shell),
                ElementsAre("Per rimuovere Scribolta usa scribolta --uninstall dalla cartella "
                            "ZIP estratta, non dall’installazione."));

    // The installed program cannot be removed: the rest stays too.
    fake.setup.executable = download;
    fs::remove(target);
    fs::create_directories(target + "/inside");
    fake.shell.told.clear();
    run("--uninstall");
    EXPECT_THAT(textsTold(fake.shell),
                ElementsAre("Chiudi Scribolta e riprova: unlink " + target + ": is a directory"));
    // The launchers remain, so removal stops once the program cannot be unlinked.
    for (const auto& path : launchers()) EXPECT_TRUE(fs::exists(path)) << path;
}

TEST_F(InstallTest, ThePackagedProgramLeavesInstallingToThePackageManager) {
    const std::pair<const char*, const char*> cases[] = {
        {"--install",
         "Scribolta è già installato come pacchetto: lo trovi nel menu delle applicazioni."},
        {"--uninstall",
         "Scribolta è installato come pacchetto: per rimuoverlo usa il gestore dei pacchetti "
         "(sudo apt remove scribolta)."},
    };
    // A path under /usr/bin makes the program count as packaged.
    fake.setup.executable = "/usr/bin/scribolta";
    fake.setup.running = true;
    for (const auto& [option, text] : cases) {
        SCOPED_TRACE(option);
        fake.shell.told.clear();
        run(option);
        EXPECT_THAT(textsTold(fake.shell), ElementsAre(text));
        EXPECT_THAT(fake.setup.log, IsEmpty());
        // Neither option closes, starts or creates anything.
        EXPECT_FALSE(fs::exists(folder));
    }
}

TEST(DesktopEntryTest, ExecArgumentsAreQuotedByTheDesktopEntryRules) {
    // A space or a quote brings double quotes, a percent sign is doubled without quoting, and
    // double quote, dollar, backtick and backslash each get a backslash that escapeEntryValue
    // doubles again, so one backslash in a path ends as four.
    const std::pair<const char*, const char*> cases[] = {
        {"/opt/scribolta", "/opt/scribolta"},
        {"/home/a b/scribolta", "\"/home/a b/scribolta\""},
        {"/home/it's/scribolta", "\"/home/it's/scribolta\""},
        {"/home/100%/scribolta", "/home/100%%/scribolta"},
        {"/x/\"q\"/$HOME/`id`", "\"/x/\\\\\"q\\\\\"/\\\\$HOME/\\\\`id\\\\`\""},
        {"/x/back\\slash", "\"/x/back\\\\\\\\slash\""},
        {"", "\"\""},
    };
    for (const auto& [path, exec] : cases)
        EXPECT_EQ(escapeEntryValue(quoteExecArgument(path)), exec) << path;
    // The path reaches sh -c as $0, so the shell neither splits nor expands it, while the path
    // itself is quoted as above with % doubled.
    EXPECT_EQ(escapeEntryValue(launcherExec("/a 100%/scribolta")),
              "sh -c \"exec \\\\\"\\\\$0\\\\\"\" \"/a 100%%/scribolta\"");
}

// Runs a tool with its output in a file; its exit status, or -1.
int runTool(std::vector<std::string> args, const std::string& output) {
    // args is taken by value so data() yields the writable char pointers argv needs; the list ends
    // with a null pointer.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard output goes to the file, created owner-only and truncated so each run starts empty.
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    // Standard error joins the same file, so the tool's complaints are captured too.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    // posix_spawnp looks the tool up through PATH.
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // A failed spawn, a failed wait or an end by signal all give -1.
    if (rc != 0 || ::waitpid(pid, &status, 0) < 0 || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// The entries pass the reference validator, and the desktop's own launcher
// starts the installed copy in the data folder from them.
TEST_F(InstallTest, LaunchersAreValidAndStartTheInstalledCopy) {
    run("--install");
    const std::string output = root_.file("tool.txt");
    for (const auto& path : launchers()) {
        SCOPED_TRACE(path);
        // The validator must both succeed and print nothing, so warnings fail the test as well.
        EXPECT_EQ(runTool({"desktop-file-validate", path}, output), 0) << slurp(output);
        EXPECT_EQ(slurp(output), "");

        // Removed first so the file found below comes from this launcher's run.
        fs::remove(folder + "/ran.txt");
        ASSERT_EQ(runTool({"gio", "launch", path}, output), 0) << slurp(output);
        // gio launch returns before the program finishes, so this polls up to 100 times at 50 ms,
        // 5 s in all.
        for (int i = 0; i < 100 && !fs::exists(folder + "/ran.txt"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // The script writes ran.txt in its working folder, so finding it here shows the launcher
        // started in folder.
        EXPECT_EQ(slurp(folder + "/ran.txt"), "ran\n");
    }
}

}  // namespace
}  // namespace scribolta::shell::testing
