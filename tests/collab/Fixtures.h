#pragma once
// Small builders shared by the collab tests.

#include <string>
#include <vector>

#include "collab/Identity.h"
#include "collab/Records.h"

namespace scribolta::collab::testing {

inline Identity makeIdentity(std::string name, std::string email) {
    Identity id;
    id.Name = std::move(name);
    id.Email = std::move(email);
    id.Key = GenerateKey().value();
    return id;
}

// A valid pen stroke of n points along a diagonal.
inline Mark makeMark(std::string id, std::size_t n = 2, std::uint64_t epoch = 1) {
    Mark m;
    m.ID = std::move(id);
    m.Tool = "pen";
    m.Width = 0.004;
    std::vector<Point> pts;
    for (std::size_t i = 0; i < n; ++i) {
        double t = n == 1 ? 0.5 : static_cast<double>(i) / static_cast<double>(n - 1);
        pts.push_back({t * 0.5 + 0.1, t * 0.3 + 0.2});
    }
    m.Points = PointList(std::move(pts));
    m.Epoch = epoch;
    return m;
}

}  // namespace scribolta::collab::testing
