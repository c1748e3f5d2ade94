# vessa-cli resolve: the pick-code query and the workflow's logic, with the stand-in
# service for --demo.
target_sources(vessa-cli PRIVATE ${CMAKE_CURRENT_LIST_DIR}/TerminalDialogs.cpp)
target_link_libraries(vessa-cli PRIVATE vessa_workflow vessa_net vessa_json vessa_standin)
