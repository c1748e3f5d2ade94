# Writing the settings file (core); the settings dialog, languages and the window's
# extras (context menu, first run, accessibility, keys) on the offscreen platform.
vessa_add_test(vessa_settings_file_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SettingsFileTest.cpp
  LIBS vessa_settings_file)

if(VESSA_BUILD_GUI)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  vessa_add_test(vessa_ui_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/SettingsDialogTest.cpp ${CMAKE_CURRENT_LIST_DIR}/WindowExtrasTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/LanguagesTest.cpp
    LIBS vessa_ui vessa_standin Qt6::Test Threads::Threads)
  target_compile_definitions(vessa_ui_tests PRIVATE VESSA_VERSION="${PROJECT_VERSION}")
endif()
