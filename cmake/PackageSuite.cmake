# Makes the release in <OUT_DIR>, in script mode:
#   cmake -DSOURCE_DIR=<checkout> -DBIN_DIR=<folder of the programs>
#         -DVERSION=<project version> -DOUT_DIR=<folder> [-DWIXL=<wixl>] -P PackageSuite.cmake
# - quellant-suite-<VERSION>.zip: one folder quellant-suite-<VERSION> with the
#   three programs, register-event-source.cmd, README.txt (docs/README.txt, the
#   users' guide, with Windows line ends), the screenshots under docs\ and
#   SHA256SUMS (in the form `sha256sum -c` reads);
# - quellant-suite-<VERSION>.msi: the programs and README.txt, built by wixl
#   from QuellantSuite.wxs beside this file;
# - SHA256SUMS: the sums of that zip and that MSI.
# The build's suite_package target passes the project version, the one the
# programs are stamped with.
foreach(input SOURCE_DIR BIN_DIR VERSION OUT_DIR)
  if(NOT DEFINED ${input} OR "${${input}}" STREQUAL "")
    message(FATAL_ERROR "PackageSuite.cmake needs -D${input}=...")
  endif()
endforeach()

set(name quellant-suite-${VERSION})
set(stage ${OUT_DIR}/${name})
set(zip ${OUT_DIR}/${name}.zip)
set(msi ${OUT_DIR}/${name}.msi)
if(NOT WIXL)
  find_program(WIXL wixl)
endif()
if(NOT WIXL)
  message(FATAL_ERROR "wixl is missing (Debian's wixl, from msitools): run scripts/setup")
endif()
file(REMOVE_RECURSE ${stage})
file(REMOVE ${zip} ${msi})
file(MAKE_DIRECTORY ${stage}/docs)

foreach(program Quellant Prosk Ostrel)
  if(NOT EXISTS ${BIN_DIR}/${program}.exe)
    message(FATAL_ERROR "${BIN_DIR}/${program}.exe is missing: build the win64 preset first")
  endif()
  file(COPY ${BIN_DIR}/${program}.exe DESTINATION ${stage})
endforeach()

# The one command an administrator runs to register the event source.
file(COPY ${SOURCE_DIR}/monitor/win/register-event-source.cmd DESTINATION ${stage})

file(READ ${SOURCE_DIR}/docs/README.txt readme)
string(REPLACE "\r\n" "\n" readme "${readme}")
string(REPLACE "\n" "\r\n" readme "${readme}")
file(WRITE ${stage}/README.txt "${readme}")

file(GLOB pictures ${SOURCE_DIR}/docs/*.png)
if(NOT pictures)
  message(FATAL_ERROR "no screenshots in ${SOURCE_DIR}/docs")
endif()
file(COPY ${pictures} DESTINATION ${stage}/docs)

file(GLOB_RECURSE files RELATIVE ${stage} ${stage}/*)
list(SORT files)
set(sums "")
foreach(file IN LISTS files)
  file(SHA256 ${stage}/${file} hash)
  string(APPEND sums "${hash}  ${file}\n")
endforeach()
file(WRITE ${stage}/SHA256SUMS "${sums}")

execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${zip} --format=zip -- ${name}
                WORKING_DIRECTORY ${OUT_DIR} RESULT_VARIABLE failed)
if(failed)
  file(REMOVE_RECURSE ${stage})
  message(FATAL_ERROR "could not write ${zip}")
endif()

# The MSI takes its files from the stage, so it holds the zip's very bytes.
execute_process(COMMAND ${WIXL} -a x64 -D Version=${VERSION} -o ${msi} ${CMAKE_CURRENT_LIST_DIR}/QuellantSuite.wxs
                WORKING_DIRECTORY ${stage} RESULT_VARIABLE failed)
file(REMOVE_RECURSE ${stage})
if(failed)
  file(REMOVE ${msi})
  message(FATAL_ERROR "wixl could not write ${msi}")
endif()

set(sums "")
foreach(file ${name}.msi ${name}.zip)
  file(SHA256 ${OUT_DIR}/${file} hash)
  string(APPEND sums "${hash}  ${file}\n")
endforeach()
file(WRITE ${OUT_DIR}/SHA256SUMS "${sums}")
message(STATUS "Wrote ${zip}, ${msi} and their SHA256SUMS")
