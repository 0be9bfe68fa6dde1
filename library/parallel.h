#pragma once
// The worker pool of the batch work: one call per item, spread over threads.
#include <cstddef>
#include <functional>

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

}  // namespace quendrova::library
