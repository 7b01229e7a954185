/*
 * Starts child programs with fork and execve, setting up the child's parent tie, group, standard
 * handles and signal state in between. A close-on-exec report pipe tells SpawnProcess whether exec
 * worked: it reads end-of-file on success, or a ChildFailure naming the failed step and its errno.
 * Process owns the pid and caches the decoded exit status, so a child is reaped at most once and
 * never signalled after that. The process list reads /proc, and EndProcessesByName re-checks each
 * match through a pidfd before killing it.
 */
#include "platform/process.h"

#include "platform/path_lookup.h"
#include "text/letter_case.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

// The program's own environment, copied into each child's environment below.
extern char** environ;

namespace vidmora::platform {

std::optional<Pipe> Pipe::Create(std::string* error) {
  int fds[2];
  // Both ends get close-on-exec in the same call that makes them, so a child forked by another
  // thread in the meantime does not inherit them.
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    if (error) *error = std::string("pipe: ") + std::strerror(errno);
    return std::nullopt;
  }
  return Pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

// Short writes are continued from where they stopped, and EINTR is retried; any other error gives
// false with part of the bytes possibly written.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

namespace {

// What the child writes to the report pipe when it cannot become the program.
enum class ChildStep : int { kTieToParent, kRedirect, kExec, kGroup };
struct ChildFailure {
  ChildStep step;
  int error;
};

}  // namespace

std::optional<Process> SpawnProcess(const std::vector<std::string>& argv,
                                    const SpawnOptions& options, std::string* error) {
  auto fail = [error](std::string why) -> std::optional<Process> {
    if (error) *error = std::move(why);
    return std::nullopt;
  };
  // An empty argv or empty program name is refused before anything is looked up or forked.
  if (argv.empty() || argv[0].empty()) return fail("no program given");
  // A name with a "/" is a path of its own; a bare name is looked up.
  std::string path = argv[0];
  if (path.find('/') == std::string::npos) {
    auto found = FindOnPath(path);
    if (!found) return fail("program not found: " + argv[0]);
    path = std::move(*found);
  }

  // Everything the child needs is made before fork: after it, only
  // async-signal-safe calls are allowed in the child.
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> env;
  // Entries from options go first, then every inherited entry whose name they do not set;
  // duplicates inside options are all kept.
  for (const auto& e : options.environment) env.push_back(const_cast<char*>(e.c_str()));
  for (char** e = environ; *e; ++e) {
    std::string_view entry(*e);
    // The name keeps its "=", so "PATH=/usr/bin" gives "PATH=", which "PATH=/opt" replaces but
    // "PATHX=1" does not. An entry without "=" gives npos + 1 = 0, an empty name, and is kept.
    const std::string_view name = entry.substr(0, entry.find('=') + 1);
    bool replaced = !name.empty() && std::any_of(options.environment.begin(), options.environment.end(),
                                [&](const std::string& o) { return o.starts_with(name); });
    if (!replaced) env.push_back(*e);
  }
  env.push_back(nullptr);
  UniqueFd null_fd;
  // Only stdin gets a /dev/null fallback; a negative stdout_fd or stderr_fd leaves the inherited
  // handle in place.
  if (options.stdin_fd < 0) {
    null_fd.reset(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (!null_fd) return fail(std::string("/dev/null: ") + std::strerror(errno));
  }
  // On a successful execve the kernel closes the child's write end, so the parent's read sees
  // end-of-file; only a failure writes anything.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return fail(std::string("pipe: ") + std::strerror(errno));
  UniqueFd report_read(report[0]), report_write(report[1]);
  // Taken before fork so the child can tell whether its parent died before the death signal was
  // armed.
  const pid_t parent = ::getpid();
  const int sources[3] = {options.stdin_fd >= 0 ? options.stdin_fd : null_fd.get(),
                          options.stdout_fd, options.stderr_fd};

  pid_t pid = ::fork();
  if (pid < 0) return fail(std::string("fork: ") + std::strerror(errno));
  if (pid == 0) {
    // A failure before exec is reported through the report pipe as the step
    // that failed and its errno; nothing else may be called here.
    auto give_up = [&](ChildStep step) {
      const ChildFailure failure{step, errno};
      [[maybe_unused]] ssize_t n = ::write(report_write.get(), &failure, sizeof failure);
      ::_exit(127);
    };
    if (options.die_with_parent) {
      // A child that cannot be tied to us would outlive us: not started.
      if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) give_up(ChildStep::kTieToParent);
      // The parent may have ended between fork and prctl, in which case no death signal will ever
      // come.
      if (::getppid() != parent) ::_exit(127);  // the parent is already gone
    }
    if (options.new_session) {
      if (::setsid() < 0) give_up(ChildStep::kGroup);
    } else if (options.new_process_group && ::setpgid(0, 0) != 0) {
      give_up(ChildStep::kGroup);
    }
    // Move the sources out of the way first, so that one standard handle
    // cannot overwrite another's source.
    int moved[3];
    for (int i = 0; i < 3; ++i) {
      // Copies go to fd 10 or above first. With stdin_fd 1 and stdout_fd 0, dup2 onto 0 would
      // otherwise destroy source 0 before it is copied to 1.
      moved[i] = sources[i] >= 0 ? ::fcntl(sources[i], F_DUPFD_CLOEXEC, 10) : -1;
      if (sources[i] >= 0 && moved[i] < 0) give_up(ChildStep::kRedirect);
    }
    for (int i = 0; i < 3; ++i) {
      // dup2 clears close-on-exec on the copy.
      if (moved[i] >= 0 && ::dup2(moved[i], i) < 0) give_up(ChildStep::kRedirect);
    }
    // execve keeps the signal mask and ignored dispositions, so a blocked mask or ignored SIGPIPE
    // from this program is cleared here.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    ::sigaction(SIGPIPE, &dfl, nullptr);
    ::execve(path.c_str(), args.data(), env.data());
    // execve returns only on failure.
    give_up(ChildStep::kExec);
  }
  // The parent's copy of the write end must close, or the read below would never see end-of-file.
  report_write.reset();
  ChildFailure failure{};
  ssize_t n;
  // Blocks until the child has exec'd (0 bytes) or reported a failure.
  do {
    n = ::read(report_read.get(), &failure, sizeof failure);
  } while (n < 0 && errno == EINTR);
  Process process(pid);
  // The failed child has exited with 127; it is reaped here before the error is returned.
  if (n > 0) {
    process.Wait();
    const char* what = failure.step == ChildStep::kRedirect      ? "cannot redirect the standard handles of "
                       : failure.step == ChildStep::kTieToParent ? "cannot tie to this process the life of "
                       : failure.step == ChildStep::kGroup       ? "cannot give a process group of its own to "
                                                                 : "cannot start ";
    return fail(what + path + ": " + std::strerror(failure.error));
  }
  return process;
}

Process::~Process() { Reset(); }

// The moved-from object is left with pid -1, so its destructor neither kills nor waits.
Process::Process(Process&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), status_(std::exchange(other.status_, std::nullopt)) {}

Process& Process::operator=(Process&& other) noexcept {
  if (this != &other) {
    // The child this object held so far is killed and reaped before the other's is taken.
    Reset();
    pid_ = std::exchange(other.pid_, -1);
    status_ = std::exchange(other.status_, std::nullopt);
  }
  return *this;
}

void Process::Reset() {
  // A cached status means the child is already reaped; its number may belong to someone else now,
  // so it is not signalled.
  if (pid_ > 0 && !status_) {
    ::kill(pid_, SIGKILL);
    Wait();
  }
  pid_ = -1;
  status_.reset();
}

// False once reaped, so a reused pid is never signalled through this object.
bool Process::Kill(int signal_number) {
  if (pid_ <= 0 || status_) return false;
  return ::kill(pid_, signal_number) == 0;
}

namespace {

// Exit 3 gives 3, death by SIGKILL (9) gives 137; any other state gives -1.
int DecodeStatus(int raw) {
  if (WIFEXITED(raw)) return WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
  return -1;
}

}  // namespace

// With WNOHANG, waitpid returns 0 while the child runs, and an error returns -1; both leave the
// status empty.
std::optional<int> Process::TryWait() {
  if (status_ || pid_ <= 0) return status_;
  int raw = 0;
  pid_t r = ::waitpid(pid_, &raw, WNOHANG);
  if (r == pid_) status_ = DecodeStatus(raw);
  return status_;
}

// An invalid object answers -1. A waitpid error other than EINTR is stored as -1, so the child
// then counts as ended.
int Process::Wait() {
  if (status_ || pid_ <= 0) return status_.value_or(-1);
  int raw = 0;
  pid_t r;
  do {
    r = ::waitpid(pid_, &raw, 0);
  } while (r < 0 && errno == EINTR);
  status_ = r == pid_ ? DecodeStatus(raw) : -1;
  return *status_;
}

bool Process::Running() { return pid_ > 0 && !TryWait(); }

// Clearing the status and pid leaves the destructor nothing to kill or reap.
pid_t Process::Release() {
  status_.reset();
  return std::exchange(pid_, -1);
}

// --- the process list -------------------------------------------------------

namespace {

std::string BaseName(std::string path) {
  auto slash = path.rfind('/');
  if (slash != std::string::npos) path.erase(0, slash + 1);
  return path;
}

std::optional<uid_t> RealUid(const std::string& proc_dir) {
  std::ifstream status(proc_dir + "/status");
  std::string line;
  while (std::getline(status, line)) {
    // The first field after "Uid:" is the real user id.
    if (line.rfind("Uid:", 0) == 0) {
      std::istringstream fields(line.substr(4));
      long uid;
      if (fields >> uid) return static_cast<uid_t>(uid);
    }
  }
  return std::nullopt;
}

std::string ExeName(const std::string& proc_dir) {
  char target[4096];
  // readlink does not end the text with a NUL, and it fails for processes of other users, which
  // then fall through to cmdline.
  ssize_t n = ::readlink((proc_dir + "/exe").c_str(), target, sizeof target - 1);
  if (n > 0) {
    std::string path(target, static_cast<std::size_t>(n));
    // A replaced or deleted executable still names its process.
    const std::string deleted = " (deleted)";
    // "/usr/bin/vplayer (deleted)" gives "vplayer".
    if (path.size() > deleted.size() && path.ends_with(deleted)) path.resize(path.size() - deleted.size());
    return BaseName(path);
  }
  std::ifstream cmdline(proc_dir + "/cmdline", std::ios::binary);
  std::string first;
  // cmdline is empty for kernel threads, which fall through to comm.
  if (std::getline(cmdline, first, '\0') && !first.empty()) return BaseName(first);
  std::ifstream comm(proc_dir + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

}  // namespace

std::vector<ProcessInfo> RunningProcesses() {
  std::vector<ProcessInfo> list;
  DIR* proc = ::opendir("/proc");
  if (!proc) return list;
  while (dirent* entry = ::readdir(proc)) {
    char* end = nullptr;
    long pid = std::strtol(entry->d_name, &end, 10);
    // Entries that are not wholly a positive number, such as "self", are skipped.
    if (pid <= 0 || *end != '\0') continue;
    const std::string dir = std::string("/proc/") + entry->d_name;
    auto uid = RealUid(dir);
    if (!uid) continue;  // ended meanwhile
    list.push_back({static_cast<pid_t>(pid), ExeName(dir), *uid});
  }
  ::closedir(proc);
  return list;
}

UniqueFd OpenPidFd(pid_t pid) {
  // The raw syscall's -1 on failure becomes the invalid handle.
  return UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
}

EndByNameResult EndProcessesByName(std::string_view exe_name) {
  EndByNameResult result;
  const uid_t me = ::getuid();
  const pid_t self = ::getpid();
  for (const auto& p : RunningProcesses()) {
    // The snapshot is only a first filter; every match is checked again below.
    if (p.uid != me || !EqualIgnoringCase(p.exe_name, exe_name)) continue;
    if (p.pid == self) {
      result.self_matched = true;
      continue;
    }
    // Held by its pidfd, the process is asked again for its name and owner:
    // while the pidfd's process lives, its number names nobody else, and a
    // signal through the pidfd fails once it has gone.
    UniqueFd held = OpenPidFd(p.pid);
    // The process ended between the snapshot and the open.
    if (!held) continue;
    const std::string dir = "/proc/" + std::to_string(p.pid);
    const auto uid = RealUid(dir);
    if (!uid || *uid != me || !EqualIgnoringCase(ExeName(dir), exe_name)) continue;
    // Only signals that the kernel accepted are counted.
    if (::syscall(SYS_pidfd_send_signal, held.get(), SIGKILL, nullptr, 0) == 0) ++result.ended;
  }
  return result;
}

}  // namespace vidmora::platform
