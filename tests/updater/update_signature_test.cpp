#include "updater/update_signature.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/temp_dir.h"
#include "tests/updater/archive_fixture.h"

namespace vidmora::updater {
namespace {

using testing::ReadFile;

TEST(UpdateSignature, KeysAreReadFromHexOnly) {
    const std::string hex(64, 'a');
    ASSERT_TRUE(PublicKeyFromHex(" " + hex + "\n"));
    EXPECT_EQ((*PublicKeyFromHex(hex))[0], 0xaa);
    EXPECT_FALSE(PublicKeyFromHex(hex.substr(2)));
    EXPECT_FALSE(PublicKeyFromHex(std::string(63, 'a') + "g"));
}

// This build trusts the TEST key (no release key given), so archives signed
// by scripts/sign-update with it pass; a changed byte, a signature of the
// wrong size or another key do not.
TEST(UpdateSignature, OnlyTheSignedArchiveWithTheBuiltInKeyPasses) {
    testing::TempDir temp;
    const std::string archive = temp.path() + "/vmora.zip";
    testing::WriteFile(temp.path(), "vmora.zip", std::string(5000, 'x') + "the update");
    ASSERT_TRUE(testing::SignWithTestKey(archive));
    const std::string signature = ReadFile(archive + ".sig");
    ASSERT_EQ(signature.size(), 64u);
    const auto test_key = PublicKeyFromHex(ReadFile(VIDMORA_SOURCE_DIR "/tests/fixtures/TEST-update-key/update-public.key"));
    ASSERT_TRUE(test_key);
    EXPECT_EQ(BuiltInUpdateKey(), *test_key);

    EXPECT_EQ(CheckArchiveSignature(archive, signature), SignatureCheck::kValid);
    EXPECT_EQ(CheckArchiveSignature(archive, signature.substr(1)), SignatureCheck::kMalformed);
    EXPECT_EQ(CheckArchiveSignature(archive, ""), SignatureCheck::kMalformed);
    EXPECT_EQ(CheckArchiveSignature(temp.path() + "/none.zip", signature), SignatureCheck::kUnreadable);

    PublicKey other = *test_key;
    other[5] ^= 1;
    EXPECT_EQ(CheckArchiveSignature(archive, signature, other), SignatureCheck::kBad);

    std::string flipped = signature;
    flipped[10] ^= 1;
    EXPECT_EQ(CheckArchiveSignature(archive, flipped), SignatureCheck::kBad);

    {
        std::fstream file(archive, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(100);
        file.put('y');
    }
    EXPECT_EQ(CheckArchiveSignature(archive, signature), SignatureCheck::kBad);
}

}  // namespace
}  // namespace vidmora::updater
