# The approved digest is fixed when the service is built. It comes from, in order:
#   NORVEXA_APPROVED_DIGEST  - 64 lowercase hexadecimal characters;
#   NORVEXA_APPROVED_PROGRAM - a file whose SHA-256 the build takes;
#   otherwise the sample program that this project builds, so the whole cycle works out of the box.
set(NORVEXA_APPROVED_DIGEST "" CACHE STRING "SHA-256 of the only program the service launches (64 lowercase hex characters)")
set(NORVEXA_APPROVED_PROGRAM "" CACHE FILEPATH "Program whose SHA-256 becomes the approved digest")

set(_digest_source "${CMAKE_BINARY_DIR}/generated/approved_digest_setting.cpp")
set(_digest_script "${CMAKE_CURRENT_LIST_DIR}/WriteApprovedDigest.cmake")

if(NORVEXA_APPROVED_DIGEST)
  include(${_digest_script})
  norvexa_write_approved_digest("${NORVEXA_APPROVED_DIGEST}" "${_digest_source}")
  set(NORVEXA_APPROVED_SOURCE "digest setting")
elseif(NORVEXA_APPROVED_PROGRAM)
  if(NOT EXISTS "${NORVEXA_APPROVED_PROGRAM}" OR IS_DIRECTORY "${NORVEXA_APPROVED_PROGRAM}")
    message(FATAL_ERROR "NORVEXA_APPROVED_PROGRAM names no file: ${NORVEXA_APPROVED_PROGRAM}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${NORVEXA_APPROVED_PROGRAM}")
  file(SHA256 "${NORVEXA_APPROVED_PROGRAM}" _program_digest)
  include(${_digest_script})
  norvexa_write_approved_digest("${_program_digest}" "${_digest_source}")
  set(NORVEXA_APPROVED_SOURCE "${NORVEXA_APPROVED_PROGRAM}")
else()
  # The sample program exists only after it is built, so its digest is taken at build time.
  add_custom_command(
    OUTPUT "${_digest_source}"
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:norvexa-sample-program>
            -DOUTPUT=${_digest_source} -P ${_digest_script}
    DEPENDS norvexa-sample-program ${_digest_script}
    COMMENT "Taking the approved digest from the sample program"
    VERBATIM)
  set(NORVEXA_APPROVED_SOURCE "sample program")
endif()
message(STATUS "Approved digest from: ${NORVEXA_APPROVED_SOURCE}")

add_library(norvexa_approved_digest_setting STATIC "${_digest_source}")
target_include_directories(norvexa_approved_digest_setting PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(norvexa_approved_digest_setting PRIVATE norvexa_warnings)
