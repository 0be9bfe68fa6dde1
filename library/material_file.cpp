// The full model and the quick summary share one grammar: the Parser
// template below, whose rules (keys, quoting, braces, commas, duplicates) are
// written once. What differs is only what each keeps, chosen by the character
// type with `if constexpr`. A handler with one callback per element was
// weighed and not taken: the model needs positions the summary never computes
// (line starts, the spans of whole lines) and words every fault, while the
// summary gives up at the first fault and parses again in full for the
// message, so each element would need a callback for both kinds of work at
// the same places: the branches would move into two classes, none would go.
// The library fuzz target holds the two results equal; bench/library_bench
// holds the summary's speed-up over the full parse.
#include "library/material_file.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "format/vocabulary.h"
#include "library/same_text.h"
#include "textfiles/errors.h"

namespace quendrova::library {
namespace {

using namespace format;

// The UTF-8 byte-order mark is EF BB BF.
constexpr std::size_t kUtf8MarkSize = 3;

bool isBlank(char16_t c) { return c == u' ' || c == u'\t'; }
bool isLineBreak(char16_t c) { return c == u'\r' || c == u'\n'; }
constexpr std::array<bool, 128> kIdentifierChars = [] {
  std::array<bool, 128> chars{};
  for (int c = 0; c < 128; ++c)
    chars[c] = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  return chars;
}();
bool isIdentifierChar(char16_t c) { return c < 128 && kIdentifierChars[c]; }

// Bytes eight at a time, as one word: a byte's high bit is its mark.
constexpr std::uint64_t kEveryByte = 0x0101010101010101u;
constexpr std::uint64_t kHighBits = kEveryByte * 0x80;

// The high bit of every zero byte of word, and maybe of bytes after a zero
// byte: the lowest mark is always exact.
std::uint64_t zeroBytes(std::uint64_t word) { return (word - kEveryByte) & ~word & kHighBits; }

// Exactly the bytes of a word of ASCII bytes (low seven bits) in [low, high].
std::uint64_t bytesIn(std::uint64_t ascii, unsigned low, unsigned high) {
  return (ascii + kEveryByte * (0x80 - low)) & ~(ascii + kEveryByte * (0x7F - high)) & kHighBits;
}

// The first byte of [at, end) that marks(word) marks, eight at a time, or
// end; isOne(c) tells the same of one byte, for the last few.
template <class Marks, class IsOne>
std::size_t findFirst(const char* text, std::size_t at, std::size_t end, Marks marks, IsOne isOne) {
  for (; at + 8 <= end; at += 8) {
    std::uint64_t word;
    std::memcpy(&word, text + at, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    word = __builtin_bswap64(word);
#endif
    if (const std::uint64_t found = marks(word)) return at + static_cast<std::size_t>(__builtin_ctzll(found)) / 8;
  }
  while (at < end && !isOne(text[at])) ++at;
  return at;
}

// The first byte of [at, end) that is one of Bytes, or end.
template <char... Bytes>
std::size_t findAny(const char* text, std::size_t at, std::size_t end) {
  return findFirst(
      text, at, end,
      [](std::uint64_t word) { return (zeroBytes(word ^ (kEveryByte * static_cast<unsigned char>(Bytes))) | ...); },
      [](char c) { return ((c == Bytes) || ...); });
}

// The same in text, eight characters at a time.
template <char... Bytes>
[[gnu::always_inline]] inline std::size_t findAny(const char16_t* text, std::size_t at, std::size_t end) {
#ifdef __SSE2__
  for (; at + 8 <= end; at += 8) {
    const __m128i eight = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
    __m128i found = _mm_setzero_si128();
    ((found = _mm_or_si128(found, _mm_cmpeq_epi16(eight, _mm_set1_epi16(Bytes)))), ...);
    if (const int mask = _mm_movemask_epi8(found)) return at + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask))) / 2;
  }
#endif
  while (at < end && ((text[at] != static_cast<char16_t>(Bytes)) && ...)) ++at;
  return at;
}

// The end of the identifier characters from at, before end.
[[gnu::always_inline]] inline std::size_t identifierEnd(const char* text, std::size_t at, std::size_t end) {
  return findFirst(
      text, at, end,
      [](std::uint64_t word) {
        const std::uint64_t ascii = word & ~kHighBits;
        const std::uint64_t underscore = ascii ^ (kEveryByte * '_');
        // The high bits of ascii are clear, so adding 0x7F to a byte sets its high bit unless it is zero.
        const std::uint64_t identifier = bytesIn(ascii | (kEveryByte * 0x20), 'a', 'z') | bytesIn(ascii, '0', '9') |
                                         (~(underscore + kEveryByte * 0x7F) & kHighBits);
        return (~identifier & kHighBits) | (word & kHighBits);
      },
      [](char c) { return !isIdentifierChar(c); });
}

// The same in text, eight characters at a time.
[[gnu::always_inline]] inline std::size_t identifierEnd(const char16_t* text, std::size_t at, std::size_t end) {
#ifdef __SSE2__
  // Characters from 0x8000 on compare as negative, so as none of the ranges.
  const auto in = [](__m128i eight, char16_t low, char16_t high) {
    return _mm_and_si128(_mm_cmpgt_epi16(eight, _mm_set1_epi16(static_cast<short>(low - 1))),
                         _mm_cmplt_epi16(eight, _mm_set1_epi16(static_cast<short>(high + 1))));
  };
  for (; at + 8 <= end; at += 8) {
    const __m128i eight = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
    // Only the letters are in a..z with the 0x20 bit set.
    const __m128i identifier =
        _mm_or_si128(_mm_or_si128(in(_mm_or_si128(eight, _mm_set1_epi16(0x20)), u'a', u'z'), in(eight, u'0', u'9')),
                     _mm_cmpeq_epi16(eight, _mm_set1_epi16(u'_')));
    if (const unsigned others = static_cast<unsigned>(_mm_movemask_epi8(identifier)) ^ 0xFFFFu)
      return at + static_cast<std::size_t>(__builtin_ctz(others)) / 2;
  }
#endif
  while (at < end && isIdentifierChar(text[at])) ++at;
  return at;
}

std::string ascii(TextView text) { return toUtf8(text); }

const Text kEmpty;

// The keys measured once; a block's are looked up for every block of every file.
constexpr TextView kTypeView = kTypeKey, kDefaultView = kDefaultKey, kAccessView = kAccessKey;

std::size_t nameHash(TextView name) { return std::hash<TextView>{}(name); }

// Up to this many blocks a scan finds a name given twice faster than a map.
constexpr std::size_t kScanLimit = 64;

// Sets to the characters, copying them only when they differ: a model parsed
// again mostly finds the same keys and names where they were before.
[[gnu::always_inline]] inline void setText(Text& to, TextView from) {
  const std::size_t n = from.size();
  if (sameText(to, from)) return;
  to.assign(from.data(), n);
}

}  // namespace

Text withNewlines(TextView raw) {
  std::size_t cr = raw.find(u'\r');
  if (cr == TextView::npos) return Text(raw);
  Text out;
  out.reserve(raw.size());
  std::size_t from = 0;
  for (; cr != TextView::npos; cr = raw.find(u'\r', from)) {
    out.append(raw, from, cr - from);
    out += u'\n';
    from = cr + 1 < raw.size() && raw[cr + 1] == u'\n' ? cr + 2 : cr + 1;
  }
  out.append(raw, from);
  return out;
}

SyntaxError::SyntaxError(FaultKind kind, std::size_t line, const std::string& reason)
    : std::runtime_error("line " + std::to_string(line) + ": " + reason), kind_(kind), line_(line), reason_(reason) {}

bool isIdentifier(TextView text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), isIdentifierChar);
}

const Field* Parameter::field(TextView key) const {
  for (const Field& f : fields)
    if (sameText(f.key, key)) return &f;
  return nullptr;
}

const Text& Parameter::type() const {
  const Field* f = field(kTypeView);
  return f ? f->value : kEmpty;
}
const Text& Parameter::value() const {
  const Field* f = field(kDefaultView);
  return f ? f->value : kEmpty;
}
bool Parameter::locked() const { return TextView(access()) == kLockedWord; }

const Text& Parameter::access() const {
  const Field* f = field(kAccessView);
  return f ? f->value : kEmpty;
}

namespace {

// A "Key = value" as positions in the text: what the grammar finds, before
// the full model turns it into a Field.
struct FieldAt {
  std::size_t keyBegin = 0;
  std::size_t keyEnd = 0;
  Span valueSpan;         // as written, apostrophes included
  Span inner;             // the value's characters, between the apostrophes when quoted
  bool quoted = false;
  bool oneLine = true;  // the value holds no line end
  // The full model's: the key's line (from 1) and the start of that line.
  std::size_t line = 0;
  std::size_t lineStart = 0;
};

// A value as a summary keeps it.
struct ValueAt {
  Span inner;  // as FieldAt's
  bool quoted = false;
};

// Keeps found in to. Member by member: a whole struct built on the stack and
// copied costs a stalled load on every line of a file.
void keep(std::optional<ValueAt>& to, const FieldAt& found) {
  ValueAt& value = to.emplace();
  value.inner.begin = found.inner.begin;
  value.inner.end = found.inner.end;
  value.quoted = found.quoted;
}
void keep(std::vector<Span>& to, std::size_t begin, std::size_t end) {
  Span& span = to.emplace_back();
  span.begin = begin;
  span.end = end;
}

// One block as a summary needs it.
struct BlockAt {
  std::optional<ValueAt> name;
  std::optional<ValueAt> value;  // the Default field
  bool comma = false;
  bool nameHasReturn = false;  // a CR in the name: it compares as sameValue does
};

// What a summary keeps of one file; reused by a thread from file to file so
// that reading a library allocates almost nothing.
struct SummaryScratch {
  std::optional<ValueAt> name;
  std::vector<BlockAt> blocks;
  std::vector<Span> keys;  // of the block or top level being read
  std::vector<Span> topKeys;
  bool nameWithReturn = false;  // a block name before holds a CR
  void clear() {
    name.reset();
    blocks.clear();
    keys.clear();
    topKeys.clear();
    nameWithReturn = false;
  }
};

// Thrown by the summary parser for anything it leaves to the full model: a
// fault (whose message the model gives), a UTF-8 file, very many blocks.
struct NeedsFullParse {};

// Whether text is the word, an ASCII word of the format, in either kind of text.
template <class CharT, std::size_t N>
bool isWord(std::basic_string_view<CharT> text, const char16_t (&word)[N]) {
  if (text.size() != N - 1) return false;
  for (std::size_t i = 0; i + 1 < N; ++i)
    if (static_cast<char16_t>(text[i]) != word[i]) return false;
  return true;
}

template <class CharT>
unsigned codeOf(CharT c) {
  return static_cast<std::make_unsigned_t<CharT>>(c);
}

template <class CharT>
bool startsWithMark(std::basic_string_view<CharT> text) {
  return text.size() >= kUtf8MarkSize && codeOf(text[0]) == 0xEF && codeOf(text[1]) == 0xBB && codeOf(text[2]) == 0xBF;
}

template <class CharT>
bool startsWithHeaderIn(std::basic_string_view<CharT> text) {
  if (startsWithMark(text)) text.remove_prefix(kUtf8MarkSize);
  constexpr std::u16string_view keyword = kHeaderKeyword;
  if (!isWord(text.substr(0, keyword.size()), kHeaderKeyword)) return false;
  std::size_t i = keyword.size();
  while (i < text.size() && isBlank(text[i])) ++i;
  if (i >= text.size() || text[i] != CharT('=')) return false;
  ++i;
  while (i < text.size() && isBlank(text[i])) ++i;
  if (i >= text.size() || text[i] != CharT('{')) return false;
  ++i;
  while (i < text.size() && isBlank(text[i])) ++i;
  return i >= text.size() || isLineBreak(text[i]);
}

// Bytes with "\r\n" and "\r" as "\n", as withNewlines does to text.
std::string bytesWithNewlines(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\r') {
      out += '\n';
      if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
    } else {
      out += raw[i];
    }
  }
  return out;
}

// Whether two values as file bytes read as the same text.
bool sameValue(std::string_view a, std::string_view b) {
  if (a.find('\r') == std::string_view::npos && b.find('\r') == std::string_view::npos) return a == b;
  return bytesWithNewlines(a) == bytesWithNewlines(b);
}

// A place in the text with its line (from 1) and the start of that line.
struct LineCursor {
  std::size_t at = 0;
  std::size_t line = 1;
  std::size_t start = 0;
};

}  // namespace

// The grammar of material files. Over text (char16_t) it builds the full
// model, every position an index into the text, so nothing of the text is
// ever rebuilt; over bytes (char) it only gathers what a summary needs and
// leaves every fault to the full model.
template <class CharT>
class Parser {
  static constexpr bool kFull = std::is_same_v<CharT, char16_t>;
  using View = std::basic_string_view<CharT>;
  using Out = std::conditional_t<kFull, MaterialFile, SummaryScratch>;
  using Block = std::conditional_t<kFull, Parameter, BlockAt>;

 public:
  // A full parse sets the blocks and top fields out holds from an earlier
  // parse over, in place, and drops those beyond, so that a text like the
  // last one allocates little.
  // The full model parses its own text, the summary the bytes it is given.
  explicit Parser(MaterialFile& out) : f_(out), t_(out.text_), n_(t_.size()) {}
  Parser(SummaryScratch& out, View bytes) : f_(out), t_(bytes), n_(bytes.size()) {}

  void run() {
    if (startsWithMark(t_)) {
      if constexpr (!kFull) throw NeedsFullParse{};
      else f_.utf8_ = true;
      pos_ = kUtf8MarkSize;
    }
    if (!startsWithHeaderIn(t_))
      failWith(FaultKind::NotAMaterialFile, 0,
               [] { return "not a material file: the first line is not \"" + toUtf8(kHeaderLine) + "\""; });
    pos_ = endOfLine(pos_);
    const std::size_t breakAt = pos_;
    pos_ = countedPastLineEnd(pos_);
    if constexpr (kFull) {
      if (pos_ > breakAt) f_.lineEnd_ = t_.substr(breakAt, pos_ - breakAt);
      f_.headerEnd_ = pos_;
    }
    topLevel();
  }

 private:
  // Fails at at for a fixed reason, or for one that reason() words: the parse
  // builds no text where a fault may be, so that an exception that passes
  // the parse has fewer cleanups to find on its way.
  [[noreturn, gnu::noinline, gnu::cold]] void fail(FaultKind kind, std::size_t at, const char* reason) const {
    failWith(kind, at, [reason] { return std::string(reason); });
  }
  template <class Reason>
  [[noreturn, gnu::noinline, gnu::cold]] void failWith(FaultKind kind, std::size_t at, Reason reason) const {
    if constexpr (kFull) throw SyntaxError(kind, lineOf(at), reason());
    else throw NeedsFullParse{};
  }

  // The line of at, counted from the start: only a fault asks for the line
  // of a place the parse did not count its way to.
  std::size_t lineOf(std::size_t at) const {
    std::size_t line = 1;
    std::size_t i = 0;
#ifdef __SSE2__
    if constexpr (kFull) {
      // Sixteen characters at a time, then eight: a mask bit per LF and per
      // CR, and endsLineAt's rule as bits.
      const __m128i lf = _mm_set1_epi16('\n'), cr = _mm_set1_epi16('\r'), zero = _mm_setzero_si128();
      const auto count = [&](std::size_t from, std::size_t width, unsigned lfs, unsigned crs) {
        const unsigned nextIsLf = from + width < n_ && t_[from + width] == CharT('\n') ? 1u << (width - 1) : 0u;
        line += static_cast<std::size_t>(__builtin_popcount(lfs | (crs & ~((lfs >> 1) | nextIsLf))));
      };
      const auto load = [&](std::size_t from) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(t_.data() + from)); };
      const auto marks = [](__m128i low, __m128i high, __m128i c) {
        return static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(_mm_cmpeq_epi16(low, c), _mm_cmpeq_epi16(high, c))));
      };
      for (; i + 16 <= at; i += 16) {
        const __m128i low = load(i), high = load(i + 8);
        count(i, 16, marks(low, high, lf), marks(low, high, cr));
      }
      if (i + 8 <= at) {
        const __m128i eight = load(i);
        count(i, 8, marks(eight, zero, lf), marks(eight, zero, cr));
        i += 8;
      }
    }
#endif
    for (; i < at; ++i) line += endsLineAt(i);
    return line;
  }
  std::size_t endOfLine(std::size_t at) const {
    return findAny<'\r', '\n'>(t_.data(), at, n_);
  }
  // The place after the line end at at, if one is there; no line is counted.
  [[gnu::always_inline]] std::size_t afterLineEnd(std::size_t at) const {
    const CharT c = charAt(at);
    if (c == CharT('\r')) ++at, at += charAt(at) == CharT('\n');
    else if (c == CharT('\n')) ++at;
    return at;
  }
  // afterLineEnd for the parse moving on: the full model counts the line
  // end. Every line end the parse moves past is counted here or in skipSpace.
  [[gnu::always_inline]] std::size_t countedPastLineEnd(std::size_t at) {
    const std::size_t past = afterLineEnd(at);
    if constexpr (kFull)
      if (past != at) ++line_, lineStart_ = past;
    return past;
  }
  // The character at i, or a NUL at the end: a test for the character alone
  // tells a blank, a line break or a mark from the end. The full model's
  // text is a Text, which holds a NUL past its end, so the full model reads
  // it there without a test.
  [[gnu::always_inline]] CharT charAt(std::size_t i) const {
    if constexpr (kFull) return t_.data()[i];
    else return i < n_ ? t_[i] : CharT();
  }
  // Whether the character at i ends a line: an LF, or a CR without an LF
  // after it, so that a CR LF is one line end, counted at its LF. Every
  // count of lines follows this rule.
  bool endsLineAt(std::size_t i) const {
    const unsigned c = codeOf(t_[i]);
    return c <= '\r' && (c == '\n' || (c == '\r' && (i + 1 >= n_ || t_[i + 1] != CharT('\n'))));
  }
  // The place after the space from where: the blanks and line ends between
  // the items of a file, with the lines they end counted. (The summary,
  // which asks for no line, has the count left out by the compiler.)
  LineCursor pastSpace(LineCursor where) const {
    for (;;) {
      where.at = skipBlanks(where.at);
      if (!isLineBreak(charAt(where.at))) return where;
      // A CR LF is one line end, as endsLineAt counts it.
      where.at = afterLineEnd(where.at);
      ++where.line;
      where.start = where.at;
    }
  }
  std::size_t pastSpace(std::size_t at) const { return pastSpace(LineCursor{at}).at; }
  [[gnu::always_inline]] std::size_t skipBlanks(std::size_t at) const {
    while (isBlank(charAt(at))) ++at;
    return at;
  }
  void skipSpace() {
    if constexpr (kFull) {
      spaceBegin_ = pos_;
      const LineCursor past = pastSpace({pos_, line_, lineStart_});
      spaceEnd_ = pos_ = past.at;
      line_ = past.line;
      lineStart_ = past.start;
    } else {
      pos_ = pastSpace(pos_);
    }
  }
  bool onlyBlanks(std::size_t lineStart, std::size_t to) const {
    // Whether the line of to holds only blanks before it. Within what
    // skipSpace skipped last, it does.
    if (to == spaceEnd_ && lineStart >= spaceBegin_) return true;
    for (std::size_t i = lineStart; i < to; ++i)
      if (!isBlank(t_[i])) return false;
    return true;
  }
  View at(Span span) const { return t_.substr(span.begin, span.size()); }
  // Whether two spans hold the same characters; most differ in length.
  bool same(Span a, std::size_t begin, std::size_t end) const {
    if (a.size() != end - begin) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (t_[a.begin + i] != t_[begin + i]) return false;
    return true;
  }

  // A "Key =" at pos: the key's end and the position after "=", or nothing.
  [[gnu::always_inline]] std::optional<std::pair<std::size_t, std::size_t>> keyAt(std::size_t at) const {
    const std::size_t end = identifierEnd(t_.data(), at, n_);
    if (end == at) return std::nullopt;
    if (charAt(end) == CharT(' ') && charAt(end + 1) == CharT('=')) return std::make_pair(end, end + 2);
    const std::size_t eq = skipBlanks(end);
    if (charAt(eq) != CharT('=')) return std::nullopt;
    return std::make_pair(end, eq + 1);
  }

  // A line inside an apostrophe value that can only be the file's own
  // structure: the string was never closed.
  bool looksLikeStructure(std::size_t lineStart) const {
    const std::size_t at = skipBlanks(lineStart);
    if (at >= n_) return false;
    if (t_[at] == CharT('{') || t_[at] == CharT('}')) {
      std::size_t rest = skipBlanks(at + 1);
      if (t_[at] == CharT('}') && rest < n_ && t_[rest] == CharT(',')) rest = skipBlanks(rest + 1);
      return rest >= n_ || isLineBreak(t_[rest]);
    }
    const auto key = keyAt(at);
    if (!key) return false;
    const View word = t_.substr(at, key->first - at);
    return isWord(word, kNameKey) || isWord(word, kTypeKey) || isWord(word, kDefaultKey) || isWord(word, kAccessKey);
  }

  // Reads the value that starts after "=" at pos; pos ends past its line end.
  // Inlined by force, as the small helpers of the loops are: the compiler's
  // own choice leaves calls, and a call on every line costs about what the
  // line's work does.
  [[gnu::always_inline]] FieldAt field(std::size_t keyBegin, std::size_t keyEnd, std::size_t afterEquals) {
    FieldAt fd;
    fd.keyBegin = keyBegin;
    fd.keyEnd = keyEnd;
    if constexpr (kFull) {
      fd.line = line_;
      fd.lineStart = lineStart_;
    }
    const std::size_t start = skipBlanks(afterEquals);
    if (charAt(start) == CharT('\'')) {
      fd.quoted = true;
      std::size_t i = start + 1;
      for (;;) {
        i = findAny<'\'', '\r', '\n'>(t_.data(), i, n_);
        if (i >= n_) fail(FaultKind::UnterminatedString, start, "the string opened here is never closed");
        const CharT c = t_[i];
        if (c == CharT('\'')) {
          const std::size_t after = skipBlanks(i + 1);
          if (after >= n_ || isLineBreak(t_[after])) break;
          ++i;
        } else if (isLineBreak(c)) {
          fd.oneLine = false;
          i = countedPastLineEnd(i);
          if (looksLikeStructure(i)) fail(FaultKind::UnterminatedString, start, "the string opened here is never closed");
        } else {
          ++i;
        }
      }
      fd.valueSpan = {start, i + 1};
      fd.inner = {start + 1, i};
      pos_ = skipBlanks(i + 1);
    } else {
      const std::size_t lineEnd = endOfLine(start);
      std::size_t end = lineEnd;
      while (end > start && isBlank(t_[end - 1])) --end;
      fd.valueSpan = {start, end};
      fd.inner = {start, end};
      pos_ = lineEnd;
    }
    pos_ = countedPastLineEnd(pos_);
    return fd;
  }

  // The index of a field with this key among the first used fields, or nothing.
  static std::optional<std::size_t> fieldWith(const std::vector<Field>& fields, std::size_t used, View key) {
    for (std::size_t i = 0; i < used; ++i)
      if (sameText(fields[i].key, key)) return i;
    return std::nullopt;
  }

  // Sets field number used of fields, the one after those before, to the
  // model's Field for what field() found; the field there from an earlier
  // parse lends it its memory. Every member is set. pos is past its line end.
  [[gnu::always_inline]] void addModelField(std::vector<Field>& fields, std::size_t& used, const FieldAt& at) const {
    Field& fd = used < fields.size() ? fields[used] : fields.emplace_back();
    ++used;
    setText(fd.key, TextView(t_.data() + at.keyBegin, at.keyEnd - at.keyBegin));
    fd.keySpan = {at.keyBegin, at.keyEnd};
    fd.lineNumber = at.line;
    fd.lines = {onlyBlanks(at.lineStart, at.keyBegin) ? at.lineStart : at.keyBegin, pos_};
    fd.quoted = at.quoted;
    fd.valueSpan = at.valueSpan;
    const TextView inner(t_.data() + at.inner.begin, at.inner.size());
    // The characters are the text itself but in a UTF-8 file: one copy for
    // most values. A value on one line holds no CR.
    if (!at.oneLine && inner.find(u'\r') != TextView::npos) fd.value = withNewlines(inner);
    else setText(fd.value, inner);
    if (f_.utf8_) fd.value = f_.fromFileCharacters(fd.value);
  }

  // The blocks read so far; the full model's vector may hold more, from an earlier parse.
  std::size_t blockCount() const {
    if constexpr (kFull) return blocks_;
    else return f_.blocks.size();
  }
  Block& lastBlock() {
    if constexpr (kFull) return f_.parameters_[blocks_ - 1];
    else return f_.blocks.back();
  }
  // The block to read next: for the full model the one an earlier parse left there, if any.
  Block& nextBlock() {
    if constexpr (kFull) {
      std::vector<Parameter>& all = f_.parameters_;
      if (blocks_++ < all.size()) return all[blocks_ - 1];
      all.emplace_back().fields.reserve(4);
      return all.back();
    } else {
      return f_.blocks.emplace_back();
    }
  }

  void topLevel() {
    if constexpr (kFull) f_.parameters_.reserve(32);
    else f_.blocks.reserve(32);
    bool parametersSeen = false;
    bool afterBlock = false;  // the item before was a block
    // Names seen so far: a short scan for the usual few dozen blocks, the model's index beyond.
    for (;;) {
      skipSpace();
      if (pos_ >= n_) fail(FaultKind::UnbalancedBraces, 0, "the set opened in line 1 is never closed");
      const CharT c = t_[pos_];
      if (c == CharT('}')) {
        if constexpr (kFull) {
          // Those of an earlier parse beyond go.
          f_.topFields_.resize(topFields_);
          f_.parameters_.resize(blocks_);
          f_.closeLineStart_ = onlyBlanks(lineStart_, pos_) ? lineStart_ : pos_;
          f_.closeAt_ = pos_;
        }
        ++pos_;
        afterClose();
        return;
      }
      if (c == CharT(',')) {
        if (!afterBlock || lastBlock().comma) fail(FaultKind::Misplaced, pos_, "a comma where no block ends");
        Block& last = lastBlock();
        last.comma = true;
        ++pos_;
        std::size_t after = skipBlanks(pos_);
        if (after >= n_ || isLineBreak(t_[after])) after = afterLineEnd(after);
        if constexpr (kFull) last.lines.end = after;
        continue;
      }
      if (c == CharT('{')) {
        if (!parametersSeen) fail(FaultKind::Misplaced, pos_, "a block before \"PARAMETERS =\"");
        block(nextBlock());
        afterBlock = true;
        checkNameOnce();
        continue;
      }
      afterBlock = false;
      const std::size_t keyBegin = pos_;
      if (const auto key = keyAt(pos_)) {
        const View word = t_.substr(keyBegin, key->first - keyBegin);
        if (isWord(word, kParametersKey)) {
          if (parametersSeen) fail(FaultKind::DuplicateField, keyBegin, "\"PARAMETERS =\" is given twice");
          parametersSeen = true;
          pos_ = skipBlanks(key->second);
          if (pos_ >= n_ || isLineBreak(t_[pos_])) {
            pos_ = countedPastLineEnd(pos_);
            if constexpr (kFull) f_.parametersLineEnd_ = pos_;
          }
          continue;
        }
        const FieldAt found = field(keyBegin, key->first, key->second);
        if constexpr (kFull) {
          if (const auto other = markedBefore(topKeyBits_, word) ? fieldWith(f_.topFields_, topFields_, word) : std::nullopt)
            failWith(FaultKind::DuplicateField, keyBegin, [&] {
              return ascii(word) + " is given twice (first in line " + std::to_string(f_.topFields_[*other].lineNumber) + ")";
            });
          if (isWord(word, kNameKey)) f_.nameIndex_ = topFields_;
          addModelField(f_.topFields_, topFields_, found);
        } else {
          if (markedBefore(topKeyBits_, word))
            for (const Span& other : f_.topKeys)
              if (same(other, keyBegin, key->first)) fail(FaultKind::DuplicateField, keyBegin, "");
          keep(f_.topKeys, keyBegin, key->first);
          if (isWord(word, kNameKey)) keep(f_.name, found);
        }
        continue;
      }
      pos_ = countedPastLineEnd(endOfLine(pos_));  // a line of its own kind; it stays as it is
    }
  }

  // Fails when the block just read repeats the name of an earlier one.
  void checkNameOnce() {
    const std::size_t count = blockCount();
    if constexpr (kFull) {
      const Parameter& last = f_.parameters_[count - 1];
      if (last.name.empty()) return;
      if (count > kScanLimit) return checkNameInIndex(count);
      if (markedBefore(nameBits_, last.name.data(), last.name.size())) checkNameByScan(count);
    } else {
      auto& all = f_.blocks;
      if (!all.back().name) return;
      if (count > kScanLimit) throw NeedsFullParse{};
      const Span name = all.back().name->inner;
      // Each name is looked at for a CR once, not once for every pair.
      const bool hasReturn = all.back().nameHasReturn = at(name).find('\r') != View::npos;
      if (!hasReturn && !markedBefore(nameBits_, t_.data() + name.begin, name.size()) && !f_.nameWithReturn) return;
      f_.nameWithReturn = f_.nameWithReturn || hasReturn;
      for (std::size_t i = 0; i + 1 < count; ++i) {
        if (!all[i].name) continue;
        const Span other = all[i].name->inner;
        if (hasReturn || all[i].nameHasReturn ? sameValue(at(other), at(name)) : same(other, name.begin, name.end))
          fail(FaultKind::DuplicateParameter, 0, "");
      }
    }
  }

  // The full model's checkNameOnce for a name that may be given before, of
  // one of the first blocks, and beyond them, where the model keeps the
  // names as its index for find().
  void checkNameByScan(std::size_t count) const {
    const std::vector<Parameter>& all = f_.parameters_;
    for (std::size_t i = 0; i + 1 < count; ++i)
      if (sameText(all[i].name, all[count - 1].name)) nameGivenTwice(all[count - 1], all[i].lineNumber);
  }
  void checkNameInIndex(std::size_t count) {
    const std::vector<Parameter>& all = f_.parameters_;
    if (f_.byName_.empty())
      for (std::size_t i = 0; i + 1 < count; ++i)
        if (!all[i].name.empty()) f_.indexName(i);
    // An empty index means no earlier name; find() would then scan and
    // meet this block itself.
    if (!f_.byName_.empty())
      if (const Parameter* first = f_.find(all[count - 1].name)) nameGivenTwice(all[count - 1], first->lineNumber);
    f_.indexName(count - 1);
  }
  [[noreturn, gnu::noinline, gnu::cold]] void nameGivenTwice(const Parameter& block, std::size_t firstLine) const {
    failWith(FaultKind::DuplicateParameter, block.block.begin, [&] {
      return "parameter " + ascii(block.name) + " is given twice (first in line " + std::to_string(firstLine) + ")";
    });
  }

  // Marks a name or key in seenBits, a bit per name by a hash of it, and
  // returns whether that bit was marked before: whether one like it may have
  // come before. So a new name is mostly told from all before without
  // comparing it with any.
  static bool markedBefore(std::uint64_t& seenBits, const CharT* name, std::size_t size) {
    if (size == 0) return true;  // none is empty today; one would be compared
    const std::size_t hash = 3 * size + codeOf(name[size / 2]) + 5 * codeOf(name[size - 1]);
    const std::uint64_t bit = std::uint64_t{1} << (hash & 63);
    const bool seen = (seenBits & bit) != 0;
    seenBits |= bit;
    return seen;
  }
  static bool markedBefore(std::uint64_t& seenBits, View name) { return markedBefore(seenBits, name.data(), name.size()); }

  void afterClose() {
    // Space, and the Ctrl-Z that old programs write at the end of a file.
    std::size_t at = pastSpace(pos_);
    while (at < n_ && t_[at] == CharT('\x1a')) at = pastSpace(at + 1);
    if (at >= n_) return;
    if (t_[at] == CharT('{')) fail(FaultKind::BlockAfterClose, at, "a block after the brace that closes the set");
    fail(FaultKind::TextAfterClose, at, "text after the brace that closes the set");
  }

  // Reads the block at pos into p, in place: a summary's block is copied nowhere.
  void block(Block& p) {
    const std::size_t begin = pos_;
    std::size_t lineNumber = 0;
    [[maybe_unused]] std::size_t fields = 0;  // of p.fields, those set by this parse
    [[maybe_unused]] std::size_t nameField = kNoField;  // kFull: the index of the Name field
    std::uint64_t keyBits = 0;                          // of the keys so far, for markedBefore
    if constexpr (kFull) {
      p.otherLines.clear();
      p.comma = false;
      p.block.begin = begin;
      lineNumber = p.lineNumber = line_;
      p.lines.begin = onlyBlanks(lineStart_, pos_) ? lineStart_ : pos_;
    } else {
      f_.keys.clear();
    }
    ++pos_;
    for (;;) {
      skipSpace();
      if (pos_ >= n_)
        failWith(FaultKind::UnbalancedBraces, begin,
                 [&] { return "the block opened in line " + std::to_string(lineNumber) + " is never closed"; });
      const CharT c = t_[pos_];
      if (c == CharT('}')) break;
      if (c == CharT('{'))
        failWith(FaultKind::UnbalancedBraces, begin, [&] {
          return "the block opened in line " + std::to_string(lineNumber) + " is not closed before the block in line " +
                 std::to_string(line_);
        });
      const std::size_t keyBegin = pos_;
      if (const auto key = keyAt(pos_)) {
        const FieldAt found = field(keyBegin, key->first, key->second);
        const View word = t_.substr(keyBegin, key->first - keyBegin);
        if constexpr (kFull) {
          if (const auto other = markedBefore(keyBits, word) ? fieldWith(p.fields, fields, word) : std::nullopt)
            failWith(FaultKind::DuplicateField, keyBegin, [&] {
              return ascii(p.fields[*other].key) + " is given twice in one block (first in line " +
                     std::to_string(p.fields[*other].lineNumber) + ")";
            });
          if (isWord(word, kNameKey)) nameField = fields;
          addModelField(p.fields, fields, found);
        } else {
          if (markedBefore(keyBits, word))
            for (const Span& other : f_.keys)
              if (same(other, keyBegin, key->first)) fail(FaultKind::DuplicateField, keyBegin, "");
          keep(f_.keys, keyBegin, key->first);
          if (isWord(word, kNameKey)) keep(p.name, found);
          else if (isWord(word, kDefaultKey)) keep(p.value, found);
        }
        continue;
      }
      const std::size_t end = endOfLine(pos_);
      if constexpr (kFull) p.otherLines.push_back({lineStart_, end});
      pos_ = countedPastLineEnd(end);
    }
    ++pos_;
    if constexpr (kFull) {
      p.fields.resize(fields);  // those of an earlier parse beyond go
      p.block.end = pos_;
    }
    std::size_t after = skipBlanks(pos_);
    if (charAt(after) == CharT(',')) {
      p.comma = true;
      after = skipBlanks(after + 1);
      pos_ = after;
    }
    if (after >= n_ || isLineBreak(t_[after])) after = afterLineEnd(after);
    if constexpr (kFull) {
      p.lines.end = after;
      if (nameField != kNoField) {
        setText(p.name, p.fields[nameField].value);
        if (p.name.empty()) fail(FaultKind::BlockWithoutName, p.block.begin, "a block whose Name is empty");
      } else if (!p.fields.empty()) {
        fail(FaultKind::BlockWithoutName, p.block.begin, "a block with fields but no Name");
      } else {
        p.name.clear();
      }
    } else {
      if (p.name) {
        if (p.name->inner.size() == 0) fail(FaultKind::BlockWithoutName, begin, "");
      } else if (!f_.keys.empty()) {
        fail(FaultKind::BlockWithoutName, begin, "");
      }
    }
  }

  static constexpr std::size_t kNoField = ~std::size_t{0};

  Out& f_;
  const View t_;
  const std::size_t n_;
  std::size_t pos_ = 0;
  std::size_t topFields_ = 0;  // kFull: of f_.topFields_, those set by this parse
  std::size_t blocks_ = 0;     // kFull: of f_.parameters_, those set by this parse
  // kFull: the line of pos (from 1) and its start, counted on the way.
  std::size_t line_ = 1, lineStart_ = 0;
  // kFull: what skipSpace skipped last, all blanks and line ends.
  std::size_t spaceBegin_ = 0, spaceEnd_ = 0;
  std::uint64_t nameBits_ = 0;    // of the block names without a CR, for markedBefore
  std::uint64_t topKeyBits_ = 0;  // of the top-level keys
};

bool startsWithHeader(TextView text) { return startsWithHeaderIn(text); }

MaterialFile MaterialFile::parse(std::string_view bytes) { return parseText(decodeWindows1252(bytes)); }

void MaterialFile::parseAgain(std::string_view bytes) {
  MaterialFile next;
  next.text_ = std::move(text_);
  next.topFields_ = std::move(topFields_);
  next.parameters_ = std::move(parameters_);
  *this = MaterialFile();
  decodeWindows1252Into(bytes, next.text_);
  Parser<char16_t>(next).run();
  *this = std::move(next);
}

MaterialFile MaterialFile::parseText(Text text) {
  MaterialFile file;
  file.text_ = std::move(text);
  Parser<char16_t>(file).run();
  return file;
}

namespace {

// The value's bytes as the model holds them: a quoted value's line ends as LF.
std::string_view valueBytes(std::string_view bytes, const ValueAt& at, std::string& newlines) {
  const std::string_view inner = bytes.substr(at.inner.begin, at.inner.size());
  if (!at.quoted || inner.find('\r') == std::string_view::npos) return inner;
  newlines = bytesWithNewlines(inner);
  return newlines;
}

// The text of a value as the model gives it, from the file's bytes.
Text valueText(std::string_view bytes, const ValueAt& at) {
  std::string newlines;
  return decodeWindows1252(valueBytes(bytes, at, newlines));
}

// Whether a block's name reads as name; ascii: name holds only ASCII.
bool nameIs(std::string_view bytes, const BlockAt& block, TextView name, bool ascii) {
  const ValueAt& at = *block.name;
  // Bytes above 0x7F never decode to ASCII, and only a CR reads as another character.
  if (ascii && !block.nameHasReturn) {
    if (at.inner.size() != name.size()) return false;
    const char* inner = bytes.data() + at.inner.begin;
    for (std::size_t i = 0; i < name.size(); ++i)
      if (static_cast<unsigned char>(inner[i]) != name[i]) return false;
    return true;
  }
  return valueText(bytes, at) == name;
}

// The same in UTF-8.
std::string valueUtf8(std::string_view bytes, const ValueAt& at) {
  std::string newlines;
  std::string utf8;
  appendWindows1252AsUtf8(valueBytes(bytes, at, newlines), utf8);
  return utf8;
}

// summarize with the texts made by fromBytes from the file's bytes, or by
// fromText from the model's texts when the quick read leaves the file to it.
template <class String, class FromBytes, class FromText>
BasicMaterialSummary<String> summarizeAs(std::string_view bytes, const std::vector<Text>& parameters,
                                         FromBytes fromBytes, FromText fromText) {
  thread_local SummaryScratch scratch;
  scratch.clear();
  BasicMaterialSummary<String> summary;
  summary.values.resize(parameters.size());
  try {
    Parser<char>(scratch, bytes).run();
  } catch (const NeedsFullParse&) {
    const MaterialFile file = MaterialFile::parse(bytes);
    summary.name = fromText(file.name());
    for (std::size_t i = 0; i < parameters.size(); ++i)
      if (const Parameter* p = file.find(parameters[i])) summary.values[i] = fromText(p->value());
    return summary;
  }
  if (scratch.name) summary.name = fromBytes(bytes, *scratch.name);
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    if (parameters[i].empty()) continue;
    const bool ascii = std::all_of(parameters[i].begin(), parameters[i].end(), [](char16_t c) { return c < 0x80; });
    for (const BlockAt& block : scratch.blocks) {
      if (!block.name || !nameIs(bytes, block, parameters[i], ascii)) continue;
      summary.values[i] = block.value ? fromBytes(bytes, *block.value) : String();
      break;
    }
  }
  // A huge file would keep its blocks' memory for the rest of the thread.
  if (scratch.blocks.capacity() > 4096) scratch = SummaryScratch();
  return summary;
}

}  // namespace

MaterialSummary summarize(std::string_view bytes, const std::vector<Text>& parameters) {
  return summarizeAs<Text>(bytes, parameters, valueText, [](const Text& text) { return text; });
}

MaterialSummaryUtf8 summarizeUtf8(std::string_view bytes, const std::vector<Text>& parameters) {
  return summarizeAs<std::string>(bytes, parameters, valueUtf8, [](const Text& text) { return toUtf8(text); });
}

MaterialFile MaterialFile::create(TextView name) {
  MaterialFile probe;
  const Text raw = probe.rawValue(name, false, u"the material name");
  return parseText(Text(kHeaderLine) + u"\r\n\r\n" + kNameKey + u" = " + raw + u"\r\n\r\n" + kParametersKey +
                   u" =\r\n\r\n}\r\n");
}

std::string MaterialFile::bytes() const {
  std::string out;
  out.reserve(text_.size());
  // Every character came from a byte or went through toFileCharacters.
  appendWindows1252(text_, out);
  return out;
}

const Text& MaterialFile::name() const { return nameIndex_ ? topFields_[*nameIndex_].value : kEmpty; }

const Parameter* MaterialFile::find(TextView name) const {
  if (name.empty()) return nullptr;
  if (!byName_.empty()) {
    const std::size_t mask = byName_.size() - 1;
    for (std::size_t slot = nameHash(name) & mask;; slot = (slot + 1) & mask) {
      const std::uint32_t entry = byName_[slot];
      if (entry == 0) return nullptr;
      if (parameters_[entry - 1].name == name) return &parameters_[entry - 1];
    }
  }
  for (const Parameter& p : parameters_)
    if (p.name == name) return &p;
  return nullptr;
}

void MaterialFile::indexName(std::size_t index) {
  const auto put = [this](std::size_t i) {
    const std::size_t mask = byName_.size() - 1;
    std::size_t slot = nameHash(parameters_[i].name) & mask;
    while (byName_[slot] != 0) slot = (slot + 1) & mask;
    byName_[slot] = static_cast<std::uint32_t>(i + 1);
  };
  // Blocks before index are all in the table: it grows before it is half full.
  if (2 * (index + 1) > byName_.size()) {
    std::size_t size = 256;
    while (size < 4 * (index + 1)) size *= 2;
    byName_.assign(size, 0);
    for (std::size_t i = 0; i < index; ++i)
      if (!parameters_[i].name.empty()) put(i);
  }
  put(index);
}

Text MaterialFile::toFileCharacters(TextView value) const {
  if (utf8_) return decodeWindows1252(toUtf8(value));
  const std::size_t bad = firstUnencodable(value);
  if (bad != TextView::npos)
    throw ValueError("the character " + characterCode(value[bad]) + " cannot be written in a Windows-1252 file");
  return Text(value);
}

Text MaterialFile::fromFileCharacters(TextView characters) const {
  if (!utf8_) return Text(characters);
  std::string bytes;
  appendWindows1252(characters, bytes);
  return fromUtf8(bytes);
}

Text MaterialFile::rawValue(TextView value, bool quoted, TextView what) const {
  // Most values hold no CR, and need no copy with their line ends made LF.
  const bool plain = value.find(u'\r') == TextView::npos;
  const Text normalized = plain ? Text() : withNewlines(value);
  const Text characters = toFileCharacters(plain ? value : TextView(normalized));
  const std::string name = ascii(what);
  if (!quoted) {
    if (characters.find(u'\n') != Text::npos)
      throw ValueError(name + ": a value without apostrophes cannot hold a line break");
    if (!characters.empty() && (isBlank(characters.front()) || isBlank(characters.back())))
      throw ValueError(name + ": a value without apostrophes cannot start or end with a blank");
    if (!characters.empty() && characters.front() == u'\'')
      throw ValueError(name + ": a value without apostrophes cannot start with one");
    return characters;
  }
  Text raw = u"'";
  for (std::size_t i = 0; i < characters.size(); ++i) {
    const char16_t c = characters[i];
    if (c == u'\'') {
      std::size_t after = i + 1;
      while (after < characters.size() && isBlank(characters[after])) ++after;
      if (after < characters.size() && characters[after] == u'\n')
        throw ValueError(name + ": an apostrophe before a line end would end the value there");
    }
    if (c == u'\n') raw += lineEnd_;
    else raw += c;
  }
  return raw + u"'";
}

std::pair<Span, Text> MaterialFile::fieldInsertion(const Parameter& parameter, TextView key, const Text& raw) const {
  // The new line follows the block's last field and copies its indent and
  // the blanks around its "=".
  const Field* last = nullptr;
  for (const Field& f : parameter.fields)
    if (!last || f.lines.end > last->lines.end) last = &f;
  if (!last) throw ValueError(ascii(parameter.name) + ": the block has no field to add " + ascii(key) + " after");
  Text indent = text_.substr(last->lines.begin, last->keySpan.begin - last->lines.begin);
  if (!std::all_of(indent.begin(), indent.end(), isBlank)) indent = u"  ";
  const Text separator = text_.substr(last->keySpan.end, last->valueSpan.begin - last->keySpan.end);
  return {{last->lines.end, last->lines.end}, indent + Text(key) + separator + raw + lineEnd_};
}

namespace {

// How the file writes its blocks, taken from one of them.
struct BlockStyle {
  Text blockIndent;
  Text closeIndent;
  std::vector<std::pair<Text, Text>> keys;  // key and the indent before it, in the file's order
  std::vector<Text> separators;             // the text between key and value, per key
};

}  // namespace

Text MaterialFile::newBlock(TextView name, TextView type, TextView value, bool locked) const {
  const Parameter* model = nullptr;
  for (const Parameter& p : parameters_)
    if (p.field(kNameKey)) model = &p;

  const auto blankOnly = [](const Text& t) { return std::all_of(t.begin(), t.end(), isBlank); };
  BlockStyle style;
  if (model) {
    const Text before = text_.substr(model->lines.begin, model->block.begin - model->lines.begin);
    style.blockIndent = blankOnly(before) ? before : Text();
    std::size_t closeLine = model->block.end - 1;
    while (closeLine > 0 && !isLineBreak(text_[closeLine - 1])) --closeLine;
    const Text beforeClose = text_.substr(closeLine, model->block.end - 1 - closeLine);
    style.closeIndent = blankOnly(beforeClose) ? beforeClose : style.blockIndent;
    Text fallbackIndent = u"  ";
    for (const Field& f : model->fields) {
      const Text indent = text_.substr(f.lines.begin, f.keySpan.begin - f.lines.begin);
      if (f.lines.begin != f.keySpan.begin && blankOnly(indent)) {
        fallbackIndent = indent;
        break;
      }
    }
    for (const Field& f : model->fields) {
      if (f.key != kNameKey && f.key != kTypeKey && f.key != kDefaultKey && f.key != kAccessKey) continue;
      Text indent = text_.substr(f.lines.begin, f.keySpan.begin - f.lines.begin);
      if (!blankOnly(indent) || f.lines.begin == f.keySpan.begin) indent = fallbackIndent;
      style.keys.emplace_back(f.key, indent);
      style.separators.push_back(text_.substr(f.keySpan.end, f.valueSpan.begin - f.keySpan.end));
    }
  }
  for (TextView key : {kNameKey, kTypeKey, kDefaultKey, kAccessKey}) {
    const bool present =
        std::any_of(style.keys.begin(), style.keys.end(), [&](const auto& k) { return k.first == key; });
    if (!present) {
      style.keys.emplace_back(Text(key), style.keys.empty() ? Text(u"  ") : style.keys.front().second);
      style.separators.push_back(style.separators.empty() ? Text(u" = ") : style.separators.front());
    }
  }

  Text block = style.blockIndent + u"{" + lineEnd_;
  for (std::size_t k = 0; k < style.keys.size(); ++k) {
    const Text& key = style.keys[k].first;
    Text raw;
    if (key == kNameKey) raw = rawValue(name, false, name);
    else if (key == kTypeKey) raw = rawValue(type, false, name);
    else if (key == kDefaultKey) raw = rawValue(value, type == kStringType, name);
    else raw = locked ? kLockedWord : kFullWord;
    block += style.keys[k].second + key + style.separators[k] + raw + lineEnd_;
  }
  return block + style.closeIndent + u"}";
}

std::vector<bool> MaterialFile::apply(const std::vector<Edit>& edits) {
  struct Replacement {
    Span span;
    Text text;
  };
  std::vector<Replacement> replacements;
  std::vector<bool> changed(edits.size(), false);
  // What each edit writes, and per field the edit that wrote it last, so
  // that a later edit of the same field takes its place. Fields are slots:
  // 0 for the name, then three per block (unused, Default, Access).
  std::vector<Text> wanted(edits.size());
  std::vector<std::size_t> replacementOf(edits.size());
  constexpr std::size_t kNone = ~std::size_t{0};
  std::vector<std::size_t> lastEdit(3 * (parameters_.size() + 1), kNone);
  const auto slotOf = [&](const Parameter* block, std::size_t key) {
    return block ? 3 * (static_cast<std::size_t>(block - parameters_.data()) + 1) + key : 0;
  };
  const auto replaceField = [&](std::size_t slot, std::pair<Span, Text> replacement, std::size_t edit) {
    if (const std::size_t earlier = lastEdit[slot]; earlier != kNone) {
      replacementOf[edit] = replacementOf[earlier];
      replacements[replacementOf[edit]].text = std::move(replacement.second);
      changed[earlier] = false;  // this edit takes its place
    } else {
      replacementOf[edit] = replacements.size();
      replacements.push_back({replacement.first, std::move(replacement.second)});
    }
    lastEdit[slot] = edit;
  };
  // Whether the field reads value already, counting the edits before.
  const auto holds = [&](std::size_t slot, const Field* field, const Text& value) {
    if (const std::size_t earlier = lastEdit[slot]; earlier != kNone) return wanted[earlier] == value;
    return field && field->value == value;
  };

  std::vector<std::size_t> adds;  // indices of the Add edits
  std::vector<std::size_t> blockOf(edits.size());  // of a Value or Access edit: its block's index
  std::unordered_set<Text> added;
  for (std::size_t i = 0; i < edits.size(); ++i) {
    const Edit& edit = edits[i];
    if (edit.kind == Edit::Kind::Name) {
      wanted[i] = withNewlines(edit.value);
      const Field* f = nameField();
      if (f && holds(0, f, wanted[i])) continue;
      changed[i] = true;
      replaceField(0,
                   f ? std::make_pair(f->valueSpan, rawValue(wanted[i], f->quoted, u"the material name"))
                     : std::make_pair(Span{headerEnd_, headerEnd_}, Text(kNameKey) + u" = " +
                                                                        rawValue(wanted[i], false, u"the material name") +
                                                                        lineEnd_),
                   i);
      continue;
    }
    if (edit.kind == Edit::Kind::Add) {
      if (!isIdentifier(edit.parameter)) throw std::invalid_argument("\"" + ascii(edit.parameter) + "\" is not a parameter name");
      if (find(edit.parameter) || !added.insert(edit.parameter).second)
        throw std::invalid_argument("parameter " + ascii(edit.parameter) + " exists already");
      adds.push_back(i);
      changed[i] = true;
      continue;
    }
    const Parameter* p = find(edit.parameter);
    if (!p) throw std::out_of_range("no parameter " + ascii(edit.parameter));
    const bool value = edit.kind == Edit::Kind::Value;
    const TextView fieldName = value ? kDefaultKey : kAccessKey;
    wanted[i] = value ? withNewlines(edit.value) : Text(edit.locked ? kLockedWord : kFullWord);
    const Field* f = p->field(fieldName);
    const std::size_t slot = slotOf(p, value ? 1 : 2);
    blockOf[i] = static_cast<std::size_t>(p - parameters_.data());
    if (holds(slot, f, wanted[i])) continue;
    changed[i] = true;
    if (f) replaceField(slot, {f->valueSpan, rawValue(wanted[i], f->quoted, edit.parameter)}, i);
    else if (value)
      replaceField(slot, fieldInsertion(*p, fieldName, rawValue(wanted[i], p->type() == kStringType, edit.parameter)), i);
    else replaceField(slot, fieldInsertion(*p, fieldName, wanted[i]), i);
  }

  if (!adds.empty()) {
    // The new blocks follow the last one, each as a lone add would place it.
    Text blocks;
    if (!parameters_.empty()) {
      const Parameter& last = parameters_.back();
      const bool commaBetween = !last.comma && std::any_of(parameters_.begin(), parameters_.end(),
                                                           [](const Parameter& p) { return p.comma; });
      if (commaBetween) replacements.push_back({{last.block.end, last.block.end}, u","});
      const bool endsLine = last.lines.end > 0 && isLineBreak(text_[last.lines.end - 1]);
      if (!endsLine) blocks += lineEnd_;
      for (std::size_t k = 0; k < adds.size(); ++k) {
        const Edit& edit = edits[adds[k]];
        const bool comma = last.comma || (commaBetween && k + 1 < adds.size());
        blocks += newBlock(edit.parameter, edit.type, edit.value, edit.locked) + (comma ? u"," : u"") + lineEnd_;
      }
      replacements.push_back({{last.lines.end, last.lines.end}, std::move(blocks)});
    } else {
      const bool parametersLine = parametersLineEnd_.has_value();
      const bool atLineStart = closeLineStart_ != closeAt_ || closeAt_ == 0 || isLineBreak(text_[closeAt_ - 1]);
      if (!parametersLine) blocks += (atLineStart ? Text() : lineEnd_) + kParametersKey + u" =" + lineEnd_;
      for (const std::size_t i : adds)
        blocks += newBlock(edits[i].parameter, edits[i].type, edits[i].value, edits[i].locked) + u"," + lineEnd_;
      const std::size_t at = parametersLine ? *parametersLineEnd_ : closeLineStart_;
      replacements.push_back({{at, at}, std::move(blocks)});
    }
  }
  if (replacements.empty()) return changed;

  // One new text, one parse: insertions at one place keep the order of their edits.
  const auto before = [](const Replacement& a, const Replacement& b) { return a.span.begin < b.span.begin; };
  if (!std::is_sorted(replacements.begin(), replacements.end(), before))
    std::stable_sort(replacements.begin(), replacements.end(), before);
  Text text;
  std::size_t size = text_.size();
  for (const Replacement& r : replacements) size += r.text.size() - r.span.size();
  text.reserve(size);
  std::size_t from = 0;
  for (const Replacement& r : replacements) {
    if (r.span.begin < from) throw ValueError("two edits change the same characters");
    text.append(text_, from, r.span.begin - from);
    text += r.text;
    from = r.span.end;
  }
  text.append(text_, from, Text::npos);
  MaterialFile next;
  try {
    next = parseText(std::move(text));
  } catch (const SyntaxError& e) {
    throw ValueError("the edited file would not read back: " + std::string(e.what()));
  }

  // Every edit reads back as asked, and no value became or ended a block.
  bool sameBlocks = next.parameters_.size() == parameters_.size() + adds.size();
  for (std::size_t i = 0; sameBlocks && i < parameters_.size(); ++i) sameBlocks = next.parameters_[i].name == parameters_[i].name;
  for (std::size_t k = 0; sameBlocks && k < adds.size(); ++k)
    sameBlocks = next.parameters_[parameters_.size() + k].name == edits[adds[k]].parameter;
  if (!sameBlocks) throw ValueError("the edited file would not read back with the same parameters");
  for (std::size_t i = 0; i < edits.size(); ++i) {
    if (!changed[i]) continue;
    const Edit& edit = edits[i];
    if (edit.kind == Edit::Kind::Name) {
      if (next.name() != wanted[i]) throw ValueError("the material name would read back differently");
      continue;
    }
    // The blocks kept their order, so an index of this model is one of next.
    const Parameter* p = edit.kind == Edit::Kind::Add ? next.find(edit.parameter) : &next.parameters_[blockOf[i]];
    switch (edit.kind) {
      case Edit::Kind::Value:
        if (!p || p->value() != wanted[i]) throw ValueError(ascii(edit.parameter) + ": the value would read back differently");
        break;
      case Edit::Kind::Access:
        if (!p || p->locked() != edit.locked) throw ValueError(ascii(edit.parameter) + ": the access would read back differently");
        break;
      default:
        if (!p || p->value() != withNewlines(edit.value) || p->type() != edit.type || p->locked() != edit.locked)
          throw ValueError(ascii(edit.parameter) + ": the new block would read back differently");
    }
  }
  *this = std::move(next);
  return changed;
}

bool MaterialFile::setName(TextView name) { return apply({{Edit::Kind::Name, Text(), Text(name)}}).front(); }

bool MaterialFile::setValue(TextView parameter, TextView value) {
  return apply({{Edit::Kind::Value, Text(parameter), Text(value)}}).front();
}

bool MaterialFile::setAccess(TextView parameter, bool locked) {
  return apply({{Edit::Kind::Access, Text(parameter), Text(), Text(), locked}}).front();
}

void MaterialFile::addParameter(TextView name, TextView type, TextView value, bool locked) {
  apply({{Edit::Kind::Add, Text(name), Text(value), Text(type), locked}});
}

Text knownType(TextView parameter) {
  for (const auto* table : {&kEditorParameters, &kOtherParameters})
    for (const KnownParameter& known : *table)
      if (parameter == known.name) return known.type;
  return Text();
}

}  // namespace quendrova::library
