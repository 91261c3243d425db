#include "common/base64.h"

#include <gtest/gtest.h>

namespace kivo::common {
namespace {

std::vector<uint8_t> bytesOf(std::string_view text) {
  return {text.begin(), text.end()};
}

TEST(Base64Test, EncodesAndDecodesTheRfcVectors) {
  const struct {
    std::string_view plain, encoded;
  } cases[] = {{"", ""},
               {"f", "Zg=="},
               {"fo", "Zm8="},
               {"foo", "Zm9v"},
               {"foob", "Zm9vYg=="},
               {"fooba", "Zm9vYmE="},
               {"foobar", "Zm9vYmFy"}};
  for (const auto& c : cases) {
    EXPECT_EQ(base64Encode(bytesOf(c.plain)), c.encoded);
    EXPECT_EQ(base64Decode(c.encoded), bytesOf(c.plain)) << c.encoded;
  }
  // Every byte value, through both alphabet ends ('+' and '/').
  std::vector<uint8_t> all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<uint8_t>(i);
  const std::string text = base64Encode(all);
  EXPECT_NE(text.find('+'), std::string::npos);
  EXPECT_NE(text.find('/'), std::string::npos);
  EXPECT_EQ(base64Decode(text), all);
}

TEST(Base64Test, RefusesAnythingButPaddedStandardBase64) {
  using namespace std::string_view_literals;
  for (const std::string_view text : {
           "Zg"sv,           // unpadded
           "Zg="sv,          // not a multiple of four
           "Zm9\n"sv,        // a line end
           " Zm9"sv,         // a blank
           "Zm-v"sv,         // the URL alphabet
           "Zm_v"sv,         // the URL alphabet
           "Zg==Zm9v"sv,     // padding before the end
           "Z==="sv,         // three padding characters
           "Zm=v"sv,         // padding inside the last group
           "Zm9v\0\0\0\0"sv  // NUL bytes
       }) {
    EXPECT_FALSE(base64Decode(text)) << text;
  }
}

}  // namespace
}  // namespace kivo::common
