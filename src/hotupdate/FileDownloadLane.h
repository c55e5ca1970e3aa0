#pragma once

#include <memory>

namespace sprout {

namespace engine {
class TransferLane;
}

// The lane the update's single-file downloads share: as many transfers at once as the build
// settings allow connections, however many files the caller has handed over.
std::shared_ptr<engine::TransferLane> FileDownloadLane();

}  // namespace sprout
