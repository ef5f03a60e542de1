#pragma once
// Runs the bands of a large image on several threads: the caller's thread
// works too, and when no thread can be started it does every band alone.

#include <atomic>
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

namespace scribolta::image {

template <typename Work>
void forEachBand(std::size_t count, unsigned threads, const Work& work) {
    std::atomic<std::size_t> next{0};
    auto run = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < count;) work(i);
    };
    std::vector<std::jthread> helpers;
    for (unsigned t = 1; t < threads && t < count; ++t) {
        try {
            helpers.emplace_back(run);
        } catch (const std::system_error&) {
            break;  // the threads already running do the rest
        }
    }
    run();
}

}  // namespace scribolta::image
