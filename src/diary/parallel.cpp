#include "diary/parallel.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace penwick {

namespace {

// Shared by the caller and its helpers; a helper that starts only after all the work is
// taken finds nothing to do, and keeps this alive on its own.
struct Pass {
  std::atomic<size_t> next{0};
  std::atomic<int> working{0};
  std::mutex mutex;
  std::condition_variable idle;
};

constexpr size_t kChunk = 8;

// Takes chunks until none is left. The caller counts as working before it takes one, so that
// whoever sees every chunk taken and nobody working knows that all the work is done.
void TakeChunks(Pass& pass, size_t count, const std::function<void(size_t)>& work) {
  for (size_t start; (start = pass.next.fetch_add(kChunk)) < count;)
    for (size_t i = start; i < std::min(count, start + kChunk); ++i) work(i);
}

}  // namespace

void ForEachIndex(size_t count, const std::function<void(size_t i)>& work) {
  constexpr size_t kMinPerThread = 32;
  const size_t cores = std::max(1u, std::thread::hardware_concurrency());
  const size_t threads = std::min({cores, size_t{8}, count / kMinPerThread});
  if (threads <= 1) {
    for (size_t i = 0; i < count; ++i) work(i);
    return;
  }
  // The caller takes its share and the share of any helper that has not started yet: on a busy
  // machine it never waits for a thread to be scheduled, only for chunks already being done.
  auto pass = std::make_shared<Pass>();
  for (size_t t = 1; t < threads; ++t) {
    std::thread([pass, count, &work] {
      pass->working.fetch_add(1);
      // All taken already: the caller may have returned, and work is not touched.
      if (pass->next.load() < count) TakeChunks(*pass, count, work);
      if (pass->working.fetch_sub(1) == 1) {
        std::lock_guard<std::mutex> lock(pass->mutex);
        pass->idle.notify_all();
      }
    }).detach();
  }
  TakeChunks(*pass, count, work);
  std::unique_lock<std::mutex> lock(pass->mutex);
  pass->idle.wait(lock, [&] { return pass->working.load() == 0; });
}

}  // namespace penwick
