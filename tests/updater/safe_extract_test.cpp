/*
 * Tests the update unpacker: each archive is built in `source` and unpacked into `documents`,
 * which sits inside `outer`, so an entry that escapes `documents` would land in `outer`. Each test
 * checks the returned ExtractResult and that `documents` holds either exactly the new executable
 * or nothing. One test checks an archive through an open descriptor, renames a different archive
 * over its path, and expects unpacking through the same descriptor to write the checked contents.
 */
#include "updater/safe_extract.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "base/unique_fd.h"
#include "tests/support/temp_dir.h"
#include "tests/updater/archive_fixture.h"
#include "updater/update_signature.h"

namespace vidmora::updater {
namespace {

namespace fs = std::filesystem;
using testing::MakeZip;
using testing::ReadFile;
using testing::WriteFile;

class SafeExtract : public ::testing::Test {
protected:
    // The archives are made in `source`; they unpack into `documents`, which
    // lies inside `outer`, so that a write outside it can be seen.
    void SetUp() override {
        source = temp.path() + "/source";
        outer = temp.path() + "/outer";
        documents = outer + "/documents";
        fs::create_directories(source);
        // Creating `documents` also creates `outer` as its parent, which the escape checks later
        // look into.
        fs::create_directories(documents);
    }
    testing::TempDir temp;
    std::string source, outer, documents;
};

TEST_F(SafeExtract, WritesTheExecutableRunnable) {
    WriteFile(source, "Vidmora", "#!/bin/sh\necho new\n");
    // A copy already in place must be overwritten, not treated as a refusal.
    WriteFile(documents, "Vidmora", "an old copy");
    const std::string zip = MakeZip(source, "u.zip", {"Vidmora"});
    ASSERT_EQ(ExtractUpdateExecutable(zip, documents), ExtractResult::kExtracted);
    EXPECT_EQ(ReadFile(documents + "/Vidmora"), "#!/bin/sh\necho new\n");
    // X_OK asks whether the running user may execute the file, so the unpacked file must carry an
    // execute bit.
    EXPECT_EQ(access((documents + "/Vidmora").c_str(), X_OK), 0);
    // Only the executable: no partial file is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(documents), fs::directory_iterator()), 1);
}

// The check-then-swap race: the archive is looked over and its signature
// checked through one descriptor, then another archive is renamed over its
// name; unpacking through the same descriptor writes what was checked, and
// the swapped-in file is never read.
TEST_F(SafeExtract, UnpacksWhatTheDescriptorHoldsNotWhatTheNameNowNames) {
    WriteFile(source, "Vidmora", "checked");
    const std::string checked = MakeZip(source, "u.zip", {"Vidmora"});
    // Signing writes `checked` + ".sig", which is read back when the signature is checked below.
    ASSERT_TRUE(testing::SignWithTestKey(checked));
    // The swapped archive holds an entry of the same name, so only its contents show which archive
    // was unpacked.
    WriteFile(outer, "Vidmora", "swapped in");
    const std::string swapped = MakeZip(outer, "s.zip", {"Vidmora"});
    const auto key = PublicKeyFromHex(ReadFile(testing::TestPublicKeyPath()));
    ASSERT_TRUE(key);

    UniqueFd fd(open(checked.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(fd);
    ASSERT_EQ(CheckArchiveSignature(fd.get(), {"4.7", "/update/Vidmora.zip"}, ReadFile(checked + ".sig"), *key),
              SignatureCheck::kValid);
    ASSERT_EQ(CheckUpdateArchive(fd.get()), ExtractResult::kExtracted);
    // The rename replaces only the directory entry; `fd` still refers to the checked file.
    fs::rename(swapped, checked);
    ASSERT_EQ(ExtractUpdateExecutable(fd.get(), documents), ExtractResult::kExtracted);
    EXPECT_EQ(ReadFile(documents + "/Vidmora"), "checked");
}

TEST_F(SafeExtract, RefusesEveryOtherEntryAndWritesNothing) {
    struct Case {
        const char* what;
        std::string file;       // made in the source folder
        std::string stored_as;  // the entry's name in the archive
        ExtractResult expected;
    };
    // An empty stored_as leaves the entry under the name it was made with, so "bin/Vidmora" is
    // refused for its folder and "vidmora" for differing only in case.
    const Case cases[] = {
        {"zip-slip", "Vidmora", "../Vidmora", ExtractResult::kUnexpectedEntry},
        {"deeper zip-slip", "Vidmora", "a/../../Vidmora", ExtractResult::kUnexpectedEntry},
        {"absolute path", "Vidmora", "/tmp/Vidmora", ExtractResult::kUnexpectedEntry},
        {"in a folder", "bin/Vidmora", "", ExtractResult::kUnexpectedEntry},
        {"another name", "vidmora", "", ExtractResult::kUnexpectedEntry},
        {"another name beside it", "Vidmora", "Vidmora.sh", ExtractResult::kUnexpectedEntry},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own folder, named after its description, so one case's archive never
        // overwrites another's.
        const std::string folder = source + "/" + c.what;
        WriteFile(folder, c.file, "payload");
        const std::string zip = MakeZip(folder, "u.zip", {c.file}, c.stored_as);
        EXPECT_EQ(ExtractUpdateExecutable(zip, documents), c.expected);
        // `documents` must stay empty after every case, so a file left by an earlier case also
        // fails every case after it.
        EXPECT_TRUE(fs::is_empty(documents));
        // Worked example: "a/../../Vidmora" resolved from `documents` gives
        // documents/a/../../Vidmora, which is outer/Vidmora, the file this checks for.
        EXPECT_FALSE(fs::exists(outer + "/Vidmora"));
    }
}

TEST_F(SafeExtract, RefusesALinkEvenWithTheRightName) {
    fs::create_directories(source + "/link");
    // The link points at outer/target, which does not exist yet, so any extraction that followed
    // the link would create it.
    fs::create_symlink(outer + "/target", source + "/link/Vidmora");
    const std::string zip = MakeZip(source + "/link", "u.zip", {"Vidmora"});
    EXPECT_EQ(ExtractUpdateExecutable(zip, documents), ExtractResult::kUnexpectedEntry);
    EXPECT_TRUE(fs::is_empty(documents));
    EXPECT_FALSE(fs::exists(outer + "/target"));
}

TEST_F(SafeExtract, RefusesAnArchiveWithTheExecutableAndSomethingElse) {
    WriteFile(source, "Vidmora", "new");
    WriteFile(source, "extra", "more");
    // Each entry alone would be acceptable or ignorable; together they must make the whole archive
    // refused.
    const std::string zip = MakeZip(source, "u.zip", {"Vidmora", "extra"});
    EXPECT_EQ(ExtractUpdateExecutable(zip, documents), ExtractResult::kUnexpectedEntry);
    EXPECT_TRUE(fs::is_empty(documents));
}

TEST_F(SafeExtract, BrokenArchivesAreUnreadable) {
    WriteFile(source, "not.zip", "this is not an archive");
    EXPECT_EQ(ExtractUpdateExecutable(source + "/not.zip", documents), ExtractResult::kUnreadable);
    // A missing file gets the same result as a file that is not an archive.
    EXPECT_EQ(ExtractUpdateExecutable(source + "/missing.zip", documents), ExtractResult::kUnreadable);
    EXPECT_TRUE(fs::is_empty(documents));
}

}  // namespace
}  // namespace vidmora::updater
