/*
 * Starts the engine program with posix_spawn and tracks it until it ends. start sends standard
 * input and output to /dev/null and standard error to a pipe or /dev/null, closes every other
 * descriptor, and sets the working folder, a new process group, clean signal handling and a merged
 * environment. A watcher thread reaps the child with waitpid and sets exited_ under mu_. When
 * there is a sink, a reader thread pumps the error pipe into it. waitExited and stop wait on that
 * flag; stop signals the whole group and joins both threads, and the destructor calls stop.
 */
#include "studio/AIEngineProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

// POSIX provides environ but requires the program to declare it.
extern char** environ;

namespace scribolta::studio {
namespace {

// Drops every inherited entry whose name matches an override, then appends the overrides. The '='
// check keeps "LD_LIBRARY_PATHX=…" from matching the name LD_LIBRARY_PATH.
std::vector<std::string> mergedEnvironment(
    const std::vector<std::pair<std::string, std::string>>& overrides) {
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        std::string_view entry(*e);
        bool replaced = false;
        for (const auto& [name, value] : overrides)
            if (entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=')
                replaced = true;
        if (!replaced) env.emplace_back(entry);
    }
    for (const auto& [name, value] : overrides) env.push_back(name + "=" + value);
    return env;
}

// The pointers point into the strings, so those must outlive the spawn and must not be resized.
// The trailing null ends the array as argv and envp require.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (auto& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attr);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
    }
};

}  // namespace

Result<std::unique_ptr<EngineProcess>> EngineProcess::start(const EngineCommand& command,
                                                            DiagnosticSink diagnostic) {
    int errorPipe[2] = {-1, -1};
    // Close-on-exec keeps the pipe out of any other child. The dup2 below gives the engine an fd 2
    // without that flag.
    if (diagnostic && ::pipe2(errorPipe, O_CLOEXEC) != 0) return failure(std::strerror(errno));

    SpawnSetup setup;
    posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&setup.actions, 1, "/dev/null", O_WRONLY, 0);
    if (diagnostic)
        posix_spawn_file_actions_adddup2(&setup.actions, errorPipe[1], 2);
    else
        posix_spawn_file_actions_addopen(&setup.actions, 2, "/dev/null", O_WRONLY, 0);
    // Closes inherited descriptors from 3 up, including the pipe's original ends in the child.
    posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);
    posix_spawn_file_actions_addchdir_np(&setup.actions, command.folder.c_str());
    // Its own process group, so that stopping it reaches anything it started;
    // default signal handling and no blocked signals, whatever ours are.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGINT);
    posix_spawnattr_setsigmask(&setup.attr, &none);
    posix_spawnattr_setsigdefault(&setup.attr, &defaults);
    // Group 0 makes the child lead a new group whose id is its pid, which lets stop signal -pid_.
    posix_spawnattr_setpgroup(&setup.attr, 0);
    posix_spawnattr_setflags(
        &setup.attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<std::string> argStrings{command.program};
    argStrings.insert(argStrings.end(), command.args.begin(), command.args.end());
    std::vector<std::string> envStrings = mergedEnvironment(command.environment);
    auto argv = pointers(argStrings);
    auto envp = pointers(envStrings);

    pid_t pid = -1;
    // posix_spawn returns the error number instead of setting errno, hence strerror(rc).
    int rc = ::posix_spawn(&pid, command.program.c_str(), &setup.actions, &setup.attr, argv.data(),
                           envp.data());
    // The parent drops its write end, so the reader reaches end of file once every process holding
    // the pipe has closed it.
    if (diagnostic) ::close(errorPipe[1]);
    if (rc != 0) {
        if (diagnostic) ::close(errorPipe[0]);
        return failure(std::strerror(rc));
    }

    std::unique_ptr<EngineProcess> process(new EngineProcess());
    process->pid_ = pid;
    EngineProcess* self = process.get();
    // Captures a raw pointer; stop, which the destructor calls, joins this thread before the
    // object goes away.
    process->watcher_ = std::thread([self] {
        int status = 0;
        // Retries only on EINTR; any other error also ends the loop and marks the process exited.
        while (::waitpid(self->pid_, &status, 0) < 0 && errno == EINTR) {
        }
        std::lock_guard lock(self->mu_);
        self->exited_ = true;
        self->exitedCv_.notify_all();
    });
    if (diagnostic) {
        process->errorReader_ = std::thread([fd = errorPipe[0], sink = std::move(diagnostic)] {
            char buffer[4096];
            for (;;) {
                ssize_t n = ::read(fd, buffer, sizeof buffer);
                if (n < 0 && errno == EINTR) continue;
                // End of file or a read error ends the reader, which then closes its end.
                if (n <= 0) break;
                sink(std::string_view(buffer, static_cast<std::size_t>(n)));
            }
            ::close(fd);
        });
    }
    return process;
}

bool EngineProcess::waitExited(std::chrono::milliseconds wait) {
    std::unique_lock lock(mu_);
    // Returns true at once if the process has already ended.
    return exitedCv_.wait_for(lock, wait, [this] { return exited_; });
}

void EngineProcess::stop(std::chrono::milliseconds grace) {
    {
        std::lock_guard lock(mu_);
        // The process is reaped by the watcher only; until then its id and
        // group are still ours to signal.
        if (!exited_) ::kill(-pid_, SIGTERM);
    }
    // Waits up to the grace period, 5 s by default, before SIGKILL.
    if (!waitExited(grace)) {
        std::lock_guard lock(mu_);
        if (!exited_) ::kill(-pid_, SIGKILL);
    }
    if (watcher_.joinable()) watcher_.join();
    // Whatever else of the group still holds the error pipe is ended too.
    ::kill(-pid_, SIGKILL);
    // Joined after the group is killed, since the reader only ends once no process holds the pipe.
    if (errorReader_.joinable()) errorReader_.join();
}

EngineProcess::~EngineProcess() {
    stop();
}

}  // namespace scribolta::studio
