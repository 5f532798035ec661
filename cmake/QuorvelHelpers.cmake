# Shared build helpers of every area.

# The ThreadSanitizer pass (scripts/test-tsan) runs the tests of these areas
# that open no window: each such test also carries the label "tsan" and is a
# dependency of the target tsan_tests, so that pass builds only what it runs.
# Out: the window areas (canvas, uikit, browser, update, app, chart, mainframe,
# pages, market, agent, remote, integration) and, below, the tests of the
# listed areas that open a window (widget and frame hosts, programs started on
# an Xvfb display).
set(QUORVEL_TSAN_LABELS
  base os settings network event_bus proto
  net strategy pyapi formula indicators
  gateway-framework ctp mt5 sp qmt ib sandbox race_guard)
set(QUORVEL_WINDOW_TESTS
  gw_widgets_tests
  ctp_varnel_window_tests ctp_varnel_dialog_tests ctp_varnel_program_tests
  mt5_window_test mt5_window_sandbox_test mt5_program_test
  sp_window_tests sp_varnel_program_tests
  qmt_window_test qmt_gateway_program_test qmt_readme_command_test
  ib_window_test ib_gateway_program_test ib_readme_command_test)

# quorvel_add_test(NAME target LABEL area SOURCES ... [LIBS ...] [ENVIRONMENT ...] [SERIAL]
#                  [MORE_LABELS ...])
# A GoogleTest program whose main pins the time zone; every test case is
# registered with CTest under the area's label (and MORE_LABELS: a test moved
# to another folder keeps the label it was run by).
function(quorvel_add_test)
  cmake_parse_arguments(T "SERIAL" "NAME;LABEL;TIMEOUT" "SOURCES;LIBS;ENVIRONMENT;MORE_LABELS" ${ARGN})
  if(NOT QUORVEL_BUILD_TESTS)
    return()
  endif()
  if(NOT T_LABEL)
    message(FATAL_ERROR "quorvel_add_test(${T_NAME}): LABEL is required")
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} quorvel::test_main GTest::gmock GTest::gtest)
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  # A release test program needs no symbol table; stripped, the tests take a
  # quarter less disk (the sanitizer build keeps its symbols for its reports).
  target_link_options(${T_NAME} PRIVATE $<$<CONFIG:Release>:-s>)
  # Discovered tests lose all but the first ENVIRONMENT entry, so the test
  # runs through `cmake -E env` with its variables instead.
  set_target_properties(${T_NAME} PROPERTIES CROSSCOMPILING_EMULATOR
    "${CMAKE_COMMAND};-E;env;TZ=Asia/Shanghai;QUORVEL_SOURCE_DIR=${PROJECT_SOURCE_DIR};QUORVEL_BINARY_DIR=${CMAKE_BINARY_DIR};${T_ENVIRONMENT}")
  set(props LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT})
  if(T_SERIAL)
    list(APPEND props RUN_SERIAL TRUE)
  endif()
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES ${props})
  # "serial": the cases that run one at a time (CI builds the next stage
  # beside them); "tsan": the cases of the thread-sanitizer pass.
  set(labels ${T_LABEL} ${T_MORE_LABELS})
  if(T_SERIAL)
    list(APPEND labels serial)
  endif()
  set(tsan_area FALSE)
  foreach(label IN LISTS T_LABEL T_MORE_LABELS)
    if(label IN_LIST QUORVEL_TSAN_LABELS)
      set(tsan_area TRUE)
    endif()
  endforeach()
  if(tsan_area AND NOT T_NAME IN_LIST QUORVEL_WINDOW_TESTS)
    list(APPEND labels tsan)
    add_dependencies(tsan_tests ${T_NAME})
  endif()
  if(NOT labels STREQUAL T_LABEL)
    # The discovery script takes one label per test, so the further labels
    # are set on the discovered cases by a file CTest reads after it.
    set(label_file ${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_labels.cmake)
    file(WRITE ${label_file}
      "if(DEFINED ${T_NAME}_TESTS)\n  set_tests_properties(\${${T_NAME}_TESTS} PROPERTIES LABELS \"${labels}\")\nendif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${label_file})
  endif()
endfunction()

# quorvel_add_bench(NAME target [CHECK_ANSWERS] SOURCES ... [LIBS ...])
# With CHECK_ANSWERS the suite also runs each case once (label "bench"): a
# benchmark whose answer check fails says so with an error, not a figure.
function(quorvel_add_bench)
  cmake_parse_arguments(B "CHECK_ANSWERS" "NAME" "SOURCES;LIBS" ${ARGN})
  if(NOT QUORVEL_BUILD_BENCH)
    return()
  endif()
  add_executable(${B_NAME} ${B_SOURCES})
  target_link_libraries(${B_NAME} PRIVATE ${B_LIBS} benchmark::benchmark benchmark::benchmark_main)
  set_target_properties(${B_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  if(B_CHECK_ANSWERS)
    add_test(NAME ${B_NAME}.answers COMMAND ${B_NAME} --benchmark_min_time=0.001)
    set_tests_properties(${B_NAME}.answers PROPERTIES LABELS bench FAIL_REGULAR_EXPRESSION "ERROR OCCURRED")
  endif()
endfunction()

# quorvel_proto_library(TARGET name PROTO_DIR dir PROTOS a.proto ... [GRPC] [MOCKS])
# Generates message classes (and gRPC stubs, with gmock stubs when MOCKS) for
# the given schema files into the build tree and wraps them in one static
# library. The terminal's and the gateways' schema builds use this with
# different targets; they share file and package names, so never link two of
# them into one program.
function(quorvel_proto_library)
  cmake_parse_arguments(P "GRPC;MOCKS" "TARGET;PROTO_DIR" "PROTOS" ${ARGN})
  find_package(Protobuf REQUIRED)
  find_program(GRPC_CPP_PLUGIN grpc_cpp_plugin REQUIRED)
  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/${P_TARGET}_gen)
  file(MAKE_DIRECTORY ${out_dir})
  set(srcs)
  set(hdrs)
  foreach(proto IN LISTS P_PROTOS)
    get_filename_component(stem ${proto} NAME_WE)
    set(abs ${P_PROTO_DIR}/${proto})
    set(outs ${out_dir}/${stem}.pb.cc ${out_dir}/${stem}.pb.h)
    set(grpc_args)
    if(P_GRPC)
      list(APPEND outs ${out_dir}/${stem}.grpc.pb.cc ${out_dir}/${stem}.grpc.pb.h)
      set(grpc_opt "")
      if(P_MOCKS)
        list(APPEND outs ${out_dir}/${stem}_mock.grpc.pb.h)
        set(grpc_opt "generate_mock_code=true:")
      endif()
      set(grpc_args --grpc_out=${grpc_opt}${out_dir} --plugin=protoc-gen-grpc=${GRPC_CPP_PLUGIN})
    endif()
    add_custom_command(
      OUTPUT ${outs}
      COMMAND protobuf::protoc -I${P_PROTO_DIR} --cpp_out=${out_dir} ${grpc_args} ${abs}
      DEPENDS ${abs} protobuf::protoc
      COMMENT "Generating ${P_TARGET}: ${proto}"
      VERBATIM)
    list(FILTER outs INCLUDE REGEX "\\.cc$")
    list(APPEND srcs ${outs})
  endforeach()
  add_library(${P_TARGET} STATIC ${srcs})
  target_include_directories(${P_TARGET} SYSTEM PUBLIC ${out_dir})
  target_link_libraries(${P_TARGET} PUBLIC protobuf::libprotobuf)
  if(P_GRPC)
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(GRPCPP REQUIRED IMPORTED_TARGET grpc++)
    target_link_libraries(${P_TARGET} PUBLIC PkgConfig::GRPCPP)
  endif()
  # Generated code is not ours to lint.
  target_compile_options(${P_TARGET} PRIVATE -w)
endfunction()

# quorvel_add_library(NAME target [ALIAS quorvel::name] SOURCES a.cpp ...
#                     [PUBLIC_INCLUDE dir ...] [LIBS [PUBLIC ...] [PRIVATE ...]])
# One static library: its sources, the alias other areas link, the include
# folders it publishes, its libraries (the keywords pass through to
# target_link_libraries). Warnings are on for every target (top CMakeLists.txt).
function(quorvel_add_library)
  cmake_parse_arguments(L "" "NAME;ALIAS" "SOURCES;PUBLIC_INCLUDE;LIBS" ${ARGN})
  if(NOT L_NAME OR NOT L_SOURCES)
    message(FATAL_ERROR "quorvel_add_library needs NAME and SOURCES")
  endif()
  add_library(${L_NAME} STATIC ${L_SOURCES})
  if(L_ALIAS)
    add_library(${L_ALIAS} ALIAS ${L_NAME})
  endif()
  if(L_PUBLIC_INCLUDE)
    target_include_directories(${L_NAME} PUBLIC ${L_PUBLIC_INCLUDE})
  endif()
  if(L_LIBS)
    target_link_libraries(${L_NAME} ${L_LIBS})
  endif()
endfunction()

# quorvel_add_program(NAME target SOURCES a.cpp ... [LIBS ...] [OUTPUT_NAME name]
#                     [OUTPUT_DIRECTORY dir] [WX])
# One program: its sources and the libraries it links (privately), written to
# bin/ unless OUTPUT_DIRECTORY names another folder (tests/ for a test's
# helper process). WX adds Debian's wxWidgets, which the caller has found,
# after LIBS, as a program with a wx host needs it.
function(quorvel_add_program)
  cmake_parse_arguments(P "WX" "NAME;OUTPUT_NAME;OUTPUT_DIRECTORY" "SOURCES;LIBS" ${ARGN})
  if(NOT P_NAME OR NOT P_SOURCES)
    message(FATAL_ERROR "quorvel_add_program needs NAME and SOURCES")
  endif()
  add_executable(${P_NAME} ${P_SOURCES})
  if(P_LIBS)
    target_link_libraries(${P_NAME} PRIVATE ${P_LIBS})
  endif()
  if(P_WX)
    target_include_directories(${P_NAME} PRIVATE ${wxWidgets_INCLUDE_DIRS})
    target_compile_definitions(${P_NAME} PRIVATE ${wxWidgets_DEFINITIONS})
    target_compile_options(${P_NAME} PRIVATE ${wxWidgets_CXX_FLAGS})
    target_link_libraries(${P_NAME} PRIVATE ${wxWidgets_LIBRARIES})
  endif()
  if(P_OUTPUT_NAME)
    set_target_properties(${P_NAME} PROPERTIES OUTPUT_NAME ${P_OUTPUT_NAME})
  endif()
  if(P_OUTPUT_DIRECTORY)
    set_target_properties(${P_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${P_OUTPUT_DIRECTORY})
  endif()
endfunction()

# A test or benchmark whose CTP sessions run in its own process: the gateway
# loads the trader API by name, so the target finds the sandbox's simulated
# library in the programs' folder (bin/) and builds it first.
function(quorvel_use_simulated_ctp_api target)
  if(TARGET ${target})
    add_dependencies(${target} quorvel_simctp_trader)
    set_property(TARGET ${target} APPEND PROPERTY BUILD_RPATH ${CMAKE_BINARY_DIR}/bin)
  endif()
endfunction()
