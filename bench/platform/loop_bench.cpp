// How fast work crosses into the UI thread: the latency of a task posted from
// another thread, the cost of posting on the loop thread itself, and a
// SendMessage round trip from a worker (needs an X display; skipped without).
//
//   build/bench/platform/bench_platform_loop

#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

#include "platform/display_connection.h"
#include "platform/event_loop.h"
#include "platform/window.h"

using namespace vidmora::platform;

namespace {

// Post from this thread to a loop that sleeps in poll() on its own thread,
// and wait until the task has run there: the full wake-up path.
void BM_PostedTaskLatency(benchmark::State& state) {
  std::atomic<EventLoop*> loop{nullptr};
  std::thread ui([&] {
    EventLoop l;
    loop = &l;
    l.Run();
    loop = nullptr;
  });
  while (!loop) std::this_thread::yield();
  std::atomic<std::uint64_t> ran{0};
  std::uint64_t expected = 0;
  for (auto _ : state) {
    ++expected;
    loop.load()->Post([&] { ran.fetch_add(1, std::memory_order_release); });
    while (ran.load(std::memory_order_acquire) != expected) {
    }
  }
  loop.load()->Quit();
  ui.join();
}
BENCHMARK(BM_PostedTaskLatency)->UseRealTime();

// Post a batch on the loop thread and run it.
void BM_PostAndRunOnTheLoopThread(benchmark::State& state) {
  EventLoop loop;
  const int batch = static_cast<int>(state.range(0));
  int count = 0;
  for (auto _ : state) {
    for (int i = 0; i < batch; ++i) loop.Post([&] { ++count; });
    loop.ProcessPending();
  }
  state.SetItemsProcessed(state.iterations() * batch);
  benchmark::DoNotOptimize(count);
}
BENCHMARK(BM_PostAndRunOnTheLoopThread)->Arg(1)->Arg(100);

// A worker sends a message to a window and waits for the UI thread's answer.
void BM_SendMessageFromWorker(benchmark::State& state) {
  EventLoop loop;
  auto display = DisplayConnection::Open(loop);
  if (!display) {
    state.SkipWithError("no X display");
    return;
  }
  WindowOptions o;
  o.procedure = [](Window& w, Message m, WParam wp, LParam lp) -> LResult {
    return m == WM_USER ? static_cast<LResult>(wp + 1) : DefaultWindowProcedure(w, m, wp, lp);
  };
  auto window = Window::Create(o);
  const WindowHandle handle = window->Handle();
  std::atomic<bool> done{false};
  std::jthread worker([&] {
    for (auto _ : state) benchmark::DoNotOptimize(SendMessage(handle, WM_USER, 1, 0));
    done = true;
    loop.Quit();
  });
  loop.Run();
  worker.join();
  window.reset();
}
BENCHMARK(BM_SendMessageFromWorker)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
