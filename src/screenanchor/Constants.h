#pragma once
// The fixed numbers of the matcher. Changing any of them changes which
// displacements are accepted, so they live together in one place.

#include <array>
#include <cstdint>

namespace scribolta::screenanchor::detail {

inline constexpr int patchWidth = 28;
inline constexpr int patchHeight = 20;
inline constexpr int patchArea = patchWidth * patchHeight;

// A patch needs 85 % of its pixels valid and enough grey variance to be
// told apart from its neighbourhood.
inline constexpr std::int64_t minValidPixels = 476;
inline constexpr double minVariance = 140;

// The sparse probe grid, read row by row.
inline constexpr std::array<int, 4> probeRows = {2, 7, 12, 17};
inline constexpr std::array<int, 5> probeColumns = {2, 8, 14, 20, 26};
inline constexpr std::size_t minProbes = 12;

// Patches are sought within this reach of the point of interest, with
// corners on a coarse grid that keeps away from the frame's edges.
inline constexpr std::int64_t maxReach = 150;
inline constexpr std::int64_t edgeMargin = 3;
inline constexpr std::int64_t cornerStepX = 14;
inline constexpr std::int64_t cornerStepY = 12;
inline constexpr double distanceScale = 120;

// Chosen patches must not overlap much, so that they confirm each other
// with different content.
inline constexpr std::int64_t spacingX = 36;
inline constexpr std::int64_t spacingY = 28;
inline constexpr std::size_t maxPatches = 3;

inline constexpr double noMatch = 1e9;

// Probe test: may stop once this many probes were compared and their sum
// exceeds count * limit + earlyExitSlack.
inline constexpr std::int64_t earlyExitAfter = 4;
inline constexpr std::int64_t earlyExitSlack = 30;
// At least 80 % of the samples must be comparable.
inline constexpr std::int64_t comparablePercent = 80;

inline constexpr std::int64_t probeLimit = 18;
inline constexpr double pixelLimit = 12;
inline constexpr std::int64_t widePrefilterLimit = 44;

inline constexpr std::int64_t localRadius = 4;
inline constexpr std::int64_t bandHalfWidth = 2;
inline constexpr std::int64_t wideStep = 2;
inline constexpr std::int64_t mergeDistance = 4;
inline constexpr std::int64_t agreeDistance = 2;
inline constexpr std::size_t maxCandidates = 12;
inline constexpr double disagreePenalty = 2;
inline constexpr double acceptScore = 5;
inline constexpr double runnerUpGap = 4;

}  // namespace scribolta::screenanchor::detail
