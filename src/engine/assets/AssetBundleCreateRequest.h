#pragma once

#include <future>
#include <memory>
#include <string>

#include "engine/assets/AssetBundle.h"

namespace sprout::engine {

// A bundle load under way. Asking for the bundle before the worker finished waits for it, so
// the caller gets the bundle (or none) at once either way.
class AssetBundleCreateRequest {
 public:
  explicit AssetBundleCreateRequest(std::string path);

  bool IsDone() const;
  // None when the file failed to load (logged once, on the main thread).
  AssetBundlePtr Bundle();
  const std::string& Path() const { return path_; }

 private:
  struct Outcome {
    std::unique_ptr<AssetBundle::Prepared> prepared;
    std::string error;
  };

  std::string path_;
  std::future<Outcome> work_;
  bool finished_ = false;
  AssetBundlePtr bundle_;
};

}  // namespace sprout::engine
