// A swarm on loopback for the streaming tests: a small HTTP tracker that
// answers announces, and a seeding libtorrent session that announces to it.
// The server under test learns of the seeder only through the tracker.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <atomic>
#include <mutex>
#include <thread>
#include <set>
#include <string>
#include <vector>

#include <libtorrent/session.hpp>

#include "server/http_server.h"

namespace vidmora::server::test {

enum class TorrentKind { kV1, kHybrid, kV2 };

struct MadeTorrent {
    std::string hash;            // SHA-1 of the info dictionary's bytes, upper-case hex
    std::vector<char> bytes;     // the .torrent file
    std::filesystem::path file;  // where it was written
};

// Makes a torrent of a file or folder (files in name order) announcing to
// `tracker` (empty: none), with pieces of `piece_size` bytes.
MadeTorrent MakeTestTorrent(const std::filesystem::path& content, const std::filesystem::path& out,
                            const std::string& tracker, int piece_size = 16 * 1024,
                            TorrentKind kind = TorrentKind::kV1);

// Answers every announce with every peer it has heard of but the asker,
// whatever the torrent: the test swarm's torrents all live in one seeder.
class Tracker {
public:
    Tracker();
    std::string AnnounceUrl() const;
    int Announces() const;
    // A peer the tracker names without it announcing (a fake peer), at
    // another loopback address: libtorrent bans a bad peer by its address.
    void AddPeer(const std::string& ipv4, int port);
    void RemovePeer(const std::string& ipv4, int port);

private:
    HttpReply Answer(const HttpRequest& request);

    mutable std::mutex mutex_;
    std::set<std::pair<std::string, int>> peers_;  // 4-byte address, port
    int announces_ = 0;
    HttpServer server_;
};

// A session that seeds the torrents given to it from the folders they were
// made from; it listens on loopback only and uses no DHT or other discovery.
class Seeder {
public:
    explicit Seeder(int upload_rate = 0);
    ~Seeder();
    void Seed(const MadeTorrent& torrent, const std::filesystem::path& save_path);
    // Waits until every torrent given is checked and seeding.
    bool WaitUntilSeeding();

private:
    std::unique_ptr<lt::session> session_;
    std::vector<lt::torrent_handle> handles_;
};

// A peer that claims every piece of one torrent and answers every block
// request with garbage. It speaks just enough of the peer protocol for that
// (handshake, bitfield, unchoke, piece) and offers no metadata.
class BadPeer {
public:
    // Listens on `ipv4` (a loopback address).
    BadPeer(const std::string& info_hash_hex, int pieces, const std::string& ipv4 = "127.0.0.2");
    ~BadPeer();
    int Port() const { return port_; }
    int BlocksServed() const { return served_.load(); }

private:
    void Serve(int fd);

    std::string infoHash_;
    int pieces_;
    int port_ = 0;
    int listener_ = -1;
    std::atomic<bool> stopping_{false};
    std::atomic<int> served_{0};
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::vector<int> connections_;
};

}  // namespace vidmora::server::test
