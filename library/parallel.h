#pragma once
// The worker pool of the batch work: one call per item, spread over threads.
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quendrova::library {

// The cores this process may run on (its CPU affinity), at least 1.
std::size_t usableCores();

// Runs work(i) for i in [0, count) on up to threads threads (0: the cores
// this process may run on), one thread for every perThread items. An
// exception from work is rethrown (the first one) after all items have run.
// Threads that cannot be started only make it slower: at worst the calling
// thread runs every item itself.
void forEachParallel(std::size_t count, const std::function<void(std::size_t)>& work, std::size_t threads = 0,
                     std::size_t perThread = 32);

// Whether the threads of a WorkQueue share the process's table of file
// descriptors, as threads do, or each works with a copy of it made when it
// starts (Linux; elsewhere they share it). Every open and close takes the
// table's lock, and many threads that open and close files wait on one
// another for it. In a copy, a descriptor that another thread opens later is
// not there, and one that another thread closes stays open until the queue
// ends: for work that opens and closes its own files only.
enum class Descriptors { Shared, PerThread };

// Work handed to threads one piece at a time while the caller goes on making
// more (a walk that hands on each folder it has listed). Pieces run in no
// particular order, each once; a piece may push more.
class WorkQueue {
 public:
  // threads: 0 for the cores this process may run on. Threads that cannot be
  // started leave their share to the others and to finish(). Pieces that
  // finish() runs use the caller's descriptors.
  explicit WorkQueue(std::size_t threads = 0, Descriptors descriptors = Descriptors::Shared);
  // Waits for the pieces under way; drops the ones not begun.
  ~WorkQueue();
  WorkQueue(const WorkQueue&) = delete;
  WorkQueue& operator=(const WorkQueue&) = delete;

  void push(std::function<void()> work);

  // Runs what is left on the calling thread too and returns once every piece
  // has run; rethrows the first exception of a piece.
  void finish();

  // After finish: lets the threads end while the caller goes on, so that the
  // destructor mostly finds them gone. Pieces pushed later run only in finish.
  void release();

 private:
  void run(bool untilEmpty);

  std::mutex mutex_;
  std::condition_variable wake_;  // for the threads
  std::condition_variable idle_;  // for finish
  std::vector<std::function<void()>> pieces_;
  std::size_t running_ = 0;
  bool stop_ = false;
  std::exception_ptr failure_;
  std::vector<std::thread> threads_;
};

}  // namespace quendrova::library
