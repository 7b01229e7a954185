#include "tests/server/test_swarm.h"

#include <gtest/gtest.h>

#include <charconv>
#include <fstream>
#include <iterator>
#include <thread>

#include <libtorrent/bdecode.hpp>
#include <libtorrent/bencode.hpp>
#include <libtorrent/create_torrent.hpp>
#include <libtorrent/hasher.hpp>
#include <libtorrent/torrent_info.hpp>
#include <libtorrent/torrent_status.hpp>

#include "server/ids.h"

namespace vidmora::server::test {
namespace fs = std::filesystem;

MadeTorrent MakeTestTorrent(const fs::path& content, const fs::path& out, const std::string& tracker,
                            int piece_size, TorrentKind kind) {
    lt::file_storage storage;
    const std::string root = content.filename().string();
    if (fs::is_directory(content)) {
        std::vector<fs::path> files;
        for (const auto& entry : fs::recursive_directory_iterator(content))
            if (entry.is_regular_file()) files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        for (const fs::path& f : files)
            storage.add_file(root + "/" + f.lexically_relative(content).generic_string(),
                             static_cast<std::int64_t>(fs::file_size(f)));
    } else {
        storage.add_file(root, static_cast<std::int64_t>(fs::file_size(content)));
    }
    const lt::create_flags_t flags = kind == TorrentKind::kV1   ? lt::create_torrent::v1_only
                                     : kind == TorrentKind::kV2 ? lt::create_torrent::v2_only
                                                                : lt::create_flags_t{};
    lt::create_torrent torrent(storage, piece_size, flags);
    if (!tracker.empty()) torrent.add_tracker(tracker);
    lt::set_piece_hashes(torrent, content.parent_path().string());
    MadeTorrent made;
    lt::bencode(std::back_inserter(made.bytes), torrent.generate());
    std::ofstream(out, std::ios::binary).write(made.bytes.data(), static_cast<std::streamsize>(made.bytes.size()));
    made.file = out;
    // The hash from the file's own bytes, found by a decoder of its own.
    lt::error_code ec;
    lt::bdecode_node node = lt::bdecode(made.bytes, ec);
    auto section = node.dict_find_dict("info").data_section();
    lt::sha1_hash digest = lt::hasher(section.data(), static_cast<int>(section.size())).final();
    made.hash = HexUpper(std::string_view(digest.data(), digest.size()));
    return made;
}

Tracker::Tracker()
    : server_([this](const HttpRequest& request) { return Answer(request); }, HttpLimits{}, nullptr) {
    std::string error;
    EXPECT_TRUE(server_.Listen("127.0.0.1", 0, &error)) << error;
    EXPECT_TRUE(server_.Start(&error)) << error;
}

std::string Tracker::AnnounceUrl() const { return "http://127.0.0.1:" + std::to_string(server_.Port()) + "/announce"; }

int Tracker::Announces() const {
    std::lock_guard lock(mutex_);
    return announces_;
}

HttpReply Tracker::Answer(const HttpRequest& request) {
    if (request.path != "/announce") return HttpReply::Status(404);
    const std::string port_text = request.Query("port");
    int port = 0;
    std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
    std::string peers;
    {
        std::lock_guard lock(mutex_);
        ++announces_;
        if (request.Query("event") == "stopped") ports_.erase(port);
        else if (port > 0) ports_.insert(port);
        for (int p : ports_) {
            if (p == port) continue;
            peers += std::string("\x7F\x00\x00\x01", 4);
            peers += static_cast<char>(p >> 8);
            peers += static_cast<char>(p & 0xFF);
        }
    }
    HttpReply reply;
    reply.Header("Content-Type", "text/plain");
    reply.body = "d8:intervali2e12:min intervali1e5:peers" + std::to_string(peers.size()) + ":" + peers + "e";
    return reply;
}

Seeder::Seeder(int upload_rate) {
    lt::settings_pack s;
    s.set_str(lt::settings_pack::listen_interfaces, "127.0.0.1:0");
    s.set_bool(lt::settings_pack::enable_dht, false);
    s.set_bool(lt::settings_pack::enable_lsd, false);
    s.set_bool(lt::settings_pack::enable_upnp, false);
    s.set_bool(lt::settings_pack::enable_natpmp, false);
    s.set_bool(lt::settings_pack::allow_multiple_connections_per_ip, true);
    s.set_int(lt::settings_pack::upload_rate_limit, upload_rate);
    s.set_int(lt::settings_pack::stop_tracker_timeout, 1);
    s.set_int(lt::settings_pack::alert_mask, 0);
    session_ = std::make_unique<lt::session>(s);
}

Seeder::~Seeder() = default;

void Seeder::Seed(const MadeTorrent& torrent, const fs::path& save_path) {
    lt::add_torrent_params params;
    params.ti = std::make_shared<lt::torrent_info>(torrent.bytes, lt::from_span);
    params.save_path = save_path.string();
    params.flags &= ~(lt::torrent_flags::auto_managed | lt::torrent_flags::paused);
    handles_.push_back(session_->add_torrent(std::move(params)));
}

bool Seeder::WaitUntilSeeding() {
    for (int i = 0; i < 300; ++i) {
        bool all = std::all_of(handles_.begin(), handles_.end(),
                               [](const lt::torrent_handle& h) { return h.status().is_seeding; });
        if (all) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

}  // namespace vidmora::server::test
