# The helper library, one unit per part: double-byte-aware search, folder
# and file helpers, open-file dialog, profile files, timed event queue.
add_wine_test(dbcs_search_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/helpers/dbcs_search_test.cpp)
# Folder and file helpers: existence checks, directory walk, folder browser,
# program folder.
add_wine_test(path_checks_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/helpers/path_checks_test.cpp)
add_wine_test(directory_path_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/helpers/directory_path_test.cpp)
add_wine_test(folder_browser_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/helpers/folder_browser_test.cpp GUI)
# A tiny program that prints what GetModuleDirectory gives it, so the test can
# start it under a real command line of its own making.
add_executable(module_directory_child ${CMAKE_CURRENT_LIST_DIR}/helpers/module_directory_child.cpp)
target_link_libraries(module_directory_child PRIVATE patchcore)
target_link_options(module_directory_child PRIVATE -static)
set_target_properties(module_directory_child PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${TEST_BIN_DIR})
add_wine_test(module_directory_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/helpers/module_directory_test.cpp
              DEPENDS module_directory_child)
add_wine_test(open_file_dialog_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/helpers/open_file_dialog_test.cpp GUI)
add_wine_test(profile_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/helpers/profile_test.cpp)
add_wine_test(timed_event_queue_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/helpers/timed_event_queue_test.cpp
              ${CMAKE_CURRENT_LIST_DIR}/support/counting/counting_allocator.cpp)
# The same tests with winmm disabled: the clock must fall back to GetTickCount.
add_test(NAME timed_event_queue_without_winmm_test
         COMMAND timed_event_queue_test --expect-no-winmm)
set_tests_properties(timed_event_queue_without_winmm_test PROPERTIES
  ENVIRONMENT "WINEDLLOVERRIDES=mscoree,mshtml,winmm=")
