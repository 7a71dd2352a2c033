# Version resources for the Windows binaries: file and product version from the project's
# version, the product's name and what the file is, as Explorer's properties and support tools
# show them. Nothing on other systems.
if(WIN32)
  enable_language(RC)
endif()

# add_version_resource(<target> <file name> <description>)
function(add_version_resource target file_name description)
  if(NOT WIN32)
    return()
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(file_type VFT_APP)
  else()
    set(file_type VFT_DLL)
  endif()
  string(REGEX REPLACE "\\.[^.]*$" "" internal_name "${file_name}")
  set(resource ${CMAKE_CURRENT_BINARY_DIR}/${target}-version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/VersionResource.rc.in ${resource} @ONLY)
  target_sources(${target} PRIVATE ${resource})
endfunction()
