# tarn_add_test(<name> SOURCES ... [LIBS ...] [ENV VAR=value ...] [ROS] [DISPLAY] [SSHD] [TIMEOUT s])
#
# Builds a GoogleTest program and registers it with CTest behind tools/test_env.sh,
# which gives it a private roscore on a free loopback port (ROS) and/or a private
# Xvfb display (DISPLAY) and/or a private OpenSSH server on 127.0.0.1 (SSHD, root only;
# see tools/test_env.sh), and stops them again whatever way the test ends.
find_package(GTest REQUIRED)
find_package(Threads REQUIRED)

function(tarn_add_test name)
  cmake_parse_arguments(T "ROS;DISPLAY;SSHD" "TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  set(flags)
  if(T_ROS)
    list(APPEND flags --ros)
  endif()
  if(T_DISPLAY)
    list(APPEND flags --display)
  endif()
  if(T_SSHD)
    list(APPEND flags --sshd)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_test(NAME ${name}
           COMMAND ${TARN_SOURCE_ROOT}/tools/test_env.sh ${flags} -- $<TARGET_FILE:${name}>)
  set_tests_properties(${name} PROPERTIES
    TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "TARN_DEVEL_SETUP=${CATKIN_DEVEL_PREFIX}/setup.bash;TARN_SOURCE_ROOT=${TARN_SOURCE_ROOT};${T_ENV}")
endfunction()
