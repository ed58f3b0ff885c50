# quillet_package(NAME [FOLDERS sub...] DEPS dep...) builds src/NAME/*.cpp,
# and src/NAME/SUB/*.cpp for each folder named, into the static library
# quillet_NAME, with src/ as the include root.
function(quillet_package name)
  cmake_parse_arguments(ARG "" "" "FOLDERS;DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp)
  foreach(folder IN LISTS ARG_FOLDERS)
    file(GLOB more CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/${folder}/*.cpp)
    list(APPEND sources ${more})
  endforeach()
  if(NOT sources)
    set(sources ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(quillet_${name} STATIC ${sources})
  target_include_directories(quillet_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_BINARY_DIR}/generated)
  target_link_libraries(quillet_${name} PUBLIC ${ARG_DEPS})
endfunction()

# quillet_test(NAME DEPS dep...) builds tests/NAME/*_test.cpp into one test
# program and registers its cases with CTest. A package declared without a
# single test file stops the configuration: a misspelt or emptied folder
# must not pass as a green run. Only the Windows build, which leaves out the
# POSIX-only files, may end up with nothing to build for a package.
function(quillet_test name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*_test.cpp)
  if(NOT sources)
    message(FATAL_ERROR "quillet_test(${name}): the folder tests/${name} holds no *_test.cpp file")
  endif()
  if(WIN32)
    # Test files that need POSIX facilities (tests/CMakeLists.txt names them).
    foreach(source IN LISTS sources)
      file(RELATIVE_PATH relative ${CMAKE_CURRENT_SOURCE_DIR} ${source})
      if(relative IN_LIST QUILLET_POSIX_ONLY_TESTS)
        message(STATUS "Windows build: skipping the POSIX-only test file tests/${relative}")
        list(REMOVE_ITEM sources ${source})
      endif()
    endforeach()
  endif()
  if(NOT sources)
    message(STATUS "Windows build: every test file of tests/${name} is POSIX-only; no test program for it")
    return()
  endif()
  string(REPLACE "/" "_" target "test_${name}")
  add_executable(${target} ${sources})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} quillet_testsupport GTest::gtest GTest::gtest_main)
  if(CMAKE_CROSSCOMPILING)
    # Listing the cases needs the emulator: do it when CTest runs, not at build
    # time. Two cases of one program started at once may both list it and
    # read the other's half-written list, so the windows test preset runs one
    # case at a time. A program that crashes under Wine exits with status 0:
    # Wine's report of the crash fails the case.
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 DISCOVERY_MODE PRE_TEST
                         PROPERTIES TIMEOUT 300
                         FAIL_REGULAR_EXPRESSION "Unhandled exception|Unhandled page fault")
  else()
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
  endif()
endfunction()
