# The two payloads embedded in the installer. PAYLOAD_DIR=dir takes
# dir/system.xp3 and dir/system.xp3.sig; without it, deterministic samples of
# the real sizes are generated. Either way the files end up in
# ${PAYLOAD_BUILD_DIR}, where the resource compiler finds them.
include(${CMAKE_CURRENT_LIST_DIR}/payload_limit.cmake)

set(PAYLOAD_DIR "" CACHE PATH "Folder holding the real system.xp3 and system.xp3.sig")
set(PAYLOAD_BUILD_DIR ${CMAKE_BINARY_DIR}/payloads)
set(PAYLOAD_FILES ${PAYLOAD_BUILD_DIR}/system.xp3 ${PAYLOAD_BUILD_DIR}/system.xp3.sig)
file(MAKE_DIRECTORY ${PAYLOAD_BUILD_DIR})
# The payload scripts run under Debian's python3 (scripts/install-deps.sh's
# build set) before any other on the PATH, such as a user's version manager's.
find_program(PYTHON3 NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT PYTHON3)
  find_program(PYTHON3 NAMES python3 REQUIRED)
endif()

if(PAYLOAD_DIR)
  get_filename_component(_pdir "${PAYLOAD_DIR}" ABSOLUTE BASE_DIR "${CMAKE_SOURCE_DIR}")
  foreach(_name system.xp3 system.xp3.sig)
    set(_src "${_pdir}/${_name}")
    if(NOT EXISTS "${_src}" OR IS_DIRECTORY "${_src}")
      message(FATAL_ERROR "Payload file missing: ${_src}")
    endif()
    # A file that cannot be read stops the build here, naming it.
    execute_process(COMMAND head -c 1 "${_src}" RESULT_VARIABLE _rc OUTPUT_QUIET ERROR_QUIET)
    if(NOT _rc EQUAL 0)
      message(FATAL_ERROR "Payload file unreadable: ${_src}")
    endif()
  endforeach()
  # Too large a pair stops the configure here and, should the files grow
  # after it, the build before they are copied for the resource compiler.
  check_payload_limit("${_pdir}/system.xp3" "${_pdir}/system.xp3.sig")
  set(_payload_command
    COMMAND ${CMAKE_COMMAND} "-DPAYLOAD_ARCHIVE=${_pdir}/system.xp3" "-DPAYLOAD_SIGNATURE=${_pdir}/system.xp3.sig"
            -P ${CMAKE_SOURCE_DIR}/cmake/payload_limit.cmake
    COMMAND ${CMAKE_COMMAND} -E copy_if_different "${_pdir}/system.xp3" ${PAYLOAD_BUILD_DIR}/system.xp3
    COMMAND ${CMAKE_COMMAND} -E copy_if_different "${_pdir}/system.xp3.sig" ${PAYLOAD_BUILD_DIR}/system.xp3.sig)
  set(PAYLOAD_KIND "real payloads from ${_pdir}")
else()
  set(_payload_command
    COMMAND ${PYTHON3} ${CMAKE_SOURCE_DIR}/scripts/make-sample-payloads.py ${PAYLOAD_BUILD_DIR})
  set(PAYLOAD_KIND "sample payloads")
endif()
# Runs on every build, but both ways rewrite a file only when its bytes
# change, so switching PAYLOAD_DIR on or off always takes effect and an
# unchanged payload does not relink anything.
add_custom_target(payloads ${_payload_command} BYPRODUCTS ${PAYLOAD_FILES} VERBATIM)
message(STATUS "Installer embeds ${PAYLOAD_KIND}")

# What each payload must be (payloads/payload_checksum.h): the size and
# CRC-32C of the two files an executable embeds, made at build time from
# exactly those files and compiled into that executable only, since the
# installer, its test builds and the bench each embed payloads of their own.
# The source holds nothing but the numbers, so builds stay reproducible.
function(link_payload_checksums target archive signature)
  set(_out ${CMAKE_BINARY_DIR}/payload-checksums/${target}.cpp)
  add_custom_command(OUTPUT ${_out}
    COMMAND ${PYTHON3} ${CMAKE_SOURCE_DIR}/scripts/payload_checksums.py ${_out} ${archive} ${signature}
    DEPENDS ${CMAKE_SOURCE_DIR}/scripts/payload_checksums.py ${CMAKE_SOURCE_DIR}/scripts/payload_files.py
            ${archive} ${signature}
    VERBATIM)
  target_sources(${target} PRIVATE ${_out})
endfunction()
