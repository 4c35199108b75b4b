// Linked into the test program, these definitions take the place of the C
// library's and libacl's for the whole program; the real calls are reached
// beneath them.
#include "support/failing_calls.hpp"

#include <dlfcn.h>
#include <sys/acl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace {

int g_fsync_error = 0;
std::atomic<int> g_fdatasync_error{0};
int g_acl_set_error = 0;

}  // namespace

namespace norvex::testing {

void FailFsync(int error) { g_fsync_error = error; }
void FailFdatasync(int error) { g_fdatasync_error = error; }
void FailAclSet(int error) { g_acl_set_error = error; }

}  // namespace norvex::testing

extern "C" int fsync(int fd) {
  if (g_fsync_error != 0) {
    errno = g_fsync_error;
    return -1;
  }
  return static_cast<int>(::syscall(SYS_fsync, fd));
}

extern "C" int fdatasync(int fd) {
  if (const int error = g_fdatasync_error.load(); error != 0) {
    errno = error;
    return -1;
  }
  return static_cast<int>(::syscall(SYS_fdatasync, fd));
}

extern "C" int acl_set_fd(int fd, acl_t acl) {
  if (g_acl_set_error != 0) {
    errno = g_acl_set_error;
    return -1;
  }
  using Real = int (*)(int, acl_t);
  static const auto real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "acl_set_fd"));
  return real(fd, acl);
}
