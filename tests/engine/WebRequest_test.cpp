/*
 * Runs web requests from Send to their outcome against loopback servers and local files. A request
 * is made by Get or Post, configured, sent, and then advanced by WebRequests::Step, by the frame
 * loop or by draining the main thread queue; only once it is done are its result, status, data and
 * error final. The tests also follow what lies around a single request: reuse of the connection,
 * progress, replacing a target file, and cancelling in flight. Request driver, loop and log are
 * shared by the whole process, so tests put back what they change.
 */
#include "engine/WebRequest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <thread>

#include "LoopbackHttpServer.h"
#include "WebRequestFixture.h"
#include "RunFramesUntil.h"
#include "TempFolder.h"
#include "engine/Log.h"
#include "engine/Loop.h"
#include "engine/MainThreadQueue.h"
#include "engine/Node.h"

namespace sprout::engine {
namespace {

using testing::ClosedPort;
using testing::LoopbackHttpServer;
using testing::ReadWholeFile;
using testing::ReceivedRequest;
using testing::Reply;
using testing::StepUntilDone;
using testing::TempFolder;

// Serves a few fixed paths the way a content server would, byte ranges included.
Reply ContentServer(const ReceivedRequest& request) {
  static const std::string kFile = "0123456789abcdef";
  if (request.target == "/file.bytes") {
    auto range = request.HeaderValues("Range");
    // Only the open-ended form such as "bytes=10-" is served as a range; for other forms the whole
    // file is sent.
    if (!range.empty() && range[0].starts_with("bytes=") && range[0].back() == '-') {
      size_t from = std::stoul(range[0].substr(6));
      return {206, "Partial Content", {{"Content-Range", "bytes " + std::to_string(from) + "-15/16"}},
              kFile.substr(from)};
    }
    return {200, "OK", {{"Content-Type", "application/octet-stream"}, {"X-Version", "1.2.0"}}, kFile};
  }
  // The Location is relative, so the client has to resolve it against the URL it asked for.
  if (request.target == "/moved") return {302, "Found", {{"Location", "/file.bytes"}}, ""};
  if (request.target == "/broken") return {500, "Internal Server Error", {}, "oops"};
  if (request.target == "/empty") return {204, "No Content", {}, ""};
  return {404, "Not Found", {}, "<h1>404</h1>"};
}

class WebRequestTest : public ::testing::Test {
 protected:
  void SetUp() override { Log::Instance().SetStderr(false); }
  void TearDown() override { Log::Instance().SetStderr(true); }
  LoopbackHttpServer server{ContentServer};
  TempFolder folder;
};

TEST_F(WebRequestTest, GetOutcomesFollowTheStatus) {
  struct Case {
    const char* target;
    WebRequestResult result;
    long code;
    std::string body;
    std::string error;
  };
  // A redirect is followed and reports the final 200, and a 204 without a body is still a success.
  // For 404 and 500 the body stays readable, and the error is the status line.
  const Case cases[] = {
      {"/file.bytes", WebRequestResult::Success, 200, "0123456789abcdef", ""},
      {"/moved", WebRequestResult::Success, 200, "0123456789abcdef", ""},
      {"/empty", WebRequestResult::Success, 204, "", ""},
      {"/nothing-here", WebRequestResult::ProtocolError, 404, "<h1>404</h1>", "HTTP/1.1 404 Not Found"},
      {"/broken", WebRequestResult::ProtocolError, 500, "oops", "HTTP/1.1 500 Internal Server Error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    auto request = WebRequest::Get(server.Url(c.target));
    EXPECT_FALSE(request->IsDone());
    request->Send();
    // Sending does not finish a request on the spot, so a caller can rely on seeing InProgress
    // first.
    EXPECT_EQ(request->Result(), WebRequestResult::InProgress);
    ASSERT_TRUE(StepUntilDone(*request));
    EXPECT_EQ(WebRequestResultName(request->Result()), WebRequestResultName(c.result));
    EXPECT_EQ(request->ResponseCode(), c.code);
    EXPECT_EQ(request->Data(), c.body);
    EXPECT_EQ(request->Error(), c.error);
    EXPECT_EQ(request->DownloadedBytes(), c.body.size());
    // Progress ends at 1 for every outcome in the table, even for an empty body or an error page.
    EXPECT_EQ(request->DownloadProgress(), 1.0f);
  }
}

TEST_F(WebRequestTest, ResponseHeadersAreThoseOfTheFinalResponse) {
  auto request = WebRequest::Get(server.Url("/moved"));
  request->Send();
  ASSERT_TRUE(StepUntilDone(*request));
  // Names are looked up without regard to case: the server sends "X-Version".
  EXPECT_EQ(request->ResponseHeader("x-version"), "1.2.0");
  EXPECT_EQ(request->ResponseHeader("Content-Length"), "16");
  // Location belonged to the 302. Headers of the intermediate response must not mix with those of
  // the final one.
  EXPECT_EQ(request->ResponseHeader("Location"), std::nullopt);
}

TEST_F(WebRequestTest, RefusedOrUnsupportedConnectionsAreConnectionErrors) {
  // One port that refuses and two schemes that are not supported. All three must end as finished
  // requests with an error text and no status code, so callers need only one way to handle
  // failure.
  for (std::string url : {"http://127.0.0.1:" + std::to_string(ClosedPort()) + "/x", std::string("ftp://127.0.0.1/x"),
                          std::string("gopher://127.0.0.1/x")}) {
    SCOPED_TRACE(url);
    auto request = WebRequest::Get(url);
    request->Send();
    ASSERT_TRUE(StepUntilDone(*request));
    EXPECT_EQ(request->Result(), WebRequestResult::ConnectionError);
    EXPECT_EQ(request->ResponseCode(), 0);
    EXPECT_FALSE(request->Error().empty());
  }
}

TEST_F(WebRequestTest, PostBodyAndHeadersArriveExactly) {
  // Large enough that libcurl would otherwise hold the body back behind "Expect: 100-continue".
  const std::string body = std::string("{\"a\":\"\xe4\xbd\xa0\"}\0\r\n\x01 end", 17) + std::string(1100000, 'z');
  // The body holds a NUL, a line break, a control byte and UTF-8, so it must travel by length and
  // not as a C string.
  auto request = WebRequest::Post(server.Url("/report"), body);
  ASSERT_TRUE(request->SetRequestHeader("Content-Type", "text/plain"));
  ASSERT_TRUE(request->SetRequestHeader("content-type", "application/json;charset=utf-8"));  // replaces
  ASSERT_TRUE(request->SetRequestHeader("X-Trace", "a b\tc"));
  // A line break in a value would start a header of its own. The setter returns false, and the
  // checks below confirm that neither header reaches the server.
  EXPECT_FALSE(request->SetRequestHeader("X-Evil", "1\r\nX-Injected: yes"));
  // A space is not allowed in a header name, whereas the spaces and the tab in the X-Trace value
  // above are accepted.
  EXPECT_FALSE(request->SetRequestHeader("Bad Name", "1"));
  request->Send();
  ASSERT_TRUE(StepUntilDone(*request));
  ASSERT_EQ(request->Result(), WebRequestResult::ProtocolError);  // the server has no such page

  auto received = server.Received();
  // ASSERT, because received[0] is read next.
  ASSERT_EQ(received.size(), 1u);
  const ReceivedRequest& got = received[0];
  EXPECT_EQ(got.method, "POST");
  EXPECT_EQ(got.target, "/report");
  EXPECT_EQ(got.body, body);
  // Exactly one value: the second call replaced the first although the name was spelled in another
  // case.
  EXPECT_EQ(got.HeaderValues("Content-Type"), std::vector<std::string>{"application/json;charset=utf-8"});
  EXPECT_EQ(got.HeaderValues("X-Trace"), std::vector<std::string>{"a b\tc"});
  EXPECT_TRUE(got.HeaderValues("X-Evil").empty());
  EXPECT_TRUE(got.HeaderValues("X-Injected").empty());
  // The header is suppressed, so the large body goes out without first waiting for a "100
  // Continue".
  EXPECT_TRUE(got.HeaderValues("Expect").empty());
}

TEST_F(WebRequestTest, EmptyPostSendsAnEmptyUntypedBody) {
  auto request = WebRequest::Post(server.Url("/report"), "");
  request->Send();
  ASSERT_TRUE(StepUntilDone(*request));
  auto received = server.Received();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].method, "POST");
  // The zero length is stated, so the server knows at once that no body follows.
  EXPECT_EQ(received[0].HeaderValues("Content-Length"), std::vector<std::string>{"0"});
  // libcurl by itself labels a POST as a urlencoded form; without a type set by the caller, none
  // may be sent.
  EXPECT_TRUE(received[0].HeaderValues("Content-Type").empty());
  EXPECT_EQ(received[0].body, "");
}

TEST_F(WebRequestTest, RangeHeaderFetchesTheTail) {
  auto request = WebRequest::Get(server.Url("/file.bytes"));
  // A range set by hand is an ordinary header: the 206 counts as Success and Data holds just the
  // part sent, here the six bytes from offset 10 of 16.
  ASSERT_TRUE(request->SetRequestHeader("Range", "bytes=10-"));
  request->Send();
  ASSERT_TRUE(StepUntilDone(*request));
  EXPECT_EQ(request->Result(), WebRequestResult::Success);
  EXPECT_EQ(request->ResponseCode(), 206);
  EXPECT_EQ(request->Data(), "abcdef");
}

TEST_F(WebRequestTest, ProgressRisesWithTheBytesReceived) {
  // These outlive the server declared after them, whose handler locks and waits on them.
  std::mutex mutex;
  std::condition_variable seen;
  bool halfwayObserved = false;
  const std::string body(4 << 20, 'p');
  LoopbackHttpServer slow([&](const ReceivedRequest&) {
    Reply reply{200, "OK", {}, body};
    // Holds back the second half until the test has seen the first. Without it a loopback transfer
    // could finish between two looks at the progress. The 10 s bound keeps a failing test from
    // hanging.
    reply.betweenHalves = [&] {
      std::unique_lock lock(mutex);
      seen.wait_for(lock, std::chrono::seconds(10), [&] { return halfwayObserved; });
    };
    return reply;
  });
  auto request = WebRequest::Get(slow.Url("/big"));
  request->Send();
  // No step has run yet, so there is nothing to report.
  EXPECT_EQ(request->DownloadProgress(), 0.0f);
  float last = 0;
  bool sawMiddle = false;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!request->IsDone() && std::chrono::steady_clock::now() < deadline) {
    WebRequests::Step();
    float progress = request->DownloadProgress();
    // Progress may stand still between steps but must not fall back.
    ASSERT_GE(progress, last);
    last = progress;
    // With the second half held back, progress can reach about 0.5, so a look above 0.25 is bound
    // to come while the request is still running.
    if (!request->IsDone() && progress > 0.25f && progress < 1.0f && !sawMiddle) {
      sawMiddle = true;
      EXPECT_GT(request->DownloadedBytes(), 0u);
      EXPECT_LT(request->DownloadedBytes(), body.size());
      // The flag changes under the mutex; otherwise the notification could fall between the
      // handler's check and its wait and be lost.
      std::lock_guard lock(mutex);
      halfwayObserved = true;
      seen.notify_all();
    }
  }
  ASSERT_TRUE(request->IsDone());
  EXPECT_TRUE(sawMiddle);
  EXPECT_EQ(request->Result(), WebRequestResult::Success);
  EXPECT_EQ(request->DownloadedBytes(), body.size());
  EXPECT_EQ(request->Data().size(), body.size());
  EXPECT_EQ(request->DownloadProgress(), 1.0f);
}

TEST_F(WebRequestTest, SequentialRequestsShareOneConnection) {
  for (int i = 0; i < 20; ++i) {
    auto request = WebRequest::Get(server.Url("/file.bytes"));
    request->Send();
    ASSERT_TRUE(StepUntilDone(*request));
    ASSERT_EQ(request->Result(), WebRequestResult::Success);
  }
  // Each request is destroyed at the end of its round, so the connection has to be kept by
  // something that outlives single requests.
  EXPECT_EQ(server.ConnectionsAccepted(), 1);
  EXPECT_EQ(server.Received().size(), 20u);
}

TEST_F(WebRequestTest, DownloadFileAppearsWholeAndOnlyOnSuccess) {
  // The same target goes through a failure and then a success: the 404 page must not replace the
  // old content, the good body must.
  std::string target = folder.Write("data/file.bytes", "old content");
  auto failed = WebRequest::Get(server.Url("/nothing-here"));
  failed->SetDownloadFile(target);
  failed->Send();
  ASSERT_TRUE(StepUntilDone(*failed));
  EXPECT_EQ(failed->Result(), WebRequestResult::ProtocolError);
  EXPECT_EQ(ReadWholeFile(target), "old content");
  // The exact listing would also show a temporary left beside the target.
  EXPECT_EQ(testing::FileNames(folder.Path() / "data"), std::vector<std::string>{"file.bytes"});

  auto fetched = WebRequest::Get(server.Url("/file.bytes"));
  fetched->SetDownloadFile(target);
  fetched->Send();
  ASSERT_TRUE(StepUntilDone(*fetched));
  EXPECT_EQ(fetched->Result(), WebRequestResult::Success);
  EXPECT_EQ(ReadWholeFile(target), "0123456789abcdef");
  EXPECT_EQ(fetched->Data(), "");
  // Bytes are counted even when they go to a file and Data stays empty.
  EXPECT_EQ(fetched->DownloadedBytes(), 16u);
  EXPECT_EQ(testing::FileNames(folder.Path() / "data"), std::vector<std::string>{"file.bytes"});

  auto unwritable = WebRequest::Get(server.Url("/file.bytes"));
  // The missing folder is not created. The failure is reported as the request's result, through
  // the same steps as any other, and not thrown at the caller.
  unwritable->SetDownloadFile(folder / "no-such-folder/file.bytes");
  unwritable->Send();
  ASSERT_TRUE(StepUntilDone(*unwritable));
  EXPECT_EQ(unwritable->Result(), WebRequestResult::DataProcessingError);
  EXPECT_FALSE(unwritable->Error().empty());
}

TEST_F(WebRequestTest, PackagedContentIsReadFromDisk) {
  std::string file = folder.Write("StreamingAssets/server version.bytes", "packaged list");
  // The file name has a space, written here as %20. The plain path in the first case is taken as
  // it is, while the file URLs must be decoded to find the same file.
  std::string encoded = (folder.Path() / "StreamingAssets/server%20version.bytes").string();
  std::filesystem::create_directories(folder.Path() / "StreamingAssets/sub");
  struct Case {
    std::string url;
    WebRequestResult result;
    std::string data;
  };
  // A plain path and a file URL both work, with the scheme in any case, "localhost" as host, and a
  // query that is ignored. A missing file, a folder in place of a file, and a host other than the
  // local one are connection errors, as if a server could not be reached.
  const Case cases[] = {
      {file, WebRequestResult::Success, "packaged list"},
      {"file://" + encoded, WebRequestResult::Success, "packaged list"},
      {"FILE://localhost" + encoded, WebRequestResult::Success, "packaged list"},
      {"file://" + encoded + "?v=2", WebRequestResult::Success, "packaged list"},
      {folder / "StreamingAssets/missing.bytes", WebRequestResult::ConnectionError, ""},
      {"file://" + (folder / "StreamingAssets/missing.bytes"), WebRequestResult::ConnectionError, ""},
      {folder / "StreamingAssets/sub", WebRequestResult::ConnectionError, ""},
      {"file://otherhost/etc/hosts", WebRequestResult::ConnectionError, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    auto request = WebRequest::Get(c.url);
    request->Send();
    EXPECT_FALSE(request->IsDone());  // finished by the next step, like any request
    ASSERT_TRUE(StepUntilDone(*request));
    EXPECT_EQ(request->Result(), c.result);
    EXPECT_EQ(request->Data(), c.data);
    // The error text is empty exactly when the request succeeded.
    EXPECT_EQ(request->Error().empty(), c.result == WebRequestResult::Success) << request->Error();
  }

  // A local source honours SetDownloadFile just as a network one does.
  auto copy = WebRequest::Get(file);
  copy->SetDownloadFile(folder / "copied.bytes");
  copy->Send();
  ASSERT_TRUE(StepUntilDone(*copy));
  EXPECT_EQ(ReadWholeFile(folder / "copied.bytes"), "packaged list");
}

TEST_F(WebRequestTest, DisposeOrDropInFlightAbortsAndLeavesTheDriverWorking) {
  // Declared before the server, so that its handlers can still use them while it shuts down.
  std::mutex mutex;
  std::condition_variable released;
  bool release = false;
  LoopbackHttpServer stalled([&](const ReceivedRequest& request) {
    // Only "/stall" is held back; "/fine" is answered at once and later shows that the driver
    // still works.
    if (request.target == "/stall") {
      std::unique_lock lock(mutex);
      released.wait_for(lock, std::chrono::seconds(10), [&] { return release; });
    }
    return Reply{200, "OK", {}, "late"};
  });
  auto disposed = WebRequest::Get(stalled.Url("/stall"));
  disposed->SetDownloadFile(folder / "never.bytes");
  disposed->Send();
  auto dropped = WebRequest::Get(stalled.Url("/stall"));
  dropped->Send();
  auto local = WebRequest::Get(folder.Write("a.txt", "a"));
  local->Send();
  // Enough steps for the local file to finish, which is why two and not three requests remain in
  // flight: both stalled ones.
  for (int i = 0; i < 50; ++i) WebRequests::Step();
  EXPECT_EQ(WebRequests::InFlight(), 2u);

  disposed->Dispose();
  // Dispose ends the request at once, with no further step.
  EXPECT_TRUE(disposed->IsDone());
  EXPECT_EQ(disposed->Result(), WebRequestResult::ConnectionError);
  EXPECT_EQ(disposed->Error(), "Request aborted");
  // The temporary for never.bytes is gone too; a.txt is the local request's source.
  EXPECT_EQ(testing::FileNames(folder.Path()), std::vector<std::string>{"a.txt"});
  // Letting go of the last reference held here must cancel the transfer, so the count falls to
  // zero without a step.
  dropped.reset();
  EXPECT_EQ(WebRequests::InFlight(), 0u);
  {
    // Lets the held handlers return now rather than after their 10 s.
    std::lock_guard lock(mutex);
    release = true;
  }
  released.notify_all();

  auto next = WebRequest::Get(stalled.Url("/fine"));
  next->Send();
  ASSERT_TRUE(StepUntilDone(*next));
  EXPECT_EQ(next->Data(), "late");
  // The local request finished during the steps above, and aborting the others must not have
  // touched its data.
  EXPECT_EQ(local->Data(), "a");
}

// Routines are started on a component, so the loop tests need one to start theirs on; it adds no
// behaviour.
class Host : public Component {};

// The request is taken by value, so the coroutine keeps it alive while suspended. The string is a
// reference and must outlive the routine.
Routine AwaitRequest(std::shared_ptr<WebRequest> request, std::string& seen) {
  co_await WaitWebRequest(request);
  seen = request->Data();
}

TEST_F(WebRequestTest, TheFrameLoopAdvancesRequestsAndRoutinesAwaitThem) {
  Loop& loop = Loop::Instance();
  // The loop is one instance for the whole process, so the test starts from a reset and ends with
  // one.
  loop.Reset();
  loop.SetUncapped(true);
  auto first = WebRequest::Get(server.Url("/file.bytes"));
  first->Send();
  // A reset (between tests, say) keeps the engine's own step: the request in flight goes on.
  loop.Reset();
  // The second Reset may have dropped this setting, so it is made again.
  loop.SetUncapped(true);
  Host* host = Node::Create("host")->AddComponent<Host>();
  std::string seen;
  host->StartRoutine(AwaitRequest(first, seen));
  // The string fills only after the routine has resumed, so this waits for the awaiting side and
  // not just for the transfer.
  testing::RunFramesUntil([&] { return !seen.empty(); });
  EXPECT_EQ(first->Result(), WebRequestResult::Success);
  EXPECT_EQ(seen, "0123456789abcdef");

  auto second = WebRequest::Get(folder.Write("b.txt", "b"));
  second->Send();
  // A local file needs a single frame, because the loop itself steps requests; the test never
  // calls Step here.
  loop.RunFrames(1);
  EXPECT_EQ(second->Data(), "b");
  loop.Reset();
}

TEST_F(WebRequestTest, TransfersGoOnBetweenFramesAndTheMainThreadQueueHandsThemOver) {
  auto request = WebRequest::Get(server.Url("/file.bytes"));
  request->Send();
  // No step at all: only the queue that the frame loop drains.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!request->IsDone() && std::chrono::steady_clock::now() < deadline) {
    // Draining is all this thread does for the request, so completion has to arrive through the
    // queue.
    MainThreadQueue::Instance().Drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(request->IsDone());
  EXPECT_EQ(request->Data(), "0123456789abcdef");
}

TEST_F(WebRequestTest, ARequestThatFinishesWhileAFrameWaitsIsDoneInTheNextFrame) {
  Loop& loop = Loop::Instance();
  loop.Reset();
  loop.SetUncapped(false);
  loop.SetTargetFrameRate(5);  // 200 ms of pacing after each frame: ample for a loopback answer
  Host* host = Node::Create("host")->AddComponent<Host>();
  // A redirect: two exchanges, each several steps of the transfer, all within the first frame.
  auto request = WebRequest::Get(server.Url("/moved"));
  request->Send();
  std::string seen;
  host->StartRoutine(AwaitRequest(request, seen));
  // The first frame starts the routine, which suspends; during the pacing after it the transfer
  // must run to its end, and the second frame resumes the routine. If requests advanced only once
  // per frame, the redirect could not be done in two.
  loop.RunFrames(2);
  EXPECT_TRUE(request->IsDone());
  EXPECT_EQ(seen, "0123456789abcdef");
  loop.Reset();
}

TEST_F(WebRequestTest, ManyRequestsInFlightFinishOrCancelCleanly) {
  LoopbackHttpServer other([](const ReceivedRequest&) { return Reply{200, "OK", {}, std::string(200000, 'm'), {}}; });
  std::vector<std::shared_ptr<WebRequest>> requests;
  for (int i = 0; i < 60; ++i) {
    // Mixes two servers, so that transfers to different hosts overlap: odd numbers fetch the
    // 16-byte file, even ones a body of 200000 bytes.
    auto request = WebRequest::Get(i % 2 ? server.Url("/file.bytes") : other.Url("/many"));
    if (i % 5 == 0) request->SetDownloadFile(folder / ("many" + std::to_string(i)));
    request->Send();
    // Disposed straight after Send, before any step. The conditions overlap on purpose: 30 has a
    // download file and is disposed but kept, 35 has a file and is dropped, and 0 is all of these.
    if (i % 3 == 0) request->Dispose();
    if (i % 7 == 0) continue;  // dropped at once
    requests.push_back(request);
  }
  for (auto& request : requests) {
    // Step is static and advances all requests, so waiting for one also moves the others along.
    ASSERT_TRUE(StepUntilDone(*request));
    // Disposed requests that were kept are already done and have no success to check.
    if (request->Error() == "Request aborted") continue;
    EXPECT_EQ(WebRequestResultName(request->Result()), "Success") << request->Error();
  }
  // Counts the dropped requests too, which the loop above could no longer look at.
  EXPECT_EQ(WebRequests::InFlight(), 0u);
  // Finished downloads such as many5 may stay, so only names with ".tmp" are refused.
  for (auto& name : testing::FileNames(folder.Path())) EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
}

}  // namespace
}  // namespace sprout::engine
