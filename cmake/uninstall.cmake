# Removes every file an install wrote, as listed in its manifest, below the
# same DESTDIR (taken from the environment, as the install took it).
# Folders are left: others may share them.
#   DESTDIR=... cmake -DMANIFEST=path/install_manifest.txt -P uninstall.cmake
if(NOT MANIFEST OR NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "Nothing to uninstall: no install manifest ${MANIFEST} (run make install first)")
endif()

file(STRINGS "${MANIFEST}" installed_files)
foreach(listed IN LISTS installed_files)
  set(installed_file "$ENV{DESTDIR}${listed}")
  if(IS_SYMLINK "${installed_file}" OR EXISTS "${installed_file}")
    message(STATUS "Removing ${installed_file}")
    file(REMOVE "${installed_file}")
    if(IS_SYMLINK "${installed_file}" OR EXISTS "${installed_file}")
      message(FATAL_ERROR "Could not remove ${installed_file}")
    endif()
  else()
    message(STATUS "Already gone: ${installed_file}")
  endif()
endforeach()
file(REMOVE "${MANIFEST}")
