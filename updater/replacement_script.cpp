#include "updater/replacement_script.h"

namespace vidmora::updater {

std::string ShellQuoted(std::string_view text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    quoted += '\'';
    return quoted;
}

UpdatePaths MakeUpdatePaths(std::string own_executable, std::string documents_folder) {
    if (documents_folder.empty() || documents_folder.back() != '/') documents_folder += '/';
    UpdatePaths paths;
    paths.own_executable = std::move(own_executable);
    paths.documents_folder = std::move(documents_folder);
    paths.archive = paths.documents_folder + std::string(kArchiveFileName);
    paths.script = paths.documents_folder + std::string(kScriptFileName);
    return paths;
}

std::string ReplacementScriptText(const UpdatePaths& paths) {
    const std::string own = ShellQuoted(paths.own_executable);
    const std::string unpacked = ShellQuoted(paths.unpacked());
    const std::string staged = ShellQuoted(paths.own_executable + ".new");
    // "--" before the paths: a path that begins with "-" stays a path. The
    // new executable is copied beside the old one and renamed over it: the
    // client's path holds the old file or the whole new one, never a part.
    return "#!/bin/sh\n"
           "sleep 1\n"
           "cp -- " + unpacked + " " + staged + " || exit 1\n"
           "mv -f -- " + staged + " " + own + "\n"
           "rm -f -- " + unpacked + "\n"
           "rm -f -- " + ShellQuoted(paths.archive);
}

std::vector<std::string> ReplacementScriptCommand(const UpdatePaths& paths) {
    return {"/bin/sh", paths.script};
}

}  // namespace vidmora::updater
