// A TCP client for the server link: a synchronous connect with a time-out,
// sends from any thread, and arrivals delivered on the UI thread.
//
// Thread contract. Construct, connect, close and destroy on the UI thread;
// the data and closed handlers run there, from the UI loop. `Send` may be
// called from any thread at any time: each call writes its bytes as one unit
// (calls from several threads never interleave) and answers false when the
// link is not connected or the write failed.
//
// Framing. On each readable notification the client reads everything that is
// readable at that moment and hands it to the data handler as one arrival:
// two messages that arrived before the read are one arrival, and a message
// that arrives in two pieces at different times is two. When the peer closes
// the connection (or it fails), the closed handler runs once; later sends
// answer false.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/unique_fd.h"
#include "platform/event_loop.h"

namespace vidmora::platform {

class TcpClient {
 public:
  explicit TcpClient(EventLoop& loop);
  ~TcpClient();
  TcpClient(const TcpClient&) = delete;
  TcpClient& operator=(const TcpClient&) = delete;

  void SetDataHandler(std::function<void(std::string bytes)> handler);
  void SetClosedHandler(std::function<void()> handler);

  // Connects to an IPv4 or IPv6 address or a host name; waits at most
  // `timeout`. A refused or unreachable peer answers false with the reason.
  bool Connect(const std::string& host, std::uint16_t port, std::chrono::milliseconds timeout,
               std::string* error = nullptr);
  // The two halves of Connect, so the wait can happen off the UI thread:
  // ConnectSocket may run on any thread and gives a connected non-blocking
  // socket (empty on failure, with the reason and its errno, ECONNREFUSED
  // when nobody listens); Adopt, on the UI thread, makes this client use it.
  static UniqueFd ConnectSocket(const std::string& host, std::uint16_t port,
                                std::chrono::milliseconds timeout, std::string* error = nullptr,
                                int* error_number = nullptr);
  void Adopt(UniqueFd fd);
  bool Connected() const;
  bool Send(std::string_view bytes);
  void Close();

 private:
  struct Shared;
  EventLoop& loop_;
  std::shared_ptr<Shared> shared_;
  WatchId watch_ = 0;
  std::function<void(std::string)> on_data_;
  std::function<void()> on_closed_;
  void OnReadable(unsigned bits);
};

}  // namespace vidmora::platform
