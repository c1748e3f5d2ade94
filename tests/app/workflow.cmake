# The workflow's logic and the settings.
vessa_add_test(vessa_workflow_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/WorkflowTest.cpp ${CMAKE_CURRENT_LIST_DIR}/SettingsTest.cpp
  LIBS vessa_workflow vessa_json vessa_text)
