/*
 * Renders a ServiceError as text. system_error_form joins the numeric code, its class from
 * error_kind_name and the manager's message, which quoted_text quotes and escapes. debug_form
 * visits the variant and wraps either that form or the quoted label.
 */
#include "service/windows/service_error.hpp"

#include "platform/service_control.hpp"
#include "service/windows/error_kind.hpp"
#include "service/windows/quoted_text.hpp"

namespace norvexa::service {

std::string system_error_form(std::int32_t code) {
  return "Os { code: " + std::to_string(code) + ", kind: " + std::string(error_kind_name(code)) +
         ", message: " + quoted_text(platform::service_control_message(code)) + " }";
}

std::string debug_form(const ServiceError& error) {
  struct Form {
    std::string operator()(const Winapi& winapi) const { return "Winapi(" + system_error_form(winapi.code) + ")"; }
    std::string operator()(const ArgumentHasNulByte& nul) const {
      return "ArgumentHasNulByte(" + quoted_text(nul.label) + ")";
    }
  };
  return std::visit(Form{}, error);
}

}  // namespace norvexa::service
