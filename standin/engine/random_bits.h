// Random numbers for the names and identifiers the server makes up: login SIDs, backup set
// GUIDs, the folders that hold a database's rows. One generator, seeded once, for every
// connection thread.
#pragma once

#include <cstdint>

namespace standin::internal {

std::uint64_t random_bits();  // 64 random bits; safe from any thread

}  // namespace standin::internal
