# Automation objects and the download manager's agent against a real aria2c; one case
# runs vessa-cli resolve --send.
vessa_add_test(vessa_agents_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/AutomationTest.cpp ${CMAKE_CURRENT_LIST_DIR}/Aria2AgentTest.cpp
  LIBS vessa_platform)
if(TARGET vessa-cli)
  add_dependencies(vessa_agents_tests vessa-cli)
endif()
