#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kivo::test {

// The project's version as its VERSION file holds it, read afresh by the test.
std::string projectVersion();

// What a program's version resource says: its "ProductVersion" and "FileVersion" texts and its
// fixed file version ("1.2.3.4"); empty texts when it has none.
struct ProgramVersion {
  std::string product;
  std::string file;
  std::string fixed;
};
ProgramVersion programVersionOf(const std::filesystem::path& program);

// The pictures of a program's first icon, in the order of its icon group, each as the bytes
// the resource holds; none when it has no icon.
std::vector<std::string> programIconOf(const std::filesystem::path& program);
// The pictures of an .ico file, in its order, each as its bytes.
std::vector<std::string> iconFileImages(const std::filesystem::path& icon);

}  // namespace kivo::test
