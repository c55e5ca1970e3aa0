#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hotupdate/LoadFileInfo.h"

namespace sprout {

// The journal beside the local file list ("server-version.journal" in the data folder). A file
// is marked in flight, durably, before its bytes are replaced; once written it is appended as
// finished. Rewriting the list syncs the data folder first, then applies the journal through an
// index by name (a finished record replaces or adds its name, a name in flight keeps its record
// with an empty MD5, so the next comparison fetches it again), writes the list atomically and
// drops the journal. The list therefore never records an MD5 for bytes that are not on disk,
// whatever moment a kill or power cut picks. Safe to call from any thread.
class RecordJournal {
 public:
  // Everything that touches the disk, one call each, so a test can see their order.
  class Disk {
   public:
    virtual ~Disk() = default;
    // All throw std::runtime_error on failure.
    virtual void Append(const std::string& path, const std::string& text, bool durable) = 0;
    // Every content file written so far for the records reaches the disk.
    virtual void SyncData(const std::string& folder) = 0;
    virtual void WriteList(const std::string& path, const std::vector<uint8_t>& bytes) = 0;
    virtual void Remove(const std::string& path) = 0;
  };
  static std::unique_ptr<Disk> RealDisk();
  // Replaces the disk (tests); returns the previous one.
  static std::unique_ptr<Disk> UseDisk(std::unique_ptr<Disk> disk);

  static constexpr const char* kFileName = "server-version.journal";
  // Past this many bytes of journal, or twice a batch's in-flight marks when those are more, a
  // finished file also rewrites the list: each rewrite writes every record, so a large batch
  // would otherwise pay for the whole list every few thousand files.
  static constexpr size_t kRewriteAtBytes = 1 << 20;

  // These throw std::runtime_error when the journal cannot be written: the files must then not
  // be replaced, or not be counted as recorded.
  // Restorable marks keep the list's record of each file for MarkFailed; a writer that may have
  // replaced some bytes when it fails (a zip's unpack) marks without.
  static void MarkInFlight(const std::vector<LoadFileInfo>& files, bool restorable = true);
  static void MarkFinished(const LoadFileInfo& file);
  static void MarkFinished(const FileInfoDictionary& files);
  // A download in flight that failed before its file was replaced: the record
  // the list held before its restorable mark (or none) comes back. Nothing for
  // any other name.
  static void MarkFailed(const LoadFileInfo &file);

  // Applies the journal to the local list and drops it. Without a local list, the list is created
  // when createList is set; otherwise the journal is dropped, since the next start seeds the list
  // again. Throws std::runtime_error (the journal then stays for the next start).
  static void Rewrite(bool createList);
  // At start, before the local list is read: applies a journal a stopped run left. Never throws.
  static void ApplyAtStart();
  // Forgets the journal along with the local list.
  static void Delete();

  // The record name of a file stored at a path relative to the data folder.
  static std::string NameOfPath(const std::string& relativePath);
};

}  // namespace sprout
