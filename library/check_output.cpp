#include "library/check_output.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "library/parallel.h"

namespace quendrova::library {
namespace {

// Workflow commands end at a line break and take "%" as an escape; property
// values also end at ":" and ",".
std::string escaped(const std::string& text, bool property) {
  std::string out;
  for (char c : text) {
    if (c == '%') out += "%25";
    else if (c == '\r') out += "%0D";
    else if (c == '\n') out += "%0A";
    else if (property && c == ':') out += "%3A";
    else if (property && c == ',') out += "%2C";
    else out += c;
  }
  return out;
}

const char* severityName(Severity severity) {
  static const char* const names[] = {"error", "warning", "note"};
  return names[static_cast<int>(severity)];
}

std::string countLine(const CheckTally& t) {
  const auto plural = [](std::size_t n, const char* word) {
    return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
  };
  return plural(t.checked, "file") + " checked: " + plural(t.faults, "fault") + ", " + plural(t.warnings, "warning") +
         "\n";
}

// The text of count files, made in pieces of them on worker threads (a
// library with many findings prints many lines) and joined in order:
// piece(begin, end, text) appends the text of files [begin, end).
template <class Piece>
std::string inPieces(std::size_t count, const Piece& piece) {
  constexpr std::size_t kFiles = 64;
  std::vector<std::string> texts((count + kFiles - 1) / kFiles);
  // A thread for every eight pieces: fewer files are not worth one.
  forEachParallel(
      texts.size(), [&](std::size_t p) { piece(p * kFiles, std::min(count, (p + 1) * kFiles), texts[p]); }, 0, 8);
  std::size_t size = 0;
  for (const std::string& text : texts) size += text.size();
  std::string out;
  out.reserve(size + 256);
  for (const std::string& text : texts) out += text;
  return out;
}

}  // namespace

CheckTally tally(const std::vector<CheckedFile>& files, std::size_t alsoChecked) {
  CheckTally t;
  t.checked = alsoChecked;
  for (const CheckedFile& file : files) {
    t.checked += !file.skipped;
    for (const Finding& f : file.report.findings) {
      t.faults += f.severity == Severity::Fault;
      t.warnings += f.severity == Severity::Warning;
    }
  }
  return t;
}

std::string githubCommand(const Finding& finding) {
  static const char* const commands[] = {"error", "warning", "notice"};
  std::string out = std::string("::") + commands[static_cast<int>(finding.severity)] +
                    " file=" + escaped(finding.file.string(), true);
  if (finding.line > 0) out += ",line=" + std::to_string(finding.line);
  if (!finding.rule.empty()) out += ",title=" + escaped(finding.rule, true);
  return out + "::" + escaped(finding.message, false);
}

std::string formatCheck(const std::vector<CheckedFile>& files, CheckFormat format, std::size_t alsoChecked) {
  const CheckTally counts = tally(files, alsoChecked);
  if (format == CheckFormat::Json) {
    // Each finding as the whole document's dump(2) writes it, at its depth
    // of two, after ",\n".
    const std::string findings = inPieces(files.size(), [&](std::size_t begin, std::size_t end, std::string& text) {
      for (std::size_t i = begin; i < end; ++i)
        for (const Finding& f : files[i].report.findings) {
          nlohmann::ordered_json finding = {{"file", f.file.string()},
                                            {"line", f.line > 0 ? nlohmann::ordered_json(f.line) : nullptr},
                                            {"severity", severityName(f.severity)},
                                            {"rule", f.rule},
                                            {"message", f.message}};
          if (!f.parameter.empty()) {
            finding["parameter"] = f.parameter;
            finding["value"] = f.fileValue;
            finding["si"] = f.si ? nlohmann::ordered_json(*f.si) : nullptr;
            finding["siUnit"] = f.siUnit;
          }
          // A path that is not UTF-8 must not end the output half-written.
          const std::string dumped = finding.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
          text += ",\n    ";
          for (const char c : dumped) {
            text += c;
            if (c == '\n') text += "    ";
          }
        }
    });
    std::string out = "{\n  \"checked\": " + std::to_string(counts.checked) + ",\n  \"faults\": " +
                      std::to_string(counts.faults) + ",\n  \"warnings\": " + std::to_string(counts.warnings) +
                      ",\n  \"findings\": ";
    if (findings.empty()) out += "[]";
    else out.append("[").append(findings, 1).append("\n  ]");
    return out + "\n}\n";
  }
  std::string out = inPieces(files.size(), [&](std::size_t begin, std::size_t end, std::string& text) {
    for (std::size_t i = begin; i < end; ++i)
      for (const Finding& f : files[i].report.findings) {
        if (format == CheckFormat::Github) text += githubCommand(f);
        // A read failure already names the file.
        else text += files[i].unreadable ? "quendrova-cli: " + f.message : formatFinding(f);
        text += '\n';
      }
  });
  out += countLine(counts);
  return out;
}

}  // namespace quendrova::library
