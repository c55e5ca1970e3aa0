-- The zip bundle "extra", fetched by the background downloader after the hand-over; a data file
-- from it is read once the bundle is unpacked. A start that finds it unpacked reads it at once.
local background = { state = "not started", text = "not loaded", done = false }
local kBundle = "extra"
local kNote = "ab/extra/note.txt"

local function readNote(state)
  ResourceManager.LoadFileInfo(kNote, function(bytes)
    if bytes then background.text = (bytes:gsub("%s+$", "")) end
    background.state = state
    background.done = true
  end)
end

function background.Start()
  local present = io.open(ResourcesUtil.LOCAL_RES_PATH .. kNote, "rb")
  if present then
    present:close()
    readNote("already unpacked")
    return
  end
  background.state = "downloading"
  Singleton_ResUpdate.Single:OnDownZipBundleVersion(function()
    local downloader = Singleton_BGDownloadManager.Single
    downloader:Init()
    downloader:OnInitDownload()
    local wanted = ZipFileInfo()
    wanted.name = kBundle
    wanted.fullName = "ZipBundle/" .. kBundle
    downloader:OnInsertFileInfo({ wanted }, function() readNote("fetched") end)
    downloader:OnLimitSpeed(false, 0, 0)
  end)
end

return background
