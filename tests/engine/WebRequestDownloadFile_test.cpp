/*
 * Tests downloads that end in a file: replacing a target, replacing it later on request, and
 * resuming a partial file, with size limits and MD5 checks along the way. Content plays the server
 * and picks its answer by path and Range header; Fetch configures a request, sends it and steps it
 * until it is done. The tests then compare the file's bytes, the folder's listing and what the
 * request reports, so a temporary left behind fails them as surely as wrong content.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "LoopbackHttpServer.h"
#include "TempFolder.h"
#include "WebRequestFixture.h"
#include "engine/WebRequest.h"

namespace sprout::engine {
namespace {

using namespace std::chrono_literals;
using testing::FileNames;
using testing::LoopbackHttpServer;
using testing::QuietLog;
using testing::ReadWholeFile;
using testing::ReceivedRequest;
using testing::Reply;
using testing::StepUntilDone;
using testing::TempFolder;

// 16 bytes, each different, so a resume from the wrong offset shows in the content. The "-15/16"
// in the Content-Range below is tied to this length.
const std::string kFile = "0123456789abcdef";
const std::string kFileMd5 = "4032af8d61035123906e58e067140cc5";  // of kFile
const std::string kBigFile(3 << 20, 'z');

// "/ranged" honours byte ranges as a content server does; "/whole" ignores them.
Reply Content(const ReceivedRequest& request) {
  if (request.target == "/big") return {200, "OK", {}, kBigFile, {}};
  if (request.target == "/unchanged") return {304, "Not Modified", {}, "", {}};
  auto range = request.HeaderValues("Range");
  if (request.target == "/ranged" && !range.empty()) {
    // Skips the six characters of "bytes="; stoul then stops at the dash, so "bytes=10-" gives 10.
    size_t from = std::stoul(range[0].substr(6));
    if (from >= kFile.size()) return {416, "Range Not Satisfiable", {}, "no such range", {}};
    // From 10 this answers "bytes 10-15/16" with the six bytes "abcdef".
    return {206, "Partial Content", {{"Content-Range", "bytes " + std::to_string(from) + "-15/16"}},
            kFile.substr(from), {}};
  }
  if (request.target == "/ranged" || request.target == "/whole") return {200, "OK", {}, kFile, {}};
  return {404, "Not Found", {}, "<h1>404</h1>", {}};
}

class WebRequestDownloadFileTest : public ::testing::Test {
 protected:
  std::shared_ptr<WebRequest> Fetch(const std::string& target, const std::function<void(WebRequest&)>& configure) {
    auto request = WebRequest::Get(server.Url(target));
    // Runs before Send, so the file, limit and checksum are set before any byte can arrive.
    configure(*request);
    request->Send();
    // An expectation rather than an assertion: ASSERT_TRUE returns without a value, which a
    // function returning the request can't do.
    EXPECT_TRUE(StepUntilDone(*request));
    return request;
  }

  QuietLog quiet;
  LoopbackHttpServer server{Content};
  TempFolder folder;
};

TEST_F(WebRequestDownloadFileTest, TheBodyIsHashedAndReplacesTheTargetOnlyWhenItsMd5Matches) {
  struct Case {
    std::string expected;
    const char* result;
    std::string content;
  };
  // An upper-case checksum has to match too, although BodyMd5 reports lower case.
  std::string upper = kFileMd5;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const Case cases[] = {
      {"", "Success", kFile},
      {upper, "Success", kFile},
      {"00000000000000000000000000000000", "DataProcessingError", "old"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    std::string target = folder.Write("lua/main.bytes", "old");
    auto request = Fetch("/whole", [&](WebRequest& r) {
      r.SetDownloadFile(target);
      if (!c.expected.empty()) EXPECT_TRUE(r.SetExpectedMd5(c.expected));
    });
    EXPECT_EQ(WebRequestResultName(request->Result()), c.result) << request->Error();
    EXPECT_EQ(ReadWholeFile(target), c.content);
    // Holds after success and failure alike: the body's temporary must be gone either way.
    EXPECT_EQ(FileNames(folder.Path() / "lua"), std::vector<std::string>{"main.bytes"});
    EXPECT_EQ(request->Data(), "");
    if (c.content == kFile) EXPECT_EQ(request->BodyMd5(), kFileMd5);
    else EXPECT_EQ(request->Error(), "MD5 mismatch: expected 00000000000000000000000000000000, got " + kFileMd5);
  }
}

TEST_F(WebRequestDownloadFileTest, ADeferredReplaceChangesTheTargetOnlyWhenTheCallerSays) {
  std::string target = folder.Write("lua/main.bytes", "old");
  auto request = Fetch("/whole", [&](WebRequest& r) {
    r.SetDownloadFile(target);
    // Splits the download in two: the request finishes with its hash checked while the target
    // still reads "old", and ReplaceDownloadFile makes the swap.
    r.DeferReplace();
    EXPECT_TRUE(r.SetExpectedMd5(kFileMd5));
  });
  ASSERT_EQ(WebRequestResultName(request->Result()), "Success") << request->Error();
  EXPECT_EQ(request->BodyMd5(), kFileMd5);
  EXPECT_EQ(ReadWholeFile(target), "old");
  std::string error;
  ASSERT_TRUE(request->ReplaceDownloadFile(error)) << error;
  EXPECT_EQ(ReadWholeFile(target), kFile);
  // The first call used up the downloaded body, so a second has nothing to put in place and
  // returns false.
  EXPECT_FALSE(request->ReplaceDownloadFile(error)) << "replaced twice";
  EXPECT_EQ(FileNames(folder.Path() / "lua"), std::vector<std::string>{"main.bytes"});

  // Verified but never replaced: dropping the request leaves the old file and no temporary.
  auto dropped = Fetch("/whole", [&](WebRequest& r) {
    // A name of its own, main.bytes2, so that a replacement made against orders would show as a
    // second file in the listing.
    r.SetDownloadFile(target + "2");
    r.DeferReplace();
  });
  ASSERT_EQ(WebRequestResultName(dropped->Result()), "Success") << dropped->Error();
  dropped->Dispose();
  EXPECT_EQ(FileNames(folder.Path() / "lua"), std::vector<std::string>{"main.bytes"});
}

TEST_F(WebRequestDownloadFileTest, AnAnswerWithoutContentLeavesTheTargetAlone) {
  std::string target = folder.Write("main.bytes", "old");
  // "/unchanged" is a 304 with no body; "/nothing" matches no path and gets a 404 whose HTML must
  // not end up in the target.
  for (const char* path : {"/unchanged", "/nothing"}) {
    SCOPED_TRACE(path);
    auto request = Fetch(path, [&](WebRequest& r) { r.SetDownloadFile(target); });
    EXPECT_NE(WebRequestResultName(request->Result()), "Success");
    EXPECT_EQ(ReadWholeFile(target), "old");
    EXPECT_EQ(FileNames(folder.Path()), std::vector<std::string>{"main.bytes"});
  }
}

TEST_F(WebRequestDownloadFileTest, AnExpectedMd5AlsoGuardsABodyInMemory) {
  auto wrong = Fetch("/whole", [](WebRequest& r) { r.SetExpectedMd5("ffffffffffffffffffffffffffffffff"); });
  EXPECT_EQ(WebRequestResultName(wrong->Result()), "DataProcessingError");
  // The bytes did arrive, but a body that fails its checksum is not handed out.
  EXPECT_EQ(wrong->Data(), "");
  auto right = Fetch("/whole", [](WebRequest& r) { r.SetExpectedMd5(kFileMd5); });
  EXPECT_EQ(right->Data(), kFile);
  EXPECT_EQ(right->BodyMd5(), kFileMd5);

  auto request = WebRequest::Get(server.Url("/whole"));
  // The second is one digit short at 31; the third has 32 characters but ends in "g". Both the
  // length and the digits are checked.
  for (const char* bad : {"", "4032af8d61035123906e58e067140cc", "4032af8d61035123906e58e067140ccg"})
    EXPECT_FALSE(request->SetExpectedMd5(bad)) << bad;
}

TEST_F(WebRequestDownloadFileTest, ALargeBodyStreamsToTheFileWithoutStayingInMemory) {
  std::string target = folder / "big.bytes";
  auto request = Fetch("/big", [&](WebRequest& r) { r.SetDownloadFile(target); });
  EXPECT_EQ(WebRequestResultName(request->Result()), "Success") << request->Error();
  EXPECT_EQ(ReadWholeFile(target), kBigFile);
  EXPECT_EQ(request->DownloadedBytes(), kBigFile.size());
  // Compared with a fresh string because an empty std::string may have a capacity above 0. Equal
  // capacity means that the 3 MiB were not gathered here and then cleared.
  EXPECT_EQ(request->Data().capacity(), std::string().capacity());
}

TEST_F(WebRequestDownloadFileTest, AResumeFileIsContinuedOrStartedAgainAsTheServerAnswers) {
  struct Case {
    const char* name;
    const char* target;
    std::optional<std::string> partial;  // none: no file yet
    const char* result;
    std::optional<std::string> after;    // none: no file left
    uint64_t resumedFrom;
    std::vector<std::string> range;
  };
  // With 10 bytes on disk a 206 adds the missing 6, while a 200 starts the file again and
  // ResumedFrom is 0. The 29 wrong bytes are longer than the 16 that replace them, so the old tail
  // has to be cut off. An error answer leaves the partial file as it was: 20 bytes asks from 20,
  // past the end, and gets a 416.
  const Case cases[] = {
      {"continued", "/ranged", "0123456789", "Success", kFile, 10, {"bytes=10-"}},
      {"range ignored", "/whole", "0123456789", "Success", kFile, 0, {"bytes=10-"}},
      {"partial with wrong bytes, range ignored", "/whole", "xxxxxxxxxxxxxxxxxxxxxxxxxxxxx", "Success", kFile, 0,
       {"bytes=29-"}},
      {"new file", "/ranged", std::nullopt, "Success", kFile, 0, {}},
      {"empty file", "/ranged", "", "Success", kFile, 0, {}},
      {"missing on the server keeps the partial", "/nothing", "0123", "ProtocolError", "0123", 0, {"bytes=4-"}},
      {"missing on the server, new file left out", "/nothing", std::nullopt, "ProtocolError", std::nullopt, 0, {}},
      {"past the end", "/ranged", kFile + "more", "ProtocolError", kFile + "more", 0, {"bytes=20-"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case, so the listing shows only what that case left.
    TempFolder scratch;
    std::string path = scratch / "1.0.1.zip";
    if (c.partial) scratch.Write("1.0.1.zip", *c.partial);
    // The server and its record are shared by all cases, so the check below counts from here.
    size_t before = server.Received().size();
    auto request = Fetch(c.target, [&](WebRequest& r) { r.SetResumeFile(path); });
    EXPECT_EQ(WebRequestResultName(request->Result()), c.result) << request->Error();
    EXPECT_EQ(request->ResumedFrom(), c.resumedFrom);
    if (c.after) {
      EXPECT_EQ(ReadWholeFile(path), *c.after);
      EXPECT_EQ(FileNames(scratch.Path()), std::vector<std::string>{"1.0.1.zip"});
    } else {
      EXPECT_TRUE(FileNames(scratch.Path()).empty());
    }
    // The hash covers the whole file, including bytes that were on disk before a resume, not just
    // those received now.
    if (std::string_view(c.result) == "Success") EXPECT_EQ(request->BodyMd5(), kFileMd5);
    auto received = server.Received();
    // Exactly one request: a refused range is not followed by a second try without it.
    ASSERT_EQ(received.size(), before + 1);
    EXPECT_EQ(received.back().HeaderValues("Range"), c.range);
  }
}

TEST_F(WebRequestDownloadFileTest, AResumeFileIsLimitedAsAWholeAndCheckedAsAWhole) {
  std::string path = folder.Write("1.0.1.zip", "0123456789");
  auto tooLong = Fetch("/ranged", [&](WebRequest& r) {
    r.SetResumeFile(path);
    r.SetMaxBodyBytes(12);
  });
  EXPECT_EQ(WebRequestResultName(tooLong->Result()), "DataProcessingError");
  // The limit applies to the finished file: 12 less the 10 bytes on disk leaves 2, and the server
  // declares 6 more.
  EXPECT_EQ(tooLong->Error(), "Body of 6 bytes refused: the limit is 2 bytes");
  EXPECT_EQ(ReadWholeFile(path), "0123456789");

  auto fits = Fetch("/ranged", [&](WebRequest& r) {
    r.SetResumeFile(path);
    // 16 - 10 leaves room for exactly the 6 missing bytes.
    r.SetMaxBodyBytes(16);
    r.SetExpectedMd5(kFileMd5);
  });
  EXPECT_EQ(WebRequestResultName(fits->Result()), "Success") << fits->Error();
  EXPECT_EQ(ReadWholeFile(path), kFile);

  // A partial file that hashes wrong once whole would only be resumed into the same bytes again.
  folder.Write("1.0.1.zip", "XXXXXXXXXX");
  // The server supplies "abcdef" after the ten X's: the length comes out right at 16, and only the
  // hash tells that the start is wrong.
  auto corrupt = Fetch("/ranged", [&](WebRequest& r) {
    r.SetResumeFile(path);
    r.SetExpectedMd5(kFileMd5);
  });
  EXPECT_EQ(WebRequestResultName(corrupt->Result()), "DataProcessingError");
  // The partial is deleted, unlike after the size refusal above, so the next attempt starts from
  // nothing.
  EXPECT_TRUE(FileNames(folder.Path()).empty());
}

}  // namespace
}  // namespace sprout::engine
