# The workflow's logic and the settings.
vessa_add_test(vessa_workflow_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/WorkflowTest.cpp ${CMAKE_CURRENT_LIST_DIR}/SettingsTest.cpp
  LIBS vessa_workflow vessa_json vessa_text)

vessa_add_test(vessa_resolver_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ResolverTest.cpp
  LIBS vessa_workflow vessa_standin vessa_net vessa_internet vessa_text)
