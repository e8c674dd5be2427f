#pragma once

namespace qv::stored {

// Stored names of the on-device engine: records written by earlier versions
// carry them, so they stay byte for byte whatever the code calls the engine.
// The record coding reads and writes them from here only.

// The raw value of the provider in actions, settings and the usage ledger.
inline constexpr char onDeviceProvider[] = "appleIntelligence";
// The provider settings key of the on-device switch.
inline constexpr char onDeviceEnabledKey[] = "enableAppleIntelligence";
// The provider settings key of the on-device use case.
inline constexpr char onDeviceUseCaseKey[] = "appleUseCase";

} // namespace qv::stored
