/*
 * Checks the quoting and splitting of command lines in both directions. One table fixes the exact
 * text quoting gives, a round trip joins whole lists of parts and splits them again, and
 * hand-written lines cover spacing and quoting that joining need not produce. The tests share no
 * state.
 */
#include "platform/command_line.h"

#include <gtest/gtest.h>

namespace kivo::platform {
namespace {

TEST(CommandLineTest, QuotesEachPartByTheWindowsRules) {
  const struct {
    std::string part;
    // Quotes go around a part only when it is empty or holds a blank or tab. Backslashes double
    // only in front of a quote: back\"quote has one before its quote, so it gets two plus one for
    // the quote itself. A trailing backslash doubles only if a closing quote follows.
    std::string quoted;
  } cases[] = {
      {"plain", "plain"},
      {"", "\"\""},
      {"C:\\Program Files\\Kivo\\kivod.exe", "\"C:\\Program Files\\Kivo\\kivod.exe\""},
      {"tab\there", "\"tab\there\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"a\"b", "a\\\"b"},
      {"back\\\"quote", "back\\\\\\\"quote"},
      {"C:\\a dir\\", "\"C:\\a dir\\\\\""},
      {"C:\\a dir\\\\", "\"C:\\a dir\\\\\\\\\""},
      {"C:\\no_blank\\", "C:\\no_blank\\"},
      {"\\\\server\\share", "\\\\server\\share"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(quoteArgument(c.part), c.quoted) << c.part;
  }
}

TEST(CommandLineTest, SplittingGivesThePartsBack) {
  const std::vector<std::vector<std::string>> lines = {
      {"C:\\Program Files\\Kivo\\kivo-tunnel.exe", "/service", "C:\\ProgramData\\Kivo\\kivo.conf"},
      {"/opt/kivo/kivod", "manager"},
      {"prog", "", "two  blanks", "tab\tin", "end\\", "blank end\\ ", "q\"uote", "\\\"",
       "\\\\\"x\\\\"},
      {"/path with blank/prog", "a b\\\\", "x"},
  };
  for (const auto& parts : lines) {
    EXPECT_EQ(splitCommandLine(joinCommandLine(parts)), parts) << joinCommandLine(parts);
  }
}

TEST(CommandLineTest, SplitsHandWrittenLinesAsTheSystemDoes) {
  using Parts = std::vector<std::string>;
  EXPECT_EQ(splitCommandLine("  prog   a\t b  "), (Parts{"prog", "a", "b"}));
  // In the program name a backslash does not escape the quote, so the name ends there and keeps
  // its backslash.
  EXPECT_EQ(splitCommandLine("\"C:\\dir\\\" a"), (Parts{"C:\\dir\\", "a"}));
  // Three backslashes before a quote: the first two give one backslash, the third makes the quote
  // a plain character.
  EXPECT_EQ(splitCommandLine("p a\\\\\\\"b"), (Parts{"p", "a\\\"b"}));
  // Two quotes in a row inside a quoted part stand for one quote.
  EXPECT_EQ(splitCommandLine("p \"a\"\"b\""), (Parts{"p", "a\"b"}));
  EXPECT_EQ(splitCommandLine("p a\\b"), (Parts{"p", "a\\b"}));
  EXPECT_EQ(splitCommandLine(""), Parts{});
}

}  // namespace
}  // namespace kivo::platform
