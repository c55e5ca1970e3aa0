/*
 * Gives the tests temp folders, whole-file reading and writing, and a way to run shell and Python
 * commands. Text passes through the byte functions, so line ends stay untouched, and Python
 * programs pass through Shell after quoting.
 */
#include "TestSupport.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace sprout::testing {

namespace fs = std::filesystem;

// The process id and a random number keep the folders of parallel runs apart.
TempFolder::TempFolder() {
  std::random_device random;
  path_ = fs::temp_directory_path() /
          ("sprout-formats-" + std::to_string(::getpid()) + "-" + std::to_string(random()));
  fs::create_directories(path_);
}

TempFolder::~TempFolder() {
  std::error_code ec;
  // The error_code form reports failure without throwing, which a destructor must not do.
  fs::remove_all(path_, ec);
}

std::vector<uint8_t> ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string ReadText(const fs::path& file) {
  const auto bytes = ReadBytes(file);
  return std::string(bytes.begin(), bytes.end());
}

void WriteBytes(const fs::path& file, const std::vector<uint8_t>& bytes) {
  // Missing parent folders are created, so tests can write nested paths directly.
  if (file.has_parent_path()) fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

void WriteText(const fs::path& file, const std::string& text) { WriteBytes(file, Bytes(text)); }

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// Single quotes stop the shell from expanding anything. A quote inside closes, escapes and
// reopens: it's becomes 'it'\''s'.
std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

int Shell(const std::string& command, const std::string& outputFile) {
  // Only the output path is quoted here, so callers quote the paths inside command themselves.
  const int status = std::system((command + " >" + Quoted(outputFile) + " 2>&1").c_str());
  // A command that did not exit normally gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int RunPython(const std::string& program, const std::vector<std::string>& args) {
  std::string command = "python3 -c " + Quoted(program);
  for (const auto& arg : args) command += " " + Quoted(arg);
  // Sent to stderr so that a failed assert shows its traceback.
  return Shell(command, "/dev/stderr");
}

}  // namespace sprout::testing
