// The global message object: a closing dialog leaves its answer for its opener here.
#pragma once

#include <string>

namespace rt {

struct MessageObject {
  std::string return_text;
};

}  // namespace rt
