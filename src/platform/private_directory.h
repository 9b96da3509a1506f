#pragma once
// The client's private per-user temporary directory. /tmp is shared by every
// user of a machine, and the client loads code from its temporary directory,
// so it only ever uses a directory that no one else can write to.

#include <string>

namespace sonvela::platform {

// True when `path` is a real directory (not a symbolic link) owned by this
// user, with no access at all for group or others.
bool is_private_directory(const std::string& path);

// Why `path` is no private directory, in a few words ("belongs to another
// user"); empty when it is one.
std::string private_directory_fault(const std::string& path);

// Creates `path` with mode 0700 unless something of that name exists, then
// checks it with is_private_directory.
bool make_private_directory(const std::string& path);

struct PrivateDirectory {
  std::string path;     // ends in "/"; empty when none could be had
  std::string problem;  // when `path` is empty: which directory and why, as a sentence
};

// $XDG_RUNTIME_DIR when it is set to an absolute path that passes the
// checks; otherwise sonvela-UID under $TMPDIR (when absolute) or /tmp,
// created when missing. When that name is taken by something that fails the
// checks (another user's directory, one open to others), a fresh directory
// sonvela-UID-XXXXXX made there by mkdtemp. Empty, with the reason, when not
// even that can be made: then nothing may be written or loaded from a
// temporary directory.
PrivateDirectory find_private_temp_directory();

// The path of find_private_temp_directory().
std::string private_temp_directory();

}  // namespace sonvela::platform
