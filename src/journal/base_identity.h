#pragma once
// Which song base a journal belongs to: a random identity made once and kept in a small file in
// the base folder. A copy of the whole folder keeps it (the journals in the copy are the copy's
// own); a journal put into another base finds another identity, or none.

#include <filesystem>
#include <optional>
#include <string>

namespace kvx {

namespace fs = std::filesystem;

inline constexpr const char* kBaseIdentityFileName = "kvexchange-base.id";

// The identity of the base at `baseFolder`; nullopt when it has none yet. Throws with the user's
// message when its file is there but is no identity this program made.
std::optional<std::string> ReadBaseIdentity(const fs::path& baseFolder);

// The identity of the base, made first when it has none (two processes making it at once agree
// on one). Like the journals themselves it is written straight to the file system, never through
// a run's file operations: it is no change of a run. Throws with the user's message when it can
// be neither read nor made.
std::string BaseIdentity(const fs::path& baseFolder);

}  // namespace kvx
