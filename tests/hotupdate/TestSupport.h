#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace sprout::testing {

// A fresh folder under the system temp folder, removed when the object goes.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // path() + "/" as text, the form the path-concatenating operations expect.
  std::string dir() const { return path_.string() + "/"; }
  std::string operator/(const std::string& relative) const { return (path_ / relative).string(); }

 private:
  std::filesystem::path path_;
};

std::vector<uint8_t> ReadBytes(const std::filesystem::path& file);
std::string ReadText(const std::filesystem::path& file);
void WriteBytes(const std::filesystem::path& file, const std::vector<uint8_t>& bytes);
void WriteText(const std::filesystem::path& file, const std::string& text);
std::vector<uint8_t> Bytes(const std::string& text);

// Runs a shell command; its exit status. Output goes to the given file (or is dropped).
int Shell(const std::string& command, const std::string& outputFile = "/dev/null");
// Runs a Python 3 program given as text with the arguments; its exit status.
int RunPython(const std::string& program, const std::vector<std::string>& args = {});
std::string Quoted(const std::string& text);

}  // namespace sprout::testing
