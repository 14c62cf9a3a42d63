#include "service/windows/error_kind.hpp"

#include <array>

namespace norvexa::service {
namespace {

struct KindOf {
  std::int32_t code;
  std::string_view kind;
};

// Codes with a clear meaning for a caller get a class; the control manager's own codes
// (1056, 1060, 1063, ...) and ERROR_INVALID_DATA say nothing a caller could act on in
// general, so they stay "Uncategorized" like every code not listed.
constexpr std::array kinds{
    KindOf{2, "NotFound"},              // ERROR_FILE_NOT_FOUND
    KindOf{3, "NotFound"},              // ERROR_PATH_NOT_FOUND
    KindOf{5, "PermissionDenied"},      // ERROR_ACCESS_DENIED
    KindOf{8, "OutOfMemory"},           // ERROR_NOT_ENOUGH_MEMORY
    KindOf{14, "OutOfMemory"},          // ERROR_OUTOFMEMORY
    KindOf{17, "CrossesDevices"},       // ERROR_NOT_SAME_DEVICE
    KindOf{19, "ReadOnlyFilesystem"},   // ERROR_WRITE_PROTECT
    KindOf{39, "StorageFull"},          // ERROR_HANDLE_DISK_FULL
    KindOf{50, "Unsupported"},          // ERROR_NOT_SUPPORTED
    KindOf{80, "AlreadyExists"},        // ERROR_FILE_EXISTS
    KindOf{87, "InvalidInput"},         // ERROR_INVALID_PARAMETER
    KindOf{109, "BrokenPipe"},          // ERROR_BROKEN_PIPE
    KindOf{112, "StorageFull"},         // ERROR_DISK_FULL
    KindOf{120, "Unsupported"},         // ERROR_CALL_NOT_IMPLEMENTED
    KindOf{123, "InvalidFilename"},     // ERROR_INVALID_NAME
    KindOf{145, "DirectoryNotEmpty"},   // ERROR_DIR_NOT_EMPTY
    KindOf{183, "AlreadyExists"},       // ERROR_ALREADY_EXISTS
    KindOf{206, "InvalidFilename"},     // ERROR_FILENAME_EXCED_RANGE
    KindOf{232, "BrokenPipe"},          // ERROR_NO_DATA
    KindOf{258, "TimedOut"},            // WAIT_TIMEOUT
    KindOf{267, "NotADirectory"},       // ERROR_DIRECTORY
    KindOf{1460, "TimedOut"},           // ERROR_TIMEOUT
    KindOf{10004, "Interrupted"},       // WSAEINTR
    KindOf{10013, "PermissionDenied"},  // WSAEACCES
    KindOf{10022, "InvalidInput"},      // WSAEINVAL
    KindOf{10035, "WouldBlock"},        // WSAEWOULDBLOCK
    KindOf{10048, "AddrInUse"},         // WSAEADDRINUSE
    KindOf{10049, "AddrNotAvailable"},  // WSAEADDRNOTAVAIL
    KindOf{10050, "NetworkDown"},       // WSAENETDOWN
    KindOf{10051, "NetworkUnreachable"},// WSAENETUNREACH
    KindOf{10053, "ConnectionAborted"}, // WSAECONNABORTED
    KindOf{10054, "ConnectionReset"},   // WSAECONNRESET
    KindOf{10057, "NotConnected"},      // WSAENOTCONN
    KindOf{10060, "TimedOut"},          // WSAETIMEDOUT
    KindOf{10061, "ConnectionRefused"}, // WSAECONNREFUSED
    KindOf{10065, "HostUnreachable"},   // WSAEHOSTUNREACH
};

}  // namespace

std::string_view error_kind_name(std::int32_t code) {
  for (const auto& entry : kinds) {
    if (entry.code == code) return entry.kind;
  }
  return "Uncategorized";
}

}  // namespace norvexa::service
