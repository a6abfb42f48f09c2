# make demo: starts patch.exe under a private X server, screenshots it and
# closes it again (scripts/demo.sh). Not a test, so CTest does not run it.
add_executable(demo_driver ${CMAKE_CURRENT_LIST_DIR}/demo/demo_driver.cpp)
target_link_libraries(demo_driver PRIVATE testsupport patchcore)
target_link_options(demo_driver PRIVATE -static)
set_target_properties(demo_driver PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${TEST_BIN_DIR})
add_dependencies(demo_driver patch)
