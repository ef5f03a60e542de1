#include "studio/LocalAIService.h"

#include "base/JsonMapping.h"

namespace scribolta::studio {

std::string LocalAIService::Status() {
    // The record holds only strings, numbers and flags: encoding cannot fail.
    return json::encode(ai_->Status()).value_or("{}");
}

}  // namespace scribolta::studio
