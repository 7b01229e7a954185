// A .torrent file a user opens or drops: any bytes, read for its info-hash.
// The bytes go into an anonymous memory file, which the reader opens by its
// /proc path as it would open a file on disk.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "base/unique_fd.h"
#include "source/link_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vidmora;
    UniqueFd file(::memfd_create("torrent", MFD_CLOEXEC));
    if (!file) return 0;
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(file.get(), data + done, size - done);
        if (n <= 0) return 0;
        done += static_cast<std::size_t>(n);
    }
    ReadTorrentInfoHash("/proc/self/fd/" + std::to_string(file.get()));
    return 0;
}
