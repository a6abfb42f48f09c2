# The transaction that puts both files in place together: preparation and
# pre-flight, commit, rollback and repair, the VirtualStore mirror, the
# folder lock.
# Copies of the targets in the user's VirtualStore mirror: part of the
# transaction. Run in the 64-bit prefix, as on the Windows that has them.
add_wine_test(virtual_store_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/transaction/virtual_store_test.cpp
  RC ${TEST_PAYLOADS_DIR}/payloads.rc LOCKS virtualstore DEPENDS copier_test_data)
copier_payload_includes(virtual_store_test)
# WIN64_PREFIX_ENV and the fixture: tests/CMakeLists.txt.
set_tests_properties(virtual_store_test PROPERTIES ENVIRONMENT "${WIN64_PREFIX_ENV}" FIXTURES_REQUIRED win64_prefix)

# Every step of a patch, failed, killed and rolled back in turn. The patches
# run in the test itself, and in the sweep's child for the kills.
add_executable(sweep_child ${CMAKE_CURRENT_LIST_DIR}/transaction/sweep_child.cpp ${CMAKE_CURRENT_LIST_DIR}/transaction/patch_driver.cpp
               ${CMAKE_CURRENT_LIST_DIR}/support/step_plan.cpp ${TEST_PAYLOADS_DIR}/payloads.rc)
target_link_libraries(sweep_child PRIVATE patchcore)
target_link_options(sweep_child PRIVATE -static)
set_target_properties(sweep_child PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${TEST_BIN_DIR})
target_include_directories(sweep_child PRIVATE ${CMAKE_SOURCE_DIR})
copier_payload_includes(sweep_child)
add_dependencies(sweep_child copier_test_data)
link_payload_checksums(sweep_child ${PAYLOAD_FILES})
add_wine_test(transaction_sweep_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/transaction/transaction_sweep_test.cpp ${CMAKE_CURRENT_LIST_DIR}/transaction/patch_driver.cpp
  RC ${TEST_PAYLOADS_DIR}/payloads.rc DEPENDS copier_test_data sweep_child)
copier_payload_includes(transaction_sweep_test)
link_payload_checksums(transaction_sweep_test ${PAYLOAD_FILES})

# Links and folders planted where the patch writes, and the folder swapped
# for a link; again on a 64-bit Windows, whose VirtualStore mirror of the
# 64-bit Program Files a 32-bit installer finds only through the variable
# Windows sets for it.
add_wine_test(planted_link_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/transaction/planted_link_test.cpp ${CMAKE_CURRENT_LIST_DIR}/transaction/patch_driver.cpp
  RC ${TEST_PAYLOADS_DIR}/payloads.rc DEPENDS copier_test_data)
copier_payload_includes(planted_link_test)
link_payload_checksums(planted_link_test ${PAYLOAD_FILES})
add_test(NAME planted_link_win64_test COMMAND planted_link_test)
set_tests_properties(planted_link_win64_test PROPERTIES ENVIRONMENT "${WIN64_PREFIX_ENV}"
                     FIXTURES_REQUIRED win64_prefix RESOURCE_LOCK virtualstore)

# One patch at a time per folder.
add_wine_test(folder_lock_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/transaction/folder_lock_test.cpp)
# The sweep once more on a 64-bit Windows, where the VirtualStore copies live.
add_test(NAME transaction_sweep_win64_test COMMAND transaction_sweep_test)
set_tests_properties(transaction_sweep_win64_test PROPERTIES ENVIRONMENT "${WIN64_PREFIX_ENV}"
                     FIXTURES_REQUIRED win64_prefix)
