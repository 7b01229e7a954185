// Well-known folders, the program's own path, and exclusive creation of new
// files. Safe from any thread.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "base/unique_fd.h"

namespace vidmora::platform {

// $TMPDIR when set and not empty, else "/tmp"; without a trailing "/".
std::string TemporaryDirectory();
// The desktop's documents folder (`xdg-user-dir DOCUMENTS`), else
// $HOME/Documents.
std::string DocumentsDirectory();

// The running executable's full path, its folder and its file name.
std::string ExecutablePath();
std::string ExecutableDirectory();
std::string ExecutableFileName();

// Creates `path`, which must not exist yet (never follows or reuses an
// existing file or link), with exactly `mode` (the umask does not narrow it).
std::optional<UniqueFd> CreateNewFile(const std::string& path, mode_t mode,
                                      std::string* error = nullptr);

struct NewFile {
  std::string path;
  UniqueFd fd;
};
// Creates a new file in `directory` named prefix + a random hexadecimal part
// + suffix, trying new names until one did not exist.
std::optional<NewFile> CreateUniqueFile(const std::string& directory, std::string_view prefix,
                                        std::string_view suffix, mode_t mode,
                                        std::string* error = nullptr);

}  // namespace vidmora::platform
