// A torrent's metadata as a peer sends it (its bencoded "info" dictionary),
// and the file names in it, as the server takes them: the video files
// listed with their gcids and sizes, the subfile list built in both forms,
// and each name's content type. The same is done with the input's lines
// taken as names directly, so the name handling is reached without the
// bencoding around it.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <libtorrent/torrent_info.hpp>

#include "server/answers.h"
#include "server/ids.h"
#include "server/library.h"

namespace {

void ListNames(const std::vector<vidmora::server::ListEntry>& entries) {
    using namespace vidmora::server;
    const std::string spaced = BuildSpacedList(entries);
    const std::string compact = BuildCompactList(entries);
    if (compact.find('\0') != std::string::npos) __builtin_trap();
    std::size_t listed = 0;
    for (std::size_t at = spaced.find("\"gcid\": "); at != std::string::npos; at = spaced.find("\"gcid\": ", at + 1))
        ++listed;
    if (listed != std::min(entries.size(), kMaxListedFiles)) __builtin_trap();
    for (const ListEntry& e : entries) MediaContentType(e.name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vidmora::server;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string hash(40, 'A');

    const std::string torrent = "d4:info" + std::string(input) + "e";
    lt::error_code ec;
    const lt::torrent_info info(lt::span<const char>(torrent.data(), static_cast<std::ptrdiff_t>(torrent.size())), ec,
                                lt::from_span);
    if (!ec) {
        std::vector<ListEntry> entries;
        const lt::file_storage& storage = info.files();
        for (lt::file_index_t i : storage.file_range()) {
            if (storage.pad_file_at(i)) continue;
            const std::string path = storage.file_path(i);
            if (!IsMediaFileName(path)) continue;
            entries.push_back({std::filesystem::path(path).generic_string(),
                               Sha1Hex(hash + "/" + std::to_string(static_cast<int>(i))),
                               static_cast<std::uint64_t>(storage.file_size(i))});
        }
        ListNames(entries);
    }

    std::vector<ListEntry> named;
    for (std::size_t start = 0; start <= input.size();) {
        std::size_t end = input.find('\n', start);
        if (end == std::string_view::npos) end = input.size();
        const std::string name(input.substr(start, end - start));
        IsMediaFileName(name);
        named.push_back({name, Sha1Hex(name), named.size()});
        start = end + 1;
    }
    ListNames(named);
    return 0;
}
