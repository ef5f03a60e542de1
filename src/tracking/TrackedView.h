#pragma once
// The records of the tracking loop: one view per tracked window area, the
// searches handed to the background task and what comes back.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ink/InkAnchor.h"
#include "ink/Point.h"
#include "platform/TrackingPorts.h"
#include "screenanchor/Anchor.h"

namespace scribolta::tracking {

struct anchorVisibility {
    std::int64_t missingSince = 0;  // Unix ms of the first failed search of the run; 0: none
    int misses = 0;
};

struct trackedView {
    std::shared_ptr<ink::inkAnchor> pose;
    platform::WindowId window = 0;
    std::uint32_t pid = 0;
    std::string title;
    ink::rect origin;  // the client area when the current anchor was made
    std::shared_ptr<const screenanchor::Anchor> anchor;
    screenanchor::Point guess;
    ink::Point point;  // first point of the creating stroke, overlay pixels
    ink::Point baseOffset;
    bool refresh = false;
    std::int64_t refreshInput = 0;
    anchorVisibility visibility;
    // The anchor also matched its own frame elsewhere (repeating lines): any
    // displacement found for it may be a period off, so none is used.
    bool ambiguous = false;
};

struct captureIntent {
    std::uint32_t sequence = 0;
    std::int64_t started = 0;  // Unix ms; 0: none armed
};

struct job {
    trackedView* v = nullptr;
    std::shared_ptr<const screenanchor::Frame> f;
    ink::rect area;
    screenanchor::Point guess;
    std::shared_ptr<const screenanchor::Anchor> reference;
    // The anchor was just made from this frame: see whether the frame holds
    // its content only once.
    bool checkReference = false;
};

struct trackResult {
    trackedView* view = nullptr;
    screenanchor::Match found;
    ink::rect area;
    bool checked = false, ambiguous = false;
};

inline constexpr std::size_t kMaxViews = 128;
inline constexpr std::string_view kViewLimitText =
    "Limite dei riferimenti raggiunto: salva e pulisci i segni prima di continuare";

}  // namespace scribolta::tracking
