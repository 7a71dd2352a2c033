# Version resources for the Windows binaries: file and product version from the project's
# version, the product's name, its maker and what the file is, as Explorer's properties and
# support tools show them; and beside it each binary's application manifest (asInvoker,
# Windows 10 and 11), as resource 1 of an executable (the process's manifest) and 2 of a DLL
# (its own activation context). Nothing on other systems.
if(WIN32)
  enable_language(RC)
endif()

# add_version_resource(<target> <file name> <description> [PER_MONITOR_DPI_AWARE])
# PER_MONITOR_DPI_AWARE: the program reads window positions and sizes of other programs, which
# it then gets in physical pixels on every monitor (per-monitor awareness v2, and v1 where
# Windows has no v2).
function(add_version_resource target file_name description)
  if(NOT WIN32)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 3 option "PER_MONITOR_DPI_AWARE" "" "")
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(file_type VFT_APP)
    set(manifest_id 1)
  else()
    set(file_type VFT_DLL)
    set(manifest_id 2)
  endif()
  set(dpi_awareness "")
  if(option_PER_MONITOR_DPI_AWARE)
    set(dpi_awareness "
  <application xmlns=\"urn:schemas-microsoft-com:asm.v3\">
    <windowsSettings>
      <dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">true/pm</dpiAware>
      <dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">PerMonitorV2, PerMonitor</dpiAwareness>
    </windowsSettings>
  </application>")
  endif()
  string(REGEX REPLACE "\\.[^.]*$" "" internal_name "${file_name}")
  set(manifest ${CMAKE_CURRENT_BINARY_DIR}/${target}.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/ApplicationManifest.xml.in ${manifest} @ONLY)
  set(resource ${CMAKE_CURRENT_BINARY_DIR}/${target}-version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/VersionResource.rc.in ${resource} @ONLY)
  target_sources(${target} PRIVATE ${resource})
  # The resource compiler reads the manifest: a changed manifest rebuilds the resource.
  set_property(SOURCE ${resource} APPEND PROPERTY OBJECT_DEPENDS ${manifest})
endfunction()
