# vessa-cli json: parse JSON values and write them compact or as a tree (in-process).
target_sources(vessa-cli PRIVATE ${CMAKE_CURRENT_LIST_DIR}/JsonCommand.cpp)
target_link_libraries(vessa-cli PRIVATE vessa_json)
