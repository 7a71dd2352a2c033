# The child program of the process, event, file and console-stop tests, built beside the test
# executable so that the tests start it by its bare name.
add_executable(platform_core_child ${CMAKE_CURRENT_LIST_DIR}/helpers/CoreChild.cpp)
target_link_libraries(platform_core_child PRIVATE platform project_warnings)
add_dependencies(platform_tests platform_core_child)
