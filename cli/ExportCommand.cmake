# vessa-cli export: the record export over the SQLite data layer (in vessa-cli-net).
target_sources(vessa-cli-net PRIVATE ${CMAKE_CURRENT_LIST_DIR}/ExportCommand.cpp)
target_link_libraries(vessa-cli-net PRIVATE vessa_json_export vessa_data)
