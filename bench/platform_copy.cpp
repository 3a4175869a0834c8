// Copies one file through the installer's own copy (rt::PosixPlatform::copy_file, what the
// install procedure calls for c:\qm.tmp), for the copy benchmark of scripts/bench.sh.
//   platform_copy FROM TO
#include <cstdio>

#include "runtime/posix/posix_platform.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s FROM TO\n", argv[0]);
    return 2;
  }
  rt::PosixPlatform platform;
  if (platform.copy_file(argv[1], argv[2], false)) return 0;
  std::fprintf(stderr, "platform_copy: %s\n", platform.last_error().c_str());
  return 1;
}
