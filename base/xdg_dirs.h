// Where a user's files of each kind live, by the XDG base directory rules:
// $XDG_CONFIG_HOME, $XDG_DATA_HOME, $XDG_STATE_HOME and $XDG_CACHE_HOME when
// they hold an absolute path, else their defaults under $HOME; the runtime
// folder only from $XDG_RUNTIME_DIR (it has no default under $HOME, since it
// must be private and end with the user's last session).
//
// Both the client and the server find their shared files here (the settings,
// the link secret, the library, the log, the history), so the two always
// agree on a user's folders.
#pragma once

#include <sys/stat.h>

#include <cerrno>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace vidmora::xdg {

enum class Kind { kConfig, kData, kState, kCache, kRuntime };

// The base folder of one kind; empty when it cannot be told (no $HOME, or no
// $XDG_RUNTIME_DIR for the runtime folder).
inline std::filesystem::path BaseDir(Kind kind) {
    struct Rule {
        const char* variable;
        const char* underHome;
    };
    static constexpr Rule kRules[] = {
        {"XDG_CONFIG_HOME", ".config"},
        {"XDG_DATA_HOME", ".local/share"},
        {"XDG_STATE_HOME", ".local/state"},
        {"XDG_CACHE_HOME", ".cache"},
        {"XDG_RUNTIME_DIR", nullptr},
    };
    const Rule& rule = kRules[static_cast<int>(kind)];
    if (const char* value = std::getenv(rule.variable); value && *value == '/') return value;
    if (!rule.underHome) return {};
    if (const char* home = std::getenv("HOME"); home && *home == '/')
        return std::filesystem::path(home) / rule.underHome;
    return {};
}

// Vidmora's own folder of one kind: BaseDir(kind)/vidmora, or empty.
inline std::filesystem::path VidmoraDir(Kind kind) {
    std::filesystem::path base = BaseDir(kind);
    return base.empty() ? base : base / "vidmora";
}

// Makes the folder and its missing parents; the folder itself gets `mode`
// (0700 for private folders) when this call made it. True when it exists as
// a folder afterwards.
inline bool MakeFolder(const std::filesystem::path& folder, mode_t mode = 0755) {
    std::error_code ec;
    if (std::filesystem::is_directory(folder, ec)) return true;
    if (folder.has_parent_path()) std::filesystem::create_directories(folder.parent_path(), ec);
    if (::mkdir(folder.c_str(), mode) != 0 && errno != EEXIST) return false;
    return std::filesystem::is_directory(folder, ec);
}

}  // namespace vidmora::xdg
