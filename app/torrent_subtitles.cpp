/*
 * Turns a play address into its subtitle list's address, fetches that list whole, then fetches
 * each subtitle it names, one after another on the calling thread. GetWhole carries every download
 * and yields nothing unless it ends with status 200 within its byte cap, so one failed subtitle
 * drops only that entry.
 */
#include "app/torrent_subtitles.h"

#include <chrono>
#include <optional>
#include <regex>
#include <sstream>

#include "web/curl_transfer.h"

namespace vidmora::app {
namespace {

constexpr std::size_t kMaxListBytes = 64 * 1024;
constexpr std::size_t kMaxSubtitleDownload = 4 * 1024 * 1024;
constexpr std::size_t kMaxSubtitles = 16;

// Waits at most 10 s to connect and 30 s without data; a stop, a body over max_bytes or any curl
// error gives nullopt.
std::optional<std::string> GetWhole(const std::string& address, std::size_t max_bytes, std::stop_token stop) {
    CurlEasy easy = NewCurlEasy();
    if (!easy) return std::nullopt;
    const std::string url = AddressForCurl(address);
    curl_easy_setopt(easy.get(), CURLOPT_URL, url.c_str());
    TransferLimits limits;
    limits.connect = std::chrono::seconds(10);
    limits.idle = std::chrono::seconds(30);
    limits.max_body_bytes = max_bytes;
    TransferResult result = RunTransfer(easy.get(), limits, stop);
    long status = 0;
    curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status);
    if (result.code != CURLE_OK || result.stopped || result.too_large || status != 200) return std::nullopt;
    return std::move(result.body);
}

}  // namespace

std::string SubtitleListAddress(const std::string& play_address) {
    static const std::regex kPlay(R"(^(http://[^/]+/play/[0-9A-Fa-f]{40}/[0-9]{1,2})(\?key=[0-9A-Fa-f]+)$)");
    std::smatch m;
    if (!std::regex_match(play_address, m, kPlay)) return {};
    return m[1].str() + "/subs" + m[2].str();
}

std::vector<DownloadedSubtitle> DownloadTorrentSubtitles(const std::string& play_address, std::stop_token stop) {
    std::vector<DownloadedSubtitle> subtitles;
    const std::string list_address = SubtitleListAddress(play_address);
    if (list_address.empty()) return subtitles;
    const std::optional<std::string> list = GetWhole(list_address, kMaxListBytes, stop);
    if (!list) return subtitles;
    std::istringstream lines(*list);
    std::string line;
    // Each line is "<address>\t<name>"; the name tells the player the format.
    while (std::getline(lines, line) && subtitles.size() < kMaxSubtitles && !stop.stop_requested()) {
        const std::size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        const std::string address = line.substr(0, tab);
        const std::string name = line.substr(tab + 1);
        if (!address.starts_with("http://")) continue;
        const std::size_t dot = name.rfind('.');
        std::optional<std::string> bytes = GetWhole(address, kMaxSubtitleDownload, stop);
        if (!bytes) continue;
        // The extension runs from the name's last dot, so "a.b.ass" gives ".ass"; a name without a
        // dot gives ".srt".
        subtitles.push_back({std::move(*bytes), dot == std::string::npos ? ".srt" : name.substr(dot)});
    }
    return subtitles;
}

}  // namespace vidmora::app
