// An update archive as the updater looks it over and unpacks it: read
// through a descriptor (an in-memory file here), every entry checked, and
// only an archive that passes unpacked, into a private folder of the run.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/unique_fd.h"
#include "updater/replacement_script.h"
#include "updater/safe_extract.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vidmora;
    // The run's own folder, removed when the run ends.
    static const struct Folder {
        Folder() {
            char name[] = "/tmp/vidmora-fuzz-XXXXXX";
            if (mkdtemp(name)) path = name;
        }
        ~Folder() {
            if (!path.empty()) rmdir(path.c_str());
        }
        std::string path;
    } run_folder;
    const std::string& folder = run_folder.path;
    UniqueFd fd(memfd_create("update-archive", MFD_CLOEXEC));
    if (!fd || folder.empty()) return 0;
    for (std::size_t written = 0; written < size;) {
        const ssize_t n = write(fd.get(), data + written, size - written);
        if (n <= 0) return 0;
        written += static_cast<std::size_t>(n);
    }
    if (updater::CheckUpdateArchive(fd.get()) != updater::ExtractResult::kExtracted) return 0;
    updater::ExtractUpdateExecutable(fd.get(), folder);
    unlink((folder + "/" + std::string(updater::kUnpackedExecutableName)).c_str());
    return 0;
}
