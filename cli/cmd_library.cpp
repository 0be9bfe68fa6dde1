/*
 * Common ground of the library verbs: it registers them, walks their paths, words their messages
 * and does their output. Results go to standard output through printOut, which tells whether the
 * write succeeded so that a verb can fail on it. Notes, warnings and errors become lines starting
 * with the program's name and go to standard error. Unreadable folders do not stop a walk; they
 * clear a flag that the verb turns into its exit status.
 */
#include <cstdio>

#ifndef _WIN32
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#endif

#include "cli/cmd_library_shared.h"

namespace quendrova::cli {

void addLibraryCommands(CLI::App& app, Commands& commands) {
  addListCommand(app, commands);
  addSetCommand(app, commands);
  addSheetCommands(app, commands);
  addCheckCommand(app, commands);
  addDiffCommand(app, commands);
}

// Runs walk at once with the paths and an empty list for it to fill with the folders it could not
// read. complete becomes true only if that list stays empty; if walk throws, complete keeps its
// old value and the caller gets a CommandFailure with the same text.
void walkReported(const std::vector<std::string>& arguments, bool& complete,
                  const std::function<void(const std::vector<std::filesystem::path>&,
                                           std::vector<library::UnreadableFolder>&)>& walk) {
  std::vector<std::filesystem::path> paths(arguments.begin(), arguments.end());
  std::vector<library::UnreadableFolder> unreadable;
  try {
    walk(paths, unreadable);
  } catch (const std::exception& e) {
    throw CommandFailure(e.what());
  }
  std::string text;
  for (const library::UnreadableFolder& folder : unreadable) text += "quendrova-cli: " + library::describe(folder) + "\n";
  printErr(text);
  complete = unreadable.empty();
}

std::vector<library::MaterialPath> materialPaths(const std::vector<std::string>& arguments, bool recursive,
                                                 bool& complete) {
  std::vector<library::MaterialPath> found;
  walkReported(arguments, complete, [&](const auto& paths, auto& unreadable) {
    found = library::collectMaterialPaths(paths, recursive, unreadable);
  });
  return found;
}

// Only failed files count; a skipped one is merely noted. Two skipped files and one failed one
// print three lines and return 1.
std::size_t reportProblems(const std::vector<library::LoadedFile>& files) {
  std::string text;
  std::size_t failed = 0;
  for (const auto& file : files) {
    if (file.status == library::LoadedFile::Status::Skipped) {
      text += "quendrova-cli: note: skipped " + file.message + "\n";
    } else if (file.status == library::LoadedFile::Status::Failed) {
      text += "quendrova-cli: " + file.message + "\n";
      ++failed;
    }
  }
  printErr(text);
  return failed;
}

// Warnings are looked at only for a file that was neither skipped nor failed; without any the
// result is empty.
std::string problemLines(const library::FileResult& file) {
  if (file.outcome == library::FileOutcome::Skipped) return "quendrova-cli: note: skipped " + file.message + "\n";
  if (file.outcome == library::FileOutcome::Failed) return "quendrova-cli: " + file.message + "\n";
  std::string out;
  for (const std::string& warning : file.warnings) out += "quendrova-cli: " + warning + "\n";
  return out;
}

// A created file gets its "new file" line first and then a line for each of its changes, if it has
// some.
std::string changeLines(const library::BatchPlan& plan) {
  std::string out;
  for (const library::FileResult& file : plan.files) {
    if (file.outcome == library::FileOutcome::Created) out += file.path.string() + ": new file\n";
    for (const std::string& change : file.changes) out += file.path.string() + ": " + change + "\n";
  }
  return out;
}

std::string failureLines(const library::CommitResult& result) {
  std::string out;
  for (const std::string& failure : result.failures) out += "quendrova-cli: " + failure + "\n";
  return out;
}

// Only adds an s: 1 gives "1 file", 0 gives "0 files". Words with another plural do not fit.
std::string plural(std::size_t count, const std::string& word) {
  return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

// The flush belongs to the result: a full disk may show only when the buffered bytes are really
// written.
bool printOut(const std::string& text) {
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
}

bool printOut(const std::vector<std::string_view>& pieces) {
#ifdef _WIN32
  for (std::string_view piece : pieces)
    if (std::fwrite(piece.data(), 1, piece.size(), stdout) != piece.size()) return false;
  return std::fflush(stdout) == 0;
#else
  // writev goes past the buffer of stdout, so text printed earlier has to leave first or it would
  // come out after the pieces.
  if (std::fflush(stdout) != 0) return false;
  std::vector<iovec> left;
  left.reserve(pieces.size());
  // Empty pieces are left out: with only those remaining, writev would return 0, which the loop
  // takes for a failure.
  for (std::string_view piece : pieces)
    if (!piece.empty()) left.push_back({const_cast<char*>(piece.data()), piece.size()});
  for (std::size_t first = 0; first < left.size();) {
    // One call accepts at most IOV_MAX entries. Where that is 1024, 2500 pieces take at least
    // three calls.
    const ssize_t put = ::writev(::fileno(stdout), left.data() + first, int(std::min<std::size_t>(left.size() - first, IOV_MAX)));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    // A short write ends within a piece: the rest of it goes next.
    for (std::size_t done = std::size_t(put); done > 0;) {
      // With pieces of 10 and 20 bytes and 15 written, the first round uses up piece one and moves
      // first on; the second takes 5 bytes, so piece two goes on at offset 5 with 15 left.
      const std::size_t take = std::min(done, left[first].iov_len);
      left[first].iov_base = static_cast<char*>(left[first].iov_base) + take;
      left[first].iov_len -= take;
      done -= take;
      if (left[first].iov_len == 0) ++first;
    }
  }
  return true;
#endif
}

void printErr(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace quendrova::cli
