/*
 * Reads and writes the linked PC's credential. Loading reads the file up to 64 KiB, unseals it
 * with the fixed purpose and decodes it from JSON. Saving runs the same steps in reverse. Loading
 * turns every failure into no credential.
 */
#include "sharedview/TeamsPCFile.h"

#include <unistd.h>

#include <cerrno>

#include "base/Files.h"
#include "base/JsonMapping.h"

namespace scribolta::sharedview {

namespace {

// The same for sealing and unsealing; 21 ASCII characters.
constexpr std::string_view purpose = "Scribolta linked PC 1";
static_assert(purpose.size() == 21);
// A larger file fails the read and so counts as no linked PC.
constexpr std::size_t fileLimit = 64 * 1024;

}  // namespace

std::optional<teamsbridge::DeviceCredential> loadTeamsPC(const std::string& path,
                                                         const ProtectionKeys& keys) {
    auto sealed = readFile(path, fileLimit);
    if (!sealed) return std::nullopt;
    // The true flag here and the false flag in saveTeamsPC choose the direction, with the same
    // keys and purpose.
    auto text = protectUserData(keys, *sealed, purpose, true);
    if (!text) return std::nullopt;
    auto credential = json::decode<teamsbridge::DeviceCredential>(
        std::string_view(reinterpret_cast<const char*>(text->data()), text->size()));
    if (!credential) return std::nullopt;
    return *credential;
}

Result<void> saveTeamsPC(const std::string& path,
                         const std::optional<teamsbridge::DeviceCredential>& credential,
                         const ProtectionKeys& keys) {
    if (!credential) {
        // errno is read straight after unlink, before any other call can change it.
        if (::unlink(path.c_str()) == 0 || errno == ENOENT) return {};
        return fileError("remove", path, errno);
    }
    auto text = TRY(json::encode(*credential));
    auto sealed = TRY(protectUserData(keys, asBytes(text), purpose, false));
    return replaceFile(path, sealed, FileSync::ToDisk);
}

}  // namespace scribolta::sharedview
