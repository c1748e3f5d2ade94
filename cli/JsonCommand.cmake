# vessa-cli json: parse a file and write it compact or as a tree.
target_link_libraries(vessa-cli PRIVATE vessa_json)
