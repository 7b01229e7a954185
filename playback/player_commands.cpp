#include "playback/player_commands.h"

#include "text/percent_coding.h"

namespace vidmora {

namespace {

// Adapted to MPlayer on Linux: no "-priority high" (Windows-only: the
// player refuses the whole command line), "-vo xv,x11," with "-zoom" in the
// place of "-vo direct3d" (x11 would draw the video at its natural size
// without -zoom), and "-nolirc" to silence the remote-control probe. The
// player's own key bindings are off ("-input nodefault-bindings" and no
// input.conf): X reports the keys typed over the video panel to the player
// too, and its Space or F would undo the client's own.
constexpr std::string_view kCommonHead =
    " -noquiet -nofs -noautosub -nomouseinput -lavdopts threads=2 -identify -slave"
    " -vo xv,x11, -zoom -nokeepaspect -framedrop -autosync 30 -nodr -nodouble"
    " -monitorpixelaspect 1 -subfont-autoscale 0 -subfont-osd-scale 20"
    " -subfont-text-scale 20 -volume 50";
constexpr std::string_view kSmallCache = " -cache 500";
constexpr std::string_view kLargeCache = " -bandwidth 500000 -cache 40960 -cache-min 1";
constexpr std::string_view kCommonTail =
    " -prefer-ipv4 -noslices -softvol -softvol-max 200 -osdlevel 0 -nolirc"
    " -input nodefault-bindings:conf=/dev/null -wid ";

}  // namespace

Text SeekCommand(long long value, int type) {
    return "seek " + std::to_string(value) + " " + std::to_string(type) + "\n";
}

Text VolumeCommand(long long value) { return "volume " + std::to_string(value) + " 1\n"; }

Text PlayerOptionText(int largeCacheMode) {
    Text text(kCommonHead);
    text += largeCacheMode == 1 ? kLargeCache : kSmallCache;
    text += kCommonTail;
    return text;
}

std::vector<std::string> BuildPlayerArgv(const std::filesystem::path& playerPath, int largeCacheMode,
                                         unsigned long windowId, const Text& address) {
    std::vector<std::string> argv{playerPath.native()};
    const Text options = PercentDecode(PlayerOptionText(largeCacheMode));
    std::size_t start = 0;
    while (start < options.size()) {
        std::size_t end = options.find(' ', start);
        if (end == Text::npos) end = options.size();
        if (end > start) argv.emplace_back(options.substr(start, end - start));
        start = end + 1;
    }
    argv.push_back(std::to_string(windowId));
    // Subtitle files reach the player as UTF-8 (subtitle_text.h), drawn in
    // a font with Chinese glyphs: the player draws with one font alone.
    argv.insert(argv.end(), {"-utf8", "-font", std::string(kSubtitleFont)});
    argv.push_back("--");
    argv.push_back(address);
    return argv;
}

}  // namespace vidmora
