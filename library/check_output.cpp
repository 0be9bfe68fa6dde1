#include "library/check_output.h"

#include <nlohmann/json.hpp>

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
    nlohmann::ordered_json findings = nlohmann::ordered_json::array();
    for (const CheckedFile& file : files)
      for (const Finding& f : file.report.findings)
      {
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
        findings.push_back(std::move(finding));
      }
    const nlohmann::ordered_json document = {{"checked", counts.checked},
                                             {"faults", counts.faults},
                                             {"warnings", counts.warnings},
                                             {"findings", std::move(findings)}};
    // A path that is not UTF-8 must not end the output half-written.
    return document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
  }
  std::string out;
  for (const CheckedFile& file : files) {
    for (const Finding& f : file.report.findings) {
      if (format == CheckFormat::Github) out += githubCommand(f);
      // A read failure already names the file.
      else out += file.unreadable ? "quendrova-cli: " + f.message : formatFinding(f);
      out += "\n";
    }
  }
  return out + countLine(counts);
}

}  // namespace quendrova::library
