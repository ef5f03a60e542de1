// Prints one line that tells figures from different machines apart: the
// processor, the vector extensions it has, and the path the stroke
// rasterizer paints with on it.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include "ink/detail/RasterPath.h"

namespace {

// The model name the system reports, as lscpu shows it.
std::string systemModelName() {
    std::ifstream cpuinfo("/proc/cpuinfo");
    for (std::string line; std::getline(cpuinfo, line);) {
        if (!line.starts_with("model name")) continue;
        const auto colon = line.find(':');
        if (colon != std::string::npos && colon + 2 <= line.size()) return line.substr(colon + 2);
    }
    return "unknown";
}

// The processor's own brand string; under a hypervisor it can tell more than
// the model name.
std::string brandString() {
#if defined(__x86_64__) || defined(__i386__)
    unsigned int regs[12] = {};
    for (unsigned int i = 0; i < 3; ++i) {
        if (__get_cpuid(0x80000002 + i, &regs[i * 4], &regs[i * 4 + 1], &regs[i * 4 + 2],
                        &regs[i * 4 + 3]) == 0)
            return "unknown";
    }
    char brand[sizeof regs + 1] = {};
    std::memcpy(brand, regs, sizeof regs);
    std::string name(brand);
    const auto first = name.find_first_not_of(' ');
    const auto last = name.find_last_not_of(' ');
    return first == std::string::npos ? "unknown" : name.substr(first, last - first + 1);
#else
    return "unknown";
#endif
}

std::string vectorExtensions() {
    std::string list;
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    struct Extension {
        const char* name;
        bool present;
    };
    const Extension extensions[] = {
        {"sse2", __builtin_cpu_supports("sse2") != 0},
        {"sse4.1", __builtin_cpu_supports("sse4.1") != 0},
        {"avx", __builtin_cpu_supports("avx") != 0},
        {"avx2", __builtin_cpu_supports("avx2") != 0},
        {"fma", __builtin_cpu_supports("fma") != 0},
        {"avx512f", __builtin_cpu_supports("avx512f") != 0},
    };
    for (const Extension& e : extensions) {
        if (!e.present) continue;
        if (!list.empty()) list += ' ';
        list += e.name;
    }
#endif
    return list.empty() ? "none" : list;
}

}  // namespace

int main() {
    namespace detail = scribolta::ink::detail;
    std::printf("machine processor \"%s\" brand \"%s\" vector %s ink-path %s\n",
                systemModelName().c_str(), brandString().c_str(), vectorExtensions().c_str(),
                detail::rasterPathName(detail::rasterPath()));
    return 0;
}
