#pragma once
// What the studio server asks of the local AI engine. The engine itself
// lives elsewhere; until one is plugged in, every answer says that the local
// AI is not available.

#include <string>
#include <string_view>

#include "base/Error.h"
#include "net/Http.h"

namespace scribolta::studio {

inline constexpr std::string_view aiUnavailableText =
    "AI locale non disponibile in questa versione";

class AIService {
  public:
    virtual ~AIService() = default;
    // The status object for the page, as JSON text: "ready", "installing",
    // "progress", "error", "model", "downloadBytes", "canInstall".
    virtual std::string Status();
    // Starts the installation in the background.
    virtual Result<void> Install();
    virtual Result<std::string> Summarize(std::string_view text, std::string_view mode,
                                          std::string_view engine, net::Deadline deadline);
    // Stops the engine and any installation, at program exit.
    virtual void Close() {}
};

}  // namespace scribolta::studio
