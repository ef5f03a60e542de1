/*
 * Fallback answers of the AI service: the status says not ready and not installable, with the
 * unavailable text as its error, and installing or summarizing fails with that same text.
 */
#include "studio/AppAIService.h"

#include "base/JsonWriter.h"

namespace scribolta::studio {

std::string AIService::Status() {
    std::string out = R"({"ready":false,"installing":false,"progress":"","error":)";
    json::appendString(out, aiUnavailableText);
    return out + R"(,"model":"","downloadBytes":0,"canInstall":false})";
}

Result<void> AIService::Install() {
    return failure(std::string(aiUnavailableText));
}

Result<std::string> AIService::Summarize(std::string_view, std::string_view, std::string_view,
                                         net::Deadline) {
    return failure(std::string(aiUnavailableText));
}

}  // namespace scribolta::studio
