/*
 * Parses multipart/form-data as a state machine fed in chunks of any size: Preamble finds the
 * first boundary, AfterBoundary tells a closing "--" from a line end, Headers reads one part's
 * header block, and Body streams the part's bytes until the next boundary. feed keeps unconsumed
 * bytes in pending_ and runs step until no state can advance, so a boundary split across two
 * chunks is still found. Values grow in memory; file parts go to a Spool, and inMemory_ tracks the
 * bytes of all parts held in memory against maxMemory. finish hands the form out once, only after
 * the closing boundary.
 */
#include "net/Multipart.h"

#include "net/Http.h"

namespace scribolta::net {

namespace {

// Only spaces and tabs count as white space here.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Lower-cases ASCII letters only; other bytes are left as they are.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return out;
}

// The only characters a backslash may escape inside a quoted parameter.
bool isSpecial(char c) {
    return std::string_view("()<>@,;:\\\"/[]?=").find(c) != std::string_view::npos;
}

// The parameters of a header value ("form-data; name=\"a\"; filename=b"):
// names lower-cased, quoted values unescaped. Nullopt for a broken quote.
std::optional<std::map<std::string, std::string>> headerParams(std::string_view value) {
    std::map<std::string, std::string> out;
    auto semi = value.find(';');
    // A value with no ';' has no parameters and gives an empty map.
    if (semi == std::string_view::npos) return out;
    std::string_view rest = value.substr(semi + 1);
    while (!rest.empty()) {
        rest = trim(rest);
        auto eq = rest.find('=');
        // A trailing ';' with nothing after it is accepted; a bare token without '=' makes the
        // whole value refused.
        if (eq == std::string_view::npos) return rest.empty() ? std::optional(out) : std::nullopt;
        std::string name = lower(trim(rest.substr(0, eq)));
        rest = trim(rest.substr(eq + 1));
        std::string v;
        if (!rest.empty() && rest.front() == '"') {
            std::size_t i = 1;
            for (; i < rest.size() && rest[i] != '"'; ++i) {
                // As browsers send file names, a backslash escapes only a
                // special character: "C:\\Dati\\a.pdf" keeps its folders.
                if (rest[i] == '\\' && i + 1 < rest.size() && isSpecial(rest[i + 1])) ++i;
                v.push_back(rest[i]);
            }
            // The closing quote was never found.
            if (i >= rest.size()) return std::nullopt;
            rest.remove_prefix(i + 1);
            rest = trim(rest);
            // After a quoted value only ';' or the end may follow, so name="a"b is refused.
            if (!rest.empty() && rest.front() != ';') return std::nullopt;
        } else {
            auto end = rest.find(';');
            v = std::string(trim(rest.substr(0, end)));
            // rest keeps the ';', which the shared remove_prefix below drops.
            rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
        }
        if (!rest.empty()) rest.remove_prefix(1);
        // Parameters with an empty name are skipped, and emplace keeps the first of two equal
        // names.
        if (!name.empty()) out.emplace(std::move(name), std::move(v));
    }
    return out;
}

// The byte right after a delimiter that makes it a real boundary: '-' for the closing one, padding
// spaces or tabs, or the CR of the line end.
bool endsBoundary(char c) {
    return c == '-' || c == ' ' || c == '\t' || c == '\r';
}

}  // namespace

std::string Form::value(std::string_view name) const {
    auto it = values.find(std::string(name));
    // An absent name and a name with no entries both give an empty string.
    return it == values.end() || it->second.empty() ? std::string() : it->second.front();
}

const FormFile* Form::file(std::string_view name) const {
    auto it = files.find(std::string(name));
    return it == files.end() || it->second.empty() ? nullptr : &it->second.front();
}

std::optional<std::string> formBoundary(std::string_view contentType) {
    // The media type is compared case-insensitively.
    auto type = lower(trim(contentType.substr(0, contentType.find(';'))));
    if (type != "multipart/form-data") return std::nullopt;
    auto params = headerParams(contentType);
    if (!params) return std::nullopt;
    auto it = params->find("boundary");
    // RFC 2046: 1 to 70 characters.
    if (it == params->end() || it->second.empty() || it->second.size() > 70) return std::nullopt;
    return it->second;
}

// delimiter_ starts with CRLF, so priming pending_ with CRLF lets a body that opens directly with
// "--boundary" match it.
MultipartParser::MultipartParser(std::string boundary, MultipartLimits limits)
    : limits_(limits), delimiter_("\r\n--" + boundary) {
    // The first boundary may open the body without a line break before it.
    pending_ = "\r\n";
}

// Clearing pending_ frees the buffered bytes; every later feed returns the same error.
std::unexpected<Error> MultipartParser::fail() {
    state_ = State::Failed;
    pending_.clear();
    return failure(std::string(badFormText));
}

Result<void> MultipartParser::feed(std::span<const std::uint8_t> bytes) {
    if (state_ == State::Failed) return fail();
    if (state_ == State::Done) return {};  // the epilogue is ignored
    pending_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // Each step reports whether it advanced; one that needs more bytes leaves progressed false and
    // ends the loop, while one chunk may carry several parts.
    for (bool progressed = true; progressed && state_ != State::Done;) {
        progressed = false;
        TRY(step(progressed));
    }
    // Bytes after the closing boundary are dropped.
    if (state_ == State::Done) pending_.clear();
    return {};
}

Result<void> MultipartParser::step(bool& progressed) {
    std::string_view p = pending_;
    switch (state_) {
        case State::Preamble: {
            auto at = p.find(delimiter_);
            if (at == std::string_view::npos) {
                // Keep what could still begin a boundary; the preamble is
                // dropped.
                if (p.size() >= delimiter_.size())
                    pending_.erase(0, p.size() - (delimiter_.size() - 1));
                if (pending_.size() > limits_.maxPartHeaderBytes) return fail();
                return {};
            }
            pending_.erase(0, at + delimiter_.size());
            state_ = State::AfterBoundary;
            progressed = true;
            return {};
        }
        case State::AfterBoundary: {
            // Two bytes are needed to tell "--" from a line end.
            if (p.size() < 2) return {};
            if (p.starts_with("--")) {
                state_ = State::Done;
                progressed = true;
                return {};
            }
            // Spaces and tabs may pad the boundary line, up to 256 of them.
            std::size_t i = 0;
            while (i < p.size() && (p[i] == ' ' || p[i] == '\t')) ++i;
            if (i > 256) return fail();
            if (i + 2 > p.size()) return {};
            if (p.substr(i, 2) != "\r\n") return fail();
            pending_.erase(0, i + 2);
            state_ = State::Headers;
            progressed = true;
            return {};
        }
        case State::Headers: {
            std::size_t end;
            std::size_t skip;
            // A block with no header lines ends at once; startPart then refuses it for lacking
            // Content-Disposition.
            if (p.starts_with("\r\n")) {
                end = 0;
                skip = 2;
            } else {
                auto at = p.find("\r\n\r\n");
                if (at == std::string_view::npos) {
                    // The blank line that ends the block may have begun in
                    // the last three bytes.
                    if (p.size() > limits_.maxPartHeaderBytes + 3) return fail();
                    return {};
                }
                end = at;
                skip = at + 4;
            }
            // Applies the same limit to a block found whole within one chunk.
            if (end > limits_.maxPartHeaderBytes) return fail();
            // Copied because erasing pending_ next invalidates p.
            std::string headers(p.substr(0, end));
            pending_.erase(0, skip);
            TRY(startPart(headers));
            state_ = State::Body;
            progressed = true;
            return {};
        }
        case State::Body: {
            // Candidates followed by a byte that cannot end a boundary line are skipped; one with
            // nothing after it yet is kept and handled below.
            auto at = p.find(delimiter_);
            // The boundary's text inside the content is content, unless
            // what follows it ends a boundary line.
            while (at != std::string_view::npos && at + delimiter_.size() < p.size() &&
                   !endsBoundary(p[at + delimiter_.size()]))
                at = p.find(delimiter_, at + 1);
            if (at == std::string_view::npos) {
                if (p.size() < delimiter_.size()) return {};
                // Emits all but the last delimiter_.size() - 1 bytes, which could begin a
                // boundary.
                std::size_t safe = p.size() - (delimiter_.size() - 1);
                TRY(emit(p.substr(0, safe)));
                pending_.erase(0, safe);
                return {};
            }
            if (at + delimiter_.size() == p.size()) {
                // Whether it is a boundary shows with the next byte.
                TRY(emit(p.substr(0, at)));
                // The candidate stays in pending_ and is tested again once the next byte arrives.
                pending_.erase(0, at);
                return {};
            }
            // The CRLF before the boundary belongs to the delimiter, so it is not part of the
            // content.
            TRY(emit(p.substr(0, at)));
            pending_.erase(0, at + delimiter_.size());
            // Parts of the same name are appended in order, so repeated fields are all kept.
            if (partIsFile_)
                form_.files[partName_].push_back(std::move(file_));
            else
                form_.values[partName_].push_back(std::move(value_));
            file_ = {};
            value_.clear();
            state_ = State::AfterBoundary;
            progressed = true;
            return {};
        }
        case State::Done:
        case State::Failed:
            return {};
    }
    return {};
}

Result<void> MultipartParser::startPart(std::string_view headers) {
    // Parts are counted before their headers are read; the part past maxParts fails the form.
    if (++parts_ > limits_.maxParts) return fail();
    std::string disposition, type;
    // Each line needs a colon after a non-empty name; headers other than these two are ignored,
    // and a repeated one replaces the earlier value.
    while (!headers.empty()) {
        auto eol = headers.find("\r\n");
        std::string_view line = headers.substr(0, eol);
        headers = eol == std::string_view::npos ? std::string_view{} : headers.substr(eol + 2);
        auto colon = line.find(':');
        if (colon == std::string_view::npos || colon == 0) return fail();
        auto name = line.substr(0, colon);
        auto value = trim(line.substr(colon + 1));
        if (equalsIgnoringCase(name, "Content-Disposition"))
            disposition = std::string(value);
        else if (equalsIgnoringCase(name, "Content-Type"))
            type = std::string(value);
    }
    auto kind = lower(trim(std::string_view(disposition).substr(0, disposition.find(';'))));
    auto params = headerParams(disposition);
    if (kind != "form-data" || !params) return fail();
    auto name = params->find("name");
    if (name == params->end()) return fail();
    partName_ = name->second;
    auto fileName = params->find("filename");
    // A filename parameter, even an empty one, makes the part a file.
    partIsFile_ = fileName != params->end();
    if (partIsFile_) file_ = {fileName->second, type, {}};
    return {};
}

Result<void> MultipartParser::emit(std::string_view bytes) {
    if (bytes.empty()) return {};
    std::span<const std::uint8_t> span(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                       bytes.size());
    if (!partIsFile_) {
        // Values have nowhere else to go than memory.
        if (inMemory_ + bytes.size() > limits_.maxMemory) return fail();
        inMemory_ += bytes.size();
        value_.append(bytes);
        return {};
    }
    bool wasInFile = file_.content.inFile();
    std::uint64_t before = file_.content.size();
    // A file stays in memory while all parts fit the limit together.
    std::uint64_t others = wasInFile ? inMemory_ : inMemory_ - before;
    std::uint64_t room = limits_.maxMemory - std::min(limits_.maxMemory, others);
    // The spool's own error is returned, not badFormText, and pending_ is left as it is.
    if (auto appended = file_.content.append(span, room); !appended) {
        state_ = State::Failed;
        return appended;
    }
    // Still in memory: count the new bytes; just moved to a file: drop the bytes counted before;
    // already in a file: nothing changes.
    if (!file_.content.inFile())
        inMemory_ += bytes.size();
    else if (!wasInFile)
        inMemory_ -= before;
    return {};
}

Result<Form> MultipartParser::finish() {
    // Calling finish before the closing boundary fails the parser for good.
    if (state_ != State::Done) return fail();
    state_ = State::Failed;  // the form is handed out once
    return std::move(form_);
}

}  // namespace scribolta::net
