# Project-wide compiler settings and small helpers shared by every CMakeLists.txt.

add_library(nubika_options INTERFACE)
target_compile_options(nubika_options INTERFACE -Wall -Wextra)
if(NUBIKA_WERROR)
  target_compile_options(nubika_options INTERFACE -Werror)
endif()
if(NUBIKA_SANITIZE)
  target_compile_options(nubika_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(nubika_options INTERFACE -fsanitize=address,undefined)
endif()

# The directory that holds the peer test suites (../shared/testdata beside the repository).
set(NUBIKA_TESTDATA_DIR "${PROJECT_SOURCE_DIR}/../shared/testdata" CACHE PATH
    "Folder of the shared image test suites")
get_filename_component(NUBIKA_TESTDATA_DIR "${NUBIKA_TESTDATA_DIR}" ABSOLUTE)

# nubika_add_subdirectories(dir...): adds each listed folder that exists and has a CMakeLists.txt,
# so that a subsystem can be added to the tree by creating its folder.
function(nubika_add_subdirectories)
  foreach(dir IN LISTS ARGN)
    if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt")
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()

# nubika_unit_test(NAME name SOURCES ... LIBS ...): a GoogleTest program registered with CTest
# under the label "unit" (the sanitizer build runs exactly these).
function(nubika_unit_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main nubika_options)
  target_compile_definitions(${T_NAME} PRIVATE
    NUBIKA_TESTDATA_DIR="${NUBIKA_TESTDATA_DIR}"
    NUBIKA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  set_tests_properties(${T_NAME} PROPERTIES LABELS "unit;${T_LABELS}")
endfunction()

option(NUBIKA_FUZZ "Also build libFuzzer binaries (clang only)" OFF)
if(NUBIKA_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  # Coverage feedback from the libraries under test, not only from the entry points.
  target_compile_options(nubika_options INTERFACE -fsanitize=fuzzer-no-link)
endif()

# nubika_fuzz_target(NAME name SOURCES ... LIBS ... CORPUS dir...): a libFuzzer entry point
# (LLVMFuzzerTestOneInput). Always builds <name>_replay, which runs every corpus file once and is
# registered with CTest (labels "unit;fuzz", so the sanitizer build replays it too); with
# NUBIKA_FUZZ=ON and clang also builds <name>, the real fuzzer.
function(nubika_fuzz_target)
  cmake_parse_arguments(F "" "NAME" "SOURCES;LIBS;CORPUS" ${ARGN})
  add_executable(${F_NAME}_replay ${F_SOURCES})
  target_link_libraries(${F_NAME}_replay PRIVATE ${F_LIBS} nubika_fuzz_replay_main nubika_options)
  add_test(NAME ${F_NAME}_replay COMMAND ${F_NAME}_replay ${F_CORPUS})
  set_tests_properties(${F_NAME}_replay PROPERTIES LABELS "unit;fuzz")
  if(NUBIKA_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    add_executable(${F_NAME} ${F_SOURCES})
    target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(${F_NAME} PRIVATE ${F_LIBS} nubika_options)
  endif()
endfunction()
