/*
 * Holds the toolbar's button data in three fixed tables: the tool buttons and the workspace
 * buttons, each in the order the toolbar creates them, and the tooltips keyed by command id.
 * toolButtons and workspaceButtons return spans over these static arrays, so the views stay valid
 * for the whole run. tooltipText searches the tooltip table by numeric id.
 */
#include "toolbar/ButtonTable.h"

#include <array>

namespace scribolta::toolbar {
namespace {

// The array size must match the entry count. The header promises these 25 come before the five
// workspace buttons, so the order here is the creation order.
constexpr std::array<ButtonInfo, 25> kTools{{
    {CommandId::Mouse, "Mouse"},
    {CommandId::Chalk, "Gessetto"},
    {CommandId::Highlighter, "Evidenziatore"},
    {CommandId::Arrow, "Freccia"},
    {CommandId::Red, "Rosso"},
    {CommandId::Yellow, "Giallo"},
    {CommandId::Fuchsia, "Fucsia"},
    {CommandId::Blue, "Blu"},
    {CommandId::Undo, "Annulla"},
    {CommandId::Redo, "Rifai"},
    {CommandId::Clear, "Pulisci"},
    {CommandId::Hide, "Nascondi"},
    {CommandId::Private, "Barra riservata nella condivisione"},
    {CommandId::Help, "?"},
    {CommandId::Compact, "Compatta"},
    {CommandId::SavePNG, "Salva PNG"},
    {CommandId::Text, "Text"},
    {CommandId::Notebook, "Notebook"},
    {CommandId::Pencil, "Pencil"},
    {CommandId::Marker, "Marker"},
    {CommandId::Pen, "Pen"},
    {CommandId::Brush, "Brush"},
    {CommandId::Eraser, "Eraser"},
    {CommandId::Thinner, "Thinner"},
    {CommandId::Thicker, "Thicker"},
}};

constexpr std::array<ButtonInfo, 5> kWorkspace{{
    {CommandId::SessionPanel, "Sessione LAN/VPN"},
    {CommandId::SwitchLook, "Barra / astuccio"},
    {CommandId::Invite, "Scribolta · Website / Share"},
    {CommandId::Studio, "Progetti · PDF e schermate"},
    {CommandId::StudioAI, "AI locale · Riassumi appunti"},
}};

// The order here does not matter, because lookup is by id. The 30 entries cover each of the 25
// tool ids and the 5 workspace ids once.
constexpr std::array<ButtonInfo, 30> kTips{{
    {CommandId::Mouse, "Mouse normale"},
    {CommandId::Chalk, "Gessetto"},
    {CommandId::Highlighter, "Evidenziatore"},
    {CommandId::Arrow, "Freccia"},
    {CommandId::Undo, "Annulla"},
    {CommandId::Clear, "Cancella tutti i segni"},
    {CommandId::Hide, "Nascondi barra"},
    {CommandId::Private, "Nascondi barra nella condivisione"},
    {CommandId::Help, "Guida e comandi rapidi"},
    {CommandId::Redo, "Ripristina"},
    {CommandId::Compact, "Compatta / espandi"},
    {CommandId::SavePNG, "Salva PNG"},
    {CommandId::Text, "Testo"},
    {CommandId::Notebook, "Quaderno a quadretti"},
    {CommandId::Red, "Rosso"},
    {CommandId::Yellow, "Giallo"},
    {CommandId::Fuchsia, "Fucsia"},
    {CommandId::Blue, "Blu"},
    {CommandId::Pencil, "Matita"},
    {CommandId::Marker, "Pennarello"},
    {CommandId::Pen, "Penna"},
    {CommandId::Brush, "Pennello"},
    {CommandId::Eraser, "Gomma"},
    {CommandId::Thinner, "Riduci spessore"},
    {CommandId::Thicker, "Aumenta spessore"},
    {CommandId::SessionPanel, "Sessione condivisa"},
    {CommandId::SwitchLook, "Cambia aspetto: barra / astuccio"},
    {CommandId::Invite, "Scribolta · Sito e inviti"},
    {CommandId::Studio, "Progetti · PDF e schermate"},
    {CommandId::StudioAI, "AI locale · Riassumi appunti"},
}};

}  // namespace

std::span<const ButtonInfo> toolButtons() {
    return kTools;
}
std::span<const ButtonInfo> workspaceButtons() {
    return kWorkspace;
}

// A linear scan that compares idOf of each entry with the plain int id. An id that is in neither
// button table falls through to the generic text.
std::string_view tooltipText(int id) {
    for (const auto& t : kTips)
        if (idOf(t.id) == id) return t.label;
    return "Strumento Scribolta";
}

}  // namespace scribolta::toolbar
