#include "install/entries.h"

namespace install {

std::optional<ChainMode> chain_mode_from_name(std::string_view name) {
  if (name == "single") return ChainMode::single;
  if (name == "headquarters") return ChainMode::headquarters;
  if (name == "branch") return ChainMode::branch;
  return std::nullopt;
}

std::string_view chain_mode_name(ChainMode mode) {
  switch (mode) {
    case ChainMode::single:
      return "single";
    case ChainMode::headquarters:
      return "headquarters";
    case ChainMode::branch:
      return "branch";
  }
  return "single";
}

}  // namespace install
