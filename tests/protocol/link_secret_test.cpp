// The per-user link secret on disk: made once, private, shared by every
// process that starts at the same moment, and refused when anybody else
// could have read or placed it.
#include "protocol/link_secret.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "protocol/link_opening.h"
#include "tests/support/link_opening_peer.h"

namespace vidmora::wire {
namespace {

// The path must lie in the folder PrivateConfigHome provides. A second call must read back the
// first secret instead of making a new one. The file must have mode 0600 and its folder 0700.
TEST(LinkSecret, MadeOnceInAPrivateFileAndReadBackTheSame) {
    testing::PrivateConfigHome config;
    const std::filesystem::path path = DefaultLinkSecretPath();
    EXPECT_EQ(path, std::filesystem::path(config.path()) / "vidmora" / "link-secret");
    LinkSecretResult made = LoadOrMakeLinkSecret(path);
    ASSERT_TRUE(made.secret) << made.error;
    LinkSecretResult again = LoadOrMakeLinkSecret(path);
    ASSERT_TRUE(again.secret) << again.error;
    EXPECT_EQ(*made.secret, *again.secret);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(path.parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(std::filesystem::file_size(path), 65u);  // 64 hexadecimal digits and a line end
}

// Eight forked children call LoadOrMakeLinkSecret on one path at the same time. Each exits with 0
// only if it got a secret, and the parent expects every child to succeed.
TEST(LinkSecret, ProcessesStartingTogetherShareOneSecret) {
    testing::PrivateConfigHome config;
    const std::filesystem::path path = DefaultLinkSecretPath();
    std::vector<pid_t> children;
    for (int i = 0; i < 8; ++i) {
        const pid_t pid = ::fork();
        // _exit ends the child at once, so it neither runs on through the loop forking children of
        // its own nor returns into the test runner.
        if (pid == 0) _exit(LoadOrMakeLinkSecret(path).secret ? 0 : 1);
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // Nothing but the secret is left in the folder (no temporary files).
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(path.parent_path())) ++entries;
    EXPECT_EQ(entries, 1);
    // The single file left after the race must still read as a valid secret.
    EXPECT_TRUE(ReadLinkSecret(path).secret);
}

// Only the first two cases may be read: 64 hex digits with a line end at mode 0600, and 32 raw
// bytes at mode 0400. Both carry 32 bytes. A group or other permission bit, 62 digits, non-hex
// text, a missing path, a symbolic link, a folder or another user's file must each be refused.
TEST(LinkSecret, FilesOthersCouldReadOrPlaceAreRefused) {
    testing::PrivateConfigHome config;
    const std::filesystem::path folder = config.path();
    const std::string hex(64, 'a');
    auto write = [&](const std::string& name, const std::string& bytes, mode_t mode) {
        const std::filesystem::path p = folder / name;
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before chmod sets the mode.
        std::ofstream(p) << bytes;
        ::chmod(p.c_str(), mode);
        return p;
    };
    struct Case {
        const char* what;
        std::filesystem::path path;
        bool readable;
    };
    std::vector<Case> cases = {
        {"hex, mode 0600", write("good", hex + "\n", 0600), true},
        {"32 raw bytes, mode 0400", write("raw", std::string(32, '\x01'), 0400), true},
        {"readable by the group", write("group", hex, 0640), false},
        {"readable by everybody", write("world", hex, 0644), false},
        {"writable by the group", write("gw", hex, 0620), false},
        {"too short", write("short", hex.substr(2), 0600), false},
        {"not hexadecimal", write("nothex", std::string(64, 'z'), 0600), false},
        {"missing", folder / "missing", false},
    };
    // The link points at the accepted "good" file, so its refusal can only come from its being a
    // link.
    std::filesystem::create_symlink(folder / "good", folder / "link");
    cases.push_back({"a symbolic link", folder / "link", false});
    std::filesystem::create_directory(folder / "dir");
    ::chmod((folder / "dir").c_str(), 0700);
    cases.push_back({"a folder", folder / "dir", false});
    // Only root may give a file to another user, so this case is added only when the test runs as
    // root.
    if (::geteuid() == 0) {
        const std::filesystem::path p = write("foreign", hex, 0600);
        ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0);
        cases.push_back({"a file of another user", p, false});
    }
    for (const Case& c : cases) {
        const LinkSecretResult r = ReadLinkSecret(c.path);
        EXPECT_EQ(r.secret.has_value(), c.readable) << c.what << ": " << r.error;
        // Every refusal must also give its reason in error.
        if (!c.readable) {
            EXPECT_FALSE(r.error.empty()) << c.what;
        }
    }
}

TEST(LinkOpeningMessages, ProofsDependOnEverySideOfTheExchange) {
    LinkSecret secret{}, other{};
    other.fill(1);
    const Nonce ns = RandomNonce(), nc = RandomNonce();
    EXPECT_NE(ns, nc);
    const Proof client = ClientProof(secret, ns, nc);
    EXPECT_TRUE(SameProof(client, ClientProof(secret, ns, nc)));
    // The server's proof is not the client's echoed back, and each one
    // changes with the secret and with either nonce.
    EXPECT_FALSE(SameProof(client, ServerProof(secret, ns, nc)));
    EXPECT_FALSE(SameProof(client, ClientProof(other, ns, nc)));
    EXPECT_FALSE(SameProof(client, ClientProof(secret, RandomNonce(), nc)));
    EXPECT_FALSE(SameProof(client, ClientProof(secret, ns, RandomNonce())));

    // The client's opening has a fixed size and reads back to the same client nonce and proof. The
    // server's nonce message also has a fixed size and reads back to the same nonce.
    const std::string opening = ClientOpeningMessage(secret, ns, nc);
    ASSERT_EQ(opening.size(), kClientOpeningSize);
    const std::optional<ClientOpening> read = ReadClientOpening(opening);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->clientNonce, nc);
    EXPECT_TRUE(SameProof(read->proof, client));
    EXPECT_EQ(ReadServerNonceMessage(ServerNonceMessage(ns)), ns);
    EXPECT_EQ(ServerNonceMessage(ns).size(), kServerNonceMessageSize);
    // These must be rejected: one byte short, one byte over, a "vmauth:" prefix followed by 128
    // non-hexadecimal characters, and a message of the right length that starts like an HTTP
    // request.
    for (std::string bad : {opening.substr(1), opening + "0", "vmauth:" + std::string(128, 'g'),
                            "GET /" + opening.substr(5)})
        EXPECT_FALSE(ReadClientOpening(bad)) << bad;
}

}  // namespace
}  // namespace vidmora::wire
