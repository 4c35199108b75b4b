// Replaced system calls that fail on demand, to show that a failure nothing
// else can bring about at will (a disk that loses a write at fsync, a file
// system that will not take an ACL) takes the job's failure path.
#pragma once

namespace norvex::testing {

// From now on every fsync fails with `error`; 0 lets them all through.
void FailFsync(int error);

// From now on every fdatasync fails with `error`; 0 lets them all through.
// Read on whatever thread makes the call.
void FailFdatasync(int error);

// From now on every acl_set_fd fails with `error`; 0 lets them all through.
void FailAclSet(int error);

}  // namespace norvex::testing
