#include "platform/tcp_client.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "base/unique_fd.h"

namespace vidmora::platform {

// What Send needs from any thread: the socket, guarded by one mutex, so a
// close on the UI thread cannot pull it away in the middle of a send.
struct TcpClient::Shared {
  std::mutex mutex;
  UniqueFd fd;
  bool connected = false;
  std::uint64_t connection = 0;  // counts connects, to tell an old socket from a new one
};

namespace {

using Clock = std::chrono::steady_clock;

int MillisecondsLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// One non-blocking connect attempt, waited for until the deadline.
UniqueFd ConnectOne(const addrinfo& ai, Clock::time_point deadline, std::string* why, int* code) {
  UniqueFd fd(::socket(ai.ai_family, ai.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai.ai_protocol));
  if (!fd) {
    *code = errno;
    *why = std::strerror(*code);
    return {};
  }
  if (::connect(fd.get(), ai.ai_addr, ai.ai_addrlen) == 0) return fd;
  if (errno != EINPROGRESS) {
    *code = errno;
    *why = std::strerror(*code);
    return {};
  }
  pollfd p{fd.get(), POLLOUT, 0};
  int n;
  do {
    n = ::poll(&p, 1, MillisecondsLeft(deadline));
  } while (n < 0 && errno == EINTR);
  if (n == 0) {
    *code = ETIMEDOUT;
    *why = "timed out";
    return {};
  }
  int err = 0;
  socklen_t len = sizeof err;
  ::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &err, &len);
  if (n < 0 || err != 0) {
    *code = n < 0 ? errno : err;
    *why = std::strerror(*code);
    return {};
  }
  return fd;
}

}  // namespace

TcpClient::TcpClient(EventLoop& loop) : loop_(loop), shared_(std::make_shared<Shared>()) {}

TcpClient::~TcpClient() { Close(); }

void TcpClient::SetDataHandler(std::function<void(std::string)> handler) { on_data_ = std::move(handler); }
void TcpClient::SetClosedHandler(std::function<void()> handler) { on_closed_ = std::move(handler); }

bool TcpClient::Connect(const std::string& host, std::uint16_t port,
                        std::chrono::milliseconds timeout, std::string* error) {
  Close();
  UniqueFd fd = ConnectSocket(host, port, timeout, error);
  if (!fd) return false;
  Adopt(std::move(fd));
  return true;
}

UniqueFd TcpClient::ConnectSocket(const std::string& host, std::uint16_t port,
                                  std::chrono::milliseconds timeout, std::string* error, int* error_number) {
  int code = 0;
  if (!error_number) error_number = &code;
  *error_number = 0;
  const auto deadline = Clock::now() + timeout;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_ADDRCONFIG;
  addrinfo* list = nullptr;
  const std::string service = std::to_string(port);
  int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
  if (rc != 0) {
    if (error) *error = host + ": " + ::gai_strerror(rc);
    *error_number = EHOSTUNREACH;
    return {};
  }
  std::string why = "no address";
  *error_number = EADDRNOTAVAIL;
  UniqueFd fd;
  for (addrinfo* ai = list; ai && !fd; ai = ai->ai_next) {
    fd = ConnectOne(*ai, deadline, &why, error_number);
    if (MillisecondsLeft(deadline) == 0 && !fd) break;
  }
  ::freeaddrinfo(list);
  if (!fd) {
    if (error) *error = host + ":" + service + ": " + why;
    return {};
  }
  // A refused NODELAY only delays small sends a little; the link works either way.
  int one = 1;
  ::setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

void TcpClient::Adopt(UniqueFd fd) {
  Close();
  const int raw = fd.get();
  {
    std::lock_guard lock(shared_->mutex);
    shared_->fd = std::move(fd);
    shared_->connected = true;
    ++shared_->connection;
  }
  watch_ = loop_.WatchFd(raw, kFdReadable, [this](unsigned bits) { OnReadable(bits); });
}

bool TcpClient::Connected() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->connected;
}

bool TcpClient::Send(std::string_view bytes) {
  std::lock_guard lock(shared_->mutex);
  if (!shared_->connected) return false;
  while (!bytes.empty()) {
    ssize_t n = ::send(shared_->fd.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n >= 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      // The socket is non-blocking for the loop's sake; a full send buffer
      // waits here (bounded) instead of dropping the rest of the message.
      pollfd p{shared_->fd.get(), POLLOUT, 0};
      if (::poll(&p, 1, 10000) <= 0) return false;
      continue;
    }
    return false;
  }
  return true;
}

void TcpClient::Close() {
  if (watch_) {
    loop_.UnwatchFd(watch_);
    watch_ = 0;
  }
  std::lock_guard lock(shared_->mutex);
  shared_->connected = false;
  shared_->fd.reset();
}

void TcpClient::OnReadable(unsigned bits) {
  std::string arrival;
  bool closed = false;
  std::uint64_t connection;
  {
    std::lock_guard lock(shared_->mutex);
    if (!shared_->connected) return;
    connection = shared_->connection;
    char buffer[4096];
    for (;;) {
      ssize_t n = ::recv(shared_->fd.get(), buffer, sizeof buffer, 0);
      if (n > 0) {
        arrival.append(buffer, static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      closed = true;  // orderly close (0) or a failed connection
      break;
    }
  }
  // The handlers may close or reconnect this client: call them last.
  if (!arrival.empty() && on_data_) on_data_(std::move(arrival));
  if (closed) {
    {
      std::lock_guard lock(shared_->mutex);
      // The data handler closed or replaced the connection: nothing to report.
      if (!shared_->connected || shared_->connection != connection) return;
    }
    Close();
    if (on_closed_) on_closed_();
  }
}

}  // namespace vidmora::platform
