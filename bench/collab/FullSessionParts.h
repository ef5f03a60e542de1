#pragma once
// The pieces of the largest session the collab benchmarks load: identities,
// meeting-relay peer IDs and strokes of many points.

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "collab/Identity.h"
#include "collab/Records.h"

namespace scribolta::collab::benchparts {

inline constexpr std::size_t fullPoints = 4096;

inline Identity makeIdentity(std::string name, std::string email) {
    Identity id;
    id.Name = std::move(name);
    id.Email = std::move(email);
    id.Key = GenerateKey().value();
    return id;
}

// "teams-" and 32 digits: a relay peer, which needs no signed join.
inline std::string peerID(int i) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "teams-%032d", i);
    return buf;
}

inline Mark strokeOf(std::string id, std::size_t n, std::uint64_t seed) {
    std::vector<Point> pts(n);
    for (std::size_t i = 0; i < n; ++i) {
        double t = static_cast<double>(i) / static_cast<double>(n);
        pts[i] = {0.05 + 0.9 * t, 0.5 + 0.4 * std::sin(t * 40 + static_cast<double>(seed))};
    }
    Mark m;
    m.ID = std::move(id);
    m.Tool = "marker";
    m.Width = 0.0042;
    m.Points = PointList(std::move(pts));
    m.Epoch = 1;
    return m;
}

}  // namespace scribolta::collab::benchparts
