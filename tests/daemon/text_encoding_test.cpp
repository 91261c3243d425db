/*
 * Checks that text survives conversion between UTF-8 and UTF-16, and that malformed input is
 * replaced, not dropped.
 */
#include "platform/text_encoding.h"

#include <gtest/gtest.h>

namespace kivo::platform {
namespace {

TEST(TextEncodingTest, RoundTripsEveryPlane) {
  const std::string text = "C:\\ProgramData\\Kivo\\kivo.conf — Zürich 東京 😀";
  const std::u16string wide = utf8ToUtf16(text);
  EXPECT_EQ(wide, u"C:\\ProgramData\\Kivo\\kivo.conf — Zürich 東京 😀");
  EXPECT_EQ(utf16ToUtf8(wide), text);
}

TEST(TextEncodingTest, BrokenSequencesBecomeReplacementCharacters) {
  EXPECT_EQ(utf8ToUtf16("a\xC3"), u"a\uFFFD");
  // Two invalid bytes give two replacements, but the encoded surrogate below gives one for all
  // three bytes.
  EXPECT_EQ(utf8ToUtf16("\xC0\xAF"), u"\uFFFD\uFFFD");
  EXPECT_EQ(utf8ToUtf16("\xED\xA0\x80x"), u"\uFFFDx");
  EXPECT_EQ(utf16ToUtf8(std::u16string(1, char16_t(0xD800)) + u"x"), "\xEF\xBF\xBDx");
}

}  // namespace
}  // namespace kivo::platform
