// Runs a shell script in a network and PID namespace of its own, so the fixed
// ports of the server link (7209) and the HTTP side (7210) and the processes a
// test starts can touch nothing outside it. As root: unshare -n -p -f
// --mount-proc; otherwise the same inside a user namespace (unshare -r).
// The script starts with the loopback interface up.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/temp_dir.h"

namespace vidmora::testing {

inline std::string UnshareCommand() {
    return ::geteuid() == 0 ? "unshare -n -p -f --mount-proc" : "unshare -r -n -p -f --mount-proc";
}

// Whether this machine lets the test make the namespaces (and bring up lo).
inline bool NamespacesPermitted() {
    const std::string probe = UnshareCommand() + " sh -c 'ip link set lo up' >/dev/null 2>&1";
    return std::system(probe.c_str()) == 0;
}

struct ScriptResult {
    int exitCode = -1;
    std::string output;  // standard output and error together
};

// The script runs under /bin/sh with a hard limit of `limitSeconds`, with
// TMPDIR set to a new empty folder of its own ("$TMPDIR" in the script) and
// XDG_CONFIG_HOME and XDG_STATE_HOME (the play history, the logs) to others; both are removed afterwards with whatever the
// processes left in them (a process killed at the namespace's end or by the
// limit runs no clean-up).
inline ScriptResult RunInNamespace(const std::string& script, int limitSeconds = 60) {
    ScriptResult result;
    const TempDir scratch("vidmora-e2e");
    const std::string& folder = scratch.path();
    if (folder.empty()) {
        result.output = "cannot make a temporary folder";
        return result;
    }
    const std::string scriptPath = folder + "/script.sh";
    const std::string tmp = folder + "/tmp";
    std::filesystem::create_directory(tmp);
    // A config and a state folder of its own, beside TMPDIR: the server and the clients
    // of the script share the link secret made there, never the user's own.
    // The player's sound library keeps its runtime folder beside it too (with
    // a new config folder it would make one in TMPDIR).
    std::ofstream(scriptPath) << "ip link set lo up || exit 97\nexport TMPDIR='" << tmp << "'\n"
                              << "export XDG_CONFIG_HOME='" << folder << "/config' XDG_STATE_HOME='" << folder
                              << "/state' PULSE_RUNTIME_PATH='" << folder
                              << "/pulse'\n"
                              << script;
    const std::string command = "timeout -k 5 " + std::to_string(limitSeconds) + " " + UnshareCommand() +
                                " sh " + scriptPath + " 2>&1";
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, p)) > 0) result.output.append(buffer, got);
        const int status = ::pclose(p);
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return result;
}

}  // namespace vidmora::testing
