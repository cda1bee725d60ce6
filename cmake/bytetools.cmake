# Helpers that keep each folder's CMakeLists.txt to a line or two. Sources are
# globbed (with CONFIGURE_DEPENDS), so adding a file needs no CMake edit.

set(BYTETOOLS_FUZZ_REPLAY_MAIN ${CMAKE_SOURCE_DIR}/cmake/fuzz_replay_main.cpp)

# Independent implementations that a folder's fuzz targets compare the
# libraries against: zlib's inflate, wimlib's LZX and XPRESS codecs,
# libgcrypt's Serpent and OpenSSL's MD5. Only the fuzz targets and their
# replay drivers link them; libraries and programs never do.
if(BYTETOOLS_FUZZ OR BYTETOOLS_TESTS)
  find_path(BYTETOOLS_WIMLIB_INCLUDE_DIR wimlib.h)
  find_library(BYTETOOLS_WIMLIB_LIBRARY wim)
  find_path(BYTETOOLS_GCRYPT_INCLUDE_DIR gcrypt.h)
  find_library(BYTETOOLS_GCRYPT_LIBRARY gcrypt)
  if(NOT BYTETOOLS_WIMLIB_INCLUDE_DIR OR NOT BYTETOOLS_WIMLIB_LIBRARY
     OR NOT BYTETOOLS_GCRYPT_INCLUDE_DIR OR NOT BYTETOOLS_GCRYPT_LIBRARY)
    message(FATAL_ERROR "The fuzz targets need wimlib and libgcrypt (libwim-dev, libgcrypt20-dev): run scripts/setup")
  endif()
  add_library(bytetools_oracle_wimlib INTERFACE)
  target_include_directories(bytetools_oracle_wimlib INTERFACE ${BYTETOOLS_WIMLIB_INCLUDE_DIR})
  target_link_libraries(bytetools_oracle_wimlib INTERFACE ${BYTETOOLS_WIMLIB_LIBRARY})
  add_library(bytetools_oracle_gcrypt INTERFACE)
  target_include_directories(bytetools_oracle_gcrypt INTERFACE ${BYTETOOLS_GCRYPT_INCLUDE_DIR})
  target_link_libraries(bytetools_oracle_gcrypt INTERFACE ${BYTETOOLS_GCRYPT_LIBRARY})

  set(BYTETOOLS_FUZZ_ORACLES_compression ZLIB::ZLIB bytetools_oracle_wimlib)
  set(BYTETOOLS_FUZZ_ORACLES_cipher bytetools_oracle_gcrypt)
  set(BYTETOOLS_FUZZ_ORACLES_checksums ZLIB::ZLIB OpenSSL::Crypto)
endif()
set(BYTETOOLS_E2E_RUNNER ${CMAKE_SOURCE_DIR}/tests/e2e/run.py)

# Sanitizer settings for everything ctest starts: huge allocations that a test
# provokes on purpose must return null instead of aborting the process.
set(BYTETOOLS_TEST_ENVIRONMENT
  "ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=1:abort_on_error=0"
  "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")

# bytetools_library(<folder name> [LINKS <targets>...])
#   One static library per folder from <folder>/*.cpp, with the folder's tests
#   (<folder>/tests/*.cpp, one executable each) and fuzz targets
#   (<folder>/fuzz/*.cpp, seed corpus in <folder>/fuzz/corpus/<name>/).
function(bytetools_library name)
  cmake_parse_arguments(ARG "" "" "LINKS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_LINKS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_LINKS})
  endif()

  if(BYTETOOLS_TESTS AND NOT BYTETOOLS_FUZZ)
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
    foreach(test_source ${tests})
      get_filename_component(test_name ${test_source} NAME_WE)
      set(target ${name}_${test_name})
      add_executable(${target} ${test_source})
      target_link_libraries(${target} PRIVATE ${name} GTest::gtest GTest::gtest_main)
      target_compile_definitions(${target} PRIVATE
        BYTETOOLS_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
        BYTETOOLS_BINARY_DIR="${CMAKE_BINARY_DIR}")
      add_test(NAME ${target} COMMAND ${target})
      set_tests_properties(${target} PROPERTIES
        ENVIRONMENT "${BYTETOOLS_TEST_ENVIRONMENT}"
        WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    endforeach()
  endif()

  file(GLOB fuzzers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/*.cpp)
  foreach(fuzz_source ${fuzzers})
    get_filename_component(fuzz_name ${fuzz_source} NAME_WE)
    if(BYTETOOLS_FUZZ)
      add_executable(fuzz_${fuzz_name} ${fuzz_source})
      target_link_libraries(fuzz_${fuzz_name} PRIVATE ${name} ${BYTETOOLS_FUZZ_ORACLES_${name}})
      target_link_options(fuzz_${fuzz_name} PRIVATE -fsanitize=fuzzer)
    elseif(BYTETOOLS_TESTS)
      # The same target as a plain driver that replays the seed corpus.
      if(NOT TARGET fuzz_replay_main)
        add_library(fuzz_replay_main OBJECT ${BYTETOOLS_FUZZ_REPLAY_MAIN})
      endif()
      add_executable(fuzz_${fuzz_name}_replay ${fuzz_source} $<TARGET_OBJECTS:fuzz_replay_main>)
      target_link_libraries(fuzz_${fuzz_name}_replay PRIVATE ${name} ${BYTETOOLS_FUZZ_ORACLES_${name}})
      add_test(NAME fuzz_${fuzz_name}
        COMMAND fuzz_${fuzz_name}_replay ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/${fuzz_name})
      set_tests_properties(fuzz_${fuzz_name} PROPERTIES ENVIRONMENT "${BYTETOOLS_TEST_ENVIRONMENT}")
    endif()
  endforeach()
endfunction()

# bytetools_program(<name> [LINKS <targets>...])
#   The program from tools/<name>/*.cpp, built into bin/<name>, with its
#   end-to-end cases (tools/<name>/cases.py) registered as the test e2e_<name>.
function(bytetools_program name)
  cmake_parse_arguments(ARG "" "" "LINKS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE core ${ARG_LINKS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

  # The C++ runtime linked in: loading and relocating the shared libstdc++
  # took about 2 ms of every run, longer than a small job itself. Not under
  # the sanitizers, whose runtimes replace parts of it.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT BYTETOOLS_SANITIZE AND NOT BYTETOOLS_FUZZ)
    target_link_options(${name} PRIVATE -static-libstdc++ -static-libgcc)
  endif()

  if(BYTETOOLS_TESTS AND NOT BYTETOOLS_FUZZ AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/cases.py)
    add_test(NAME e2e_${name}
      COMMAND ${Python3_EXECUTABLE} ${BYTETOOLS_E2E_RUNNER}
              --program $<TARGET_FILE:${name}>
              --cases ${CMAKE_CURRENT_SOURCE_DIR}/cases.py)
    set_tests_properties(e2e_${name} PROPERTIES ENVIRONMENT "${BYTETOOLS_TEST_ENVIRONMENT}")
  endif()
endfunction()
