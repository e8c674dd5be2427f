# qv_module(<name> DIRS <folders under src/> DEPS <targets>)
# Globs the .cpp/.h files of each folder (not recursive) into one static library.
# A folder without sources yet still gives a target, so dependants configure.
function(qv_module name)
  cmake_parse_arguments(M "" "" "DIRS;DEPS" ${ARGN})
  set(sources)
  foreach(dir IN LISTS M_DIRS)
    file(GLOB found CONFIGURE_DEPENDS
         "${PROJECT_SOURCE_DIR}/src/${dir}/*.cpp"
         "${PROJECT_SOURCE_DIR}/src/${dir}/*.h")
    list(APPEND sources ${found})
  endforeach()
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  if(NOT sources)
    set(stub "${CMAKE_CURRENT_BINARY_DIR}/stubs/${name}.cpp")
    file(WRITE "${stub}" "// no sources yet\n")
    set(sources "${stub}")
  endif()
  set(headers)
  foreach(dir IN LISTS M_DIRS)
    file(GLOB found CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/src/${dir}/*.h")
    list(APPEND headers ${found})
  endforeach()
  add_library(${name} STATIC ${sources} ${headers})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(${name} PUBLIC ${M_DEPS})
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
endfunction()

# qv_test(<name> DIRS <folders under tests/> DEPS <targets> [UI] [LABELS ...] [LOCKS ...])
# One GoogleTest executable per folder; cases are discovered when ctest runs,
# so discovery happens inside the test session (D-Bus, offscreen display).
# UI: a QApplication main and the screens' test support instead of the core main.
function(qv_test name)
  cmake_parse_arguments(T "UI" "" "DIRS;DEPS;LABELS;LOCKS" ${ARGN})
  set(sources)
  foreach(dir IN LISTS T_DIRS)
    file(GLOB found CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/tests/${dir}/*.cpp")
    list(APPEND sources ${found})
  endforeach()
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  if(T_UI)
    target_link_libraries(${name} PRIVATE qv_ui_test_support ${T_DEPS})
  else()
    target_link_libraries(${name} PRIVATE qv_test_main ${T_DEPS})
  endif()
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/tests")
  # A test that skips says why (GTEST_SKIP) and counts as skipped, not passed.
  set(props TIMEOUT 300 ENVIRONMENT "QT_QPA_PLATFORM=offscreen" SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
  if(T_LABELS)
    list(APPEND props LABELS "${T_LABELS}")
  endif()
  # Tests that share one outside resource (the app's own keyring entries) run one at a time.
  if(T_LOCKS)
    list(APPEND props RESOURCE_LOCK "${T_LOCKS}")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${props})
endfunction()
