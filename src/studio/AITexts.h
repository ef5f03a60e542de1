#pragma once
// Sentences of the local AI that more than one step shows.

#include <string_view>

namespace scribolta::studio {

inline constexpr std::string_view integrityFailedText =
    "Controllo integrità non superato: il file non verrà usato";
inline constexpr std::string_view closingText = "Scribolta si sta chiudendo";

}  // namespace scribolta::studio
