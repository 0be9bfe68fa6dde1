#include "library/checks.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "format/vocabulary.h"
#include "library/parallel.h"

namespace quendrova::library {
namespace {

std::string utf8(TextView text) { return toUtf8(text); }

struct Range {
  const char16_t* parameter;
  const char* what;
  const char* base;  // the udunits base unit it must have
  double low, high;
  const char* unit;
};

// Wide enough for foams and osmium, rubber and diamond.
const Range kRanges[] = {
    {u"PTC_MASS_DENSITY", "a density", "m-3.kg", 1.0, 25000.0, "kg/m^3"},
    {u"PTC_YOUNG_MODULUS", "a modulus", "m-1.kg.s-2", 1.0e3, 1.3e12, "Pa"},
    {u"PTC_POISSON_RATIO", "a ratio", "1", -1.0, 0.5, ""},
};

bool knownTypeName(TextView type) {
  return type == format::kStringType || type == format::kRealType || type == format::kIntegerType ||
         type == format::kBooleanType;
}

std::string withUnit(double number, const std::string& unit) {
  return formatNumber(number) + (unit.empty() ? "" : " " + unit);
}

}  // namespace

std::string formatFinding(const Finding& finding) {
  static const char* const kinds[] = {"error", "warning", "note"};
  std::string out = finding.file.string();
  if (finding.line > 0) out += ":" + std::to_string(finding.line);
  return out + ": " + kinds[static_cast<int>(finding.severity)] + ": " + finding.message;
}

FileReport faultReport(const std::filesystem::path& file, const SyntaxError& fault) {
  FileReport report;
  report.file = file;
  report.findings.push_back({file, fault.line(), Severity::Fault, fault.reason()});
  return report;
}

FileReport checkModel(const std::filesystem::path& file, const MaterialFile& model, const Units& units) {
  FileReport report;
  report.file = file;
  const auto warn = [&](std::size_t line, std::string message) {
    report.findings.push_back({file, line, Severity::Warning, std::move(message)});
  };

  if (const Field* name = model.nameField()) {
    if (name->value.size() > kMaxNameLength)
      warn(name->lineNumber, "the material name has " + std::to_string(name->value.size()) + " characters, more than " +
                                 std::to_string(kMaxNameLength));
  } else {
    warn(1, "the file gives no material name");
  }

  for (const Parameter& p : model.parameters()) {
    if (p.name.empty()) {
      warn(p.lineNumber, p.empty() ? "an empty block" : "a block without any \"Key = value\" line");
      continue;
    }
    const std::string name = utf8(p.name);
    for (const char16_t* key : {format::kTypeKey, format::kDefaultKey, format::kAccessKey})
      if (!p.field(key)) warn(p.lineNumber, name + " has no " + utf8(key));
    const Field* type = p.field(format::kTypeKey);
    if (type && !knownTypeName(type->value))
      warn(type->lineNumber, name + " has the unknown type \"" + utf8(type->value) + "\"");
    const Field* access = p.field(format::kAccessKey);
    if (access && access->value != format::kLockedWord && access->value != format::kFullWord)
      warn(access->lineNumber, name + ": access \"" + utf8(access->value) + "\" is neither Locked nor Full");
    const Field* value = p.field(format::kDefaultKey);
    if (!type || type->value != u"Real" || !value) continue;

    const auto quantity = parseReal(value->value);
    if (!quantity) {
      warn(value->lineNumber, name + ": \"" + utf8(value->value) + "\" is not a number with an optional unit");
      continue;
    }
    const auto si = units.toSi(*quantity);
    if (!si) {
      warn(value->lineNumber, name + ": unknown unit \"" + utf8(quantity->unit) + "\"");
      continue;
    }
    for (const Range& range : kRanges) {
      if (p.name != range.parameter) continue;
      if (!quantity->unit.empty() && si->base != range.base) {
        warn(value->lineNumber, name + ": \"" + utf8(quantity->unit) + "\" is not the unit of " + range.what);
        break;
      }
      // Without a unit the unit system is unknown; the folder comparison still sees it.
      const bool comparable = !quantity->unit.empty() || range.base == std::string("1");
      if (comparable && (si->number < range.low || si->number > range.high))
        warn(value->lineNumber, name + " " + withUnit(si->number, si->unit) + " is outside the physical range " +
                                    formatNumber(range.low) + " to " + withUnit(range.high, range.unit));
      if (range.base != std::string("1"))
        report.measures.push_back({p.name, si->number, !quantity->unit.empty(), value->lineNumber});
    }
  }
  std::stable_sort(report.findings.begin(), report.findings.end(),
                   [](const Finding& a, const Finding& b) { return a.line < b.line; });
  return report;
}

void compareFolders(std::vector<FileReport>& reports) {
  using Key = std::tuple<std::filesystem::path, Text, bool>;
  std::map<Key, std::vector<std::pair<std::size_t, const Measure*>>> groups;
  for (std::size_t r = 0; r < reports.size(); ++r)
    for (const Measure& m : reports[r].measures)
      if (m.number > 0) groups[{reports[r].file.parent_path(), m.parameter, m.withUnit}].push_back({r, &m});

  std::vector<std::pair<std::size_t, Finding>> added;
  for (const auto& [key, members] : groups) {
    if (members.size() < 3) continue;
    std::vector<double> values;
    for (const auto& member : members) values.push_back(member.second->number);
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    const double median = values[values.size() / 2];
    for (const auto& [r, m] : members) {
      const double ratio = m->number / median;
      if (ratio < 300 && ratio > 1.0 / 300) continue;
      const double power = std::pow(10.0, std::round(std::log10(ratio > 1 ? ratio : 1 / ratio)));
      const std::string unit = m->withUnit ? (m->parameter == u"PTC_MASS_DENSITY" ? " kg/m^3" : " Pa") : "";
      added.push_back({r, {reports[r].file, m->line, Severity::Warning,
                           utf8(m->parameter) + " is about " + std::to_string(static_cast<long long>(power)) + " times " +
                               (ratio > 1 ? "larger" : "smaller") + " than in the rest of its folder (median " +
                               formatNumber(median) + unit + "): a unit slip?"}});
    }
  }
  for (auto& [r, finding] : added) {
    auto& findings = reports[r].findings;
    const auto at = std::upper_bound(findings.begin(), findings.end(), finding.line,
                                     [](std::size_t line, const Finding& f) { return line < f.line; });
    findings.insert(at, std::move(finding));
  }
}

std::vector<CheckedFile> checkFiles(const std::vector<MaterialPath>& paths, const Units& units) {
  std::vector<CheckedFile> files(paths.size());
  forEachParallel(paths.size(), [&](std::size_t i) {
    const LoadedFile loaded = loadMaterialFile(paths[i]);
    CheckedFile& checked = files[i];
    FileReport& report = checked.report;
    report.file = paths[i].path;
    if (loaded.model) {
      report = checkModel(paths[i].path, *loaded.model, units);
    } else if (loaded.status == LoadedFile::Status::Skipped) {
      checked.skipped = true;
      report.findings.push_back({paths[i].path, 0, Severity::Note, "skipped, not a material file"});
    } else if (loaded.fault) {
      report = faultReport(paths[i].path, *loaded.fault);
    } else {
      checked.unreadable = true;
      report.findings.push_back({paths[i].path, 0, Severity::Fault, loaded.message});
    }
  });
  std::vector<FileReport> reports;
  reports.reserve(files.size());
  for (CheckedFile& file : files) reports.push_back(std::move(file.report));
  compareFolders(reports);
  for (std::size_t i = 0; i < files.size(); ++i) files[i].report = std::move(reports[i]);
  return files;
}

}  // namespace quendrova::library
