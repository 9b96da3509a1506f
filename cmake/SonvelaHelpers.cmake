# Adds each listed directory; a listed directory without a CMakeLists.txt is
# a mistake in the list, not a subsystem still to come, so it stops the build.
macro(sonvela_add_subdirectories)
  foreach(dir ${ARGN})
    if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}/${dir} has no CMakeLists.txt")
    endif()
    add_subdirectory(${dir})
  endforeach()
endmacro()

# sonvela_test(NAME name SOURCES a.cpp ... LIBS lib ... [LABELS l ...] [ENV K=V ...])
# One GoogleTest executable registered with CTest as a single test.
function(sonvela_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  find_package(GTest REQUIRED)
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  add_test(NAME ${T_NAME} COMMAND ${T_NAME} --gtest_brief=1)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS "unit;${T_LABELS}"
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;${T_ENV}")
endfunction()

# sonvela_benchmark(NAME name SOURCES ... LIBS ... [SMOKE_ENV VAR=value...]
#                   [SMOKE_ARGS ...])
# Built with the normal build; a short smoke run keeps each one working. The
# smoke run has SONVELA_BENCH_SMOKE=1 (see bench/bench_smoke.h) and the
# benchmark's own SMOKE_ENV in its environment, and SMOKE_ARGS on its command
# line, so that it makes the fewest rounds that still run every path.
function(sonvela_benchmark)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS;SMOKE_ENV;SMOKE_ARGS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${B_NAME} ${B_SOURCES})
  target_include_directories(${B_NAME} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${B_NAME} PRIVATE ${B_LIBS} benchmark::benchmark benchmark::benchmark_main)
  if(NOT SONVELA_SANITIZE)
    add_test(NAME ${B_NAME}_smoke COMMAND ${B_NAME} --benchmark_min_time=0.001 ${B_SMOKE_ARGS})
    set_tests_properties(${B_NAME}_smoke PROPERTIES TIMEOUT 300 LABELS "bench"
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;SONVELA_BENCH_SMOKE=1;${B_SMOKE_ENV}")
  endif()
endfunction()

# sonvela_fuzzer(NAME name SOURCES ... LIBS ... [CORPUS dir])
# A libFuzzer target; CTest runs it for a few seconds on its seed corpus,
# with a fixed random seed.
function(sonvela_fuzzer)
  cmake_parse_arguments(F "" "NAME;CORPUS" "SOURCES;LIBS" ${ARGN})
  add_executable(${F_NAME} ${F_SOURCES})
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
  target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  if(NOT DEFINED SONVELA_FUZZ_SECONDS)
    set(SONVELA_FUZZ_SECONDS 5)
  endif()
  # A fixed random seed: the same commit explores the same inputs every run.
  if(NOT DEFINED SONVELA_FUZZ_SEED)
    set(SONVELA_FUZZ_SEED 1)
  endif()
  set(work ${CMAKE_CURRENT_BINARY_DIR}/${F_NAME}.corpus)
  if(F_CORPUS)
    set(seed ${CMAKE_CURRENT_SOURCE_DIR}/${F_CORPUS})
  else()
    set(seed ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${F_NAME})
  endif()
  # Copy the seeds into a scratch corpus so runs never write into the source tree.
  add_test(NAME ${F_NAME}_run COMMAND ${CMAKE_COMMAND} -E env
    ${CMAKE_SOURCE_DIR}/scripts/run-fuzzer $<TARGET_FILE:${F_NAME}> ${seed} ${work} ${SONVELA_FUZZ_SECONDS}
    ${SONVELA_FUZZ_SEED})
  set_tests_properties(${F_NAME}_run PROPERTIES TIMEOUT 120 LABELS "fuzz")
endfunction()
