#pragma once
// Reads the CLIPBOARD selection of another X client on a connection of its
// own, within a deadline, so that an owner that never answers cannot hold
// the UI thread for long (Qt's own clipboard waits seconds per request).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/Error.h"

namespace scribolta::platform::qt {

struct SelectionData {
    std::string target;  // the X target that answered
    std::vector<std::uint8_t> data;
};

// The first of `targets` that the CLIPBOARD's owner offers, with its data;
// none when there is no owner or it offers none of them. Data longer than
// `maxBytes` is cut to maxBytes + 1 bytes, so that the caller can refuse it
// without the rest ever being read. Error "Appunti occupati: riprova" when
// the X server cannot be reached or the owner does not answer in time.
Result<std::optional<SelectionData>> readClipboardSelection(std::span<const std::string> targets,
                                                            std::size_t maxBytes,
                                                            std::chrono::milliseconds deadline);

// Whether the CLIPBOARD's owner offers an image (an "image/..." target,
// PIXMAP or BITMAP); false when there is no owner. Error "Appunti occupati:
// riprova" as above.
Result<bool> clipboardOffersImage(std::chrono::milliseconds deadline);

}  // namespace scribolta::platform::qt
