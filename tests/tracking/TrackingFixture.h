#pragma once
// Tracking tests run the program on a fake desktop.

#include <gtest/gtest.h>

#include "tracking/TrackedDesktop.h"

namespace scribolta::tracking {

class TrackingFixture : public ::testing::Test, public TrackedDesktop {};

}  // namespace scribolta::tracking
