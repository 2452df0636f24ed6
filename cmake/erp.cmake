# erp_add_gtest(NAME name SOURCES ... LIBS ...)
# One GoogleTest executable; every test case becomes its own ctest entry.
find_package(GTest REQUIRED)
include(GoogleTest)

function(erp_add_gtest)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE erp_test_support GTest::gtest ${T_LIBS})
  gtest_discover_tests(${T_NAME}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    DISCOVERY_TIMEOUT 60
    # Listed when ctest runs, not at build time: tests parameterised over the database
    # engines exist only for the engines running then (scripts/test).
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ERP_BIN_DIR=${CMAKE_BINARY_DIR}/bin;ERP_LIB_DIR=${CMAKE_BINARY_DIR}/lib"
               TIMEOUT 300)
endfunction()
