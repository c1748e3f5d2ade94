# vessa-cli export: the record export over the SQLite data layer.
target_link_libraries(vessa-cli PRIVATE vessa_json_export vessa_data)
