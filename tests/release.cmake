# Release: patch.exe is reproducible, and make sign's signed copy
# (Authenticode, SHA256SUMS) verifies and is still the same installer with
# the same three resources.
set(_release ${CMAKE_CURRENT_LIST_DIR}/release)
# The tests labelled host run no 32-bit code: where the machine has no 32-bit
# x86 support, scripts/test.sh runs them on the host at full speed and only
# the rest in the emulated machine.

# Host-side: builds patch.exe twice in temporary folders.
add_test(NAME release_reproducible_test
         COMMAND bash ${_release}/reproducible_build.sh ${CMAKE_SOURCE_DIR})
set_tests_properties(release_reproducible_test PROPERTIES PROCESSORS 2 LABELS host)
# Host-side: a fresh copy's make builds patch.exe alone, from the build's
# packages only.
add_test(NAME release_light_build_test
         COMMAND bash ${_release}/light_build.sh ${CMAKE_SOURCE_DIR})
set_tests_properties(release_light_build_test PROPERTIES PROCESSORS 2 LABELS host)

# Host-side: make sign with throwaway certificates; the signed release it leaves in
# tests/signed-release is what the two Wine tests below run and read.
set(SIGNED_RELEASE signed-release)
add_test(NAME release_sign_test
         COMMAND bash ${_release}/sign_test.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}
                 ${TEST_BIN_DIR}/${SIGNED_RELEASE} "${PAYLOAD_DIR}")
add_test(NAME release_sign_cleanup COMMAND ${CMAKE_COMMAND} -E rm -rf ${TEST_BIN_DIR}/${SIGNED_RELEASE})
set_tests_properties(release_sign_test PROPERTIES FIXTURES_SETUP signed_release LABELS host)
set_tests_properties(release_sign_cleanup PROPERTIES FIXTURES_CLEANUP signed_release)

add_wine_test(signed_patch_test SOURCES ${_release}/signed_patch_test.cpp
              ${CMAKE_CURRENT_LIST_DIR}/patch/installer_session.cpp
              GUI LOCKS installdir DEPENDS patch)
# The resource tests of patch.exe, run on the signed copy.
add_wine_test(signed_resources_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/dialog/resources_test.cpp DEPENDS patch)
if(NOT PAYLOAD_DIR)
  target_compile_definitions(signed_resources_test PRIVATE SAMPLE_PAYLOADS=1)
endif()
target_compile_definitions(signed_patch_test PRIVATE RELEASE_UNDER_TEST="${SIGNED_RELEASE}")
target_compile_definitions(signed_resources_test PRIVATE RELEASE_UNDER_TEST="${SIGNED_RELEASE}")
set_tests_properties(signed_patch_test signed_resources_test PROPERTIES FIXTURES_REQUIRED signed_release)

# Host-side: the build refuses payloads over the limit patch.exe can carry
# and takes a pair at it (sparse files; patch.exe is not built).
add_test(NAME payload_limit_test
         COMMAND bash ${_release}/payload_limit_test.sh ${CMAKE_SOURCE_DIR} ${PAYLOAD_LIMIT_BYTES})
set_tests_properties(payload_limit_test PROPERTIES LABELS host)
