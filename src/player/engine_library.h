#pragma once
// Where the carried engine library goes on disk, and writing it there.
//
// The engine is written to, and loaded first from, a sub-directory of the
// private temporary directory named by the digest of the carried image, so a
// newer client never loads an older engine left behind by an earlier one.
// Inside that directory the file is written only when nothing of its name
// exists; whatever is there is used unchanged.

#include <cstdint>
#include <span>
#include <string>

namespace sonvela::player {

// The file name the engine library is written and looked up under.
inline constexpr const char* kEngineLibraryName = "bass.dll";

// The engine's directory, ending in "/", created when missing. Empty when no
// private temporary directory passes the checks: then nothing is written and
// the engine is only looked for by the usual library search.
std::string engine_library_directory();

// Why the last engine_library_directory() came back empty: which directory
// and what is wrong with it, as a sentence; empty when it did not.
std::string engine_library_directory_problem();

// Writes `image` as `directory` + kEngineLibraryName unless something of
// that name (a file, a directory, a link) exists there. The file appears
// only complete: it is written under a temporary name first and linked into
// place without ever replacing anything, and a failed write leaves nothing.
// Nothing happens for an empty directory.
void install_engine_library(const std::string& directory, std::span<const std::uint8_t> image);

// The start-up step: the carried image into engine_library_directory().
void install_engine_library();

}  // namespace sonvela::player
