/*
 * Maps the panel's tool names to desktop tools and turns the panel's tool, notebook and theme
 * callbacks into UI-thread jobs. Each callback converts its argument on the calling thread and
 * captures only the result. The desk is fetched only when the job runs, and a null desk skips the
 * job.
 */
#include "sharedview/SharedDesk.h"

#include <array>
#include <utility>

namespace scribolta::sharedview {

ink::Tool deskToolNamed(std::string_view name) {
    struct Named {
        std::string_view name;
        ink::Tool tool;
    };
    static constexpr std::array<Named, 9> table{{
        {"pointer", ink::Tool::Mouse},
        {"pen", ink::Tool::Chalk},
        {"highlight", ink::Tool::Highlighter},
        {"arrow", ink::Tool::Arrow},
        {"pencil", ink::Tool::Pencil},
        {"marker", ink::Tool::Marker},
        {"brush", ink::Tool::Brush},
        {"eraser", ink::Tool::Eraser},
        {"text", ink::Tool::Text},
    }};
    // A linear search over the nine entries; both an unknown name and "pen" give Chalk.
    for (const Named& n : table)
        if (n.name == name) return n.tool;
    return ink::Tool::Chalk;
}

void wireDeskCallbacks(collab::Options& options, std::function<void(JobQueue::Job)> post,
                       std::function<SharedDesk*()> desk) {
    options.OnTool = [post, desk](const std::string& name) {
        post([desk, tool = deskToolNamed(name)] {
            if (SharedDesk* d = desk()) d->selectTool(tool);
        });
    };
    options.OnNotebook = [post, desk] {
        post([desk] {
            if (SharedDesk* d = desk()) d->toggleNotebook();
        });
    };
    // The panel passes only "classic" or "case".
    options.OnTheme = [post, desk](const std::string& theme) {
        // Any theme other than "classic" becomes Case.
        post([desk, look = theme == "classic" ? Look::Classic : Look::Case] {
            if (SharedDesk* d = desk()) d->applyLook(look);
        });
    };
}

}  // namespace scribolta::sharedview
