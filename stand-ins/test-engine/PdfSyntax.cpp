// Tokens, values and indirect objects of the PDF files the test engine reads.
#include "stand-ins/test-engine/PdfSyntax.h"

#include <cstdlib>

namespace test_engine {

namespace {

constexpr int kMaxNesting = 32;

bool IsSpace(char c) {
  return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

bool IsDelimiter(char c) {
  return IsSpace(c) || c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' ||
         c == '{' || c == '}' || c == '/' || c == '%';
}

PdfValue ParseValue(PdfLexer& lexer, int depth);

PdfValue ParseArray(PdfLexer& lexer, int depth) {
  PdfValue array;
  array.kind = PdfValue::Kind::kArray;
  while (lexer.Peek().kind != PdfToken::Kind::kArrayClose &&
         lexer.Peek().kind != PdfToken::Kind::kEnd) {
    array.items.push_back(ParseValue(lexer, depth + 1));
  }
  lexer.Next();
  return array;
}

PdfValue ParseDictionary(PdfLexer& lexer, int depth) {
  PdfValue dictionary;
  dictionary.kind = PdfValue::Kind::kDictionary;
  for (PdfToken key = lexer.Next(); key.kind == PdfToken::Kind::kName; key = lexer.Next()) {
    dictionary.entries[std::string(key.text)] = ParseValue(lexer, depth + 1);
  }
  return dictionary;
}

PdfValue ParseValue(PdfLexer& lexer, int depth) {
  PdfValue value;
  if (depth > kMaxNesting) return value;
  const PdfToken token = lexer.Next();
  switch (token.kind) {
    case PdfToken::Kind::kNumber: {
      PdfLexer ahead = lexer;
      const PdfToken generation = ahead.Next();
      const PdfToken keyword = ahead.Next();
      if (generation.kind == PdfToken::Kind::kNumber && keyword.kind == PdfToken::Kind::kKeyword &&
          keyword.text == "R") {
        lexer = ahead;
        value.kind = PdfValue::Kind::kReference;
        value.reference = static_cast<int>(token.number);
      } else {
        value.kind = PdfValue::Kind::kNumber;
        value.number = token.number;
      }
      return value;
    }
    case PdfToken::Kind::kName:
      value.kind = PdfValue::Kind::kName;
      value.name = std::string(token.text);
      return value;
    case PdfToken::Kind::kArrayOpen:
      return ParseArray(lexer, depth);
    case PdfToken::Kind::kDictOpen:
      return ParseDictionary(lexer, depth);
    case PdfToken::Kind::kKeyword:
      value.kind = PdfValue::Kind::kOther;
      value.name = std::string(token.text);
      return value;
    default:
      value.kind = PdfValue::Kind::kOther;
      return value;
  }
}

// The stream's bytes start after the end of line that follows "stream".
std::string ReadStream(std::string_view file, PdfLexer& lexer) {
  std::size_t start = lexer.Position();
  if (start < file.size() && file[start] == '\r') ++start;
  if (start < file.size() && file[start] == '\n') ++start;
  const std::size_t end = file.find("endstream", start);
  if (end == std::string_view::npos) {
    lexer = PdfLexer(file, file.size());
    return {};
  }
  std::size_t dataEnd = end;
  if (dataEnd > start && file[dataEnd - 1] == '\n') --dataEnd;
  if (dataEnd > start && file[dataEnd - 1] == '\r') --dataEnd;
  lexer = PdfLexer(file, end + 9);
  return std::string(file.substr(start, dataEnd - start));
}

}  // namespace

void PdfLexer::SkipSpaceAndComments() {
  while (position < bytes.size()) {
    if (IsSpace(bytes[position])) {
      ++position;
    } else if (bytes[position] == '%') {
      while (position < bytes.size() && bytes[position] != '\n' && bytes[position] != '\r') {
        ++position;
      }
    } else {
      return;
    }
  }
}

void PdfLexer::SkipLiteralString() {
  int open = 1;
  ++position;
  while (position < bytes.size() && open > 0) {
    const char c = bytes[position++];
    if (c == '\\') {
      ++position;
    } else if (c == '(') {
      ++open;
    } else if (c == ')') {
      --open;
    }
  }
}

bool PdfLexer::IsDelimiterAt(std::size_t at) const {
  return at >= bytes.size() || IsDelimiter(bytes[at]);
}

PdfToken PdfLexer::Next() {
  SkipSpaceAndComments();
  PdfToken token;
  if (position >= bytes.size()) return token;
  const char c = bytes[position];
  const std::size_t start = position;
  if (c == '(') {
    SkipLiteralString();
    token.kind = PdfToken::Kind::kString;
  } else if (c == '<' && position + 1 < bytes.size() && bytes[position + 1] == '<') {
    position += 2;
    token.kind = PdfToken::Kind::kDictOpen;
  } else if (c == '>' && position + 1 < bytes.size() && bytes[position + 1] == '>') {
    position += 2;
    token.kind = PdfToken::Kind::kDictClose;
  } else if (c == '<') {
    const std::size_t close = bytes.find('>', position);
    position = close == std::string_view::npos ? bytes.size() : close + 1;
    token.kind = PdfToken::Kind::kString;
  } else if (c == '[' || c == ']') {
    ++position;
    token.kind = c == '[' ? PdfToken::Kind::kArrayOpen : PdfToken::Kind::kArrayClose;
  } else if (c == '/') {
    ++position;
    while (!IsDelimiterAt(position)) ++position;
    token.kind = PdfToken::Kind::kName;
    token.text = bytes.substr(start + 1, position - start - 1);
  } else {
    ++position;
    while (!IsDelimiterAt(position)) ++position;
    token.text = bytes.substr(start, position - start);
    const std::string word(token.text);
    char* parsedEnd = nullptr;
    const double number = std::strtod(word.c_str(), &parsedEnd);
    const bool numeric = (c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9')) &&
                         parsedEnd == word.c_str() + word.size();
    token.kind = numeric ? PdfToken::Kind::kNumber : PdfToken::Kind::kKeyword;
    token.number = numeric ? number : 0;
  }
  return token;
}

const PdfValue* PdfValue::Find(const std::string& key) const {
  if (kind != Kind::kDictionary) return nullptr;
  const auto entry = entries.find(key);
  return entry == entries.end() ? nullptr : &entry->second;
}

std::map<int, PdfObject> ReadObjects(std::string_view file) {
  std::map<int, PdfObject> objects;
  PdfLexer lexer(file);
  PdfToken previous[2];
  for (PdfToken token = lexer.Next(); token.kind != PdfToken::Kind::kEnd; token = lexer.Next()) {
    const bool objectStart = token.kind == PdfToken::Kind::kKeyword && token.text == "obj" &&
                             previous[0].kind == PdfToken::Kind::kNumber &&
                             previous[1].kind == PdfToken::Kind::kNumber;
    if (objectStart) {
      PdfObject object;
      object.value = ParseValue(lexer, 0);
      const PdfToken after = lexer.Peek();
      if (after.kind == PdfToken::Kind::kKeyword && after.text == "stream") {
        lexer.Next();
        object.stream = ReadStream(file, lexer);
      }
      objects[static_cast<int>(previous[0].number)] = std::move(object);
      previous[0] = previous[1] = PdfToken{};
      continue;
    }
    previous[0] = previous[1];
    previous[1] = token;
  }
  return objects;
}

}  // namespace test_engine
