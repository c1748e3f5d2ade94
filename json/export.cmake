# The record export: its own target, so vessa_json stays free of SQLite.
add_library(vessa_json_export STATIC ${CMAKE_CURRENT_LIST_DIR}/RecordExport.cpp)
target_link_libraries(vessa_json_export PUBLIC vessa_options vessa_json vessa_text vessa_data)
