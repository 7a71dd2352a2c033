// Just enough PDF syntax for the test engine: indirect objects with dictionaries, arrays,
// numbers, names and references, and the raw bytes of uncompressed streams.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace test_engine {

struct PdfToken {
  enum class Kind {
    kEnd,
    kNumber,
    kName,
    kKeyword,
    kString,
    kArrayOpen,
    kArrayClose,
    kDictOpen,
    kDictClose
  };
  Kind kind = Kind::kEnd;
  double number = 0;
  std::string_view text;  // name without its slash, or the keyword
};

// Splits PDF bytes into tokens; strings and comments are skipped over, not decoded.
class PdfLexer {
 public:
  explicit PdfLexer(std::string_view bytes, std::size_t position = 0)
      : bytes(bytes), position(position) {}

  PdfToken Next();
  PdfToken Peek() const { return PdfLexer(*this).Next(); }
  std::size_t Position() const { return position; }

 private:
  void SkipSpaceAndComments();
  void SkipLiteralString();
  bool IsDelimiterAt(std::size_t at) const;

  std::string_view bytes;
  std::size_t position;
};

struct PdfValue {
  enum class Kind { kNull, kNumber, kName, kReference, kArray, kDictionary, kOther };
  Kind kind = Kind::kNull;
  double number = 0;
  std::string name;  // a name, or the keyword of kOther
  int reference = 0;
  std::vector<PdfValue> items;
  std::map<std::string, PdfValue> entries;

  // The dictionary entry, or nullptr when this is no dictionary or lacks the key.
  const PdfValue* Find(const std::string& key) const;
  bool IsName(std::string_view expected) const { return kind == Kind::kName && name == expected; }
};

struct PdfObject {
  PdfValue value;
  std::string stream;  // the stream's bytes; empty when the object has none
};

// Every indirect object in the file by number; a later definition replaces an earlier one.
std::map<int, PdfObject> ReadObjects(std::string_view file);

}  // namespace test_engine
