#include "net/NetworkThread.h"

#include <openssl/crypto.h>
#include <openssl/ssl.h>

#include <boost/asio/post.hpp>

#include "engine/MainThreadQueue.h"

namespace sprout {

NetworkThread& NetworkThread::Instance() {
  // The main-thread queue must outlive this thread, which posts to it until it is joined.
  engine::MainThreadQueue::Instance();
  static NetworkThread thread;
  return thread;
}

// OpenSSL is set up first so that its clean-up at exit runs after this thread has ended, and the
// thread hands back its own OpenSSL state as it ends.
NetworkThread::NetworkThread()
    : work_(context_.get_executor()), thread_((OPENSSL_init_ssl(0, nullptr), [this] {
        context_.run();
        OPENSSL_thread_stop();
      })) {}

void NetworkThread::Post(std::function<void()> work) {
  if (shutDown_) return;
  boost::asio::post(Instance().context_, std::move(work));
}

NetworkThread::~NetworkThread() {
  shutDown_ = true;
  work_.reset();
  context_.stop();
  thread_.join();
}

}  // namespace sprout
