#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/Routine.h"

namespace sprout {

// Packs folders and files into zip archives and unpacks archives into folders: at once, on the one
// worker thread, or as frame-stepped routines. Entry names use '/'; an entry that would land
// outside the destination (rooted, a drive letter, "..", a symbolic link) is skipped.
class ZipHelper {
 public:
  using Complete = std::function<void()>;
  using Progress = std::function<void(int64_t current, int64_t total)>;
  using Failed = std::function<void(const std::string& error)>;
  using Finished = std::function<void(bool unpacked)>;

  // On the calling thread; errors (ZipError, file-system errors) reach the caller. An empty
  // password reads unencrypted entries only.
  static void UnZip(const std::string& zipedFile, const std::string& strDirectory);
  static void UnZip(const std::string& zipedFile, const std::string& strDirectory, const std::string& password);
  static void UnZip(const std::string& zipedFile, const std::string& strDirectory, const std::string& password,
                    bool overWrite);
  // On the calling thread, never throws: unpacking stops at the first error, which is logged;
  // what was written stays. True when every entry was unpacked.
  static bool UnAsyncZip(const std::string& zipedFile, const std::string& strDirectory, const std::string& password,
                         bool overWrite);

  // The one worker-thread unpack; starting one stops the running one, which then calls nothing
  // back. complete runs on the worker thread when the unpack ends, failed or not: set a flag or
  // post to the main thread from it.
  static void UnZipAsync(const std::string& zipedFile, const std::string& strDirectory, Complete complete);
  // The same, telling finished whether every entry was unpacked. A stopped unpack tells false, so
  // a caller waiting for it is always released.
  static void UnZipAsync(const std::string& zipedFile, const std::string& strDirectory, Finished finished);
  // Stops the running worker unpack before its next entry; nothing is called back.
  static void OnCloseUnZip();
  static bool IsUnZipRunning();

  // Frame-stepped, one entry per step. On an error the routine stops; failed (when given) hears why.
  static engine::Routine UnZipAsync(std::string zipedFile, std::string strDirectory, std::string password,
                                    bool overWrite, Failed failed = nullptr);
  // Frame-stepped in slices of a little more than 20000 uncompressed bytes, reporting progress
  // against the archive's length; complete follows one step after the last entry. On an error the
  // routine stops and calls failed (when given) instead of complete.
  static engine::Routine UnBarZip(std::string zipedFile, std::string strDirectory, Progress barHandle,
                                  Complete complete, Failed failed = nullptr);

  // Packing never throws; false when anything went wrong. A non-empty password encrypts entries
  // with the traditional PKWARE method.
  static bool Zip(const std::string& fileToZip, const std::string& zipedFile, const std::string& password = "");
  static bool ZipDirectory(const std::string& folderToZip, const std::string& zipedFile,
                           const std::string& password = "");
  static bool ZipFile(const std::string& fileToZip, const std::string& zipedFile, const std::string& password = "");

  static constexpr int64_t kProgressSlice = 20000;
  static constexpr int kLevel = 6;

 private:
  static void StartWorker(const std::string& zipedFile, const std::string& strDirectory, Finished finished,
                          bool tellStop);
  static void OnStartAsync(std::string zipedFile, std::string strDirectory, Finished finished, bool tellStop,
                           uint64_t job);
  static bool ZipDirectory(const std::string& folderToZip, void* zipStream, const std::string& parentFolderName,
                           const std::string& password);
};

}  // namespace sprout
