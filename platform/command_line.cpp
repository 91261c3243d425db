/*
 * Turns a list of arguments into one Windows command line and reads such a line back into parts.
 * joinCommandLine passes each part through quoteArgument; splitCommandLine works in one pass from
 * left to right, with a simpler rule for the first part than for the rest.
 */
#include "platform/command_line.h"

namespace kivo::platform {

namespace {

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

}  // namespace

std::string quoteArgument(std::string_view argument) {
  if (argument.empty()) return "\"\"";
  const bool hasBlank = argument.find_first_of(" \t") != std::string_view::npos;
  const bool hasQuote = argument.find('"') != std::string_view::npos;
  // Backslashes alone need no change: they are special only before a quote.
  if (!hasBlank && !hasQuote) return std::string(argument);

  std::string quoted;
  if (hasBlank) quoted += '"';
  // Length of the backslash run just before the current character. Those are already written, so
  // a\"b gains two more before its quote and becomes a\\\"b.
  size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
    } else if (c == '"') {
      // The backslashes before a quote are doubled, and one more escapes the quote itself.
      quoted.append(backslashes + 1, '\\');
      backslashes = 0;
    } else {
      backslashes = 0;
    }
    quoted += c;
  }
  if (hasBlank) {
    // Trailing backslashes would escape the closing quote.
    quoted.append(backslashes, '\\');
    quoted += '"';
  }
  return quoted;
}

std::string joinCommandLine(const std::vector<std::string>& parts) {
  std::string line;
  for (const auto& part : parts) {
    // An empty part still adds two quotes, so the line is empty only before the first part.
    if (!line.empty()) line += ' ';
    line += quoteArgument(part);
  }
  return line;
}

std::vector<std::string> splitCommandLine(std::string_view line) {
  std::vector<std::string> parts;
  size_t i = 0;
  while (i < line.size() && isBlank(line[i])) ++i;
  if (i == line.size()) return parts;

  std::string program;
  bool inQuotes = false;
  for (; i < line.size() && (inQuotes || !isBlank(line[i])); ++i) {
    if (line[i] == '"') {
      inQuotes = !inQuotes;
    } else {
      program += line[i];
    }
  }
  parts.push_back(std::move(program));

  for (;;) {
    while (i < line.size() && isBlank(line[i])) ++i;
    if (i == line.size()) break;
    std::string part;
    inQuotes = false;
    // A quote left open runs to the end of the line, blanks included.
    while (i < line.size() && (inQuotes || !isBlank(line[i]))) {
      const char c = line[i];
      if (c == '\\') {
        size_t run = 0;
        while (i < line.size() && line[i] == '\\') ++run, ++i;
        if (i < line.size() && line[i] == '"') {
          part.append(run / 2, '\\');
          // Three backslashes and a quote give one backslash and a literal quote. After an even
          // run the quote stays unread, and the next round takes it as a delimiter.
          if (run % 2 == 1) part += '"', ++i;
        } else {
          part.append(run, '\\');
        }
      } else if (c == '"') {
        if (inQuotes && i + 1 < line.size() && line[i + 1] == '"') {
          part += '"';
          i += 2;
        } else {
          inQuotes = !inQuotes;
          ++i;
        }
      } else {
        part += c;
        ++i;
      }
    }
    parts.push_back(std::move(part));
  }
  return parts;
}

}  // namespace kivo::platform
