# erp_add_gtest(NAME name [SERIAL] SOURCES ... LIBS ...)
# One GoogleTest executable; every test case becomes its own ctest entry. SERIAL: its tests
# run while no other test does.
find_package(GTest REQUIRED)
include(GoogleTest)

# Tests parameterised over the database engines exist only for the engines up when ctest
# runs (tests/support/engines.h). Test lists are therefore made when ctest runs, and made
# again when the engines of the environment differ from those of the last listing.
function(erp_engine_list_check)
  get_property(added DIRECTORY PROPERTY ERP_ENGINE_LIST_CHECK)
  if(added)
    return()
  endif()
  set_property(DIRECTORY PROPERTY ERP_ENGINE_LIST_CHECK TRUE)
  set(dir ${CMAKE_CURRENT_BINARY_DIR})
  file(WRITE ${dir}/erp_engine_list_check.cmake
"set(_erp_key \"\$ENV{ERP_TEST_PG_URL}|\$ENV{ERP_TEST_FB_URL}\")
set(_erp_old \"\")
if(EXISTS \"${dir}/erp_engines.stamp\")
  file(READ \"${dir}/erp_engines.stamp\" _erp_old)
endif()
if(NOT _erp_old STREQUAL _erp_key)
  file(GLOB _erp_lists \"${dir}/*_tests.cmake\")
  if(_erp_lists)
    file(REMOVE \${_erp_lists})
  endif()
  file(WRITE \"${dir}/erp_engines.stamp\" \"\${_erp_key}\")
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${dir}/erp_engine_list_check.cmake)
endfunction()

# MODULE_DIR: where the shell of the tests finds its modules (ERP_LIB_DIR); the screen's
# tests give lib/testing, the build of the module they link themselves.
function(erp_add_gtest)
  cmake_parse_arguments(T "SERIAL" "NAME;MODULE_DIR" "SOURCES;LIBS" ${ARGN})
  if(NOT T_MODULE_DIR)
    set(T_MODULE_DIR ${CMAKE_BINARY_DIR}/lib)
  endif()
  set(serial FALSE)
  if(T_SERIAL)
    set(serial TRUE)
  endif()
  erp_engine_list_check()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE erp_test_support GTest::gtest ${T_LIBS})
  gtest_discover_tests(${T_NAME}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    DISCOVERY_TIMEOUT 60
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ERP_BIN_DIR=${CMAKE_BINARY_DIR}/bin;ERP_LIB_DIR=${T_MODULE_DIR}"
               TIMEOUT 300
               RUN_SERIAL ${serial})
endfunction()
