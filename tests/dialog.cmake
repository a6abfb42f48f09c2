# The dialog and its sequence: the failure box's texts, built without any
# window; the installer's resources; its start in-process; its dialog driven
# from outside as a person would.
add_wine_test(failure_message_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/dialog/failure_message_test.cpp)
add_wine_test(resources_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/dialog/resources_test.cpp DEPENDS patch)
if(NOT PAYLOAD_DIR)
  # The sizes and markers of the generated samples are checked only then.
  target_compile_definitions(resources_test PRIVATE SAMPLE_PAYLOADS=1)
endif()
# In-process: the installer's start, with the dialog from its own resource
# script.
add_wine_test(installer_start_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/dialog/installer_start_test.cpp
              RC ${CMAKE_SOURCE_DIR}/res/patch.rc GUI DEPENDS payloads)
target_include_directories(installer_start_test PRIVATE ${PAYLOAD_BUILD_DIR})
link_payload_checksums(installer_start_test ${PAYLOAD_FILES})
# Its DPI rows set HKCU's LogPixels for the programs they start and put it
# back: the desktop lock keeps every other test that shows a window (the
# only ones that measure or draw text) from starting meanwhile.
add_wine_test(dialog_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/dialog/dialog_test.cpp
              GUI LOCKS installdir builddir DEPENDS patch)
