#pragma once
// A lossless model of a material file as the CAD software writes it: the
// header name and the parameter blocks in file order, each tied to the exact
// characters it came from. Nothing is normalised: writing an unchanged model
// gives back the bytes it was parsed from, and an edit replaces only the
// characters of the value it changes.
//
// Text here is the file's own characters, one per byte (Windows-1252), so
// every byte survives. Values handed in and out are real text: in a file that
// starts with a UTF-8 byte-order mark they are converted from and to UTF-8.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "textfiles/codepage.h"

namespace quendrova::library {

// A range of characters of the file text, [begin, end).
struct Span {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::size_t size() const { return end - begin; }
};

// One "Key = value" entry, at the top level or inside a block.
struct Field {
  Text key;                     // "Name", "Type", "Default", "Access" or any other
  Text value;                   // between the apostrophes when quoted; line ends as "\n"
  bool quoted = false;          // written between apostrophes
  Span keySpan;                 // the key's characters
  Span valueSpan;               // the value as written, apostrophes included
  Span lines;                   // from the start of the key's line past the line end after the value
  std::size_t lineNumber = 0;   // line of the key, from 1
};

// One "{ ... }" parameter block.
struct Parameter {
  Text name;                     // the Name field's value; "" only for an empty block
  std::vector<Field> fields;     // in file order
  std::vector<Span> otherLines;  // lines inside the block that are not "Key = value"
  Span block;                    // from "{" to past "}"
  Span lines;                    // from the start of the "{" line past the line end after "}" and its comma
  bool comma = false;            // a comma follows the closing brace
  std::size_t lineNumber = 0;    // line of "{", from 1

  // The field with this key, or nullptr.
  const Field* field(TextView key) const;
  // The values of the usual fields; "" when the field is absent.
  const Text& type() const;
  const Text& value() const;
  const Text& access() const;
  bool locked() const;  // access() is "Locked"
  bool empty() const { return fields.empty() && otherLines.empty(); }
};

// Why a text is not a usable material file. The first two kinds let a folder
// walk tell other formats' .mtl files from broken material files.
enum class FaultKind {
  NotAMaterialFile,     // the first line is not the header
  UnbalancedBraces,
  BlockAfterClose,      // a block after the brace that closes the set
  TextAfterClose,
  BlockWithoutName,     // a block with fields but no Name
  UnterminatedString,
  DuplicateParameter,
  DuplicateField,       // the same key twice in one block or at the top
  Misplaced,            // a block before "PARAMETERS =", a stray comma
};

// A positioned fault; what() reads "line 12: block opened in line 9 is not closed".
class SyntaxError : public std::runtime_error {
 public:
  SyntaxError(FaultKind kind, std::size_t line, const std::string& reason);
  FaultKind kind() const { return kind_; }
  std::size_t line() const { return line_; }
  const std::string& reason() const { return reason_; }

 private:
  FaultKind kind_;
  std::size_t line_;
  std::string reason_;
};

// An edit that cannot be written so that the file reads it back unchanged
// (an apostrophe before a line end inside a string, a line break in a bare
// value, a character the code page cannot hold).
class ValueError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class MaterialFile {
 public:
  // Parses the bytes of a file. Throws SyntaxError.
  static MaterialFile parse(std::string_view bytes);
  // Parses text of file characters (one per byte). Throws SyntaxError.
  static MaterialFile parseText(Text text);
  // Parses the bytes of a file into this model, as parse(bytes) does, taking
  // over the memory of what the model held, so that a thread that reads
  // many files one after another allocates little. Throws SyntaxError,
  // leaving an empty model (no text, name or parameter).
  void parseAgain(std::string_view bytes);

  // A new file in the editor's layout (CR LF, two-blank indent, "}," after
  // every block) with the name and no parameter. Never fails for encodable
  // text; throws ValueError otherwise.
  static MaterialFile create(TextView name);

  const Text& text() const { return text_; }
  // The bytes to write: exactly the parsed bytes while nothing was changed.
  std::string bytes() const;

  bool hasByteOrderMark() const { return utf8_; }
  // The line end of the header line ("\r\n", "\n" or "\r"); used for insertions.
  const Text& lineEnd() const { return lineEnd_; }

  const Text& name() const;
  const Field* nameField() const { return nameIndex_ ? &topFields_[*nameIndex_] : nullptr; }
  // Top-level fields other than the name, in file order.
  const std::vector<Field>& topFields() const { return topFields_; }
  const std::vector<Parameter>& parameters() const { return parameters_; }
  // The block named name, or nullptr.
  const Parameter* find(TextView name) const;

  // Each edit returns false and changes nothing when the file already says so.
  // A missing parameter throws std::out_of_range; a value the file cannot hold
  // throws ValueError and leaves the model as it was.
  bool setName(TextView name);
  bool setValue(TextView parameter, TextView value);
  bool setAccess(TextView parameter, bool locked);
  // Appends a block after the last one, in the style of the file's blocks;
  // the value is quoted when type is "String". Throws std::invalid_argument
  // when the parameter exists or the name is not an identifier, ValueError as above.
  void addParameter(TextView name, TextView type, TextView value, bool locked);

  // One edit of apply(), as the edits above take it.
  struct Edit {
    enum class Kind { Name, Value, Access, Add };
    Kind kind = Kind::Value;
    Text parameter{};     // "" for Name
    Text value{};         // Name, Value, Add
    Text type{};          // Add
    bool locked = false;  // Access, Add
  };
  // Makes all the edits in one go, in time linear in the file and the edits:
  // each is worked out against this model, then the text is rebuilt and
  // parsed once and every edit checked to read back. A later edit of the same
  // field wins; blocks are added in order. Returns per edit whether it
  // changes the file. Throws as the edits above do, leaving the model as it was.
  std::vector<bool> apply(const std::vector<Edit>& edits);

 private:
  MaterialFile() = default;
  template <class CharT>
  friend class Parser;

  Text toFileCharacters(TextView value) const;
  Text fromFileCharacters(TextView characters) const;
  Text rawValue(TextView value, bool quoted, TextView what) const;
  // Where and what to insert for a field the block lacks.
  std::pair<Span, Text> fieldInsertion(const Parameter& parameter, TextView key, const Text& raw) const;
  // A block for a new parameter in the style of the file's blocks, without a comma.
  Text newBlock(TextView name, TextView type, TextView value, bool locked) const;

  Text text_;
  bool utf8_ = false;
  Text lineEnd_ = u"\r\n";
  std::vector<Field> topFields_;
  std::optional<std::size_t> nameIndex_;
  std::optional<std::size_t> parametersLineEnd_;  // past the "PARAMETERS =" line
  std::size_t headerEnd_ = 0;                     // past the header line
  std::size_t closeLineStart_ = 0;                // start of the line of the final "}"
  std::size_t closeAt_ = 0;                       // the final "}"
  std::vector<Parameter> parameters_;
  // Puts block index into byName_, growing it as needed.
  void indexName(std::size_t index);

  // The named blocks by name, for files of many blocks only: an open
  // addressing table (a power of two in size, at most half full) of block
  // index + 1, 0 for a free slot.
  std::vector<std::uint32_t> byName_;
};

// What a listing of many files needs of one: the material name and the
// Default values of chosen parameters, read from the bytes without building
// the model. String is Text, or std::string for the same texts in UTF-8.
template <class String>
struct BasicMaterialSummary {
  String name;                                // MaterialFile::name()
  std::vector<std::optional<String>> values;  // per parameter asked for: its value(), nothing when the file lacks it
};
using MaterialSummary = BasicMaterialSummary<Text>;
using MaterialSummaryUtf8 = BasicMaterialSummary<std::string>;

// The same checks and the same texts as MaterialFile::parse(bytes) and its
// name() and find(p)->value(). Throws SyntaxError as parse does.
MaterialSummary summarize(std::string_view bytes, const std::vector<Text>& parameters);
// The same in UTF-8, made from the bytes in one pass: what a table shows.
MaterialSummaryUtf8 summarizeUtf8(std::string_view bytes, const std::vector<Text>& parameters);

// The text with every CR LF and every lone CR made one LF, as values are
// held in memory whatever the file's line ends.
Text withNewlines(TextView raw);

// Whether text could be a parameter or field name: letters, digits, "_".
bool isIdentifier(TextView text);

// Whether the file characters start with the header line, as a folder walk
// asks before it counts a *.mtl file as a material file.
bool startsWithHeader(TextView text);

// The type the editor and the CAD software give a well-known parameter
// (PTC_MASS_DENSITY: "Real"), or "" for others.
Text knownType(TextView parameter);


}  // namespace quendrova::library
