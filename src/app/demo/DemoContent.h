#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace sprout::app {

// The example game's content, built into one folder per published version: the base content,
// then each version's changed files on top of the one before, the protobuf descriptor as a Lua
// module, the game's settings, and the asset bundles.
struct DemoContent {
  struct Version {
    std::string version;
    std::filesystem::path folder;
  };

  // Throws std::runtime_error with the reason when the example is incomplete.
  static std::vector<Version> Build(const std::filesystem::path& example, const std::filesystem::path& work,
                                    const std::string& gameServerUrl);

  // The descriptor set of a .proto file, compiled in process (what protoc --descriptor_set_out gives).
  static std::string CompileDescriptorSet(const std::filesystem::path& protoFile);
  // A Lua module returning the bytes as one string.
  static std::string LuaModuleReturning(const std::string& bytes);
};

}  // namespace sprout::app
