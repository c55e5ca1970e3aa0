/*
 * Starts this same executable again with fork and execv, then polls the child until it exits or
 * its time runs out. Run blocks the calling thread throughout and reports the result only through
 * Outcome.
 */
#include "app/demo/ClientProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace sprout::app {

std::string ClientProcess::SelfExecutable() {
  std::error_code ec;
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? "sprout" : self.string();
}

ClientProcess::Outcome ClientProcess::Run(const std::vector<std::string>& runArgs, const std::string& logFile,
                                          int timeoutSeconds) {
  Outcome outcome;
  std::vector<std::string> args = {SelfExecutable(), "run"};
  args.insert(args.end(), runArgs.begin(), runArgs.end());
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid < 0) return outcome;
  if (pid == 0) {
    int fd = open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
      dup2(fd, STDOUT_FILENO);
      dup2(fd, STDERR_FILENO);
      close(fd);
    }
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // Reached only when execv fails. _exit skips the exit handlers and stdio buffers copied from
    // the parent, which then sees exit code 127.
    _exit(127);
  }
  auto deadline = start + std::chrono::seconds(timeoutSeconds);
  int status = 0;
  for (;;) {
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      // Reaps the killed child so that it does not stay a zombie; exitCode keeps its default of
      // -1.
      waitpid(pid, &status, 0);
      outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      return outcome;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // A child ended by a signal has no exit status of its own, so it gives -1.
  outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}

}  // namespace sprout::app
