// Starting the companion server for a client that found none: which program
// (the one installed beside the client's own executable first, then the one
// on $PATH) and with which arguments (a user's folders by the XDG rules, an
// idle time after which the server ends by itself, and the server's part of
// the user's settings).
//
// The server is started detached, in a session of its own, with nothing of
// the client's tying its life to the client's: it serves other clients and
// outlives a client that crashes, and it ends by itself once idle.
//
// Thread contract: FindServerProgram and ServerStartArgv are pure and may run
// anywhere; LaunchServer and StartOwnServer wait (for the server's first
// moments) and run on a worker.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "source/user_settings.h"

namespace vidmora {

inline constexpr const char* kServerProgramName = "vidmora-server";
// The server a client starts ends after this many minutes without a client
// and without anything streaming (unless the settings say otherwise).
inline constexpr int kStartedServerIdleMinutes = 10;
// A server that finds a port taken ends with this code (its own usage says so).
inline constexpr int kServerExitPortInUse = 3;

// `ownFolder`/vidmora-server when it is an executable file, else the first
// one in `pathList` (colon-separated; null: an unset $PATH), else nothing.
std::optional<std::filesystem::path> FindServerProgram(const std::filesystem::path& ownFolder,
                                                       const char* pathList);

// The folder of the running executable (/proc/self/exe); empty when unknown.
std::filesystem::path OwnExecutableFolder();

// Where a started server keeps things: its library and its log.
struct ServerFolders {
    std::filesystem::path library;  // $XDG_DATA_HOME/vidmora/library
    std::filesystem::path log;      // $XDG_STATE_HOME/vidmora/server.log
};
ServerFolders StartedServerFolders();

std::vector<std::string> ServerStartArgv(const std::filesystem::path& program, const ServerFolders& folders,
                                         const UserSettings& settings);

enum class ServerStartOutcome {
    kRunning,       // started, and still running after its first moments
    kNotInstalled,  // no vidmora-server beside the client nor on $PATH
    kPortInUse,     // it ended at once: a port was taken (maybe by a server that won)
    kFailed,        // it could not be started or ended at once for another reason
};

// Where the started server's link listens, and what is called (on the
// launching thread, once, while the start is watched) as soon as a connect
// there is accepted: the server binds its link port before anything else,
// so a client may connect from then on rather than after its back-off.
struct ListeningWatch {
    std::string address = "127.0.0.1";
    std::uint16_t port = 0;
    std::function<void()> onListening;  // none: nothing is looked at
};

// Starts the server of `argv` detached and watches it for `watch`: how it
// went.
ServerStartOutcome LaunchServer(const std::vector<std::string>& argv, std::chrono::milliseconds watch,
                                const std::vector<std::string>& environment = {},
                                const ListeningWatch& listening = {});

// Finds the program, makes the library folder and starts the server; waits
// up to `watch` for an early end, and calls `onListening` once the server
// accepts on the settings' link port.
ServerStartOutcome StartOwnServer(const UserSettings& settings, std::function<void()> onListening = nullptr,
                                  std::chrono::milliseconds watch = std::chrono::milliseconds(1500));

}  // namespace vidmora
