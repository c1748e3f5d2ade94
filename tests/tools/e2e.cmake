# The end-to-end run of the real window under Xvfb (tools/e2e-window.sh).
if(VESSA_BUILD_GUI AND TARGET vessa)
  add_test(NAME window_e2e
           COMMAND bash ${PROJECT_SOURCE_DIR}/tools/e2e-window.sh $<TARGET_FILE:vessa>
                   ${CMAKE_CURRENT_BINARY_DIR}/e2e-window)
  set_tests_properties(window_e2e PROPERTIES TIMEOUT 240 ENVIRONMENT "QT_QPA_PLATFORM=xcb")
endif()
