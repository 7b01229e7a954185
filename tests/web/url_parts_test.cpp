/*
 * Checks the URL and proxy helpers against fixed tables of inputs. The URL cases show that hosts
 * come back lower-cased, that ports default to 80 or to 443 for https, and that an absent path
 * reads as "/". The proxy cases show how a semicolon- or space-separated list is matched against a
 * scheme.
 */
#include "web/url_parts.h"

#include <gtest/gtest.h>

#include "web/proxy_settings.h"

namespace vidmora {
namespace {

// One row of the URL table: the address given, then the host, port and path it must yield.
struct UrlCase {
    const char* address;
    const char* host;
    int port;
    const char* path;
};

TEST(UrlParts, HostPortAndPath) {
    // Schemes differ in letter case and may be missing. A missing scheme falls back to port 80, as
    // the fifth row shows.
    const UrlCase cases[] = {
        {"http://WWW.Example.COM/Dir/Page?q=1", "www.example.com", 80, "/Dir/Page?q=1"},
        {"http://example.com:8080/a", "example.com", 8080, "/a"},
        {"https://Secure.example.com/x", "secure.example.com", 443, "/x"},
        {"HTTPS://example.com:8443", "example.com", 8443, "/"},
        {"example.com/no/scheme", "example.com", 80, "/no/scheme"},
        {"http://example.com", "example.com", 80, "/"},
        {"http://127.0.0.1:7210/play?id=5", "127.0.0.1", 7210, "/play?id=5"},
        // A host spelled inside "http://" is still found after the scheme.
        {"http://h/p", "h", 80, "/p"},
        {"http://tp:81/Q", "tp", 81, "/Q"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UrlHost(c.address), c.host) << c.address;
        EXPECT_EQ(UrlPort(c.address), c.port) << c.address;
        EXPECT_EQ(UrlPath(c.address), c.path) << c.address;
    }
}

// kLastTwo keeps the last two dot-separated labels, and kKeep appends ":port". A one-label host
// such as localhost is returned whole.
TEST(UrlParts, HostLabelsAndPortKept) {
    EXPECT_EQ(UrlHost("http://www.a.example.com:81/x", HostLabels::kLastTwo), "example.com");
    EXPECT_EQ(UrlHost("http://www.a.example.com:81/x", HostLabels::kLastTwo, HostPort::kKeep), "example.com:81");
    EXPECT_EQ(UrlHost("http://localhost/x", HostLabels::kLastTwo), "localhost");
    EXPECT_EQ(UrlHost("http://a.com:81/x", HostLabels::kAll, HostPort::kKeep), "a.com:81");
}

TEST(UrlParts, NonsensePortsStayInRange) {
    // An empty port or a non-digit port reads as 0.
    EXPECT_EQ(UrlPort("http://a.com:/x"), 0);
    EXPECT_EQ(UrlPort("http://a.com:abc/x"), 0);
    // A digit run too long for any integer gives 65536, one past the highest port, rather than a
    // wrapped value.
    EXPECT_EQ(UrlPort("http://a.com:99999999999999999999/x"), 65536);
}

// A bare entry serves every scheme, but a "scheme=" entry for the asked scheme wins. Scheme names
// ignore case, and an empty value or empty list gives "".
TEST(ProxySettings, PicksTheEntryForTheScheme) {
    struct Case {
        const char* list;
        const char* scheme;
        const char* proxy;
    } cases[] = {
        {"10.0.0.1:3128", "https", "10.0.0.1:3128"},
        {"http=10.0.0.1:3128", "http", "10.0.0.1:3128"},
        {"http=10.0.0.1:3128", "https", ""},
        {"p:1;https=s:2", "https", "s:2"},
        {"p:1 https=s:2", "http", "p:1"},
        {"HTTP=a:1", "http", "a:1"},
        {"http=", "http", ""},
        {"", "http", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ProxyForScheme(c.list, c.scheme), c.proxy) << c.list << " " << c.scheme;
}

}  // namespace
}  // namespace vidmora
