#pragma once

#include <string>

namespace sprout {

// The text of a configuration file such as "Config/app_config" (extension ".txt"): a copy in the
// writable data folder wins over the text resource built into the app; empty when neither exists.
// Scripts reach it as JsonResTool.LoadConfigFile.
std::string LoadConfigFile(const std::string& localPath, const std::string& strExtension);

}  // namespace sprout
