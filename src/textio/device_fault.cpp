/*
 * Turns a failed PlatformStatus into a run error. Sharing conflicts and device faults have the
 * same code whatever the operation, while other failure kinds are left to the caller.
 */
#include "textio/device_fault.h"

#include "textio/run_error.h"

namespace kestrune {

void raise_if_device_fault(const PlatformStatus& status) {
  // A sharing or lock violation is reported like a critical fault, whatever the operation.
  if (status.sharing_conflict()) raise_run_error(err::kPermissionDenied);
  switch (status.fault) {
    // A status such as AccessDenied without a fault also returns here, so a return does not mean
    // success.
    case DeviceFault::None:
      return;
    case DeviceFault::WriteProtected:
      raise_run_error(err::kPermissionDenied);
    case DeviceFault::UnknownUnit:
      raise_run_error(err::kDeviceUnavailable);
    case DeviceFault::OutOfPaper:
      raise_run_error(err::kOutOfPaper);
    case DeviceFault::WriteFault:
      raise_run_error(err::kDeviceFault);
    case DeviceFault::DriveNotReady:
      raise_run_error(err::kDiskNotReady);
    case DeviceFault::UnknownMedium:
      raise_run_error(err::kDiskMediaError);
    case DeviceFault::DeviceNotReady:
      raise_run_error(err::kDeviceTimeout);
    case DeviceFault::GeneralFailure:
      raise_run_error(err::kDeviceIoError);
  }
  raise_run_error(err::kDeviceIoError);
}

// For a status already known to have failed: it raises even when no fault is set.
void raise_for_refused_transfer(const PlatformStatus& status) {
  raise_if_device_fault(status);
  raise_run_error(err::kPathFileAccessError);
}

}  // namespace kestrune
