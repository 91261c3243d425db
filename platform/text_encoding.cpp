/*
 * Converts text between UTF-8 and UTF-16 one code point at a time. Malformed input does not fail:
 * each bad piece becomes U+FFFD and the conversion goes on after it.
 */
#include "platform/text_encoding.h"

namespace kivo::platform {

namespace {

constexpr char32_t _replacement = 0xFFFD;

// The code point at `i` of UTF-8 text, moving `i` past it.
char32_t _nextUtf8(std::string_view text, size_t& i) {
  const auto byte = [&](size_t at) { return static_cast<unsigned char>(text[at]); };
  // Moves on before any check, so the caller's loop advances even on a bad byte.
  const unsigned char lead = byte(i++);
  if (lead < 0x80) return lead;
  int length = lead >= 0xF0 && lead < 0xF5 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  // Length 0 covers stray continuation bytes and the leads 0xC0 and 0xC1. Leads from 0xF5 up got
  // length 3 above and are refused here.
  if (length == 0 || lead >= 0xF5) return _replacement;
  char32_t point = lead & (0x7F >> length);
  for (int k = 1; k < length; ++k) {
    // The offending byte is not consumed and is decoded next on its own: E2 41 gives U+FFFD and
    // then "A".
    if (i >= text.size() || (byte(i) & 0xC0) != 0x80) return _replacement;
    point = (point << 6) | (byte(i++) & 0x3F);
  }
  // Indexed by length, this refuses longer forms than needed: E0 80 80 decodes to 0, below the
  // 0x800 that three bytes start at.
  const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (point < smallest[length] || point > 0x10FFFF || (point >= 0xD800 && point < 0xE000)) {
    return _replacement;
  }
  return point;
}

}  // namespace

std::u16string utf8ToUtf16(std::string_view text) {
  std::u16string out;
  for (size_t i = 0; i < text.size();) {
    const char32_t point = _nextUtf8(text, i);
    if (point >= 0x10000) {
      // U+1F600 less 0x10000 is 0xF600; its upper bits give 0xD83D and its lower ten 0xDE00.
      out += static_cast<char16_t>(0xD800 + ((point - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((point - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(point);
    }
  }
  return out;
}

std::string utf16ToUtf8(std::u16string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t point = text[i];
    if (point >= 0xD800 && point < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] < 0xE000) {
      // The increment consumes the second half of the pair, so the loop does not see it again as a
      // lone surrogate.
      point = 0x10000 + ((point - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (point >= 0xD800 && point < 0xE000) {
      point = _replacement;
    }
    if (point < 0x80) {
      out += static_cast<char>(point);
    } else if (point < 0x800) {
      out += static_cast<char>(0xC0 | (point >> 6));
      out += static_cast<char>(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
      out += static_cast<char>(0xE0 | (point >> 12));
      out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (point & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (point >> 18));
      out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (point & 0x3F));
    }
  }
  return out;
}

std::string pathToUtf8(const std::filesystem::path& path) {
  // In C++20 u8string() gives char8_t text, which has to be copied into a std::string; the bytes
  // stay the same.
  const auto text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace kivo::platform
