#include "studio/Project.h"

#include <atomic>
#include <future>
#include <system_error>

namespace scribolta::json {

namespace {

// Below this many points a second thread costs more than it saves.
constexpr std::size_t parallelPoints = 50'000;
// Pieces a large project's pages are cut into for the two threads.
constexpr std::size_t runCount = 8;
// About what a mark or a point takes as text, to size each run's buffer once.
constexpr std::size_t bytesPerWeight = 36;

std::size_t weightOf(const std::vector<studio::Mark>& marks) {
    std::size_t points = marks.size();
    for (const auto& m : marks) points += m.Points.size();
    return points;
}

// The members of pages from `first` up to `last` after an opening brace,
// {"a":[...],"b":[...]: the object stays open.
Result<std::string> membersText(studio::Pages::const_iterator first,
                                studio::Pages::const_iterator last, std::size_t weight) {
    Writer w;
    w.reserve(weight * bytesPerWeight);
    w.beginObject();
    Codec<studio::Pages>::writeMembers(w, first, last);
    return std::move(w).finish();
}

// Consecutive pages of about equal weight.
struct Run {
    studio::Pages::const_iterator first, last;
    std::size_t weight = 0;
};

std::vector<Run> runsOf(const studio::Pages& pages, std::size_t total) {
    std::vector<Run> runs{{pages.begin(), pages.begin()}};
    for (auto it = pages.begin(); it != pages.end(); ++it) {
        if (runs.back().weight >= total / runCount) runs.push_back({it, it});
        runs.back().weight += weightOf(it->second);
        runs.back().last = std::next(it);
    }
    return runs;
}

}  // namespace

// The runs are taken in turn by this thread and a helper, so that the one
// that starts first or runs faster takes more of them. This thread writes a
// run straight into the document when every run before it is in; the others
// are written aside and added in their order.
void Codec<studio::Pages>::write(Writer& w, const studio::Pages& pages) {
    std::size_t total = 0;
    for (const auto& [page, marks] : pages) total += weightOf(marks);
    if (!w.compact() || total < parallelPoints) return MapCodec::write(w, pages);
    const std::vector<Run> runs = runsOf(pages, total);
    if (runs.size() < 2) return MapCodec::write(w, pages);

    std::vector<Result<std::string>> texts(runs.size());
    std::vector<std::atomic<bool>> ready(runs.size());
    std::atomic<std::size_t> next{0};
    auto writeAside = [&](std::size_t i) {
        texts[i] = membersText(runs[i].first, runs[i].last, runs[i].weight);
        ready[i].store(true, std::memory_order_release);
    };
    std::future<void> helper;
    try {
        helper = std::async(std::launch::async, [&] {
            for (std::size_t i; (i = next.fetch_add(1)) < runs.size();) writeAside(i);
        });
    } catch (const std::system_error&) {
        return MapCodec::write(w, pages);  // no thread to be had
    }
    w.beginObject();
    std::size_t added = 0;
    auto addReady = [&] {
        for (; added < runs.size() && ready[added].load(std::memory_order_acquire); ++added) {
            if (!texts[added]) return w.fail(texts[added].error().text());
            w.rawMembers(std::string_view(*texts[added]).substr(1));
        }
    };
    for (std::size_t i; (i = next.fetch_add(1)) < runs.size();) {
        addReady();
        if (i != added) {
            writeAside(i);
            continue;
        }
        writeMembers(w, runs[i].first, runs[i].last);
        ++added;
    }
    helper.get();
    addReady();
    w.endObject();
}

}  // namespace scribolta::json

namespace scribolta::studio {

Result<std::string> encodeProject(const Project& project) {
    return json::encode(project);
}

Result<Project> decodeProject(std::string_view text) {
    auto project = TRY(json::decode<Project>(text));
    if (!project.Pages) project.Pages.emplace();
    if (!project.Shots) project.Shots.emplace();
    return project;
}

}  // namespace scribolta::studio
