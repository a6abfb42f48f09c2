# The whole patch, end to end: the real installer driven from a separate
# test process (default folder, folder browser, faults), and its progress
# callback in isolation against the real dialog.
set(_patch ${CMAKE_CURRENT_LIST_DIR}/patch)

# The installer once more, built from the same sources and resource script
# but with a 64 MiB archive: one copy takes long enough that a test can
# catch it half done. Test-only; never installed anywhere.
set(PATCH_BIG_PAYLOAD_DIR ${CMAKE_BINARY_DIR}/tests/patch-big-payloads)
set(PATCH_BIG_PAYLOAD_FILES ${PATCH_BIG_PAYLOAD_DIR}/system.xp3 ${PATCH_BIG_PAYLOAD_DIR}/system.xp3.sig)
find_program(PATCH_PYTHON3 NAMES python3 REQUIRED)
add_custom_command(OUTPUT ${PATCH_BIG_PAYLOAD_FILES}
  COMMAND ${PATCH_PYTHON3} ${_patch}/make_big_archive.py ${PATCH_BIG_PAYLOAD_DIR}
          ${PAYLOAD_BUILD_DIR}/system.xp3.sig
  DEPENDS ${_patch}/make_big_archive.py VERBATIM)
add_custom_target(patch_big_payloads DEPENDS ${PATCH_BIG_PAYLOAD_FILES})
add_dependencies(patch_big_payloads payloads)
add_executable(patch_big WIN32 ${CMAKE_SOURCE_DIR}/dialog/main.cpp ${_patch}/patch_big.rc)
target_link_libraries(patch_big PRIVATE patchcore)
# Only the big payload folder: the resource script's "system.xp3" must not
# be found anywhere else.
target_include_directories(patch_big BEFORE PRIVATE ${PATCH_BIG_PAYLOAD_DIR})
set_source_files_properties(${_patch}/patch_big.rc PROPERTIES
  OBJECT_DEPENDS "${PATCH_BIG_PAYLOAD_FILES};${CMAKE_SOURCE_DIR}/res/patch.rc")
target_link_options(patch_big PRIVATE -static)
set_target_properties(patch_big PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${TEST_BIN_DIR})
add_dependencies(patch_big patch_big_payloads)
link_payload_checksums(patch_big ${PATCH_BIG_PAYLOAD_FILES})

# And once more with the real archive, a 64 MiB signature and a seam into
# the transaction (tests/patch/patch_seam.cpp): a patch can be failed or
# stopped at one exact step, or caught half way through its second file.
set(PATCH_SEAM_PAYLOAD_DIR ${CMAKE_BINARY_DIR}/tests/patch-seam-payloads)
set(PATCH_SEAM_PAYLOAD_FILES ${PATCH_SEAM_PAYLOAD_DIR}/system.xp3 ${PATCH_SEAM_PAYLOAD_DIR}/system.xp3.sig)
add_custom_command(OUTPUT ${PATCH_SEAM_PAYLOAD_FILES}
  COMMAND ${PATCH_PYTHON3} ${_patch}/make_big_archive.py --big-signature ${PATCH_SEAM_PAYLOAD_DIR}
          ${PAYLOAD_BUILD_DIR}/system.xp3
  DEPENDS ${_patch}/make_big_archive.py ${PAYLOAD_BUILD_DIR}/system.xp3 VERBATIM)
add_custom_target(patch_seam_payloads DEPENDS ${PATCH_SEAM_PAYLOAD_FILES})
add_dependencies(patch_seam_payloads payloads)
set(PATCH_SEAM_SOURCES ${_patch}/patch_seam.cpp ${CMAKE_CURRENT_LIST_DIR}/support/step_plan.cpp
    ${CMAKE_CURRENT_LIST_DIR}/support/wait_scale.cpp)
add_executable(patch_seam WIN32 ${PATCH_SEAM_SOURCES} ${_patch}/patch_seam.rc)
target_link_libraries(patch_seam PRIVATE patchcore)
target_include_directories(patch_seam BEFORE PRIVATE ${PATCH_SEAM_PAYLOAD_DIR})
set_source_files_properties(${_patch}/patch_seam.rc PROPERTIES
  OBJECT_DEPENDS "${PATCH_SEAM_PAYLOAD_FILES};${CMAKE_SOURCE_DIR}/res/patch.rc")
target_link_options(patch_seam PRIVATE -static)
set_target_properties(patch_seam PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${TEST_BIN_DIR})
add_dependencies(patch_seam patch_seam_payloads)
link_payload_checksums(patch_seam ${PATCH_SEAM_PAYLOAD_FILES})

# The seam once more with the installer's own payloads: a patch under a step
# plan as quick as the real one, for the tests that patch once per step.
add_executable(patch_sweep WIN32 ${PATCH_SEAM_SOURCES} ${CMAKE_SOURCE_DIR}/res/patch.rc)
target_link_libraries(patch_sweep PRIVATE patchcore)
target_include_directories(patch_sweep PRIVATE ${PAYLOAD_BUILD_DIR})
target_link_options(patch_sweep PRIVATE -static)
set_target_properties(patch_sweep PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${TEST_BIN_DIR})
add_dependencies(patch_sweep payloads)
link_payload_checksums(patch_sweep ${PAYLOAD_FILES})

add_wine_test(patch_test SOURCES ${_patch}/patch_test.cpp ${_patch}/installer_session.cpp
              GUI LOCKS installdir DEPENDS patch)
add_wine_test(patch_fault_test SOURCES ${_patch}/patch_fault_test.cpp ${_patch}/installer_session.cpp
              GUI LOCKS installdir DEPENDS patch patch_big)
# Copies of patch.exe with a byte of one payload changed.
add_wine_test(patch_damaged_test SOURCES ${_patch}/patch_damaged_test.cpp ${_patch}/installer_session.cpp
              GUI LOCKS installdir DEPENDS patch)
add_wine_test(patch_transaction_test SOURCES ${_patch}/patch_transaction_test.cpp ${_patch}/installer_session.cpp
              GUI LOCKS installdir fulldisk DEPENDS patch patch_big patch_seam)
# Its no-room case uses the 1 MiB drive Q: of the copier's full-disk test.
set_tests_properties(patch_transaction_test PROPERTIES FIXTURES_REQUIRED copier_full_disk)

# Drive P: for the drive-root case of patch_test.
add_test(NAME patch_drive_setup COMMAND bash ${_patch}/drive_root.sh setup ${CMAKE_BINARY_DIR})
add_test(NAME patch_drive_cleanup COMMAND bash ${_patch}/drive_root.sh cleanup ${CMAKE_BINARY_DIR})
set_tests_properties(patch_drive_setup PROPERTIES FIXTURES_SETUP patch_drive)
set_tests_properties(patch_drive_cleanup PROPERTIES FIXTURES_CLEANUP patch_drive)
set_tests_properties(patch_test PROPERTIES FIXTURES_REQUIRED patch_drive)

# In-process: the dialog from the installer's own resource script.
add_wine_test(on_progress_test SOURCES ${_patch}/on_progress_test.cpp
              RC ${CMAKE_SOURCE_DIR}/res/patch.rc GUI DEPENDS payloads)
target_include_directories(on_progress_test PRIVATE ${PAYLOAD_BUILD_DIR})
link_payload_checksums(on_progress_test ${PAYLOAD_FILES})
set_property(SOURCE ${CMAKE_SOURCE_DIR}/res/patch.rc APPEND PROPERTY OBJECT_DEPENDS ${PAYLOAD_FILES})



add_wine_test(patch_code_page_test SOURCES ${_patch}/patch_code_page_test.cpp ${_patch}/installer_session.cpp
              GUI DEPENDS patch patch_big)
set_tests_properties(patch_code_page_test PROPERTIES ENVIRONMENT "${CP1252_PREFIX_ENV}" FIXTURES_REQUIRED cp1252_prefix)

add_wine_test(patch_win64_test SOURCES ${_patch}/patch_win64_test.cpp ${_patch}/installer_session.cpp
              GUI LOCKS virtualstore DEPENDS patch patch_seam)
# tests/transaction.cmake runs virtual_store_test there too.
set_tests_properties(patch_win64_test PROPERTIES ENVIRONMENT "${WIN64_PREFIX_ENV}" FIXTURES_REQUIRED win64_prefix)

# The close box at every step of a patch and at moments spread over one. The
# test also patches in-process (tests/transaction/patch_driver.h), so it embeds
# the installer's resources.
add_wine_test(patch_close_test SOURCES ${_patch}/patch_close_test.cpp ${_patch}/installer_session.cpp
              ${CMAKE_CURRENT_LIST_DIR}/transaction/patch_driver.cpp RC ${CMAKE_SOURCE_DIR}/res/patch.rc
              GUI LOCKS installdir DEPENDS patch patch_seam patch_sweep)
target_include_directories(patch_close_test PRIVATE ${PAYLOAD_BUILD_DIR})
link_payload_checksums(patch_close_test ${PAYLOAD_FILES})

# Links planted in the game's folder, and a game folder that is a link.
add_wine_test(patch_link_test SOURCES ${_patch}/patch_link_test.cpp ${_patch}/installer_session.cpp
              GUI LOCKS installdir DEPENDS patch)

# Two copies of the installer at once on the same folder.
add_wine_test(patch_two_copies_test SOURCES ${_patch}/patch_two_copies_test.cpp ${_patch}/installer_session.cpp
              GUI LOCKS installdir DEPENDS patch patch_sweep)

# The whole patch with the game found where Windows records it.
add_wine_test(patch_recorded_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/patch/patch_recorded_test.cpp
              ${CMAKE_CURRENT_SOURCE_DIR}/patch/installer_session.cpp GUI LOCKS installdir
              DEPENDS patch patch_sweep)
set_tests_properties(patch_recorded_test PROPERTIES FIXTURES_REQUIRED lookup_drives)
# A shortcut and uninstall entries in the 64-bit prefix (where a 32-bit
# game's entry is in the 32-bit view, WOW6432Node) and in the code page 1252
# one.
add_test(NAME patch_recorded_win64_test COMMAND patch_recorded_test
         "--gtest_filter=Routes/PatchRecordedRoute.*/StartMenuForAllUsers:Routes/PatchRecordedRoute.*/UninstallEntry*")
set_tests_properties(patch_recorded_win64_test PROPERTIES ENVIRONMENT "${WIN64_PREFIX_ENV}"
                     FIXTURES_REQUIRED win64_prefix RESOURCE_LOCK desktop)
add_test(NAME patch_recorded_cp1252_test COMMAND patch_recorded_test
         "--gtest_filter=Routes/PatchRecordedRoute.*/StartMenuForAllUsers:Routes/PatchRecordedRoute.*/UninstallEntry32")
set_tests_properties(patch_recorded_cp1252_test PROPERTIES ENVIRONMENT "${CP1252_PREFIX_ENV}"
                     FIXTURES_REQUIRED cp1252_prefix RESOURCE_LOCK desktop)
