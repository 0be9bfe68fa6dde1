/*
 * Decides which path an export may overwrite and which files the rows of an import stand for. An
 * import cell goes through Walk, which takes the path name by name on folder descriptors, queues
 * the targets of symbolic links as further names, and ends in a path with device and inode or in a
 * SheetError. The batch function does this for each row, gathers the refusals and compares the
 * results, so that no two rows share a file. Nothing is created here; a missing folder is merely
 * remembered by name.
 */
#include "library/sheet_paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>
#include <map>

#include "library/material_file.h"
#include "library/sheet.h"
#include "textfiles/errors.h"
#include "textfiles/files.h"

namespace quendrova::library {
namespace fs = std::filesystem;

// lstat examines the target itself, so a link is refused whatever it points to. The contents are
// read last, once the target is known to be a regular file; opening a FIFO, for one, could block.
std::string refusalToReplace(const std::filesystem::path& target) {
  struct stat st{};
  if (::lstat(target.c_str(), &st) != 0) return errno == ENOENT ? "" : std::string("cannot be examined: ") + std::strerror(errno);
  if (S_ISLNK(st.st_mode)) return "is a symbolic link";
  if (S_ISDIR(st.st_mode)) return "is a folder";
  if (!S_ISREG(st.st_mode)) return "is not a regular file";
  std::string bytes;
  try {
    bytes = readFileBytes(target);
  } catch (const FileError& e) {
    return std::string("cannot be read to tell what it is: ") + e.what();
  }
  // Windows-1252 has one byte per character, so the cut at 64 bytes cannot split one.
  if (startsWithHeader(decodeWindows1252(std::string_view(bytes).substr(0, 64)))) return "is a material file";
  try {
    const Table table = readCsv(bytes);
    if (!table.rows.empty() && table.rows.front().size() >= 2 && table.rows.front()[0] == kFileColumn &&
        table.rows.front()[1] == kNameColumn)
      return "";
  } catch (const SheetError&) {
  }
  // Also reached for a malformed CSV, whose SheetError is swallowed above, and for an empty file,
  // which has no header row.
  return "is not a sheet that export wrote";
}

namespace {

// A name of the path still to walk.
struct Name {
  std::string text;
  bool fromLink = false;      // out of a symbolic link's target
  bool fromLastLink = false;  // out of the target of the link that the path's last name is
};

// A folder held open on the way down; fd -1 for one still to be created.
struct Step {
  int fd = -1;
  std::string name;
};

// steps_ is the stack of folders entered, its first entry being the sheet's folder, which is never
// popped; pending_ holds the names still to walk. Above an entry with fd -1 there are only more of
// them. The Walk owns the descriptors, hence no copying: a copy would close them a second time.
class Walk {
 public:
  Walk(const fs::path& folder, std::string_view cell) : cell_(cell) {
    const int root = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (root < 0) refuse(std::string("the sheet's folder cannot be opened: ") + std::strerror(errno));
    steps_.push_back({root, ""});
  }
  ~Walk() {
    for (const Step& step : steps_)
      if (step.fd >= 0) ::close(step.fd);
  }
  Walk(const Walk&) = delete;
  Walk& operator=(const Walk&) = delete;

  SheetFile run(const fs::path& folder) {
    pending_ = split(cell_, false, false);
    while (!pending_.empty()) {
      const Name next = pending_.front();
      pending_.pop_front();
      const std::string& name = next.text;
      const bool last = pending_.empty();
      // Empty names come from doubled or trailing slashes and from an empty cell: "a//b.mtl" goes
      // on, while "a/" and "" are refused.
      if (name.empty() || name == ".") {
        if (last) refuse("names no file");
        continue;
      }
      // Going up returns to the entry already held instead of opening "..", so "a/../b.mtl" is
      // b.mtl in the sheet's folder and "../b.mtl" is refused.
      if (name == "..") {
        if (steps_.size() == 1)
          refuse(next.fromLink ? "passes a symbolic link that leads out of the sheet's folder"
                               : "leads out of the sheet's folder");
        if (steps_.back().fd >= 0) ::close(steps_.back().fd);
        steps_.pop_back();
        if (last) refuse("names no file");
        continue;
      }
      const int at = steps_.back().fd;
      if (at < 0) {  // below a folder to create, everything is new
        if (last) return finish(folder, name, nullptr);
        steps_.push_back({-1, name});
        continue;
      }
      struct stat st{};
      if (::fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) refuse(name + ": " + std::strerror(errno));
        if (last && next.fromLastLink) refuse("is a symbolic link to a missing file");
        if (last) return finish(folder, name, nullptr);
        steps_.push_back({-1, name});
        continue;
      }
      if (S_ISLNK(st.st_mode)) {
        // The link is not pushed, so its target is walked from the folder that holds it. With a/l
        // pointing to "../b", the cell "a/l/x.mtl" goes on as "..", "b", "x.mtl" and ends at
        // b/x.mtl.
        follow(at, name, last);
        continue;
      }
      if (last) {
        if (S_ISDIR(st.st_mode)) refuse("is a folder");
        if (!S_ISREG(st.st_mode)) refuse("is not a regular file");
        return finish(folder, name, &st);
      }
      if (!S_ISDIR(st.st_mode)) refuse(name + " is not a folder");
      // Should the name have become a link since fstatat, these flags make the open fail instead
      // of following it.
      const int fd = ::openat(at, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (fd < 0) refuse(name + ": " + std::strerror(errno));
      steps_.push_back({fd, name});
    }
    refuse("names no file");
  }

 private:
  [[noreturn]] void refuse(const std::string& reason) const {
    throw SheetError("the file " + std::string(cell_) + " " + reason);
  }

  static std::deque<Name> split(std::string_view text, bool fromLink, bool fromLastLink) {
    std::deque<Name> parts;
    std::size_t start = 0;
    for (;;) {
      const std::size_t slash = text.find('/', start);
      // After the last slash the count is far beyond the end, which substr clips.
      parts.push_back({std::string(text.substr(start, slash - start)), fromLink, fromLastLink});
      if (slash == std::string_view::npos) break;
      start = slash + 1;
    }
    return parts;
  }

  // Puts the link's own path in front of what is left of the cell.
  void follow(int at, const std::string& name, bool last) {
    // The count runs over the whole walk, which ends loops: a link to itself is refused at its
    // 41st visit.
    if (++links_ > 40) refuse("has too many levels of symbolic links");
    std::string target(PATH_MAX, '\0');
    const ssize_t size = ::readlinkat(at, name.c_str(), target.data(), target.size());
    if (size < 0) refuse(name + ": " + std::strerror(errno));
    // readlinkat writes no terminating NUL; its result is the length.
    target.resize(static_cast<std::size_t>(size));
    if (target.empty() || target.front() == '/') refuse("passes a symbolic link that leads out of the sheet's folder");
    auto parts = split(target, true, last);
    pending_.insert(pending_.begin(), parts.begin(), parts.end());
  }

  SheetFile finish(const fs::path& folder, const std::string& name, const struct stat* st) const {
    // This tests the name reached after all links. If a.mtl points to b.txt, the message names
    // b.txt, since that differs from the cell's own last name.
    if (!hasMaterialExtension(name))
      refuse(name == std::string(fs::path(std::string(cell_)).filename()) ? "does not end in .mtl"
                                                                           : "leads to " + name + ", which does not end in .mtl");
    SheetFile file;
    file.path = folder;
    // Entry 0 is the folder itself, already in the path.
    for (std::size_t i = 1; i < steps_.size(); ++i) file.path /= steps_[i].name;
    file.path /= name;
    if (st) {
      file.exists = true;
      file.device = static_cast<std::uintmax_t>(st->st_dev);
      file.inode = static_cast<std::uintmax_t>(st->st_ino);
    }
    return file;
  }

  static bool hasMaterialExtension(const std::string& name) {
    // A bare ".mtl" is refused; "a.MTL" passes.
    if (name.size() <= 4) return false;
    std::string end = name.substr(name.size() - 4);
    for (char& c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return end == ".mtl";
  }

  std::string_view cell_;
  std::vector<Step> steps_;
  std::deque<Name> pending_;
  int links_ = 0;
};

// A control character in UTF-8: C0, DEL or C1.
bool hasControlCharacter(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) return true;
    // C1 is C2 80 to C2 9F in UTF-8; a no-break space, C2 A0, passes.
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
        static_cast<unsigned char>(text[i + 1]) <= 0x9F)
      return true;
  }
  return false;
}

}  // namespace

SheetFile resolveSheetFile(const fs::path& folder, std::string_view cell) {
  // Must precede the walk: a NUL would cut short the C strings given to the system calls.
  if (hasControlCharacter(cell)) throw SheetError("the file cell holds a control character");
  // Without this, split would yield an empty first name that run skips, and "/a.mtl" would mean
  // a.mtl in the folder.
  if (!cell.empty() && cell.front() == '/') throw SheetError("the file " + std::string(cell) + " is an absolute path");
  return Walk(folder, cell).run(folder);
}

std::vector<SheetFile> resolveSheetFiles(const fs::path& folder,
                                         const std::vector<std::pair<std::size_t, std::string>>& rowsAndCells) {
  std::vector<SheetFile> files(rowsAndCells.size());
  std::string refusals;
  // An existing file by device and inode, one to create by its resolved path.
  std::map<std::string, std::size_t> rowOfFile;
  for (std::size_t i = 0; i < rowsAndCells.size(); ++i) {
    const auto& [row, cell] = rowsAndCells[i];
    const std::string at = "row " + std::to_string(row) + ": ";
    try {
      files[i] = resolveSheetFile(folder, cell);
    } catch (const SheetError& e) {
      refusals += at + e.what() + "\n";
      continue;
    }
    // Hard links to one file share a key. The leading slash keeps paths apart from device numbers,
    // which start with a digit.
    const std::string key = files[i].exists
                                ? std::to_string(files[i].device) + ":" + std::to_string(files[i].inode)
                                : "/" + files[i].path.native();
    // emplace keeps the first row, so a third row with the same file is also told of the first.
    const auto [it, fresh] = rowOfFile.emplace(key, row);
    if (!fresh)
      refusals += at + "the file " + cell + " is the file of row " + std::to_string(it->second) + " already\n";
  }
  if (!refusals.empty()) {
    refusals.pop_back();
    throw SheetError(refusals);
  }
  return files;
}

}  // namespace quendrova::library
