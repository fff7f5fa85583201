# make install and make uninstall into a staging folder: every program,
# script and manual page lands under DESTDIR and PREFIX, the programs
# stripped and the script and pages carrying the version, and uninstall
# removes them all, but refuses, loudly and keeping the manifest, when
# given another DESTDIR than the install's. The test's own manifest (one component) keeps
# clear of the manifest of a real make install.
#   cmake -DBUILD_DIR=... -DSTAGE=... -DVERSION=... -DREADELF=... -P install_test.cmake
set(prefix /opt/decimon)
set(manifest ${BUILD_DIR}/install_manifest_Unspecified.txt)
set(destdir_record ${BUILD_DIR}/install_destdir_Unspecified.txt)
file(REMOVE_RECURSE "${STAGE}")
file(REMOVE "${manifest}" "${destdir_record}")
set(ENV{DESTDIR} "${STAGE}")

execute_process(
  COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix} --strip
          --component Unspecified
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "install failed: ${result}")
endif()

set(root "${STAGE}${prefix}")
foreach(program tickdec decm_w tickdec-parallel)
  execute_process(COMMAND test -x "${root}/bin/${program}" RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "no program ${root}/bin/${program}")
  endif()
endforeach()
foreach(program tickdec decm_w)
  execute_process(COMMAND ${READELF} -S "${root}/bin/${program}" OUTPUT_VARIABLE sections)
  if(sections MATCHES "\\.symtab")
    message(FATAL_ERROR "${program} was installed with its symbols")
  endif()
endforeach()
execute_process(COMMAND sh "${root}/bin/tickdec-parallel" --version
  OUTPUT_VARIABLE answer RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR NOT answer STREQUAL "tickdec-parallel ${VERSION}\n")
  message(FATAL_ERROR "tickdec-parallel --version gave ${result}: ${answer}")
endif()
foreach(page tickdec tickdec-parallel decm_w)
  file(STRINGS "${root}/share/man/man1/${page}.1" title REGEX "^\\.TH")
  if(NOT title MATCHES "\"Decimon ${VERSION}\"")
    message(FATAL_ERROR "${page}.1 does not carry the version: ${title}")
  endif()
endforeach()

file(STRINGS "${manifest}" installed_files)

# Without the install's DESTDIR nothing listed is found: status 1, the
# install's DESTDIR named, every file and the manifest kept.
set(ENV{DESTDIR} "")
execute_process(
  COMMAND ${CMAKE_COMMAND} -DMANIFEST=${manifest}
          -P ${CMAKE_CURRENT_LIST_DIR}/../cmake/uninstall.cmake
  RESULT_VARIABLE result ERROR_VARIABLE message)
if(NOT result EQUAL 1)
  message(FATAL_ERROR "uninstall with the wrong DESTDIR gave ${result}: ${message}")
endif()
string(REGEX REPLACE "[ \n]+" " " message "${message}")
if(NOT message MATCHES "the install used DESTDIR=\"${STAGE}\"")
  message(FATAL_ERROR "uninstall did not name the install's DESTDIR: ${message}")
endif()
if(NOT EXISTS "${manifest}")
  message(FATAL_ERROR "uninstall with the wrong DESTDIR removed the manifest")
endif()
foreach(listed IN LISTS installed_files)
  if(NOT EXISTS "${STAGE}${listed}")
    message(FATAL_ERROR "uninstall with the wrong DESTDIR removed ${STAGE}${listed}")
  endif()
endforeach()

set(ENV{DESTDIR} "${STAGE}")
execute_process(
  COMMAND ${CMAKE_COMMAND} -DMANIFEST=${manifest}
          -P ${CMAKE_CURRENT_LIST_DIR}/../cmake/uninstall.cmake
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "uninstall failed: ${result}")
endif()
if(EXISTS "${manifest}" OR EXISTS "${destdir_record}")
  message(FATAL_ERROR "uninstall left its manifest or the DESTDIR record")
endif()
foreach(listed IN LISTS installed_files)
  if(EXISTS "${STAGE}${listed}")
    message(FATAL_ERROR "uninstall left ${STAGE}${listed}")
  endif()
endforeach()
file(GLOB_RECURSE left "${STAGE}/*")
if(left)
  message(FATAL_ERROR "uninstall left ${left}")
endif()
file(REMOVE_RECURSE "${STAGE}")
