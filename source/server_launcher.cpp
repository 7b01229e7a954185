/*
 * Finds the server program, builds its folders and arguments, and starts it under watch.
 * StartOwnServer chains them: the program beside the client's executable or on PATH, the XDG
 * library folder made if needed, the argument list, then LaunchServer, which probes the link port
 * while watching and maps the launch's result to a ServerStartOutcome.
 */
#include "source/server_launcher.h"

#include <unistd.h>

#include "base/xdg_dirs.h"
#include "platform/argv_launch.h"
#include "platform/path_lookup.h"
#include "platform/tcp_client.h"

namespace vidmora {

namespace {

// A probe connect gives up after this long.
constexpr std::chrono::milliseconds kListeningLookLimit{100};

}  // namespace

std::optional<std::filesystem::path> FindServerProgram(const std::filesystem::path& ownFolder,
                                                       const char* pathList) {
    if (!ownFolder.empty()) {
        const std::filesystem::path beside = ownFolder / kServerProgramName;
        std::error_code ec;
        // The copy beside the client counts only as a regular, executable file; a filesystem error
        // is held in ec and falls through to the PATH search.
        if (std::filesystem::is_regular_file(beside, ec) && ::access(beside.c_str(), X_OK) == 0) return beside;
    }
    if (auto found = platform::FindOnPath(kServerProgramName, pathList)) return std::filesystem::path(*found);
    return std::nullopt;
}

std::filesystem::path OwnExecutableFolder() {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    // On error the empty folder makes FindServerProgram skip the beside check.
    return ec ? std::filesystem::path() : self.parent_path();
}

ServerFolders StartedServerFolders() {
    ServerFolders folders;
    // An unknown XDG folder leaves its path empty: no library fails the start, and no log drops
    // --log-file.
    if (auto data = xdg::VidmoraDir(xdg::Kind::kData); !data.empty()) folders.library = data / "library";
    if (auto state = xdg::VidmoraDir(xdg::Kind::kState); !state.empty()) folders.log = state / "server.log";
    return folders;
}

std::vector<std::string> ServerStartArgv(const std::filesystem::path& program, const ServerFolders& folders,
                                         const UserSettings& settings) {
    std::vector<std::string> argv = {program.string(), "--library", folders.library.string()};
    if (!folders.log.empty()) {
        argv.push_back("--log-file");
        argv.push_back(folders.log.string());
    }
    argv.push_back("--exit-when-idle");
    // A non-empty idleMinutes setting is passed as written; otherwise 10.
    argv.push_back(settings.server.idleMinutes.empty() ? std::to_string(kStartedServerIdleMinutes)
                                                       : settings.server.idleMinutes);
    // The settings' own server arguments come last.
    for (std::string& arg : ServerArguments(settings)) argv.push_back(std::move(arg));
    return argv;
}

ServerStartOutcome StartOwnServer(const UserSettings& settings, std::function<void()> onListening,
                                  std::chrono::milliseconds watch) {
    const std::optional<std::filesystem::path> program = FindServerProgram(OwnExecutableFolder(), std::getenv("PATH"));
    if (!program) return ServerStartOutcome::kNotInstalled;
    const ServerFolders folders = StartedServerFolders();
    // An empty library is fine: the server then streams torrents only.
    if (folders.library.empty() || !xdg::MakeFolder(folders.library)) return ServerStartOutcome::kFailed;
    // The started server listens on loopback (it is given no --address), on
    // the settings' link port.
    ListeningWatch listening;
    listening.port = settings.linkPort;
    listening.onListening = std::move(onListening);
    return LaunchServer(ServerStartArgv(*program, folders, settings), watch, ServerEnvironment(settings), listening);
}

ServerStartOutcome LaunchServer(const std::vector<std::string>& argv, std::chrono::milliseconds watch,
                                const std::vector<std::string>& environment, const ListeningWatch& listening) {
    std::function<bool()> look;
    // Without onListening, look stays empty, so the launch is watched without probing the port.
    if (listening.onListening) {
        // The probe captures listening by reference, so it is only good while LaunchServer runs.
        look = [&listening] {
            // A refused connect on loopback answers at once; the short limit
            // only guards against an address that does not.
            if (!platform::TcpClient::ConnectSocket(listening.address, listening.port, kListeningLookLimit))
                return false;
            listening.onListening();
            return true;
        };
    }
    const platform::WatchedLaunch launch = platform::LaunchWatched(argv, watch, environment, look);
    // Not started is kFailed and still running after the watch is kRunning; an early exit is
    // kPortInUse only for exit code 3, and any other code is kFailed.
    if (!launch.started) return ServerStartOutcome::kFailed;
    if (!launch.early_exit) return ServerStartOutcome::kRunning;
    return *launch.early_exit == kServerExitPortInUse ? ServerStartOutcome::kPortInUse : ServerStartOutcome::kFailed;
}

}  // namespace vidmora
