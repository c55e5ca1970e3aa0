/*
 * Lets a test see in which order a record journal touches the disk. An override passes its fixed
 * text to the callback before it calls the real disk, so the callback still finds the files as
 * they were before that step.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "hotupdate/RecordJournal.h"

namespace sprout::testing {

// Stands in for the disk and notes each call, forwarding it to the real one.
class RecordingDisk : public RecordJournal::Disk {
 public:
  explicit RecordingDisk(std::function<void(const std::string&)> note) : note_(std::move(note)) {}
  void Append(const std::string& path, const std::string& text, bool durable) override {
    // The text tells a durable append from a plain one, which the file's content could not show.
    note_(durable ? "append durably" : "append");
    real_->Append(path, text, durable);
  }
  void SyncData(const std::string& folder) override {
    note_("sync data");
    real_->SyncData(folder);
  }
  void WriteList(const std::string& path, const std::vector<uint8_t>& bytes) override {
    note_("write list");
    real_->WriteList(path, bytes);
  }
  void Remove(const std::string& path) override {
    note_("remove journal");
    real_->Remove(path);
  }

 private:
  std::function<void(const std::string&)> note_;
  std::unique_ptr<RecordJournal::Disk> real_ = RecordJournal::RealDisk();
};

}  // namespace sprout::testing
