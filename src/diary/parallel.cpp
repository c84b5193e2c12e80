#include "diary/parallel.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace penwick {

namespace {

constexpr size_t kChunk = 8;
constexpr size_t kMaxThreads = 8;

// Set on the helpers: work done there runs its own passes alone, never waiting for the helpers
// from inside one of them.
thread_local bool onHelper = false;

// Takes chunks of a pass until none is left.
void TakeChunks(std::atomic<size_t>& next, size_t count, const std::function<void(size_t)>& work) {
  for (size_t start; (start = next.fetch_add(kChunk)) < count;)
    for (size_t i = start; i < std::min(count, start + kChunk); ++i) work(i);
}

// Helper threads made once, the first time a pass wants them, and kept for the rest of the run:
// between passes they sleep on a condition, so an idle program neither uses a core nor wakes.
// One pass at a time; the caller always works too, so a pass ends even when no helper comes.
class Helpers {
 public:
  // The run's helpers. Never destroyed: at exit they are still asleep, and nothing they use goes
  // away under them.
  static Helpers& Get() {
    static Helpers* helpers = new Helpers();
    return *helpers;
  }

  // Runs a pass with up to wanted helpers beside the caller. False, and nothing done, when
  // another pass is under way (or this is a child process, which has no helpers): the caller
  // then does the work alone.
  bool Run(size_t count, size_t wanted, const std::function<void(size_t)>& work) {
    if (getpid() != owner_) return false;
    bool idle = false;
    if (!running_.compare_exchange_strong(idle, true)) return false;
    std::unique_lock<std::mutex> lock(mutex_);
    try {
      for (; threads_ < wanted; ++threads_) std::thread([this] { Serve(); }).detach();
    } catch (const std::system_error&) {
      wanted = threads_;  // the system has no more threads to give: the pass makes do
    }
    work_ = &work;
    count_ = count;
    next_.store(0);
    wanted_ = wanted;
    ++generation_;
    lock.unlock();
    wake_.notify_all();
    TakeChunks(next_, count, work);
    lock.lock();
    // A helper that wakes from now on stays out of this pass; those inside it finish first.
    wanted_ = 0;
    done_.wait(lock, [&] { return joined_ == 0; });
    work_ = nullptr;
    running_.store(false);
    return true;
  }

 private:
  Helpers() : owner_(getpid()) {}

  void Serve() {
    onHelper = true;
    uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return generation_ != seen; });
      seen = generation_;
      if (wanted_ == 0) continue;
      --wanted_;
      ++joined_;
      const std::function<void(size_t)>* work = work_;
      const size_t count = count_;
      lock.unlock();
      TakeChunks(next_, count, *work);
      lock.lock();
      if (--joined_ == 0) done_.notify_all();
    }
  }

  const pid_t owner_;
  std::atomic<bool> running_{false};  // a pass is under way
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  size_t threads_ = 0;
  uint64_t generation_ = 0;
  const std::function<void(size_t)>* work_ = nullptr;
  size_t count_ = 0, wanted_ = 0, joined_ = 0;
  std::atomic<size_t> next_{0};
};

}  // namespace

void ForEachIndex(size_t count, const std::function<void(size_t i)>& work) {
  constexpr size_t kMinPerThread = 32;
  const size_t cores = std::max(1u, std::thread::hardware_concurrency());
  const size_t threads = std::min({cores, kMaxThreads, count / kMinPerThread});
  if (threads > 1 && !onHelper && Helpers::Get().Run(count, threads - 1, work)) return;
  for (size_t i = 0; i < count; ++i) work(i);
}

}  // namespace penwick
