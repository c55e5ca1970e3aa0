#pragma once

#include <nlohmann/json.hpp>

#include "engine/assets/Asset.h"

namespace sprout::engine {

// A node tree description (names, components, their fields, references by name), instantiated
// by the UI layer.
class Layout : public Asset {
 public:
  static constexpr AssetType kType = AssetType::Layout;

  Layout(std::string name, nlohmann::ordered_json document) : Asset(std::move(name)), document_(std::move(document)) {}
  AssetType Type() const override { return kType; }

  const nlohmann::ordered_json& Document() const { return document_; }

 protected:
  void ReleaseData() override { document_ = nullptr; }

 private:
  nlohmann::ordered_json document_;
};

}  // namespace sprout::engine
