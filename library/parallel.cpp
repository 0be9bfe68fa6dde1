#include "library/parallel.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <utility>
#include <thread>
#include <vector>

namespace quendrova::library {

std::size_t usableCores() {
  // Fewer than the machine's under taskset or a container's CPU set.
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<std::size_t>(count);
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

void forEachParallel(std::size_t count, const std::function<void(std::size_t)>& work, std::size_t maxThreads,
                     std::size_t perThread) {
  const std::size_t cores = maxThreads ? maxThreads : usableCores();
  // Few items are not worth a thread.
  const std::size_t threads = std::min(cores, (count + perThread - 1) / std::max<std::size_t>(perThread, 1));
  if (threads <= 1) {
    for (std::size_t i = 0; i < count; ++i) work(i);
    return;
  }
  std::atomic<std::size_t> next{0};
  std::exception_ptr failure;
  std::mutex failureMutex;
  const auto run = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < count;) {
      try {
        work(i);
      } catch (...) {
        std::lock_guard<std::mutex> lock(failureMutex);
        if (!failure) failure = std::current_exception();
      }
    }
  };
  std::vector<std::thread> pool;
  // A thread that cannot be started (a process limit, no memory for its
  // stack) leaves its share to the others, down to the calling thread alone.
  try {
    pool.reserve(threads - 1);
    for (std::size_t t = 1; t < threads; ++t) pool.emplace_back(run);
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
  run();
  for (std::thread& t : pool) t.join();
  if (failure) std::rethrow_exception(failure);
}

WorkQueue::WorkQueue(std::size_t threads, Descriptors descriptors) {
  const std::size_t count = threads ? threads : usableCores();
  try {
    threads_.reserve(count);
    for (std::size_t t = 0; t < count; ++t)
      threads_.emplace_back([this, descriptors] {
#ifdef __linux__
        // Where it cannot be had, the shared table only costs time.
        if (descriptors == Descriptors::PerThread) ::unshare(CLONE_FILES);
#else
        (void)descriptors;
#endif
        run(false);
      });
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
}

WorkQueue::~WorkQueue() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    pieces_.clear();
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void WorkQueue::push(std::function<void()> work) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    pieces_.push_back(std::move(work));
  }
  wake_.notify_one();
  idle_.notify_one();  // finish helps with what a running piece hands on
}

void WorkQueue::finish() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    idle_.wait(lock, [&] { return !pieces_.empty() || running_ == 0; });
    if (pieces_.empty()) break;
    lock.unlock();
    run(true);
    lock.lock();
  }
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

void WorkQueue::release() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
}

void WorkQueue::run(bool untilEmpty) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (untilEmpty && pieces_.empty()) return;
    wake_.wait(lock, [&] { return stop_ || !pieces_.empty(); });
    if (stop_ && !untilEmpty) return;
    // The newest first: a folder's pieces follow it while its files are warm.
    std::function<void()> work = std::move(pieces_.back());
    pieces_.pop_back();
    ++running_;
    lock.unlock();
    try {
      work();
    } catch (...) {
      lock.lock();
      if (!failure_) failure_ = std::current_exception();
      lock.unlock();
    }
    lock.lock();
    --running_;
    if (pieces_.empty() && running_ == 0) idle_.notify_all();
  }
}

}  // namespace quendrova::library
