// Posting and sending messages across threads.

#include <condition_variable>
#include <mutex>

#include "platform/event_loop.h"
#include "platform/window.h"

namespace vidmora::platform {

namespace {

// The answer a sending thread waits for. Whoever drops the request without
// running it (a destroyed loop) answers 0, so the sender never waits forever.
struct PendingAnswer {
  std::mutex mutex;
  std::condition_variable ready;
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
  ~AnswerGuard() {
    if (answer) answer->Finish(0);
  }
};

}  // namespace

bool PostMessage(WindowHandle handle, Message message, WParam wparam, LParam lparam) {
  return PostToUiThread([handle, message, wparam, lparam] {
    if (Window* w = Window::FromHandle(handle)) w->Send(message, wparam, lparam);
  });
}

LResult SendMessage(WindowHandle handle, Message message, WParam wparam, LParam lparam) {
  EventLoop* loop = EventLoop::Current();
  if (!loop) return 0;
  if (loop->IsLoopThread()) {
    Window* w = Window::FromHandle(handle);
    return w ? w->Send(message, wparam, lparam) : 0;
  }
  auto answer = std::make_shared<PendingAnswer>();
  auto guard = std::make_shared<AnswerGuard>(AnswerGuard{answer});
  bool posted = PostToUiThread([guard, handle, message, wparam, lparam] {
    LResult result = 0;
    if (Window* w = Window::FromHandle(handle)) result = w->Send(message, wparam, lparam);
    guard->answer->Finish(result);
  });
  guard.reset();  // from now on only the queued task holds it
  if (!posted) return 0;
  std::unique_lock lock(answer->mutex);
  answer->ready.wait(lock, [&] { return answer->done; });
  return answer->result;
}

}  // namespace vidmora::platform
