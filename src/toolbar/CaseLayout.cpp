/*
 * Computes the pencil case's scale and window size, and holds the table that places each of the 30
 * controls on the case art in case units, which callers multiply by the scale.
 */
#include "toolbar/CaseLayout.h"

#include <algorithm>
#include <array>

#include "toolbar/Scale.h"

namespace scribolta::toolbar {

namespace {

using C = CommandId;

// Each row is x, y, width and height in units of the 1040 x 214 open case. Every command id
// appears once, so caseBox finds at most one row.
constexpr std::array<ButtonPlace, 30> kBoxes{{
    {C::Invite, 967, 165, 40, 29},     {C::Studio, 589, 165, 37, 29},
    {C::StudioAI, 633, 165, 37, 29},   {C::SessionPanel, 53, 165, 37, 29},
    {C::SwitchLook, 97, 165, 37, 29},  {C::Pencil, 130, 0, 57, 154},
    {C::Highlighter, 188, 0, 59, 154}, {C::Marker, 248, 0, 58, 154},
    {C::Chalk, 307, 0, 58, 154},       {C::Pen, 366, 0, 58, 154},
    {C::Brush, 425, 0, 61, 154},       {C::Eraser, 487, 43, 83, 111},
    {C::Notebook, 588, 82, 54, 61},    {C::Mouse, 648, 82, 45, 61},
    {C::Text, 700, 82, 45, 61},        {C::Undo, 751, 82, 45, 61},
    {C::Redo, 803, 82, 45, 61},        {C::SavePNG, 854, 82, 45, 61},
    {C::Private, 906, 82, 50, 61},     {C::Compact, 965, 82, 45, 61},
    {C::Red, 151, 164, 37, 30},        {C::Yellow, 200, 164, 37, 30},
    {C::Fuchsia, 248, 164, 37, 30},    {C::Blue, 295, 164, 37, 30},
    {C::Thinner, 457, 165, 30, 29},    {C::Thicker, 542, 165, 30, 29},
    {C::Arrow, 731, 43, 37, 29},       {C::Clear, 776, 43, 37, 29},
    {C::Help, 821, 43, 37, 29},        {C::Hide, 977, 43, 32, 29},
}};

}  // namespace

double caseScale(int dpi, int primaryScreenWidth) {
    return std::max(0.45, std::min(dpi / 96.0, (primaryScreenWidth - 24) / 1040.0));
}

platform::Point caseWindowSize(double s, bool compact) {
    return compact ? platform::Point{roundAway(620 * s), roundAway(139 * s)}
                   : platform::Point{roundAway(1040 * s), roundAway(214 * s)};
}

std::span<const ButtonPlace> caseBoxes() {
    return kBoxes;
}

std::optional<ButtonPlace> caseBox(int id) {
    for (const auto& b : kBoxes)
        if (idOf(b.id) == id) return b;
    return std::nullopt;
}

}  // namespace scribolta::toolbar
