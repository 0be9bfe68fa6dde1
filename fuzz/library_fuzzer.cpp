// The lossless material file model: the quick summary reads what the model
// reads, every input that parses is written back
// byte for byte, and an edit either reads back as asked and leaves every other
// parameter as it was, or is refused and leaves the file as it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "library/material_file.h"
#include "same_model.h"

namespace {

using namespace quendrova;
using namespace quendrova::library;

void check(bool condition) {
  if (!condition) std::abort();
}

struct Snapshot {
  Text name, type, value, access;
};

std::vector<Snapshot> snapshot(const MaterialFile& file) {
  std::vector<Snapshot> all;
  for (const Parameter& p : file.parameters()) all.push_back({p.name, p.type(), p.value(), p.access()});
  return all;
}

// Everything but the named parameter (and an added one) is as before.
void othersUnchanged(const std::vector<Snapshot>& before, const MaterialFile& after, const Text& edited) {
  for (const Snapshot& s : before) {
    if (s.name.empty() || s.name == edited) continue;
    const Parameter* p = after.find(s.name);
    check(p != nullptr);
    check(p->type() == s.type && p->value() == s.value && p->access() == s.access);
  }
}

const char16_t* const kValues[] = {u"", u"7.9e-09", u"2.1e5 MPa", u"Zeile 1\nZeile 2", u"O'Brien", u"it's'\nover",
                                   u" blank", u"}", u"a\n}\nb", u"Stahl f\u00FCr Wellen", u"\u20AC", u"\u4E2D", u"'"};

// The quick read of list accepts, refuses and reads exactly as the model.
void summaryAgrees(std::string_view bytes, const std::optional<MaterialFile>& parsed, const std::string& parseError) {
  std::vector<Text> names{u"PTC_MASS_DENSITY", u"Name", u"", u"PTC_MATERIAL_DESCRIPTION"};
  if (parsed)
    for (const Parameter& p : parsed->parameters())
      if (names.size() < 40) names.push_back(p.name);
  std::optional<MaterialSummary> summary;
  std::optional<MaterialSummaryUtf8> utf8;
  std::string summaryError;
  try {
    summary = summarize(bytes, names);
    utf8 = summarizeUtf8(bytes, names);
  } catch (const SyntaxError& e) {
    summaryError = e.what();
  }
  check(parsed.has_value() == summary.has_value() && parseError == summaryError);
  if (!parsed) return;
  check(summary->name == parsed->name() && utf8->name == toUtf8(parsed->name()));
  for (std::size_t i = 0; i < names.size(); ++i) {
    const Parameter* p = parsed->find(names[i]);
    check(summary->values[i] == (p ? std::optional<Text>(p->value()) : std::nullopt));
    check(utf8->values[i] == (p ? std::optional<std::string>(toUtf8(p->value())) : std::nullopt));
  }
}

// Files of other shapes than most inputs, for a model to hold before one is
// parsed into it: CR LF with comment lines, a value on two lines and the
// fields in another order; a UTF-8 mark, LF and no commas; lone CRs and
// blocks without fields; more blocks than a scan compares by name.
std::string manyBlocks() {
  std::string file = "ND_RelParSet_K01 = {\nName = MANY\nPARAMETERS =\n";
  for (int i = 0; i < 70; ++i)
    file += "{\n  Name = P" + std::to_string(i) + "\n  Type = Real\n  Default = " + std::to_string(i) + ".5 MPa\n},\n";
  return file + "}\n";
}
const std::string kEarlierFiles[] = {
    "ND_RelParSet_K01 = {\r\n! exported\r\nDESCRIPTION = 'two\r\nlines'\r\nName = STEEL\r\nPARAMETERS =\r\n"
    "{\r\n  Type = Real\r\n  Name = PTC_MASS_DENSITY\r\n  Units = tonne/mm^3\r\n  Default = 7.85e-09\r\n"
    "  Access = Locked\r\n},\r\n{\r\n  ! a note\r\n  Name = PTC_MATERIAL_DESCRIPTION\r\n  Default = 'Stahl\r\n"
    "f\xFCr Wellen'\r\n  Type = String\r\n},\r\n{\r\n}\r\n}\r\n",
    "\xEF\xBB\xBFND_RelParSet_K01 = {\nName = K\xC3\xBChl\nPARAMETERS =\n{\n\tName = A\n\tDefault = 1\n}\n"
    "{\n\tName = B\n}\n}\n",
    "ND_RelParSet_K01 = {\rPARAMETERS =\r{\r}\r{\r  Name = X\r  Default = 'x'  \r}\r}",
    manyBlocks(),
};

// A model that held another file, parsed again, reads as a new parse does,
// as a thread that checks a library parses its files one after another into
// one model. All within this input, so that a finding replays from it alone:
// the model holds one of the files above, then the input's second half, and
// when that is no file, what a fault leaves or that file again.
void parsedAgainAgrees(std::string_view bytes, const std::optional<MaterialFile>& parsed, const std::string& parseError) {
  const std::size_t pick = bytes.empty() ? 0 : static_cast<unsigned char>(bytes[0]) + bytes.size();
  const std::string& earlier = kEarlierFiles[pick % (sizeof kEarlierFiles / sizeof *kEarlierFiles)];
  MaterialFile again = MaterialFile::parse(earlier);
  try {
    again.parseAgain(bytes.substr(bytes.size() / 2));
  } catch (const SyntaxError&) {
    // A bit that is not the one picking the file: every file both ways.
    if (((pick / (sizeof kEarlierFiles / sizeof *kEarlierFiles)) & 1) != 0) again.parseAgain(earlier);
  }
  std::string againError;
  try {
    again.parseAgain(bytes);
  } catch (const SyntaxError& e) {
    againError = e.what();
  }
  check(againError == parseError);
  if (parsed) check(testing_support::sameModel(again, *parsed));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::optional<MaterialFile> parsed;
  std::string parseError;
  try {
    parsed = MaterialFile::parse(bytes);
  } catch (const SyntaxError& e) {
    parseError = e.what();
  }
  summaryAgrees(bytes, parsed, parseError);
  parsedAgainAgrees(bytes, parsed, parseError);
  if (!parsed) return 0;
  const MaterialFile& file = *parsed;
  check(file.bytes() == bytes);

  const std::size_t seed = size == 0 ? 0 : data[size / 2] + 7u * data[size - 1];
  const Text value = kValues[seed % (sizeof kValues / sizeof *kValues)];
  const std::vector<Snapshot> before = snapshot(file);

  for (const Parameter& p : file.parameters()) {
    if (p.name.empty()) continue;
    const Text name = p.name;
    MaterialFile edited = file;
    try {
      edited.setValue(name, value);
      const MaterialFile again = MaterialFile::parse(edited.bytes());
      check(again.find(name) && again.find(name)->value() == value);
      othersUnchanged(before, again, name);
    } catch (const ValueError&) {
      check(edited.bytes() == bytes);
    }
    MaterialFile locked = file;
    try {
      locked.setAccess(name, (seed & 1) != 0);
      const MaterialFile again = MaterialFile::parse(locked.bytes());
      check(again.find(name)->locked() == ((seed & 1) != 0));
      othersUnchanged(before, again, name);
    } catch (const ValueError&) {
      check(locked.bytes() == bytes);
    }
    break;  // one parameter is enough per input; the seed varies the rest
  }

  MaterialFile renamed = file;
  try {
    renamed.setName(value);
    const MaterialFile again = MaterialFile::parse(renamed.bytes());
    check(again.name() == value);
    othersUnchanged(before, again, Text());
  } catch (const ValueError&) {
    check(renamed.bytes() == bytes);
  }

  MaterialFile added = file;
  try {
    added.addParameter(u"FUZZ_ADDED_PARAMETER", (seed & 2) ? u"String" : u"Real", value, (seed & 4) != 0);
    const MaterialFile again = MaterialFile::parse(added.bytes());
    check(again.find(u"FUZZ_ADDED_PARAMETER") != nullptr);
    check(again.parameters().size() == file.parameters().size() + 1);
    othersUnchanged(before, again, u"FUZZ_ADDED_PARAMETER");
  } catch (const ValueError&) {
    check(added.bytes() == bytes);
  } catch (const std::invalid_argument&) {
    check(file.find(u"FUZZ_ADDED_PARAMETER") != nullptr);
  }

  // All edits in one go read as the same edits one at a time. (The bytes may
  // differ: a block added after an edit of its model block copies its
  // fields' order as the file had it before.)
  using Kind = MaterialFile::Edit::Kind;
  std::vector<MaterialFile::Edit> edits{{Kind::Name, Text(), value}};
  for (const Parameter& p : file.parameters()) {
    if (edits.size() > 16) break;  // one at a time is a parse per edit
    if (p.name.empty()) continue;
    edits.push_back({Kind::Value, p.name, value});
    edits.push_back({Kind::Access, p.name, Text(), Text(), (seed & 8) != 0});
  }
  edits.push_back({Kind::Add, u"FUZZ_ADDED_A", value, (seed & 2) ? u"String" : u"Real", false});
  edits.push_back({Kind::Add, u"FUZZ_ADDED_B", u"1", u"Integer", true});
  MaterialFile oneByOne = file;
  std::vector<MaterialFile::Edit> taken;
  for (const auto& edit : edits) {
    try {
      oneByOne.apply({edit});
      taken.push_back(edit);
    } catch (const std::exception&) {
    }
  }
  MaterialFile together = file;
  try {
    together.apply(taken);
    const MaterialFile a = MaterialFile::parse(together.bytes());
    const MaterialFile b = MaterialFile::parse(oneByOne.bytes());
    check(a.name() == b.name() && a.parameters().size() == b.parameters().size());
    for (std::size_t i = 0; i < a.parameters().size(); ++i) {
      const Parameter& pa = a.parameters()[i];
      const Parameter& pb = b.parameters()[i];
      check(pa.name == pb.name && pa.value() == pb.value() && pa.type() == pb.type() && pa.access() == pb.access());
    }
  } catch (const ValueError&) {
    // Edits that each read back alone may not together (one value closing
    // another's string); then nothing changed.
    check(together.bytes() == bytes);
  }
  return 0;
}
