# vessa-cli script: the interpreter with dialogs on the terminal (in-process).
target_sources(vessa-cli PRIVATE ${CMAKE_CURRENT_LIST_DIR}/ScriptCommand.cpp)
target_link_libraries(vessa-cli PRIVATE vessa_script vessa_json)
