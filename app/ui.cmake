# Around the main window: writing the settings file (core), the settings dialog, the About
# box, languages (the .ts files of app/translations built into .qm) and the window's
# context menu, first run, accessibility and keys (Qt).
add_library(vessa_settings_file STATIC
  ${CMAKE_CURRENT_LIST_DIR}/SettingsFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SettingsFile.h)
target_link_libraries(vessa_settings_file PUBLIC vessa_options vessa_workflow vessa_json vessa_text)

if(VESSA_BUILD_GUI)
  find_package(Qt6 REQUIRED COMPONENTS Widgets LinguistTools)
  add_library(vessa_ui STATIC
    ${CMAKE_CURRENT_LIST_DIR}/SettingsDialog.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SettingsDialog.h
    ${CMAKE_CURRENT_LIST_DIR}/AboutBox.cpp
    ${CMAKE_CURRENT_LIST_DIR}/AboutBox.h
    ${CMAKE_CURRENT_LIST_DIR}/Languages.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Languages.h
    ${CMAKE_CURRENT_LIST_DIR}/WindowExtras.cpp
    ${CMAKE_CURRENT_LIST_DIR}/WindowExtras.h)
  set_target_properties(vessa_ui PROPERTIES AUTOMOC ON)
  target_compile_definitions(vessa_ui PRIVATE VESSA_VERSION="${PROJECT_VERSION}")
  target_link_libraries(vessa_ui PUBLIC vessa_options vessa_window vessa_settings_file vessa_workflow
                                        vessa_net vessa_internet vessa_aria2 vessa_forms Qt6::Widgets)
  qt_add_translations(vessa_ui
    TS_FILES ${CMAKE_CURRENT_LIST_DIR}/translations/vessa_en.ts
    RESOURCE_PREFIX /i18n
    LUPDATE_OPTIONS -no-obsolete -locations none)
endif()
