// Posting and sending messages across threads.

#include <condition_variable>
#include <mutex>

#include "platform/event_loop.h"
#include "platform/ui_thread.h"
#include "platform/window.h"

namespace vidmora::platform {

namespace {

// The answer a sending thread waits for. Whoever drops the request without
// running it (a destroyed loop) answers 0, so the sender never waits forever.
struct PendingAnswer {
  std::mutex mutex;
  std::condition_variable_any ready;
  bool done = false;
  LResult result = 0;

  void Finish(LResult value) {
    {
      std::lock_guard lock(mutex);
      if (done) return;
      done = true;
      result = value;
    }
    ready.notify_all();
  }
};

struct AnswerGuard {
  std::shared_ptr<PendingAnswer> answer;
  AnswerGuard() = default;
  AnswerGuard(const AnswerGuard&) = delete;
  AnswerGuard& operator=(const AnswerGuard&) = delete;
  ~AnswerGuard() {
    if (answer) answer->Finish(0);
  }
};

// A message is addressed by its window's handle, which is looked up when the
// message is delivered: a message to a window destroyed meanwhile finds none
// and is dropped there. The messages themselves are posted for the program's
// whole life.
const Lifetime::Weak& WindowMessages() {
  static const Lifetime program;
  static const Lifetime::Weak token = program.Token();
  return token;
}

}  // namespace

bool PostMessage(WindowHandle handle, Message message, WParam wparam, LParam lparam) {
  return PostToUi(WindowMessages(), [handle, message, wparam, lparam] {
    if (Window* w = Window::FromHandle(handle)) w->Send(message, wparam, lparam);
  });
}

namespace {

std::optional<LResult> SendAndWait(WindowHandle handle, Message message, WParam wparam,
                                   LParam lparam, const std::stop_token* stop) {
  EventLoop* loop = EventLoop::Current();
  if (!loop) return 0;
  if (loop->IsLoopThread()) {
    Window* w = Window::FromHandle(handle);
    return w ? w->Send(message, wparam, lparam) : 0;
  }
  auto answer = std::make_shared<PendingAnswer>();
  auto guard = std::make_shared<AnswerGuard>();
  guard->answer = answer;
  bool posted = PostToUi(WindowMessages(), [guard, handle, message, wparam, lparam] {
    LResult result = 0;
    if (Window* w = Window::FromHandle(handle)) result = w->Send(message, wparam, lparam);
    guard->answer->Finish(result);
  });
  guard.reset();  // from now on only the queued task holds it
  if (!posted) return 0;
  std::unique_lock lock(answer->mutex);
  if (stop) {
    if (!answer->ready.wait(lock, *stop, [&] { return answer->done; })) return std::nullopt;
  } else {
    answer->ready.wait(lock, [&] { return answer->done; });
  }
  return answer->result;
}

}  // namespace

LResult SendMessage(WindowHandle handle, Message message, WParam wparam, LParam lparam) {
  return *SendAndWait(handle, message, wparam, lparam, nullptr);
}

std::optional<LResult> SendMessage(WindowHandle handle, Message message, WParam wparam,
                                   LParam lparam, std::stop_token stop) {
  return SendAndWait(handle, message, wparam, lparam, &stop);
}

}  // namespace vidmora::platform
