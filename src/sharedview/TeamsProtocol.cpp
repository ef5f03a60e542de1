/*
 * Builds the Exec value of a desktop entry from the program path and registers that entry as the
 * handler of the scheme. The path goes through two escapes in turn. The first applies the Exec
 * argument rules: quotes, backslashes and doubled percent signs. The second applies the
 * string-value rule, which doubles every backslash.
 */
#include "sharedview/TeamsProtocol.h"

#include <algorithm>

#include "base/Utf8.h"

namespace scribolta::sharedview {

namespace {

// Characters that make an Exec argument need quotes.
constexpr std::string_view reserved = " \t\n\"'\\><~|&;$*?#()`";
// Characters that need a backslash inside the quotes.
constexpr std::string_view escapedInQuotes = "\"`$\\";

// Treats bytes below 0x20 and DEL as control characters. Bytes of multibyte UTF-8 are all above
// 0x7f and pass.
bool hasControl(std::string_view text) {
    return std::ranges::any_of(text, [](char c) {
        auto b = static_cast<unsigned char>(c);
        return b < 0x20 || b == 0x7f;
    });
}

}  // namespace

Result<std::string> desktopExecProgram(std::string_view path) {
    if (path.empty() || hasControl(path) || !utf8::isValid(path))
        return failure("Percorso del programma non valido: " + std::string(path));
    bool quote = path.find_first_of(reserved) != std::string_view::npos;
    std::string argument;
    if (quote) argument += '"';
    for (char c : path) {
        // A percent sign is doubled whether or not the argument is quoted. "/a%b" holds no
        // reserved character and becomes /a%%b.
        if (c == '%') {
            argument += "%%";
            continue;
        }
        if (quote && escapedInQuotes.find(c) != std::string_view::npos) argument += '\\';
        argument += c;
    }
    if (quote) argument += '"';
    // The key's value is a string, whose own escape doubles each backslash.
    std::string value;
    // For /a$b, the first pass gives "/a\$b" inside quotes, and this pass turns that backslash
    // into two, giving "/a\\$b".
    for (char c : argument) {
        if (c == '\\') value += '\\';
        value += c;
    }
    return value;
}

Result<std::string> teamsDesktopEntry(std::string_view path) {
    std::string program = TRY(desktopExecProgram(path));
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Scribolta\n"
           "Comment=Collega questo PC all’app Scribolta in Teams\n"
           "Exec=" +
           program +
           " %u\n"
           "Terminal=false\n"
           "NoDisplay=true\n"
           "MimeType=x-scheme-handler/" +
           std::string(teamsScheme) + ";\n";
}

// The entry is built before the shell is queried, so an unusable path fails without touching the
// registration. A missing or empty handler, or our own entry name, leads to the entry being
// written again with the current path.
Result<void> configureTeamsProtocol(platform::Shell& shell, std::string_view path) {
    std::string entry = TRY(teamsDesktopEntry(path));
    // A query that fails means nobody is registered, as on a first start.
    auto current = shell.schemeHandler(teamsScheme);
    if (current && *current == packagedEntryName) return {};
    // Any other non-empty handler is left in place and reported as taken.
    if (current && !current->empty() && *current != teamsEntryName)
        return failure(std::string(protocolTakenText));
    return shell.setSchemeHandler(teamsScheme, teamsEntryName, entry);
}

bool acceptableForwardedLink(std::string_view link) {
    return !link.empty() && link.size() <= maxForwardedLink &&
           link.find('\0') == std::string_view::npos && utf8::isValid(link);
}

}  // namespace scribolta::sharedview
