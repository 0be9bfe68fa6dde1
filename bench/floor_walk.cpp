// The floors of the library commands: every folder listed once with
// getdents64 on all the cores, and for each entry whose name ends in ".mtl"
// in any case:
//   walk   its path printed (in no particular order)
//   read   the file read whole, the bytes counted
//   write  the file read, the text after the first "Default = " up to the
//          line end replaced by VALUE, written to a temporary file beside it,
//          fsync, rename over the file, fsync of the folder: the per-file
//          durable write
// No pattern, no order, no events, no model: what the work costs the kernel.
//
// usage: floor_walk walk|read|write TREE [THREADS] [VALUE]
//   THREADS  default: the cores this process may use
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
#include <memory>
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
enum class Mode { Walk, Read, Write } mode = Mode::Walk;
std::string value = "7.900000e-09";
std::atomic<unsigned long long> bytesRead{0};

void readWhole(const std::string& path, std::string& bytes) {
  bytes.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  char chunk[1 << 16];
  for (long got; (got = ::read(fd, chunk, sizeof chunk)) > 0;) bytes.append(chunk, static_cast<std::size_t>(got));
  ::close(fd);
}

void writeDurably(const std::string& folder, const std::string& path, std::string& bytes) {
  readWhole(path, bytes);
  const std::size_t at = bytes.find("Default = ");
  if (at != std::string::npos) {
    const std::size_t from = at + 10;
    std::size_t to = bytes.find_first_of("\r\n", from);
    if (to == std::string::npos) to = bytes.size();
    bytes.replace(from, to - from, value);
  }
  const std::string temporary = path + ".floor-tmp";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  if (::write(fd, bytes.data(), bytes.size()) < 0) std::perror("write");
  ::fsync(fd);
  ::close(fd);
  ::rename(temporary.c_str(), path.c_str());
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

bool endsInMtl(const char* name, std::size_t length) {
  return length >= 4 && name[length - 4] == '.' && (name[length - 3] | 0x20) == 'm' &&
         (name[length - 2] | 0x20) == 't' && (name[length - 1] | 0x20) == 'l';
}

void walk() {
  // Not zeroed: getdents64 writes what it returns. Zeroing 1 MiB on every
  // thread at once (the page faults queue in the kernel) held a 10,000-file
  // run back by about 5 ms: a start-up cost no tool needs to pay.
  constexpr std::size_t kListing = 1 << 20;
  const std::unique_ptr<char[]> buffer(new char[kListing]);
  std::string out, bytes, path;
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
        const long got = ::syscall(SYS_getdents64, fd, buffer.get(), kListing);
        if (got <= 0) break;
        for (long at = 0; at < got;) {
          const char* record = buffer.get() + at;
          unsigned short length;
          std::memcpy(&length, record + 16, sizeof length);
          const unsigned char type = static_cast<unsigned char>(record[18]);
          const char* name = record + 19;
          const std::size_t nameLength = std::strlen(name);
          at += length;
          if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
          if (endsInMtl(name, nameLength) && type != DT_DIR) {
            if (mode == Mode::Walk) {
              out.append(folder).append(name, nameLength) += '\n';
            } else {
              path.assign(folder).append(name, nameLength);
              if (mode == Mode::Read) {
                readWhole(path, bytes);
                bytesRead += bytes.size();
              } else {
                writeDurably(folder, path, bytes);
              }
            }
          }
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
  if (argc < 3) {
    std::fprintf(stderr, "usage: floor_walk walk|read|write TREE [THREADS] [VALUE]\n");
    return 2;
  }
  const std::string modeName = argv[1];
  mode = modeName == "read" ? Mode::Read : modeName == "write" ? Mode::Write : Mode::Walk;
  ++argv;
  --argc;
  if (argc > 3) value = argv[3];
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
  if (mode == Mode::Read) std::printf("%llu bytes\n", bytesRead.load());
  return 0;
}
