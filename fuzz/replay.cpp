// Replays kept inputs through a fuzz target's entry point, outside libFuzzer: every file in the
// folders (or the files) named on the command line, each in a child process of its own, so that a
// crash or a hang is named and the other inputs still run. An input that takes longer than
// ZORVI_REPLAY_INPUT_SECONDS (default 5, as FUZZ_INPUT_SECONDS in scripts/fuzz) is a hang.
// A folder without inputs fails too: a replay that runs nothing proves nothing.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
// Only the targets that need a GUI application define it.
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double InputSeconds() {
    const char* text = std::getenv("ZORVI_REPLAY_INPUT_SECONDS");
    if (!text || !*text) return 5;
    char* end = nullptr;
    const double seconds = std::strtod(text, &end);
    if (*end || !(seconds > 0)) {
        std::fprintf(stderr, "replay: ZORVI_REPLAY_INPUT_SECONDS=%s is not a number of seconds\n",
                     text);
        std::exit(2);
    }
    return seconds;
}

// The child's side: the target is set up afresh for every input, as the child is a copy of a
// parent that never started one (a fork of a process with threads could inherit a held lock).
[[noreturn]] void RunOne(char* program, const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "replay: %s cannot be read\n", path.c_str());
        _exit(3);
    }
    std::vector<char> read((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A buffer of exactly the input's size, as libFuzzer gives: a sanitizer sees a read past it.
    const size_t size = read.size();
    std::unique_ptr<uint8_t[]> data(new uint8_t[size]);
    if (size) std::memcpy(data.get(), read.data(), size);
    read = {};
    int argc = 1;
    char* args[] = {program, nullptr};
    char** argv = args;
    if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
    LLVMFuzzerTestOneInput(data.get(), size);
    std::fflush(stdout);
    std::fflush(stderr);
    // Without running exit handlers: libFuzzer's own runs leave leaks unchecked too.
    _exit(0);
}

// Runs one input in a child; returns what went wrong, or an empty string.
std::string Replay(char* program, const std::string& path, double limit, double* took) {
    std::fflush(stdout);
    std::fflush(stderr);
    const auto start = Clock::now();
    const pid_t child = fork();
    if (child < 0) return std::string("cannot start a process: ") + std::strerror(errno);
    if (child == 0) RunOne(program, path);
    const auto deadline = start + std::chrono::duration<double>(limit);
    int status = 0;
    bool hung = false;
    for (;;) {
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) break;
        if (done < 0 && errno != EINTR)
            return std::string("lost the process: ") + std::strerror(errno);
        if (Clock::now() >= deadline) {
            kill(child, SIGKILL);
            while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
            hung = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    *took = std::chrono::duration<double>(Clock::now() - start).count();
    char what[128] = "";
    if (hung)
        std::snprintf(what, sizeof what, "a hang: took longer than %gs", limit);
    else if (WIFSIGNALED(status))
        std::snprintf(what, sizeof what, "a crash: killed by signal %d (%s)", WTERMSIG(status),
                      strsignal(WTERMSIG(status)));
    else if (WEXITSTATUS(status) != 0)
        std::snprintf(what, sizeof what, "failed with exit status %d", WEXITSTATUS(status));
    return what;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER-OR-FILE...\n", argv[0]);
        return 2;
    }
    const double limit = InputSeconds();
    int failed = 0;
    int ran = 0;
    for (int i = 1; i < argc; ++i) {
        std::error_code error;
        std::vector<std::string> inputs;
        if (fs::is_directory(argv[i], error)) {
            for (const auto& entry : fs::recursive_directory_iterator(argv[i], error))
                if (entry.is_regular_file() && entry.path().filename().string()[0] != '.')
                    inputs.push_back(entry.path().string());
            std::sort(inputs.begin(), inputs.end());
        } else if (fs::is_regular_file(argv[i], error)) {
            inputs.push_back(argv[i]);
        }
        if (inputs.empty()) {
            std::fprintf(stderr, "replay: %s holds no input\n", argv[i]);
            ++failed;
        }
        for (const std::string& path : inputs) {
            double took = 0;
            const std::string fault = Replay(argv[0], path, limit, &took);
            ++ran;
            if (fault.empty()) {
                std::printf("replay: %s: ok in %.2fs\n", path.c_str(), took);
                std::fflush(stdout);
            } else {
                std::fprintf(stderr, "replay: %s: %s\n", path.c_str(), fault.c_str());
                ++failed;
            }
        }
    }
    std::printf("replay: %d inputs, %d failures, at most %gs an input\n", ran, failed, limit);
    return failed ? 1 : 0;
}
