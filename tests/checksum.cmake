# CRC-32C, the checksum that proves the payloads: each way it is computed.
add_wine_test(crc32c_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/util/crc32c_test.cpp)
