# The end-to-end run of the batch window under Xvfb (tools/e2e-batch.sh).
if(VESSA_BUILD_GUI AND TARGET vessa)
  add_test(NAME window_e2e_batch
           COMMAND bash ${PROJECT_SOURCE_DIR}/tools/e2e-batch.sh $<TARGET_FILE:vessa>
                   ${CMAKE_CURRENT_BINARY_DIR}/e2e-batch)
  set_tests_properties(window_e2e_batch PROPERTIES TIMEOUT 240 ENVIRONMENT "QT_QPA_PLATFORM=xcb")
endif()

# `vessa --batch -` on the offscreen platform: the links of standard input become rows,
# and the report comes once every row is done.
if(VESSA_BUILD_GUI AND TARGET vessa)
  add_test(NAME vessa_batch_option
           COMMAND bash -c "set -o pipefail; printf 'http://share1.example.com/file/vessademo1\\nvessademo2  unknown1\\n' | \"$0\" --demo --batch - --batch-report | tee /dev/stderr | grep -x 'batch-failed 1' >/dev/null && \"$0\" --demo --batch /dev/null --batch-report | grep -x 'batch-rows 0' >/dev/null"
                   $<TARGET_FILE:vessa>)
  set_tests_properties(vessa_batch_option PROPERTIES TIMEOUT 60 ENVIRONMENT "QT_QPA_PLATFORM=offscreen;XDG_CONFIG_HOME=${CMAKE_CURRENT_BINARY_DIR}/no-settings")
endif()
