find_package(SQLite3 REQUIRED)
vessa_add_test(vessa_data_tests
  SOURCES RecordsetTest.cpp
  LIBS vessa_data SQLite::SQLite3)
