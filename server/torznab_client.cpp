/*
 * Asks one Torznab indexer for a keyword and turns its answer into rows. Ask builds the query
 * address, fetches it through Fetch with a deadline fixed at the start of the call, and hands the
 * body to ReadTorznabFeed. Items that name no hash are then resolved by fetching their .torrent
 * files on up to torrentsAtOnce threads, all bounded by that same deadline. Each .torrent is read
 * by TorrentFileHash for its v1 info-hash and kept in the shared TorrentFileCache by address, so a
 * later query reads it from memory. Items still without a hash are counted, logged once and
 * dropped.
 */
#include "server/torznab_client.h"

#include <libtorrent/torrent_info.hpp>

#include <algorithm>
#include <atomic>
#include <thread>

#include "server/ids.h"
#include "server/torznab_feed.h"
#include "web/curl_transfer.h"

namespace vidmora::server {
namespace {

using Clock = std::chrono::steady_clock;

// The outcome of one HTTP fetch; status is the response code curl reports, left 0 when it reports
// none, and callers check both error and status.
struct Fetched {
    std::string error;  // empty on success
    long status = 0;
    std::string body;
    std::string magnet;  // a redirect to a magnet link, which curl does not follow
};

// Lower-cases only the first n bytes; substr clamps n, so a shorter line is lowered whole.
std::string LowerStart(const std::string& text, std::size_t n) { return AsciiLower(text.substr(0, n)); }

// The time left until the shared deadline becomes curl's whole-transfer timeout as well as the
// connect and idle limits, and max_bytes bounds the body. A Location header pointing at a magnet
// link ends the fetch with that link in magnet.
Fetched Fetch(const std::string& address, std::size_t max_bytes, Clock::time_point deadline, std::stop_token stop) {
    Fetched fetched;
    // Truncated to whole milliseconds, so less than 1 ms left counts as none and no request is
    // made; a zero CURLOPT_TIMEOUT_MS would mean no limit at all.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
        fetched.error = "no time left";
        return fetched;
    }
    CurlEasy handle = NewCurlEasy();
    if (!handle) {
        fetched.error = "libcurl gave no handle";
        return fetched;
    }
    CURL* h = handle.get();
    const std::string url = AddressForCurl(address);
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, static_cast<long>(kMaxRedirects));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
    curl_easy_setopt(h, CURLOPT_USERAGENT, "Vidmora");
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
    TransferLimits limits;
    limits.connect = left;
    limits.idle = left;
    limits.max_body_bytes = max_bytes;
    TransferResult result = RunTransfer(h, limits, stop);
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &fetched.status);
    // Jackett's download addresses of magnet-only items answer a redirect
    // to the magnet link.
    for (const std::string& line : result.header_lines)
        if (LowerStart(line, 17) == "location: magnet:") fetched.magnet = line.substr(10);
    // The header is matched case-insensitively on its first 17 bytes, and substr(10) drops the 10
    // bytes of "location: ". A magnet redirect is a result: it returns before any timeout or
    // transfer error is looked at.
    if (!fetched.magnet.empty()) return fetched;
    // A timeout gets one wording whether curl or the transfer's own limits noticed it; other
    // outcomes get TransferError's text.
    if (result.code == CURLE_OPERATION_TIMEDOUT || result.timed_out)
        fetched.error = "no answer within the time limit";
    else fetched.error = TransferError(result, limits);
    fetched.body = std::move(result.body);
    return fetched;
}

}  // namespace

// Returns a copy and moves the address to the front of order_, so it is evicted last; splice
// relinks the node itself, so the iterator stored in entries_ stays valid.
std::optional<TorrentFileCache::Entry> TorrentFileCache::Find(const std::string& address) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(address);
    if (it == entries_.end()) return std::nullopt;
    order_.splice(order_.begin(), order_, it->second.second);
    return it->second.first;
}

// An entry that alone exceeds the capacity, or an address already kept, is ignored; the stored
// entry is not replaced. Cost is address plus metainfo bytes. Example: capacity 100 with 90 held
// and a 20-byte entry: entries are dropped from the back of order_ until at most 80 remain.
void TorrentFileCache::Keep(const std::string& address, Entry entry) {
    std::lock_guard lock(mutex_);
    const std::size_t bytes = address.size() + entry.metainfo.size();
    if (bytes > capacity_ || entries_.count(address)) return;
    while (bytes_ + bytes > capacity_ && !order_.empty()) {
        auto oldest = entries_.find(order_.back());
        bytes_ -= oldest->first.size() + oldest->second.first.metainfo.size();
        entries_.erase(oldest);
        order_.pop_back();
    }
    order_.push_front(address);
    entries_.emplace(address, std::make_pair(std::move(entry), order_.begin()));
    bytes_ += bytes;
}

// A torrent with only a v2 hash, or bytes libtorrent rejects by throwing, gives nothing.
std::optional<std::string> TorrentFileHash(std::string_view metainfo) {
    try {
        lt::load_torrent_limits bounds;
        // The bound follows the size the fetch already allowed rather than a fixed one; the cap
        // keeps it within int.
        bounds.max_buffer_size = static_cast<int>(std::min<std::size_t>(metainfo.size() + 1, 1u << 30));
        lt::torrent_info info(lt::span<char const>(metainfo.data(), static_cast<std::ptrdiff_t>(metainfo.size())),
                              bounds, lt::from_span);
        if (!info.info_hashes().has_v1()) return std::nullopt;
        const lt::sha1_hash v1 = info.info_hashes().v1;
        return HexUpper(std::string_view(v1.data(), v1.size()));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::string TorznabQueryAddress(const TorznabIndexer& indexer, std::string_view keyword, std::size_t offset,
                                std::size_t limit) {
    std::string address = indexer.address;
    std::string query;
    if (std::size_t mark = address.find('?'); mark != std::string::npos) {
        query = address.substr(mark + 1);
        address.resize(mark);
    }
    while (!address.empty() && address.back() == '/') address.pop_back();
    if (!address.ends_with("/api")) address += "/api";
    address += "?";
    if (!query.empty()) address += query + "&";
    address += "t=search&q=" + PercentEncodeEveryByte(keyword);
    if (!indexer.key.empty()) address += "&apikey=" + PercentEncodeEveryByte(indexer.key);
    address += "&offset=" + std::to_string(offset) + "&limit=" + std::to_string(limit);
    return address;
}

// Everything before the first '?', or the whole address when there is none; indexer.key is never
// part of it.
std::string TorznabIndexerName(const TorznabIndexer& indexer) {
    return indexer.address.substr(0, indexer.address.find('?'));
}

TorznabClient::TorznabClient(TorznabIndexer indexer, TorznabLimits limits, TorrentFileCache& torrents, LogFunction log,
                             KnownTorrentFunction known)
    : indexer_(std::move(indexer)),
      limits_(limits),
      torrents_(torrents),
      log_(std::move(log)),
      known_(std::move(known)) {}

// The .torrent fetches get only the time the query left. items counts kept and left-out items
// alike, so the caller's next offset skips both.
IndexerAnswer TorznabClient::Ask(std::string_view keyword, std::size_t offset, std::size_t limit, std::stop_token stop) {
    const Clock::time_point deadline = Clock::now() + limits_.time;
    IndexerAnswer answer;
    Fetched fetched = Fetch(TorznabQueryAddress(indexer_, keyword, offset, limit), limits_.answerBytes, deadline, stop);
    if (!fetched.error.empty()) {
        answer.error = fetched.error;
        return answer;
    }
    TorznabFeed feed = ReadTorznabFeed(fetched.body);
    if (!feed.error.empty()) {
        // A body that is neither XML nor RSS ("not …") beside a non-200 status is reported as that
        // status; an indexer's own error document keeps its text whatever the status.
        answer.error = fetched.status != 200 && feed.error.starts_with("not ")
                           ? "HTTP status " + std::to_string(fetched.status)
                           : feed.error;
        return answer;
    }
    answer.items = feed.items.size() + static_cast<std::size_t>(feed.leftOut);
    answer.total = feed.total;
    if (feed.leftOut > 0 && log_)
        log_("torznab " + Name() + ": " + std::to_string(feed.leftOut) +
             " items name neither a hash nor a .torrent address; left out");

    // Items known only by their .torrent: fetched side by side, from the
    // cache when fetched before.
    std::vector<std::size_t> unknown;
    for (std::size_t i = 0; i < feed.items.size(); ++i)
        if (feed.items[i].hash.empty()) unknown.push_back(i);
    std::vector<std::string> failures(feed.items.size());
    std::vector<std::string> metainfo(feed.items.size());
    // Each worker takes the next index from this counter until the list runs out, so every unknown
    // item is handled exactly once. Each writes only its own slots of feed.items, failures and
    // metainfo, so those need no lock.
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t k = next++; k < unknown.size(); k = next++) {
            TorznabItem& item = feed.items[unknown[k]];
            // A cache hit needs no fetch; its bytes still go to metainfo so known_ hears of them
            // below.
            if (std::optional<TorrentFileCache::Entry> kept = torrents_.Find(item.torrentAddress)) {
                item.hash = kept->hash;
                metainfo[unknown[k]] = std::move(kept->metainfo);
                continue;
            }
            Fetched torrent = Fetch(item.torrentAddress, limits_.torrentBytes, deadline, stop);
            // A magnet redirect gives the hash directly; metainfo stays empty, so known_ is not
            // called for this item.
            if (!torrent.magnet.empty()) {
                item.hash = MagnetHash(torrent.magnet);
                item.magnet = torrent.magnet;
                if (item.hash.empty()) failures[unknown[k]] = "a magnet link without a hash";
                continue;
            }
            std::optional<std::string> hash;
            if (torrent.error.empty() && torrent.status == 200) hash = TorrentFileHash(torrent.body);
            if (!hash) {
                // The first reason that applies: transfer error, then non-200 status, else bytes
                // libtorrent rejected.
                failures[unknown[k]] = !torrent.error.empty() ? torrent.error
                                       : torrent.status != 200 ? "HTTP status " + std::to_string(torrent.status)
                                                               : "not a torrent";
                continue;
            }
            item.hash = *hash;
            // Cached from a copy of the body before the body is moved into metainfo.
            torrents_.Keep(item.torrentAddress, {*hash, torrent.body});
            metainfo[unknown[k]] = std::move(torrent.body);
        }
    };
    {
        std::vector<std::jthread> workers;
        // At least one worker whenever an item needs one, at most torrentsAtOnce (zero counts as
        // 1), never more than the items. The asking thread is one worker, so count-1 threads
        // start; the jthreads join when this block ends, before any result is read.
        const std::size_t count = std::min<std::size_t>(unknown.size(), std::max(1u, limits_.torrentsAtOnce));
        for (std::size_t i = 1; i < count; ++i) workers.emplace_back(work);
        if (count > 0) work();
    }

    // Only the first failed item's address and reason reach the log, so a failing indexer yields
    // one line per query.
    int failed = 0;
    std::string first_failure;
    for (std::size_t i = 0; i < feed.items.size(); ++i) {
        const TorznabItem& item = feed.items[i];
        if (item.hash.empty()) {
            if (failed++ == 0) first_failure = item.torrentAddress + ": " + failures[i];
            continue;
        }
        // known_ runs here, on the asking thread, after all workers have finished.
        if (!metainfo[i].empty() && known_) known_(item.hash, metainfo[i]);
        answer.rows.push_back({RowOfItem(item, feed.trackers), item.seeders});
    }
    if (failed > 0 && log_)
        log_("torznab " + Name() + ": " + std::to_string(failed) + " .torrent files could not be read (first " +
             first_failure + "); their items are left out");
    return answer;
}

}  // namespace vidmora::server
