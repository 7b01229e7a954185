/*
 * Builds the read-only media index that Library serves, then answers look-ups and opens files from
 * it. Scan reads the catalogue and hands it to LibraryBuilder, which works in a fixed order. It
 * lists the files under the canonical root and reserves the files the catalogue names. It turns
 * each torrent whose content lies beside it into an item and claims that content, then makes an
 * item of every other media file. Last, it applies the catalogue's settings by resolving ids or
 * paths. Items, playables and media refer to one another by index into the Library's vectors. The
 * id maps hold upper-case keys, FindByEd2k caches hashes under its own lock, and OpenInside keeps
 * each open beneath the root.
 */
#include "server/library.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <libtorrent/hasher.hpp>
#include <libtorrent/torrent_info.hpp>

#include "server/ed2k_hash.h"
#include "server/ids.h"
#include "server/subtitle_match.h"

namespace vidmora::server {
namespace fs = std::filesystem;

namespace {

// Returns the lower-cased text after the last dot, or nothing when there is no dot or the dot lies
// in a folder name. Example: "x/Movie.MKV" gives "mkv", "a.b/c" gives "".
std::string Extension(std::string_view file_name) {
    std::size_t dot = file_name.rfind('.');
    std::size_t slash = file_name.rfind('/');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
    return AsciiLower(file_name.substr(dot + 1));
}

std::string LeafName(std::string_view relative) {
    std::size_t slash = relative.rfind('/');
    return std::string(slash == std::string_view::npos ? relative : relative.substr(slash + 1));
}

// Text starting with "$HTTP" also counts as an address, so it is never looked up as a library
// file.
bool IsAddress(std::string_view text) {
    return text.starts_with("http://") || text.starts_with("https://") || text.starts_with("$HTTP");
}

// A catalogue path, relative to the library and normalised; nothing for a
// path that is absolute or climbs out of the library.
std::optional<std::string> NormalRelative(std::string_view text) {
    // lexically_normal folds "." and ".." without touching the disk. Example: "a/./b/../c" becomes
    // "a/c", while "x/../../y" becomes "../y" and is refused.
    fs::path p = fs::path(std::string(text)).lexically_normal();
    if (p.empty() || p.is_absolute()) return std::nullopt;
    std::string s = p.generic_string();
    if (s == ".." || s.starts_with("../")) return std::nullopt;
    return s;
}

// Compares path components, not characters, so root "/lib" is not taken as a prefix of
// "/library/x". Both paths must already be canonical for the check to mean anything.
bool Inside(const fs::path& root, const fs::path& canonical) {
    auto [r, c] = std::mismatch(root.begin(), root.end(), canonical.begin(), canonical.end());
    return r == root.end();
}

}  // namespace

// Judged by the extension alone, with letter case ignored through Extension.
bool IsMediaFileName(std::string_view file_name) {
    static const std::set<std::string> kMedia = {"mp4", "m4v", "mkv", "avi", "flv", "webm", "mov",
                                                 "wmv", "asf", "mpg", "mpeg", "ts",  "m2ts", "vob",
                                                 "rm",  "rmvb", "3gp", "ogv", "divx", "f4v"};
    return kMedia.count(Extension(file_name)) > 0;
}

// Any extension not in the table, including none at all, gets application/octet-stream.
std::string MediaContentType(std::string_view file_name) {
    static const std::map<std::string, std::string> kTypes = {
        {"mp4", "video/mp4"},          {"m4v", "video/x-m4v"},       {"mkv", "video/x-matroska"},
        {"avi", "video/x-msvideo"},    {"flv", "video/x-flv"},       {"webm", "video/webm"},
        {"mov", "video/quicktime"},    {"wmv", "video/x-ms-wmv"},    {"asf", "video/x-ms-asf"},
        {"mpg", "video/mpeg"},         {"mpeg", "video/mpeg"},       {"ts", "video/mp2t"},
        {"m2ts", "video/mp2t"},        {"vob", "video/mpeg"},        {"rm", "application/vnd.rn-realmedia"},
        {"rmvb", "application/vnd.rn-realmedia-vbr"},                {"3gp", "video/3gpp"},
        {"ogv", "video/ogg"},          {"divx", "video/x-msvideo"},  {"f4v", "video/mp4"},
        {"png", "image/png"},          {"jpg", "image/jpeg"},        {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},          {"zip", "application/zip"},   {"sig", "application/octet-stream"},
        {"html", "text/html; charset=utf-8"}};
    auto it = kTypes.find(Extension(file_name));
    return it == kTypes.end() ? "application/octet-stream" : it->second;
}

// Builds a Library in the order the scan needs: files on disk, torrents,
// loose files, then the catalogue's switches, banners and recommendations.
class LibraryBuilder {
public:
    // warnings may be null; the warnings are then dropped.
    LibraryBuilder(Library& library, std::vector<std::string>* warnings)
        : lib_(library), warnings_(warnings) {}

    // The order matters. Reserving comes before AddLooseFiles, so quality and banner files do not
    // become items. ReadTorrents fills claimed_ before the loose files are chosen. ApplyCatalogue
    // runs last because it resolves against finished items. Build fails only when dir cannot be
    // canonicalised or is not a folder.
    bool Build(const fs::path& dir, const Catalogue& catalogue) {
        std::error_code ec;
        fs::path root = fs::canonical(dir, ec);
        if (ec || !fs::is_directory(root, ec)) return false;
        // The root is canonical so that Inside can compare it with the canonical paths of the
        // files.
        lib_.root_ = root;
        ListFiles();
        ReserveCatalogueFiles(catalogue);
        ReadTorrents();
        AddLooseFiles();
        ApplyCatalogue(catalogue);
        return true;
    }

private:
    void Warn(std::string text) {
        if (warnings_) warnings_->push_back(std::move(text));
    }
    void WarnLine(int line, const std::string& text) {
        Warn(std::string(kCatalogueFileName) + " line " + std::to_string(line) + ": " + text);
    }

    // Every regular file inside the library, by relative path. Hidden names
    // are skipped, and so is every link that leads out of the library.
    void ListFiles() {
        std::error_code ec;
        // Entries the process may not read are skipped; any other iteration error ends the listing
        // and keeps what was found so far.
        fs::recursive_directory_iterator it(lib_.root_, fs::directory_options::skip_permission_denied, ec);
        for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            const fs::directory_entry& entry = *it;
            std::string leaf = entry.path().filename().string();
            // A hidden folder is not descended into, so nothing beneath it is listed.
            if (!leaf.empty() && leaf.front() == '.') {
                if (entry.is_directory()) it.disable_recursion_pending();
                continue;
            }
            std::error_code fe;
            if (!entry.is_regular_file(fe)) continue;
            // canonical follows links, so a link whose target lies outside the root fails Inside
            // and is left out.
            fs::path real = fs::canonical(entry.path(), fe);
            if (fe || !Inside(lib_.root_, real)) continue;
            // The key is the entry's own path relative to the root, "/"-separated, not the link
            // target. files_ is a std::map, so later passes go over the files in path order.
            std::string relative = entry.path().lexically_relative(lib_.root_).generic_string();
            files_[relative] = entry.path();
        }
    }

    void ReserveCatalogueFiles(const Catalogue& catalogue) {
        // The catalogue file itself is never served as media.
        reserved_.insert(std::string(kCatalogueFileName));
        for (const auto& q : catalogue.qualities)
            if (auto rel = NormalRelative(q.file)) reserved_.insert(*rel);
        for (const auto& b : catalogue.banners)
            if (!IsAddress(b.image))
                if (auto rel = NormalRelative(b.image)) reserved_.insert(*rel);
    }

    // Adds each relative path once. Its id is the SHA-1 of the relative path, and its size is 0
    // when it cannot be read. Callers pass only paths listed in files_, since at() throws
    // otherwise. The returned index is recorded under both the path and the id.
    std::size_t AddMedia(const std::string& relative) {
        auto found = mediaByRelative_.find(relative);
        if (found != mediaByRelative_.end()) return found->second;
        MediaFile media;
        media.relative = relative;
        media.path = files_.at(relative);
        media.id = Sha1Hex(relative);
        std::error_code ec;
        media.size = fs::file_size(media.path, ec);
        if (ec) media.size = 0;
        lib_.media_.push_back(std::move(media));
        std::size_t index = lib_.media_.size() - 1;
        mediaByRelative_[relative] = index;
        lib_.mediaById_[lib_.media_[index].id] = index;
        return index;
    }

    // Makes one playable per media file; the name given first is the one kept. The gcid is the
    // media id, and the three quality slots start as the video itself, so every quality plays the
    // same file until the catalogue changes a slot.
    std::size_t AddPlayable(const std::string& relative, std::string name) {
        std::size_t media = AddMedia(relative);
        auto found = playableByMedia_.find(media);
        if (found != playableByMedia_.end()) return found->second;
        PlayableFile playable;
        playable.gcid = lib_.media_[media].id;
        playable.name = std::move(name);
        playable.media = media;
        playable.qualities = {media, media, media};
        lib_.playables_.push_back(std::move(playable));
        std::size_t index = lib_.playables_.size() - 1;
        playableByMedia_[media] = index;
        lib_.playableByGcid_[lib_.playables_[index].gcid] = index;
        return index;
    }

    // An id already present is skipped with a warning, as happens with two .torrent files of one
    // info-hash.
    void AddItem(Item item) {
        if (lib_.itemById_.count(item.id)) {
            Warn(item.relative + ": the same item as another one (" + item.id + "), skipped");
            return;
        }
        lib_.items_.push_back(std::move(item));
        std::size_t index = lib_.items_.size() - 1;
        lib_.itemById_[lib_.items_[index].id] = index;
        itemByRelative_[lib_.items_[index].relative] = index;
    }

    // The item id is the SHA-1 of the raw bencoded info section, which is the torrent's info-hash.
    void ReadTorrents() {
        for (const auto& [relative, path] : files_) {
            if (Extension(relative) != "torrent") continue;
            lt::error_code ec;
            lt::torrent_info info(path.string(), ec);
            if (ec) {
                Warn(relative + ": not a readable torrent (" + ec.message() + ")");
                continue;
            }
            auto section = info.info_section();
            lt::hasher hasher(section.data(), static_cast<int>(section.size()));
            lt::sha1_hash digest = hasher.final();
            Item item;
            item.id = HexUpper(std::string_view(digest.data(), digest.size()));
            item.name = info.name();
            item.kind = ItemKind::kTorrent;
            item.relative = relative;
            item.totalSize = static_cast<std::uint64_t>(info.total_size());
            std::string folder = fs::path(relative).parent_path().generic_string();
            const lt::file_storage& storage = info.files();
            std::vector<std::string> subtitles;  // relative paths
            // Pad files are never content. Every listed content file that exists is claimed,
            // subtitles and non-video files included, so none of them becomes a loose item.
            for (lt::file_index_t i : storage.file_range()) {
                if (storage.pad_file_at(i)) continue;
                std::string inside = fs::path(storage.file_path(i)).generic_string();
                // Content paths are taken relative to the torrent's own folder. Example:
                // "movies/x.torrent" holding "Show/e1.mkv" points at "movies/Show/e1.mkv", and a
                // path that climbs out of the library is refused.
                auto content = NormalRelative(folder.empty() ? inside : folder + "/" + inside);
                if (!content || !files_.count(*content)) continue;
                claimed_.insert(*content);
                if (IsSubtitleFileName(*content)) subtitles.push_back(*content);
                if (!IsMediaFileName(*content)) continue;
                // Names in the list leave out the torrent's own folder.
                std::string shown = inside;
                // Only a multi-file torrent loses its first folder: "Show/e1.mkv" is shown as
                // "e1.mkv".
                if (storage.num_files() > 1 && shown.find('/') != std::string::npos)
                    shown = shown.substr(shown.find('/') + 1);
                item.playables.push_back(AddPlayable(*content, shown));
            }
            if (item.playables.empty()) {
                Warn(relative + ": no video of this torrent lies beside it, skipped");
                continue;
            }
            for (std::size_t playable : item.playables) {
                const std::string video = lib_.media_[lib_.playables_[playable].media].relative;
                // MatchingSubtitles returns indices into subtitles for this video. Each match
                // becomes a media file, so it gets an id and can be sent.
                for (std::size_t i : MatchingSubtitles(video, subtitles, item.playables.size()))
                    lib_.playables_[playable].subtitles.push_back(AddMedia(subtitles[i]));
            }
            AddItem(std::move(item));
        }
    }

    // Media files that no torrent claimed and the catalogue did not reserve become one item each.
    // The item's name is the file's stem, the playable's name is the full leaf name, and the item
    // id equals the gcid.
    void AddLooseFiles() {
        for (const auto& [relative, path] : files_) {
            if (!IsMediaFileName(relative) || claimed_.count(relative) || reserved_.count(relative)) continue;
            std::string stem = fs::path(LeafName(relative)).stem().string();
            Item item;
            item.kind = ItemKind::kLooseFile;
            item.relative = relative;
            item.name = stem;
            std::size_t playable = AddPlayable(relative, LeafName(relative));
            item.playables.push_back(playable);
            item.id = lib_.playables_[playable].gcid;
            item.totalSize = lib_.media_[lib_.playables_[playable].media].size;
            AddItem(std::move(item));
        }
    }

    struct Resolved {
        std::optional<std::size_t> item;
        std::vector<std::size_t> playables;
    };

    // A 40-digit hex ref is taken as an id, upper-cased to match the stored keys, and searched
    // among both items and gcids; a loose file's id hits both. Any other ref is taken as a path.
    // When only an item matches, its playables stand in, so a torrent id reaches all its videos.
    Resolved Resolve(const std::string& ref) const {
        Resolved r;
        if (IsHex(ref, 40)) {
            std::string id = AsciiUpper(ref);
            if (auto it = lib_.itemById_.find(id); it != lib_.itemById_.end()) r.item = it->second;
            if (auto it = lib_.playableByGcid_.find(id); it != lib_.playableByGcid_.end())
                r.playables.push_back(it->second);
        } else if (auto rel = NormalRelative(ref)) {
            if (auto it = itemByRelative_.find(*rel); it != itemByRelative_.end()) r.item = it->second;
            if (auto m = mediaByRelative_.find(*rel); m != mediaByRelative_.end())
                if (auto p = playableByMedia_.find(m->second); p != playableByMedia_.end())
                    r.playables.push_back(p->second);
        }
        if (r.item && r.playables.empty()) r.playables = lib_.items_[*r.item].playables;
        return r;
    }

    // The file must be listed in files_. It is added as media so that it gets an id and can be
    // served.
    std::optional<std::size_t> LibraryFile(const std::string& text, int line) {
        auto rel = NormalRelative(text);
        if (!rel || !files_.count(*rel)) {
            WarnLine(line, "\"" + text + "\" is no file in the library");
            return std::nullopt;
        }
        return AddMedia(*rel);
    }

    void ApplyCatalogue(const Catalogue& c) {
        for (const auto& n : c.names) {
            Resolved r = Resolve(n.item);
            if (r.item)
                lib_.items_[*r.item].name = n.name;
            else
                WarnLine(n.line, "\"" + n.item + "\" names no item");
        }
        for (const auto& t : c.transcoding) {
            Resolved r = Resolve(t.item);
            if (r.playables.empty()) WarnLine(t.line, "\"" + t.item + "\" names no video");
            // Transcoding is switched on for every playable the ref reaches, all the videos of a
            // torrent included.
            for (std::size_t p : r.playables) lib_.playables_[p].transcoding = true;
        }
        for (const auto& f : c.listForms) {
            Resolved r = Resolve(f.item);
            if (r.item)
                lib_.items_[*r.item].listForm = f.form;
            else
                WarnLine(f.line, "\"" + f.item + "\" names no item");
        }
        // Separate quality files first, then the counts that trim or extend.
        std::map<std::size_t, int> highest;
        for (const auto& q : c.qualities) {
            Resolved r = Resolve(q.item);
            if (r.playables.size() != 1) {
                WarnLine(q.line, "\"" + q.item + "\" names no single video");
                continue;
            }
            auto media = LibraryFile(q.file, q.line);
            if (!media) continue;
            PlayableFile& p = lib_.playables_[r.playables[0]];
            // Quality n replaces slot n-1 of the slots AddPlayable made.
            p.qualities[static_cast<std::size_t>(q.quality - 1)] = *media;
            highest[r.playables[0]] = std::max(highest[r.playables[0]], q.quality);
        }
        // Each list is then cut to the highest quality named. Example: a lone quality 2 line
        // leaves [own file, quality-2 file].
        for (const auto& [p, count] : highest) lib_.playables_[p].qualities.resize(static_cast<std::size_t>(count));
        for (const auto& q : c.qualityCounts) {
            Resolved r = Resolve(q.item);
            if (r.playables.empty()) WarnLine(q.line, "\"" + q.item + "\" names no video");
            for (std::size_t p : r.playables) {
                PlayableFile& playable = lib_.playables_[p];
                // Counts run after the trim, so they override it. Added slots copy the first
                // entry. Example: count 3 on [a, b] gives [a, b, a].
                playable.qualities.resize(static_cast<std::size_t>(q.count), playable.qualities.front());
            }
        }
        for (const auto& b : c.banners) {
            Banner banner;
            // The link becomes an item id, else a single video's gcid, else the text as written,
            // such as an address. A banner whose image file is missing is dropped.
            Resolved r = Resolve(b.link);
            if (r.item)
                banner.link = lib_.items_[*r.item].id;
            else if (r.playables.size() == 1)
                banner.link = lib_.playables_[r.playables[0]].gcid;
            else
                banner.link = b.link;
            if (IsAddress(b.image)) {
                banner.imageAddress = b.image;
            } else {
                banner.imageMedia = LibraryFile(b.image, b.line);
                if (!banner.imageMedia) continue;
            }
            lib_.banners_.push_back(std::move(banner));
        }
        for (const auto& rec : c.recommended) {
            Resolved r = Resolve(rec.item);
            if (r.item)
                lib_.recommended_.push_back(*r.item);
            else
                WarnLine(rec.line, "\"" + rec.item + "\" names no item");
        }
        // The default applies only when there are no recommend lines at all, not when every line
        // fails. Every item is sorted by name, stable so equal names keep scan order (torrents
        // before loose files, then by path), and the list is capped at kDefaultRecommendations.
        if (c.recommended.empty()) {
            for (std::size_t i = 0; i < lib_.items_.size(); ++i) lib_.recommended_.push_back(i);
            std::stable_sort(lib_.recommended_.begin(), lib_.recommended_.end(),
                             [&](std::size_t a, std::size_t b) { return lib_.items_[a].name < lib_.items_[b].name; });
            // The home data must reach the client in one read; a few
            // kilobytes do, a whole large library would not.
            if (lib_.recommended_.size() > kDefaultRecommendations) lib_.recommended_.resize(kDefaultRecommendations);
        }
        lib_.version_ = c.version;
        lib_.updateAddress_ = c.updateAddress;
        for (const auto& u : c.updates) {
            auto rel = NormalRelative(u.file);
            if (!rel || !files_.count(*rel)) {
                WarnLine(u.line, "\"" + u.file + "\" is no file in the library");
                continue;
            }
            lib_.updates_.push_back({u.urlPath, files_.at(*rel)});
            if (files_.count(*rel + ".sig")) lib_.updates_.push_back({u.urlPath + ".sig", files_.at(*rel + ".sig")});
        }
    }

    Library& lib_;
    std::vector<std::string>* warnings_;
    // files_ maps relative paths to the listed paths. The index maps below exist only while
    // building and are not part of the Library.
    std::map<std::string, fs::path> files_;
    std::set<std::string> claimed_;
    std::set<std::string> reserved_;
    std::map<std::string, std::size_t> mediaByRelative_;
    std::map<std::size_t, std::size_t> playableByMedia_;
    std::map<std::string, std::size_t> itemByRelative_;
};

// The mutex cannot be moved, so the new object gets its own fresh one, while the ed2k cache moves
// over.
Library::Library(Library&& other) noexcept
    : root_(std::move(other.root_)),
      media_(std::move(other.media_)),
      playables_(std::move(other.playables_)),
      items_(std::move(other.items_)),
      banners_(std::move(other.banners_)),
      recommended_(std::move(other.recommended_)),
      version_(std::move(other.version_)),
      updateAddress_(std::move(other.updateAddress_)),
      updates_(std::move(other.updates_)),
      mediaById_(std::move(other.mediaById_)),
      playableByGcid_(std::move(other.playableByGcid_)),
      itemById_(std::move(other.itemById_)),
      ed2kByMedia_(std::move(other.ed2kByMedia_)) {}

// A missing or unreadable catalogue leaves the catalogue empty, and the scan still runs. Parse
// warnings are prefixed with the catalogue's file name.
std::optional<Library> Library::Scan(const fs::path& dir, std::vector<std::string>* warnings) {
    Catalogue catalogue;
    std::ifstream in(dir / std::string(kCatalogueFileName), std::ios::binary);
    if (in) {
        std::stringstream text;
        text << in.rdbuf();
        std::vector<std::string> lines;
        catalogue = ParseCatalogue(text.str(), &lines);
        if (warnings)
            for (auto& w : lines) warnings->push_back(std::string(kCatalogueFileName) + " " + w);
    }
    return Scan(dir, catalogue, warnings);
}

std::optional<Library> Library::Scan(const fs::path& dir, const Catalogue& catalogue,
                                     std::vector<std::string>* warnings) {
    // Only a friend can use the private default constructor; the builder fills the library, which
    // is then moved into the optional.
    Library library;
    LibraryBuilder builder(library, warnings);
    if (!builder.Build(dir, catalogue)) return std::nullopt;
    return std::optional<Library>(std::move(library));
}

UniqueFd Library::OpenInside(const fs::path& path) const {
    const fs::path relative = path.lexically_relative(root_);
    // Paths not lexically under the root are refused before any syscall.
    if (relative.empty() || relative.is_absolute() || *relative.begin() == "..") return {};
    UniqueFd root(::open(root_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!root) return {};
    open_how how{};
    how.flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    // RESOLVE_BENEATH makes the kernel refuse any step, a link included, that leaves the root
    // descriptor, and RESOLVE_NO_MAGICLINKS refuses /proc-style links. O_NONBLOCK keeps the open
    // of a FIFO from blocking.
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    const long fd = ::syscall(SYS_openat2, root.get(), relative.c_str(), &how, sizeof how);
    if (fd >= 0) return UniqueFd(static_cast<int>(fd));
    // Only a kernel without openat2 falls through; any other failure, an escape included, yields
    // no descriptor.
    if (errno != ENOSYS) return {};
    // A kernel without openat2: open, then ask the kernel where the opened
    // file really lies, so a link swapped in between is caught all the same.
    UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!file) return {};
    std::error_code ec;
    // /proc/self/fd/N names the path the kernel resolved for the open descriptor, so the check
    // applies to the file actually opened.
    const fs::path real = fs::read_symlink("/proc/self/fd/" + std::to_string(file.get()), ec);
    if (ec || !Inside(root_, real)) return {};
    return file;
}

const Item* Library::FindItem(std::string_view id) const {
    // Stored ids are upper-case, so the query is upper-cased. The pointer stays valid while the
    // Library lives.
    auto it = itemById_.find(AsciiUpper(id));
    return it == itemById_.end() ? nullptr : &items_[it->second];
}

const PlayableFile* Library::FindPlayable(std::string_view gcid) const {
    auto it = playableByGcid_.find(AsciiUpper(gcid));
    return it == playableByGcid_.end() ? nullptr : &playables_[it->second];
}

const MediaFile* Library::FindMedia(std::string_view id) const {
    auto it = mediaById_.find(AsciiUpper(id));
    return it == mediaById_.end() ? nullptr : &media_[it->second];
}

// Linear scan over every playable; the first match in playables_ order wins.
const PlayableFile* Library::FindByFileName(std::string_view utf8_name) const {
    std::string wanted = AsciiLower(utf8_name);
    for (const PlayableFile& p : playables_)
        if (AsciiLower(LeafName(media_[p.media].relative)) == wanted) return &p;
    return nullptr;
}

// Only files of exactly the given size are hashed. The lock is released while hashing, so other
// threads are not held up, and two threads may hash one file and store the same value. A file that
// cannot be hashed is cached as "-", so it is not tried again.
const PlayableFile* Library::FindByEd2k(std::string_view hash, std::uint64_t size) const {
    std::string wanted = AsciiUpper(hash);
    for (const PlayableFile& p : playables_) {
        if (media_[p.media].size != size) continue;
        std::string known;
        {
            std::lock_guard lock(ed2kMutex_);
            if (auto it = ed2kByMedia_.find(p.media); it != ed2kByMedia_.end()) known = it->second;
        }
        if (known.empty()) {
            known = Ed2kHashOfFile(media_[p.media].path).value_or("-");
            std::lock_guard lock(ed2kMutex_);
            ed2kByMedia_[p.media] = known;
        }
        if (known == wanted) return &p;
    }
    return nullptr;
}

}  // namespace vidmora::server
