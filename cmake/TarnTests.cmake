# The one way to add tests: tarn_add_tests() over a directory of test sources.
#
#   tarn_add_tests(<name> <dir> [QT] [DATA_FILE] [SCRIPTS]
#                  [LIBS <targets>...] [DEFINES <definitions>...]
#                  [DEPENDS <targets>...] [TIMEOUT <seconds>])
#
# Three kinds, one per framework:
#   (default)  GoogleTest: every *.cpp of dir is one program <name> with
#              gtest_main; each test case is its own ctest test.
#   QT         Qt Test, for tests that need an application object or drive
#              windows: each test_*.cpp of dir is a program <name>_<file>,
#              built with the support_*.cpp sources of dir into the calling
#              directory's tests/ folder; each program is one ctest test.
#              DATA_FILE copies the window data file WTARNWIN.DAT beside them.
#   SCRIPTS    each test_*.sh of dir is a ctest test <name>_<file>, run by
#              bash with the source directory as its argument.
# Sources are globbed, so new files join at the next build. LIBS are linked,
# DEFINES added to the definitions every test gets, DEPENDS built first (a
# program the tests run). Every test runs headless under a time limit:
# TIMEOUT seconds, or TARN_TEST_TIMEOUT (slow builds such as the sanitizer
# one raise it). Nothing is added when BUILD_TESTING is off.
set(TARN_TEST_TIMEOUT 120 CACHE STRING "Seconds each test may run before it fails")

function(tarn_add_tests name dir)
  if(NOT BUILD_TESTING)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 2 arg "QT;DATA_FILE;SCRIPTS" "TIMEOUT" "LIBS;DEFINES;DEPENDS")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "tarn_add_tests(${name}): unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT IS_ABSOLUTE "${dir}")
    set(dir ${CMAKE_SOURCE_DIR}/${dir})
  endif()
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT ${TARN_TEST_TIMEOUT})
  endif()
  set(properties ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT ${arg_TIMEOUT})

  if(arg_SCRIPTS)
    file(GLOB scripts CONFIGURE_DEPENDS ${dir}/test_*.sh)
    foreach(script IN LISTS scripts)
      get_filename_component(stem ${script} NAME_WE)
      add_test(NAME ${name}_${stem} COMMAND bash ${script} ${CMAKE_SOURCE_DIR})
      set_tests_properties(${name}_${stem} PROPERTIES ${properties})
    endforeach()
    return()
  endif()

  # What every test program may rely on: the project's headers and where the
  # sources, the test data, the examples and the build are.
  set(definitions
    TARN_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    TARN_BINARY_DIR="${CMAKE_BINARY_DIR}"
    TARN_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data"
    TARN_EXAMPLES_DIR="${CMAKE_SOURCE_DIR}/examples"
    ${arg_DEFINES})

  set(programs)
  if(arg_QT)
    set(output_dir ${CMAKE_CURRENT_BINARY_DIR}/tests)
    file(GLOB test_sources CONFIGURE_DEPENDS ${dir}/test_*.cpp)
    file(GLOB support_sources CONFIGURE_DEPENDS ${dir}/support_*.cpp)
    foreach(source IN LISTS test_sources)
      get_filename_component(stem ${source} NAME_WE)
      set(program ${name}_${stem})
      add_executable(${program} ${source} ${support_sources})
      set_target_properties(${program} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${output_dir} AUTOMOC ON)
      target_link_libraries(${program} PRIVATE ${arg_LIBS} Qt6::Test)
      add_test(NAME ${program} COMMAND ${program})
      set_tests_properties(${program} PROPERTIES ${properties})
      list(APPEND programs ${program})
    endforeach()
    if(arg_DATA_FILE AND programs)
      if(NOT COMMAND tarn_copy_data_file)
        message(FATAL_ERROR "tarn_add_tests(${name}): DATA_FILE needs the window layer (kit/) configured first")
      endif()
      tarn_copy_data_file(${output_dir} ${programs})
    endif()
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
    if(sources)
      add_executable(${name} ${sources})
      target_link_libraries(${name} PRIVATE ${arg_LIBS} GTest::gtest GTest::gtest_main)
      gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
      set(programs ${name})
    endif()
  endif()

  foreach(program IN LISTS programs)
    target_include_directories(${program} PRIVATE ${CMAKE_SOURCE_DIR} ${dir})
    target_compile_definitions(${program} PRIVATE ${definitions})
    if(arg_DEPENDS)
      add_dependencies(${program} ${arg_DEPENDS})
    endif()
  endforeach()
endfunction()
