# The child program of the process, event, file and console-stop tests, built beside the test
# executable so that the tests start it by its bare name.
add_executable(platform_core_child ${CMAKE_CURRENT_LIST_DIR}/helpers/CoreChild.cpp)
target_link_libraries(platform_core_child PRIVATE platform project_warnings)
add_dependencies(platform_tests platform_core_child)

# A stop signal sent from outside reaches the console stop handler (under Wine as Ctrl+C).
add_test(NAME platform_console_stop_from_outside
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/helpers/console_stop_from_outside.sh
                 ${CMAKE_CURRENT_BINARY_DIR} $<TARGET_FILE:platform_core_child>
                 ${CMAKE_CROSSCOMPILING_EMULATOR})
set_tests_properties(platform_console_stop_from_outside PROPERTIES TIMEOUT 120)

# The child of the child-process tests, which uses what it inherited.
add_executable(platform_inheriting_child ${CMAKE_CURRENT_LIST_DIR}/helpers/InheritingChild.cpp)
target_link_libraries(platform_inheriting_child PRIVATE platform project_warnings)
add_dependencies(platform_tests platform_inheriting_child)
