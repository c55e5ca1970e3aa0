#include "hotupdate/FileDownloadLane.h"

#include "core/BuildSettings.h"
#include "engine/TransferLane.h"

namespace sprout {

std::shared_ptr<engine::TransferLane> FileDownloadLane() {
  static std::shared_ptr<engine::TransferLane> lane;
  const int connections = BuildSettings::Current().download_connections;
  // Requests already sent keep the lane they were sent with.
  if (!lane || lane->Limit() != connections) lane = engine::TransferLane::Create(connections);
  return lane;
}

}  // namespace sprout
