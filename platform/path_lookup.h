// Finding a program by name in the directories of $PATH, the one lookup every
// child process of ours goes through (the player, the opener, the chooser).
//
// Only absolute directories are searched. An empty entry of $PATH ("a::b",
// a leading or trailing colon) traditionally means the working folder, and a
// relative entry ("bin", ".") is resolved against it too; either would let a
// file dropped into whatever folder we happen to run in take the place of a
// system program, so both are skipped.
//
// Thread contract: any thread; nothing is kept between calls.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vidmora::platform {

// The directories searched when $PATH is not set at all.
inline constexpr const char* kDefaultProgramPath = "/usr/local/bin:/usr/bin:/bin";

// The full path of a regular, executable file called `name` in the first
// absolute directory of `path_list` (colon-separated) that holds one, or
// nothing. A name that is empty or holds a "/" is not a program name and is
// never searched. A null `path_list` stands for an unset $PATH.
std::optional<std::string> FindOnPath(std::string_view name, const char* path_list);

// The same over $PATH as it is at the time of the call.
std::optional<std::string> FindOnPath(std::string_view name);

}  // namespace vidmora::platform
