// Update archives made in the test with the real Info-ZIP tools and signed
// with the repository's TEST key by scripts/sign-update.
#pragma once

#include <string>
#include <vector>

namespace vidmora::testing {

// Runs argv[0] (looked up on PATH) in `folder`; its exit code, or -1.
int RunIn(const std::string& folder, const std::vector<std::string>& argv);

// Writes `text` to `folder`/`name` (folders made on the way), mode 0755.
void WriteFile(const std::string& folder, const std::string& name, const std::string& text);
std::string ReadFile(const std::string& path);

// An archive `zip_name` in `folder` of the files named (relative to the
// folder, links kept as links); when `stored_as` is given, the one entry is
// renamed to it afterwards (zip itself never stores ".." or a leading "/").
// Answers the archive's path.
std::string MakeZip(const std::string& folder, const std::string& zip_name, const std::vector<std::string>& files,
                    const std::string& stored_as = {});

// Signs `archive` with the TEST key for `version` and `address` (its path
// counts): `archive`.sig. True when it worked.
bool SignWithTestKey(const std::string& archive, const std::string& version = "4.7",
                     const std::string& address = "/update/Vidmora.zip");

// The TEST key's public half, as a key file.
std::string TestPublicKeyPath();

}  // namespace vidmora::testing
