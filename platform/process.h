// Child processes started from an argv array (never through a shell), pipes
// for their standard handles, a snapshot of running processes and ending
// processes by name.
//
// Thread contract. Pipe ends are plain fds: one thread may read an end while
// another writes the other end. `SpawnProcess` may be called from any thread,
// but a child set to die with its parent is tied to the *thread* that started
// it (the kernel's parent-death signal follows the forking thread), so start
// long-lived children from the UI thread, which lives as long as the program.
// A `Process` object belongs to one thread at a time.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/unique_fd.h"

namespace vidmora::platform {

// An anonymous pipe. Both ends are close-on-exec: a child gets an end only
// as one of its standard handles, so the pipes can outlive many children.
struct Pipe {
  UniqueFd read;
  UniqueFd write;
  static std::optional<Pipe> Create(std::string* error = nullptr);
};

// Writes all of `bytes` with as few write calls as the pipe allows (one for
// up to the pipe's atomic size, 4096 bytes); false on error (e.g. no reader).
bool WriteAll(int fd, std::string_view bytes);

struct SpawnOptions {
  int stdin_fd = -1;   // -1: /dev/null
  int stdout_fd = -1;  // -1: our own standard output
  int stderr_fd = -1;  // -1: our own standard error
  bool die_with_parent = true;  // the child gets SIGKILL when its parent thread ends
  // The child leads a process group of its own, so that it and everything it
  // starts can be ended together (kill of the negative group id).
  bool new_process_group = false;
  // The child leads a session of its own (setsid): no terminal's hang-up or
  // group signal reaches it. Takes the place of new_process_group.
  bool new_session = false;
  // "NAME=value" entries added to (or replacing those of) our environment.
  std::vector<std::string> environment;
};

// A started child. Ending the object ends the child (SIGKILL) when it still
// runs, and reaps it; `Release` gives that duty up.
class Process {
 public:
  Process() = default;
  ~Process();
  Process(Process&& other) noexcept;
  Process& operator=(Process&& other) noexcept;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  pid_t Pid() const { return pid_; }
  bool Valid() const { return pid_ > 0; }
  // Ends the child at once (as TerminateProcess does); answers whether the
  // signal was delivered.
  bool Kill(int signal_number = 9);
  // The exit status when it has ended (128 + signal for a killed child),
  // without waiting.
  std::optional<int> TryWait();
  int Wait();
  bool Running();
  // Forget the child without ending it.
  pid_t Release();

 private:
  friend std::optional<Process> SpawnProcess(const std::vector<std::string>&, const SpawnOptions&,
                                             std::string*);
  explicit Process(pid_t pid) : pid_(pid) {}
  void Reset();
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// Starts argv[0] (searched with FindOnPath when it has no "/") with argv. A missing
// or unstartable program is reported (nullopt and the reason), not a crash.
std::optional<Process> SpawnProcess(const std::vector<std::string>& argv,
                                    const SpawnOptions& options = {},
                                    std::string* error = nullptr);

struct ProcessInfo {
  pid_t pid = 0;
  std::string exe_name;  // the executable's file name, e.g. "vplayer"
  uid_t uid = 0;         // real user id of the owner
};

// Every process visible in /proc. The executable name comes from the
// /proc/<pid>/exe link, or, where that cannot be read (other users'
// processes), from the command line's first word or the kernel's short name.
std::vector<ProcessInfo> RunningProcesses();

struct EndByNameResult {
  int ended = 0;             // processes signalled
  bool self_matched = false;  // our own process has the name (it is never signalled)
};

// A pidfd for the process: it stays bound to that process even when the
// number is reused after the process has been reaped. Invalid when the
// process is gone or the kernel has no pidfds.
UniqueFd OpenPidFd(pid_t pid);

// Ends (SIGKILL) every process of ours (same real user id) whose executable
// file name equals `exe_name`, ignoring letter case. Processes of other users
// are never touched. The calling process itself is skipped and reported, so
// the caller can end itself in order. Each process is held by a pidfd while
// its name and owner are read again and while it is signalled, so a number
// reused between the scan and the signal never hits another process.
EndByNameResult EndProcessesByName(std::string_view exe_name);

}  // namespace vidmora::platform
