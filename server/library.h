// The media library: what `vidmora-server --library DIR` serves.
//
// DIR holds .torrent files whose content lies beside them as the torrent
// names it, loose media files, and optionally the catalogue (catalogue.h).
// Every file the server may send has a 40-digit id, the SHA-1 of its path
// relative to DIR; a playable file's id is also its gcid. A torrent item's id
// is its info-hash (the SHA-1 of its bencoded "info" dictionary), a loose
// file's item id is its file id.
//
// Thread contract: a Library is built once by Scan and is read-only after
// that, so any number of threads may read it at once; FindByEd2k keeps a
// cache of computed hashes under its own lock and is safe from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/unique_fd.h"
#include "server/catalogue.h"

namespace vidmora::server {

// A file inside DIR that the HTTP side may send.
struct MediaFile {
    std::string id;                  // SHA-1 of `relative`, 40 upper-case hex digits
    std::string relative;            // UTF-8, "/"-separated, relative to DIR
    std::filesystem::path path;      // absolute, inside DIR
    std::uint64_t size = 0;
};

// A video the client can ask for by gcid.
struct PlayableFile {
    std::string gcid;                // the id of its own media file
    std::string name;                // UTF-8, shown in subfile lists
    std::size_t media = 0;           // its own media file
    std::vector<std::size_t> qualities;  // media file per quality (1 to 3 entries)
    bool transcoding = false;
    std::vector<std::size_t> subtitles;  // media files of its torrent's subtitles that go with it
};

enum class ItemKind { kLooseFile, kTorrent };

// What a hash request names: one loose file or one torrent.
struct Item {
    std::string id;                  // 40 upper-case hex digits
    std::string name;                // UTF-8 display name
    ItemKind kind = ItemKind::kLooseFile;
    std::string relative;            // the loose file or the .torrent file
    std::vector<std::size_t> playables;
    std::uint64_t totalSize = 0;
    ListForm listForm = ListForm::kSpaced;
};

struct Banner {
    std::string link;                // an item id or an address ("$HTTP" not yet expanded)
    std::string imageAddress;        // an address, when the image is not a library file
    std::optional<std::size_t> imageMedia;  // a library file served at /banner/<n>
};

struct UpdateFile {
    std::string urlPath;
    std::filesystem::path path;
};

// Without "recommend" lines the home data recommends this many items, by name.
inline constexpr std::size_t kDefaultRecommendations = 50;

bool IsMediaFileName(std::string_view file_name);
// The Content-Type that goes with a file name's extension.
std::string MediaContentType(std::string_view file_name);

class Library {
public:
    // Reads DIR and its catalogue. Problems (unreadable torrents, missing
    // content, catalogue lines naming nothing) become warnings; the scan
    // itself only fails when DIR is not a readable folder.
    static std::optional<Library> Scan(const std::filesystem::path& dir,
                                       std::vector<std::string>* warnings);
    // The same with a catalogue given as text (tests).
    static std::optional<Library> Scan(const std::filesystem::path& dir, const Catalogue& catalogue,
                                       std::vector<std::string>* warnings);

    Library(Library&& other) noexcept;

    const std::vector<Item>& Items() const { return items_; }
    const std::vector<PlayableFile>& Playables() const { return playables_; }
    const std::vector<MediaFile>& MediaFiles() const { return media_; }
    const std::vector<Banner>& Banners() const { return banners_; }
    const std::vector<std::size_t>& Recommended() const { return recommended_; }
    const std::optional<std::string>& Version() const { return version_; }
    const std::string& UpdateAddress() const { return updateAddress_; }
    const std::vector<UpdateFile>& Updates() const { return updates_; }

    // Look-ups by id ignore the letter case of the hexadecimal digits.
    const Item* FindItem(std::string_view id) const;
    const PlayableFile* FindPlayable(std::string_view gcid) const;
    const MediaFile* FindMedia(std::string_view id) const;
    // A playable file whose own file name (without folders) equals the name,
    // ASCII letter case ignored.
    const PlayableFile* FindByFileName(std::string_view utf8_name) const;
    // A playable file of that size whose eD2k hash (32 hex digits) matches.
    // Hashes only files of the right size, each once.
    const PlayableFile* FindByEd2k(std::string_view hash, std::uint64_t size) const;

    // The library folder, canonical; every media file lies inside it.
    const std::filesystem::path& Root() const { return root_; }
    // Opens a file of the library for reading, resolving its path beneath
    // the library folder at the moment of the open: a file that has since
    // become a link (or lies under one) leading outside opens as nothing.
    UniqueFd OpenInside(const std::filesystem::path& path) const;

    const MediaFile& Media(std::size_t index) const { return media_[index]; }
    const PlayableFile& Playable(std::size_t index) const { return playables_[index]; }
    const Item& ItemAt(std::size_t index) const { return items_[index]; }

private:
    Library() = default;

    std::filesystem::path root_;
    std::vector<MediaFile> media_;
    std::vector<PlayableFile> playables_;
    std::vector<Item> items_;
    std::vector<Banner> banners_;
    std::vector<std::size_t> recommended_;
    std::optional<std::string> version_;
    std::string updateAddress_;
    std::vector<UpdateFile> updates_;

    std::map<std::string, std::size_t> mediaById_;
    std::map<std::string, std::size_t> playableByGcid_;
    std::map<std::string, std::size_t> itemById_;

    mutable std::mutex ed2kMutex_;
    mutable std::map<std::size_t, std::string> ed2kByMedia_;

    friend class LibraryBuilder;
};

}  // namespace vidmora::server
