// The floor of a folder walk: every folder listed once with getdents64 on
// all the cores, the entries whose names end in ".mtl" in any case printed
// in no particular order. No pattern, no order, no events: what a walk costs
// the kernel and no more.
//
// usage: floor_walk TREE [THREADS]   (default: the cores this process may use)
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

std::mutex mutex;
std::condition_variable wake;
std::vector<std::string> queue;
std::size_t busy = 0;
std::mutex outputMutex;

bool endsInMtl(const char* name, std::size_t length) {
  return length >= 4 && name[length - 4] == '.' && (name[length - 3] | 0x20) == 'm' &&
         (name[length - 2] | 0x20) == 't' && (name[length - 1] | 0x20) == 'l';
}

void walk() {
  std::vector<char> buffer(1 << 20);
  std::string out;
  for (;;) {
    std::string folder;
    {
      std::unique_lock<std::mutex> lock(mutex);
      wake.wait(lock, [] { return !queue.empty() || busy == 0; });
      if (queue.empty()) break;
      folder = std::move(queue.back());
      queue.pop_back();
      ++busy;
    }
    std::vector<std::string> found;
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
      for (;;) {
        const long got = ::syscall(SYS_getdents64, fd, buffer.data(), buffer.size());
        if (got <= 0) break;
        for (long at = 0; at < got;) {
          const char* record = buffer.data() + at;
          unsigned short length;
          std::memcpy(&length, record + 16, sizeof length);
          const unsigned char type = static_cast<unsigned char>(record[18]);
          const char* name = record + 19;
          const std::size_t nameLength = std::strlen(name);
          at += length;
          if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
          if (endsInMtl(name, nameLength)) out.append(folder).append(name, nameLength) += '\n';
          if (type == DT_DIR) found.push_back(folder + name + '/');
        }
      }
      ::close(fd);
    }
    if (out.size() > (1 << 16)) {
      std::lock_guard<std::mutex> lock(outputMutex);
      std::fwrite(out.data(), 1, out.size(), stdout);
      out.clear();
    }
    {
      std::lock_guard<std::mutex> lock(mutex);
      for (auto& f : found) queue.push_back(std::move(f));
      --busy;
    }
    wake.notify_all();
  }
  std::lock_guard<std::mutex> lock(outputMutex);
  std::fwrite(out.data(), 1, out.size(), stdout);
  wake.notify_all();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: floor_walk TREE [THREADS]\n");
    return 2;
  }
  cpu_set_t set;
  CPU_ZERO(&set);
  std::size_t threads = ::sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
  if (argc > 2) threads = std::strtoul(argv[2], nullptr, 10);
  std::string top = argv[1];
  if (top.back() != '/') top += '/';
  queue.push_back(top);
  std::vector<std::thread> pool;
  for (std::size_t t = 0; t < threads; ++t) pool.emplace_back(walk);
  for (auto& thread : pool) thread.join();
  return 0;
}
