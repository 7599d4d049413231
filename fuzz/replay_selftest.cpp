// A stand-in fuzz target that does what its input says, for the tests of the replay itself:
// "sleep S" takes S seconds, "abort" crashes, "initialized" crashes unless LLVMFuzzerInitialize
// ran first; anything else returns at once.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

namespace {
bool initialized = false;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    initialized = true;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    if (input.rfind("sleep ", 0) == 0)
        std::this_thread::sleep_for(std::chrono::duration<double>(std::stod(input.substr(6))));
    else if (input == "abort" || (input == "initialized" && !initialized))
        std::abort();
    return 0;
}
