/*
 * Builds a version-1 .torrent for a file or folder with libtorrent and reports its info-hash. The
 * content is listed into a file_storage whose names all start with the content's own name, hashed
 * from the parent folder, and bencoded to the output file. The written bytes are then parsed back,
 * so the SHA-1 of their info dictionary gives the hash.
 */
#include "server/torrent_maker.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <vector>

#include <libtorrent/bencode.hpp>
#include <libtorrent/create_torrent.hpp>
#include <libtorrent/hasher.hpp>
#include <libtorrent/torrent_info.hpp>

#include "server/ids.h"

namespace vidmora::server {

std::optional<std::string> MakeTorrent(const std::filesystem::path& content, const std::filesystem::path& output,
                                       std::string* error) {
    // Every failure goes through here: the reason is stored only when the caller gave a place for
    // it.
    auto fail = [&](const std::string& why) -> std::optional<std::string> {
        if (error) *error = why;
        return std::nullopt;
    };
    std::error_code fec;
    std::filesystem::path absolute = std::filesystem::absolute(content, fec).lexically_normal();
    // A trailing slash leaves an empty file name after normalising; its parent is the folder
    // itself.
    if (absolute.has_filename() == false) absolute = absolute.parent_path();
    if (fec || !std::filesystem::exists(absolute)) return fail(content.string() + ": no such file or folder");
    try {
        // Files in name order, so that the same folder always gives the
        // same torrent; hidden files stay out.
        lt::file_storage storage;
        std::string root = absolute.filename().string();
        if (std::filesystem::is_directory(absolute)) {
            std::vector<std::filesystem::path> files;
            for (auto it = std::filesystem::recursive_directory_iterator(absolute);
                 it != std::filesystem::recursive_directory_iterator(); ++it) {
                std::string leaf = it->path().filename().string();
                if (!leaf.empty() && leaf.front() == '.') {
                    // Hidden folders are skipped with everything they hold, not only their own
                    // entry.
                    if (it->is_directory()) it.disable_recursion_pending();
                    continue;
                }
                if (it->is_regular_file()) files.push_back(it->path());
            }
            std::sort(files.begin(), files.end());
            for (const auto& file : files)
                storage.add_file(root + "/" + file.lexically_relative(absolute).generic_string(),
                                 static_cast<std::int64_t>(std::filesystem::file_size(file)));
        } else {
            storage.add_file(root, static_cast<std::int64_t>(std::filesystem::file_size(absolute)));
        }
        // An empty folder, or one holding only hidden entries, gives no torrent.
        if (storage.num_files() == 0) return fail(content.string() + ": nothing to put in a torrent");
        // Piece size 0 leaves the choice to libtorrent.
        lt::create_torrent torrent(storage, 0, lt::create_torrent::v1_only);
        torrent.set_creator("vidmora-server");
        lt::error_code ec;
        // Hashed from the parent folder because every stored name already begins with the
        // content's name.
        lt::set_piece_hashes(torrent, absolute.parent_path().string(), ec);
        if (ec) return fail(content.string() + ": " + ec.message());
        std::vector<char> bytes;
        lt::bencode(std::back_inserter(bytes), torrent.generate());
        std::ofstream out(output, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out.flush()) return fail(output.string() + ": cannot write");
        // Parsed back from the bytes as written, so hashing their info section yields the hash the
        // client computes.
        lt::torrent_info info(lt::span<char const>(bytes.data(), static_cast<std::ptrdiff_t>(bytes.size())), lt::from_span);
        auto section = info.info_section();
        lt::hasher hasher(section.data(), static_cast<int>(section.size()));
        lt::sha1_hash digest = hasher.final();
        return HexUpper(std::string_view(digest.data(), digest.size()));
    } catch (const std::exception& e) {
        return fail(content.string() + ": " + e.what());
    }
}

}  // namespace vidmora::server
