# Finding the game where Windows records it: the uninstall and App Paths
# entries, the look-up of the recorded folders. Every one of them makes
# shortcuts and registry entries that the installer of another test would
# find, so they hold the lock of the installation folder, and "desktop" as
# well: the current user's desktop of every prefix is the same folder of the
# host.
# The uninstall and App Paths entries' walk, in a registry of its own; again
# in the 64-bit prefix, where HKLM has two views.
add_wine_test(registry_records_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/game_folder/registry_records_test.cpp)
add_test(NAME registry_records_win64_test COMMAND registry_records_test)
set_tests_properties(registry_records_win64_test PROPERTIES ENVIRONMENT "${WIN64_PREFIX_ENV}"
                     FIXTURES_REQUIRED win64_prefix)
add_wine_test(recorded_folders_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/game_folder/recorded_folders_test.cpp
              LOCKS installdir desktop)
# Drives J: and K: (one folder), N: (network) and R: (disc) for its drive
# tests (tests/game_folder/lookup_drives.sh).
add_test(NAME lookup_drives_setup COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/game_folder/lookup_drives.sh setup ${CMAKE_BINARY_DIR})
add_test(NAME lookup_drives_cleanup
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/game_folder/lookup_drives.sh cleanup ${CMAKE_BINARY_DIR})
set_tests_properties(lookup_drives_setup PROPERTIES FIXTURES_SETUP lookup_drives)
set_tests_properties(lookup_drives_cleanup PROPERTIES FIXTURES_CLEANUP lookup_drives)
set_tests_properties(recorded_folders_test PROPERTIES FIXTURES_REQUIRED lookup_drives)
# Again in the 64-bit prefix (two registry views) and the code page 1252
# one (conversions through code page 932 only), which have no such drives.
add_test(NAME recorded_folders_win64_test COMMAND recorded_folders_test "--gtest_filter=-RecordedDrivesTest.*")
set_tests_properties(recorded_folders_win64_test PROPERTIES ENVIRONMENT "${WIN64_PREFIX_ENV}"
                     FIXTURES_REQUIRED win64_prefix RESOURCE_LOCK desktop)
add_test(NAME recorded_folders_cp1252_test COMMAND recorded_folders_test "--gtest_filter=-RecordedDrivesTest.*")
set_tests_properties(recorded_folders_cp1252_test PROPERTIES ENVIRONMENT "${CP1252_PREFIX_ENV}"
                     FIXTURES_REQUIRED cp1252_prefix RESOURCE_LOCK desktop)
