/*
 * Tests the cap on a response body's size, for bodies kept in memory and bodies written to a file,
 * and how much memory a declared length may claim. The loopback server answers each path with 8
 * MiB, with or without a declared length, and the request under test sets its own limit. The last
 * test feeds a WebBody directly, with no server.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "LoopbackHttpServer.h"
#include "TempFolder.h"
#include "WebRequestFixture.h"
#include "engine/WebBody.h"
#include "engine/WebRequest.h"

namespace sprout::engine {
namespace {

using namespace std::chrono_literals;
using testing::LoopbackHttpServer;
using testing::QuietLog;
using testing::ReceivedRequest;
using testing::Reply;
using testing::StepUntilDone;
using testing::TempFolder;

constexpr size_t kBig = 8 << 20;

// "/declared" says its length up front; "/undeclared" only ends when the connection closes.
Reply Bodies(const ReceivedRequest& request) {
  Reply reply{200, "OK", {}, std::string(kBig, 'b'), {}};
  reply.closeDelimited = request.target == "/undeclared";
  // Replaces the whole reply, closeDelimited included, so the 404 declares its length and is
  // refused by that number.
  if (request.target == "/missing") reply = {404, "Not Found", {}, std::string(kBig, 'e'), {}};
  return reply;
}

class WebRequestBodyLimitTest : public ::testing::Test {
 protected:
  QuietLog quiet;
  LoopbackHttpServer server{Bodies};
  TempFolder folder;
};

TEST_F(WebRequestBodyLimitTest, ABodyOverTheLimitFailsAndKeepsNothing) {
  struct Case {
    const char* target;
    bool toFile;
    const char* error;
  };
  // A declared length is refused by its number, 8 << 20 = 8388608; an undeclared one can only be
  // noticed once more than 4096 bytes have come.
  const Case cases[] = {
      {"/declared", false, "Body of 8388608 bytes refused: the limit is 4096 bytes"},
      {"/declared", true, "Body of 8388608 bytes refused: the limit is 4096 bytes"},
      {"/undeclared", false, "Body larger than the limit of 4096 bytes"},
      {"/undeclared", true, "Body larger than the limit of 4096 bytes"},
      {"/missing", false, "Body of 8388608 bytes refused: the limit is 4096 bytes"},
  };
  std::string target = folder.Write("file.bytes", "old");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.target) + (c.toFile ? " to a file" : " to memory"));
    auto request = WebRequest::Get(server.Url(c.target));
    request->SetMaxBodyBytes(4096);
    if (c.toFile) request->SetDownloadFile(target);
    request->Send();
    ASSERT_TRUE(StepUntilDone(*request));
    EXPECT_EQ(WebRequestResultName(request->Result()), "DataProcessingError");
    EXPECT_EQ(request->Error(), c.error);
    EXPECT_EQ(request->Data(), "");
    // Stopped at the limit, not after reading all 8 MiB.
    EXPECT_LT(request->DownloadedBytes(), kBig / 2);
    EXPECT_EQ(testing::ReadWholeFile(target), "old");
    EXPECT_EQ(testing::FileNames(folder.Path()), std::vector<std::string>{"file.bytes"});
  }
}

TEST_F(WebRequestBodyLimitTest, ABodyAtTheLimitArrivesIntoMemoryReservedForItsDeclaredLength) {
  for (const char* target : {"/declared", "/undeclared"}) {
    SCOPED_TRACE(target);
    auto request = WebRequest::Get(server.Url(target));
    // The limit is inclusive: a body of exactly kBig bytes passes.
    request->SetMaxBodyBytes(kBig);
    request->Send();
    ASSERT_TRUE(StepUntilDone(*request));
    EXPECT_EQ(WebRequestResultName(request->Result()), "Success") << request->Error();
    EXPECT_EQ(request->Data().size(), kBig);
    if (std::string_view(target) == "/declared") {
      // Exactly the declared size: a string grown piece by piece could end with spare capacity.
      // The undeclared body gives no length to reserve by, so its capacity is left unchecked.
      EXPECT_EQ(request->Data().capacity(), kBig);
    }
  }
}

// A declared length is only the server's word: a body without a limit that
// claims a gigabyte gets no gigabyte of memory before the bytes come.
TEST(WebBodyTest, ADeclaredLengthTakesLittleMemoryAhead) {
  WebBody body(WebBody::Target{});
  std::string error;
  ASSERT_TRUE(body.Open(error)) << error;
  ASSERT_TRUE(body.Begin(200, uint64_t(1) << 30, error)) << error;
  ASSERT_TRUE(body.Append("some bytes", error)) << error;
  // Ten bytes commit against a declared 1 << 30, so the length given to Begin guides memory and is
  // not enforced here.
  ASSERT_TRUE(body.Commit(error)) << error;
  const std::string memory = body.TakeMemory();
  EXPECT_EQ(memory, "some bytes");
  EXPECT_LE(memory.capacity(), size_t(16) << 20);
}

}  // namespace
}  // namespace sprout::engine
