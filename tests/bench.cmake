# make bench: bench programs, built only by scripts/bench.sh (target
# bench_tools), never by make or make test. The 64 MiB payload is made then.
set(BENCH_DATA_DIR ${CMAKE_BINARY_DIR}/bench)
find_program(BENCH_PYTHON3 NAMES python3 REQUIRED)
add_custom_command(OUTPUT ${BENCH_DATA_DIR}/bench64.bin
  COMMAND ${BENCH_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/bench/make_bench_payload.py ${BENCH_DATA_DIR}/bench64.bin
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/bench/make_bench_payload.py VERBATIM)
add_custom_target(bench_data DEPENDS ${BENCH_DATA_DIR}/bench64.bin)

add_executable(copier_bench EXCLUDE_FROM_ALL ${CMAKE_CURRENT_LIST_DIR}/bench/copier_bench.cpp
               ${CMAKE_CURRENT_LIST_DIR}/bench/bench_payloads.rc)
target_include_directories(copier_bench PRIVATE ${PAYLOAD_BUILD_DIR} ${BENCH_DATA_DIR})
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/bench/bench_payloads.rc PROPERTIES
  OBJECT_DEPENDS "${BENCH_DATA_DIR}/bench64.bin;${PAYLOAD_FILES}")
target_link_libraries(copier_bench PRIVATE patchcore)
add_dependencies(copier_bench bench_data payloads)

# The whole two-file patch without the dialog: the installer's resource
# names, with the 64 MiB payload as the archive.
add_executable(transaction_bench EXCLUDE_FROM_ALL ${CMAKE_CURRENT_LIST_DIR}/bench/transaction_bench.cpp
               ${CMAKE_CURRENT_LIST_DIR}/bench/transaction_payloads.rc)
target_include_directories(transaction_bench PRIVATE ${PAYLOAD_BUILD_DIR} ${BENCH_DATA_DIR})
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/bench/transaction_payloads.rc PROPERTIES
  OBJECT_DEPENDS "${BENCH_DATA_DIR}/bench64.bin;${PAYLOAD_FILES}")
target_link_libraries(transaction_bench PRIVATE patchcore)
add_dependencies(transaction_bench bench_data payloads)
link_payload_checksums(transaction_bench ${BENCH_DATA_DIR}/bench64.bin ${PAYLOAD_BUILD_DIR}/system.xp3.sig)

add_executable(patch_bench EXCLUDE_FROM_ALL ${CMAKE_CURRENT_LIST_DIR}/bench/patch_bench.cpp
               ${CMAKE_CURRENT_LIST_DIR}/bench/timed_patch.cpp)
target_link_libraries(patch_bench PRIVATE testsupport patchcore)
add_dependencies(patch_bench patch patch_timed)

# patch.exe as built, with a clock on its patch sequence: the parts of the
# fix click to the completion message.
add_executable(patch_timed EXCLUDE_FROM_ALL WIN32 ${CMAKE_CURRENT_LIST_DIR}/bench/patch_timed.cpp
               ${CMAKE_SOURCE_DIR}/dialog/exe_allocation.cpp ${CMAKE_SOURCE_DIR}/res/patch.rc)
target_compile_options(patch_timed PRIVATE ${LEAN_CXX_OPTIONS})
target_link_libraries(patch_timed PRIVATE patchcore_lean)
target_include_directories(patch_timed PRIVATE ${CMAKE_SOURCE_DIR}/res ${PAYLOAD_BUILD_DIR})
target_link_options(patch_timed PRIVATE -s -Wl,--gc-sections)
add_dependencies(patch_timed payloads)
link_payload_checksums(patch_timed ${PAYLOAD_BUILD_DIR}/system.xp3 ${PAYLOAD_BUILD_DIR}/system.xp3.sig)

foreach(_bench copier_bench transaction_bench patch_bench patch_timed)
  target_link_options(${_bench} PRIVATE -static)
  set_target_properties(${_bench} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${BENCH_DATA_DIR})
endforeach()
add_custom_target(bench_tools)
add_dependencies(bench_tools copier_bench transaction_bench patch_bench patch_timed patch)

# The look-up of the folders Windows records, on a crowded system it makes
# itself: a program and a section of the report of its own.
add_executable(lookup_bench EXCLUDE_FROM_ALL ${CMAKE_CURRENT_LIST_DIR}/bench/lookup_bench.cpp
               ${CMAKE_CURRENT_LIST_DIR}/bench/timed_patch.cpp)
target_link_libraries(lookup_bench PRIVATE testsupport patchcore)
target_link_options(lookup_bench PRIVATE -static)
set_target_properties(lookup_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${BENCH_DATA_DIR})
add_dependencies(lookup_bench patch_timed)
add_dependencies(bench_tools lookup_bench)
