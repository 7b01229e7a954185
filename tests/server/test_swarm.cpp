/*
 * Provides the pieces of a loopback BitTorrent swarm. MakeTestTorrent writes a .torrent for a file
 * or folder and reports its info-hash. Tracker is an HTTP announce endpoint that keeps a set of
 * address and port pairs and returns them in compact form. Seeder is a libtorrent session that
 * seeds the given torrents from disk. BadPeer is a raw-socket peer that claims every piece and
 * answers each request with filler bytes. The tracker must exist before a torrent that names its
 * AnnounceUrl is made, and Seed needs the folder the content was taken from as its save path.
 */
#include "tests/server/test_swarm.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <charconv>
#include <fstream>
#include <iterator>
#include <thread>

#include <libtorrent/bdecode.hpp>
#include <libtorrent/bencode.hpp>
#include <libtorrent/create_torrent.hpp>
#include <libtorrent/hasher.hpp>
#include <libtorrent/ip_filter.hpp>
#include <libtorrent/torrent_info.hpp>
#include <libtorrent/torrent_status.hpp>

#include "server/ids.h"

namespace vidmora::server::test {
namespace fs = std::filesystem;

MadeTorrent MakeTestTorrent(const fs::path& content, const fs::path& out, const std::string& tracker,
                            int piece_size, TorrentKind kind) {
    lt::file_storage storage;
    const std::string root = content.filename().string();
    // Files are sorted so the torrent's file order does not depend on directory iteration order.
    // Every path starts with the folder's own name.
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
    // kHybrid passes no flags, which leaves libtorrent's default.
    const lt::create_flags_t flags = kind == TorrentKind::kV1   ? lt::create_torrent::v1_only
                                     : kind == TorrentKind::kV2 ? lt::create_torrent::v2_only
                                                                : lt::create_flags_t{};
    lt::create_torrent torrent(storage, piece_size, flags);
    if (!tracker.empty()) torrent.add_tracker(tracker);
    // Storage paths begin with the content's name, so hashing reads from the parent folder.
    lt::set_piece_hashes(torrent, content.parent_path().string());
    MadeTorrent made;
    lt::bencode(std::back_inserter(made.bytes), torrent.generate());
    std::ofstream(out, std::ios::binary).write(made.bytes.data(), static_cast<std::streamsize>(made.bytes.size()));
    made.file = out;
    // The hash from the file's own bytes, found by a decoder of its own.
    lt::error_code ec;
    lt::bdecode_node node = lt::bdecode(made.bytes, ec);
    auto section = node.dict_find_dict("info").data_section();
    // The SHA-1 is taken over the raw bytes of the decoded info section, which is the value any
    // client computes from this file.
    lt::sha1_hash digest = lt::hasher(section.data(), static_cast<int>(section.size())).final();
    made.hash = HexUpper(std::string_view(digest.data(), digest.size()));
    return made;
}

Tracker::Tracker()
    : server_([this](const HttpRequest& request) { return Answer(request); }, HttpLimits{}, nullptr) {
    std::string error;
    // Listening on port 0 picks a free port, which AnnounceUrl reads back through Port().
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
    // from_chars leaves port at 0 when the parameter is missing or not a number. Such an asker is
    // not added to the set but still gets the list.
    std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
    std::string peers;
    {
        std::lock_guard lock(mutex_);
        ++announces_;
        // The asker is keyed by a fixed four-byte address plus its announced port, not by where
        // the request came from.
        const std::pair<std::string, int> asker(std::string("\x7F\x00\x00\x01", 4), port);
        // A "stopped" event removes the asker. The set ignores repeat inserts, so re-announcing
        // changes nothing.
        if (request.Query("event") == "stopped") peers_.erase(asker);
        else if (port > 0) peers_.insert(asker);
        for (const auto& [address, p] : peers_) {
            if (address == asker.first && p == port) continue;
            // Compact peer form is 6 bytes per peer: the 4 address bytes, then the port high byte
            // first. Port 6881 (0x1AE1), for example, gives 0x1A then 0xE1.
            peers += address;
            peers += static_cast<char>(p >> 8);
            peers += static_cast<char>(p & 0xFF);
        }
    }
    HttpReply reply;
    reply.Header("Content-Type", "text/plain");
    // A bencoded dictionary with its keys in sorted order. The short intervals make clients
    // announce again within seconds. Two peers give "5:peers12:" followed by 12 bytes.
    reply.body = "d8:intervali2e12:min intervali1e5:peers" + std::to_string(peers.size()) + ":" + peers + "e";
    return reply;
}

namespace {

std::string AddressBytes(const std::string& ipv4) {
    in_addr a{};
    ::inet_pton(AF_INET, ipv4.c_str(), &a);
    // s_addr is already in network byte order, so these bytes match the compact form built in
    // Answer.
    return std::string(reinterpret_cast<const char*>(&a.s_addr), 4);
}

}  // namespace

void Tracker::AddPeer(const std::string& ipv4, int port) {
    std::lock_guard lock(mutex_);
    // An added peer is given to every announcer until RemovePeer, or until a stopped announce with
    // the same key.
    peers_.insert({AddressBytes(ipv4), port});
}

void Tracker::RemovePeer(const std::string& ipv4, int port) {
    std::lock_guard lock(mutex_);
    peers_.erase({AddressBytes(ipv4), port});
}

Seeder::Seeder(int upload_rate) {
    lt::settings_pack s;
    // Listening on loopback port 0, with every discovery method off, leaves the tracker as the
    // only source of peers.
    s.set_str(lt::settings_pack::listen_interfaces, "127.0.0.1:0");
    s.set_bool(lt::settings_pack::enable_dht, false);
    s.set_bool(lt::settings_pack::enable_lsd, false);
    s.set_bool(lt::settings_pack::enable_upnp, false);
    s.set_bool(lt::settings_pack::enable_natpmp, false);
    // All test peers share loopback addresses, so several connections from one IP must be allowed.
    s.set_bool(lt::settings_pack::allow_multiple_connections_per_ip, true);
    s.set_int(lt::settings_pack::upload_rate_limit, upload_rate);
    // A short stop timeout keeps session teardown from waiting long on the final announce.
    s.set_int(lt::settings_pack::stop_tracker_timeout, 1);
    // No alerts are requested, because nothing here reads them.
    s.set_int(lt::settings_pack::alert_mask, 0);
    session_ = std::make_unique<lt::session>(s);
    // Peers on loopback are "local" to libtorrent, which leaves them out of
    // rate limits; here every peer counts, so a slow seeder is slow.
    lt::ip_filter every_peer_global;
    // The rule value is a bitmask of peer classes. Setting only the global class's bit for the
    // whole IPv4 range puts every peer under the session's rate limit.
    every_peer_global.add_rule(lt::make_address("0.0.0.0"), lt::make_address("255.255.255.255"),
                               1 << static_cast<std::uint32_t>(lt::session::global_peer_class_id));
    session_->set_peer_class_filter(every_peer_global);
}

Seeder::~Seeder() = default;

void Seeder::Seed(const MadeTorrent& torrent, const fs::path& save_path) {
    lt::add_torrent_params params;
    params.ti = std::make_shared<lt::torrent_info>(torrent.bytes, lt::from_span);
    params.save_path = save_path.string();
    // Without auto_managed and paused, each torrent starts checking and seeding at once instead of
    // waiting in the session queue.
    params.flags &= ~(lt::torrent_flags::auto_managed | lt::torrent_flags::paused);
    handles_.push_back(session_->add_torrent(std::move(params)));
}

bool Seeder::WaitUntilSeeding() {
    // Polls every 50 ms for at most 300 rounds, about 15 seconds. With no torrents, all_of is true
    // at once.
    for (int i = 0; i < 300; ++i) {
        bool all = std::all_of(handles_.begin(), handles_.end(),
                               [](const lt::torrent_handle& h) { return h.status().is_seeding; });
        if (all) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

namespace {

bool ReadAll(int fd, char* into, std::size_t length) {
    while (length > 0) {
        // recv may return fewer bytes than asked, so the loop continues until the length is met. A
        // return of 0 (peer closed) or an error gives false.
        ssize_t n = ::recv(fd, into, length, 0);
        if (n <= 0) return false;
        into += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

void SendAll(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL makes a write to a closed peer fail instead of raising SIGPIPE. On failure
        // the rest is silently dropped.
        ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<std::size_t>(n);
    }
}

std::string BigEndian(std::uint32_t v) {
    // Most significant byte first. 13, for example, gives 00 00 00 0D.
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

std::uint32_t FromBigEndian(const char* b) {
    // Going through unsigned char stops bytes of 0x80 and above from sign-extending.
    auto u = [&](int i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(b[i])); };
    return u(0) << 24 | u(1) << 16 | u(2) << 8 | u(3);
}

}  // namespace

BadPeer::BadPeer(const std::string& info_hash_hex, int pieces, const std::string& ipv4) : pieces_(pieces) {
    // Each pair of hex digits becomes one raw byte, so 40 digits give 20 bytes. An odd last digit
    // is ignored.
    for (std::size_t i = 0; i + 1 < info_hash_hex.size(); i += 2)
        infoHash_ += static_cast<char>(std::stoi(info_hash_hex.substr(i, 2), nullptr, 16));
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    ::inet_pton(AF_INET, ipv4.c_str(), &address.sin_addr);
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 8) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ADD_FAILURE() << "the bad peer cannot listen";
        return;
    }
    port_ = ntohs(address.sin_port);
    // The accept thread is always threads_[0], which the destructor joins first. Each accepted
    // connection gets its own thread, appended under the mutex.
    threads_.emplace_back([this] {
        for (;;) {
            int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            // Shutting down the listener makes accept fail and ends the loop. A connection
            // accepted once stopping_ is set is closed unserved.
            if (fd < 0 || stopping_) {
                if (fd >= 0) ::close(fd);
                return;
            }
            std::lock_guard lock(mutex_);
            connections_.push_back(fd);
            threads_.emplace_back([this, fd] { Serve(fd); });
        }
    });
}

BadPeer::~BadPeer() {
    // Order matters here. The listener's shutdown wakes accept, and each connection's shutdown
    // wakes its blocked recv. Joining the accept thread first means no thread is added during the
    // later joins. Descriptors are closed only after every Serve thread has returned.
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    {
        std::lock_guard lock(mutex_);
        for (int fd : connections_) ::shutdown(fd, SHUT_RDWR);
    }
    threads_.front().join();
    std::lock_guard lock(mutex_);
    for (std::size_t i = 1; i < threads_.size(); ++i) threads_[i].join();
    for (int fd : connections_) ::close(fd);
    ::close(listener_);
}

void BadPeer::Serve(int fd) {
    // A handshake is 68 bytes: one length byte, the 19-byte protocol name, 8 reserved bytes, the
    // 20-byte info-hash at offset 28, and a 20-byte peer id.
    char handshake[68];
    if (!ReadAll(fd, handshake, sizeof handshake)) return;
    if (std::string(handshake + 28, 20) != infoHash_) return;  // another torrent: hang up
    // All reserved bits are zero, so no extensions are offered, and with them no metadata
    // exchange. The peer id is 20 bytes.
    std::string reply = std::string(1, '\x13') + "BitTorrent protocol" + std::string(8, '\0') + infoHash_ +
                        "-BD0001-badbadbadbad";
    std::string bitfield(static_cast<std::size_t>((pieces_ + 7) / 8), '\0');
    // One bit per piece, high bit first, with spare bits left zero. Ten pieces, for example, give
    // two bytes: 0xFF and 0xC0.
    for (int p = 0; p < pieces_; ++p) bitfield[static_cast<std::size_t>(p / 8)] |= static_cast<char>(0x80 >> (p % 8));
    // Message id 5 is the bitfield. The length prefix counts the id byte as well as the payload.
    reply += BigEndian(static_cast<std::uint32_t>(1 + bitfield.size())) + "\x05" + bitfield;
    reply += BigEndian(1) + "\x01";  // unchoke
    SendAll(fd, reply);
    for (;;) {
        char prefix[4];
        if (!ReadAll(fd, prefix, 4)) return;
        std::uint32_t length = FromBigEndian(prefix);
        if (length == 0) continue;  // keep-alive
        // Lengths over 1 MiB end the connection instead of being allocated.
        if (length > (1u << 20)) return;
        std::string message(length, '\0');
        if (!ReadAll(fd, message.data(), length)) return;
        // A request is id 6 followed by a 4-byte index, begin and length, 13 bytes in all. Other
        // messages are read and dropped.
        if (message[0] != 6 || length != 13) continue;  // only requests matter
        const std::uint32_t block = FromBigEndian(message.data() + 9);
        // Blocks over 128 KiB end the connection.
        if (block > (1u << 17)) return;
        // Piece message id 7 echoes the request's index and begin, then sends the block filled
        // with one constant byte. A 16384-byte block gets length prefix 9 + 16384 = 16393.
        std::string piece = BigEndian(9 + block) + "\x07" + message.substr(1, 8) + std::string(block, '\xEE');
        SendAll(fd, piece);
        ++served_;
    }
}

}  // namespace vidmora::server::test
