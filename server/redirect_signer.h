// The keys of the server's own redirects. A link request for a web address
// is answered with `/go?to=<address>&key=<key>`; `/go` redirects only when
// the key is the one this process made for that address, so the HTTP side
// is no open redirect for anyone who finds its port.
//
// The same keys open the server's own media: play addresses and media
// addresses carry `?key=` for their path, so an id that can be worked out
// from a hash alone opens nothing.
//
// The secret is drawn from the kernel once per process: keys issued before a
// restart stop working, which only means the client asks again.
// Thread contract: immutable after construction; safe from any thread.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace vidmora::server {

class RedirectSigner {
public:
    RedirectSigner();

    // HMAC-SHA1 of the address under the secret, 40 upper-case hex digits.
    std::string Key(std::string_view address) const;
    bool Issued(std::string_view address, std::string_view key) const;
    // "<path>?key=<key of path>".
    std::string SignedPath(std::string_view path) const;

private:
    std::array<unsigned char, 64> secret_{};
};

}  // namespace vidmora::server
