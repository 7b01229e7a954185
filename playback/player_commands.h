// The player's slave commands and option texts, and the argument list of a
// launch. Stateless; safe from any thread.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "text/text.h"

namespace vidmora {

// Every command is one line ended by a single line feed.
inline constexpr std::string_view kStopCommand = "stop\n";
inline constexpr std::string_view kPauseCommand = "pause\n";
// Asks the player to end; the client kills it (and its group) after a short
// grace period if it does not.
inline constexpr std::string_view kQuitCommand = "quit\n";
inline constexpr std::string_view kTimePosCommand = "get_time_pos\n";
inline constexpr std::string_view kTimeLengthCommand = "get_time_length\n";

// "seek N T": T 2 goes to N seconds from the start, T 1 to N percent.
Text SeekCommand(long long value, int type);
// "volume V 1": V from 0 to 100, absolute.
Text VolumeCommand(long long value);

// The option text for the cache mode: the small cache (mode 0) or the large
// one with a bandwidth hint (mode 1). Each begins with a space and ends with
// "-wid ", followed at launch by the video panel's window id.
Text PlayerOptionText(int largeCacheMode);

// The font family subtitles are drawn in (fonts-wqy-microhei); fontconfig
// picks the nearest where it is missing.
inline constexpr std::string_view kSubtitleFont = "WenQuanYi Micro Hei";

// The launch's argument list: the player, the options of the mode (split at
// their spaces; the text is built in, never outside input), the window id
// after "-wid", "-utf8" and the subtitle font, then "--" and the address as
// one argument, so an address can never add player options.
std::vector<std::string> BuildPlayerArgv(const std::filesystem::path& playerPath, int largeCacheMode,
                                         unsigned long windowId, const Text& address);

}  // namespace vidmora
