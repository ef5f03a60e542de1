#pragma once
// Remembers what the content around a point looks like (up to three small
// textured patches of a frame) and finds by how much that content moved in a
// later frame of the same size.

#include <cstdint>
#include <span>
#include <vector>

#include "screenanchor/Frame.h"

namespace scribolta::screenanchor {

struct Point {
    std::int64_t x = 0;
    std::int64_t y = 0;
};

// One remembered pixel of a patch: its place inside the patch and its grey
// level in the frame the anchor was built from.
struct sample {
    int x = 0;
    int y = 0;
    int v = 0;
    bool operator==(const sample&) const = default;
};

// One remembered block of patchWidth x patchHeight pixels.
struct patch {
    std::int64_t x = 0;
    std::int64_t y = 0;
    // At most twenty sparse samples, the most distinctive first.
    std::vector<sample> probes;
    // Every valid pixel of the block, row by row.
    std::vector<sample> pixels;
    // Texture weighted by the closeness to the point of interest.
    double quality = 0;
    bool operator==(const patch&) const = default;
};

// The answer of Locate: the displacement of the content (new position minus
// remembered position). When OK is false, every field is zero.
struct Match {
    std::int64_t DX = 0;
    std::int64_t DY = 0;
    bool OK = false;
    double Score = 0;
    bool operator==(const Match&) const = default;
};

// A narrow search looks around the guess and along the horizontal and
// vertical lines through it; a wide one scans the whole frame.
enum class Search { Narrow, Wide };

class Anchor;

// Builds the anchor of the point of interest p. Never fails: a frame without
// texture near p (or a malformed frame) gives an anchor without patches.
Anchor New(const Frame& frame, Point p);

// Never changed after New returns it, so several threads may read it at once.
class Anchor {
  public:
    Anchor() = default;

    // True when the anchor holds at least two patches: a single patch can
    // never be confirmed by another one, so it can never locate anything.
    bool Ready() const;

    // Finds the displacement of the remembered content in frame, starting
    // from guess (the displacement of the previous successful match).
    Match Locate(const Frame& frame, Point guess, Search search) const;

    std::span<const patch> patches() const { return patches_; }
    std::int64_t W() const { return w_; }
    std::int64_t H() const { return h_; }

  private:
    friend Anchor New(const Frame& frame, Point p);

    std::vector<patch> patches_;
    std::int64_t w_ = 0;
    std::int64_t h_ = 0;
};

}  // namespace scribolta::screenanchor
