// A process that holds a key keeps it out of core files and out of reach of
// other processes of its user.

#include "platform/process_guard.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quillet::platform {
namespace {

TEST(KeepOutOfDumps, TheProcessIsNoLongerDumpableAndWritesNoCore) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::alarm(30);
    if (::prctl(PR_GET_DUMPABLE) != 1) ::_exit(10);  // dumpable to begin with
    KeepOutOfDumps();
    rlimit core{};
    ::getrlimit(RLIMIT_CORE, &core);
    if (::prctl(PR_GET_DUMPABLE) != 0) ::_exit(11);
    if (core.rlim_cur != 0 || core.rlim_max != 0) ::_exit(12);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace quillet::platform
