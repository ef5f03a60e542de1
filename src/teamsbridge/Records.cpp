/*
 * Lets RawJson pass through the JSON codec unchanged: writing puts its text in verbatim, with
 * empty text written as null, and reading keeps the value's raw text.
 */
#include "teamsbridge/Records.h"

#include "base/JsonMapping.h"

namespace scribolta::json {

void Codec<teamsbridge::RawJson>::write(Writer& w, const teamsbridge::RawJson& v) {
    if (v.Text.empty())
        w.null();
    else
        w.raw(v.Text);
}

Result<void> Codec<teamsbridge::RawJson>::read(Value v, teamsbridge::RawJson& out,
                                               const ReadOptions&) {
    out.Text = std::string(TRY(v.rawText()));
    return {};
}

}  // namespace scribolta::json
