/*
 * Tests the update signature code: hex public keys, the key a build trusts, key files and their
 * permissions, the statement that gets signed, and archive signature checks. The last test signs
 * one archive with the TEST key, then checks that one signature against altered versions,
 * addresses, keys and signatures. All of those checks read through a single open descriptor, which
 * is then reused after the file has been changed in place.
 */
#include "updater/update_signature.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "base/unique_fd.h"
#include "tests/support/temp_dir.h"
#include "tests/updater/archive_fixture.h"

namespace vidmora::updater {
namespace {

using testing::ReadFile;

TEST(UpdateSignature, KeysAreReadFromHexOnly) {
    const std::string hex(64, 'a');
    ASSERT_TRUE(PublicKeyFromHex(" " + hex + "\n"));
    EXPECT_EQ((*PublicKeyFromHex(hex))[0], 0xaa);
    // 62 digits give only 31 bytes, and a non-hex digit in the next case is refused the same way.
    EXPECT_FALSE(PublicKeyFromHex(hex.substr(2)));
    EXPECT_FALSE(PublicKeyFromHex(std::string(63, 'a') + "g"));
    EXPECT_FALSE(PublicKeyFromHex(""));
}

// A build that names no key (the default, as this one is built unless
// VIDMORA_UPDATE_PUBLIC_KEY is given) trusts none: not even the TEST key,
// whose private half is in the repository.
TEST(UpdateSignature, ADefaultBuildTrustsNoKey) {
    // The macro is a string compiled into the build; when it is empty, BuiltInUpdateKey must hold
    // no key at all.
    if (std::string(VIDMORA_BUILD_UPDATE_KEY).empty()) {
        EXPECT_FALSE(BuiltInUpdateKey());
    } else {
        // Both sides are optional keys, so a build that names a key must not end up with the TEST
        // key.
        EXPECT_NE(BuiltInUpdateKey(), PublicKeyFromHex(ReadFile(testing::TestPublicKeyPath())));
    }
}

// A key file must hold a key and be writable by its owner alone (this user
// or root).
TEST(UpdateSignature, KeyFilesOthersCouldWriteAreRefused) {
    testing::TempDir temp;
    struct Case {
        const char* what;
        std::string text;
        mode_t mode;
        bool trusted;
    };
    const Case cases[] = {
        {"the TEST key", ReadFile(testing::TestPublicKeyPath()), 0644, true},
        {"writable by the group", ReadFile(testing::TestPublicKeyPath()), 0664, false},
        {"writable by everyone", ReadFile(testing::TestPublicKeyPath()), 0646, false},
        {"no key in it", "not a key\n", 0644, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = temp.path() + "/key";
        // Truncating rewrites the file for each case, and chmod afterwards sets the exact mode
        // whatever the umask gave at creation.
        std::ofstream(path, std::ios::trunc) << c.text;
        chmod(path.c_str(), c.mode);
        std::string error;
        EXPECT_EQ(ReadUpdateKeyFile(path, error).has_value(), c.trusted) << error;
        // An error text is expected exactly when the file is refused, so a refusal never goes
        // unexplained.
        EXPECT_EQ(error.empty(), c.trusted);
    }
    std::string error;
    EXPECT_FALSE(ReadUpdateKeyFile(temp.path() + "/none", error));
}

TEST(UpdateSignature, AddressesCountByTheirPath) {
    EXPECT_EQ(AddressPath("http://127.0.0.1:7210/update/Vidmora.zip"), "/update/Vidmora.zip");
    EXPECT_EQ(AddressPath("https://example.invalid"), "/");
    EXPECT_EQ(AddressPath("/update/Vidmora.zip"), "/update/Vidmora.zip");
    EXPECT_EQ(UpdateStatement("4.7", "http://h/u.zip", "ab"), "vidmora-update\nversion 4.7\naddress /u.zip\nsha256 ab\n");
}

// scripts/sign-update signs version 4.7 at /update/Vidmora.zip with the
// TEST key; only that archive, announced as that version at that path, with
// that key passes. An old archive announced as a newer version is refused.
TEST(UpdateSignature, TheSignatureCoversVersionAddressAndArchive) {
    testing::TempDir temp;
    const std::string archive = temp.path() + "/vmora.zip";
    testing::WriteFile(temp.path(), "vmora.zip", std::string(5000, 'x') + "the update");
    ASSERT_TRUE(testing::SignWithTestKey(archive, "4.7", "http://127.0.0.1:7210/update/Vidmora.zip"));
    const std::string signature = ReadFile(archive + ".sig");
    // The .sig file holds 64 raw bytes; the short-signature case below drops one of them.
    ASSERT_EQ(signature.size(), 64u);
    const auto test_key = PublicKeyFromHex(ReadFile(testing::TestPublicKeyPath()));
    ASSERT_TRUE(test_key);
    PublicKey other_key = *test_key;
    // Flipping a single bit gives a key and a signature that differ as little as possible from the
    // good ones.
    other_key[5] ^= 1;
    std::string flipped = signature;
    flipped[10] ^= 1;

    // One descriptor serves every case, so each check must read the archive from the start through
    // it.
    UniqueFd fd(open(archive.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(fd);
    struct Case {
        const char* what;
        UpdateClaim claim;
        std::string signature;
        PublicKey key;
        SignatureCheck expected;
    };
    const UpdateClaim signed_claim{"4.7", "http://127.0.0.1:7210/update/Vidmora.zip"};
    // The host may change because only the path is signed, while the version and path may not.
    const Case cases[] = {
        {"as signed", signed_claim, signature, *test_key, SignatureCheck::kValid},
        {"another host, same path", {"4.7", "http://localhost:80/update/Vidmora.zip"}, signature, *test_key,
         SignatureCheck::kValid},
        {"replayed as a newer version", {"9.9", signed_claim.address}, signature, *test_key, SignatureCheck::kBad},
        {"another address", {"4.7", "http://127.0.0.1:7210/update/Old.zip"}, signature, *test_key,
         SignatureCheck::kBad},
        {"a line break in the version", {"4.7\naddress /x", signed_claim.address}, signature, *test_key,
         SignatureCheck::kBad},
        {"another key", signed_claim, signature, other_key, SignatureCheck::kBad},
        {"a changed signature", signed_claim, flipped, *test_key, SignatureCheck::kBad},
        {"a short signature", signed_claim, signature.substr(1), *test_key, SignatureCheck::kMalformed},
        {"no signature", signed_claim, "", *test_key, SignatureCheck::kMalformed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CheckArchiveSignature(fd.get(), c.claim, c.signature, c.key), c.expected);
    }
    // An invalid descriptor is reported as unreadable, not as a bad signature.
    EXPECT_EQ(CheckArchiveSignature(-1, signed_claim, signature, *test_key), SignatureCheck::kUnreadable);

    {
        // The archive is 5010 bytes, so byte 100 lies inside it; the change is made to the same
        // file the open descriptor reads, so the check must now fail.
        std::fstream file(archive, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(100);
        file.put('y');
    }
    EXPECT_EQ(CheckArchiveSignature(fd.get(), signed_claim, signature, *test_key), SignatureCheck::kBad);
}

}  // namespace
}  // namespace vidmora::updater
