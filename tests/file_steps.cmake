# The file steps the copier and the transaction share.
# The transaction's wait for a file held for a moment or for good; the
# payloads are the installer's own.
add_wine_test(lock_wait_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/file_steps/lock_wait_test.cpp
  RC ${TEST_PAYLOADS_DIR}/payloads.rc DEPENDS copier_test_data)
copier_payload_includes(lock_wait_test)

