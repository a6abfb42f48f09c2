# Payload table, resource specifiers and the resource copier. The test
# programs embed their payloads (the installer's two plus test-only ones), so
# the code under test finds them in its own executable as the installer does.
set(COPIER_DATA_DIR ${CMAKE_BINARY_DIR}/tests/payload-data)
set(COPIER_DATA_FILES ${COPIER_DATA_DIR}/empty.bin ${COPIER_DATA_DIR}/small57.bin
    ${COPIER_DATA_DIR}/large.bin ${COPIER_DATA_DIR}/odd_names.res)
find_program(COPIER_PYTHON3 NAMES python3 REQUIRED)
add_custom_command(OUTPUT ${COPIER_DATA_FILES}
  COMMAND ${COPIER_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/payload/make_test_payloads.py ${COPIER_DATA_DIR}
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/payload/make_test_payloads.py VERBATIM)
# Resources whose names the resource compiler cannot spell come from a
# compiled .res file, turned into an object the linker merges.
add_custom_command(OUTPUT ${COPIER_DATA_DIR}/odd_names.obj
  COMMAND ${CMAKE_RC_COMPILER} -J res -O coff -i ${COPIER_DATA_DIR}/odd_names.res
          -o ${COPIER_DATA_DIR}/odd_names.obj
  DEPENDS ${COPIER_DATA_DIR}/odd_names.res VERBATIM)
add_custom_target(copier_test_data DEPENDS ${COPIER_DATA_FILES} ${COPIER_DATA_DIR}/odd_names.obj)
add_dependencies(copier_test_data payloads)
set_source_files_properties(${COPIER_DATA_DIR}/odd_names.obj PROPERTIES
  EXTERNAL_OBJECT TRUE GENERATED TRUE)

set(_pd ${CMAKE_CURRENT_LIST_DIR}/payload)
set_source_files_properties(${_pd}/payloads.rc PROPERTIES
  OBJECT_DEPENDS "${PAYLOAD_FILES};${COPIER_DATA_DIR}/empty.bin;${COPIER_DATA_DIR}/small57.bin")
set_source_files_properties(${_pd}/large_payload.rc PROPERTIES
  OBJECT_DEPENDS "${COPIER_DATA_DIR}/large.bin")

function(copier_payload_includes target)
  target_include_directories(${target} PRIVATE ${PAYLOAD_BUILD_DIR} ${COPIER_DATA_DIR})
endfunction()

# The second process of the fault tests (exit with a running copy, killed
# mid-copy, another process holding the target). Not a test by itself.
add_executable(copier_child ${_pd}/copier_child.cpp ${CMAKE_CURRENT_LIST_DIR}/support/wait_scale.cpp
               ${_pd}/payloads.rc)
target_link_libraries(copier_child PRIVATE patchcore)
target_link_options(copier_child PRIVATE -static)
set_target_properties(copier_child PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${TEST_BIN_DIR})
copier_payload_includes(copier_child)
add_dependencies(copier_child copier_test_data)

add_wine_test(payload_lookup_test
  SOURCES ${_pd}/payload_lookup_test.cpp ${COPIER_DATA_DIR}/odd_names.obj
  RC ${_pd}/payloads.rc DEPENDS copier_test_data)
copier_payload_includes(payload_lookup_test)
link_payload_checksums(payload_lookup_test ${PAYLOAD_FILES})

add_wine_test(copier_test
  SOURCES ${_pd}/copier_test.cpp ${_pd}/copier_probe.cpp
  RC ${_pd}/payloads.rc ${_pd}/large_payload.rc DEPENDS copier_test_data)
copier_payload_includes(copier_test)

add_wine_test(copier_fault_test
  SOURCES ${_pd}/copier_fault_test.cpp ${_pd}/copier_probe.cpp
  RC ${_pd}/payloads.rc DEPENDS copier_test_data copier_child)
copier_payload_includes(copier_fault_test)

# A real full disk: a 1 MiB tmpfs mapped as drive Q: in the build's prefix
# (needs root; without it the test skips, saying why).
add_wine_test(copier_full_disk_test
  SOURCES ${_pd}/copier_full_disk_test.cpp ${_pd}/copier_probe.cpp
  RC ${_pd}/payloads.rc DEPENDS copier_test_data)
copier_payload_includes(copier_full_disk_test)
add_test(NAME copier_full_disk_setup
  COMMAND bash ${_pd}/full_disk_drive.sh setup ${CMAKE_BINARY_DIR})
add_test(NAME copier_full_disk_cleanup
  COMMAND bash ${_pd}/full_disk_drive.sh cleanup ${CMAKE_BINARY_DIR})
set_tests_properties(copier_full_disk_setup PROPERTIES FIXTURES_SETUP copier_full_disk)
set_tests_properties(copier_full_disk_cleanup PROPERTIES FIXTURES_CLEANUP copier_full_disk)
set_tests_properties(copier_full_disk_test PROPERTIES FIXTURES_REQUIRED copier_full_disk
                     RESOURCE_LOCK fulldisk)
# The drive's mount point lives in the build folder, whose listing the dialog
# tests compare before and after: never both at once.
set_tests_properties(copier_full_disk_setup copier_full_disk_cleanup
                     PROPERTIES RESOURCE_LOCK builddir)

# The transaction's wait for a file held for a moment or for good; the
# payloads are the installer's own.
add_wine_test(lock_wait_test SOURCES ${_pd}/lock_wait_test.cpp
  RC ${_pd}/payloads.rc DEPENDS copier_test_data)
copier_payload_includes(lock_wait_test)

# Copies of the targets in the user's VirtualStore mirror: part of the
# transaction. Run in the 64-bit prefix, as on the Windows that has them.
add_wine_test(virtual_store_test SOURCES ${_pd}/virtual_store_test.cpp
  RC ${_pd}/payloads.rc LOCKS virtualstore DEPENDS copier_test_data)
copier_payload_includes(virtual_store_test)
# WIN64_PREFIX_ENV and the fixture: tests/patch.cmake.
set_tests_properties(virtual_store_test PROPERTIES ENVIRONMENT "${WIN64_PREFIX_ENV}" FIXTURES_REQUIRED win64_prefix)

# Every step of a patch, failed, killed and rolled back in turn. The patches
# run in the test itself, and in the sweep's child for the kills.
add_executable(sweep_child ${_pd}/sweep_child.cpp ${_pd}/patch_driver.cpp
               ${CMAKE_CURRENT_LIST_DIR}/support/step_plan.cpp ${_pd}/payloads.rc)
target_link_libraries(sweep_child PRIVATE patchcore)
target_link_options(sweep_child PRIVATE -static)
set_target_properties(sweep_child PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${TEST_BIN_DIR})
target_include_directories(sweep_child PRIVATE ${CMAKE_SOURCE_DIR})
copier_payload_includes(sweep_child)
add_dependencies(sweep_child copier_test_data)
link_payload_checksums(sweep_child ${PAYLOAD_FILES})
add_wine_test(transaction_sweep_test SOURCES ${_pd}/transaction_sweep_test.cpp ${_pd}/patch_driver.cpp
  RC ${_pd}/payloads.rc DEPENDS copier_test_data sweep_child)
copier_payload_includes(transaction_sweep_test)
link_payload_checksums(transaction_sweep_test ${PAYLOAD_FILES})

# Links and folders planted where the patch writes, and the folder swapped
# for a link; again on a 64-bit Windows, whose VirtualStore mirror of the
# 64-bit Program Files a 32-bit installer finds only through the variable
# Windows sets for it.
add_wine_test(planted_link_test SOURCES ${_pd}/planted_link_test.cpp ${_pd}/patch_driver.cpp
  RC ${_pd}/payloads.rc DEPENDS copier_test_data)
copier_payload_includes(planted_link_test)
link_payload_checksums(planted_link_test ${PAYLOAD_FILES})
add_test(NAME planted_link_win64_test COMMAND planted_link_test)
set_tests_properties(planted_link_win64_test PROPERTIES ENVIRONMENT "${WIN64_PREFIX_ENV}"
                     FIXTURES_REQUIRED win64_prefix RESOURCE_LOCK virtualstore)

# One patch at a time per folder.
add_wine_test(folder_lock_test SOURCES ${_pd}/folder_lock_test.cpp)
# The sweep once more on a 64-bit Windows, where the VirtualStore copies live.
add_test(NAME transaction_sweep_win64_test COMMAND transaction_sweep_test)
set_tests_properties(transaction_sweep_win64_test PROPERTIES ENVIRONMENT "${WIN64_PREFIX_ENV}"
                     FIXTURES_REQUIRED win64_prefix)
