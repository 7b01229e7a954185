// How many swarm lookups (hash requests for torrents the library does not
// hold) may be under way at once: a few for each client and a cap in all.
// A lookup holds its place from Enter until Leave, which comes when its
// answer is given (the metadata arrived or the time ran out). A request
// past either bound is answered at once with the empty list, so a client
// that sends thousands of random hashes neither fills the torrent session
// nor delays anyone's hello.
//
// Thread contract: every function may be called from any thread.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>

namespace vidmora::server {

struct LookupLimits {
    int perClient = 4;
    int total = 32;
};

class LookupGate {
public:
    explicit LookupGate(LookupLimits limits = {}) : limits_(limits) {}

    // Takes a place for `client`; false when its own or the common bound
    // is reached.
    bool Enter(std::uint64_t client);
    void Leave(std::uint64_t client);
    int InFlight() const;

private:
    LookupLimits limits_;
    mutable std::mutex mutex_;
    std::map<std::uint64_t, int> byClient_;
    int total_ = 0;
};

}  // namespace vidmora::server
