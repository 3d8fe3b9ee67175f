# The release test, in script mode: makes the zip and the MSI as
# scripts/package does, checks the sums beside them, unpacks the zip, checks
# its files and their sums, and reads each program's version resource
# through Wine. Inputs (-D): SOURCE_DIR, BIN_DIR, VERSION,
# WORK_DIR, EMULATOR (runs a Windows program) and VERSION_INFO (the reader).
set(name quellant-suite-${VERSION})
set(dist ${WORK_DIR}/dist)
set(unpacked ${WORK_DIR}/unpacked)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${unpacked})

function(fail text)
  message(FATAL_ERROR "${text}")
endfunction()

execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${SOURCE_DIR} -DBIN_DIR=${BIN_DIR} -DVERSION=${VERSION}
                        -DOUT_DIR=${dist} -P ${SOURCE_DIR}/cmake/PackageSuite.cmake
                RESULT_VARIABLE failed)
if(failed)
  fail("packaging failed")
endif()
# Every file of a SHA256SUMS (in folder) listed once with its hash; they
# must be exactly the files named in the list `want`.
function(check_sums folder want)
  file(STRINGS ${folder}/SHA256SUMS lines)
  set(summed "")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^([0-9a-f]+)  (.+)$")
      fail("malformed line in ${folder}/SHA256SUMS: ${line}")
    endif()
    set(hash ${CMAKE_MATCH_1})
    set(file ${CMAKE_MATCH_2})
    if(NOT EXISTS ${folder}/${file})
      fail("SHA256SUMS names a missing file: ${file}")
    endif()
    file(SHA256 ${folder}/${file} actual)
    if(NOT hash STREQUAL actual)
      fail("wrong sum for ${file}")
    endif()
    list(APPEND summed ${file})
  endforeach()
  list(SORT summed)
  if(NOT summed STREQUAL want)
    fail("${folder}/SHA256SUMS lists\n  ${summed}\ninstead of\n  ${want}")
  endif()
endfunction()

file(GLOB made RELATIVE ${dist} ${dist}/*)
set(release ${name}.msi ${name}.zip SHA256SUMS)
list(SORT made)
list(SORT release)
if(NOT made STREQUAL release)
  fail("the package folder holds '${made}' instead of ${name}.msi, ${name}.zip and SHA256SUMS")
endif()
check_sums(${dist} "${name}.msi;${name}.zip")

execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${dist}/${name}.zip WORKING_DIRECTORY ${unpacked}
                RESULT_VARIABLE failed)
if(failed)
  fail("cannot unpack ${name}.zip")
endif()
set(top ${unpacked}/${name})

# Exactly these files.
set(expected Ostrel.exe Prosk.exe Quellant.exe README.txt SHA256SUMS register-event-source.cmd)
file(GLOB pictures RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/docs/*.png)
list(APPEND expected ${pictures})
list(SORT expected)
file(GLOB_RECURSE found RELATIVE ${unpacked} ${unpacked}/*)
list(TRANSFORM expected PREPEND "${name}/" OUTPUT_VARIABLE expectedPaths)
list(SORT found)
if(NOT found STREQUAL expectedPaths)
  fail("the zip holds\n  ${found}\ninstead of\n  ${expectedPaths}")
endif()

# Every other file listed once in SHA256SUMS, with its hash.
set(unsummed ${expected})
list(REMOVE_ITEM unsummed SHA256SUMS)
check_sums(${top} "${unsummed}")

# The programs are the build's, and README.txt is the users' guide
# (docs/README.txt) with CR LF.
foreach(program Quellant Prosk Ostrel)
  file(SHA256 ${BIN_DIR}/${program}.exe built)
  file(SHA256 ${top}/${program}.exe packed)
  if(NOT built STREQUAL packed)
    fail("${program}.exe differs from the build's")
  endif()
endforeach()
# (file(READ) drops carriage returns: compare through a file written here.)
file(READ ${SOURCE_DIR}/docs/README.txt readme)
string(REPLACE "\n" "\r\n" readme "${readme}")
file(WRITE ${WORK_DIR}/README.expected "${readme}")
file(SHA256 ${WORK_DIR}/README.expected expectedReadme)
file(SHA256 ${top}/README.txt packedReadme)
if(NOT packedReadme STREQUAL expectedReadme)
  fail("README.txt is not docs/README.txt with CR LF line ends")
endif()
# It is for users of the programs: no build or test commands.
foreach(developers "scripts/" "cmake " "apt-get" "ctest")
  string(FIND "${readme}" "${developers}" at)
  if(NOT at EQUAL -1)
    fail("README.txt speaks of '${developers}', which is for the developers' README.md")
  endif()
endforeach()

# Each program carries the project version.
set(numbers ${VERSION})
string(REPLACE "." ";" numbers "${numbers}")
list(LENGTH numbers count)
while(count LESS 4)
  list(APPEND numbers 0)
  math(EXPR count "${count} + 1")
endwhile()
string(JOIN "." fixed ${numbers})
execute_process(COMMAND ${EMULATOR} ${VERSION_INFO} Quellant.exe Prosk.exe Ostrel.exe
                WORKING_DIRECTORY ${top} OUTPUT_VARIABLE said RESULT_VARIABLE failed)
string(REPLACE "\r" "" said "${said}")
set(want "")
foreach(program Quellant Prosk Ostrel)
  string(APPEND want "${program}.exe FileVersion=${VERSION} ProductVersion=${VERSION} Fixed=${fixed} "
                     "OriginalFilename=${program}.exe\n")
endforeach()
if(failed OR NOT said STREQUAL want)
  fail("version resources say\n${said}instead of\n${want}")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
