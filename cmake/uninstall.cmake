# Removes every file an install wrote, as listed in its manifest, below the
# same DESTDIR (taken from the environment, as the install took it).
# Folders are left: others may share them. When none of the files is there,
# the DESTDIR is not the install's: that is an error, and the manifest is
# kept for a call with the right one.
#   DESTDIR=... cmake -DMANIFEST=path/install_manifest.txt -P uninstall.cmake
if(NOT MANIFEST OR NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "Nothing to uninstall: no install manifest ${MANIFEST} (run make install first)")
endif()
# The install left its DESTDIR beside the manifest (see CMakeLists.txt).
string(REGEX REPLACE "install_manifest([^/]*)$" "install_destdir\\1" destdir_record "${MANIFEST}")

file(STRINGS "${MANIFEST}" installed_files)
set(present_files "")
foreach(listed IN LISTS installed_files)
  set(installed_file "$ENV{DESTDIR}${listed}")
  if(IS_SYMLINK "${installed_file}" OR EXISTS "${installed_file}")
    list(APPEND present_files "${installed_file}")
  endif()
endforeach()

if(installed_files AND NOT present_files)
  set(used "(not recorded)")
  if(EXISTS "${destdir_record}")
    file(READ "${destdir_record}" used)
    set(used "DESTDIR=\"${used}\"")
  endif()
  message(FATAL_ERROR "None of the files that ${MANIFEST} lists is below "
    "DESTDIR=\"$ENV{DESTDIR}\"; the install used ${used}. Give make "
    "uninstall that DESTDIR; the manifest is kept.")
endif()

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
file(REMOVE "${MANIFEST}" "${destdir_record}")
