# The end-to-end run of the batch window under Xvfb (tools/e2e-batch.sh).
if(VESSA_BUILD_GUI AND TARGET vessa)
  add_test(NAME window_e2e_batch
           COMMAND bash ${PROJECT_SOURCE_DIR}/tools/e2e-batch.sh $<TARGET_FILE:vessa>
                   ${CMAKE_CURRENT_BINARY_DIR}/e2e-batch)
  set_tests_properties(window_e2e_batch PROPERTIES TIMEOUT 240 ENVIRONMENT "QT_QPA_PLATFORM=xcb")
endif()
