#pragma once
// A multipart/form-data body read as it arrives: values are kept in memory,
// files in memory while all parts together stay within a limit and in
// unnamed temporary files beyond it (gone with the form).

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/Error.h"
#include "net/Spool.h"

namespace scribolta::net {

inline constexpr std::string_view badFormText = "Richiesta non valida";

struct MultipartLimits {
    std::uint64_t maxMemory = 1 << 20;  // bytes of all parts kept in memory
    std::size_t maxParts = 1000;        // parts in one form
    std::size_t maxPartHeaderBytes = 16 * 1024;
};

struct FormFile {
    std::string fileName;  // as sent
    std::string contentType;
    Spool content;
};

struct Form {
    std::map<std::string, std::vector<std::string>> values;
    std::map<std::string, std::vector<FormFile>> files;

    // The first value or file of that name.
    std::string value(std::string_view name) const;
    const FormFile* file(std::string_view name) const;
};

// The boundary of a "multipart/form-data" Content-Type, or none.
std::optional<std::string> formBoundary(std::string_view contentType);

class MultipartParser {
  public:
    MultipartParser(std::string boundary, MultipartLimits limits = {});

    // Takes the next bytes of the body. After an error the parser takes
    // nothing more.
    Result<void> feed(std::span<const std::uint8_t> bytes);
    // The form once the whole body was fed; a body that stops before its
    // closing boundary is refused.
    Result<Form> finish();

  private:
    enum class State { Preamble, AfterBoundary, Headers, Body, Done, Failed };

    Result<void> step(bool& progressed);
    Result<void> startPart(std::string_view headers);
    Result<void> emit(std::string_view bytes);
    std::unexpected<Error> fail();

    MultipartLimits limits_;
    std::string delimiter_;  // CRLF "--" boundary
    std::string pending_;
    State state_ = State::Preamble;
    Form form_;
    std::uint64_t inMemory_ = 0;
    std::size_t parts_ = 0;
    // The part being read: a value or a file.
    bool partIsFile_ = false;
    std::string partName_;
    std::string value_;
    FormFile file_;
};

}  // namespace scribolta::net
