# The installer's Windows layer: code pages, CRC-32C, system libraries,
# shortcuts.
# The toolchain turns UTF-8 literals into Shift-JIS.
add_wine_test(charset_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/win32/charset_test.cpp)
# Shift-JIS to UTF-16 and back at the platform boundary, code page 932 by
# name; once more where the system's code page is not 932.
add_wine_test(sjis_text_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/win32/sjis_text_test.cpp)
add_test(NAME sjis_text_cp1252_test COMMAND sjis_text_test)
set_tests_properties(sjis_text_cp1252_test PROPERTIES ENVIRONMENT "${CP1252_PREFIX_ENV}" FIXTURES_REQUIRED cp1252_prefix)
# CRC-32C, the checksum that proves the payloads: each way it is computed.
add_wine_test(crc32c_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/win32/crc32c_test.cpp)
# System DLLs by full path.
add_wine_test(system_library_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/win32/system_library_test.cpp)
# A shortcut's stored target, also where the code page is not 932.
add_wine_test(shortcut_target_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/win32/shortcut_target_test.cpp)
add_test(NAME shortcut_target_cp1252_test COMMAND shortcut_target_test)
set_tests_properties(shortcut_target_cp1252_test PROPERTIES ENVIRONMENT "${CP1252_PREFIX_ENV}"
                     FIXTURES_REQUIRED cp1252_prefix)
# Paths compared as the file system compares names.
add_wine_test(paths_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/win32/paths_test.cpp)
