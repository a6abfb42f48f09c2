# The payloads: the table and the checksums the build records, resource
# specifiers, and the copier that writes (and proves) a payload. The test
# programs embed their payloads (the installer's two plus test-only ones), so
# the code under test finds them in its own executable as the installer does.
# The second process of the fault tests (exit with a running copy, killed
# mid-copy, another process holding the target). Not a test by itself.
add_executable(copier_child ${TEST_PAYLOADS_DIR}/copier_child.cpp ${CMAKE_CURRENT_LIST_DIR}/support/wait_scale.cpp
               ${TEST_PAYLOADS_DIR}/payloads.rc)
target_link_libraries(copier_child PRIVATE patchcore)
target_link_options(copier_child PRIVATE -static)
set_target_properties(copier_child PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${TEST_BIN_DIR})
copier_payload_includes(copier_child)
add_dependencies(copier_child copier_test_data)

add_wine_test(payload_lookup_test
  SOURCES ${TEST_PAYLOADS_DIR}/payload_lookup_test.cpp ${COPIER_DATA_DIR}/odd_names.obj
  RC ${TEST_PAYLOADS_DIR}/payloads.rc DEPENDS copier_test_data)
copier_payload_includes(payload_lookup_test)
link_payload_checksums(payload_lookup_test ${PAYLOAD_FILES})

add_wine_test(copier_test
  SOURCES ${TEST_PAYLOADS_DIR}/copier_test.cpp ${TEST_PAYLOADS_DIR}/copier_probe.cpp
  RC ${TEST_PAYLOADS_DIR}/payloads.rc ${TEST_PAYLOADS_DIR}/large_payload.rc DEPENDS copier_test_data)
copier_payload_includes(copier_test)

# The check beside the write: on a thread of its own for the large payload.
add_wine_test(copier_check_test
  SOURCES ${TEST_PAYLOADS_DIR}/copier_check_test.cpp ${TEST_PAYLOADS_DIR}/copier_probe.cpp
  RC ${TEST_PAYLOADS_DIR}/payloads.rc ${TEST_PAYLOADS_DIR}/large_payload.rc DEPENDS copier_test_data)
copier_payload_includes(copier_check_test)

add_wine_test(copier_fault_test
  SOURCES ${TEST_PAYLOADS_DIR}/copier_fault_test.cpp ${TEST_PAYLOADS_DIR}/copier_probe.cpp
  RC ${TEST_PAYLOADS_DIR}/payloads.rc DEPENDS copier_test_data copier_child)
copier_payload_includes(copier_fault_test)

# A real full disk: a 1 MiB tmpfs mapped as drive Q: in the build's prefix
# (needs root; without it the test skips, saying why).
add_wine_test(copier_full_disk_test
  SOURCES ${TEST_PAYLOADS_DIR}/copier_full_disk_test.cpp ${TEST_PAYLOADS_DIR}/copier_probe.cpp
  RC ${TEST_PAYLOADS_DIR}/payloads.rc ${TEST_PAYLOADS_DIR}/large_payload.rc DEPENDS copier_test_data)
copier_payload_includes(copier_full_disk_test)
add_test(NAME copier_full_disk_setup
  COMMAND bash ${TEST_PAYLOADS_DIR}/full_disk_drive.sh setup ${CMAKE_BINARY_DIR})
add_test(NAME copier_full_disk_cleanup
  COMMAND bash ${TEST_PAYLOADS_DIR}/full_disk_drive.sh cleanup ${CMAKE_BINARY_DIR})
set_tests_properties(copier_full_disk_setup PROPERTIES FIXTURES_SETUP copier_full_disk)
set_tests_properties(copier_full_disk_cleanup PROPERTIES FIXTURES_CLEANUP copier_full_disk)
set_tests_properties(copier_full_disk_test PROPERTIES FIXTURES_REQUIRED copier_full_disk
                     RESOURCE_LOCK fulldisk)
# The drive's mount point lives in the build folder, whose listing the dialog
# tests compare before and after: never both at once.
set_tests_properties(copier_full_disk_setup copier_full_disk_cleanup
                     PROPERTIES RESOURCE_LOCK builddir)


# Host-side: the build's checksums are the same with python3-crc32c and with
# the script's pure Python fallback (skipped, saying why, without the package).
add_test(NAME payload_checksum_script_test
  COMMAND ${PYTHON3} ${TEST_PAYLOADS_DIR}/checksum_script_test.py ${PAYLOAD_BUILD_DIR})
set_tests_properties(payload_checksum_script_test PROPERTIES SKIP_RETURN_CODE 77 LABELS host)
