// What the client sees: its marker extraction (web/text_between.h), a raw server-link
// socket that reads arrivals the way the client does, and plain HTTP
// requests through libcurl that never follow redirects.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/unique_fd.h"
#include "protocol/link_secret.h"

namespace vidmora::server::test {

std::string Between(std::string_view source, std::string_view left, std::string_view right);
std::vector<std::string> AllBetween(std::string_view source, std::string_view left, std::string_view right);

class RawClient {
public:
    explicit RawClient(std::uint16_t port);
    bool Connected() const { return static_cast<bool>(fd_); }
    void Send(std::string_view bytes);
    // Waits up to `timeout` for data, then takes every byte waiting at that
    // moment, as the client does; nothing on time-out or a closed link.
    std::optional<std::string> ReadArrival(std::chrono::milliseconds timeout = std::chrono::milliseconds(3000));
    // The arrival, descrambled.
    std::optional<std::string> ReadAnswer(std::chrono::milliseconds timeout = std::chrono::milliseconds(3000));
    // True once the server has closed the connection (within the time).
    bool ClosedByServer(std::chrono::milliseconds timeout);
    // Everything the server sent before it closed the connection; nothing
    // when it was still open after the time.
    std::optional<std::string> ReadUntilClosed(std::chrono::milliseconds timeout);
    // The link's opening with `secret` (protocol/link_opening.h); false when
    // the server did not prove the secret back.
    bool Open(const wire::LinkSecret& secret);
    void Close();

private:
    UniqueFd fd_;
};

// One request-answer exchange on a fresh connection.
std::string AskServer(std::uint16_t port, std::string_view request);

struct HttpResult {
    long status = 0;
    std::string headers;  // the raw header block
    std::string body;
    std::string Header(const std::string& name) const;  // first value, trimmed
};

// GET (or HEAD) without following redirects; `path_as_is` keeps "/../" in
// the address as written.
HttpResult HttpGet(const std::string& url, const std::vector<std::string>& headers = {}, bool path_as_is = false,
                   bool head = false);

// The request text of a link request for a link (GBK), as the client sends it.
std::string LinkRequest(std::string_view link);

}  // namespace vidmora::server::test
