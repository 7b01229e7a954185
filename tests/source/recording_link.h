// A server link whose transport keeps what was sent, for tests of the
// procedures that send (no socket involved).
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "source/server_link.h"

namespace vidmora::test {

class RecordingTransport : public LinkTransport {
public:
    explicit RecordingTransport(std::shared_ptr<std::vector<std::string>> sent) : sent_(std::move(sent)) {}
    bool Send(std::string_view bytes) override {
        sent_->emplace_back(bytes);
        return true;
    }

private:
    std::shared_ptr<std::vector<std::string>> sent_;
};

// Attaches a recording transport to the link; the returned list fills with
// every message sent.
inline std::shared_ptr<std::vector<std::string>> RecordSends(ServerLink& link) {
    auto sent = std::make_shared<std::vector<std::string>>();
    link.Attach(std::make_unique<RecordingTransport>(sent));
    return sent;
}

}  // namespace vidmora::test
