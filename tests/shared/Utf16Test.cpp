// The portable UTF-8 decoder behind the foreground path match.
#include <gtest/gtest.h>

#include <string>

#include "shared/Utf16.h"

namespace {

struct Case {
  const char* utf8;
  std::u16string utf16;
};

TEST(Utf8ToUtf16, DecodesEveryLengthAndReplacesMalformedSequences) {
  const Case cases[] = {
      {"", u""},
      {"C:\\Arena.exe", u"C:\\Arena.exe"},
      {"\xC3\x89t\xC3\xA9", u"\u00C9t\u00E9"},
      {"\xE2\x82\xAC", u"\u20AC"},
      {"\xF0\x9F\x98\x80", u"\xD83D\xDE00"},
      {"\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF"},
      {"a\x80z", u"a\uFFFDz"},
      {"a\xC3", u"a\uFFFD"},
      {"a\xE2\x82z", u"a\uFFFDz"},
      {"\xC0\xAF", u"\uFFFD"},
      {"\xE0\x80\xAF", u"\uFFFD"},
      {"\xED\xA0\x80", u"\uFFFD"},
      {"\xF4\x90\x80\x80", u"\uFFFD"},
      {"\xFF\xFE", u"\uFFFD\uFFFD"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16) << c.utf8;
  }
}

}  // namespace
