// Starts the program on Qt: the application object, its name and icon, and the window
// service handed to the program's start function.
#pragma once

#include <functional>

#include "runtime/ui.h"

namespace rt {

// Creates the application (or takes the one that already exists), calls start with the Qt
// window service, and returns start's result, which becomes the process exit code.
int run_with_qt(int argc, char** argv, const std::function<int(Ui&)>& start);

}  // namespace rt
