#pragma once
// The case sheet carried inside the program: both states of the pencil
// case on light paper, 2125 x 740 pixels.

#include "base/Error.h"
#include "image/Image.h"

namespace scribolta::toolbar {

[[nodiscard]] Result<image::Image> decodeCaseSheet();

}  // namespace scribolta::toolbar
