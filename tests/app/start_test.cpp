/*
 * Starts the real editor program in a child process and judges it by its exit status and by what
 * it writes to stderr. Each case supplies the child's complete environment, so the display of the
 * machine running the tests plays no part. The table cases expect status 1 and one explanatory
 * line, and a last case expects a normal start on Qt's offscreen platform.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

struct EditorRun {
  int status = -1;  // exit status, or -1 when it did not exit normally
  std::string err;
};

// Runs the editor on the example file with exactly the environment given.
EditorRun startEditor(std::vector<std::string> environment) {
  int err[2];
  if (pipe(err) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(err[1], 2);
    close(err[0]);
    close(err[1]);
    std::string program = QUENDROVA_APP, file = QUENDROVA_EXAMPLE;
    char* argv[] = {program.data(), file.data(), nullptr};
    std::vector<char*> envp;
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    execve(program.c_str(), argv, envp.data());
    // Reached only when execve fails. _exit skips the exit handlers copied from the test process,
    // and 127 matches neither status expected below, 0 or 1.
    _exit(127);
  }
  // The parent must drop its own write end, or read would never see the end of the pipe.
  close(err[1]);
  EditorRun run;
  char buffer[4096];
  for (ssize_t got; (got = read(err[0], buffer, sizeof buffer)) > 0;) run.err.append(buffer, static_cast<std::size_t>(got));
  close(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

}  // namespace

struct NoDisplay {
  const char* name;
  std::vector<std::string> environment;
  const char* reason;
};

void PrintTo(const NoDisplay& c, std::ostream* os) { *os << c.name; }

class StartWithoutDisplay : public testing::TestWithParam<NoDisplay> {};

TEST_P(StartWithoutDisplay, SaysSoInOneLineAndExitsWithOne) {
  const EditorRun run = startEditor(GetParam().environment);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(run.err.rfind("quendrova: cannot open the window: ", 0), 0u) << run.err;
  EXPECT_NE(run.err.find(GetParam().reason), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("xvfb-run"), std::string::npos);
  // The first line end is also the last character, so the message is exactly one line.
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Table, StartWithoutDisplay,
    testing::Values(NoDisplay{"environment_cleared", {}, "no display is set"},
                    NoDisplay{"empty_display_variables", {"DISPLAY=", "WAYLAND_DISPLAY="}, "no display is set"},
                    NoDisplay{"display_without_a_server", {"DISPLAY=:93"}, "Qt platform plugin"},
                    NoDisplay{"platform_plugin_missing", {"QT_QPA_PLATFORM=nonesuch"}, "Qt platform plugin"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StartWithoutDisplay, AnOffscreenPlatformStillStarts) {
  // The read loop in startEditor lasts until stderr closes, so the editor has to quit by itself
  // here.
  const EditorRun run = startEditor({"QT_QPA_PLATFORM=offscreen", "QUENDROVA_QUIT_WHEN_SHOWN=1", "HOME=/tmp"});
  EXPECT_EQ(run.status, 0) << run.err;
}
