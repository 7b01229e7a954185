// The server's log file, kept small: a line that takes the file past its cap
// moves it to NAME.1 (replacing the older one) and starts a new NAME, so at
// most two caps' worth of log stay on disk however long the server runs.
//
// Thread contract: Write may be called from several threads at once.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

namespace vidmora::server {

class LogFile {
public:
    static constexpr std::uintmax_t kDefaultCap = 1024 * 1024;

    // Opens (or makes, with its folder) the file for appending; null when it
    // cannot be.
    static std::unique_ptr<LogFile> Open(const std::filesystem::path& file, std::uintmax_t cap = kDefaultCap);
    // One line; a newline is added.
    void Write(const std::string& line);

private:
    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    using File = std::unique_ptr<std::FILE, Closer>;

    LogFile(std::filesystem::path file, std::uintmax_t cap, File opened);

    std::mutex mutex_;
    std::filesystem::path file_;
    std::uintmax_t cap_;
    File out_;
};

}  // namespace vidmora::server
