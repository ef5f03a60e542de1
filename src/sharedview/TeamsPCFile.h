#pragma once
// The linked PC's relay credential, kept sealed for the current user in
// teams-pc.bin in the user data folder. No file, or one that cannot be read
// or unsealed, means no linked PC.

#include <optional>
#include <string>
#include <string_view>

#include "base/Error.h"
#include "base/ProtectUserData.h"
#include "teamsbridge/Records.h"

namespace scribolta::sharedview {

inline constexpr std::string_view teamsPCFileName = "teams-pc.bin";

std::optional<teamsbridge::DeviceCredential> loadTeamsPC(
    const std::string& path, const ProtectionKeys& keys = ProtectionKeys::forCurrentUser());

// With a credential: sealed and written with the replace pattern, so a
// write cut short keeps the previous link. With none: the file is deleted
// (a missing file is success).
Result<void> saveTeamsPC(const std::string& path,
                         const std::optional<teamsbridge::DeviceCredential>& credential,
                         const ProtectionKeys& keys = ProtectionKeys::forCurrentUser());

}  // namespace scribolta::sharedview
