#include "studio/Project.h"

#include <future>
#include <system_error>

namespace scribolta::json {

namespace {

// Below this many points a second thread costs more than it saves.
constexpr std::size_t parallelPoints = 50'000;

std::size_t weightOf(const std::vector<studio::Mark>& marks) {
    std::size_t points = marks.size();
    for (const auto& m : marks) points += m.Points.size();
    return points;
}

Result<std::string> rangeText(studio::Pages::const_iterator first,
                              studio::Pages::const_iterator last) {
    Writer w;
    Codec<studio::Pages>::writeRange(w, first, last);
    return std::move(w).finish();
}

}  // namespace

void Codec<studio::Pages>::write(Writer& w, const studio::Pages& pages) {
    std::size_t total = 0;
    for (const auto& [page, marks] : pages) total += weightOf(marks);
    auto middle = pages.begin();
    for (std::size_t seen = 0; middle != pages.end() && seen < total / 2; ++middle)
        seen += weightOf(middle->second);
    if (!w.compact() || total < parallelPoints || middle == pages.begin() || middle == pages.end())
        return MapCodec::write(w, pages);
    std::future<Result<std::string>> later;
    try {
        later = std::async(std::launch::async, rangeText, middle, pages.end());
    } catch (const std::system_error&) {
        return MapCodec::write(w, pages);  // no thread to be had
    }
    auto first = rangeText(pages.begin(), middle);
    auto second = later.get();
    if (!first) return w.fail(first.error().text());
    if (!second) return w.fail(second.error().text());
    // {a,b} and {c} make {a,b,c}.
    first->back() = ',';
    first->append(*second, 1);
    w.raw(*first);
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
