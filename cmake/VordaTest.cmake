include(GoogleTest)
find_package(GTest REQUIRED)

# vorda_add_test(<name> [UI] SOURCES ... [LIBS ...])
# One program per feature or layer; core programs link only vorda_core, so no
# widget can creep into core. UI programs get a QApplication.
function(vorda_add_test name)
  cmake_parse_arguments(T "UI" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  if(T_UI)
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/test_main_ui.cpp)
    target_link_libraries(${name} PRIVATE vorda_ui Qt6::Test)
  else()
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/test_main_core.cpp)
    target_link_libraries(${name} PRIVATE vorda_core)
  endif()
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE vorda_test_support GTest::gtest ${T_LIBS})
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LANG=C.UTF-8;VORDA_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
    TIMEOUT 300)
endfunction()
