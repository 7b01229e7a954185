/*
 * Appends timestamped lines to one file under a mutex. After each write that takes the file past
 * its cap, it renames the file to NAME.1 and reopens NAME, so Write keeps the file bounded without
 * any caller action.
 */
#include "server/log_file.h"

#include <ctime>

#include "base/xdg_dirs.h"

namespace vidmora::server {

LogFile::LogFile(std::filesystem::path file, std::uintmax_t cap, File opened)
    : file_(std::move(file)), cap_(cap), out_(std::move(opened)) {}

std::unique_ptr<LogFile> LogFile::Open(const std::filesystem::path& file, std::uintmax_t cap) {
    if (file.has_parent_path() && !xdg::MakeFolder(file.parent_path(), 0700)) return nullptr;
    File out(std::fopen(file.c_str(), "ae"));
    if (!out) return nullptr;
    return std::unique_ptr<LogFile>(new LogFile(file, cap, std::move(out)));
}

void LogFile::Write(const std::string& line) {
    char stamp[32] = "";
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // The stamp is formed before taking the lock. If localtime_r fails, the line is written
    // without one.
    if (localtime_r(&now, &local)) std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S ", &local);
    std::lock_guard lock(mutex_);
    if (!out_) return;
    std::fprintf(out_.get(), "%s%s\n", stamp, line.c_str());
    std::fflush(out_.get());
    // The stream is flushed and opened for append, so ftell gives the file's size. A line is
    // written before the check, so a rotated file ends slightly past the cap. A rename failure is
    // ignored.
    const long size = std::ftell(out_.get());
    if (size < 0 || static_cast<std::uintmax_t>(size) <= cap_) return;
    std::error_code ec;
    std::filesystem::path older = file_;
    older += ".1";
    std::filesystem::rename(file_, older, ec);
    // When the new file cannot be made the log goes on in the old one.
    if (File fresh{std::fopen(file_.c_str(), "ae")}) out_ = std::move(fresh);
}

}  // namespace vidmora::server
