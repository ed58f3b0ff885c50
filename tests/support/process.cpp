/*
 * Runs a program in a forked child for tests. RunProcess points standard input at /dev/null,
 * collects standard output and standard error through two pipes until both close, then waits and
 * returns the exit status. StartProcess returns at once with the pid and the pipe's reading end,
 * and it does not wait, so the caller must reap the child and close the descriptor.
 */
#include "support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace quillet::testing {

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& cwd, const std::function<void()>& inChild) {
  int outPipe[2];
  int errPipe[2];
  if (::pipe(outPipe) != 0 || ::pipe(errPipe) != 0) throw std::runtime_error("pipe failed");
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // With /dev/null as standard input, the program never waits on the test's own input.
    int devnull = ::open("/dev/null", O_RDONLY);
    ::dup2(devnull, 0);
    ::dup2(outPipe[1], 1);
    ::dup2(errPipe[1], 2);
    ::close(outPipe[0]);
    ::close(errPipe[0]);
    // A failed chdir and a failed execv both exit with 127, so that status alone cannot tell which
    // one failed.
    if (::chdir(cwd.c_str()) != 0) ::_exit(127);
    // inChild runs after the redirections and chdir, so anything it prints goes into the pipes.
    if (inChild) inChild();
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(outPipe[1]);
  ::close(errPipe[1]);

  ProcessResult result;
  // Polling both pipes keeps either one from filling up and stalling the child while the other is
  // read. A failed poll is simply retried.
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open = 2;
  char buf[65536];
  while (open > 0) {
    if (::poll(fds, 2, -1) < 0) continue;
    for (int i = 0; i < 2; ++i) {
      // A hang-up or error also wakes the loop; the read that follows returns 0 or less and closes
      // that stream.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<std::size_t>(n));
      } else {
        ::close(fds[i].fd);
        // poll ignores negative descriptors, so a closed stream drops out of later rounds.
        fds[i].fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child ended by a signal reports -1.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

StartedProcess StartProcess(const std::string& program, const std::vector<std::string>& argv,
                            const std::string& cwd, bool pipeOut,
                            const std::function<void()>& inChild, unsigned seconds) {
  // When no pipe is asked for, out stays -1 and is returned as is.
  int out[2] = {-1, -1};
  if (pipeOut && ::pipe(out) != 0) throw std::runtime_error("pipe failed");
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // Opened for reading and writing, this one descriptor can serve as standard input, output and
    // error.
    const int devnull = ::open("/dev/null", O_RDWR);
    ::dup2(devnull, 0);
    ::dup2(pipeOut ? out[1] : devnull, 1);
    ::dup2(devnull, 2);
    if (pipeOut) ::close(out[0]);
    if (::chdir(cwd.c_str()) != 0) ::_exit(127);
    // The alarm is set after inChild and stays pending across execv, so SIGALRM's default action
    // ends the program after that many seconds.
    if (inChild) inChild();
    ::alarm(seconds);
    ::execv(program.c_str(), args.data());
    ::_exit(127);
  }
  // The parent closes its writing end, so the reader sees the end once the child's output closes.
  if (pipeOut) ::close(out[1]);
  return StartedProcess{pid, out[0]};
}

}  // namespace quillet::testing
