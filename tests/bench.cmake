# make bench: bench programs, built only by scripts/bench.sh (target
# bench_tools), never by make or make test. The big payloads are made then,
# once, each in a folder of its own under build/bench/<size>/payloads with
# a copy of the real signature; what embeds one goes to build/bench/<size>.
#   1m, 64m, 1g  archives of 1 MiB, 64 MiB and 1 GiB: the two-file
#                transaction against its floor at each size
#   real         the installer's own payloads (PAYLOAD_BUILD_DIR)
# At real, 64m and 1g: the installer (patch.exe, or the build's own for
# real), the same with a clock (patch_timed.exe), and an NSIS installer of
# the same two files (nsis_patch.exe), run against each other.
set(BENCH_DATA_DIR ${CMAKE_BINARY_DIR}/bench)
add_custom_target(bench_tools)

# At 1g the two files are 1 GiB in all, the most the build embeds.
set(BENCH_BYTES_1m 1048576)
set(BENCH_BYTES_64m 67108864)
set(BENCH_BYTES_1g 1073741824)
set(BENCH_PAIR_1g --pair)
foreach(_size 1m 64m 1g)
  set(_folder ${BENCH_DATA_DIR}/${_size}/payloads)
  add_custom_command(OUTPUT ${_folder}/system.xp3 ${_folder}/system.xp3.sig
    COMMAND ${PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/bench/make_bench_payload.py ${BENCH_PAIR_${_size}} ${_folder}
            ${BENCH_BYTES_${_size}} ${PAYLOAD_BUILD_DIR}/system.xp3.sig
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/bench/make_bench_payload.py ${PAYLOAD_BUILD_DIR}/system.xp3.sig VERBATIM)
  add_custom_target(bench_payloads_${_size} DEPENDS ${_folder}/system.xp3 ${_folder}/system.xp3.sig)
  add_dependencies(bench_payloads_${_size} payloads)
endforeach()
set(BENCH_PAYLOADS_real ${PAYLOAD_BUILD_DIR})
set(BENCH_PAYLOADS_1m ${BENCH_DATA_DIR}/1m/payloads)
set(BENCH_PAYLOADS_64m ${BENCH_DATA_DIR}/64m/payloads)
set(BENCH_PAYLOADS_1g ${BENCH_DATA_DIR}/1g/payloads)

# A bench program of its own: built into build/bench/<folder>, statically,
# only for the bench.
function(bench_program target folder)
  set_target_properties(${target} PROPERTIES EXCLUDE_FROM_ALL TRUE
                        RUNTIME_OUTPUT_DIRECTORY ${BENCH_DATA_DIR}/${folder})
  add_dependencies(bench_tools ${target})
endfunction()

add_executable(copier_bench ${CMAKE_CURRENT_LIST_DIR}/bench/copier_bench.cpp
               ${CMAKE_CURRENT_LIST_DIR}/bench/bench_payloads.rc)
target_include_directories(copier_bench PRIVATE ${PAYLOAD_BUILD_DIR} ${BENCH_DATA_DIR})
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/bench/bench_payloads.rc PROPERTIES
  OBJECT_DEPENDS "${BENCH_PAYLOADS_64m}/system.xp3;${PAYLOAD_FILES}")
target_link_libraries(copier_bench PRIVATE patchcore)
target_link_options(copier_bench PRIVATE -static)
add_dependencies(copier_bench bench_payloads_64m payloads)
bench_program(copier_bench .)

# The whole two-file patch without the dialog, at each size: the
# installer's resource names, that size's archive.
foreach(_size 1m 64m 1g)
  set(_target transaction_bench_${_size})
  add_executable(${_target} ${CMAKE_CURRENT_LIST_DIR}/bench/transaction_bench.cpp
                 ${CMAKE_CURRENT_LIST_DIR}/bench/transaction_payloads.rc)
  target_include_directories(${_target} BEFORE PRIVATE ${BENCH_PAYLOADS_${_size}})
  target_link_libraries(${_target} PRIVATE patchcore)
  target_link_options(${_target} PRIVATE -static)
  set_target_properties(${_target} PROPERTIES OUTPUT_NAME transaction_bench)
  add_dependencies(${_target} bench_payloads_${_size})
  link_payload_checksums(${_target} ${BENCH_PAYLOADS_${_size}}/system.xp3 ${BENCH_PAYLOADS_${_size}}/system.xp3.sig)
  bench_program(${_target} ${_size})
endforeach()

# The least a program of the same build can do before its dialog shows: the
# patch dialog's template without its controls, shown by the same start-up
# (dialog/program_start.cpp) with the same options, finished the same way.
add_executable(empty_dialog WIN32 ${CMAKE_SOURCE_DIR}/dialog/program_start.cpp
               ${CMAKE_CURRENT_LIST_DIR}/bench/empty_dialog.cpp ${CMAKE_CURRENT_LIST_DIR}/bench/empty_dialog.rc)
target_compile_options(empty_dialog PRIVATE ${LEAN_CXX_OPTIONS})
target_link_libraries(empty_dialog PRIVATE user32 kernel32 msvcrt gcc ${CRT_END})
target_link_options(empty_dialog PRIVATE -flto -Os -static -s -Wl,--gc-sections
                    -Wl,--dynamicbase -Wl,--nxcompat ${PROGRAM_START_OPTIONS})
bench_program(empty_dialog .)

# The installers of each size: patch.exe (the build's own at real), the
# same with a clock on its patch sequence (tests/bench/patch_timed.cpp,
# which writes the time of each of its marks), and NSIS's.
find_program(BENCH_MAKENSIS makensis)
foreach(_size real 64m 1g)
  set(_folder ${BENCH_PAYLOADS_${_size}})
  set(_depends payloads)
  if(NOT _size STREQUAL real)
    set(_depends bench_payloads_${_size})
    add_installer(bench_patch_${_size} ${CMAKE_SOURCE_DIR}/dialog/main.cpp ${_folder})
    set_target_properties(bench_patch_${_size} PROPERTIES OUTPUT_NAME patch)
    add_dependencies(bench_patch_${_size} ${_depends})
    bench_program(bench_patch_${_size} ${_size})
  endif()
  add_installer(patch_timed_${_size} ${CMAKE_CURRENT_LIST_DIR}/bench/patch_timed.cpp ${_folder})
  set_target_properties(patch_timed_${_size} PROPERTIES OUTPUT_NAME patch_timed)
  add_dependencies(patch_timed_${_size} ${_depends})
  bench_program(patch_timed_${_size} ${_size})
  # Stored, not compressed; only the progress page; closes itself when done.
  if(BENCH_MAKENSIS)
    set(_nsis ${BENCH_DATA_DIR}/${_size}/nsis_patch.exe)
    add_custom_command(OUTPUT ${_nsis}
      COMMAND ${BENCH_MAKENSIS} -V2 -DARCHIVE=${_folder}/system.xp3 -DSIGNATURE=${_folder}/system.xp3.sig
              -DOUT=${_nsis} ${CMAKE_CURRENT_LIST_DIR}/bench/nsis_patch.nsi
      DEPENDS ${CMAKE_CURRENT_LIST_DIR}/bench/nsis_patch.nsi ${_folder}/system.xp3 ${_folder}/system.xp3.sig
      VERBATIM)
    add_custom_target(nsis_patch_${_size} DEPENDS ${_nsis})
    add_dependencies(nsis_patch_${_size} ${_depends})
    add_dependencies(bench_tools nsis_patch_${_size})
  endif()
endforeach()

add_executable(patch_bench ${CMAKE_CURRENT_LIST_DIR}/bench/patch_bench.cpp
               ${CMAKE_CURRENT_LIST_DIR}/bench/timed_patch.cpp)
target_link_libraries(patch_bench PRIVATE testsupport patchcore psapi)
target_link_options(patch_bench PRIVATE -static)
add_dependencies(patch_bench patch)
bench_program(patch_bench .)
add_dependencies(bench_tools patch)

# The look-up of the folders Windows records, on a crowded system it makes
# itself: a program and a section of the report of its own.
add_executable(lookup_bench ${CMAKE_CURRENT_LIST_DIR}/bench/lookup_bench.cpp
               ${CMAKE_CURRENT_LIST_DIR}/bench/timed_patch.cpp)
target_link_libraries(lookup_bench PRIVATE testsupport patchcore)
target_link_options(lookup_bench PRIVATE -static)
add_dependencies(lookup_bench patch_timed_real)
bench_program(lookup_bench .)
