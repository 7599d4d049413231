#pragma once
// An X server of a test's own (Xvfb on a display number of its own choosing), with openbox on it
// unless bare; DISPLAY names it once it is ready. Made before the application object.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace testserver {

// A child process that ends with the test (also when the test crashes).
inline pid_t Spawn(const std::vector<std::string>& args, int keepFd = -1) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    for (int fd = 3; fd < 256; ++fd)
        if (fd != keepFd) ::close(fd);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
}

inline void Stop(pid_t pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
}

inline bool HasProgram(const char* name) {
    const std::string command = std::string("command -v ") + name + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// Xvfb on a display number of its own choosing, and openbox on it unless bare.
struct TestServer {
    pid_t server = -1;
    pid_t manager = -1;
    std::string name;
    std::string error;

    explicit TestServer(bool bare) {
        if (!HasProgram("Xvfb")) {
            error = "Xvfb is not installed";
            return;
        }
        if (!bare && !HasProgram("openbox")) {
            error = "openbox is not installed (scripts/setup installs it)";
            return;
        }
        int fds[2];
        if (::pipe(fds) != 0) {
            error = "no pipe";
            return;
        }
        server = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                        "1280x1024x24", "-nolisten", "tcp"},
                       fds[1]);
        ::close(fds[1]);
        char buffer[32] = {};
        ssize_t got = 0;
        for (ssize_t n; got < ssize_t(sizeof buffer - 1) &&
                        (n = ::read(fds[0], buffer + got, sizeof buffer - 1 - size_t(got))) > 0;)
            got += n;
        ::close(fds[0]);
        const int number = std::atoi(buffer);
        if (got <= 0) {
            error = "Xvfb did not start";
            return;
        }
        name = ":" + std::to_string(number);
        ::setenv("DISPLAY", name.c_str(), 1);
        ::unsetenv("XAUTHORITY");
        ::unsetenv("WAYLAND_DISPLAY");
        if (bare) return;
        // openbox runs its startup command once it manages the screen.
        char folder[] = "/tmp/zorvi-openbox-XXXXXX";
        if (!::mkdtemp(folder)) {
            error = "no temporary folder";
            return;
        }
        const std::string ready = std::string(folder) + "/ready";
        manager = Spawn({"openbox", "--sm-disable", "--startup", "touch " + ready});
        bool started = false;
        for (int i = 0; i < 400 && !started; ++i) {
            started = ::access(ready.c_str(), F_OK) == 0;
            if (!started) ::usleep(25 * 1000);
        }
        ::unlink(ready.c_str());
        ::rmdir(folder);
        if (!started) error = "openbox did not start";
    }
    ~TestServer() {
        Stop(manager);
        Stop(server);
    }
};

}  // namespace testserver

using testserver::TestServer;
