# The most payload bytes patch.exe carries, both files together.
#
# patch.exe is a 32-bit program: it has 2 GiB of address space on every
# Windows, and its whole image, payloads included, is mapped in one piece at
# start, near 0x00400000 (Windows moves an executable by at most 16 MiB from
# there). The rest of the process must fit around it: ntdll, kernel32 and
# the DLLs that the dialog and the folder browser load (Windows places them
# from just below 0x78000000 downwards), the heaps, the thread stacks and
# the code page tables. At 1 GiB the image ends by about 0x41400000, clear
# of those DLLs, and half of the address space stays free for them. Wine
# moves every DLL out of the image's way but ntdll, kernel32 and kernelbase
# (from 0x7B000000): there an image of 1920 MiB still starts and patches,
# and one of 1984 MiB leaves a DLL no room and does not start.
#
# The program is not marked large-address aware: on 32-bit Windows the mark
# gives nothing (2 GiB without the /3GB boot switch), so it could not raise
# this limit, and without it every address the program handles stays below
# 2 GiB.
set(PAYLOAD_LIMIT_BYTES 1073741824)
set(PAYLOAD_LIMIT_SHOWN "1 GiB")

# Stops the configure or the build, naming the sizes and the limit, when
# the files together hold more than PAYLOAD_LIMIT_BYTES.
function(check_payload_limit)
  set(_total 0)
  set(_each)
  foreach(_file ${ARGN})
    file(SIZE "${_file}" _size)
    math(EXPR _total "${_total} + ${_size}")
    get_filename_component(_name "${_file}" NAME)
    list(APPEND _each "${_name} ${_size}")
  endforeach()
  if(_total GREATER PAYLOAD_LIMIT_BYTES)
    list(JOIN _each ", " _each)
    message(FATAL_ERROR
      "payloads of ${_total} bytes in all (${_each}): patch.exe can carry at most "
      "${PAYLOAD_LIMIT_BYTES} bytes (${PAYLOAD_LIMIT_SHOWN}). It is a 32-bit program: its whole "
      "image, payloads included, is mapped in one piece into 2 GiB of address space that "
      "must also hold the system's DLLs, heaps and stacks, and a larger image may not "
      "start on every Windows.")
  endif()
endfunction()

# cmake -DPAYLOAD_ARCHIVE=file -DPAYLOAD_SIGNATURE=file -P payload_limit.cmake:
# the same check at build time, before the files are copied for the
# resource compiler.
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  check_payload_limit("${PAYLOAD_ARCHIVE}" "${PAYLOAD_SIGNATURE}")
endif()
