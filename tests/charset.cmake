# The toolchain turns UTF-8 literals into Shift-JIS.
add_wine_test(charset_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/app/charset_test.cpp)
# Shift-JIS to UTF-16 and back at the platform boundary, code page 932 by name.
add_wine_test(sjis_text_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/util/sjis_text_test.cpp)
