// A server link whose transport keeps what was sent, for tests of the
// procedures that send (no socket involved).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "source/server_link.h"

namespace vidmora::testing {

class RecordingTransport : public LinkTransport {
public:
    explicit RecordingTransport(std::shared_ptr<std::vector<std::string>> sent) : sent_(std::move(sent)) {}
    // Called on the link's sender thread; the test reads the list only
    // through RecordedSends, which first waits for that thread.
    bool Send(std::string_view bytes) override {
        sent_->emplace_back(bytes);
        return true;
    }

private:
    std::shared_ptr<std::vector<std::string>> sent_;
};

// The messages a link has sent so far. The link sends on its own thread:
// every look first waits until what was queued has gone out.
class RecordedSends {
public:
    RecordedSends(ServerLink& link, std::shared_ptr<std::vector<std::string>> sent)
        : link_(link), sent_(std::move(sent)) {}
    std::vector<std::string>& operator*() const {
        link_.WaitUntilSent();
        return *sent_;
    }
    std::vector<std::string>* operator->() const { return &**this; }

private:
    ServerLink& link_;
    std::shared_ptr<std::vector<std::string>> sent_;
};

// Attaches a recording transport to the link.
inline RecordedSends RecordSends(ServerLink& link) {
    auto sent = std::make_shared<std::vector<std::string>>();
    link.Attach(std::make_unique<RecordingTransport>(sent));
    return RecordedSends(link, sent);
}

}  // namespace vidmora::testing
