#include "toolbar/ButtonTable.h"

#include <array>

namespace scribolta::toolbar {
namespace {

constexpr std::array<ButtonInfo, 25> kTools{{
    {100, "Mouse"},     {101, "Gessetto"}, {102, "Evidenziatore"},
    {103, "Freccia"},   {120, "Rosso"},    {121, "Giallo"},
    {122, "Fucsia"},    {123, "Blu"},      {110, "Annulla"},
    {115, "Rifai"},     {111, "Pulisci"},  {112, "Nascondi"},
    {113, "Barra riservata nella condivisione"},
    {114, "?"},         {116, "Compatta"}, {117, "Salva PNG"},
    {118, "Text"},      {119, "Notebook"}, {140, "Pencil"},
    {141, "Marker"},    {142, "Pen"},      {143, "Brush"},
    {144, "Eraser"},    {145, "Thinner"},  {146, "Thicker"},
}};

constexpr std::array<ButtonInfo, 5> kWorkspace{{
    {147, "Sessione LAN/VPN"},
    {148, "Barra / astuccio"},
    {149, "Scribolta · Website / Share"},
    {150, "Progetti · PDF e schermate"},
    {151, "AI locale · Riassumi appunti"},
}};

constexpr std::array<ButtonInfo, 30> kTips{{
    {100, "Mouse normale"},
    {101, "Gessetto"},
    {102, "Evidenziatore"},
    {103, "Freccia"},
    {110, "Annulla"},
    {111, "Cancella tutti i segni"},
    {112, "Nascondi barra"},
    {113, "Nascondi barra nella condivisione"},
    {114, "Guida e comandi rapidi"},
    {115, "Ripristina"},
    {116, "Compatta / espandi"},
    {117, "Salva PNG"},
    {118, "Testo"},
    {119, "Quaderno a quadretti"},
    {120, "Rosso"},
    {121, "Giallo"},
    {122, "Fucsia"},
    {123, "Blu"},
    {140, "Matita"},
    {141, "Pennarello"},
    {142, "Penna"},
    {143, "Pennello"},
    {144, "Gomma"},
    {145, "Riduci spessore"},
    {146, "Aumenta spessore"},
    {147, "Sessione condivisa"},
    {148, "Cambia aspetto: barra / astuccio"},
    {149, "Scribolta · Sito e inviti"},
    {150, "Progetti · PDF e schermate"},
    {151, "AI locale · Riassumi appunti"},
}};

}  // namespace

std::span<const ButtonInfo> toolButtons() { return kTools; }
std::span<const ButtonInfo> workspaceButtons() { return kWorkspace; }

std::string_view tooltipText(int id) {
    for (const auto& t : kTips)
        if (t.id == id) return t.label;
    return "Strumento Scribolta";
}

}  // namespace scribolta::toolbar
