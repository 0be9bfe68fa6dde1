/*
 * Adds the find verb, which walks a folder with cFindFile and prints each match to standard
 * output. Matches pass through the onMatchFound callback into BlockOutput, which gathers them into
 * large blocks, while messages about folders that cannot be listed are held back and go to
 * standard error once the matches are out. BlockOutput also keeps the error number of a failed
 * write, and the handlers around the search use it to tell an output failure from a failure of the
 * search itself.
 */
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "cli/commands.h"
#include "finder/find_file.h"

namespace quendrova::cli {
namespace {

using NativeText = cFindFile::NativeText;

// Paths go out as the bytes of the name on POSIX, and as UTF-8 on Windows.
#ifdef _WIN32
std::string outputText(const NativeText& text) { return std::filesystem::path(text).u8string(); }
bool endsInSeparator(const NativeText& folder) { return folder.back() == L'\\' || folder.back() == L'/'; }
#else
// Hands back its argument, not a copy, so the result must not outlive the text passed in; the
// callers here use it within one expression.
const std::string& outputText(const NativeText& text) { return text; }
// folder must not be empty, as back() on an empty string is undefined.
bool endsInSeparator(const NativeText& folder) { return folder.back() == '/'; }
#endif

// Collects the output and writes it in large blocks; a line per write would
// cost more than the walk itself.
class BlockOutput {
 public:
  struct WriteFailed {};

  // A flush comes only after the line that reaches kBlock, so the buffer can run past it by most
  // of a line. The extra 8192 bytes take that without a new allocation.
  explicit BlockOutput(int fd) : fd_(fd) { buffer_.reserve(kBlock + 8192); }
  // Nothing is put between folder and name, so folder has to bring its own trailing separator.
  void add(const NativeText& folder, const NativeText& name, char separator) {
    buffer_.append(outputText(folder)).append(outputText(name)).push_back(separator);
    if (buffer_.size() >= kBlock) flush();
  }
  // Must also be called once after the last add(), as no destructor writes the rest. write() may
  // take less than it was offered: of 262144 bytes it may take 65536, and the next round offers
  // the other 196608 from there.
  void flush() {
    std::size_t done = 0;
    while (done < buffer_.size()) {
      const ssize_t put = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) {
        // A write of zero bytes sets no errno, so EIO stands in. That keeps error_ non-zero after
        // every failed write, which the handlers below rely on.
        error_ = put < 0 ? errno : EIO;
        throw WriteFailed{};
      }
      done += static_cast<std::size_t>(put);
    }
    buffer_.clear();
  }
  int error() const { return error_; }

 private:
  static constexpr std::size_t kBlock = 256 * 1024;
  int fd_;
  int error_ = 0;
  std::string buffer_;
};

}  // namespace

void addFindCommand(CLI::App& app, Commands& commands) {
  auto* sub = app.add_subcommand(
      "find", "Print the full path of every entry below DIR whose name matches PATTERN, letters in either case");
  struct Options {
    std::string dir;
    std::string pattern = "*.mtl";
    bool noRecurse = false;
    bool null = false;
  };
  auto options = std::make_shared<Options>();
  sub->add_option("DIR", options->dir, "The folder to search; a missing folder gives no output")->required();
  sub->add_option("PATTERN", options->pattern, "Name pattern with the wildcards * and ?")->capture_default_str();
  sub->add_flag("--no-recurse", options->noRecurse, "Search DIR only, not its sub-folders");
  sub->add_flag("--null", options->null, "End each path with a NUL in place of a line end, for xargs -0");
  sub->footer("Examples:\n"
              "  quendrova-cli find lib/                         every *.mtl below lib/, any case\n"
              "  quendrova-cli find --null lib/ | xargs -0 ls -l  for paths with blanks");
  // The action runs after addFindCommand has returned, so it shares ownership of the options that
  // the parser fills.
  commands.push_back({sub, [options] {
                        // An empty folder text would mean the root of the file system.
                        if (options->dir.empty()) throw CommandFailure("find: DIR must not be empty", 2);
                        cFindFile finder;
                        finder.sSearchpath(std::filesystem::u8path(options->dir).native());
                        finder.sFileToFind(std::filesystem::u8path(options->pattern).native());
                        finder.sInclSubfolders(!options->noRecurse);
                        BlockOutput output(STDOUT_FILENO);
                        // A file name on POSIX may hold a line break but never a NUL, so only the
                        // NUL form can be split without doubt.
                        const char separator = options->null ? '\0' : '\n';
                        finder.onMatchFound([&output, separator](const NativeText& sFilename, const NativeText& sFilePath) {
                          output.add(sFilePath, sFilename, separator);
                        });
                        std::string unreadable;
                        finder.onFolderUnreadable([&unreadable](NativeText folder, int error) {
                          // "/a/b/" is reported as "/a/b", while a lone "/" stays, as nothing
                          // would be left of it.
                          if (folder.size() > 1 && endsInSeparator(folder)) folder.pop_back();
                          unreadable += "quendrova-cli: find: cannot list the folder " + outputText(folder) + ": " +
                                        std::strerror(error) + "\n";
                        });
                        try {
                          finder.sStartSearch();
                          // Sends the last block, which is below kBlock and so has not gone out
                          // yet.
                          output.flush();
                        } catch (const FindError&) {
                          // Zero means that no write has failed: the error is the search's own and
                          // goes on unchanged.
                          if (output.error() == 0) throw;
                          throw CommandFailure(std::string("find: cannot write the output: ") + std::strerror(output.error()));
                        } catch (const BlockOutput::WriteFailed&) {
                          throw CommandFailure(std::string("find: cannot write the output: ") + std::strerror(output.error()));
                        }
                        // Reported after the matches, so that they stand apart from the output.
                        if (!unreadable.empty()) {
                          std::fwrite(unreadable.data(), 1, unreadable.size(), stderr);
                          // The matches printed are valid but may be incomplete, hence the failing
                          // status.
                          return 1;
                        }
                        return 0;
                      }});
}

}  // namespace quendrova::cli
