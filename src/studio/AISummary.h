#pragma once
// The summary request: its checks, the messages sent to the engine, the
// request bodies of the built-in engine and of Ollama, and the reading of
// their answers.

#include <optional>
#include <string>
#include <string_view>

#include "base/Error.h"

namespace scribolta::studio {

enum class SummaryEngine { Builtin, Ollama };

inline constexpr std::size_t minNotesBytes = 5;
inline constexpr std::size_t maxNotesBytes = 18'000;
inline constexpr std::size_t maxAnswerBytes = 1 << 20;

// The instruction of a summary mode, or nullopt for an unknown mode.
std::optional<std::string_view> modeInstruction(std::string_view mode);
std::optional<SummaryEngine> summaryEngine(std::string_view engine);

// The notes trimmed of white space, when their length is acceptable.
Result<std::string_view> checkedNotes(std::string_view text);

std::string systemMessage(std::string_view instruction);
std::string userMessage(std::string_view notes);

// The chat request's JSON body for the engine.
std::string chatRequestBody(SummaryEngine engine, std::string_view system, std::string_view user);

// The answer's text: the first choice's content (built-in engine) or the
// message's content (Ollama), without a thinking part, trimmed.
Result<std::string> summaryFromAnswer(std::string_view body);

}  // namespace scribolta::studio
