// Random whole numbers for check codes.
#pragma once

namespace rt {

// Seeds the generator afresh; 0 asks for a seed from the clock (mixed with the system's
// entropy so that two openings in the same second still differ).
void seed_random(unsigned seed);
// A uniformly distributed whole number from 1 to n (n >= 1).
int random_int(int n);

}  // namespace rt
