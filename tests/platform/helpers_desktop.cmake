# Programs the desktop-service tests start: a second process for shared memory and the
# desktop queries, and (X11) a client that maps a window and takes the focus.
add_executable(platform_desktop_peer ${CMAKE_CURRENT_LIST_DIR}/desktop_helpers/DesktopPeer.cpp)
target_link_libraries(platform_desktop_peer PRIVATE platform project_warnings)
add_dependencies(platform_tests platform_desktop_peer)

if(NOT WIN32)
  add_executable(platform_x11_client ${CMAKE_CURRENT_LIST_DIR}/desktop_helpers/X11Client.cpp)
  target_link_libraries(platform_x11_client PRIVATE platform project_warnings)
  add_dependencies(platform_tests platform_x11_client)
  # Key presses are faked in the tests only.
  target_link_libraries(platform_tests PRIVATE X11::Xtst)
endif()
