/*
 * Binds the hot-update managers and the zlib and zip helpers to a Lua state. Methods whose C++
 * signature suits a script are bound directly; the rest go through small lambdas that fill in
 * defaults for missing arguments, turn byte strings into spans or streams, or start a routine.
 * Operations that return an engine routine are handed to StartOnMain, so a script gets nothing
 * back and learns the outcome through the callback it passed. The two managers are also registered
 * as singletons, while the helpers expose static methods only.
 */
#include <sstream>

#include "core/Boot.h"
#include "hotupdate/BGDownloadManager.h"
#include "hotupdate/ResUpdate.h"
#include "hotupdate/ZipHelper.h"
#include "hotupdate/ZlibHelper.h"
#include "hotupdate/hotupdate_lua.h"
#include "lua/Class.h"

namespace sprout {

// Scripts cannot hold a native routine: the operations that make one start it on the boot
// component, which lives for the whole run.
static void StartOnMain(engine::Routine routine) {
  // With no Boot instance the routine is dropped unstarted, so its completion callback is not
  // called. Scripts that wait for one of these operations therefore depend on the boot component
  // existing first.
  if (Boot* main = Boot::Instance()) main->StartRoutine(std::move(routine));
}

using lua::Bytes;

// Expected to run once per Lua state, before scripts use these names. The strings are the
// script-side interface: renaming a C++ member is harmless as long as its string here stays, while
// changing a string breaks the scripts that use it.
void RegisterHotupdateLua(lua_State* L) {
  // The record's sha256 has no field here, so a script that builds or copies a record through
  // these fields leaves it at its default.
  lua::Class<LoadFileInfo>(L, "LoadFileInfo")
      .Constructor<>()
      .Field("name", &LoadFileInfo::name)
      .Field("fullName", &LoadFileInfo::fullName)
      .Field("md5", &LoadFileInfo::md5)
      .Field("source", &LoadFileInfo::source)
      .Field("size", &LoadFileInfo::size)
      .Field("level", &LoadFileInfo::level)
      .Field("weight", &LoadFileInfo::weight);

  // Constructible from Lua because scripts hand such records back in, for example as the list
  // given to OnFirstFileInfo.
  lua::Class<ZipFileInfo>(L, "ZipFileInfo")
      .Constructor<>()
      .Field("name", &ZipFileInfo::name)
      .Field("fullName", &ZipFileInfo::fullName)
      .Field("size", &ZipFileInfo::size)
      .Field("level", &ZipFileInfo::level)
      .Field("isEnd", &ZipFileInfo::isEnd);

  using BG = BGDownloadManager;
  // Bound by member pointer except OnFirstFileInfo, which needs a lambda because a member pointer
  // cannot express that its second argument may be left out.
  lua::Class<BG>(L, "BGDownloadManager")
      .Method("OnAbort", &BG::OnAbort)
      .Method("GetCurLoadFileInfo", &BG::GetCurLoadFileInfo)
      .Method("GetThreadRun", &BG::GetThreadRun)
      .Method("Init", &BG::Init)
      .Method("OnPauseDownload", &BG::OnPauseDownload)
      .Method("OnDownloadServer", &BG::OnDownloadServer)
      .Method("OnLimitSpeed", &BG::OnLimitSpeed)
      .Method("OnDeleteFileInfo", &BG::OnDeleteFileInfo)
      .Method("OnCheckZipBundle", &BG::OnCheckZipBundle)
      .Method("OnCheckLoadFileInfo", &BG::OnCheckLoadFileInfo)
      .Method("OnInsertFileInfo", &BG::OnInsertFileInfo)
      .Method("OnCurLoadComplete", &BG::OnCurLoadComplete)
      .Method("OnFirstFileInfo",
              [](BG& self, const ZipFileInfo& curInfo, std::optional<std::vector<ZipFileInfo>> infoList) {
                // A missing list becomes an empty vector, so OnFirstFileInfo(info) and
                // OnFirstFileInfo(info, {}) do the same.
                self.OnFirstFileInfo(curInfo, infoList.value_or(std::vector<ZipFileInfo>{}));
              })
      .Method("OnInitDownload", &BG::OnInitDownload);
  lua::RegisterSingleton<BG>(L, "Singleton_BGDownloadManager");

  // Four kinds of binding are mixed here: plain member pointers, lambdas that start a routine,
  // lambdas that ignore the instance because the C++ function is static, and accessors for the two
  // containers.
  lua::Class<ResUpdate>(L, "ResUpdate")
      .Method("AddFailDownloadFile", &ResUpdate::AddFailDownloadFile)
      .Method("OnLoadDownloadFile", &ResUpdate::OnLoadDownloadFile)
      .Method("GetDownloadSize", &ResUpdate::GetDownloadSize)
      .Method("GetDownloadCount", &ResUpdate::GetDownloadCount)
      .Method("OnDownloadHotfix", &ResUpdate::OnDownloadHotfix)
      .Method("CheckoutVersion", &ResUpdate::CheckoutVersion)
      .Method("CheckoutDownLoadFile",
              [](ResUpdate& self, FileInfoDictionary local, std::function<void()> done) {
                // The routine can go on after this call has returned to Lua, so the dictionary and
                // the callback are taken by value and moved in rather than referenced.
                StartOnMain(self.CheckoutDownLoadFile(std::move(local), std::move(done)));
              })
      .Method("OnDownLoadFiles", &ResUpdate::OnDownLoadFiles)
      .Method("OnDownLoadingFile", &ResUpdate::OnDownLoadingFile)
      .Method("DownLoadServerFile", &ResUpdate::DownLoadServerFile)
      .Method("DownLoadByteFile", &ResUpdate::DownLoadByteFile)
      .Method("OnDeleteVersionFile", &ResUpdate::OnDeleteVersionFile)
      .Method("OnDownloadZip",
              [](ResUpdate&, std::string url, std::string path, ResUpdate::RangeProgress bar, ResUpdate::TextDone done) {
                // OnDownloadZip is static in C++. The unnamed ResUpdate& only takes up the
                // instance, so scripts call it with the same method syntax as the rest of the
                // class.
                StartOnMain(ResUpdate::OnDownloadZip(std::move(url), std::move(path), std::move(bar), std::move(done)));
              })
      .Method("UnZipResource",
              [](ResUpdate&, std::string file, std::string folder, std::string versionPath, ResUpdate::Done done) {
                // Started as a routine, unlike HoldUnZipResource below, which takes the same
                // arguments but is called directly and returns to the script only when that call
                // does.
                StartOnMain(ResUpdate::UnZipResource(std::move(file), std::move(folder), std::move(versionPath),
                                                     std::move(done)));
              })
      .Method("HoldUnZipResource",
              [](ResUpdate&, const std::string& file, const std::string& folder, const std::string& versionPath,
                 ResUpdate::Done done) { ResUpdate::HoldUnZipResource(file, folder, versionPath, done); })
      .Method("OnDownZipBundleVersion", &ResUpdate::OnDownZipBundleVersion)
      .Method("OnLoadFileByte",
              [](ResUpdate&, std::string path, ResUpdate::BytesDone done) {
                // Path and callback are owned by the routine from here on; the script's only
                // result is what BytesDone receives.
                StartOnMain(ResUpdate::OnLoadFileByte(std::move(path), std::move(done)));
              })
      .Method("OnLoadFileBuffer",
              [](ResUpdate&, std::string path, ResUpdate::ByteProgress bar, ResUpdate::BytesDone done) {
                // Differs from OnLoadFileByte in taking a progress callback as well, placed before
                // the completion callback.
                StartOnMain(ResUpdate::OnLoadFileBuffer(std::move(path), std::move(bar), std::move(done)));
              })
      .Field("nDownloadNum", &ResUpdate::nDownloadNum)
      .Property("ServerFilesDic", [](ResUpdate& self) { return self.ServerFilesDic(); })
      .Property("DownloadingList", [](ResUpdate& self) { return self.DownloadingList(); },
                &ResUpdate::SetDownloadingList);
  lua::RegisterSingleton<ResUpdate>(L, "Singleton_ResUpdate");

  // Bytes are Lua strings; a stream copy is a plain byte copy for scripts.
  lua::Class<ZlibHelper>(L, "ZlibHelper")
      .StaticMethod("CopyStream",
                    [](const Bytes& input) {
                      // Built from the iterator range, so zero bytes inside the data are kept; a C
                      // string would end at the first one.
                      std::istringstream in(std::string(input.begin(), input.end()));
                      std::ostringstream out;
                      // CopyStream is made for streams, so the bytes go in and out through memory
                      // streams and the script sees a byte string on both sides.
                      ZlibHelper::CopyStream(in, out);
                      std::string copied = out.str();
                      return Bytes(copied.begin(), copied.end());
                    })
      .StaticMethod("compressBytes", [](const Bytes& b) { return ZlibHelper::compressBytes(b); })
      .StaticMethod("deCompressBytes", [](const Bytes& b) { return ZlibHelper::deCompressBytes(b); })
      .StaticMethod("compressLuaBytes", &ZlibHelper::compressLuaBytes)
      .StaticMethod("deCompressLuaBytes", &ZlibHelper::deCompressLuaBytes)
      .StaticMethod("Compress", [](const Bytes& b) { return ZlibHelper::Compress(b); })
      .StaticMethod("Uncompress", [](const Bytes& b) { return ZlibHelper::Uncompress(b); });

  lua::Class<ZipHelper>(L, "ZipHelper")
      .StaticMethod("ZipDirectory", [](const std::string& folder, const std::string& zip,
                                       std::optional<std::string> password) {
        // Lua may omit the password. The helper takes a plain string, so nil arrives as "", the
        // same as passing an empty one.
        return ZipHelper::ZipDirectory(folder, zip, password.value_or(""));
      })
      .StaticMethod("ZipFile", [](const std::string& file, const std::string& zip, std::optional<std::string> password) {
        return ZipHelper::ZipFile(file, zip, password.value_or(""));
      })
      .StaticMethod("Zip", [](const std::string& file, const std::string& zip, std::optional<std::string> password) {
        return ZipHelper::Zip(file, zip, password.value_or(""));
      })
      .StaticMethod("UnZip", [](const std::string& zip, const std::string& folder, std::optional<std::string> password,
                                std::optional<bool> overWrite) {
        // Overwriting is the default: UnZip(zip, folder) replaces existing files, and a script
        // must pass false as the fourth argument to turn that off.
        ZipHelper::UnZip(zip, folder, password.value_or(""), overWrite.value_or(true));
      })
      .StaticMethod("UnZipAsync",
                    [](const std::string& zip, const std::string& folder, ZipHelper::Complete complete) {
                      // The worker calls back on its own thread; a script callback is posted to the main thread.
                      ZipHelper::UnZipAsync(zip, folder, std::move(complete));
                    })
      .StaticMethod("OnCloseUnZip", &ZipHelper::OnCloseUnZip)
      .StaticMethod("OnStartAsync",
                    [](const std::string& zip, const std::string& folder, ZipHelper::Complete complete) {
                      // A second script name for the call behind UnZipAsync; keep the two in step
                      // when its arguments change.
                      ZipHelper::UnZipAsync(zip, folder, std::move(complete));
                    })
      // complete hears (true) once every entry is unpacked, or (false, error) when unpacking stopped:
      // a script waiting for it is released either way and can tell which.
      .StaticMethod("UnBarZip", [](std::string zip, std::string folder, ZipHelper::Progress bar,
                                   std::function<void(bool, std::string)> complete) {
        // UnBarZip reports success and failure through separate callbacks, while a script passes
        // just one. Both lambdas hold their own copy of it, since the routine may end long after
        // this call. A finished archive gives complete(true, ""), a stopped one complete(false,
        // error).
        StartOnMain(ZipHelper::UnBarZip(
            std::move(zip), std::move(folder), std::move(bar),
            [complete] {
              // The script may pass no callback, and calling an empty std::function would throw
              // std::bad_function_call.
              if (complete) complete(true, "");
            },
            [complete](const std::string& error) {
              if (complete) complete(false, error);
            }));
      })
      .StaticMethod("UnAsyncZip", [](const std::string& zip, const std::string& folder,
                                     std::optional<std::string> password, std::optional<bool> overWrite) {
        // Unlike the UnZip binding, this one passes the helper's return value on to the script.
        return ZipHelper::UnAsyncZip(zip, folder, password.value_or(""), overWrite.value_or(true));
      });
}

}  // namespace sprout
