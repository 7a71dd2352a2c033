// Walks the page tree from the catalog, inheriting /MediaBox and /Rotate, and collects the
// filled rectangles of each page's uncompressed contents.
#include "stand-ins/test-engine/PageReader.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "stand-ins/test-engine/PdfSyntax.h"

namespace test_engine {

namespace {

constexpr std::size_t kHeaderSearchLength = 1024;

using Objects = std::map<int, PdfObject>;

struct Inherited {
  const PdfValue* mediaBox = nullptr;
  const PdfValue* rotate = nullptr;
};

std::uint8_t ColourByte(double component) {
  return static_cast<std::uint8_t>(std::lround(std::clamp(component, 0.0, 1.0) * 255.0));
}

// Follows a reference to the object's value; other values stand for themselves.
const PdfValue* Resolve(const Objects& objects, const PdfValue* value) {
  if (!value || value->kind != PdfValue::Kind::kReference) return value;
  const auto object = objects.find(value->reference);
  return object == objects.end() ? nullptr : &object->second.value;
}

void ReadContents(std::string_view stream, std::vector<FilledRect>& fills) {
  std::vector<double> operands;
  std::vector<FilledRect> path;
  std::uint8_t fillColour[3] = {0, 0, 0};
  PdfLexer lexer(stream);
  for (PdfToken token = lexer.Next(); token.kind != PdfToken::Kind::kEnd; token = lexer.Next()) {
    if (token.kind == PdfToken::Kind::kNumber) {
      operands.push_back(token.number);
      continue;
    }
    if (token.kind == PdfToken::Kind::kKeyword) {
      if (token.text == "rg" && operands.size() >= 3) {
        const double* rgb = &operands[operands.size() - 3];
        for (int c = 0; c < 3; ++c) fillColour[c] = ColourByte(rgb[c]);
      } else if (token.text == "re" && operands.size() >= 4) {
        FilledRect rect;
        const double* box = &operands[operands.size() - 4];
        rect.x = box[0];
        rect.y = box[1];
        rect.width = box[2];
        rect.height = box[3];
        path.push_back(rect);
      } else if (token.text == "f" || token.text == "F" || token.text == "f*") {
        for (FilledRect& rect : path) {
          rect.red = fillColour[0];
          rect.green = fillColour[1];
          rect.blue = fillColour[2];
          fills.push_back(rect);
        }
        path.clear();
      } else if (token.text == "n" || token.text == "S" || token.text == "s") {
        path.clear();
      }
    }
    operands.clear();
  }
}

TestPage ReadPage(const Objects& objects, const PdfValue& node, const Inherited& inherited) {
  TestPage page;
  const PdfValue* box = Resolve(objects, inherited.mediaBox);
  if (box && box->kind == PdfValue::Kind::kArray && box->items.size() == 4) {
    double corners[4];
    for (int i = 0; i < 4; ++i) corners[i] = box->items[i].number;
    page.left = std::min(corners[0], corners[2]);
    page.right = std::max(corners[0], corners[2]);
    page.bottom = std::min(corners[1], corners[3]);
    page.top = std::max(corners[1], corners[3]);
  }
  const PdfValue* rotate = Resolve(objects, inherited.rotate);
  if (rotate && rotate->kind == PdfValue::Kind::kNumber) {
    const int turns = static_cast<int>(rotate->number) / 90;
    page.quarterTurns = ((turns % 4) + 4) % 4;
  }
  const PdfValue* delay = node.Find("TestEngineRenderDelay");
  if (delay && delay->kind == PdfValue::Kind::kNumber) {
    page.renderDelayMs = static_cast<int>(delay->number);
  }
  const PdfValue* fault = node.Find("TestEngineFault");
  if (fault && fault->IsName("Crash")) page.fault = PageFault::Crash;
  if (fault && fault->IsName("NoPause")) page.fault = PageFault::NoPause;
  if (fault && fault->IsName("Allocate")) page.fault = PageFault::Allocate;
  std::vector<const PdfValue*> parts;
  const PdfValue* contents = node.Find("Contents");
  if (contents && contents->kind == PdfValue::Kind::kArray) {
    for (const PdfValue& item : contents->items) parts.push_back(&item);
  } else if (contents) {
    parts.push_back(contents);
  }
  for (const PdfValue* part : parts) {
    if (part->kind != PdfValue::Kind::kReference) continue;
    const auto stream = objects.find(part->reference);
    // Compressed contents are not drawn: the page then shows only what the bitmap held.
    if (stream == objects.end() || stream->second.value.Find("Filter")) continue;
    ReadContents(stream->second.stream, page.fills);
  }
  return page;
}

bool Walk(const Objects& objects, int number, Inherited inherited, std::set<int>& visited,
          std::vector<TestPage>& pages) {
  if (!visited.insert(number).second) return false;
  const auto object = objects.find(number);
  if (object == objects.end()) return false;
  const PdfValue& node = object->second.value;
  if (const PdfValue* box = node.Find("MediaBox")) inherited.mediaBox = box;
  if (const PdfValue* rotate = node.Find("Rotate")) inherited.rotate = rotate;
  const PdfValue* type = node.Find("Type");
  if (type && type->IsName("Page")) {
    pages.push_back(ReadPage(objects, node, inherited));
    return true;
  }
  const PdfValue* kids = Resolve(objects, node.Find("Kids"));
  if (!kids || kids->kind != PdfValue::Kind::kArray) return false;
  for (const PdfValue& kid : kids->items) {
    if (kid.kind != PdfValue::Kind::kReference) return false;
    if (!Walk(objects, kid.reference, inherited, visited, pages)) return false;
  }
  return true;
}

}  // namespace

std::optional<std::vector<TestPage>> ReadPages(std::string_view file) {
  if (file.substr(0, kHeaderSearchLength).find("%PDF-") == std::string_view::npos) {
    return std::nullopt;
  }
  const Objects objects = ReadObjects(file);
  for (const auto& [number, object] : objects) {
    const PdfValue* type = object.value.Find("Type");
    if (!type || !type->IsName("Catalog")) continue;
    const PdfValue* root = object.value.Find("Pages");
    if (!root || root->kind != PdfValue::Kind::kReference) return std::nullopt;
    std::vector<TestPage> pages;
    std::set<int> visited;
    if (!Walk(objects, root->reference, Inherited{}, visited, pages)) return std::nullopt;
    return pages;
  }
  return std::nullopt;
}

}  // namespace test_engine
