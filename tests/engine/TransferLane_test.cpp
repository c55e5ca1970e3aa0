#include "engine/TransferLane.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "LoopbackHttpServer.h"
#include "WebRequestFixture.h"
#include "engine/WebRequest.h"

namespace sprout::engine {
namespace {

using namespace std::chrono_literals;
using testing::Gate;
using testing::LoopbackHttpServer;
using testing::QuietLog;
using testing::ReceivedRequest;
using testing::Reply;
using testing::StepUntilDone;

// Waits (without stepping the requests) until the server has seen `count` requests.
bool ServerSees(const LoopbackHttpServer& server, size_t count) {
  auto deadline = std::chrono::steady_clock::now() + 10s;
  while (server.Received().size() < count && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(1ms);
  return server.Received().size() >= count;
}

TEST(TransferLaneTest, RunsAtMostItsLimitAndStartsTheNextWithoutTheMainThread) {
  QuietLog quiet;
  LoopbackHttpServer server([](const ReceivedRequest& request) { return Reply{200, "OK", {}, request.target, {}}; });
  auto lane = TransferLane::Create(2);
  std::vector<std::shared_ptr<WebRequest>> requests;
  for (int i = 0; i < 6; ++i) {
    requests.push_back(WebRequest::Get(server.Url("/f" + std::to_string(i))));
    requests.back()->SetLane(lane);
    requests.back()->Send();
  }
  // Nothing steps the requests here: the network side alone carries the lane through all six.
  ASSERT_TRUE(ServerSees(server, 6));
  // Two transfers at a time never need more than two connections.
  EXPECT_LE(server.ConnectionsAccepted(), 2);
  for (int i = 0; i < 6; ++i) {
    ASSERT_TRUE(StepUntilDone(*requests[i]));
    EXPECT_EQ(requests[i]->Result(), WebRequestResult::Success) << requests[i]->Error();
    EXPECT_EQ(requests[i]->Data(), "/f" + std::to_string(i));
  }
}

TEST(TransferLaneTest, ARequestDroppedWhileWaitingInItsLaneIsNeverSent) {
  QuietLog quiet;
  Gate gate;
  LoopbackHttpServer server([&](const ReceivedRequest& request) {
    if (request.target == "/held") gate.Wait();
    return Reply{200, "OK", {}, "body", {}};
  });
  auto lane = TransferLane::Create(1);
  auto held = WebRequest::Get(server.Url("/held"));
  held->SetLane(lane);
  held->Send();
  ASSERT_TRUE(ServerSees(server, 1));
  auto waiting = WebRequest::Get(server.Url("/waiting"));
  waiting->SetLane(lane);
  waiting->Send();
  const auto start = std::chrono::steady_clock::now();
  waiting->Dispose();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << "the cancel waited for the lane";
  EXPECT_EQ(waiting->Result(), WebRequestResult::ConnectionError);

  gate.Open();
  ASSERT_TRUE(StepUntilDone(*held));
  EXPECT_EQ(held->Result(), WebRequestResult::Success);
  // A later request of the lane still runs, and the dropped one never reached the server.
  auto after = WebRequest::Get(server.Url("/after"));
  after->SetLane(lane);
  after->Send();
  ASSERT_TRUE(StepUntilDone(*after));
  EXPECT_EQ(after->Result(), WebRequestResult::Success);
  std::vector<std::string> targets;
  for (const auto& request : server.Received()) targets.push_back(request.target);
  EXPECT_EQ(targets, (std::vector<std::string>{"/held", "/after"}));
}

}  // namespace
}  // namespace sprout::engine
