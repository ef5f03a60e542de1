// OpenCV's template matching (sum of squared differences over every
// position of the frame) for the same three patches, against our wide
// search: the field-standard way of doing the same job.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "BenchScenes.h"

namespace scribolta::screenanchor::bench {
namespace {

struct OpenCvScene {
    cv::Mat frame;
    std::vector<cv::Mat> templates;
};

const std::vector<OpenCvScene>& openCvScenes() {
    static const std::vector<OpenCvScene> all = [] {
        std::vector<OpenCvScene> out;
        for (const Scene& s : scenes()) {
            OpenCvScene o;
            // The Mat only views the scene's bytes, which outlive it.
            o.frame = cv::Mat(static_cast<int>(frameH), static_cast<int>(frameW), CV_8UC1,
                              const_cast<std::uint8_t*>(s.shifted.Gray.data()));
            for (const patch& p : s.anchor.patches()) {
                cv::Mat t(20, 28, CV_8UC1);
                for (const sample& px : p.pixels)
                    t.at<std::uint8_t>(px.y, px.x) = static_cast<std::uint8_t>(px.v);
                o.templates.push_back(t);
            }
            out.push_back(std::move(o));
        }
        return out;
    }();
    return all;
}

void wideOurs(benchmark::State& state) {
    std::size_t i = 0;
    for (auto _ : state) {
        const Scene& s = scenes()[i++ % scenes().size()];
        benchmark::DoNotOptimize(s.anchor.Locate(s.shifted, {0, 0}, Search::Wide));
    }
}

void openCv(benchmark::State& state) {
    cv::setNumThreads(1);  // one core, as our search
    std::size_t i = 0;
    cv::Mat result;
    for (auto _ : state) {
        const OpenCvScene& s = openCvScenes()[i++ % openCvScenes().size()];
        for (const cv::Mat& t : s.templates) {
            cv::matchTemplate(s.frame, t, result, cv::TM_SQDIFF);
            double lowest = 0;
            cv::Point at;
            cv::minMaxLoc(result, &lowest, nullptr, &at, nullptr);
            benchmark::DoNotOptimize(at);
        }
    }
}

BENCHMARK(wideOurs)->Name("anchor.vs_opencv/ours");
BENCHMARK(openCv)->Name("anchor.vs_opencv/ref");

}  // namespace
}  // namespace scribolta::screenanchor::bench
