# The dialog and its sequence: the failure box's texts, built without any
# window; the installer's resources; its dialog driven from outside as a
# person would.
add_wine_test(failure_message_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/dialog/failure_message_test.cpp)
add_wine_test(resources_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/dialog/resources_test.cpp DEPENDS patch)
if(NOT PAYLOAD_DIR)
  # The sizes and markers of the generated samples are checked only then.
  target_compile_definitions(resources_test PRIVATE SAMPLE_PAYLOADS=1)
endif()
add_wine_test(dialog_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/dialog/dialog_test.cpp
              GUI LOCKS installdir builddir DEPENDS patch)
