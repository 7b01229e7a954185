// The script that replaces the client's executable after the client has
// ended: it waits a second for the old process to go, copies the unpacked
// executable beside the old one (as "<executable>.new") and renames it over
// the old one, then removes the unpacked copy and the archive. It neither removes itself nor starts the client.
//
// Every path is written in single quotes (a quote inside a path as '\''),
// so no path can end a word or add a command, whatever it holds. The script
// is run by /bin/sh from an argv array, detached from the client.
//
// Stateless; any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vidmora::updater {

// The executable's name inside the update archive and beside the archive
// once it is unpacked.
inline constexpr std::string_view kUnpackedExecutableName = "Vidmora";
// The names the updater uses in the documents folder.
inline constexpr std::string_view kArchiveFileName = "vmora.zip";
inline constexpr std::string_view kScriptFileName = "nevmor.sh";

// The text as one word of sh: single-quoted.
std::string ShellQuoted(std::string_view text);

// The paths the update works with. `documents_folder` ends with "/".
struct UpdatePaths {
    std::string own_executable;    // the running client
    std::string documents_folder;  // where the archive is unpacked
    std::string archive;           // documents_folder + "vmora.zip"
    std::string script;            // documents_folder + "nevmor.sh"
    std::string unpacked() const { return documents_folder + std::string(kUnpackedExecutableName); }
};

UpdatePaths MakeUpdatePaths(std::string own_executable, std::string documents_folder);

// The six lines, joined by "\n", with no line end after the last.
std::string ReplacementScriptText(const UpdatePaths& paths);

// The command that runs the script: /bin/sh and the script's path.
std::vector<std::string> ReplacementScriptCommand(const UpdatePaths& paths);

}  // namespace vidmora::updater
