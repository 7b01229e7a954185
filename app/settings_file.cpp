/*
 * Loads the user's settings file, reports each parse problem on standard error, then puts the
 * parsed settings in use whether or not problems were found.
 */
#include "app/settings_file.h"

#include <cstdio>

#include "source/user_settings.h"

namespace vidmora::app {

void ApplyUserSettings() {
    const std::filesystem::path file = UserSettingsPath();
    ParsedSettings parsed = LoadUserSettings(file);
    for (const SettingsProblem& problem : parsed.problems) {
        // A positive line number marks one bad line; otherwise the problem concerns the whole
        // file.
        if (problem.line > 0)
            std::fprintf(stderr, "vidmora: %s:%d: %s; the line is ignored\n", file.c_str(), problem.line,
                         problem.reason.c_str());
        else
            std::fprintf(stderr, "vidmora: %s: %s; the built-in settings are used\n", file.c_str(),
                         problem.reason.c_str());
    }
    UseSettings(std::move(parsed.settings));
}

}  // namespace vidmora::app
