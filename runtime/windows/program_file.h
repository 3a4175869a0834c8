// Where the running program's file lies.
#pragma once

#include <string>

namespace rt::windows {

// The folder of the program file (UTF-8, without a closing separator); empty when Windows
// cannot say.
std::string program_directory();

}  // namespace rt::windows
