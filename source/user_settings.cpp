/*
 * Parses a line-based "key = value" settings file into UserSettings and records one numbered
 * problem for each rejected line. It also turns the parsed server settings into the arguments and
 * environment for starting the companion server. Each key maps to an apply function in a table,
 * and each value is applied to a copy of the settings. A process-wide UserSettings, replaced by
 * UseSettings, backs Settings and the helpers that build the server's HTTP host and link-analysis
 * address.
 */
#include "source/user_settings.h"

#include <charconv>
#include <fstream>

#include "base/xdg_dirs.h"

namespace vidmora {

namespace {

// Strips spaces, tabs and carriage returns, so CRLF files parse too: " a=b\r" becomes "a=b". An
// all-blank input gives an empty view.
std::string_view Trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// A key's value read into the settings; the reason when it cannot be.
using Apply = std::optional<std::string> (*)(UserSettings&, std::string_view value);

// from_chars must consume the whole value and accepts no sign for an unsigned type. So "80" gives
// 80, while "80x", "-1", "0" and "70000" are rejected and leave port unchanged.
std::optional<std::string> ReadPort(std::uint16_t& port, std::string_view value) {
    unsigned number = 0;
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (ec != std::errc() || end != value.data() + value.size() || number == 0 || number > 65535)
        return "a port is a number from 1 to 65535";
    port = static_cast<std::uint16_t>(number);
    return std::nullopt;
}

// Only the exact lowercase words count: "Yes" or "true" is a problem. A key that never appears
// leaves the optional unset, which StartsOwnServer and ServerArguments tell apart from an explicit
// no.
std::optional<std::string> ReadYesNo(std::optional<bool>& flag, std::string_view value) {
    if (value == "yes") flag = true;
    else if (value == "no") flag = false;
    else return "the value is yes or no";
    return std::nullopt;
}

struct Key {
    std::string_view name;
    Apply apply;
};

// Every key the file may hold. A key for the server adds its field to
// ServerSettings, a row here and its arguments in ServerArguments.
constexpr Key kKeys[] = {
    {"server-address",
     [](UserSettings& s, std::string_view v) -> std::optional<std::string> {
         if (v.find_first_of(" \t/") != std::string_view::npos) return "an address is a host name or an IP address";
         s.serverAddress = std::string(v);
         s.serverNamed = true;
         return std::nullopt;
     }},
    {"link-port",
     [](UserSettings& s, std::string_view v) {
         // serverNamed is set before the port is checked, but it survives only when ReadPort
         // succeeds, because a rejected value discards the whole copy.
         s.serverNamed = true;
         return ReadPort(s.linkPort, v);
     }},
    {"http-port",
     [](UserSettings& s, std::string_view v) {
         s.serverNamed = true;
         return ReadPort(s.httpPort, v);
     }},
    {"start-server", [](UserSettings& s, std::string_view v) { return ReadYesNo(s.startServer, v); }},
    {"tracker",
     [](UserSettings& s, std::string_view v) -> std::optional<std::string> {
         if (!v.starts_with("http://") && !v.starts_with("https://") && !v.starts_with("udp://"))
             return "a tracker is an http://, https:// or udp:// address";
         // Each tracker line adds one tracker, in file order, and each becomes one --tracker pair
         // in ServerArguments.
         s.server.trackers.emplace_back(v);
         return std::nullopt;
     }},
    {"dht", [](UserSettings& s, std::string_view v) { return ReadYesNo(s.server.dht, v); }},
    {"server-idle-minutes",
     [](UserSettings& s, std::string_view v) -> std::optional<std::string> {
         double minutes = 0;
         auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), minutes);
         // The negated test also rejects NaN. The accepted range is above 0 up to 100000, and the
         // text is kept as written, so "2.5" stays "2.5".
         if (ec != std::errc() || end != v.data() + v.size() || !(minutes > 0) || minutes > 100'000)
             return "the idle time is a number of minutes above 0";
         s.server.idleMinutes = std::string(v);
         return std::nullopt;
     }},
    {"torznab",
     [](UserSettings& s, std::string_view v) -> std::optional<std::string> {
         if (!v.starts_with("http://") && !v.starts_with("https://"))
             return "an indexer's Torznab address is an http:// or https:// address";
         // Each torznab line opens a new indexer with an empty key.
         s.server.torznab.push_back({std::string(v), ""});
         return std::nullopt;
     }},
    {"torznab-key",
     [](UserSettings& s, std::string_view v) -> std::optional<std::string> {
         if (s.server.torznab.empty()) return "a key belongs to the torznab line before it, and there is none";
         // The key goes to the most recent torznab line; a second key line for it replaces the
         // first.
         s.server.torznab.back().key = std::string(v);
         return std::nullopt;
     }},
    {"player",
     [](UserSettings& s, std::string_view v) -> std::optional<std::string> {
         s.playerProgram = std::string(v);
         return std::nullopt;
     }},
};

bool IsLoopback(const std::string& address) {
    return address == "localhost" || address == "::1" || address.starts_with("127.");
}

}  // namespace

bool UserSettings::StartsOwnServer() const {
    if (startServer == false) return false;
    if (!serverNamed) return true;
    return startServer == true && IsLoopback(serverAddress);
}

ParsedSettings ParseUserSettings(std::string_view text) {
    ParsedSettings parsed;
    int number = 0;
    // The number == 0 test lets empty input run one pass. A final newline adds no extra line: for
    // "a=b\n" the text is empty after the first line, so the loop stops. Lines are numbered from
    // 1.
    while (!text.empty() || number == 0) {
        ++number;
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // Everything from the first '#' is dropped, even inside a value, so a value cannot contain
        // '#'.
        line = Trim(line.substr(0, line.find('#')));
        if (line.empty()) continue;
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) {
            parsed.problems.push_back({number, "not a \"key = value\" line"});
            continue;
        }
        const std::string_view key = Trim(line.substr(0, equals));
        const std::string_view value = Trim(line.substr(equals + 1));
        const Key* found = nullptr;
        for (const Key& k : kKeys)
            if (k.name == key) found = &k;
        if (!found) {
            parsed.problems.push_back({number, "unknown key \"" + std::string(key) + "\""});
            continue;
        }
        if (value.empty()) {
            parsed.problems.push_back({number, "\"" + std::string(key) + "\" has no value"});
            continue;
        }
        // A bad value leaves the setting as it was.
        UserSettings tried = parsed.settings;
        if (auto reason = found->apply(tried, value)) {
            parsed.problems.push_back({number, std::string(key) + ": " + *reason});
            continue;
        }
        parsed.settings = std::move(tried);
    }
    return parsed;
}

std::filesystem::path UserSettingsPath() {
    std::filesystem::path folder = xdg::VidmoraDir(xdg::Kind::kConfig);
    return folder.empty() ? folder : folder / "vidmora.conf";
}

ParsedSettings LoadUserSettings(const std::filesystem::path& file) {
    std::error_code ec;
    // An empty path or a missing file gives default settings with no problems; a filesystem error
    // in the check counts as missing.
    if (file.empty() || !std::filesystem::exists(file, ec)) return {};
    std::ifstream in(file, std::ios::binary);
    // A settings file is a few lines; a huge one is not read past its start.
    constexpr std::size_t kLimit = 64 * 1024;
    std::string buffer(kLimit, '\0');
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    // A read shorter than the buffer sets both fail and eof, which is the normal case; only fail
    // without eof is an error.
    if (!in && !in.eof()) {
        ParsedSettings unreadable;
        unreadable.problems.push_back({0, "the file cannot be read"});
        return unreadable;
    }
    // gcount is what was actually read. A file over the limit is cut, possibly mid-line, and its
    // partial last line is parsed like any other.
    buffer.resize(static_cast<std::size_t>(in.gcount()));
    return ParseUserSettings(buffer);
}

std::string TorznabKeyVariable(std::size_t indexer) {
    // Numbering starts at 1: indexer 0 gives VIDMORA_TORZNAB_KEY_1.
    return "VIDMORA_TORZNAB_KEY_" + std::to_string(indexer + 1);
}

std::vector<std::string> ServerEnvironment(const UserSettings& settings) {
    std::vector<std::string> environment;
    for (std::size_t i = 0; i < settings.server.torznab.size(); ++i)
        if (!settings.server.torznab[i].key.empty())
            environment.push_back(TorznabKeyVariable(i) + "=" + settings.server.torznab[i].key);
    return environment;
}

std::vector<std::string> ServerArguments(const UserSettings& settings) {
    std::vector<std::string> args;
    for (const std::string& tracker : settings.server.trackers) {
        args.push_back("--tracker");
        args.push_back(tracker);
    }
    // Only an explicit no adds the flag; an unset value leaves the server's own choice.
    if (settings.server.dht == false) args.push_back("--no-dht");
    for (std::size_t i = 0; i < settings.server.torznab.size(); ++i) {
        const ServerSettings::Indexer& indexer = settings.server.torznab[i];
        args.push_back("--torznab");
        args.push_back(indexer.url);
        if (indexer.key.empty()) continue;
        // The key itself travels in the environment (ServerEnvironment),
        // which other users cannot read, unlike a command line.
        args.push_back("--torznab-key-env");
        args.push_back(TorznabKeyVariable(i));
    }
    // Ports equal to the built-in defaults are left off the command line.
    if (settings.linkPort != settings::kServerPort) {
        args.push_back("--port");
        args.push_back(std::to_string(settings.linkPort));
    }
    if (settings.httpPort != settings::kServerHttpPort) {
        args.push_back("--http-port");
        args.push_back(std::to_string(settings.httpPort));
    }
    return args;
}

namespace {
UserSettings& CurrentSettings() {
    // A function-local static, built on first use.
    static UserSettings current;
    return current;
}
}  // namespace

const UserSettings& Settings() { return CurrentSettings(); }

std::string ServerHttpHost() {
    const UserSettings& s = Settings();
    // Any colon counts as an IPv6 address and is bracketed: "::1" with port 8080 gives
    // "[::1]:8080".
    const bool ipv6 = s.serverAddress.find(':') != std::string::npos;
    return (ipv6 ? "[" + s.serverAddress + "]" : s.serverAddress) + ":" + std::to_string(s.httpPort);
}

std::string LinkAnalysisPrefix() {
    return "http://" + ServerHttpHost() + std::string(wire::kLinkAnalysisPathQuery);
}

// Replaces the whole settings; references from Settings see the new values from then on.
void UseSettings(UserSettings settings) { CurrentSettings() = std::move(settings); }

}  // namespace vidmora
