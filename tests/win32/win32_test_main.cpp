// GoogleTest's main() for the Win32 tests: the windows' process set-up first.
#include <gtest/gtest.h>

#include "runtime/win32/win32_application.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  rt::Win32Startup startup;
  return RUN_ALL_TESTS();
}
