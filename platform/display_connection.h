// The program's connection to the X server, tied to the UI event loop: it
// reads X events when the connection is readable, turns them into window
// messages, and paints when nothing else is pending.
//
// Thread contract: UI thread only. Open it after the EventLoop and close it
// (destroy it) before the loop; windows must be destroyed before it.
//
// A lost connection (the X server went away) does not end the process from
// inside Xlib: the connection is marked lost, the lost handler runs (by
// default it quits the loop with exit code 1), and every later window call
// does nothing.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/event_loop.h"

namespace vidmora::platform {

class DisplayConnection {
 public:
  // `display_name` nullptr means $DISPLAY.
  static std::unique_ptr<DisplayConnection> Open(EventLoop& loop, std::string* error = nullptr,
                                                 const char* display_name = nullptr);
  ~DisplayConnection();
  DisplayConnection(const DisplayConnection&) = delete;
  DisplayConnection& operator=(const DisplayConnection&) = delete;

  // The open connection, or nullptr.
  static DisplayConnection* Get();

  bool Lost() const;
  void SetLostHandler(std::function<void()> handler);
  // Sends buffered requests; Sync also waits until the server handled them.
  void Flush();
  void Sync();
  // Whether a window manager runs (EWMH _NET_SUPPORTING_WM_CHECK).
  bool HasWindowManager() const;

  // Double-click limits: the desktop's when it publishes them, else 500 ms
  // and 4 pixels each way.
  unsigned DoubleClickTimeMs() const;
  int DoubleClickDistance() const;
  void SetDoubleClickLimits(unsigned time_ms, int distance);

  struct Impl;
  Impl& impl() { return *impl_; }

 private:
  DisplayConnection();
  std::unique_ptr<Impl> impl_;
};

}  // namespace vidmora::platform
