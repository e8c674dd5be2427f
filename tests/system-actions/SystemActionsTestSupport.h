#pragma once

#include "support/Await.h"
#include "support/FakeClock.h"

namespace qv::test {

// A settable clock in a given zone.
using SettableClock = FakeClock;

} // namespace qv::test
