/*
 * Runs a program as a child process with its three standard streams on pipes, and returns its
 * output, error text and exit status. The public functions differ only in the program, the input
 * and the privileges they hand to spawn. One poll loop feeds input and drains both outputs
 * together, so neither process waits forever on a full pipe.
 */
#include "run_cli.h"

#include "unprivileged.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace {

CliRun spawn(const std::string& program, const std::vector<std::string>& args, const std::string& input,
             bool unprivileged, const std::function<void()>& inChild) {
  int in[2], out[2], err[2];
  if (pipe(in) || pipe(out) || pipe(err)) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    // An inherited write end of the input pipe would keep the child from ever seeing end of input.
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    // Privileges go first, so inChild already runs as the other user.
    if (unprivileged && !dropPrivileges()) _exit(126);
    if (inChild) inChild();
    std::vector<std::string> copies{program};
    copies.insert(copies.end(), args.begin(), args.end());
    // The pointers refer into copies, which must not change before execvp.
    std::vector<char*> argv;
    for (auto& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    execvp(program.c_str(), argv.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  std::size_t written = 0;
  if (input.empty()) close(in[1]);
  CliRun run;
  bool outOpen = true, errOpen = true, inOpen = !input.empty();
  // A blocking write of a large input could stall here while the child waits for its output to be
  // read.
  if (inOpen) fcntl(in[1], F_SETFL, O_NONBLOCK);
  while (outOpen || errOpen) {
    // poll skips a negative descriptor, so finished input no longer wakes the loop.
    pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {inOpen ? in[1] : -1, POLLOUT, 0}};
    if (poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    char buffer[65536];
    for (int k = 0; k < 2; ++k) {
      if (!(fds[k].revents & (POLLIN | POLLHUP))) continue;
      const ssize_t got = read(fds[k].fd, buffer, sizeof buffer);
      if (got <= 0) {
        (k == 0 ? outOpen : errOpen) = false;
      } else {
        (k == 0 ? run.out : run.err).append(buffer, static_cast<std::size_t>(got));
      }
    }
    if (inOpen && (fds[2].revents & (POLLOUT | POLLERR))) {
      const ssize_t put = write(in[1], input.data() + written, input.size() - written);
      if (put > 0) written += static_cast<std::size_t>(put);
      if (put < 0 || written == input.size()) {
        close(in[1]);
        inOpen = false;
      }
    }
  }
  close(out[0]);
  close(err[0]);
  if (inOpen) close(in[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  // A child killed by a signal gives -1; a failed execvp gives 127.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

}  // namespace

CliRun runCli(const std::vector<std::string>& args, const std::string& input) {
  return spawn(QUENDROVA_CLI, args, input, false, {});
}

CliRun runCliUnprivileged(const std::vector<std::string>& args, const std::function<void()>& inChild) {
  return spawn(QUENDROVA_CLI, args, {}, true, inChild);
}

CliRun runProgram(const std::string& program, const std::vector<std::string>& args, const std::string& input) {
  return spawn(program, args, input, false, {});
}
