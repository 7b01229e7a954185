/*
 * Counts admitted lookups per client and in total under one mutex. Each successful Enter is
 * expected to be paired with one Leave, and a client's entry disappears when its count returns to
 * zero.
 */
#include "server/lookup_gate.h"

namespace vidmora::server {

bool LookupGate::Enter(std::uint64_t client) {
    std::lock_guard lock(mutex_);
    int& mine = byClient_[client];
    if (mine >= limits_.perClient || total_ >= limits_.total) {
        // operator[] just inserted a zero entry for a new client, so a refusal erases it rather
        // than leaving an empty entry behind.
        if (mine == 0) byClient_.erase(client);
        return false;
    }
    ++mine;
    ++total_;
    return true;
}

void LookupGate::Leave(std::uint64_t client) {
    std::lock_guard lock(mutex_);
    auto it = byClient_.find(client);
    if (it == byClient_.end()) return;
    --total_;
    if (--it->second == 0) byClient_.erase(it);
}

int LookupGate::InFlight() const {
    std::lock_guard lock(mutex_);
    return total_;
}

}  // namespace vidmora::server
