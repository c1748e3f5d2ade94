# Automation objects and the download manager's agent against a real aria2c.
vessa_add_test(vessa_agents_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/AutomationTest.cpp ${CMAKE_CURRENT_LIST_DIR}/Aria2AgentTest.cpp
  LIBS vessa_platform)
