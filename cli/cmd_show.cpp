#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <new>
#include <string_view>

#include "cli/commands.h"
#include "document/editor_state.h"
#include "document/load.h"
#include "textfiles/errors.h"
#include "textfiles/files.h"
#ifdef QUENDROVA_LIBRARY
#include "library/checks.h"
#include "library/text_view.h"
#endif

namespace quendrova::cli {
namespace {

#ifdef QUENDROVA_LIBRARY
using library::SiValue;

// The row's value in SI for --si; nothing for what is not a Real with a known unit.
std::optional<SiValue> siOf(const EditorState& state, std::size_t i) {
  // An empty result is no error: the callers then print the value as the file has it.
  if (state.lbl_Type[i] != u"Real") return std::nullopt;
  const auto quantity = library::parseQuantity(state.txt_Default[i]);
  if (!quantity) return std::nullopt;
  return library::siValueOf(state.lbl_PTCName[i], *quantity, library::UnitSystem{}, library::Units::shared());
}
std::string formatNumber(double number) { return library::formatNumber(number); }
nlohmann::ordered_json jsonNumber(double number) { return library::jsonNumber(number); }
#else
// Without the units (Windows for now) there is no --si.
struct SiValue {
  double number;
  std::string unit;
};
// Since this never yields a value, the two functions below are needed only for the printers to
// compile.
std::optional<SiValue> siOf(const EditorState&, std::size_t) { return std::nullopt; }
std::string formatNumber(double) { return {}; }
nlohmann::ordered_json jsonNumber(double) { return nullptr; }
#endif

std::string valueText(const EditorState& state, std::size_t i, bool si) {
  // Falls through to the original text when there is no SI value. A quantity without a unit is
  // printed without a trailing space.
  if (si)
    if (const auto value = siOf(state, i))
      return formatNumber(value->number) + (value->unit.empty() ? "" : " " + value->unit);
  return toUtf8(state.txt_Default[i]);
}

std::string accessText(int flag) { return flag == kLocked ? "Locked" : "Full"; }

std::string padded(const Text& text, std::size_t width) {
  // The width counts UTF-16 units and not UTF-8 bytes, so "ö" takes one column. The comparison
  // guards the unsigned subtraction: a text longer than the width gets no padding instead of a
  // huge count.
  return toUtf8(text) + std::string(width > text.size() ? width - text.size() : 0, ' ');
}

bool printTable(const EditorState& state, bool si) {
  // Start at the lengths of the headings "Parameter" and "Type", so that short contents cannot
  // make a column narrower than its title.
  std::size_t nameWidth = 9, typeWidth = 4;
  for (std::size_t i = 0; i < kParameterCount; ++i) {
    nameWidth = std::max(nameWidth, state.lbl_PTCName[i].size());
    typeWidth = std::max(typeWidth, state.lbl_Type[i].size());
  }
  std::string out = "Name: " + toUtf8(state.txt_name) + "\n\n";
  out += padded(u"Parameter", nameWidth) + "  " + padded(u"Type", typeWidth) + "  Access  Value\n";
  for (std::size_t i = 0; i < kParameterCount; ++i) {
    // "Full" with 4 spaces and "Locked" with 2 both fill 8 characters, the width of "Access" and
    // its gap.
    out += padded(state.lbl_PTCName[i], nameWidth) + "  " + padded(state.lbl_Type[i], typeWidth) + "  " +
           accessText(state.chk_locked_or_full[i]) + std::string(accessText(state.chk_locked_or_full[i]) == "Full" ? 4 : 2, ' ') +
           valueText(state, i, si) + "\n";
  }
  return std::fwrite(out.data(), 1, out.size(), stdout) == out.size();
}

// Writes out in pieces of about a mebibyte; false once a write failed.
class ChunkedOutput {
 public:
  // The extra 4096 bytes take the piece that crosses the limit, so that the buffer seldom has to
  // grow.
  explicit ChunkedOutput(std::FILE* file) : file_(file) { buffer_.reserve(kChunk + 4096); }
  void append(std::string_view text) {
    buffer_ += text;
    if (buffer_.size() >= kChunk) flush();
  }
  // Has to be called once at the end, as no destructor writes the rest. The buffer is emptied even
  // after a failed write, which keeps memory bounded, and ok_ never returns to true, so the last
  // call reports a failure of any earlier piece.
  bool flush() {
    if (!buffer_.empty() && std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) ok_ = false;
    buffer_.clear();
    return ok_;
  }

 private:
  static constexpr std::size_t kChunk = 1 << 20;
  std::FILE* file_;
  std::string buffer_;
  bool ok_ = true;
};

std::string jsonString(const std::string& utf8) {
  // A path or line that is not UTF-8 must not end the output half-written.
  return nlohmann::ordered_json(utf8).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// The lines are written one by one into the rest of the document, so that a
// file of millions of lines never stands in memory a second time as JSON.
bool printJson(const EditorState& state, bool si) {
  nlohmann::ordered_json parameters = nlohmann::ordered_json::array();
  for (std::size_t i = 0; i < kParameterCount; ++i) {
    nlohmann::ordered_json parameter = {{"name", toUtf8(state.lbl_PTCName[i])},
                                        {"type", toUtf8(state.lbl_Type[i])},
                                        {"value", toUtf8(state.txt_Default[i])}};
    // With --si a converted value is a number, its unit beside it.
    if (const auto value = si ? siOf(state, i) : std::nullopt) {
      parameter["value"] = jsonNumber(value->number);
      parameter["unit"] = value->unit;
    }
    parameter["access"] = accessText(state.chk_locked_or_full[i]);
    parameters.push_back(std::move(parameter));
  }
  // The lines array is left empty on purpose: its brackets mark the place where the lines are
  // inserted below.
  nlohmann::ordered_json document = {
      {"path", state.lblPfad.u8string()},
      {"name", toUtf8(state.txt_name)},
      {"parameters", std::move(parameters)},
      {"lines", nlohmann::ordered_json::array()},
      {"selected", state.List1.selected() ? nlohmann::ordered_json(*state.List1.selected()) : nullptr},
      {"status", toUtf8(state.lblStatus)}};
  const std::string frame = document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
  // Strings hold no raw line break, so this is the key and not a value.
  constexpr std::string_view kEmptyLines = "\n  \"lines\": []";
  // The two-space indent matches top-level keys only. The pattern depends on dump(2) above, so
  // indent, key and pattern have to change together.
  const std::size_t at = frame.find(kEmptyLines);
  ChunkedOutput out(stdout);
  // Stops between the two brackets: the pattern ends in "[]", and leaving off its last character
  // keeps "[" here and "]" for the closing part.
  out.append(std::string_view(frame).substr(0, at + kEmptyLines.size() - 1));
  const std::size_t count = state.List1.count();
  std::string plain;
  for (std::size_t i = 0; i < count; ++i) {
    out.append(i == 0 ? "\n    " : ",\n    ");
    const TextView line = state.List1.line(i);
    // Most lines are printable ASCII, which JSON takes as it is.
    if (std::all_of(line.begin(), line.end(), [](char16_t c) { return c >= 0x20 && c < 0x7F && c != u'"' && c != u'\\'; })) {
      plain.assign(1, '"');
      for (const char16_t c : line) plain.push_back(static_cast<char>(c));
      plain.push_back('"');
      out.append(plain);
    } else {
      out.append(jsonString(toUtf8(line)));
    }
  }
  // Puts the closing bracket on its own line, as dump(2) would; an empty list stays "[]".
  if (count > 0) out.append("\n  ");
  out.append(std::string_view(frame).substr(at + kEmptyLines.size() - 1));
  return out.flush();
}

}  // namespace

void addShowCommand(CLI::App& app, Commands& commands) {
  auto* sub = app.add_subcommand("show", "Load FILE as the editor does and print its name and twelve parameters");
  struct Options {
    std::string file;
    bool json = false;
    // Stays false in builds without the library, where the flag is not registered.
    bool si = false;
    bool text = false;
  };
  auto options = std::make_shared<Options>();
  sub->add_option("FILE", options->file, "The material file to read")->required();
  auto* json = sub->add_flag("--json", options->json, "Print one JSON object for scripts");
#ifdef QUENDROVA_LIBRARY
  sub->add_flag("--si", options->si,
                "Show Real values in SI units, in one number format; with --json as a number with \"unit\" beside it");
  sub->add_flag("--text", options->text,
                "Print every parameter as one line, for git diff (textconv); other files as they are")
      ->excludes(json);
#else
  (void)json;
#endif
  sub->footer("Examples:\n"
              "  quendrova-cli show steel.mtl              the name and the twelve parameters\n"
              "  quendrova-cli show --si --json steel.mtl  the same for scripts, values in SI units");
  commands.push_back({sub, [options] {
#ifdef QUENDROVA_LIBRARY
                        if (options->text) {
                          const auto path = std::filesystem::u8path(options->file);
                          std::string text;
                          try {
                            // Running out of memory is turned into an error that is built from the
                            // path, so the message can belong to this file.
                            text = library::textView(readFileBytes(path));
                          } catch (const std::bad_alloc&) {
                            throw readOutOfMemory(path);
                          }
                          std::fwrite(text.data(), 1, text.size(), stdout);
                          return std::fflush(stdout) == 0 ? 0 : 1;
                        }
#endif
                        EditorState state;
                        loadMaterialFile(state, std::filesystem::u8path(options->file));
                        const bool written = options->json ? printJson(state, options->si) : printTable(state, options->si);
                        // stdout is buffered, so a full disk may show only at the flush; status 0
                        // needs both the writes and the flush to succeed.
                        return written && std::fflush(stdout) == 0 ? 0 : 1;
                      }});
}

}  // namespace quendrova::cli
