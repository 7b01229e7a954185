/*
 * Searches a colon-separated list of directories for an executable regular file, skipping empty
 * and relative entries and taking $PATH or a fixed default list as the source.
 */
#include "platform/path_lookup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace vidmora::platform {

std::optional<std::string> FindOnPath(std::string_view name, const char* path_list) {
  if (name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
  const std::string_view dirs = path_list ? path_list : kDefaultProgramPath;
  std::size_t start = 0;
  // The bound includes the end, so a trailing colon yields one last empty entry, which the check
  // below skips.
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string_view::npos) end = dirs.size();
    const std::string_view dir = dirs.substr(start, end - start);
    start = end + 1;
    if (dir.empty() || dir.front() != '/') continue;  // the working folder: not trusted
    std::string candidate(dir);
    // A slash is added only when missing: "/usr/bin/" and "/usr/bin" both give "/usr/bin/name".
    if (candidate.back() != '/') candidate += '/';
    candidate += name;
    struct stat st {};
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
  }
  return std::nullopt;
}

std::optional<std::string> FindOnPath(std::string_view name) {
  return FindOnPath(name, std::getenv("PATH"));
}

}  // namespace vidmora::platform
