/*
 * Builds one list pairing a readable label with the status a platform call would return, so that a
 * test can loop over it and name the failing case. Ordinary failures are made with failed(),
 * device faults with critical().
 */
#include "support/doubles/platform_failures.h"

namespace kestrune::test {

const std::vector<NamedFailure>& every_platform_failure() {
  using K = FailureKind;
  using F = DeviceFault;
  // Built on the first call and kept until the program ends, so the returned reference stays valid
  // and later calls share the same list. A failure kind added elsewhere is not picked up here by
  // itself; it needs its own row.
  static const std::vector<NamedFailure> failures = {
      {"file not found (2)", PlatformStatus::failed(K::FileNotFound)},
      {"path not found (3)", PlatformStatus::failed(K::PathNotFound)},
      {"no handle free (4)", PlatformStatus::failed(K::NoHandleFree)},
      {"access denied (5)", PlatformStatus::failed(K::AccessDenied)},
      {"not the same device (17)", PlatformStatus::failed(K::NotSameDevice)},
      {"no directory entry free (82)", PlatformStatus::failed(K::NoDirectoryEntry)},
      {"sharing violation (32)", PlatformStatus::failed(K::SharingViolation)},
      {"lock violation (33)", PlatformStatus::failed(K::LockViolation)},
      {"device fault: write-protected", PlatformStatus::critical(F::WriteProtected)},
      {"device fault: unknown unit", PlatformStatus::critical(F::UnknownUnit)},
      {"device fault: out of paper", PlatformStatus::critical(F::OutOfPaper)},
      {"device fault: write fault", PlatformStatus::critical(F::WriteFault)},
      {"device fault: drive not ready", PlatformStatus::critical(F::DriveNotReady)},
      {"device fault: unknown medium", PlatformStatus::critical(F::UnknownMedium)},
      {"device fault: device not ready", PlatformStatus::critical(F::DeviceNotReady)},
      {"device fault: general failure", PlatformStatus::critical(F::GeneralFailure)},
  };
  return failures;
}

}  // namespace kestrune::test
