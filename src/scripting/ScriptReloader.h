#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/FolderWatcher.h"
#include "lua/State.h"

namespace sprout {

// Reloads a running game's scripts from a development folder as they are saved. Between frames
// (at the start of the next one), each changed file of a module that has been required is run
// again; when it compiles and runs, the module takes its new contents, and a module that is a
// table keeps its identity, so whoever holds it (an upvalue, an instance's metatable) sees the
// new functions. Then the script's global OnReload(names) hears which modules were reloaded.
// A file that fails keeps the old module; the error is logged and kept for the overlay.
// Main thread only.
class ScriptReloader {
 public:
  // The folder `--watch` names, set before the Lua manager starts; empty: no reloading.
  static void SetWatchFolder(const std::string& folder);
  static const std::string& WatchFolder();
  // The last failed reload ("file:line: message"); empty once a reload has gone through.
  static const std::string& LastError();

  // Watches `folder`; Error() tells why when it cannot.
  ScriptReloader(lua::State& state, const std::string& folder);
  ~ScriptReloader();
  ScriptReloader(const ScriptReloader&) = delete;
  ScriptReloader& operator=(const ScriptReloader&) = delete;

  const std::string& Error() const { return watcher_.Error(); }

  // Reloads the required modules whose files are among `files`, then calls OnReload; returns
  // the names reloaded.
  std::vector<std::string> Reload(const std::vector<std::string>& files);

 private:
  // "" when the module `name` took its new contents, otherwise why not.
  std::string ReloadModule(const std::string& name);
  void TellScript(const std::vector<std::string>& names);

  lua::State& state_;
  engine::FolderWatcher watcher_;
  int hook_ = 0;
};

}  // namespace sprout
