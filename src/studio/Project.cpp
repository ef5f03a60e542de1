#include "studio/Project.h"

#include <future>
#include <system_error>

namespace scribolta::json {

namespace {

// Below this many points a second thread costs more than it saves.
constexpr std::size_t parallelPoints = 50'000;
// About what a mark or a point takes as text, to size the second half's
// buffer once.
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

}  // namespace

void Codec<studio::Pages>::write(Writer& w, const studio::Pages& pages) {
    std::size_t total = 0;
    for (const auto& [page, marks] : pages) total += weightOf(marks);
    auto middle = pages.begin();
    std::size_t seen = 0;
    for (; middle != pages.end() && seen < total / 2; ++middle) seen += weightOf(middle->second);
    if (!w.compact() || total < parallelPoints || middle == pages.begin() || middle == pages.end())
        return MapCodec::write(w, pages);
    std::future<Result<std::string>> later;
    try {
        later = std::async(std::launch::async, membersText, middle, pages.end(), total - seen);
    } catch (const std::system_error&) {
        return MapCodec::write(w, pages);  // no thread to be had
    }
    // The first half goes straight into the document, the second follows
    // it once the other thread has it.
    w.beginObject();
    writeMembers(w, pages.begin(), middle);
    auto second = later.get();
    if (!second) return w.fail(second.error().text());
    w.rawMembers(std::string_view(*second).substr(1));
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
