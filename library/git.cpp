/*
 * Runs git as a child process and returns its output, error text and exit status. Both pipes are
 * read side by side through poll: reading one to its end first could leave git blocked on the
 * other once that is full. shellWord is for text that a shell will read later; runGit itself needs
 * no quoting.
 */
#include "library/git.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace quendrova::library {
namespace {

// Closes what it holds when it goes.
struct Pipe {
  int fd[2] = {-1, -1};
  Pipe() {
    if (::pipe2(fd, O_CLOEXEC) != 0) throw std::runtime_error(std::string("cannot start git: ") + std::strerror(errno));
  }
  ~Pipe() {
    for (int& f : fd) closeEnd(f);
  }
  // Resets the number to -1, so the destructor does not close an end that was closed early.
  static void closeEnd(int& f) {
    if (f >= 0) ::close(f);
    f = -1;
  }
};

}  // namespace

ProcessResult runGit(const std::vector<std::string>& arguments) {
  Pipe out, err;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // The copies made by dup2 survive the exec, while the pipe's own descriptors close there.
  posix_spawn_file_actions_adddup2(&actions, out.fd[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err.fd[1], 2);
  std::vector<std::string> words{"git"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // The pointers lead into words, which must not change until git is started.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int started = posix_spawnp(&pid, "git", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) throw std::runtime_error(std::string("cannot start git: ") + std::strerror(started));
  // While the parent holds a write end, the read end never reports the end of output and the loop
  // below would not finish.
  Pipe::closeEnd(out.fd[1]);
  Pipe::closeEnd(err.fd[1]);

  ProcessResult result;
  pollfd fds[2] = {{out.fd[0], POLLIN, 0}, {err.fd[0], POLLIN, 0}};
  std::string* into[2] = {&result.out, &result.err};
  int open = 2;
  while (open > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int k = 0; k < 2; ++k) {
      // poll skips negative descriptors. A hang-up is still read, as output may be left in the
      // pipe; a read of 0 then ends it.
      if (fds[k].fd < 0 || !(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[65536];
      const ssize_t got = ::read(fds[k].fd, buffer, sizeof buffer);
      if (got > 0) {
        into[k]->append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        fds[k].fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string shellWord(const std::string& word) {
  const bool plain = !word.empty() && word.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                                             "0123456789/._-+=:,%@") == std::string::npos;
  if (plain) return word;
  std::string out = "'";
  for (char c : word) {
    // Ends the quoted part, adds an escaped apostrophe and opens a new part: it's becomes
    // 'it'\''s'.
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  return out + "'";
}

}  // namespace quendrova::library
