#include "studio/Project.h"

#include "base/JsonMapping.h"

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
