// The runtime services a window works with, handed over at start-up.
#pragma once

#include "runtime/platform.h"
#include "runtime/registry.h"
#include "runtime/ui.h"

namespace rt {

struct Services {
  Ui& ui;
  Platform& platform;
  Registry& registry;
};

}  // namespace rt
