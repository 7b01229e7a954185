/*
 * Converts a GBK target to UTF-8 and starts the `xdg-open` found on PATH on it, detached; the argv
 * is the opener's path followed by ShellOpenArguments.
 */
#include "platform/shell_open.h"

#include "platform/argv_launch.h"
#include "text/encoding.h"

namespace vidmora::platform {

std::vector<std::string> ShellOpenArguments(const std::string& gbk_target) {
    std::string target = GbkToUtf8(gbk_target);
    if (!target.empty() && target.front() == '-') target = "./" + target;
    return {target};
}

bool ShellOpen(const std::string& gbk_target) {
    // Checked before the lookup, so an empty target never starts an opener.
    if (gbk_target.empty()) return false;
    auto opener = FindOnPath("xdg-open");
    if (!opener) return false;
    std::vector<std::string> argv{*opener};
    for (auto& a : ShellOpenArguments(gbk_target)) argv.push_back(std::move(a));
    return LaunchDetached(argv);
}

}  // namespace vidmora::platform
