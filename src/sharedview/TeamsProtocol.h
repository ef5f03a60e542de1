#pragma once
// The "scribolta:" links of the meeting app: a desktop entry that opens them
// with this program, registered as the scheme's handler at every start, and
// the texts of the link's consent.

#include <string>
#include <string_view>

#include "base/Error.h"
#include "platform/Ports.h"

namespace scribolta::sharedview {

inline constexpr std::string_view teamsScheme = "scribolta";
inline constexpr std::string_view teamsEntryName = "scribolta-link.desktop";
// The installed package's own entry, which already opens these links.
inline constexpr std::string_view packagedEntryName = "scribolta.desktop";
inline constexpr std::string_view protocolTakenText =
    "Il collegamento scribolta è usato da un altro programma";
inline constexpr std::string_view protocolFailedTitle = "Scribolta · Teams";
inline constexpr std::string_view protocolFailedPrefix =
    "Windows non ha attivato il collegamento dall’app Teams: ";

inline constexpr std::string_view linkErrorTitle = "Scribolta";
inline constexpr std::string_view consentTitle = "Scribolta · Collega questo PC";
inline constexpr std::string_view consentText =
    "Collegare questo PC all’app Scribolta aperta in Teams?\n\nDopo questo consenso, quando premi "
    "Condividi il mio schermo nell’app collegata, la barra trasmetterà lo schermo scelto. Puoi "
    "rimuovere il collegamento dal pulsante Persone.\n\nAutorizza solo se hai appena premuto "
    "Collega questo PC.";
inline constexpr std::string_view linkedStatusText =
    "PC collegato a Teams. Apri la riunione e premi Condividi il mio schermo.";

// The longest link one program copy hands to another.
inline constexpr std::size_t maxForwardedLink = 4096;

// The program's path as one argument of an Exec key: quoted and escaped
// when it holds characters the Desktop Entry rules reserve, "%" doubled.
// A path with a control character cannot be written and is refused.
Result<std::string> desktopExecProgram(std::string_view path);

// The desktop entry that opens the links with the program at path.
Result<std::string> teamsDesktopEntry(std::string_view path);

// Makes the program at path the handler of the links, unless another
// program already is.
Result<void> configureTeamsProtocol(platform::Shell& shell, std::string_view path);

// Whether a link handed over by another copy of the program may be looked
// at: not empty, not too long, valid UTF-8 without a NUL.
bool acceptableForwardedLink(std::string_view link);

}  // namespace scribolta::sharedview
