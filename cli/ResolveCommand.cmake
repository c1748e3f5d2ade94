# vessa-cli resolve: the pick-code query and the workflow's logic, with the stand-in
# service for --demo (in vessa-cli-net).
target_sources(vessa-cli-net PRIVATE ${CMAKE_CURRENT_LIST_DIR}/ResolveCommand.cpp)
target_link_libraries(vessa-cli-net PRIVATE vessa_workflow vessa_batchrows vessa_aria2 vessa_net vessa_json vessa_standin Threads::Threads)
