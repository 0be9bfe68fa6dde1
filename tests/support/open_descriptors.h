#pragma once
// The process's open descriptors, for tests that check none is left open
// (POSIX systems with /proc).
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <iterator>
#include <thread>

inline std::size_t openDescriptors() {
  return static_cast<std::size_t>(
      std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator{}));
}

// The open descriptors once their count falls to expected, or after 5 s.
// Threads end after the work that started them returns, and a sanitizer's
// runtime opens a pipe for a moment while a thread ends: a descriptor left
// open stays.
inline std::size_t openDescriptorsSettledTo(std::size_t expected) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  std::size_t open = openDescriptors();
  while (open > expected && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    open = openDescriptors();
  }
  return open;
}
