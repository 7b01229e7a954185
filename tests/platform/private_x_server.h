// An X server of the test's own. Tests that drive the pointer and the
// keyboard through XTEST must not share a server with tests running beside
// them (ctest runs several at once), so each such test starts its own Xvfb.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "platform/path_lookup.h"
#include "platform/process.h"

namespace vidmora::platform::testing {

class PrivateXServer {
 public:
  // Answers false when Xvfb is missing or did not come up.
  bool Start(const std::string& screen = "1280x1024x24") {
    if (!FindOnPath("Xvfb")) return false;
    auto pipe = Pipe::Create();
    if (!pipe) return false;
    // Xvfb reports every display number it found taken while searching.
    UniqueFd quiet(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    SpawnOptions options;
    options.stdout_fd = pipe->write.get();
    options.stderr_fd = quiet.get();
    auto child = SpawnProcess({"Xvfb", "-displayfd", "1", "-screen", "0", screen, "-nolisten",
                               "tcp", "-noreset"},
                              options);
    pipe->write.reset();
    if (!child) return false;
    std::string number;
    pollfd p{pipe->read.get(), POLLIN, 0};
    while (number.find('\n') == std::string::npos && ::poll(&p, 1, 10000) > 0) {
      char buf[16];
      ssize_t n = ::read(pipe->read.get(), buf, sizeof buf);
      if (n <= 0) break;
      number.append(buf, static_cast<std::size_t>(n));
    }
    if (number.find('\n') == std::string::npos) return false;
    number.resize(number.find('\n'));
    name_ = ":" + number;
    process_ = std::move(*child);
    return true;
  }
  const std::string& Name() const { return name_; }
  Process& process() { return process_; }

 private:
  std::string name_;
  Process process_;  // ends the server with the test
};

}  // namespace vidmora::platform::testing
