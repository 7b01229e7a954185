// What a user may change: the optional settings file
// $XDG_CONFIG_HOME/vidmora/vidmora.conf, plain "key = value" lines, "#"
// starting a comment, blank lines ignored. A missing file gives the built-in
// values; a line that cannot be read is reported with its number and
// skipped, and everything else in the file still counts.
//
// The keys (every one documented in the README):
//   server-address, link-port, http-port   where the server is; naming any of
//                                          them means a server elsewhere
//   start-server = yes|no                  whether the client may start its own
//   tracker = URL                          repeatable; for a server it starts
//   dht = yes|no                           for a server it starts
//   server-idle-minutes = MIN              when a server it starts ends (10)
//   torznab = URL                          repeatable; an indexer a server it
//                                          starts asks for the search sites
//   torznab-key = KEY                      the API key of the torznab line before
//   player = PROGRAM                       the player instead of the built-in one
//
// The server's part (ServerSettings) is what a started server is told on its
// command line: a new key for the server is a row in the key table
// (user_settings.cpp) and its arguments in ServerArguments.
//
// Thread contract: the parser is pure and may run anywhere. UseSettings is
// called once on the UI thread at start, before any worker runs; Settings()
// may be read from any thread afterwards.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "source/builtin_settings.h"

namespace vidmora {

// What the client passes to a server it starts.
struct ServerSettings {
    std::vector<std::string> trackers;  // empty: the server's own list
    std::optional<bool> dht;            // nothing: the server's default (on)
    // How long a started server waits without a client before it ends, as
    // given (a number of minutes, fractions allowed); empty: the built-in 10.
    std::string idleMinutes;
    // Torznab indexers (Jackett, Prowlarr) whose finds its search sites list.
    struct Indexer {
        std::string url;
        std::string key;  // empty: none
        bool operator==(const Indexer&) const = default;
    };
    std::vector<Indexer> torznab;
};

struct UserSettings {
    std::string serverAddress = settings::kServerAddress;
    std::uint16_t linkPort = settings::kServerPort;
    std::uint16_t httpPort = settings::kServerHttpPort;
    // The file named the server's address or one of its ports: that server
    // is used and, unless start-server says yes, none is started.
    bool serverNamed = false;
    std::optional<bool> startServer;  // nothing: the default (start one)
    ServerSettings server;
    std::string playerProgram;  // empty: the built-in player

    // Whether the client starts a server when the link is refused: never
    // with start-server = no, else when no server is named or start-server
    // says yes (the named ports are then given to the started server).
    bool StartsOwnServer() const;
};

// One line the parser could not read.
struct SettingsProblem {
    int line = 0;  // 1-based
    std::string reason;
};

struct ParsedSettings {
    UserSettings settings;
    std::vector<SettingsProblem> problems;
};

ParsedSettings ParseUserSettings(std::string_view text);

// $XDG_CONFIG_HOME/vidmora/vidmora.conf (empty when no folder can be told).
std::filesystem::path UserSettingsPath();

// Reads the file; a missing file is no problem, an unreadable one is.
ParsedSettings LoadUserSettings(const std::filesystem::path& file);

// The arguments for a started server that carry the server's part.
std::vector<std::string> ServerArguments(const UserSettings& settings);
// The environment entries ("NAME=value") a started server gets beside them:
// the indexers' API keys, named by the arguments, so that no key shows on a
// command line that every local user can read.
std::vector<std::string> ServerEnvironment(const UserSettings& settings);
// The variable that carries the key of indexer `indexer` (0-based).
std::string TorznabKeyVariable(std::size_t indexer);

// The server's HTTP side as it stands in an address: "host:port" of the
// settings in use.
std::string ServerHttpHost();

// The link-analysis prefix put before a percent-encoded link in a link
// request. The server recognises the request by its path and query.
std::string LinkAnalysisPrefix();

// The settings in use (the built-in values until UseSettings is called).
const UserSettings& Settings();
void UseSettings(UserSettings settings);

}  // namespace vidmora
