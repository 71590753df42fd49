# The clang check (tools/clang_check.sh) as a compiler launcher: a compile of
# code that the build's compiler takes but the packaged clang refuses (a float
# template parameter, a structured binding captured by a lambda) fails, with
# clang's error; code both take passes, and the build's own compile still
# makes its object. Files of the test programs are left to the build's compiler.
#   cmake -DLAUNCHER=<clang_check.sh> -DCLANGXX=<clang++> -DCXX=<compiler> -DWORK=<folder> -P clang_check.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/engine ${WORK}/tests)
file(WRITE ${WORK}/engine/good.cpp "#include <utility>\nint f() { auto [a, b] = std::pair{1, 2}; return a + b; }\n")
file(WRITE ${WORK}/engine/float_parameter.cpp
  "template <float Scale> float scaled(float v) { return v * Scale; }\nfloat g(float v) { return scaled<2.5f>(v); }\n")
file(WRITE ${WORK}/engine/captured_binding.cpp
  "#include <utility>\nint h() { auto [a, b] = std::pair{1, 2}; return [a, b] { return a + b; }(); }\n")
file(COPY ${WORK}/engine/float_parameter.cpp DESTINATION ${WORK}/tests)

function(compile file expect_ok words)
  execute_process(COMMAND ${LAUNCHER} ${CLANGXX} ${WORK} ${WORK}/build ${CXX} -std=c++20 -MD -MT x.o -MF ${WORK}/x.d
                          -o ${WORK}/x.o -c ${WORK}/${file}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(expect_ok AND NOT rc EQUAL 0)
    message(FATAL_ERROR "${file} was refused (${rc}):\n${err}")
  endif()
  if(NOT expect_ok AND rc EQUAL 0)
    message(FATAL_ERROR "${file} passed the clang check")
  endif()
  if(NOT words STREQUAL "" AND NOT err MATCHES "${words}")
    message(FATAL_ERROR "${file}: the check's error does not say \"${words}\":\n${err}")
  endif()
  if(NOT EXISTS ${WORK}/x.o)
    message(FATAL_ERROR "${file}: the build's compiler made no object")
  endif()
  file(REMOVE ${WORK}/x.o)
endfunction()

compile(engine/good.cpp TRUE "")
compile(engine/float_parameter.cpp FALSE "float_parameter.cpp:2:.*error")
compile(engine/captured_binding.cpp FALSE "captured_binding.cpp:2:.*error")
compile(tests/float_parameter.cpp TRUE "")
