#include "library/merge.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>
#include <utility>

#include "library/git.h"
#include "library/material_file.h"
#include "library/units.h"
#include "textfiles/files.h"

namespace quendrova::library {

bool sameQuantity(TextView a, TextView b) {
  const auto x = parseQuantity(a), y = parseQuantity(b);
  if (!x || !y) return false;
  try {
    return Units::shared().same(*x, *y);
  } catch (const std::exception&) {
    return false;  // without the unit database only equal texts are equal
  }
}

namespace {

// A change that cannot be placed in the other side's text; a text merge
// takes over.
struct Unplaceable {};

using Edit = std::pair<Span, Text>;  // the characters of the span become the text
using Edits = std::vector<Edit>;

bool isLineBreak(char16_t c) { return c == u'\r' || c == u'\n'; }

// The characters of range in text with the edits made; edits must lie in
// range and not overlap. Insertions at one place keep their order.
Text applyEdits(TextView text, Span range, Edits edits) {
  std::stable_sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) {
    return a.first.begin != b.first.begin ? a.first.begin < b.first.begin : a.first.end < b.first.end;
  });
  Text out;
  out.reserve(range.size() + 256);
  std::size_t at = range.begin;
  for (const auto& [span, replacement] : edits) {
    if (span.begin < at || span.end > range.end) throw Unplaceable{};
    out.append(text.substr(at, span.begin - at));
    out += replacement;
    at = span.end;
  }
  out.append(text.substr(at, range.end - at));
  return out;
}

// One file of the three, with its blocks and top-level fields by name.
class Side {
 public:
  explicit Side(const MaterialFile& file) : file_(file) {
    blocks_.reserve(file.parameters().size());
    for (const Parameter& p : file.parameters())
      if (!p.name.empty()) blocks_.emplace(p.name, &p);
  }
  const MaterialFile& file() const { return file_; }
  TextView text() const { return file_.text(); }
  TextView at(Span span) const { return text().substr(span.begin, span.size()); }
  const Parameter* block(TextView name) const {
    const auto it = blocks_.find(name);
    return it == blocks_.end() ? nullptr : it->second;
  }
  std::size_t indexOf(const Parameter& p) const { return static_cast<std::size_t>(&p - file_.parameters().data()); }
  bool startsLine(std::size_t at) const { return at == 0 || isLineBreak(text()[at - 1]); }
  bool usesCommas() const {
    const auto& all = file_.parameters();
    return std::any_of(all.begin(), all.end(), [](const Parameter& p) { return p.comma; });
  }

 private:
  const MaterialFile& file_;
  std::unordered_map<TextView, const Parameter*> blocks_;
};

const Field* fieldIn(const std::vector<Field>* fields, TextView key) {
  if (!fields) return nullptr;
  for (const Field& f : *fields)
    if (f.key == key) return &f;
  return nullptr;
}

// Whether two fields (nullptr: absent) are written alike but for line ends.
bool sameField(const Side& a, const Field* fa, const Side& b, const Field* fb) {
  if (!fa || !fb) return fa == fb;
  const TextView x = a.at(fa->valueSpan), y = b.at(fb->valueSpan);
  return x == y || withNewlines(x) == withNewlines(y);
}

enum class Pick { Ours, Theirs, Conflict };

// One field that both sides changed differently.
struct FieldConflict {
  Text key;
  const Field* ours = nullptr;
  const Field* theirs = nullptr;
  Span oursSpan;  // ours' line, or where theirs' line would go
  Edit theirsEdit;
};

struct FieldMerge {
  Edits clean;  // theirs' changes that ours did not touch
  std::vector<FieldConflict> conflicts;
};

class Merger {
 public:
  // ours is the side whose text the result keeps; swapped when that is the
  // file git calls theirs, so that markers still show git's ours first.
  Merger(const MaterialFile& base, const MaterialFile& ours, const MaterialFile& theirs, const MergeLabels& labels,
         bool swapped)
      : b_(base), o_(ours), t_(theirs), labels_(labels), swapped_(swapped) {}

  MergeResult run() {
    Edits edits;
    mergeTop(edits);
    mergeBlocks(edits);
    const Text text = applyEdits(o_.text(), {0, o_.text().size()}, std::move(edits));
    MergeResult result;
    appendWindows1252(text, result.bytes);
    result.conflicts = std::move(conflicts_);
    return result;
  }

 private:
  // Text of theirs in the line ends of ours.
  Text transfer(TextView text) const {
    const Text& lineEnd = o_.file().lineEnd();
    if (t_.file().lineEnd() == lineEnd) return Text(text);
    Text out;
    for (char16_t c : withNewlines(text)) {
      if (c == u'\n') out += lineEnd;
      else out += c;
    }
    return out;
  }

  Text withLineEnd(Text text) const {
    if (!text.empty() && !isLineBreak(text.back())) text += o_.file().lineEnd();
    return text;
  }

  // Conflict markers around what the text side and the other side say,
  // git's ours first; at names where they go in ours' text.
  Text markers(Text own, Text other, std::size_t at) const {
    if (swapped_) std::swap(own, other);
    const Text& lineEnd = o_.file().lineEnd();
    const auto marker = [&](char16_t c, const std::string& label) {
      Text line(labels_.markerSize, c);
      if (!label.empty()) line += u" " + decodeWindows1252(label);
      return line + lineEnd;
    };
    Text out = o_.startsLine(at) ? Text() : lineEnd;
    out += marker(u'<', labels_.ours) + withLineEnd(std::move(own)) + marker(u'=', "") +
           withLineEnd(std::move(other)) + marker(u'>', labels_.theirs);
    return out;
  }

  // Where a field of theirs that ours lacks goes: after the field that
  // precedes it in theirs and that ours has, else before ours' first.
  std::size_t fieldPlace(const std::vector<Field>& ours, const std::vector<Field>& theirs, const Field& field) const {
    for (const Field* f = &field; f != theirs.data();) {
      --f;
      if (const Field* anchor = fieldIn(&ours, f->key)) {
        if (!o_.startsLine(anchor->lines.end)) throw Unplaceable{};
        return anchor->lines.end;
      }
    }
    if (ours.empty() || !o_.startsLine(ours.front().lines.begin)) throw Unplaceable{};
    return ours.front().lines.begin;
  }

  // The edit that makes ours' field (nullptr: absent) what theirs wrote.
  Edit takeTheirs(const std::vector<Field>& ours, const std::vector<Field>& theirs, const Field* of,
                  const Field* tf) const {
    if (of && tf) return {of->valueSpan, transfer(t_.at(tf->valueSpan))};
    if (of) return {of->lines, Text()};
    if (!t_.startsLine(tf->lines.begin) || !isLineBreak(t_.text()[tf->lines.end - 1])) throw Unplaceable{};
    const std::size_t at = fieldPlace(ours, theirs, *tf);
    return {{at, at}, transfer(t_.at(tf->lines))};
  }

  // Three-way merge of one list of fields; base may be absent (added on both sides).
  FieldMerge mergeFields(const std::vector<Field>* base, const std::vector<Field>& ours,
                         const std::vector<Field>& theirs, bool realValues) const {
    std::vector<TextView> keys;
    for (const auto* list : {&ours, &theirs, base})
      if (list)
        for (const Field& f : *list)
          if (std::find(keys.begin(), keys.end(), TextView(f.key)) == keys.end()) keys.push_back(f.key);
    FieldMerge merge;
    for (TextView key : keys) {
      const Field* bf = fieldIn(base, key);
      const Field* of = fieldIn(&ours, key);
      const Field* tf = fieldIn(&theirs, key);
      const Pick choice = pick(bf, of, tf, realValues && key == u"Default");
      if (choice == Pick::Ours) continue;
      Edit edit = takeTheirs(ours, theirs, of, tf);
      if (choice == Pick::Theirs) {
        merge.clean.push_back(std::move(edit));
      } else {
        const Span span = of ? of->lines : Span{edit.first.begin, edit.first.begin};
        merge.conflicts.push_back({Text(key), of, tf, span, std::move(edit)});
      }
    }
    return merge;
  }

  Pick pick(const Field* bf, const Field* of, const Field* tf, bool quantity) const {
    if (sameField(o_, of, t_, tf)) return Pick::Ours;
    if (sameField(o_, of, b_, bf)) return Pick::Theirs;
    if (sameField(t_, tf, b_, bf)) return Pick::Ours;
    if (quantity && of && tf) {
      const auto same = [](const Field* x, const Field* y) { return x && y && sameQuantity(x->value, y->value); };
      if (same(of, tf)) return Pick::Ours;
      if (same(of, bf)) return Pick::Theirs;
      if (same(tf, bf)) return Pick::Ours;
    }
    return Pick::Conflict;
  }

  void mergeTop(Edits& edits) {
    const FieldMerge merge = mergeFields(&b_.file().topFields(), o_.file().topFields(), t_.file().topFields(), false);
    edits.insert(edits.end(), merge.clean.begin(), merge.clean.end());
    for (const FieldConflict& c : merge.conflicts) {
      const Text own = c.ours ? Text(o_.at(c.ours->lines)) : Text();
      const Text other = c.theirs ? transfer(t_.at(c.theirs->lines)) : Text();
      edits.push_back({c.oursSpan, markers(own, other, c.oursSpan.begin)});
      conflicts_.push_back(toUtf8(c.key));
    }
  }

  static bool sameBlock(const Side& a, const Parameter& pa, const Side& b, const Parameter& pb) {
    const TextView x = a.at(pa.block), y = b.at(pb.block);
    return x == y || withNewlines(x) == withNewlines(y);
  }

  // Theirs' block with a comma after it, as ours separates blocks.
  Text blockWithComma(const Parameter& p) const {
    const TextView lines = t_.at(p.lines);
    const std::size_t close = p.block.end - p.lines.begin;
    return transfer(Text(lines.substr(0, close)) + u"," + Text(lines.substr(close)));
  }

  void mergeBlocks(Edits& edits) {
    const auto& ours = o_.file().parameters();
    const auto& theirs = t_.file().parameters();
    std::vector<char> needsComma(ours.size(), 0);
    const bool commas = o_.usesCommas() || t_.usesCommas();

    // Blocks of theirs that ours lacks: added by theirs, or removed by ours.
    // Each goes after the block before it in theirs that ours has (the
    // anchor), and after the blocks ours added there.
    const Parameter* anchor = nullptr;
    for (const Parameter& q : theirs) {
      if (q.name.empty()) continue;
      if (const Parameter* inOurs = o_.block(q.name)) {
        anchor = inOurs;
        continue;
      }
      const Parameter* base = b_.block(q.name);
      if (base && sameBlock(b_, *base, t_, q)) continue;
      if (!t_.startsLine(q.lines.begin) || !isLineBreak(t_.text()[q.lines.end - 1])) throw Unplaceable{};
      std::size_t at = 0;
      bool followed = true;
      if (anchor) {
        std::size_t i = o_.indexOf(*anchor);
        while (i + 1 < ours.size() && !ours[i + 1].name.empty() && !b_.block(ours[i + 1].name) &&
               !t_.block(ours[i + 1].name))
          ++i;
        at = ours[i].lines.end;
        followed = i + 1 < ours.size();
        if (commas) needsComma[i] = 1;
      } else {
        if (ours.empty()) throw Unplaceable{};
        at = ours.front().lines.begin;
      }
      if (!o_.startsLine(at)) throw Unplaceable{};
      Text text = followed && commas && !q.comma ? blockWithComma(q) : transfer(t_.at(q.lines));
      if (base) {
        text = markers(Text(), std::move(text), at);
        conflicts_.push_back(toUtf8(q.name));
      }
      edits.push_back({{at, at}, std::move(text)});
    }

    for (std::size_t i = 0; i < ours.size(); ++i) {
      const Parameter& p = ours[i];
      if (p.name.empty()) continue;
      const Parameter* base = b_.block(p.name);
      const Parameter* other = t_.block(p.name);
      if (!other) {
        if (!base) {
          if (needsComma[i] && !p.comma) edits.push_back({{p.block.end, p.block.end}, u","});
        } else if (sameBlock(b_, *base, o_, p)) {
          edits.push_back({p.lines, Text()});
        } else {
          edits.push_back({p.lines, markers(Text(o_.at(p.lines)), Text(), p.lines.begin)});
          conflicts_.push_back(toUtf8(p.name));
        }
        continue;
      }
      const bool real = p.type() == u"Real" && other->type() == u"Real";
      FieldMerge merge = mergeFields(base ? &base->fields : nullptr, p.fields, other->fields, real);
      bool comma = p.comma;
      if (base && p.comma == base->comma) comma = other->comma;
      if (needsComma[i]) comma = true;
      if (comma && !p.comma) merge.clean.push_back({{p.block.end, p.block.end}, u","});
      if (!comma && p.comma) {
        const std::size_t at = o_.text().find(u',', p.block.end);
        if (at >= p.lines.end) throw Unplaceable{};
        merge.clean.push_back({{at, at + 1}, Text()});
      }
      if (merge.conflicts.empty()) {
        edits.insert(edits.end(), merge.clean.begin(), merge.clean.end());
        continue;
      }
      Edits theirsSide = merge.clean;
      for (const FieldConflict& c : merge.conflicts) theirsSide.push_back(c.theirsEdit);
      Text own = applyEdits(o_.text(), p.lines, std::move(merge.clean));
      Text mixed = applyEdits(o_.text(), p.lines, std::move(theirsSide));
      edits.push_back({p.lines, markers(std::move(own), std::move(mixed), p.lines.begin)});
      conflicts_.push_back(toUtf8(p.name));
    }
  }

  Side b_, o_, t_;
  const MergeLabels& labels_;
  bool swapped_;
  std::vector<std::string> conflicts_;
};

}  // namespace

std::optional<MergeResult> mergeMaterialFiles(std::string_view base, std::string_view ours, std::string_view theirs,
                                              const MergeLabels& labels) {
  if (ours == theirs || base == theirs) return MergeResult{std::string(ours), {}};
  if (base == ours) return MergeResult{std::string(theirs), {}};
  std::optional<MaterialFile> b, o, t;
  try {
    b = MaterialFile::parse(base);
    o = MaterialFile::parse(ours);
    t = MaterialFile::parse(theirs);
  } catch (const SyntaxError&) {
    return std::nullopt;
  }
  if (b->hasByteOrderMark() != o->hasByteOrderMark() || b->hasByteOrderMark() != t->hasByteOrderMark())
    return std::nullopt;
  MergeResult result;
  try {
    // The merge keeps one side's text and brings the other's changes into
    // it, so every change of that other side must be one the merge places:
    // replayed on the base it must give that side's bytes again.
    if (Merger(*b, *b, *t, labels, false).run().bytes == theirs)
      result = Merger(*b, *o, *t, labels, false).run();
    else if (Merger(*b, *b, *o, labels, false).run().bytes == ours)
      result = Merger(*b, *t, *o, labels, true).run();
    else
      return std::nullopt;
  } catch (const Unplaceable&) {
    return std::nullopt;
  }
  if (result.conflicts.empty()) {
    try {
      MaterialFile::parse(result.bytes);
    } catch (const SyntaxError&) {
      return std::nullopt;
    }
  }
  return result;
}

MergeResult mergeFiles(const std::filesystem::path& base, const std::filesystem::path& ours,
                       const std::filesystem::path& theirs, const MergeLabels& labels) {
  const std::string b = readFileBytes(base), o = readFileBytes(ours), t = readFileBytes(theirs);
  if (auto merged = mergeMaterialFiles(b, o, t, labels)) return std::move(*merged);
  const ProcessResult git =
      runGit({"merge-file", "-p", "--marker-size=" + std::to_string(labels.markerSize), "-L", labels.ours, "-L",
              labels.base, "-L", labels.theirs, "--", ours.string(), base.string(), theirs.string()});
  // Its status is the number of conflicts, or 255 for an error.
  if (git.status < 0 || git.status > 127) {
    std::string reason = git.err.substr(0, git.err.find('\n'));
    if (reason.rfind("error: ", 0) == 0) reason.erase(0, 7);
    throw std::runtime_error("cannot merge " + ours.string() + " as text: " +
                             (reason.empty() ? "git merge-file failed" : reason));
  }
  MergeResult result;
  result.bytes = git.out;
  result.asText = true;
  if (git.status > 0) result.conflicts.push_back("text");
  return result;
}

}  // namespace quendrova::library
