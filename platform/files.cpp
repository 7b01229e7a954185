/*
 * Finds the temporary, home and documents folders from the environment and xdg-user-dir, and the
 * executable's path from /proc/self/exe. It also creates files that did not exist before.
 * DocumentsDirectory runs xdg-user-dir through FirstLineOf, which reads a child's output over a
 * pipe. CreateUniqueFile draws random names and retries CreateNewFile only while the name was
 * taken.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "platform/path_lookup.h"
#include "platform/process.h"

namespace vidmora::platform {

namespace {

std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string HomeDirectory() {
  const char* home = std::getenv("HOME");
  return home && *home ? WithoutTrailingSlash(home) : std::string("/");
}

// The first line a program prints, read through a pipe (never a shell).
std::optional<std::string> FirstLineOf(const std::vector<std::string>& argv) {
  auto pipe = Pipe::Create();
  if (!pipe) return std::nullopt;
  SpawnOptions options;
  options.stdout_fd = pipe->write.get();
  options.die_with_parent = false;
  auto child = SpawnProcess(argv, options);
  // The parent's copy of the write end is closed at once, so read sees end of file when the child
  // exits instead of waiting forever.
  pipe->write.reset();
  if (!child) return std::nullopt;
  std::string out;
  char buf[512];
  ssize_t n;
  // Reading stops at end of file or once 8192 bytes are held; EINTR retries, and any other error
  // ends the read.
  while (out.size() < 8192 && (n = ::read(pipe->read.get(), buf, sizeof buf)) != 0) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    out.append(buf, static_cast<std::size_t>(n));
  }
  // A failing exit status discards what was read.
  if (child->Wait() != 0) return std::nullopt;
  auto newline = out.find('\n');
  if (newline != std::string::npos) out.resize(newline);
  return out;
}

}  // namespace

std::string TemporaryDirectory() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp && *tmp ? WithoutTrailingSlash(tmp) : std::string("/tmp");
}

std::string DocumentsDirectory() {
  if (FindOnPath("xdg-user-dir")) {
    auto line = FirstLineOf({"xdg-user-dir", "DOCUMENTS"});
    // xdg-user-dir answers $HOME itself when no documents folder is set up.
    if (line && !line->empty() && WithoutTrailingSlash(*line) != HomeDirectory()) {
      return WithoutTrailingSlash(*line);
    }
  }
  return HomeDirectory() + "/Documents";
}

std::string ExecutablePath() {
  char path[4096];
  ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

std::string ExecutableDirectory() {
  std::string path = ExecutablePath();
  auto slash = path.rfind('/');
  // "/usr/bin/vid" gives "/usr/bin", and "/vid" gives "/" rather than an empty string.
  return slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
}

std::string ExecutableFileName() {
  std::string path = ExecutablePath();
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::optional<UniqueFd> CreateNewFile(const std::string& path, mode_t mode, std::string* error) {
  // O_EXCL with O_CREAT fails with EEXIST when anything, a link included, already has the name.
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  if (!fd) {
    const int err = errno;
    if (error) *error = path + ": " + std::strerror(err);
    errno = err;  // CreateUniqueFile tells a taken name from other failures by it
    return std::nullopt;
  }
  // The umask narrows open's mode. fchmod then sets exactly `mode`, and a file whose mode cannot
  // be set is removed again.
  if (::fchmod(fd.get(), mode) != 0) {
    if (error) *error = path + ": " + std::strerror(errno);
    ::unlink(path.c_str());
    return std::nullopt;
  }
  return fd;
}

std::optional<NewFile> CreateUniqueFile(const std::string& directory, std::string_view prefix,
                                        std::string_view suffix, mode_t mode, std::string* error) {
  std::random_device seed;
  std::mt19937_64 random(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    char hex[17];
    // The low 32 bits as eight hex digits: prefix "v-" and suffix ".tmp" give names like
    // directory/v-00c3f1a2.tmp.
    std::snprintf(hex, sizeof hex, "%08llx", static_cast<unsigned long long>(random() & 0xFFFFFFFF));
    std::string path = directory + "/" + std::string(prefix) + hex + std::string(suffix);
    std::string why;
    auto fd = CreateNewFile(path, mode, &why);
    if (fd) return NewFile{path, std::move(*fd)};
    // Only a taken name is retried. Any other failure ends the search with its message, and 100
    // taken names in a row end it too.
    if (errno != EEXIST) {
      if (error) *error = why;
      return std::nullopt;
    }
  }
  if (error) *error = "no free file name in " + directory;
  return std::nullopt;
}

}  // namespace vidmora::platform
