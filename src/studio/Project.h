#pragma once
// The records of a studio project as project.json and the API carry them.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "base/Error.h"
#include "base/JsonMapping.h"

namespace scribolta::studio {

struct Point {
    double X = 0;
    double Y = 0;

    bool operator==(const Point&) const = default;
    static constexpr auto jsonFields() {
        return std::tuple{json::field("x", &Point::X), json::field("y", &Point::Y)};
    }
};

// An annotation on a document page.
struct Mark {
    std::string ID;
    std::string Tool;
    std::string Color;
    double Width = 0;
    std::vector<Point> Points;
    std::string Text;
    std::string Author;

    bool operator==(const Mark&) const = default;
    static constexpr auto jsonFields() {
        return std::tuple{json::field("id", &Mark::ID),
                          json::field("tool", &Mark::Tool),
                          json::field("color", &Mark::Color),
                          json::field("width", &Mark::Width),
                          json::field("points", &Mark::Points),
                          json::field("text", &Mark::Text, json::OmitEmpty),
                          json::field("author", &Mark::Author, json::OmitEmpty)};
    }
};

struct File {
    std::string ID;
    std::string Name;
    std::string Type;

    bool operator==(const File&) const = default;
    static constexpr auto jsonFields() {
        return std::tuple{json::field("id", &File::ID), json::field("name", &File::Name),
                          json::field("type", &File::Type)};
    }
};

struct Shot {
    studio::File File;
    std::string Caption;
    std::string Text;
    std::int64_t Created = 0;

    bool operator==(const Shot&) const = default;
    static constexpr auto jsonFields() {
        return std::tuple{json::field("file", &Shot::File), json::field("caption", &Shot::Caption),
                          json::field("text", &Shot::Text), json::field("created", &Shot::Created)};
    }
};

using Pages = std::map<std::string, std::vector<Mark>>;

}  // namespace scribolta::studio

// A project's pages hold nearly all of its bytes: a large one is written on
// two threads, half of the points each.
template <>
struct scribolta::json::Codec<scribolta::studio::Pages>
    : MapCodec<std::vector<scribolta::studio::Mark>> {
    static void write(Writer& w, const scribolta::studio::Pages& pages);
};

namespace scribolta::studio {

struct Project {
    std::string ID;
    std::string Name;
    std::uint64_t Revision = 0;
    std::int64_t Updated = 0;
    std::optional<studio::File> Document;
    // Unset (a listing's summary) is written as null, an empty one as {} or [].
    std::optional<studio::Pages> Pages;
    std::optional<std::vector<Shot>> Shots;
    std::string Notes;
    std::string Summary;

    bool operator==(const Project&) const = default;
    static constexpr auto jsonFields() {
        return std::tuple{json::field("id", &Project::ID),
                          json::field("name", &Project::Name),
                          json::field("revision", &Project::Revision),
                          json::field("updated", &Project::Updated),
                          json::field("document", &Project::Document, json::OmitEmpty),
                          json::field("pages", &Project::Pages),
                          json::field("shots", &Project::Shots),
                          json::field("notes", &Project::Notes),
                          json::field("summary", &Project::Summary)};
    }
};

// Compact JSON, map keys in sorted order.
Result<std::string> encodeProject(const Project& project);

// project.json as stored: unknown members are ignored, absent pages and
// shots become empty ones.
Result<Project> decodeProject(std::string_view text);

}  // namespace scribolta::studio
