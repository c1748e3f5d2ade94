# The batch rows (core) and the batch window on the offscreen platform, against the
# stand-in service and a real aria2c.
vessa_add_test(vessa_batch_rows_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/BatchRowsTest.cpp
  LIBS vessa_batchrows vessa_standin)
if(TARGET vessa-cli)
  add_dependencies(vessa_batch_rows_tests vessa-cli)
endif()
if(VESSA_BUILD_GUI)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  vessa_add_test(vessa_batch_window_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/BatchWindowTest.cpp
    LIBS vessa_batch vessa_standin Qt6::Test)
endif()
