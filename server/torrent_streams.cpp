#include "server/torrent_streams.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include <libtorrent/alert_types.hpp>
#include <libtorrent/hasher.hpp>
#include <libtorrent/magnet_uri.hpp>
#include <libtorrent/read_resume_data.hpp>
#include <libtorrent/session.hpp>
#include <libtorrent/session_params.hpp>
#include <libtorrent/torrent_info.hpp>
#include <libtorrent/write_resume_data.hpp>

#include "server/ids.h"
#include "server/library.h"
#include "server/piece_planner.h"
#include "server/subtitle_match.h"

namespace vidmora::server {
namespace fs = std::filesystem;
namespace {

using Clock = std::chrono::steady_clock;

// Trackers and torrent files handed over ahead of their hash request wait
// for it here; the oldest go first past this many.
constexpr std::size_t kMaxOffers = 8;
constexpr std::size_t kMaxOfferedTrackers = 64;
constexpr std::size_t kMaxTrackerLength = 1024;
// How often waiting readers look at their client and the clock.
constexpr std::chrono::milliseconds kWaitSlice{200};
constexpr std::chrono::seconds kSweepEvery{1};

std::optional<std::vector<char>> ReadWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Written beside and renamed, so a crash never leaves half a state file.
void WriteWhole(const fs::path& path, const std::vector<char>& bytes) {
    fs::path partial = path;
    partial += ".partial";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out.flush()) return;
    }
    std::error_code ec;
    fs::rename(partial, path, ec);
}

std::uint64_t FolderBytes(const fs::path& folder) {
    std::uint64_t total = 0;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code fe;
        if (it->is_regular_file(fe)) total += it->file_size(fe);
    }
    return total;
}

std::string Rate(std::int64_t bytes_per_second) {
    std::ostringstream text;
    text.precision(1);
    text << std::fixed << static_cast<double>(bytes_per_second) / 1024.0 << " KB/s";
    return text.str();
}

struct Pending {
    Clock::time_point deadline;
    std::function<void(std::optional<TorrentListing>)> done;
};

struct FileRef {
    std::string hash;
    std::int64_t offset = 0;  // of the file's first byte in the torrent
    StreamedFile file;
};

// What a client handed over for a hash before asking for it.
struct Offer {
    std::vector<std::string> trackers;
    std::shared_ptr<const lt::torrent_info> info;
};

struct Torrent {
    lt::torrent_handle handle;  // invalid until the session has added it
    bool hasMetadata = false;
    bool read = false;  // somebody has read it: its files are fetched
    std::string metadataFrom = "its swarm";  // for the log
    TorrentListing listing;
    int pieceLength = 0;
    int pieces = 0;
    std::vector<Pending> pending;
    std::map<int, std::shared_ptr<const std::vector<char>>> kept;  // verified pieces read
    std::deque<int> keptOrder;
    std::set<int> reading;  // read_piece asked, alert not yet in
    ReaderWindows windows;
    // The first pieces of its only video, asked for at its lookup until the
    // first reader comes (Warm).
    ReaderWindow warm;
    bool checked = false;     // its files are checked (torrent_checked_alert)
    bool pauseDone = false;   // its pause took effect: every peer is gone
    Clock::time_point lastPlayed = Clock::now();
    Clock::time_point lastRead = Clock::now();
    Clock::time_point lastProgress = Clock::now();
    std::int64_t downloaded = 0;
    bool paused = false;
};

lt::settings_pack SessionSettings(const TorrentStreamOptions& options) {
    lt::settings_pack s;
    s.set_int(lt::settings_pack::alert_mask, lt::alert_category::status | lt::alert_category::error |
                                                 lt::alert_category::storage | lt::alert_category::piece_progress);
    s.set_str(lt::settings_pack::listen_interfaces, options.peerInterfaces);
    s.set_str(lt::settings_pack::user_agent, "Vidmora/1.0");
    s.set_bool(lt::settings_pack::enable_dht, options.dht);
    // Peers come from the DHT and the trackers only: no broadcasts on the
    // local network, no port mapping on the router.
    s.set_bool(lt::settings_pack::enable_lsd, false);
    s.set_bool(lt::settings_pack::enable_upnp, false);
    s.set_bool(lt::settings_pack::enable_natpmp, false);
    s.set_int(lt::settings_pack::upload_rate_limit, options.uploadRate);
    s.set_int(lt::settings_pack::unchoke_slots_limit, options.uploadSlots);
    s.set_bool(lt::settings_pack::allow_multiple_connections_per_ip, true);
    s.set_int(lt::settings_pack::stop_tracker_timeout, 1);
    s.set_int(lt::settings_pack::request_timeout, 10);
    s.set_int(lt::settings_pack::peer_timeout, 20);
    s.set_bool(lt::settings_pack::announce_to_all_trackers, true);
    s.set_bool(lt::settings_pack::announce_to_all_tiers, true);
    // A torrent waits paused from its metadata until it is played (its
    // peers let go of it meanwhile): played, it takes them back at once,
    // not a minute later.
    s.set_int(lt::settings_pack::min_reconnect_time, 1);
    return s;
}

}  // namespace

const std::vector<std::string>& DefaultTrackers() {
    static const std::vector<std::string> kTrackers = {
        "udp://tracker.opentrackr.org:1337/announce",
        "udp://open.stealth.si:80/announce",
        "udp://tracker.torrent.eu.org:451/announce",
        "udp://exodus.desync.com:6969/announce",
        "udp://tracker.openbittorrent.com:6969/announce",
    };
    return kTrackers;
}

struct TorrentStreams::Core {
    explicit Core(TorrentStreamOptions o) : options(std::move(o)) {}

    TorrentStreamOptions options;
    std::unique_ptr<lt::session> session;
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::map<std::string, Torrent> torrents;  // by info-hash
    std::map<std::string, FileRef> files;     // by gcid
    std::set<std::string> deleting;           // folders being removed
    std::map<std::string, Offer> offers;      // by info-hash
    std::deque<std::string> offerOrder;
    std::map<std::string, std::string> known;  // .torrent bytes by info-hash (KnowTorrent)
    std::deque<std::string> knownOrder;        // oldest first
    std::uint64_t nextReader = 1;
    std::atomic<bool> stopping{false};
    std::thread thread;

    void Log(const std::string& line) const {
        if (options.log) options.log(line);
    }
    fs::path Folder(const std::string& hash) const { return options.cache / hash; }
    fs::path ResumeFile(const std::string& hash) const { return options.cache / (hash + ".resume"); }
    fs::path StateFile() const { return options.cache / "session.state"; }

    // --- adding and listing ---------------------------------------------

    using Done = std::function<void(std::optional<TorrentListing>)>;

    // Adds the torrent (from its resume data when an earlier run left some);
    // gives the callbacks to run once the lock is gone.
    std::vector<std::pair<Done, std::optional<TorrentListing>>> Add(const std::string& hash, Done done) {
        std::vector<std::pair<Done, std::optional<TorrentListing>>> ready;
        lt::add_torrent_params params;
        if (auto resume = ReadWhole(ResumeFile(hash))) {
            lt::error_code ec;
            params = lt::read_resume_data(*resume, ec);
            if (ec) params = lt::add_torrent_params();
        }
        lt::sha1_hash v1;
        std::string raw;
        for (std::size_t i = 0; i < hash.size(); i += 2) raw += static_cast<char>(std::stoi(hash.substr(i, 2), nullptr, 16));
        std::memcpy(v1.data(), raw.data(), v1.size());
        if (params.info_hashes.v1 != v1) params = lt::add_torrent_params();
        params.info_hashes.v1 = v1;
        // Played in an earlier run or not, it is fetched once read in this one.
        params.file_priorities.clear();
        params.piece_priorities.clear();
        params.save_path = Folder(hash).string();
        if (params.ti) torrents[hash].metadataFrom = "an earlier run";
        std::vector<std::string> trackers = options.trackers;
        if (auto offer = offers.find(hash); offer != offers.end()) {
            // The client's own trackers first: they know this torrent.
            trackers.insert(trackers.begin(), offer->second.trackers.begin(), offer->second.trackers.end());
            if (!params.ti && offer->second.info) {
                params.ti = std::make_shared<lt::torrent_info>(*offer->second.info);
                torrents[hash].metadataFrom = "its torrent file";
            }
            DropOffer(hash);
        }
        // A torrent file an indexer's search fetched for this hash.
        if (auto it = known.find(hash); it != known.end() && !params.ti) {
            lt::error_code known_ec;
            auto info = std::make_shared<lt::torrent_info>(
                lt::span<char const>(it->second.data(), static_cast<std::ptrdiff_t>(it->second.size())), known_ec,
                lt::from_span);
            if (!known_ec && info->info_hashes().v1 == v1) {
                params.ti = std::move(info);
                torrents[hash].metadataFrom = "its indexer's torrent file";
            }
        }
        for (const std::string& tracker : trackers)
            if (std::find(params.trackers.begin(), params.trackers.end(), tracker) == params.trackers.end())
                params.trackers.push_back(tracker);
        params.flags &= ~(lt::torrent_flags::paused | lt::torrent_flags::auto_managed);
        // Nothing but the metadata is fetched until somebody reads it.
        params.flags |= lt::torrent_flags::update_subscribe | lt::torrent_flags::default_dont_download;
        if (!params.ti) Log("stream " + hash + ": looking for peers and metadata");
        // Added on the session's own thread: the caller (the server link)
        // never waits for it; add_torrent_alert brings the handle.
        session->async_add_torrent(std::move(params));
        torrents[hash].pending.push_back({Clock::now() + options.metadataTimeout, std::move(done)});
        return ready;
    }

    void Added(const lt::add_torrent_alert& a, std::vector<std::pair<Done, std::optional<TorrentListing>>>& ready) {
        const std::string hash = HexUpper(std::string_view(a.params.info_hashes.v1.data(), 20));
        auto it = torrents.find(hash);
        if (a.error) {
            Log("stream " + hash + ": cannot add (" + a.error.message() + ")");
            // A second add of a torrent given up on and asked for again
            // before the first add came: the first one's handle serves.
            if (it == torrents.end() || it->second.handle.is_valid()) return;
            for (Pending& p : it->second.pending) ready.emplace_back(std::move(p.done), std::nullopt);
            torrents.erase(it);
            return;
        }
        if (it == torrents.end() || it->second.handle.is_valid()) {
            // Given up on (timed out, stopping) before the session had it.
            session->remove_torrent(a.handle);
            return;
        }
        Torrent& t = it->second;
        t.handle = a.handle;
        // What came for the hash while it was being added.
        if (auto offer = offers.find(hash); offer != offers.end()) {
            ApplyOffer(t, offer->second);
            DropOffer(hash);
        }
        // Metadata given with the torrent (its file, or an earlier run's
        // resume data); otherwise metadata_received_alert brings it.
        if (a.params.ti) {
            auto more = MetadataArrived(hash, t, t.metadataFrom);
            ready.insert(ready.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
        }
    }

    // --- trackers and torrent files handed over -------------------------

    void ApplyOffer(Torrent& t, const Offer& offer) {
        for (const std::string& tracker : offer.trackers) t.handle.add_tracker(lt::announce_entry(tracker));
        if (!offer.trackers.empty()) t.handle.force_reannounce();
        if (offer.info && !t.hasMetadata) {
            t.metadataFrom = "its torrent file";
            t.handle.set_metadata(offer.info->info_section());
        }
    }

    void DropOffer(const std::string& hash) {
        offers.erase(hash);
        std::erase(offerOrder, hash);
    }

    void TakeOffer(const std::string& hash, Offer offer) {
        if (auto t = torrents.find(hash); t != torrents.end() && t->second.handle.is_valid()) {
            ApplyOffer(t->second, offer);
            return;
        }
        Offer& kept = offers[hash];
        kept.trackers.insert(kept.trackers.end(), offer.trackers.begin(), offer.trackers.end());
        if (offer.info) kept.info = std::move(offer.info);
        std::erase(offerOrder, hash);
        offerOrder.push_back(hash);
        while (offerOrder.size() > kMaxOffers) {
            offers.erase(offerOrder.front());
            offerOrder.pop_front();
        }
    }

    std::vector<std::pair<Done, std::optional<TorrentListing>>> MetadataArrived(const std::string& hash, Torrent& t,
                                                                                std::string_view source) {
        std::vector<std::pair<Done, std::optional<TorrentListing>>> ready;
        std::shared_ptr<const lt::torrent_info> info = t.handle.torrent_file();
        if (!info || t.hasMetadata) return ready;
        t.hasMetadata = true;
        t.pieceLength = info->piece_length();
        t.pieces = info->num_pieces();
        t.listing.hash = hash;
        t.listing.name = info->name();
        const lt::file_storage& storage = info->files();
        std::vector<std::string> subtitleNames, subtitleGcids;
        for (lt::file_index_t i : storage.file_range()) {
            if (storage.pad_file_at(i)) continue;
            std::string path = storage.file_path(i);
            const bool video = IsMediaFileName(path);
            if (!video && !IsSubtitleFileName(path)) continue;
            StreamedFile file;
            file.gcid = Sha1Hex(hash + "/" + std::to_string(static_cast<int>(i)));
            file.name = fs::path(path).generic_string();
            file.size = static_cast<std::uint64_t>(storage.file_size(i));
            files[file.gcid] = {hash, storage.file_offset(i), file};
            if (video) {
                t.listing.videos.push_back(std::move(file));
            } else {
                subtitleNames.push_back(file.name);
                subtitleGcids.push_back(file.gcid);
            }
        }
        for (StreamedFile& video : t.listing.videos) {
            for (std::size_t s : MatchingSubtitles(video.name, subtitleNames, t.listing.videos.size()))
                video.subtitles.push_back(subtitleGcids[s]);
            files[video.gcid].file.subtitles = video.subtitles;
        }
        Log("stream " + hash + ": metadata of \"" + t.listing.name + "\" from " + std::string(source) + ", " +
            std::to_string(t.pieces) + " pieces of " + std::to_string(t.pieceLength / 1024) + " KB, " +
            std::to_string(t.listing.videos.size()) + " videos");
        t.handle.save_resume_data(lt::torrent_handle::save_info_dict);
        if (!t.read) {
            // Wanting no piece, it would only sit finished among seeders
            // that let go of it: it waits paused until somebody reads it,
            // or, warmed, until its files are checked (Wake).
            t.handle.pause();
            t.paused = true;
            Warm(t);
        }
        for (Pending& p : t.pending) ready.emplace_back(std::move(p.done), t.listing);
        t.pending.clear();
        return ready;
    }

    // A lookup answered with one video's play addresses is played at once:
    // the torrent is fetched from now on as if read, the video's first
    // window first, while the client resolves the address and starts its
    // player. (Its pieces go to its files: pieces of a file nobody wants
    // would wait in a side file and move when the file is read.) A lookup
    // that lists several videos waits for the client's choice.
    void Warm(Torrent& t) {
        if (t.read || t.listing.videos.size() != 1 || !t.windows.empty()) return;
        const FileRef& ref = files[t.listing.videos[0].gcid];
        if (ref.file.size == 0 || t.pieceLength <= 0) return;
        const std::int64_t last_byte = ref.offset + static_cast<std::int64_t>(ref.file.size) - 1;
        const ReaderWindow window = WindowAt({t.pieceLength, t.pieces}, static_cast<int>(ref.offset / t.pieceLength),
                                             static_cast<int>(last_byte / t.pieceLength));
        t.read = true;
        WantAllFiles(t);
        Carry(t, PlanMove(ReaderWindow{}, window, t.windows, Verified(t)));
        t.warm = window;
    }

    static void WantAllFiles(Torrent& t) {
        t.handle.prioritize_files(std::vector<lt::download_priority_t>(
            static_cast<std::size_t>(t.handle.torrent_file()->num_files()), lt::default_priority));
    }

    // A warmed torrent paused since its metadata (see MetadataArrived)
    // resumes and takes its peers back, once its files are checked (a
    // torrent being checked makes no announce) and its pause has let every
    // peer go (a peer still going would be kept from reconnecting for
    // min_reconnect_time).
    void Wake(Torrent& t) {
        if (t.warm.last < t.warm.current || !t.windows.empty() || !t.paused || !t.checked || !t.pauseDone) return;
        // Its peer list is emptied while it is paused, so the announce of
        // its resume names its seeders afresh, and it connects to them at
        // once.
        TakeBackPeers(t);
        t.handle.resume();
        t.paused = false;
    }

    // Drops the peer list, which may still hold the torrent's seeders as of
    // no use to a finished torrent, and has them named again by a fresh
    // announce.
    static void TakeBackPeers(Torrent& t) {
        t.handle.clear_peers();
        t.handle.force_reannounce(0, -1, lt::torrent_handle::ignore_min_interval);
    }

    // The first reader takes over from the warm-up: the deadlines of its
    // window stay, the rest of the warm window's are taken back.
    void EndWarm(Torrent& t) {
        if (t.warm.last < t.warm.current) return;
        Carry(t, PlanRelease(t.warm, t.windows, Verified(t)));
        t.warm = ReaderWindow{};
    }

    // --- reading ---------------------------------------------------------

    // Gives the pieces from `current` on deadlines in play order and takes
    // back the ones of the reader's old window no reader needs any more.
    void MoveWindow(Torrent& t, std::uint64_t reader, int current, int last_needed) {
        const ReaderWindow after = WindowAt({t.pieceLength, t.pieces}, current, last_needed);
        auto found = t.windows.find(reader);
        const ReaderWindow before = found != t.windows.end() ? found->second : ReaderWindow{};
        ReaderWindows others = t.windows;
        others.erase(reader);
        Carry(t, PlanMove(before, after, others, Verified(t)));
        t.windows[reader] = after;
    }

    static IsVerified Verified(const Torrent& t) {
        return [handle = t.handle](int piece) { return handle.have_piece(lt::piece_index_t(piece)); };
    }

    static void Carry(Torrent& t, const DeadlinePlan& plan) {
        for (const PieceDeadline& d : plan.set) t.handle.set_piece_deadline(lt::piece_index_t(d.piece), d.deadlineMs);
        for (int p : plan.reset) t.handle.reset_piece_deadline(lt::piece_index_t(p));
    }

    void ReleaseReader(const std::string& hash, std::uint64_t reader) {
        std::lock_guard lock(mutex);
        auto it = torrents.find(hash);
        if (it == torrents.end() || stopping) return;
        Torrent& t = it->second;
        auto w = t.windows.find(reader);
        if (w == t.windows.end()) return;
        const ReaderWindow old = w->second;
        t.windows.erase(w);
        Carry(t, PlanRelease(old, t.windows, Verified(t)));
        t.lastRead = Clock::now();
    }

    // Asks for the verified pieces just past `piece` (up to `last`) that are
    // neither kept nor being read, so that they wait in memory for the reader.
    static void ReadAhead(Torrent& t, int piece, int last) {
        const int end = std::min(last, piece + ReadAheadPieces({t.pieceLength, t.pieces}));
        for (int p = piece + 1; p <= end; ++p) {
            if (t.kept.count(p) || t.reading.count(p) || !t.handle.have_piece(lt::piece_index_t(p))) continue;
            t.reading.insert(p);
            t.handle.read_piece(lt::piece_index_t(p));
        }
    }

    // A piece that passed its check just ahead of a reader (or at the start
    // of a warm window) is read into memory at once.
    static void ReadIfAhead(Torrent& t, int piece) {
        if (t.kept.count(piece) || t.reading.count(piece)) return;
        const int ahead = ReadAheadPieces({t.pieceLength, t.pieces});
        bool wanted = t.warm.last >= t.warm.current && piece >= t.warm.current && piece <= t.warm.current + ahead;
        for (const auto& [id, w] : t.windows)
            wanted = wanted || (piece > w.current && piece <= std::min(w.last, w.current + ahead));
        if (!wanted) return;
        t.reading.insert(piece);
        t.handle.read_piece(lt::piece_index_t(piece));
    }

    void Keep(Torrent& t, int piece, std::shared_ptr<const std::vector<char>> bytes) {
        if (t.kept.emplace(piece, std::move(bytes)).second) t.keptOrder.push_back(piece);
        const std::size_t most = KeptPieceCount({t.pieceLength, t.pieces});
        for (int victim; (victim = KeptPieceToDrop(t.keptOrder, most, t.windows)) >= 0;) {
            t.kept.erase(victim);
            std::erase(t.keptOrder, victim);
        }
    }

    // One read of a reader: blocks until the piece under it is verified and
    // read, the client goes away, the swarm stalls or the server stops.
    long long Read(const std::string& hash, std::uint64_t reader, std::int64_t absolute, std::int64_t end,
                   char* buffer, std::size_t max, int socket) {
        std::unique_lock lock(mutex);
        const Clock::time_point started = Clock::now();
        for (;;) {
            if (stopping) return -1;
            auto it = torrents.find(hash);
            if (it == torrents.end()) return -1;  // evicted or removed meanwhile
            Torrent& t = it->second;
            if (!t.hasMetadata || t.pieceLength <= 0) return -1;
            const int piece = static_cast<int>(absolute / t.pieceLength);
            const int last_needed = static_cast<int>((end - 1) / t.pieceLength);
            t.lastRead = Clock::now();
            if (t.paused) {
                // Warmed but not yet woken (Wake): its peers come back as there.
                if (t.warm.last >= t.warm.current) TakeBackPeers(t);
                t.handle.resume();
                t.paused = false;
            }
            auto had = t.windows.find(reader);
            const bool moved = had == t.windows.end() || had->second.current != piece;
            MoveWindow(t, reader, piece, last_needed);
            EndWarm(t);
            if (moved) ReadAhead(t, piece, last_needed);
            if (auto kept = t.kept.find(piece); kept != t.kept.end()) {
                const std::vector<char>& bytes = *kept->second;
                const std::int64_t within = absolute - static_cast<std::int64_t>(piece) * t.pieceLength;
                if (within >= static_cast<std::int64_t>(bytes.size())) return -1;
                std::size_t n = std::min<std::size_t>(max, bytes.size() - static_cast<std::size_t>(within));
                n = std::min<std::size_t>(n, static_cast<std::size_t>(end - absolute));
                std::memcpy(buffer, bytes.data() + within, n);
                return static_cast<long long>(n);
            }
            // read_piece gives only what passed the hash check; a piece not
            // yet there gets the first deadline and is read once it has.
            if (!t.reading.count(piece)) {
                t.reading.insert(piece);
                if (t.handle.have_piece(lt::piece_index_t(piece))) t.handle.read_piece(lt::piece_index_t(piece));
                else t.handle.set_piece_deadline(lt::piece_index_t(piece), 0, lt::torrent_handle::alert_when_available);
            }
            const Clock::time_point now = Clock::now();
            if (now - std::max(started, t.lastProgress) > options.stallTimeout) {
                Log("stream " + hash + ": no piece arrived for " +
                    std::to_string(options.stallTimeout.count() / 1000) + " s; the read ends");
                t.reading.erase(piece);
                return -1;
            }
            if (socket >= 0) {
                HttpRequest probe;
                probe.socket = socket;
                if (probe.ClientGone()) return -1;
            }
            changed.wait_for(lock, kWaitSlice);
        }
    }

    // --- the alert thread -----------------------------------------------

    void Run() {
        Clock::time_point next_sweep = Clock::now();
        Clock::time_point next_log = Clock::now() + options.logEvery;
        while (!stopping) {
            session->wait_for_alert(kWaitSlice);
            std::vector<lt::alert*> alerts;
            session->pop_alerts(&alerts);
            std::vector<std::pair<Done, std::optional<TorrentListing>>> ready;
            {
                std::lock_guard lock(mutex);
                for (lt::alert* a : alerts) Handle(a, ready);
                const Clock::time_point now = Clock::now();
                TimeOuts(now, ready);
                if (now >= next_sweep) {
                    Sweep(now);
                    next_sweep = now + kSweepEvery;
                }
                if (now >= next_log) {
                    Report();
                    next_log = now + options.logEvery;
                }
            }
            changed.notify_all();
            for (auto& [done, listing] : ready) done(std::move(listing));
        }
    }

    Torrent* Find(const lt::torrent_handle& handle, std::string* hash = nullptr) {
        for (auto& [h, t] : torrents)
            if (t.handle == handle) {
                if (hash) *hash = h;
                return &t;
            }
        return nullptr;
    }

    void Handle(lt::alert* a, std::vector<std::pair<Done, std::optional<TorrentListing>>>& ready) {
        if (auto* added = lt::alert_cast<lt::add_torrent_alert>(a)) {
            Added(*added, ready);
        } else if (auto* m = lt::alert_cast<lt::metadata_received_alert>(a)) {
            std::string hash;
            if (Torrent* t = Find(m->handle, &hash)) {
                auto more = MetadataArrived(hash, *t, t->metadataFrom);
                ready.insert(ready.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
            }
        } else if (auto* r = lt::alert_cast<lt::read_piece_alert>(a)) {
            if (Torrent* t = Find(r->handle)) {
                const int piece = static_cast<int>(r->piece);
                t->reading.erase(piece);
                if (!r->error && r->buffer)
                    Keep(*t, piece, std::make_shared<const std::vector<char>>(r->buffer.get(), r->buffer.get() + r->size));
            }
        } else if (auto* c = lt::alert_cast<lt::torrent_checked_alert>(a)) {
            if (Torrent* t = Find(c->handle)) {
                t->checked = true;
                Wake(*t);
            }
        } else if (auto* z = lt::alert_cast<lt::torrent_paused_alert>(a)) {
            if (Torrent* t = Find(z->handle)) {
                t->pauseDone = true;
                Wake(*t);
            }
        } else if (auto* resumed = lt::alert_cast<lt::torrent_resumed_alert>(a)) {
            if (Torrent* t = Find(resumed->handle)) t->pauseDone = false;
        } else if (auto* p = lt::alert_cast<lt::piece_finished_alert>(a)) {
            if (Torrent* t = Find(p->handle)) {
                t->lastProgress = Clock::now();
                ReadIfAhead(*t, static_cast<int>(p->piece_index));
            }
        } else if (auto* h = lt::alert_cast<lt::hash_failed_alert>(a)) {
            std::string hash;
            if (Torrent* t = Find(h->handle, &hash)) {
                const int piece = static_cast<int>(h->piece_index);
                Log("stream " + hash + ": piece " + std::to_string(piece) +
                    " failed its hash check and is fetched again");
                // The failed piece lost its deadline: a reader waiting on it
                // asks again, and a window that holds it gets it back.
                t->reading.erase(piece);
                if (std::optional<int> deadline = DeadlineAfterHashFailure(piece, t->windows))
                    t->handle.set_piece_deadline(h->piece_index, *deadline);
            }
        } else if (auto* s = lt::alert_cast<lt::save_resume_data_alert>(a)) {
            std::string hash;
            if (Find(s->handle, &hash)) WriteWhole(ResumeFile(hash), lt::write_resume_data_buf(s->params));
        } else if (auto* e = lt::alert_cast<lt::torrent_error_alert>(a)) {
            Log("stream: " + e->message());
        } else if (auto* f = lt::alert_cast<lt::file_error_alert>(a)) {
            Log("stream: " + f->message());
        } else if (auto* d = lt::alert_cast<lt::torrent_deleted_alert>(a)) {
            // libtorrent removes the files; their folder is ours to remove.
            const std::string hash = HexUpper(std::string_view(d->info_hashes.get_best().data(), 20));
            deleting.erase(hash);
            if (!torrents.count(hash)) {
                std::error_code ec;
                fs::remove_all(Folder(hash), ec);
            }
        }
    }

    void TimeOuts(Clock::time_point now, std::vector<std::pair<Done, std::optional<TorrentListing>>>& ready) {
        for (auto it = torrents.begin(); it != torrents.end();) {
            Torrent& t = it->second;
            auto late = std::partition(t.pending.begin(), t.pending.end(),
                                       [now](const Pending& p) { return p.deadline > now; });
            for (auto p = late; p != t.pending.end(); ++p) ready.emplace_back(std::move(p->done), std::nullopt);
            if (late != t.pending.end()) Log("stream " + it->first + ": no metadata in time");
            t.pending.erase(late, t.pending.end());
            // A torrent whose metadata never came is of no use to keep.
            if (!t.hasMetadata && t.pending.empty()) {
                if (t.handle.is_valid()) session->remove_torrent(t.handle);
                it = torrents.erase(it);
            } else {
                ++it;
            }
        }
    }

    // Idle torrents are paused, then removed; the cache is kept under its cap.
    void Sweep(Clock::time_point now) {
        for (auto it = torrents.begin(); it != torrents.end();) {
            Torrent& t = it->second;
            if (t.hasMetadata && !t.windows.empty()) {
                std::int64_t done = t.handle.status(lt::torrent_handle::query_accurate_download_counters)
                                        .total_payload_download;
                if (done != t.downloaded) {
                    t.downloaded = done;
                    t.lastProgress = now;
                }
            }
            const bool idle = t.windows.empty() && t.pending.empty();
            if (idle && t.hasMetadata && now - t.lastRead > options.idleRemove) {
                Log("stream " + it->first + ": unread for a long time, leaves the session (files kept)");
                t.handle.save_resume_data(lt::torrent_handle::save_info_dict);
                Forget(it->first);
                session->remove_torrent(t.handle);
                it = torrents.erase(it);
                continue;
            }
            if (idle && t.hasMetadata && !t.paused && now - t.lastRead > options.idlePause) {
                Log("stream " + it->first + ": unread for a while, paused");
                t.handle.pause();
                t.handle.save_resume_data(lt::torrent_handle::save_info_dict);
                t.paused = true;
            }
            ++it;
        }
        EnforceCap();
    }

    void Forget(const std::string& hash) {
        for (auto it = files.begin(); it != files.end();) it = it->second.hash == hash ? files.erase(it) : std::next(it);
    }

    // Removes least recently played torrents that nobody reads until the
    // cache is under its cap. Folders left by earlier runs count too, as
    // played when they were last written.
    void EnforceCap() {
        std::vector<CachedTorrent> entries;
        std::error_code ec;
        const auto steady_now = Clock::now();
        const auto file_now = fs::file_time_type::clock::now();
        for (fs::directory_iterator it(options.cache, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string hash = it->path().filename().string();
            if (!IsHex(hash, 40) || deleting.count(hash) || !it->is_directory()) continue;
            CachedTorrent e{hash, FolderBytes(it->path()), it->last_write_time(), false};
            if (auto t = torrents.find(hash); t != torrents.end()) {
                e.played = file_now - std::chrono::duration_cast<fs::file_time_type::duration>(steady_now -
                                                                                               t->second.lastPlayed);
                e.busy = !t->second.windows.empty() || !t->second.pending.empty();
            }
            entries.push_back(e);
        }
        std::map<std::string, std::uint64_t> sizes;
        for (const CachedTorrent& e : entries) sizes[e.hash] = e.bytes;
        for (const std::string& hash : PlanEviction(std::move(entries), options.cacheCap)) {
            const CachedTorrent e{hash, sizes[hash], {}, false};
            Log("stream " + e.hash + ": removed from the cache (least recently played, " +
                std::to_string(e.bytes / 1024) + " KB)");
            fs::remove(ResumeFile(e.hash), ec);
            if (auto t = torrents.find(e.hash); t != torrents.end()) {
                deleting.insert(e.hash);
                Forget(e.hash);
                session->remove_torrent(t->second.handle, lt::session::delete_files);
                torrents.erase(t);
            } else {
                fs::remove_all(Folder(e.hash), ec);
            }
        }
    }

    void Report() {
        for (auto& [hash, t] : torrents) {
            if (!t.hasMetadata || t.paused) continue;
            lt::torrent_status s = t.handle.status();
            if (s.is_seeding && t.windows.empty()) continue;
            int ahead = -1;
            for (const auto& [id, w] : t.windows) {
                int n = 0;
                while (w.current + n < t.pieces && t.handle.have_piece(lt::piece_index_t(w.current + n))) ++n;
                ahead = ahead < 0 ? n : std::min(ahead, n);
            }
            Log("stream " + hash + ": " + std::to_string(s.num_peers) + " peers, " + Rate(s.download_payload_rate) +
                " down, " + Rate(s.upload_payload_rate) + " up, " + std::to_string(s.num_pieces) + "/" +
                std::to_string(t.pieces) + " pieces" +
                (ahead >= 0 ? ", " + std::to_string(ahead) + " pieces ahead of the reader" : std::string()));
        }
    }
};

TorrentStreams::TorrentStreams(TorrentStreamOptions options) : core_(std::make_shared<Core>(std::move(options))) {}

TorrentStreams::~TorrentStreams() { Stop(); }

bool TorrentStreams::Start(std::string* error) {
    Core& c = *core_;
    std::error_code ec;
    fs::create_directories(c.options.cache, ec);
    if (ec || !fs::is_directory(c.options.cache)) {
        if (error) *error = c.options.cache.string() + ": cannot make the stream cache folder";
        return false;
    }
    lt::session_params params;
    if (auto state = ReadWhole(c.StateFile())) {
        try {
            params = lt::read_session_params(*state, lt::session::save_dht_state);
        } catch (const std::exception&) {
            params = lt::session_params();
        }
    }
    params.settings = SessionSettings(c.options);
    try {
        c.session = std::make_unique<lt::session>(std::move(params));
    } catch (const std::exception& e) {
        if (error) *error = std::string("the torrent session cannot start: ") + e.what();
        return false;
    }
    c.thread = std::thread([core = core_] { core->Run(); });
    return true;
}

void TorrentStreams::Stop() {
    Core& c = *core_;
    if (!c.thread.joinable()) return;
    {
        std::lock_guard lock(c.mutex);
        c.stopping = true;
    }
    c.changed.notify_all();
    c.thread.join();
    // Resume data of every torrent with metadata, then the DHT's nodes, so a
    // later run finds its peers and pieces faster.
    int outstanding = 0;
    for (auto& [hash, t] : c.torrents) {
        if (!t.hasMetadata) continue;
        t.handle.save_resume_data(lt::torrent_handle::save_info_dict);
        ++outstanding;
    }
    const Clock::time_point give_up = Clock::now() + std::chrono::seconds(5);
    while (outstanding > 0 && Clock::now() < give_up) {
        c.session->wait_for_alert(kWaitSlice);
        std::vector<lt::alert*> alerts;
        c.session->pop_alerts(&alerts);
        for (lt::alert* a : alerts) {
            if (auto* s = lt::alert_cast<lt::save_resume_data_alert>(a)) {
                std::string hash;
                if (c.Find(s->handle, &hash)) WriteWhole(c.ResumeFile(hash), lt::write_resume_data_buf(s->params));
                --outstanding;
            } else if (lt::alert_cast<lt::save_resume_data_failed_alert>(a)) {
                --outstanding;
            }
        }
    }
    WriteWhole(c.StateFile(), lt::write_session_params_buf(c.session->session_state(lt::session::save_dht_state),
                                                           lt::session::save_dht_state));
    std::vector<Pending> pending;
    for (auto& [hash, t] : c.torrents)
        for (Pending& p : t.pending) pending.push_back(std::move(p));
    c.torrents.clear();
    c.session.reset();
    for (Pending& p : pending) p.done(std::nullopt);
}

void TorrentStreams::Resolve(const std::string& hash_text, std::function<void(std::optional<TorrentListing>)> done) {
    Core& c = *core_;
    if (!IsHex(hash_text, 40)) {
        done(std::nullopt);
        return;
    }
    const std::string hash = AsciiUpper(hash_text);
    std::vector<std::pair<Core::Done, std::optional<TorrentListing>>> ready;
    {
        std::lock_guard lock(c.mutex);
        if (c.stopping || !c.session) {
            ready.emplace_back(std::move(done), std::nullopt);
        } else if (auto it = c.torrents.find(hash); it != c.torrents.end()) {
            Torrent& t = it->second;
            if (t.paused && t.read) {
                t.handle.resume();
                t.paused = false;
            }
            t.lastRead = Clock::now();
            if (t.hasMetadata) ready.emplace_back(std::move(done), t.listing);
            else t.pending.push_back({Clock::now() + c.options.metadataTimeout, std::move(done)});
        } else {
            ready = c.Add(hash, std::move(done));
        }
    }
    for (auto& [callback, listing] : ready) callback(std::move(listing));
}

void TorrentStreams::KnowTorrent(const std::string& hash_text, std::string metainfo) {
    constexpr std::size_t kKnownTorrents = 256;
    if (!IsHex(hash_text, 40)) return;
    const std::string hash = AsciiUpper(hash_text);
    std::lock_guard lock(core_->mutex);
    if (core_->known.count(hash)) return;
    if (core_->knownOrder.size() >= kKnownTorrents) {
        core_->known.erase(core_->knownOrder.front());
        core_->knownOrder.pop_front();
    }
    core_->known.emplace(hash, std::move(metainfo));
    core_->knownOrder.push_back(hash);
}

std::optional<StreamedFile> TorrentStreams::FindFile(const std::string& gcid) const {
    std::lock_guard lock(core_->mutex);
    auto it = core_->files.find(AsciiUpper(gcid));
    if (it == core_->files.end()) return std::nullopt;
    return it->second.file;
}

BodyReader TorrentStreams::OpenReader(const std::string& gcid, std::uint64_t first, std::uint64_t length,
                                      int client_socket) {
    std::shared_ptr<Core> core = core_;
    std::string hash;
    std::int64_t start = 0;
    std::uint64_t reader = 0;
    {
        std::lock_guard lock(core->mutex);
        auto it = core->files.find(AsciiUpper(gcid));
        if (it == core->files.end() || first + length > it->second.file.size) return {};
        auto t = core->torrents.find(it->second.hash);
        if (t == core->torrents.end()) return {};
        t->second.lastPlayed = Clock::now();
        if (!t->second.read) {
            // Asked to play: the whole torrent is fetched from now on,
            // the pieces under the readers first.
            t->second.read = true;
            Core::WantAllFiles(t->second);
            // It waits paused since its metadata came (see MetadataArrived);
            // the read resumes it.
            Core::TakeBackPeers(t->second);
        }
        hash = it->second.hash;
        start = it->second.offset + static_cast<std::int64_t>(first);
        reader = core->nextReader++;
    }
    // The reader's window is taken back when libmicrohttpd lets go of the
    // reply: the client went away, the reply ended or the server stops.
    struct Release {
        Release(std::shared_ptr<Core> c, std::string h, std::uint64_t r)
            : core(std::move(c)), hash(std::move(h)), reader(r) {}
        ~Release() { core->ReleaseReader(hash, reader); }
        Release(const Release&) = delete;
        Release& operator=(const Release&) = delete;
        std::shared_ptr<Core> core;
        std::string hash;
        std::uint64_t reader;
    };
    auto release = std::make_shared<Release>(core, hash, reader);
    const std::int64_t end = start + static_cast<std::int64_t>(length);
    return [release, start, end, client_socket](std::uint64_t offset, char* buffer, std::size_t max) -> long long {
        const std::int64_t absolute = start + static_cast<std::int64_t>(offset);
        if (absolute >= end) return 0;
        return release->core->Read(release->hash, release->reader, absolute, end, buffer, max, client_socket);
    };
}

std::uint64_t TorrentStreams::CacheBytes() const { return FolderBytes(core_->options.cache); }

bool TorrentStreams::OfferTrackers(const std::string& hash_text, std::vector<std::string> trackers) {
    if (!IsHex(hash_text, 40)) return false;
    std::erase_if(trackers, [](const std::string& t) {
        return t.size() > kMaxTrackerLength || !(t.starts_with("http://") || t.starts_with("https://") ||
                                                 t.starts_with("udp://"));
    });
    if (trackers.size() > kMaxOfferedTrackers) trackers.resize(kMaxOfferedTrackers);
    std::lock_guard lock(core_->mutex);
    if (!trackers.empty()) core_->TakeOffer(AsciiUpper(hash_text), Offer{std::move(trackers), nullptr});
    return true;
}

std::optional<std::string> TorrentStreams::OfferTorrentFile(std::string_view bytes, std::string* error) {
    // Parsed here, before the lock: the alert thread never waits for it.
    lt::load_torrent_limits limits;
    limits.max_buffer_size = static_cast<int>(bytes.size()) + 1;
    std::shared_ptr<const lt::torrent_info> info;
    try {
        info = std::make_shared<const lt::torrent_info>(lt::span<const char>(bytes.data(), static_cast<std::ptrdiff_t>(bytes.size())),
                                                        limits, lt::from_span);
    } catch (const std::exception& e) {
        if (error) *error = std::string("it does not parse (") + e.what() + ")";
        return std::nullopt;
    }
    // Named by the SHA-1 of its info dictionary, as the client names it; a
    // torrent without a v1 hash is left to its swarm.
    const auto section = info->info_section();
    const lt::sha1_hash digest = lt::hasher(section.data(), static_cast<int>(section.size())).final();
    if (!info->info_hashes().has_v1() || info->info_hashes().v1 != digest) {
        if (error) *error = "it has no v1 info-hash";
        return std::nullopt;
    }
    const std::string hash = HexUpper(std::string_view(digest.data(), digest.size()));
    std::lock_guard lock(core_->mutex);
    core_->TakeOffer(hash, Offer{{}, std::move(info)});
    return hash;
}

std::size_t TorrentStreams::TorrentCount() const {
    std::lock_guard lock(core_->mutex);
    return core_->torrents.size();
}

std::int64_t TorrentStreams::DownloadedBytes(const std::string& hash) const {
    std::lock_guard lock(core_->mutex);
    auto it = core_->torrents.find(AsciiUpper(hash));
    if (it == core_->torrents.end() || !it->second.handle.is_valid()) return -1;
    return it->second.handle.status(lt::torrent_handle::query_accurate_download_counters).total_payload_download;
}

bool TorrentStreams::Holds(const std::string& hash) const {
    std::lock_guard lock(core_->mutex);
    return core_->torrents.count(AsciiUpper(hash)) > 0;
}

int TorrentStreams::Readers(const std::string& hash) const {
    std::lock_guard lock(core_->mutex);
    auto it = core_->torrents.find(AsciiUpper(hash));
    return it == core_->torrents.end() ? 0 : static_cast<int>(it->second.windows.size());
}

}  // namespace vidmora::server
