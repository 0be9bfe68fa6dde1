// quendrova-cli under hostile sheets, concurrent runs and tight limits.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "library_tree.h"
#include "run_cli.h"

namespace {

// A library of copies of one fixture, lib/m0.mtl ... lib/m<count-1>.mtl.
std::string fillCopies(Library& lib, int count, const std::string& fixture = "editor_layout_crlf.mtl") {
  const std::string bytes = readBytes(kFixtures / fixture);
  for (int i = 0; i < count; ++i) writeBytes(lib.path("lib/m" + std::to_string(i) + ".mtl"), bytes);
  return bytes;
}

// Runs in the child: no further thread or process can be started. Root
// ignores the limit, so the child runs as nobody, who then owns the tree.
void denyNewThreads(const std::string& tree) {
  if (::geteuid() == 0) {
    for (const auto& entry : fs::recursive_directory_iterator(tree)) (void)::lchown(entry.path().c_str(), 65534, 65534);
    (void)::chown(tree.c_str(), 65534, 65534);
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) _exit(126);
  }
  const rlimit none{1, 1};
  if (::setrlimit(RLIMIT_NPROC, &none) != 0) _exit(126);
}

TEST(ThreadLimit, SetRunsOnTheCallingThreadWhenNoThreadCanStart) {
  Library lib;
  std::string changed = fillCopies(lib, 300);
  changed.replace(changed.find("7.850000e-09"), 12, "7.9e-09");
  const CliRun run = runCli({"set", lib.path("lib"), "--value", "PTC_MASS_DENSITY=7.9e-09"}, {},
                            [&] { denyNewThreads(lib.path()); });
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "300 of 300 files changed\n");
  const auto files = lib.snapshot();
  EXPECT_EQ(files.size(), 300u);
  for (const auto& [name, bytes] : files) EXPECT_TRUE(bytes == changed) << name << " is neither old nor new";
}

}  // namespace
