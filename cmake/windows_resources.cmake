# The resources of a Windows program: its manifest, made for this build's processor (a 32-bit
# program whose manifest names amd64 does not start), and the version from project().
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(DBINSTALL_MANIFEST_ARCH amd64)
else()
  set(DBINSTALL_MANIFEST_ARCH x86)
endif()
set(DBINSTALL_RESOURCES_DIR ${PROJECT_BINARY_DIR}/windows_resources)
# Manifests and version resources want all four parts: "1.2" is 1.2.0.0.
set(DBINSTALL_VERSION_PARTS)
foreach(part MAJOR MINOR PATCH TWEAK)
  if("${PROJECT_VERSION_${part}}" STREQUAL "")
    list(APPEND DBINSTALL_VERSION_PARTS 0)
  else()
    list(APPEND DBINSTALL_VERSION_PARTS ${PROJECT_VERSION_${part}})
  endif()
endforeach()
list(JOIN DBINSTALL_VERSION_PARTS "." DBINSTALL_VERSION)
list(JOIN DBINSTALL_VERSION_PARTS "," DBINSTALL_VERSION_COMMAS)
configure_file(${PROJECT_SOURCE_DIR}/app/windows/version.h.in ${DBINSTALL_RESOURCES_DIR}/version.h
  @ONLY)

# dbinstall_windows_resources(TARGET RC MANIFEST_TEMPLATE): RC includes the manifest by its
# name without ".in", the icon and version.h.
function(dbinstall_windows_resources target rc manifest_template)
  get_filename_component(manifest_name "${manifest_template}" NAME_WLE)
  configure_file(${manifest_template} ${DBINSTALL_RESOURCES_DIR}/${manifest_name} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  set_source_files_properties(${rc} PROPERTIES
    INCLUDE_DIRECTORIES "${DBINSTALL_RESOURCES_DIR};${PROJECT_SOURCE_DIR}/runtime/qt/icons"
    OBJECT_DEPENDS
      "${DBINSTALL_RESOURCES_DIR}/${manifest_name};${DBINSTALL_RESOURCES_DIR}/version.h;${PROJECT_SOURCE_DIR}/runtime/qt/icons/db_install_pos.ico")
endfunction()
