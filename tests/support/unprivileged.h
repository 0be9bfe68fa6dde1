#pragma once
// Permission bits hold for every user but root, and the tests may run as
// root. A test that needs them hands its files to an unprivileged user and
// runs the code under test as that user, in a child process.
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <system_error>

inline constexpr unsigned kUnprivilegedId = 65534;  // nobody

// Gives the folder and everything below it to kUnprivilegedId when running as
// root; does nothing otherwise. Throws std::system_error.
inline void handToUnprivilegedUser(const std::filesystem::path& root) {
  if (::geteuid() != 0) return;
  const auto give = [](const std::filesystem::path& path) {
    if (::lchown(path.c_str(), kUnprivilegedId, kUnprivilegedId) != 0)
      throw std::system_error(errno, std::generic_category(), "lchown " + path.string());
  };
  give(root);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) give(entry.path());
}

// Drops root's privileges for the rest of this process; false when that failed.
inline bool dropPrivileges() {
  if (::geteuid() != 0) return true;
  return ::setgroups(0, nullptr) == 0 && ::setgid(kUnprivilegedId) == 0 && ::setuid(kUnprivilegedId) == 0;
}

// Runs work in a child process as kUnprivilegedId (as this user when not
// root); its result is the child's exit status, -1 when the child did not end
// normally and 126 when it could not drop its privileges.
inline int runUnprivileged(const std::function<int()>& work) {
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) ::_exit(dropPrivileges() ? work() : 126);
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
