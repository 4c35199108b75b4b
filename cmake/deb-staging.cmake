# Run by cpack on its staging tree, after the install and before the package
# is made: the two things debhelper (dh_fixperms, dh_strip) would do to a
# package built the Debian way, whatever the install rules say.
#  - Shared objects (the module of the datum shift) lose the execute bit:
#    the dynamic loader does not need it, and Debian ships them 0644.
#  - Programs and shared objects lose the .comment section (the compiler's
#    version strings), which a plain strip keeps.
file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(path IN LISTS staged)
  if(IS_SYMLINK "${path}")
    continue()
  endif()
  file(READ "${path}" magic LIMIT 4 HEX)
  if(NOT magic STREQUAL "7f454c46")  # "\177ELF"
    continue()
  endif()
  execute_process(
    COMMAND "${CPACK_NORVEX_OBJCOPY}" --remove-section=.comment --remove-section=.note "${path}"
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "objcopy could not clean ${path}")
  endif()
  if(path MATCHES "\\.so(\\.[0-9]+)*$")
    file(CHMOD "${path}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  endif()
endforeach()
