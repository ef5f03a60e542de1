/*
 * Relaunches the running executable, found through /proc/self/exe, as a separate process with the
 * given arguments. startDetached builds argv with the path as argv[0], sends the three standard
 * streams to /dev/null, spawns the process, and leaves a detached thread to reap the child.
 */
#include "sharedview/OwnProgram.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>

extern char** environ;

namespace scribolta::sharedview {

namespace {

constexpr std::string_view kNotStarted = "Installazione non avviata: ";

}  // namespace

Result<std::string> ownExecutablePath() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return failure(std::string(kNotStarted) + error.message());
    return path.string();
}

Result<void> startDetached(const std::string& path, const std::vector<std::string>& args) {
    std::vector<std::string> owned{path};
    owned.insert(owned.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // argv points into the strings held by owned, so owned must outlive the posix_spawn call.
    for (auto& a : owned) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd : {0, 1, 2})
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY,
                                         0);
    pid_t pid = -1;
    // posix_spawn returns its error number rather than setting errno, hence strerror(status)
    // below.
    const int status = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (status != 0) return failure(std::string(kNotStarted) + std::strerror(status));
    try {
        std::thread([pid] {
            int ignored = 0;
            // waitpid is retried only when a signal interrupted it; any other error ends the
            // thread.
            while (::waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error&) {
        // Without a thread the ended child stays a zombie until we exit;
        // the installation itself still runs.
    }
    return {};
}

Result<void> startOwnInstaller() {
    return startDetached(TRY(ownExecutablePath()), {"--install"});
}

}  // namespace scribolta::sharedview
