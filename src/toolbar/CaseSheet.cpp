/*
 * Decodes the case sheet PNG embedded in the program into an image on each call.
 */
#include "toolbar/CaseSheet.h"

#include "embedded/caseSheetPng.h"
#include "image/Png.h"

namespace scribolta::toolbar {

Result<image::Image> decodeCaseSheet() {
    return image::decodePng(embedded::caseSheetPng());
}

}  // namespace scribolta::toolbar
