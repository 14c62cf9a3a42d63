/*
 * Turns a text into UTF-16 for the control manager and refuses any text that contains a NUL.
 */
#include "service/windows/service_name.hpp"

#include "service/windows/text_encoding.hpp"

namespace norvexa::service {

std::variant<std::u16string, ServiceError> encode_for_manager(std::string_view text, std::string_view label) {
  if (text.find('\0') != std::string_view::npos) return ArgumentHasNulByte{label};
  return utf16_from_utf8(text);
}

}  // namespace norvexa::service
