/*
 * Exposes the update records and the ResUpdate singleton to Lua. Operations that report through
 * callbacks and take a host component are bound directly. Those that return a routine are wrapped
 * in lambdas that move their arguments into it, start it through StartOnMain and return to the
 * script at once, so the outcome arrives only through the callback.
 */
#include "hotupdate/ResUpdate_lua.h"

#include "core/Main.h"
#include "hotupdate/ResUpdate.h"
#include "lua/Class.h"

namespace sprout {

// Scripts cannot hold a native routine: the operations that make one start it on the boot
// component, which lives for the whole run.
static void StartOnMain(engine::Routine routine) {
  // With no Main instance the routine is destroyed on return instead of being started.
  if (Main* main = Main::Instance()) main->StartRoutine(std::move(routine));
}

void RegisterResUpdateLua(lua_State* L) {
  lua::Class<LoadFileInfo>(L, "LoadFileInfo")
      .Constructor<>()
      .Field("name", &LoadFileInfo::name)
      .Field("fullName", &LoadFileInfo::fullName)
      .Field("md5", &LoadFileInfo::md5)
      .Field("source", &LoadFileInfo::source)
      .Field("size", &LoadFileInfo::size)
      .Field("level", &LoadFileInfo::level)
      .Field("weight", &LoadFileInfo::weight);

  // The lambdas bound for static operations take an unused ResUpdate& to fit the method form. The
  // two list properties return copies, because the lambdas deduce a value type: a script that
  // edits DownloadingList must assign it back to change the native list, and ServerFilesDic has no
  // setter.
  lua::Class<ResUpdate>(L, "ResUpdate")
      .Method("AddFailDownloadFile", &ResUpdate::AddFailDownloadFile)
      .Method("OnLoadDownloadFile", &ResUpdate::OnLoadDownloadFile)
      .Method("GetDownloadSize", &ResUpdate::GetDownloadSize)
      .Method("GetDownloadCount", &ResUpdate::GetDownloadCount)
      .Method("OnDownloadHotfix", &ResUpdate::OnDownloadHotfix)
      .Method("CheckoutVersion", &ResUpdate::CheckoutVersion)
      .Method("CheckoutDownLoadFile",
              [](ResUpdate& self, FileInfoDictionary local, std::function<void()> done) {
                // local was taken by value and is moved on, so the routine does not depend on the
                // script's table.
                StartOnMain(self.CheckoutDownLoadFile(std::move(local), std::move(done)));
              })
      .Method("OnDownLoadFiles", &ResUpdate::OnDownLoadFiles)
      .Method("OnDownLoadingFile", &ResUpdate::OnDownLoadingFile)
      .Method("DownLoadServerFile", &ResUpdate::DownLoadServerFile)
      .Method("DownLoadByteFile", &ResUpdate::DownLoadByteFile)
      .Method("OnDeleteVersionFile", &ResUpdate::OnDeleteVersionFile)
      .Method("OnDownloadZip",
              [](ResUpdate&, std::string url, std::string path, ResUpdate::RangeProgress bar, ResUpdate::TextDone done) {
                StartOnMain(ResUpdate::OnDownloadZip(std::move(url), std::move(path), std::move(bar), std::move(done)));
              })
      .Method("UnZipResource",
              [](ResUpdate&, std::string file, std::string folder, std::string versionPath, ResUpdate::Done done) {
                // No failed callback is passed, so by the contract in ResUpdate.h done also runs
                // after an unpack that failed. HoldUnZipResource below leaves it out too, but is
                // called directly, without a routine.
                StartOnMain(ResUpdate::UnZipResource(std::move(file), std::move(folder), std::move(versionPath),
                                                     std::move(done)));
              })
      .Method("HoldUnZipResource",
              [](ResUpdate&, const std::string& file, const std::string& folder, const std::string& versionPath,
                 ResUpdate::Done done) { ResUpdate::HoldUnZipResource(file, folder, versionPath, done); })
      .Method("OnDownZipBundleVersion", &ResUpdate::OnDownZipBundleVersion)
      .Method("OnLoadFileByte",
              [](ResUpdate&, std::string path, ResUpdate::BytesDone done) {
                StartOnMain(ResUpdate::OnLoadFileByte(std::move(path), std::move(done)));
              })
      .Method("OnLoadFileBuffer",
              [](ResUpdate&, std::string path, ResUpdate::ByteProgress bar, ResUpdate::BytesDone done) {
                StartOnMain(ResUpdate::OnLoadFileBuffer(std::move(path), std::move(bar), std::move(done)));
              })
      .Field("nDownloadNum", &ResUpdate::nDownloadNum)
      .Property("ServerFilesDic", [](ResUpdate& self) { return self.ServerFilesDic(); })
      .Property("DownloadingList", [](ResUpdate& self) { return self.DownloadingList(); },
                &ResUpdate::SetDownloadingList);
  lua::RegisterSingleton<ResUpdate>(L, "Singleton_ResUpdate");
}

}  // namespace sprout
